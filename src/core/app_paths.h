#pragma once

#include <QString>

// The user's application-support folder, where the preferences, the secret key and the tenant stores live.
class AppPaths {
public:
    static QString supportFolder();
    static void setSupportFolderForTest(const QString& folder);

    // Makes the folder and its missing parents 0700, whatever the umask, and leaves the folder
    // 0700; an existing folder is narrowed to that, existing parents are left alone. False when
    // either step fails.
    static bool makeOwnerOnlyFolder(const QString& folder);
    // Creates the file empty when it is missing and leaves it 0600, whatever the umask; an
    // existing file is narrowed to that. Its content is never touched. False on failure.
    static bool makeOwnerOnlyFile(const QString& file);
};
