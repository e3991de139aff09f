/*
 * Integration tests that run the sync service's push against a local stub HTTP server whose base
 * URL is installed as the worker URL. init builds a fresh environment for every test: an open
 * store for tenant "tienda", a fake connectivity monitor reporting online, stored tenant and token
 * preferences, and a default ok JSON reply. cleanup tears these down again. Helpers seed pending
 * records straight into the store so no push is scheduled, read back which ids are still pending,
 * and pull ids out of POST bodies. The tests check request paths, headers and bodies, which
 * records end up marked, the pending count, the status property and the "[Sync]" log lines.
 */
#include "core/clock.h"
#include "core/install_settings.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "services/connectivity.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "support/await_task.h"
#include "support/stub_http_server.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Builds a product with fixed purchase price and stock. The price parameter lets a test store an
// unencodable value such as NaN.
Producto product(const QString& id, double price = 2.0)
{
    Producto p;
    p.id = id;
    p.codigoBarras = QStringLiteral("code-") + id;
    p.nombre = QStringLiteral("Producto ") + id;
    p.precioDolar = price;
    p.precioCompra = 1.0;
    p.stockLocal = 5;
    return p;
}

// Every sale is the same 10-dollar cash sale with the same fixed local time, so only the id
// differs. The full-run test expects that time serialized in fecha_venta.
Venta sale(const QString& id)
{
    Venta v;
    v.id = id;
    v.totalDolar = 10.0;
    v.fechaVenta = Timestamp::fromLocal(QDate(2025, 3, 7), 14, 5, 9, 120000);
    v.pagoEfectivoDolar = 10.0;
    v.tasaBcvUsada = 40.0;
    v.itemsJson = QStringLiteral("[]");
    return v;
}

// The three kinds of record a push sends, each with its own path and body key.
enum class Kind { Productos, Eliminaciones, Ventas };

// Ventas breaks out of the switch to the return below it, so every enumerator gets a path without
// a default label.
QString pathOf(Kind kind)
{
    switch (kind) {
    case Kind::Productos:
        return QStringLiteral("/api/productos/batch");
    case Kind::Eliminaciones:
        return QStringLiteral("/api/productos/delete-batch");
    case Kind::Ventas:
        break;
    }
    return QStringLiteral("/api/ventas/batch");
}

// Writes past the service (no push scheduled): `count` pending records of the kind, ids prefix + number.
void seed(Kind kind, const QString& prefix, int count)
{
    // All records go in one write transaction.
    Store& s = DatabaseService::instance().store();
    s.writeTxn([&] {
        for (int i = 0; i < count; ++i) {
            // Ids are zero-padded to four digits, so prefix "A-" with i = 7 gives "A-0007". This
            // keeps string order equal to numeric order up to 9999.
            const QString id = prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            if (kind == Kind::Productos) {
                Producto p = product(id);
                s.productos().put(p);
            } else if (kind == Kind::Eliminaciones) {
                ProductoEliminado m;
                m.id = id;
                s.productoEliminados().put(m);
            } else {
                Venta v = sale(id);
                s.ventas().put(v);
            }
        }
    });
}

// The ids of the open store's pending records of the kind.
QSet<QString> pendingIds(Kind kind)
{
    // Reads through the service's unsynced queries, so the result reflects whichever store is open
    // at the time of the call.
    DatabaseService& db = DatabaseService::instance();
    QSet<QString> out;
    if (kind == Kind::Productos)
        for (const Producto& p : db.getUnsyncedProductos())
            out.insert(p.id);
    else if (kind == Kind::Eliminaciones)
        for (const ProductoEliminado& m : db.getUnsyncedProductoEliminados())
            out.insert(m.id);
    else
        for (const Venta& v : db.getUnsyncedVentas())
            out.insert(v.id);
    return out;
}

// The record ids a POST of the kind carries, in order.
QStringList idsIn(Kind kind, const nlohmann::json& body)
{
    QStringList out;
    // Deletion bodies carry a plain "ids" array of strings. Product and sale bodies carry arrays
    // of objects under "productos" or "ventas", each with an "id". at() throws if a key is
    // missing.
    if (kind == Kind::Eliminaciones) {
        for (const auto& id : body.at("ids"))
            out << QString::fromStdString(id.get<std::string>());
        return out;
    }
    for (const auto& form : body.at(kind == Kind::Productos ? "productos" : "ventas"))
        out << QString::fromStdString(form.at("id").get<std::string>());
    return out;
}

QStringList syncLines(const LogCapture& log)
{
    // Keeps only lines with the "[Sync] " prefix, so log output from other components cannot upset
    // exact comparisons.
    QStringList out;
    for (const QString& l : log.lines())
        if (l.startsWith(QStringLiteral("[Sync] ")))
            out << l;
    return out;
}

}  // namespace

class SyncServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // Recreated in init for each test; its baseUrl becomes the worker URL.
    std::unique_ptr<StubHttpServer> m_stub;
    // Installed as the connectivity instance. Tests flip it online and offline to start runs or
    // keep them from starting.
    std::unique_ptr<FakeConnectivityMonitor> m_monitor;
    CloudflareSyncService& sync() { return CloudflareSyncService::instance(); }
    DatabaseService& db() { return DatabaseService::instance(); }

    // Starts one push run and blocks on its task until the run has finished.
    void run() { awaitTask(sync().syncPendingVentas()); }
    // True if a sale with this id is still among the open store's unsynced sales.
    bool unsynced(const QString& saleId)
    {
        for (const Venta& v : db().getUnsyncedVentas())
            if (v.id == saleId)
                return true;
        return false;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        DatabaseService::resetForTest();
        awaitTask(db().init(QStringLiteral("tienda")));
        m_stub = std::make_unique<StubHttpServer>();
        QVERIFY(m_stub->isListening());
        InstallSettings settings = InstallSettings::compiledIn();
        settings.workerBaseUrl = m_stub->baseUrl();
        InstallSettings::setForTest(settings);
        m_monitor = std::make_unique<FakeConnectivityMonitor>(true);
        ConnectivityMonitor::setInstanceForTest(m_monitor.get());
        CloudflareSyncService::resetForTest();
        // A 50 ms reset delay lets the QTRY checks see the status fall back from Success or Error
        // to Idle quickly.
        CloudflareSyncService::setStatusResetDelayForTest(50ms);
        sync().isOnline.setValue(true);
        Preferences::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("tienda"));
        Preferences::instance().setSecret(QStringLiteral("auth_token"), QStringLiteral("tok-SECRETO"));
        // Any request a test does not script gets an ok JSON reply.
        m_stub->setDefaultReply(StubReply::json(R"({"ok":true})"));
    }

    void cleanup()
    {
        // The service is reset and the monitor detached before the monitor object is destroyed, so
        // no instance points at a freed monitor.
        CloudflareSyncService::resetForTest();
        ConnectivityMonitor::setInstanceForTest(nullptr);
        m_monitor.reset();
        DatabaseService::resetForTest();
        InstallSettings::resetForTest();
        m_stub.reset();
        m_env.reset();
    }

    // With isOnline false, a run returns before logging, sending or leaving Idle.
    void offlineDoesNothing()
    {
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        sync().isOnline.setValue(false);
        LogCapture log;
        run();
        QCOMPARE(m_stub->requestCount(), 0);
        QVERIFY(syncLines(log).isEmpty());
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Idle);
    }

    void nothingPending()
    {
        // The count starts at 3 to show that a run with nothing to send rewrites it to 0.
        sync().pendingCount.setValue(3);
        LogCapture log;
        run();
        // The run walks products, then deletions, then sales, and logs a search line and a
        // nothing-pending line for each. It still ends in Success before dropping back to Idle.
        QCOMPARE(syncLines(log), (QStringList{QStringLiteral("[Sync] 🔄 Buscando productos pendientes de sincronizar…"),
                                              QStringLiteral("[Sync] ✅ No hay productos pendientes."),
                                              QStringLiteral("[Sync] 🔄 Buscando eliminaciones de productos pendientes…"),
                                              QStringLiteral("[Sync] ✅ No hay eliminaciones pendientes."),
                                              QStringLiteral("[Sync] 🔄 Iniciando sync de ventas con Cloudflare…"),
                                              QStringLiteral("[Sync] ✅ No hay ventas pendientes.")}));
        QCOMPARE(m_stub->requestCount(), 0);
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Success);
        QCOMPARE(sync().pendingCount.value(), 0);
        QTRY_COMPARE(sync().syncStatus.value(), SyncStatus::Idle);
    }

    // One product, one deletion marker and one sale go out as three POSTs in a fixed order:
    // products, deletions, sales.
    void fullRunSendsProductsDeletionsThenSales()
    {
        Producto p = product(QStringLiteral("p1"));
        db().saveProducto(p);
        Producto gone = product(QStringLiteral("p2"));
        db().saveProducto(gone);
        // deleteProducto takes the store id that saveProducto filled into gone, and leaves a
        // deletion marker for p2.
        db().deleteProducto(*gone.storeId);
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        LogCapture log;
        run();

        const auto requests = m_stub->requests();
        QCOMPARE(requests.size(), 3);
        const QStringList paths{QStringLiteral("/api/productos/batch"), QStringLiteral("/api/productos/delete-batch"),
                                QStringLiteral("/api/ventas/batch")};
        for (int i = 0; i < 3; ++i) {
            const StubRequest& r = requests[i];
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.path, paths[i]);
            // The tenant appears in three places per request: the query string, the X-Tenant-Id
            // header and the body's tenant_id.
            QCOMPARE(r.queryValue(QStringLiteral("tenant_id")), std::optional<QString>(QStringLiteral("tienda")));
            QCOMPARE(r.header("Content-Type"), std::optional<QByteArray>("application/json"));
            QCOMPARE(r.header("Authorization"), std::optional<QByteArray>("Bearer tok-SECRETO"));
            QCOMPARE(r.header("X-Tenant-Id"), std::optional<QByteArray>("tienda"));
        }
        // The expected body is built from the product as reread from the store, so it matches what
        // the store holds after the save.
        const Producto stored = *db().getProductoByUuid(QStringLiteral("p1"));
        QCOMPARE(requests[0].body, QByteArray("{\"tenant_id\":\"tienda\",\"productos\":[") +
                                       QByteArray::fromStdString(wire::dump(stored.toJson())) + "]}");
        QCOMPARE(requests[1].body, QByteArray("{\"tenant_id\":\"tienda\",\"ids\":[\"p2\"]}"));
        QCOMPARE(requests[2].body, QByteArray("{\"tenant_id\":\"tienda\",\"ventas\":[") +
                                       QByteArray::fromStdString(wire::dump(v.toJson())) + "]}");
        QVERIFY(requests[2].body.contains("\"fecha_venta\":\"2025-03-07T14:05:09.120\""));

        QVERIFY(db().getUnsyncedProductos().empty());
        QVERIFY(db().getUnsyncedProductoEliminados().empty());
        QVERIFY(db().getUnsyncedVentas().empty());
        QVERIFY(log.contains(QStringLiteral("[Sync] 🎉 1/1 productos sincronizados.")));
        QVERIFY(log.contains(QStringLiteral("[Sync] 🎉 1/1 eliminaciones sincronizadas.")));
        QVERIFY(log.contains(QStringLiteral("[Sync] 🎉 1/1 ventas sincronizadas.")));
        // The bearer token must never reach the log.
        QVERIFY(!log.contains(QStringLiteral("SECRETO")));
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Success);
    }

    // Rows stored before the flag existed read as unsynchronised: they are counted, pushed and marked.
    void rowsWithoutFlagArePushed_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("producto") << "productos" << "/api/productos/batch" << QByteArray("\"id\":\"p1\"");
        QTest::newRow("deletion marker") << "producto_eliminados" << "/api/productos/delete-batch" << QByteArray("[\"p2\"]");
        QTest::newRow("venta") << "ventas" << "/api/ventas/batch" << QByteArray("\"id\":\"v1\"");
    }
    // The first run marks everything. Raw SQL then sets the chosen table's sincronizado column to
    // NULL, and the next run must treat those rows as pending, giving exactly one more POST (4 in
    // all) to that table's path.
    void rowsWithoutFlagArePushed()
    {
        QFETCH(QString, table);
        QFETCH(QString, path);
        QFETCH(QByteArray, sent);
        Producto p = product(QStringLiteral("p1"));
        db().saveProducto(p);
        Producto gone = product(QStringLiteral("p2"));
        db().saveProducto(gone);
        db().deleteProducto(*gone.storeId);
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        run();
        QCOMPARE(m_stub->requestCount(), 3);
        QVERIFY(db().getUnsyncedProductos().empty() && db().getUnsyncedProductoEliminados().empty() && db().getUnsyncedVentas().empty());

        db().store().exec(QStringLiteral("UPDATE %1 SET sincronizado = NULL").arg(table));
        awaitTask(sync().updatePendingCount());
        // pendingCount counts only sales, so clearing the flag on products or deletion markers
        // leaves it at 0.
        QCOMPARE(sync().pendingCount.value(), table == QLatin1String("ventas") ? 1 : 0);
        run();
        const auto requests = m_stub->requests();
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests.back().path, path);
        QVERIFY2(requests.back().body.contains(sent), requests.back().body.constData());
        QVERIFY(db().getUnsyncedProductos().empty() && db().getUnsyncedProductoEliminados().empty() && db().getUnsyncedVentas().empty());
        QCOMPARE(sync().pendingCount.value(), 0);
    }

    // The worker's failed_ids names the records it did not take. Of a, b and c, only b stays
    // unsynced, the log reports 2/3, and the count is 1.
    void failedIdsLeaveThoseUnsynchronised()
    {
        for (const char* id : {"a", "b", "c"}) {
            Venta v = sale(QString::fromLatin1(id));
            db().saveVenta(v);
        }
        m_stub->setHandler([](const StubRequest& r) {
            return r.path == QLatin1String("/api/ventas/batch") ? StubReply::json(R"({"failed_ids":["b"]})")
                                                                : StubReply::json("{}");
        });
        LogCapture log;
        run();
        QVERIFY(log.contains(QStringLiteral("[Sync] 🎉 2/3 ventas sincronizadas.")));
        QVERIFY(!unsynced(QStringLiteral("a")) && unsynced(QStringLiteral("b")) && !unsynced(QStringLiteral("c")));
        QCOMPARE(sync().pendingCount.value(), 1);
    }

    void refusedOrBrokenRepliesMarkNothing_data()
    {
        QTest::addColumn<int>("kind");  // 0 scripted reply, 1 redirect to another origin, 2 slower than the limit
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("401") << 0 << 401 << QByteArray("no autorizado") << "[Sync] ❌ Worker respondió 401: no autorizado";
        QTest::newRow("500") << 0 << 500 << QByteArray("boom") << "[Sync] ❌ Worker respondió 500: boom";
        // A 200 whose body is empty, not an object, or whose failed_ids is not a list of strings
        // counts as an error.
        QTest::newRow("empty body") << 0 << 200 << QByteArray() << "[Sync] ❌ Error en sync: ";
        QTest::newRow("array body") << 0 << 200 << QByteArray("[]") << "[Sync] ❌ Error en sync: ";
        QTest::newRow("failed_ids not a list") << 0 << 200 << QByteArray(R"({"failed_ids":"a"})") << "[Sync] ❌ Error en sync: ";
        QTest::newRow("failed_ids of numbers") << 0 << 200 << QByteArray(R"({"failed_ids":[1]})") << "[Sync] ❌ Error en sync: ";
        // The redirect points at a second stub. The service must not follow it, so that stub sees
        // no request.
        QTest::newRow("redirect elsewhere") << 1 << 302 << QByteArray() << "[Sync] ❌ Worker respondió 302: ";
        QTest::newRow("slower than the limit") << 2 << 200 << QByteArray("{}") << "[Sync] ❌ Error en sync: ";
    }
    void refusedOrBrokenRepliesMarkNothing()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        StubHttpServer elsewhere;
        if (kind == 0)
            m_stub->enqueue(StubReply{status, {}, body});
        else if (kind == 1)
            m_stub->enqueue(StubReply::redirect(elsewhere.url(QStringLiteral("/api/ventas/batch"))));
        else {
            // A 200 ms request limit against a 2 s reply delay makes the request time out.
            CloudflareSyncService::setRequestTimeoutForTest(200ms);
            m_stub->enqueue(StubReply::json(body).delayed(2s));
        }
        LogCapture log;
        run();
        // In every row, elsewhere receives a request only if a redirect was followed.
        QCOMPARE(elsewhere.requestCount(), 0);
        // In every row the sale stays unsynced and the status is Error, then returns to Idle after
        // the reset delay.
        QVERIFY(unsynced(QStringLiteral("v1")));
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Error);
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        QVERIFY(!log.contains(QStringLiteral("SECRETO")));
        QTRY_COMPARE(sync().syncStatus.value(), SyncStatus::Idle);
    }

    // A 503 on the product step is logged and leaves the product pending. The sales step still
    // runs and marks the sale, and the run ends in Success.
    void productRefusalDoesNotStopSales()
    {
        Producto p = product(QStringLiteral("p1"));
        db().saveProducto(p);
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        m_stub->setHandler([](const StubRequest& r) {
            return r.path == QLatin1String("/api/productos/batch") ? StubReply::text("caído", 503) : StubReply::json("{}");
        });
        LogCapture log;
        run();
        QVERIFY(log.contains(QStringLiteral("[Sync] ❌ Worker respondió 503 a sync de productos: caído")));
        QCOMPARE(db().getUnsyncedProductos().size(), size_t(1));
        QVERIFY(!unsynced(QStringLiteral("v1")));
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Success);
    }

    // Without a token, the product step logs its cancel line, and the run still ends in Success
    // because no sales are pending. Once a sale is pending, the sales step cancels and the status
    // becomes Error. No request goes out either time.
    void missingTokenCancelsEachStep()
    {
        Preferences::instance().remove(QStringLiteral("auth_token"));
        Producto p = product(QStringLiteral("p1"));
        db().saveProducto(p);
        LogCapture log;
        run();
        QVERIFY(log.contains(QStringLiteral("[Sync] ⚠️ Sin tenant_id o token. Sync de productos cancelado.")));
        QVERIFY(log.contains(QStringLiteral("[Sync] ✅ No hay ventas pendientes.")));
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Success);
        QTRY_COMPARE(sync().syncStatus.value(), SyncStatus::Idle);
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        log.clear();
        run();
        QVERIFY(log.contains(QStringLiteral("[Sync] ⚠️ Sin tenant_id o token. Sync cancelado.")));
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Error);
        QCOMPARE(m_stub->requestCount(), 0);
    }

    // While the first run waits on a 300 ms reply, a second call returns at once, and a drop and
    // return of connectivity starts no extra run. The result is exactly one request.
    void secondStartDuringRunSendsNothing()
    {
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        m_stub->enqueue(StubReply::json("{}").delayed(300ms));
        auto first = sync().syncPendingVentas();
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Syncing);
        // The status is Syncing here, and this second call must not start a run of its own.
        awaitTask(sync().syncPendingVentas());  // returns at once
        m_monitor->setOnline(false);
        m_monitor->setOnline(true);
        awaitTask(std::move(first));
        QCOMPARE(m_stub->requestCount(), 1);
        QVERIFY(!unsynced(QStringLiteral("v1")));
    }

    // The handler edits the sale while its POST is being answered. Because the stored sale then
    // differs from the one that was sent, it must stay unsynced with the edit kept.
    void editDuringPushStaysUnsynchronised()
    {
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        m_stub->setHandler([this](const StubRequest& r) {
            if (r.path == QLatin1String("/api/ventas/batch")) {
                Venta settled = db().getUnsyncedVentas().front();
                settled.fiadoSaldado = true;  // settled while its push is on the way
                db().saveVenta(settled);
            }
            return StubReply::json("{}");
        });
        run();
        QVERIFY(unsynced(QStringLiteral("v1")));
        QVERIFY(db().getUnsyncedVentas().front().fiadoSaldado);
    }

    // A NaN price cannot be encoded. That product is left out of the POST, named in the log and
    // kept pending. The good one is sent and counted as 1/1, so the skipped record is not part of
    // the total.
    void unencodableRecordIsSkippedAlone()
    {
        Producto bad = product(QStringLiteral("bad"), std::nan(""));
        db().saveProducto(bad);
        Producto good = product(QStringLiteral("good"));
        db().saveProducto(good);
        LogCapture log;
        run();
        QCOMPARE(m_stub->requestCount(), 1);
        QVERIFY(!m_stub->requests().front().body.contains("bad"));
        QVERIFY(log.contains(QStringLiteral("bad")));
        QVERIFY(log.contains(QStringLiteral("[Sync] 🎉 1/1 productos sincronizados.")));
        const auto pending = db().getUnsyncedProductos();
        QCOMPARE(pending.size(), size_t(1));
        QCOMPARE(pending.front().id, QStringLiteral("bad"));
    }

    // 1200 sales go out in batches of 500, 500 and 200. Refusing v1100 in the batch that carries
    // it gives 1199/1200 and a pending count of 1.
    void largeBacklogGoesInBatches()
    {
        DatabaseService::instance().store().writeTxn([&] {
            for (int i = 0; i < 1200; ++i) {
                Venta v = sale(QStringLiteral("v%1").arg(i));
                db().store().ventas().put(v);
            }
        });
        m_stub->setHandler([](const StubRequest& r) {
            return r.body.contains("\"v1100\"") ? StubReply::json(R"({"failed_ids":["v1100"]})") : StubReply::json("{}");
        });
        LogCapture log;
        run();
        const auto requests = m_stub->requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(nlohmann::json::parse(requests[0].body.toStdString())["ventas"].size(), size_t(500));
        QCOMPARE(nlohmann::json::parse(requests[2].body.toStdString())["ventas"].size(), size_t(200));
        QVERIFY(log.contains(QStringLiteral("[Sync] 🎉 1199/1200 ventas sincronizadas.")));
        QCOMPARE(sync().pendingCount.value(), 1);
    }

    // A catalogue never pushed goes out a batch at a time, in store order, each batch read just
    // before its POST: a product changed while an earlier batch is on the way goes out as it is
    // now and is marked, one deleted meanwhile is not sent, and one added meanwhile waits for the
    // next run.
    void bigCatalogueIsReadBatchByBatch()
    {
        db().store().writeTxn([&] {
            for (int i = 0; i < 1200; ++i) {
                Producto p = product(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')));
                db().store().productos().put(p);
            }
        });
        int productPosts = 0;
        m_stub->setHandler([&](const StubRequest& r) {
            // Only during the first product POST does the handler change p0900's price, delete
            // p1100 and add "nuevo". All three happen after the first batch was read but before
            // the others are read.
            if (r.path == QLatin1String("/api/productos/batch") && ++productPosts == 1) {
                Producto changed = *db().getProductoByUuid(QStringLiteral("p0900"));
                changed.precioDolar = 9.5;
                db().saveProducto(changed);
                db().deleteProducto(*db().getProductoByUuid(QStringLiteral("p1100"))->storeId);
                Producto added = product(QStringLiteral("nuevo"));
                db().saveProducto(added);
            }
            return StubReply::json("{}");
        });
        LogCapture log;
        run();
        QStringList sent;
        for (const StubRequest& r : m_stub->requests()) {
            if (r.path != QLatin1String("/api/productos/batch"))
                continue;
            const nlohmann::json body = nlohmann::json::parse(r.body.toStdString());
            for (const auto& form : body.at("productos")) {
                sent << QString::fromStdString(form.at("id").get<std::string>());
                if (form.at("id") == "p0900")
                    QCOMPARE(form.at("precio_dolar").get<double>(), 9.5);
            }
        }
        // Three POSTs of 500, 500 and 199, since p1100 is gone by the time the last batch is read.
        QCOMPARE(productPosts, 3);
        QCOMPARE(sent.size(), 1199);
        QVERIFY(!sent.contains(QStringLiteral("p1100")));
        QVERIFY(!sent.contains(QStringLiteral("nuevo")));
        // Because ids are zero-padded, a sent list equal to its sorted copy shows that store order
        // was kept across batches.
        QStringList ordered = sent;
        std::sort(ordered.begin(), ordered.end());
        QCOMPARE(sent, ordered);
        QVERIFY(log.contains(QStringLiteral("[Sync] 🎉 1199/1199 productos sincronizados.")));
        const auto pending = db().getUnsyncedProductos();
        QCOMPARE(pending.size(), size_t(1));
        QCOMPARE(pending.front().id, QStringLiteral("nuevo"));
    }

    // The first batch of 500 is accepted and the second, the remaining 200, is refused with 507.
    // The 500 stay marked, 200 stay pending and counted, and the status is Error.
    void failedBatchKeepsEarlierMarks()
    {
        DatabaseService::instance().store().writeTxn([&] {
            for (int i = 0; i < 700; ++i) {
                Venta v = sale(QStringLiteral("v%1").arg(i));
                db().store().ventas().put(v);
            }
        });
        m_stub->enqueue(StubReply::json("{}"));
        m_stub->enqueue(StubReply::text("lleno", 507));
        run();
        QCOMPARE(db().getUnsyncedVentas().size(), size_t(200));
        QCOMPARE(sync().pendingCount.value(), 200);
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Error);
    }

    // Even though isOnline was set false beforehand, init logs ONLINE as its first line and starts
    // exactly one run.
    void initOnlineRunsOnce()
    {
        sync().isOnline.setValue(false);
        LogCapture log;
        awaitTask(sync().init());
        QCOMPARE(log.lines().first(), QStringLiteral("[Sync] 📶 ONLINE"));
        QTRY_COMPARE(log.lines().count(QStringLiteral("[Sync] 🔄 Iniciando sync de ventas con Cloudflare…")), 1);
        // Already online: a second init refreshes the count and runs again.
        QTRY_COMPARE(sync().syncStatus.value(), SyncStatus::Idle);
        Venta v = sale(QStringLiteral("v1"));
        db().store().ventas().put(v);  // written past the service: no push scheduled
        // The second init recounts and runs again, sending the sale that was written straight to
        // the store.
        awaitTask(sync().init());
        QTRY_VERIFY(log.contains(QStringLiteral("[Sync] 🎉 1/1 ventas sincronizadas.")));
        QCOMPARE(m_stub->requestCount(), 1);
        QCOMPARE(sync().pendingCount.value(), 0);
    }

    // The pending count is the current store's: it follows a switch to another tenant and back.
    void countFollowsTheStore_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("to an empty store and back") << 3 << 0;
        QTest::newRow("to a store with sales of its own and back") << 2 << 5;
    }
    void countFollowsTheStore()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        // Both the property and the monitor are offline, so no run starts and the stub sees no
        // request.
        sync().isOnline.setValue(false);
        m_monitor->setOnline(false);
        const auto write = [this](int count, const QString& prefix) {
            for (int i = 0; i < count; ++i) {
                Venta v = sale(prefix + QString::number(i));
                db().store().ventas().put(v);  // past the service: no push scheduled
            }
        };
        write(first, QStringLiteral("a-"));
        awaitTask(sync().init());
        QCOMPARE(sync().pendingCount.value(), first);
        // Opening another tenant's store resets pendingCount to that store's count. "otra" shows 0
        // before any sales are written to it, and second after the b- sales are written and it is
        // reopened.
        awaitTask(db().init(QStringLiteral("otra")));
        QCOMPARE(sync().pendingCount.value(), 0);
        write(second, QStringLiteral("b-"));
        awaitTask(db().init(QStringLiteral("tienda")));
        QCOMPARE(sync().pendingCount.value(), first);
        awaitTask(db().init(QStringLiteral("otra")));
        QCOMPARE(sync().pendingCount.value(), second);
        QCOMPARE(m_stub->requestCount(), 0);
    }

    // tenant_id names another shop than the open store (a switch under way): the store's records
    // are not sent under that name, and stay pending.
    void storeOfAnotherTenantSendsNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("productos") << int(Kind::Productos);
        QTest::newRow("eliminaciones") << int(Kind::Eliminaciones);
        QTest::newRow("ventas") << int(Kind::Ventas);
    }
    // The store for "tienda" is open but the tenant setting names "otra". The run sends nothing,
    // leaves all three records pending and ends in Error.
    void storeOfAnotherTenantSendsNothing()
    {
        QFETCH(int, kind);
        seed(Kind(kind), QStringLiteral("T-"), 3);
        Settings::setText(Setting::TenantId, QStringLiteral("otra"));
        run();
        QCOMPARE(m_stub->requestCount(), 0);
        QCOMPARE(pendingIds(Kind(kind)).size(), qsizetype(3));
        QCOMPARE(sync().syncStatus.value(), SyncStatus::Error);
    }

    // Two shops with three batches of one kind pending each; the terminal switches to the second
    // shop while the first one's second batch is on the way: the switch ends before that batch's
    // reply, or the reply lands while the second shop's store is still being opened. Every POST
    // carries only the records of the shop it names, only what a shop's endpoint took is marked,
    // in that shop's store, and the second shop's records go out in a push of their own.
    void switchDuringPushKeepsEachShopApart_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("openBeforeReply");
        const QList<QPair<const char*, Kind>> kinds{
            {"productos", Kind::Productos}, {"eliminaciones", Kind::Eliminaciones}, {"ventas", Kind::Ventas}};
        for (const auto& [name, kind] : kinds) {
            QTest::addRow("%s, other store open before the reply", name) << int(kind) << true;
            QTest::addRow("%s, reply while the other store opens", name) << int(kind) << false;
        }
    }
    void switchDuringPushKeepsEachShopApart()
    {
        QFETCH(int, kind);
        QFETCH(bool, openBeforeReply);
        const Kind k = Kind(kind);
        const QString a = QStringLiteral("tienda-a");
        const QString b = QStringLiteral("tienda-b");
        // 1200 records make three batches per shop. The 1.5 s reply delay leaves room for a switch
        // to finish before the delayed reply arrives.
        constexpr int kCount = 1200;
        constexpr qint64 kReplyDelayMs = 1500;
        // Seeding runs offline. tienda-b is filled first and tienda-a is opened last, so tienda-a
        // is the current store when sync init runs.
        m_monitor->setOnline(false);
        sync().isOnline.setValue(false);
        awaitTask(db().init(b));
        seed(k, QStringLiteral("B-"), kCount);
        awaitTask(db().init(a));
        seed(k, QStringLiteral("A-"), kCount);
        Settings::setText(Setting::TenantId, a);
        awaitTask(sync().init());

        QObject watcher;
        QList<SyncStatus> statuses;
        // Records every status change, so the end of the test can check the last status other than
        // Idle.
        sync().syncStatus.listen(&watcher, [&] { statuses << sync().syncStatus.value(); });
        QSemaphore opening;
        int postsToA = 0;
        bool switchAsked = false;
        QElapsedTimer sinceAsked;
        std::optional<QCoro::Task<void>> switching;
        // Each endpoint refuses one record of every batch: tienda-a's the first, tienda-b's the last.
        const auto refusedOf = [&](const QString& tenant, const QStringList& ids) {
            // value() returns an empty string for an index out of range, so a POST with no ids
            // refuses no real record.
            return tenant == a ? ids.value(0) : ids.value(ids.size() - 1);
        };
        m_stub->setHandler([&](const StubRequest& r) {
            const QStringList ids = r.path == pathOf(k) ? idsIn(k, nlohmann::json::parse(r.body.toStdString())) : QStringList();
            const QString tenant = QString::fromUtf8(r.header("X-Tenant-Id").value_or(QByteArray()));
            const StubReply reply = StubReply::json("{\"failed_ids\":[\"" + refusedOf(tenant, ids).toUtf8() + "\"]}");
            // Only tienda-a's second POST of the kind triggers the switch. Every other request
            // just gets its refusal reply.
            if (ids.isEmpty() || tenant != a || ++postsToA != 2)
                return reply;
            sinceAsked.start();
            // In this mode the reply is delayed 1.5 s, and the test body performs the switch.
            if (openBeforeReply) {
                switchAsked = true;
                return reply.delayed(std::chrono::milliseconds(kReplyDelayMs));
            }
            // Otherwise the switch starts inside the handler, with a file-check hook that blocks
            // the opening until the semaphore is released or 10 s pass. This way the reply lands
            // while tienda-b's store is still opening.
            db().setFileCheckHookForTest([&opening] { opening.tryAcquire(1, 10000); });
            Settings::setText(Setting::TenantId, b);
            switching.emplace(db().init(b));
            return reply;
        });
        m_monitor->setOnline(true);  // starts tienda-a's push
        if (openBeforeReply) {
            QTRY_VERIFY(switchAsked);
            Settings::setText(Setting::TenantId, b);
            awaitTask(db().init(b));
            // The switch must take under 70% of the delay, for example under 1050 ms of 1500, so
            // it truly finishes before the reply.
            QVERIFY2(sinceAsked.elapsed() < kReplyDelayMs * 7 / 10, "the switch must end before the batch's reply");
        } else {
            QTRY_VERIFY(switching.has_value());
            // tienda-a's reply arrives while its store is closed, and the service reports Error
            // before the opening is allowed to finish.
            QTRY_VERIFY(statuses.contains(SyncStatus::Error));  // the reply came to a closed store
            opening.release();
            awaitTask(std::move(*switching));
            db().setFileCheckHookForTest(nullptr);
        }
        QCOMPARE(db().currentTenant(), b);
        // Waits up to 15 s for three things: the delayed reply time to pass, the service to be
        // Idle, and tienda-b to have exactly its three refused records pending. settled is checked
        // further down.
        const bool settled = QTest::qWaitFor(
            [&] {
                return sinceAsked.elapsed() > kReplyDelayMs + 300 && sync().syncStatus.value() == SyncStatus::Idle &&
                       pendingIds(k).size() == 3;
            },
            15000);

        QHash<QString, QSet<QString>> accepted;
        QSet<QString> firstBatchOfA;
        // For each POST, the tenant in the header, query and body must agree, the path must be the
        // kind's, and every id must carry that tenant's prefix. What the POST took is its ids
        // minus the refused one.
        for (const StubRequest& r : m_stub->requests()) {
            const nlohmann::json body = nlohmann::json::parse(r.body.toStdString());
            const QString tenant = QString::fromUtf8(r.header("X-Tenant-Id").value_or(QByteArray()));
            QVERIFY2(tenant == a || tenant == b, qPrintable(tenant));
            QCOMPARE(r.queryValue(QStringLiteral("tenant_id")), std::optional<QString>(tenant));
            QCOMPARE(QString::fromStdString(body.at("tenant_id").get<std::string>()), tenant);
            QCOMPARE(r.path, pathOf(k));
            const QStringList ids = idsIn(k, body);
            const QString prefix = tenant == a ? QStringLiteral("A-") : QStringLiteral("B-");
            for (const QString& id : ids)
                QVERIFY2(id.startsWith(prefix), qPrintable(QStringLiteral("a POST naming %1 carries %2").arg(tenant, id)));
            QSet<QString> took(ids.begin(), ids.end());
            took.remove(refusedOf(tenant, ids));
            // The ids from tienda-a's first POST are kept apart, because they must be marked
            // whatever happened to later batches.
            if (tenant == a && !accepted.contains(a))
                firstBatchOfA = took;
            accepted[tenant] += took;
        }
        // A record counts as marked when it is not pending in the currently open store, checked
        // over the prefix's full id range.
        const auto markedOf = [&](const QString& prefix) {
            const QSet<QString> pending = pendingIds(k);
            QSet<QString> marked;
            for (int i = 0; i < kCount; ++i)
                if (const QString id = prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')); !pending.contains(id))
                    marked.insert(id);
            return marked;
        };
        // tienda-b: all of its records went out under its name; what its endpoint took is marked, and nothing else.
        QVERIFY2(settled, "tienda-b's push did not end with one record of each batch pending");
        // 1200 minus one refusal in each of three batches gives 1197.
        QCOMPARE(accepted.value(b).size(), kCount - 3);
        QCOMPARE(markedOf(QStringLiteral("B-")), accepted.value(b));
        // pendingCount tracks only sales, so for every kind it must equal the open store's
        // unsynced sale count.
        QCOMPARE(sync().pendingCount.value(), int(db().countUnsyncedVentas()));
        QVERIFY(!statuses.isEmpty());
        QCOMPARE(statuses.last(), SyncStatus::Idle);
        // Removing the Idle entries leaves the last real result, which must be Success for
        // tienda-b's push.
        statuses.removeAll(SyncStatus::Idle);
        QCOMPARE(statuses.last(), SyncStatus::Success);

        // tienda-a: only what its endpoint took, its first batch at least.
        m_monitor->setOnline(false);
        awaitTask(db().init(a));
        const QSet<QString> markedA = markedOf(QStringLiteral("A-"));
        // The batch size minus the one refused id, for example 499 for batches of 500.
        QCOMPARE(firstBatchOfA.size(), CloudflareSyncService::kBatchSize - 1);
        QVERIFY(markedA.contains(firstBatchOfA));
        // Every marked tienda-a record was taken by its endpoint, so nothing refused or unsent was
        // marked.
        QVERIFY(accepted.value(a).contains(markedA));
    }

    // Called while offline, init logs OFFLINE first and counts the pending sale without sending
    // it. Turning the monitor online then starts a run that sends it and clears the count.
    void connectivityDrivesRuns()
    {
        sync().isOnline.setValue(false);
        m_monitor->setOnline(false);
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        LogCapture log;
        awaitTask(sync().init());
        QCOMPARE(log.lines().first(), QStringLiteral("[Sync] 📶 OFFLINE"));
        QCOMPARE(sync().pendingCount.value(), 1);
        QCOMPARE(m_stub->requestCount(), 0);
        m_monitor->setOnline(true);  // coming online starts a run
        QTRY_COMPARE(m_stub->requestCount(), 1);
        QTRY_COMPARE(sync().pendingCount.value(), 0);
        QVERIFY(log.contains(QStringLiteral("[Sync] 📶 ONLINE")));
        // A second init makes no second subscription.
        awaitTask(sync().init());
        log.clear();
        m_monitor->setOnline(false);
        // A single OFFLINE line after two inits shows the monitor has only one subscription.
        QCOMPARE(log.lines().count(QStringLiteral("[Sync] 📶 OFFLINE")), 1);
        // After init, a sale write schedules a push once control is back in the event loop.
        m_monitor->setOnline(true);
        QTRY_COMPARE(sync().syncStatus.value(), SyncStatus::Idle);
        const int before = m_stub->requestCount();
        Venta w = sale(QStringLiteral("v2"));
        db().saveVenta(w);
        // saveVenta sends nothing synchronously. The push follows once the event loop runs, which
        // the QTRY below waits for.
        QCOMPARE(m_stub->requestCount(), before);
        QTRY_VERIFY(!unsynced(QStringLiteral("v2")));
    }
};

QTEST_GUILESS_MAIN(SyncServiceTest)
#include "sync_service_test.moc"
