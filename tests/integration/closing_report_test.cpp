/*
 * Tests the cash closing report that PdfInvoiceService::buildCierreCaja renders, and the print
 * path that sends it. Each test starts from closing(), changes a few fields, builds the PDF and
 * checks it in two ways. One is inspectPdf, which gives the extracted lines, word boxes, fonts and
 * page size. The other is a regex scan of the raw content stream for fill colours and stroked
 * segments. init gives each test a fresh TestEnv and fixes the clock's time zone so the printed
 * closing time is stable. printJob installs FakePrintService as the PrintService instance, and
 * cleanup removes it.
 */
#include "core/clock.h"
#include "core/log.h"
#include "core/preferences.h"
#include "services/pdf_invoice_service.h"
#include "services/print_service.h"
#include "support/pdf_probe.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>
#include <QCoroTask>
#include <cmath>
#include <limits>

namespace {

// 80 mm in points: 80 / 25.4 * 72 = 226.77. With 12 pt margins the text runs from x = 12 to x =
// 214.77.
constexpr double kPageWidth = 226.77;
constexpr double kLeft = 12.0;
constexpr double kRight = kPageWidth - 12.0;

// A closing as the dialog stores it: no funds, no bolivar cash, change given.
CierreCaja closing()
{
    CierreCaja c;
    c.storeId = 1;
    // Only hours and minutes reach the printed closing time; the 37 seconds are dropped.
    c.fechaCierre = Timestamp::fromLocal(QDate(2026, 3, 5), 21, 4, 37);
    // Invoice numbers print zero-padded to eight digits, so 7 becomes "00000007".
    c.facturaInicial = 7;
    c.facturaFinal = 42;
    c.totalVendidoUsd = 123.45;
    c.esperadoEfectivoUsd = 50.0;
    // 46.75 counted against 50.00 expected gives the "Diferencia USD: $-3.25" line that alignment
    // and wholeReport look for.
    c.realEfectivoUsd = 46.75;
    c.esperadoPagoMovilBs = 1000.0;
    c.realPagoMovilBs = 1000.0;
    c.totalVueltoBs = 35.0;
    // Empty remarks leave out the OBSERVACIONES heading and its dashed rule, as the blocks test
    // checks.
    c.observaciones = QString();
    return c;
}

// The fill colour in force at each shown text of the page's content stream, in order
// ("0.298 0.686 0.314" as libharu writes it, "0 0 0" for black).
QList<QPair<QString, QString>> coloredTexts(const QByteArray& pdf)
{
    QList<QPair<QString, QString>> out;
    QString fill = QStringLiteral("0 0 0");
    // Group 1 matches an "r g b rg" fill operator and group 2 the literal string of a Tj, where
    // escaped characters such as \( are allowed. Decoding as Latin-1 keeps each byte as one
    // character.
    static const QRegularExpression ops(QStringLiteral("([0-9.]+ [0-9.]+ [0-9.]+) rg|\\(((?:[^()\\\\]|\\\\.)*)\\) Tj"));
    const QString text = QString::fromLatin1(pdf);
    for (auto it = ops.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // A fill operator only changes the current colour. Each shown text is paired with the last
        // colour set, or with black if none was set yet.
        if (!m.captured(1).isEmpty())
            fill = m.captured(1);
        else
            out.append({m.captured(2), fill});
    }
    return out;
}

// "#4CAF50" from libharu's "0.29804 0.68627 0.31373".
QString hexColor(const QString& fill)
{
    QString out = QStringLiteral("#");
    for (const QString& part : fill.split(QLatin1Char(' ')))
        out += QStringLiteral("%1").arg(int(std::lround(part.toDouble() * 255)), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

QString colorOf(const QByteArray& pdf, const QString& shown)
{
    for (const auto& [text, fill] : coloredTexts(pdf))
        if (text == shown)
            return hexColor(fill);
    // Only the first text equal to shown is used. The sentinel makes a QCOMPARE against a colour
    // fail with a readable value.
    return QStringLiteral("not shown");
}

// The stroked lines of the page: "x y m" then "x y l", dashed while a dash pattern is set.
struct Segment {
    double x1, x2, y;
    bool dashed;
};
QList<Segment> segments(const QByteArray& pdf)
{
    QList<Segment> out;
    bool dashed = false;
    // Group 1 is a dash array set with phase 0. Groups 2 to 5 are a move-to followed by a line-to
    // on the next line of the stream.
    static const QRegularExpression ops(
        QStringLiteral("\\[([0-9 ]*)\\] 0 d|([0-9.]+) ([0-9.]+) m\\n([0-9.]+) ([0-9.]+) l"));
    for (auto it = ops.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const auto m = it.next();
        // A non-empty dash array turns dashing on and "[] 0 d" turns it off again. Each later
        // segment takes the state in force when it is drawn.
        if (m.capturedStart(1) >= 0 || m.captured(0).endsWith(QLatin1String(" d")))
            dashed = !m.captured(1).trimmed().isEmpty();
        else
            out.append({m.captured(2).toDouble(), m.captured(4).toDouble(), m.captured(3).toDouble(), dashed});
    }
    return out;
}

// Records what it is asked to print; optionally fails like a printer would.
class FakePrintService : public PrintService {
public:
    // The job is recorded before the throw, so a failing printer still leaves its job name and
    // bytes for the test to check.
    QCoro::Task<void> printPdf(QString jobName, QByteArray pdf) override
    {
        jobNames << jobName;
        documents << pdf;
        if (!failure.isEmpty())
            throw PrintError(failure);
        co_return;
    }
    QStringList jobNames;
    QList<QByteArray> documents;
    QString failure;
};

const QString kGreen = QStringLiteral("#4CAF50");
const QString kRed = QStringLiteral("#F44336");

}  // namespace

class ClosingReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    }
    void cleanup()
    {
        // The fake lives on printJob's stack, so the instance is cleared before a later test could
        // reach it.
        PrintService::setInstanceForTest(nullptr);
        m_env.reset();
    }

    // Every line of a full report, in its order.
    void wholeReport()
    {
        CierreCaja c = closing();
        // Funds and bolivar cash are set so every optional block prints, and the list below is the
        // whole page.
        c.fondoEfectivoUsd = 20.0;
        c.fondoEfectivoBs = 500.0;
        c.esperadoEfectivoBs = 465.0;
        c.realEfectivoBs = 452.5;
        c.observaciones = QStringLiteral("Faltó sencillo");
        // Any line added, dropped or moved fails the comparison. The differences come from the
        // amounts: 46.75 - 50 = -3.25 and 452.5 - 465 = -12.50. 1000 - 1000 prints as "+Bs. 0.00",
        // so a zero difference takes the plus sign.
        const InspectedPdf pdf = inspectPdf(PdfInvoiceService::buildCierreCaja(c));
        const QStringList expected = {
            QStringLiteral("BODEGA ONDAVIA"),
            QStringLiteral("CONTRIBUYENTE ORDINARIO"),
            QStringLiteral("RIF: J-12345678-9"),
            QStringLiteral("Av. Principal de Muestra, Local 1, Caracas, Distrito Capital"),
            QStringLiteral("TEL: 0412-1234567"),
            QStringLiteral("REPORTE DE CIERRE DE CAJA"),
            QStringLiteral("CONTROL Z-REPORT"),
            QStringLiteral("FECHA CIERRE: 5/3/2026 21:04"),
            QStringLiteral("FACTURA INICIAL: 00000007"),
            QStringLiteral("FACTURA FINAL: 00000042"),
            QStringLiteral("RESUMEN DE VENTAS:"),
            QStringLiteral("TOTAL VENDIDO: $123.45"),
            QStringLiteral("FONDOS Y VUELTOS DE CAJA:"),
            QStringLiteral("Fondo Inicial USD: $20.00"),
            QStringLiteral("Fondo Inicial Bs: Bs. 500.00"),
            QStringLiteral("Vuelto Bs Entregado: Bs. 35.00"),
            QStringLiteral("CONCILIACION DE CAJA:"),
            QStringLiteral("EFECTIVO USD:"),
            QStringLiteral("Esperado: $50.00"),
            QStringLiteral("Contado Real: $46.75"),
            QStringLiteral("Diferencia USD: $-3.25"),
            QStringLiteral("EFECTIVO BS (CAJA):"),
            QStringLiteral("Esperado (Fondo-Vuelto): Bs. 465.00"),
            QStringLiteral("Contado Real: Bs. 452.50"),
            QStringLiteral("Diferencia Bs: Bs. -12.50"),
            QStringLiteral("PAGO MOVIL BS (BANCO):"),
            QStringLiteral("Esperado en Banco: Bs. 1000.00"),
            QStringLiteral("Ingresado Real: Bs. 1000.00"),
            QStringLiteral("Diferencia Banco: +Bs. 0.00"),
            QStringLiteral("OBSERVACIONES:"),
            QStringLiteral("Faltó sencillo"),
            QStringLiteral("FIRMA CAJERO FIRMA SUPERVISOR"),
            QStringLiteral("COMPROBANTE DE ARQUEO INTERNO"),
            QStringLiteral("VORARU ZE - VEDOVUVIZI"),
        };
        QCOMPARE(pdf.lines, expected);
    }

    // The roll page: 80 mm wide, one page as tall as its content, base-14 fonts not embedded.
    void page_data()
    {
        QTest::addColumn<QString>("remarks");
        QTest::newRow("no remarks") << QString();
        // Twelve copies of the sentence make several hundred characters, far wider than the 80 mm
        // line, so the remarks must wrap.
        QTest::newRow("long remarks") << QString(QStringLiteral("Se contó dos veces y faltan billetes pequeños. ")).repeated(12);
    }
    void page()
    {
        QFETCH(QString, remarks);
        CierreCaja c = closing();
        c.observaciones = remarks;
        const InspectedPdf pdf = inspectPdf(PdfInvoiceService::buildCierreCaja(c));
        // The page stays single even with long remarks, and its height grows instead.
        QCOMPARE(pdf.pages, 1);
        QCOMPARE(pdf.width, kPageWidth);
        for (const char* font : {"Helvetica ", "Helvetica-Bold "}) {
            // Each row of pdf.fonts is read as the font name, "Type 1", "WinAnsi" and then a
            // column that is captured and must be "no".
            const auto row = QRegularExpression(QStringLiteral("^%1\\s+Type 1\\s+WinAnsi\\s+(\\w+)").arg(QLatin1String(font)),
                                                QRegularExpression::MultilineOption)
                                 .match(pdf.fonts);
            QVERIFY2(row.hasMatch(), qPrintable(pdf.fonts));
            QCOMPARE(row.captured(1), QStringLiteral("no"));  // not embedded
        }
        // Exactly two "Type 1" entries, so no other Type 1 font is on the page.
        QCOMPARE(pdf.fonts.count(QStringLiteral("Type 1")), 2);
        // 8 pt margin at the top; 20 pt of paper and the 8 pt margin below the last line.
        QVERIFY(!pdf.words.isEmpty());
        // The first line's box (the font's ascent and line gap over its baseline) starts at the margin.
        const double firstTop = pdf.words.first().baseline() - pdf.words.first().size() * HelveticaMetrics::kRegularBoxTop / 1000;
        QVERIFY2(firstTop > 8.0 - 0.05 && firstTop < 8.0 + 0.5, qPrintable(QString::number(firstTop)));
        QCOMPARE(pdf.words.last().text, QStringLiteral("VEDOVUVIZI"));
        // From the bottom of the last word to the bottom of the page: 20 pt of paper plus the 8 pt
        // margin is 28, within 2 pt.
        const double below = pdf.height - pdf.words.last().yMax;
        QVERIFY2(std::abs(below - 28.0) < 2.0, qPrintable(QString::number(below)));
        // Every word stays inside the margins.
        for (const PdfWord& w : pdf.words)
            QVERIFY2(w.xMin >= kLeft - 0.5 && w.xMax <= kRight + 0.5, qPrintable(w.text));
        if (!remarks.isEmpty()) {
            // The remarks wrap: their words run over several lines under the heading.
            const PdfWord* heading = pdf.word(QStringLiteral("OBSERVACIONES:"));
            const PdfWord* firma = pdf.word(QStringLiteral("CAJERO"));
            QVERIFY(heading && firma);
            QSet<int> rows;
            for (const PdfWord& w : pdf.words)
                if (w.yMin > heading->yMax && w.yMax < firma->yMin)
                    rows.insert(int(std::round(w.yMin)));
            QVERIFY2(rows.size() >= 5, qPrintable(pdf.dump()));
            // Against the same closing without remarks, the wrapped page must be more than 40 pt
            // taller.
            const InspectedPdf shorter = inspectPdf(PdfInvoiceService::buildCierreCaja(closing()));
            QVERIFY(pdf.height > shorter.height + 40);
        }
    }

    // Label rows: labels at the left margin, values at the right one; titles centred.
    void alignment()
    {
        const QByteArray bytes = PdfInvoiceService::buildCierreCaja(closing());
        const InspectedPdf pdf = inspectPdf(bytes);
        // 0.6 pt of tolerance for both left and right alignment and for centring.
        const auto near = [](double a, double b) { return std::abs(a - b) < 0.6; };
        for (const QString& left : {QStringLiteral("FECHA"), QStringLiteral("RESUMEN"), QStringLiteral("TOTAL"), QStringLiteral("PAGO")}) {
            QVERIFY2(pdf.word(left), qPrintable(left));
            // Each of these words begins a left-aligned label row, so its box must start at the
            // left margin.
            QVERIFY2(near(pdf.word(left)->xMin, kLeft), qPrintable(left));
        }
        // These amounts end their rows, so each box must end at the right margin.
        for (const QString& right : {QStringLiteral("$123.45"), QStringLiteral("$-3.25"), QStringLiteral("$46.75")}) {
            QVERIFY2(pdf.word(right), qPrintable(right));
            QVERIFY2(near(pdf.word(right)->xMax, kRight), qPrintable(right));
        }
        // A row label begins with two blanks: it stands in from the margin.
        QVERIFY(pdf.word(QStringLiteral("Esperado:")));
        QVERIFY(pdf.word(QStringLiteral("Esperado:"))->xMin > kLeft + 2);
        const PdfWord* reporte = pdf.word(QStringLiteral("REPORTE"));
        const PdfWord* caja = nullptr;
        // The title's last word is found on the same row as REPORTE, so a CAJA on another line is
        // not used.
        for (const PdfWord& w : pdf.words)
            if (w.text == QStringLiteral("CAJA") && std::abs(w.yMin - reporte->yMin) < 0.5)
                caja = &w;
        QVERIFY(reporte && caja);
        // The title is centred when the midpoint between its first and last word equals the page
        // centre, 113.385.
        QVERIFY(near((reporte->xMin + caja->xMax) / 2, kPageWidth / 2));
        // The signature captions: one line, spread with equal room around each block.
        const PdfWord* cajero = pdf.word(QStringLiteral("CAJERO"));
        const PdfWord* supervisor = pdf.word(QStringLiteral("SUPERVISOR"));
        QVERIFY(cajero && supervisor);
        QVERIFY(std::abs(cajero->yMin - supervisor->yMin) < 0.5);
        const PdfWord* firmas[2] = {nullptr, nullptr};
        for (const PdfWord& w : pdf.words)
            if (w.text == QStringLiteral("FIRMA"))
                firmas[firmas[0] ? 1 : 0] = &w;
        QVERIFY(firmas[0] && firmas[1]);
        // Each block is at least 50 pt wide, the length of its line. The room left over goes half
        // to each outer edge and a full share between the blocks. For two 50 pt blocks, around =
        // (202.77 - 100) / 2 = 51.385, and the left centre lands at 12 + 25.69 + 25 = 62.69.
        const double w1 = std::max(50.0, cajero->xMax - firmas[0]->xMin);
        const double w2 = std::max(50.0, supervisor->xMax - firmas[1]->xMin);
        const double around = (kRight - kLeft - w1 - w2) / 2;
        QVERIFY(near((firmas[0]->xMin + cajero->xMax) / 2, kLeft + around / 2 + w1 / 2));
        QVERIFY(near((firmas[1]->xMin + supervisor->xMax) / 2, kRight - around / 2 - w2 / 2));
        // Each caption is centred under its line, just below it.
        QList<Segment> lines;
        for (const Segment& seg : segments(bytes))
            if (!seg.dashed)
                lines << seg;
        // Dashed rules are filtered out, leaving exactly the two solid signature lines.
        QCOMPARE(lines.size(), 2);
        QVERIFY(near((lines[0].x1 + lines[0].x2) / 2, (firmas[0]->xMin + cajero->xMax) / 2));
        QVERIFY(near((lines[1].x1 + lines[1].x2) / 2, (firmas[1]->xMin + supervisor->xMax) / 2));
        // Segment y is measured up from the page bottom, so it is turned into a top-down distance
        // to compare with word boxes.
        const double lineTop = pdf.height - lines[0].y;
        // The caption must start from 0.5 pt above the line to 3 pt below it.
        QVERIFY2(cajero->yMin > lineTop - 0.5 && cajero->yMin < lineTop + 3, qPrintable(QString::number(cajero->yMin - lineTop)));
    }

    // Each printed line has the font's own line height: accents and descenders of neighbouring
    // lines never meet.
    void linesHaveRoom_data()
    {
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<bool>("funds");
        QTest::newRow("as stored by the dialog") << QString() << false;
        QTest::newRow("funds and bolivar cash") << QString() << true;
        QTest::newRow("wrapped remarks with accents")
            << QString(QStringLiteral("Revisión: faltó cambio, ÑAPA y depósito pendiente. ")).repeated(6) << true;
    }
    void linesHaveRoom()
    {
        QFETCH(QString, remarks);
        QFETCH(bool, funds);
        CierreCaja c = closing();
        c.observaciones = remarks;
        if (funds) {
            c.fondoEfectivoUsd = 20;
            c.fondoEfectivoBs = 500;
            c.esperadoEfectivoBs = 465;
            c.realEfectivoBs = 470;
        }
        const InspectedPdf pdf = inspectPdf(PdfInvoiceService::buildCierreCaja(c));
        // More than 20 text lines shows the report was really laid out before crowdedness is
        // judged.
        QVERIFY(pdf.textLines().size() > 20);
        const QStringList crowded = pdf.crowdedLines();
        // Any lines crowdedLines reports are joined into the failure message.
        QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join(QLatin1Char('\n'))));
    }

    // Blocks that print only when their amounts are above 0.
    void blocks_data()
    {
        QTest::addColumn<double>("fondoUsd");
        QTest::addColumn<double>("fondoBs");
        QTest::addColumn<double>("vuelto");
        QTest::addColumn<double>("esperadoBs");
        QTest::addColumn<double>("realBs");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absentPrefixes");
        // Each row gives the five amounts, the remarks, the lines that must appear and the
        // prefixes that no line may start with.
        QTest::newRow("no funds, no change") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << QString()
                                             << QStringList{"EFECTIVO USD:", "PAGO MOVIL BS (BANCO):"}
                                             << QStringList{"FONDOS Y VUELTOS DE CAJA:", "EFECTIVO BS (CAJA):", "OBSERVACIONES:", "Vuelto Bs"};
        QTest::newRow("only change") << 0.0 << 0.0 << 35.0 << 0.0 << 0.0 << QString()
                                     << QStringList{"FONDOS Y VUELTOS DE CAJA:", "Vuelto Bs Entregado: Bs. 35.00"}
                                     << QStringList{"Fondo Inicial", "EFECTIVO BS (CAJA):"};
        QTest::newRow("only a bolivar fund") << 0.0 << 200.0 << 0.0 << 0.0 << 0.0 << QString()
                                             << QStringList{"FONDOS Y VUELTOS DE CAJA:", "Fondo Inicial Bs: Bs. 200.00"}
                                             << QStringList{"Fondo Inicial USD:", "Vuelto Bs"};
        // Bolivar cash counted with nothing expected prints "+Bs. 80.00". The cash block shows on
        // the counted amount alone, while the funds block stays hidden.
        QTest::newRow("bolivar cash counted only") << 0.0 << 0.0 << 0.0 << 0.0 << 80.0 << QString()
                                                   << QStringList{"EFECTIVO BS (CAJA):", "Contado Real: Bs. 80.00", "Diferencia Bs: +Bs. 80.00"}
                                                   << QStringList{"FONDOS Y VUELTOS DE CAJA:"};
        // "<absent>" is a marker that blocks() turns into an empty optional rather than text.
        QTest::newRow("remarks absent") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << QStringLiteral("<absent>") << QStringList{}
                                        << QStringList{"OBSERVACIONES:"};
        // Remarks print literally: the markup, the ampersand and the percent sign are not
        // interpreted.
        QTest::newRow("remarks kept as typed") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << QStringLiteral("Billete <b>roto</b> & 50%")
                                               << QStringList{"OBSERVACIONES:", "Billete <b>roto</b> & 50%"} << QStringList{};
    }
    void blocks()
    {
        QFETCH(double, fondoUsd);
        QFETCH(double, fondoBs);
        QFETCH(double, vuelto);
        QFETCH(double, esperadoBs);
        QFETCH(double, realBs);
        QFETCH(QString, remarks);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absentPrefixes);
        CierreCaja c = closing();
        c.fondoEfectivoUsd = fondoUsd;
        c.fondoEfectivoBs = fondoBs;
        c.totalVueltoBs = vuelto;
        c.esperadoEfectivoBs = esperadoBs;
        c.realEfectivoBs = realBs;
        if (remarks == QStringLiteral("<absent>"))
            c.observaciones.reset();
        else
            c.observaciones = remarks;
        const QByteArray bytes = PdfInvoiceService::buildCierreCaja(c);
        const InspectedPdf pdf = inspectPdf(bytes);
        for (const QString& line : present)
            QVERIFY2(pdf.hasLine(line), qPrintable(line + QStringLiteral("\n---\n") + pdf.dump()));
        for (const QString& prefix : absentPrefixes)
            QVERIFY2(!pdf.hasLineStarting(prefix), qPrintable(prefix + QStringLiteral("\n---\n") + pdf.dump()));
        // Dashed rules: header, title, invoices, summary and signatures; one more after the funds
        // block and one more before the remarks.
        const bool funds = fondoUsd > 0 || fondoBs > 0 || vuelto > 0;
        // Remarks count only when they are present and not empty.
        const bool notes = c.observaciones && !c.observaciones->isEmpty();
        int dashed = 0;
        int solid = 0;
        for (const Segment& seg : segments(bytes)) {
            if (seg.dashed) {
                ++dashed;
                // Dashed rules run exactly from margin to margin, and solid lines are the 50 pt
                // signature lines.
                QCOMPARE(seg.x1, kLeft);
                QCOMPARE(seg.x2, kRight);
            } else {
                ++solid;
                QVERIFY(std::abs(seg.x2 - seg.x1 - 50.0) < 0.01);
            }
        }
        // For example, "only change" has funds and no remarks, so 5 + 1 = 6 dashed rules.
        QCOMPARE(dashed, 5 + (funds ? 1 : 0) + (notes ? 1 : 0));
        QCOMPARE(solid, 2);
    }

    // Differences: the sign, the mark and the colour, chosen on the amount rounded to cents.
    void differences_data()
    {
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("counted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::newRow("exact") << 50.0 << 50.0 << "+$0.00" << kGreen;
        // In doubles 0.1 + 0.2 is 0.30000000000000004, so the raw difference is about 5.6e-17.
        // Rounded to cents it is zero, so both orders must print "+$0.00" in green and never a red
        // negative zero.
        QTest::newRow("0.1 + 0.2 counted against 0.3") << 0.3 << 0.1 + 0.2 << "+$0.00" << kGreen;
        QTest::newRow("0.3 counted against 0.1 + 0.2") << 0.1 + 0.2 << 0.3 << "+$0.00" << kGreen;
        QTest::newRow("5 over") << 50.0 << 55.0 << "+$5.00" << kGreen;
        QTest::newRow("3.25 short") << 50.0 << 46.75 << "$-3.25" << kRed;
        // One cent short already takes the "$-" form and red.
        QTest::newRow("a cent short") << 50.0 << 49.99 << "$-0.01" << kRed;
    }
    void differences()
    {
        QFETCH(double, expected);
        QFETCH(double, counted);
        QFETCH(QString, text);
        QFETCH(QString, color);
        CierreCaja c = closing();
        c.esperadoEfectivoUsd = expected;
        c.realEfectivoUsd = counted;
        // The same pair of amounts goes to USD cash and to mobile payment, so one row checks both
        // difference lines.
        c.esperadoPagoMovilBs = expected;
        c.realPagoMovilBs = counted;
        const QByteArray bytes = PdfInvoiceService::buildCierreCaja(c);
        const InspectedPdf pdf = inspectPdf(bytes);
        QVERIFY2(pdf.hasLine(QStringLiteral("Diferencia USD: ") + text), qPrintable(pdf.dump()));
        QString bs = text;
        // "$-3.25" becomes "Bs. -3.25" and "+$0.00" becomes "+Bs. 0.00", the form the bank line
        // uses.
        bs.replace(QStringLiteral("$"), QStringLiteral("Bs. "));
        QVERIFY2(pdf.hasLine(QStringLiteral("Diferencia Banco: ") + bs), qPrintable(pdf.dump()));
        QCOMPARE(colorOf(bytes, text), color);
        QCOMPARE(colorOf(bytes, bs), color);
        // Everything else is black.
        for (const auto& [shown, fill] : coloredTexts(bytes))
            if (shown != text && shown != bs)
                QVERIFY2(fill == QStringLiteral("0 0 0"), qPrintable(shown + QStringLiteral(": ") + fill));
    }

    // Stored business data in the shared header; a personal tax id prints no tax-id line.
    void header()
    {
        // The stored business name prints upper-cased, Ñ included. A tax id starting with "V-"
        // drops the RIF line, and the stored 8 % rate must not show anywhere on the page.
        Preferences::instance().setString(QStringLiteral("fiscal_nombre"), QStringLiteral("Bodega La Ñapa"));
        Preferences::instance().setString(QStringLiteral("fiscal_rif"), QStringLiteral("V-12345678"));
        Preferences::instance().setDouble(QStringLiteral("fiscal_iva"), 8.0);
        const InspectedPdf pdf = inspectPdf(PdfInvoiceService::buildCierreCaja(closing()));
        QCOMPARE(pdf.lines.at(0), QStringLiteral("BODEGA LA ÑAPA"));
        QCOMPARE(pdf.lines.at(1), QStringLiteral("CONTRIBUYENTE ORDINARIO"));
        QVERIFY(!pdf.hasLineStarting(QStringLiteral("RIF:")));
        QVERIFY(!pdf.dump().contains(QStringLiteral("8.00")));
    }

    // Non-finite amounts from a damaged record print as 0.00 and are logged.
    void nonFinite()
    {
        LogCapture log;
        CierreCaja c = closing();
        c.totalVendidoUsd = std::numeric_limits<double>::quiet_NaN();
        c.realEfectivoUsd = std::numeric_limits<double>::infinity();
        const InspectedPdf pdf = inspectPdf(PdfInvoiceService::buildCierreCaja(c));
        QVERIFY(pdf.hasLine(QStringLiteral("TOTAL VENDIDO: $0.00")));
        QVERIFY(pdf.hasLine(QStringLiteral("Contado Real: $0.00")));
        // Only the message for the total sold is checked; the infinite counted amount is just
        // required to print as 0.00.
        QVERIFY(log.contains(QStringLiteral("Error al imprimir PDF de Cierre: cifra no finita en el total vendido")));
    }

    // The print job: its name from the closing's date, the finished bytes, failures logged.
    void printJob_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("printed") << QString();
        QTest::newRow("printer fails") << QStringLiteral("CUPS rechazó el trabajo");
    }
    void printJob()
    {
        QFETCH(QString, failure);
        LogCapture log;
        FakePrintService printer;
        printer.failure = failure;
        PrintService::setInstanceForTest(&printer);
        const CierreCaja c = closing();
        // With a failing printer the call must still finish without throwing, since the test goes
        // on to check that the error was logged.
        QCoro::waitFor(PdfInvoiceService::imprimirCierreCaja(c));
        QCOMPARE(printer.jobNames, QStringList{QStringLiteral("Cierre_2026-03-05.pdf")});
        // The same job name must come from cierreJobName alone, so it depends only on the closing.
        QCOMPARE(PdfInvoiceService::cierreJobName(c), QStringLiteral("Cierre_2026-03-05.pdf"));
        QCOMPARE(printer.documents.size(), 1);
        // The bytes sent must equal a fresh build of the same closing, so building has to give the
        // same output each time.
        QCOMPARE(printer.documents.first(), PdfInvoiceService::buildCierreCaja(c));
        QCOMPARE(log.contains(QStringLiteral("Error al imprimir PDF de Cierre: ") + failure), !failure.isEmpty());
    }

private:
    std::unique_ptr<TestEnv> m_env;
};

QTEST_GUILESS_MAIN(ClosingReportTest)
#include "closing_report_test.moc"
