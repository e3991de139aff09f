#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

// The sales page's scan log: newest first, at most five entries.
namespace ScanLog {
inline constexpr int kMaxEntries = 5;

// "[14:05:09] Escaneado: "7591001""
inline QString entry(const QTime& localTime, const QString& code)
{
    return u'[' + localTime.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] Escaneado: \"") + code + u'"';
}

inline QStringList push(QStringList log, const QString& entry)
{
    log.prepend(entry);
    while (log.size() > kMaxEntries)
        log.removeLast();
    return log;
}
}  // namespace ScanLog
