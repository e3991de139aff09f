/*
 * Formats money with fixed decimals, sums doubles exactly, and reads strict decimal and
 * whole-number text. formatMoney is the single rounding path, and the currency formatters and
 * roundCents all go through it. ExactSum keeps its running total as non-overlapping partials plus
 * a separate accumulator for infinities, NaNs and overflow. It rounds only when value() is asked.
 */
#include "core/money.h"

#include <cmath>
#include <utility>

QString formatMoney(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    QString text = QString::number(value, 'f', decimals);
    // Text such as "-0.00" (from -0.004) has only zeros and the point after the sign, so the sign
    // is dropped.
    if (text.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (qsizetype i = 1; i < text.size() && allZero; ++i)
            allZero = text[i] == QLatin1Char('0') || text[i] == QLatin1Char('.');
        if (allZero)
            text.remove(0, 1);
    }
    return text;
}

QString formatUsd(double value) { return QStringLiteral("$") + formatMoney(value); }

QString formatBs(double value) { return QStringLiteral("Bs. ") + formatMoney(value); }

// Parsing the two-decimal text back gives the displayed amount: 0.125 -> "0.13" -> 0.13.
double roundCents(double value) { return formatMoney(value).toDouble(); }

void ExactSum::add(double value)
{
    if (!std::isfinite(value)) {
        m_special += value;
        return;
    }
    double x = value;
    qsizetype kept = 0;
    // Each step splits x + y into the rounded sum hi and its exact error lo, which is valid once
    // |x| >= |y|. Nonzero errors are packed in place below the running sum, so the array stays
    // ordered by magnitude.
    for (qsizetype j = 0; j < m_partials.size(); ++j) {
        double y = m_partials[j];
        if (std::fabs(x) < std::fabs(y))
            std::swap(x, y);
        const double hi = x + y;
        if (!std::isfinite(hi)) {
            m_special += hi;  // past the largest double
            m_partials.clear();
            return;
        }
        const double lo = y - (hi - x);
        if (lo != 0.0)
            m_partials[kept++] = lo;
        x = hi;
    }
    // Drops the slots freed by zero errors and appends the running sum as the largest partial.
    m_partials.resize(kept);
    m_partials.append(x);
}

double ExactSum::value() const
{
    // Any infinity, NaN or overflow overrides the finite partials; +inf and -inf added into
    // m_special give NaN.
    if (m_special != 0.0 || std::isnan(m_special))
        return m_special;
    qsizetype n = m_partials.size();
    if (n == 0)
        return 0.0;
    // From the largest partial down, until a rounding error shows; then correct a tie that the
    // partials below would break.
    double hi = m_partials[--n];
    double lo = 0.0;
    while (n > 0) {
        const double x = hi;
        const double y = m_partials[--n];
        hi = x + y;
        lo = y - (hi - x);
        if (lo != 0.0)
            break;
    }
    // The error lo and the next partial down having the same sign means the true sum lies past the
    // halfway point; hi + 2*lo is taken only when that step is exact.
    if (n > 0 && ((lo < 0 && m_partials[n - 1] < 0) || (lo > 0 && m_partials[n - 1] > 0))) {
        const double y = lo * 2;
        const double x = hi + y;
        if (y == x - hi)
            hi = x;
    }
    return hi;
}

namespace {
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
}  // namespace

std::optional<double> parseDecimal(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == QLatin1Char('.'))
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            ++digits;
    // A lone sign or lone point has no digits, and any character left over fails the whole text.
    if (digits == 0 || i != text.size())
        return std::nullopt;
    bool ok = false;
    const double value = text.toString().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double readAmount(QStringView text) { return parseDecimal(text.trimmed()).value_or(0.0); }

std::optional<qint64> parseWholeNumber(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    // Empty text or a lone sign gives nothing; too many digits for 64 bits makes toLongLong fail,
    // which also gives nothing.
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (!isDigit(text[j]))
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
