/*
 * Checks the store's range read of sales. Each data row starts from a fresh store that init fills
 * with five sales. It asks getVentasBetween for one range and compares the returned ids, in order.
 * For every sale returned it also checks that the buyer RIF, item JSON, invoice number and store
 * number come back. init and cleanup both reset the service so no store carries over between rows.
 * withoutStore checks that the read throws a store error once no store is open.
 */
#include "core/errors.h"
#include "core/preferences.h"
#include "services/database_service.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QTest>
#include <memory>

// The store reads of the reports page: the sales of a half-open range, newest first, whole.
class ReportsReadsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> m_env;
    static DatabaseService& db() { return DatabaseService::instance(); }

    // Only the id and the stamp in microseconds vary, so between can check every returned sale
    // against the same fixed field values.
    static Venta sale(const QString& id, qint64 micros)
    {
        Venta v;
        v.id = id;
        v.fechaVenta = Timestamp(micros);
        v.totalDolar = 2.5;
        v.tasaBcvUsada = 36.5;
        v.buyerName = QStringLiteral("María");
        v.buyerRif = QStringLiteral("V-1");
        v.itemsJson = QStringLiteral(R"([{"nombre":"Harina","codigoBarras":"1","precioDolar":2.5,"cantidad":1}])");
        v.nroFactura = 7;
        return v;
    }

private Q_SLOTS:
    void init()
    {
        DatabaseService::resetForTest();
        m_env = std::make_unique<TestEnv>();
        // The fingerprint preference is written into the fresh environment before the tenant store
        // is initialised.
        Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("huella-de-prueba"));
        awaitTask(db().init(QStringLiteral("tienda")));
        // Stored in this order; "b" and "d" share a stamp.
        std::vector<Venta> ventas{sale("a", 1000), sale("b", 2000), sale("c", 3000), sale("d", 2000), sale("e", 999)};
        // All five sales go in through one putAll call, in the listed order; their storage order
        // is what breaks the tie between "b" and "d".
        db().store().ventas().putAll(ventas);
    }
    void cleanup()
    {
        DatabaseService::resetForTest();
        m_env.reset();
    }

    void between_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<QStringList>("ids");
        // 0 to 10000 covers all five: c at 3000, then d before b at 2000 because d was stored
        // later, then a at 1000 and e at 999.
        QTest::newRow("all, newest first, equal stamps latest stored first") << qint64(0) << qint64(10000) << QStringList{"c", "d", "b", "a", "e"};
        QTest::newRow("from is in") << qint64(1000) << qint64(2000) << QStringList{"a"};
        // 999 to 3000 keeps e at the lower bound and drops c at 3000, since the upper bound is
        // excluded.
        QTest::newRow("before is out") << qint64(999) << qint64(3000) << QStringList{"d", "b", "a", "e"};
        QTest::newRow("a microsecond wide") << qint64(3000) << qint64(3001) << QStringList{"c"};
        QTest::newRow("empty range") << qint64(2000) << qint64(2000) << QStringList{};
        // A start above the end gives an empty list, not an error or a swapped range.
        QTest::newRow("upside down") << qint64(3000) << qint64(1000) << QStringList{};
    }
    void between()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, before);
        QFETCH(QStringList, ids);
        QStringList got;
        for (const Venta& v : db().getVentasBetween(Timestamp(from), Timestamp(before))) {
            got << v.id;
            // Every field the audit needs comes back.
            QCOMPARE(v.buyerRif, std::optional<QString>(QStringLiteral("V-1")));
            QVERIFY(v.itemsJson && v.itemsJson->contains(QStringLiteral("Harina")));
            QCOMPARE(v.nroFactura, std::optional<qint64>(7));
            // A set storeId shows that putAll gave each sale a store number.
            QVERIFY(v.storeId);
        }
        QCOMPARE(got, ids);
    }

    void withoutStore()
    {
        // The reset closes the store that init opened, so the read has no store to use.
        DatabaseService::resetForTest();
        QVERIFY_THROWS_EXCEPTION(StoreError, db().getVentasBetween(Timestamp(0), Timestamp(10)));
    }
};

QTEST_GUILESS_MAIN(ReportsReadsTest)
#include "reports_reads_test.moc"
