// The database service's checkout, barcode lookup, day total and catalogue read, each beside
// hand-written raw SQLite statements doing the same work on the same file (synchronous=FULL).
#include "bench_report.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/uuid.h"
#include "services/database_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <random>

namespace {

// Products are indices 0 to 49,999; populate inserts every one, and pickLines and the barcode
// draws take `rng() % kProducts`, so every product or barcode drawn exists.
constexpr int kProducts = 50000;
// kSales / kSalesPerDay gives the 200 days populate spreads the sales over, 1,000 on each day.
constexpr int kSales = 200000;
constexpr int kSalesPerDay = 1000;
// One day in microseconds (86,400 × 1,000,000), the unit that fecha_venta is bound in through
// Timestamp::micros.
constexpr qint64 kDay = qint64(86400) * 1000000;
// Lines per checkout. It matches the five items in kItemsJson, so both checkout sides store the
// same item text for five distinct products.
constexpr int kLines = 5;

// A second connection, used only by the Raw baselines. It is opened in main after the service's
// store is filled and checkpointed. check() reports its error message once it is set, and the
// service's handle before that.
sqlite3* gRaw = nullptr;
// Start of the fixed local day that main pins the clock to; populate dates every sale back from
// it.
Timestamp gDayStart;
const QString kItemsJson = QStringLiteral(
    R"([{"nombre":"Producto","codigoBarras":"7590000000001","precioDolar":2.5,"cantidad":1},)"
    R"({"nombre":"Producto","codigoBarras":"7590000000002","precioDolar":2.5,"cantidad":1},)"
    R"({"nombre":"Producto","codigoBarras":"7590000000003","precioDolar":2.5,"cantidad":1},)"
    R"({"nombre":"Producto","codigoBarras":"7590000000004","precioDolar":2.5,"cantidad":1},)"
    R"({"nombre":"Producto","codigoBarras":"7590000000005","precioDolar":2.5,"cantidad":1}])");

DatabaseService& db() { return DatabaseService::instance(); }
QString barcodeOf(int i) { return QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0')); }
QString productId(int i) { return QStringLiteral("prod-%1").arg(i); }

// SQLITE_DONE and SQLITE_ROW count as success so that step results can go through check too. Any
// other code prints the message and ends the whole program with status 1.
void check(int rc, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(gRaw ? gRaw : db().store().handle()));
        std::exit(1);
    }
}

void bindText(sqlite3_stmt* st, int i, const QString& text)
{
    // `utf8` dies when this function returns, so SQLITE_TRANSIENT is needed: it has SQLite copy
    // the bytes at bind time.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* st, int c)
{
    // The byte count is read after sqlite3_column_text, so it is the length of the UTF-8 text just
    // fetched. The text is not assumed to end in a zero.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

// One big transaction of plain inserts: 50,000 products, then 200 days of 1,000 sales ending today.
void populate()
{
    Store& store = db().store();
    sqlite3* h = store.handle();
    // All 250,000 inserts share this one write transaction, so they commit once.
    store.writeTxn([&] {
        sqlite3_stmt* ins = nullptr;
        // Every product gets a stock of 1,000,000,000. Each checkout takes 1 per line, so the
        // checkouts never bring one below 1, which RawProcessVenta would treat as fatal.
        check(sqlite3_prepare_v2(h,
                                 "INSERT INTO productos (revision, id, codigo_barras, nombre, precio_dolar, precio_compra, stock_local,"
                                 " sincronizado) VALUES (0, ?, ?, ?, ?, ?, 1000000000, 1)",
                                 -1, &ins, nullptr),
              "prepare products");
        for (int i = 0; i < kProducts; ++i) {
            bindText(ins, 1, productId(i));
            bindText(ins, 2, barcodeOf(i));
            bindText(ins, 3, QStringLiteral("Producto número %1").arg(i));
            sqlite3_bind_double(ins, 4, 1.0 + i % 100);
            sqlite3_bind_double(ins, 5, 0.5 + i % 50);
            check(sqlite3_step(ins), "insert product");
            // The reset keeps the prepared statement for the next row. Its bindings stay in place
            // but are all overwritten before the next step.
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        check(sqlite3_prepare_v2(h,
                                 "INSERT INTO ventas (revision, id, total_dolar, fecha_venta, sincronizado, pago_efectivo_dolar,"
                                 " pago_mobile_bs, vuelto_bs, tasa_bcv_usada, items_json, es_fiado, fiado_saldado)"
                                 " VALUES (0, ?, 3.5, ?, 1, 3.5, 0, 0, 36.12, ?, 0, 0)",
                                 -1, &ins, nullptr),
              "prepare sales");
        const int days = kSales / kSalesPerDay;
        for (int i = 0; i < kSales; ++i) {
            bindText(ins, 1, QStringLiteral("venta-%1").arg(i));
            // Sale i lands on day index d = i / 1000, which is (199 − d) days before gDayStart, at
            // minute i % 1000 of that day. For example, i = 199,500 gives d = 199, which is
            // gDayStart's day at minute 500, or 08:20. The last 1,000 sales are therefore the
            // pinned day's, from 00:00 to 16:39.
            sqlite3_bind_int64(ins, 2, gDayStart.micros() - qint64(days - 1 - i / kSalesPerDay) * kDay + qint64(i % kSalesPerDay) * 60000000LL);
            bindText(ins, 3, kItemsJson);
            check(sqlite3_step(ins), "insert sale");
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
    });
}

// Five distinct random products.
std::vector<int> pickLines(std::mt19937& rng)
{
    std::vector<int> picked;
    // Draws until five different indices are held. Repeats are simply drawn again, which is rare
    // among 50,000.
    while (picked.size() < size_t(kLines)) {
        const int i = int(rng() % kProducts);
        if (std::find(picked.begin(), picked.end(), i) == picked.end())
            picked.push_back(i);
    }
    return picked;
}

void DbProcessVenta(benchmark::State& state)
{
    // Seed 7 is the same on both checkout sides, so each round of either side walks the same
    // sequence of products.
    std::mt19937 rng(7);
    int n = 0;
    for (auto _ : state) {
        QuantityMap quantities;
        for (int i : pickLines(rng))
            quantities.emplace_back(productId(i), 1);
        Venta v;
        // A fresh id for each sale, so no checkout collides with an earlier one across iterations
        // or rounds.
        v.id = newUuid();
        v.fechaVenta = Timestamp::now();
        v.totalDolar = 12.5;
        v.pagoEfectivoDolar = 12.5;
        v.tasaBcvUsada = 36.12;
        v.itemsJson = kItemsJson;
        db().processVenta(std::nullopt, quantities, v);
        // Every 256th checkout (the low eight bits of n are zero), timing is paused while the
        // event loop runs, so that work stays out of the measured time.
        if ((++n & 255) == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();  // the queued push steps
            state.ResumeTiming();
        }
    }
}

// The same checkout done by hand on gRaw, in one transaction per sale: read each product, refuse a
// stock below 1, lower it by 1, insert the sale, then write each new stock.
void RawProcessVenta(benchmark::State& state)
{
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;
    // The three statements are prepared once per round, outside the timed loop, and then only
    // rebound and reset.
    check(sqlite3_prepare_v2(gRaw,
                             "SELECT store_id, revision, id, codigo_barras, nombre, precio_dolar, precio_compra, stock_local, sincronizado"
                             " FROM productos WHERE id = ?",
                             -1, &read, nullptr),
          "prepare read");
    // Updates by store_id, which is read just before. The update also clears sincronizado and
    // bumps revision.
    check(sqlite3_prepare_v2(gRaw, "UPDATE productos SET stock_local = ?, sincronizado = 0, revision = revision + 1 WHERE store_id = ?", -1,
                             &update, nullptr),
          "prepare update");
    check(sqlite3_prepare_v2(gRaw,
                             "INSERT INTO ventas (revision, id, total_dolar, fecha_venta, sincronizado, pago_efectivo_dolar, pago_mobile_bs,"
                             " vuelto_bs, tasa_bcv_usada, buyer_name, buyer_rif, nro_factura, items_json, es_fiado, fiado_saldado,"
                             " buyer_phone, fecha_saldo) VALUES (1, ?, ?, ?, 0, ?, 0, 0, ?, NULL, NULL, NULL, ?, 0, 0, NULL, NULL)",
                             -1, &insert, nullptr),
          "prepare insert");
    std::mt19937 rng(7);
    for (auto _ : state) {
        const std::vector<int> lines = pickLines(rng);
        const QString id = newUuid();
        const Timestamp at = Timestamp::now();
        // BEGIN IMMEDIATE takes the write lock at the start. The 5,000 ms busy timeout set in main
        // lets it wait rather than fail while the service's connection is writing.
        check(sqlite3_exec(gRaw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
        std::vector<Producto> products;
        for (int i : lines) {
            bindText(read, 1, productId(i));
            // A product id that is not found ends the program.
            if (sqlite3_step(read) != SQLITE_ROW)
                std::exit(1);
            Producto p;
            p.storeId = sqlite3_column_int64(read, 0);
            p.storeRevision = sqlite3_column_int64(read, 1);
            p.id = columnText(read, 2);
            p.codigoBarras = columnText(read, 3);
            p.nombre = columnText(read, 4);
            p.precioDolar = sqlite3_column_double(read, 5);
            p.precioCompra = sqlite3_column_double(read, 6);
            p.stockLocal = sqlite3_column_int64(read, 7);
            p.sincronizado = sqlite3_column_int64(read, 8) != 0;
            sqlite3_reset(read);
            if (p.stockLocal < 1)
                std::exit(1);
            p.stockLocal -= 1;
            products.push_back(std::move(p));
        }
        bindText(insert, 1, id);
        sqlite3_bind_double(insert, 2, 12.5);
        sqlite3_bind_int64(insert, 3, at.micros());
        sqlite3_bind_double(insert, 4, 12.5);
        sqlite3_bind_double(insert, 5, 36.12);
        bindText(insert, 6, kItemsJson);
        check(sqlite3_step(insert), "insert sale");
        sqlite3_reset(insert);
        for (const Producto& p : products) {
            sqlite3_bind_int64(update, 1, p.stockLocal);
            sqlite3_bind_int64(update, 2, *p.storeId);
            check(sqlite3_step(update), "update stock");
            sqlite3_reset(update);
        }
        // Under the synchronous=FULL set in main on this connection, each commit is written
        // through to disk.
        check(sqlite3_exec(gRaw, "COMMIT", nullptr, nullptr, nullptr), "commit");
    }
    sqlite3_finalize(read);
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
}

void DbLookupBarcode(benchmark::State& state)
{
    // Seed 1 on both lookup sides, so they look up the same barcodes in the same order.
    std::mt19937 rng(1);
    for (auto _ : state) {
        auto p = db().getProductoByCodigoBarras(barcodeOf(int(rng() % kProducts)));
        benchmark::DoNotOptimize(p);
    }
}

// Columns are read by position, in the SELECT order shared by the raw product statements.
Producto readRawProduct(sqlite3_stmt* st)
{
    Producto p;
    p.storeId = sqlite3_column_int64(st, 0);
    p.storeRevision = sqlite3_column_int64(st, 1);
    p.id = columnText(st, 2);
    p.codigoBarras = columnText(st, 3);
    p.nombre = columnText(st, 4);
    p.precioDolar = sqlite3_column_double(st, 5);
    p.precioCompra = sqlite3_column_double(st, 6);
    p.stockLocal = sqlite3_column_int64(st, 7);
    p.sincronizado = sqlite3_column_int64(st, 8) != 0;
    return p;
}

void RawLookupBarcode(benchmark::State& state)
{
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(gRaw,
                             "SELECT store_id, revision, id, codigo_barras, nombre, precio_dolar, precio_compra, stock_local, sincronizado"
                             " FROM productos WHERE codigo_barras = ?",
                             -1, &st, nullptr),
          "prepare lookup");
    std::mt19937 rng(1);
    for (auto _ : state) {
        bindText(st, 1, barcodeOf(int(rng() % kProducts)));
        // Stays empty when no row matches.
        std::optional<Producto> p;
        if (sqlite3_step(st) == SQLITE_ROW)
            p = readRawProduct(st);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(p);
    }
    sqlite3_finalize(st);
}

void DbSalesTotalToday(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        total = db().getSalesTotalToday();
        benchmark::DoNotOptimize(total);
    }
    // The last total is kept as a counter, so the two sides' results show side by side in the
    // console output.
    state.counters["total"] = total;
}

void RawSalesTotalToday(benchmark::State& state)
{
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(gRaw, "SELECT SUM(total_dolar) FROM ventas WHERE fecha_venta >= ? AND fecha_venta < ?", -1, &st, nullptr),
          "prepare total");
    double total = 0;
    for (auto _ : state) {
        // The day bounds are recomputed in every iteration, so that date work is measured too.
        // With the clock pinned at noon of gDayStart's day and the reads run before any checkout,
        // the range holds populate's last 1,000 sales at 3.5 each, for a total of 3,500.
        const QDate today = Timestamp::now().localDate();
        sqlite3_bind_int64(st, 1, Timestamp::startOfLocalDay(today).micros());
        sqlite3_bind_int64(st, 2, Timestamp::startOfLocalDay(today.addDays(1)).micros());
        total = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : 0.0;
        sqlite3_reset(st);
        benchmark::DoNotOptimize(total);
    }
    state.counters["total"] = total;
    sqlite3_finalize(st);
}

void DbAllProductos(benchmark::State& state)
{
    for (auto _ : state) {
        auto all = db().getAllProductos();
        benchmark::DoNotOptimize(all);
    }
}

void RawAllProductos(benchmark::State& state)
{
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(gRaw,
                             "SELECT store_id, revision, id, codigo_barras, nombre, precio_dolar, precio_compra, stock_local, sincronizado"
                             " FROM productos",
                             -1, &st, nullptr),
          "prepare all");
    for (auto _ : state) {
        // A fresh vector each iteration, filled with all 50,000 rows, the same as the service call
        // returns a new result each time.
        std::vector<Producto> all;
        while (sqlite3_step(st) == SQLITE_ROW)
            all.push_back(readRawProduct(st));
        // Rewinds the statement so the next iteration reads from the first row again.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(all);
    }
    sqlite3_finalize(st);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The temporary folder is removed when main returns, together with the store inside it.
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("bench"));
    // The time zone and "now" are both pinned, at noon local on 2025-03-07, so every run sees the
    // same "today" whatever day it runs on.
    Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    gDayStart = Timestamp::startOfLocalDay(QDate(2025, 3, 7));
    Clock::setNowForTest(gDayStart.micros() + 12 * 3600 * qint64(1000000));

    // The service's store must be open before populate writes through it.
    QCoro::waitFor(db().init(QStringLiteral("bench")));
    populate();
    // Folds the WAL into the main file before the raw connection opens it.
    db().store().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // Opened without SQLITE_OPEN_CREATE, so the file must already exist, which the service's init
    // above ensures.
    check(sqlite3_open_v2(db().store().filePath().toUtf8().constData(), &gRaw, SQLITE_OPEN_READWRITE, nullptr), "open raw");
    check(sqlite3_exec(gRaw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr), "pragmas");
    sqlite3_busy_timeout(gRaw, 5000);

    // The reads first, on the data set as made; the checkouts then add their sales.
    registerInterleaved("DbLookupBarcode", DbLookupBarcode, "RawLookupBarcode", RawLookupBarcode, benchmark::kMicrosecond);
    registerInterleaved("DbSalesTotalToday", DbSalesTotalToday, "RawSalesTotalToday", RawSalesTotalToday, benchmark::kMicrosecond);
    // Registered in milliseconds. The reporter scales every unit back to nanoseconds, so the ratio
    // does not depend on it.
    registerInterleaved("DbAllProductos", DbAllProductos, "RawAllProductos", RawAllProductos, benchmark::kMillisecond);
    registerInterleaved("DbProcessVenta", DbProcessVenta, "RawProcessVenta", RawProcessVenta, benchmark::kMicrosecond);
    // Flags are parsed after registration, so a filter flag can still select among the registered
    // rounds.
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each target needs at least 5 paired rounds, with both the wall and the CPU median ratio at
    // most 1.5. `&=` evaluates every call, so all four lines are printed even after a miss.
    bool ok = reporter.reportRatio("processVenta/raw", "DbProcessVenta", "RawProcessVenta", 1.5);
    ok &= reporter.reportRatio("getProductoByCodigoBarras/raw", "DbLookupBarcode", "RawLookupBarcode", 1.5);
    ok &= reporter.reportRatio("getSalesTotalToday/raw", "DbSalesTotalToday", "RawSalesTotalToday", 1.5);
    ok &= reporter.reportRatio("getAllProductos/raw", "DbAllProductos", "RawAllProductos", 1.5);
    sqlite3_close_v2(gRaw);
    DatabaseService::resetForTest();
    benchmark::Shutdown();
    // The exit status is 0 only when all four targets are met.
    return ok ? 0 : 1;
}
