/*
 * Decides whether the machine is online and announces each change. The shared monitor listens to a
 * network-information backend that is known to report reachability changes, when one loads.
 * Otherwise it polls the interfaces every three seconds, and it also asks the interfaces whenever
 * the backend answers Unknown. setOnlineState emits onlineChanged only when the state really
 * flips. Tests can install their own monitor, such as the fake one.
 */
#include "services/connectivity.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>

namespace {

// Held by a QPointer, so a test monitor that has been destroyed reads as null and instance() falls
// back to the system monitor.
QPointer<ConnectivityMonitor>& testMonitor()
{
    static QPointer<ConnectivityMonitor> monitor;
    return monitor;
}

// Backends known to signal reachability changes. The glib one loads on Linux without
// NetworkManager but never reports a change, so it is not on the list.
bool signalsChanges(const QString& backend)
{
    static const QStringList known = {QStringLiteral("networkmanager"), QStringLiteral("networklistmanager"),
                                      QStringLiteral("scnetworkreachability"), QStringLiteral("apple"),
                                      QStringLiteral("android")};
    return known.contains(backend, Qt::CaseInsensitive);
}

QNetworkInformation* loadReportingBackend()
{
    // A backend that is already loaded is used only if it is on the list; no other backend is
    // tried in its place.
    if (QNetworkInformation* loaded = QNetworkInformation::instance())
        return signalsChanges(loaded->backendName()) ? loaded : nullptr;
    for (const QString& name : QNetworkInformation::availableBackends()) {
        if (!signalsChanges(name) || !QNetworkInformation::loadBackendByName(name))
            continue;
        QNetworkInformation* info = QNetworkInformation::instance();
        // A listed backend without reachability support gives nullptr, which makes the caller
        // poll.
        if (info && info->supports(QNetworkInformation::Feature::Reachability))
            return info;
        return nullptr;  // only one backend can be loaded per process
    }
    return nullptr;
}

}  // namespace

void ConnectivityMonitor::setOnlineState(bool online)
{
    // Repeated reports of the same state, such as each poll tick finding no change, emit nothing.
    if (online == m_online)
        return;
    m_online = online;
    Q_EMIT onlineChanged(online);
}

ConnectivityMonitor& ConnectivityMonitor::instance()
{
    if (testMonitor())
        return *testMonitor();
    // Created once and owned by the application object; if that object deletes it, the QPointer
    // clears and the next call builds a new monitor.
    static QPointer<SystemConnectivityMonitor> system;
    if (!system) {
        Q_ASSERT(QCoreApplication::instance());
        system = new SystemConnectivityMonitor(std::chrono::seconds(3), QCoreApplication::instance());
    }
    return *system;
}

void ConnectivityMonitor::setInstanceForTest(ConnectivityMonitor* monitor) { testMonitor() = monitor; }

bool anyInterfaceOnline(const QList<InterfaceState>& interfaces)
{
    for (const InterfaceState& i : interfaces)
        if (i.up && i.running && !i.loopback && i.addressCount > 0)
            return true;
    return false;
}

QList<InterfaceState> currentInterfaces()
{
    QList<InterfaceState> states;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        states.append({flags.testFlag(QNetworkInterface::IsUp), flags.testFlag(QNetworkInterface::IsRunning),
                       flags.testFlag(QNetworkInterface::IsLoopBack), int(i.addressEntries().size())});
    }
    return states;
}

SystemConnectivityMonitor::SystemConnectivityMonitor(std::chrono::milliseconds pollInterval, QObject* parent)
    : ConnectivityMonitor(parent)
{
    if (QNetworkInformation* info = loadReportingBackend()) {
        m_reports = true;
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { refresh(); });
    } else {
        m_poll.setInterval(pollInterval);
        connect(&m_poll, &QTimer::timeout, this, [this] { refresh(); });
        m_poll.start();
    }
    // This first refresh sets the state at once instead of waiting for the first signal or poll
    // tick.
    refresh();
}

void SystemConnectivityMonitor::refresh()
{
    if (m_reports) {
        switch (QNetworkInformation::instance()->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
            setOnlineState(false);
            return;
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Online:
            setOnlineState(true);
            return;
        case QNetworkInformation::Reachability::Unknown:
            break;  // ask the interfaces
        }
    }
    setOnlineState(anyInterfaceOnline(currentInterfaces()));
}

FakeConnectivityMonitor::FakeConnectivityMonitor(bool online, QObject* parent) : ConnectivityMonitor(parent)
{
    setOnlineState(online);
}
