/*
 * Builds the installation settings once from the compiled-in build constants and serves them
 * through current(). A test override stored in a function-local optional wins until it is reset.
 */
#include "core/install_settings.h"

#include "build_settings.h"

#include <optional>

namespace {
std::optional<InstallSettings>& overrideSettings()
{
    static std::optional<InstallSettings> settings;
    return settings;
}
}  // namespace

InstallSettings InstallSettings::compiledIn()
{
    InstallSettings s;
    s.workerBaseUrl = QString::fromUtf8(build_settings::kWorkerBaseUrl);
    s.rateServiceBaseUrl = QStringLiteral("https://") + QString::fromUtf8(build_settings::kRateServiceHost);
    s.rateServiceName = QString::fromUtf8(build_settings::kRateServiceName);
    s.defaultLanKey = QString::fromUtf8(build_settings::kDefaultLanKey);
    s.tunnelHost = QString::fromUtf8(build_settings::kTunnelHost);
    s.tunnelUser = QString::fromUtf8(build_settings::kTunnelUser);
    // Empty entries in the build list are skipped, so unused slots add nothing to tunnelDomains.
    for (const char* domain : build_settings::kTunnelDomains)
        if (*domain)
            s.tunnelDomains << QString::fromUtf8(domain);
    s.developerAccess = build_settings::kDeveloperAccess;
    s.developerPasswordHash = QString::fromUtf8(build_settings::kDeveloperPasswordHash);
    s.installerPublisherCert = QString::fromUtf8(build_settings::kInstallerPublisherCert).trimmed();
    s.version = QString::fromUtf8(build_settings::kVersion);
    return s;
}

const InstallSettings& InstallSettings::current()
{
    // The compiled settings are built on the first call and kept. setForTest never changes them,
    // so resetForTest returns to the same values.
    static const InstallSettings compiled = compiledIn();
    return overrideSettings() ? *overrideSettings() : compiled;
}

void InstallSettings::setForTest(const InstallSettings& settings) { overrideSettings() = settings; }

void InstallSettings::resetForTest() { overrideSettings().reset(); }
