/*
 * Tests the credit-sale debt model. buildProfiles groups sales into per-client profiles with debt,
 * settled totals and a summary. checkAbono validates a typed payment against a profile's debt, and
 * distributeAbono spreads an accepted amount over the pending sales. Other tests cover profile
 * filtering, date, item and invoice text, and settle. Sales are built from compact strings by the
 * helpers below, and the time zone is fixed for the whole run so local dates format the same
 * everywhere.
 */
#include "core/clock.h"
#include "core/money.h"
#include "screens/fiados/fiados_model.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace Fiados;
using Outcome = AbonoCheck::Outcome;
// Registers Outcome with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Outcome)

namespace {

// Fixed time passed to distributeAbono and settle; every settled sale must carry exactly this
// value as fechaSaldo.
const Timestamp kNow(1772704023123456);

// "A@3:10/4/0/36": id A, sold on day 3, total 10, cash paid 4, bolivares 0, rate 36.
Venta saleOf(const QString& text)
{
    const QStringList idAndRest = text.split(QLatin1Char(':'));
    const QStringList head = idAndRest[0].split(QLatin1Char('@'));
    const QStringList n = idAndRest[1].split(QLatin1Char('/'));
    Venta v;
    v.id = head[0];
    v.esFiado = true;
    // Every sale gets the same buyer, so a list from salesOf forms one profile, as abono()
    // asserts.
    v.buyerName = QStringLiteral("Ana");
    v.buyerPhone = QStringLiteral("0412");
    // Days count from 1 March 2025 at 09:00 local time, so a lower day number is the older sale.
    // An omitted day is 0.
    v.fechaVenta = Timestamp::fromLocal(QDate(2025, 3, 1).addDays(head.value(1, QStringLiteral("0")).toInt()), 9, 0, 0);
    v.totalDolar = n[0].toDouble();
    v.pagoEfectivoDolar = n.value(1, QStringLiteral("0")).toDouble();
    v.pagoMobileBs = n.value(2, QStringLiteral("0")).toDouble();
    // The text nan gives a NaN rate. A missing rate becomes 36, and missing amounts become 0.
    v.tasaBcvUsada = n.value(3, QStringLiteral("36")) == QLatin1String("nan") ? std::numeric_limits<double>::quiet_NaN()
                                                                                : n.value(3, QStringLiteral("36")).toDouble();
    v.sincronizado = true;
    return v;
}

std::vector<Venta> salesOf(const QString& list)
{
    std::vector<Venta> out;
    for (const QString& s : list.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(saleOf(s));
    return out;
}

// "nombre|telefono|phone?|name?|total|settled": optional fields "-" when absent.
Venta buyerSale(const QString& text)
{
    const QStringList f = text.split(QLatin1Char('|'));
    Venta v;
    v.esFiado = true;
    // The first field fills buyerPhone and the second fills buyerName. A - leaves the field unset,
    // but blanks are stored as given, which the grouping rows rely on.
    if (f[0] != QLatin1String("-"))
        v.buyerPhone = f[0];
    if (f[1] != QLatin1String("-"))
        v.buyerName = f[1];
    v.totalDolar = f[2].toDouble();
    v.pagoEfectivoDolar = f.value(3, QStringLiteral("0")).toDouble();
    v.fiadoSaldado = f.value(4) == QLatin1String("settled");
    // A fixed rate and no bolivar payment, so what is owed is the total minus the cash paid.
    v.tasaBcvUsada = 36;
    return v;
}

QString describe(const ClientDebtProfile& p)
{
    // One line per profile, with amounts shown through formatMoney as two decimals.
    return QStringLiteral("[%1] %2 n=%3 deuda=%4 saldado=%5")
        .arg(p.nombre, p.telefono)
        .arg(p.ventasPendientes.size())
        .arg(formatMoney(p.deudaUsd), formatMoney(p.saldadoUsd));
}

ClientDebtProfile profile(const QString& nombre, const QString& telefono, double deuda, double saldado)
{
    // Sets only the fields the filters read, with no sales behind them.
    ClientDebtProfile p;
    p.nombre = nombre;
    p.telefono = telefono;
    p.deudaUsd = deuda;
    p.saldadoUsd = saldado;
    return p;
}

}  // namespace

class FiadosModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fixes the zone so that fromLocal and formatFecha give the same text on any machine;
    // cleanupTestCase undoes it.
    void initTestCase() { Clock::setTimeZoneForTest(QTimeZone("America/Caracas")); }
    void cleanupTestCase() { Clock::resetForTest(); }

    // ---- Paying: the check of the amount, then its distribution ----

    void abono_data()
    {
        QTest::addColumn<QString>("sales");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<Outcome>("check");
        QTest::addColumn<QString>("changed");  // id:pagoEfectivoDolar:S(ettled)|P(artial), oldest first
        QTest::addColumn<double>("leftOver");

        QTest::newRow("12 against 8 owed") << "A:8" << "12" << Outcome::ExceedsDebt << "" << 0.0;
        QTest::newRow("12 against 10 owed") << "A:10" << "12" << Outcome::ExceedsDebt << "" << 0.0;
        QTest::newRow("12 against 12 owed") << "A:12" << "12" << Outcome::Ok << "A:12.00:S" << 0.0;
        QTest::newRow("12 against 20 owed") << "A:20" << "12" << Outcome::Ok << "A:12.00:P" << 0.0;
        // The changed column holds each sale's cash after the payment, not the part taken. A takes
        // 10 and is settled, and B takes the remaining 2.
        QTest::newRow("12 against 10 and 5") << "A@1:10 B@2:5" << "12" << Outcome::Ok << "A:10.00:S B:2.00:P" << 0.0;
        QTest::newRow("oldest first, whatever the order") << "B@2:5 A@1:10" << "12" << Outcome::Ok << "A:10.00:S B:2.00:P" << 0.0;
        QTest::newRow("partial reaches one sale") << "A@1:10 B@2:5" << "3" << Outcome::Ok << "A:3.00:P" << 0.0;
        QTest::newRow("partial with cents") << "A@1:10 B@2:5" << "10.25" << Outcome::Ok << "A:10.00:S B:0.25:P" << 0.0;
        // A owes 10 - 4 = 6 and B owes 5, 11 in all. 6 settles A, whose cash becomes 10, and the
        // other 2 go to B.
        QTest::newRow("8 against 10 with 4 paid, and 5") << "A@1:10/4 B@2:5" << "8" << Outcome::Ok << "A:10.00:S B:2.00:P" << 0.0;
        QTest::newRow("10 against 10 with 4 paid, and 5") << "A@1:10/4 B@2:5" << "10" << Outcome::Ok << "A:10.00:S B:4.00:P" << 0.0;
        QTest::newRow("exactly everything") << "A@1:10 B@2:5" << "15" << Outcome::Ok << "A:10.00:S B:5.00:S" << 0.0;
        // Up to half a cent over the debt is accepted. 15.004 settles both sales and returns 0.004
        // as leftOver, while 15.006 is refused.
        QTest::newRow("within half a cent over") << "A@1:10 B@2:5" << "15.004" << Outcome::Ok << "A:10.00:S B:5.00:S" << 0.004;
        QTest::newRow("more than half a cent over") << "A@1:10 B@2:5" << "15.006" << Outcome::ExceedsDebt << "" << 0.0;
        QTest::newRow("overpayment after partial payments") << "A@1:10/4 B@2:5" << "11.5" << Outcome::ExceedsDebt << "" << 0.0;
        // 9.996 against 10 settles the sale although 0.004 is missing.
        QTest::newRow("half a cent short settles") << "A@1:10" << "9.996" << Outcome::Ok << "A:10.00:S" << 0.0;
        // 200 bolivares at rate 40 count as 5 dollars paid, so 5 is owed: a payment of 5 settles,
        // and 5.01 is refused.
        QTest::newRow("bolivar part counts at its rate") << "A:10/0/200/40" << "5" << Outcome::Ok << "A:5.00:S" << 0.0;
        QTest::newRow("bolivar part above 5 refused") << "A:10/0/200/40" << "5.01" << Outcome::ExceedsDebt << "" << 0.0;
        // With a NaN rate the 100 bolivares count for nothing, so 10 - 2 = 8 is owed and 8
        // settles. Rate 0 works the same, so paying 7 leaves cash at 9 and the sale partial.
        QTest::newRow("NaN rate: bolivar part ignored") << "A:10/2/100/nan" << "8" << Outcome::Ok << "A:10.00:S" << 0.0;
        QTest::newRow("rate 0: bolivar part ignored") << "A:10/2/100/0" << "7" << Outcome::Ok << "A:9.00:P" << 0.0;
        // Cash of 12 against a total of 10 leaves a debt of 0, so even 1 exceeds it.
        QTest::newRow("paid above the total owes nothing") << "A:10/12" << "1" << Outcome::ExceedsDebt << "" << 0.0;
        // The amount must be a plain positive decimal with a point. Zero, negatives, empty text,
        // words, commas, exponents and nan or inf text are Invalid, while surrounding blanks are
        // trimmed.
        QTest::newRow("zero") << "A:10" << "0" << Outcome::Invalid << "" << 0.0;
        QTest::newRow("negative") << "A:10" << "-3" << Outcome::Invalid << "" << 0.0;
        QTest::newRow("empty") << "A:10" << "" << Outcome::Invalid << "" << 0.0;
        QTest::newRow("not a number") << "A:10" << "diez" << Outcome::Invalid << "" << 0.0;
        QTest::newRow("decimal comma") << "A:10" << "2,5" << Outcome::Invalid << "" << 0.0;
        QTest::newRow("exponent") << "A:10" << "1e1" << Outcome::Invalid << "" << 0.0;
        QTest::newRow("nan text") << "A:10" << "nan" << Outcome::Invalid << "" << 0.0;
        QTest::newRow("inf text") << "A:10" << "inf" << Outcome::Invalid << "" << 0.0;
        QTest::newRow("blanks around") << "A:10" << " 4 " << Outcome::Ok << "A:4.00:P" << 0.0;
    }
    void abono()
    {
        QFETCH(QString, sales);
        QFETCH(QString, amount);
        QFETCH(Outcome, check);
        QFETCH(QString, changed);
        QFETCH(double, leftOver);

        const FiadosSummary summary = buildProfiles(salesOf(sales));
        QCOMPARE(int(summary.profiles.size()), 1);
        const ClientDebtProfile& p = summary.profiles.front();
        const AbonoCheck checked = checkAbono(amount, p.deudaUsd);
        QCOMPARE(checked.outcome, check);
        // A refused amount has no plan to check.
        if (check != Outcome::Ok)
            return;

        const AbonoPlan plan = distributeAbono(p.ventasPendientes, checked.amount, kNow);
        QStringList got;
        for (const Venta& v : plan.changed) {
            got << v.id + QLatin1Char(':') + formatMoney(v.pagoEfectivoDolar) + QLatin1Char(':') +
                       (v.fiadoSaldado ? QLatin1Char('S') : QLatin1Char('P'));
            // Every changed sale must be marked unsynced and hold a finite cash amount. It carries
            // a settle date exactly when it is settled.
            QVERIFY(!v.sincronizado);
            QVERIFY(std::isfinite(v.pagoEfectivoDolar));
            QCOMPARE(v.fechaSaldo.has_value(), v.fiadoSaldado);
            if (v.fechaSaldo)
                QCOMPARE(*v.fechaSaldo, kNow);
        }
        QCOMPARE(got.join(QLatin1Char(' ')), changed);
        QVERIFY2(std::abs(plan.leftOver - leftOver) < 1e-9, qPrintable(QString::number(plan.leftOver)));

        // What the sales record as paid rises by exactly the amount taken.
        double before = 0, after = 0;
        for (const Venta& v : p.ventasPendientes)
            for (const Venta& c : plan.changed)
                if (c.id == v.id) {
                    before += v.pagoEfectivoDolar;
                    after += c.pagoEfectivoDolar;
                }
        // The cash gained must equal the amount minus leftOver. With 15.004 against 15 owed, 15 is
        // taken and 0.004 is left.
        QVERIFY(std::abs((after - before) - (checked.amount - plan.leftOver)) < 1e-9);
    }

    // ---- Grouping ----

    void grouping_data()
    {
        QTest::addColumn<QStringList>("sales");     // phone|name|total|paid|settled
        QTest::addColumn<QStringList>("profiles");  // describe(), largest debt first
        // Phones are grouped after trimming and shown trimmed. The profile keeps the name of the
        // first sale in the list, María rather than María P.
        QTest::newRow("a phone with blanks and without") << QStringList{"0412 555|María|10", " 0412 555 |María P.|5"}
                                                         << QStringList{"[María] 0412 555 n=2 deuda=15.00 saldado=0.00"};
        // Without a phone the key is the trimmed name, so Ana and Ana with a blank join. The shown
        // name keeps the first sale's trailing blank, and a missing phone shows as Sin teléfono.
        QTest::newRow("Ana and Ana with a blank") << QStringList{"-|Ana |4", "-|Ana|6"}
                                                  << QStringList{"[Ana ] Sin teléfono n=2 deuda=10.00 saldado=0.00"};
        // A phone made of blanks counts as no phone.
        QTest::newRow("blank phone falls back to the name") << QStringList{"  |Ana|4", "-|Ana|1"}
                                                            << QStringList{"[Ana] Sin teléfono n=2 deuda=5.00 saldado=0.00"};
        // A sale without a name shows as Consumidor.
        QTest::newRow("neither phone nor name") << QStringList{"-|-|3"}
                                                << QStringList{"[Consumidor] Sin teléfono n=1 deuda=3.00 saldado=0.00"};
        // A name of blanks trims to the key name_, unlike a missing name, which gives name_Sin
        // Nombre, so the two stay apart.
        QTest::newRow("blank name is not a missing name")
            << QStringList{"-|   |3", "-|-|1"}
            << QStringList{"[   ] Sin teléfono n=1 deuda=3.00 saldado=0.00", "[Consumidor] Sin teléfono n=1 deuda=1.00 saldado=0.00"};
        // A phone key and a name key never meet, so the same name with and without a phone gives
        // two profiles.
        QTest::newRow("same name, one with a phone")
            << QStringList{"-|Luis|2", "0414|Luis|7"}
            << QStringList{"[Luis] 0414 n=1 deuda=7.00 saldado=0.00", "[Luis] Sin teléfono n=1 deuda=2.00 saldado=0.00"};
        // Settled sales add their totals, 10 + 2 = 12, to saldado and are counted neither in n nor
        // in the debt.
        QTest::newRow("settled sales count as recovered, not as debt")
            << QStringList{"0412|Ana|10|0|settled", "0412|Ana|5", "0412|Ana|2|0|settled"}
            << QStringList{"[Ana] 0412 n=1 deuda=5.00 saldado=12.00"};
        // Debt is the total minus the cash paid: (10 - 4) + (5 - 2) = 9.
        QTest::newRow("debt is what is still owed") << QStringList{"0412|Ana|10|4", "0412|Ana|5|2"}
                                                    << QStringList{"[Ana] 0412 n=2 deuda=9.00 saldado=0.00"};
        QTest::newRow("all settled") << QStringList{"0412|Ana|10|10|settled"} << QStringList{"[Ana] 0412 n=0 deuda=0.00 saldado=10.00"};
        // Profiles are sorted by debt, largest first.
        QTest::newRow("largest debt first")
            << QStringList{"1|Uno|1", "2|Dos|20", "3|Tres|3"}
            << QStringList{"[Dos] 2 n=1 deuda=20.00 saldado=0.00", "[Tres] 3 n=1 deuda=3.00 saldado=0.00", "[Uno] 1 n=1 deuda=1.00 saldado=0.00"};
    }
    void grouping()
    {
        QFETCH(QStringList, sales);
        QFETCH(QStringList, profiles);
        std::vector<Venta> ventas;
        for (const QString& s : sales)
            ventas.push_back(buyerSale(s));
        const FiadosSummary summary = buildProfiles(ventas);
        QStringList got;
        double deuda = 0, saldado = 0;
        int deudores = 0;
        for (const ClientDebtProfile& p : summary.profiles) {
            got << describe(p);
            deuda += p.deudaUsd;
            saldado += p.saldadoUsd;
            // A profile counts as a debtor only above half a cent, the same threshold the summary
            // must use.
            deudores += p.deudaUsd > 0.005 ? 1 : 0;
        }
        QCOMPARE(got, profiles);
        // The summary totals must equal the sums over the listed profiles.
        QCOMPARE(summary.totalDeudaUsd, deuda);
        QCOMPARE(summary.totalRecuperadoUsd, saldado);
        QCOMPARE(summary.clientesDeudores, deudores);
    }

    void groupingKey_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("key");
        QTest::newRow("phone trimmed") << " 0412 555 |Ana|1" << "0412 555";
        QTest::newRow("blank phone, name trimmed") << "   | Ana |1" << "name_Ana";
        QTest::newRow("no phone, no name") << "-|-|1" << "name_Sin Nombre";
        QTest::newRow("name of blanks") << "-|   |1" << "name_";
    }
    void groupingKey()
    {
        QFETCH(QString, sale);
        QFETCH(QString, key);
        QCOMPARE(Fiados::groupingKey(buyerSale(sale)), key);
    }

    // ---- Filters ----

    void filters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("shown");
        // The profiles: see filters().
        QTest::newRow("all keeps every profile") << "" << "all" << QStringList{"ANA PÉREZ", "Luis", "Casi", "Borde", "Saldado", "Vacío"};
        // Active means a debt above 0.005, so Luis at 0.006 qualifies and Casi at 0.004 does not.
        QTest::newRow("active: above half a cent") << "" << "active" << QStringList{"ANA PÉREZ", "Luis"};
        QTest::newRow("settled: at most half a cent and something settled") << "" << "settled" << QStringList{"Borde", "Saldado"};
        QTest::newRow("name in any case") << "ana" << "all" << QStringList{"ANA PÉREZ"};
        // The query is trimmed and lowercased and found inside the lowercased name.
        QTest::newRow("query trimmed and lowered") << "  PÉREZ " << "all" << QStringList{"ANA PÉREZ"};
        QTest::newRow("part of a phone") << "555" << "all" << QStringList{"ANA PÉREZ"};
        // The phone is matched as stored, without lowering, so the lowercased query misses Sin
        // teléfono.
        QTest::newRow("phone compared as it is") << "sin teléfono" << "all" << QStringList{};
        // Search and status combine: of the names that contain s, only Luis is active.
        QTest::newRow("search and status together") << "s" << "active" << QStringList{"Luis"};
    }
    void filters()
    {
        QFETCH(QString, query);
        QFETCH(QString, status);
        QFETCH(QStringList, shown);
        // Casi at 0.004 has nothing settled, so it is neither active nor settled. Borde at exactly
        // 0.005 with 1 settled counts as settled, and Vacío appears only under all.
        const std::vector<ClientDebtProfile> profiles = {
            profile("ANA PÉREZ", "0412-5551234", 20, 0), profile("Luis", "Sin teléfono", 0.006, 0),
            profile("Casi", "0414", 0.004, 0),           profile("Borde", "0416", 0.005, 1),
            profile("Saldado", "0424", 0, 9),            profile("Vacío", "0426", 0, 0),
        };
        const StatusFilter filter = status == QLatin1String("active")    ? StatusFilter::Active
                                    : status == QLatin1String("settled") ? StatusFilter::Settled
                                                                         : StatusFilter::All;
        // statusFilterValue must give back the text that the row's filter was chosen from.
        QCOMPARE(statusFilterValue(filter), status);
        QStringList got;
        // Indices come back in input order, as the expected lists show.
        for (size_t i : filterProfiles(profiles, query, filter))
            got << profiles[i].nombre;
        QCOMPARE(got, shown);
    }

    // ---- Dates, items, invoice labels ----

    void formatFecha_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<QString>("text");
        // Day/month/year, then a 12-hour clock with no leading zero on the hour: 00:15 is 12:15 AM
        // and 12:30 is 12:30 PM.
        QTest::newRow("00:15") << QDateTime(QDate(2025, 3, 3), QTime(0, 15)) << "03/03/2025 12:15 AM";
        QTest::newRow("12:30") << QDateTime(QDate(2025, 3, 3), QTime(12, 30)) << "03/03/2025 12:30 PM";
        QTest::newRow("14:05") << QDateTime(QDate(2025, 3, 7), QTime(14, 5)) << "07/03/2025 2:05 PM";
        // Seconds are dropped rather than rounded: 11:59:59 shows as 11:59.
        QTest::newRow("11:59") << QDateTime(QDate(2025, 12, 31), QTime(11, 59, 59)) << "31/12/2025 11:59 AM";
        QTest::newRow("23:00") << QDateTime(QDate(2026, 1, 9), QTime(23, 0)) << "09/01/2026 11:00 PM";
        QTest::newRow("01:07") << QDateTime(QDate(2026, 1, 9), QTime(1, 7)) << "09/01/2026 1:07 AM";
    }
    void formatFecha()
    {
        QFETCH(QDateTime, local);
        QFETCH(QString, text);
        // The wall-clock time goes through Timestamp::fromLocal in the fixed zone, so the text
        // must show the same local time back.
        QCOMPARE(Fiados::formatFecha(Timestamp::fromLocal(local.date(), local.time().hour(), local.time().minute(), local.time().second())),
                 text);
    }

    void itemLines_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("lines");
        // Each line is quantity x name, then price times quantity: 2 × 1.5 = 3.00.
        QTest::newRow("two items") << R"([{"nombre":"Harina","codigoBarras":"1","precioDolar":1.5,"cantidad":2},)"
                                      R"({"nombre":"Café","codigoBarras":"2","precioDolar":12.5,"cantidad":1}])"
                                   << true << QStringList{"2x Harina $3.00", "1x Café $12.50"};
        // The quantity keeps its written form, 1.5, and 4.0 × 1.5 = 6.00.
        QTest::newRow("quantity as written") << R"([{"nombre":"Queso","codigoBarras":"3","precioDolar":4.0,"cantidad":1.5}])" << true
                                             << QStringList{"1.5x Queso $6.00"};
        // No text, empty text, bad JSON and a non-array all yield no lines.
        QTest::newRow("absent") << "" << false << QStringList{};
        QTest::newRow("empty") << "" << true << QStringList{};
        QTest::newRow("not JSON") << "[{" << true << QStringList{};
        QTest::newRow("not an array") << R"({"nombre":"x"})" << true << QStringList{};
        // An item without numbers yields 0 for both quantity and subtotal.
        QTest::newRow("item without numbers") << R"([{"nombre":"Raro"}])" << true << QStringList{"0x Raro $0.00"};
    }
    void itemLines()
    {
        QFETCH(QString, json);
        QFETCH(bool, present);
        QFETCH(QStringList, lines);
        QStringList got;
        for (const ItemLine& l : Fiados::itemLines(present ? std::optional<QString>(json) : std::nullopt))
            got << l.cantidad + QStringLiteral("x ") + l.nombre + QLatin1Char(' ') + formatUsd(l.subtotal);
        QCOMPARE(got, lines);
    }

    void invoiceLabel()
    {
        Venta v;
        v.nroFactura = 42;
        // A set nroFactura wins over the second argument. Without it, the argument is shown, 0
        // included.
        QCOMPARE(Fiados::invoiceLabel(v, 3), QStringLiteral("Factura: #42"));
        v.nroFactura.reset();
        QCOMPARE(Fiados::invoiceLabel(v, 0), QStringLiteral("Factura: #0"));
        QCOMPARE(Fiados::invoiceLabel(v, 3), QStringLiteral("Factura: #3"));
    }

    // Settling keeps the paid amounts.
    void settleKeepsPaid()
    {
        // Total 10, cash 4 and 36 bolivares at rate 36, so the payments come to 5, still 5 short
        // of the total.
        Venta v = saleOf(QStringLiteral("A:10/4/36/36"));
        Fiados::settle(v, kNow);
        QVERIFY(v.fiadoSaldado);
        QCOMPARE(*v.fechaSaldo, kNow);
        QVERIFY(!v.sincronizado);
        // settle leaves both payment fields as they were, even though they do not cover the total.
        QCOMPARE(v.pagoEfectivoDolar, 4.0);
        QCOMPARE(v.pagoMobileBs, 36.0);
    }
};

QTEST_GUILESS_MAIN(FiadosModelTest)
#include "fiados_model_test.moc"
