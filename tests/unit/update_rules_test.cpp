// The version comparison of the update feed and the file name a download is saved under.
#include "services/update_service.h"

#include <QtTest>

class UpdateRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void versionOlder_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("older");
        // A missing position counts as 0, so "1.2" equals "1.2.0" and is not older.
        QTest::newRow("missing position is 0") << "1.2" << "1.2.0" << false;
        // Positions compare as numbers, so 9 is below 10 even though "9" sorts after "10" as text.
        QTest::newRow("numbers not text") << "1.2.9" << "1.2.10" << true;
        QTest::newRow("newer installed") << "1.2.10" << "1.2.9" << false;
        // The "+" build suffix is dropped, leaving 1.3.0 on both sides.
        QTest::newRow("build suffix ignored") << "1.3.0+5" << "1.3.0+7" << false;
        // Only three positions are compared, so a fourth does not make the feed version newer.
        QTest::newRow("fourth position ignored") << "1.0.0" << "1.0.0.1" << false;
        // "beta" counts as 0, making the latest 1.0.0 as well, so the result is equal, not older.
        QTest::newRow("non-numeric latest piece counts 0") << "1.0.0" << "1.0.beta" << false;
        // "a" counts as 0, so 1.0.0 is older than 1.1.0.
        QTest::newRow("non-numeric installed piece counts 0") << "1.a.0" << "1.1.0" << true;
        QTest::newRow("major decides") << "1.9.9" << "2.0.0" << true;
        // The minor position 3 beats 2 before the patch position 99 is looked at.
        QTest::newRow("minor decides before patch") << "1.3.0" << "1.2.99" << false;
        QTest::newRow("equal") << "1.0.0" << "1.0.0" << false;
        QTest::newRow("suffix on latest only") << "1.0.0" << "1.0.1+2" << true;
        // An empty installed version reads as 0.0.0, which is older than 0.0.1.
        QTest::newRow("empty installed") << "" << "0.0.1" << true;
    }
    void versionOlder()
    {
        QFETCH(QString, installed);
        QFETCH(QString, latest);
        QFETCH(bool, older);
        QCOMPARE(UpdateService::isVersionOlder(installed, latest), older);
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        // The file name used whenever the URL's last path segment is unusable.
        const QString fallback = QString::fromLatin1(UpdateService::kFallbackFileName);
        QTest::newRow("plain") << "https://x.app/dl/Setup-2.0.exe" << "Setup-2.0.exe";
        // Only the path is used; the query string is dropped.
        QTest::newRow("query ignored") << "https://x.app/dl/Setup.exe?token=1" << "Setup.exe";
        // The last path segment is percent-decoded before it is checked.
        QTest::newRow("percent-decoded") << "https://x.app/dl/Mi%20Setup.exe" << "Mi Setup.exe";
        // A name without a dot is refused, as are an empty segment and a missing path.
        QTest::newRow("no dot") << "https://x.app/dl/setup" << fallback;
        QTest::newRow("trailing slash") << "https://x.app/dl/" << fallback;
        QTest::newRow("no path") << "https://x.app" << fallback;
        // Decoded names of ".." or dots only, names containing a slash or backslash, and names
        // with control characters or NUL all fall back.
        QTest::newRow("dot dot") << "https://x.app/dl/.." << fallback;
        QTest::newRow("encoded dot dot") << "https://x.app/dl/%2E%2E" << fallback;
        QTest::newRow("encoded slash") << "https://x.app/dl/..%2F..%2Fbashrc.sh" << fallback;
        QTest::newRow("encoded backslash") << "https://x.app/dl/..%5Cevil.exe" << fallback;
        QTest::newRow("control character") << "https://x.app/dl/a%0Ab.exe" << fallback;
        QTest::newRow("nul") << "https://x.app/dl/a%00.exe" << fallback;
        QTest::newRow("only dots") << "https://x.app/dl/..." << fallback;
    }
    void fileName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(UpdateService::fileNameFor(url), name);
    }
};

QTEST_GUILESS_MAIN(UpdateRulesTest)
#include "update_rules_test.moc"
