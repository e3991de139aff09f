#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Tells a keyboard-wedge scanner's burst of characters from a person typing. No widgets and no
// timers: the caller feeds key-downs, runs an 80 ms one-shot timer while idleTimerPending() and
// calls idleTimeout() when it fires. Times come from an injectable monotonic clock (microseconds);
// durations are whole milliseconds, truncated.
class BarcodeBurstDetector {
public:
    static constexpr int kIdleMs = 80;        // a burst ends this long after its last character
    static constexpr int kStaleGapMs = 200;   // a longer gap discards the characters before it
    static constexpr int kMsPerChar = 80;     // speed rule: at most 80 ms per character
    static constexpr int kSpeedSlackMs = 400; //   plus 400 ms
    static constexpr int kMinLength = 3;

    using MonotonicClock = std::function<qint64()>;
    explicit BarcodeBurstDetector(MonotonicClock nowMicros);

    // One key-down (not a repeat): Qt key, whether it came from the keypad, and its text.
    // Answers the code that an Enter delivered, if any.
    std::optional<QString> keyDown(int key, bool keypad, const QString& text);
    // The idle timer fired: submits the burst.
    std::optional<QString> idleTimeout();
    // Clears the burst and cancels the idle timer; the last key time stays.
    void reset();

    bool idleTimerPending() const { return m_idlePending; }
    // Whether the last key-down added a character (the idle timer then starts again).
    bool lastKeyAccepted() const { return m_lastKeyAccepted; }
    // Whether the last key-down added the first character of a burst (none were waiting before it).
    bool lastKeyStartedBurst() const { return m_lastKeyStartedBurst; }
    // Whether characters wait for the burst's end.
    bool hasPendingCharacters() const { return !m_buffer.isEmpty(); }
    // Whether the last Enter ended a burst that was delivered (by that Enter, or by the idle timer
    // just before it): the page's own Enter binding must then skip that key.
    bool lastEnterEndedScan() const { return m_lastEnterEndedScan; }

    // The character a key without text stands for, or none.
    static std::optional<QString> fallbackCharacter(int key, bool keypad);
    static bool isAccepted(const QString& text);

private:
    std::optional<QString> submit();
    qint64 nowMicros() const;

    MonotonicClock m_now;
    QString m_buffer;
    std::optional<qint64> m_lastKeyMicros;
    std::optional<qint64> m_firstKeyMicros;
    bool m_idlePending = false;
    bool m_deliveredSinceLastKey = false;
    bool m_lastEnterEndedScan = false;
    bool m_lastKeyAccepted = false;
    bool m_lastKeyStartedBurst = false;
};

// Follows every key-down of the application by the rules above: tells the Enter that ends a
// scanner's burst, and when a burst begins and is recognised, so that the characters a burst left
// in a field can be taken out again. Runs no timer: the caller runs one for msUntilIdle() and
// then calls idleTimeout(); a key that comes 80 ms or more after the last character also counts
// the idle timer as fired on time.
class ScanEnterTracker {
public:
    explicit ScanEnterTracker(BarcodeBurstDetector::MonotonicClock nowMicros);
    ScanEnterTracker(const ScanEnterTracker&) = delete;
    ScanEnterTracker& operator=(const ScanEnterTracker&) = delete;

    // One key-down (not a repeat). True for an Enter that ends a scanned burst.
    bool keyDown(int key, bool keypad, const QString& text);
    // The idle timer's turn: true when it recognised a burst. Does nothing before its time.
    bool idleTimeout();

    // Whether a burst was recognised at the last key-down: by this Enter, or by the idle time
    // that passed before this key.
    bool lastKeyRecognisedBurst() const { return m_lastKeyRecognised; }
    // Whether the last key-down added the first character of a burst.
    bool lastKeyStartedBurst() const { return m_detector.lastKeyStartedBurst(); }
    // Whether a burst is under way (characters wait for its end).
    bool burstOpen() const { return m_detector.hasPendingCharacters(); }
    // Milliseconds until the idle timer fires (rounded up), or none while it is not pending.
    std::optional<int> msUntilIdle() const;

private:
    // Runs the idle timer when its time has come by now; true when that recognised a burst.
    bool fireIdleIfDue(qint64 now);

    BarcodeBurstDetector::MonotonicClock m_now;
    std::optional<qint64> m_fixedNow;  // the clock reads this while the idle timeout runs
    BarcodeBurstDetector m_detector;
    qint64 m_lastAcceptedMicros = 0;
    bool m_lastKeyRecognised = false;
};
