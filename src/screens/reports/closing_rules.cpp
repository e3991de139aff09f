/*
 * Holds the cash-closing rules of the reports screen, with no widgets. summarize totals the sales
 * that fall in today's range, summaryHeading and summaryRows format that summary, refusedCount
 * checks the counted amounts as typed, makeCierre combines the summary and the counts into a
 * closing record, and closingRow, review and reprintNotice present a stored record. Differences
 * between counted and expected amounts are rounded to cents before their sign and text are chosen.
 */
#include "screens/reports/closing_rules.h"

#include "core/format.h"
#include "core/money.h"

#include <algorithm>

namespace Closing {

namespace {

Difference difference(double counted, double expected, bool dollars)
{
    Difference d;
    // Rounding comes before the sign test, so the sign and the text follow the rounded difference.
    d.value = roundCents(counted - expected);
    d.sign = d.value == 0 ? Difference::Sign::Zero : d.value > 0 ? Difference::Sign::Positive : Difference::Sign::Negative;
    d.text = dollars ? Format::signedUsd(d.value) : Format::signedBs(d.value);
    return d;
}

QString stamp(const Timestamp& t) { return Format::date(t) + QLatin1Char(' ') + Format::time(t); }

}  // namespace

Summary summarize(const std::vector<Venta>& ventas, const Timestamp& now)
{
    Summary s;
    s.openedAt = now;
    // The day's range comes from now; each sale outside it is skipped entirely, adding neither to
    // the count nor to any total.
    s.day = Reports::todayRange(now);
    bool numbered = false;
    // Each amount is added into an ExactSum and read only once after the loop.
    ExactSum totalUsd;
    ExactSum efectivoUsd;
    ExactSum pagoMovilBs;
    ExactSum vueltoBs;
    for (const Venta& v : ventas) {
        if (!s.day.contains(v.fechaVenta))
            continue;
        ++s.ventas;
        totalUsd += v.totalDolar;
        efectivoUsd += v.pagoEfectivoDolar;
        pagoMovilBs += v.pagoMobileBs;
        vueltoBs += v.vueltoBs;
        // A sale without an invoice number still counts in the totals but not in the invoice
        // range.
        if (!v.nroFactura)
            continue;
        const qint64 n = *v.nroFactura;
        // The first numbered sale sets both ends and later ones only widen them: invoices 105, 101
        // and 110 give 101 to 110.
        s.facturaInicial = numbered ? std::min(s.facturaInicial, n) : n;
        s.facturaFinal = numbered ? std::max(s.facturaFinal, n) : n;
        numbered = true;
    }
    s.totalUsd = totalUsd.value();
    s.efectivoUsd = efectivoUsd.value();
    s.pagoMovilBs = pagoMovilBs.value();
    s.vueltoBs = vueltoBs.value();
    return s;
}

QString summaryHeading(const Summary& s) { return QStringLiteral("Resumen de hoy (") + Format::date(s.openedAt) + QStringLiteral("):"); }

std::vector<SummaryRow> summaryRows(const Summary& s)
{
    // The pair of empty strings is a blank spacer row between the sales rows and the expected
    // amounts.
    return {
        {QStringLiteral("Total Facturado (Ventas):"), formatUsd(s.totalUsd)},
        {QStringLiteral("Rango Facturas:"), QStringLiteral("N° ") + Format::invoiceNumber(s.facturaInicial) + QStringLiteral(" - N° ") +
                                                Format::invoiceNumber(s.facturaFinal)},
        {QString(), QString()},
        {QStringLiteral("Efectivo USD Esperado:"), formatUsd(s.efectivoUsd)},
        {QStringLiteral("Vuelto Bs Entregado:"), formatBs(s.vueltoBs)},
        {QStringLiteral("Pago Móvil Bs Esperado:"), formatBs(s.pagoMovilBs)},
    };
}

Difference usdDifference(double counted, double expected) { return difference(counted, expected, true); }

Difference bsDifference(double counted, double expected) { return difference(counted, expected, false); }

CierreCaja makeCierre(const Summary& s, const QString& efectivoText, const QString& pagoMovilText, const QString& remarks,
                      const Timestamp& now)
{
    CierreCaja c;
    c.fechaCierre = now;
    c.facturaInicial = s.facturaInicial;
    c.facturaFinal = s.facturaFinal;
    c.totalVendidoUsd = s.totalUsd;
    c.esperadoEfectivoUsd = s.efectivoUsd;
    c.esperadoPagoMovilBs = s.pagoMovilBs;
    // The counted amounts come straight from the typed texts; refusedCount is the check that
    // reports a text parseDecimal cannot read.
    c.realEfectivoUsd = readAmount(efectivoText);
    c.realPagoMovilBs = readAmount(pagoMovilText);
    // Funds and bolívar cash are written as zero, so review leaves out the fund rows and the Bs
    // cash section for these closings.
    c.fondoEfectivoUsd = 0;
    c.fondoEfectivoBs = 0;
    c.totalVueltoBs = s.vueltoBs;
    c.esperadoEfectivoBs = 0;
    c.realEfectivoBs = 0;
    // Trimmed remarks; review shows the remarks section only when they are present and not empty.
    c.observaciones = remarks.trimmed();
    return c;
}

std::optional<RefusedCount> refusedCount(const QString& efectivoText, const QString& pagoMovilText)
{
    // A blank text is not refused, only text present that parseDecimal cannot read; cash is
    // checked before Pago Móvil, so at most one message comes back.
    const auto unreadable = [](const QString& text) { return !text.trimmed().isEmpty() && !parseDecimal(text.trimmed()); };
    const auto refusal = [](RefusedCount::Field field, const QString& label) {
        return RefusedCount{field, QStringLiteral("\"") + label +
                                       QStringLiteral("\" no es un número válido. Escriba el monto con punto decimal (ej. 1250.50).")};
    };
    if (unreadable(efectivoText))
        return refusal(RefusedCount::Field::Cash, QStringLiteral("Efectivo USD Físico"));
    if (unreadable(pagoMovilText))
        return refusal(RefusedCount::Field::Mobile, QStringLiteral("Pago Móvil Bs Real"));
    return std::nullopt;
}

ClosingRow closingRow(const CierreCaja& c)
{
    return ClosingRow{QStringLiteral("Cierre del ") + stamp(c.fechaCierre),
                      QStringLiteral("Facturas: N° ") + Format::wholeNumber(c.facturaInicial) + QStringLiteral(" - N° ") +
                          Format::wholeNumber(c.facturaFinal),
                      formatUsd(c.totalVendidoUsd)};
}

std::vector<ReviewLine> review(const CierreCaja& c)
{
    using K = ReviewLine::Kind;
    std::vector<ReviewLine> out = {
        {K::Detail, QStringLiteral("Fecha Cierre:"), stamp(c.fechaCierre)},
        {K::Detail, QStringLiteral("Factura Inicial:"), Format::invoiceNumber(c.facturaInicial)},
        {K::Detail, QStringLiteral("Factura Final:"), Format::invoiceNumber(c.facturaFinal)},
        {K::Detail, QStringLiteral("Total Vendido:"), formatUsd(c.totalVendidoUsd)},
    };
    // fondos chooses both whether the funds section opens and the label of the expected cash row.
    const bool fondos = c.fondoEfectivoUsd > 0 || c.fondoEfectivoBs > 0;
    if (fondos || c.totalVueltoBs > 0) {
        out.push_back({K::Section, QStringLiteral("FONDOS Y VUELTOS DE CAJA:"), QString()});
        if (c.fondoEfectivoUsd > 0)
            out.push_back({K::Row, QStringLiteral("Fondo Inicial USD:"), formatUsd(c.fondoEfectivoUsd)});
        if (c.fondoEfectivoBs > 0)
            out.push_back({K::Row, QStringLiteral("Fondo Inicial Bs:"), formatBs(c.fondoEfectivoBs)});
        if (c.totalVueltoBs > 0)
            out.push_back({K::Row, QStringLiteral("Vuelto en Bs. Entregado:"), formatBs(c.totalVueltoBs)});
    }
    out.push_back({K::Section, QStringLiteral("CONCILIACIÓN EN EFECTIVO (USD):"), QString()});
    out.push_back({K::Row, fondos ? QStringLiteral("Esperado (Fondo + Recibido):") : QStringLiteral("Esperado en Caja:"),
                   formatUsd(c.esperadoEfectivoUsd)});
    out.push_back({K::Row, QStringLiteral("Contado Real:"), formatUsd(c.realEfectivoUsd)});
    out.push_back({K::BoldRow, QStringLiteral("Diferencia Efectivo:"), usdDifference(c.realEfectivoUsd, c.esperadoEfectivoUsd).text});
    // The Bs cash section appears only when an expected or counted Bs amount is above zero.
    if (c.esperadoEfectivoBs > 0 || c.realEfectivoBs > 0) {
        out.push_back({K::Section, QStringLiteral("CONCILIACIÓN EN EFECTIVO (BS):"), QString()});
        out.push_back({K::Row, QStringLiteral("Esperado (Fondo - Vuelto):"), formatBs(c.esperadoEfectivoBs)});
        out.push_back({K::Row, QStringLiteral("Contado Real:"), formatBs(c.realEfectivoBs)});
        out.push_back({K::BoldRow, QStringLiteral("Diferencia Bs Caja:"), bsDifference(c.realEfectivoBs, c.esperadoEfectivoBs).text});
    }
    out.push_back({K::Section, QStringLiteral("CONCILIACIÓN EN PAGO MÓVIL (BANCO):"), QString()});
    out.push_back({K::Row, QStringLiteral("Esperado en Banco:"), formatBs(c.esperadoPagoMovilBs)});
    out.push_back({K::Row, QStringLiteral("Ingresado Real:"), formatBs(c.realPagoMovilBs)});
    out.push_back({K::BoldRow, QStringLiteral("Diferencia Banco:"), bsDifference(c.realPagoMovilBs, c.esperadoPagoMovilBs).text});
    // observaciones is optional, and an empty value counts as no remarks.
    if (c.observaciones && !c.observaciones->isEmpty()) {
        out.push_back({K::Section, QStringLiteral("OBSERVACIONES:"), QString()});
        out.push_back({K::Remarks, QString(), *c.observaciones});
    }
    return out;
}

QString reprintNotice(const CierreCaja& c)
{
    // The notice carries only the closing's date, not its time.
    return QStringLiteral("Reimprimiendo Cierre Z del ") + Format::date(c.fechaCierre) + QStringLiteral("...");
}

}  // namespace Closing
