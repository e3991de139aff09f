#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The one money formatter: fixed decimals, halves of the exact double away from zero
// (0.125 -> "0.13"), no thousands separators. A result that rounds to zero carries no minus
// sign, and a non-finite value is shown as zero.
QString formatMoney(double value, int decimals = 2);
QString formatUsd(double value);  // "$12.50"
QString formatBs(double value);   // "Bs. 451.50"
// The amount formatMoney shows with two decimals, as a number (so 0.1 + 0.2 - 0.3 is 0, and a
// rounded zero is never negative); a non-finite value gives 0.
double roundCents(double value);

// The one strict number reader: optional sign, digits, optional point followed by digits.
// Refuses blanks, a decimal comma, exponents, "inf", "nan", ".5" and "5.". Finite results only.
std::optional<double> parseDecimal(QStringView text);
// Amount fields: unreadable text counts as 0.
double readAmount(QStringView text);
// Whole numbers: optional sign and decimal digits, within 64 bits.
std::optional<qint64> parseWholeNumber(QStringView text);
