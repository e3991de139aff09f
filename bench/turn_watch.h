#pragma once

// The longest turn of the UI thread: a 5 ms timer ticks from start() on, and the longest time
// between two ticks (or from the last tick to stop()) is the longest the thread was held, as long
// as a paint would have waited.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class TurnWatch {
public:
    TurnWatch()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longestMs = 0;
        m_longestAtMs = 0;
        m_ticker.start();
    }
    void stop()
    {
        tick();
        m_ticker.stop();
    }
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    double longestMs() const { return m_longestMs; }
    double longestEndedAtMs() const { return m_longestAtMs; }  // when the longest turn ended

private:
    void tick()
    {
        const qint64 at = m_clock.nsecsElapsed();
        if (double(at - m_last) / 1e6 > m_longestMs) {
            m_longestMs = double(at - m_last) / 1e6;
            m_longestAtMs = double(at) / 1e6;
        }
        m_last = at;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longestMs = 0;
    double m_longestAtMs = 0;
};
