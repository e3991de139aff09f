#include "support/test_env.h"

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"

TestEnv::TestEnv()
{
    AppPaths::setSupportFolderForTest(m_dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    Clock::resetForTest();
}

TestEnv::~TestEnv()
{
    Clock::resetForTest();
}
