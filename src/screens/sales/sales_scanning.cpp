/*
 * Turns a scanned code into a cart change. handleBarcodeScanned writes the code to the model's
 * scan log, looks it up through the page's services, then either adds the product or opens the
 * registration dialog for an unknown code. showRegisterProductDialog is a coroutine whose save
 * callback reloads the page's products, looks the code up again and adds the product; it holds the
 * page in a QPointer because the page may be deleted while a step is awaited. triggerCameraScanner
 * opens a dialog that deletes itself on close and sends its one code down the same
 * handleBarcodeScanned path.
 */
#include "screens/sales/sales_scanning.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/timestamp.h"
#include "screens/inventory/product_dialog.h"
#include "screens/sales/camera_scan_dialog.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/sales/scan_log.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"

#include <QPointer>
#include <exception>

namespace {
// Toast colours: amber for an unknown code, blue for a product added, red for a failed lookup.
const QColor kAmber = AppTheme::color(AppTheme::warning);
const QColor kBlue = AppTheme::color(AppTheme::primary);
const QColor kRed = AppTheme::color(AppTheme::errorAccent);

// The code itself is left out: a burst may be someone's typing.
void reportLookupFailure(SalesScreen& screen, const QString& what, const QString& shown)
{
    // The log gets the raw exception text; the toast gets the form shownError gives it.
    logLine(QStringLiteral("Error al buscar un código escaneado: ") + what);
    screen.showToast(QStringLiteral("Error al buscar el producto: ") + shown, kRed);
}

}  // namespace

void SalesScanning::handleBarcodeScanned(SalesScreen& screen, const QString& code)
{
    // The open product dialog takes scans itself; a running checkout must not see the cart change.
    if (ProductDialogWidget::isOpen() || screen.isCheckoutRunning())
        return;
    SalesModel& model = screen.model();
    // The code is logged before the lookup, so unknown codes and failed lookups also appear in the
    // scan log.
    const QTime time = Timestamp::now().toLocalDateTime().time();
    model.setScanLog(ScanLog::push(model.scanLog(), ScanLog::entry(time, code)), code);
    std::optional<Producto> product;
    // Every exception from the lookup is caught here and the handler returns with the cart
    // unchanged, so this function never throws.
    try {
        product = screen.services().productoByCodigoBarras(code);
    } catch (const std::exception& e) {
        reportLookupFailure(screen, QString::fromUtf8(e.what()), shownError(e));
        return;
    } catch (...) {
        reportLookupFailure(screen, QStringLiteral("error desconocido"), QStringLiteral("error desconocido"));
        return;
    }
    if (!product) {
        screen.showToast(QStringLiteral("Código no registrado: ") + code, kAmber);
        // Not awaited: the coroutine runs up to its first suspension, the dialog stays open and
        // the scan handler returns.
        [[maybe_unused]] auto task = showRegisterProductDialog(screen, code);
        return;
    }
    // No toast when addProductoToCart returns false.
    if (model.addProductoToCart(*product))
        screen.showToast(QStringLiteral("Agregado: ") + product->nombre, kBlue);
}

QCoro::Task<void> SalesScanning::showRegisterProductDialog(SalesScreen& screen, QString code)
{
    // A second unknown code while a product dialog is open does not stack a second dialog.
    if (ProductDialogWidget::isOpen())
        co_return;
    // The save callback may run after the page is gone; the QPointer then reads null and the
    // callback does nothing.
    QPointer<SalesScreen> page(&screen);
    ProductDialogWidget::OnSaved onSaved = [page, code]() -> QCoro::Task<void> {
        if (!page)
            co_return;
        // Failures of the reload and of the lookup reach the product dialog, which shows them.
        QCoro::Task<void> reload = page->loadProducts(SalesScreen::ReadFailure::Raise);
        co_await reload;
        // Checked again because the page can be deleted while the reload is awaited.
        if (!page)
            co_return;
        const std::optional<Producto> product = page->services().productoByCodigoBarras(code);
        if (product && page->model().addProductoToCart(*product))
            page->showToast(QStringLiteral("Producto registrado e incorporado."), kBlue);
    };
    // Held in a QPointer because the dialog is a child of the page and is deleted with it while
    // being awaited.
    QPointer<ProductDialogWidget> dialog =
        new ProductDialogWidget(&screen, std::nullopt, code, screen.services().database(), std::move(onSaved));
    dialog->open();
    // Resumes once the dialog finishes; deleteLater lets the dialog's pending events finish before
    // it is deleted.
    co_await awaitDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

void SalesScanning::triggerCameraScanner(SalesScreen& screen)
{
    QPointer<SalesScreen> page(&screen);
    auto* dialog = new CameraScanDialog(&screen, {});
    // With WA_DeleteOnClose the dialog frees itself when closed, so self can already be null when
    // the callback checks it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CameraScanDialog> self(dialog);
    // One code per dialog: it is handled and the dialog closes at once.
    auto onCode = [page, self](const QString& code) {
        // Goes through handleBarcodeScanned, so the checks for an open product dialog and a
        // running checkout apply to camera codes too.
        if (page)
            handleBarcodeScanned(*page, code);
        if (self)
            self->close();
    };
    dialog->setOnCode(std::move(onCode));
    dialog->openCentered(&screen);
}
