#include "core/app_language.h"
#include "core/app_paths.h"
#include "core/instance_lock.h"
#include "core/log.h"
#include "screens/shell/rididivera_dod.h"
#include "screens/shell/page_services.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/key_router.h"
#include "widgets/system_print_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vedovuvizi"));
    QApplication::setApplicationName(QStringLiteral("Vedovuvizi POS"));
    AppLanguage::install(app);
    AppTheme::apply(app);
    // One copy per data folder: a second one leaves the store to the first and ends.
    const InstanceLock lock(AppPaths::supportFolder());
    if (lock.state() != InstanceLock::State::Held) {
        logLine(QStringLiteral("Inicio cancelado: ") + lock.refusal());
        QMessageBox box(QMessageBox::Information, QStringLiteral("Vedovuvizi POS"), lock.refusal(), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }
    KeyRouter::install();
    installDialogEnterRule();
    PrintService::setSystemService(&SystemPrintService::instance());
    RididiveraDod root(PageServices::real());
    // On a screen no larger than the window (1366x768 with a title bar), take the whole screen
    // rather than run off its bottom edge.
    const QSize available = root.screen()->availableGeometry().size();
    if (available.width() <= root.width() || available.height() <= root.height())
        root.showMaximized();
    else
        root.show();
    return QApplication::exec();
}
