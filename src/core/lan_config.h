#pragma once

#include <QString>
#include <QtGlobal>

// The computer's role on the local network; stored by name.
enum class LanMode { Standalone, Server, Client };

QString lanModeName(LanMode mode);  // "standalone", "server", "client"

// The LAN role and connection settings in the preferences. Reads return the default for an
// absent key; writes throw PreferencesError when they do not reach the disk. The shared key is
// stored sealed and never logged.
class LanConfig {
public:
    LanConfig() = delete;

    static constexpr const char* kDefaultServerIp = "192.168.1.100";
    static constexpr qint64 kDefaultServerPort = 8080;

    static LanMode getMode();
    static void setMode(LanMode mode);
    static QString getServerIp();
    static void setServerIp(const QString& ip);
    // Stored unchanged: the port is checked where it is used.
    static qint64 getServerPort();
    static void setServerPort(qint64 port);
    static QString getLanSecret();
    static void setLanSecret(const QString& secret);
};
