/*
 * Exercises Store directly, on a new file in a temporary folder for each test. Puts replace rows
 * that share a replacing key and are refused when they clash with a unique one; batches and nested
 * write transactions are all-or-nothing. Rows written with NULLs read back as defaults, and values
 * survive a close and reopen. Queries bind their values and accept only known field names. A
 * second raw SQLite connection checks when writes become visible while reads are shared for an
 * event-loop turn, and the schema version decides whether an existing file is refused or migrated.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "models/cierre_caja.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/producto_eliminado.h"
#include "models/proveedor.h"
#include "models/store.h"
#include "models/venta.h"
#include "support/records.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {

Producto product(const QString& id, const QString& barcode, const QString& name = QStringLiteral("P"))
{
    // Only id, barcode and name vary; prices and stock are fixed, so rows differ only in what the
    // test compares.
    return makeProducto(id, barcode, name, 1.5, 1.0, 10);
}

Venta sale(const QString& id, const Timestamp& at, double total = 1.0)
{
    Venta v;
    v.id = id;
    v.fechaVenta = at;
    v.totalDolar = total;
    return v;
}

Cliente client(const QString& id, const QString& rif, const QString& name) { return makeCliente(id, rif, name); }

// Keeps the list's order, so a sorted query can be compared with an expected list.
QStringList names(const std::vector<Cliente>& list)
{
    QStringList out;
    for (const auto& c : list)
        out << c.nombre;
    return out;
}

// A second connection to the same file, as another reader or writer of it would be.
class OtherConnection {
public:
    // Opens without the create flag, so it only works on a file the store has already made; it
    // shares no cache or transaction with the store.
    explicit OtherConnection(const QString& path) { sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr); }
    ~OtherConnection() { sqlite3_close_v2(m_db); }
    qint64 products() const
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT COUNT(*) FROM productos", -1, &st, nullptr);
        // -1 means the count query returned no row.
        const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace

class StoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Store> m_store;
    QString path() const { return m_dir.filePath(QStringLiteral("t.sqlite")); }

private Q_SLOTS:
    void init()
    {
        // The temporary folder lives as long as the test object, so the previous test's file is
        // removed to make open start a new store.
        QFile::remove(path());
        m_store = Store::open(path());
    }
    void cleanup() { m_store.reset(); }

    void opensInWalWithFullSync()
    {
        Statement mode = m_store->prepare(QStringLiteral("PRAGMA journal_mode"));
        QVERIFY(mode.step());
        QCOMPARE(mode.text(0), QStringLiteral("wal"));
        Statement sync = m_store->prepare(QStringLiteral("PRAGMA synchronous"));
        QVERIFY(sync.step());
        // A synchronous value of 2 is SQLite's FULL level.
        QCOMPARE(sync.int64(0), qint64(2));
        Statement version = m_store->prepare(QStringLiteral("PRAGMA user_version"));
        QVERIFY(version.step());
        QCOMPARE(version.int64(0), qint64(Store::kSchemaVersion));
    }

    // Each row: the stored products, then a put, then what must be stored afterwards.
    void productPutRules_data()
    {
        QTest::addColumn<QString>("putId");
        QTest::addColumn<QString>("putBarcode");
        QTest::addColumn<bool>("putWithStoreIdOfA");
        QTest::addColumn<bool>("refused");
        // A put that adds or replaces a row gives it a new store id, which puts it at the end of
        // store order; an edit keeps its row's place.
        QTest::addColumn<QStringList>("storedAfter");  // id:barcode:name in store order
        // Stored: A (id a, barcode 111, "old A") and B (id b, barcode 222, "old B").
        QTest::newRow("new id, new barcode: added") << "c" << "333" << false << false
                                                    << QStringList{"a:111:old A", "b:222:old B", "c:333:new"};
        QTest::newRow("same id, same barcode: replaces") << "a" << "111" << false << false
                                                         << QStringList{"b:222:old B", "a:111:new"};
        QTest::newRow("same id, new barcode: replaces") << "a" << "999" << false << false
                                                        << QStringList{"b:222:old B", "a:999:new"};
        QTest::newRow("new id, barcode of B: refused") << "c" << "222" << false << true
                                                       << QStringList{"a:111:old A", "b:222:old B"};
        QTest::newRow("id of A, barcode of B: refused") << "a" << "222" << false << true
                                                        << QStringList{"a:111:old A", "b:222:old B"};
        QTest::newRow("edit of A keeps its barcode") << "a" << "111" << true << false
                                                     << QStringList{"a:111:new", "b:222:old B"};
        QTest::newRow("edit of A takes barcode of B: refused") << "a" << "222" << true << true
                                                               << QStringList{"a:111:old A", "b:222:old B"};
        // The put matches A by store id and B by id, so both give way and one row with B's id
        // remains.
        QTest::newRow("edit of A with id of B: B replaced") << "b" << "111" << true << false
                                                            << QStringList{"b:111:new"};
        QTest::newRow("barcode case differs: added") << "c" << "ABC" << false << false
                                                     << QStringList{"a:111:old A", "b:222:old B", "c:ABC:new"};
    }
    void productPutRules()
    {
        QFETCH(QString, putId);
        QFETCH(QString, putBarcode);
        QFETCH(bool, putWithStoreIdOfA);
        QFETCH(bool, refused);
        QFETCH(QStringList, storedAfter);
        auto products = m_store->productos();
        Producto a = product(QStringLiteral("a"), QStringLiteral("111"), QStringLiteral("old A"));
        Producto b = product(QStringLiteral("b"), QStringLiteral("222"), QStringLiteral("old B"));
        Producto lower = product(QStringLiteral("l"), QStringLiteral("abc"), QStringLiteral("lower"));
        products.put(a);
        products.put(b);
        // A lower-case "abc" stored next to the put's "ABC" shows that barcodes compare
        // case-sensitively. The expected list gets that row inserted at index 2, after a and b and
        // before c.
        if (putBarcode == QLatin1String("ABC")) {
            products.put(lower);
            storedAfter.insert(2, QStringLiteral("l:abc:lower"));
        }
        Producto p = product(putId, putBarcode, QStringLiteral("new"));
        if (putWithStoreIdOfA)
            p.storeId = a.storeId;
        const auto before = p.storeId;
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(UniqueIndexError, products.put(p));
            // A refused put must not assign or change the product's store id.
            QCOMPARE(p.storeId, before);
        } else {
            products.put(p);
            QVERIFY(p.storeId.has_value());
        }
        QStringList stored;
        for (const auto& s : products.all())
            stored << s.id + ':' + s.codigoBarras + ':' + s.nombre;
        QCOMPARE(stored, storedAfter);
    }

    void onlyOneProductWithoutBarcode()
    {
        auto products = m_store->productos();
        Producto first = product(QStringLiteral("a"), QString());
        Producto second = product(QStringLiteral("b"), QString());
        products.put(first);
        // An empty barcode still counts as a value of the unique index, so a second product
        // without a barcode is refused.
        QVERIFY_THROWS_EXCEPTION(UniqueIndexError, products.put(second));
        QCOMPARE(products.count(), qint64(1));
    }

    void replacingIndexes()
    {
        auto clients = m_store->clientes();
        Cliente ana = client(QStringLiteral("1"), QStringLiteral("V-1"), QStringLiteral("Ana"));
        Cliente luis = client(QStringLiteral("2"), QStringLiteral("V-2"), QStringLiteral("Luis"));
        clients.put(ana);
        clients.put(luis);
        // A new client with Ana's tax id takes her place.
        Cliente otra = client(QStringLiteral("3"), QStringLiteral("V-1"), QStringLiteral("Otra"));
        clients.put(otra);
        const auto byRif = clients.query().equalTo("cedulaRif", QStringLiteral("V-1")).findAll();
        QCOMPARE(byRif.size(), size_t(1));
        QCOMPARE(byRif.front().nombre, QStringLiteral("Otra"));
        QCOMPARE(clients.count(), qint64(2));
        // Id of Luis and tax id of Otra: both give way.
        Cliente both = client(QStringLiteral("2"), QStringLiteral("V-1"), QStringLiteral("Ambos"));
        // Id 2 matches Luis and tax id V-1 matches Otra, so both rows are removed and only Ambos
        // remains.
        clients.put(both);
        QCOMPARE(names(clients.all()), QStringList{QStringLiteral("Ambos")});

        auto sales = m_store->ventas();
        Venta first = sale(QStringLiteral("v1"), Timestamp(1000));
        sales.put(first);
        Venta again = sale(QStringLiteral("v1"), Timestamp(2000), 9.0);
        sales.put(again);
        // Replacing a sale by its id gives the new row a new store id, and the old store id no
        // longer reads back.
        QVERIFY(again.storeId != first.storeId);
        QCOMPARE(sales.count(), qint64(1));
        QCOMPARE(sales.all().front().totalDolar, 9.0);
        QVERIFY(!sales.get(*first.storeId).has_value());

        auto markers = m_store->productoEliminados();
        ProductoEliminado m1;
        m1.id = QStringLiteral("p");
        markers.put(m1);
        ProductoEliminado m2 = m1;
        // Clearing the store id makes the second marker a new row, which then replaces the first
        // by its id.
        m2.storeId.reset();
        m2.sincronizado = true;
        markers.put(m2);
        QCOMPARE(markers.count(), qint64(1));
        QVERIFY(markers.all().front().sincronizado);

        auto suppliers = m_store->proveedors();
        Proveedor s1;
        s1.id = QStringLiteral("s1");
        s1.rif = QStringLiteral("J-1");
        suppliers.put(s1);
        Proveedor s2 = s1;
        s2.storeId.reset();
        s2.id = QStringLiteral("s2");
        // Suppliers give way on the tax id even when the id differs.
        suppliers.put(s2);
        QCOMPARE(suppliers.count(), qint64(1));
        QCOMPARE(suppliers.all().front().id, QStringLiteral("s2"));
    }

    void putAllIsAllOrNothing()
    {
        auto products = m_store->productos();
        Producto stored = product(QStringLiteral("a"), QStringLiteral("111"));
        products.put(stored);
        std::vector<Producto> batch{product(QStringLiteral("b"), QStringLiteral("222")),
                                    product(QStringLiteral("c"), QStringLiteral("111"))};
        // The second item clashes with the stored barcode 111, so the first item is not kept
        // either and gets no store id.
        QVERIFY_THROWS_EXCEPTION(UniqueIndexError, products.putAll(batch));
        QVERIFY(!batch[0].storeId.has_value());
        QCOMPARE(products.count(), qint64(1));
    }

    void writeTxnRollsBackOnException()
    {
        auto products = m_store->productos();
        try {
            m_store->writeTxn([&] {
                Producto p = product(QStringLiteral("a"), QStringLiteral("1"));
                products.put(p);
                m_store->writeTxn([&] {
                    Producto q = product(QStringLiteral("b"), QStringLiteral("2"));
                    products.put(q);
                });
                // The inner transaction has already finished when this throws, and its row is
                // still rolled back with the outer one, so the inner call does not commit on its
                // own.
                throw StateError(QStringLiteral("stop"));
            });
            QFAIL("should throw");
        } catch (const StateError& e) {
            // The error's text carries the prefix "Bad state: " in front of the message it was
            // built with.
            QCOMPARE(e.text(), QStringLiteral("Bad state: stop"));
        }
        QCOMPARE(products.count(), qint64(0));
        QVERIFY(!m_store->inTransaction());
        // The store is usable afterwards.
        Producto p = product(QStringLiteral("a"), QStringLiteral("1"));
        products.put(p);
        QCOMPARE(products.count(), qint64(1));
    }

    void readDefaultsForMissingValues()
    {
        // Rows written with raw NULLs, as by a program before these fields existed.
        m_store->exec(QStringLiteral("INSERT INTO productos (store_id) VALUES (1)"));
        m_store->exec(QStringLiteral("INSERT INTO ventas (store_id) VALUES (1)"));
        // A text value in a float column and a NULL both read back as 0 in the closing's cash
        // fields.
        m_store->exec(QStringLiteral("INSERT INTO cierre_cajas (store_id, fondo_efectivo_usd, real_efectivo_bs) VALUES (1, NULL, 'x')"));
        m_store->exec(QStringLiteral("INSERT INTO clientes (store_id) VALUES (1)"));
        // The smallest qint64 is what a missing integer field reads as.
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();

        const Producto p = *m_store->productos().get(1);
        QCOMPARE(p.id, QString());
        QVERIFY(!p.id.isNull() || p.id.isEmpty());
        QCOMPARE(p.codigoBarras, QString());
        // Missing doubles read as not-a-number, and missing timestamps as the epoch.
        QVERIFY(std::isnan(p.precioDolar));
        QVERIFY(std::isnan(p.precioCompra));
        QCOMPARE(p.stockLocal, kMin);
        QCOMPARE(p.sincronizado, false);

        const Venta v = *m_store->ventas().get(1);
        QVERIFY(std::isnan(v.totalDolar));
        QCOMPARE(v.fechaVenta, Timestamp::epoch());
        QVERIFY(!v.buyerName && !v.buyerRif && !v.nroFactura && !v.itemsJson && !v.buyerPhone && !v.fechaSaldo);
        QVERIFY(!v.esFiado && !v.fiadoSaldado && !v.sincronizado);

        const CierreCaja c = *m_store->cierreCajas().get(1);
        QCOMPARE(c.fondoEfectivoUsd, 0.0);
        QCOMPARE(c.fondoEfectivoBs, 0.0);
        QCOMPARE(c.totalVueltoBs, 0.0);
        QCOMPARE(c.esperadoEfectivoBs, 0.0);
        QCOMPARE(c.realEfectivoBs, 0.0);
        QVERIFY(std::isnan(c.totalVendidoUsd));
        QCOMPARE(c.facturaInicial, kMin);
        QCOMPARE(c.facturaFinal, kMin);
        QCOMPARE(c.fechaCierre, Timestamp::epoch());
        QVERIFY(!c.observaciones);

        const Cliente cl = *m_store->clientes().get(1);
        QCOMPARE(cl.cedulaRif, QString());
        QVERIFY(!cl.telefono && !cl.direccion);
        QCOMPARE(cl.fechaRegistro, Timestamp::epoch());
    }

    void roundTripThroughReopenedFile()
    {
        // The value is in microseconds, and its last digits show that the full precision survives.
        Venta v = sale(QStringLiteral("v1"), Timestamp(1741356309123457));
        v.pagoMobileBs = std::nan("");
        v.buyerName = QString::fromUtf8("Ñandú 'x' \"y\"");
        // 0 must come back as a present value and not as an absent one.
        v.nroFactura = 0;
        v.itemsJson = QStringLiteral("[]");
        v.esFiado = true;
        // A negative timestamp must survive the round trip.
        v.fechaSaldo = Timestamp(-5);
        m_store->ventas().put(v);
        CierreCaja c;
        c.fechaCierre = Timestamp(42);
        c.facturaInicial = 1;
        c.facturaFinal = std::numeric_limits<qint64>::max();
        c.fondoEfectivoBs = std::nan("");
        // An empty string that is present must read back as present, not as absent.
        c.observaciones = QString();
        m_store->cierreCajas().put(c);
        // The store is closed and reopened, so the values are read from the file and not from
        // memory.
        m_store.reset();
        m_store = Store::open(path());

        const Venta back = *m_store->ventas().get(*v.storeId);
        QCOMPARE(back.fechaVenta.micros(), qint64(1741356309123457));
        QVERIFY(std::isnan(back.pagoMobileBs));
        QCOMPARE(back.buyerName, v.buyerName);
        QCOMPARE(back.nroFactura, std::optional<qint64>(0));
        QCOMPARE(back.itemsJson, v.itemsJson);
        QVERIFY(back.esFiado);
        QCOMPARE(back.fechaSaldo, std::optional<Timestamp>(Timestamp(-5)));
        const CierreCaja cb = *m_store->cierreCajas().get(*c.storeId);
        QCOMPARE(cb.facturaFinal, std::numeric_limits<qint64>::max());
        QCOMPARE(cb.fondoEfectivoBs, 0.0);  // a stored not-a-number reads as 0 in the closing's float fields
        QCOMPARE(cb.observaciones, std::optional<QString>(QString()));
        // Revisions keep rising after a reopen.
        Venta later = sale(QStringLiteral("v2"), Timestamp(1));
        m_store->ventas().put(later);
        // A revision given after the reopen must be higher than every revision from before it.
        QVERIFY(later.storeRevision > back.storeRevision);
    }

    void queriesAndSorts()
    {
        // Day bounds are computed in this zone. a falls 1 microsecond before the day and d at the
        // next day's start, so both lie outside the range.
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        auto sales = m_store->ventas();
        const Timestamp day = Timestamp::startOfLocalDay(QDate(2025, 3, 7));
        const Timestamp next = Timestamp::startOfLocalDay(QDate(2025, 3, 8));
        std::vector<Venta> list{sale(QStringLiteral("a"), Timestamp(day.micros() - 1), 100),
                                sale(QStringLiteral("b"), day, 1),
                                sale(QStringLiteral("c"), Timestamp(next.micros() - 1), 2),
                                sale(QStringLiteral("d"), next, 200)};
        list[1].buyerRif = QStringLiteral("V-1");
        list[2].buyerRif = QStringLiteral("v-1");
        list[2].sincronizado = true;
        sales.putAll(list);
        auto inDay = sales.query().between("fechaVenta", day, Timestamp(next.micros() - 1));
        QCOMPARE(inDay.count(), qint64(2));
        // The range includes both ends, so it holds b and c, and the total is 1 + 2 = 3.
        QCOMPARE(sales.query().between("fechaVenta", day, Timestamp(next.micros() - 1)).sum("totalDolar"), 3.0);
        // Matching is case-sensitive: V-1 finds b and not c's v-1.
        QCOMPARE(sales.query().equalTo("buyerRif", QStringLiteral("V-1")).findAll().size(), size_t(1));
        QCOMPARE(sales.query().equalTo("sincronizado", false).count(), qint64(3));
        const auto newest = sales.query().sortBy("fechaVenta", SortOrder::Descending).findAll();
        QCOMPARE(newest.front().id, QStringLiteral("d"));
        QCOMPARE(newest.back().id, QStringLiteral("a"));
        QVERIFY(!sales.query().equalTo("id", QStringLiteral("zz")).findFirst().has_value());
        // The field name is checked, so a name holding SQL throws, while the value is bound and
        // matches nothing.
        QVERIFY_THROWS_EXCEPTION(StoreError, sales.query().equalTo("id; DROP TABLE ventas", QStringLiteral("x")));
        QCOMPARE(sales.query().equalTo("id", QStringLiteral("' OR 1=1 --")).count(), qint64(0));
        Clock::resetForTest();
    }

    void nameSortFoldsAccentsAndCase()
    {
        auto clients = m_store->clientes();
        const QStringList input{QStringLiteral("beto"), QString::fromUtf8("Álvaro"), QStringLiteral("Zoe"),
                                QStringLiteral("alba"), QString::fromUtf8("Ñoño"), QStringLiteral("Nora"), QStringLiteral("Alvaro")};
        int i = 0;
        for (const QString& n : input) {
            Cliente c = client(QString::number(i), QString::number(i), n);
            clients.put(c);
            ++i;
        }
        // Accents and case are folded, so alba sorts before Alvaro. Ñ is not folded into N:
        // folded, "nono" would come before "nora", but Ñoño comes after Nora.
        QCOMPARE(names(clients.query().sortBy("nombre").findAll()),
                 (QStringList{QStringLiteral("alba"), QStringLiteral("Alvaro"), QString::fromUtf8("Álvaro"), QStringLiteral("beto"),
                              QStringLiteral("Nora"), QString::fromUtf8("Ñoño"), QStringLiteral("Zoe")}));
    }

    void markSyncedOnlyWhenUnchanged()
    {
        auto products = m_store->productos();
        Producto p = product(QStringLiteral("a"), QStringLiteral("1"));
        products.put(p);
        const qint64 sent = p.storeRevision;
        p.stockLocal = 3;  // edited while its push is on the way
        products.put(p);
        // The revision sent before the edit is stale, so marking with it fails and the row stays
        // unsynced.
        QVERIFY(!products.markSynced(*p.storeId, sent));
        QVERIFY(!products.get(*p.storeId)->sincronizado);
        QVERIFY(products.markSynced(*p.storeId, p.storeRevision));
        QVERIFY(products.get(*p.storeId)->sincronizado);
    }

    void removeAndClear()
    {
        auto products = m_store->productos();
        Producto a = product(QStringLiteral("a"), QStringLiteral("1"));
        Producto b = product(QStringLiteral("b"), QStringLiteral("2"));
        products.put(a);
        products.put(b);
        QVERIFY(products.remove(*a.storeId));
        QVERIFY(!products.remove(*a.storeId));
        // Store id 999 was never handed out, so only B's removal is counted.
        QCOMPARE(products.removeAll({*b.storeId, 999}), qint64(1));
        Venta v = sale(QStringLiteral("v"), Timestamp(1));
        m_store->ventas().put(v);
        Producto c = product(QStringLiteral("c"), QStringLiteral("3"));
        products.put(c);
        m_store->clearAll();
        QCOMPARE(products.count() + m_store->ventas().count(), qint64(0));
        // Store numbers are never handed out twice.
        Producto d = product(QStringLiteral("d"), QStringLiteral("4"));
        products.put(d);
        // Clearing every table does not reset store-id numbering.
        QVERIFY(*d.storeId > *c.storeId);
    }

    // Reads shared through a turn see one snapshot, which ends with the turn.
    void sharedReadEndsWithTheTurn()
    {
        Producto a = product(QStringLiteral("a"), QStringLiteral("1"));
        m_store->productos().put(a);
        OtherConnection other(path());
        m_store->shareReadsThisTurn();
        // The first read inside the turn opens the shared snapshot, so the other connection's
        // delete is not seen while it lasts.
        QCOMPARE(m_store->productos().count(), qint64(1));
        QVERIFY(other.exec("DELETE FROM productos"));
        QCOMPARE(m_store->productos().count(), qint64(1));
        QCoreApplication::processEvents();
        // processEvents ends the turn; autocommit being back on shows the read transaction has
        // closed, so the next count sees the delete.
        QVERIFY(sqlite3_get_autocommit(m_store->handle()));
        QCOMPARE(m_store->productos().count(), qint64(0));
    }

    // A write during a shared read is committed at once, as without it.
    void writesEndTheSharedRead_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<qint64>("after");  // products another connection sees right after it
        QTest::newRow("put") << QStringLiteral("put") << qint64(2);
        QTest::newRow("remove") << QStringLiteral("remove") << qint64(0);
        QTest::newRow("transaction") << QStringLiteral("transaction") << qint64(2);
        QTest::newRow("exec") << QStringLiteral("exec") << qint64(0);
        QTest::newRow("a writing statement") << QStringLiteral("statement") << qint64(0);
        QTest::newRow("inside a transaction") << QStringLiteral("shared inside a transaction") << qint64(2);
    }

    void writesEndTheSharedRead()
    {
        QFETCH(QString, write);
        QFETCH(qint64, after);
        auto products = m_store->productos();
        Producto a = product(QStringLiteral("a"), QStringLiteral("1"));
        Producto b = product(QStringLiteral("b"), QStringLiteral("2"));
        products.put(a);
        OtherConnection other(path());
        m_store->shareReadsThisTurn();
        QCOMPARE(products.count(), qint64(1));
        if (write == "put")
            products.put(b);
        else if (write == "remove")
            QVERIFY(products.remove(*a.storeId));
        else if (write == "transaction")
            m_store->writeTxn([&] { products.put(b); });
        else if (write == "exec")
            m_store->exec(QStringLiteral("DELETE FROM productos"));
        else if (write == "statement")
            m_store->prepare(std::string("DELETE FROM productos")).run();
        else
            m_store->writeTxn([&] {
                // Shared reads asked for inside a transaction do not keep its write uncommitted
                // past the transaction's end.
                m_store->shareReadsThisTurn();
                products.put(b);
            });
        QVERIFY(sqlite3_get_autocommit(m_store->handle()));
        // The other connection must see the write before the turn ends, and again after it.
        QCOMPARE(other.products(), after);
        QCOMPARE(products.count(), after);
        QCoreApplication::processEvents();
        QCOMPARE(other.products(), after);
    }

    // Closed with a shared read open: nothing is left behind for the turn's end.
    void closedDuringASharedRead()
    {
        Producto a = product(QStringLiteral("a"), QStringLiteral("1"));
        m_store->productos().put(a);
        m_store->shareReadsThisTurn();
        QCOMPARE(m_store->productos().count(), qint64(1));
        m_store.reset();
        // The turn ends after the store is gone, so whatever shared reads scheduled must not reach
        // the freed store.
        QCoreApplication::processEvents();
        m_store = Store::open(path());
        QCOMPARE(m_store->productos().count(), qint64(1));
        Producto b = product(QStringLiteral("b"), QStringLiteral("2"));
        m_store->productos().put(b);
        // A write after the reopen is visible to a separate connection at once.
        QCOMPARE(OtherConnection(path()).products(), qint64(2));
    }

    void refusesNewerSchema()
    {
        m_store->exec(QStringLiteral("PRAGMA user_version=99"));
        m_store.reset();
        // A user_version above kSchemaVersion is refused.
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::open(path()));
        // A file in folders that do not exist is refused as well, because open does not create the
        // folders.
        QVERIFY_THROWS_EXCEPTION(StoreError, Store::open(m_dir.filePath(QStringLiteral("missing/dir/x.sqlite"))));
    }

    // A store of the first version gains the buyer index on opening and keeps its rows.
    void migratesFirstVersionStore()
    {
        // The row is written before the downgrade, so the migration has to keep existing data.
        m_store->exec(QStringLiteral("INSERT INTO ventas (id, buyer_rif, fecha_venta) VALUES ('a', 'V-1', 1)"));
        m_store->exec(QStringLiteral("DROP INDEX ventas_buyer_rif"));
        m_store->exec(QStringLiteral("PRAGMA user_version=1"));
        m_store.reset();
        m_store = Store::open(path());
        Statement version = m_store->prepare(QStringLiteral("PRAGMA user_version"));
        QVERIFY(version.step());
        // Opening a first-version store raises it to version 2 and recreates the buyer index.
        QCOMPARE(version.int64(0), qint64(2));
        Statement index = m_store->prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = 'ventas_buyer_rif'"));
        QVERIFY(index.step());
        QCOMPARE(index.int64(0), qint64(1));
        Statement rows = m_store->prepare(QStringLiteral("SELECT buyer_rif FROM ventas WHERE id = 'a'"));
        QVERIFY(rows.step());
        QCOMPARE(rows.text(0), QStringLiteral("V-1"));
    }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "store_test.moc"
