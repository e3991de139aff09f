#include "support/test_env.h"

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/install_settings.h"
#include "core/preferences.h"

TestEnv::TestEnv()
{
    AppPaths::setSupportFolderForTest(m_dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    Clock::resetForTest();
    // Nothing a test runs may reach a real host: every outside address points at a closed
    // loopback port until the test sets its own stub.
    InstallSettings settings = InstallSettings::compiledIn();
    settings.workerBaseUrl = QStringLiteral("http://127.0.0.1:9");
    settings.rateServiceBaseUrl = QStringLiteral("http://127.0.0.1:9");
    settings.tunnelHost = QStringLiteral("127.0.0.1");
    InstallSettings::setForTest(settings);
}

TestEnv::~TestEnv()
{
    Clock::resetForTest();
    InstallSettings::resetForTest();
}
