/*
 * Tests LanConfig's reading and writing of the LAN mode, server IP, server port and shared secret,
 * all stored through the Preferences singleton. init() gives each test a new TestEnv and installs
 * InstallSettings with a fixed default LAN key. cleanup() resets the settings and then drops the
 * environment. Tests expect every value to read as absent until they set it. defaultsWhenAbsent
 * depends on this, and so does the "absent" row of readsMode. The secret test reads the
 * preferences file directly to see what was written.
 */
#include "core/install_settings.h"
#include "core/lan_config.h"
#include "core/preferences.h"
#include "support/test_env.h"

#include <QFile>
#include <QTest>

// Registering LanMode lets it serve as a column type in the QTest data tables below.
Q_DECLARE_METATYPE(LanMode)

class LanConfigTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;

    // Returns the raw file text, or an empty string when the file cannot be opened, so a check for
    // missing text cannot fail by accident on an unreadable file.
    static QString preferencesText()
    {
        QFile file(Preferences::instance().filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        InstallSettings settings = InstallSettings::compiledIn();
        // getLanSecret() falls back to this key when no secret is stored, as defaultsWhenAbsent
        // checks.
        settings.defaultLanKey = QStringLiteral("inst-key-0000-00001");
        InstallSettings::setForTest(settings);
    }
    void cleanup()
    {
        // The settings are reset before the environment is dropped, the reverse of the order
        // init() set them up.
        InstallSettings::resetForTest();
        m_env.reset();
    }

    void readsMode_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<LanMode>("expected");
        QTest::newRow("absent") << false << QString() << LanMode::Standalone;
        QTest::newRow("standalone") << true << "standalone" << LanMode::Standalone;
        QTest::newRow("server") << true << "server" << LanMode::Server;
        QTest::newRow("client") << true << "client" << LanMode::Client;
        // Only the exact lower-case names map to a mode. Any other text reads as Standalone,
        // including a change of case, a leading blank, empty text or another word.
        QTest::newRow("capital S") << true << "Server" << LanMode::Standalone;
        QTest::newRow("upper case client") << true << "CLIENT" << LanMode::Standalone;
        QTest::newRow("blank around") << true << " server" << LanMode::Standalone;
        QTest::newRow("empty") << true << "" << LanMode::Standalone;
        QTest::newRow("other text") << true << "lan" << LanMode::Standalone;
    }
    void readsMode()
    {
        QFETCH(bool, present);
        QFETCH(QString, stored);
        QFETCH(LanMode, expected);
        // In the "absent" row nothing is written, so getMode() sees no "lan_mode" key at all.
        if (present)
            Preferences::instance().setString(QStringLiteral("lan_mode"), stored);
        QCOMPARE(LanConfig::getMode(), expected);
    }

    void storesModeByName_data()
    {
        QTest::addColumn<LanMode>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("standalone") << LanMode::Standalone << "standalone";
        QTest::newRow("server") << LanMode::Server << "server";
        QTest::newRow("client") << LanMode::Client << "client";
    }
    void storesModeByName()
    {
        QFETCH(LanMode, mode);
        QFETCH(QString, name);
        // Start from another mode so that a setter that writes nothing is caught.
        LanConfig::setMode(mode == LanMode::Client ? LanMode::Server : LanMode::Client);
        LanConfig::setMode(mode);
        // The setter writes the same lower-case names that readsMode accepts, so writing a mode
        // and reading it back gives the same mode.
        QCOMPARE(Preferences::instance().getString(QStringLiteral("lan_mode")), std::optional<QString>(name));
        QCOMPARE(LanConfig::getMode(), mode);
    }

    void defaultsWhenAbsent()
    {
        // With nothing stored, the getters return a fixed IP, port 8080, and the installed default
        // key as the secret.
        QCOMPARE(LanConfig::getServerIp(), QStringLiteral("192.168.1.100"));
        QCOMPARE(LanConfig::getServerPort(), qint64(8080));
        QCOMPARE(LanConfig::getLanSecret(), QStringLiteral("inst-key-0000-00001"));
        // A port that is not a whole number reads as the default.
        Preferences::instance().setString(QStringLiteral("lan_server_port"), QStringLiteral("80a"));
        QCOMPARE(LanConfig::getServerPort(), qint64(8080));
    }

    void storesValuesUnchanged_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<QString>("secret");
        QTest::newRow("usual") << "192.168.0.20" << qint64(9090) << "tienda-lan-2025-abc";
        // The setters store values as given: blanks are not trimmed and the port is not
        // range-checked, so 70000 and -1 both read back.
        QTest::newRow("blanks kept, port out of range") << " 10.0.0.5 " << qint64(70000) << " clave ";
        QTest::newRow("empty texts, negative port") << "" << qint64(-1) << "";
    }
    void storesValuesUnchanged()
    {
        QFETCH(QString, ip);
        QFETCH(qint64, port);
        QFETCH(QString, secret);
        LanConfig::setServerIp(ip);
        LanConfig::setServerPort(port);
        LanConfig::setLanSecret(secret);
        QCOMPARE(LanConfig::getServerIp(), ip);
        QCOMPARE(LanConfig::getServerPort(), port);
        QCOMPARE(LanConfig::getLanSecret(), secret);
    }

    void secretNeverStoredInClear()
    {
        const QString secret = QStringLiteral("clave-secreta-xyz99");
        LanConfig::setLanSecret(secret);
        const QString text = preferencesText();
        // The key name must appear in the file while the secret's plain text must not, yet the
        // getter still returns the original secret.
        QVERIFY(text.contains(QLatin1String("lan_secret_key")));
        QVERIFY(!text.contains(secret));
        QCOMPARE(LanConfig::getLanSecret(), secret);
    }
};

QTEST_GUILESS_MAIN(LanConfigTest)
#include "lan_config_test.moc"
