/*
 * Reads and writes the LAN role, server address, port and shared key through the preferences,
 * falling back to defaults when a key is absent. The role is stored as its name and mapped back by
 * exact match.
 */
#include "core/lan_config.h"

#include "core/install_settings.h"
#include "core/settings.h"

QString lanModeName(LanMode mode)
{
    switch (mode) {
    case LanMode::Server:
        return QStringLiteral("server");
    case LanMode::Client:
        return QStringLiteral("client");
    case LanMode::Standalone:
        break;
    }
    return QStringLiteral("standalone");
}

LanMode LanConfig::getMode()
{
    const auto stored = Settings::text(Setting::LanMode);
    if (stored == lanModeName(LanMode::Server))
        return LanMode::Server;
    if (stored == lanModeName(LanMode::Client))
        return LanMode::Client;
    // An absent key, or any stored text other than exactly "server" or "client", reads as
    // Standalone.
    return LanMode::Standalone;
}

void LanConfig::setMode(LanMode mode) { Settings::setText(Setting::LanMode, lanModeName(mode)); }

QString LanConfig::getServerIp()
{
    return Settings::text(Setting::LanServerIp).value_or(QString::fromLatin1(kDefaultServerIp));
}

void LanConfig::setServerIp(const QString& ip) { Settings::setText(Setting::LanServerIp, ip); }

qint64 LanConfig::getServerPort() { return Settings::integer(Setting::LanServerPort).value_or(kDefaultServerPort); }

void LanConfig::setServerPort(qint64 port) { Settings::setInteger(Setting::LanServerPort, port); }

QString LanConfig::getLanSecret()
{
    // With no stored key, the installation's default LAN key is used.
    return Settings::secret(Setting::LanSecretKey).value_or(InstallSettings::current().defaultLanKey);
}

void LanConfig::setLanSecret(const QString& secret) { Settings::setSecret(Setting::LanSecretKey, secret); }
