#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Every key of the preferences store, with its type and the value an absent key reads as.
// Readers and writers name a Setting, never a bare key; a reader whose placeholder differs from
// the table's (the documents' business data, the top bar's name) applies its own to an empty
// answer.
enum class Setting {
    FiscalNombre,
    FiscalRif,
    FiscalDireccion,
    FiscalTelefono,
    FiscalIva,
    FiscalControlInicial,
    TenantId,
    AuthToken,
    LanMode,
    LanServerIp,
    LanServerPort,
    LanSecretKey,
    TasaBcv,
    TasaLastFetchTime,
    TasaLastAttemptTime,
    HwFingerprint,
    AdminPanelEnabled,
};

enum class SettingType { Text, Integer, Decimal, Boolean, Secret };

struct SettingInfo {
    Setting setting;
    const char* key;
    SettingType type;
    // What an absent key reads as, in the type's text form; nullptr: nothing.
    const char* fallback;
};

namespace Settings {

const SettingInfo& info(Setting setting);
QString key(Setting setting);
// Housekeeping flag, one per tenant: "legacy_demo_products_removed_" + tenant.
QString legacyDemoProductsRemovedKey(const QString& tenant);

// Reads: the stored value, else the table's fallback, else nothing. A value stored as another
// type reads as absent. Writes throw PreferencesError when they do not reach the disk.
std::optional<QString> text(Setting setting);
std::optional<qint64> integer(Setting setting);
std::optional<double> decimal(Setting setting);
std::optional<bool> boolean(Setting setting);
std::optional<QString> secret(Setting setting);

void setText(Setting setting, const QString& value);
void setInteger(Setting setting, qint64 value);
void setDecimal(Setting setting, double value);
void setBoolean(Setting setting, bool value);
void setSecret(Setting setting, const QString& value);
void remove(Setting setting);

}  // namespace Settings
