#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <chrono>

// Whether this computer has a network. Everything that needs to know asks instance(); tests
// put a FakeConnectivityMonitor in its place.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isOnline() const = 0;

    // The monitor set for the test, or the system's (made on first use, owned by the application object).
    static ConnectivityMonitor& instance();
    // nullptr goes back to the system's monitor. The caller keeps ownership.
    static void setInstanceForTest(ConnectivityMonitor* monitor);

Q_SIGNALS:
    // Emitted only when the state flips.
    void onlineChanged(bool online);

protected:
    void setOnlineState(bool online);
    bool onlineState() const { return m_online; }

private:
    bool m_online = false;
};

// One network interface as the polling rule sees it.
struct InterfaceState {
    bool up = false;
    bool running = false;
    bool loopback = false;
    int addressCount = 0;
};

// Online when some interface that is up and running, and not the loopback, has an address.
bool anyInterfaceOnline(const QList<InterfaceState>& interfaces);
QList<InterfaceState> currentInterfaces();

// Uses the platform's reachability reports when a backend that really signals changes loads;
// otherwise polls the interfaces.
class SystemConnectivityMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit SystemConnectivityMonitor(std::chrono::milliseconds pollInterval = std::chrono::seconds(3),
                                       QObject* parent = nullptr);

    bool isOnline() const override { return onlineState(); }
    // False when the interfaces are polled.
    bool usesReachabilityReports() const { return m_reports; }

private:
    void refresh();

    QTimer m_poll;
    bool m_reports = false;
};

// Set by the test.
class FakeConnectivityMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit FakeConnectivityMonitor(bool online = false, QObject* parent = nullptr);

    bool isOnline() const override { return onlineState(); }
    void setOnline(bool online) { setOnlineState(online); }
};
