/*
 * Checks that every money figure computed from a list of sales comes out as the bit-identical
 * double whatever order the list is in. The figures are the dashboard totals, averages, payment
 * splits and chart bars, the report KPIs, the closing sums and the credit profiles. A fixed day of
 * eight sales is built whose dollar amounts, summed forward and backward in a plain loop, differ
 * in their last bits, so a figure that summed them in list order would show up. Each data row
 * wraps one figure as a function of the sales and the current time. The test reverses the list
 * once and then shuffles it 39 times with a seeded generator, comparing bit patterns after each
 * step.
 */
#include "core/clock.h"
#include "screens/dashboard/dashboard_figures.h"
#include "screens/fiados/fiados_model.h"
#include "screens/reports/closing_rules.h"
#include "screens/reports/reports_rules.h"

#include <QtTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// The sales and the pinned clock both use this day, so all of them are stamped on the same local
// day as "now".
const QDate kToday(2025, 3, 12);

// One day's sales whose amounts, added in a plain loop, give other last bits in another order.
const std::vector<double> kAmounts{293.6, 827.57, 823.38, 765.14, 875.97, 0.1, 0.2, 0.3};

// Each sale's cash, mobile bolivar part and change are derived from its amount, so every summed
// field carries the same order-sensitive rounding. For example, i = 5 with amount 0.1 gives cash
// 0.025, mobile 1 Bs, change 0.01 and a rate of 36.5 + 5/4 = 37.75. All are credit sales to one
// buyer, so the credit profile has a single client.
std::vector<Venta> daySales()
{
    std::vector<Venta> out;
    for (size_t i = 0; i < kAmounts.size(); ++i) {
        Venta v;
        v.id = QStringLiteral("v%1").arg(i);
        // Sales are one minute apart from 9:00, all before the 18:00 "now" that init pins.
        v.fechaVenta = Timestamp::fromLocal(kToday, 9, int(i), 0);
        v.totalDolar = kAmounts[i];
        v.pagoEfectivoDolar = kAmounts[i] / 4;
        v.pagoMobileBs = kAmounts[i] * 10;
        v.vueltoBs = kAmounts[i] / 10;
        // The rate differs per sale, from 36.5 at i = 0 to 38.25 at i = 7.
        v.tasaBcvUsada = 36.5 + double(i) / 4;
        v.esFiado = true;
        // Even indices (0, 2, 4, 6) are settled and odd ones are still owed, so both the debt and
        // the settled credit figures have sales to add.
        v.fiadoSaldado = i % 2 == 0;
        v.buyerName = QStringLiteral("Ana");
        out.push_back(v);
    }
    return out;
}

using Figure = std::function<double(const std::vector<Venta>&, const Timestamp&)>;

// Filters the sales to the Hoy period at now, then reads one KeyFigures member through a
// pointer-to-member. One helper therefore serves the total, total in bolivares and average rows.
// It always passes 39.75 as keyFigures' second argument.
double dashboardPeriodTotal(const std::vector<Venta>& ventas, const Timestamp& now, double DashboardFigures::KeyFigures::*field)
{
    const auto inPeriod = DashboardFigures::periodVentas(ventas, DashboardPeriod::Hoy, now);
    return DashboardFigures::keyFigures(inPeriod, 39.75).*field;
}

// Same pattern as above for PaymentSplit members, over the sales of the Hoy period.
double dashboardSplit(const std::vector<Venta>& ventas, const Timestamp& now, double DashboardFigures::PaymentSplit::*field)
{
    return DashboardFigures::paymentSplit(DashboardFigures::periodVentas(ventas, DashboardPeriod::Hoy, now)).*field;
}

// Compares the object bytes rather than using ==, so 0.0 and -0.0 count as different, and two NaNs
// with the same bits count as equal.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Registers the std::function type so QTest can carry it in a data column.
Q_DECLARE_METATYPE(Figure)

class FigureOrderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row, so every figure sees the same zone and the same "now".
    void init()
    {
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        Clock::setNowForTest(Timestamp::fromLocal(kToday, 18, 0, 0).micros());
    }
    // Restores the real clock so later tests do not inherit the pinned time.
    void cleanup() { Clock::resetForTest(); }

    // Each figure that adds up the sales is the same double whichever order the list comes in.
    void sameWhateverTheOrder_data()
    {
        using namespace DashboardFigures;
        QTest::addColumn<Figure>("figure");
        QTest::newRow("dashboard total") << Figure([](auto& v, auto& now) { return dashboardPeriodTotal(v, now, &KeyFigures::total); });
        QTest::newRow("dashboard total in bolivares")
            << Figure([](auto& v, auto& now) { return dashboardPeriodTotal(v, now, &KeyFigures::totalBs); });
        QTest::newRow("dashboard average") << Figure([](auto& v, auto& now) { return dashboardPeriodTotal(v, now, &KeyFigures::average); });
        QTest::newRow("dashboard cash") << Figure([](auto& v, auto& now) { return dashboardSplit(v, now, &PaymentSplit::cashUsd); });
        QTest::newRow("dashboard mobile Bs") << Figure([](auto& v, auto& now) { return dashboardSplit(v, now, &PaymentSplit::mobileBs); });
        QTest::newRow("dashboard mobile in dollars")
            << Figure([](auto& v, auto& now) { return dashboardSplit(v, now, &PaymentSplit::mobileUsd); });
        // front() takes the first bucket of today's chart. It assumes chartBuckets returns at
        // least one bucket.
        QTest::newRow("dashboard bar 08-10")
            << Figure([](auto& v, auto& now) { return chartBuckets(v, DashboardPeriod::Hoy, now).front().amount; });
        // back() takes the last bucket of this week's chart, which the row name calls today's bar.
        QTest::newRow("dashboard bar of the week's today")
            << Figure([](auto& v, auto& now) { return chartBuckets(v, DashboardPeriod::EstaSemana, now).back().amount; });
        // The report and credit rows ignore now and take the whole list.
        QTest::newRow("reports total") << Figure([](auto& v, auto&) { return Reports::kpis(v).totalUsd; });
        QTest::newRow("reports total in bolivares") << Figure([](auto& v, auto&) { return Reports::kpis(v).totalBs; });
        QTest::newRow("reports cash") << Figure([](auto& v, auto&) { return Reports::kpis(v).efectivoUsd; });
        QTest::newRow("reports mobile") << Figure([](auto& v, auto&) { return Reports::kpis(v).pagoMovilBs; });
        QTest::newRow("closing total") << Figure([](auto& v, auto& now) { return Closing::summarize(v, now).totalUsd; });
        QTest::newRow("closing cash") << Figure([](auto& v, auto& now) { return Closing::summarize(v, now).efectivoUsd; });
        QTest::newRow("closing mobile") << Figure([](auto& v, auto& now) { return Closing::summarize(v, now).pagoMovilBs; });
        QTest::newRow("closing change") << Figure([](auto& v, auto& now) { return Closing::summarize(v, now).vueltoBs; });
        QTest::newRow("credit: owed in all") << Figure([](auto& v, auto&) { return Fiados::buildProfiles(v).totalDeudaUsd; });
        QTest::newRow("credit: recovered in all") << Figure([](auto& v, auto&) { return Fiados::buildProfiles(v).totalRecuperadoUsd; });
        // at(0) throws std::out_of_range if buildProfiles returns no profile. With the single
        // buyer "Ana" one profile is expected.
        QTest::newRow("credit: the client's debt") << Figure([](auto& v, auto&) { return Fiados::buildProfiles(v).profiles.at(0).deudaUsd; });
        QTest::newRow("credit: the client's settled")
            << Figure([](auto& v, auto&) { return Fiados::buildProfiles(v).profiles.at(0).saldadoUsd; });
    }
    void sameWhateverTheOrder()
    {
        QFETCH(Figure, figure);
        // Taken once so the first call and every reordered call use the same instant.
        const Timestamp now = Timestamp::now();
        std::vector<Venta> ventas = daySales();
        // The fixture does what it says: a plain loop gives two answers.
        double forward = 0.0;
        double backward = 0.0;
        // Guards the fixture itself: if its amounts were edited to values that add exactly, every
        // row would pass without testing anything.
        for (size_t i = 0; i < ventas.size(); ++i) {
            forward += ventas[i].totalDolar;
            backward += ventas[ventas.size() - 1 - i].totalDolar;
        }
        QVERIFY(!sameBits(forward, backward));

        const double first = figure(ventas, now);
        // A figure that filtered out every sale would be 0 in any order, so zero is rejected as a
        // meaningless pass.
        QVERIFY(first != 0.0);
        // A fixed seed of 12 makes the 39 shuffles the same on every run, so a failure can be
        // reproduced.
        std::mt19937 random(12);
        // Round 0 reverses the list; rounds 1 to 39 shuffle the already-reordered list further.
        for (int round = 0; round < 40; ++round) {
            if (round == 0)
                std::reverse(ventas.begin(), ventas.end());
            else
                std::shuffle(ventas.begin(), ventas.end(), random);
            const double again = figure(ventas, now);
            // Prints both values with 17 significant digits, enough to show which last bits
            // differ.
            if (!sameBits(again, first))
                QFAIL(qPrintable(QStringLiteral("%1 in one order, %2 in another").arg(first, 0, 'g', 17).arg(again, 0, 'g', 17)));
        }
    }
};

// Runs the test under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(FigureOrderTest)
#include "figure_order_test.moc"
