#include "core/lan_config.h"

#include "core/install_settings.h"
#include "core/preferences.h"

namespace {
const QString kModeKey = QStringLiteral("lan_mode");
const QString kIpKey = QStringLiteral("lan_server_ip");
const QString kPortKey = QStringLiteral("lan_server_port");
const QString kSecretKey = QStringLiteral("lan_secret_key");
}  // namespace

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
    const auto stored = Preferences::instance().getString(kModeKey);
    if (stored == lanModeName(LanMode::Server))
        return LanMode::Server;
    if (stored == lanModeName(LanMode::Client))
        return LanMode::Client;
    return LanMode::Standalone;
}

void LanConfig::setMode(LanMode mode) { Preferences::instance().setString(kModeKey, lanModeName(mode)); }

QString LanConfig::getServerIp()
{
    return Preferences::instance().getString(kIpKey).value_or(QString::fromLatin1(kDefaultServerIp));
}

void LanConfig::setServerIp(const QString& ip) { Preferences::instance().setString(kIpKey, ip); }

qint64 LanConfig::getServerPort() { return Preferences::instance().getInt(kPortKey).value_or(kDefaultServerPort); }

void LanConfig::setServerPort(qint64 port) { Preferences::instance().setInt(kPortKey, port); }

QString LanConfig::getLanSecret()
{
    return Preferences::instance().getSecret(kSecretKey).value_or(InstallSettings::current().defaultLanKey);
}

void LanConfig::setLanSecret(const QString& secret) { Preferences::instance().setSecret(kSecretKey, secret); }
