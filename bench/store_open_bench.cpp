// Opening the largest store: the full check of the file (header, schema, SQLite's integrity
// check on a read-only connection) beside SQLite's bare integrity check on the same file, and how
// long the UI thread is held during DatabaseService::init while that check runs on its worker.
#include "bench_report.h"
#include "turn_watch.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "services/database_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds a large tenant store through DatabaseService, then times Store::checkFile against
// SQLite's bare integrity_check and quick_check on the same file. It also runs several full inits
// while a TurnWatch measures the longest gap on the event loop. populate must finish first,
// because it fills gFile, which every benchmark reads, and it closes the service again. main
// prints the store size and the init times, and returns 1 if the check/raw ratio, the check time
// or the worst UI stall goes over its limit.
constexpr int kProducts = 50000;
constexpr int kSales = 200000;
constexpr int kClients = 10000;
constexpr int kDays = 730;
constexpr qint64 kDay = qint64(86400) * 1000000;
constexpr double kCheckLimitMs = 900;  // the splash's room: 2.2 s less the pauses before and after the store step
constexpr double kRatioLimit = 1.10;
constexpr double kStallLimitMs = 100;
constexpr int kInitRounds = 7;

const QString kTenant = QStringLiteral("bench");
QString gFile;

QString barcodeOf(int i) { return QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0')); }

void populate()
{
    // Blocks until init has created and opened the tenant's store under the support folder that
    // main set.
    QCoro::waitFor(DatabaseService::instance().init(kTenant));
    Store& store = DatabaseService::instance().store();
    const Timestamp now = Timestamp::now();
    store.writeTxn([&] {
        auto products = store.productos();
        for (int i = 0; i < kProducts; ++i) {
            Producto p;
            p.id = QStringLiteral("prod-%1").arg(i);
            p.codigoBarras = barcodeOf(i);
            p.nombre = QStringLiteral("Producto número %1").arg(i);
            p.precioDolar = 1.0 + i % 100;
            p.precioCompra = 0.5 + i % 50;
            // Indexes divisible by 5 get i % 8, so i = 10 gets stock 2; every other index gets 40
            // + i % 200, so i = 7 gets 47.
            p.stockLocal = i % 5 == 0 ? i % 8 : 40 + i % 200;  // a fifth at low stock
            products.put(p);
        }
        auto clients = store.clientes();
        for (int i = 0; i < kClients; ++i) {
            Cliente c;
            c.id = QStringLiteral("cli-%1").arg(i);
            c.cedulaRif = QStringLiteral("V-%1").arg(10000000 + i);
            c.nombre = QStringLiteral("Cliente número %1").arg(i);
            c.telefono = QStringLiteral("0414-%1").arg(1000000 + i);
            c.direccion = QStringLiteral("Calle %1, casa %2").arg(i % 90).arg(i % 300);
            clients.put(c);
        }
        auto sales = store.ventas();
        const qint64 span = qint64(kDays) * kDay;
        for (int i = 0; i < kSales; ++i) {
            Venta v;
            v.id = QStringLiteral("venta-%1").arg(i, 8, 10, QLatin1Char('0'));
            // Spreads the sales evenly over the last 730 days: the step is span / kSales, about
            // 315.36 seconds, so sale 0 sits 730 days before now and the last sale sits one step
            // before now.
            v.fechaVenta = Timestamp(now.micros() - span + span / kSales * i);
            v.tasaBcvUsada = 36.0 + (i % 25);
            QStringList lines;
            double total = 0;
            // Each sale has 1 to 5 item lines (1 + i % 5). Line l points at product (i*31 +
            // l*7919) % kProducts, so i = 1, l = 1 gives product 7950.
            for (int l = 0; l < 1 + i % 5; ++l) {
                const int p = (i * 31 + l * 7919) % kProducts;
                const double price = 1.0 + p % 100;
                total += price * (1 + l % 3);
                lines << QStringLiteral(R"({"nombre":"Producto número %1","codigoBarras":"%2","precioDolar":%3,"cantidad":%4})")
                             .arg(p)
                             .arg(barcodeOf(p))
                             .arg(price, 0, 'f', 1)
                             .arg(1 + l % 3);
            }
            v.itemsJson = QLatin1Char('[') + lines.join(QLatin1Char(',')) + QLatin1Char(']');
            v.totalDolar = total;
            v.pagoEfectivoDolar = total;
            // Sales whose index is divisible by 7 stay unsynchronised.
            v.sincronizado = i % 7 != 0;
            v.nroFactura = i + 1;
            if (i % 3 == 0) {
                v.buyerName = QStringLiteral("Cliente número %1").arg(i % kClients);
                v.buyerRif = QStringLiteral("V-%1").arg(10000000 + i % kClients);
            }
            if (i % 20 == 0) {
                v.esFiado = true;
                v.buyerPhone = QStringLiteral("0414-%1").arg(1000000 + i % kClients);
            }
            sales.put(v);
        }
    });
    // Moves the WAL into the main file and truncates it, so the printed file size and the
    // read-only checks cover the whole store in one file.
    store.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    gFile = store.filePath();
    // Closed so the benchmarks and the timed inits start from a store that nobody holds open.
    DatabaseService::instance().close();
}

void CheckFile(benchmark::State& state)
{
    for (auto _ : state)
        Store::checkFile(gFile);
}

QStringList rawPragma(const char* pragma)
{
    QStringList out;
    sqlite3* db = nullptr;
    // Each call opens and closes its own read-only connection, so the open cost is inside every
    // timed round.
    sqlite3_open_v2(gFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, pragma, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return out;
}

void RawIntegrityCheck(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rawPragma("PRAGMA integrity_check"));
}

void RawQuickCheck(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rawPragma("PRAGMA quick_check"));
}

struct InitRound {
    double totalMs = 0;
    double longestStallMs = 0;
};

// One init of the big store while a 5 ms timer ticks on the UI thread: the longest time between
// two ticks is the longest the UI thread was held (a paint would have waited as long).
InitRound timedInit()
{
    // Closing first makes every round do a full init instead of finding the store already open.
    DatabaseService::instance().close();
    InitRound round;
    TurnWatch watch;
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await DatabaseService::instance().init(kTenant);
        done = true;
        loop.quit();
    };
    watch.start();
    auto task = run();
    // The task may finish before control returns here; in that case done is already true, and the
    // loop is skipped because no one would be left to quit it.
    if (!done)
        loop.exec();
    watch.stop();
    round.longestStallMs = watch.longestMs();
    round.totalMs = watch.elapsedMs();
    return round;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("bench"));
    populate();
    std::printf("store: %d products, %d sales, %d clients, %.1f MB\n", kProducts, kSales, kClients,
                double(QFileInfo(gFile).size()) / 1e6);
    // integrity_check returns the single row "ok" on a sound file; any other output stops the run
    // before any timing starts.
    if (rawPragma("PRAGMA integrity_check") != QStringList{QStringLiteral("ok")}) {
        std::printf("the generated store fails its integrity check\n");
        return 1;
    }

    registerInterleaved("CheckFile", CheckFile, "RawIntegrityCheck", RawIntegrityCheck, benchmark::kMillisecond);
    // Registered three times under round-numbered names, so quick_check is measured in three
    // separate runs.
    for (int r = 0; r < 3; ++r)
        benchmark::RegisterBenchmark(("RawQuickCheck/round:" + std::to_string(r)).c_str(), RawQuickCheck)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // init as the splash runs it, check on its worker included.
    std::vector<double> totals;
    std::vector<double> stalls;
    for (int r = 0; r < kInitRounds; ++r) {
        const InitRound round = timedInit();
        totals.push_back(round.totalMs);
        stalls.push_back(round.longestStallMs);
    }
    DatabaseService::instance().close();

    // Converts each collected wall time to milliseconds by dividing by 1e6; a name with no results
    // gives spreadOf an empty list.
    const auto msOf = [&](const char* name) {
        std::vector<double> ms;
        const auto it = reporter.rounds.find(name);
        if (it != reporter.rounds.end())
            for (const auto& s : it->second)
                ms.push_back(s.wall / 1e6);
        return spreadOf(ms);
    };
    const Spread quick = msOf("RawQuickCheck");
    const Spread initTotal = spreadOf(totals);
    std::printf("quick_check alone (finds no index that disagrees with its table): %.0f ms (range %.0f-%.0f ms)\n", quick.median,
                quick.low, quick.high);
    std::printf("init of this store, check included: %.0f ms (median of %d rounds, range %.0f-%.0f ms)\n", initTotal.median,
                initTotal.count, initTotal.low, initTotal.high);

    // CheckFile may take at most 10% longer than the bare integrity_check; the two lines below add
    // the 900 ms check limit and the 100 ms stall limit, and all three are combined into the exit
    // code.
    bool ok = reporter.reportRatio("full check/raw integrity_check", "CheckFile", "RawIntegrityCheck", kRatioLimit);
    ok &= reportTarget("full check, 50k products and 200k sales", msOf("CheckFile"), kCheckLimitMs, " ms");
    ok &= reportTarget("UI thread held during init", spreadOf(stalls), kStallLimitMs, " ms");
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
