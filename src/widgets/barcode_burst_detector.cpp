/*
 * Splits key-downs into bursts and decides whether each burst is a scanned code. keyDown appends
 * each accepted character to m_buffer, first dropping whatever came before a gap of more than 200
 * ms. An Enter, or the caller's idleTimeout, then hands the buffer to submit, which trims it and
 * keeps it only if it is at least three characters long and was typed no slower than 80 ms per
 * character plus 400 ms. The flags m_idlePending, m_lastKeyAccepted and m_lastEnterEndedScan tell
 * the caller whether to run its idle timer and whether an Enter belonged to a scan.
 */
#include "widgets/barcode_burst_detector.h"

#include <Qt>

namespace {
// Whole milliseconds between two clock readings, the fraction dropped.
qint64 msBetween(qint64 fromMicros, qint64 toMicros) { return (toMicros - fromMicros) / 1000; }
}  // namespace

bool BarcodeBurstDetector::isAccepted(const QString& text)
{
    // One character from the set is enough: "é1" passes, while "é" or " " alone does not.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' ||
            u == '_' || u == '/' || u == '*' || u == '+')
            return true;
    }
    return false;
}

std::optional<QString> BarcodeBurstDetector::fallbackCharacter(int key, bool keypad)
{
    // Qt's letter keys map to lowercase: Key_A gives "a", Key_7 gives "7".
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    switch (key) {
    case Qt::Key_Minus:
        return QStringLiteral("-");
    case Qt::Key_Period:
        return QStringLiteral(".");
    case Qt::Key_Comma:  // the keypad's decimal key on some layouts
        return keypad ? std::optional<QString>(QStringLiteral(".")) : std::nullopt;
    case Qt::Key_Slash:
        return QStringLiteral("/");
    case Qt::Key_Asterisk:
        return keypad ? std::optional<QString>(QStringLiteral("*")) : std::nullopt;
    case Qt::Key_Plus:
        return keypad ? std::optional<QString>(QStringLiteral("+")) : std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<QString> BarcodeBurstDetector::keyDown(qint64 now, int key, bool keypad, const QString& text)
{
    // Cleared first, so every early return below reports the key as not added.
    m_lastKeyAccepted = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_idlePending = false;
        // Recent means a previous key within 200 ms: last at 1,000,000 µs and now at 1,150,000 µs
        // gives 150 ms. With no earlier key the buffer is discarded, so submit answers none.
        const bool recent = m_lastKeyMicros && msBetween(*m_lastKeyMicros, now) <= kStaleGapMs;
        if (!recent) {
            m_buffer.clear();
            m_firstKeyMicros.reset();
        }
        std::optional<QString> code = submit(now);
        // Also true when the idle timer already delivered the burst and nothing has been typed
        // since, so that Enter is still the scan's own.
        m_lastEnterEndedScan = code.has_value() || (recent && m_buffer.isEmpty() && m_deliveredSinceLastKey);
        // Consumed here, so a second Enter does not count as ending the same scan.
        m_deliveredSinceLastKey = false;
        return code;
    }
    QString character = text;
    if (character.isEmpty()) {
        const std::optional<QString> fallback = fallbackCharacter(key, keypad);
        if (!fallback)
            return std::nullopt;
        character = *fallback;
    }
    if (!isAccepted(character))
        return std::nullopt;
    // A long gap keeps only what follows it; the emptied buffer then restarts the first-key time
    // below.
    if (m_lastKeyMicros && msBetween(*m_lastKeyMicros, now) > kStaleGapMs)
        m_buffer.clear();
    if (m_buffer.isEmpty())
        m_firstKeyMicros = now;
    m_lastKeyMicros = now;
    m_buffer += character;
    m_lastKeyAccepted = true;
    m_deliveredSinceLastKey = false;
    // Each accepted character asks the caller to restart the idle timer.
    m_idlePending = true;
    return std::nullopt;
}

std::optional<QString> BarcodeBurstDetector::idleTimeout(qint64 now)
{
    m_idlePending = false;
    std::optional<QString> code = submit(now);
    // Remembered for the Enter that a scanner sends right after the idle timer fired.
    if (code)
        m_deliveredSinceLastKey = true;
    return code;
}

std::optional<QString> BarcodeBurstDetector::submit(qint64 now)
{
    if (m_buffer.isEmpty())
        return std::nullopt;
    const QString code = m_buffer.trimmed();
    m_buffer.clear();
    const std::optional<qint64> first = m_firstKeyMicros;
    m_firstKeyMicros.reset();
    // Speed is measured on the trimmed length: 10 characters allow 80 × 10 + 400 = 1,200 ms, so a
    // burst begun 1,300 ms before now is dropped.
    if (first && msBetween(*first, now) > qint64(kMsPerChar) * code.size() + kSpeedSlackMs)
        return std::nullopt;
    // Codes shorter than three characters, such as "ab", are dropped.
    if (code.size() < kMinLength)
        return std::nullopt;
    return code;
}

void BarcodeBurstDetector::reset()
{
    // m_lastKeyMicros is kept, so the next key's gap is still measured against the last one typed.
    m_buffer.clear();
    m_firstKeyMicros.reset();
    m_idlePending = false;
    m_deliveredSinceLastKey = false;
}
