/*
 * Works out the dashboard's numbers and texts from plain lists of sales and products, without
 * widgets: which sales fall in a period, their totals, the cash and mobile split, the chart's
 * buckets, and the texts for sale rows and receipts. snapshotWithStock gathers them into one
 * Snapshot. It filters the sales once by period for the key figures and the split, but builds the
 * chart from the full list, because the month's bars can reach before the period. Each walk over a
 * sales list raises a static counter that salesPasses reads. Day steps are exact 86400 s offsets
 * from now or from today's midnight, then turned back into local dates.
 */
#include "screens/dashboard/dashboard_figures.h"

#include "core/format.h"
#include "core/money.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace DashboardFigures {

namespace {

// Timestamps count microseconds.
constexpr qint64 kSecond = 1000000;
constexpr qint64 kDay = 86400 * kSecond;

// A function-local static shared by sumInto and periodVentas; it only ever grows.
qint64& passCounter()
{
    static qint64 count = 0;
    return count;
}

// Subtracts an exact number of microseconds; no calendar arithmetic.
Timestamp minus(const Timestamp& t, qint64 micros) { return Timestamp(t.micros() - micros); }

// A half-open range [from, before) of stamps with the amount summed into it.
struct Range {
    Timestamp from;
    Timestamp before;
};

// Sums totalDolar of the sales into each range, in one pass, whatever their order.
std::vector<double> sumInto(const std::vector<Venta>& ventas, const std::vector<Range>& ranges)
{
    ++passCounter();
    std::vector<double> sums(ranges.size(), 0.0);
    // Returning here keeps ranges.front() from being called on an empty list.
    if (ranges.empty())
        return sums;
    std::vector<ExactSum> exact(ranges.size());
    Timestamp lowest = ranges.front().from;
    Timestamp highest = ranges.front().before;
    for (const Range& r : ranges) {
        lowest = std::min(lowest, r.from);
        highest = std::max(highest, r.before);
    }
    for (const Venta& v : ventas) {
        // A quick check against the overall span skips sales that cannot fall in any range.
        if (v.fechaVenta < lowest || v.fechaVenta >= highest)
            continue;
        for (size_t i = 0; i < ranges.size(); ++i)
            if (v.fechaVenta >= ranges[i].from && v.fechaVenta < ranges[i].before)
                exact[i] += v.totalDolar;
    }
    for (size_t i = 0; i < ranges.size(); ++i)
        sums[i] = exact[i].value();
    return sums;
}

// Indexed by QDate::dayOfWeek() - 1, where Monday is 1.
const char* const kWeekdays[] = {"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Dom"};

}  // namespace

QString periodText(DashboardPeriod period)
{
    switch (period) {
    case DashboardPeriod::Hoy:
        return QStringLiteral("Hoy");
    case DashboardPeriod::EstaSemana:
        return QStringLiteral("Esta Semana");
    case DashboardPeriod::EsteMes:
        return QStringLiteral("Este Mes");
    }
    // Reached only for a value outside the three cases.
    return QString();
}

// The order matches the enum's values, which PeriodPills::pill relies on when it indexes by
// period.
const std::vector<DashboardPeriod>& periods()
{
    static const std::vector<DashboardPeriod> all{DashboardPeriod::Hoy, DashboardPeriod::EstaSemana, DashboardPeriod::EsteMes};
    return all;
}

// When either bound is set, only the set bounds apply. Otherwise the test is strictly later than
// after.
bool PeriodBounds::contains(const Timestamp& t) const
{
    if (from || before)
        return (!from || t >= *from) && (!before || t < *before);
    return t > after;
}

// Hoy gets both bounds, plus an after one microsecond before midnight, so the two tests agree. The
// week's after is today's midnight minus 6 days and the month's is minus 29 days.
PeriodBounds periodBounds(DashboardPeriod period, const Timestamp& now)
{
    const QDate today = now.localDate();
    const Timestamp start = Timestamp::startOfLocalDay(today);
    PeriodBounds b;
    switch (period) {
    case DashboardPeriod::Hoy:
        b.from = start;
        b.before = Timestamp::startOfLocalDay(today.addDays(1));
        b.after = Timestamp(start.micros() - 1);
        break;
    case DashboardPeriod::EstaSemana:
        b.after = minus(start, 6 * kDay);
        break;
    case DashboardPeriod::EsteMes:
        b.after = minus(start, 29 * kDay);
        break;
    }
    return b;
}

// Takes the earlier of the period's after and one microsecond before the first bar begins. For the
// month the first bar starts 27 days before today's midnight, while after is 29 days before, so
// after wins.
Timestamp reach(DashboardPeriod period, const Timestamp& now)
{
    const QDate today = now.localDate();
    const Timestamp after = periodBounds(period, now).after;
    Timestamp firstBar;
    switch (period) {
    case DashboardPeriod::Hoy:
        return after;  // the hour bars lie inside today
    case DashboardPeriod::EstaSemana:
        firstBar = Timestamp::startOfLocalDay(minus(now, 6 * kDay).localDate());
        break;
    case DashboardPeriod::EsteMes:
        firstBar = Timestamp::startOfLocalDay(minus(Timestamp::startOfLocalDay(today), 21 * kDay).localDate().addDays(-6));
        break;
    }
    return Timestamp(std::min(after.micros(), firstBar.micros() - 1));
}

// The pointers point into ventas and stay valid only while that vector is not changed or
// destroyed.
std::vector<const Venta*> periodVentas(const std::vector<Venta>& ventas, DashboardPeriod period, const Timestamp& now)
{
    ++passCounter();
    const PeriodBounds bounds = periodBounds(period, now);
    std::vector<const Venta*> out;
    for (const Venta& v : ventas)
        if (bounds.contains(v.fechaVenta))
            out.push_back(&v);
    return out;
}

// totalBs converts the total at the single tasa passed in, not at each sale's own rate. The
// average is 0 for no sales.
KeyFigures keyFigures(const std::vector<const Venta*>& ventas, double tasa)
{
    KeyFigures k;
    ExactSum total;
    for (const Venta* v : ventas)
        total += v->totalDolar;
    k.total = total.value();
    k.totalBs = k.total * tasa;
    k.count = qint64(ventas.size());
    k.average = k.count == 0 ? 0.0 : k.total / double(k.count);
    return k;
}

// Products at or below 10 are listed. Exactly 0 counts as agotado; any other value, negatives
// included, counts as bajo. stable_sort keeps the input order among equal stock.
StockFigures stockFigures(const std::vector<Producto>& productos)
{
    StockFigures s;
    for (const Producto& p : productos) {
        if (p.stockLocal > kStockAlertLimit)
            continue;
        if (p.stockLocal == 0)
            ++s.agotados;
        else
            ++s.bajos;
        s.criticos.push_back(p);
    }
    std::stable_sort(s.criticos.begin(), s.criticos.end(),
                     [](const Producto& a, const Producto& b) { return a.stockLocal < b.stockLocal; });
    return s;
}

// Cash is summed as it comes. Mobile bolívares are summed only when finite, and each sale's mobile
// dollars use that sale's own finite rate above 0. The shares are percentages of cash plus mobile
// dollars: for example, 30 and 70 give 30% and 70%. When that sum is not finite or not above 0,
// the shares stay 0.
PaymentSplit paymentSplit(const std::vector<const Venta*>& ventas)
{
    PaymentSplit s;
    ExactSum cashUsd;
    ExactSum mobileBs;
    ExactSum mobileUsd;
    for (const Venta* v : ventas) {
        cashUsd += v->pagoEfectivoDolar;
        if (std::isfinite(v->pagoMobileBs))
            mobileBs += v->pagoMobileBs;
        if (std::isfinite(v->tasaBcvUsada) && v->tasaBcvUsada > 0)
            mobileUsd += v->pagoMobileBs / v->tasaBcvUsada;
    }
    s.cashUsd = cashUsd.value();
    s.mobileBs = mobileBs.value();
    s.mobileUsd = mobileUsd.value();
    const double sum = s.cashUsd + s.mobileUsd;
    if (std::isfinite(sum) && sum > 0) {
        s.cashShare = s.cashUsd / sum * 100.0;
        s.mobileShare = s.mobileUsd / sum * 100.0;
    }
    if (!std::isfinite(s.cashShare))
        s.cashShare = 0.0;
    if (!std::isfinite(s.mobileShare))
        s.mobileShare = 0.0;
    // Weights are the shares rounded to whole numbers, so 33.3 and 66.7 become 33 and 67. A share
    // of 0 gives weight 0, and two zero weights make the pale bar.
    s.cashWeight = s.cashShare > 0 ? int(std::lround(s.cashShare)) : 0;
    s.mobileWeight = s.mobileShare > 0 ? int(std::lround(s.mobileShare)) : 0;
    return s;
}

// Hoy has seven buckets from 08:00, labelled like "08-10". The last one, "20+", runs to the next
// midnight, so sales before 08:00 are in no bar. The week has one bucket per local day for the six
// days before today and then today, labelled "Hoy". The month has four 7-day blocks, "Sem 1"
// oldest through "Sem 4", which ends with today. All buckets are filled in a single sumInto pass.
std::vector<ChartBucket> chartBuckets(const std::vector<Venta>& ventas, DashboardPeriod period, const Timestamp& now)
{
    const QDate today = now.localDate();
    std::vector<ChartBucket> buckets;
    std::vector<Range> ranges;
    switch (period) {
    case DashboardPeriod::Hoy: {
        static constexpr std::array<std::pair<int, int>, 7> hours{
            {{8, 10}, {10, 12}, {12, 14}, {14, 16}, {16, 18}, {18, 20}, {20, 24}}};
        for (const auto& [from, to] : hours) {
            ChartBucket b;
            b.label = to == 24 ? QStringLiteral("20+") : QStringLiteral("%1-%2").arg(from, 2, 10, QLatin1Char('0')).arg(to, 2, 10, QLatin1Char('0'));
            b.startHour = from;
            b.endHour = to;
            buckets.push_back(b);
            ranges.push_back({Timestamp::fromLocal(today, from, 0, 0),
                              to == 24 ? Timestamp::startOfLocalDay(today.addDays(1)) : Timestamp::fromLocal(today, to, 0, 0)});
        }
        break;
    }
    case DashboardPeriod::EstaSemana:
        for (int n = 6; n >= 0; --n) {
            const QDate day = minus(now, n * kDay).localDate();
            ChartBucket b;
            b.label = n == 0 ? QStringLiteral("Hoy") : QString::fromUtf8(kWeekdays[day.dayOfWeek() - 1]);
            buckets.push_back(b);
            ranges.push_back({Timestamp::startOfLocalDay(day), Timestamp::startOfLocalDay(day.addDays(1))});
        }
        break;
    case DashboardPeriod::EsteMes: {
        const Timestamp start = Timestamp::startOfLocalDay(today);
        for (int n = 3; n >= 0; --n) {
            const QDate endDay = minus(start, 7 * n * kDay).localDate();
            ChartBucket b;
            b.label = QStringLiteral("Sem ") + QString::number(4 - n);
            buckets.push_back(b);
            ranges.push_back({Timestamp::startOfLocalDay(endDay.addDays(-6)), Timestamp::startOfLocalDay(endDay.addDays(1))});
        }
        break;
    }
    }
    const std::vector<double> sums = sumInto(ventas, ranges);
    for (size_t i = 0; i < buckets.size(); ++i)
        buckets[i].amount = sums[i];
    return buckets;
}

// The floor of 1.0 keeps barHeight from dividing by 0. It also means amounts under 1 are measured
// against 1: for example, 0.5 becomes a height of 50.
double maxAmount(const std::vector<ChartBucket>& buckets)
{
    double m = 1.0;
    for (const ChartBucket& b : buckets)
        if (b.amount > m)
            m = b.amount;
    return m;
}

// The amount as a percent of max, clamped to 5..100. For example, 25 of 200 gives 12.5, and 0 or a
// non-finite result gives 5.
double barHeight(double amount, double max)
{
    const double h = max > 0 ? amount / max * 100.0 : 0.0;
    if (!std::isfinite(h))
        return kBarMinHeight;
    return std::clamp(h, kBarMinHeight, kBarMaxHeight);
}

// The amount is shown in whole dollars.
QString barLabel(double amount) { return amount > 0 ? QStringLiteral("$") + formatMoney(amount, 0) : QString(); }

// EstaSemana, and any value outside the cases, falls through to the weekly heading.
QString chartHeading(DashboardPeriod period)
{
    switch (period) {
    case DashboardPeriod::Hoy:
        return QStringLiteral("Rendimiento de Hoy (USD)");
    case DashboardPeriod::EsteMes:
        return QStringLiteral("Rendimiento Mensual (USD)");
    case DashboardPeriod::EstaSemana:
        break;
    }
    return QStringLiteral("Rendimiento Semanal (USD)");
}

QString chartSubheading(DashboardPeriod period)
{
    switch (period) {
    case DashboardPeriod::Hoy:
        return QStringLiteral("Distribución por Horas");
    case DashboardPeriod::EsteMes:
        return QStringLiteral("Últimas 4 semanas");
    case DashboardPeriod::EstaSemana:
        break;
    }
    return QStringLiteral("Últimos 7 días");
}

// Hours 5 to 11 give días, 12 to 18 give tardes, and 19 to 4 give noches.
QString greeting(const Timestamp& now)
{
    const int hour = now.toLocalDateTime().time().hour();
    QString head;
    if (hour >= 5 && hour <= 11)
        head = QStringLiteral("¡Buenos días");
    else if (hour >= 12 && hour <= 18)
        head = QStringLiteral("¡Buenas tardes");
    else
        head = QStringLiteral("¡Buenas noches");
    return head + QStringLiteral(", Administrador!");
}

// Offline always shows the pending count but is never tappable. Online is tappable only when
// something is pending.
SyncChip syncChip(bool online, int pending)
{
    SyncChip c;
    if (!online) {
        c.dot = SyncChip::Dot::Offline;
        c.text = QStringLiteral("Offline (") + QString::number(pending) + QStringLiteral(")");
        return c;
    }
    c.dot = SyncChip::Dot::Online;
    if (pending > 0) {
        c.text = QStringLiteral("Sincronizar ") + QString::number(pending) + QStringLiteral(" pend.");
        c.tappable = true;
        c.syncIcon = true;
    } else {
        c.text = QStringLiteral("En Línea");
    }
    return c;
}

// Mobile needs a mobile payment above 0 with cash exactly 0; Mixed needs both above 0. Every other
// combination, including no mobile payment, is Cash.
PaymentKind paymentKind(const Venta& v)
{
    if (v.pagoMobileBs > 0 && v.pagoEfectivoDolar == 0)
        return PaymentKind::Mobile;
    if (v.pagoMobileBs > 0 && v.pagoEfectivoDolar > 0)
        return PaymentKind::Mixed;
    return PaymentKind::Cash;
}

QString saleTitle(const Venta& v) { return QStringLiteral("Venta #") + v.id.left(8); }

QString saleSubtitle(const Venta& v)
{
    return Format::time(v.fechaVenta) + QStringLiteral(" • Tasa: ") + formatMoney(v.tasaBcvUsada) + QStringLiteral(" Bs");
}

// Converts at the sale's own rate, unlike keyFigures' totalBs.
QString saleTotalBs(const Venta& v) { return formatMoney(v.totalDolar * v.tasaBcvUsada) + QStringLiteral(" Bs"); }

// The trailing flags are bold, boxed and total, in that order. The three payment rows are bold and
// boxed, TOTAL USD is bold and marked as the total, and the id is cut to 12 characters followed by
// "...".
std::vector<ReceiptRow> receiptRows(const Venta& v)
{
    return {
        {QStringLiteral("ID Transacción:"), v.id.left(12) + QStringLiteral("...")},
        {QStringLiteral("Fecha y Hora:"), Format::date(v.fechaVenta) + QStringLiteral(" a las ") + Format::time(v.fechaVenta)},
        {QStringLiteral("Tasa Usada:"), formatMoney(v.tasaBcvUsada) + QStringLiteral(" Bs/$")},
        {QStringLiteral("Estado Nube:"), v.sincronizado ? QStringLiteral("Sincronizado") : QStringLiteral("Pendiente local")},
        {QStringLiteral("Pago Efectivo ($):"), formatUsd(v.pagoEfectivoDolar), true, true},
        {QStringLiteral("Pago Pago Móvil (Bs):"), formatMoney(v.pagoMobileBs) + QStringLiteral(" Bs"), true, true},
        {QStringLiteral("Vuelto (Bs):"), formatMoney(v.vueltoBs) + QStringLiteral(" Bs"), true, true},
        {QStringLiteral("TOTAL USD:"), formatUsd(v.totalDolar), true, false, true},
        {QStringLiteral("TOTAL BS (Ref):"), formatMoney(v.totalDolar * v.tasaBcvUsada) + QStringLiteral(" Bs")},
    };
}

Snapshot snapshot(const std::vector<Venta>& ventas, const std::vector<Producto>& productos, DashboardPeriod period, double tasa,
                  const Timestamp& now)
{
    // Works out the stock figures first, then builds the same snapshot as snapshotWithStock.
    return snapshotWithStock(ventas, stockFigures(productos), period, tasa, now);
}

Snapshot snapshotWithStock(const std::vector<Venta>& ventas, const StockFigures& stock, DashboardPeriod period, double tasa, const Timestamp& now)
{
    Snapshot s;
    s.period = period;
    s.greeting = greeting(now);
    // The period filter feeds only the key figures and the split; the buckets take the full sales
    // list.
    const std::vector<const Venta*> inPeriod = periodVentas(ventas, period, now);
    s.figures = keyFigures(inPeriod, tasa);
    s.split = paymentSplit(inPeriod);
    s.stock = stock;
    s.buckets = chartBuckets(ventas, period, now);
    s.maxAmount = maxAmount(s.buckets);
    return s;
}

qint64 salesPasses() { return passCounter(); }

}  // namespace DashboardFigures
