/*
 * Two small state machines for key timing. KeyTimeline turns each key's stamp and local clock
 * reading into one time that never goes back, and ScannerPace groups those times into scanner
 * runs.
 */
#include "widgets/key_pace.h"

#include <algorithm>
#include <optional>

namespace {
constexpr quint64 kWrap = quint64(1) << 32;

// Milliseconds from one stamp to the next, across a 32-bit wrap; none when the stamps went back.
std::optional<quint64> stampGap(quint64 from, quint64 to)
{
    if (to >= from)
        return to - from;
    // A wrap: going from 4294967040 to 256 counts as 512 ms, because the drop is more than half
    // the 32-bit range.
    if (from < kWrap && from - to > kWrap / 2)
        return to + kWrap - from;
    return std::nullopt;
}
}  // namespace

qint64 KeyTimeline::place(quint64 timestampMs, qint64 clockMicros)
{
    if (!m_started) {
        m_started = true;
        m_lastStamp = timestampMs;
        m_lastClock = clockMicros;
        m_lastTime = clockMicros;
        return m_lastTime;
    }
    const qint64 clockGap = std::max<qint64>(0, clockMicros - m_lastClock);
    qint64 gap = clockGap;
    if (timestampMs != 0 && m_lastStamp != 0) {
        const std::optional<quint64> stamped = stampGap(m_lastStamp, timestampMs);
        // For example, a clock gap of 5000 µs allows stamp gaps of up to 60005 ms, so a stamp gap
        // of 8 ms replaces the clock gap with 8000 µs.
        if (stamped && qint64(*stamped) <= (clockGap + kOtherBaseMicros) / 1000)
            gap = qint64(*stamped) * 1000;
    }
    m_lastStamp = timestampMs;
    m_lastClock = clockMicros;
    m_lastTime += gap;
    return m_lastTime;
}

ScannerPace::Pace ScannerPace::join(qint64 atMicros)
{
    const bool near = m_hasLast && atMicros - m_lastMicros <= qint64(kScannerGapMs) * 1000;
    if (!near)
        return Pace::Alone;
    return m_runKeys == 1 ? Pace::JoinsLone : Pace::JoinsRun;
}

ScannerPace::Pace ScannerPace::character(qint64 atMicros, const QString& text)
{
    const Pace pace = join(atMicros);
    if (pace == Pace::Alone) {
        m_runKeys = 1;
        m_run = text;
    } else {
        ++m_runKeys;
        m_run += text;
    }
    m_hasLast = true;
    m_lastMicros = atMicros;
    return pace;
}

ScannerPace::Pace ScannerPace::enter(qint64 atMicros)
{
    const Pace pace = join(atMicros);
    // The run's text is kept for runText and only the count resets, so the next key stands alone.
    m_hasLast = false;
    m_runKeys = 0;
    return pace;
}
