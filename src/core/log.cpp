/*
 * Writes each logged line to the debug console and also stores it in the newest live LogCapture,
 * which alone receives it.
 */
#include "core/log.h"

#include <QDebug>

namespace {
LogCapture*& activeCapture()
{
    static LogCapture* capture = nullptr;
    return capture;
}
}  // namespace

void logLine(const QString& line)
{
    if (LogCapture* capture = activeCapture())
        capture->m_lines.append(line);
    qDebug().noquote() << line;
}

// Captures nest: each remembers the one it replaced and restores it on destruction, so they must
// end in reverse order of creation.
LogCapture::LogCapture() : m_previous(activeCapture()) { activeCapture() = this; }

LogCapture::~LogCapture() { activeCapture() = m_previous; }

bool LogCapture::contains(const QString& fragment) const
{
    for (const QString& line : m_lines)
        if (line.contains(fragment))
            return true;
    return false;
}
