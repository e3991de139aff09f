// The reports page on a store of 200,000 sales over two years (2,000 of them today): a year's
// range read through the page's services, filtered, with its key figures and list model, beside
// one raw SQLite read of the same rows into the same records; the widgets the page keeps per
// listed sale; and the closing report of the 2,000-sale day (summary, record and document)
// beside raw libharu writing the same strings at fixed positions.
#include "bench_report.h"
#include "raw_roll_pdf.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/money.h"
#include "core/preferences.h"
#include "core/secret_protector.h"
#include "models/store.h"
#include "screens/reports/closing_rules.h"
#include "screens/reports/reports_lists.h"
#include "screens/reports/reports_rules.h"
#include "screens/reports/reports_screen.h"
#include "screens/reports/reports_services.h"
#include "services/database_service.h"
#include "services/pdf_invoice_service.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Timestamps are microseconds, so kSecond is one second and kDay one day.
constexpr int kSales = 200000;
constexpr int kToday = 2000;
constexpr qint64 kSecond = 1000000;
constexpr qint64 kDay = 86400 * kSecond;

// rawRange reads these ranges as fecha_venta >= from and < before.
Reports::DayRange gYear;
Reports::DayRange gToday;
Timestamp gNow;
std::vector<Venta> gDay;  // the day's sales as the closing dialog reads them
// Read-only connection opened by main on the store's own file, used by the raw side and check().
sqlite3* gRaw = nullptr;
std::vector<std::pair<bool, QByteArray>> gStrings;  // bold?, WinAnsi text: what the report prints

// Writes all 200,000 sales in one write transaction: 198,000 spread evenly over the 730 days
// before today, then 2,000 today every 30 seconds from midnight.
void populate()
{
    QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
    Store& store = DatabaseService::instance().store();
    const QDate today = gNow.localDate();
    gToday = Reports::todayRange(gNow);
    const qint64 older = kSales - kToday;
    const qint64 first = Timestamp::startOfLocalDay(today.addDays(-730)).micros();
    // 730 days are 63,072,000 s, so with 198,000 older sales step is about 318.5 s and the last
    // older sale falls just before today's start.
    const qint64 step = (gToday.from.micros() - first) / older;
    store.writeTxn([&] {
        auto sales = store.ventas();
        for (int i = 0; i < kSales; ++i) {
            Venta v;
            v.id = QStringLiteral("venta-%1").arg(i, 8, 10, QLatin1Char('0'));
            // Today's sales run from midnight to 16:39:30 (1,999 × 30 s), all before the 21:04 now
            // set in main.
            v.fechaVenta = i < older ? Timestamp(first + i * step) : Timestamp(gToday.from.micros() + (i - older) * 30 * kSecond);
            v.totalDolar = 1.0 + i % 97;
            v.tasaBcvUsada = 36.0 + i % 25;
            // Even sales pay cash one dollar over the total and get that dollar back in Bs at the
            // sale's rate; odd sales pay the total in Bs by mobile payment.
            if (i % 2 == 0)
                v.pagoEfectivoDolar = v.totalDolar + 1;
            else
                v.pagoMobileBs = v.totalDolar * v.tasaBcvUsada;
            v.vueltoBs = i % 2 == 0 ? v.tasaBcvUsada : 0;
            // Every fifth sale is unsynced, every fiftieth has no invoice number and every tenth
            // no buyer, so filters and figures meet empty fields.
            v.sincronizado = i % 5 != 0;
            if (i % 50 != 0)
                v.nroFactura = i + 1;
            if (i % 10 != 0) {
                v.buyerName = QStringLiteral("Cliente Número %1 Pérez").arg(i % 3000);
                v.buyerRif = QStringLiteral("V%1").arg(10000000 + i % 3000);
            }
            v.itemsJson = QStringLiteral(R"([{"nombre":"Harina PAN","codigoBarras":"7591","precioDolar":1.5,"cantidad":2}])");
            sales.put(v);
        }
    });
    // The year before today, as a custom range of days.
    gYear = Reports::dayRange(today.addDays(-365), today.addDays(-1));
}

// What the page does with a range: read it, filter, sum, and hand the rows to the list model,
// which is then asked for a screenful of rows.
double pageRange(SalesListModel& model)
{
    // Reads through the same service the page uses, filters, computes key figures, then selects
    // the first row, or none when the range is empty.
    std::vector<Venta> ventas = ReportsServices::real().loadVentas(gYear.from, gYear.before);
    std::vector<Venta> inRange = Reports::filterVentas(std::move(ventas), gYear);
    const Reports::Kpis k = Reports::kpis(inRange);
    model.setSelectedId(inRange.empty() ? std::nullopt : std::optional<QString>(inRange.front().id));
    model.setVentas(std::move(inRange));
    double shown = 0;
    // At most 12 rows, about a screenful, are rendered to text so the model's display path is in
    // the measure.
    for (int r = 0; r < std::min(12, model.rowCount()); ++r)
        shown += model.data(model.index(r), Qt::DisplayRole).toString().size();
    // Returning the sum ties DoNotOptimize to both the figures and the rendered rows.
    return k.totalUsd + shown;
}

void YearThroughPage(benchmark::State& state)
{
    // One model for all iterations, so each setVentas replaces the previous rows.
    SalesListModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(pageRange(model));
}

// Column order must match the indexes read in rawRange, and the descending order must match the
// page's list, which check() compares row by row.
constexpr const char* kRawSql =
    "SELECT store_id, revision, id, total_dolar, fecha_venta, sincronizado, pago_efectivo_dolar, pago_mobile_bs,"
    " vuelto_bs, tasa_bcv_usada, buyer_name, buyer_rif, nro_factura, items_json, es_fiado, fiado_saldado,"
    " buyer_phone, fecha_saldo FROM ventas WHERE fecha_venta >= ? AND fecha_venta < ? ORDER BY fecha_venta DESC, store_id DESC";

// NULL becomes nullopt; otherwise the text is read with its byte length.
std::optional<QString> optionalText(sqlite3_stmt* st, int col)
{
    if (sqlite3_column_type(st, col) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
}

// The same rows by one prepared statement on the date index, read into the same records by hand.
std::vector<Venta> rawRange(sqlite3_stmt* st, const Reports::DayRange& range)
{
    sqlite3_bind_int64(st, 1, range.from.micros());
    sqlite3_bind_int64(st, 2, range.before.micros());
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
    // Reset readies the statement for the next call, which rebinds both parameters.
    sqlite3_reset(st);
    return out;
}

void RawYearRead(benchmark::State& state)
{
    sqlite3_stmt* st = nullptr;
    // Preparing once outside the loop keeps SQL compilation out of the timed part; a failed
    // prepare skips the benchmark with SQLite's message.
    if (sqlite3_prepare_v2(gRaw, kRawSql, -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(gRaw));
        return;
    }
    for (auto _ : state) {
        std::vector<Venta> ventas = rawRange(st, gYear);
        benchmark::DoNotOptimize(ventas.data());
    }
    sqlite3_finalize(st);
}

// The closing of the day: summary over its 2,000 sales, the record, the report document.
QByteArray closingDocument()
{
    // The same cash counts, note and time each time, so every iteration builds the same document.
    const Closing::Summary s = Closing::summarize(gDay, gNow);
    const CierreCaja c = Closing::makeCierre(s, QStringLiteral("1000.50"), QStringLiteral("25000"), QStringLiteral("Sin novedad"), gNow);
    return PdfInvoiceService::buildCierreCaja(c);
}

void ClosingDocument(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray pdf = closingDocument();
        benchmark::DoNotOptimize(pdf.data());
    }
}

void prepareStrings()
{
    const Closing::Summary s = Closing::summarize(gDay, gNow);
    const CierreCaja c = Closing::makeCierre(s, QStringLiteral("1000.50"), QStringLiteral("25000"), QStringLiteral("Sin novedad"), gNow);
    // Each line keeps its bold flag and is converted to WinAnsi bytes, the encoding of the raw
    // page's Helvetica fonts.
    const auto add = [](bool bold, const QString& text) { gStrings.emplace_back(bold, toWinAnsi(text)); };
    add(true, QStringLiteral("BODEGA ONDAVIA"));
    add(true, QStringLiteral("CONTRIBUYENTE ORDINARIO"));
    add(false, QStringLiteral("RIF: J-12345678-9"));
    add(false, QStringLiteral("Av. Principal de Muestra, Local 1, Caracas, Distrito Capital"));
    add(false, QStringLiteral("TEL: 0412-1234567"));
    add(true, QStringLiteral("REPORTE DE CIERRE DE CAJA"));
    add(true, QStringLiteral("CONTROL Z-REPORT"));
    add(false, QStringLiteral("FECHA CIERRE: 16/12/2026 21:04"));
    add(false, QStringLiteral("FACTURA INICIAL: ") + Format::invoiceNumber(c.facturaInicial));
    add(false, QStringLiteral("FACTURA FINAL: ") + Format::invoiceNumber(c.facturaFinal));
    add(true, QStringLiteral("RESUMEN DE VENTAS:"));
    for (const QString& t : {QStringLiteral("TOTAL VENDIDO:"), formatUsd(c.totalVendidoUsd), QStringLiteral("FONDOS Y VUELTOS DE CAJA:"),
                             QStringLiteral("  Vuelto Bs Entregado:"), formatBs(c.totalVueltoBs), QStringLiteral("CONCILIACION DE CAJA:"),
                             QStringLiteral("EFECTIVO USD:"), QStringLiteral("  Esperado:"), formatUsd(c.esperadoEfectivoUsd),
                             QStringLiteral("  Contado Real:"), formatUsd(c.realEfectivoUsd), QStringLiteral("  Diferencia USD:"),
                             Format::signedUsd(c.realEfectivoUsd - c.esperadoEfectivoUsd), QStringLiteral("PAGO MOVIL BS (BANCO):"),
                             QStringLiteral("  Esperado en Banco:"), formatBs(c.esperadoPagoMovilBs), QStringLiteral("  Ingresado Real:"),
                             formatBs(c.realPagoMovilBs), QStringLiteral("  Diferencia Banco:"),
                             Format::signedBs(c.realPagoMovilBs - c.esperadoPagoMovilBs), QStringLiteral("OBSERVACIONES:"),
                             QStringLiteral("Sin novedad"), QStringLiteral("FIRMA CAJERO"), QStringLiteral("FIRMA SUPERVISOR"),
                             QStringLiteral("COMPROBANTE DE ARQUEO INTERNO"), QStringLiteral("VORARU ZE - VEDOVUVIZI")})
        add(false, t);
}

// The same strings at fixed positions on one libharu page, without layout or measuring.
void RawLibharuClosing(benchmark::State& state)
{
    // 12 points per line plus 40: with 37 lines the page is 484 points tall, the first baseline 20
    // below the top at 464 and the last at 32.
    const double height = 12.0 * double(gStrings.size()) + 40;
    for (auto _ : state) {
        QByteArray pdf = rawRollPdf(gStrings, height, 20, 7.0f);
        benchmark::DoNotOptimize(pdf.data());
    }
}

// Both sides give the same rows and the raw query walks the date index; the page keeps no
// widget per listed sale.
bool check()
{
    SalesListModel model;
    // Fills the model with the year's rows along the page's path.
    pageRange(model);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(gRaw, kRawSql, -1, &st, nullptr);
    const std::vector<Venta> raw = rawRange(st, gYear);
    sqlite3_finalize(st);
    // The reads agree only with the same row count and the same id and store id at each position.
    bool same = raw.size() == model.ventas().size();
    for (size_t i = 0; same && i < raw.size(); ++i)
        same = raw[i].id == model.ventas()[i].id && raw[i].storeId == model.ventas()[i].storeId;

    std::string plan;
    // Column 3 of each EXPLAIN QUERY PLAN row is its detail text; rows are joined with "; ".
    const std::string explain = std::string("EXPLAIN QUERY PLAN ") + kRawSql;
    sqlite3_prepare_v2(gRaw, explain.c_str(), -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, gYear.from.micros());
    sqlite3_bind_int64(st, 2, gYear.before.micros());
    while (sqlite3_step(st) == SQLITE_ROW)
        plan += std::string(plan.empty() ? "" : "; ") + reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    // The raw query counts as indexed when the plan names the ventas_fecha_venta index.
    const bool indexed = plan.find("ventas_fecha_venta") != std::string::npos;
    std::printf("year range: %zu rows, raw read %s; plan: %s\n", raw.size(), same ? "agrees" : "DISAGREES", plan.c_str());

    // The page itself: today's 2,000 sales, then the year's rows; the widget count must not move.
    AppTheme::apply(*qApp);
    // The page opens on today's sales, so todayRows is expected to be 2,000.
    ReportsScreen page(ReportsServices::real(), nullptr);
    page.resize(1366, 768);
    const size_t todayRows = page.filteredVentas().size();
    const qsizetype before = page.findChildren<QWidget*>().size();
    QElapsedTimer t;
    t.start();
    // Switching to the year is timed once here, outside the benchmarks.
    page.showRange(gYear);
    const double showMs = t.nsecsElapsed() / 1e6;
    const size_t yearRows = page.filteredVentas().size();
    const qsizetype after = page.findChildren<QWidget*>().size();
    // Widgets added per extra listed row; with an unchanged widget count this is 0.
    const double perSale = double(after - before) / double(yearRows - todayRows);
    std::printf("page: %zu rows today, %zu rows for the year (shown in %.1f ms, one run), %lld widgets before, %lld after\n", todayRows,
                yearRows, showMs, qlonglong(before), qlonglong(after));
    Spread widgets;
    widgets.median = widgets.low = widgets.high = perSale;
    widgets.count = 1;
    // The target is 0 and passes only when the widget count did not change.
    const bool none = reportTarget("widgets per listed sale", widgets, 0.0, "", after == before);

    const Closing::Summary s = Closing::summarize(gDay, gNow);
    std::printf("closing day: %zu sales read, %lld counted, invoices %lld-%lld\n", gDay.size(), qlonglong(s.ventas),
                qlonglong(s.facturaInicial), qlonglong(s.facturaFinal));
    std::fflush(stdout);
    // All must hold: same rows, index used, no new widgets, and both the page and the closing
    // summary count exactly 2,000 sales today.
    return same && indexed && none && todayRows == size_t(kToday) && s.ventas == kToday;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A fixed time zone makes local days, and so the ranges, the same on any machine.
    Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    QTemporaryDir dir;
    // The store and preferences go into a temporary folder that is removed on exit.
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    // Late in the day, so the day's 2,000 sales every 30 s from midnight lie before now.
    gNow = Timestamp::fromLocal(QDate::currentDate(), 21, 4, 0);
    // The app clock is set to this instant for the whole run.
    Clock::setNowForTest(gNow.micros());
    populate();
    // gDay comes through the same service read as the page, for the closing benchmarks and
    // check().
    gDay = ReportsServices::real().loadVentas(gToday.from, gToday.before);
    prepareStrings();
    // Opened read-only after populate(), on the file the store wrote.
    sqlite3_open_v2(DatabaseService::instance().store().filePath().toUtf8().constData(), &gRaw, SQLITE_OPEN_READONLY, nullptr);
    // A failed check still lets the benchmarks run, but the exit code becomes 1.
    bool ok = check();

    registerInterleaved("YearThroughPage", YearThroughPage, "RawYearRead", RawYearRead, benchmark::kMillisecond);
    registerInterleaved("ClosingDocument", ClosingDocument, "RawLibharuClosing", RawLibharuClosing, benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The page path is compared with the raw read against a limit of 1.5; the closing document
    // with raw libharu against 2.0.
    ok &= reporter.reportRatio("year of sales filtered with figures and list model/raw read", "YearThroughPage", "RawYearRead", 1.5);
    ok &= reporter.reportRatio("closing report of a 2000-sale day/raw libharu", "ClosingDocument", "RawLibharuClosing", 2.0);
    sqlite3_close_v2(gRaw);
    DatabaseService::resetForTest();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
