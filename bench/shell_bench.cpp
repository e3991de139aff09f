// The splash's hand-over: from "¡Listo!" (the store open and checked, the services started) to the
// first painted main layout (nine pages, a store of 50,000 products, a fifth of them low on stock,
// and 200,000 sales), without the fixed pauses of the start-up sequence, beside an empty window
// shown by the same binary; the whole start is printed beside it; and the resident memory once idle.
//
// Then the start as a cashier sees it, fixed pauses included, on that shop and on one four times
// its size (about 450 MB), both never pushed to the cloud (every product pending): the time from
// the first widget to the painted main layout, and the longest turn of the UI thread from then
// until the push of the whole catalogue and the pending sales to a loopback worker has ended.
#include "bench_fixture.h"
#include "bench_pages.h"
#include "bench_report.h"
#include "bench_shop.h"
#include "loopback_worker.h"
#include "turn_watch.h"
#include "core/install_settings.h"
#include "services/connectivity.h"
#include "services/sync_service.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "models/store.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/admin/admin_services.h"
#include "screens/clients/clients_services.h"
#include "screens/settings/settings_services.h"
#include "screens/suppliers/suppliers_services.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/fiados/fiados_services.h"
#include "screens/reports/reports_services.h"
#include "screens/inventory/inventory_services.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/shell/rididivera_dod.h"
#include "screens/shell/splash_screen.h"
#include "services/database_service.h"
#include "screens/shell/shell_services.h"
#include "screens/shell/update_checker.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using BenchShop::kProducts;
using BenchShop::kSales;
constexpr int kRuns = kRounds;
constexpr double kLimitMs = 100;
constexpr double kLimitMb = 150;
constexpr double kStartLimitMs = 3500;  // launch to main window, warm caches, the bigger shop

// The real services without the fixed pauses and without the rate service's network.
class BenchServices : public RealShellServices {
public:
    QCoro::Task<void> delay(int) override { co_return; }
    void startPeriodicTasaCheck() override {}
    void stopPeriodicTasaCheck() override {}
    QCoro::Task<void> initSync() override { co_return; }
};

// Quits the wait at the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double baselineMs()
{
    QElapsedTimer t;
    t.start();
    QWidget window;
    window.resize(1366, 768);
    PaintWatch watch;
    window.installEventFilter(&watch);
    window.show();
    waitUntil([&] { return watch.painted; });
    return t.nsecsElapsed() / 1e6;
}

// Waits until the main layout has replaced the splash and painted once.
void waitForMainLayoutPainted(RididiveraDod& root)
{
    PaintWatch watch;
    waitUntil([&] {
        if (MainLayoutScreen* layout = root.mainLayout()) {
            if (!watch.painted && layout->findChild<QObject*>() && !layout->property("watched").toBool()) {
                layout->setProperty("watched", true);
                layout->installEventFilter(&watch);
                layout->update();
            }
        }
        return watch.painted;
    });
}

struct ShellTimes {
    double startMs = 0;     // from the program's first widget
    double handOverMs = 0;  // from "¡Listo!"
};

ShellTimes shellMs(BenchServices& services)
{
    QElapsedTimer t;
    t.start();
    AppTheme::apply(*qApp);
    NoUpdateChecker noUpdates;
    RididiveraDod root(PageServices{services, noUpdates, SalesScreenServices::real(), DashboardServices::real(), FiadosServices::real(), ClientsServices::real(), SuppliersServices::real(), ReportsServices::real(), SettingsServices::real(), AdminServices::real(), InventoryServices::real()});
    qint64 readyNs = -1;
    QObject::connect(root.splash(), &SplashScreen::statusChanged, &root, [&](const QString& text) {
        if (text == QStringLiteral("¡Listo!"))
            readyNs = t.nsecsElapsed();
    });
    root.show();
    waitForMainLayoutPainted(root);
    const qint64 end = t.nsecsElapsed();
    DatabaseService::resetForTest();
    return {end / 1e6, readyNs < 0 ? end / 1e6 : (end - readyNs) / 1e6};
}

// The real start: real pauses and the real cloud sync, no rate service.
class StartServices : public RealShellServices {
public:
    void startPeriodicTasaCheck() override {}
    void stopPeriodicTasaCheck() override {}
};

struct StartRun {
    double windowMs = 0;       // first widget to the painted main layout
    double longestTurnMs = 0;  // from the first widget until the push has ended
    double pushEndMs = 0;
    double longestTurnEndedAtMs = 0;
    double pagesReadMs = 0;    // the pages' reads on workers landed
    std::string fixtureFault;  // what the pages held when they never got the whole shop
};

StartRun startRun(StartServices& services, int scale)
{
    StartRun run;
    TurnWatch watch;
    watch.start();
    {
        NoUpdateChecker noUpdates;
        RididiveraDod root(PageServices{services, noUpdates, SalesScreenServices::real(), DashboardServices::real(), FiadosServices::real(), ClientsServices::real(), SuppliersServices::real(), ReportsServices::real(), SettingsServices::real(), AdminServices::real(), InventoryServices::real()});
        root.show();
        bool pushStarted = false;
        QObject::connect(&CloudflareSyncService::instance().syncStatus, &ValueNotifierBase::changed, &root, [&] {
            if (CloudflareSyncService::instance().syncStatus.value() == SyncStatus::Syncing)
                pushStarted = true;
        });
        waitForMainLayoutPainted(root);
        run.windowMs = watch.elapsedMs();
        QElapsedTimer limit;
        limit.start();
        waitUntil([&] {
            return (pushStarted && CloudflareSyncService::instance().syncStatus.value() != SyncStatus::Syncing) || limit.elapsed() > 120000;
        });
        run.pushEndMs = watch.elapsedMs();
        // The pages' first reads run on workers: their rows land within the start measured.
        const auto pagesShort = [&root, scale] {
            return pagesShortOf(*root.mainLayout(), size_t(BenchShop::kProducts) * size_t(scale),
                                size_t(BenchShop::kProducts / 5) * size_t(scale));
        };
        if (!waitForFixture([&] { return pagesShort().empty(); }))
            run.fixtureFault = pagesShort();
        run.pagesReadMs = watch.elapsedMs();
        // A second more of the window as the cashier has it.
        QElapsedTimer after;
        after.start();
        waitUntil([&] { return after.elapsed() > 1000; });
    }
    watch.stop();
    run.longestTurnMs = watch.longestMs();
    run.longestTurnEndedAtMs = watch.longestEndedAtMs();
    DatabaseService::resetForTest();
    return run;
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    // Nothing leaves this machine: the rate service and the cloud point at a closed local port.
    InstallSettings local = InstallSettings::compiledIn();
    local.rateServiceBaseUrl = QStringLiteral("http://127.0.0.1:9");
    local.workerBaseUrl = QStringLiteral("http://127.0.0.1:9");
    InstallSettings::setForTest(local);
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    Preferences::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("bench"));
    std::printf("populating %d products and %d sales...\n", kProducts, kSales);
    BenchShop::populate(QStringLiteral("bench"));

    BenchServices services;
    std::vector<double> base;
    std::vector<double> shell;
    std::vector<double> start;
    for (int i = 0; i < kRuns; ++i) {
        base.push_back(baselineMs());
        const ShellTimes times = shellMs(services);
        shell.push_back(times.handOverMs);
        start.push_back(times.startMs);
        std::printf("run %d: baseline %.1f ms, hand-over %.1f ms, whole start %.1f ms\n", i + 1, base.back(), shell.back(),
                    start.back());
    }

    // Idle program: the shell shown, then a second of event loop.
    BenchServices idleServices;
    NoUpdateChecker noUpdates;
    RididiveraDod root(PageServices{idleServices, noUpdates, SalesScreenServices::real(), DashboardServices::real(), FiadosServices::real(), ClientsServices::real(), SuppliersServices::real(), ReportsServices::real(), SettingsServices::real(), AdminServices::real(), InventoryServices::real()});
    root.show();
    waitUntil([&] { return root.mainLayout() != nullptr; });
    // Resident memory sampled five times over that second.
    std::vector<double> rss;
    for (int i = 0; i < 5; ++i) {
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
        app.exec();
        rss.push_back(residentMb());
    }

    std::vector<double> added;
    for (int i = 0; i < kRuns; ++i)
        added.push_back(shell[size_t(i)] - base[size_t(i)]);
    std::printf("hand-over %.1f ms, baseline %.1f ms, whole start (store check included) %.1f ms (medians of %d; first run's hand-over %.1f ms)\n",
                median(shell), median(base), median(start), kRuns, shell.front());
    bool ok = reportTarget("shell/added", spreadOf(added), kLimitMs, " ms");
    ok &= reportTarget("shell/idle rss", spreadOf(rss), kLimitMb, " MB");

    // The real start on both shops, never pushed, against a loopback worker.
    LoopbackWorker worker;
    InstallSettings settings = InstallSettings::current();
    settings.workerBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(worker.serverPort());
    InstallSettings::setForTest(settings);
    Preferences::instance().setSecret(QStringLiteral("auth_token"), QStringLiteral("token"));
    FakeConnectivityMonitor online(true);
    ConnectivityMonitor::setInstanceForTest(&online);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    StartServices startServices;
    const int startRuns = qEnvironmentVariableIntValue("POS_BENCH_START_RUNS") > 0 ? qEnvironmentVariableIntValue("POS_BENCH_START_RUNS") : 5;
    for (const int scale : {1, 4}) {
        const QString tenant = QStringLiteral("start-x%1").arg(scale);
        Preferences::instance().setString(QStringLiteral("tenant_id"), tenant);
        const std::string shop = scale == 1 ? "50k products, 200k sales" : "200k products, 800k sales";
        std::vector<double> window;
        std::vector<double> turns;
        for (int i = 0; i < startRuns; ++i) {
            BenchShop::installCached(tenant, scale);  // every product pending again; the copy warms the caches
            const StartRun run = startRun(startServices, scale);
            if (!run.fixtureFault.empty())
                return refuseTargets({"start/longest UI-thread turn, " + shop, "start/main window, " + shop},
                                     "run " + std::to_string(i + 1) + ": " + run.fixtureFault);
            window.push_back(run.windowMs);
            turns.push_back(run.longestTurnMs);
            std::printf("x%d run %d: main window at %.0f ms, push ended at %.0f ms, pages read at %.0f ms, longest UI-thread turn %.1f ms"
                        " (ended at %.0f ms)\n",
                        scale, i + 1, run.windowMs, run.pushEndMs, run.pagesReadMs, run.longestTurnMs, run.longestTurnEndedAtMs);
            std::fflush(stdout);
        }
        ok &= reportTarget("start/longest UI-thread turn, " + shop, spreadOf(turns), kLimitMs, " ms");
        if (scale == 4)
            ok &= reportTarget("start/main window, " + shop, spreadOf(window), kStartLimitMs, " ms");
        else
            std::printf("start/main window, %s: %.0f ms (median of %d)\n", shop.c_str(), median(window), int(window.size()));
    }
    return ok ? 0 : 1;
}
