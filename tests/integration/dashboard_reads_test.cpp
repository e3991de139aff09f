/*
 * Checks the reads the home page makes through DatabaseService: sales later than a time bound, the
 * newest few sales, and products at or below a stock level. init resets the service singleton and
 * stores a fingerprint preference. It then opens tenant "tienda" and writes five sales and five
 * products straight through the store. cleanup resets the singleton again before dropping the
 * environment, so each slot starts from its own folder. The slots compare the order of ids, and
 * which fields the summary and full reads hand back.
 */
#include "core/preferences.h"
#include "services/database_service.h"
#include "support/await_task.h"
#include "support/records.h"
#include "support/test_env.h"

#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

// The store reads the home page makes: sales later than a bound, the newest few, low stock.
class DashboardReadsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;
    // Shared singleton; init and cleanup both reset it, so no store stays open from one slot to
    // the next.
    static DatabaseService& db() { return DatabaseService::instance(); }

    // Fills every field, including buyerName and itemsJson, so summaryFields can show which ones a
    // summary read leaves empty. pagoMobileBs is total / 2 * 40, so a total of 3 gives 60.
    static Venta sale(const QString& id, qint64 micros, double total, double tasa = 36.5)
    {
        Venta v;
        v.id = id;
        v.fechaVenta = Timestamp(micros);
        v.totalDolar = total;
        v.pagoEfectivoDolar = total / 2;
        v.pagoMobileBs = total / 2 * 40;
        v.vueltoBs = 1.5;
        v.tasaBcvUsada = tasa;
        v.buyerName = QStringLiteral("María");
        v.itemsJson = QStringLiteral("[]");
        v.nroFactura = 7;
        v.esFiado = true;
        v.sincronizado = true;
        return v;
    }

private Q_SLOTS:
    void init()
    {
        DatabaseService::resetForTest();
        m_env = std::make_unique<TestEnv>();
        Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("huella-de-prueba"));
        awaitTask(db().init(QStringLiteral("tienda")));
        // b and d share the stamp 2000, with d stored after b. nan-rate, at 4000, is the newest
        // and carries a NaN exchange rate.
        std::vector<Venta> ventas{sale("a", 1000, 1), sale("b", 2000, 2), sale("c", 3000, 3), sale("d", 2000, 4),
                                  sale("nan-rate", 4000, 5, std::numeric_limits<double>::quiet_NaN())};
        db().store().ventas().putAll(ventas);
        // Stocks are 11, 10, 0, -3 and 50, so p2 sits exactly on the bound of 10, p1 is one above
        // it, and p4 has a negative stock.
        std::vector<Producto> productos{makeProducto("p1", "1", "Uno", 1, 1, 11), makeProducto("p2", "2", "Dos", 1, 1, 10),
                                        makeProducto("p3", "3", "Tres", 1, 1, 0), makeProducto("p4", "4", "Cuatro", 1, 1, -3),
                                        makeProducto("p5", "5", "Cinco", 1, 1, 50)};
        db().store().productos().putAll(productos);
    }
    void cleanup()
    {
        DatabaseService::resetForTest();
        m_env.reset();
    }

    void salesAfter_data()
    {
        QTest::addColumn<qint64>("after");
        QTest::addColumn<QStringList>("ids");
        // Sales come back newest first. Between equal stamps the later stored sale comes first, so
        // d precedes b.
        QTest::newRow("before all, equal stamps latest stored first") << qint64(0) << QStringList{"nan-rate", "c", "d", "b", "a"};
        // The bound is strict: d and b, stamped exactly 2000, are left out.
        QTest::newRow("the bound itself is outside") << qint64(2000) << QStringList{"nan-rate", "c"};
        QTest::newRow("one before the bound") << qint64(1999) << QStringList{"nan-rate", "c", "d", "b"};
        QTest::newRow("after all") << qint64(4000) << QStringList{};
        // The largest qint64 bound must give an empty list rather than overflow into older sales.
        QTest::newRow("latest instant") << std::numeric_limits<qint64>::max() << QStringList{};
    }
    void salesAfter()
    {
        QFETCH(qint64, after);
        QFETCH(QStringList, ids);
        QStringList shown;
        for (const Venta& v : db().getVentaSummariesAfter(Timestamp(after)))
            shown << v.id;
        QCOMPARE(shown, ids);
    }

    void summaryFields()
    {
        // Index 1 is sale c, because nan-rate at 4000 sorts first.
        const std::vector<Venta> all = db().getVentaSummariesAfter(Timestamp(0));
        const Venta& c = all[1];
        QCOMPARE(c.id, QStringLiteral("c"));
        QCOMPARE(c.fechaVenta, Timestamp(3000));
        QCOMPARE(c.totalDolar, 3.0);
        QCOMPARE(c.pagoEfectivoDolar, 1.5);
        QCOMPARE(c.pagoMobileBs, 60.0);
        QCOMPARE(c.vueltoBs, 1.5);
        QCOMPARE(c.tasaBcvUsada, 36.5);
        QCOMPARE(c.nroFactura, std::optional<qint64>(7));
        QVERIFY(c.esFiado && c.sincronizado && !c.fiadoSaldado);
        QVERIFY(c.storeId.has_value());
        // A summary read brings back every scalar field above but leaves buyerName and itemsJson
        // unset.
        QVERIFY(!c.buyerName && !c.itemsJson);
        QVERIFY(std::isnan(all[0].tasaBcvUsada));  // stored as NULL, read back as not a number
    }

    void latest_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("two") << 2 << QStringList{"nan-rate", "c"};
        // Unlike the summary read, equal stamps come back here in store order, b before d. A count
        // beyond the stored sales simply returns all five.
        QTest::newRow("more than there are") << 9 << QStringList{"nan-rate", "c", "b", "d", "a"};
        QTest::newRow("none") << 0 << QStringList{};
    }
    void latest()
    {
        QFETCH(int, count);
        QFETCH(QStringList, ids);
        QStringList shown;
        for (const Venta& v : db().getLatestVentas(count))
            shown << v.id;
        QCOMPARE(shown, ids);
        // Only the full read carries the items text, checked on the newest sale.
        if (!ids.isEmpty())
            QCOMPARE(db().getLatestVentas(count).front().itemsJson, std::optional<QString>(QStringLiteral("[]")));
    }

    void lowStock()
    {
        QStringList shown;
        for (const Producto& p : db().getProductosWithStockAtMost(10))
            shown << p.id + ":" + QString::number(p.stockLocal);
        // The list is ordered by ascending stock and includes the bound: p2 at 10 is listed, while
        // p1 at 11 and p5 at 50 are not.
        QCOMPARE(shown, (QStringList{"p4:-3", "p3:0", "p2:10"}));
    }
};

QTEST_GUILESS_MAIN(DashboardReadsTest)
#include "dashboard_reads_test.moc"
