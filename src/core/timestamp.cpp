/*
 * Converts between microsecond UTC timestamps and wall-clock times in Clock's time zone. Local
 * inputs go through localToUtcSeconds, which also handles wall times skipped by a clock change.
 * ISO text with an explicit offset uses plain calendar arithmetic instead. Output goes back
 * through toLocalDateTime, and toWireText writes local time with milliseconds, adding three more
 * digits only when the microseconds need them.
 */
#include "core/timestamp.h"

#include "core/clock.h"

#include <QRegularExpression>

namespace {

// Rounds toward negative infinity, unlike C++ division: floorDiv(-7, 2) gives q -3, remainder -1,
// signs differ, so -4.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The result has b's sign: floorMod(-1, 1000000) is -1 - (-1 * 1000000) = 999999.
qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

constexpr qint64 kJulianDayOfEpoch = 2440588;

// Seconds since the epoch of a wall-clock moment read as UTC.
qint64 naiveUtcSeconds(const QDate& date, int hour, int minute, int second)
{
    // 1970-01-02 12:00:00 gives 1 * 86400 + 43200 = 129600.
    return (date.toJulianDay() - kJulianDayOfEpoch) * 86400 + hour * 3600 + minute * 60 + second;
}

qint64 localToUtcSeconds(const QDate& date, int hour, int minute, int second)
{
    const QTimeZone zone = Clock::timeZone();
    const QDateTime dt(date, QTime(hour, minute, second), zone);
    if (dt.isValid())
        return dt.toSecsSinceEpoch();
    // A wall time skipped by a clock change: use the offset in force just before it.
    const qint64 naive = naiveUtcSeconds(date, hour, minute, second);
    // The offset in force a day before the skipped time stands for the one just before the change;
    // with offset -4h the result is naive + 14400.
    const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(naive - 86400, QTimeZone::utc()));
    return naive - offset;
}

}  // namespace

Timestamp Timestamp::now() { return Timestamp(Clock::nowMicros()); }

Timestamp Timestamp::fromLocal(const QDate& date, int hour, int minute, int second, int microsecond)
{
    // Whole seconds are converted in the zone, and the microsecond part is added unchanged.
    return Timestamp(localToUtcSeconds(date, hour, minute, second) * 1000000 + microsecond);
}

Timestamp Timestamp::fromLocal(const QDateTime& localDateTime)
{
    const QTime t = localDateTime.time();
    // QTime holds only milliseconds, so the microseconds passed here are always a multiple of
    // 1000.
    return fromLocal(localDateTime.date(), t.hour(), t.minute(), t.second(), t.msec() * 1000);
}

Timestamp Timestamp::startOfLocalDay(const QDate& date)
{
    // startOfDay gives the day's first valid time, so a day whose midnight is skipped starts
    // later.
    const QDateTime start = date.startOfDay(Clock::timeZone());
    return Timestamp(start.toMSecsSinceEpoch() * 1000);
}

std::optional<Timestamp> Timestamp::parseIso(QStringView text)
{
    // Matches a date, then an optional time with optional seconds and up to six fraction digits,
    // then an optional Z, ±HH, ±HHMM or ±HH:MM; a space may replace the T.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // The pattern allows any two digits, so ranges are checked here, and a leap second 60 is
    // refused.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int micro = 0;
    if (const QString frac = m.captured(7); !frac.isEmpty())
        micro = frac.leftJustified(6, QLatin1Char('0')).toInt();

    const QString zone = m.captured(8);
    qint64 seconds = 0;
    // With no zone given, the time is read as local in Clock's zone.
    if (zone.isEmpty()) {
        seconds = localToUtcSeconds(date, hour, minute, second);
    } else {
        int offset = 0;
        if (zone != QLatin1String("Z")) {
            const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
            const int oh = digits.left(2).toInt();
            // "-04:30" gives digits "0430", so oh 4, om 30 and offset -16200.
            const int om = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
            if (oh > 23 || om > 59)
                return std::nullopt;
            offset = (oh * 3600 + om * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
        }
        // Wall time minus its offset is UTC: 12:00-04:00 becomes 16:00Z.
        seconds = naiveUtcSeconds(date, hour, minute, second) - offset;
    }
    return Timestamp(seconds * 1000000 + micro);
}

QDateTime Timestamp::toLocalDateTime() const
{
    // Floor rather than truncation, so -1 microsecond falls in millisecond -1, just before the
    // epoch.
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_micros, 1000), Clock::timeZone());
}

QDate Timestamp::localDate() const { return toLocalDateTime().date(); }

// Always 0..999999, even for moments before the epoch.
int Timestamp::microsecondOfSecond() const { return int(floorMod(m_micros, 1000000)); }

QString Timestamp::toWireText() const
{
    const QDateTime local = toLocalDateTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const int micro = microsecondOfSecond();
    // Local time with no offset written; the millisecond digits are always present.
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                                     t.minute(), t.second(), micro / 1000);
    // 123456 microseconds gives ".123" then "456", while 123000 stays ".123".
    if (micro % 1000 != 0)
        text += QString::asprintf("%03d", micro % 1000);
    return text;
}
