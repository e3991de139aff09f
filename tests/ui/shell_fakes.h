#pragma once

#include "core/clock.h"
#include "core/errors.h"
#include "screens/shell/shell_services.h"
#include "screens/shell/update_checker.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <stdexcept>

// Holds a fake call open until the test opens it.
class Gate : public ValueNotifier<int> {
public:
    void open() { setValue(value() + 1); }
    QCoro::Task<void> wait() { co_await qCoro(static_cast<ValueNotifierBase*>(this), &ValueNotifierBase::changed); }
};

// The shell's services for tests: the store parts stay real (DatabaseService), everything else
// is recorded. Pauses wait on a gate; release() advances the injected clock by the pause and
// lets the sequence go on.
class FakeShellServices : public RealShellServices {
public:
    QStringList log;
    LanMode mode = LanMode::Standalone;
    bool realDatabase = false;
    qint64 storeMs = 0;          // clock time the store takes to open
    QString failStep;            // "db", "lan", "sync", "mode": that step throws
    ValueNotifier<double> rate{36.12};
    int periodicStarts = 0;
    int periodicStops = 0;
    int fetches = 0;
    TasaFetchOutcome fetchOutcome{37.0, true, QString()};
    bool holdFetch = false;
    Gate fetchGate;
    Gate delayGate;
    int pendingDelay = -1;

    void checkDatabaseAhead(std::optional<QString> tenant) override
    {
        if (realDatabase)
            RealShellServices::checkDatabaseAhead(tenant);
    }
    QCoro::Task<void> initDatabase(std::optional<QString> tenant) override
    {
        log << QStringLiteral("initDatabase ") + tenant.value_or(QStringLiteral("(none)"));
        Clock::advanceForTest(storeMs * 1000);
        if (failStep == QLatin1String("db"))
            throw StoreError(QStringLiteral("no se pudo abrir el almacén"));
        if (realDatabase)
            co_await RealShellServices::initDatabase(tenant);
    }
    LanMode lanMode() override
    {
        log << QStringLiteral("lanMode");
        if (failStep == QLatin1String("mode"))
            throw std::runtime_error("preferencias ilegibles");
        return mode;
    }
    QCoro::Task<void> startLocalServer() override
    {
        log << QStringLiteral("startLocalServer");
        if (failStep == QLatin1String("lan"))
            throw std::runtime_error("puerto 8080 en uso");
        co_return;
    }
    QCoro::Task<void> initSync() override
    {
        log << QStringLiteral("initSync");
        if (failStep == QLatin1String("sync"))
            throw std::runtime_error("sync roto");
        co_return;
    }
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    void startPeriodicTasaCheck() override { ++periodicStarts; }
    void stopPeriodicTasaCheck() override { ++periodicStops; }
    QCoro::Task<TasaFetchOutcome> fetchTasa() override
    {
        ++fetches;
        if (holdFetch)
            co_await fetchGate.wait();
        if (fetchOutcome.ok)
            rate.setValue(fetchOutcome.rate);
        co_return fetchOutcome;
    }
    QCoro::Task<void> delay(int ms) override
    {
        log << QStringLiteral("delay %1").arg(ms);
        pendingDelay = ms;
        co_await delayGate.wait();
    }
    // Lets queued resumptions run (a resumed signal wait is queued).
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    void openFetch()
    {
        fetchGate.open();
        settle();
    }
    // Ends the pending pause; false when none is pending.
    bool release()
    {
        if (pendingDelay < 0)
            return false;
        const int ms = pendingDelay;
        pendingDelay = -1;
        Clock::advanceForTest(qint64(ms) * 1000);
        delayGate.open();
        settle();
        return true;
    }
};

class FakeUpdateChecker : public UpdateChecker {
public:
    std::optional<UpdateOffer> offer;
    QString error;
    int checks = 0;
    QStringList shown;
    QCoro::Task<std::optional<UpdateOffer>> checkForUpdate() override
    {
        ++checks;
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        co_return offer;
    }
    void showOffer(QWidget*, const UpdateOffer& o) override { shown << o.version; }
};
