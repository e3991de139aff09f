/*
 * Validates the settings form's fields and converts their accepted text into stored values. Each
 * check* trims the text, asks required first for the "must not be blank" message, and then applies
 * its own range rule. It returns the message to show under the field, or nullopt when the text is
 * accepted. The *Value functions parse the same trimmed text and fall back to a fixed value when
 * parsing fails.
 */
#include "screens/settings/settings_form.h"

#include "core/lan_config.h"
#include "core/money.h"

#include <limits>

namespace SettingsForm {

namespace {
// Whitespace counts as empty: "   " returns the message. Any other text gives nullopt, so the
// caller goes on to its own checks.
std::optional<QString> required(const QString& text, const char* message)
{
    if (text.trimmed().isEmpty())
        return QString::fromUtf8(message);
    return std::nullopt;
}
}  // namespace

std::optional<QString> checkNombre(const QString& text) { return required(text, "La razón social es obligatoria"); }

std::optional<QString> checkRif(const QString& text)
{
    if (auto m = required(text, "El RIF o Cédula es obligatorio"))
        return m;
    // The length is measured after trimming, so " AB " is too short.
    if (text.trimmed().size() < 3)
        return QStringLiteral("Identificación muy corta (mínimo 3 caracteres)");
    return std::nullopt;
}

std::optional<QString> checkTelefono(const QString& text) { return required(text, "El teléfono es obligatorio"); }

std::optional<QString> checkDireccion(const QString& text) { return required(text, "La dirección es obligatoria"); }

std::optional<QString> checkIva(const QString& text)
{
    if (auto m = required(text, "El porcentaje de IVA es obligatorio"))
        return m;
    const std::optional<double> value = parseDecimal(text.trimmed());
    // Both ends are inclusive: "0" and "100" pass, while "100.5", "-1" and unparseable text fail.
    if (!value || *value < 0 || *value > 100)
        return QStringLiteral("Ingresa un porcentaje válido");
    return std::nullopt;
}

std::optional<QString> checkControlInicial(const QString& text)
{
    if (auto m = required(text, "El número inicial es obligatorio"))
        return m;
    const std::optional<qint64> value = parseWholeNumber(text.trimmed());
    // The value must be at least 1, so "0" fails. The top limit is the largest int even though the
    // parse gives a qint64, which keeps the stored number within int range.
    if (!value || *value < 1 || *value > std::numeric_limits<int>::max())
        return QStringLiteral("Ingresa un número entero positivo");
    return std::nullopt;
}

// The fallbacks are 0 for VAT, 1 for the control number and the LAN default port. They apply only
// when parsing fails.
double ivaValue(const QString& text) { return parseDecimal(text.trimmed()).value_or(0); }

qint64 controlInicialValue(const QString& text) { return parseWholeNumber(text.trimmed()).value_or(1); }

qint64 lanPortValue(const QString& text)
{
    return parseWholeNumber(text.trimmed()).value_or(LanConfig::kDefaultServerPort);
}

// Always one decimal place, so 16 shows as "16.0".
QString ivaText(double iva) { return QString::number(iva, 'f', 1); }

}  // namespace SettingsForm
