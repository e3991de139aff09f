/*
 * Tests for the dashboard figure functions. From sales, products and a "now" timestamp, these
 * functions build period filters, chart bars, key totals, the payment split, stock alerts,
 * greeting text, the sync chip, list rows and receipt rows. init sets Caracas as local time before
 * each test, and cleanup restores the clock afterwards. Most rows build sales with the local and
 * sale helpers at fixed times counted from kToday. The last test checks that snapshot combines
 * these pieces for one period and raises the salesPasses counter.
 */
#include "core/clock.h"
#include "screens/dashboard/dashboard_figures.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace DashboardFigures;

namespace {

// Every relative day below, for periods, bars and week labels, is counted from this date.
const QDate kToday(2025, 3, 12);  // a Wednesday

// Builds the instant for a wall-clock time in the zone currently set for the test.
Timestamp local(const QDate& d, int h, int m, int s = 0) { return Timestamp::fromLocal(d, h, m, s); }

// The id comes from the instant, so sales at different times get different ids. By default a sale
// has no payments and a rate of 40.
Venta sale(const Timestamp& when, double total, double cash = 0, double mobileBs = 0, double tasa = 40)
{
    Venta v;
    v.id = QStringLiteral("v-") + QString::number(when.micros());
    v.fechaVenta = when;
    v.totalDolar = total;
    v.pagoEfectivoDolar = cash;
    v.pagoMobileBs = mobileBs;
    v.tasaBcvUsada = tasa;
    return v;
}

// Index of the only bar holding an amount, -1 when none does.
int filledBar(const std::vector<ChartBucket>& buckets)
{
    int found = -1;
    for (size_t i = 0; i < buckets.size(); ++i)
        if (buckets[i].amount > 0) {
            // -2 marks a second filled bar, which can never equal an expected index or -1.
            if (found >= 0)
                return -2;
            found = int(i);
        }
    return found;
}

QStringList labelsOf(const std::vector<ChartBucket>& buckets)
{
    QStringList out;
    for (const ChartBucket& b : buckets)
        out << b.label;
    return out;
}

}  // namespace

// init and cleanup run around every test slot, and each other slot is defined below.
class DashboardFiguresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes local time at UTC-4, so day starts and hour bars do not depend on the machine's zone.
    void init() { Clock::setTimeZoneForTest(QTimeZone("America/Caracas")); }
    void cleanup() { Clock::resetForTest(); }

    void periodsAndBars_data();
    void periodsAndBars();
    void barLabels_data();
    void barLabels();
    void barHeights_data();
    void barHeights();
    void keyFigures_data();
    void keyFigures();
    void split_data();
    void split();
    void stock_data();
    void stock();
    void greeting_data();
    void greeting();
    void syncChip_data();
    void syncChip();
    void latestRows_data();
    void latestRows();
    void receiptOfCreditSale();
    void snapshotCountsPasses();
};

void DashboardFiguresTest::periodsAndBars_data()
{
    // The three bools say whether the sale falls in Hoy, EstaSemana and EsteMes. The three ints
    // give the index of the one bar that takes it, or -1 when none does.
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<bool>("hoy");
    QTest::addColumn<bool>("semana");
    QTest::addColumn<bool>("mes");
    QTest::addColumn<int>("hourBar");
    QTest::addColumn<int>("dayBar");
    QTest::addColumn<int>("weekBar");
    // Builds a local date-time daysBack days before kToday. A negative value moves forward.
    const auto at = [](int daysBack, int h, int m, int s = 0) { return QDateTime(kToday.addDays(-daysBack), QTime(h, m, s)); };
    // Today: every hour counts in the figures; before 08:00 in no hour bar.
    QTest::newRow("today 07:59") << at(0, 7, 59) << true << true << true << -1 << 6 << 3;
    // The seven hour bars cover two hours each from 08:00: 19:59 gives (19 - 8) / 2 = 5, and bar 6
    // runs from 20:00 to midnight.
    QTest::newRow("today 08:00") << at(0, 8, 0) << true << true << true << 0 << 6 << 3;
    QTest::newRow("today 09:59") << at(0, 9, 59) << true << true << true << 0 << 6 << 3;
    QTest::newRow("today 19:59") << at(0, 19, 59) << true << true << true << 5 << 6 << 3;
    QTest::newRow("today 20:00") << at(0, 20, 0) << true << true << true << 6 << 6 << 3;
    QTest::newRow("today 20:30") << at(0, 20, 30) << true << true << true << 6 << 6 << 3;
    QTest::newRow("today 23:59") << at(0, 23, 59) << true << true << true << 6 << 6 << 3;
    QTest::newRow("today 00:00") << at(0, 0, 0) << true << true << true << -1 << 6 << 3;
    QTest::newRow("yesterday 23:59") << at(1, 23, 59) << false << true << true << -1 << 5 << 3;
    // The week's lower bound (today 00:00 minus 6 days) is strict; its day's bar still takes the sale.
    QTest::newRow("6 days back 00:00:00") << at(6, 0, 0) << false << false << true << -1 << 0 << 3;
    QTest::newRow("6 days back 00:00:01") << at(6, 0, 0, 1) << false << true << true << -1 << 0 << 3;
    QTest::newRow("6 days back 00:01") << at(6, 0, 1) << false << true << true << -1 << 0 << 3;
    // The four week bars count back in blocks of seven days. Bar 3 covers today back to 6 days
    // ago, bar 2 covers 7 to 13 days back, bar 1 covers 14 to 20 and bar 0 covers 21 to 27. A sale
    // 28 days back is still in the month but in no bar.
    QTest::newRow("7 days back 10:00") << at(7, 10, 0) << false << false << true << -1 << -1 << 2;
    QTest::newRow("7 days back 23:59") << at(7, 23, 59) << false << false << true << -1 << -1 << 2;
    QTest::newRow("13 days back") << at(13, 12, 0) << false << false << true << -1 << -1 << 2;
    QTest::newRow("14 days back") << at(14, 12, 0) << false << false << true << -1 << -1 << 1;
    QTest::newRow("27 days back 00:00") << at(27, 0, 0) << false << false << true << -1 << -1 << 0;
    QTest::newRow("28 days back") << at(28, 12, 0) << false << false << true << -1 << -1 << -1;
    QTest::newRow("29 days back 10:00") << at(29, 10, 0) << false << false << true << -1 << -1 << -1;
    // The month's lower bound (today 00:00 minus 29 days) is strict too.
    QTest::newRow("29 days back 00:00:00") << at(29, 0, 0) << false << false << false << -1 << -1 << -1;
    QTest::newRow("30 days back") << at(30, 12, 0) << false << false << false << -1 << -1 << -1;
    // Week and month have no upper bound; tomorrow is in no bar.
    QTest::newRow("tomorrow 00:00") << at(-1, 0, 0) << false << true << true << -1 << -1 << -1;
}

void DashboardFiguresTest::periodsAndBars()
{
    QFETCH(QDateTime, when);
    QFETCH(bool, hoy);
    QFETCH(bool, semana);
    QFETCH(bool, mes);
    QFETCH(int, hourBar);
    QFETCH(int, dayBar);
    QFETCH(int, weekBar);
    // Now is 21:15 today, so every row for today lies in the past.
    const Timestamp now = local(kToday, 21, 15);
    const std::vector<Venta> ventas{sale(Timestamp::fromLocal(when), 12.5)};
    // size_t(bool) turns each flag into the expected count, 0 or 1.
    QCOMPARE(periodVentas(ventas, DashboardPeriod::Hoy, now).size(), size_t(hoy));
    QCOMPARE(periodVentas(ventas, DashboardPeriod::EstaSemana, now).size(), size_t(semana));
    QCOMPARE(periodVentas(ventas, DashboardPeriod::EsteMes, now).size(), size_t(mes));
    QCOMPARE(filledBar(chartBuckets(ventas, DashboardPeriod::Hoy, now)), hourBar);
    QCOMPARE(filledBar(chartBuckets(ventas, DashboardPeriod::EstaSemana, now)), dayBar);
    QCOMPARE(filledBar(chartBuckets(ventas, DashboardPeriod::EsteMes, now)), weekBar);
    // The page reads only sales later than the period's reach: none that counts is left out.
    const Timestamp t = Timestamp::fromLocal(when);
    if (hoy || hourBar >= 0)
        QVERIFY(t > reach(DashboardPeriod::Hoy, now));
    if (semana || dayBar >= 0)
        QVERIFY(t > reach(DashboardPeriod::EstaSemana, now));
    if (mes || weekBar >= 0)
        QVERIFY(t > reach(DashboardPeriod::EsteMes, now));
    // ...and no more than that: each reach is the earliest instant its period or bars take.
    QCOMPARE(reach(DashboardPeriod::Hoy, now), Timestamp(Timestamp::startOfLocalDay(kToday).micros() - 1));
    // The week filter leaves out 6 days back at 00:00:00, but day bar 0 takes that instant, so the
    // reach lies one microsecond before it.
    QCOMPARE(reach(DashboardPeriod::EstaSemana, now), Timestamp(Timestamp::startOfLocalDay(kToday.addDays(-6)).micros() - 1));
    // The earliest week bar starts 27 days back, which is inside the month bound, so the month's
    // reach is simply its own lower bound.
    QCOMPARE(reach(DashboardPeriod::EsteMes, now), periodBounds(DashboardPeriod::EsteMes, now).after);
}

void DashboardFiguresTest::barLabels_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("period");
    QTest::addColumn<QStringList>("labels");
    const QStringList hours{"08-10", "10-12", "12-14", "14-16", "16-18", "18-20", "20+"};
    QTest::newRow("hours") << QDateTime(kToday, QTime(9, 0)) << int(DashboardPeriod::Hoy) << hours;
    // 9 March 2025 is a Sunday. The week bars are named by weekday from six days back, and the
    // last one is "Hoy".
    QTest::newRow("week ending on a Sunday")
        << QDateTime(QDate(2025, 3, 9), QTime(12, 0)) << int(DashboardPeriod::EstaSemana)
        << QStringList{"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Hoy"};
    QTest::newRow("week ending on a Monday")
        << QDateTime(QDate(2025, 3, 10), QTime(0, 30)) << int(DashboardPeriod::EstaSemana)
        << QStringList{"Mar", "Mié", "Jue", "Vie", "Sáb", "Dom", "Hoy"};
    // The labels depend only on the date, so 00:30 and 23:59 on the same Monday give the same
    // list.
    QTest::newRow("week ending on a Monday late") << QDateTime(QDate(2025, 3, 10), QTime(23, 59)) << int(DashboardPeriod::EstaSemana)
                                                  << QStringList{"Mar", "Mié", "Jue", "Vie", "Sáb", "Dom", "Hoy"};
    QTest::newRow("month") << QDateTime(kToday, QTime(9, 0)) << int(DashboardPeriod::EsteMes)
                           << QStringList{"Sem 1", "Sem 2", "Sem 3", "Sem 4"};
}

void DashboardFiguresTest::barLabels()
{
    QFETCH(QDateTime, now);
    QFETCH(int, period);
    QFETCH(QStringList, labels);
    // Even with no sales, chartBuckets returns the full set of labelled bars.
    const auto buckets = chartBuckets({}, DashboardPeriod(period), Timestamp::fromLocal(now));
    QCOMPARE(labelsOf(buckets), labels);
    if (DashboardPeriod(period) == DashboardPeriod::Hoy) {
        // The last hour bar runs to 24, which is why its label reads "20+".
        QCOMPARE(buckets.front().startHour, 8);
        QCOMPARE(buckets.front().endHour, 10);
        QCOMPARE(buckets.back().startHour, 20);
        QCOMPARE(buckets.back().endHour, 24);
    }
}

void DashboardFiguresTest::barHeights_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<double>("max");
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<QStringList>("labels");
    // maxAmount never goes below 1.0, so 0.40 and 0.80 give heights of 40 and 80 percent. Labels
    // round to whole dollars: 0.40 becomes $0 and 0.80 becomes $1.
    QTest::newRow("below the floor of 1.0") << QList<double>{0.40, 0.80} << 1.0 << QList<double>{40, 80} << QStringList{"$0", "$1"};
    // 2 out of 200 is 1 percent, which is raised to the minimum height of 5.
    QTest::newRow("minimum and maximum") << QList<double>{2, 200} << 200.0 << QList<double>{5, 100} << QStringList{"$2", "$200"};
    // A zero or negative amount gets the minimum height and an empty label.
    QTest::newRow("no sales") << QList<double>{0, 0, 0} << 1.0 << QList<double>{5, 5, 5} << QStringList{"", "", ""};
    QTest::newRow("a refund below zero") << QList<double>{-4, 8} << 8.0 << QList<double>{5, 100} << QStringList{"", "$8"};
    QTest::newRow("half") << QList<double>{50, 100} << 100.0 << QList<double>{50, 100} << QStringList{"$50", "$100"};
}

void DashboardFiguresTest::barHeights()
{
    QFETCH(QList<double>, amounts);
    QFETCH(double, max);
    QFETCH(QList<double>, heights);
    QFETCH(QStringList, labels);
    std::vector<ChartBucket> buckets;
    for (double a : amounts)
        buckets.push_back({QStringLiteral("x"), a});
    QCOMPARE(maxAmount(buckets), max);
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        QCOMPARE(barHeight(amounts[i], max), heights[i]);
        QCOMPARE(barLabel(amounts[i]), labels[i]);
    }
}

void DashboardFiguresTest::keyFigures_data()
{
    QTest::addColumn<QList<double>>("totals");
    QTest::addColumn<double>("tasa");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("totalBs");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<double>("average");
    QTest::newRow("no sales") << QList<double>{} << 40.0 << 0.0 << 0.0 << qint64(0) << 0.0;
    // 60 dollars at the current rate of 40 gives 2400 Bs, and the average is 60 / 3 = 20. With no
    // sales every figure is 0.
    QTest::newRow("three sales") << QList<double>{10, 20, 30} << 40.0 << 60.0 << 2400.0 << qint64(3) << 20.0;
    QTest::newRow("current rate, not the sales' own") << QList<double>{5} << 36.5 << 5.0 << 182.5 << qint64(1) << 5.0;
}

void DashboardFiguresTest::keyFigures()
{
    QFETCH(QList<double>, totals);
    QFETCH(double, tasa);
    QFETCH(double, total);
    QFETCH(double, totalBs);
    QFETCH(qint64, count);
    QFETCH(double, average);
    std::vector<Venta> ventas;
    for (double t : totals)
        ventas.push_back(sale(local(kToday, 10, 0), t, t, 0, 99));
    const auto k = DashboardFigures::keyFigures(periodVentas(ventas, DashboardPeriod::Hoy, local(kToday, 12, 0)), tasa);
    QCOMPARE(k.total, total);
    QCOMPARE(k.totalBs, totalBs);
    QCOMPARE(k.count, count);
    QCOMPARE(k.average, average);
}

void DashboardFiguresTest::split_data()
{
    // Each sale: cash in dollars, mobile payment in bolívares, its own rate.
    QTest::addColumn<QList<QList<double>>>("sales");
    QTest::addColumn<double>("cashShare");
    QTest::addColumn<double>("mobileShare");
    QTest::addColumn<int>("cashWeight");
    QTest::addColumn<int>("mobileWeight");
    QTest::addColumn<double>("mobileBs");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("no sales") << QList<QList<double>>{} << 0.0 << 0.0 << 0 << 0 << 0.0;
    // 400 Bs at 40 is $10, against $10 in cash, so each share is 50 percent. mobileBs stays the
    // raw sum in bolívares.
    QTest::newRow("half and half") << QList<QList<double>>{{10, 400, 40}} << 50.0 << 50.0 << 50 << 50 << 400.0;
    // Each mobile amount is divided by that sale's own rate: 400 / 40 + 360 / 36 = $20, against
    // $20 in cash. mobileBs adds up to 760.
    QTest::newRow("each sale at its own rate") << QList<QList<double>>{{0, 400, 40}, {0, 360, 36}, {20, 0, 50}} << 50.0 << 50.0 << 50 << 50
                                               << 760.0;
    QTest::newRow("mobile only") << QList<QList<double>>{{0, 100, 50}} << 0.0 << 100.0 << 0 << 100 << 100.0;
    // A rate that is zero, NaN, infinite or negative drops the mobile dollars from the shares, but
    // its bolívares still count in mobileBs.
    QTest::newRow("rate 0 leaves the mobile part out") << QList<QList<double>>{{10, 400, 0}} << 100.0 << 0.0 << 100 << 0 << 400.0;
    QTest::newRow("rate NaN leaves the mobile part out") << QList<QList<double>>{{10, 400, nan}} << 100.0 << 0.0 << 100 << 0 << 400.0;
    QTest::newRow("infinite rate leaves it out") << QList<QList<double>>{{10, 400, inf}} << 100.0 << 0.0 << 100 << 0 << 400.0;
    QTest::newRow("negative rate leaves it out") << QList<QList<double>>{{10, 400, -40}} << 100.0 << 0.0 << 100 << 0 << 400.0;
    QTest::newRow("only a mobile part at rate 0") << QList<QList<double>>{{0, 400, 0}} << 0.0 << 0.0 << 0 << 0 << 400.0;
    QTest::newRow("NaN cash gives no shares") << QList<QList<double>>{{nan, 400, 40}} << 0.0 << 0.0 << 0 << 0 << 400.0;
    // $1 in cash and 80 / 40 = $2 by mobile give 33.33 and 66.67 percent, which round to whole
    // weights 33 and 67.
    QTest::newRow("thirds round to whole weights") << QList<QList<double>>{{1, 80, 40}} << 100.0 / 3 << 200.0 / 3 << 33 << 67 << 80.0;
    QTest::newRow("credit sale with nothing paid") << QList<QList<double>>{{0, 0, 40}} << 0.0 << 0.0 << 0 << 0 << 0.0;
}

void DashboardFiguresTest::split()
{
    QFETCH(QList<QList<double>>, sales);
    QFETCH(double, cashShare);
    QFETCH(double, mobileShare);
    QFETCH(int, cashWeight);
    QFETCH(int, mobileWeight);
    QFETCH(double, mobileBs);
    std::vector<Venta> ventas;
    for (const auto& s : sales)
        ventas.push_back(sale(local(kToday, 10, 0), 1, s[0], s[1], s[2]));
    const auto p = paymentSplit(periodVentas(ventas, DashboardPeriod::Hoy, local(kToday, 12, 0)));
    // Shares must stay finite even when the inputs are NaN or infinite.
    QVERIFY(std::isfinite(p.cashShare) && std::isfinite(p.mobileShare));
    QVERIFY(qAbs(p.cashShare - cashShare) < 1e-9);
    QVERIFY(qAbs(p.mobileShare - mobileShare) < 1e-9);
    QCOMPARE(p.cashWeight, cashWeight);
    QCOMPARE(p.mobileWeight, mobileWeight);
    QCOMPARE(p.mobileBs, mobileBs);
}

void DashboardFiguresTest::stock_data()
{
    QTest::addColumn<QList<qint64>>("stocks");
    QTest::addColumn<qint64>("agotados");
    QTest::addColumn<qint64>("bajos");
    QTest::addColumn<QList<qint64>>("critical");
    QTest::newRow("none") << QList<qint64>{} << qint64(0) << qint64(0) << QList<qint64>{};
    QTest::newRow("all stocked") << QList<qint64>{11, 50} << qint64(0) << qint64(0) << QList<qint64>{};
    // A stock of exactly 0 counts as sold out. Any other stock up to 10, negatives included,
    // counts as low, and 11 is neither. The critical list holds both kinds sorted by ascending
    // stock, so -3 comes before 0.
    QTest::newRow("edges and negatives") << QList<qint64>{0, 10, 11, -3, 5, 100} << qint64(1) << qint64(3) << QList<qint64>{-3, 0, 5, 10};
    QTest::newRow("several sold out") << QList<qint64>{0, 0, 1} << qint64(2) << qint64(1) << QList<qint64>{0, 0, 1};
    QTest::newRow("restocked from 0 stays listed") << QList<qint64>{10} << qint64(0) << qint64(1) << QList<qint64>{10};
}

void DashboardFiguresTest::stock()
{
    QFETCH(QList<qint64>, stocks);
    QFETCH(qint64, agotados);
    QFETCH(qint64, bajos);
    QFETCH(QList<qint64>, critical);
    std::vector<Producto> productos;
    for (qint64 s : stocks) {
        Producto p;
        // The list index serves as the id, so every product is distinct.
        p.id = QString::number(productos.size());
        p.stockLocal = s;
        productos.push_back(p);
    }
    const StockFigures f = stockFigures(productos);
    QCOMPARE(f.agotados, agotados);
    QCOMPARE(f.bajos, bajos);
    QCOMPARE(f.alertas(), agotados + bajos);
    QList<qint64> shown;
    for (const Producto& p : f.criticos)
        shown << p.stockLocal;
    QCOMPARE(shown, critical);
}

void DashboardFiguresTest::greeting_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    const QString noches = "¡Buenas noches, Administrador!";
    const QString dias = "¡Buenos días, Administrador!";
    const QString tardes = "¡Buenas tardes, Administrador!";
    // The text switches at 05:00 to días, at 12:00 to tardes and at 19:00 to noches.
    QTest::newRow("00:00") << QTime(0, 0) << noches;
    QTest::newRow("04:59") << QTime(4, 59) << noches;
    QTest::newRow("05:00") << QTime(5, 0) << dias;
    QTest::newRow("11:59") << QTime(11, 59) << dias;
    QTest::newRow("12:00") << QTime(12, 0) << tardes;
    QTest::newRow("18:59") << QTime(18, 59) << tardes;
    QTest::newRow("19:00") << QTime(19, 0) << noches;
    QTest::newRow("23:59") << QTime(23, 59) << noches;
}

void DashboardFiguresTest::greeting()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    const Timestamp now = Timestamp::fromLocal(QDateTime(kToday, time));
    QCOMPARE(DashboardFigures::greeting(now), text);
    // The local hour decides, not the UTC one.
    Clock::setTimeZoneForTest(QTimeZone("Asia/Tokyo"));
    // Now is rebuilt from the same wall time after the zone change, so the UTC instant differs but
    // the local hour and the text do not.
    QCOMPARE(DashboardFigures::greeting(Timestamp::fromLocal(QDateTime(kToday, time))), text);
}

void DashboardFiguresTest::syncChip_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tappable");
    QTest::addColumn<bool>("blueDot");
    // Only online with pending items is tappable, and it shows the count. Offline always shows the
    // count in parentheses, and the blue dot appears only when online.
    QTest::newRow("online, nothing pending") << true << 0 << "En Línea" << false << true;
    QTest::newRow("online, 3 pending") << true << 3 << "Sincronizar 3 pend." << true << true;
    QTest::newRow("offline, 3 pending") << false << 3 << "Offline (3)" << false << false;
    QTest::newRow("offline, nothing pending") << false << 0 << "Offline (0)" << false << false;
}

void DashboardFiguresTest::syncChip()
{
    QFETCH(bool, online);
    QFETCH(int, pending);
    QFETCH(QString, text);
    QFETCH(bool, tappable);
    QFETCH(bool, blueDot);
    const SyncChip chip = DashboardFigures::syncChip(online, pending);
    QCOMPARE(chip.text, text);
    QCOMPARE(chip.tappable, tappable);
    // The sync icon appears exactly when the chip can be tapped.
    QCOMPARE(chip.syncIcon, tappable);
    QCOMPARE(chip.dot == SyncChip::Dot::Online, blueDot);
}

void DashboardFiguresTest::latestRows_data()
{
    QTest::addColumn<double>("cash");
    QTest::addColumn<double>("mobileBs");
    QTest::addColumn<int>("kind");
    QTest::newRow("mobile payment only") << 0.0 << 400.0 << int(PaymentKind::Mobile);
    QTest::newRow("mixed") << 5.0 << 400.0 << int(PaymentKind::Mixed);
    QTest::newRow("cash") << 10.0 << 0.0 << int(PaymentKind::Cash);
    // A sale with nothing paid counts as Cash.
    QTest::newRow("credit, nothing paid") << 0.0 << 0.0 << int(PaymentKind::Cash);
}

void DashboardFiguresTest::latestRows()
{
    QFETCH(double, cash);
    QFETCH(double, mobileBs);
    QFETCH(int, kind);
    // $12.50 at a rate of 36.5 gives 456.25 Bs for the total line.
    Venta v = sale(local(kToday, 9, 5), 12.5, cash, mobileBs, 36.5);
    v.id = QStringLiteral("0123456789abcdef");
    QCOMPARE(int(paymentKind(v)), kind);
    // A long id is cut to its first 8 characters, while the short id below is shown whole.
    QCOMPARE(saleTitle(v), QStringLiteral("Venta #01234567"));
    // The subtitle pairs the local time as HH:mm with the sale's rate to two decimals.
    QCOMPARE(saleSubtitle(v), QStringLiteral("09:05 • Tasa: 36.50 Bs"));
    QCOMPARE(saleTotalBs(v), QStringLiteral("456.25 Bs"));
    v.id = QStringLiteral("abc");
    QCOMPARE(saleTitle(v), QStringLiteral("Venta #abc"));
}

void DashboardFiguresTest::receiptOfCreditSale()
{
    // The rate 36.125 shows as 36.13, and the Bs total 25 × 36.125 = 903.125 shows as 903.13.
    Venta v = sale(local(QDate(2025, 3, 5), 8, 7), 25.0, 0, 0, 36.125);
    v.id = QStringLiteral("f00dfeedcafe1234-5678");
    v.esFiado = true;
    v.vueltoBs = 0;
    QList<QPair<QString, QString>> rows;
    for (const ReceiptRow& r : receiptRows(v))
        rows.append({r.label, r.value});
    // The id is cut to 12 characters with "..." added, the date has no leading zeros, and an
    // unsynced sale reads "Pendiente local".
    const QList<QPair<QString, QString>> expected{
        {"ID Transacción:", "f00dfeedcafe..."},     {"Fecha y Hora:", "5/3/2025 a las 08:07"},
        {"Tasa Usada:", "36.13 Bs/$"},              {"Estado Nube:", "Pendiente local"},
        {"Pago Efectivo ($):", "$0.00"},            {"Pago Pago Móvil (Bs):", "0.00 Bs"},
        {"Vuelto (Bs):", "0.00 Bs"},                {"TOTAL USD:", "$25.00"},
        {"TOTAL BS (Ref):", "903.13 Bs"},
    };
    QCOMPARE(rows, expected);
    v.sincronizado = true;
    v.id = QStringLiteral("short");
    // A short id still gets "..." added. Row 3 is the cloud state, and it follows sincronizado.
    QCOMPARE(receiptRows(v)[0].value, QStringLiteral("short..."));
    QCOMPARE(receiptRows(v)[3].value, QStringLiteral("Sincronizado"));
}

void DashboardFiguresTest::snapshotCountsPasses()
{
    const Timestamp now = local(kToday, 12, 0);
    // A $3 cash sale today and a $7 cash sale three days back, both at 10:00.
    const std::vector<Venta> ventas{sale(local(kToday, 10, 0), 3, 3), sale(local(kToday.addDays(-3), 10, 0), 7, 7)};
    const qint64 before = salesPasses();
    const Snapshot s = snapshot(ventas, {}, DashboardPeriod::EstaSemana, 40, now);
    // salesPasses counts passes over the sales list, so building a snapshot must raise it.
    QVERIFY(salesPasses() > before);
    QCOMPARE(s.figures.total, 10.0);
    QCOMPARE(s.figures.totalBs, 400.0);
    // Day bars end at today, so today falls in bar 6 and three days back in bar 3 (6 - 3).
    QCOMPARE(s.buckets[6].amount, 3.0);
    QCOMPARE(s.buckets[3].amount, 7.0);
    // Both sales are paid fully in cash, so cash takes the whole weight of 100.
    QCOMPARE(s.split.cashWeight, 100);
    QCOMPARE(s.greeting, QStringLiteral("¡Buenas tardes, Administrador!"));
}

QTEST_GUILESS_MAIN(DashboardFiguresTest)
#include "dashboard_figures_test.moc"
