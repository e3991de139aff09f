/*
 * Checks the settings table against the preferences file. For each setting it checks the storage
 * key, what the setting reads as when its key is absent, the value written through the typed
 * setter and read back, removal, and what a wrongly typed raw value reads as. A new TestEnv is
 * built before each row and dropped after it. The read helper dispatches on the setting's declared
 * type to the matching typed getter and renders the optional result as text, so one string column
 * covers text, integer, decimal, boolean and secret settings. The raw file text is also read, to
 * check whether a written value appears in it literally.
 */
#include "core/preferences.h"
#include "core/settings.h"
#include "support/test_env.h"

#include <QFile>
#include <QTest>

// Registers Setting as a metatype so it can serve as a QTest data column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Setting)

// The settings table against the preferences file: the key each setting is stored under, what an
// absent or mistyped key reads as, and secrets never in the clear.
class SettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;

    // Returns an empty string when the file cannot be opened, and contains(written) is then false
    // for every value.
    static QString preferencesText()
    {
        // Reads the path that Preferences itself reports, so the test sees the same file the
        // settings write to.
        QFile file(Preferences::instance().filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The value as the setting's type reads it, in text form; "<none>" when absent.
    static QString read(Setting s)
    {
        // Generic lambda instantiated once per getter's optional type. The if constexpr chain
        // returns a QString unchanged, a bool as "true"/"false" and a number through
        // QString::number, so a decimal 8.5 reads "8.5" and an integer 42 reads "42".
        const auto shown = [](const auto& v) -> QString {
            if (!v)
                return QStringLiteral("<none>");
            if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, QString>)
                return *v;
            else if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, bool>)
                return *v ? QStringLiteral("true") : QStringLiteral("false");
            else
                return QString::number(*v);
        };
        // Dispatches on the type declared in the setting's info, not on the key, so a wrong type
        // in the table shows up as a wrong rendering.
        switch (Settings::info(s).type) {
        case SettingType::Text:
            return shown(Settings::text(s));
        case SettingType::Integer:
            return shown(Settings::integer(s));
        case SettingType::Decimal:
            return shown(Settings::decimal(s));
        case SettingType::Boolean:
            return shown(Settings::boolean(s));
        case SettingType::Secret:
            return shown(Settings::secret(s));
        }
        // Reached only if the type holds a value outside the listed SettingType cases.
        return {};
    }

private Q_SLOTS:
    // QtTest calls init and cleanup around every data row, so each row starts with a new TestEnv.
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }

    void table_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("absent");   // what an absent key reads as
        QTest::addColumn<QString>("written");  // written through the typed setter, then read back
        QTest::addColumn<QString>("mistyped"); // raw text stored under the key; reads as `absent`
        // An empty mistyped column skips the raw-text check for that row.
        QTest::newRow("name") << Setting::FiscalNombre << "fiscal_nombre" << "<none>" << "Bodega Ana" << "";
        QTest::newRow("tax id") << Setting::FiscalRif << "fiscal_rif" << "<none>" << "J-1" << "";
        QTest::newRow("address") << Setting::FiscalDireccion << "fiscal_direccion" << "<none>" << "Calle 1" << "";
        QTest::newRow("phone") << Setting::FiscalTelefono << "fiscal_telefono" << "<none>" << "0414" << "";
        // "ocho" is not a number, so the raw text must read as the default of 16.
        QTest::newRow("vat") << Setting::FiscalIva << "fiscal_iva" << "16" << "8.5" << "ocho";
        // "4.5" stored under an integer setting must read as the default 1, not be truncated to 4.
        QTest::newRow("invoice counter") << Setting::FiscalControlInicial << "fiscal_control_inicial" << "1" << "42" << "4.5";
        QTest::newRow("tenant") << Setting::TenantId << "tenant_id" << "<none>" << "bodega_ana" << "";
        QTest::newRow("token") << Setting::AuthToken << "auth_token" << "<none>" << "tok-123" << "";
        QTest::newRow("lan mode") << Setting::LanMode << "lan_mode" << "standalone" << "server" << "";
        QTest::newRow("lan ip") << Setting::LanServerIp << "lan_server_ip" << "192.168.1.100" << "10.0.0.2" << "";
        // A port with trailing letters reads as the default 8080.
        QTest::newRow("lan port") << Setting::LanServerPort << "lan_server_port" << "8080" << "9090" << "80x";
        QTest::newRow("lan key") << Setting::LanSecretKey << "lan_secret_key" << "<none>" << "k-1" << "";
        // The raw text "nan" must read as the default 36.12, not as a NaN decimal.
        QTest::newRow("rate") << Setting::TasaBcv << "tasa_bcv" << "36.12" << "41.5" << "nan";
        QTest::newRow("rate fetched") << Setting::TasaLastFetchTime << "tasa_last_fetch_time" << "<none>" << "1700000000000" << "ayer";
        QTest::newRow("rate attempted") << Setting::TasaLastAttemptTime << "tasa_last_attempt_time" << "<none>" << "1700000000001" << "";
        QTest::newRow("fingerprint") << Setting::HwFingerprint << "hw_fingerprint" << "<none>" << "ab12" << "";
        // "si" is not read as true; the setting falls back to false.
        QTest::newRow("admin switch") << Setting::AdminPanelEnabled << "admin_panel_enabled" << "false" << "true" << "si";
    }
    void table()
    {
        QFETCH(Setting, setting);
        QFETCH(QString, key);
        QFETCH(QString, absent);
        QFETCH(QString, written);
        QFETCH(QString, mistyped);
        QCOMPARE(Settings::key(setting), key);
        QCOMPARE(read(setting), absent);

        const SettingType type = Settings::info(setting).type;
        switch (type) {
        case SettingType::Text:
            Settings::setText(setting, written);
            break;
        case SettingType::Integer:
            Settings::setInteger(setting, written.toLongLong());
            break;
        case SettingType::Decimal:
            Settings::setDecimal(setting, written.toDouble());
            break;
        case SettingType::Boolean:
            Settings::setBoolean(setting, written == QLatin1String("true"));
            break;
        case SettingType::Secret:
            Settings::setSecret(setting, written);
            break;
        }
        // The read-back text must match the written column exactly, so numbers such as "8.5",
        // "41.5" and "9090" must print back unchanged.
        QCOMPARE(read(setting), written);
        QVERIFY(Preferences::instance().contains(key));
        // For Secret-type settings the written text must be absent from the file; for every other
        // type it must appear there literally.
        QCOMPARE(preferencesText().contains(written), type != SettingType::Secret);

        // Removing the setting drops its key entirely, after which the read falls back to the
        // absent value again.
        Settings::remove(setting);
        QVERIFY(!Preferences::instance().contains(key));
        QCOMPARE(read(setting), absent);

        if (!mistyped.isEmpty()) {
            // Writes raw text under the key, bypassing the typed setter, to exercise the getter's
            // handling of a stored value of the wrong form.
            Preferences::instance().setString(key, mistyped);
            QCOMPARE(read(setting), absent);
        }
    }

};

QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
