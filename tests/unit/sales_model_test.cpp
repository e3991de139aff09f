/*
 * Drives SalesModel, the state behind a point-of-sale screen, only through its public calls and
 * signals, with no widgets. Each slot builds a fresh model, usually sets a rate with setTasa and
 * fills the cart or catalogue. It then checks the text the screen would show, such as totals, the
 * change box and the payment amounts. It also checks the toast, focusRequested, changed and
 * resultsChanged signals that QSignalSpy catches. Data-driven slots pair a _data table with a body
 * that fetches its columns, so each row is one case. Helpers in the anonymous namespace build
 * products and turn toasts into "message|kind" strings, so whole toast lists can be compared at
 * once.
 */
#include "core/log.h"
#include "screens/sales/sales_model.h"
#include "support/records.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

// Registers these enum types so QTest::addColumn, QFETCH and the QVariant arguments of a spied
// signal can carry them; the tests read them back with value<T>().
Q_DECLARE_METATYPE(ToastKind)
Q_DECLARE_METATYPE(SalesFocus)
Q_DECLARE_METATYPE(ChangeBox::Look)

namespace {

// Makes a product whose id is "id-" plus its barcode, so distinct barcodes give distinct ids;
// stock defaults to 100 so most tests never reach the stock rule.
Producto product(const QString& nombre, const QString& codigo, double precio, qint64 stock = 100)
{
    return makeProducto(QStringLiteral("id-") + codigo, codigo, nombre, precio, 0.0, stock);
}

// The toasts a spy collected, as "message|kind".
QStringList toastsOf(const QSignalSpy& spy)
{
    QStringList out;
    // Argument 0 of the signal is the message and argument 1 the kind; the kind is written as its
    // integer so a whole list compares with one QCOMPARE.
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toString() + QLatin1Char('|') + QString::number(int(args.at(1).value<ToastKind>()));
    return out;
}

// Builds the expected form of one toastsOf entry; both helpers must use the same format or every
// toast comparison fails.
QString toastLine(const QString& message, ToastKind kind)
{
    return message + QLatin1Char('|') + QString::number(int(kind));
}

// Five products whose positions 0 to 4 are the row numbers the filter, enter and escape tests
// expect; mixed case, accents, the letter Ñ and the non-numeric barcode "ABC-77" exercise the case
// and barcode rules.
std::vector<Producto> catalogue()
{
    return {product(QStringLiteral("Harina PAN 1kg"), QStringLiteral("7591001"), 1.20),
            product(QStringLiteral("Arroz Mary"), QStringLiteral("7592002"), 1.50),
            product(QStringLiteral("Café Fama de América"), QStringLiteral("ABC-77"), 4.00),
            product(QStringLiteral("Malta Polar"), QStringLiteral("7593003"), 0.80),
            product(QStringLiteral("ÑAME fresco"), QStringLiteral("100"), 2.00)};
}

}  // namespace

class SalesModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new model starts in the loading state at rate 36.12, paying by "Pago Móvil" with cash in
    // USD, both amounts "0.00", the default buyer and no selected row.
    void initialState()
    {
        SalesModel m;
        QVERIFY(m.isLoadingProducts());
        QCOMPARE(m.tasa(), 36.12);
        QCOMPARE(m.metodoPago(), QStringLiteral("Pago Móvil"));
        QCOMPARE(m.efectivoCurrency(), QStringLiteral("USD"));
        QCOMPARE(m.efectivoText(), QStringLiteral("0.00"));
        QCOMPARE(m.pagoMovilText(), QStringLiteral("0.00"));
        QCOMPARE(m.buyerName(), QStringLiteral("CONSUMIDOR FINAL"));
        QCOMPARE(m.buyerRif(), QStringLiteral("Venta Sin Identificación"));
        QCOMPARE(m.selectedIndex(), -1);
        // An empty cart: every total 0.00, nothing due, F12 does nothing.
        const TotalsDisplay t = m.totalsDisplay();
        QCOMPARE(t.totalBs, QStringLiteral("Bs. 0.00"));
        QCOMPARE(t.equivalent, QStringLiteral("Equivalente: $0.00 USD"));
        QCOMPARE(t.subtotal, QStringLiteral("Bs. 0.00"));
        QCOMPARE(t.iva, QStringLiteral("Bs. 0.00"));
        const ChangeBox box = m.changeBox();
        QCOMPARE(box.label, QStringLiteral("VUELTO / CAMBIO"));
        QCOMPARE(box.amount, QStringLiteral("Bs. 0.00"));
        QCOMPARE(box.look, ChangeBox::Look::Nothing);
        QSignalSpy toasts(&m, &SalesModel::toast);
        // With an empty cart handleF12 returns false, and neither it nor handleF8 emits a toast,
        // so F8 gives no "Carrito vaciado." notice when there is nothing to empty.
        QVERIFY(!m.handleF12());
        m.handleF8();
        QCOMPARE(toasts.count(), 0);
    }

    // Sufficiency at the half-cent tolerance; "Fiado" is always sufficient.
    void sufficiency_data()
    {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("efectivo");
        QTest::addColumn<QString>("pagoMovil");
        QTest::addColumn<QStringList>("extras");
        QTest::addColumn<bool>("sufficient");
        const QStringList none;
        // Every row uses a cart of 4.00 + 6.00 = 10.00 USD at 36.5, which is 365 Bs; 9.996 and
        // 9.995 pass while 9.994 fails, so a shortfall of up to half a cent still counts as paid.
        QTest::newRow("cash 9.996 of 10.00") << "Efectivo" << "USD" << "9.996" << "0" << none << true;
        QTest::newRow("cash 9.995 of 10.00") << "Efectivo" << "USD" << "9.995" << "0" << none << true;
        QTest::newRow("cash 9.994 of 10.00") << "Efectivo" << "USD" << "9.994" << "0" << none << false;
        QTest::newRow("cash 10.00 exact") << "Efectivo" << "USD" << "10.00" << "0" << none << true;
        // 365 Bs / 36.5 = 10.00 USD exactly; 364.5 Bs is about 9.986 USD, more than half a cent
        // short.
        QTest::newRow("cash in Bs 365 at 36.5") << "Efectivo" << "Bs" << "365" << "0" << none << true;
        QTest::newRow("cash in Bs 364.5 short") << "Efectivo" << "Bs" << "364.5" << "0" << none << false;
        QTest::newRow("mobile 365") << "Pago Móvil" << "USD" << "0" << "365.00" << none << true;
        // Bs amounts add up across the main mobile field and the extra lines: 100 + 200 + 65 = 365
        // passes, while 100 + 200 + 64 = 364 falls short.
        QTest::newRow("mobile split with extras") << "Pago Móvil" << "USD" << "0" << "100" << QStringList{"200", "65"} << true;
        QTest::newRow("extras one short") << "Pago Móvil" << "USD" << "0" << "100" << QStringList{"200", "64"} << false;
        // Under "Tarjeta" cash and Bs amounts count together: 5 USD plus 182.50 Bs (5 USD at 36.5)
        // makes 10.00.
        QTest::newRow("mixed cash and card") << "Tarjeta" << "USD" << "5" << "182.50" << none << true;
        QTest::newRow("transfer nothing paid") << "Transferencia" << "USD" << "0" << "0" << none << false;
        // "Fiado" passes whether nothing or unreadable text is typed.
        QTest::newRow("credit nothing paid") << "Fiado" << "USD" << "0" << "0" << none << true;
        QTest::newRow("credit unreadable") << "Fiado" << "USD" << "abc" << "x" << none << true;
        // Amounts are read strictly: a decimal comma, "inf", "nan", exponent notation and blank
        // text all count as 0, so each of these rows is unpaid.
        QTest::newRow("decimal comma is 0") << "Efectivo" << "USD" << "10,00" << "0" << none << false;
        QTest::newRow("inf is 0") << "Efectivo" << "USD" << "inf" << "0" << none << false;
        QTest::newRow("nan is 0") << "Efectivo" << "USD" << "nan" << "0" << none << false;
        QTest::newRow("exponent is 0") << "Efectivo" << "USD" << "1e3" << "0" << none << false;
        QTest::newRow("blank is 0") << "Efectivo" << "USD" << " " << "0" << none << false;
    }
    void sufficiency()
    {
        QFETCH(QString, metodo);
        QFETCH(QString, currency);
        QFETCH(QString, efectivo);
        QFETCH(QString, pagoMovil);
        QFETCH(QStringList, extras);
        QFETCH(bool, sufficient);
        SalesModel m;
        QVERIFY(m.setTasa(36.5));
        QVERIFY(m.addProductoToCart(product("A", "1", 4.00)));
        QVERIFY(m.addProductoToCart(product("B", "2", 6.00)));
        QCOMPARE(m.totalUsd(), 10.0);
        // The method is selected before the amounts are typed because selecting a method prefills
        // both fields (see methodSelection); typing afterward gives each row its own figures.
        m.selectMetodo(metodo);
        m.selectCurrency(currency);
        m.setEfectivoText(efectivo);
        m.setPagoMovilText(pagoMovil);
        // Extra lines are added one at a time and filled by index; at most two can exist (see
        // noThirdExtraLine), and no row asks for more.
        for (int i = 0; i < extras.size(); ++i) {
            QVERIFY(m.addExtraLine());
            m.setExtraLineText(i, extras[i]);
        }
        QCOMPARE(m.pagoSuficiente(), sufficient);
        QSignalSpy toasts(&m, &SalesModel::toast);
        // handleF12 must agree with pagoSuficiente: it proceeds only when payment suffices, and
        // otherwise emits exactly one warning asking for the amount.
        QCOMPARE(m.handleF12(), sufficient);
        if (sufficient)
            QCOMPARE(toasts.count(), 0);
        else
            QCOMPARE(toastsOf(toasts),
                     QStringList{toastLine(QStringLiteral("Ingresa el monto de pago antes de cobrar."), ToastKind::Warning)});
    }

    // Two decimals of the exact double, halves away from zero.
    void moneyDisplay_data()
    {
        QTest::addColumn<double>("precio");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<double>("tasa");
        QTest::addColumn<QString>("totalBs");
        QTest::addColumn<QString>("equivalent");
        // 0.125 is exact in binary and rounds away from zero to 0.13; the double nearest 1.005
        // lies slightly below it, so it rounds to 1.00.
        QTest::newRow("0.125 rounds up") << 0.125 << 1 << 1.0 << "Bs. 0.13" << "Equivalente: $0.13 USD";
        QTest::newRow("1.005 is below the half") << 1.005 << 1 << 1.0 << "Bs. 1.00" << "Equivalente: $1.00 USD";
        // 100 × 50 = 5000 USD, and 5000 × 36.12 = 180600 Bs, printed without digit grouping.
        QTest::newRow("no thousands separator") << 100.0 << 50 << 36.12 << "Bs. 180600.00" << "Equivalente: $5000.00 USD";
        // 1.20 × 3 = 3.60 USD, and 3.60 × 36.5 = 131.40 Bs.
        QTest::newRow("rate product") << 1.20 << 3 << 36.5 << "Bs. 131.40" << "Equivalente: $3.60 USD";
    }
    void moneyDisplay()
    {
        QFETCH(double, precio);
        QFETCH(int, cantidad);
        QFETCH(double, tasa);
        QFETCH(QString, totalBs);
        QFETCH(QString, equivalent);
        SalesModel m;
        QVERIFY(m.setTasa(tasa));
        QVERIFY(m.addProductoToCart(product("P", "1", precio, 1000)));
        // setLineQuantity sets the line directly; the stock of 1000 stays above every row's
        // quantity.
        m.setLineQuantity(0, cantidad);
        const TotalsDisplay t = m.totalsDisplay();
        QCOMPARE(t.totalBs, totalBs);
        // The total row in the cart area must show the same text as the headline Bs total.
        QCOMPARE(t.totalRow, totalBs);
        QCOMPARE(t.equivalent, equivalent);
    }

    void taxSplit()
    {
        SalesModel m;
        // The rate 40 turns the 2.90 USD price into 2.90 × 40 = 116 Bs, a figure whose
        // tax-inclusive split comes out without rounding.
        QVERIFY(m.setTasa(40));
        QVERIFY(m.addProductoToCart(product("P", "1", 2.90)));
        // 116 Bs: 100 before tax, 16 of tax.
        const TotalsDisplay t = m.totalsDisplay();
        QCOMPARE(t.totalBs, QStringLiteral("Bs. 116.00"));
        QCOMPARE(t.subtotal, QStringLiteral("Bs. 100.00"));
        QCOMPARE(t.iva, QStringLiteral("Bs. 16.00"));
    }

    // The stock rule on add, with the exact warning.
    void stockRule_data()
    {
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<int>("adds");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<QStringList>("toasts");
        // The warning names the product and the stock it holds, negative values included.
        const auto warn = [](const QString& stock) {
            return QStringList{toastLine(QStringLiteral("Stock insuficiente para Harina PAN. Disponible: ") + stock, ToastKind::Warning)};
        };
        // Stock at or below zero refuses even the first add; stock n allows n adds and refuses the
        // next, each refusal emitting one warning. For "stock 3 four times", adds one to three
        // succeed and the fourth warns.
        QTest::newRow("stock 0 refused") << qint64(0) << 1 << 0 << 0 << warn("0");
        QTest::newRow("negative stock refused") << qint64(-2) << 1 << 0 << 0 << warn("-2");
        QTest::newRow("stock 1 once") << qint64(1) << 1 << 1 << 1 << QStringList{};
        QTest::newRow("stock 1 twice") << qint64(1) << 2 << 1 << 1 << warn("1");
        QTest::newRow("stock 3 four times") << qint64(3) << 4 << 1 << 3 << warn("3");
    }
    void stockRule()
    {
        QFETCH(qint64, stock);
        QFETCH(int, adds);
        QFETCH(int, lines);
        QFETCH(int, cantidad);
        QFETCH(QStringList, toasts);
        SalesModel m;
        QSignalSpy spy(&m, &SalesModel::toast);
        const Producto p = product(QStringLiteral("Harina PAN"), QStringLiteral("759"), 1.0, stock);
        int added = 0;
        for (int i = 0; i < adds; ++i)
            added += m.addProductoToCart(p) ? 1 : 0;
        QCOMPARE(int(m.cart().size()), lines);
        QCOMPARE(added, cantidad);
        if (lines)
            QCOMPARE(m.cart()[0].cantidad, cantidad);
        QCOMPARE(toastsOf(spy), toasts);
    }

    // Lines are unique per barcode; a line keeps the object that made it.
    void linesByBarcode_data()
    {
        QTest::addColumn<QStringList>("barcodes");
        QTest::addColumn<QList<int>>("cantidades");
        QTest::newRow("same barcode twice") << QStringList{"759", "759"} << QList<int>{2};
        QTest::newRow("two barcodes") << QStringList{"759", "760"} << QList<int>{1, 1};
        // 760 comes first, so its line is at index 0 with quantity 2 even though 759 was added in
        // between.
        QTest::newRow("order of first add") << QStringList{"760", "759", "760"} << QList<int>{2, 1};
    }
    void linesByBarcode()
    {
        QFETCH(QStringList, barcodes);
        QFETCH(QList<int>, cantidades);
        SalesModel m;
        for (int i = 0; i < barcodes.size(); ++i)  // a distinct object and name each time
            QVERIFY(m.addProductoToCart(product(QStringLiteral("P%1").arg(i), barcodes[i], 1.0 + i)));
        QCOMPARE(int(m.cart().size()), cantidades.size());
        for (int i = 0; i < cantidades.size(); ++i)
            QCOMPARE(m.cart()[size_t(i)].cantidad, cantidades[i]);
        // A line keeps the product of its first add: in "same barcode twice" the second add, named
        // "P1" with price 2.0, only raises the quantity.
        QCOMPARE(m.cart()[0].producto.codigoBarras, barcodes[0]);
        QCOMPARE(m.cart()[0].producto.nombre, QStringLiteral("P0"));
    }

    // Line buttons and the quantity dialog's text.
    void lineChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<int>>("cantidades");
        // Before each action the cart holds A twice (stock 2) and B once (stock 5), giving
        // quantities {2, 1}; incrementLine is expected to raise A to 3, past its stock, unlike
        // addProductoToCart.
        QTest::newRow("plus beyond stock") << "plus" << QList<int>{3, 1};
        QTest::newRow("minus") << "minus" << QList<int>{1, 1};
        // Decrementing a line that is at 1 removes the line instead of leaving a quantity of 0.
        QTest::newRow("minus at 1 removes") << "minus-second" << QList<int>{2};
        QTest::newRow("delete") << "delete" << QList<int>{1};
        // A typed 12 is accepted even though A's stock is 2.
        QTest::newRow("quantity 12") << "qty:12" << QList<int>{12, 1};
        // Zero, negatives, words, decimals, empty text and a number too large to fit are all
        // refused, leaving A at 2.
        QTest::newRow("quantity 0") << "qty:0" << QList<int>{2, 1};
        QTest::newRow("quantity -3") << "qty:-3" << QList<int>{2, 1};
        QTest::newRow("quantity word") << "qty:cinco" << QList<int>{2, 1};
        QTest::newRow("quantity decimal") << "qty:2.5" << QList<int>{2, 1};
        QTest::newRow("quantity empty") << "qty:" << QList<int>{2, 1};
        QTest::newRow("quantity too big") << "qty:99999999999" << QList<int>{2, 1};
    }
    void lineChanges()
    {
        QFETCH(QString, action);
        QFETCH(QList<int>, cantidades);
        SalesModel m;
        const Producto a = product("A", "1", 1.0, 2);
        QVERIFY(m.addProductoToCart(a));
        QVERIFY(m.addProductoToCart(a));
        QVERIFY(m.addProductoToCart(product("B", "2", 1.0, 5)));
        if (action == "plus")
            m.incrementLine(0);
        else if (action == "minus")
            m.decrementLine(0);
        else if (action == "minus-second")
            m.decrementLine(1);
        else if (action == "delete")
            m.removeLine(0);
        else if (action.startsWith("qty:"))
            m.applyQuantityText(0, action.mid(4));
        QList<int> got;
        for (const CartItem& item : m.cart())
            got << item.cantidad;
        QCOMPARE(got, cantidades);
    }

    // The cash currency toggle converts the typed amount.
    void currencyToggle_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("toggles");
        QTest::addColumn<QStringList>("texts");
        // Switching currency converts at 36.5 and reformats to two decimals: 10.00 USD becomes
        // 365.00 Bs, then 10.00 USD again.
        QTest::newRow("10.00 to Bs and back") << "10.00" << QStringList{"Bs", "USD"} << QStringList{"365.00", "10.00"};
        // Choosing the currency already selected keeps the text exactly as typed, unformatted.
        QTest::newRow("selected currency does nothing") << "12.345" << QStringList{"USD"} << QStringList{"12.345"};
        // Unreadable text converts as 0.
        QTest::newRow("unreadable counts as 0") << "abc" << QStringList{"Bs"} << QStringList{"0.00"};
        // "100", read as USD (the starting currency), becomes 3650.00 Bs and then 100.00 USD.
        QTest::newRow("Bs to USD rounds") << "100" << QStringList{"Bs", "USD"} << QStringList{"3650.00", "100.00"};
    }
    void currencyToggle()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, toggles);
        QFETCH(QStringList, texts);
        SalesModel m;
        QVERIFY(m.setTasa(36.5));
        // Cash is selected before typing, so the method's prefill cannot overwrite the typed text.
        m.selectMetodo(SalesModel::kEfectivo);
        m.setEfectivoText(typed);
        for (int i = 0; i < toggles.size(); ++i) {
            m.selectCurrency(toggles[i]);
            QCOMPARE(m.efectivoCurrency(), toggles[i]);
            QCOMPARE(m.efectivoText(), texts[i]);
        }
    }

    void currencyToggleOfTotal()
    {
        SalesModel m;
        QVERIFY(m.setTasa(36.5));
        QVERIFY(m.addProductoToCart(product("A", "1", 10.0)));
        // selectEfectivo prefills the 10.00 USD total; the toggles then convert it to 365.00 Bs
        // and back.
        m.selectEfectivo();
        QCOMPARE(m.efectivoText(), QStringLiteral("10.00"));
        m.selectCurrency(SalesModel::kBs);
        QCOMPARE(m.efectivoText(), QStringLiteral("365.00"));
        m.selectCurrency(SalesModel::kUsd);
        QCOMPARE(m.efectivoText(), QStringLiteral("10.00"));
    }

    // Choosing a method prefills the two fields and moves the focus; extra lines stay.
    void methodSelection_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("efectivo");
        QTest::addColumn<QString>("pagoMovil");
        QTest::addColumn<int>("focus");  // -1: none
        // The cart is 10.00 USD at 36.5, which is 365 Bs. Cash writes the total in the cash
        // currency and zeroes the mobile field; the other paid methods zero cash and write the Bs
        // total in the mobile field.
        QTest::newRow("cash in USD") << "USD" << "Efectivo" << "10.00" << "0.00" << int(SalesFocus::Efectivo);
        QTest::newRow("cash in Bs takes the Bs total") << "Bs" << "Efectivo" << "365.00" << "0.00" << int(SalesFocus::Efectivo);
        QTest::newRow("mobile") << "USD" << "Pago Móvil" << "0.00" << "365.00" << int(SalesFocus::PagoMovil);
        // "Tarjeta" and "Transferencia" fill the fields like "Pago Móvil" but emit no
        // focusRequested.
        QTest::newRow("card keeps focus") << "USD" << "Tarjeta" << "0.00" << "365.00" << -1;
        QTest::newRow("transfer keeps focus") << "Bs" << "Transferencia" << "0.00" << "365.00" << -1;
        // "Fiado" zeroes both fields and moves focus to the buyer name.
        QTest::newRow("credit") << "USD" << "Fiado" << "0.00" << "0.00" << int(SalesFocus::BuyerName);
    }
    void methodSelection()
    {
        QFETCH(QString, currency);
        QFETCH(QString, metodo);
        QFETCH(QString, efectivo);
        QFETCH(QString, pagoMovil);
        QFETCH(int, focus);
        SalesModel m;
        QVERIFY(m.setTasa(36.5));
        QVERIFY(m.addProductoToCart(product("A", "1", 10.0)));
        QVERIFY(m.addExtraLine());
        m.setExtraLineText(0, "7");
        m.selectCurrency(currency);
        // The typed "1" and "2" exist only to be overwritten, so each row shows exactly what
        // selectMetodo writes.
        m.setEfectivoText("1");
        m.setPagoMovilText("2");
        QSignalSpy focusSpy(&m, &SalesModel::focusRequested);
        m.selectMetodo(metodo);
        QCOMPARE(m.metodoPago(), metodo);
        QCOMPARE(m.efectivoText(), efectivo);
        QCOMPARE(m.pagoMovilText(), pagoMovil);
        // The extra line's "7" survives a method change, unlike a cart change (see
        // cartChangeRewritesPayment).
        QCOMPARE(m.extraPagoMovilTexts(), QStringList{"7"});
        if (focus < 0) {
            QCOMPARE(focusSpy.count(), 0);
        } else {
            QCOMPARE(focusSpy.count(), 1);
            // The focus column holds the int value of SalesFocus, with -1 meaning no signal was
            // expected.
            QCOMPARE(int(focusSpy.at(0).at(0).value<SalesFocus>()), focus);
        }
    }

    void creditEmptiesOnlyTheDefaultName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("after");
        // Only an exact match of the default name is cleared when "Fiado" is chosen; a trailing
        // blank or lower case keeps the text.
        QTest::newRow("default") << "CONSUMIDOR FINAL" << "";
        QTest::newRow("default with blank") << "CONSUMIDOR FINAL " << "CONSUMIDOR FINAL ";
        QTest::newRow("lower case") << "consumidor final" << "consumidor final";
        QTest::newRow("a client") << "Ana Pérez" << "Ana Pérez";
    }
    void creditEmptiesOnlyTheDefaultName()
    {
        QFETCH(QString, name);
        QFETCH(QString, after);
        SalesModel m;
        m.setBuyerName(name);
        m.selectMetodo(SalesModel::kFiado);
        QCOMPARE(m.buyerName(), after);
        // With "Fiado", payment counts as sufficient even on an empty cart.
        QVERIFY(m.pagoSuficiente());
    }

    // Every cart change rewrites the typed amounts and drops the extra lines.
    void cartChangeRewritesPayment_data()
    {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("efectivo");
        QTest::addColumn<QString>("pagoMovil");
        // Cart before the change: 5.00 + 1.00 at 36.5.
        QTest::newRow("cash USD, add") << "Efectivo" << "USD" << "add" << "7.00" << "0.00";
        // Adding C makes 7.00 USD; in Bs that is 7 × 36.5 = 255.50.
        QTest::newRow("cash Bs, add") << "Efectivo" << "Bs" << "add" << "255.50" << "0.00";
        // Incrementing A gives 2 × 5 + 1 = 11.00 USD.
        QTest::newRow("cash USD, plus") << "Efectivo" << "USD" << "plus" << "11.00" << "0.00";
        // Decrementing B at 1 removes it, leaving 5.00 USD, which is 182.50 Bs in the mobile
        // field.
        QTest::newRow("mobile, minus") << "Pago Móvil" << "USD" << "minus" << "0.00" << "182.50";
        // Deleting A leaves 1.00 USD, which is 36.50 Bs.
        QTest::newRow("card, delete") << "Tarjeta" << "USD" << "delete" << "0.00" << "36.50";
        // Quantity 2 on A gives 11.00 USD, which is 401.50 Bs.
        QTest::newRow("transfer, quantity") << "Transferencia" << "USD" << "qty" << "0.00" << "401.50";
        // After a cart change under "Fiado" the mobile field receives the Bs total, although
        // selecting "Fiado" writes 0.00 there (see methodSelection).
        QTest::newRow("credit, add") << "Fiado" << "USD" << "add" << "0.00" << "255.50";
        // Sweeping empties the cart, so both fields become 0.00.
        QTest::newRow("mobile, sweep") << "Pago Móvil" << "USD" << "sweep" << "0.00" << "0.00";
        QTest::newRow("cash, sweep") << "Efectivo" << "USD" << "sweep" << "0.00" << "0.00";
    }
    void cartChangeRewritesPayment()
    {
        QFETCH(QString, metodo);
        QFETCH(QString, currency);
        QFETCH(QString, change);
        QFETCH(QString, efectivo);
        QFETCH(QString, pagoMovil);
        SalesModel m;
        QVERIFY(m.setTasa(36.5));
        QVERIFY(m.addProductoToCart(product("A", "1", 5.0)));
        QVERIFY(m.addProductoToCart(product("B", "2", 1.0)));
        m.selectMetodo(metodo);
        m.selectCurrency(currency);
        // The amounts and two extra lines are set after the method and currency, so the checks can
        // see the cart change replace the amounts and drop the lines.
        m.setEfectivoText("99");
        m.setPagoMovilText("98");
        QVERIFY(m.addExtraLine());
        QVERIFY(m.addExtraLine());
        m.setExtraLineText(0, "50");
        m.setExtraLineText(1, "60");
        QSignalSpy toasts(&m, &SalesModel::toast);
        if (change == "add")
            QVERIFY(m.addProductoToCart(product("C", "3", 1.0)));
        else if (change == "plus")
            m.incrementLine(0);
        else if (change == "minus")
            m.decrementLine(1);
        else if (change == "delete")
            m.removeLine(0);
        else if (change == "qty")
            QVERIFY(m.applyQuantityText(0, "2"));
        else if (change == "sweep")
            m.sweepCart();
        QCOMPARE(m.efectivoText(), efectivo);
        QCOMPARE(m.pagoMovilText(), pagoMovil);
        QVERIFY(m.extraPagoMovilTexts().isEmpty());
        // The change keeps the method and currency and emits no toast, sweepCart included.
        QCOMPARE(m.metodoPago(), metodo);
        QCOMPARE(m.efectivoCurrency(), currency);
        QCOMPARE(toasts.count(), 0);
    }

    // Emptying the cart: F8 with its notice, "Cancelar venta" without one; both keep the extra lines.
    void emptyingTheCart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<QString>("nota");
        // F8 and clearCart emit the notice and clear the note; cancelSale is silent and keeps the
        // note text.
        QTest::newRow("F8") << "f8" << QStringList{toastLine("Carrito vaciado.", ToastKind::Neutral)} << "";
        QTest::newRow("clear") << "clear" << QStringList{toastLine("Carrito vaciado.", ToastKind::Neutral)} << "";
        QTest::newRow("Cancelar venta") << "cancel" << QStringList{} << "sin bolsa";
    }
    void emptyingTheCart()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, toasts);
        QFETCH(QString, nota);
        SalesModel m;
        QVERIFY(m.addProductoToCart(product("A", "1", 5.0)));
        m.selectMetodo(SalesModel::kTarjeta);
        m.selectCurrency(SalesModel::kBs);
        m.setEfectivoText("10");
        QVERIFY(m.addExtraLine());
        QVERIFY(m.addExtraLine());
        m.setExtraLineText(0, "50");
        m.setExtraLineText(1, "60");
        // The buyer name, note, method, currency and extras are set so the checks show what each
        // way of emptying resets: the cart and both amounts always, and the note only for F8 and
        // clear.
        m.setBuyerName("Ana");
        m.setShowNota(true);
        m.setNotaText("sin bolsa");
        QSignalSpy spy(&m, &SalesModel::toast);
        if (how == "f8")
            m.handleF8();
        else if (how == "clear")
            m.clearCart();
        else
            m.cancelSale();
        QVERIFY(m.cart().empty());
        QCOMPARE(m.efectivoText(), QStringLiteral("0.00"));
        QCOMPARE(m.pagoMovilText(), QStringLiteral("0.00"));
        QCOMPARE(m.extraPagoMovilTexts(), (QStringList{"50", "60"}));
        QCOMPARE(m.metodoPago(), QStringLiteral("Tarjeta"));
        QCOMPARE(m.efectivoCurrency(), QStringLiteral("Bs"));
        QCOMPARE(m.buyerName(), QStringLiteral("Ana"));
        QCOMPARE(m.notaText(), nota);
        QCOMPARE(toastsOf(spy), toasts);
    }

    void noThirdExtraLine()
    {
        SalesModel m;
        QVERIFY(m.canAddExtraLine());
        QVERIFY(m.addExtraLine());
        // extraLineLabel is static and numbers the lines from #2 for index 0.
        QCOMPARE(SalesModel::extraLineLabel(0), QStringLiteral("Pago Móvil #2 (Bs):"));
        QVERIFY(m.canAddExtraLine());
        QVERIFY(m.addExtraLine());
        QCOMPARE(SalesModel::extraLineLabel(1), QStringLiteral("Pago Móvil #3 (Bs):"));
        // A third line is refused: canAddExtraLine turns false and addExtraLine returns false.
        QVERIFY(!m.canAddExtraLine());
        QVERIFY(!m.addExtraLine());
        // Each new line starts at "0.00".
        QCOMPARE(m.extraPagoMovilTexts(), (QStringList{"0.00", "0.00"}));
        m.setExtraLineText(0, "5");
        m.setExtraLineText(1, "6");
        // Removing index 0 shifts the "6" line down to index 0 and frees a slot again.
        m.removeExtraLine(0);
        QCOMPARE(m.extraPagoMovilTexts(), QStringList{"6"});
        QVERIFY(m.canAddExtraLine());
        m.setPagoMovilText("1");
        // pagoMobileBs sums the main field and the extras: 1 + 6 = 7 Bs.
        QCOMPARE(m.pagoMobileBs(), 7.0);
    }

    // A rate change re-prices every figure and leaves typed amounts alone.
    void rateChange()
    {
        SalesModel m;
        QVERIFY(m.setTasa(36.5));
        QVERIFY(m.addProductoToCart(product("A", "1", 10.0)));
        m.selectEfectivo();
        m.selectCurrency(SalesModel::kBs);  // 365.00 Bs
        m.setPagoMovilText("40");
        // The new rate leaves both typed amounts unchanged and reprices the totals: 10 USD × 40 =
        // 400 Bs, and 400 / 1.16 gives 344.83 before tax and 55.17 of tax.
        QVERIFY(m.setTasa(40.0));
        QCOMPARE(m.efectivoText(), QStringLiteral("365.00"));
        QCOMPARE(m.pagoMovilText(), QStringLiteral("40"));
        QCOMPARE(m.totalsDisplay().totalBs, QStringLiteral("Bs. 400.00"));
        QCOMPARE(m.totalsDisplay().subtotal, QStringLiteral("Bs. 344.83"));
        QCOMPARE(m.totalsDisplay().iva, QStringLiteral("Bs. 55.17"));
        QCOMPARE(m.totalsDisplay().totalRow, QStringLiteral("Bs. 400.00"));
        // tasaUsadaText always shows two decimals, while footerText keeps the rate's own digits
        // (see footer).
        QCOMPARE(m.tasaUsadaText(), QStringLiteral("40.00 Bs/$"));
        QCOMPARE(m.footerText(), QStringLiteral("Tasa BCV: Bs. 40.0 por USD | Ref: BCV Oficial"));
        // 365 Bs + 40 Bs at 40 = 10.125 USD paid: 0.125 USD of change, 5.00 Bs.
        QCOMPARE(m.pagoEfectivoDolar(), 365.0 / 40.0);
        const ChangeBox box = m.changeBox();
        QCOMPARE(box.look, ChangeBox::Look::Change);
        // 0.125 USD rounds away from zero to $0.13, while the Bs amount is 0.125 × 40 = 5.00 and
        // not the rounded 0.13 × 40.
        QCOMPARE(box.usdLine, QStringLiteral("$0.13 USD"));
        QCOMPARE(box.amount, QStringLiteral("Bs. 5.00"));
        // Cart lines and tiles use the rate through the same getter.
        QCOMPARE(m.totalBs(), 400.0);
    }

    void invalidRateKeepsThePrevious_data()
    {
        QTest::addColumn<double>("rate");
        // Zero, negatives, NaN and both infinities are refused.
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -36.5;
        QTest::newRow("nan") << std::nan("");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    }
    void invalidRateKeepsThePrevious()
    {
        QFETCH(double, rate);
        SalesModel m;
        QVERIFY(m.setTasa(40.0));
        QVERIFY(m.addProductoToCart(product("A", "1", 1.0)));
        LogCapture log;
        QSignalSpy changed(&m, &SalesModel::changed);
        // A refused rate must return false, keep tasa and the totals at 40, emit no changed signal
        // and log exactly one line containing "Tasa no válida".
        QVERIFY(!m.setTasa(rate));
        QCOMPARE(m.tasa(), 40.0);
        QCOMPARE(m.totalsDisplay().totalBs, QStringLiteral("Bs. 40.00"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.contains(QStringLiteral("Tasa no válida")));
    }

    // The change box's three states (total 10.00 USD at 36.5).
    void changeBox_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<ChangeBox::Look>("look");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("usdLine");
        QTest::addColumn<QString>("amount");
        // Paying 12.00 USD gives 2.00 USD back, which is 2 × 36.5 = 73.00 Bs.
        QTest::newRow("change") << "12.00" << ChangeBox::Look::Change << "VUELTO / CAMBIO" << "$2.00 USD" << "Bs. 73.00";
        // Being 0.004 USD over shows only Bs: 0.004 × 36.5 = 0.146, shown as 0.15, while the USD
        // line stays empty.
        QTest::newRow("0.004 above: Bs only") << "10.004" << ChangeBox::Look::Change << "VUELTO / CAMBIO" << "" << "Bs. 0.15";
        QTest::newRow("exact") << "10.00" << ChangeBox::Look::Nothing << "VUELTO / CAMBIO" << "" << "Bs. 0.00";
        // Being 0.004 short is within the half-cent tolerance, so nothing is due and the box shows
        // 0.00.
        QTest::newRow("0.004 short is nothing due") << "9.996" << ChangeBox::Look::Nothing << "VUELTO / CAMBIO" << "" << "Bs. 0.00";
        // Paying 7.50 leaves 2.50 USD due, which is 2.50 × 36.5 = 91.25 Bs.
        QTest::newRow("missing") << "7.50" << ChangeBox::Look::Missing << "FALTA PAGAR" << "$2.50 USD" << "Bs. 91.25";
        QTest::newRow("nothing paid") << "0" << ChangeBox::Look::Missing << "FALTA PAGAR" << "$10.00 USD" << "Bs. 365.00";
        // "12,00" reads as 0, so the whole 10.00 USD is shown as missing.
        QTest::newRow("decimal comma") << "12,00" << ChangeBox::Look::Missing << "FALTA PAGAR" << "$10.00 USD" << "Bs. 365.00";
    }
    void changeBox()
    {
        QFETCH(QString, cash);
        QFETCH(ChangeBox::Look, look);
        QFETCH(QString, label);
        QFETCH(QString, usdLine);
        QFETCH(QString, amount);
        SalesModel m;
        QVERIFY(m.setTasa(36.5));
        QVERIFY(m.addProductoToCart(product("A", "1", 10.0)));
        m.selectEfectivo();
        m.setEfectivoText(cash);
        const ChangeBox box = m.changeBox();
        QCOMPARE(box.look, look);
        QCOMPARE(box.label, label);
        QCOMPARE(box.usdLine, usdLine);
        QCOMPARE(box.amount, amount);
    }

    void quickCash_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("texts");
        // The total 12.50 USD at 40 is 500 Bs; "Exacto" writes the total in the chosen currency,
        // and the other chips write fixed amounts.
        QTest::newRow("USD") << "USD" << QStringList{"Exacto", "$1", "$5", "$10", "$20", "$50"}
                             << QStringList{"12.50", "1.00", "5.00", "10.00", "20.00", "50.00"};
        QTest::newRow("Bs") << "Bs" << QStringList{"Exacto", "Bs 50", "Bs 100", "Bs 200", "Bs 500", "Bs 1000"}
                            << QStringList{"500.00", "50.00", "100.00", "200.00", "500.00", "1000.00"};
    }
    void quickCash()
    {
        QFETCH(QString, currency);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, texts);
        SalesModel m;
        QVERIFY(m.setTasa(40));
        QVERIFY(m.addProductoToCart(product("A", "1", 12.5)));
        // The chip list is empty until "Efectivo" is selected.
        QVERIFY(m.quickCashChips().empty());  // only with "Efectivo"
        m.selectEfectivo();
        m.selectCurrency(currency);
        const std::vector<QuickCashChip> chips = m.quickCashChips();
        QStringList got;
        for (const QuickCashChip& c : chips)
            got << c.label;
        QCOMPARE(got, labels);
        for (size_t i = 0; i < chips.size(); ++i) {
            // Typing "3" before each chip shows that applyQuickCash replaces the text rather than
            // adding to it: "$1" gives 1.00, not 4.00.
            m.setEfectivoText("3");
            m.applyQuickCash(chips[i].amount);
            QCOMPARE(m.efectivoText(), texts[int(i)]);
        }
    }

    // The filter: lower-cased names, barcodes as stored, in load order.
    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("rows");
        // An empty or blank query lists every product in load order.
        QTest::newRow("empty: all") << "" << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("blanks: all") << "   " << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("name, any case") << "hARIna" << QList<int>{0};
        QTest::newRow("trimmed") << "  arroz " << QList<int>{1};
        // "ar" hits "harina", "arroz" and "polar".
        QTest::newRow("fragment in several") << "ar" << QList<int>{0, 1, 3};
        // "m" hits "Mary", "Fama"/"América", "Malta" and "ÑAME", but not "Harina PAN 1kg".
        QTest::newRow("one letter") << "m" << QList<int>{1, 2, 3, 4};
        QTest::newRow("accented") << "CAFÉ" << QList<int>{2};
        // Lower-casing covers "Ñ", so "ñame" finds "ÑAME fresco".
        QTest::newRow("non-ASCII upper case") << "ñame" << QList<int>{4};
        QTest::newRow("barcode fragment") << "759" << QList<int>{0, 1, 3};
        // Queries are lower-cased but barcodes are compared as stored, so "abc" misses "ABC-77".
        QTest::newRow("barcode as stored, not lower-cased") << "abc" << QList<int>{};
        // "1" hits the name "Harina PAN 1kg" (whose barcode 7591001 also holds a 1) and the
        // barcode "100".
        QTest::newRow("digits in name and barcode") << "1" << QList<int>{0, 4};
        // Name and barcode are matched separately, and text never matches across two neighbouring
        // products.
        QTest::newRow("not across name and barcode") << "polar7593" << QList<int>{};
        QTest::newRow("not across products") << "1001arroz" << QList<int>{};
        QTest::newRow("no match") << "xyz" << QList<int>{};
        // A query made of a single NUL character matches nothing.
        QTest::newRow("separator character") << QString(QChar(0)) << QList<int>{};
        // "100" lies inside 7591001 and is the whole barcode of row 4.
        QTest::newRow("whole barcode") << "100" << QList<int>{0, 4};
        QTest::newRow("last product only") << "fresco" << QList<int>{4};
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, rows);
        SalesModel m;
        m.setProducts(catalogue());
        const std::vector<int> got = m.filterProducts(query);
        QCOMPARE(QList<int>(got.begin(), got.end()), rows);
    }

    // Over a larger list, sparse and dense hits alike, the filter agrees with a plain scan.
    void filterAgreesWithPlainScan_data()
    {
        QTest::addColumn<QString>("query");
        // The queries cover sparse hits ("z" and "x" from the rare name), dense ones ("a", "7"),
        // barcode fragments ("42", "0042") and upper-case accents ("É").
        for (const char* q : {"a", "x", "7", "42", "0042", "sal", "harina pan", "#19", "ñ", "z", "É"})
            QTest::newRow(q) << QString::fromUtf8(q);
    }
    void filterAgreesWithPlainScan()
    {
        QFETCH(QString, query);
        std::vector<Producto> list;
        const char* names[] = {"Harina PAN", "Sal Marina", "Ñoquis", "Azúcar", "CAFÉ", "Jugo", "Pasta Larga", "Mix"};
        for (int i = 0; i < 400; ++i) {
            // Rare names far apart, so hits are both dense and sparse.
            const QString name = i % 97 == 0 ? QStringLiteral("Zanahoria x") : QString::fromUtf8(names[i % 8]);
            // Barcodes are "759" plus i × 7 padded to six digits; for example, i = 6 gives
            // "759000042", which both "42" and "0042" find.
            list.push_back(product(name + QStringLiteral(" #%1").arg(i), QStringLiteral("759%1").arg(i * 7, 6, 10, QChar('0')), 1.0));
        }
        SalesModel m;
        m.setProducts(list);
        // The reference scan applies the expected rules: a lower-cased, trimmed query against the
        // lower-cased name or the barcode as stored, in list order.
        const QString q = query.toLower().trimmed();
        QList<int> expected;
        for (int i = 0; i < int(list.size()); ++i)
            if (list[size_t(i)].nombre.toLower().contains(q) || list[size_t(i)].codigoBarras.contains(q))
                expected << i;
        const std::vector<int> got = m.filterProducts(query);
        QCOMPARE(QList<int>(got.begin(), got.end()), expected);
    }

    // The search runs when the debounce fires, not on each edit; the same query changes nothing.
    void debouncedSearch()
    {
        SalesModel m;
        m.setProducts(catalogue());
        QCOMPARE(m.filteredCount(), 5);
        QSignalSpy results(&m, &SalesModel::resultsChanged);
        // setSearchText only schedules a search: the results and resultsChanged stay untouched
        // until runPendingSearch runs or the timer fires.
        m.setSearchText("Malta");
        QVERIFY(m.isSearchPending());
        QCOMPARE(m.filteredCount(), 5);
        QCOMPARE(results.count(), 0);
        m.runPendingSearch();
        QVERIFY(!m.isSearchPending());
        // lastQuery keeps the trimmed, lower-cased query, and a search with hits selects row 0.
        QCOMPARE(m.lastQuery(), QStringLiteral("malta"));
        QCOMPARE(m.filteredCount(), 1);
        QCOMPARE(m.filteredAt(0).nombre, QStringLiteral("Malta Polar"));
        QCOMPARE(m.selectedIndex(), 0);
        QCOMPARE(results.count(), 1);
        // The same query once trimmed and lower-cased: nothing happens, the selection stays.
        m.setSelectedIndex(-1);
        // " MALTA " becomes "malta", equal to lastQuery, so there is no re-filter and no signal,
        // and the selection stays -1.
        m.setSearchText(" MALTA ");
        m.runPendingSearch();
        QCOMPARE(results.count(), 1);
        QCOMPARE(m.selectedIndex(), -1);
        m.setSearchText("zzz");
        m.runPendingSearch();
        // A search with no hits leaves the selection at -1.
        QCOMPARE(m.filteredCount(), 0);
        QCOMPARE(m.selectedIndex(), -1);
        // The debounce really fires on its own.
        m.setSearchText("ar");
        // QTRY_COMPARE spins the event loop until the debounce timer runs the search by itself;
        // "ar" gives 3 rows.
        QTRY_COMPARE(m.filteredCount(), 3);
    }

    // A reload re-filters with the current text and leaves the selection and last query alone.
    void reload()
    {
        SalesModel m;
        QVERIFY(m.isLoadingProducts());
        m.setProducts(catalogue());
        QVERIFY(!m.isLoadingProducts());
        m.setSearchText("ar");
        m.runPendingSearch();
        // Pressing down from row 0 selects row 1 of the three "ar" hits.
        m.keyboardMoveDown();
        QCOMPARE(m.selectedIndex(), 1);
        m.setSearchText("arroz");  // not applied yet
        std::vector<Producto> fewer = catalogue();
        fewer.erase(fewer.begin());
        // setProducts filters with the current, unapplied text "arroz", so only one row remains,
        // yet lastQuery stays "ar" and selectedIndex stays 1.
        m.setProducts(fewer);
        QCOMPARE(m.filteredCount(), 1);
        QCOMPARE(m.filteredAt(0).nombre, QStringLiteral("Arroz Mary"));
        QCOMPARE(m.selectedIndex(), 1);  // past the end now
        QCOMPARE(m.lastQuery(), QStringLiteral("ar"));
        QSignalSpy toasts(&m, &SalesModel::toast);
        // Enter with a selection past the end adds nothing and shows no toast.
        QVERIFY(!m.keyboardAddSelected());
        QVERIFY(m.cart().empty());
        QCOMPARE(toasts.count(), 0);
        // A failed first load stops the spinner and leaves the lists.
        SalesModel other;
        // productsLoadFailed on a model that never loaded ends the loading state and leaves no
        // products.
        other.productsLoadFailed();
        QVERIFY(!other.isLoadingProducts());
        QCOMPARE(other.filteredCount(), 0);
    }

    // Arrow keys: up clamps, down wraps; nothing without results.
    void arrows_data()
    {
        QTest::addColumn<int>("results");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("end");
        QTest::newRow("down from none") << 3 << -1 << "d" << 0;
        QTest::newRow("down") << 3 << 0 << "d" << 1;
        QTest::newRow("down on last wraps") << 3 << 2 << "d" << 0;
        QTest::newRow("up on first stays") << 3 << 0 << "u" << 0;
        QTest::newRow("up from none selects first") << 3 << -1 << "u" << 0;
        QTest::newRow("up") << 3 << 2 << "u" << 1;
        // A selection past the end wraps to 0 on down and clamps to the last row on up.
        QTest::newRow("down past the end wraps") << 3 << 7 << "d" << 0;
        QTest::newRow("up past the end clamps") << 3 << 7 << "u" << 2;
        // With no results, every key leaves the selection at -1.
        QTest::newRow("no results") << 0 << -1 << "dduu" << -1;
        // With one result, down wraps to 0 and up stays at 0.
        QTest::newRow("single result") << 1 << 0 << "dud" << 0;
    }
    void arrows()
    {
        QFETCH(int, results);
        QFETCH(int, start);
        QFETCH(QString, keys);
        QFETCH(int, end);
        SalesModel m;
        std::vector<Producto> list;
        for (int i = 0; i < results; ++i)
            list.push_back(product(QStringLiteral("P%1").arg(i), QString::number(i), 1.0));
        m.setProducts(list);
        m.setSelectedIndex(start);
        // Each 'd' in keys is a down press, and any other letter is an up press.
        for (QChar k : keys) {
            if (k == 'd')
                m.keyboardMoveDown();
            else
                m.keyboardMoveUp();
        }
        QCOMPARE(m.selectedIndex(), end);
    }

    void enterAddsTheSelection_data()
    {
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("toasts");
        // A successful add emits a Success toast naming the product.
        QTest::newRow("added") << qint64(4) << 0 << 1 << QStringList{toastLine("Agregado: Harina PAN 1kg", ToastKind::Success)};
        QTest::newRow("stock used up") << qint64(0) << 0 << 0
                                       << QStringList{toastLine("Stock insuficiente para Harina PAN 1kg. Disponible: 0", ToastKind::Warning)};
        // No selection, or a selection past the end, adds nothing and emits no toast.
        QTest::newRow("no selection") << qint64(4) << -1 << 0 << QStringList{};
        QTest::newRow("past the end") << qint64(4) << 5 << 0 << QStringList{};
    }
    void enterAddsTheSelection()
    {
        QFETCH(qint64, stock);
        QFETCH(int, selected);
        QFETCH(int, lines);
        QFETCH(QStringList, toasts);
        SalesModel m;
        std::vector<Producto> list = catalogue();
        // Only the first product's stock varies; the others keep the default 100.
        list[0].stockLocal = stock;
        m.setProducts(list);
        m.setSelectedIndex(selected);
        QSignalSpy spy(&m, &SalesModel::toast);
        // keyboardAddSelected returns true only when a line was added.
        QCOMPARE(m.keyboardAddSelected(), lines == 1);
        QCOMPARE(int(m.cart().size()), lines);
        QCOMPARE(toastsOf(spy), toasts);
    }

    // Escape: search text, then cart, then the page.
    void escapeSteps()
    {
        SalesModel m;
        m.setProducts(catalogue());
        QVERIFY(m.addProductoToCart(catalogue()[0]));
        m.setSearchText("har");
        QSignalSpy toasts(&m, &SalesModel::toast);
        // Each Escape undoes one thing in order: a non-empty search text, then a non-empty cart
        // with the "Carrito vaciado." notice, then focus to the page, which emits no toast.
        QCOMPARE(m.handleEscape(), SalesModel::EscapeStep::ClearedSearch);
        QCOMPARE(m.searchText(), QString());
        QCOMPARE(int(m.cart().size()), 1);
        QCOMPARE(m.handleEscape(), SalesModel::EscapeStep::ClearedCart);
        QVERIFY(m.cart().empty());
        QCOMPARE(toastsOf(toasts), QStringList{toastLine("Carrito vaciado.", ToastKind::Neutral)});
        QCOMPARE(m.handleEscape(), SalesModel::EscapeStep::FocusPage);
        QCOMPARE(toasts.count(), 1);
    }

    // The bell counts stock 0 and 1 to 10.
    void stockAlerts_data()
    {
        QTest::addColumn<QList<qint64>>("stocks");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("agotados");
        QTest::addColumn<QStringList>("bajos");
        // Stock 0 goes to agotados and stock 1 to 10 goes to bajos; 11 and negative stock are not
        // counted, and the count covers both lists together.
        QTest::newRow("0, 5, 10, 11, -2") << QList<qint64>{0, 5, 10, 11, -2} << 3 << QStringList{"P0"} << QStringList{"P1", "P2"};
        QTest::newRow("none counted") << QList<qint64>{11, -2, 500} << 0 << QStringList{} << QStringList{};
        // Each list keeps catalogue order.
        QTest::newRow("order kept") << QList<qint64>{1, 0, 3, 0} << 4 << QStringList{"P1", "P3"} << QStringList{"P0", "P2"};
    }
    void stockAlerts()
    {
        QFETCH(QList<qint64>, stocks);
        QFETCH(int, count);
        QFETCH(QStringList, agotados);
        QFETCH(QStringList, bajos);
        SalesModel m;
        std::vector<Producto> list;
        for (int i = 0; i < stocks.size(); ++i)
            list.push_back(product(QStringLiteral("P%1").arg(i), QString::number(i), 1.0, stocks[i]));
        m.setProducts(list);
        QCOMPARE(m.stockAlertCount(), count);
        const StockAlerts a = m.stockAlerts();
        QStringList gotA, gotB;
        for (const Producto& p : a.agotados)
            gotA << p.nombre;
        for (const Producto& p : a.bajos)
            gotB << p.nombre;
        QCOMPARE(gotA, agotados);
        QCOMPARE(gotB, bajos);
    }

    void category_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("kind");
        QTest::newRow("harina") << "HARINA de maíz" << "Harinas" << int(ProductKind::Grain);
        // Matching works on fragments and ignores case: "Empanada" is expected among "Harinas".
        QTest::newRow("pan inside a word") << "Empanada" << "Harinas" << int(ProductKind::Grain);
        QTest::newRow("arroz") << "Arroz Mary" << "Granos" << int(ProductKind::Rice);
        QTest::newRow("pasta") << "Pasta Capri" << "Despensa" << int(ProductKind::Plate);
        QTest::newRow("café") << "CAFÉ Fama" << "Despensa" << int(ProductKind::Coffee);
        // The accent is optional, so "Cafe" and "CAFÉ" both give Coffee.
        QTest::newRow("cafe") << "Cafe molido" << "Despensa" << int(ProductKind::Coffee);
        // "Maltín" does not contain "malta", so it falls through to "General".
        QTest::newRow("malta") << "Maltín" << "General" << int(ProductKind::Bag);
        QTest::newRow("malta whole") << "Malta Polar" << "Bebidas" << int(ProductKind::Drink);
        QTest::newRow("refresco") << "Refresco de uva" << "Bebidas" << int(ProductKind::Drink);
        // A name holding both "arroz" and "harina" lands in "Harinas", so the harina row is
        // checked first.
        QTest::newRow("first row wins") << "Arroz con harina" << "Harinas" << int(ProductKind::Grain);
        QTest::newRow("none") << "Jabón" << "General" << int(ProductKind::Bag);
    }
    void category()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, category);
        QFETCH(int, kind);
        QCOMPARE(SalesModel::productCategory(nombre), category);
        QCOMPARE(int(SalesModel::productKind(nombre)), kind);
    }

    void footer_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        // footerText prints the rate with the decimals it needs but at least one, so 40.0 keeps
        // ".0" and 36.123456 keeps all six.
        QTest::newRow("initial") << 36.12 << "Tasa BCV: Bs. 36.12 por USD | Ref: BCV Oficial";
        QTest::newRow("whole") << 40.0 << "Tasa BCV: Bs. 40.0 por USD | Ref: BCV Oficial";
        QTest::newRow("many decimals") << 36.123456 << "Tasa BCV: Bs. 36.123456 por USD | Ref: BCV Oficial";
    }
    void footer()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        SalesModel m;
        QVERIFY(m.setTasa(rate));
        QCOMPARE(m.footerText(), text);
    }
};

// QTEST_GUILESS_MAIN provides a core application with an event loop, which the timer behind
// QTRY_COMPARE in debouncedSearch needs.
QTEST_GUILESS_MAIN(SalesModelTest)
#include "sales_model_test.moc"
