/*
 * Forwards each dashboard service call to the program's singletons: the database service for
 * product and sale reads and the restock write, the rate service for the rate notifier and forced
 * fetch, the sync service for the online flag, the pending count and the push, and the install
 * settings for the rate service's name. The base class's background read only wraps the
 * synchronous read in a coroutine. StoreDashboardServices replaces it with the database service's
 * own background read, and it also reports the store's product stamp and sales version, which the
 * base class leaves empty.
 */
#include "screens/dashboard/dashboard_services.h"

#include "core/install_settings.h"
#include "models/store.h"
#include "services/database_service.h"
#include "services/sync_service.h"

std::optional<ReadStamp> StoreDashboardServices::productosStamp() { return DatabaseService::instance().productosStamp(); }

std::optional<qint64> StoreDashboardServices::ventasVersion() { return DatabaseService::instance().store().ventas().version(); }

QCoro::Task<std::vector<Producto>> StoreDashboardServices::loadCriticalProductosInBackground(qint64 maxStock)
{
    QCoro::Task<std::vector<Producto>> read = DatabaseService::instance().loadProductosWithStockAtMost(maxStock);
    co_return co_await std::move(read);
}

DashboardServices& DashboardServices::real()
{
    // A function-local static is built on the first call and shared by every later caller. Since
    // it lives to program exit, the references callers keep to it never dangle.
    static StoreDashboardServices services;
    return services;
}

std::vector<Producto> DashboardServices::loadCriticalProductos(qint64 maxStock)
{
    return DatabaseService::instance().getProductosWithStockAtMost(maxStock);
}

QCoro::Task<std::vector<Producto>> DashboardServices::loadCriticalProductosInBackground(qint64 maxStock)
{
    // There is no worker here. The synchronous read runs inside the coroutine, and its result or
    // exception is what the task yields. StoreDashboardServices overrides this to read off the
    // event loop.
    co_return loadCriticalProductos(maxStock);
}

std::vector<Venta> DashboardServices::loadVentasAfter(const Timestamp& after) { return DatabaseService::instance().getVentaSummariesAfter(after); }

std::vector<Venta> DashboardServices::loadLatestVentas(int count) { return DatabaseService::instance().getLatestVentas(count); }

void DashboardServices::saveProducto(Producto& producto) { DatabaseService::instance().saveProducto(producto); }

ValueNotifier<double>& DashboardServices::tasaNotifier() { return TasaService::tasaNotifier(); }

QCoro::Task<TasaFetchResult> DashboardServices::refreshTasa() { co_return co_await TasaService::instance().fetchAndSaveTasa(true); }

QString DashboardServices::rateServiceName() { return InstallSettings::current().rateServiceName; }

ValueNotifier<bool>& DashboardServices::onlineNotifier() { return SyncService::instance().isOnline(); }

ValueNotifier<int>& DashboardServices::pendingNotifier() { return SyncService::instance().pendingCount(); }

QCoro::Task<void> DashboardServices::syncPendingVentas() { co_await SyncService::instance().syncPendingVentas(); }
