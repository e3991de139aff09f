/*
 * Returns the real system time and zone unless a test has fixed either one in function-local
 * statics. resetForTest clears both back to the system values.
 */
#include "core/clock.h"

#include <chrono>

std::optional<qint64>& Clock::fixedNow()
{
    static std::optional<qint64> value;
    return value;
}

std::optional<QTimeZone>& Clock::fixedZone()
{
    static std::optional<QTimeZone> value;
    return value;
}

qint64 Clock::nowMicros()
{
    if (fixedNow())
        return *fixedNow();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QTimeZone Clock::timeZone()
{
    if (fixedZone())
        return *fixedZone();
    return QTimeZone::systemTimeZone();
}

void Clock::setNowForTest(qint64 micros) { fixedNow() = micros; }

// This freezes a live clock: from real time T it fixes now at T plus micros, and the clock stays
// there.
void Clock::advanceForTest(qint64 micros) { fixedNow() = nowMicros() + micros; }

void Clock::setTimeZoneForTest(const QTimeZone& zone) { fixedZone() = zone; }

void Clock::resetForTest()
{
    fixedNow().reset();
    fixedZone().reset();
}
