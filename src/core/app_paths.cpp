#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString& overrideFolder()
{
    static QString folder;
    return folder;
}

constexpr QFileDevice::Permissions kOwnerFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}  // namespace

QString AppPaths::supportFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void AppPaths::setSupportFolderForTest(const QString& folder) { overrideFolder() = folder; }

bool AppPaths::makeOwnerOnlyFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        // Made with the owner's rights only, so it is never open to others, not even briefly.
        if (!QDir().mkdir(info.absoluteFilePath(), kOwnerFolder) && !QFileInfo(folder).isDir())
            return false;
    } else if (!info.isDir()) {
        return false;
    }
    return QFile::setPermissions(folder, kOwnerFolder);
}

bool AppPaths::makeOwnerOnlyFile(const QString& file)
{
    if (!QFileInfo::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile) && !QFileInfo::exists(file))
            return false;
    }
    return QFile::setPermissions(file, kOwnerFile);
}
