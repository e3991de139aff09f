/*
 * Forwards the inventory page's requests for products, sync, the exchange rate and navigation to
 * the program's singleton services. The base class reads products on the calling thread, and its
 * background read only wraps that same read in a task. StoreInventoryServices overrides the
 * background read and the stamp with the store's own versions. real() hands out one function-local
 * static StoreInventoryServices, built on first use and shared by every caller.
 */
#include "screens/inventory/inventory_services.h"

#include "models/store.h"

#include "core/log.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "services/tasa_service.h"
#include "widgets/route.h"

std::optional<ReadStamp> StoreInventoryServices::productosStamp() { return DatabaseService::instance().productosStamp(); }

QCoro::Task<std::vector<Producto>> StoreInventoryServices::loadAllProductosInBackground()
{
    // The store's task is awaited and its result returned unchanged; an exception thrown by the
    // read reaches whoever awaits this task.
    QCoro::Task<std::vector<Producto>> read = DatabaseService::instance().loadAllProductos();
    co_return co_await std::move(read);
}

InventoryServices& InventoryServices::real()
{
    static StoreInventoryServices services;
    return services;
}

std::vector<Producto> InventoryServices::getAllProductos() { return DatabaseService::instance().getAllProductos(); }

// The read runs synchronously inside the coroutine, so the event loop does not turn while it runs;
// only the store override moves the read elsewhere.
QCoro::Task<std::vector<Producto>> InventoryServices::loadAllProductosInBackground() { co_return getAllProductos(); }

std::optional<Producto> InventoryServices::getProductoByCodigoBarras(const QString& codigo)
{
    return DatabaseService::instance().getProductoByCodigoBarras(codigo);
}

void InventoryServices::saveProducto(Producto& producto) { DatabaseService::instance().saveProducto(producto); }

void InventoryServices::deleteProducto(qint64 storeId) { DatabaseService::instance().deleteProducto(storeId); }

void InventoryServices::clearDatabase() { DatabaseService::instance().clearDatabase(); }

DatabaseService& InventoryServices::database() { return DatabaseService::instance(); }

QCoro::Task<void> InventoryServices::syncPendingVentas() { co_await SyncService::instance().syncPendingVentas(); }

QCoro::Task<void> InventoryServices::updatePendingCount() { co_await SyncService::instance().updatePendingCount(); }

ValueNotifier<double>& InventoryServices::tasaNotifier() { return TasaService::tasaNotifier(); }

void InventoryServices::requestTasa()
{
    // Not awaited; the service publishes the rate on its notifier.
    [[maybe_unused]] auto task = []() -> QCoro::Task<void> {
        try {
            co_await TasaService::instance().fetchAndSaveTasa(false);
        } catch (const std::exception& e) {
            // A failed fetch leaves only a log line; no error reaches the caller of requestTasa.
            logLine(QStringLiteral("Consulta de tasa fallida: ") + QString::fromUtf8(e.what()));
        }
    }();
}

void InventoryServices::openStandaloneSales(InventoryScreen& screen)
{
    // Route::replace puts a new sales page, built with the real sales services, in place of the
    // inventory screen.
    Route::replace(&screen, new SalesScreen(true, {}, nullptr, SalesScreenServices::real()));
}
