/*
 * Exercises CashierCalculator, a keypad calculator driven by key labels, and CashierChange, which
 * decides whether a mixed dollar and bolívar payment covers a total and by how much. The key tests
 * press each label in turn and compare the whole state: the display text, the pending operator,
 * the stored operand and whether the next digit replaces the display. displayText and readNumber
 * are also tested alone, as the text form of numbers and the parsing of display text. The change
 * tests compare figures within tolerances, since they come from floating-point arithmetic.
 */
#include "screens/sales/cashier_calculator.h"

#include <QtTest>
#include <cmath>
#include <limits>

// The assistant's calculator and change figures, without widgets.
class CashierCalculatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Keys are given separated by spaces; the state after the last one is compared.
    void keySequences_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("op");       // pending operator, empty for none
        QTest::addColumn<QString>("operand");  // the stored operand's display text, empty for none
        QTest::addColumn<bool>("resetNext");

        QTest::newRow("nothing pressed") << "" << "0" << "" << "" << false;
        QTest::newRow("a digit replaces the 0") << "7" << "7" << "" << "" << false;
        // Leading zeros collapse into a single 0.
        QTest::newRow("zeros on 0 stay one 0") << "0 0 0" << "0" << "" << "" << false;
        QTest::newRow("digits append") << "1 2 3" << "123" << "" << "" << false;
        // A point pressed on the starting 0 gives a lone point, not 0.
        QTest::newRow("point on 0 gives a lone point") << "." << "." << "" << "" << false;
        QTest::newRow("point then digits") << ". 5" << ".5" << "" << "" << false;
        QTest::newRow("second point ignored") << "1 . 2 . 3" << "1.23" << "" << "" << false;
        QTest::newRow("backspace drops the last character") << "1 2 3 ⌫" << "12" << "" << "" << false;
        QTest::newRow("backspace on one character gives 0") << "5 ⌫" << "0" << "" << "" << false;
        QTest::newRow("backspace on 0 stays 0") << "⌫ ⌫" << "0" << "" << "" << false;
        // The operator stores 12 as the operand and sets resetNext, so the next digit starts a
        // fresh number while 12 stays shown.
        QTest::newRow("operator stores the operand") << "1 2 +" << "12" << "+" << "12" << true;
        QTest::newRow("digit after operator replaces") << "1 2 + 3" << "3" << "+" << "12" << false;
        QTest::newRow("point after operator replaces") << "1 2 × ." << "." << "×" << "12" << false;
        QTest::newRow("addition") << "1 2 + 3 =" << "15" << "" << "" << true;
        // 3 - 10 gives -7.
        QTest::newRow("subtraction below zero") << "3 - 1 0 =" << "-7" << "" << "" << true;
        QTest::newRow("multiplication of decimals") << "2 . 5 × 4 =" << "10" << "" << "" << true;
        // Results show at most four decimals, rounded: 1/3 gives 0.3333 and 2/3 gives 0.6667.
        QTest::newRow("division with a remainder") << "1 ÷ 3 =" << "0.3333" << "" << "" << true;
        QTest::newRow("two thirds rounds up") << "2 ÷ 3 =" << "0.6667" << "" << "" << true;
        // Trailing zeros are dropped, so 5/2 shows 2.5.
        QTest::newRow("half keeps one decimal") << "5 ÷ 2 =" << "2.5" << "" << "" << true;
        // A zero divisor, or a lone point that reads as no number, gives 0.
        QTest::newRow("division by zero gives 0") << "8 ÷ 0 =" << "0" << "" << "" << true;
        QTest::newRow("division by a lone point gives 0") << "8 ÷ . =" << "0" << "" << "" << true;
        // 2.00001 × 1 shows 2, since the fifth decimal rounds away.
        QTest::newRow("tiny fraction rounds away") << "2 . 0 0 0 0 1 × 1 =" << "2" << "" << "" << true;
        QTest::newRow("equals without operator does nothing") << "4 =" << "4" << "" << "" << false;
        // With no second number typed, the display serves as both operands: 4 × 4 = 16.
        QTest::newRow("equals right after operator uses the display") << "4 × =" << "16" << "" << "" << true;
        // The × replaces the + and stores 2 as the operand, so the result is 2 × 3 = 6.
        QTest::newRow("a second operator replaces the first") << "6 + 2 × 3 =" << "6" << "" << "" << true;
        QTest::newRow("pending operation not worked out first") << "6 + 2 -" << "2" << "-" << "2" << true;
        // A lone point cannot be read, so the operator is set but no operand is stored.
        QTest::newRow("operator on a lone point: no operand") << ". +" << "." << "+" << "" << true;
        // With no operand, equals leaves 3 shown and resetNext stays false.
        QTest::newRow("equals without operand does nothing") << ". + 3 =" << "3" << "+" << "" << false;
        QTest::newRow("digit after a result starts anew") << "1 + 1 = 7" << "7" << "" << "" << false;
        // The result 2 becomes the next operand: 2 × 5 = 10.
        QTest::newRow("result used as the next operand") << "1 + 1 = × 5 =" << "10" << "" << "" << true;
        // Backspace on -2 leaves the lone minus sign, and resetNext stays true.
        QTest::newRow("backspace on a negative result") << "1 - 3 = ⌫" << "-" << "" << "" << true;
        QTest::newRow("C clears everything") << "1 + 2 C" << "0" << "" << "" << false;
        QTest::newRow("C after a result") << "1 + 2 = C 4" << "4" << "" << "" << false;
        // The percent sign and the letter x are not keys of the calculator.
        QTest::newRow("unknown key changes nothing") << "4 % x" << "4" << "" << "" << false;
        // Squaring 9999999999 passes the double range at the fifth equals (about 10^320), which
        // shows as 0; later squarings keep 0, and the last × stores 0 as the operand.
        QTest::newRow("overflowing result shows 0") << "9 9 9 9 9 9 9 9 9 9 × = × = × = × = × = × = × = × = × = × = ×" << "0" << "×" << "0" << true;
    }
    void keySequences()
    {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        QFETCH(QString, op);
        QFETCH(QString, operand);
        QFETCH(bool, resetNext);
        CashierCalculator calc;
        for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts))
            calc.press(key);
        QCOMPARE(calc.display(), display);
        QCOMPARE(calc.pendingOperator(), op);
        // The operand is compared through its display text; an empty string means no operand is
        // stored.
        QCOMPARE(calc.operand() ? CashierCalculator::displayText(*calc.operand()) : QString(), operand);
        QCOMPARE(calc.resetNext(), resetNext);
    }

    void displayText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 42.0 << "42";
        QTest::newRow("negative integer") << -42.0 << "-42";
        QTest::newRow("zero") << 0.0 << "0";
        // Negative zero shows without a sign.
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("2.5") << 2.5 << "2.5";
        QTest::newRow("one third") << 1.0 / 3.0 << "0.3333";
        // Rounding to four decimals removes the fraction entirely.
        QTest::newRow("2.00001") << 2.00001 << "2";
        QTest::newRow("1.23456") << 1.23456 << "1.2346";
        QTest::newRow("-1.5") << -1.5 << "-1.5";
        QTest::newRow("1.10") << 1.1 << "1.1";
        // Large values are written out in full, without exponent notation.
        QTest::newRow("large integer") << 1e20 << "100000000000000000000";
        // Values that are not finite show as 0.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "0";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0";
    }
    void displayText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(CashierCalculator::displayText(value), text);
    }

    void readNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "12" << true << 12.0;
        QTest::newRow("decimal") << "12.75" << true << 12.75;
        // A point at either end is accepted.
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("negative") << "-3.5" << true << -3.5;
        QTest::newRow("empty") << "" << false << 0.0;
        // A lone point or a lone minus cannot be read.
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("lone minus") << "-" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        // Only a point is accepted as the decimal separator.
        QTest::newRow("comma") << "1,5" << false << 0.0;
        // Exponents, words and surrounding spaces are all rejected.
        QTest::newRow("exponent") << "1e5" << false << 0.0;
        QTest::newRow("infinity word") << "inf" << false << 0.0;
        QTest::newRow("space") << " 5" << false << 0.0;
        // 400 nines overflow a double and are rejected rather than read as infinity.
        QTest::newRow("too large for a double") << QString(400, u'9') << false << 0.0;
    }
    void readNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(double, value);
        const std::optional<double> read = CashierCalculator::readNumber(text);
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(*read, value);
    }

    void change_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("pagoDolar");
        QTest::addColumn<double>("pagoBs");
        QTest::addColumn<double>("tasa");
        QTest::addColumn<bool>("covered");
        QTest::addColumn<int>("panel");
        QTest::addColumn<double>("dollars");
        QTest::addColumn<double>("bolivares");
        using P = CashierChange::Panel;
        // Nothing paid leaves 10 dollars owed, which is 400 bolívares at a rate of 40.
        QTest::newRow("nothing paid") << 10.0 << 0.0 << 0.0 << 40.0 << false << int(P::Negative) << 10.0 << 400.0;
        // A shortfall of one cent still counts as covered and neutral; two cents do not.
        QTest::newRow("9.99 against 10 is covered") << 10.0 << 9.99 << 0.0 << 40.0 << true << int(P::Neutral) << 0.01 << 0.4;
        QTest::newRow("9.98 against 10 is not") << 10.0 << 9.98 << 0.0 << 40.0 << false << int(P::Negative) << 0.02 << 0.8;
        QTest::newRow("exact payment") << 10.0 << 10.0 << 0.0 << 40.0 << true << int(P::Neutral) << 0.0 << 0.0;
        // 0.004 over is within half a cent and so neutral, though the figure is still 0.004, or
        // 0.16 bolívares.
        QTest::newRow("under half a cent over is neutral") << 10.0 << 10.004 << 0.0 << 40.0 << true << int(P::Neutral) << 0.004 << 0.16;
        // 0.006 over passes half a cent and shows as change.
        QTest::newRow("just over half a cent is change") << 10.0 << 10.006 << 0.0 << 40.0 << true << int(P::Positive) << 0.006 << 0.24;
        QTest::newRow("a cent over is change") << 10.0 << 10.01 << 0.0 << 40.0 << true << int(P::Positive) << 0.01 << 0.4;
        // 220 bolívares at 40 are 5.5 dollars, so 10.5 is paid and 0.5 dollars, or 20 bolívares,
        // come back.
        QTest::newRow("mixed payment with change") << 10.0 << 5.0 << 220.0 << 40.0 << true << int(P::Positive) << 0.5 << 20.0;
        // 180 bolívares are 4.5 dollars, so 9.5 is paid and 0.5 is missing.
        QTest::newRow("mixed payment short") << 10.0 << 5.0 << 180.0 << 40.0 << false << int(P::Negative) << 0.5 << 20.0;
        // 73 bolívares at 36.5 are exactly 2 dollars.
        QTest::newRow("bolivares only, exact") << 2.0 << 0.0 << 73.0 << 36.5 << true << int(P::Neutral) << 0.0 << 0.0;
        // With rate 0 the bolívares are ignored, so 6 dollars are owed and the bolívar figure is
        // 0.
        QTest::newRow("rate 0: bolivares count nothing") << 10.0 << 4.0 << 500.0 << 0.0 << false << int(P::Negative) << 6.0 << 0.0;
        // A rate that is infinite, not a number or negative also ignores the bolívares and shows 0
        // of them; only the dollars decide the result.
        QTest::newRow("rate infinite") << 10.0 << 12.0 << 500.0 << std::numeric_limits<double>::infinity() << true
                                       << int(P::Positive) << 2.0 << 0.0;
        QTest::newRow("rate not a number") << 10.0 << 0.0 << 500.0 << std::numeric_limits<double>::quiet_NaN() << false
                                           << int(P::Negative) << 10.0 << 0.0;
        QTest::newRow("negative rate") << 10.0 << 10.0 << 500.0 << -40.0 << true << int(P::Neutral) << 0.0 << 0.0;
    }
    void change()
    {
        QFETCH(double, total);
        QFETCH(double, pagoDolar);
        QFETCH(double, pagoBs);
        QFETCH(double, tasa);
        QFETCH(bool, covered);
        QFETCH(int, panel);
        QFETCH(double, dollars);
        QFETCH(double, bolivares);
        const CashierChange c = CashierChange::of(total, pagoDolar, pagoBs, tasa);
        QCOMPARE(c.covered, covered);
        QCOMPARE(int(c.panel), panel);
        // Dollars must match to 1e-9 and bolívares to 1e-6; on failure the value is printed with
        // 17 digits.
        QVERIFY2(std::fabs(c.dollars - dollars) < 1e-9, qPrintable(QString::number(c.dollars, 'g', 17)));
        QVERIFY2(std::fabs(c.bolivares - bolivares) < 1e-6, qPrintable(QString::number(c.bolivares, 'g', 17)));
        // The usable-rate flag must match the static check for the same rate.
        QCOMPARE(c.rateUsable, CashierChange::isUsableRate(tasa));
        // The difference stays finite even when the rate is infinite or not a number.
        QVERIFY(std::isfinite(c.difference));
    }
};

QTEST_GUILESS_MAIN(CashierCalculatorTest)
#include "cashier_calculator_test.moc"
