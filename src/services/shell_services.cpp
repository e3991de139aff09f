/*
 * Process-wide shell services whose database, sales-total and sales-notifier calls forward to
 * `DatabaseService`, and whose LAN mode comes from `LanConfig`. The LAN server, cloud sync and
 * exchange-rate calls only log a line and return. `real()` hands out the one static instance.
 */
#include "services/shell_services.h"

#include "core/log.h"
#include "services/database_service.h"

#include <QCoroTimer>
#include <chrono>

ShellServices& ShellServices::real()
{
    static RealShellServices services;
    return services;
}

QCoro::Task<void> RealShellServices::initDatabase(std::optional<QString> tenant)
{
    co_await DatabaseService::instance().init(std::move(tenant));
}

LanMode RealShellServices::lanMode()
{
    return LanConfig::getMode();
}

QCoro::Task<void> RealShellServices::startLocalServer()
{
    logLine(QStringLiteral("Servidor LAN no disponible en esta versión; no se inicia."));
    co_return;
}

QCoro::Task<void> RealShellServices::initSync()
{
    logLine(QStringLiteral("Sincronización en la nube no disponible en esta versión; no se inicia."));
    co_return;
}

ValueNotifier<double>& RealShellServices::tasaNotifier()
{
    // Stands in for the rate service's notifier until that service is part of the build.
    static ValueNotifier<double> notifier(36.12);
    return notifier;
}

void RealShellServices::startPeriodicTasaCheck()
{
    logLine(QStringLiteral("Servicio de tasa no disponible en esta versión; sin consulta periódica."));
}

// Nothing to stop, because `startPeriodicTasaCheck` never starts a timer.
void RealShellServices::stopPeriodicTasaCheck() {}

QCoro::Task<TasaFetchOutcome> RealShellServices::fetchTasa()
{
    logLine(QStringLiteral("Servicio de tasa no disponible en esta versión; no se consulta."));
    // The reply carries the notifier's current rate, a false success flag and the reason text, so
    // callers keep the rate they already show.
    co_return TasaFetchOutcome{tasaNotifier().value(), false, QStringLiteral("servicio de tasa no disponible")};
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
    // The coroutine suspends on a timer instead of blocking, so the event loop keeps running
    // during the wait.
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}
