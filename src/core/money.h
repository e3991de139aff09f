#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>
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

// A sum of doubles rounded once, at the end, from the exact sum of the values added (non-overlapping
// partials): the same double whatever order the values come in. Any NaN, or infinities of both
// signs, give NaN; an infinity gives that infinity; a finite sum past the largest double gives an
// infinity of its sign.
class ExactSum {
public:
    void add(double value);
    ExactSum& operator+=(double value)
    {
        add(value);
        return *this;
    }
    double value() const;

private:
    QVarLengthArray<double, 8> m_partials;  // non-overlapping, smallest magnitude first
    double m_special = 0.0;                 // the infinities and NaNs added, and overflows
};

// The one strict number reader: a decimal number written with a point, that is an optional sign,
// then digits with at most one point among them, at least one digit in all ("12", "12.50", "150.",
// ".5"). Refuses blanks, a decimal comma, exponents, "inf", "nan" and a lone point. Finite results only.
std::optional<double> parseDecimal(QStringView text);
// Amount fields: the text with the blanks around it ignored; unreadable text counts as 0.
double readAmount(QStringView text);
// Whole numbers: optional sign and decimal digits, within 64 bits.
std::optional<qint64> parseWholeNumber(QStringView text);
