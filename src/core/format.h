#pragma once

#include "core/timestamp.h"

#include <QString>
#include <QtGlobal>

// Shared display forms of numbers and dates, beside the money formatter (core/money.h).
namespace Format {

// Invoice numbers with eight digits: 7 -> "00000007".
QString invoiceNumber(qint64 number);
// Day/month/year without leading zeros: "5/3/2026".
QString date(const Timestamp& t);
// Hours and minutes with two digits: "09:07".
QString time(const Timestamp& t);
// A counted-minus-expected difference: "+" when 0 or more, the currency mark, then the number
// with its own minus sign and two decimals: +$12.50, $-3.25, Bs. -120.00.
QString signedUsd(double value);
QString signedBs(double value);
// A whole number in decimal digits, no separators: 1234 -> "1234".
QString wholeNumber(qint64 value);

}  // namespace Format
