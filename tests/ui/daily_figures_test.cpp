/*
 * Checks that the sidebar and the home screen's first KPI card show the same day's sales in
 * dollars and bolívars. Each row saves sales into a real store, builds both widgets on one shared
 * rate notifier, waits for the home screen to finish loading, and then compares the label texts.
 * cleanup resets the store and the clock between rows.
 */
#include "core/clock.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/dashboard/home_screen.h"
#include "screens/shell/sidebar.h"
#include "services/database_service.h"
#include "shell_fakes.h"
#include "support/test_env.h"
#include "support/ui_test_main.h"
#include "widgets/info_widgets.h"

#include <QLabel>
#include <QtTest>
#include <memory>

namespace {

// The day the clock is pinned to; all sales are stored on it.
const QDate kToday(2025, 3, 12);

// The store's reads, with the shell's rate and no sync client.
struct StoreDashboard : DashboardServices {
    // A reference to the shell's rate, so the sidebar and the dashboard read one value.
    ValueNotifier<double>& rate;
    ValueNotifier<bool> online{false};
    ValueNotifier<int> pending{0};
    explicit StoreDashboard(ValueNotifier<double>& r) : rate(r) {}
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    // Refreshing returns the current rate without fetching anything.
    QCoro::Task<TasaFetchResult> refreshTasa() override { co_return TasaFetchResult{rate.value(), false, QString()}; }
    ValueNotifier<bool>& onlineNotifier() override { return online; }
    ValueNotifier<int>& pendingNotifier() override { return pending; }
    QCoro::Task<void> syncPendingVentas() override { co_return; }
};

}  // namespace

class DailyFiguresTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        DatabaseService::resetForTest();
        Clock::resetForTest();
    }

    // The day's sales are stored oldest first and the dashboard reads them newest first: added
    // in those two orders in a plain loop, these totals fall on either side of a half cent.
    void sidebarAndCardShowOneAmount_data()
    {
        QTest::addColumn<QList<double>>("totals");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("usd");
        QTest::addColumn<QString>("bs");
        // Every row sums to $3585.66, and 3585.66 × 39.75 = 142529.985 Bs, on a half cent, so the
        // order of addition decides the rounding.
        QTest::newRow("five sales") << QList<double>{293.6, 827.57, 823.38, 765.14, 875.97} << 39.75 << "$3585.66" << "Bs. 142529.98";
        QTest::newRow("seven sales") << QList<double>{198.72, 518.5, 854.19, 64.28, 95.94, 703.39, 1150.64} << 39.75 << "$3585.66"
                                     << "Bs. 142529.99";
        QTest::newRow("eight sales") << QList<double>{217.21, 449.33, 200.2, 641.89, 553.72, 52.38, 876.84, 594.09} << 39.75
                                     << "$3585.66" << "Bs. 142529.98";
    }
    void sidebarAndCardShowOneAmount()
    {
        QFETCH(QList<double>, totals);
        QFETCH(double, rate);
        QFETCH(QString, usd);
        QFETCH(QString, bs);
        TestEnv env;
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        Clock::setNowForTest(Timestamp::fromLocal(kToday, 18, 0, 0).micros());
        FakeShellServices shell;
        shell.realDatabase = true;
        shell.rate.setValue(rate);
        QCoro::waitFor(shell.initDatabase(QStringLiteral("figures")));
        for (qsizetype i = 0; i < totals.size(); ++i) {
            Venta v;
            v.id = QStringLiteral("venta-%1").arg(i);
            // Sale i is stored at 9:i, so the times are distinct and earlier than the 18:00 clock.
            v.fechaVenta = Timestamp::fromLocal(kToday, 9, int(i), 0);
            v.totalDolar = totals[i];
            v.pagoEfectivoDolar = totals[i];
            // The sale's own rate differs from the current 39.75, and the bolívar figures follow
            // the current rate.
            v.tasaBcvUsada = 36.5;
            DatabaseService::instance().saveVenta(v);
        }

        AppSidebar sidebar(shell, 0, [](int) {}, false);
        StoreDashboard dashboard(shell.rate);
        ValueNotifier<int> active{0};
        HomeScreen page([] {}, [] {}, [] {}, &active, dashboard);
        page.resize(1100, 760);
        sidebar.show();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Polled because the home screen reads the store asynchronously after it is shown.
        QTRY_VERIFY(!page.isLoading());

        const QString sidebarUsd = sidebar.findChild<QLabel*>(QStringLiteral("dailyUsd"))->text();
        const QString sidebarBs = sidebar.findChild<QLabel*>(QStringLiteral("dailyBs"))->text();
        KpiCard* card = page.cards()->card(0);
        QCOMPARE(sidebarUsd, usd + QStringLiteral(" USD"));
        QCOMPARE(card->value(), usd);
        QCOMPARE(sidebarBs, bs);
        QCOMPARE(card->detail(), QStringLiteral("Equiv. a ") + bs);
        QCOMPARE(sidebar.dailyToolTip(), QStringLiteral("Ventas de hoy:\n") + usd + QStringLiteral(" USD\n") + bs);
    }
};

POS_UI_TEST_MAIN(DailyFiguresTest)
#include "daily_figures_test.moc"
