/*
 * Table-driven tests for two key-timing helpers. KeyTimeline places each key on one time line from
 * the key event's stamp and the local clock. ScannerPace sorts each typed character or Enter by
 * its gap from the key before, and builds up a run text. A row is a blank-separated list of steps
 * that step() splits. timeline() feeds the steps in order to one KeyTimeline and prints the gaps
 * in ms. pace() feeds them to one ScannerPace, records a letter for each key, and checks runText()
 * at the end. Both objects keep state from call to call, so each result depends on the steps
 * before it.
 */
#include "widgets/key_pace.h"

#include <QtTest>

// Steps are "stamp@clock" (the key event's stamp in ms, 0 for none; the local clock in ms when
// the key is handled) or "token@ms" (a character, or E for Enter, typed at ms).
class KeyPaceTest : public QObject {
    Q_OBJECT

    static QPair<QString, double> step(const QString& s)
    {
        // The last '@' is the separator, so a token that is itself '@' still splits: "@@31" gives
        // "@" and 31.
        const qsizetype at = s.lastIndexOf(u'@');
        // The time is read as a double so rows can give fractions of a ms, such as 50.5 or 30.001.
        return {s.left(at), s.mid(at + 1).toDouble()};
    }

private Q_SLOTS:
    // The gaps between keys on the time line, in ms.
    void timeline_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("gaps");
        QTest::newRow("stamps on time") << "1000@0 1004@4 1008@8" << "4 4";
        // The stamps are 4 ms apart while the clock sees 0, 150, 150 and 151, so the gaps follow
        // the stamps and not the late, bunched handling.
        QTest::newRow("a scan handled late and in a bunch") << "1000@0 1004@150 1008@150 1012@151" << "4 4 4";
        QTest::newRow("a scan handled with a stall inside") << "1000@0 1004@4 1008@300 1012@300" << "4 4 4";
        QTest::newRow("a person's keys handled in a bunch") << "1000@0 1050@200 1100@200" << "50 50";
        QTest::newRow("a key handled late, the next on time") << "1000@100 1004@101" << "4";
        // With stamp 0 the clock alone decides the gaps: 50 - 0 and 50.5 - 50.
        QTest::newRow("no stamps: the clock") << "0@0 0@50 0@50.5" << "50 0.5";
        QTest::newRow("a key without a stamp among stamped ones") << "1000@0 0@7 1010@12" << "7 5";
        // Across the 32-bit wrap, 2 - 4294967290 taken modulo 2^32 is 8, and then 6 - 2 is 4.
        QTest::newRow("stamps wrap at 32 bits") << "4294967290@0 2@8 6@12" << "8 4";
        QTest::newRow("a stamp that goes back: the clock") << "5000@0 4000@20" << "20";
        QTest::newRow("64-bit stamps that go back: the clock") << "5000000000@0 4999999990@3" << "3";
        // The stamp 100000000 is far ahead of the 10 ms the clock moved, so that gap comes from
        // the clock. The next stamp, 4 later, is then measured from the new base.
        QTest::newRow("a stamp far ahead of the clock: another base") << "1000@0 100000000@10 100000004@14" << "10 4";
        // The clock runs from 10 back to 5; the gap is held at 0, not -5.
        QTest::newRow("a clock that goes back gives no negative gap") << "0@10 0@5" << "0";
    }
    void timeline()
    {
        QFETCH(QString, keys);
        QFETCH(QString, gaps);
        KeyTimeline line;
        QStringList seen;
        std::optional<qint64> last;
        for (const QString& s : keys.split(u' ')) {
            const auto [stamp, clockMs] = step(s);
            // The stamp is read as unsigned 64-bit so that values past 32 bits fit. The clock is
            // scaled by 1000 before the call, and the gaps are scaled back to ms below.
            const qint64 at = line.place(stamp.toULongLong(), qint64(clockMs * 1000.0));
            // The first key has no key before it, so n keys give n - 1 gaps.
            if (last)
                seen << QString::number(double(at - *last) / 1000.0);
            last = at;
        }
        QCOMPARE(seen.join(u' '), gaps);
    }

    // A = alone, L = joins a lone key (both a scanner's), R = joins a scanner's run.
    void pace_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("paces");
        QTest::addColumn<QString>("run");
        QTest::newRow("a scanner at 4 ms") << "7@0 5@4 9@8 E@12" << "A L R R" << "759";
        QTest::newRow("a scanner at 10 ms") << "7@0 5@10 9@20 E@30" << "A L R R" << "759";
        QTest::newRow("a person at 50 ms") << "1@0 5@50 0@100 E@150" << "A A A A" << "0";
        QTest::newRow("a person at 150 ms") << "1@0 5@150 0@300 E@450" << "A A A A" << "0";
        QTest::newRow("the fastest person measured, 31 ms") << "A@0 n@31 a@62 E@93" << "A A A A" << "a";
        // The 30 ms limit is inclusive: a gap of exactly 30 joins, 30.001 does not.
        QTest::newRow("a gap of exactly 30 ms") << "1@0 2@30" << "A L" << "12";
        QTest::newRow("a gap of 30.001 ms") << "1@0 2@30.001" << "A A" << "2";
        QTest::newRow("one character and Enter at a scanner's pace") << "5@0 E@4" << "A L" << "5";
        QTest::newRow("a person's Enter after a scanner's characters") << "1@0 2@4 E@300" << "A L A" << "12";
        // After Enter the next key starts alone, and the run text becomes "34", the keys typed
        // after that Enter.
        QTest::newRow("Enter ends the run") << "1@0 2@4 E@8 3@12 4@16" << "A L R A L" << "34";
        QTest::newRow("a person's typing, then a scan") << "5@0 0@150 7@500 5@504 9@508 E@512" << "A A A L R R" << "759";
        QTest::newRow("a scan typed in two parts") << "7@0 5@4 9@8 1@200 0@204 E@208" << "A L R A L R" << "10";
        // Enter never adds to the run text, so two lone Enters leave it empty.
        QTest::newRow("an Enter alone") << "E@0 E@4" << "A A" << "";
    }
    void pace()
    {
        QFETCH(QString, keys);
        QFETCH(QString, paces);
        QFETCH(QString, run);
        ScannerPace pace;
        QStringList seen;
        for (const QString& s : keys.split(u' ')) {
            const auto [token, ms] = step(s);
            // Rounding to the nearest thousandth of a ms stops 30.001 * 1000 from truncating to
            // 30000, which would land on the inclusive limit.
            const qint64 at = qint64(ms * 1000.0 + 0.5);
            const ScannerPace::Pace p = token == QLatin1String("E") ? pace.enter(at) : pace.character(at, token);
            // Any Pace other than Alone or JoinsLone prints as R.
            seen << (p == ScannerPace::Pace::Alone ? "A" : p == ScannerPace::Pace::JoinsLone ? "L" : "R");
        }
        QCOMPARE(seen.join(u' '), paces);
        QCOMPARE(pace.runText(), run);
    }
};

QTEST_GUILESS_MAIN(KeyPaceTest)
#include "key_pace_test.moc"
