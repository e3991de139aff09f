/*
 * Turns sales and period choices into the texts and numbers of the reports screen: chip labels and
 * date ranges for the period filters, the bounds of the custom-range picker, the sums behind the
 * key figures, one row per sale, and the fiscal audit and reprint data of one sale. A DayRange is
 * half-open, from the start of its first local day to the start of the day after its last, and
 * firstDay and lastDay turn it back into inclusive dates. The audit and the reprint both read the
 * sale's products through parseVentaItems, and the audit splits the total in Bs with a fixed 16%
 * rate. No function keeps state; only RangePick::click changes the object it is called on.
 */
#include "screens/reports/reports_rules.h"

#include "core/format.h"
#include "core/money.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Reports {

namespace {

// Fallback texts for a sale without a buyer name or without a RIF.
const QString kConsumidorFinal = QStringLiteral("CONSUMIDOR FINAL");
const QString kSinIdentificacion = QStringLiteral("Venta Sin Identificación");
// Rate used to take the tax back out of a total that already includes it.
constexpr double kAuditIva = 0.16;

QString bs(double value) { return formatBs(value); }
QString usd(double value) { return formatUsd(value); }

// Saturates to the int range, e.g. 3000000000 becomes 2147483647 and any value below the minimum
// becomes the int minimum.
int clampedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

QString filterText(Filter filter)
{
    // Personalizado leaves the switch and shares the return after it, so every path returns a
    // text.
    switch (filter) {
    case Filter::Hoy:
        return QStringLiteral("Hoy");
    case Filter::EstaSemana:
        return QStringLiteral("Esta Semana");
    case Filter::EsteMes:
        return QStringLiteral("Este Mes");
    case Filter::Personalizado:
        break;
    }
    return QStringLiteral("Personalizado");
}

const std::vector<Filter>& filters()
{
    // This order is both the order of the chips on screen and the order of their slots.
    static const std::vector<Filter> all = {Filter::Hoy, Filter::EstaSemana, Filter::EsteMes, Filter::Personalizado};
    return all;
}

QDate DayRange::firstDay() const { return from.localDate(); }

// before is excluded, so one microsecond earlier falls on the last day included, e.g. a range
// ending at midnight of the 8th has the 7th as its last day.
QDate DayRange::lastDay() const { return Timestamp(before.micros() - 1).localDate(); }

DayRange dayRange(const QDate& first, const QDate& last)
{
    // Adding one day to last makes last itself part of the half-open range.
    return DayRange{Timestamp::startOfLocalDay(first), Timestamp::startOfLocalDay(last.addDays(1))};
}

DayRange todayRange(const Timestamp& now)
{
    const QDate today = now.localDate();
    return dayRange(today, today);
}

std::optional<DayRange> presetRange(Filter filter, const Timestamp& now)
{
    const QDate today = now.localDate();
    switch (filter) {
    case Filter::Hoy:
        return dayRange(today, today);
    case Filter::EstaSemana: {
        // dayOfWeek runs from 1 on Monday to 7 on Sunday, so a Thursday (4) steps back 3 days; the
        // week runs Monday to Sunday.
        const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
        return dayRange(monday, monday.addDays(6));
    }
    case Filter::EsteMes: {
        const QDate first(today.year(), today.month(), 1);
        // The first of next month minus one day is the last day of this month, 28 to 31 depending
        // on the month.
        return dayRange(first, first.addMonths(1).addDays(-1));
    }
    case Filter::Personalizado:
        break;
    }
    // Personalizado has no preset; its range comes from the picker.
    return std::nullopt;
}

QString rangeText(const DayRange& range)
{
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("d/M/yyyy")); };
    return QStringLiteral("Rango: ") + day(range.firstDay()) + QStringLiteral(" - ") + day(range.lastDay());
}

ChipAction chipAction(Filter selected, Filter tapped)
{
    // Tapping the chip that is already selected does nothing, even for Personalizado.
    if (tapped == selected)
        return ChipAction::None;
    return tapped == Filter::Personalizado ? ChipAction::PickCustom : ChipAction::ApplyPreset;
}

PickerOffer pickerOffer(const DayRange& current, const Timestamp& now)
{
    PickerOffer offer;
    const QDate today = now.localDate();
    // The picker allows days from this fixed first day through the end of the year five years
    // after today's.
    offer.firstAllowed = QDate(2025, 1, 1);
    offer.lastAllowed = QDate(today.year() + 5, 12, 31);
    offer.start = current.firstDay();
    offer.end = current.lastDay();
    // A start outside the bounds resets the whole pick to today; an end that is out of bounds
    // alone is cut to the last allowed day.
    if (offer.start < offer.firstAllowed || offer.start > offer.lastAllowed) {
        offer.start = today;
        offer.end = today;
    } else if (offer.end < offer.firstAllowed || offer.end > offer.lastAllowed) {
        offer.end = offer.lastAllowed;
    }
    return offer;
}

void RangePick::click(const QDate& day)
{
    // The first click, any click after a finished pick and any click before the start begin a new
    // pick; otherwise the click sets the end, and a click on the start day itself gives a one-day
    // range.
    if (!start.isValid() || end.isValid() || day < start) {
        start = day;
        end = QDate();
    } else {
        end = day;
    }
}

std::vector<Venta> filterVentas(std::vector<Venta> ventas, const DayRange& range)
{
    // The vector is taken by value and filtered in place, keeping only sales whose date falls
    // inside the range.
    std::erase_if(ventas, [&range](const Venta& v) { return !range.contains(v.fechaVenta); });
    return ventas;
}

Kpis kpis(const std::vector<Venta>& ventas)
{
    Kpis k;
    ExactSum totalUsd;
    ExactSum totalBs;
    ExactSum efectivoUsd;
    ExactSum pagoMovilBs;
    for (const Venta& v : ventas) {
        totalUsd += v.totalDolar;
        // Each sale is converted at its own rate, so totalBs is not totalUsd times any single
        // rate.
        totalBs += v.totalDolar * v.tasaBcvUsada;
        efectivoUsd += v.pagoEfectivoDolar;
        pagoMovilBs += v.pagoMobileBs;
    }
    k.totalUsd = totalUsd.value();
    k.totalBs = totalBs.value();
    k.efectivoUsd = efectivoUsd.value();
    k.pagoMovilBs = pagoMovilBs.value();
    // Counts every sale in the list, including those without an invoice number or not yet synced.
    k.facturas = qint64(ventas.size());
    return k;
}

std::array<KpiText, 4> kpiTexts(const Kpis& k)
{
    // The order of the four texts is the order of the cards that show them.
    return {KpiText{QStringLiteral("Total Facturado (Bs)"), bs(k.totalBs), QStringLiteral("Ref. ") + usd(k.totalUsd)},
            KpiText{QStringLiteral("Caja Efectivo USD"), usd(k.efectivoUsd), QStringLiteral("Total en divisas físicas")},
            KpiText{QStringLiteral("Caja Pago Móvil"), bs(k.pagoMovilBs), QStringLiteral("Total recibido en bolívares")},
            KpiText{QStringLiteral("Facturas Emitidas"), Format::wholeNumber(k.facturas), QStringLiteral("Ventas locales registradas")}};
}

SaleRow saleRow(const Venta& v)
{
    SaleRow row;
    row.synced = v.sincronizado;
    row.badge = v.sincronizado ? QStringLiteral("Sinc") : QStringLiteral("Pend");
    row.buyer = v.buyerName.value_or(kConsumidorFinal);
    // E.g. date, time, a bullet, then "FACT. N° " with the formatted number, or "Venta Sin
    // Factura" when the sale has none.
    row.detail = Format::date(v.fechaVenta) + QLatin1Char(' ') + Format::time(v.fechaVenta) + QStringLiteral(" • ") +
                 (v.nroFactura ? QStringLiteral("FACT. N° ") + Format::invoiceNumber(*v.nroFactura) : QStringLiteral("Venta Sin Factura"));
    row.totalBs = bs(v.totalDolar * v.tasaBcvUsada);
    row.totalUsd = usd(v.totalDolar);
    return row;
}

std::vector<PdfItem> parseVentaItems(const Venta& venta)
{
    // A missing or empty JSON gives no items.
    if (!venta.itemsJson || venta.itemsJson->isEmpty())
        return {};
    const QByteArray utf8 = venta.itemsJson->toUtf8();
    // Parsing without exceptions; malformed input yields a discarded value, which is not an array,
    // and so gives no items.
    const nlohmann::json list = nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (!list.is_array())
        return {};
    std::vector<PdfItem> items;
    items.reserve(list.size());
    for (const nlohmann::json& entry : list) {
        // All or nothing: any bad entry discards the whole list, not only itself.
        if (!entry.is_object())
            return {};
        // Defaults for absent or null fields: an unknown-product name, quantity 1 and price 0.
        QString nombre = QStringLiteral("Producto Desconocido");
        int cantidad = 1;
        double precio = 0.0;
        if (const auto it = entry.find("nombre"); it != entry.end() && !it->is_null()) {
            if (!it->is_string())
                return {};
            nombre = QString::fromStdString(it->get<std::string>());
        }
        if (const auto it = entry.find("cantidad"); it != entry.end() && !it->is_null()) {
            // Integers only as JSON writes them: 2.0 and "2" are not whole numbers here.
            if (it->is_number_unsigned()) {
                const auto n = it->get<std::uint64_t>();
                if (n > std::uint64_t(std::numeric_limits<int>::max()))
                    return {};
                cantidad = int(n);
            } else if (it->is_number_integer()) {
                const auto n = it->get<std::int64_t>();
                if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                    return {};
                cantidad = int(n);
            } else {
                return {};
            }
        }
        if (const auto it = entry.find("precioDolar"); it != entry.end() && !it->is_null()) {
            // is_number also accepts integers, which get<double> converts.
            if (!it->is_number())
                return {};
            precio = it->get<double>();
            if (!std::isfinite(precio))
                return {};
        }
        // The subtotal is price times quantity, e.g. 3.5 × 2 = 7.0 USD.
        items.emplace_back(std::move(nombre), cantidad, precio, precio * cantidad);
    }
    return items;
}

TaxSplit taxSplit(const Venta& v)
{
    TaxSplit t;
    // The total in Bs includes tax: with a total of 116, the base is 116 / 1.16 = 100 and the IVA
    // is the remaining 16, so base plus IVA always equals the total.
    t.total = v.totalDolar * v.tasaBcvUsada;
    t.base = t.total / (1.0 + kAuditIva);
    t.iva = t.total - t.base;
    return t;
}

Audit audit(const Venta& v)
{
    Audit a;
    // Empty without an invoice number; the two rows below show "N/A" in that case, and the control
    // number is the invoice number with "00-" in front.
    const QString numero = v.nroFactura ? Format::invoiceNumber(*v.nroFactura) : QString();
    a.details = {
        {QStringLiteral("N° Factura:"), v.nroFactura ? numero : QStringLiteral("N/A")},
        {QStringLiteral("N° Control:"), v.nroFactura ? QStringLiteral("00-") + numero : QStringLiteral("N/A")},
        {QStringLiteral("Cliente:"), v.buyerName.value_or(kConsumidorFinal)},
        {QStringLiteral("RIF / C.I.:"), v.buyerRif.value_or(kSinIdentificacion)},
        {QStringLiteral("Fecha:"), v.fechaVenta.toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("Tasa BCV:"), QStringLiteral("Bs. ") + formatMoney(v.tasaBcvUsada, 4)},
    };
    for (const PdfItem& item : parseVentaItems(v)) {
        // Each product reads as name, "x" and quantity, then its unit price in Bs; its line
        // subtotal in Bs sits at the right, both at the sale's own rate.
        a.items.push_back({item.nombre() + QStringLiteral(" x") + QString::number(item.cantidad()) + QStringLiteral(" (Bs. ") +
                               formatMoney(item.precioDolar() * v.tasaBcvUsada) + QLatin1Char(')'),
                           bs(item.subtotalDolar() * v.tasaBcvUsada)});
    }
    const TaxSplit t = taxSplit(v);
    a.taxes = {{QStringLiteral("Base Imponible (BI 16.00%):"), bs(t.base)}, {QStringLiteral("IVA G (16.00%):"), bs(t.iva)}};
    a.total = {QStringLiteral("Total Factura:"), bs(t.total)};
    a.totalUsd = {QStringLiteral("Total Ref. USD:"), usd(v.totalDolar)};
    a.payments = {{QStringLiteral("Efectivo USD:"), usd(v.pagoEfectivoDolar)},
                  {QStringLiteral("Pago Móvil Bs:"), bs(v.pagoMobileBs)},
                  {QStringLiteral("Vuelto Bs:"), bs(v.vueltoBs)}};
    return a;
}

Reprint reprintOf(const Venta& v)
{
    Reprint r;
    r.items = parseVentaItems(v);
    // A sale without an invoice number is reprinted as number 1; larger numbers saturate to the
    // int range.
    r.nroFactura = v.nroFactura ? clampedInt(*v.nroFactura) : 1;
    r.buyerName = v.buyerName.value_or(kConsumidorFinal);
    r.buyerRif = v.buyerRif.value_or(kSinIdentificacion);
    r.notice = QStringLiteral("Generando ticket de Factura N° ") + Format::invoiceNumber(r.nroFactura) + QStringLiteral("...");
    return r;
}

}  // namespace Reports
