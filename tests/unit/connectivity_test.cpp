/*
 * Checks the rule that decides whether a list of interfaces counts as online, that
 * FakeConnectivityMonitor signals only real changes, and that setInstanceForTest swaps the shared
 * monitor with nullptr restoring a SystemConnectivityMonitor. A last test compares the polling
 * system monitor with currentInterfaces.
 */
#include "services/connectivity.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(QList<InterfaceState>)

class ConnectivityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Clears any installed monitor so the next test gets the system one.
    void cleanup() { ConnectivityMonitor::setInstanceForTest(nullptr); }

    void interfaceRule_data()
    {
        QTest::addColumn<QList<InterfaceState>>("interfaces");
        QTest::addColumn<bool>("online");
        // Per the rows below, only an entry that is up, running, not loopback and with a nonzero
        // last field makes the list online.
        const InterfaceState eth{true, true, false, 1};
        const InterfaceState lo{true, true, true, 2};
        QTest::newRow("no interfaces") << QList<InterfaceState>{} << false;
        QTest::newRow("loopback only") << QList<InterfaceState>{lo} << false;
        QTest::newRow("ethernet with an address") << QList<InterfaceState>{lo, eth} << true;
        QTest::newRow("down") << QList<InterfaceState>{lo, {false, true, false, 1}} << false;
        QTest::newRow("up but not running (cable out)") << QList<InterfaceState>{{true, false, false, 1}} << false;
        QTest::newRow("no address") << QList<InterfaceState>{{true, true, false, 0}} << false;
        QTest::newRow("one good among bad") << QList<InterfaceState>{{true, false, false, 1}, {true, true, false, 0}, eth}
                                            << true;
    }
    void interfaceRule()
    {
        QFETCH(QList<InterfaceState>, interfaces);
        QFETCH(bool, online);
        QCOMPARE(anyInterfaceOnline(interfaces), online);
    }

    void fakeSignalsOnlyChanges()
    {
        // Starts offline; setting the current value again emits nothing.
        FakeConnectivityMonitor fake;
        QSignalSpy spy(&fake, &ConnectivityMonitor::onlineChanged);
        QVERIFY(!fake.isOnline());
        fake.setOnline(false);
        QCOMPARE(spy.count(), 0);
        fake.setOnline(true);
        // A repeated true emits once, so three calls give two signals.
        fake.setOnline(true);
        fake.setOnline(false);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QVERIFY(!fake.isOnline());
    }

    void instanceTakesTheTestMonitor()
    {
        FakeConnectivityMonitor fake(true);
        ConnectivityMonitor::setInstanceForTest(&fake);
        QCOMPARE(&ConnectivityMonitor::instance(), &fake);
        QVERIFY(ConnectivityMonitor::instance().isOnline());
        ConnectivityMonitor::setInstanceForTest(nullptr);
        // After nullptr, instance() falls back to a SystemConnectivityMonitor.
        QVERIFY(&ConnectivityMonitor::instance() != &fake);
        QVERIFY(qobject_cast<SystemConnectivityMonitor*>(&ConnectivityMonitor::instance()));
    }

    // Without a backend that reports changes (no NetworkManager here) the system monitor
    // polls and agrees with the interfaces.
    void systemMonitorFollowsTheInterfaces()
    {
        // Polls every 50 ms; skipped when a reachability backend supplies the state, since then it
        // need not match the interfaces.
        SystemConnectivityMonitor monitor(std::chrono::milliseconds(50));
        if (monitor.usesReachabilityReports())
            QSKIP("a reachability backend is loaded on this machine");
        QCOMPARE(monitor.isOnline(), anyInterfaceOnline(currentInterfaces()));
    }
};

QTEST_GUILESS_MAIN(ConnectivityTest)
#include "connectivity_test.moc"
