/*
 * Builds a worker request URL from the installed base address, joining its path to the given path
 * with one slash and replacing any fragment and query.
 */
#include "core/app_config.h"

#include "core/install_settings.h"

QUrl AppConfig::workerUri(const QString& path, const std::optional<QueryItems>& query)
{
    QUrl url(InstallSettings::current().workerBaseUrl);
    QString basePath = url.path();
    // All trailing slashes are stripped, so a base path "/api/" joined with "sync" gives
    // "/api/sync", not "/api//sync".
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));

    url.setFragment(QString());
    if (query && !query->isEmpty()) {
        QByteArray encoded;
        for (const auto& [key, value] : *query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    } else {
        url.setQuery(QString());
    }
    return url;
}
