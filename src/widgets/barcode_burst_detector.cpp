#include "widgets/barcode_burst_detector.h"

#include <Qt>
#include <algorithm>

BarcodeBurstDetector::BarcodeBurstDetector(MonotonicClock nowMicros) : m_now(std::move(nowMicros)) {}

qint64 BarcodeBurstDetector::nowMicros() const { return m_now(); }

namespace {
// Whole milliseconds between two clock readings, the fraction dropped.
qint64 msBetween(qint64 fromMicros, qint64 toMicros) { return (toMicros - fromMicros) / 1000; }
}  // namespace

bool BarcodeBurstDetector::isAccepted(const QString& text)
{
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

std::optional<QString> BarcodeBurstDetector::keyDown(int key, bool keypad, const QString& text)
{
    const qint64 now = nowMicros();
    m_lastKeyAccepted = false;
    m_lastKeyStartedBurst = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_idlePending = false;
        const bool recent = m_lastKeyMicros && msBetween(*m_lastKeyMicros, now) <= kStaleGapMs;
        if (!recent) {
            m_buffer.clear();
            m_firstKeyMicros.reset();
        }
        std::optional<QString> code = submit();
        m_lastEnterEndedScan = code.has_value() || (recent && m_buffer.isEmpty() && m_deliveredSinceLastKey);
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
    if (m_lastKeyMicros && msBetween(*m_lastKeyMicros, now) > kStaleGapMs)
        m_buffer.clear();
    if (m_buffer.isEmpty()) {
        m_firstKeyMicros = now;
        m_lastKeyStartedBurst = true;
    }
    m_lastKeyMicros = now;
    m_buffer += character;
    m_lastKeyAccepted = true;
    m_deliveredSinceLastKey = false;
    m_idlePending = true;
    return std::nullopt;
}

std::optional<QString> BarcodeBurstDetector::idleTimeout()
{
    m_idlePending = false;
    std::optional<QString> code = submit();
    if (code)
        m_deliveredSinceLastKey = true;
    return code;
}

std::optional<QString> BarcodeBurstDetector::submit()
{
    if (m_buffer.isEmpty())
        return std::nullopt;
    const QString code = m_buffer.trimmed();
    m_buffer.clear();
    const std::optional<qint64> first = m_firstKeyMicros;
    m_firstKeyMicros.reset();
    if (first && msBetween(*first, nowMicros()) > qint64(kMsPerChar) * code.size() + kSpeedSlackMs)
        return std::nullopt;
    if (code.size() < kMinLength)
        return std::nullopt;
    return code;
}

void BarcodeBurstDetector::reset()
{
    m_buffer.clear();
    m_firstKeyMicros.reset();
    m_idlePending = false;
    m_deliveredSinceLastKey = false;
}

ScanEnterTracker::ScanEnterTracker(BarcodeBurstDetector::MonotonicClock nowMicros)
    : m_now(std::move(nowMicros)), m_detector([this] { return m_fixedNow ? *m_fixedNow : m_now(); })
{
}

bool ScanEnterTracker::fireIdleIfDue(qint64 now)
{
    const qint64 idleAt = m_lastAcceptedMicros + qint64(BarcodeBurstDetector::kIdleMs) * 1000;
    if (!m_detector.idleTimerPending() || now < idleAt)
        return false;
    m_fixedNow = idleAt;
    const bool recognised = m_detector.idleTimeout().has_value();
    m_fixedNow.reset();
    return recognised;
}

bool ScanEnterTracker::keyDown(int key, bool keypad, const QString& text)
{
    const qint64 now = m_now();
    m_lastKeyRecognised = fireIdleIfDue(now);
    if (m_detector.keyDown(key, keypad, text))
        m_lastKeyRecognised = true;
    if (m_detector.lastKeyAccepted())
        m_lastAcceptedMicros = now;
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && m_detector.lastEnterEndedScan();
}

bool ScanEnterTracker::idleTimeout() { return fireIdleIfDue(m_now()); }

std::optional<int> ScanEnterTracker::msUntilIdle() const
{
    if (!m_detector.idleTimerPending())
        return std::nullopt;
    const qint64 left = m_lastAcceptedMicros + qint64(BarcodeBurstDetector::kIdleMs) * 1000 - m_now();
    return int(std::max<qint64>(0, (left + 999) / 1000));
}
