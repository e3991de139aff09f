/*
 * Provides number parsing and formatting for the change assistant, a keypad calculator and the
 * change arithmetic. press treats the display text, the stored operand, the pending operator and
 * resetNext as one state. An operator key stores the display as the operand, and "=" applies the
 * operator and clears both. CashierChange::of turns a total, two payments and a rate into the
 * figures the dialog shows.
 */
#include "screens/sales/cashier_calculator.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {
const QString kPlus = QStringLiteral("+");
const QString kMinus = QStringLiteral("-");
const QString kTimes = QStringLiteral("×");
const QString kDivide = QStringLiteral("÷");

bool isOperator(QStringView key) { return key == kPlus || key == kMinus || key == kTimes || key == kDivide; }
// Accepts exactly one character, either a digit or a point.
bool isDigitOrPoint(QStringView key) { return key.size() == 1 && ((key[0].unicode() >= '0' && key[0].unicode() <= '9') || key[0] == u'.'); }
}  // namespace

// First checks the shape by hand: an optional leading minus, then only digits and at most one
// point, with at least one digit, so "", "-" and "." fail. Only then is the text converted, so
// "-.5" reads as -0.5.
std::optional<double> CashierCalculator::readNumber(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'-')
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (point)
                return std::nullopt;
            point = true;
        } else if (c.unicode() >= '0' && c.unicode() <= '9') {
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // After the scan every character is ASCII, so the Latin-1 bytes match the text exactly.
    const QByteArray latin = text.toLatin1();
    double value = 0;
    const auto [end, ec] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (ec == std::errc::result_out_of_range)
        return std::nullopt;  // too large for a double (or too small to tell from 0)
    if (ec != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Integral values under 9e18 in magnitude go through qint64, which stays within its range, so they
// print without a point or exponent. Other values get four decimals, trimmed: 2.5 becomes "2.5000"
// and then "2.5", and 2.00001 becomes "2.0000", then "2.", then "2".
QString CashierCalculator::displayText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == std::trunc(value)) {
        if (std::fabs(value) < 9.0e18)
            return QString::number(qint64(value));  // -0 shows as 0
        return QString::number(value, 'f', 0);
    }
    QString text = QString::number(value, 'f', 4);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

void CashierCalculator::press(QStringView key)
{
    if (key == u"C") {
        m_display = QStringLiteral("0");
        m_operand.reset();
        m_operator.clear();
        m_resetNext = false;
    } else if (key == u"⌫") {
        // A one-character display, such as "7", becomes "0" rather than empty.
        if (m_display.size() <= 1)
            m_display = QStringLiteral("0");
        else
            m_display.chop(1);
    } else if (isOperator(key)) {
        // If the display is unreadable, for example "-" left after backspacing "-5", no operand is
        // stored and a later "=" does nothing.
        m_operand = readNumber(m_display);
        m_operator = key.toString();
        m_resetNext = true;
    } else if (key == u"=") {
        // With no operand or no operator pending, "=" is ignored, so pressing it again after a
        // result leaves the result unchanged.
        if (!m_operand || m_operator.isEmpty())
            return;
        const double v = readNumber(m_display).value_or(0.0);
        const double a = *m_operand;
        double result = 0;
        if (m_operator == kPlus)
            result = a + v;
        else if (m_operator == kMinus)
            result = a - v;
        else if (m_operator == kTimes)
            result = a * v;
        else
            result = v != 0 ? a / v : 0.0;
        m_display = displayText(result);
        m_operand.reset();
        m_operator.clear();
        m_resetNext = true;
    } else if (isDigitOrPoint(key)) {
        // A leading "0" or a finished result is replaced rather than extended: "0" then "7" gives
        // "7", not "07".
        if (m_display == u"0" || m_resetNext) {
            m_display = key.toString();
            m_resetNext = false;
        } else if (key == u"." && m_display.contains(u'.')) {
            return;
        } else {
            m_display += key;
        }
    }
}

bool CashierChange::isUsableRate(double tasa) { return std::isfinite(tasa) && tasa > 0; }

// Bolívares paid are converted to dollars by dividing by the rate. Example: a total of 10, with $5
// and 182.5 Bs paid at a rate of 36.5, gives 5 + 5 − 10 = 0, which is covered with a neutral
// panel. Paying $20 instead gives a difference of 10, a positive panel and 365 in bolívares.
CashierChange CashierChange::of(double totalDolar, double pagoDolar, double pagoBs, double tasa)
{
    CashierChange c;
    c.rateUsable = isUsableRate(tasa);
    const double bsInDollars = c.rateUsable ? pagoBs / tasa : 0.0;
    c.difference = pagoDolar + bsInDollars - totalDolar;
    // A non-finite difference counts as 0, which reads as exactly covered.
    if (!std::isfinite(c.difference))
        c.difference = 0;
    c.covered = c.difference >= -0.01;
    c.panel = !c.covered ? Panel::Negative : c.difference > 0.005 ? Panel::Positive : Panel::Neutral;
    c.dollars = std::fabs(c.difference);
    c.bolivares = c.rateUsable ? std::fabs(c.difference * tasa) : 0.0;
    if (!std::isfinite(c.bolivares))
        c.bolivares = 0;
    return c;
}
