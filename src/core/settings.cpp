/*
 * Maps each Setting to its preference key, type and fallback through one compile-time table
 * indexed by the enum, and reads and writes through Preferences::instance(). Each typed accessor
 * first checks, in debug builds, that the setting has that type. It then returns the stored value,
 * or else the fallback converted from its text form, or else nothing. Writes pass straight to the
 * Preferences setter of the matching type.
 */
#include "core/settings.h"

#include "core/lan_config.h"
#include "core/preferences.h"

#include <array>
#include <string_view>

namespace {

// Indexed by the enum's value, so entries must stay in enum order; a fallback is the type's text
// form, and nullptr means there is none.
constexpr std::array<SettingInfo, 17> kTable{{
    {Setting::FiscalNombre, "fiscal_nombre", SettingType::Text, nullptr},
    {Setting::FiscalRif, "fiscal_rif", SettingType::Text, nullptr},
    {Setting::FiscalDireccion, "fiscal_direccion", SettingType::Text, nullptr},
    {Setting::FiscalTelefono, "fiscal_telefono", SettingType::Text, nullptr},
    {Setting::FiscalIva, "fiscal_iva", SettingType::Decimal, "16"},
    {Setting::FiscalControlInicial, "fiscal_control_inicial", SettingType::Integer, "1"},
    {Setting::TenantId, "tenant_id", SettingType::Text, nullptr},
    {Setting::AuthToken, "auth_token", SettingType::Secret, nullptr},
    {Setting::LanMode, "lan_mode", SettingType::Text, "standalone"},
    {Setting::LanServerIp, "lan_server_ip", SettingType::Text, "192.168.1.100"},
    {Setting::LanServerPort, "lan_server_port", SettingType::Integer, "8080"},
    // Absent: the installation's default key (InstallSettings), applied by LanConfig.
    {Setting::LanSecretKey, "lan_secret_key", SettingType::Secret, nullptr},
    {Setting::TasaBcv, "tasa_bcv", SettingType::Decimal, "36.12"},
    {Setting::TasaLastFetchTime, "tasa_last_fetch_time", SettingType::Integer, nullptr},
    {Setting::TasaLastAttemptTime, "tasa_last_attempt_time", SettingType::Integer, nullptr},
    {Setting::HwFingerprint, "hw_fingerprint", SettingType::Text, nullptr},
    {Setting::AdminPanelEnabled, "admin_panel_enabled", SettingType::Boolean, "false"},
}};

// The table lists every setting once, in the enum's order.
constexpr bool tableInOrder()
{
    // Each entry's setting must equal its index, and AdminPanelEnabled must sit at the last index.
    for (size_t i = 0; i < kTable.size(); ++i)
        if (size_t(kTable[i].setting) != i)
            return false;
    return size_t(Setting::AdminPanelEnabled) + 1 == kTable.size();
}
static_assert(tableInOrder(), "settings table out of step with the Setting enum");
// The table's LAN fallbacks must agree with LanConfig's defaults, checked at compile time.
static_assert(std::string_view(kTable[size_t(Setting::LanServerIp)].fallback) == LanConfig::kDefaultServerIp);
static_assert(std::string_view(kTable[size_t(Setting::LanServerPort)].fallback) == "8080" && LanConfig::kDefaultServerPort == 8080);

const SettingInfo& checked(Setting setting, SettingType type)
{
    const SettingInfo& i = Settings::info(setting);
    // Debug builds stop with the key name on a type mismatch; release builds skip the check and
    // read with the type asked for.
    Q_ASSERT_X(i.type == type, "Settings", i.key);
    Q_UNUSED(type);
    return i;
}

// Used only by the Text and Secret readers; the other readers convert the fallback text to their
// own type.
std::optional<QString> fallback(const SettingInfo& i)
{
    if (!i.fallback)
        return std::nullopt;
    return QString::fromLatin1(i.fallback);
}

}  // namespace

const SettingInfo& Settings::info(Setting setting) { return kTable[size_t(setting)]; }

QString Settings::key(Setting setting) { return QString::fromLatin1(info(setting).key); }

QString Settings::legacyDemoProductsRemovedKey(const QString& tenant)
{
    return QStringLiteral("legacy_demo_products_removed_") + tenant;
}

std::optional<QString> Settings::text(Setting setting)
{
    const SettingInfo& i = checked(setting, SettingType::Text);
    // A stored value wins, even an empty string; only an absent key falls back.
    if (auto v = Preferences::instance().getString(QString::fromLatin1(i.key)))
        return v;
    return fallback(i);
}

std::optional<qint64> Settings::integer(Setting setting)
{
    const SettingInfo& i = checked(setting, SettingType::Integer);
    if (auto v = Preferences::instance().getInt(QString::fromLatin1(i.key)))
        return v;
    if (!i.fallback)
        return std::nullopt;
    // The fallback "8080" for LanServerPort gives 8080.
    return QByteArray(i.fallback).toLongLong();
}

std::optional<double> Settings::decimal(Setting setting)
{
    const SettingInfo& i = checked(setting, SettingType::Decimal);
    if (auto v = Preferences::instance().getDouble(QString::fromLatin1(i.key)))
        return v;
    if (!i.fallback)
        return std::nullopt;
    // The fallback "36.12" for TasaBcv parses to 36.12.
    return QByteArray(i.fallback).toDouble();
}

std::optional<bool> Settings::boolean(Setting setting)
{
    const SettingInfo& i = checked(setting, SettingType::Boolean);
    if (auto v = Preferences::instance().getBool(QString::fromLatin1(i.key)))
        return v;
    if (!i.fallback)
        return std::nullopt;
    // Only the text "true" reads as true, and "false" gives false.
    return qstrcmp(i.fallback, "true") == 0;
}

std::optional<QString> Settings::secret(Setting setting)
{
    const SettingInfo& i = checked(setting, SettingType::Secret);
    // A secret that cannot be unsealed reads as absent here, so it falls back just like a missing
    // one.
    if (auto v = Preferences::instance().getSecret(QString::fromLatin1(i.key)))
        return v;
    return fallback(i);
}

void Settings::setText(Setting setting, const QString& value)
{
    Preferences::instance().setString(QString::fromLatin1(checked(setting, SettingType::Text).key), value);
}

void Settings::setInteger(Setting setting, qint64 value)
{
    Preferences::instance().setInt(QString::fromLatin1(checked(setting, SettingType::Integer).key), value);
}

void Settings::setDecimal(Setting setting, double value)
{
    Preferences::instance().setDouble(QString::fromLatin1(checked(setting, SettingType::Decimal).key), value);
}

void Settings::setBoolean(Setting setting, bool value)
{
    Preferences::instance().setBool(QString::fromLatin1(checked(setting, SettingType::Boolean).key), value);
}

void Settings::setSecret(Setting setting, const QString& value)
{
    Preferences::instance().setSecret(QString::fromLatin1(checked(setting, SettingType::Secret).key), value);
}

// Removes the key with no type check; the next read gives the fallback.
void Settings::remove(Setting setting) { Preferences::instance().remove(key(setting)); }
