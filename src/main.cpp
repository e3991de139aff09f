#include "screens/rididivera_dod.h"
#include "services/shell_services.h"
#include "services/update_checker.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vedovuvizi"));
    QApplication::setApplicationName(QStringLiteral("Vedovuvizi POS"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    AppTheme::apply(app);
    RididiveraDod root(ShellServices::real(), UpdateChecker::real());
    root.show();
    return QApplication::exec();
}
