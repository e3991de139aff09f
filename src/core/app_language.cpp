/*
 * Sets the default locale to US English, then loads Qt's Spanish base translation from Qt's
 * translations folder and installs it, with the application object as its parent.
 */
#include "core/app_language.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace AppLanguage {

bool install(QCoreApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_es"), folder)) {
        // A translator that failed to load is deleted rather than left as a child of app, and
        // nothing is installed.
        delete translator;
        logLine(QStringLiteral("No se encontraron las traducciones de Qt en ") + folder);
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace AppLanguage
