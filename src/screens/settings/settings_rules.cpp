/*
 * Rules behind the settings page, with no widgets involved. On load, textsFor turns the stored
 * profile into field texts. On save, check and accepted decide whether the save goes ahead, and
 * toStore shapes what is written. The LAN helpers derive the stored LAN values and which fields
 * show for each role. SettingsForm supplies the validators and the value parsers.
 */
#include "screens/settings/settings_rules.h"

#include "screens/settings/settings_form.h"

namespace SettingsRules {

// Both side margins are subtracted before the strict comparison. A page 850 wide leaves 802 of
// content and counts as wide. A page 848 wide leaves exactly 800 and does not.
bool isWide(int pageWidth) { return pageWidth - 2 * kPageMargin > kWideWidth; }

FiscalTexts textsFor(const StoredProfile& stored)
{
    // Absent texts become empty strings. An absent VAT becomes 16, formatted by
    // SettingsForm::ivaText. An absent counter becomes "1".
    return FiscalTexts{stored.nombre.value_or(QString()),
                       stored.rif.value_or(QString()),
                       stored.telefono.value_or(QString()),
                       stored.direccion.value_or(QString()),
                       SettingsForm::ivaText(stored.iva.value_or(16)),
                       QString::number(stored.control.value_or(1))};
}

std::vector<FieldCheck> check(const FiscalTexts& t)
{
    // Every validator runs even after an earlier one fails, so the page can show all six messages
    // at once.
    return {
        {QStringLiteral("nombre"), SettingsForm::checkNombre(t.nombre)},
        {QStringLiteral("rif"), SettingsForm::checkRif(t.rif)},
        {QStringLiteral("telefono"), SettingsForm::checkTelefono(t.telefono)},
        {QStringLiteral("direccion"), SettingsForm::checkDireccion(t.direccion)},
        {QStringLiteral("iva"), SettingsForm::checkIva(t.iva)},
        {QStringLiteral("control"), SettingsForm::checkControlInicial(t.control)},
    };
}

bool accepted(const std::vector<FieldCheck>& checks)
{
    // A single message rejects the whole set. An empty list is accepted.
    for (const FieldCheck& c : checks)
        if (c.message)
            return false;
    return true;
}

FiscalProfile toStore(const FiscalTexts& t, bool controlEdited)
{
    FiscalProfile p;
    p.nombre = t.nombre.trimmed();
    // For example, " j-123 " is stored as "J-123".
    p.rif = t.rif.trimmed().toUpper();
    p.telefono = t.telefono.trimmed();
    p.direccion = t.direccion.trimmed();
    p.iva = SettingsForm::ivaValue(t.iva);
    // Otherwise control stays nullopt, which storeProfile reads as keeping the stored counter.
    if (controlEdited)
        p.control = SettingsForm::controlInicialValue(t.control);
    return p;
}

LanValues lanToStore(LanMode mode, const QString& ipText, const QString& portText, const QString& secretText, const QString& defaultKey)
{
    const QString secret = secretText.trimmed();
    return LanValues{mode, ipText.trimmed(), SettingsForm::lanPortValue(portText), secret.isEmpty() ? defaultKey : secret};
}

LanFields lanFields(LanMode mode)
{
    // Standalone turns every flag off and takes the shorter labels. Server and client both show
    // the port and key. Only a client shows the address, and only a server shows the note.
    const bool server = mode == LanMode::Server;
    const bool client = mode == LanMode::Client;
    return LanFields{client,
                     server || client,
                     server || client,
                     server,
                     server ? QStringLiteral("Puerto del Servidor LAN") : QStringLiteral("Puerto del Servidor"),
                     server ? QStringLiteral("Clave compartida LAN (Seguridad)") : QStringLiteral("Clave compartida LAN")};
}

QString upToDateText(const QString& version)
{
    return QStringLiteral("VedovuvIZI está actualizado a la última versión (") + version + QStringLiteral(").");
}

}  // namespace SettingsRules
