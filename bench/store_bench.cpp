// The store's put, barcode lookup and day range query, each beside hand-written raw SQLite
// statements on the same file and settings; and the cost of encoding products to the wire form.
#include "bench_report.h"
#include "core/clock.h"
#include "models/producto.h"
#include "models/store.h"
#include "models/venta.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <memory>
#include <random>

namespace {

// Seeds one store with 50,000 products and 200,000 sales, then times the store's product put,
// barcode lookup and one-day sales query, each paired through registerInterleaved with a
// hand-written SQLite version, plus a fixed three-iteration run that encodes every product to wire
// JSON. populate must run first: it opens gStore, sets gDayStart and opens gRaw, which every
// benchmark reads. The store and the raw connection share one file in gDir, so both sides see the
// same seeded rows. main then checks that each store/raw time ratio stays within 1.5 and exits 1
// if any does not.
constexpr int kProducts = 50000;
constexpr int kSales = 200000;
// One day in microseconds, the unit Timestamp::micros uses.
constexpr qint64 kDay = qint64(86400) * 1000000;

// Points at the QTemporaryDir owned by main, which outlives every benchmark and removes the file
// when main returns.
QTemporaryDir* gDir = nullptr;
std::unique_ptr<Store> gStore;
sqlite3* gRaw = nullptr;
Timestamp gDayStart;

// Pads the index to ten digits, so barcodeOf(42) gives "7590000000042"; the lookups rebuild the
// same strings from random indexes.
QString barcodeOf(int i) { return QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0')); }

void populate()
{
    gStore = Store::open(gDir->filePath(QStringLiteral("bench.sqlite")));
    // Depends on the time zone that main sets before calling populate, since the local day's start
    // moves with the zone.
    gDayStart = Timestamp::startOfLocalDay(QDate(2025, 3, 7));
    // All 250,000 seed rows are written inside one writeTxn.
    gStore->writeTxn([] {
        auto products = gStore->productos();
        for (int i = 0; i < kProducts; ++i) {
            Producto p;
            p.id = QStringLiteral("prod-%1").arg(i);
            p.codigoBarras = barcodeOf(i);
            p.nombre = QStringLiteral("Producto número %1").arg(i);
            p.precioDolar = 1.0 + i % 100;
            p.precioCompra = 0.5 + i % 50;
            p.stockLocal = 100;
            products.put(p);
        }
        auto sales = gStore->ventas();
        // 200 days of 1,000 sales each, ending on the measured day.
        for (int i = 0; i < kSales; ++i) {
            Venta v;
            v.id = QStringLiteral("venta-%1").arg(i);
            // Sale i lands (199 - i/1000) days before gDayStart, plus (i % 1000) minutes. So i = 0
            // falls 199 days earlier at midnight, and i = 199,999 falls on the measured day at
            // minute 999, which is 16:39. The last 1,000 sales are therefore the only ones inside
            // the queried day.
            v.fechaVenta = Timestamp(gDayStart.micros() - (kSales / 1000 - 1 - i / 1000) * kDay + (i % 1000) * 60000000LL);
            v.totalDolar = 3.5;
            v.tasaBcvUsada = 36.12;
            v.itemsJson = QStringLiteral("[]");
            sales.put(v);
        }
    });
    // Opened only after writeTxn has returned, so this connection sees every seeded row; each raw
    // benchmark prepares its own statement on it.
    sqlite3_open_v2(gDir->filePath(QStringLiteral("bench.sqlite")).toUtf8().constData(), &gRaw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(gRaw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
}

void StorePutProduct(benchmark::State& state)
{
    auto products = gStore->productos();
    // Static, so the counter keeps rising across repetitions and interleaved rounds and a put
    // never repeats an id or barcode; the "put-store-" prefix keeps these ids apart from
    // RawPutProduct's.
    static int i = 0;  // new records in every round
    for (auto _ : state) {
        Producto p;
        p.id = QStringLiteral("put-store-%1").arg(i);
        p.codigoBarras = QStringLiteral("put-store-code-%1").arg(i++);
        p.nombre = QStringLiteral("Nuevo");
        p.precioDolar = 2.5;
        p.precioCompra = 1.0;
        p.stockLocal = 10;
        products.put(p);
    }
}

void RawPutProduct(benchmark::State& state)
{
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(gRaw,
                       "INSERT INTO productos (revision, id, codigo_barras, nombre, precio_dolar, precio_compra, stock_local, sincronizado)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                       -1, &ins, nullptr);
    static int i = 0;  // new records in every round
    for (auto _ : state) {
        const QByteArray id = QStringLiteral("put-raw-%1").arg(i).toUtf8();
        const QByteArray code = QStringLiteral("put-raw-code-%1").arg(i++).toUtf8();
        const QByteArray name = QStringLiteral("Nuevo").toUtf8();
        // Each insert runs in its own write transaction and commit, so every timed round pays a
        // full commit under synchronous=FULL.
        sqlite3_exec(gRaw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(ins, 1, 1);
        sqlite3_bind_text(ins, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 5, 2.5);
        sqlite3_bind_double(ins, 6, 1.0);
        sqlite3_bind_int64(ins, 7, 10);
        const int rc = sqlite3_step(ins);
        // Reset before COMMIT so the statement is no longer active when the transaction ends; the
        // next round binds all seven parameters again.
        sqlite3_reset(ins);
        sqlite3_exec(gRaw, "COMMIT", nullptr, nullptr, nullptr);
        // Checked only after COMMIT, so a failed insert still closes its transaction before the
        // run stops with SQLite's message.
        if (rc != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(gRaw));
            break;
        }
    }
    sqlite3_finalize(ins);
}

void StoreLookupBarcode(benchmark::State& state)
{
    auto products = gStore->productos();
    // Seeded with 1, the same seed RawLookupBarcode uses, so both sides look up the same sequence
    // of barcodes.
    std::mt19937 rng(1);
    for (auto _ : state) {
        auto p = products.query().equalTo("codigoBarras", barcodeOf(int(rng() % kProducts))).findFirst();
        benchmark::DoNotOptimize(p);
    }
}

// Holds all nine columns the raw lookup selects, so the raw side also pays to copy every field
// into a struct, not just to step the row.
struct RawProduct {
    qint64 storeId, revision;
    QString id, codigo, nombre;
    double precio, compra;
    qint64 stock;
    bool sinc;
};

RawProduct readRawProduct(sqlite3_stmt* st)
{
    // Decodes the column as UTF-8 using SQLite's byte count for that column.
    auto text = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    };
    // Fields follow the SELECT's column order, from 0 to 8, and sincronizado becomes a bool by
    // comparing it with zero.
    return RawProduct{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), text(2), text(3), text(4),
                      sqlite3_column_double(st, 5), sqlite3_column_double(st, 6), sqlite3_column_int64(st, 7),
                      sqlite3_column_int64(st, 8) != 0};
}

void RawLookupBarcode(benchmark::State& state)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(gRaw,
                       "SELECT store_id, revision, id, codigo_barras, nombre, precio_dolar, precio_compra, stock_local, sincronizado"
                       " FROM productos WHERE codigo_barras = ? LIMIT 1",
                       -1, &st, nullptr);
    std::mt19937 rng(1);
    for (auto _ : state) {
        const QByteArray code = barcodeOf(int(rng() % kProducts)).toUtf8();
        sqlite3_bind_text(st, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        // Stays empty when no row matches.
        std::optional<RawProduct> p;
        if (sqlite3_step(st) == SQLITE_ROW)
            p = readRawProduct(st);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(p);
    }
    sqlite3_finalize(st);
}

void StoreDaySales(benchmark::State& state)
{
    auto sales = gStore->ventas();
    for (auto _ : state) {
        // Bounds run from gDayStart to one microsecond before the next day, the same pair
        // RawDaySales binds to its BETWEEN, which includes both ends; with the seed data this
        // returns the 1,000 sales of the measured day.
        auto list = sales.query().between("fechaVenta", gDayStart, Timestamp(gDayStart.micros() + kDay - 1)).findAll();
        benchmark::DoNotOptimize(list);
    }
}

// One member per selected column, in SELECT order; the columns that can be NULL are held as
// std::optional.
struct RawSale {
    qint64 storeId, revision;
    QString id;
    double total;
    qint64 fecha;
    bool sinc;
    double efectivo, mobile, vuelto, tasa;
    std::optional<QString> name, rif;
    std::optional<qint64> factura;
    std::optional<QString> items;
    bool fiado, saldado;
    std::optional<QString> phone;
    std::optional<qint64> saldo;
};

void RawDaySales(benchmark::State& state)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(gRaw,
                       "SELECT store_id, revision, id, total_dolar, fecha_venta, sincronizado, pago_efectivo_dolar, pago_mobile_bs,"
                       " vuelto_bs, tasa_bcv_usada, buyer_name, buyer_rif, nro_factura, items_json, es_fiado, fiado_saldado,"
                       " buyer_phone, fecha_saldo FROM ventas WHERE fecha_venta BETWEEN ? AND ? ORDER BY store_id",
                       -1, &st, nullptr);
    auto text = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    };
    // Tests for SQL NULL before reading, so a NULL becomes nullopt and is not confused with an
    // empty string.
    auto optText = [&](int c) { return sqlite3_column_type(st, c) == SQLITE_NULL ? std::nullopt : std::optional<QString>(text(c)); };
    auto optInt = [&](int c) {
        return sqlite3_column_type(st, c) == SQLITE_NULL ? std::nullopt : std::optional<qint64>(sqlite3_column_int64(st, c));
    };
    for (auto _ : state) {
        // Bound again every round, after the previous round's sqlite3_reset.
        sqlite3_bind_int64(st, 1, gDayStart.micros());
        sqlite3_bind_int64(st, 2, gDayStart.micros() + kDay - 1);
        std::vector<RawSale> list;
        while (sqlite3_step(st) == SQLITE_ROW)
            list.push_back(RawSale{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), text(2), sqlite3_column_double(st, 3),
                                   sqlite3_column_int64(st, 4), sqlite3_column_int64(st, 5) != 0, sqlite3_column_double(st, 6),
                                   sqlite3_column_double(st, 7), sqlite3_column_double(st, 8), sqlite3_column_double(st, 9),
                                   optText(10), optText(11), optInt(12), optText(13), sqlite3_column_int64(st, 14) != 0,
                                   sqlite3_column_int64(st, 15) != 0, optText(16), optInt(17)});
        sqlite3_reset(st);
        benchmark::DoNotOptimize(list);
    }
    sqlite3_finalize(st);
}

void EncodeProducts(benchmark::State& state)
{
    // Read once outside the timed loop, so the timing covers only JSON building and dumping.
    std::vector<Producto> all = gStore->productos().query().findAll();
    // Caps the list at kProducts, so extra records added by the put benchmarks cannot push the
    // count above the number that main prints.
    all.resize(std::min<size_t>(all.size(), kProducts));
    size_t bytes = 0;
    for (auto _ : state) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const Producto& p : all)
            array.push_back(p.toJson());
        const std::string text = wire::dump(array);
        // Overwritten each round; the counter below reports the size from the last round.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["products"] = double(all.size());
    state.counters["bytes"] = double(bytes);
}

}  // namespace

// Runs exactly three iterations; Google Benchmark names the result "EncodeProducts/iterations:3",
// which is the key main looks up.
BENCHMARK(EncodeProducts)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before populate, because gDayStart is computed from the local day in this zone.
    Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    QTemporaryDir dir;
    gDir = &dir;
    populate();
    registerInterleaved("StorePutProduct", StorePutProduct, "RawPutProduct", RawPutProduct, benchmark::kMicrosecond);
    registerInterleaved("StoreLookupBarcode", StoreLookupBarcode, "RawLookupBarcode", RawLookupBarcode, benchmark::kMicrosecond);
    registerInterleaved("StoreDaySales", StoreDaySales, "RawDaySales", RawDaySales, benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Combined with &= so all three ratios are reported even after one has failed; any ratio over
    // 1.5 makes the exit code 1.
    bool ok = reporter.reportRatio("store put/raw", "StorePutProduct", "RawPutProduct", 1.5);
    ok &= reporter.reportRatio("store barcode lookup/raw", "StoreLookupBarcode", "RawLookupBarcode", 1.5);
    ok &= reporter.reportRatio("store day range/raw", "StoreDaySales", "RawDaySales", 1.5);
    const auto enc = reporter.times.find("EncodeProducts/iterations:3");
    if (enc != reporter.times.end())
        std::printf("encode %d products to wire JSON: %.1f ms\n", kProducts, enc->second / 1e6);
    // Both connections close here, before dir goes out of scope and deletes the file.
    sqlite3_close_v2(gRaw);
    gStore.reset();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
