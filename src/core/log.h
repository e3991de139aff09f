#pragma once

#include <QString>
#include <QStringList>

// One line per event on the debug console.
void logLine(const QString& line);

// Collects every line logged while it lives (tests check log lines with it).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const { return m_lines; }
    bool contains(const QString& fragment) const;
    void clear() { m_lines.clear(); }

private:
    friend void logLine(const QString& line);
    QStringList m_lines;
    LogCapture* m_previous = nullptr;
};
