#include "screens/shell/rididivera_dod.h"
#include "screens/shell/page_services.h"
#include "theme/app_theme.h"
#include "widgets/system_print_service.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vedovuvizi"));
    QApplication::setApplicationName(QStringLiteral("Vedovuvizi POS"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    AppTheme::apply(app);
    PrintService::setSystemService(&SystemPrintService::instance());
    RididiveraDod root(PageServices::real());
    root.show();
    return QApplication::exec();
}
