#pragma once

#include <QTimeZone>
#include <QtGlobal>
#include <optional>

// The one source of "now" and of the local time zone. Tests set both.
class Clock {
public:
    // Microseconds since the epoch (UTC).
    static qint64 nowMicros();
    static QTimeZone timeZone();

    static void setNowForTest(qint64 micros);
    static void advanceForTest(qint64 micros);
    static void setTimeZoneForTest(const QTimeZone& zone);
    static void resetForTest();

private:
    static std::optional<qint64>& fixedNow();
    static std::optional<QTimeZone>& fixedZone();
};
