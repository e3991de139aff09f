#include "core/app_paths.h"

#include <QStandardPaths>

namespace {
QString& overrideFolder()
{
    static QString folder;
    return folder;
}
}  // namespace

QString AppPaths::supportFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void AppPaths::setSupportFolderForTest(const QString& folder) { overrideFolder() = folder; }
