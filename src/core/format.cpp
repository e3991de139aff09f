/*
 * Formats invoice numbers, local dates and times, whole numbers, and signed currency differences;
 * the currency forms go through the shared money formatter.
 */
#include "core/format.h"

#include "core/money.h"

#include <cmath>

namespace {

// The sign goes in front of the mark only when the shown figure is not negative.
QString signedFigure(double value, const QString& mark)
{
    const QString figure = formatMoney(value);
    const bool negative = figure.startsWith(QLatin1Char('-'));
    return (negative ? QString() : QStringLiteral("+")) + mark + figure;
}

}  // namespace

// Pads to at least eight digits with zeros, but longer numbers are not cut, so 123456789 stays
// nine digits.
QString Format::invoiceNumber(qint64 number) { return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0')); }

QString Format::date(const Timestamp& t) { return t.toLocalDateTime().toString(QStringLiteral("d/M/yyyy")); }

QString Format::time(const Timestamp& t) { return t.toLocalDateTime().toString(QStringLiteral("HH:mm")); }

QString Format::signedUsd(double value) { return signedFigure(value, QStringLiteral("$")); }

QString Format::signedBs(double value) { return signedFigure(value, QStringLiteral("Bs. ")); }

QString Format::wholeNumber(qint64 value) { return QString::number(value); }
