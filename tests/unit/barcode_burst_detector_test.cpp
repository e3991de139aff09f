/*
 * Feeds BarcodeBurstDetector scripted key presses on a fake microsecond clock. It checks which
 * codes are delivered and when, and how many Enter presses end a scan. run turns a script into
 * keyDown, idleTimeout and reset calls, tagging each delivered code with the script time at which
 * it came out. keyFor maps a token to a key code, a keypad flag and a text. Time comes only from
 * the values passed in, and an idle timeout is delivered only when the detector reports its timer
 * pending, as a real timer would fire.
 */
#include "widgets/barcode_burst_detector.h"

#include <QtTest>

// A script is a list of "token@ms" steps on a fake clock; the result lists "code@ms" for each
// delivered code. Tokens: one character (its key reports it as text), ENTER, KPENTER, IDLE (the
// 80 ms timer fires, if it is pending), RESET, SHIFT, CTRL, NT<c> (the key of c reporting no text),
// KP<c> (keypad key reporting no text), SPACE.
class BarcodeBurstDetectorTest : public QObject {
    Q_OBJECT

    struct Key {
        // The Qt key code; letter and sign tokens use the upper-case code point.
        int key;
        // Set only for KP tokens.
        bool keypad;
        // What the key reports as text; empty for NT and KP tokens and for modifiers, so the
        // detector must fall back on the key code.
        QString text;
    };

    static Key keyFor(const QString& token)
    {
        if (token == QLatin1String("SHIFT"))
            return {Qt::Key_Shift, false, {}};
        if (token == QLatin1String("CTRL"))
            return {Qt::Key_Control, false, {}};
        if (token == QLatin1String("SPACE"))
            return {Qt::Key_Space, false, QStringLiteral(" ")};
        if (token.startsWith(QLatin1String("NT")) || token.startsWith(QLatin1String("KP"))) {
            const QChar c = token.at(2);
            int key = c.toUpper().unicode();
            if (c == u'*')
                key = Qt::Key_Asterisk;
            return {key, token.startsWith(QLatin1String("KP")), {}};
        }
        // A one-character token reports itself as text, keeping its case, while its key code is
        // upper-case.
        Q_ASSERT(token.size() == 1);
        return {token.at(0).toUpper().unicode(), false, token};
    }

    static QString run(const QString& script, int* scanEnters)
    {
        qint64 nowMicros = 0;
        BarcodeBurstDetector detector;
        QStringList delivered;
        *scanEnters = 0;
        for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
            // The time is read after the last @, so tokens such as @ itself would still parse.
            const qsizetype at = step.lastIndexOf(u'@');
            const QString token = step.left(at);
            // Milliseconds become microseconds rounded to the nearest one: 200.9 becomes 200900.
            nowMicros = qint64(step.mid(at + 1).toDouble() * 1000.0 + 0.5);
            std::optional<QString> code;
            if (token == QLatin1String("ENTER") || token == QLatin1String("KPENTER")) {
                // ENTER sends Key_Return and KPENTER sends Key_Enter with the keypad flag; both
                // report a carriage return.
                code = detector.keyDown(nowMicros, token == QLatin1String("ENTER") ? Qt::Key_Return : Qt::Key_Enter,
                                        token == QLatin1String("KPENTER"), token == QLatin1String("ENTER") ? "\r" : "\r");
                if (detector.lastEnterEndedScan())
                    ++*scanEnters;
            } else if (token == QLatin1String("IDLE")) {
                // An IDLE step with no pending timer does nothing, as after a delivery or on an
                // empty buffer.
                if (detector.idleTimerPending())
                    code = detector.idleTimeout(nowMicros);
            } else if (token == QLatin1String("RESET")) {
                detector.reset();
            } else {
                const Key k = keyFor(token);
                code = detector.keyDown(nowMicros, k.key, k.keypad, k.text);
            }
            if (code)
                delivered << *code + u'@' + step.mid(at + 1);
        }
        return delivered.join(u'|');
    }

    // Spaces the characters 10 ms apart, so 13 digits from 0 run from 0 to 120 ms.
    static QString digitsAt10ms(const QString& digits, int start = 0)
    {
        QStringList steps;
        for (int i = 0; i < digits.size(); ++i)
            steps << QString(digits.at(i)) + u'@' + QString::number(start + 10 * i);
        return steps.join(u' ');
    }

private Q_SLOTS:
    void bursts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("delivered");
        QTest::addColumn<int>("scanEnters");

        const QString ean = QStringLiteral("7591001234567");
        // The Enter at 130 delivers the code and counts as ending a scan; the later IDLE finds no
        // timer pending.
        QTest::newRow("13 digits at 10 ms, Enter") << digitsAt10ms(ean) + " ENTER@130 IDLE@300" << ean + "@130" << 1;
        QTest::newRow("13 digits at 10 ms, keypad Enter") << digitsAt10ms(ean) + " KPENTER@125" << ean + "@125" << 1;
        // Without Enter, the idle timeout delivers the code instead and no Enter is counted.
        QTest::newRow("13 digits at 10 ms, no Enter") << digitsAt10ms(ean) + " IDLE@200" << ean + "@200" << 0;
        // Two characters are too few for a code, even with Enter.
        QTest::newRow("2 characters and Enter") << "a@0 b@10 ENTER@20 IDLE@100" << "" << 0;
        QTest::newRow("3 characters and Enter") << "a@0 b@10 c@20 ENTER@30" << "abc@30" << 1;
        // An idle pause splits the keys into two separate codes.
        QTest::newRow("pause after 3 letters") << "a@0 b@10 c@20 IDLE@100 d@200 e@210 f@220 IDLE@300"
                                               << "abc@100|def@300" << 0;
        // Keys 150 ms apart, each followed by the idle timeout, never form a code, and the final
        // Enter is not counted.
        QTest::newRow("person typing") << "h@0 IDLE@80 o@150 IDLE@230 l@300 IDLE@380 a@450 IDLE@530 ENTER@560" << ""
                                       << 0;
        // An Enter at 120, after the idle delivery at 100, still counts as ending that scan; at
        // 400 it does not.
        QTest::newRow("Enter 100 ms after the timer's delivery") << "1@0 2@10 3@20 IDLE@100 ENTER@120" << "123@100" << 1;
        QTest::newRow("Enter long after the timer's delivery") << "1@0 2@10 3@20 IDLE@100 ENTER@400" << "123@100" << 0;
        QTest::newRow("Enter on an empty buffer") << "ENTER@0 ENTER@10" << "" << 0;
        // Five keys 150 ms apart still form a code if it ends by 800 ms after the first key; at
        // 801 ms it is dropped.
        QTest::newRow("5 characters submitted at 800 ms") << "a@0 b@150 c@300 d@450 e@600 IDLE@800" << "abcde@800" << 0;
        QTest::newRow("5 characters submitted at 801 ms") << "a@0 b@150 c@300 d@450 e@600 IDLE@801" << "" << 0;
        // The same 800 ms limit applies when Enter ends the burst.
        QTest::newRow("5 characters, Enter at 800 ms") << "a@0 b@175 c@350 d@525 e@700 ENTER@800" << "abcde@800" << 1;
        QTest::newRow("5 characters, Enter at 801 ms") << "a@0 b@175 c@350 d@525 e@700 ENTER@801" << "" << 0;
        // The 240 ms gap after b drops a and b, and the code restarts at c.
        QTest::newRow("stale gap discards earlier characters") << "a@0 b@10 c@250 d@260 e@270 ENTER@280" << "cde@280" << 1;
        QTest::newRow("gap of exactly 200 ms is not stale") << "a@0 b@200 c@400 ENTER@410" << "abc@410" << 1;
        // 200.9 ms, passed as 200900 µs, is treated as a 200 ms gap.
        QTest::newRow("gap of 200.9 ms counts as 200") << "a@0 b@200.9 c@210 ENTER@220" << "abc@220" << 1;
        // An Enter 201 ms after the last key delivers nothing and is not counted.
        QTest::newRow("Enter more than 200 ms after the last key") << "a@0 b@10 c@20 ENTER@221" << "" << 0;
        // Shift and Ctrl are neither added to the code nor break the burst.
        QTest::newRow("modifiers neither end nor extend") << "1@0 SHIFT@5 2@10 CTRL@15 3@20 ENTER@30" << "123@30" << 1;
        QTest::newRow("comma, space and accents skipped") << "1@0 ,@10 2@20 SPACE@30 é@40 É@45 3@50 ENTER@60" << "123@60"
                                                           << 1;
        QTest::newRow("upper case as reported") << "A@0 B@10 C@20 ENTER@30" << "ABC@30" << 1;
        QTest::newRow("signs of the class") << ".@0 -@10 _@20 /@30 *@40 +@50 ENTER@60" << ".-_/*+@60" << 1;
        QTest::newRow("letters without text fall back to lower case") << "NTA@0 NTB@10 NTC@20 ENTER@30" << "abc@30" << 1;
        // Keys reporting no text map to 5, 7, *, +, ., -, /, / and -; the keypad flag decides
        // which ones fall back.
        QTest::newRow("fallback table") << "NT5@0 KP7@10 KP*@20 KP+@30 KP.@40 NT-@50 NT/@60 KP/@70 KP-@80 ENTER@90"
                                        << "57*+.-//-@90" << 1;
        // A main-block * or + with no text is dropped, while the digits around it still form the
        // code.
        QTest::newRow("no fallback for main-block * and +") << "1@0 NT*@10 NT+@20 2@30 3@40 ENTER@50" << "123@50" << 1;
        // After the reset only 4 remains, too few for a code.
        QTest::newRow("reset drops the burst") << "1@0 2@10 3@20 RESET@25 4@30 ENTER@40" << "" << 0;
        QTest::newRow("a new burst after a reset") << "1@0 2@10 3@20 RESET@25 4@30 5@40 6@50 ENTER@60" << "456@60"
                                                       << 1;
    }

    void bursts()
    {
        QFETCH(QString, script);
        QFETCH(QString, delivered);
        QFETCH(int, scanEnters);
        int enters = 0;
        QCOMPARE(run(script, &enters), delivered);
        QCOMPARE(enters, scanEnters);
    }

    // A modifier rejected at 5 ms must not stop the idle timer started by the digit; the Enter
    // then stops it.
    void ignoredKeysLeaveTheIdleTimerRunning()
    {
        BarcodeBurstDetector detector;
        detector.keyDown(0, Qt::Key_1, false, QStringLiteral("1"));
        QVERIFY(detector.lastKeyAccepted());
        detector.keyDown(5000, Qt::Key_Shift, false, QString());
        QVERIFY(!detector.lastKeyAccepted());
        QVERIFY(detector.idleTimerPending());
        detector.keyDown(5000, Qt::Key_Return, false, QStringLiteral("\r"));
        QVERIFY(!detector.idleTimerPending());
    }
};

QTEST_GUILESS_MAIN(BarcodeBurstDetectorTest)
#include "barcode_burst_detector_test.moc"
