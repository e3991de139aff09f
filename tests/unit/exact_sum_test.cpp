/*
 * Tests ExactSum: every row is summed in many orders, and each result must match the expected
 * double bit for bit. A plain double loop over the same orders shows whether ordering alone
 * changes an ordinary sum, and that must agree with the row's flag. ordersOf supplies the orders
 * and sameDouble the comparison. A separate test reads the value part-way and keeps adding.
 */
#include "core/money.h"

#include <QList>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bitwise equality, so 0.0 and -0.0 differ, while any two NaNs count as equal.
bool sameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double exactSumOf(const QList<double>& values, const std::vector<size_t>& order)
{
    ExactSum sum;
    for (size_t i : order)
        sum += values[qsizetype(i)];
    return sum.value();
}

double plainSumOf(const QList<double>& values, const std::vector<size_t>& order)
{
    double sum = 0.0;
    for (size_t i : order)
        sum += values[qsizetype(i)];
    return sum;
}

// Every order of a short list; a fixed set of shuffles of a long one.
std::vector<std::vector<size_t>> ordersOf(qsizetype n)
{
    std::vector<size_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<std::vector<size_t>> out;
    // For up to 7 values, next_permutation from the sorted start yields all n! orders, 5040 at
    // most; n = 0 still gives one empty order.
    if (n <= 7) {
        do
            out.push_back(order);
        while (std::next_permutation(order.begin(), order.end()));
        return out;
    }
    // Longer lists get the identity order plus 500 shuffles from a fixed seed: 501 orders that
    // repeat on each run.
    std::mt19937 random(20261216);
    out.push_back(order);
    for (int i = 0; i < 500; ++i) {
        std::shuffle(order.begin(), order.end(), random);
        out.push_back(order);
    }
    return out;
}

}  // namespace

class ExactSumTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Expected: the exact sum of the doubles rounded once to the nearest double (as math.fsum).
    void sameInEveryOrder_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("plainOrdersDiffer");  // the fixture shows the fault of a plain loop
        QTest::newRow("nothing") << QList<double>{} << 0.0 << false;
        QTest::newRow("one value") << QList<double>{12.5} << 12.5 << false;
        // In a plain loop, 0.1 + 0.2 + 0.3 gives 0.6000000000000001, while 0.3 + 0.2 + 0.1 gives
        // 0.6, hence the true flag.
        QTest::newRow("tenths") << QList<double>{0.1, 0.2, 0.3} << 0.6 << true;
        QTest::newRow("five sales of a day") << QList<double>{293.6, 827.57, 823.38, 765.14, 875.97} << 3585.66 << true;
        // A plain 1 + 1e16 rounds back to 1e16, since doubles there are 2 apart, so that order
        // ends at 0 instead of 1.
        QTest::newRow("a large pair cancels") << QList<double>{1.0, 1e16, -1e16} << 1.0 << true;
        QTest::newRow("tiny beside huge") << QList<double>{1e100, 1.0, -1e100, 1e-100} << 1.0 << true;
        // 1 + 2^-53 lies exactly halfway between 1 and 1 + 2^-52. The 2^-106 term breaks the tie
        // upward, or downward when negated. A plain loop loses that term and gives 1 in every
        // order, so its flag is false.
        QTest::newRow("just above a tie rounds up")
            << QList<double>{1.0, std::ldexp(1.0, -53), std::ldexp(1.0, -106)} << 1.0 + std::ldexp(1.0, -52) << false;
        QTest::newRow("just below a tie rounds down") << QList<double>{1.0, std::ldexp(1.0, -53), -std::ldexp(1.0, -106)} << 1.0 << false;
        QTest::newRow("refunds") << QList<double>{-0.1, -0.2, -0.3, 0.6} << -std::ldexp(1.0, -55) << true;
        QTest::newRow("a hundred cents") << QList<double>(100, 0.01) << 1.0 << false;
        // Expects +0.0 bit for bit in every order, including the orders that start with -0.0.
        QTest::newRow("zeros") << QList<double>{0.0, -0.0, 0.0} << 0.0 << false;
        QTest::newRow("an infinity") << QList<double>{5.0, kInf, -3.0} << kInf << false;
        QTest::newRow("infinities of both signs") << QList<double>{kInf, 1.0, -kInf} << kNaN << false;
        QTest::newRow("a missing amount") << QList<double>{1.0, kNaN, 2.0} << kNaN << false;
        QTest::newRow("past the largest double") << QList<double>{1.5e308, 1.5e308, 1.0} << kInf << false;
        QTest::newRow("past the largest negative double") << QList<double>{-1.5e308, -1.5e308} << -kInf << false;
    }
    void sameInEveryOrder()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, expected);
        QFETCH(bool, plainOrdersDiffer);
        bool differed = false;
        double firstPlain = 0.0;
        bool first = true;
        for (const std::vector<size_t>& order : ordersOf(values.size())) {
            const double got = exactSumOf(values, order);
            if (!sameDouble(got, expected))
                QFAIL(qPrintable(QStringLiteral("%1 instead of %2").arg(got, 0, 'g', 17).arg(expected, 0, 'g', 17)));
            const double plain = plainSumOf(values, order);
            if (!first && !sameDouble(plain, firstPlain))
                differed = true;
            firstPlain = first ? plain : firstPlain;
            first = false;
        }
        QCOMPARE(differed, plainOrdersDiffer);
    }

    // The sum can be read part-way and goes on from there.
    void readsPartWay()
    {
        ExactSum sum;
        sum += 1e16;
        sum += 1.0;
        // 1e16 + 1 lies halfway between 1e16 and 1e16 + 2 and reads as 1e16, yet the 1 is kept:
        // after adding -1e16 the value is 1.0.
        QCOMPARE(sum.value(), 1e16);
        sum += -1e16;
        QCOMPARE(sum.value(), 1.0);
        sum += 0.5;
        QCOMPARE(sum.value(), 1.5);
    }
};

QTEST_APPLESS_MAIN(ExactSumTest)
#include "exact_sum_test.moc"
