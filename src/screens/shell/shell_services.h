#pragma once

#include "core/lan_config.h"
#include "core/value_notifier.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// Outcome of an online rate fetch: the rate now in effect, and whether the fetch succeeded.
struct TasaFetchOutcome {
    double rate = 0;
    bool ok = false;
    QString error;  // short reason when !ok
};

// The services the shell (splash, main layout, sidebar) calls, behind one seam so that tests can
// replace them. real() calls the program's services; tests derive from RealShellServices or
// ShellServices and override what they need.
class ShellServices {
public:
    virtual ~ShellServices() = default;
    static ShellServices& real();

    // Start-up sequence
    // Starts the store step's check of the file ahead, while the first pauses run.
    virtual void checkDatabaseAhead(std::optional<QString>) {}
    virtual QCoro::Task<void> initDatabase(std::optional<QString> tenant) = 0;
    virtual LanMode lanMode() = 0;
    virtual QCoro::Task<void> startLocalServer() = 0;  // throws when the server cannot listen
    virtual QCoro::Task<void> initSync() = 0;
    // True while the store step checks the whole file (it may take seconds on a big shop).
    virtual ValueNotifier<bool>& storeCheckRunning();

    // Exchange rate
    virtual ValueNotifier<double>& tasaNotifier() = 0;
    virtual void startPeriodicTasaCheck() = 0;
    virtual void stopPeriodicTasaCheck() = 0;
    virtual QCoro::Task<TasaFetchOutcome> fetchTasa() = 0;  // forced online fetch

    // Sales of the day
    virtual ValueNotifier<int>& salesUpdateNotifier() = 0;
    virtual double salesTotalToday() = 0;  // throws on a store failure

    // Fixed pauses of the shell; tests replace them together with the clock.
    virtual QCoro::Task<void> delay(int ms) = 0;
};

class RealShellServices : public ShellServices {
public:
    void checkDatabaseAhead(std::optional<QString> tenant) override;
    QCoro::Task<void> initDatabase(std::optional<QString> tenant) override;
    LanMode lanMode() override;
    QCoro::Task<void> startLocalServer() override;
    QCoro::Task<void> initSync() override;
    ValueNotifier<bool>& storeCheckRunning() override;
    ValueNotifier<double>& tasaNotifier() override;
    void startPeriodicTasaCheck() override;
    void stopPeriodicTasaCheck() override;
    QCoro::Task<TasaFetchOutcome> fetchTasa() override;
    ValueNotifier<int>& salesUpdateNotifier() override;
    double salesTotalToday() override;
    QCoro::Task<void> delay(int ms) override;
};
