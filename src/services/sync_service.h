#pragma once

#include "core/value_notifier.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>

enum class SyncStatus { Idle, Syncing, Success, Error };

// Pushes what changed on this computer to the cloud worker: pending products, then pending
// deletions, then pending sales. Nothing of a push ever reaches a caller: failures are logged
// and the records stay unsynchronised for the next run.
class CloudflareSyncService : public QObject {
    Q_OBJECT
public:
    static CloudflareSyncService& instance();

    ValueNotifier<bool> isOnline{false};
    ValueNotifier<SyncStatus> syncStatus{SyncStatus::Idle};
    ValueNotifier<int> pendingCount{0};

    // Subscribes to connectivity once, refreshes the count and starts a run when online.
    QCoro::Task<void> init();
    QCoro::Task<void> syncPendingVentas();
    QCoro::Task<void> syncPendingProductos();
    QCoro::Task<void> syncPendingDeletions();
    QCoro::Task<void> updatePendingCount();

    // Records per POST; a longer step is sent as several POSTs, each marked on its own.
    static constexpr int kBatchSize = 500;
    static constexpr std::chrono::milliseconds kRequestTimeout = std::chrono::seconds(15);

    static void setStatusResetDelayForTest(std::chrono::milliseconds delay);
    static void setRequestTimeoutForTest(std::chrono::milliseconds timeout);
    static void resetForTest();

private:
    CloudflareSyncService() = default;
    void handleConnectivity(bool online);
    void setStatus(SyncStatus status);
    // A push run on the store open now, without the guard against a second run.
    QCoro::Task<void> run();
    void storeOpened();

    bool m_subscribed = false;
    quint64 m_runs = 0;  // runs started; the status belongs to the latest
    QMetaObject::Connection m_connectivity;
    QMetaObject::Connection m_store;
};

// The facade the screens use.
class SyncService {
public:
    static SyncService& instance();
    ValueNotifier<bool>& isOnline() { return cloud().isOnline; }
    ValueNotifier<int>& pendingCount() { return cloud().pendingCount; }
    QCoro::Task<void> init() { return cloud().init(); }
    QCoro::Task<void> syncPendingVentas() { return cloud().syncPendingVentas(); }
    QCoro::Task<void> updatePendingCount() { return cloud().updatePendingCount(); }

private:
    SyncService() = default;
    static CloudflareSyncService& cloud() { return CloudflareSyncService::instance(); }
};
