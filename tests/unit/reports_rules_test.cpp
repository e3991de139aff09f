/*
 * Tests the pure rules behind the reports screen and the cash closing. These cover preset date
 * ranges and their half-open bounds, filter chips, the date picker's limits, range clicking, key
 * figures and their texts, and sale rows. They also cover the strict item reader, audits and
 * reprints, the day's summary, count differences, the stored CierreCaja record, refused counts and
 * the review panel. The helpers build Venta values at local times through Timestamp::fromLocal,
 * which reads the zone held by Clock. initTestCase sets Caracas before any data function runs,
 * cleanup restores it after each test, and cleanupTestCase resets the clock.
 */
#include "core/clock.h"
#include "screens/reports/closing_rules.h"
#include "screens/reports/reports_rules.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace Reports;

namespace {

// Reads the time in whatever zone Clock holds at the moment of the call, so the same arguments
// give another instant in another zone.
Timestamp local(const QDate& d, int h, int m, int s = 0, int micros = 0) { return Timestamp::fromLocal(d, h, m, s, micros); }

// The id comes from the microsecond stamp, so sales at different instants get different ids. The
// rate defaults to 40.
Venta sale(const Timestamp& when, double total, double tasa = 40.0)
{
    Venta v;
    v.id = QStringLiteral("v-") + QString::number(when.micros());
    v.fechaVenta = when;
    v.totalDolar = total;
    v.tasaBcvUsada = tasa;
    return v;
}

Venta withItems(const QString& json)
{
    // A total of $10 at a rate of 36.5 is Bs. 365.00, the figure the row and audit tests expect.
    // The time 14:05:09 on 7/3/2025 also shows up in their date texts.
    Venta v = sale(local(QDate(2025, 3, 7), 14, 5, 9), 10.0, 36.5);
    v.itemsJson = json;
    return v;
}

QString itemsText(const std::vector<PdfItem>& items)
{
    QStringList out;
    for (const PdfItem& i : items)
        out << QStringLiteral("%1|%2|%3|%4").arg(i.nombre()).arg(i.cantidad()).arg(i.precioDolar()).arg(i.subtotalDolar());
    return out.join(QLatin1Char(';'));
}

}  // namespace

class ReportsRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The zone is set before the data functions run too, since they make local stamps.
    void initTestCase() { Clock::setTimeZoneForTest(QTimeZone("America/Caracas")); }
    // boundsAcrossDst switches the zone to Santiago, so every test ends by going back to Caracas.
    void cleanup() { Clock::setTimeZoneForTest(QTimeZone("America/Caracas")); }
    // The test clock is reset only once, after all tests have run.
    void cleanupTestCase() { Clock::resetForTest(); }

    // Preset ranges on a fixed "now": whole local days, the end being the next day's start.
    void presets_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QString>("text");
        const QTime noon(12, 0);
        QTest::newRow("Hoy") << QDateTime(QDate(2025, 3, 12), noon) << int(Filter::Hoy) << QDate(2025, 3, 12) << QDate(2025, 3, 12)
                             << "Rango: 12/3/2025 - 12/3/2025";
        QTest::newRow("Hoy just before midnight") << QDateTime(QDate(2025, 3, 12), QTime(23, 59, 59, 999)) << int(Filter::Hoy)
                                                  << QDate(2025, 3, 12) << QDate(2025, 3, 12) << "Rango: 12/3/2025 - 12/3/2025";
        // Weeks run Monday to Sunday, so Sunday 9/3 belongs to the week that started Monday 3/3.
        QTest::newRow("week on a Sunday") << QDateTime(QDate(2025, 3, 9), noon) << int(Filter::EstaSemana) << QDate(2025, 3, 3)
                                          << QDate(2025, 3, 9) << "Rango: 3/3/2025 - 9/3/2025";
        // Exactly at midnight on a Monday, that Monday already starts the new week.
        QTest::newRow("week on a Monday") << QDateTime(QDate(2025, 3, 10), QTime(0, 0)) << int(Filter::EstaSemana) << QDate(2025, 3, 10)
                                          << QDate(2025, 3, 16) << "Rango: 10/3/2025 - 16/3/2025";
        // The week of 31/12/2025 runs from Monday 29/12 into Sunday 4/1/2026, across the year.
        QTest::newRow("week across the year") << QDateTime(QDate(2025, 12, 31), noon) << int(Filter::EstaSemana) << QDate(2025, 12, 29)
                                              << QDate(2026, 1, 4) << "Rango: 29/12/2025 - 4/1/2026";
        QTest::newRow("month in December") << QDateTime(QDate(2025, 12, 15), noon) << int(Filter::EsteMes) << QDate(2025, 12, 1)
                                           << QDate(2025, 12, 31) << "Rango: 1/12/2025 - 31/12/2025";
        QTest::newRow("leap February") << QDateTime(QDate(2028, 2, 10), noon) << int(Filter::EsteMes) << QDate(2028, 2, 1)
                                       << QDate(2028, 2, 29) << "Rango: 1/2/2028 - 29/2/2028";
        QTest::newRow("plain February") << QDateTime(QDate(2026, 2, 28), noon) << int(Filter::EsteMes) << QDate(2026, 2, 1)
                                        << QDate(2026, 2, 28) << "Rango: 1/2/2026 - 28/2/2026";
    }
    void presets()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, filter);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QString, text);
        // presetRange returns an optional range: present for the three presets, empty for
        // Personalizado.
        const auto range = presetRange(Filter(filter), Timestamp::fromLocal(now));
        QVERIFY(range);
        QCOMPARE(range->from, Timestamp::startOfLocalDay(first));
        // The end is the start of the day after the last day, so ranges are half-open.
        QCOMPARE(range->before, Timestamp::startOfLocalDay(last.addDays(1)));
        QCOMPARE(range->firstDay(), first);
        QCOMPARE(range->lastDay(), last);
        // Range texts write day and month without leading zeros.
        QCOMPARE(rangeText(*range), text);
        QVERIFY(!presetRange(Filter::Personalizado, Timestamp::fromLocal(now)));
    }

    // Half-open bounds: the last half second of a day is in, the next day's midnight is out.
    void bounds_data()
    {
        QTest::addColumn<Timestamp>("when");
        QTest::addColumn<bool>("inside");
        const QDate d(2025, 3, 12);
        QTest::newRow("first instant") << local(d, 0, 0, 0) << true;
        // One microsecond before midnight belongs to the previous day, so it is outside.
        QTest::newRow("a microsecond before") << Timestamp(local(d, 0, 0, 0).micros() - 1) << false;
        QTest::newRow("23:59:59.500") << local(d, 23, 59, 59, 500000) << true;
        QTest::newRow("23:59:59.999999") << local(d, 23, 59, 59, 999999) << true;
        QTest::newRow("next day 00:00:00.000") << local(d.addDays(1), 0, 0, 0) << false;
    }
    void bounds()
    {
        QFETCH(Timestamp, when);
        QFETCH(bool, inside);
        // Any moment of the day yields the same "Hoy" range; 09:00 is used here.
        const DayRange today = *presetRange(Filter::Hoy, local(QDate(2025, 3, 12), 9, 0));
        QCOMPARE(today.contains(when), inside);
        const std::vector<Venta> kept = filterVentas({sale(when, 1.0)}, today);
        QCOMPARE(kept.size(), size_t(inside ? 1 : 0));
        // The closing's day uses the same bounds.
        const Closing::Summary s = Closing::summarize({sale(when, 5.0)}, local(QDate(2025, 3, 12), 21, 0));
        QCOMPARE(s.ventas, qint64(inside ? 1 : 0));
        QCOMPARE(s.totalUsd, inside ? 5.0 : 0.0);
    }

    // In another zone a day can start at 01:00 (a DST change at midnight); bounds follow it.
    void boundsAcrossDst()
    {
        Clock::setTimeZoneForTest(QTimeZone("America/Santiago"));
        const QDate change(2025, 9, 7);  // clocks go from 00:00 to 01:00
        const DayRange r = dayRange(change, change);
        QCOMPARE(r.firstDay(), change);
        QCOMPARE(r.lastDay(), change);
        // On that day the first local time is 01:00, and it falls inside the range.
        QVERIFY(r.contains(local(change, 1, 0)));
        QVERIFY(!r.contains(Timestamp(r.from.micros() - 1)));
        // The day lasts 23 hours: 23 × 3600 × 10^6 = 82,800,000,000 microseconds between the
        // bounds.
        QCOMPARE(r.before.micros() - r.from.micros(), qint64(23) * 3600 * 1000000);
    }

    void chips_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<int>("action");
        // Tapping the chip already selected does nothing. Tapping another preset applies it, and
        // tapping Personalizado from a preset opens the custom picker.
        QTest::newRow("Hoy again") << int(Filter::Hoy) << int(Filter::Hoy) << int(ChipAction::None);
        QTest::newRow("Hoy to week") << int(Filter::Hoy) << int(Filter::EstaSemana) << int(ChipAction::ApplyPreset);
        QTest::newRow("custom to Hoy") << int(Filter::Personalizado) << int(Filter::Hoy) << int(ChipAction::ApplyPreset);
        // Tapping Personalizado again while it is selected does nothing; another chip must be
        // chosen before it can be picked again.
        QTest::newRow("custom again needs another chip first") << int(Filter::Personalizado) << int(Filter::Personalizado) << int(ChipAction::None);
        QTest::newRow("month to custom") << int(Filter::EsteMes) << int(Filter::Personalizado) << int(ChipAction::PickCustom);
    }
    void chips()
    {
        QFETCH(int, selected);
        QFETCH(int, tapped);
        QFETCH(int, action);
        QCOMPARE(int(chipAction(Filter(selected), Filter(tapped))), action);
    }

    void pickerOffers_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::newRow("inside: as it is") << QDate(2025, 3, 3) << QDate(2025, 3, 9) << QDate(2025, 3, 3) << QDate(2025, 3, 9);
        // The picker allows 1/1/2025 to 31/12/2031. A range starting outside those limits is
        // replaced by today, taken from the "now" argument (10/6/2026).
        QTest::newRow("starts before 2025: today") << QDate(2024, 12, 30) << QDate(2025, 1, 5) << QDate(2026, 6, 10) << QDate(2026, 6, 10);
        QTest::newRow("starts after the last day: today") << QDate(2032, 1, 1) << QDate(2032, 1, 2) << QDate(2026, 6, 10) << QDate(2026, 6, 10);
        // A range that starts inside but runs past 31/12/2031 keeps its start and has its end
        // clipped to that date.
        QTest::newRow("ends after the last day") << QDate(2031, 12, 30) << QDate(2032, 1, 3) << QDate(2031, 12, 30) << QDate(2031, 12, 31);
    }
    void pickerOffers()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        const PickerOffer o = pickerOffer(dayRange(first, last), local(QDate(2026, 6, 10), 10, 0));
        QCOMPARE(o.firstAllowed, QDate(2025, 1, 1));
        QCOMPARE(o.lastAllowed, QDate(2031, 12, 31));
        QCOMPARE(o.start, start);
        QCOMPARE(o.end, end);
    }

    void rangePick()
    {
        // The pick starts complete, with both start and end set.
        RangePick p{QDate(2025, 3, 3), QDate(2025, 3, 9)};
        p.click(QDate(2025, 3, 5));  // after a complete range: a new start
        QCOMPARE(p.start, QDate(2025, 3, 5));
        QVERIFY(!p.end.isValid());
        QCOMPARE(p.last(), QDate(2025, 3, 5));
        p.click(QDate(2025, 3, 1));  // before the start: the start moves
        QCOMPARE(p.start, QDate(2025, 3, 1));
        QVERIFY(!p.end.isValid());
        p.click(QDate(2025, 3, 1));  // the same day ends a one-day range
        QCOMPARE(p.last(), QDate(2025, 3, 1));
        // The first click after a completed range starts a new one, and a later day ends it.
        p.click(QDate(2025, 4, 1));
        p.click(QDate(2025, 4, 20));
        QCOMPARE(p.start, QDate(2025, 4, 1));
        QCOMPARE(p.last(), QDate(2025, 4, 20));
    }

    // Figures of the range, each sale at its own rate; credit sales count like the rest.
    void keyFigures()
    {
        const QDate d(2025, 3, 12);
        Venta a = sale(local(d, 9, 0), 10.0, 40.0);
        a.pagoEfectivoDolar = 10.0;
        Venta b = sale(local(d, 10, 0), 5.0, 36.5);
        b.pagoMobileBs = 182.5;
        Venta fiado = sale(local(d, 11, 0), 2.0, 50.0);
        fiado.esFiado = true;
        fiado.pagoEfectivoDolar = 1.0;  // a later instalment
        const Kpis k = kpis({a, b, fiado});
        // The dollar total is 10 + 5 + 2 = 17. The credit sale counts like the others.
        QCOMPARE(k.totalUsd, 17.0);
        // Each sale converts at its own rate: 10 × 40 = 400, 5 × 36.5 = 182.5 and 2 × 50 = 100,
        // which make Bs. 682.50.
        QCOMPARE(k.totalBs, 400.0 + 182.5 + 100.0);
        // Cash is 10 from the first sale plus the 1 paid on the credit sale, which makes 11.
        QCOMPARE(k.efectivoUsd, 11.0);
        QCOMPARE(k.pagoMovilBs, 182.5);
        QCOMPARE(k.facturas, qint64(3));
        const auto texts = kpiTexts(k);
        // The first figure shows the bolivar total and, as its detail, the dollar reference.
        QCOMPARE(texts[0].value, QStringLiteral("Bs. 682.50"));
        QCOMPARE(texts[0].detail, QStringLiteral("Ref. $17.00"));
        QCOMPARE(texts[1].value, QStringLiteral("$11.00"));
        QCOMPARE(texts[3].value, QStringLiteral("3"));
        const auto none = kpiTexts(kpis({}));
        // With no sales every text shows zero in its currency, and the invoice count shows "0".
        QCOMPARE(none[0].value + none[0].detail + none[1].value + none[2].value + none[3].value,
                 QStringLiteral("Bs. 0.00Ref. $0.00$0.00Bs. 0.000"));
    }

    void rows_data()
    {
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("buyer");
        QTest::addColumn<qint64>("nro");
        QTest::addColumn<QStringList>("expected");  // badge, buyer, detail, bs, usd
        QTest::newRow("synced, numbered") << true << "María" << qint64(12)
                                          << QStringList{"Sinc", "María", "7/3/2025 14:05 • FACT. N° 00000012", "Bs. 365.00", "$10.00"};
        QTest::newRow("pending, no buyer, no number") << false << QString() << qint64(-1)
                                                      << QStringList{"Pend", "CONSUMIDOR FINAL", "7/3/2025 14:05 • Venta Sin Factura", "Bs. 365.00", "$10.00"};
    }
    void rows()
    {
        QFETCH(bool, synced);
        QFETCH(QString, buyer);
        QFETCH(qint64, nro);
        QFETCH(QStringList, expected);
        Venta v = withItems(QString());
        v.sincronizado = synced;
        // A null buyer and a number of -1 leave those optional fields unset, so the defaults are
        // tested.
        if (!buyer.isNull())
            v.buyerName = buyer;
        if (nro >= 0)
            v.nroFactura = nro;
        const SaleRow r = saleRow(v);
        QCOMPARE(r.synced, synced);
        QCOMPARE((QStringList{r.badge, r.buyer, r.detail, r.totalBs, r.totalUsd}), expected);
    }

    // The strict item reader: one fault anywhere empties the list; it never throws.
    void items_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QString() << "";
        QTest::newRow("empty text") << "" << "";
        // The subtotal is the price times the quantity: 2 × 1.2369863 = 2.4739726, shown as
        // 2.47397. A missing codigoBarras is accepted.
        QTest::newRow("two lines") << R"([{"nombre":"Harina","codigoBarras":"1","precioDolar":1.2369863,"cantidad":2},{"nombre":"Café","precioDolar":3,"cantidad":1}])"
                                   << "Harina|2|1.23699|2.47397;Café|1|3|3";
        // A missing or null name reads as "Producto Desconocido", a missing quantity as 1 and a
        // missing price as 0.
        QTest::newRow("missing keys") << R"([{}])" << "Producto Desconocido|1|0|0";
        QTest::newRow("null fields") << R"([{"nombre":null,"cantidad":null,"precioDolar":null}])" << "Producto Desconocido|1|0|0";
        QTest::newRow("2 is whole") << R"([{"nombre":"A","cantidad":2,"precioDolar":0.5}])" << "A|2|0.5|1";
        // The quantity must be written as an integer literal, so "2.0" is refused even though its
        // value is whole.
        QTest::newRow("2.0 is not") << R"([{"nombre":"A","cantidad":2.0,"precioDolar":0.5}])" << "";
        QTest::newRow("2.5") << R"([{"nombre":"A","cantidad":2.5}])" << "";
        QTest::newRow("quantity as text") << R"([{"nombre":"A","cantidad":"2"}])" << "";
        QTest::newRow("price as text") << R"([{"nombre":"A","precioDolar":"1.5"}])" << "";
        QTest::newRow("name as number") << R"([{"nombre":7}])" << "";
        // 2147483648 is 2^31, one more than the largest int, so it is refused.
        QTest::newRow("quantity past int") << R"([{"cantidad":2147483648}])" << "";
        QTest::newRow("quantity past 64 bits") << R"([{"cantidad":99999999999999999999}])" << "";
        // A negative quantity is accepted, and its subtotal comes out negative: -1 × 2 = -2.
        QTest::newRow("negative quantity") << R"([{"cantidad":-1,"precioDolar":2}])" << "Producto Desconocido|-1|2|-2";
        // 1e999 overflows a double, so the price is refused.
        QTest::newRow("price too large") << R"([{"precioDolar":1e999}])" << "";
        QTest::newRow("one bad entry spoils all") << R"([{"nombre":"A"},{"nombre":"B","cantidad":1.0}])" << "";
        QTest::newRow("array of non-objects") << R"([1,"x",null])" << "";
        QTest::newRow("object at top") << R"({"nombre":"A"})" << "";
        QTest::newRow("invalid JSON") << R"([{"nombre":"A",)" << "";
        QTest::newRow("lone surrogate") << R"([{"nombre":"\ud800"}])" << "";
        QTest::newRow("markup stays text") << R"([{"nombre":"<b>x</b>"}])" << "<b>x</b>|1|0|0";
        // 100000 nested brackets must give an empty list rather than a crash.
        QTest::newRow("deep nesting") << QString(100000, QLatin1Char('[')) << "";
    }
    void items()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        Venta v = withItems(json);
        // For the "absent" row itemsJson is cleared. An unset value is thus tested apart from an
        // empty string.
        if (json.isNull())
            v.itemsJson.reset();
        QCOMPARE(itemsText(parseVentaItems(v)), expected);
    }

    // The audit of the $10 at 36.5 sale: the fixed 16 % whatever the VAT setting.
    void auditOfASale()
    {
        Venta v = withItems(R"([{"nombre":"Harina","codigoBarras":"1","precioDolar":1.2369863,"cantidad":2}])");
        v.nroFactura = 12;
        v.pagoEfectivoDolar = 10;
        v.vueltoBs = 0;
        // The total is 365 with 16 % VAT included. The base is 365 / 1.16 = 314.655…, shown as
        // 314.66, and the VAT is 365 - 314.66 = 50.34.
        const Audit a = audit(v);
        QStringList details;
        for (const AuditRow& r : a.details)
            details << r.label + QLatin1Char(' ') + r.value;
        // The control number is "00-" plus the 8-digit invoice number. The date uses the ISO form,
        // and the rate shows four decimals.
        QCOMPARE(details, (QStringList{"N° Factura: 00000012", "N° Control: 00-00000012", "Cliente: CONSUMIDOR FINAL",
                                       "RIF / C.I.: Venta Sin Identificación", "Fecha: 2025-03-07 14:05:09", "Tasa BCV: Bs. 36.5000"}));
        QCOMPARE(a.items.size(), size_t(1));
        // The unit price in Bs is 1.2369863 × 36.5 = 45.149…, shown as 45.15. The line total is
        // 2.4739726 × 36.5 = 90.299…, shown as 90.30.
        QCOMPARE(a.items[0].text, QStringLiteral("Harina x2 (Bs. 45.15)"));
        QCOMPARE(a.items[0].total, QStringLiteral("Bs. 90.30"));
        QCOMPARE(a.taxes[0].label + a.taxes[0].value, QStringLiteral("Base Imponible (BI 16.00%):Bs. 314.66"));
        QCOMPARE(a.taxes[1].label + a.taxes[1].value, QStringLiteral("IVA G (16.00%):Bs. 50.34"));
        QCOMPARE(a.total.value, QStringLiteral("Bs. 365.00"));
        QCOMPARE(a.totalUsd.value, QStringLiteral("$10.00"));
        // The three payment values appear in order: dollar cash, then the two bolivar fields, both
        // zero here.
        QCOMPARE(a.payments[0].value + a.payments[1].value + a.payments[2].value, QStringLiteral("$10.00Bs. 0.00Bs. 0.00"));
        const TaxSplit t = taxSplit(v);
        // The split must add back up to its total.
        QCOMPARE(t.base + t.iva, t.total);
    }

    void auditWithoutNumberOrBuyer()
    {
        // The quantity 2.0 makes the strict reader refuse the items, so the audit has no item
        // lines.
        Venta v = withItems(R"([{"cantidad":2.0}])");
        const Audit a = audit(v);
        // Without an invoice number, both the invoice and control numbers show "N/A".
        QCOMPARE(a.details[0].value, QStringLiteral("N/A"));
        QCOMPARE(a.details[1].value, QStringLiteral("N/A"));
        QVERIFY(a.items.empty());
        const Reprint r = reprintOf(v);
        // A reprint of a sale without number uses invoice 1, padded to 8 digits in the notice.
        QCOMPARE(r.nroFactura, 1);
        QCOMPARE(r.notice, QStringLiteral("Generando ticket de Factura N° 00000001..."));
        QCOMPARE(r.buyerName, QStringLiteral("CONSUMIDOR FINAL"));
        QCOMPARE(r.buyerRif, QStringLiteral("Venta Sin Identificación"));
        QVERIFY(r.items.empty());
        // Once a number and buyer are set, the reprint uses them in place of the defaults.
        v.nroFactura = 4200;
        v.buyerName = QStringLiteral("Ana");
        v.buyerRif = QStringLiteral("V-1");
        const Reprint named = reprintOf(v);
        QCOMPARE(named.nroFactura, 4200);
        QCOMPARE(named.notice, QStringLiteral("Generando ticket de Factura N° 00004200..."));
        QCOMPARE(named.buyerName + named.buyerRif, QStringLiteral("AnaV-1"));
    }

    // The day's summary: totals, and the smallest and largest invoice numbers the numbered sales carry.
    void closingSummary_data()
    {
        // -1 stands for a sale without invoice number.
        QTest::addColumn<QList<qint64>>("numbers");  // -1: a sale without number
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        // With no numbered sales, both the first and last invoice numbers are 0.
        QTest::newRow("no sales") << QList<qint64>{} << qint64(0) << qint64(0);
        QTest::newRow("none numbered") << QList<qint64>{-1, -1} << qint64(0) << qint64(0);
        // The first and last numbers are the smallest and largest present, whatever the order; the
        // unnumbered sale is skipped.
        QTest::newRow("gaps, any order") << QList<qint64>{14, 9, -1, 30, 11} << qint64(9) << qint64(30);
        QTest::newRow("one") << QList<qint64>{7} << qint64(7) << qint64(7);
        QTest::newRow("millions") << QList<qint64>{1000004, 1000000, 1000002} << qint64(1000000) << qint64(1000004);
    }
    void closingSummary()
    {
        QFETCH(QList<qint64>, numbers);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const QDate d(2025, 3, 12);
        std::vector<Venta> ventas;
        int i = 0;
        for (const qint64 n : numbers) {
            // Sales are placed at 08:00 plus one minute each, so every one is inside the day and
            // has its own id.
            Venta v = sale(local(d, 8, i++), 2.5, 40);
            v.pagoEfectivoDolar = 3.0;
            v.pagoMobileBs = 10.0;
            v.vueltoBs = 20.0;
            if (n >= 0)
                v.nroFactura = n;
            ventas.push_back(v);
        }
        // Yesterday's sale has number 1 and a large total. If it were counted, the first number
        // would be 1 and every total would change.
        Venta yesterday = sale(local(d.addDays(-1), 23, 59, 59), 100.0);
        yesterday.nroFactura = 1;
        ventas.push_back(yesterday);
        const Closing::Summary s = Closing::summarize(ventas, local(d, 22, 30));
        QCOMPARE(s.facturaInicial, first);
        QCOMPARE(s.facturaFinal, last);
        QCOMPARE(s.ventas, qint64(numbers.size()));
        QCOMPARE(s.totalUsd, 2.5 * numbers.size());
        QCOMPARE(s.efectivoUsd, 3.0 * numbers.size());
        QCOMPARE(s.pagoMovilBs, 10.0 * numbers.size());
        QCOMPARE(s.vueltoBs, 20.0 * numbers.size());
        const auto rows = Closing::summaryRows(s);
        // The summary row shows both numbers padded to 8 digits with zeros.
        QCOMPARE(rows[1].value, QStringLiteral("N° %1 - N° %2").arg(first, 8, 10, QLatin1Char('0')).arg(last, 8, 10, QLatin1Char('0')));
        // The heading's date comes from the "now" passed to summarize, without leading zeros.
        QCOMPARE(Closing::summaryHeading(s), QStringLiteral("Resumen de hoy (12/3/2025):"));
    }

    // Counted minus expected, rounded to cents before its sign is chosen.
    void differences_data()
    {
        QTest::addColumn<double>("counted");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("usd");
        QTest::addColumn<QString>("bs");
        QTest::addColumn<int>("sign");
        using S = Closing::Difference::Sign;
        QTest::newRow("exact") << 20.0 << 20.0 << "+$0.00" << "+Bs. 0.00" << int(S::Zero);
        // 0.1 + 0.2 is 0.30000000000000004, and the difference rounds to 0.00, so the sign is Zero
        // and the text starts with "+".
        QTest::newRow("0.3 against 0.1 + 0.2") << 0.3 << (0.1 + 0.2) << "+$0.00" << "+Bs. 0.00" << int(S::Zero);
        QTest::newRow("0.1 + 0.2 against 0.3") << (0.1 + 0.2) << 0.3 << "+$0.00" << "+Bs. 0.00" << int(S::Zero);
        QTest::newRow("five over") << 25.0 << 20.0 << "+$5.00" << "+Bs. 5.00" << int(S::Positive);
        // A negative difference puts its minus sign after the currency symbol, while zero and
        // positive differences begin with "+".
        QTest::newRow("five short") << 15.0 << 20.0 << "$-5.00" << "Bs. -5.00" << int(S::Negative);
        QTest::newRow("3.25 short") << 0.0 << 3.25 << "$-3.25" << "Bs. -3.25" << int(S::Negative);
        // A difference of -0.005 rounds away from zero to -0.01, which makes it Negative.
        QTest::newRow("half a cent short rounds away") << 0.0 << 0.005 << "$-0.01" << "Bs. -0.01" << int(S::Negative);
        // A difference of -0.004 rounds to 0.00 and counts as Zero.
        QTest::newRow("under half a cent short") << 0.0 << 0.004 << "+$0.00" << "+Bs. 0.00" << int(S::Zero);
        QTest::newRow("120 short") << 0.0 << 120.0 << "$-120.00" << "Bs. -120.00" << int(S::Negative);
    }
    void differences()
    {
        QFETCH(double, counted);
        QFETCH(double, expected);
        QFETCH(QString, usd);
        QFETCH(QString, bs);
        QFETCH(int, sign);
        const Closing::Difference u = Closing::usdDifference(counted, expected);
        const Closing::Difference b = Closing::bsDifference(counted, expected);
        QCOMPARE(u.text, usd);
        QCOMPARE(b.text, bs);
        QCOMPARE(int(u.sign), sign);
        QCOMPARE(int(b.sign), sign);
        // The value may carry a sign bit only when it is really below zero, so a zero difference
        // must be +0.0 and not -0.0.
        QVERIFY(!std::signbit(u.value) || u.value < 0);
    }

    // The stored record: fields read as amounts (a decimal comma counts as 0), remarks trimmed.
    void record_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<double>("realCash");
        QTest::addColumn<double>("realMobile");
        QTest::addColumn<QString>("stored");
        // The remarks are stored trimmed of blanks and line breaks at both ends.
        QTest::newRow("amounts and remarks") << "12.50" << "400" << "  faltó sencillo \n" << 12.5 << 400.0 << "faltó sencillo";
        // Both "12,50" and an empty field read as 0.
        QTest::newRow("decimal comma counts as 0") << "12,50" << "" << "" << 0.0 << 0.0 << "";
        // "1e3" also reads as 0, so exponent notation is not taken as a number. Remarks of blanks
        // only are stored as an empty string that is still present.
        QTest::newRow("blanks only") << "abc" << "1e3" << "   \n\t" << 0.0 << 0.0 << "";
    }
    void record()
    {
        QFETCH(QString, cash);
        QFETCH(QString, mobile);
        QFETCH(QString, remarks);
        QFETCH(double, realCash);
        QFETCH(double, realMobile);
        QFETCH(QString, stored);
        const QDate d(2025, 3, 12);
        Venta v = sale(local(d, 9, 0), 30.0);
        v.pagoEfectivoDolar = 20.0;
        v.pagoMobileBs = 400.0;
        v.vueltoBs = 15.0;
        v.nroFactura = 5;
        // The record is built from a summary of a single sale, so the totals and invoice range
        // below come from that sale.
        const Closing::Summary s = Closing::summarize({v}, local(d, 20, 0));
        const CierreCaja c = Closing::makeCierre(s, cash, mobile, remarks, local(d, 21, 4));
        QCOMPARE(c.fechaCierre, local(d, 21, 4));
        QCOMPARE(c.facturaInicial, qint64(5));
        QCOMPARE(c.facturaFinal, qint64(5));
        QCOMPARE(c.totalVendidoUsd, 30.0);
        QCOMPARE(c.esperadoEfectivoUsd, 20.0);
        QCOMPARE(c.esperadoPagoMovilBs, 400.0);
        QCOMPARE(c.totalVueltoBs, 15.0);
        QCOMPARE(c.realEfectivoUsd, realCash);
        QCOMPARE(c.realPagoMovilBs, realMobile);
        // Only the sum of these four fields is checked, and it must be zero.
        QCOMPARE(c.fondoEfectivoUsd + c.fondoEfectivoBs + c.esperadoEfectivoBs + c.realEfectivoBs, 0.0);
        QVERIFY(c.observaciones);
        QCOMPARE(*c.observaciones, stored);
        // makeCierre does not set a store id.
        QVERIFY(!c.storeId);
    }

    // A count that is not empty and not a number is refused, naming its field; empty counts as 0.
    void refusedCount_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("refused");  // the field named; empty: stored
        QTest::newRow("numbers") << "12.50" << "63683.98" << "";
        QTest::newRow("both empty") << "" << "" << "";
        // Counts made only of blanks count as empty, and empty counts are accepted.
        QTest::newRow("blanks") << "  " << "\t" << "";
        // Blanks around a valid number are accepted.
        QTest::newRow("number with blanks") << " 150 " << "0.00" << "";
        QTest::newRow("cash with a decimal comma") << "12,50" << "0" << "Efectivo USD Físico";
        // Two decimal points make the text not a number, so it is refused.
        QTest::newRow("zeros joined to the typing") << "0" << "0.0063683.98" << "Pago Móvil Bs Real";
        QTest::newRow("letters") << "1" << "abc" << "Pago Móvil Bs Real";
        // Exponent notation is refused here, even though the record reads it as 0.
        QTest::newRow("exponent") << "1e3" << "0" << "Efectivo USD Físico";
        // When both counts are wrong, cash is checked first and is the one named.
        QTest::newRow("both wrong: cash first") << "x" << "y" << "Efectivo USD Físico";
    }
    void refusedCount()
    {
        QFETCH(QString, cash);
        QFETCH(QString, mobile);
        QFETCH(QString, refused);
        const std::optional<Closing::RefusedCount> r = Closing::refusedCount(cash, mobile);
        QCOMPARE(r.has_value(), !refused.isEmpty());
        if (!r)
            return;
        QCOMPARE(r->field, refused == QStringLiteral("Pago Móvil Bs Real") ? Closing::RefusedCount::Field::Mobile
                                                                           : Closing::RefusedCount::Field::Cash);
        // The message quotes the field's label and asks for a point as the decimal separator.
        QCOMPARE(r->message, QLatin1Char('"') + refused +
                                 QStringLiteral("\" no es un número válido. Escriba el monto con punto decimal (ej. 1250.50)."));
    }

    // The review panel's lines by the record's funds, change and remarks.
    void review_data()
    {
        QTest::addColumn<double>("fondoUsd");
        QTest::addColumn<double>("vuelto");
        QTest::addColumn<double>("realBs");
        QTest::addColumn<QString>("remarks");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("made by the dialog, change given")
            << 0.0 << 15.0 << 0.0 << ""
            << QStringList{"FONDOS Y VUELTOS DE CAJA:", "Vuelto en Bs. Entregado: Bs. 15.00", "Esperado en Caja: $20.00",
                           "Diferencia Efectivo: $-2.50", "Diferencia Banco: +Bs. 0.00", "Factura Inicial: 00000001", "Factura Final: 00000005"}
            << QStringList{"Fondo Inicial USD:", "Fondo Inicial Bs:", "CONCILIACIÓN EN EFECTIVO (BS):", "OBSERVACIONES:", "Esperado (Fondo + Recibido):"};
        // Without change or funds, the whole funds section is left out.
        QTest::newRow("no change, no funds") << 0.0 << 0.0 << 0.0 << "" << QStringList{"Esperado en Caja: $20.00"}
                                             << QStringList{"FONDOS Y VUELTOS DE CAJA:", "Vuelto en Bs. Entregado:"};
        // A non-zero fund adds the fund line and switches the expected label to "Esperado (Fondo +
        // Recibido)". Non-empty remarks add their own heading and a line holding only the remark.
        QTest::newRow("stored fund of 20") << 20.0 << 0.0 << 0.0 << "ok"
                                           << QStringList{"FONDOS Y VUELTOS DE CAJA:", "Fondo Inicial USD: $20.00", "Esperado (Fondo + Recibido): $20.00",
                                                          "OBSERVACIONES:", " ok"}
                                           << QStringList{"Vuelto en Bs. Entregado:", "Esperado en Caja:"};
        // Counted bolivar cash adds the Bs section. Against an expected 0, its difference is +Bs.
        // 40.00.
        QTest::newRow("bolivar cash counted") << 0.0 << 0.0 << 40.0 << ""
                                              << QStringList{"CONCILIACIÓN EN EFECTIVO (BS):", "Contado Real: Bs. 40.00", "Diferencia Bs Caja: +Bs. 40.00"}
                                              << QStringList{};
    }
    void review()
    {
        QFETCH(double, fondoUsd);
        QFETCH(double, vuelto);
        QFETCH(double, realBs);
        QFETCH(QString, remarks);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        CierreCaja c;
        c.storeId = 3;
        c.fechaCierre = local(QDate(2026, 3, 5), 21, 4);
        c.facturaInicial = 1;
        c.facturaFinal = 5;
        c.totalVendidoUsd = 30;
        c.esperadoEfectivoUsd = 20;
        c.realEfectivoUsd = 17.5;
        c.esperadoPagoMovilBs = 400;
        c.realPagoMovilBs = 400;
        c.fondoEfectivoUsd = fondoUsd;
        c.totalVueltoBs = vuelto;
        c.realEfectivoBs = realBs;
        c.observaciones = remarks;
        QStringList lines;
        for (const Closing::ReviewLine& l : Closing::review(c))
            lines << (l.value.isEmpty() ? l.label : l.label + QLatin1Char(' ') + l.value);
        for (const QString& p : present)
            QVERIFY2(lines.contains(p), qPrintable(p + QStringLiteral("\n") + lines.join(QLatin1Char('\n'))));
        // Absent lines are matched as prefixes, so a label is caught whatever value follows it.
        for (const QString& a : absent)
            for (const QString& l : lines)
                QVERIFY2(!l.startsWith(a), qPrintable(a));
        // The first line is always the closing date, without leading zeros.
        QCOMPARE(lines.first(), QStringLiteral("Fecha Cierre: 5/3/2026 21:04"));
        const Closing::ClosingRow row = Closing::closingRow(c);
        QCOMPARE(row.title, QStringLiteral("Cierre del 5/3/2026 21:04"));
        // The closings list shows invoice numbers without the 8-digit padding used in the summary.
        QCOMPARE(row.facturas, QStringLiteral("Facturas: N° 1 - N° 5"));
        QCOMPARE(row.total, QStringLiteral("$30.00"));
        QCOMPARE(Closing::reprintNotice(c), QStringLiteral("Reimprimiendo Cierre Z del 5/3/2026..."));
    }
};

QTEST_GUILESS_MAIN(ReportsRulesTest)
#include "reports_rules_test.moc"
