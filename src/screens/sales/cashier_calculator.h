#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The cashier assistant's four-function calculator, without widgets: the display text, the stored
// first operand, the pending operator and whether the next digit replaces the display.
class CashierCalculator {
public:
    const QString& display() const { return m_display; }
    std::optional<double> operand() const { return m_operand; }
    // "+", "-", "×" or "÷"; empty when none is pending.
    const QString& pendingOperator() const { return m_operator; }
    bool resetNext() const { return m_resetNext; }

    // One key of the keypad: "C", "⌫", "+", "-", "×", "÷", "=", a digit or ".". Other texts change nothing.
    void press(QStringView key);

    // The display text of a number: an integral value as its digits without a point; otherwise
    // four decimals (rounded) with trailing zeros and a trailing point removed. Not finite: "0".
    static QString displayText(double value);
    // A display or field text as a number: optional minus, digits with at most one point and at
    // least one digit ("5." and ".5" read). Anything else, or a value that is not finite: none.
    static std::optional<double> readNumber(QStringView text);

private:
    QString m_display = QStringLiteral("0");
    std::optional<double> m_operand;
    QString m_operator;
    bool m_resetNext = false;
};

// The change of a payment in dollars and bolívares against a total in dollars.
struct CashierChange {
    enum class Panel { Positive, Neutral, Negative };

    double difference = 0;  // paid minus total, in dollars
    bool covered = false;   // within one cent of the total or above it
    Panel panel = Panel::Neutral;
    double dollars = 0;     // |difference|
    double bolivares = 0;   // |difference × rate|; 0 when the rate is unusable
    bool rateUsable = true; // the rate is finite and above 0

    // A rate that is 0, negative or not finite converts nothing: bolívares paid count as 0 and
    // every bolívar figure is 0.
    static bool isUsableRate(double tasa);
    static CashierChange of(double totalDolar, double pagoDolar, double pagoBs, double tasa);
};
