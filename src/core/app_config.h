#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

using QueryItems = QList<QPair<QString, QString>>;

// Addresses of the cloud endpoint. Static operations only.
class AppConfig {
public:
    AppConfig() = delete;

    // The cloud worker's base address with the path (a "/" is put in front when it lacks one)
    // and, when given and not empty, the query items in their order, each key and value
    // percent-encoded ("+" as %2B, blank as %20).
    static QUrl workerUri(const QString& path, const std::optional<QueryItems>& query = std::nullopt);
};
