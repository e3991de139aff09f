#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Tells a keyboard-wedge scanner's burst of characters from a person typing. No widgets and no
// timers: the caller feeds key-downs with the time each was typed (microseconds, see
// KeyTimeline), runs an 80 ms one-shot timer while idleTimerPending() and calls idleTimeout()
// with the time the burst went idle. Durations are whole milliseconds, truncated.
class BarcodeBurstDetector {
public:
    static constexpr int kIdleMs = 80;        // a burst ends this long after its last character
    static constexpr int kStaleGapMs = 200;   // a longer gap discards the characters before it
    static constexpr int kMsPerChar = 80;     // speed rule: at most 80 ms per character
    static constexpr int kSpeedSlackMs = 400; //   plus 400 ms
    static constexpr int kMinLength = 3;

    using MonotonicClock = std::function<qint64()>;

    // One key-down (not a repeat) at nowMicros: Qt key, whether it came from the keypad, and its
    // text. Answers the code that an Enter delivered, if any.
    std::optional<QString> keyDown(qint64 nowMicros, int key, bool keypad, const QString& text);
    // The idle timer fired: submits the burst at nowMicros.
    std::optional<QString> idleTimeout(qint64 nowMicros);
    // Clears the burst and cancels the idle timer; the last key time stays.
    void reset();

    bool idleTimerPending() const { return m_idlePending; }
    // Whether the last key-down added a character (the idle timer then starts again).
    bool lastKeyAccepted() const { return m_lastKeyAccepted; }
    // Whether the last Enter ended a burst that was delivered (by that Enter, or by the idle timer
    // just before it): the page's own Enter binding must then skip that key.
    bool lastEnterEndedScan() const { return m_lastEnterEndedScan; }

    // The character a key without text stands for, or none.
    static std::optional<QString> fallbackCharacter(int key, bool keypad);
    static bool isAccepted(const QString& text);

private:
    std::optional<QString> submit(qint64 nowMicros);

    QString m_buffer;
    std::optional<qint64> m_lastKeyMicros;
    std::optional<qint64> m_firstKeyMicros;
    bool m_idlePending = false;
    bool m_deliveredSinceLastKey = false;
    bool m_lastEnterEndedScan = false;
    bool m_lastKeyAccepted = false;
};
