#pragma once

#include <QString>
#include <QtGlobal>

// Places key presses on one time line in microseconds, by the time each key was typed: the key
// event's own stamp (milliseconds, from the window system) where it has one, so that keys the
// event loop handles late or in a bunch keep the gaps they were typed with. Where a stamp is
// missing (0), or cannot be compared with the one before (it went back, or jumped far ahead of
// the local clock: another time base), the gap is taken from the local clock at handling. Stamps
// that wrap around at 32 bits go on counting.
class KeyTimeline {
public:
    // A stamp this far ahead of the local clock's gap belongs to another time base.
    static constexpr qint64 kOtherBaseMicros = 60'000'000;

    // The time of a key press stamped timestampMs (0: none), handled at clockMicros. Never
    // earlier than the key before.
    qint64 place(quint64 timestampMs, qint64 clockMicros);

private:
    bool m_started = false;
    quint64 m_lastStamp = 0;
    qint64 m_lastClock = 0;
    qint64 m_lastTime = 0;
};

// Tells the keys that came at a keyboard-wedge scanner's pace from a person's. A wedge scanner
// types a key every 4 to 10 ms; a person's keys come 31 ms apart and more even at full speed
// (measured: 31 to 96 ms for fast typing, more than 50 ms for most keys). Keys form a scanner's
// run when every gap between them is at most kScannerGapMs; a key further from the one before
// stands alone, as a person's key does, until the next key joins it.
class ScannerPace {
public:
    static constexpr int kScannerGapMs = 30;

    enum class Pace {
        Alone,      // not within the bound of a character before it
        JoinsLone,  // within the bound of a character that stood alone: both are a scanner's
        JoinsRun,   // within the bound of a scanner's run under way
    };

    // A character key typed at atMicros (a time of KeyTimeline).
    Pace character(qint64 atMicros, const QString& text);
    // An Enter typed at atMicros; it ends the run.
    Pace enter(qint64 atMicros);
    // The characters of the run, up to and including the last character key.
    const QString& runText() const { return m_run; }

private:
    Pace join(qint64 atMicros);

    bool m_hasLast = false;
    qint64 m_lastMicros = 0;
    int m_runKeys = 0;
    QString m_run;
};
