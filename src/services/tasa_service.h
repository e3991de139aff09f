#pragma once

#include "core/value_notifier.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <chrono>

// What a fetch left in effect, and whether it came from the rate service this time.
struct TasaFetchResult {
    double rate = 0;
    bool fetched = false;
    QString error;  // why the fetch failed, in Spanish for the screen (the log has the technical text); empty when it succeeded or was not due
};

// The official exchange rate (bolívares per dollar): the current value on tasaNotifier, the last
// known one in the preferences, and a fetch from the rate service when a new one is due.
class TasaService {
public:
    static constexpr double kDefaultTasa = 36.12;
    static constexpr std::chrono::milliseconds kCheckInterval = std::chrono::minutes(5);
    // The connection (until the request is sent) and the whole exchange, answer included.
    static constexpr std::chrono::milliseconds kConnectTimeout = std::chrono::seconds(5);
    static constexpr std::chrono::milliseconds kExchangeTimeout = std::chrono::seconds(15);

    static TasaService& instance();

    // The rate in effect (36.12 until one is known); screens listen to it.
    static ValueNotifier<double>& tasaNotifier();

    // Never throws; the saved rate stays in effect when the fetch is not due or fails.
    QCoro::Task<TasaFetchResult> fetchAndSaveTasa(bool force = false);
    // tasa_bcv (or 36.12), also published on tasaNotifier.
    double getSavedTasa();
    // Due when no fetch succeeded since the latest weekday 16:30 Caracas time and the last
    // attempt is at least 5 whole minutes ago. Stamps later than now count as absent.
    bool isFetchNeeded();

    // A fetch now and then one every kCheckInterval; a second start replaces the first timer.
    void startPeriodicCheck();
    void stopPeriodicCheck();

    // The latest weekday 16:30 Caracas time (UTC-4) at or before nowMs, in ms since the epoch.
    static qint64 latestExpectedPublicationMs(qint64 nowMs);

    static void setCheckIntervalForTest(std::chrono::milliseconds interval);
    static void setExchangeTimeoutForTest(std::chrono::milliseconds timeout);

private:
    TasaService() = default;
    void cancelTimer();

    QPointer<QTimer> m_timer;
};
