/*
 * Gives the support folder, which is a test override held in a function-local static when one is
 * set and otherwise the platform's writable app-data location. Also creates folders and files with
 * owner-only rights. Folder creation walks up from the target to the first existing ancestor,
 * makes each missing level outermost first, then sets the target's permissions explicitly.
 */
#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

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
        // The missing parents first, outermost first; each is made with the owner's rights
        // only, so none is ever open to others, not even briefly. Existing ones stay as they are.
        QStringList missing;
        // The path is made absolute and cleaned first, so the walk ends at the first existing
        // folder or at the root, where absolutePath returns the same path.
        for (QString dir = QDir::cleanPath(info.absoluteFilePath()); !QFileInfo::exists(dir);) {
            missing.prepend(dir);
            const QString parent = QFileInfo(dir).absolutePath();
            if (parent == dir)
                break;
            dir = parent;
        }
        // A failed mkdir still counts when the folder now exists, for example one made by another
        // process in between.
        for (const QString& dir : missing)
            if (!QDir().mkdir(dir, kOwnerFolder) && !QFileInfo(dir).isDir())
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
        // NewOnly makes open fail if the file appeared meanwhile; that case passes because the
        // file now exists.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile) && !QFileInfo::exists(file))
            return false;
    }
    return QFile::setPermissions(file, kOwnerFile);
}
