/*
 * Lays out the register's two printed documents, a sale's ticket and a cash-closing report, on a
 * RollDocument and sends them to the printer. Both builders read the business data from the
 * settings on each call and open with the header from addDocumentHeader. They then append text,
 * rows, gaps and dashed rules from top to bottom, so the order of the calls is the order on paper,
 * and end with finish(), which yields the PDF bytes. The two print coroutines wrap a builder and
 * PrintService::printPdf and turn every exception into a log line.
 */
#include "services/pdf_invoice_service.h"

#include "core/log.h"
#include "core/merchant_id.h"
#include "core/money.h"
#include "core/format.h"
#include "core/settings.h"
#include "core/preferences.h"
#include "services/print_service.h"

#include <cmath>

namespace {

// Each document has its own log prefix, so a log entry shows which of the two prints failed.
const QString kPrintError = QStringLiteral("Error al imprimir PDF: ");
const QString kClosingPrintError = QStringLiteral("Error al imprimir PDF de Cierre: ");

// Printed when a fiscal setting has never been stored.
const QString kDefaultNombre = QStringLiteral("BODEGA ONDAVIA");
const QString kDefaultRif = QStringLiteral("J-12345678-9");
const QString kDefaultDireccion = QStringLiteral("Av. Principal de Muestra, Local 1, Caracas, Distrito Capital");
const QString kDefaultTelefono = QStringLiteral("0412-1234567");
constexpr double kDefaultIva = 16.0;

// Relative widths of the ticket's four item columns. They sum to 10, so the description gets 45%
// of the content width and the quantity 10%.
const std::vector<double> kItemColumns = {4.5, 1.0, 2.2, 2.3};
// Points of blank space above and below the text of each table row.
constexpr double kCellPadding = 2.0;

TextStyle regular(double size) { return TextStyle{size, false, {}}; }
TextStyle bold(double size) { return TextStyle{size, true, {}}; }

// Two decimals of a printed figure; a non-finite one prints as 0.00 and is logged.
QString figure(double value, const QString& what)
{
    // The check only logs; the value still goes to formatMoney as it is.
    if (!std::isfinite(value))
        logLine(kPrintError + QStringLiteral("cifra no finita en %1; se imprime 0.00").arg(what));
    return formatMoney(value);
}

// The only colours of either document: a closing's differences.
constexpr PdfColor kDifferenceGreen{0x4C / 255.0, 0xAF / 255.0, 0x50 / 255.0};  // #4CAF50
constexpr PdfColor kDifferenceRed{0xF4 / 255.0, 0x43 / 255.0, 0x36 / 255.0};    // #F44336

}  // namespace

BusinessData BusinessData::fromPreferences()
{
    // Each key falls back on its own placeholder, so a partly filled fiscal setup prints a mix of
    // stored and placeholder values.
    BusinessData data;
    data.nombre = Settings::text(Setting::FiscalNombre).value_or(kDefaultNombre);
    data.rif = Settings::text(Setting::FiscalRif).value_or(kDefaultRif);
    data.direccion = Settings::text(Setting::FiscalDireccion).value_or(kDefaultDireccion);
    data.telefono = Settings::text(Setting::FiscalTelefono).value_or(kDefaultTelefono);
    data.iva = Settings::decimal(Setting::FiscalIva).value_or(kDefaultIva);
    return data;
}

// The ticket passes an int invoice number, widened here; the padding itself comes from
// Format::invoiceNumber.
QString PdfInvoiceService::padInvoiceNumber(qint64 number) { return Format::invoiceNumber(number); }

QString PdfInvoiceService::ticketJobName(const Venta& venta)
{
    // An id shorter than 8 characters is used whole, because QString::left then returns the entire
    // string.
    return QStringLiteral("Ticket_") + venta.id.left(8).toUpper() + QStringLiteral(".pdf");
}

void PdfInvoiceService::addDocumentHeader(RollDocument& doc, const BusinessData& business)
{
    doc.addText(business.nombre.toUpper(), bold(10), TextAlign::Center);
    doc.addText(QStringLiteral("CONTRIBUYENTE ORDINARIO"), bold(7), TextAlign::Center);
    // The tax-id line is added only when formatMerchantId returns non-empty text; otherwise the
    // header is one line shorter.
    const QString merchantId = formatMerchantId(business.rif);
    if (!merchantId.isEmpty())
        doc.addText(merchantId, regular(7), TextAlign::Center);
    doc.addText(business.direccion, regular(6.5), TextAlign::Center);
    doc.addText(QStringLiteral("TEL: ") + business.telefono, regular(6.5), TextAlign::Center);
    doc.addGap(4);
    doc.addDashedRule();
    doc.addGap(2);
}

QByteArray PdfInvoiceService::buildTicket(const Venta& venta, const std::vector<PdfItem>& items, int nroFactura,
                                          const QString& buyerName, const QString& buyerRif)
{
    // The settings are read again for each ticket, so a changed VAT rate or business name shows on
    // the next print.
    const BusinessData business = BusinessData::fromPreferences();
    const double tasa = venta.tasaBcvUsada;
    // Every bolívar figure comes from the dollar total and the rate stored with the sale, not from
    // the current rate. VAT is taken as already included in the total: with 10 USD at a rate of
    // 36.5, totalBs is 365, base is 365 / 1.16 ≈ 314.66 and iva is ≈ 50.34.
    const double totalBs = venta.totalDolar * tasa;
    const double base = totalBs / (business.iva / 100.0 + 1.0);
    const double iva = totalBs - base;
    const double vueltoUsd = venta.vueltoBs / tasa;
    const QString bs = QStringLiteral("Bs. ");
    const QString usd = QStringLiteral("$");

    RollDocument doc;
    addDocumentHeader(doc, business);

    doc.addText(QStringLiteral("COMPROBANTE DE VENTA N°: ") + padInvoiceNumber(nroFactura), bold(8));
    doc.addText(QStringLiteral("FECHA: ") + venta.fechaVenta.toLocalDateTime().toString(QStringLiteral("d/M/yyyy HH:mm:ss")), regular(7));
    doc.addGap(2);
    doc.addDashedRule();
    doc.addGap(2);

    doc.addText(QStringLiteral("ADQUIRIENTE: ") + buyerName.toUpper(), bold(7));
    doc.addText(QStringLiteral("RIF / C.I.: ") + buyerRif.toUpper(), bold(7));
    doc.addGap(4);
    doc.addDashedRule();
    doc.addGap(2);

    const TextStyle head = bold(7.5);
    // The header and the item rows use the same kItemColumns and padding, so the columns line up.
    doc.addTableRow({{QStringLiteral("DESCRIPCION"), head, TextAlign::Left},
                     {QStringLiteral("CANT"), head, TextAlign::Right},
                     {QStringLiteral("P. UNIT"), head, TextAlign::Right},
                     {QStringLiteral("TOTAL (Bs)"), head, TextAlign::Right}},
                    kItemColumns, kCellPadding);
    const TextStyle cell = regular(7.5);
    for (const PdfItem& item : items) {
        // Unit price and line total are converted at the sale's rate line by line. They are not
        // summed, so the printed total comes from venta.totalDolar, not from the items.
        doc.addTableRow({{item.nombre(), cell, TextAlign::Left},
                         {QString::number(item.cantidad()), cell, TextAlign::Right},
                         {figure(item.precioDolar() * tasa, QStringLiteral("el precio de ") + item.nombre()), cell, TextAlign::Right},
                         {figure(item.subtotalDolar() * tasa, QStringLiteral("el total de ") + item.nombre()), cell, TextAlign::Right}},
                        kItemColumns, kCellPadding);
    }
    doc.addGap(6);
    doc.addDashedRule();
    doc.addGap(3);

    // Label on the left and value right-aligned, both in the same style.
    const auto row = [&doc](const QString& label, const QString& value, const TextStyle& style) {
        doc.addLabelRow(label, style, value, style);
    };
    row(QStringLiteral("BASE IMPONIBLE (CTRL INTERNO):"), bs + figure(base, QStringLiteral("la base imponible")), regular(7.5));
    // The VAT percent also goes through figure(), so it prints with two decimals, e.g. 16.00.
    row(QStringLiteral("I.V.A. G (") + figure(business.iva, QStringLiteral("fiscal_iva")) + QStringLiteral("% - INFORMATIVO):"),
        bs + figure(iva, QStringLiteral("el I.V.A.")), regular(7.5));
    doc.addGap(2);
    row(QStringLiteral("TOTAL A PAGAR:"), bs + figure(totalBs, QStringLiteral("el total a pagar")), bold(8.5));
    doc.addDashedRule();
    doc.addGap(2);
    row(QStringLiteral("TASA BCV REF:"), bs + figure(tasa, QStringLiteral("la tasa")), regular(7));
    row(QStringLiteral("TOTAL REF. USD:"), usd + figure(venta.totalDolar, QStringLiteral("el total en USD")), regular(7));
    doc.addGap(3);
    doc.addDashedRule();
    doc.addGap(3);

    // A payment line appears only for a method with an amount above zero; the change in bolívares
    // is printed even when it is zero.
    if (venta.pagoEfectivoDolar > 0)
        row(QStringLiteral("EFECTIVO USD:"), usd + figure(venta.pagoEfectivoDolar, QStringLiteral("el efectivo")), regular(7));
    if (venta.pagoMobileBs > 0)
        row(QStringLiteral("PAGO MOVIL BS:"), bs + figure(venta.pagoMobileBs, QStringLiteral("el pago móvil")), regular(7));
    row(QStringLiteral("VUELTO BS:"), bs + figure(venta.vueltoBs, QStringLiteral("el vuelto")), bold(8));
    // The dollar equivalent of the change is left out when it is below half a cent.
    if (vueltoUsd > 0.005)
        row(QStringLiteral("VUELTO USD (REF):"), usd + figure(vueltoUsd, QStringLiteral("el vuelto en USD")), regular(7));

    doc.addGap(8);
    doc.addText(QStringLiteral("DOCUMENTO DE CONTROL INTERNO"), bold(7), TextAlign::Center);
    doc.addText(QStringLiteral("ESTE COMPROBANTE NO SUSTITUYE LA"), bold(6.5), TextAlign::Center);
    doc.addText(QStringLiteral("OBLIGACIÓN DE EMITIR LA FACTURA"), bold(6.5), TextAlign::Center);
    doc.addText(QStringLiteral("FISCAL CORRESPONDIENTE."), bold(6.5), TextAlign::Center);
    doc.addGap(6);
    doc.addText(QStringLiteral("¡GRACIAS POR SU COMPRA!"), bold(8), TextAlign::Center);
    // Trailing blank space; it counts toward the page height that finish() computes.
    doc.addGap(25);
    return doc.finish();
}

// The parameters are taken by value, so the coroutine keeps its own copies across the co_await,
// even after the caller's objects are gone.
QCoro::Task<void> PdfInvoiceService::imprimirYGenerarPdf(Venta venta, std::vector<PdfItem> items, int nroFactura, QString buyerName,
                                                         QString buyerRif)
{
    // The PDF is built inside the try, so a PdfError from layout is logged the same way as a
    // printing failure.
    try {
        const QString jobName = ticketJobName(venta);
        QByteArray pdf = buildTicket(venta, items, nroFactura, buyerName, buyerRif);
        co_await PrintService::instance().printPdf(jobName, std::move(pdf));
    } catch (const std::exception& e) {
        logLine(kPrintError + QString::fromUtf8(e.what()));
    } catch (...) {
        // Anything not derived from std::exception is caught as well, so the coroutine always
        // completes normally.
        logLine(kPrintError + QStringLiteral("error desconocido"));
    }
}

QString PdfInvoiceService::cierreJobName(const CierreCaja& cierre)
{
    // The name holds the day only, so two closings on the same local date get the same job name.
    return QStringLiteral("Cierre_") + cierre.fechaCierre.toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pdf");
}

QByteArray PdfInvoiceService::buildCierreCaja(const CierreCaja& c)
{
    const BusinessData business = BusinessData::fromPreferences();
    const QString bs = QStringLiteral("Bs. ");
    const QString usd = QStringLiteral("$");
    // The same check as figure(), but logged under the closing's prefix.
    const auto money = [](double value, const QString& what) {
        if (!std::isfinite(value))
            logLine(kClosingPrintError + QStringLiteral("cifra no finita en %1; se imprime 0.00").arg(what));
        return formatMoney(value);
    };

    RollDocument doc;
    addDocumentHeader(doc, business);

    doc.addText(QStringLiteral("REPORTE DE CIERRE DE CAJA"), bold(9), TextAlign::Center);
    doc.addText(QStringLiteral("CONTROL Z-REPORT"), bold(7), TextAlign::Center);
    doc.addGap(4);
    doc.addDashedRule();
    doc.addGap(2);

    doc.addText(QStringLiteral("FECHA CIERRE: ") + Format::date(c.fechaCierre) + QLatin1Char(' ') + Format::time(c.fechaCierre), regular(7.5));
    doc.addText(QStringLiteral("FACTURA INICIAL: ") + padInvoiceNumber(c.facturaInicial), regular(7.5));
    doc.addText(QStringLiteral("FACTURA FINAL: ") + padInvoiceNumber(c.facturaFinal), regular(7.5));
    doc.addGap(4);
    doc.addDashedRule();
    doc.addGap(2);

    // All plain amount rows of the report use one small regular style.
    const auto row = [&doc](const QString& label, const QString& value) { doc.addLabelRow(label, regular(7), value, regular(7)); };
    // Counted minus expected, rounded to cents before its sign and colour are chosen.
    const auto differenceRow = [&doc](const QString& label, double difference, bool dollars) {
        TextStyle style = bold(7);
        // The sign is judged on the rounded value, so a tiny negative error such as -0.001 counts
        // as balanced and prints green.
        style.color = roundCents(difference) >= 0 ? kDifferenceGreen : kDifferenceRed;
        // The colour is picked before this check, so a non-finite difference still gets one of the
        // two colours; this only adds the log line.
        if (!std::isfinite(difference))
            logLine(kClosingPrintError + QStringLiteral("diferencia no finita en %1; se imprime 0.00").arg(label.trimmed()));
        doc.addLabelRow(label, regular(7), dollars ? Format::signedUsd(difference) : Format::signedBs(difference), style);
    };

    doc.addText(QStringLiteral("RESUMEN DE VENTAS:"), bold(8));
    doc.addGap(2);
    doc.addLabelRow(QStringLiteral("TOTAL VENDIDO:"), regular(7.5), usd + money(c.totalVendidoUsd, QStringLiteral("el total vendido")), bold(7.5));
    doc.addGap(4);
    doc.addDashedRule();
    doc.addGap(2);

    // The funds section and its rule appear only when at least one of its three amounts is
    // positive; inside it, each line has the same test.
    if (c.fondoEfectivoUsd > 0 || c.fondoEfectivoBs > 0 || c.totalVueltoBs > 0) {
        doc.addText(QStringLiteral("FONDOS Y VUELTOS DE CAJA:"), bold(8));
        doc.addGap(2);
        if (c.fondoEfectivoUsd > 0)
            row(QStringLiteral("  Fondo Inicial USD:"), usd + money(c.fondoEfectivoUsd, QStringLiteral("el fondo en USD")));
        if (c.fondoEfectivoBs > 0)
            row(QStringLiteral("  Fondo Inicial Bs:"), bs + money(c.fondoEfectivoBs, QStringLiteral("el fondo en Bs")));
        if (c.totalVueltoBs > 0)
            row(QStringLiteral("  Vuelto Bs Entregado:"), bs + money(c.totalVueltoBs, QStringLiteral("el vuelto")));
        doc.addGap(4);
        doc.addDashedRule();
        doc.addGap(2);
    }

    doc.addText(QStringLiteral("CONCILIACION DE CAJA:"), bold(8));
    doc.addGap(2);

    // The USD cash and mobile-payment blocks always print, even at zero. The Bs cash block prints
    // only when something was expected or counted.
    doc.addText(QStringLiteral("EFECTIVO USD:"), bold(7));
    row(QStringLiteral("  Esperado:"), usd + money(c.esperadoEfectivoUsd, QStringLiteral("el efectivo esperado")));
    row(QStringLiteral("  Contado Real:"), usd + money(c.realEfectivoUsd, QStringLiteral("el efectivo contado")));
    // The difference is counted minus expected: 95 counted against 100 expected gives -5, a red
    // row.
    differenceRow(QStringLiteral("  Diferencia USD:"), c.realEfectivoUsd - c.esperadoEfectivoUsd, true);
    doc.addGap(4);

    if (c.esperadoEfectivoBs > 0 || c.realEfectivoBs > 0) {
        doc.addText(QStringLiteral("EFECTIVO BS (CAJA):"), bold(7));
        row(QStringLiteral("  Esperado (Fondo-Vuelto):"), bs + money(c.esperadoEfectivoBs, QStringLiteral("el efectivo Bs esperado")));
        row(QStringLiteral("  Contado Real:"), bs + money(c.realEfectivoBs, QStringLiteral("el efectivo Bs contado")));
        differenceRow(QStringLiteral("  Diferencia Bs:"), c.realEfectivoBs - c.esperadoEfectivoBs, false);
        doc.addGap(4);
    }

    doc.addText(QStringLiteral("PAGO MOVIL BS (BANCO):"), bold(7));
    row(QStringLiteral("  Esperado en Banco:"), bs + money(c.esperadoPagoMovilBs, QStringLiteral("el pago móvil esperado")));
    row(QStringLiteral("  Ingresado Real:"), bs + money(c.realPagoMovilBs, QStringLiteral("el pago móvil ingresado")));
    differenceRow(QStringLiteral("  Diferencia Banco:"), c.realPagoMovilBs - c.esperadoPagoMovilBs, false);

    // observaciones is optional; a missing or empty note adds no section, not even its rule.
    if (c.observaciones && !c.observaciones->isEmpty()) {
        doc.addGap(6);
        doc.addDashedRule();
        doc.addGap(2);
        doc.addText(QStringLiteral("OBSERVACIONES:"), bold(7));
        doc.addText(*c.observaciones, regular(7));
    }

    doc.addGap(15);
    doc.addDashedRule();
    doc.addGap(15);
    // Two signature lines, 50 pt long and 0.5 pt thick, with the captions under them, spread
    // across the width by addSignatureRow.
    doc.addSignatureRow({QStringLiteral("FIRMA CAJERO"), QStringLiteral("FIRMA SUPERVISOR")}, regular(6), 50, 0.5);
    doc.addGap(15);
    doc.addText(QStringLiteral("COMPROBANTE DE ARQUEO INTERNO"), bold(7), TextAlign::Center);
    doc.addText(QStringLiteral("VORARU ZE - VEDOVUVIZI"), regular(6), TextAlign::Center);
    doc.addGap(20);
    // finish() throws PdfError when the page would exceed its height limit, for example with very
    // long observations.
    return doc.finish();
}

// Taken by value for the same reason as the ticket coroutine's parameters.
QCoro::Task<void> PdfInvoiceService::imprimirCierreCaja(CierreCaja cierre)
{
    try {
        const QString jobName = cierreJobName(cierre);
        QByteArray pdf = buildCierreCaja(cierre);
        co_await PrintService::instance().printPdf(jobName, std::move(pdf));
    } catch (const std::exception& e) {
        logLine(kClosingPrintError + QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(kClosingPrintError + QStringLiteral("error desconocido"));
    }
}
