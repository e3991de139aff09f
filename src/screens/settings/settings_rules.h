#pragma once

#include "core/lan_config.h"

#include <QString>
#include <optional>
#include <vector>

// The settings page's rules, without widgets: what the fields show for the stored profile, the
// checks, what a save stores, the LAN card's fields by role and the cards' arrangement.
namespace SettingsRules {

// Above this width of the content the fiscal and billing cards stand side by side.
inline constexpr int kWideWidth = 800;
// The page's margins on each side of its content.
inline constexpr int kPageMargin = 24;
bool isWide(int pageWidth);

// The texts of the profile's fields, as typed.
struct FiscalTexts {
    QString nombre;
    QString rif;
    QString telefono;
    QString direccion;
    QString iva;
    QString control;
};

// The profile as the preferences hold it; absent values are not stored.
struct StoredProfile {
    std::optional<QString> nombre;
    std::optional<QString> rif;
    std::optional<QString> telefono;
    std::optional<QString> direccion;
    std::optional<double> iva;
    std::optional<qint64> control;
};
// The fields for a stored profile: empty texts, a VAT of 16.0 and invoice 1 when absent.
FiscalTexts textsFor(const StoredProfile& stored);

// One field's check: its key ("nombre", "rif", "telefono", "direccion", "iva", "control") and
// the message under it, none when accepted. All six, in the form's order.
struct FieldCheck {
    QString key;
    std::optional<QString> message;
};
std::vector<FieldCheck> check(const FiscalTexts& texts);
bool accepted(const std::vector<FieldCheck>& checks);

// What a save stores for accepted texts: trimmed, the tax id upper-cased. The invoice number
// only when the user edited it, since sales made meanwhile advanced the stored one.
struct FiscalProfile {
    QString nombre;
    QString rif;
    QString telefono;
    QString direccion;
    double iva = 0;
    std::optional<qint64> control;
};
FiscalProfile toStore(const FiscalTexts& texts, bool controlEdited);

// The LAN settings a save stores: the address trimmed, the port 8080 when empty or unreadable,
// the shared key trimmed, the installation's own key when empty.
struct LanValues {
    LanMode mode = LanMode::Standalone;
    QString ip;
    qint64 port = LanConfig::kDefaultServerPort;
    QString secret;
    bool operator==(const LanValues&) const = default;
};
LanValues lanToStore(LanMode mode, const QString& ipText, const QString& portText, const QString& secretText, const QString& defaultKey);

// The LAN card's fields for a role.
struct LanFields {
    bool ip = false;
    bool port = false;
    bool secret = false;
    bool serverNote = false;
    QString portLabel;
    QString secretLabel;
    bool operator==(const LanFields&) const = default;
};
LanFields lanFields(LanMode mode);

// The toast of a manual check that found nothing newer.
QString upToDateText(const QString& version);

}  // namespace SettingsRules
