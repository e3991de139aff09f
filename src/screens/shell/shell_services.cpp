/*
 * Connects the shell's service interface to the program's singletons: RealShellServices forwards
 * each call to the database, LAN config, local server, sync and tasa services, and
 * ShellServices::real hands out one shared instance of it. Most calls are one-line forwards;
 * fetchTasa also reshapes the result.
 */
#include "screens/shell/shell_services.h"

#include "services/database_service.h"
#include "services/local_server_service.h"
#include "services/sync_service.h"
#include "services/tasa_service.h"

#include <QCoroTimer>
#include <chrono>

ShellServices& ShellServices::real()
{
    // A function-local static, built on the first call and returned by reference on every call
    // after.
    static RealShellServices services;
    return services;
}

void RealShellServices::checkDatabaseAhead(std::optional<QString> tenant) { DatabaseService::instance().checkAhead(std::move(tenant)); }

QCoro::Task<void> RealShellServices::initDatabase(std::optional<QString> tenant)
{
    co_await DatabaseService::instance().init(std::move(tenant));
}

ValueNotifier<bool>& ShellServices::storeCheckRunning()
{
    // The base version reports a check that is never running, fixed at false.
    static ValueNotifier<bool> never(false);
    return never;
}

ValueNotifier<bool>& RealShellServices::storeCheckRunning() { return DatabaseService::fileCheckNotifier(); }

LanMode RealShellServices::lanMode()
{
    return LanConfig::getMode();
}

QCoro::Task<void> RealShellServices::startLocalServer()
{
    // Does nothing when it already runs; a port that cannot be listened on throws for the splash.
    LocalServerService::instance().start();
    co_return;
}

QCoro::Task<void> RealShellServices::initSync()
{
    co_await SyncService::instance().init();
}

ValueNotifier<double>& RealShellServices::tasaNotifier()
{
    return TasaService::tasaNotifier();
}

void RealShellServices::startPeriodicTasaCheck()
{
    TasaService::instance().startPeriodicCheck();
}

void RealShellServices::stopPeriodicTasaCheck()
{
    TasaService::instance().stopPeriodicCheck();
}

QCoro::Task<TasaFetchOutcome> RealShellServices::fetchTasa()
{
    const TasaFetchResult result = co_await TasaService::instance().fetchAndSaveTasa(true);
    QString error = result.error;
    // A failed fetch with no error text gets a fixed message, so a result with fetched false
    // always carries one; for example, fetched false with an empty error becomes this message.
    if (!result.fetched && error.isEmpty())
        error = QStringLiteral("sin respuesta del servicio de tasa");
    co_return TasaFetchOutcome{result.rate, result.fetched, error};
}

ValueNotifier<int>& RealShellServices::salesUpdateNotifier()
{
    return DatabaseService::salesUpdateNotifier();
}

double RealShellServices::salesTotalToday()
{
    return DatabaseService::instance().getSalesTotalToday();
}

QCoro::Task<void> RealShellServices::delay(int ms)
{
    // Waits on a timer without blocking the event loop.
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}
