// Credit sales: 20,000 sales of 2,000 customers grouped into debtor profiles and filtered, beside
// a plain loop over the same rows; and one payment spread over 50 sales and stored in one
// transaction, beside the same rows written by one raw SQLite transaction.
#include "bench_report.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/secret_protector.h"
#include "screens/fiados/fiados_model.h"
#include "services/database_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Each sale i goes to customer i % kCustomers, so each of the 2,000 customers gets 10 of the
// 20,000 sales.
constexpr int kSales = 20000;
constexpr int kCustomers = 2000;
constexpr int kPaymentSales = 50;

// Built once in main before any benchmark runs; both grouping benchmarks read it and never change
// it.
std::vector<Venta> gFiados;
// Copied from the rows after putAll stores them, so RawPayment can match each row by its storeId.
std::vector<Venta> gPending;  // the 50 stored sales one payment reaches
// A second connection to the file that DatabaseService opened. RawPayment writes through it
// without going through the store.
sqlite3* gRaw = nullptr;

// Every field comes from i alone, so two calls with the same i and customer give the same sale.
// For example, i = 15: not settled (15 % 4 = 3), total 17.5, 1.0 paid in cash, and 36.5 Bs paid by
// mobile, which is 1 USD at rate 36.5. Sales are one minute apart (60,000,000 µs).
Venta creditSale(int i, int customer)
{
    Venta v;
    v.id = QStringLiteral("fiado-%1").arg(i);
    v.esFiado = true;
    v.fiadoSaldado = i % 4 == 0;
    v.totalDolar = 2.5 + i % 17;
    v.pagoEfectivoDolar = i % 3 == 0 ? 1.0 : 0.0;
    v.pagoMobileBs = i % 5 == 0 ? 36.5 : 0.0;
    v.tasaBcvUsada = 36.5;
    v.fechaVenta = Timestamp(1741000000000000 + qint64(i) * 60000000);
    v.buyerName = QStringLiteral("Cliente %1").arg(customer);
    // Every third customer has no phone and is known by name; some phones carry blanks.
    if (customer % 3 != 0)
        v.buyerPhone = (customer % 7 == 0 ? QStringLiteral(" 0412%1 ") : QStringLiteral("0412%1")).arg(customer, 7, 10, QLatin1Char('0'));
    // RawPayment dereferences nroFactura, buyerName, itemsJson and buyerPhone, so each stored sale
    // must carry them.
    v.nroFactura = i + 1;
    v.itemsJson = QStringLiteral(R"([{"nombre":"Harina","codigoBarras":"1","precioDolar":2.5,"cantidad":1}])");
    return v;
}

// Filters the built profiles for "cliente 1" among active debtors. Both the indices and the total
// go to DoNotOptimize, so neither the build nor the filter can be dropped.
void GroupAndFilter(benchmark::State& state)
{
    for (auto _ : state) {
        Fiados::FiadosSummary summary = Fiados::buildProfiles(gFiados);
        std::vector<size_t> shown = Fiados::filterProfiles(summary.profiles, QStringLiteral("cliente 1"), Fiados::StatusFilter::Active);
        benchmark::DoNotOptimize(shown.data());
        benchmark::DoNotOptimize(summary.totalDeudaUsd);
    }
}

// The same rows in one plain loop: key, sums and the pending sales by hand, then the same sort
// and filter.
void PlainLoop(benchmark::State& state)
{
    // Here telefono holds the grouping key, which is the trimmed phone or "name_" plus the name.
    // The filter below matches the query against it.
    struct Group {
        QString nombre, telefono;
        std::vector<Venta> pending;
        double deuda = 0, saldado = 0;
    };
    for (auto _ : state) {
        std::unordered_map<QString, size_t> index;
        std::vector<Group> groups;
        double totalDeuda = 0;
        for (const Venta& v : gFiados) {
            // Trimming makes " 04120000014 " and "04120000014" the same key. Customers with
            // customer % 3 == 0 have no phone, so they fall back to the name key.
            QString key = v.buyerPhone ? v.buyerPhone->trimmed() : QString();
            if (key.isEmpty())
                key = QStringLiteral("name_") + (v.buyerName ? v.buyerName->trimmed() : QStringLiteral("Sin Nombre"));
            // The map stores each key's position in groups. Only the first sale of a key appends a
            // group, and it takes its nombre from that sale.
            auto [it, added] = index.try_emplace(key, groups.size());
            if (added)
                groups.push_back({v.buyerName.value_or(QStringLiteral("Consumidor")), key, {}, 0, 0});
            Group& g = groups[it->second];
            if (v.fiadoSaldado) {
                g.saldado += v.totalDolar;
            } else {
                // The debt is what is left after cash and mobile (converted at the sale's own
                // rate), clamped at zero. For i = 15: 17.5 − 1.0 − 36.5/36.5 = 15.5.
                g.deuda += std::max(0.0, v.totalDolar - v.pagoEfectivoDolar - v.pagoMobileBs / v.tasaBcvUsada);
                g.pending.push_back(v);
            }
        }
        for (const Group& g : groups)
            totalDeuda += g.deuda;
        // Largest debt first. stable_sort keeps equal debts in first-seen order, and the indices
        // in shown refer to this sorted order.
        std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.deuda > b.deuda; });
        const QString query = QStringLiteral("cliente 1");
        std::vector<size_t> shown;
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].deuda > 0.005 && (groups[i].nombre.toLower().contains(query) || groups[i].telefono.contains(query)))
                shown.push_back(i);
        benchmark::DoNotOptimize(shown.data());
        benchmark::DoNotOptimize(totalDeuda);
    }
}

// Each round pays a slightly different amount, so every row really changes.
double amountFor(int i) { return 3.0 * kPaymentSales - 1.0 - (i % 10) * 0.01; }

// The payment is planned over the same gPending every round. Only the sales the plan reports as
// changed are saved.
void StorePayment(benchmark::State& state)
{
    // Static, so the amount keeps cycling across the interleaved rounds of this benchmark instead
    // of restarting at zero.
    static int round = 0;
    for (auto _ : state) {
        Fiados::AbonoPlan plan = Fiados::distributeAbono(gPending, amountFor(round++), Timestamp::now());
        DatabaseService::instance().saveVentas(plan.changed);
    }
    QCoreApplication::processEvents();  // the scheduled pushes (no hook: nothing sent)
}

void RawPayment(benchmark::State& state)
{
    sqlite3_stmt* up = nullptr;
    // Prepared once per run and reset after each row. The 15 parameters rewrite every column, and
    // the row is matched by store_id.
    sqlite3_prepare_v2(gRaw,
                       "UPDATE ventas SET revision = ?, id = ?, total_dolar = ?, fecha_venta = ?, sincronizado = 0,"
                       " pago_efectivo_dolar = ?, pago_mobile_bs = ?, vuelto_bs = ?, tasa_bcv_usada = ?, buyer_name = ?,"
                       " buyer_rif = NULL, nro_factura = ?, items_json = ?, es_fiado = 1, fiado_saldado = ?, buyer_phone = ?,"
                       " fecha_saldo = ? WHERE store_id = ?",
                       -1, &up, nullptr);
    static int round = 0;
    // Static and incremented per row, so each update writes a revision higher than any earlier
    // round's.
    static qint64 revision = 1 << 30;
    for (auto _ : state) {
        double remainder = amountFor(round++);
        const qint64 now = Timestamp::now().micros();
        // BEGIN IMMEDIATE takes the write lock up front. All 50 updates then share one COMMIT.
        sqlite3_exec(gRaw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bool ok = true;
        for (const Venta& v : gPending) {
            // gPending is never written here, so each round starts again from the same unpaid
            // rows. Only cash is subtracted because the stored sales carry no mobile payment.
            const double owed = v.totalDolar - v.pagoEfectivoDolar;
            // The payment is spread greedily in gPending order. Each sale takes as much of what
            // remains as it owes.
            const double taken = std::min(remainder, owed);
            remainder -= taken;
            const QByteArray id = v.id.toUtf8(), name = v.buyerName->toUtf8(), items = v.itemsJson->toUtf8(), phone = v.buyerPhone->toUtf8();
            sqlite3_bind_int64(up, 1, ++revision);
            sqlite3_bind_text(up, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(up, 3, v.totalDolar);
            sqlite3_bind_int64(up, 4, v.fechaVenta.micros());
            sqlite3_bind_double(up, 5, v.pagoEfectivoDolar + taken);
            sqlite3_bind_double(up, 6, v.pagoMobileBs);
            sqlite3_bind_double(up, 7, v.vueltoBs);
            sqlite3_bind_double(up, 8, v.tasaBcvUsada);
            sqlite3_bind_text(up, 9, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(up, 10, *v.nroFactura);
            sqlite3_bind_text(up, 11, items.constData(), int(items.size()), SQLITE_TRANSIENT);
            // The same 0.005 tolerance the plain grouping loop uses for a debt that still counts.
            const bool settled = owed - taken <= 0.005;
            sqlite3_bind_int64(up, 12, settled ? 1 : 0);
            sqlite3_bind_text(up, 13, phone.constData(), int(phone.size()), SQLITE_TRANSIENT);
            // The settlement time is written only for settled rows. Otherwise the column is set to
            // NULL.
            if (settled)
                sqlite3_bind_int64(up, 14, now);
            else
                sqlite3_bind_null(up, 14);
            sqlite3_bind_int64(up, 15, *v.storeId);
            // Failures are collected across the rows. The transaction still commits, and the
            // benchmark then stops with SQLite's last error message.
            ok &= sqlite3_step(up) == SQLITE_DONE;
            sqlite3_reset(up);
        }
        sqlite3_exec(gRaw, "COMMIT", nullptr, nullptr, nullptr);
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(gRaw));
            break;
        }
    }
    sqlite3_finalize(up);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A fixed time zone and a temporary support folder keep the database and the timestamps away
    // from the user's own setup.
    Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());

    gFiados.reserve(kSales);
    // The 20,000 in-memory sales used by both grouping benchmarks. They are never stored.
    for (int i = 0; i < kSales; ++i)
        gFiados.push_back(creditSale(i, i % kCustomers));

    QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
    Store& store = DatabaseService::instance().store();
    std::vector<Venta> stored;
    for (int i = 0; i < kPaymentSales; ++i) {
        // All 50 stored sales belong to customer 1 and are reset to 3.0 unpaid, so 150.00 is owed
        // in all.
        Venta v = creditSale(i, 1);
        v.fiadoSaldado = false;
        v.totalDolar = 3.0;
        v.pagoEfectivoDolar = 0;
        v.pagoMobileBs = 0;
        stored.push_back(v);
    }
    store.ventas().putAll(stored);
    gPending = stored;
    sqlite3_open_v2(store.filePath().toUtf8().constData(), &gRaw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(gRaw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);

    // Each pair runs in alternating rounds, and the reporter compares the medians of the two
    // sides.
    registerInterleaved("GroupAndFilter", GroupAndFilter, "PlainLoop", PlainLoop, benchmark::kMillisecond);
    registerInterleaved("StorePayment", StorePayment, "RawPayment", RawPayment, benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each ratio must stay within 1.5. Any failure turns the exit code to 1.
    bool ok = reporter.reportRatio("credit group+filter 20000 sales/plain loop", "GroupAndFilter", "PlainLoop", 1.5);
    ok &= reporter.reportRatio("credit payment over 50 sales/raw transaction", "StorePayment", "RawPayment", 1.5);
    // The raw connection is closed before the database service is torn down.
    sqlite3_close_v2(gRaw);
    DatabaseService::resetForTest();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
