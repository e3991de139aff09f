#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The checks of the settings form, on the trimmed text of each field: the message shown under
// the field, or none when it is accepted.
namespace SettingsForm {

std::optional<QString> checkNombre(const QString& text);
std::optional<QString> checkRif(const QString& text);
std::optional<QString> checkTelefono(const QString& text);
std::optional<QString> checkDireccion(const QString& text);
// A decimal with a point, from 0 to 100.
std::optional<QString> checkIva(const QString& text);
// A whole number from 1 to the largest int.
std::optional<QString> checkControlInicial(const QString& text);

// The values stored for accepted texts.
double ivaValue(const QString& text);
qint64 controlInicialValue(const QString& text);
// The LAN port field: 8080 when empty or unreadable.
qint64 lanPortValue(const QString& text);

// The VAT as the field shows it: one decimal.
QString ivaText(double iva);

}  // namespace SettingsForm
