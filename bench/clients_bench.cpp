// The clients page on a store of 10,000 clients and 200,000 sales: opening a client's purchase
// history through the page's services, beside one raw indexed SQLite query reading the same rows
// into the same records; and one search keystroke over the 10,000 clients through the page's
// search rule, beside a plain loop doing the same match.
#include "bench_report.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/secret_protector.h"
#include "models/store.h"
#include "screens/clients/clients_model.h"
#include "screens/clients/clients_services.h"
#include "screens/directory/directory_rules.h"
#include "services/database_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Products are not involved here: the clients get indices 0 to 9,999, and each sale is tied to one
// of them or to none.
constexpr int kClients = 10000;
constexpr int kSales = 200000;
// One minute in microseconds. Clients and sales are dated one minute apart from `start`.
constexpr qint64 kMinute = qint64(60) * 1000000;

std::vector<Cliente> gClients;   // as the page holds them after its load
std::vector<QString> gRifs;      // the tax ids whose history is opened, in turn
sqlite3* gRaw = nullptr;

// Tax id from index. For example, i = 3 gives 10,000,000 + 111, so "V10000111"; i = 0 gives
// "V10000000", the key check binds in the query plan.
QString rifOf(int i) { return QStringLiteral("V%1").arg(10000000 + i * 37); }

void populate()
{
    QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
    Store& store = DatabaseService::instance().store();
    // Sale i falls i minutes after `start`, so the last one, i = 199,999, is dated one minute
    // before now.
    const qint64 start = Timestamp::now().micros() - qint64(kSales) * kMinute;
    store.writeTxn([&] {
        auto clients = store.clientes();
        for (int i = 0; i < kClients; ++i) {
            Cliente c;
            c.id = QStringLiteral("cliente-%1").arg(i, 6, 10, QLatin1Char('0'));
            c.cedulaRif = rifOf(i);
            c.nombre = QStringLiteral("Cliente Número %1 Pérez").arg(i);
            // Half the clients, the even ones, get a phone; the rest keep none.
            if (i % 2 == 0)
                c.telefono = QStringLiteral("0412%1").arg(i, 7, 10, QLatin1Char('0'));
            c.fechaRegistro = Timestamp(start + qint64(i) * kMinute);
            clients.put(c);
        }
        auto sales = store.ventas();
        for (int i = 0; i < kSales; ++i) {
            Venta v;
            v.id = QStringLiteral("venta-%1").arg(i, 8, 10, QLatin1Char('0'));
            v.fechaVenta = Timestamp(start + qint64(i) * kMinute);
            v.totalDolar = 1.0 + i % 97;
            v.tasaBcvUsada = 36.0 + i % 25;
            if (i % 2 == 0)
                v.pagoEfectivoDolar = v.totalDolar;
            else
                v.pagoMobileBs = v.totalDolar * v.tasaBcvUsada;
            // One sale in five stays unsynchronised.
            v.sincronizado = i % 5 != 0;
            v.nroFactura = i + 1;
            // One sale in ten is anonymous; the rest spread over every client (about 18 each).
            if (i % 10 != 0) {
                // Client = (i × 7919) mod 10,000. For example, i = 3 gives 23,757, so client
                // 3,757.
                const int client = int((qint64(i) * 7919) % kClients);
                v.buyerName = QStringLiteral("Cliente Número %1 Pérez").arg(client);
                v.buyerRif = rifOf(client);
            }
            v.itemsJson = QStringLiteral(R"([{"nombre":"Harina PAN","codigoBarras":"7591","precioDolar":1.5,"cantidad":2}])");
            sales.put(v);
        }
    });
}

std::vector<Venta> historyThroughPage(const QString& rif) { return ClientsServices::real().getVentasByClienteRif(rif); }

// SQL NULL becomes nullopt, so an absent value stays distinct from empty text.
std::optional<QString> optionalText(sqlite3_stmt* st, int col)
{
    if (sqlite3_column_type(st, col) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
}

// historyRaw reads these columns by position, in this order. Rows come newest first, and check
// compares them row by row in that order.
constexpr const char* kRawSql =
    "SELECT store_id, revision, id, total_dolar, fecha_venta, sincronizado, pago_efectivo_dolar, pago_mobile_bs,"
    " vuelto_bs, tasa_bcv_usada, buyer_name, buyer_rif, nro_factura, items_json, es_fiado, fiado_saldado,"
    " buyer_phone, fecha_saldo FROM ventas WHERE buyer_rif = ? ORDER BY fecha_venta DESC";

// The same rows by one prepared statement on the index, read into the same records by hand.
std::vector<Venta> historyRaw(sqlite3_stmt* st, const QString& rif)
{
    const QByteArray key = rif.toUtf8();
    // SQLITE_STATIC does not copy the bytes, so `key` must outlive every step. It lives until
    // return, after the reset and the clear below.
    sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_STATIC);
    std::vector<Venta> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Venta v;
        v.storeId = sqlite3_column_int64(st, 0);
        v.storeRevision = sqlite3_column_int64(st, 1);
        v.id = optionalText(st, 2).value_or(QString());
        v.totalDolar = sqlite3_column_double(st, 3);
        v.fechaVenta = Timestamp(sqlite3_column_int64(st, 4));
        v.sincronizado = sqlite3_column_int64(st, 5) != 0;
        v.pagoEfectivoDolar = sqlite3_column_double(st, 6);
        v.pagoMobileBs = sqlite3_column_double(st, 7);
        v.vueltoBs = sqlite3_column_double(st, 8);
        v.tasaBcvUsada = sqlite3_column_double(st, 9);
        v.buyerName = optionalText(st, 10);
        v.buyerRif = optionalText(st, 11);
        if (sqlite3_column_type(st, 12) != SQLITE_NULL)
            v.nroFactura = sqlite3_column_int64(st, 12);
        v.itemsJson = optionalText(st, 13);
        v.esFiado = sqlite3_column_int64(st, 14) != 0;
        v.fiadoSaldado = sqlite3_column_int64(st, 15) != 0;
        v.buyerPhone = optionalText(st, 16);
        if (sqlite3_column_type(st, 17) != SQLITE_NULL)
            v.fechaSaldo = Timestamp(sqlite3_column_int64(st, 17));
        out.push_back(std::move(v));
    }
    sqlite3_reset(st);
    // Drops the pointer to `key` before `key` goes out of scope.
    sqlite3_clear_bindings(st);
    return out;
}

void OpenHistory(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state) {
        // Cycles through gRifs, which holds 104 tax ids (indices 0, 97, …, 9,991), so the rounds
        // keep opening different clients.
        std::vector<Venta> ventas = historyThroughPage(gRifs[next++ % gRifs.size()]);
        benchmark::DoNotOptimize(ventas.data());
    }
}

void RawHistory(benchmark::State& state)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(gRaw, kRawSql, -1, &st, nullptr) != SQLITE_OK) {
        // The run is marked errored, and CollectingReporter skips errored runs, so that round
        // gives no sample.
        state.SkipWithError(sqlite3_errmsg(gRaw));
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        std::vector<Venta> ventas = historyRaw(st, gRifs[next++ % gRifs.size()]);
        benchmark::DoNotOptimize(ventas.data());
    }
    sqlite3_finalize(st);
}

// The field's successive texts as "cliente número 12" is typed; each round goes through them in turn.
const std::vector<QString>& keystrokes()
{
    // Built once, on the first call, and shared by both search sides and check.
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        const QString full = QStringLiteral("Cliente Número 12");
        // Every prefix of the 17-character text, "C", "Cl", and so on up to the full text, then
        // two more texts: 19 in all.
        for (qsizetype n = 1; n <= full.size(); ++n)
            t.push_back(full.left(n));
        t.push_back(QStringLiteral("v1000"));
        t.push_back(QStringLiteral("pérez 99"));
        return t;
    }();
    return texts;
}

// One keystroke as the page applies it: the query rule, then the list filter.
void SearchKeystroke(benchmark::State& state)
{
    const std::vector<QString>& texts = keystrokes();
    Directory::AppliedQuery applied;
    size_t next = 0;
    for (auto _ : state) {
        // The list is filtered only when apply returns true.
        if (applied.apply(texts[next++ % texts.size()])) {
            std::vector<size_t> shown = Clients::filter(gClients, applied.last());
            benchmark::DoNotOptimize(shown.data());
        }
    }
}

// The same match in one plain loop: lower-case and trim the text, compare with the last query,
// then keep the clients whose lower-cased name or tax id contains it.
void PlainLoop(benchmark::State& state)
{
    const std::vector<QString>& texts = keystrokes();
    QString last;
    size_t next = 0;
    for (auto _ : state) {
        QString query = texts[next++ % texts.size()].toLower().trimmed();
        // An unchanged query skips the filter. For example, "Cliente " trims to "cliente", the
        // same as the text before it, so that keystroke filters nothing; "Cliente Número " does
        // the same.
        if (query == last)
            continue;
        last = query;
        std::vector<size_t> shown;
        shown.reserve(gClients.size());
        for (size_t i = 0; i < gClients.size(); ++i)
            if (query.isEmpty() || gClients[i].nombre.toLower().contains(query) || gClients[i].cedulaRif.toLower().contains(query))
                shown.push_back(i);
        benchmark::DoNotOptimize(shown.data());
    }
}

// Both sides give the same rows, the raw query uses the index, and both searches agree.
bool check()
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(gRaw, kRawSql, -1, &st, nullptr);
    size_t rows = 0;
    bool same = true;
    for (const QString& rif : gRifs) {
        const std::vector<Venta> a = historyThroughPage(rif);
        const std::vector<Venta> b = historyRaw(st, rif);
        // Sizes are compared first, then the id, store id and date of each row in order; the first
        // difference stops the row loop.
        same &= a.size() == b.size();
        for (size_t i = 0; same && i < a.size(); ++i)
            same = a[i].id == b[i].id && a[i].storeId == b[i].storeId && a[i].fechaVenta.micros() == b[i].fechaVenta.micros();
        rows += a.size();
    }
    sqlite3_finalize(st);

    std::string plan;
    const std::string explain = std::string("EXPLAIN QUERY PLAN ") + kRawSql;
    sqlite3_prepare_v2(gRaw, explain.c_str(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "V10000000", -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW)
        plan += std::string(plan.empty() ? "" : "; ") + reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    // The raw side counts as indexed only when the plan names ventas_buyer_rif.
    const bool indexed = plan.find("ventas_buyer_rif") != std::string::npos;

    bool searchSame = true;
    size_t matched = 0;
    for (const QString& text : keystrokes()) {
        const QString q = Directory::normalizeQuery(text);
        const std::vector<size_t> a = Clients::filter(gClients, q);
        std::vector<size_t> b;
        for (size_t i = 0; i < gClients.size(); ++i)
            if (q.isEmpty() || gClients[i].nombre.toLower().contains(q) || gClients[i].cedulaRif.toLower().contains(q))
                b.push_back(i);
        // Vector equality requires the same client indices in the same order.
        searchSame &= a == b;
        matched += a.size();
    }
    std::printf("history: %zu clients opened, %zu rows, raw query %s; plan: %s\n", gRifs.size(), rows, same ? "agrees" : "DISAGREES",
                plan.c_str());
    std::printf("search: %zu clients, %zu keystrokes, %zu rows shown in all, plain loop %s\n", gClients.size(), keystrokes().size(),
                matched, searchSame ? "agrees" : "DISAGREES");
    std::fflush(stdout);
    // Every condition must hold, and at least one history row must exist, so an empty store does
    // not pass.
    return same && indexed && searchSame && rows > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    populate();

    // Loaded once through the page's services before any timing, so the search benchmarks filter
    // what the page would hold.
    gClients = ClientsServices::real().getAllClientes();
    for (int i = 0; i < kClients; i += 97)
        gRifs.push_back(rifOf(i));
    // A read-only second connection on the service's file, used by check and by RawHistory.
    sqlite3_open_v2(DatabaseService::instance().store().filePath().toUtf8().constData(), &gRaw, SQLITE_OPEN_READONLY, nullptr);
    // check runs before the benchmarks. A failed check still lets them run, but makes the exit
    // status 1.
    bool ok = check();

    registerInterleaved("OpenHistory", OpenHistory, "RawHistory", RawHistory, benchmark::kMicrosecond);
    registerInterleaved("SearchKeystroke", SearchKeystroke, "PlainLoop", PlainLoop, benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each target needs at least 5 paired rounds, with both the wall and the CPU median ratio at
    // most 1.5. `&=` still prints the second line after a miss.
    ok &= reporter.reportRatio("client history 200000 sales/raw indexed query", "OpenHistory", "RawHistory", 1.5);
    ok &= reporter.reportRatio("client search keystroke 10000 clients/plain loop", "SearchKeystroke", "PlainLoop", 1.5);
    sqlite3_close_v2(gRaw);
    DatabaseService::resetForTest();
    benchmark::Shutdown();
    // The exit status is 0 only when check passed and both targets were met.
    return ok ? 0 : 1;
}
