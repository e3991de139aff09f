/*
 * Checks the Format helpers through data-driven rows: signed differences in dollars and bolivares,
 * zero-padded invoice numbers, and local date and time text. The rows fix where the sign goes. A
 * surplus or zero puts "+" before the currency symbol, and a shortfall puts "-" after it. The date
 * and time test builds a TestEnv and pins the shop zone before creating its timestamp, so the text
 * depends on local wall time, not on the host's zone.
 */
#include "core/clock.h"
#include "core/format.h"
#include "support/test_env.h"

#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <limits>

class FormatTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signedDifference_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("usd");
        QTest::addColumn<QString>("bs");
        QTest::newRow("surplus") << 12.5 << "+$12.50" << "+Bs. 12.50";
        QTest::newRow("shortfall") << -3.25 << "$-3.25" << "Bs. -3.25";
        QTest::newRow("bolivar shortfall") << -120.0 << "$-120.00" << "Bs. -120.00";
        QTest::newRow("exact") << 0.0 << "+$0.00" << "+Bs. 0.00";
        // Negative zero, and -0.004 which rounds to zero, both print with "+". The sign is
        // therefore chosen after rounding to two places.
        QTest::newRow("negative zero") << -0.0 << "+$0.00" << "+Bs. 0.00";
        QTest::newRow("rounds to zero from below") << -0.004 << "+$0.00" << "+Bs. 0.00";
        // -0.125 is exactly representable, so this row really tests the tie: it rounds away from
        // zero to -0.13.
        QTest::newRow("half away from zero") << -0.125 << "$-0.13" << "Bs. -0.13";
        // A NaN prints as a plain zero surplus rather than as "nan".
        QTest::newRow("not finite") << std::nan("") << "+$0.00" << "+Bs. 0.00";
        // No thousands separators are inserted.
        QTest::newRow("large") << 1234567.891 << "+$1234567.89" << "+Bs. 1234567.89";
    }
    void signedDifference()
    {
        QFETCH(double, value);
        QFETCH(QString, usd);
        QFETCH(QString, bs);
        QCOMPARE(Format::signedUsd(value), usd);
        QCOMPARE(Format::signedBs(value), bs);
    }

    void invoiceNumber_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << qint64(1) << "00000001";
        QTest::newRow("eight digits") << qint64(12345678) << "12345678";
        // Numbers longer than eight digits are printed whole, not cut to eight.
        QTest::newRow("past eight digits") << qint64(123456789) << "123456789";
        QTest::newRow("zero") << qint64(0) << "00000000";
    }
    void invoiceNumber()
    {
        QFETCH(qint64, number);
        QFETCH(QString, text);
        QCOMPARE(Format::invoiceNumber(number), text);
    }

    // Local dates without leading zeros, times with two digits, in the shop's time zone.
    void dateAndTime_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // Day and month have no padding, while hour and minute are always two digits.
        QTest::newRow("single digits") << QDate(2026, 3, 5) << 9 << 7 << "5/3/2026" << "09:07";
        QTest::newRow("double digits") << QDate(2026, 12, 31) << 23 << 59 << "31/12/2026" << "23:59";
        QTest::newRow("midnight") << QDate(2027, 1, 1) << 0 << 0 << "1/1/2027" << "00:00";
    }
    void dateAndTime()
    {
        QFETCH(QDate, day);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // TestEnv lives for the whole test body, and the zone is set after it is created.
        TestEnv env;
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        // The 30 seconds are given but never appear in the time text.
        const Timestamp t = Timestamp::fromLocal(day, hour, minute, 30);
        QCOMPARE(Format::date(t), date);
        QCOMPARE(Format::time(t), time);
    }
};

QTEST_GUILESS_MAIN(FormatTest)
#include "format_test.moc"
