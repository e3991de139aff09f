/*
 * Unit tests for the core helpers, all in one QtTest object: money and merchant-id formatting,
 * strict number parsing, ISO timestamps and their wire text in a chosen zone, the injectable
 * clock, change-only notifications, nested log capture, and the preferences store with its sealed
 * secrets. Data-driven slots come in pairs: X_data declares columns and rows, and X runs once per
 * row, reading the current row through QFETCH. Tests that move the zone or the clock call
 * Clock::resetForTest at their end so later slots see the real clock. Each test that touches
 * Preferences::instance() first builds a TestEnv.
 */
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/merchant_id.h"
#include "core/money.h"
#include "core/preferences.h"
#include "core/secret_protector.h"
#include "core/timestamp.h"
#include "core/value_notifier.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

// Makes the two optional types known to the meta-type system, so QTest columns and QFETCH can
// carry them.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class CoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void moneyFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // 0.125 is exact in binary, so this row and the next test the tie rule itself: halves go
        // away from zero for both signs.
        QTest::newRow("half away from zero") << 0.125 << 2 << "0.13";
        QTest::newRow("negative half") << -0.125 << 2 << "-0.13";
        // The double nearest 1.005 lies just below it, so the expected 1.00 shows that rounding
        // works on the stored value, not on the decimal text.
        QTest::newRow("exact double below half") << 1.005 << 2 << "1.00";
        QTest::newRow("integral") << 12.0 << 2 << "12.00";
        QTest::newRow("no thousands separator") << 1234567.891 << 2 << "1234567.89";
        // A negative value that rounds to zero must print with no minus sign.
        QTest::newRow("negative zero") << -0.001 << 2 << "0.00";
        // Non-finite values print as zero instead of nan or inf.
        QTest::newRow("nan shows zero") << std::nan("") << 2 << "0.00";
        QTest::newRow("infinity shows zero") << std::numeric_limits<double>::infinity() << 2 << "0.00";
        QTest::newRow("one decimal") << 2.25 << 1 << "2.3";
        QTest::newRow("rate") << 36.12 << 2 << "36.12";
    }
    void moneyFormat()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(formatMoney(value, decimals), text);
    }

    void merchantId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("line");
        // The input is trimmed and upper-cased before it is checked. In these rows only the J, G
        // and C prefixes produce a line, while V, E, empty and blank input give an empty string.
        QTest::newRow("company, trimmed and upper-cased") << " j-123 " << "RIF: J-123";
        QTest::newRow("government") << "G-200" << "RIF: G-200";
        QTest::newRow("communal") << "c-1" << "RIF: C-1";
        QTest::newRow("personal id") << "V-12345678" << "";
        QTest::newRow("foreigner") << "E-1" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << "   " << "";
    }
    void merchantId()
    {
        QFETCH(QString, id);
        QFETCH(QString, line);
        QCOMPARE(formatMerchantId(id), line);
    }

    void moneyPrefixes()
    {
        // formatUsd puts the dollar sign directly before the number, and formatBs puts "Bs. " with
        // a space before it. Both use two decimals.
        QCOMPARE(formatUsd(12.5), QStringLiteral("$12.50"));
        QCOMPARE(formatBs(451.5), QStringLiteral("Bs. 451.50"));
    }

    void parseDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("expected");
        // parseDecimal is the strict reader. readAmount also accepts surrounding whitespace and
        // gives 0.0 for anything it refuses.
        QTest::addColumn<double>("amount");  // what an amount field reads
        const std::optional<double> none;
        // amount defaults to the strict result, or to 0.0 when there is none. Rows pass their own
        // amount only where readAmount accepts text that parseDecimal refuses. Here every such row
        // is text with surrounding whitespace: for " 5 ", parseDecimal gives nothing and
        // readAmount gives 5.0.
        const auto row = [](const char* name, const QString& text, std::optional<double> expected, std::optional<double> amount = {}) {
            QTest::newRow(name) << text << expected << amount.value_or(expected.value_or(0.0));
        };
        row("integer", "12", 12.0);
        row("decimal", "12.50", 12.5);
        row("plus sign", "+3.5", 3.5);
        row("minus sign", "-0.25", -0.25);
        row("zero", "0", 0.0);
        row("empty", "", none);
        row("blank", " ", none);
        row("surrounding blanks", " 5 ", none, 5.0);
        row("leading blank", " 150", none, 150.0);
        row("trailing blank", "150 ", none, 150.0);
        row("tab and newline", "\t7.25\n", none, 7.25);
        row("blank inside", "1 50", none);
        // The comma is not read as a decimal point. "1,50" is refused by both readers, and the
        // amount field reads 0.0.
        row("comma", "1,50", none);
        row("comma with blanks", " 12,50 ", none);
        // These rows require refusing exponents, named infinities, nan, hex and non-ASCII digits,
        // so only plain signed digits with one optional point get through.
        row("exponent", "1e3", none);
        row("inf", "inf", none);
        row("infinity", "Infinity", none);
        row("nan", "nan", none);
        // A point may lead or trail the digits, but a point alone, with or without a sign, is
        // refused.
        row("leading point", ".5", 0.5);
        row("signed leading point", "-.5", -0.5);
        row("trailing point", "5.", 5.0);
        row("trailing point, blanks", " 150. ", none, 150.0);
        row("point only", ".", none);
        row("sign and point", "-.", none);
        row("sign only", "-", none);
        row("two points", "1.2.3", none);
        row("two trailing points", "5..", none);
        row("hex", "0x10", none);
        row("arabic-indic digits", QString::fromUtf8("\u0661\u0662"), none);
        // Four hundred nines overflow a double to infinity. That result is refused rather than
        // returned.
        row("overflow to infinity", QString(400, QLatin1Char('9')), none);
    }
    void parseDecimal()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, expected);
        QFETCH(double, amount);
        // The :: reaches the free function; an unqualified call would name this member slot
        // instead.
        QCOMPARE(::parseDecimal(text), expected);
        QCOMPARE(readAmount(text), amount);
    }

    void parseWholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        const std::optional<qint64> none;
        QTest::newRow("digits") << "42" << std::optional<qint64>(42);
        QTest::newRow("signed") << "-7" << std::optional<qint64>(-7);
        QTest::newRow("plus") << "+7" << std::optional<qint64>(7);
        // The largest qint64 is accepted, and the next row, one above it, is refused instead of
        // wrapping around.
        QTest::newRow("max") << "9223372036854775807" << std::optional<qint64>(std::numeric_limits<qint64>::max());
        QTest::newRow("past 64 bits") << "9223372036854775808" << none;
        QTest::newRow("decimal") << "2.0" << none;
        QTest::newRow("blank inside") << "1 2" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("sign only") << "+" << none;
    }
    void parseWholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(::parseWholeNumber(text), expected);
    }

    void wireText_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("isoInput");
        QTest::addColumn<QString>("wire");
        // The same instant read in several forms, written in the local time of the zone.
        QTest::newRow("caracas local") << "America/Caracas" << "2025-03-07T14:05:09.120" << "2025-03-07T14:05:09.120";
        // Caracas is UTC-4 on this date, so 18:05Z is written as 14:05 local time.
        QTest::newRow("caracas from Z") << "America/Caracas" << "2025-03-07T18:05:09.120Z" << "2025-03-07T14:05:09.120";
        // 20:05 at +02:00 is 18:05Z, and so 14:05 in Caracas. The two fraction digits .12 are read
        // as 120 milliseconds.
        QTest::newRow("caracas from offset") << "America/Caracas" << "2025-03-07T20:05:09.12+02:00" << "2025-03-07T14:05:09.120";
        // 13:05 at -05:00 is 18:05Z, so 14:05 in Caracas. With no fraction in the input, the wire
        // text shows .000.
        QTest::newRow("offset without colon") << "America/Caracas" << "2025-03-07T13:05:09-0500" << "2025-03-07T14:05:09.000";
        QTest::newRow("hour-only offset") << "UTC" << "2025-03-07T13:05:09+01" << "2025-03-07T12:05:09.000";
        // The wire text shows three fraction digits when the sub-millisecond part is zero and six
        // otherwise. That keeps .123456 and .000001 exact.
        QTest::newRow("microseconds kept") << "UTC" << "2025-03-07T14:05:09.123456" << "2025-03-07T14:05:09.123456";
        QTest::newRow("micro only") << "UTC" << "2025-03-07T14:05:09.000001" << "2025-03-07T14:05:09.000001";
        QTest::newRow("no seconds") << "UTC" << "2025-03-07T14:05" << "2025-03-07T14:05:00.000";
        QTest::newRow("blank separator") << "UTC" << "2025-03-07 14:05:09" << "2025-03-07T14:05:09.000";
        QTest::newRow("date only") << "Europe/Madrid" << "2025-03-07" << "2025-03-07T00:00:00.000";
        // Madrid is UTC+2 in July, so 10:00Z becomes 12:00.
        QTest::newRow("madrid summer") << "Europe/Madrid" << "2025-07-01T10:00:00Z" << "2025-07-01T12:00:00.000";
        // An instant before the epoch has negative micros, yet it must still print the right
        // fraction digits.
        QTest::newRow("before epoch") << "UTC" << "1969-12-31T23:59:59.999999Z" << "1969-12-31T23:59:59.999999";
    }
    void wireText()
    {
        QFETCH(QString, zone);
        QFETCH(QString, isoInput);
        QFETCH(QString, wire);
        Clock::setTimeZoneForTest(QTimeZone(zone.toLatin1()));
        const auto ts = Timestamp::parseIso(isoInput);
        QVERIFY(ts.has_value());
        QCOMPARE(ts->toWireText(), wire);
        // Parsing the wire text reads it as local time in the same zone, which must give back the
        // same instant.
        QCOMPARE(Timestamp::parseIso(ts->toWireText()), ts);
        Clock::resetForTest();
    }

    void parseIsoRefuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("month 13") << "2025-13-01T00:00:00";
        QTest::newRow("february 30") << "2025-02-30";
        QTest::newRow("hour 24") << "2025-03-07T24:00:00";
        // Six fraction digits, microseconds, is the most accepted.
        QTest::newRow("seven fraction digits") << "2025-03-07T14:05:09.1234567";
        QTest::newRow("two-digit year") << "25-03-07";
        QTest::newRow("trailing text") << "2025-03-07T14:05:09x";
        // A zone suffix is only valid after a time of day.
        QTest::newRow("zone without time") << "2025-03-07Z";
        QTest::newRow("bad offset") << "2025-03-07T14:05:09+25:00";
        QTest::newRow("not a date") << "ayer";
    }
    void parseIsoRefuses()
    {
        QFETCH(QString, text);
        QVERIFY(!Timestamp::parseIso(text).has_value());
    }

    void localConversions()
    {
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        // This is the last microsecond of 7 March, so the next microsecond must fall on 8 March
        // and equal that day's local start.
        const Timestamp t = Timestamp::fromLocal(QDate(2025, 3, 7), 23, 59, 59, 999999);
        QCOMPARE(t.toWireText(), QStringLiteral("2025-03-07T23:59:59.999999"));
        QCOMPARE(t.localDate(), QDate(2025, 3, 7));
        QCOMPARE(Timestamp(t.micros() + 1).localDate(), QDate(2025, 3, 8));
        QCOMPARE(Timestamp::startOfLocalDay(QDate(2025, 3, 8)).micros(), t.micros() + 1);
        QCOMPARE(Timestamp::startOfLocalDay(QDate(2025, 3, 8)).toLocalDateTime().offsetFromUtc(), -4 * 3600);
        // A day with a clock change is 23 hours long.
        Clock::setTimeZoneForTest(QTimeZone("Europe/Madrid"));
        const qint64 day = Timestamp::startOfLocalDay(QDate(2025, 3, 31)).micros() - Timestamp::startOfLocalDay(QDate(2025, 3, 30)).micros();
        // startOfLocalDay returns real elapsed microseconds, so the 30 March day measures
        // 82,800,000,000. qint64(23) keeps the product in 64 bits, since it is larger than an int
        // can hold.
        QCOMPARE(day, qint64(23) * 3600 * 1000000);
        Clock::resetForTest();
    }

    void clockIsInjectable()
    {
        // The fixed now is in microseconds. advanceForTest adds microseconds to it, so 250 gives
        // 1,000,250.
        Clock::setNowForTest(1'000'000);
        QCOMPARE(Timestamp::now().micros(), qint64(1'000'000));
        Clock::advanceForTest(250);
        QCOMPARE(Clock::nowMicros(), qint64(1'000'250));
        Clock::resetForTest();
        // After reset the real clock answers, and it must read later than 1,700,000,000 seconds
        // past the epoch, given in microseconds.
        QVERIFY(Clock::nowMicros() > qint64(1'700'000'000) * 1000000);
    }

    void notifierOnlyOnChange()
    {
        ValueNotifier<int> notifier(0);
        QSignalSpy spy(&notifier, &ValueNotifierBase::changed);
        // Setting the current value emits nothing, so the signal fires only for the changes to 1
        // and to 2.
        notifier.setValue(0);
        notifier.setValue(1);
        notifier.setValue(1);
        notifier.setValue(2);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(notifier.value(), 2);
        int seen = 0;
        {
            QObject context;
            // The listener lives only as long as context. Once context is destroyed at the end of
            // this block, setValue(4) no longer reaches it, so seen keeps 3.
            notifier.listen(&context, [&] { seen = notifier.value(); });
            notifier.setValue(3);
        }
        notifier.setValue(4);  // the listener's context is gone
        QCOMPARE(seen, 3);
    }

    void logCapture()
    {
        LogCapture outer;
        logLine(QStringLiteral("uno"));
        {
            LogCapture inner;
            logLine(QStringLiteral("dos"));
            // While inner is alive it takes the line, and outer does not receive it as well.
            QCOMPARE(inner.lines(), QStringList{QStringLiteral("dos")});
        }
        logLine(QStringLiteral("tres"));
        QCOMPARE(outer.lines(), (QStringList{QStringLiteral("uno"), QStringLiteral("tres")}));
    }

    void preferencesTypedReads()
    {
        TestEnv env;
        auto& prefs = Preferences::instance();
        // A key that was never set reads as absent, not as an empty or zero value.
        QVERIFY(!prefs.getString(QStringLiteral("fiscal_nombre")).has_value());
        QVERIFY(!prefs.getInt(QStringLiteral("fiscal_control_inicial")).has_value());
        prefs.setString(QStringLiteral("fiscal_nombre"), QString());
        // An empty string that was stored reads as present, which is distinct from absent.
        QCOMPARE(prefs.getString(QStringLiteral("fiscal_nombre")), std::optional<QString>(QString()));
        prefs.setInt(QStringLiteral("fiscal_control_inicial"), 41);
        QCOMPARE(prefs.getInt(QStringLiteral("fiscal_control_inicial")), std::optional<qint64>(41));
        prefs.setDouble(QStringLiteral("tasa_bcv"), 36.12);
        QCOMPARE(prefs.getDouble(QStringLiteral("tasa_bcv")), std::optional<double>(36.12));
        prefs.setBool(QStringLiteral("admin_panel_enabled"), false);
        QCOMPARE(prefs.getBool(QStringLiteral("admin_panel_enabled")), std::optional<bool>(false));
        // A value of another type reads as absent.
        prefs.setString(QStringLiteral("lan_server_port"), QStringLiteral("ocho"));
        QVERIFY(!prefs.getInt(QStringLiteral("lan_server_port")).has_value());
        QVERIFY(!prefs.getBool(QStringLiteral("lan_server_port")).has_value());
        // A NaN double is refused with PreferencesError instead of being stored.
        QVERIFY_THROWS_EXCEPTION(PreferencesError, prefs.setDouble(QStringLiteral("tasa_bcv"), std::nan("")));
        prefs.remove(QStringLiteral("tasa_bcv"));
        QVERIFY(!prefs.contains(QStringLiteral("tasa_bcv")));
        // What a restart reads: the file itself.
        QFile file(prefs.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The integer is written as plain key=value text, and the removed key leaves no trace in
        // the file.
        QVERIFY(text.contains("fiscal_control_inicial=41"));
        QVERIFY(!text.contains("tasa_bcv"));
    }

    void preferencesWriteFailureReachesCaller()
    {
        TestEnv env;
        // A support folder whose parent is a regular file cannot be written, even as root.
        QFile blocker(env.folder() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Points the support folder below the regular file, so the folder cannot be created.
        AppPaths::setSupportFolderForTest(env.folder() + QStringLiteral("/blocker/support"));
        // Reloads the store so it uses the new folder, with a MemorySecretProtector in place of
        // the default one.
        Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
        try {
            Preferences::instance().setInt(QStringLiteral("fiscal_control_inicial"), 2);
            QFAIL("the write should have failed");
        } catch (const PreferencesError& e) {
            // The error text names the key whose write failed.
            QVERIFY(e.text().contains(QStringLiteral("fiscal_control_inicial")));
        }
        QVERIFY_THROWS_EXCEPTION(PreferencesError, Preferences::instance().setSecret(QStringLiteral("auth_token"), QStringLiteral("x")));
        // A failed write leaves nothing behind to be read as if it had been saved.
        QVERIFY(!Preferences::instance().getInt(QStringLiteral("fiscal_control_inicial")).has_value());
        QVERIFY(!Preferences::instance().contains(QStringLiteral("auth_token")));
    }

    void failedWriteKeepsTheSavedValue()
    {
        TestEnv env;
        Preferences::instance().setInt(QStringLiteral("fiscal_control_inicial"), 7);
        // The file's folder turns into a regular file: later writes fail.
        const QString path = Preferences::instance().filePath();
        // Removes the file and the folder, then creates a regular file at the folder's path.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(env.folder()).removeRecursively());
        QFile blocker(env.folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(PreferencesError, Preferences::instance().setInt(QStringLiteral("fiscal_control_inicial"), 8));
        // The failed write leaves the in-memory value at the last saved 7 and does not show 8.
        QCOMPARE(Preferences::instance().getInt(QStringLiteral("fiscal_control_inicial")), std::optional<qint64>(7));
        // remove fails the same way and also keeps the saved value.
        QVERIFY_THROWS_EXCEPTION(PreferencesError, Preferences::instance().remove(QStringLiteral("fiscal_control_inicial")));
        QCOMPARE(Preferences::instance().getInt(QStringLiteral("fiscal_control_inicial")), std::optional<qint64>(7));
        // Deletes the blocker file that stands where the folder was.
        QFile::remove(env.folder());
    }

    void secretsNeverInTheClear()
    {
        TestEnv env;
        Preferences::reloadForTest();  // the real libsodium protector, key file next to the preferences
        auto& prefs = Preferences::instance();
        // SECRET is a marker to look for in the file and the log, and ñ checks that non-ASCII text
        // survives sealing.
        const QString token = QStringLiteral("tok-3f9a-SECRET-ñ");
        prefs.setSecret(QStringLiteral("auth_token"), token);
        QCOMPARE(prefs.getSecret(QStringLiteral("auth_token")), std::optional<QString>(token));
        QFile file(prefs.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("auth_token="));
        QVERIFY(!text.contains("SECRET"));
        const QFileInfo key(env.folder() + QStringLiteral("/secret.key"));
        QVERIFY(key.exists());
        // The key file must have no group or other read or write bits; only the owner can use it.
        QCOMPARE(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // A second process with the same key file reads it back.
        Preferences::reloadForTest();
        QCOMPARE(Preferences::instance().getSecret(QStringLiteral("auth_token")), std::optional<QString>(token));
        // Sealed with another key: unreadable, and the log does not carry the secret.
        LogCapture log;
        // This protector has a different key, so the stored secret cannot be opened and reads as
        // absent.
        Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
        QVERIFY(!Preferences::instance().getSecret(QStringLiteral("auth_token")).has_value());
        QVERIFY(!log.contains(QStringLiteral("SECRET")));
    }

    void secretWrittenByHandIsSealed()
    {
        TestEnv env;
        auto& prefs = Preferences::instance();
        prefs.setString(QStringLiteral("lan_secret_key"), QStringLiteral("plain-key-123"));
        // A plain value stored under a secret key still reads back through getSecret. After that
        // read the file no longer holds the plain text, and a second read still returns it.
        QCOMPARE(prefs.getSecret(QStringLiteral("lan_secret_key")), std::optional<QString>(QStringLiteral("plain-key-123")));
        QFile file(prefs.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("plain-key-123"));
        QCOMPARE(prefs.getSecret(QStringLiteral("lan_secret_key")), std::optional<QString>(QStringLiteral("plain-key-123")));
    }

    void tamperedSecretIsRefused()
    {
        MemorySecretProtector protector;
        QByteArray sealed = protector.protect("clave");
        QCOMPARE(protector.unprotect(sealed), std::optional<QByteArray>("clave"));
        // Flips the lowest bit of the last sealed byte, which must make unprotect refuse the whole
        // value.
        sealed[sealed.size() - 1] = char(sealed[sealed.size() - 1] ^ 1);
        QVERIFY(!protector.unprotect(sealed).has_value());
        // Input that protect never produced is refused, too.
        QVERIFY(!protector.unprotect("short").has_value());
    }
};

// Creates a QCoreApplication without a GUI and runs every slot. The .moc include provides the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(CoreTest)
#include "core_test.moc"
