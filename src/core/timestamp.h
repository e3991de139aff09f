#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <compare>
#include <optional>

// An instant with microseconds, the form every record date takes. Shown and written in
// the local time of Clock::timeZone().
class Timestamp {
public:
    constexpr Timestamp() = default;
    constexpr explicit Timestamp(qint64 microsSinceEpoch) : m_micros(microsSinceEpoch) {}

    static Timestamp now();
    static Timestamp epoch() { return Timestamp(0); }
    // A local wall-clock moment; microsecond is 0..999999.
    static Timestamp fromLocal(const QDate& date, int hour, int minute, int second, int microsecond = 0);
    static Timestamp fromLocal(const QDateTime& localDateTime);
    // Local midnight at the start of the day.
    static Timestamp startOfLocalDay(const QDate& date);

    // ISO-8601: date, optional "T" or blank and time, up to six fraction digits,
    // optional "Z" or an offset (±hh, ±hhmm, ±hh:mm). Without a zone the text is local time.
    static std::optional<Timestamp> parseIso(QStringView text);

    constexpr qint64 micros() const { return m_micros; }
    QDateTime toLocalDateTime() const;  // millisecond precision
    QDate localDate() const;
    int microsecondOfSecond() const;

    // Local time, no zone: 2025-03-07T14:05:09.120, three more digits when the microseconds are not zero.
    QString toWireText() const;

    constexpr auto operator<=>(const Timestamp&) const = default;

private:
    qint64 m_micros = 0;
};
