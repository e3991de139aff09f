/*
 * Integration tests for the sale ticket PDF. Each test builds a ticket with
 * PdfInvoiceService::buildTicket from a fixed sale and items, reads it back with inspectPdf, and
 * checks the page, fonts, text lines, word positions and figures. Preferences written through
 * setPreferences change the header and VAT lines; the Clock zone changes the printed date. The
 * print path goes through imprimirYGenerarPdf into a FakePrintService installed as the
 * PrintService instance. The low-level file and CUPS senders are expected to throw PrintError.
 * init and cleanup give every test function, and every data row, a fresh TestEnv, time zone and
 * print instance.
 */
#include "core/clock.h"
#include "core/log.h"
#include "core/preferences.h"
#include "services/pdf_invoice_service.h"
#include "services/print_service.h"
#include "support/pdf_probe.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <cups/cups.h>
#include <cmath>
#include <limits>

namespace {

// Page width in PDF points; the inspected width must equal it exactly.
constexpr double kPageWidth = 226.77;
// Left margin: left-aligned words must start within 0.6 of this x.
constexpr double kLeft = 12.0;
// Right margin, 12 in from the page width, where right-aligned figures end: 226.77 - 12 = 214.77.
constexpr double kRight = kPageWidth - 12.0;
constexpr double kNameColumnRight = kLeft + (kPageWidth - 24.0) * 4.5 / 10.0;

using Word = PdfWord;
using Inspected = InspectedPdf;

// Wrapper so the tests read `inspect(ticket(...))`.
Inspected inspect(const QByteArray& pdf) { return inspectPdf(pdf); }

// Builds a sale with a fixed id and time, so that job names, the FECHA line and the rounding cases
// are the same on every run. Amounts in dollars are converted at `tasa`, and `mobile` and `vuelto`
// are already in bolívares.
Venta sale(double totalDolar, double tasa, double efectivo = 0, double mobile = 0, double vuelto = 0)
{
    Venta v;
    v.id = QStringLiteral("3f2a9c1e-7b4d-4c1a-9e2f-0123456789ab");
    // The fixed local time 09:07:03 on 5 March 2026 is what wholeTicket expects as "FECHA:
    // 5/3/2026 09:07:03".
    v.fechaVenta = Timestamp::fromLocal(QDate(2026, 3, 5), 9, 7, 3);
    v.totalDolar = totalDolar;
    v.tasaBcvUsada = tasa;
    v.pagoEfectivoDolar = efectivo;
    v.pagoMobileBs = mobile;
    v.vueltoBs = vuelto;
    return v;
}

// One item: 2 units at 1.5, subtotal 3.0. At rate 40 this prints "Harina PAN 2 60.00 120.00".
std::vector<PdfItem> oneItem() { return {PdfItem(QStringLiteral("Harina PAN"), 2, 1.5, 3.0)}; }

// Item i has quantity i, price 0.25 and subtotal 0.25 * i. At rate 40, item 3 prints "Producto 3 3
// 10.00 30.00", which is the pattern page() checks.
std::vector<PdfItem> manyItems(int count)
{
    std::vector<PdfItem> items;
    for (int i = 1; i <= count; ++i)
        items.emplace_back(QStringLiteral("Producto %1").arg(i), i, 0.25, 0.25 * i);
    return items;
}

// Builds the ticket bytes with the default buyer name and id unless a test gives its own. The
// default `nro` of 1 gives the "N°: 00000001" line that header() looks for.
QByteArray ticket(const Venta& v, const std::vector<PdfItem>& items = oneItem(), int nro = 1,
                  const QString& name = QStringLiteral("CONSUMIDOR FINAL"), const QString& rif = QStringLiteral("Venta Sin Identificación"))
{
    return PdfInvoiceService::buildTicket(v, items, nro, name, rif);
}

// Joins the inspected lines so that failure messages show the whole ticket text.
QString dump(const Inspected& pdf) { return pdf.lines.join(QLatin1Char('\n')); }

// Values stored as double go through setDouble and everything else through setString. Map literals
// written with C strings are therefore stored as strings, and only entries like `{"fiscal_iva",
// 8.0}` become doubles.
void setPreferences(const QVariantMap& prefs)
{
    for (auto it = prefs.begin(); it != prefs.end(); ++it) {
        if (it.value().typeId() == QMetaType::Double)
            Preferences::instance().setDouble(it.key(), it.value().toDouble());
        else
            Preferences::instance().setString(it.key(), it.value().toString());
    }
}

// Records what it is asked to print; optionally fails like a printer would.
class FakePrintService : public PrintService {
public:
    // Records the job name and bytes before throwing. A failing job therefore still appears in
    // `documents`, which the "print service fails" row relies on.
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
    // When non-empty, every printPdf call throws PrintError with this text after recording the
    // job.
    QString failure;
};

}  // namespace

class TicketTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt calls this before every test function and every data row, so preferences written by one
    // row never reach the next.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        // Each row starts in the Caracas zone; bodyLines may switch it for its own row.
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    }
    void cleanup()
    {
        // The instance is cleared first because the fakes live on the test function's stack.
        // Without this the service would keep a dangling pointer after the test returns.
        PrintService::setInstanceForTest(nullptr);
        // Dropping the environment after the print instance is cleared undoes whatever TestEnv set
        // up for this row.
        m_env.reset();
    }

    // The page, its fonts, and a height that is the content's.
    void page_data()
    {
        // One line and forty lines must both fit on a single page, so the page height has to
        // follow the content.
        QTest::addColumn<int>("lineCount");
        QTest::newRow("one line") << 1;
        QTest::newRow("forty lines") << 40;
    }
    // Checks one page at the fixed width and two Type 1 fonts, neither embedded. Every item row
    // must be present, the first line's box must start about 8 pt from the top, and the last word
    // must sit about 33 pt above the bottom edge.
    void page()
    {
        QFETCH(int, lineCount);
        const Inspected pdf = inspect(ticket(sale(10, 40, 10), manyItems(lineCount)));
        QCOMPARE(pdf.pages, 1);
        QCOMPARE(pdf.width, kPageWidth);
        for (const char* font : {"Helvetica ", "Helvetica-Bold "}) {
            // Matches a row of the font listing by its name, type and encoding, and captures the
            // embedded column. The trailing space in each name keeps "Helvetica" from matching
            // "Helvetica-Bold".
            const auto row = QRegularExpression(QStringLiteral("^%1\\s+Type 1\\s+WinAnsi\\s+(\\w+)").arg(QLatin1String(font)),
                                                QRegularExpression::MultilineOption)
                                 .match(pdf.fonts);
            QVERIFY2(row.hasMatch(), qPrintable(pdf.fonts));
            QCOMPARE(row.captured(1), QStringLiteral("no"));  // not embedded
        }
        // Exactly two Type 1 entries, so no third font is used anywhere on the page.
        QCOMPARE(pdf.fonts.count(QStringLiteral("Type 1")), 2);
        for (int i = 1; i <= lineCount; ++i)
            QVERIFY2(pdf.hasLine(QStringLiteral("Producto %1 %1 10.00 %2").arg(i).arg(10.0 * i, 0, 'f', 2)), qPrintable(dump(pdf)));
        // 8 pt margin at the top; 25 pt of paper and the 8 pt margin below the last line.
        QVERIFY(!pdf.words.isEmpty());
        // The first line's box (the font's ascent and line gap over its baseline) starts at the margin.
        const double firstTop = pdf.words.first().baseline() - pdf.words.first().size() * HelveticaMetrics::kRegularBoxTop / 1000;
        // The box top may sit up to 0.05 above the 8 pt margin or up to 0.5 below it.
        QVERIFY2(firstTop > 8.0 - 0.05 && firstTop < 8.0 + 0.5, qPrintable(QString::number(firstTop)));
        QCOMPARE(pdf.words.last().text, QStringLiteral("COMPRA!"));
        // The 33 pt target is the 25 pt of paper plus the 8 pt margin, with 2 pt tolerance either
        // way.
        const double below = pdf.height - pdf.words.last().yMax;
        QVERIFY2(std::abs(below - 33.0) < 2.0, qPrintable(QString::number(below)));
    }

    // The whole ticket of one sale, line by line in its order.
    void wholeTicket()
    {
        // Total 12.5 USD at rate 40 is Bs. 500. Cash of 20 USD with 300 Bs change gives 300 / 40 =
        // 7.50 USD of change in reference.
        const Inspected pdf = inspect(ticket(sale(12.5, 40, 20, 0, 300),
                                             {PdfItem(QStringLiteral("Harina PAN"), 2, 1.5, 3.0), PdfItem(QStringLiteral("Queso"), 1, 9.5, 9.5)},
                                             42, QStringLiteral("Juan Pérez"), QStringLiteral("v-12345678")));
        const QStringList expected = {
            QStringLiteral("BODEGA ONDAVIA"),
            QStringLiteral("CONTRIBUYENTE ORDINARIO"),
            QStringLiteral("RIF: J-12345678-9"),
            QStringLiteral("Av. Principal de Muestra, Local 1, Caracas, Distrito Capital"),
            QStringLiteral("TEL: 0412-1234567"),
            QStringLiteral("COMPROBANTE DE VENTA N°: 00000042"),
            QStringLiteral("FECHA: 5/3/2026 09:07:03"),
            QStringLiteral("ADQUIRIENTE: JUAN PÉREZ"),
            QStringLiteral("RIF / C.I.: V-12345678"),
            QStringLiteral("DESCRIPCION CANT P. UNIT TOTAL (Bs)"),
            QStringLiteral("Harina PAN 2 60.00 120.00"),
            QStringLiteral("Queso 1 380.00 380.00"),
            QStringLiteral("BASE IMPONIBLE (CTRL INTERNO): Bs. 431.03"),
            QStringLiteral("I.V.A. G (16.00% - INFORMATIVO): Bs. 68.97"),
            QStringLiteral("TOTAL A PAGAR: Bs. 500.00"),
            QStringLiteral("TASA BCV REF: Bs. 40.00"),
            QStringLiteral("TOTAL REF. USD: $12.50"),
            QStringLiteral("EFECTIVO USD: $20.00"),
            QStringLiteral("VUELTO BS: Bs. 300.00"),
            QStringLiteral("VUELTO USD (REF): $7.50"),
            QStringLiteral("DOCUMENTO DE CONTROL INTERNO"),
            QStringLiteral("ESTE COMPROBANTE NO SUSTITUYE LA"),
            QStringLiteral("OBLIGACIÓN DE EMITIR LA FACTURA"),
            QStringLiteral("FISCAL CORRESPONDIENTE."),
            QStringLiteral("¡GRACIAS POR SU COMPRA!"),
        };
        // Compares the whole list, so both the order and the absence of any extra line are
        // checked.
        QCOMPARE(pdf.lines, expected);
    }

    // Where things stand across the width.
    void alignment()
    {
        const Inspected pdf = inspect(ticket(sale(10, 40, 10)));
        // The centre of a line is taken from the left end of its first word and the right end of
        // its last word.
        const auto centre = [](const Word* first, const Word* last) { return (first->xMin + last->xMax) / 2; };
        // Alignment tolerance of 0.6 pt, used for centred, left and right checks alike.
        const auto near = [](double a, double b) { return std::abs(a - b) < 0.6; };
        QVERIFY(pdf.word(QStringLiteral("BODEGA")) && pdf.word(QStringLiteral("ONDAVIA")));
        // The header name and the closing thanks must both be centred on the page.
        QVERIFY(near(centre(pdf.word(QStringLiteral("BODEGA")), pdf.word(QStringLiteral("ONDAVIA"))), kPageWidth / 2));
        QVERIFY(near(centre(pdf.word(QStringLiteral("¡GRACIAS")), pdf.word(QStringLiteral("COMPRA!"))), kPageWidth / 2));
        for (const QString& left : {QStringLiteral("COMPROBANTE"), QStringLiteral("FECHA:"), QStringLiteral("ADQUIRIENTE:"),
                                    QStringLiteral("DESCRIPCION"), QStringLiteral("Harina"), QStringLiteral("BASE"), QStringLiteral("VUELTO")}) {
            QVERIFY2(pdf.word(left), qPrintable(left));
            QVERIFY2(near(pdf.word(left)->xMin, kLeft), qPrintable(left));
        }
        // Right-aligned words: the column heading, the item subtotal 3 * 40 = 120.00, the Bs total
        // 10 * 40 = 400.00 and the USD total $10.00.
        for (const QString& right : {QStringLiteral("(Bs)"), QStringLiteral("120.00"), QStringLiteral("400.00"), QStringLiteral("$10.00")}) {
            QVERIFY2(pdf.word(right), qPrintable(right));
            QVERIFY2(near(pdf.word(right)->xMax, kRight), qPrintable(right));
        }
        // The quantity heading stays on one line, right-aligned in its column.
        QVERIFY(pdf.word(QStringLiteral("CANT")));
        // The quantity column is one tenth of the inner width, ending at 103.2465 + 20.277 =
        // 123.5235. "CANT" must end there.
        QVERIFY(near(pdf.word(QStringLiteral("CANT"))->xMax, kNameColumnRight + (kPageWidth - 24.0) / 10.0));
    }

    // Each printed line has the font's own line height: the accent of "OBLIGACIÓN" clears
    // "COMPROBANTE" above it, wrapped names and addresses keep their room.
    void linesHaveRoom_data()
    {
        // The third row adds a long address and a long item name so that wrapped lines are checked
        // for room too.
        QTest::addColumn<bool>("longTexts");
        QTest::addColumn<double>("efectivo");
        QTest::addColumn<double>("movil");
        QTest::addColumn<double>("vuelto");
        QTest::newRow("cash with change") << false << 20.0 << 0.0 << 300.0;
        QTest::newRow("mobile payment") << false << 0.0 << 500.0 << 0.0;
        QTest::newRow("credit sale, wrapped name and address") << true << 0.0 << 0.0 << 0.0;
    }
    void linesHaveRoom()
    {
        QFETCH(bool, longTexts);
        QFETCH(double, efectivo);
        QFETCH(double, movil);
        QFETCH(double, vuelto);
        std::vector<PdfItem> items = oneItem();
        if (longTexts) {
            // Stored as a string, because setPreferences only writes values of type Double with
            // setDouble.
            setPreferences({{"fiscal_direccion", "Avenida Bolívar Norte con Calle Páez, Centro Comercial Los Próceres, Local 12, Valencia"}});
            items.emplace_back(QStringLiteral("Jabón de tocador Ñapa ÁÉÍÓÚ extra suave, presentación familiar de seis unidades"), 3, 1.25, 3.75);
        }
        // The buyer name carries accented capitals, which also need room above the line before
        // them.
        const Inspected pdf = inspect(ticket(sale(12.5, 40, efectivo, movil, vuelto), items, 42, QStringLiteral("José Ángel Núñez")));
        QVERIFY(pdf.hasLine(QStringLiteral("OBLIGACIÓN DE EMITIR LA FACTURA")));
        // More than 20 text lines, so the spacing check covers most of the ticket.
        QVERIFY(pdf.textLines().size() > 20);
        // Any line pair the probe reports as crowded fails the row, and its text is printed.
        const QStringList crowded = pdf.crowdedLines();
        QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join(QLatin1Char('\n'))));
    }

    // The header from the business data; the VAT line from fiscal_iva.
    void header_data()
    {
        // Each row gives the preferences to store, the lines that must appear, and the line
        // prefixes that must not appear.
        QTest::addColumn<QVariantMap>("prefs");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absentPrefixes");
        // With nothing stored, the placeholder header prints. The expected figures match 400 /
        // 1.16 = 344.83 and 400 - 344.83 = 55.17.
        QTest::newRow("no business data: placeholders")
            << QVariantMap{}
            << QStringList{"BODEGA ONDAVIA", "CONTRIBUYENTE ORDINARIO", "RIF: J-12345678-9",
                           "Av. Principal de Muestra, Local 1, Caracas, Distrito Capital", "TEL: 0412-1234567",
                           "BASE IMPONIBLE (CTRL INTERNO): Bs. 344.83", "I.V.A. G (16.00% - INFORMATIVO): Bs. 55.17"}
            << QStringList{};
        // " j-123 " is trimmed and upper-cased to "J-123". A prefix "RIF:" followed by two spaces
        // would catch an untrimmed leading blank.
        QTest::newRow("company id trimmed and upper-cased")
            << QVariantMap{{"fiscal_rif", " j-123 "}} << QStringList{"RIF: J-123"} << QStringList{"RIF: J-12345678-9", "RIF:  "};
        // A "V-" id prints the "CONTRIBUYENTE ORDINARIO" line but no "RIF:" line at all.
        QTest::newRow("personal id prints no tax-id line")
            << QVariantMap{{"fiscal_rif", "V-12345678"}} << QStringList{"CONTRIBUYENTE ORDINARIO"} << QStringList{"RIF:"};
        QTest::newRow("government id") << QVariantMap{{"fiscal_rif", "g-20000001-0"}} << QStringList{"RIF: G-20000001-0"} << QStringList{};
        QTest::newRow("stored data")
            << QVariantMap{{"fiscal_nombre", "Bodega La Ñapa"}, {"fiscal_rif", "J-40123456-7"}, {"fiscal_direccion", "Calle 5, Maracay, Aragua"},
                           {"fiscal_telefono", "0243-5550000"}}
            << QStringList{"BODEGA LA ÑAPA", "RIF: J-40123456-7", "Calle 5, Maracay, Aragua", "TEL: 0243-5550000"}
            << QStringList{"BODEGA ONDAVIA", "Av. Principal"};
        // Stored empty strings replace the placeholders instead of falling back to them. Only the
        // bare "TEL:" prefix still prints.
        QTest::newRow("stored empty texts kept")
            << QVariantMap{{"fiscal_nombre", ""}, {"fiscal_rif", ""}, {"fiscal_direccion", ""}, {"fiscal_telefono", ""}}
            << QStringList{"TEL:"} << QStringList{"BODEGA", "RIF:", "Av. Principal", "TEL: 0412"};
        // The VAT rate is stored as a double. The expected figures match 400 / 1.08 = 370.37 and
        // 400 - 370.37 = 29.63.
        QTest::newRow("another VAT")
            << QVariantMap{{"fiscal_iva", 8.0}}
            << QStringList{"BASE IMPONIBLE (CTRL INTERNO): Bs. 370.37", "I.V.A. G (8.00% - INFORMATIVO): Bs. 29.63", "TOTAL A PAGAR: Bs. 400.00"}
            << QStringList{"I.V.A. G (16.00%"};
        // The address is long enough to wrap. The centring loop in header() then checks every
        // wrapped line on its own.
        QTest::newRow("long address wraps, each line centred")
            << QVariantMap{{"fiscal_direccion", "Avenida Bolívar Norte con Calle Páez, Centro Comercial Los Próceres, Local 12, Valencia, Carabobo"}}
            << QStringList{"TEL: 0412-1234567"} << QStringList{};
    }
    void header()
    {
        QFETCH(QVariantMap, prefs);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absentPrefixes);
        setPreferences(prefs);
        // Total 10 USD at rate 40 gives the Bs. 400 total that the data rows expect.
        const Inspected pdf = inspect(ticket(sale(10, 40, 10)));
        for (const QString& line : present)
            QVERIFY2(pdf.hasLine(line), qPrintable(line + QStringLiteral("\n---\n") + dump(pdf)));
        for (const QString& prefix : absentPrefixes)
            QVERIFY2(!pdf.hasLineStarting(prefix), qPrintable(prefix + QStringLiteral("\n---\n") + dump(pdf)));
        // Header lines sit between the top and the number line, each centred.
        const int numberLine = pdf.lines.indexOf(QStringLiteral("COMPROBANTE DE VENTA N°: 00000001"));
        // Must be greater than zero, so at least one header line stands above the number line.
        QVERIFY2(numberLine > 0, qPrintable(dump(pdf)));
        // The phone line is always the last header line, even when its text is empty.
        QCOMPARE(pdf.lines.at(numberLine - 1).startsWith(QStringLiteral("TEL:")), true);
        // Header words are grouped by their top rounded to whole points, so words on one printed
        // line share a key.
        QMap<int, QPair<double, double>> extents;  // by rounded top: left and right end
        for (const Word& w : pdf.words) {
            // Stops at the number line, so only header lines are measured.
            if (w.text == QStringLiteral("COMPROBANTE"))
                break;
            auto& e = extents[int(std::round(w.yMin))];
            // A left end of 0 marks an empty group; header words start well inside the 12 pt
            // margin.
            e.first = e.first == 0 ? w.xMin : std::min(e.first, w.xMin);
            e.second = std::max(e.second, w.xMax);
        }
        for (auto it = extents.begin(); it != extents.end(); ++it)
            QVERIFY2(std::abs((it->first + it->second) / 2 - kPageWidth / 2) < 0.6, qPrintable(QString::number(it.key())));
    }

    // Figures at the sale's own rate, and the payment lines each sale prints or leaves out.
    void figures_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("tasa");
        QTest::addColumn<double>("efectivo");
        QTest::addColumn<double>("mobile");
        QTest::addColumn<double>("vuelto");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absentPrefixes");
        // 10 USD in cash exactly covers the total, so the change line shows Bs. 0.00 and no USD
        // change line prints.
        QTest::newRow("10 USD at 40, VAT 16")
            << 10.0 << 40.0 << 10.0 << 0.0 << 0.0
            << QStringList{"TOTAL A PAGAR: Bs. 400.00", "BASE IMPONIBLE (CTRL INTERNO): Bs. 344.83", "I.V.A. G (16.00% - INFORMATIVO): Bs. 55.17",
                           "TASA BCV REF: Bs. 40.00", "TOTAL REF. USD: $10.00", "EFECTIVO USD: $10.00", "VUELTO BS: Bs. 0.00"}
            << QStringList{"PAGO MOVIL BS:", "VUELTO USD (REF):"};
        // With no payment at all, the cash and mobile lines are left out, but the Bs change line
        // still prints as 0.00.
        QTest::newRow("credit sale") << 10.0 << 40.0 << 0.0 << 0.0 << 0.0 << QStringList{"VUELTO BS: Bs. 0.00", "TOTAL A PAGAR: Bs. 400.00"}
                                     << QStringList{"EFECTIVO USD:", "PAGO MOVIL BS:", "VUELTO USD (REF):"};
        // 0.10 Bs at rate 40 is 0.0025 USD, so the USD change line is left out. Cash of 10.0025
        // prints as $10.00.
        QTest::newRow("change of 0.0025 USD") << 10.0 << 40.0 << 10.0025 << 0.0 << 0.10 << QStringList{"VUELTO BS: Bs. 0.10", "EFECTIVO USD: $10.00"}
                                              << QStringList{"VUELTO USD (REF):"};
        QTest::newRow("change in dollars") << 12.5 << 40.0 << 20.0 << 0.0 << 300.0
                                           << QStringList{"TOTAL A PAGAR: Bs. 500.00", "EFECTIVO USD: $20.00", "VUELTO BS: Bs. 300.00", "VUELTO USD (REF): $7.50"}
                                           << QStringList{"PAGO MOVIL BS:"};
        QTest::newRow("mobile payment") << 11.29 << 40.0 << 0.0 << 451.6 << 0.0 << QStringList{"PAGO MOVIL BS: Bs. 451.60", "TOTAL A PAGAR: Bs. 451.60"}
                                        << QStringList{"EFECTIVO USD:", "VUELTO USD (REF):"};
        // At rate 36.12: total 10 * 36.12 = 361.20, and the USD change is 19.4 / 36.12 = 0.537,
        // which rounds to 0.54.
        QTest::newRow("mixed payment") << 10.0 << 36.12 << 5.0 << 200.0 << 19.4
                                       << QStringList{"EFECTIVO USD: $5.00", "PAGO MOVIL BS: Bs. 200.00", "VUELTO BS: Bs. 19.40", "VUELTO USD (REF): $0.54",
                                                      "TASA BCV REF: Bs. 36.12", "TOTAL A PAGAR: Bs. 361.20"}
                                       << QStringList{};
        // 0.125 is exact in binary, so printing 0.13 rather than 0.12 shows that halves round away
        // from zero.
        QTest::newRow("halves away from zero") << 0.125 << 1.0 << 0.0 << 0.0 << 0.0 << QStringList{"TOTAL A PAGAR: Bs. 0.13", "TOTAL REF. USD: $0.13"}
                                               << QStringList{};
        // 1000 * 36.5 = 36500.00, printed without any grouping character.
        QTest::newRow("no thousands separator") << 1000.0 << 36.5 << 1000.0 << 0.0 << 0.0 << QStringList{"TOTAL A PAGAR: Bs. 36500.00", "TOTAL REF. USD: $1000.00"}
                                                << QStringList{};
    }
    void figures()
    {
        QFETCH(double, total);
        QFETCH(double, tasa);
        QFETCH(double, efectivo);
        QFETCH(double, mobile);
        QFETCH(double, vuelto);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absentPrefixes);
        // The rate of today is not the sale's: the ticket must use the stored one.
        Preferences::instance().setDouble(QStringLiteral("tasa_bcv"), 99.0);
        const Inspected pdf = inspect(ticket(sale(total, tasa, efectivo, mobile, vuelto)));
        for (const QString& line : present)
            QVERIFY2(pdf.hasLine(line), qPrintable(line + QStringLiteral("\n---\n") + dump(pdf)));
        for (const QString& prefix : absentPrefixes)
            QVERIFY2(!pdf.hasLineStarting(prefix), qPrintable(prefix + QStringLiteral("\n---\n") + dump(pdf)));
    }

    // Number, date and buyer lines.
    void bodyLines_data()
    {
        QTest::addColumn<int>("nro");
        // Each row sets its own zone, so the stored local time and the printed date are read in
        // the same zone.
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rif");
        QTest::addColumn<QStringList>("present");
        // The number is padded with zeros to eight digits. The date prints day and month without
        // leading zeros, and the time with them.
        QTest::newRow("first sale, morning, default buyer")
            << 1 << "America/Caracas" << QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)) << "CONSUMIDOR FINAL" << "Venta Sin Identificación"
            << QStringList{"COMPROBANTE DE VENTA N°: 00000001", "FECHA: 5/3/2026 09:07:03", "ADQUIRIENTE: CONSUMIDOR FINAL",
                           "RIF / C.I.: VENTA SIN IDENTIFICACIÓN"};
        QTest::newRow("late evening, named buyer")
            << 12345 << "America/Caracas" << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)) << "maría Núñez" << "v-20111222"
            << QStringList{"COMPROBANTE DE VENTA N°: 00012345", "FECHA: 31/12/2025 23:59:59", "ADQUIRIENTE: MARÍA NÚÑEZ", "RIF / C.I.: V-20111222"};
        // A number of nine digits prints in full, without truncation.
        QTest::newRow("number wider than eight digits, another zone")
            << 123456789 << "Europe/Madrid" << QDateTime(QDate(2026, 10, 25), QTime(0, 0, 0)) << "x" << "j-1"
            << QStringList{"COMPROBANTE DE VENTA N°: 123456789", "FECHA: 25/10/2026 00:00:00", "ADQUIRIENTE: X", "RIF / C.I.: J-1"};
    }
    void bodyLines()
    {
        QFETCH(int, nro);
        QFETCH(QString, zone);
        QFETCH(QDateTime, when);
        QFETCH(QString, name);
        QFETCH(QString, rif);
        QFETCH(QStringList, present);
        // Set before fromLocal so that the timestamp is built in the row's zone.
        Clock::setTimeZoneForTest(QTimeZone(zone.toUtf8()));
        Venta v = sale(10, 40, 10);
        v.fechaVenta = Timestamp::fromLocal(when.date(), when.time().hour(), when.time().minute(), when.time().second());
        const Inspected pdf = inspect(ticket(v, oneItem(), nro, name, rif));
        for (const QString& line : present)
            QVERIFY2(pdf.hasLine(line), qPrintable(line + QStringLiteral("\n---\n") + dump(pdf)));
    }

    // Item rows: figures at the sale's rate, names mapped to the code page.
    void itemRows_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<double>("precio");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("tasa");
        QTest::addColumn<QString>("line");
        // Figures are price and subtotal times the rate: 1.5 * 40 = 60.00 and 3.0 * 40 = 120.00.
        QTest::newRow("plain") << "Harina PAN" << 2 << 1.5 << 3.0 << 40.0 << "Harina PAN 2 60.00 120.00";
        QTest::newRow("halves away from zero") << "Chicle" << 1 << 0.125 << 0.125 << 1.0 << "Chicle 1 0.13 0.13";
        // 2.0 * 36.12 = 72.24 and 6.0 * 36.12 = 216.72. The Spanish letters print as they are.
        QTest::newRow("spanish letters") << "Café molido ñandú" << 3 << 2.0 << 6.0 << 36.12 << "Café molido ñandú 3 72.24 216.72";
        // Characters outside the WinAnsi code page become "?", one for each character, including
        // the emoji.
        QTest::newRow("outside the code page") << "Té 漢 verde 😀" << 1 << 1.0 << 1.0 << 10.0 << "Té ? verde ? 1 10.00 10.00";
        // 250 * 400 = 100000.00 and 25000 * 400 = 10000000.00, with no grouping.
        QTest::newRow("large figures") << "Caja" << 100 << 250.0 << 25000.0 << 400.0 << "Caja 100 100000.00 10000000.00";
    }
    void itemRows()
    {
        QFETCH(QString, nombre);
        QFETCH(int, cantidad);
        QFETCH(double, precio);
        QFETCH(double, subtotal);
        QFETCH(double, tasa);
        QFETCH(QString, line);
        // The row under test sits between two fixed rows, so its order and its neighbours can be
        // checked.
        const std::vector<PdfItem> items = {PdfItem(QStringLiteral("Primero"), 1, 1, 1), PdfItem(nombre, cantidad, precio, subtotal),
                                            PdfItem(QStringLiteral("Último"), 1, 1, 1)};
        const Inspected pdf = inspect(ticket(sale(10, tasa, 10), items));
        // Must be greater than zero, because a "Primero" row has to come first.
        const int at = pdf.lines.indexOf(line);
        QVERIFY2(at > 0, qPrintable(line + QStringLiteral("\n---\n") + dump(pdf)));
        QVERIFY(pdf.lines.at(at - 1).startsWith(QStringLiteral("Primero 1 ")));
        QVERIFY(pdf.lines.at(at + 1).startsWith(QStringLiteral("Último 1 ")));
    }

    // Names wider than their column wrap inside it: at blanks, or by characters for one long word.
    void longNames_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("byCharacters");
        QTest::newRow("one unbroken word") << "SUPERCALIFRAGILISTICOESPIALIDOSOSUPERCALIFRAGILISTICOESPIALIDOSO" << true;
        QTest::newRow("many words") << "Queso blanco duro llanero de primera calidad por kilo en bolsa sellada" << false;
    }
    void longNames()
    {
        QFETCH(QString, nombre);
        QFETCH(bool, byCharacters);
        // Quantity 3, price 1.0 and subtotal 3.0 at rate 40 give the figures " 3 40.00 120.00"
        // used below.
        const Inspected pdf = inspect(ticket(sale(10, 40, 10), {PdfItem(nombre, 3, 1.0, 3.0)}));
        const Word* heading = pdf.word(QStringLiteral("DESCRIPCION"));
        const Word* base = pdf.word(QStringLiteral("BASE"));
        QVERIFY(heading && base);
        QStringList pieces;
        QSet<int> rows;
        for (const Word& w : pdf.words) {
            // Keeps only words below the column heading, above the BASE line and starting left of
            // the name column's edge.
            if (w.yMin <= heading->yMax || w.yMin >= base->yMin || w.xMin >= kNameColumnRight)
                continue;
            // Each piece must end inside the name column, allowing 0.5 pt of slack.
            QVERIFY2(w.xMax <= kNameColumnRight + 0.5, qPrintable(w.text));
            pieces << w.text;
            rows.insert(int(std::round(w.yMin)));
        }
        // At least two distinct rows, so the name has really wrapped.
        QVERIFY2(rows.size() >= 2, qPrintable(pieces.join(QLatin1Char('|'))));
        // The pieces joined without separators give back the name without blanks, so no character
        // is lost or repeated.
        QCOMPARE(pieces.join(QString()), QString(nombre).remove(QLatin1Char(' ')));
        // When wrapping at blanks, each piece must be one whole word of the name.
        if (!byCharacters)
            for (const QString& piece : pieces)
                QVERIFY2(nombre.split(QLatin1Char(' ')).contains(piece), qPrintable(piece));
        // The figures stay on the row's first line.
        const QString firstLine = pieces.first() + QStringLiteral(" ");
        // The row's figures must be on the line that starts with the name's first piece, not on a
        // later one.
        const auto withFigures = std::find_if(pdf.lines.begin(), pdf.lines.end(),
                                              [](const QString& l) { return l.endsWith(QStringLiteral(" 3 40.00 120.00")); });
        QVERIFY2(withFigures != pdf.lines.end() && withFigures->startsWith(firstLine), qPrintable(dump(pdf)));
    }

    // The print call: job name and the finished bytes, unchanged, to the print service.
    void printJob_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("jobName");
        // The job name is "Ticket_", the first eight characters of the id upper-cased, and ".pdf".
        QTest::newRow("uuid") << "3f2a9c1e-7b4d-4c1a-9e2f-0123456789ab" << "Ticket_3F2A9C1E.pdf";
        // An id shorter than eight characters is used whole.
        QTest::newRow("shorter than eight") << "ab12" << "Ticket_AB12.pdf";
    }
    void printJob()
    {
        QFETCH(QString, id);
        QFETCH(QString, jobName);
        FakePrintService fake;
        // Cleared again in cleanup, before `fake` goes out of scope.
        PrintService::setInstanceForTest(&fake);
        LogCapture log;
        Venta v = sale(10, 40, 10);
        v.id = id;
        // Blocks until the coroutine finishes, so the fake has received the job by the next check.
        QCoro::waitFor(PdfInvoiceService::imprimirYGenerarPdf(v, oneItem(), 7, QStringLiteral("Ana"), QStringLiteral("V-1")));
        QCOMPARE(fake.jobNames, QStringList{jobName});
        QCOMPARE(fake.documents.size(), 1);
        // The printed bytes must equal a fresh buildTicket with the same inputs, so the service
        // passes the document on unchanged.
        QCOMPARE(fake.documents.first(), ticket(v, oneItem(), 7, QStringLiteral("Ana"), QStringLiteral("V-1")));
        const Inspected pdf = inspect(fake.documents.first());
        QVERIFY2(pdf.hasLine(QStringLiteral("COMPROBANTE DE VENTA N°: 00000007")), qPrintable(dump(pdf)));
        QVERIFY2(pdf.hasLine(QStringLiteral("ADQUIRIENTE: ANA")), qPrintable(dump(pdf)));
        // A successful print must log nothing.
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    // Failures are logged, never thrown at the caller.
    void printFailures_data()
    {
        QTest::addColumn<double>("tasa");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<QString>("serviceFailure");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("printedLine");
        // The service throws after recording the job, so the document is still present while the
        // error is logged.
        QTest::newRow("print service fails") << 40.0 << 1 << "sin papel" << true << "Error al imprimir PDF: sin papel" << "TOTAL A PAGAR: Bs. 400.00";
        // 1400 item rows exceed the height limit: the error is logged and nothing reaches the
        // service.
        QTest::newRow("page over the height limit") << 40.0 << 1400 << "" << false << "Error al imprimir PDF: el documento mide" << "";
        // A NaN rate prints its figures as 0.00 and logs the non-finite figure, but the ticket is
        // still printed.
        QTest::newRow("non-finite rate prints 0.00") << std::nan("") << 1 << "" << true << "Error al imprimir PDF: cifra no finita"
                                                     << "TOTAL A PAGAR: Bs. 0.00";
        // An infinite rate is handled the same way; here the rate line itself shows 0.00.
        QTest::newRow("infinite rate prints 0.00") << std::numeric_limits<double>::infinity() << 1 << "" << true
                                                   << "Error al imprimir PDF: cifra no finita" << "TASA BCV REF: Bs. 0.00";
    }
    void printFailures()
    {
        QFETCH(double, tasa);
        QFETCH(int, lineCount);
        QFETCH(QString, serviceFailure);
        QFETCH(bool, printed);
        QFETCH(QString, logged);
        QFETCH(QString, printedLine);
        FakePrintService fake;
        fake.failure = serviceFailure;
        PrintService::setInstanceForTest(&fake);
        LogCapture log;
        QCoro::waitFor(PdfInvoiceService::imprimirYGenerarPdf(sale(10, tasa, 10), manyItems(lineCount), 1, QStringLiteral("A"), QStringLiteral("B")));
        // The caller sees no exception; the failure shows up only in the captured log.
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join(QLatin1Char('\n'))));
        // The document count tells whether the service was called at all.
        QCOMPARE(fake.documents.size(), printed ? 1 : 0);
        if (printed)
            QVERIFY2(inspect(fake.documents.first()).hasLine(printedLine), qPrintable(dump(inspect(fake.documents.first()))));
    }

    // Sending or writing failures reach the caller as PrintError.
    void systemFailures_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("file under a regular file") << "file" << "no se pudo";
        QTest::newRow("no printer chosen") << "no printer" << "ninguna impresora";
        QTest::newRow("CUPS not reachable") << "cups" << "CUPS";
    }
    void systemFailures()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        // A temporary directory per row keeps the blocking file and the socket path out of shared
        // places.
        QTemporaryDir dir;
        const QByteArray pdf = ticket(sale(10, 40, 10));
        try {
            if (target == QLatin1String("file")) {
                // A regular file named "plain" makes "plain/ticket.pdf" impossible to create,
                // because its parent is not a directory.
                QFile blocker(dir.filePath(QStringLiteral("plain")));
                QVERIFY(blocker.open(QIODevice::WriteOnly));
                blocker.close();
                PrintOutput::writeToFile(dir.filePath(QStringLiteral("plain/ticket.pdf")), pdf);
            } else if (target == QLatin1String("no printer")) {
                // An empty printer name must be rejected with a PrintError that names the missing
                // printer.
                PrintOutput::sendToCups(QString(), QStringLiteral("Ticket_X.pdf"), pdf, 1);
            } else {
                // A local socket nobody listens on: no traffic leaves the machine.
                cupsSetServer(dir.filePath(QStringLiteral("cups.sock")).toUtf8().constData());
                // Restores the default server when the scope ends, even on a throw, so later tests
                // do not use the socket.
                const auto restore = qScopeGuard([] { cupsSetServer(nullptr); });
                PrintOutput::sendToCups(QStringLiteral("Caja"), QStringLiteral("Ticket_X.pdf"), pdf, 2);
            }
            // Reached only when no PrintError was thrown, which fails the row.
            QFAIL("no PrintError");
        } catch (const PrintError& e) {
            // Each row checks only for a fragment of the message.
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
    }

private:
    // Created in init and reset in cleanup, so every row gets its own environment.
    std::unique_ptr<TestEnv> m_env;
};

// Generates main, which runs each private slot as a test, together with its _data rows.
QTEST_MAIN(TicketTest)
#include "ticket_test.moc"
