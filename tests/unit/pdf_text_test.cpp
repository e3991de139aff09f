/*
 * Tests the text side of RollDocument. toWinAnsi turns a QString into single-byte code-page bytes.
 * wrap() breaks byte text into lines no wider than a width, measured with the fonts' metrics.
 * textWidth and lineHeight give those measures for a TextStyle. finish() reports failures as
 * PdfError. Each test builds its own RollDocument, and wrap() also checks each line it gets with
 * textWidth().
 */
#include "services/pdf_roll_document.h"

#include <QTest>

class PdfTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void winAnsi_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("TOTAL (Bs) $10.00") << QByteArray("TOTAL (Bs) $10.00");
        QTest::newRow("spanish letters") << QStringLiteral("ñÑáéíóúÁÉÍÓÚüÜ¡¿°")
                                         << QByteArray("\xF1\xD1\xE1\xE9\xED\xF3\xFA\xC1\xC9\xCD\xD3\xDA\xFC\xDC\xA1\xBF\xB0");
        QTest::newRow("cp1252 specials") << QStringLiteral("€ “x” – … ™ Ÿ") << QByteArray("\x80 \x93x\x94 \x96 \x85 \x99 \x9F");
        // A character outside the code page becomes a single '?'.
        QTest::newRow("outside the code page") << QStringLiteral("Té 漢 Ω") << QByteArray("T\xE9 ? ?");
        // An emoji is two UTF-16 units in the QString, yet it gives only one '?'.
        QTest::newRow("astral character is one mark") << QStringLiteral("a😀b") << QByteArray("a?b");
        // The e followed by a combining accent is composed into one accented letter before
        // conversion, so no '?' appears.
        QTest::newRow("combining accent composed") << QStringLiteral("Jose\u0301") << QByteArray("Jos\xE9");
        // A tab becomes a blank, CR LF becomes a single LF, and other control characters become
        // '?'.
        QTest::newRow("controls") << QStringLiteral("a\tb\r\nc\u0001\u0081") << QByteArray("a b\nc??");
        QTest::newRow("nul") << QString(QChar(0)) << QByteArray("?");
    }
    void winAnsi()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toWinAnsi(text), bytes);
    }

    // Helvetica at 10 pt: "a" and "b" are 5.56 pt wide, a blank 2.78 pt.
    void wrap_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        QTest::newRow("fits") << QByteArray("aaa bbb") << 100.0 << L{"aaa bbb"};
        // "aaa" is 3 × 5.56 = 16.68 pt and fits within 20. "aaa bbb" is 38.92 pt, so the line
        // breaks at the blank.
        QTest::newRow("wraps at the blank") << QByteArray("aaa bbb") << 20.0 << L{"aaa", "bbb"};
        QTest::newRow("blanks between words dropped at the break") << QByteArray("aaa     bbb") << 20.0 << L{"aaa", "bbb"};
        // Three a's are 16.68 pt and four are 22.24 pt, which is over 20. Ten a's therefore split
        // into 3, 3, 3 and 1.
        QTest::newRow("word wider than the line broken by characters") << QByteArray("aaaaaaaaaa") << 20.0 << L{"aaa", "aaa", "aaa", "a"};
        QTest::newRow("long word after a short one") << QByteArray("aa bbbbbbb") << 20.0 << L{"aa", "bbb", "bbb", "b"};
        // Even when the width is narrower than one character, each line still takes one character,
        // so wrapping always moves forward.
        QTest::newRow("line narrower than a character") << QByteArray("ab") << 1.0 << L{"a", "b"};
        QTest::newRow("empty text is one empty line") << QByteArray("") << 20.0 << L{""};
        QTest::newRow("line feeds") << QByteArray("aa\n\nbb") << 100.0 << L{"aa", "", "bb"};
        QTest::newRow("leading blanks kept") << QByteArray("  aa") << 100.0 << L{"  aa"};
        // Text of blanks only gives a single empty line, not a line per blank.
        QTest::newRow("only blanks, wider than the line") << QByteArray("          ") << 5.0 << L{""};
        // The two leading blanks (5.56 pt) plus "aa" (11.12 pt) make 16.68 pt, which fits; the
        // rest of the word goes to the next line.
        QTest::newRow("leading blanks before a long word") << QByteArray("  aaaa") << 20.0 << L{"  aa", "aa"};
    }
    void wrap()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, width);
        QFETCH(QList<QByteArray>, lines);
        RollDocument doc;
        const TextStyle style{10.0, false, {}};
        const QList<QByteArray> got = doc.wrap(text, style, width);
        QCOMPARE(got, lines);
        // Widths under 6 pt are not checked, because there a line holding one 5.56-pt character
        // can be wider than the limit.
        if (width >= 6.0)
            for (const QByteArray& line : got)
                QVERIFY2(doc.textWidth(line, style) <= width, line.constData());
    }

    void measuresFromFontMetrics()
    {
        RollDocument doc;
        // Each of the two letters is 556/1000 of 10 pt, and 2 × 5.56 = 11.12.
        QCOMPARE(doc.textWidth("ab", TextStyle{10.0, false, {}}), 11.12);
        QCOMPARE(doc.textWidth("ab", TextStyle{10.0, true, {}}), 11.67);  // Helvetica-Bold a 556, b 611
        // One line box for both weights, from the fonts' boxes (Helvetica-Bold's top 962 and
        // bottom -228 hold Helvetica's 931 and -225): ascent 718 and descent -207 with the line gap.
        QCOMPARE(doc.lineHeight(TextStyle{10.0, false, {}}), 11.9);
        // Both weights get the same 11.9 pt line height, as the comment above explains.
        QCOMPARE(doc.lineHeight(TextStyle{10.0, true, {}}), 11.9);
    }

    void failuresBecomePdfErrors_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<QString>("message");
        // A negative gap is expected to fail with a message naming libharu.
        QTest::newRow("libharu refuses the page size") << -100.0 << "libharu";
        // A gap of 14400 pt must fail with a message that contains that number.
        QTest::newRow("taller than the PDF limit") << 14400.0 << "14400";
    }
    void failuresBecomePdfErrors()
    {
        QFETCH(double, gap);
        QFETCH(QString, message);
        RollDocument doc;
        doc.addText(QStringLiteral("x"), TextStyle{});
        doc.addGap(gap);
        try {
            // If finish() returns normally the test fails. A PdfError passes only when its text
            // contains the expected words. Any other exception is not caught here.
            doc.finish();
            QFAIL("finish() built a document");
        } catch (const PdfError& e) {
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
    }
};

QTEST_GUILESS_MAIN(PdfTextTest)
#include "pdf_text_test.moc"
