// The ticket of a 40-line sale, beside a baseline that writes the same strings at fixed
// positions on one libharu page without any layout or measuring.
#include "bench_report.h"
#include "raw_roll_pdf.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/secret_protector.h"
#include "services/pdf_invoice_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

// Forty sale lines make a long ticket. Each line adds four strings to gStrings: its name,
// quantity, unit price and total.
constexpr int kLines = 40;

// The sale, its items, the preformatted strings and the page height are filled once by prepare(),
// which main calls before registering the benchmarks. Both benchmarks then only read them.
Venta gSale;
std::vector<PdfItem> gItems;
std::vector<std::pair<bool, QByteArray>> gStrings;  // bold?, WinAnsi text: what the ticket prints
double gHeight = 0;

void prepare()
{
    gSale.id = QStringLiteral("3f2a9c1e-7b4d-4c1a-9e2f-0123456789ab");
    gSale.fechaVenta = Timestamp::fromLocal(QDate(2026, 3, 5), 9, 7, 3);
    gSale.totalDolar = 0;
    gSale.tasaBcvUsada = 36.12;
    for (int i = 1; i <= kLines; ++i) {
        const double price = 0.75 + i * 0.5;
        // The quantity cycles through 2, 3, 4, 5, 1. For example, i = 1 gives price 1.25, quantity
        // 2 and subtotal 2.5.
        gItems.emplace_back(QStringLiteral("Producto de prueba número %1 de la tienda").arg(i), i % 5 + 1, price, price * (i % 5 + 1));
        gSale.totalDolar += price * (i % 5 + 1);
    }
    // Cash is five dollars over the total, so the change in bolívares is 5 × 36.12 = 180.60, the
    // same figure the footer prints.
    gSale.pagoEfectivoDolar = gSale.totalDolar + 5;
    gSale.vueltoBs = 5 * gSale.tasaBcvUsada;

    // The same strings, formatted once, outside the measured loop.
    const auto add = [](bool bold, const QString& text) { gStrings.emplace_back(bold, toWinAnsi(text)); };
    add(true, QStringLiteral("BODEGA ONDAVIA"));
    add(true, QStringLiteral("CONTRIBUYENTE ORDINARIO"));
    add(false, QStringLiteral("RIF: J-12345678-9"));
    add(false, QStringLiteral("Av. Principal de Muestra, Local 1, Caracas, Distrito Capital"));
    add(false, QStringLiteral("TEL: 0412-1234567"));
    add(true, QStringLiteral("COMPROBANTE DE VENTA N°: 00000042"));
    add(false, QStringLiteral("FECHA: 5/3/2026 09:07:03"));
    add(true, QStringLiteral("ADQUIRIENTE: CONSUMIDOR FINAL"));
    add(true, QStringLiteral("RIF / C.I.: VENTA SIN IDENTIFICACIÓN"));
    for (const char* h : {"DESCRIPCION", "CANT", "P. UNIT", "TOTAL (Bs)"})
        add(true, QString::fromLatin1(h));
    for (const PdfItem& item : gItems) {
        add(false, item.nombre());
        add(false, QString::number(item.cantidad()));
        // Prices are converted at the sale's rate and kept to two decimals. For example, 1.25 ×
        // 36.12 = 45.15.
        add(false, QString::number(item.precioDolar() * gSale.tasaBcvUsada, 'f', 2));
        add(false, QString::number(item.subtotalDolar() * gSale.tasaBcvUsada, 'f', 2));
    }
    for (const char* label : {"BASE IMPONIBLE (CTRL INTERNO):", "Bs. 1000.00", "I.V.A. G (16.00% - INFORMATIVO):", "Bs. 160.00",
                              "TOTAL A PAGAR:", "Bs. 1160.00", "TASA BCV REF:", "Bs. 36.12", "TOTAL REF. USD:", "$32.12",
                              "EFECTIVO USD:", "$37.12", "VUELTO BS:", "Bs. 180.60", "VUELTO USD (REF):", "$5.00",
                              "DOCUMENTO DE CONTROL INTERNO", "ESTE COMPROBANTE NO SUSTITUYE LA", "OBLIGACIÓN DE EMITIR LA FACTURA",
                              "FISCAL CORRESPONDIENTE.", "¡GRACIAS POR SU COMPRA!"})
        add(false, QString::fromUtf8(label));
    // There are 9 header strings, 4 column heads, 40 × 4 item strings and 21 footer strings, 194
    // in all. At 12 per string that gives a height of 2328.
    gHeight = 12.0 * gStrings.size();
}

void TicketBuild(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration does the whole build, formatting and layout included. DoNotOptimize keeps
        // the result from being discarded.
        QByteArray pdf = PdfInvoiceService::buildTicket(gSale, gItems, 42, QStringLiteral("CONSUMIDOR FINAL"), QStringLiteral("Venta Sin Identificación"));
        benchmark::DoNotOptimize(pdf.data());
    }
}

void RawLibharuPage(benchmark::State& state)
{
    for (auto _ : state) {
        // The baseline only writes strings that prepare() already converted, so the gap between
        // the two is the cost of formatting and layout.
        QByteArray pdf = rawRollPdf(gStrings, gHeight, 10, 7.5f);
        benchmark::DoNotOptimize(pdf.data());
    }
}


}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The support folder, preferences and time zone are set before prepare() builds the sale.
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    prepare();

    registerInterleaved("TicketBuild", TicketBuild, "RawLibharuPage", RawLibharuPage, benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The exit status comes from comparing the two benchmarks through reportRatio, with 2.0 as its
    // limit.
    const bool ok = reporter.reportRatio("ticket/raw-libharu", "TicketBuild", "RawLibharuPage", 2.0);
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
