/*
 * Checks how AppConfig::workerUri joins the installation's worker base URL with a path and
 * optional query items. It also checks that the URL follows whatever base the installation
 * settings hold. Each test replaces the settings through InstallSettings::setForTest, and cleanup
 * resets them after every test function so the next one starts from the compiled-in values. URLs
 * are compared in their encoded form, and queries are also parsed back to make sure nothing was
 * lost.
 */
#include "core/app_config.h"
#include "core/install_settings.h"

#include <QTest>
#include <QUrlQuery>

// Registered so that the optional query list can be a column type in the data table.
Q_DECLARE_METATYPE(std::optional<QueryItems>)

namespace {
// An empty list still gives a present, empty query, which is not the same as passing none.
std::optional<QueryItems> items(std::initializer_list<QPair<QString, QString>> list) { return QueryItems(list); }
}  // namespace

class AppConfigTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls cleanup after each test function, so an override never leaks into the next
    // one.
    void cleanup() { InstallSettings::resetForTest(); }

    void workerUri_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QueryItems>>("query");
        QTest::addColumn<QString>("expected");
        const QString https = QStringLiteral("https://sync.example.test");
        const std::optional<QueryItems> none;
        QTest::newRow("path with slash") << https << "/api/productos" << none << "https://sync.example.test/api/productos";
        // A missing leading slash is added.
        QTest::newRow("path without slash gets one") << https << "api/productos" << none
                                                     << "https://sync.example.test/api/productos";
        // An empty path still yields the root slash.
        QTest::newRow("empty path") << https << "" << none << "https://sync.example.test/";
        // A trailing slash on the base is not doubled.
        QTest::newRow("base with trailing slash") << "https://sync.example.test/" << "/api/x" << none
                                                  << "https://sync.example.test/api/x";
        QTest::newRow("loopback base with port") << "http://127.0.0.1:8787" << "api/ventas" << none
                                                 << "http://127.0.0.1:8787/api/ventas";
        QTest::newRow("one query item") << https << "/api/ventas" << items({{"tenant_id", "abc"}})
                                        << "https://sync.example.test/api/ventas?tenant_id=abc";
        // Items keep the order they were given in and are not sorted.
        QTest::newRow("items keep their order")
            << https << "/api/ventas" << items({{"b", "2"}, {"a", "1"}})
            << "https://sync.example.test/api/ventas?b=2&a=1";
        // Plus, ampersand, equals, hash and space are percent-encoded, since left raw they would
        // change how the query is split; é is sent as its UTF-8 bytes.
        QTest::newRow("reserved characters are encoded")
            << https << "/api/ventas" << items({{"q", QString::fromUtf8("a+b c&d=é#")}})
            << "https://sync.example.test/api/ventas?q=a%2Bb%20c%26d%3D%C3%A9%23";
        QTest::newRow("encoded key") << https << "/x" << items({{"a b", "1"}})
                                     << "https://sync.example.test/x?a%20b=1";
        QTest::newRow("empty value") << https << "/x" << items({{"k", ""}})
                                     << "https://sync.example.test/x?k=";
        // An empty list adds no question mark at all.
        QTest::newRow("empty list: no query") << https << "/x" << items({})
                                              << "https://sync.example.test/x";
    }
    void workerUri()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(std::optional<QueryItems>, query);
        QFETCH(QString, expected);
        // Starts from the compiled-in settings so that only the base differs.
        InstallSettings settings = InstallSettings::compiledIn();
        settings.workerBaseUrl = base;
        InstallSettings::setForTest(settings);

        const QUrl url = AppConfig::workerUri(path, query);
        // toEncoded shows the percent-encoding exactly as it would be sent.
        QCOMPARE(QString::fromLatin1(url.toEncoded()), expected);
        // What a server reads back is what was given.
        if (query) {
            const QUrlQuery parsed(url);
            // Decoding gives back the same pairs in the same order.
            QCOMPARE(parsed.queryItems(QUrl::FullyDecoded), *query);
        }
    }

    void followsTheInstallationSetting()
    {
        // Before any override, the compiled-in base is used.
        QVERIFY(AppConfig::workerUri(QStringLiteral("/a")).toString().startsWith(InstallSettings::compiledIn().workerBaseUrl));
        InstallSettings settings = InstallSettings::compiledIn();
        settings.workerBaseUrl = QStringLiteral("http://127.0.0.1:1234");
        InstallSettings::setForTest(settings);
        QCOMPARE(AppConfig::workerUri(QStringLiteral("/a")), QUrl(QStringLiteral("http://127.0.0.1:1234/a")));
    }
};

QTEST_GUILESS_MAIN(AppConfigTest)
#include "app_config_test.moc"
