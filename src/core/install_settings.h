#pragma once

#include <QString>
#include <QStringList>

// The installation's settings (cloud endpoint, rate service, tunnel, default LAN key, developer
// access, installer publisher), compiled in from CMake cache variables. Tests replace them here.
struct InstallSettings {
    QString workerBaseUrl;       // HTTPS base of the cloud sync worker
    QString rateServiceBaseUrl;  // "https://" + host of the exchange-rate service
    QString rateServiceName;     // how log lines name it
    QString defaultLanKey;
    QString tunnelHost;
    QString tunnelUser;
    QStringList tunnelDomains;
    bool developerAccess = false;
    QString developerPasswordHash;
    QString installerPublisherCert;
    QString version;

    static const InstallSettings& current();
    // Replaces the settings until resetForTest(); only tests call these.
    static void setForTest(const InstallSettings& settings);
    static void resetForTest();
    static InstallSettings compiledIn();
};
