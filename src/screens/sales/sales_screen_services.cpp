/*
 * Implements the sales page's services over the application's singletons: products, clients and
 * sales through DatabaseService, pending sales and the online flag through SyncService, the rate
 * through TasaService, and invoice numbers and tickets through settings and the PDF service.
 * SalesScreenServices::real hands out one StoreSalesScreenServices, whose versions read the
 * product stamp and load products through the database's own asynchronous read. The phone scanner
 * service is a direct child of the page, created on the first trigger and found again among the
 * page's children to be queried or stopped. Callbacks given to the listener and the pairing hold
 * the page in a QPointer and do nothing once it is gone.
 */
#include "screens/sales/sales_screen_services.h"

#include "models/store.h"

#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/inventory_services.h"
#include "widgets/route.h"

#include "core/log.h"
#include "core/settings.h"
#include "services/pdf_invoice_service.h"
#include "screens/phone/phone_pairing_dialog.h"
#include "screens/sales/cashier_assistant_dialog.h"
#include "screens/sales/sales_checkout.h"
#include "screens/sales/sales_scanning.h"
#include "screens/sales/sales_screen.h"
#include "widgets/barcode_scanner_listener.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "services/tasa_service.h"
#include "services/wifi_scanner_service.h"
#include "theme/app_theme.h"

#include <QPointer>
#include <exception>

std::optional<ReadStamp> StoreSalesScreenServices::productosStamp() { return DatabaseService::instance().productosStamp(); }

QCoro::Task<std::vector<Producto>> StoreSalesScreenServices::loadProductosInBackground()
{
    // Awaits the database's own asynchronous read of all products.
    QCoro::Task<std::vector<Producto>> read = DatabaseService::instance().loadAllProductos();
    co_return co_await std::move(read);
}

SalesScreenServices& SalesScreenServices::real()
{
    // A function-local static: built on the first call and shared by every caller afterwards.
    static StoreSalesScreenServices services;
    return services;
}

std::vector<Producto> SalesScreenServices::loadProductos() { return DatabaseService::instance().getAllProductos(); }

// loadProductos runs on the calling thread before the coroutine first suspends; only the interface
// is asynchronous.
QCoro::Task<std::vector<Producto>> SalesScreenServices::loadProductosInBackground() { co_return loadProductos(); }

std::vector<Cliente> SalesScreenServices::loadClientes() { return DatabaseService::instance().getAllClientes(); }

std::optional<Producto> SalesScreenServices::productoByUuid(const QString& id)
{
    return DatabaseService::instance().getProductoByUuid(id);
}

std::optional<Producto> SalesScreenServices::productoByCodigoBarras(const QString& codigo)
{
    return DatabaseService::instance().getProductoByCodigoBarras(codigo);
}

DatabaseService& SalesScreenServices::database() { return DatabaseService::instance(); }

bool SalesScreenServices::clienteExists(const QString& cedulaRif)
{
    return DatabaseService::instance().getClienteByCedulaRif(cedulaRif).has_value();
}

void SalesScreenServices::storeVenta(const std::optional<Cliente>& cliente, const QuantityMap& quantities, Venta& venta)
{
    // Copied locally so ClienteRef refers to an object that lives through the call; without a
    // client the database gets std::nullopt.
    std::optional<Cliente> stored = cliente;
    DatabaseService::instance().processVenta(stored ? ClienteRef(*stored) : std::nullopt, quantities, venta);
}

qint64 SalesScreenServices::takeInvoiceNumber()
{
    // An unset setting starts at 1. The next number is stored before this one is returned: a
    // stored 41 returns 41 and leaves 42, and if the store throws no number is handed out.
    const qint64 number = Settings::integer(Setting::FiscalControlInicial).value_or(1);
    Settings::setInteger(Setting::FiscalControlInicial, number + 1);  // synced and checked; throws when it does not reach the disk
    return number;
}

QCoro::Task<void> SalesScreenServices::updatePendingCount() { co_await SyncService::instance().updatePendingCount(); }

void SalesScreenServices::pushVentasIfOnline()
{
    // Pushes only while online; the sync is not awaited.
    if (SyncService::instance().isOnline().value()) {
        [[maybe_unused]] auto push = SyncService::instance().syncPendingVentas();
    }
}

QCoro::Task<void> SalesScreenServices::printTicket(Venta venta, std::vector<CartItem> lines, qint64 nroFactura, QString buyerName,
                                                   QString buyerRif)
{
    // One PDF line per cart line: name, quantity, unit price in dollars and line subtotal.
    std::vector<PdfItem> items;
    items.reserve(lines.size());
    for (const CartItem& line : lines)
        items.emplace_back(line.producto.nombre, line.cantidad, line.producto.precioDolar, line.subtotal());
    co_await PdfInvoiceService::imprimirYGenerarPdf(std::move(venta), std::move(items), int(nroFactura), std::move(buyerName),
                                                    std::move(buyerRif));
}

ValueNotifier<double>& SalesScreenServices::tasaNotifier() { return TasaService::tasaNotifier(); }

void SalesScreenServices::requestTasa()
{
    // Not awaited; the service never throws and publishes the rate on its notifier.
    [[maybe_unused]] auto task = []() -> QCoro::Task<void> {
        try {
            co_await TasaService::instance().fetchAndSaveTasa(false);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Consulta de tasa fallida: ") + QString::fromUtf8(e.what()));
        }
    }();
}

ValueNotifier<bool>* SalesScreenServices::onlineNotifier() { return &SyncService::instance().isOnline(); }

QCoro::Task<void> SalesScreenServices::processVenta(SalesScreen& screen) { return SalesCheckout::run(screen); }

void SalesScreenServices::openCashierAssistant(SalesScreen& screen, double totalDolar)
{
    ValueNotifier<double>& tasa = tasaNotifier();
    // The dialog opens with the rate current at this moment.
    auto* dialog = new CashierAssistantDialog(&screen, totalDolar, tasa.value());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A new rate reaches the open dialog; what was typed stays.
    tasa.listen(dialog, [dialog, &tasa] { dialog->setTasa(tasa.value()); });
    dialog->openCentered(&screen);
}

void SalesScreenServices::triggerCameraScanner(SalesScreen& screen) { SalesScanning::triggerCameraScanner(screen); }

namespace {
// The page's own phone scanner service, made unstarted with the page and going with it.
WifiScannerService* wifiScannerOf(const SalesScreen& screen, bool create)
{
    // Only a direct child counts; with create false no service is ever made. The const_cast is
    // needed because the page becomes the new service's parent.
    auto* service = screen.findChild<WifiScannerService*>(QString(), Qt::FindDirectChildrenOnly);
    if (!service && create)
        service = new WifiScannerService(WifiScannerSettings::fromInstall(), NetworkInterfaceProvider::system(),
                                         const_cast<SalesScreen*>(&screen));
    return service;
}
}  // namespace

void SalesScreenServices::triggerWifiScanner(SalesScreen& screen)
{
    QPointer<SalesScreen> page(&screen);
    auto refresh = [page] {
        if (page)
            page->refreshExternalState();
    };
    auto toastError = [page](const QString& message) {
        if (page)
            page->showToast(message, AppTheme::color(AppTheme::errorAccent));
    };
    // create is true, so pairing always gets a service, made on the first trigger.
    [[maybe_unused]] auto task =
        PhonePairing::triggerWifiScanner(QPointer<QWidget>(&screen), *wifiScannerOf(screen, true), std::move(refresh), std::move(toastError));
}

bool SalesScreenServices::isWifiScannerServing(const SalesScreen& screen) const
{
    const WifiScannerService* service = wifiScannerOf(screen, false);
    // No service yet means not serving.
    return service && service->isServing();
}

void SalesScreenServices::stopWifiScanner(SalesScreen& screen)
{
    // No service is created just to be stopped.
    if (WifiScannerService* service = wifiScannerOf(screen, false))
        service->stop();
}

BarcodeScannerListener* SalesScreenServices::installBarcodeListener(SalesScreen& screen, std::function<bool()> enabled)
{
    QPointer<SalesScreen> page(&screen);
    auto onCode = [page](const QString& code) {
        if (page)
            SalesScanning::handleBarcodeScanned(*page, code);
    };
    // The listener is a child of the page and goes with it.
    return new BarcodeScannerListener(&screen, std::move(onCode), std::move(enabled));
}

void SalesScreenServices::openStandaloneInventory(SalesScreen& screen)
{
    // Replaces the page in its route with a standalone inventory screen.
    Route::replace(&screen, new InventoryScreen(true, {}, nullptr, InventoryServices::real()));
}
