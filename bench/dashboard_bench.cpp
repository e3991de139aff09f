// The home page's load and figures for each period on a store of 10,000 products and 200,000
// sales over two years, beside one raw SQLite query computing the same figures; and a repaint
// of the shown page, which must not walk the sales again.
#include "bench_fixture.h"
#include "bench_report.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "models/store.h"
#include "screens/dashboard/critical_stock_list.h"
#include "screens/dashboard/dashboard_figures.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/dashboard/home_screen.h"
#include "services/database_service.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {
// 200,000 sales over 730 days is about 274 sales a day.
constexpr int kProducts = 10000;
constexpr int kSales = 200000;
constexpr int kDays = 730;
constexpr double kRatioLimit = 2.0;
constexpr double kLimitMs = 100;
constexpr int kRepaints = 20;
// One day in microseconds, 86,400,000,000, which is the unit Timestamp uses here.
constexpr qint64 kDay = qint64(86400) * 1000000;

using namespace DashboardFigures;

// Every product and sale is written inside a single write transaction.
void populate()
{
    QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
    Store& store = DatabaseService::instance().store();
    const Timestamp now = Timestamp::now();
    store.writeTxn([&] {
        auto products = store.productos();
        for (int i = 0; i < kProducts; ++i) {
            Producto p;
            p.id = QStringLiteral("prod-%1").arg(i);
            p.codigoBarras = QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0'));
            p.nombre = QStringLiteral("Producto número %1").arg(i);
            p.precioDolar = 1.0 + i % 100;
            // Stock runs from −2 to 197. Per 200 products, one is at zero and twelve are non-zero
            // and at most 10 (−2, −1, 1–10). That gives 50 products out of stock and 600 low.
            p.stockLocal = i % 200 - 2;  // about 6% at or below 10, a few negative
            products.put(p);
        }
        auto sales = store.ventas();
        const qint64 span = qint64(kDays) * kDay;
        for (int i = 0; i < kSales; ++i) {
            Venta v;
            v.id = QStringLiteral("venta-%1").arg(i, 8, 10, QLatin1Char('0'));
            // Evenly spread back from now, with a little jitter.
            v.fechaVenta = Timestamp(now.micros() - span + span / kSales * i + (i * 7919LL % 600) * 1000000LL);
            v.totalDolar = 1.0 + (i % 97);
            v.tasaBcvUsada = 36.0 + (i % 25);
            // Sales alternate between all mobile, all cash and half each. Mobile is paid at the
            // sale's own rate, so in dollars each sale's split adds up to its total.
            if (i % 3 == 0) {
                v.pagoMobileBs = v.totalDolar * v.tasaBcvUsada;
            } else if (i % 3 == 1) {
                v.pagoEfectivoDolar = v.totalDolar;
            } else {
                v.pagoEfectivoDolar = v.totalDolar / 2;
                v.pagoMobileBs = v.totalDolar / 2 * v.tasaBcvUsada;
            }
            // One sale in five is marked unsynchronised.
            v.sincronizado = i % 5 != 0;
            v.itemsJson = QStringLiteral("[{\"nombre\":\"Producto número 12\",\"codigoBarras\":\"7590000000012\",\"precioDolar\":13.0,\"cantidad\":1}]");
            sales.put(v);
        }
    });
}

// What the page does on each load: the three reads and the figures of the period.
Snapshot pageLoad(DashboardPeriod period)
{
    // The real services that the page uses, reading through DatabaseService.
    DashboardServices& services = DashboardServices::real();
    const Timestamp now = Timestamp::now();
    const std::vector<Venta> ventas = services.loadVentasAfter(reach(period, now));
    const std::vector<Producto> productos = services.loadCriticalProductos(kStockAlertLimit);
    const std::vector<Venta> latest = services.loadLatestVentas(kLatestCount);
    benchmark::DoNotOptimize(latest);
    // Figures are computed from the period's sales and the critical products at a fixed rate of
    // 36.5.
    return snapshot(ventas, productos, period, 36.5, now);
}

// The same figures from one statement: period total, count, cash, mobile at each sale's rate,
// one sum per chart bar, and the stock counts.
struct RawFigures {
    double total = 0, cash = 0, mobileUsd = 0;
    qint64 count = 0, agotados = 0, bajos = 0;
    std::vector<double> bars;
};

// ?1 and ?2 bound the period and are reused in each of the four period sums. Bar i uses ?(3+2i)
// and ?(4+2i), and the scan's lower bound is the next number. With 7 bars, the bars use ?3 to ?16
// and the lower bound is ?17. All ranges are half-open.
std::string rawSql(size_t barCount)
{
    std::string sql =
        "SELECT COALESCE(SUM(CASE WHEN fecha_venta >= ?1 AND fecha_venta < ?2 THEN total_dolar END), 0.0),"
        " COUNT(CASE WHEN fecha_venta >= ?1 AND fecha_venta < ?2 THEN 1 END),"
        " COALESCE(SUM(CASE WHEN fecha_venta >= ?1 AND fecha_venta < ?2 THEN pago_efectivo_dolar END), 0.0),"
        " COALESCE(SUM(CASE WHEN fecha_venta >= ?1 AND fecha_venta < ?2 AND tasa_bcv_usada > 0"
        "   THEN pago_mobile_bs / tasa_bcv_usada END), 0.0)";
    for (size_t i = 0; i < barCount; ++i) {
        const std::string a = "?" + std::to_string(3 + 2 * i);
        const std::string b = "?" + std::to_string(4 + 2 * i);
        sql += ", COALESCE(SUM(CASE WHEN fecha_venta >= " + a + " AND fecha_venta < " + b + " THEN total_dolar END), 0.0)";
    }
    // Out of stock means exactly zero. Low means non-zero and at most 10, so negative stock counts
    // as low.
    sql += ", (SELECT COUNT(*) FROM productos WHERE stock_local = 0),"
           " (SELECT COUNT(*) FROM productos WHERE stock_local <> 0 AND stock_local <= 10)"
           " FROM ventas WHERE fecha_venta >= ?" + std::to_string(3 + 2 * barCount);
    return sql;
}

RawFigures rawQuery(sqlite3* db, DashboardPeriod period)
{
    const Timestamp now = Timestamp::now();
    // Bounds as the page takes them (computed outside the query, as any caller would).
    const PeriodBounds pb = periodBounds(period, now);
    // A missing start falls back to one microsecond after the exclusive bound, which makes it
    // inclusive. A missing end is open.
    const qint64 from = pb.from ? pb.from->micros() : pb.after.micros() + 1;
    const qint64 before = pb.before ? pb.before->micros() : std::numeric_limits<qint64>::max();
    std::vector<std::pair<qint64, qint64>> bars;
    const QDate today = now.localDate();
    // Six two-hour bars from 8:00 to 20:00, then one from 20:00 to midnight, so 7 bars. Sales
    // before 8:00 fall in the period but in no bar.
    if (period == DashboardPeriod::Hoy) {
        for (int h = 8; h < 20; h += 2)
            bars.push_back({Timestamp::fromLocal(today, h, 0, 0).micros(), Timestamp::fromLocal(today, h + 2, 0, 0).micros()});
        bars.push_back({Timestamp::fromLocal(today, 20, 0, 0).micros(), Timestamp::startOfLocalDay(today.addDays(1)).micros()});
    } else if (period == DashboardPeriod::EstaSemana) {
        // Seven day bars, oldest first, with today last.
        for (int n = 6; n >= 0; --n)
            bars.push_back({Timestamp::startOfLocalDay(today.addDays(-n)).micros(), Timestamp::startOfLocalDay(today.addDays(1 - n)).micros()});
    } else {
        // Four seven-day bars, oldest first, ending at tomorrow's midnight. When n = 0 the bar
        // runs from 6 days ago through today. When n = 3 it runs from 27 to 21 days ago.
        for (int n = 3; n >= 0; --n)
            bars.push_back({Timestamp::startOfLocalDay(today.addDays(-7 * n - 6)).micros(),
                            Timestamp::startOfLocalDay(today.addDays(1 - 7 * n)).micros()});
    }
    const std::string sql = rawSql(bars.size());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, from);
    sqlite3_bind_int64(st, 2, before);
    for (size_t i = 0; i < bars.size(); ++i) {
        sqlite3_bind_int64(st, int(3 + 2 * i), bars[i].first);
        sqlite3_bind_int64(st, int(4 + 2 * i), bars[i].second);
    }
    // The scan must reach back to whichever starts earlier, the period or the first bar, or the
    // earlier sales would be missing from some sums.
    sqlite3_bind_int64(st, int(3 + 2 * bars.size()), std::min(from, bars.front().first));
    RawFigures f;
    // If the step returns no row, every figure stays at zero.
    if (sqlite3_step(st) == SQLITE_ROW) {
        f.total = sqlite3_column_double(st, 0);
        f.count = sqlite3_column_int64(st, 1);
        f.cash = sqlite3_column_double(st, 2);
        f.mobileUsd = sqlite3_column_double(st, 3);
        for (size_t i = 0; i < bars.size(); ++i)
            f.bars.push_back(sqlite3_column_double(st, int(4 + i)));
        f.agotados = sqlite3_column_int64(st, int(4 + bars.size()));
        f.bajos = sqlite3_column_int64(st, int(5 + bars.size()));
    }
    sqlite3_finalize(st);
    return f;
}

// Read-only, opened in main after populate has written the rows.
sqlite3* gRaw = nullptr;

// Compares the page's snapshot with the raw query for one period and prints whether they agree.
// The result does not change the exit code.
void check(DashboardPeriod period)
{
    const Snapshot s = pageLoad(period);
    const RawFigures r = rawQuery(gRaw, period);
    // The bucket counts must match before the bars are compared one by one, each within 1e-6.
    bool same = s.figures.count == r.count && std::abs(s.figures.total - r.total) < 1e-6 && std::abs(s.split.cashUsd - r.cash) < 1e-6 &&
                std::abs(s.split.mobileUsd - r.mobileUsd) < 1e-6 && s.stock.agotados == r.agotados && s.stock.bajos == r.bajos &&
                s.buckets.size() == r.bars.size();
    for (size_t i = 0; same && i < r.bars.size(); ++i)
        same = std::abs(s.buckets[i].amount - r.bars[i]) < 1e-6;
    std::printf("%s: %lld sales, $%.2f, %lld agotados, %lld bajos; raw query %s\n", periodText(period).toUtf8().constData(),
                qlonglong(s.figures.count), s.figures.total, qlonglong(s.stock.agotados), qlonglong(s.stock.bajos),
                same ? "agrees" : "DISAGREES");
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    AppTheme::apply(app);
    populate();
    // Opened after populate so that this connection reads a file that already holds all rows.
    sqlite3_open_v2(DatabaseService::instance().store().filePath().toUtf8().constData(), &gRaw, SQLITE_OPEN_READONLY, nullptr);
    for (DashboardPeriod period : periods())
        check(period);

    for (DashboardPeriod period : periods()) {
        const std::string name = periodText(period).toStdString();
        // One interleaved pair per period, each lambda capturing its period by value.
        registerInterleaved(
            "PageLoad/" + name, [period](benchmark::State& state) {
                for (auto _ : state)
                    benchmark::DoNotOptimize(pageLoad(period));
            },
            "RawQuery/" + name, [period](benchmark::State& state) {
                for (auto _ : state)
                    benchmark::DoNotOptimize(rawQuery(gRaw, period));
            },
            benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool ok = true;
    for (DashboardPeriod period : periods()) {
        const std::string name = periodText(period).toStdString();
        // Each period's load must stay within 2.0 times the raw query. It must also meet a 100 ms
        // target on its own per-round times, whose wall values are divided by 1e6 to give
        // milliseconds.
        ok &= reporter.reportRatio("home load " + name + "/raw query", "PageLoad/" + name, "RawQuery/" + name, kRatioLimit);
        std::vector<double> ms;
        for (const auto& s : reporter.rounds["PageLoad/" + name])
            ms.push_back(s.wall / 1e6);
        ok &= reportTarget("home load " + name + " time", spreadOf(ms), kLimitMs, " ms");
    }

    // The shown page: repaints read what the last load computed.
    const size_t critical = DatabaseService::instance().getProductosWithStockAtMost(kStockAlertLimit).size();
    HomeScreen page({}, {}, {}, nullptr, DashboardServices::real());
    page.resize(1366, 768);
    page.show();
    QElapsedTimer settle;
    settle.start();
    // Events are pumped in 10 ms slices for 700 ms so the first load can finish and be shown.
    while (settle.elapsed() < 700)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto alerts = [&page] { return size_t(page.stockAlerts()->list()->stockModel()->rowCount()); };
    // With no critical products, or if the list never reaches the expected count, the repaint
    // target is refused. The refusal's result becomes the exit code.
    if (critical == 0 || !waitForFixture([&] { return alerts() == critical; }))
        return refuseTargets({"home repaint passes over the sales"}, "the page lists " + std::to_string(alerts()) + " of " +
                                                                         std::to_string(critical) + " critical products");
    std::vector<double> passes;
    std::vector<double> paintMs;
    for (DashboardPeriod period : periods()) {
        page.selectPeriod(period);
        // Passes over the sales are counted only across the repaints, after the period has been
        // selected.
        const qint64 before = salesPasses();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kRepaints; ++i)
            page.grab();
        // Mean time per repaint for this period, in milliseconds.
        paintMs.push_back(double(t.nsecsElapsed()) / 1e6 / kRepaints);
        passes.push_back(double(salesPasses() - before));
    }
    const Spread p = spreadOf(passes);
    // Passes only if at least one period was measured and none of them walked the sales. The
    // median repaint time is printed as a note.
    ok &= reportTarget("home repaint passes over the sales", p, 0, "", p.count > 0 && p.high == 0,
                       "repaint " + std::to_string(spreadOf(paintMs).median) + " ms");
    sqlite3_close(gRaw);
    return ok ? 0 : 1;
}
