/*
 * Forwards the credit-sales page's store, sync and rate needs to the program's singleton services.
 * real() hands out one function-local static instance, and pushVentas starts a coroutine that
 * reports its failures to the log instead of throwing them to the caller.
 */
#include "screens/fiados/fiados_services.h"

#include "core/log.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "services/tasa_service.h"

#include <QCoroTask>
#include <exception>

FiadosServices& FiadosServices::real()
{
    static FiadosServices services;
    return services;
}

std::vector<Venta> FiadosServices::loadFiados() { return DatabaseService::instance().getAllFiados(); }

void FiadosServices::saveVenta(Venta& venta) { DatabaseService::instance().saveVenta(venta); }

void FiadosServices::saveVentas(std::vector<Venta>& ventas) { DatabaseService::instance().saveVentas(ventas); }

void FiadosServices::pushVentas(const QString& failurePrefix)
{
    // The task is not awaited. The two catches keep any exception inside the coroutine, so a
    // failed push only becomes a log line behind the prefix.
    [[maybe_unused]] auto task = [](QString prefix) -> QCoro::Task<void> {
        try {
            co_await CloudflareSyncService::instance().syncPendingVentas();
        } catch (const std::exception& e) {
            logLine(prefix + QString::fromUtf8(e.what()));
        } catch (...) {
            logLine(prefix + QStringLiteral("error desconocido"));
        }
    }(failurePrefix);
}

ValueNotifier<double>& FiadosServices::tasaNotifier() { return TasaService::tasaNotifier(); }
