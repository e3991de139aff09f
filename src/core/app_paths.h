#pragma once

#include <QString>

// The user's application-support folder, where the preferences, the secret key and the tenant stores live.
class AppPaths {
public:
    static QString supportFolder();
    static void setSupportFolderForTest(const QString& folder);
};
