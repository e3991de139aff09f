#include "core/money.h"

#include <cmath>

QString formatMoney(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    QString text = QString::number(value, 'f', decimals);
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

double roundCents(double value) { return formatMoney(value).toDouble(); }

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
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (!isDigit(text[j]))
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
