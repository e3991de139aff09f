// The rules of the inventory page, without widgets.
#include "screens/inventory/inventory_rules.h"
#include "support/records.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace Inventory;

// Registers the two enums so they can be used as QTest data columns.
Q_DECLARE_METATYPE(Inventory::StockStatus)
Q_DECLARE_METATYPE(Inventory::MarginLevel)

namespace {
// The qint64 limits, NaN and infinity feed the edge rows below.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
}  // namespace

class InventoryRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The thresholds are 0 for Agotado, 1 to 10 for Stock bajo and above 10 for Disponible. A
    // negative stock counts as Stock bajo, not Agotado.
    void status_data()
    {
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<StockStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << StockStatus::Agotado << "Agotado";
        QTest::newRow("1") << qint64(1) << StockStatus::StockBajo << "Stock bajo";
        QTest::newRow("10") << qint64(10) << StockStatus::StockBajo << "Stock bajo";
        QTest::newRow("11") << qint64(11) << StockStatus::Disponible << "Disponible";
        QTest::newRow("-3") << qint64(-3) << StockStatus::StockBajo << "Stock bajo";
        QTest::newRow("largest") << kMax << StockStatus::Disponible << "Disponible";
    }
    void status()
    {
        QFETCH(qint64, stock);
        QFETCH(StockStatus, status);
        QFETCH(QString, text);
        QCOMPARE(statusOf(stock), status);
        QCOMPARE(statusText(statusOf(stock)), text);
    }

    // Rounds half away from zero, turns non-finite values into 0, and clamps values beyond the
    // range to the qint64 limits.
    void wholeNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("whole");
        QTest::newRow("half up") << 2.5 << qint64(3);
        QTest::newRow("half away from zero") << -2.5 << qint64(-3);
        QTest::newRow("below half") << 2.49 << qint64(2);
        QTest::newRow("not a number") << kNaN << qint64(0);
        QTest::newRow("infinite") << kInf << qint64(0);
        QTest::newRow("beyond the range") << 1e300 << kMax;
        QTest::newRow("beyond the range, negative") << -1e300 << kMin;
    }
    void wholeNumbers()
    {
        QFETCH(double, value);
        QFETCH(qint64, whole);
        QCOMPARE(wholeNumber(value), whole);
    }

    void kpiCards_data()
    {
        // A flat list read as triples of price, cost and stock. In the "10, 11, 0, -3" row, cost
        // times stock gives 10 + 22 + 0 - 1.5 = 30.5, shown as $31. Price times stock gives 50, so
        // the profit is 19.5, shown as $20. In bolivares it is 19.5 × 40 = 780, not 20 × 40, so
        // conversion happens before rounding.
        QTest::addColumn<QList<double>>("prices");  // price, cost, stock per product
        QTest::addColumn<double>("tasa");
        QTest::addColumn<QStringList>("texts");     // valuation, profit, alert, agotados, units
        QTest::newRow("empty store") << QList<double>{} << 36.12
                                     << QStringList{"$0 / $0", "Ganancia est.: $0 (Bs. 0)", "0", "0", "0 uds"};
        // Stock 10 is in alert, 0 sold out, -3 in neither and lowers the units; 11 in none.
        QTest::newRow("10, 11, 0, -3") << QList<double>{2, 1, 10, 3, 2, 11, 5, 4, 0, 1, 0.5, -3} << 40.0
                                       << QStringList{"$31 / $50", "Ganancia est.: $20 (Bs. 780)", "1", "1", "18 uds"};
        // The valuation is 0.5 at cost and 2.5 at price, shown as $1 and $3. The profit is 2, and
        // 2 × 1.25 = 2.5 Bs, shown as 3.
        QTest::newRow("halves away from zero") << QList<double>{1.25, 0.25, 2} << 1.25
                                               << QStringList{"$1 / $3", "Ganancia est.: $2 (Bs. 3)", "1", "0", "2 uds"};
        // A stock of -2 gives a valuation of -0.5 and -2.5, shown as $-1 and $-3. It counts in
        // neither the alert nor the sold-out cards but lowers the units.
        QTest::newRow("negative valuation") << QList<double>{1.25, 0.25, -2} << 1.0
                                            << QStringList{"$-1 / $-3", "Ganancia est.: $-2 (Bs. -2)", "0", "0", "-2 uds"};
        // The first product has a NaN price and the second a NaN cost, and both count as 0. That
        // leaves a cost of 4 and a price of 2, so the profit is -2 and -20 Bs at 10. Stocks 4 and
        // 1 both count toward the alert.
        QTest::newRow("a legacy NaN price counts as 0") << QList<double>{kNaN, 1, 4, 2, kNaN, 1} << 10.0
                                                        << QStringList{"$4 / $2", "Ganancia est.: $-2 (Bs. -20)", "2", "0", "5 uds"};
        // Units kMax + 5 and both valuations stop at the largest qint64, and the profit stays 0.
        QTest::newRow("units stop at the largest sum") << QList<double>{1, 1, double(kMax), 1, 1, 5} << 1.0
                                                       << QStringList{"$9223372036854775807 / $9223372036854775807",
                                                                      "Ganancia est.: $0 (Bs. 0)", "1", "0", "9223372036854775807 uds"};
    }
    void kpiCards()
    {
        QFETCH(QList<double>, prices);
        QFETCH(double, tasa);
        QFETCH(QStringList, texts);
        std::vector<Producto> products;
        // Only complete triples become products; leftover values are ignored.
        for (int i = 0; i + 2 < prices.size(); i += 3) {
            // double(kMax) rounds up to 2^63, which does not fit in qint64. Any stock at or above
            // 9.2e18 is therefore mapped back to kMax instead of being converted.
            const qint64 stock = prices[i + 2] >= 9.2e18 ? kMax : qint64(prices[i + 2]);
            products.push_back(makeProducto(QString::number(i), QString::number(i), QStringLiteral("p"), prices[i], prices[i + 1], stock));
        }
        const KpiTexts t = kpiTexts(kpis(products), tasa);
        QCOMPARE((QStringList{t.valuation, t.profit, t.alert, t.agotados, t.units}), texts);
    }

    // The text is (price - cost) / price × 100 rounded half away from zero, e.g. 3/8 = 37.5 gives
    // 38%. "just above 30" is 30.1%, shown as 30% but High, so the level uses the unrounded value.
    // A zero, negative or NaN price gives 0% and Low.
    void margin_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("text");
        QTest::addColumn<MarginLevel>("level");
        QTest::newRow("price 0") << 0.0 << 1.0 << "0%" << MarginLevel::Low;
        QTest::newRow("cost above price") << 2.0 << 3.0 << "-50%" << MarginLevel::Low;
        QTest::newRow("40") << 10.0 << 6.0 << "40%" << MarginLevel::High;
        QTest::newRow("30 is not above 30") << 10.0 << 7.0 << "30%" << MarginLevel::Medium;
        QTest::newRow("just above 30") << 100.0 << 69.9 << "30%" << MarginLevel::High;
        QTest::newRow("16") << 100.0 << 84.0 << "16%" << MarginLevel::Medium;
        QTest::newRow("15 is not above 15") << 100.0 << 85.0 << "15%" << MarginLevel::Low;
        QTest::newRow("half rounds away from zero") << 8.0 << 5.0 << "38%" << MarginLevel::High;  // 37.5
        QTest::newRow("no cost") << 3.0 << 0.0 << "100%" << MarginLevel::High;
        QTest::newRow("NaN price") << kNaN << 1.0 << "0%" << MarginLevel::Low;
        QTest::newRow("NaN cost counts as 0") << 4.0 << kNaN << "100%" << MarginLevel::High;
        QTest::newRow("negative price") << -2.0 << 1.0 << "0%" << MarginLevel::Low;
    }
    void margin()
    {
        QFETCH(double, price);
        QFETCH(double, cost);
        QFETCH(QString, text);
        QFETCH(MarginLevel, level);
        const double m = marginPercent(price, cost);
        QCOMPARE(marginText(m), text);
        QCOMPARE(marginLevel(m), level);
    }

    // In "query and status", "a" matches the names of a, b and c, including the lower-cased
    // "ñame". No lower-case a appears in any barcode. Stock bajo then keeps only b. The filtered
    // ids come back in list order.
    void filtering_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("ids");
        const QStringList all{"a", "b", "c", "d"};
        QTest::newRow("empty query") << "" << "Todas" << "Todos" << all;
        QTest::newRow("blanks only") << "   " << "Todas" << "Todos" << all;
        QTest::newRow("name in capitals") << "HARINA" << "Todas" << "Todos" << QStringList{"a"};
        QTest::newRow("name with accents lower-cased") << QStringLiteral("ÑAME") << "Todas" << "Todos" << QStringList{"c"};
        QTest::newRow("barcode digits") << "759" << "Todas" << "Todos" << QStringList{"a", "b"};
        // Barcodes are compared against the lower-cased query but are not lowered themselves. So
        // "X-" finds "ABx-9" while "AB" finds nothing.
        QTest::newRow("barcode part in lower case") << "x-" << "Todas" << "Todos" << QStringList{"d"};
        QTest::newRow("query in capitals, barcode part in lower case") << "X-" << "Todas" << "Todos" << QStringList{"d"};
        QTest::newRow("barcode part in capitals is not found") << "AB" << "Todas" << "Todos" << QStringList{};
        QTest::newRow("Sin categoría lets all through") << "" << "Sin categoría" << "Todos" << all;
        QTest::newRow("unknown category") << "" << "Bebidas" << "Todos" << QStringList{};
        QTest::newRow("Disponible") << "" << "Todas" << "Disponible" << QStringList{"a"};
        QTest::newRow("Stock bajo, negative included") << "" << "Todas" << "Stock bajo" << QStringList{"b", "d"};
        QTest::newRow("Agotado") << "" << "Todas" << "Agotado" << QStringList{"c"};
        QTest::newRow("query and status") << "a" << "Todas" << "Stock bajo" << QStringList{"b"};
    }
    void filtering()
    {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(QString, status);
        QFETCH(QStringList, ids);
        const std::vector<Producto> products{
            makeProducto("a", "7591001", QStringLiteral("Harina PAN"), 1.5, 1.0, 20),
            makeProducto("b", "7592002", QStringLiteral("Arroz Mary"), 1.5, 1.0, 4),
            makeProducto("c", "100", QStringLiteral("Ñame"), 1.5, 1.0, 0),
            makeProducto("d", "ABx-9", QStringLiteral("Queso"), 1.5, 1.0, -3),
        };
        // filter returns indices into products, which are mapped back to ids here.
        QStringList found;
        for (int i : filter(products, lowerNames(products), query, category, status))
            found << products[size_t(i)].id;
        QCOMPARE(found, ids);
    }

    // The stale "reused" entry shows that a product with an unchanged name keeps its earlier
    // lower-cased text. The renamed b and the new c are lower-cased again. With empty earlier
    // lists the result matches a fresh lowerNames.
    void lowerNamesReuseOnlyTheSameName()
    {
        const std::vector<Producto> before{makeProducto("a", "1", QStringLiteral("Harina PAN"), 1, 1, 1),
                                           makeProducto("b", "2", QStringLiteral("Arroz"), 1, 1, 1)};
        // A stale lower-cased text for "a" shows whether it was reused.
        const std::vector<QString> beforeLower{QStringLiteral("reused"), QStringLiteral("arroz")};
        const std::vector<Producto> after{makeProducto("a", "1", QStringLiteral("Harina PAN"), 1, 1, 1),
                                          makeProducto("b", "2", QStringLiteral("ARROZ Mary"), 1, 1, 1),
                                          makeProducto("c", "3", QStringLiteral("Ñame"), 1, 1, 1)};
        QCOMPARE(lowerNames(after, before, beforeLower),
                 (std::vector<QString>{QStringLiteral("reused"), QStringLiteral("arroz mary"), QStringLiteral("ñame")}));
        QCOMPARE(lowerNames(after, {}, {}), lowerNames(after));
    }

    // Pages hold eight products. first and end are a half-open index range, while the footer
    // counts from 1, so an empty list reads "1 a 0". For 30 products on page 3, first is 16, end
    // is 24 and there are ceil(30/8) = 4 pages. A page past the end is clamped to the last page.
    void pages_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("empty") << 0 << 1 << 0 << 0 << 0 << "Mostrando 1 a 0 de 0 productos" << false << false;
        QTest::newRow("8 products") << 8 << 1 << 0 << 8 << 1 << "Mostrando 1 a 8 de 8 productos" << false << false;
        QTest::newRow("9, page 1") << 9 << 1 << 0 << 8 << 2 << "Mostrando 1 a 8 de 9 productos" << false << true;
        QTest::newRow("9, page 2") << 9 << 2 << 8 << 9 << 2 << "Mostrando 9 a 9 de 9 productos" << true << false;
        QTest::newRow("middle page") << 30 << 3 << 16 << 24 << 4 << "Mostrando 17 a 24 de 30 productos" << true << true;
        QTest::newRow("past the end stays on the last") << 9 << 5 << 8 << 9 << 2 << "Mostrando 9 a 9 de 9 productos" << true << false;
        // 50,000 products make exactly 6250 full pages, and the last one starts at index 6249 × 8
        // = 49992.
        QTest::newRow("50,000") << 50000 << 6250 << 49992 << 50000 << 6250 << "Mostrando 49993 a 50000 de 50000 productos" << true
                                << false;
    }
    void pages()
    {
        QFETCH(int, n);
        QFETCH(int, page);
        QFETCH(int, first);
        QFETCH(int, end);
        QFETCH(int, pages);
        QFETCH(QString, footer);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        const PageWindow w = pageWindow(n, page);
        QCOMPARE(w.first, first);
        QCOMPARE(w.end, end);
        QCOMPARE(w.pageCount, pages);
        QCOMPARE(w.footer, footer);
        QCOMPARE(w.hasPrevious, previous);
        QCOMPARE(w.hasNext, next);
    }

    void options()
    {
        // An argument of 0 gives only "Todas"; 1 adds "Sin categoría".
        QCOMPARE(categoryOptions(0), QStringList{"Todas"});
        QCOMPARE(categoryOptions(1), (QStringList{"Todas", QStringLiteral("Sin categoría")}));
        QCOMPARE(statusOptions(), (QStringList{"Todos", "Disponible", "Stock bajo", "Agotado"}));
    }

    // The first two characters are upper-cased, and shorter names are upper-cased whole. Markup is
    // left as plain text. A character outside the basic plane counts as one character, so its
    // surrogate pair is not split.
    void initialsOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("long") << "harina pan" << "HA";
        QTest::newRow("two") << "té" << QStringLiteral("TÉ");
        QTest::newRow("one") << "x" << "X";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("markup stays text") << "<b>Queso" << "<B";
        QTest::newRow("a character outside the basic plane") << QStringLiteral("\U0001F600ab") << QStringLiteral("\U0001F600A");
    }
    void initialsOf()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(Inventory::initials(name), initials);
    }

    // A result of -1 marks a refusal. Going below zero is refused even from a stock that is
    // already negative, while raising a negative stock is allowed (-3 + 5 = 2). A sum past kMax is
    // refused with a message naming the largest stock. kMin + 3 - 10 gets the below-zero message
    // instead of overflowing. Landing exactly on kMax is accepted.
    void stockChange_data()
    {
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<qint64>("result");  // -1: refused
        QTest::addColumn<QString>("refusal");
        const QString below = QStringLiteral("El stock no puede ser menor a 0.");
        QTest::newRow("-10 on 7") << qint64(7) << qint64(-10) << qint64(-1) << below;
        QTest::newRow("-5 on 5 gives 0") << qint64(5) << qint64(-5) << qint64(0) << "";
        QTest::newRow("+50 on 0") << qint64(0) << qint64(50) << qint64(50) << "";
        QTest::newRow("+5 on -3") << qint64(-3) << qint64(5) << qint64(2) << "";
        QTest::newRow("-5 on -3") << qint64(-3) << qint64(-5) << qint64(-1) << below;
        QTest::newRow("+10 past the largest stock") << kMax - 3 << qint64(10) << qint64(-1)
                                                    << "El stock no puede ser mayor a 9223372036854775807.";
        QTest::newRow("-10 past the smallest") << kMin + 3 << qint64(-10) << qint64(-1) << below;
        QTest::newRow("+5 up to the largest") << kMax - 5 << qint64(5) << kMax << "";
    }
    void stockChange()
    {
        QFETCH(qint64, stock);
        QFETCH(qint64, delta);
        QFETCH(qint64, result);
        QFETCH(QString, refusal);
        const StockChange c = adjustStock(stock, delta);
        // A non-negative expected result means the change must be accepted and give that stock.
        QCOMPARE(c.stock.has_value(), result >= 0);
        if (c.stock)
            QCOMPARE(*c.stock, result);
        // An accepted change carries an empty refusal text.
        QCOMPARE(c.refusal, refusal);
    }
};

// Runs the test under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(InventoryRulesTest)
#include "inventory_rules_test.moc"
