// What init does with the file it finds in the store's place: another program's database, a
// damaged store or one of a newer version is refused with the path and left byte for byte as it
// was; a sound store (or none yet) is opened with everything it holds. Also: failures while
// opening name the file, and the data files are their owner's alone.
#include "core/app_paths.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "services/database_service.h"
#include "support/await_task.h"
#include "support/faulty_vfs.h"
#include "support/records.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Tenant name used twice in the store's path: once as its folder and once as its file name.
const QString kTenant = QStringLiteral("tienda");
// With 400 products and 300 sales, makeStore's file reaches the 16-page floor it checks, and the
// products table gets more than four leaf pages for the broken-cell-pointer fixture.
constexpr int kProducts = 400;
constexpr int kSales = 300;

// Every call reaches the same service, so the tests call resetForTest between uses to start each
// init with no connection open.
DatabaseService& db() { return DatabaseService::instance(); }

QString storeFile(const TestEnv& env)
{
    // For example, an environment folder /tmp/x gives /tmp/x/tenants/tienda/tienda.sqlite.
    return env.folder() + QStringLiteral("/tenants/") + kTenant + QLatin1Char('/') + kTenant + QStringLiteral(".sqlite");
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so comparisons treat "absent" and "empty"
    // alike; refusedAndLeftAsItWas rules out the empty case for the store itself.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs statements on the file with a connection of the test's own.
bool execOn(const QString& file, const char* sql)
{
    // sqlite3_open creates the file if it does not exist, which is how the foreign fixtures come
    // into being; the handle is closed on both paths because the open hands one back even when it
    // fails.
    sqlite3* h = nullptr;
    bool ok = sqlite3_open(file.toUtf8().constData(), &h) == SQLITE_OK &&
              sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        qWarning("%s: %s", sql, sqlite3_errmsg(h));
    sqlite3_close(h);
    return ok;
}

// The pages of a table or index of the kind asked for ("leaf", "internal"), in page order.
QList<qint64> pagesOf(const QString& file, const char* name, const char* type)
{
    // The read-only open keeps the lookup from writing to the fixture. No step is checked, so a
    // failure anywhere yields an empty list, and the callers' size checks catch that.
    QList<qint64> pages;
    sqlite3* h = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY pageno", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, type, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW)
        pages << sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return pages;
}

qint64 rootPageOf(const QString& file, const char* name)
{
    // Returns 0 when no schema entry has that name. A caller's offset of (0 - 1) * 4096 + 8 is
    // then negative, so the seek in overwrite fails and its QVERIFY reports it.
    sqlite3* h = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT rootpage FROM sqlite_schema WHERE name = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    const qint64 page = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_close(h);
    return page;
}

bool overwrite(const QString& file, qint64 offset, const QByteArray& bytes)
{
    QFile f(file);
    // ReadWrite does not truncate, so the bytes replace what is at the offset and the file keeps
    // its size. The result is false unless every byte was written.
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size();
}

// A real store of this program with several pages of every table and index, closed cleanly.
void makeStore(const QString& file)
{
    // The store is built through the service, so its schema, indexes and user_version are the
    // program's own, and all 700 rows go in as one write transaction.
    awaitTask(db().init(kTenant));
    db().store().writeTxn([] {
        for (int i = 0; i < kProducts; ++i) {
            Producto p = makeProducto(QStringLiteral("prod-%1").arg(i), QStringLiteral("code-%1").arg(i),
                                      QStringLiteral("Producto de prueba número %1").arg(i), 1.5, 1.0, 1000);
            db().saveProducto(p);
        }
        for (int i = 0; i < kSales; ++i) {
            Venta v;
            v.id = QStringLiteral("venta-%1").arg(i);
            v.fechaVenta = Timestamp(1000 + i);
            v.totalDolar = 3.0;
            v.buyerRif = QStringLiteral("V-%1").arg(i);
            v.itemsJson = QStringLiteral(R"([{"nombre":"Harina","cantidad":2,"precioDolar":1.5}])");
            db().saveVenta(v);
        }
    });
    // The TRUNCATE checkpoint moves every logged page into the main file and cuts the log to zero
    // bytes. Byte offsets computed later then point at the real pages.
    db().store().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    DatabaseService::resetForTest();
    // With the 4096-byte pages the fixtures assume, this is at least 16 pages, so halving the page
    // count still lands well past the first page.
    QVERIFY(QFileInfo(file).size() >= 16 * 4096);
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
}

// The store as a killed program leaves it: the log still holds the last sale.
void leaveLogOfKilledProgram(const QString& file)
{
    // The last sale is written while the connection is still open, so the two copies taken next
    // catch the main file and the log as they stand mid-run.
    awaitTask(db().init(kTenant));
    Venta v;
    v.id = QStringLiteral("venta-final");
    v.fechaVenta = Timestamp(5000);
    db().saveVenta(v);
    QVERIFY(QFile::copy(file, file + QStringLiteral(".kill")));
    QVERIFY(QFile::copy(file + QStringLiteral("-wal"), file + QStringLiteral("-wal.kill")));
    // After the reset, whatever the clean close left is thrown away and the copies are put back.
    // The -shm index is dropped, so the next opener finds only the main file and a non-empty log.
    DatabaseService::resetForTest();
    QVERIFY(QFile::remove(file));
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QVERIFY(QFile::rename(file + QStringLiteral(".kill"), file));
    QVERIFY(QFile::rename(file + QStringLiteral("-wal.kill"), file + QStringLiteral("-wal")));
    QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
}

// Another program's database in rollback mode.
void makeForeign(const QString& file, int userVersion)
{
    // The default rollback journal mode is kept, and a real table with a row makes it a readable
    // database whose schema is not the store's.
    QVERIFY(execOn(file, "CREATE TABLE notas (texto TEXT); INSERT INTO notas VALUES ('hola');"));
    if (userVersion)
        QVERIFY(execOn(file, QStringLiteral("PRAGMA user_version=%1").arg(userVersion).toUtf8().constData()));
}

// Builds the file of one kind in the store's place.
void makeFixture(const QString& kind, const QString& file)
{
    // mkpath comes first because sqlite3_open and QFile create files but not folders.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    if (kind == QLatin1String("text")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 200 copies of a 25-byte line give 5000 bytes of text, so the file does not start with
        // SQLite's 16-byte header string.
        f.write(QByteArray("precio;nombre\n2.5;Harina\n").repeated(200));
        return;
    }
    if (kind == QLatin1String("foreign")) {
        makeForeign(file, 0);
        return;
    }
    if (kind == QLatin1String("foreign, version 1")) {
        makeForeign(file, 1);
        return;
    }
    if (kind == QLatin1String("foreign, version 7")) {
        makeForeign(file, 7);
        return;
    }
    if (kind == QLatin1String("foreign, unfinished transaction")) {
        // A transaction too big for the page cache, killed half-way: the changed pages are in
        // the file already and the journal holds the originals.
        makeForeign(file, 3);
        // Makes the table large enough (2000 rows of 400-character strings) that an update of
        // every row cannot stay in a tiny page cache.
        QVERIFY(execOn(file, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                             " INSERT INTO notas SELECT printf('%.400c', 'a') FROM n;"));
        sqlite3* h = nullptr;
        QCOMPARE(sqlite3_open(file.toUtf8().constData(), &h), SQLITE_OK);
        // With cache_size=2 the open transaction must spill its changed pages into the file before
        // commit. The file and its journal, copied while the transaction is open, are the state a
        // crash at that point leaves behind.
        QCOMPARE(sqlite3_exec(h, "PRAGMA cache_size=2; BEGIN; UPDATE notas SET texto = printf('%.400c', 'b');", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        QVERIFY(QFile::copy(file, file + QStringLiteral(".kill")));
        QVERIFY(QFile::copy(file + QStringLiteral("-journal"), file + QStringLiteral("-journal.kill")));
        // The rollback and close undo everything on disk; the copies then replace the result, so a
        // hot journal sits beside a file that holds half-written pages.
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(h);
        QVERIFY(QFile::remove(file));
        QFile::remove(file + QStringLiteral("-journal"));
        QVERIFY(QFile::rename(file + QStringLiteral(".kill"), file));
        QVERIFY(QFile::rename(file + QStringLiteral("-journal.kill"), file + QStringLiteral("-journal")));
        return;
    }

    makeStore(file);
    // A failed QVERIFY inside makeStore only returns from makeStore, so the failure has to be
    // checked here before the file is damaged.
    if (QTest::currentTestFailed())
        return;
    // The size is taken after a clean close, so it is a whole number of pages. Example: 20 pages
    // gives 81920.
    const qint64 size = QFileInfo(file).size();
    if (kind == QLatin1String("newer store")) {
        // The journal mode is switched first so the change lands in the main file with no log. The
        // 9 is what the refusal message quotes.
        QVERIFY(execOn(file, "PRAGMA journal_mode=DELETE; CREATE TABLE etiquetas (id TEXT); PRAGMA user_version=9;"));
    } else if (kind == QLatin1String("garbage body")) {
        // Everything after the first page is replaced by a deterministic byte pattern computed
        // from the index. Page 1, and with it the valid header, is left intact.
        QByteArray junk(int(size - 4096), '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919 + 13) & 0xff);
        QVERIFY(overwrite(file, 4096, junk));
    } else if (kind == QLatin1String("damaged table root")) {
        // Pages are numbered from 1, so root page 3 gives offset (3 - 1) * 4096 + 8 = 8200, where
        // 64 bytes are overwritten.
        QVERIFY(overwrite(file, (rootPageOf(file, "productos") - 1) * 4096 + 8, QByteArray(64, '\x7f')));
    } else if (kind == QLatin1String("damaged index root")) {
        QVERIFY(overwrite(file, (rootPageOf(file, "productos_codigo_barras") - 1) * 4096 + 8, QByteArray(64, '\x7f')));
    } else if (kind == QLatin1String("damaged page, after an unclean end")) {
        leaveLogOfKilledProgram(file);
        // size / 4096 / 2 picks the middle page. For a 20-page file that is offset 10 * 4096 =
        // 40960, the 11th page, which is filled with a single repeated byte beneath a log left by
        // a killed program.
        QVERIFY(overwrite(file, (size / 4096 / 2) * 4096, QByteArray(4096, '\x7f')));
    } else if (kind == QLatin1String("damaged page, rollback mode")) {
        QVERIFY(execOn(file, "PRAGMA journal_mode=DELETE"));
        QVERIFY(overwrite(file, (size / 4096 / 2) * 4096, QByteArray(4096, '\x7f')));
    } else if (kind == QLatin1String("last 100 bytes missing")) {
        // Cutting 100 bytes leaves a file that is no longer a whole number of pages.
        QVERIFY(QFile::resize(file, size - 100));
    } else if (kind == QLatin1String("last page missing, rollback mode")) {
        QVERIFY(execOn(file, "PRAGMA journal_mode=DELETE"));
        // Dropping the log first means the missing page cannot be supplied from a WAL file.
        QVERIFY(QFile::resize(file, size - 4096));
    } else if (kind.startsWith(QLatin1String("broken cell pointers in a products page"))) {
        if (kind.endsWith(QLatin1String("rollback mode")))
            QVERIFY(execOn(file, "PRAGMA journal_mode=DELETE"));
        const QList<qint64> leaves = pagesOf(file, "productos", "leaf");
        QVERIFY(leaves.size() > 4);
        // Offset 8 on a table leaf page is where its cell pointer array starts, just past the
        // 8-byte page header. Twelve bytes there, six 2-byte pointers, are overwritten on the
        // middle leaf.
        QVERIFY(overwrite(file, (leaves[leaves.size() / 2] - 1) * 4096 + 8, QByteArray("\x0f\xf0", 2).repeated(6)));
    } else if (kind == QLatin1String("broken product-id index")) {
        // Keys of one leaf changed in place: the page itself stays well formed.
        const QList<qint64> leaves = pagesOf(file, "productos_id", "leaf");
        QVERIFY(leaves.size() > 1);
        // leaves[1], the second leaf, is taken; the check above guarantees there are at least two.
        const qint64 offset = (leaves[1] - 1) * 4096;
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(offset));
        QByteArray page = f.read(4096);
        QVERIFY(page.contains("prod-"));
        // The replacement has the same length, so every cell keeps its size and offset. Only the
        // keys stop matching the rows of productos, which a structural page check alone would not
        // see.
        page.replace("prod-", "prox-");
        QVERIFY(f.seek(offset));
        QCOMPARE(f.write(page), qint64(4096));
    } else {
        // Fails on a misspelt kind in a data row, so that row cannot pass without a fixture being
        // built.
        QFAIL(qPrintable(QStringLiteral("unknown kind ") + kind));
    }
}

// Suffixes appended to the store's path: the store itself, its WAL log and its rollback journal.
const char* kCompanions[] = {"", "-wal", "-journal"};

// What init says when it refuses the tenant's store; empty when it opens it.
QString refusalOfInit()
{
    // Only StoreError is turned into text; any other exception propagates to the test.
    try {
        awaitTask(db().init(kTenant));
        return {};
    } catch (const StoreError& e) {
        return e.text();
    }
}

}  // namespace

class StoreFileCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The reset comes before the new environment is made, so no connection from the previous
        // test is still open.
        DatabaseService::resetForTest();
        m_env = std::make_unique<TestEnv>();
        Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("huella-de-prueba"));
    }
    void cleanup()
    {
        // The service is reset before the environment is dropped, so its connection is closed
        // before the test folder goes.
        DatabaseService::resetForTest();
        m_env.reset();
    }

    // A file in the store's place that is not a sound store of this program: init fails with the
    // path and the reason, twice, and the file and its companions keep every byte.
    void refusedAndLeftAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString notDb = QStringLiteral("no es una base de datos SQLite");
        const QString notOurs = QStringLiteral("no es un almacén de este programa");
        const QString damaged = QStringLiteral("está dañado");
        QTest::newRow("text file") << "text" << notDb;
        QTest::newRow("another program's database") << "foreign" << notOurs;
        QTest::newRow("another program's database, user_version 1") << "foreign, version 1" << notOurs;
        QTest::newRow("another program's database, user_version 7") << "foreign, version 7" << notOurs;
        QTest::newRow("another program's database with an unfinished transaction")
            << "foreign, unfinished transaction" << "transacción sin terminar";
        QTest::newRow("a store of a newer version") << "newer store" << "versión más nueva del programa (9)";
        QTest::newRow("random bytes past a valid header") << "garbage body" << damaged;
        QTest::newRow("damaged table root") << "damaged table root" << damaged;
        QTest::newRow("damaged index root") << "damaged index root" << damaged;
        QTest::newRow("damaged page inside, after an unclean end") << "damaged page, after an unclean end" << damaged;
        QTest::newRow("damaged page inside, rollback mode") << "damaged page, rollback mode" << damaged;
        QTest::newRow("last 100 bytes missing") << "last 100 bytes missing" << damaged;
        QTest::newRow("last page missing, rollback mode") << "last page missing, rollback mode" << damaged;
        QTest::newRow("broken cell pointers in a products page") << "broken cell pointers in a products page" << damaged;
        QTest::newRow("broken cell pointers in a products page, rollback mode")
            << "broken cell pointers in a products page, rollback mode" << damaged;
        QTest::newRow("broken product-id index") << "broken product-id index" << damaged;
    }
    void refusedAndLeftAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString file = storeFile(*m_env);
        makeFixture(kind, file);
        if (QTest::currentTestFailed())
            return;
        // The snapshot holds only the companions present after the fixture is built; a file init
        // creates later is not in it and is not compared.
        std::map<QString, QByteArray> before;
        for (const char* suffix : kCompanions)
            if (QFileInfo::exists(file + QLatin1String(suffix)))
                before[file + QLatin1String(suffix)] = bytesOf(file + QLatin1String(suffix));
        // operator[] would insert an empty entry if the store were missing, so this also fails
        // when the fixture produced no store file.
        QVERIFY(!before[file].isEmpty());

        // A second attempt shows that the first refusal left no half-opened state and nothing on
        // disk that would change the outcome.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                awaitTask(db().init(kTenant));
                QFAIL("init should have failed");
            } catch (const StoreError& e) {
                const QString expected = QStringLiteral("No se pudo abrir el almacén ") + file + QStringLiteral(": ");
                QVERIFY2(e.text().startsWith(expected) && e.text().contains(reason), qPrintable(e.text()));
            }
            // After a refusal the service has no store to hand out.
            QVERIFY_THROWS_EXCEPTION(StoreError, db().store());
            for (const auto& [path, bytes] : before)
                QVERIFY2(bytesOf(path) == bytes, qPrintable(path + QStringLiteral(" changed")));
        }
    }

    // The store cut to nothing, or gone, while a killed program's log still holds its pages:
    // refused with the path, and neither the store nor the log changes by a byte.
    void emptyStoreBesideItsLogIsRefused_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("store cut to 0 bytes") << false;
        QTest::newRow("store file gone") << true;
    }
    void emptyStoreBesideItsLogIsRefused()
    {
        QFETCH(bool, removed);
        const QString file = storeFile(*m_env);
        const QString log = file + QStringLiteral("-wal");
        makeStore(file);
        if (QTest::currentTestFailed())
            return;
        leaveLogOfKilledProgram(file);
        if (QTest::currentTestFailed())
            return;
        // In both cases QFileInfo reports size 0 afterwards, because a missing file's size reads
        // as 0, so the size check further down holds for both rows.
        QVERIFY(removed ? QFile::remove(file) : QFile::resize(file, 0));
        const QByteArray logBytes = bytesOf(log);
        QVERIFY(logBytes.size() > 0);

        const QString expected = QStringLiteral("No se pudo abrir el almacén ") + file + QStringLiteral(": ");
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString said = refusalOfInit();
            // The message must mention the log, not only the store's path.
            QVERIFY2(said.startsWith(expected) && said.contains(QStringLiteral("-wal")), qPrintable(said));
            QVERIFY_THROWS_EXCEPTION(StoreError, db().store());
            // A removed store must stay removed, so init does not create a fresh file next to a
            // log it refused.
            QCOMPARE(QFileInfo::exists(file), !removed);
            QCOMPARE(QFileInfo(file).size(), qint64(0));
            QVERIFY2(bytesOf(log) == logBytes, "the log changed");
        }
    }

    // Files that are a sound store, or none yet: opened, everything they hold is there, and the
    // store is in WAL mode afterwards.
    void soundFilesOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("products");
        QTest::addColumn<int>("sales");
        QTest::newRow("no file yet") << "none" << 0 << 0;
        QTest::newRow("an empty file") << "empty" << 0 << 0;
        QTest::newRow("a store closed cleanly") << "store" << kProducts << kSales;
        // A store left by a killed program holds one more sale, the one leaveLogOfKilledProgram
        // wrote only to the log.
        QTest::newRow("a store after an unclean end") << "killed" << kProducts << kSales + 1;
        QTest::newRow("a store in rollback mode") << "rollback" << kProducts << kSales;
        QTest::newRow("a store of the first version") << "first version" << kProducts << kSales;
    }
    void soundFilesOpen()
    {
        QFETCH(QString, kind);
        QFETCH(int, products);
        QFETCH(int, sales);
        const QString file = storeFile(*m_env);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        if (kind == QLatin1String("empty")) {
            QFile f(file);
            // The file is opened for writing and closed at the end of the block, leaving a
            // zero-byte file.
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind != QLatin1String("none")) {
            makeStore(file);
            if (kind == QLatin1String("killed"))
                leaveLogOfKilledProgram(file);
            else if (kind == QLatin1String("rollback"))
                QVERIFY(execOn(file, "PRAGMA journal_mode=DELETE"));
            else if (kind == QLatin1String("first version"))
                QVERIFY(execOn(file, "DROP INDEX ventas_buyer_rif; PRAGMA user_version=1;"));
        }
        if (QTest::currentTestFailed())
            return;

        // Any kind, rollback mode included, must end in WAL mode and pass integrity_check after
        // init.
        awaitTask(db().init(kTenant));
        QCOMPARE(int(db().getAllProductos().size()), products);
        QCOMPARE(int(db().getAllVentas().size()), sales);
        Statement mode = db().store().prepare(QStringLiteral("PRAGMA journal_mode"));
        QVERIFY(mode.step());
        QCOMPARE(mode.text(0), QStringLiteral("wal"));
        Statement check = db().store().prepare(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check.step());
        QCOMPARE(check.text(0), QStringLiteral("ok"));
        if (products) {
            // The last product written, for example prod-399, is looked up by id and must come
            // back with its name intact.
            const auto p = db().getProductoByUuid(QStringLiteral("prod-%1").arg(products - 1));
            QVERIFY(p.has_value());
            QCOMPARE(p->nombre, QStringLiteral("Producto de prueba número %1").arg(products - 1));
        }
    }

    // The disk failing while a sound store is opened (its migration writes): the error reaches
    // init's caller and names the file, whichever write it strikes.
    void failuresWhileOpeningNameThePath_data()
    {
        QTest::addColumn<int>("fault");
        for (const auto fault : {FaultyVfs::Fault::WriteFails, FaultyVfs::Fault::SyncFails, FaultyVfs::Fault::DiskFull})
            QTest::newRow(faultName(fault)) << int(fault);
    }
    void failuresWhileOpeningNameThePath()
    {
        QFETCH(int, fault);
        const QString file = storeFile(*m_env);
        makeStore(file);
        // A first-version store is used so that opening it must run its migration, which writes to
        // the disk the fault strikes.
        QVERIFY(execOn(file, "DROP INDEX ventas_buyer_rif; PRAGMA user_version=1;"));
        const QByteArray original = bytesOf(file);
        int failures = 0;
        // Each round lets okCalls operations succeed before the fault. The loop ends at the first
        // round in which the fault is never hit, and init must then succeed; 200 rounds is the
        // ceiling.
        for (int okCalls = 0; okCalls < 200; ++okCalls) {
            // The file is rebuilt from the saved bytes every round, and its log and index are
            // removed, so each round starts from the same unmigrated store.
            QVERIFY(QFile::remove(file));
            QFile::remove(file + QStringLiteral("-wal"));
            QFile::remove(file + QStringLiteral("-shm"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(original);
            f.close();

            FaultyVfs vfs;
            vfs.arm(FaultyVfs::Fault(fault), okCalls);
            QString error;
            try {
                awaitTask(db().init(kTenant));
            } catch (const StoreError& e) {
                error = e.text();
            }
            // failures() > 0 is read as "the fault was hit", and the faulty layer is cleared
            // before the reset.
            const bool met = vfs.failures() > 0;
            vfs.clear();
            DatabaseService::resetForTest();
            if (!met) {
                QVERIFY2(error.isEmpty(), qPrintable(error));
                break;
            }
            ++failures;
            QVERIFY2(!error.isEmpty(), qPrintable(QStringLiteral("after %1 good calls: init went on").arg(okCalls)));
            QVERIFY2(error.contains(file), qPrintable(QStringLiteral("after %1 good calls: %2").arg(okCalls).arg(error)));
        }
        // Fails if even the first round never reached the fault, which would make the loop prove
        // nothing.
        QVERIFY2(failures > 0, "the fault never met the opening");
    }

    // The folders are 0700 and the store, its log, its index and the preferences 0600, whatever
    // the umask; folders and files an older version left open are narrowed. In the user's own
    // data folder, the parents the program makes on the way (the data home, "Vedovuvizi") are
    // 0700 too.
    void ownerOnlyFiles_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("leftOpenBefore");
        QTest::addColumn<bool>("standardLocation");
        QTest::newRow("umask 022") << 022 << false << false;
        QTest::newRow("umask 000") << 0 << false << false;
        QTest::newRow("umask 077") << 077 << false << false;
        QTest::newRow("umask 002, files an older version left 0755/0644") << 02 << true << false;
        QTest::newRow("umask 000, no data home yet") << 0 << false << true;
        QTest::newRow("umask 022, no data home yet") << 022 << false << true;
    }
    void ownerOnlyFiles()
    {
        QFETCH(int, mask);
        QFETCH(bool, leftOpenBefore);
        QFETCH(bool, standardLocation);
        // The user's data home, none of it made yet: the standard location under it.
        const QString home = m_env->folder() + QStringLiteral("/home");
        const QString dataHome = home + QStringLiteral("/.local/share");
        const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
        const QString oldOrganization = QCoreApplication::organizationName();
        const QString oldApplication = QCoreApplication::applicationName();
        // The guard runs on every return, including one from a failed QVERIFY, so the environment
        // variable, the application names and the support folder are restored for the next rows.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_HOME", oldDataHome);
            QCoreApplication::setOrganizationName(oldOrganization);
            QCoreApplication::setApplicationName(oldApplication);
            AppPaths::setSupportFolderForTest(m_env->folder());
        });
        QStringList madeOnTheWay;
        if (standardLocation) {
            // The home folder is made 0750 before the test, and it must keep exactly that mode
            // afterwards.
            QVERIFY(QDir().mkdir(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup));
            qputenv("XDG_DATA_HOME", dataHome.toUtf8());
            QCoreApplication::setOrganizationName(QStringLiteral("Vedovuvizi"));
            QCoreApplication::setApplicationName(QStringLiteral("Vedovuvizi POS"));
            // Clearing the test override makes supportFolder derive the path from XDG_DATA_HOME
            // and the application names, as the QCOMPARE checks.
            AppPaths::setSupportFolderForTest(QString());
            QCOMPARE(AppPaths::supportFolder(), dataHome + QStringLiteral("/Vedovuvizi/Vedovuvizi POS"));
            // These are the parent folders init has to create on its way to the support folder, so
            // their modes are checked as well.
            madeOnTheWay = {home + QStringLiteral("/.local"), dataHome, dataHome + QStringLiteral("/Vedovuvizi")};
        }
        const QString support = AppPaths::supportFolder();
        const QString file = support + QStringLiteral("/tenants/") + kTenant + QLatin1Char('/') + kTenant + QStringLiteral(".sqlite");
        const QString prefs = support + QStringLiteral("/preferences.ini");
        const QString tenants = support + QStringLiteral("/tenants");
        const QString folder = QFileInfo(file).absolutePath();
        if (leftOpenBefore) {
            makeStore(file);
            // Widens the folders to 0755 and the files to 0644, so init has to narrow folders and
            // files that already exist.
            for (const QString& dir : {support, tenants, folder})
                QVERIFY(::chmod(dir.toUtf8().constData(), 0755) == 0);
            for (const QString& f : {file, prefs})
                QVERIFY(::chmod(f.toUtf8().constData(), 0644) == 0);
        } else if (!standardLocation) {
            // The support folder is removed so that init creates every folder under the umask
            // being tested.
            QVERIFY(QDir(support).removeRecursively());
        }
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops
            // the file type. A missing path gives -1, which fails every comparison.
            return ::stat(path.toUtf8().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        const int homeMode = modeOf(home);
        // The umask is set only around the code that creates files and is put back before any
        // QVERIFY, because every exception is caught first.
        const mode_t previous = ::umask(mode_t(mask));
        QString error;
        try {
            // Preferences are reloaded under the test umask, so the preferences file is written
            // under that mask as well.
            Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
            Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("huella-de-prueba"));
            awaitTask(db().init(kTenant));
            Venta v;
            v.id = QStringLiteral("venta-permisos");
            v.fechaVenta = Timestamp(1);
            db().saveVenta(v);  // the log and its index exist now
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        ::umask(previous);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString& dir : madeOnTheWay + QStringList{support, tenants, folder})
            QVERIFY2(modeOf(dir) == 0700, qPrintable(dir + QStringLiteral(": %1").arg(modeOf(dir), 0, 8)));
        if (standardLocation)
            QCOMPARE(modeOf(home), homeMode);  // there before: left as it was
        for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"), prefs})
            QVERIFY2(modeOf(f) == 0600, qPrintable(f + QStringLiteral(": %1").arg(modeOf(f), 0, 8)));
    }

private:
    // A fresh environment for each test, made in init and dropped in cleanup.
    std::unique_ptr<TestEnv> m_env;
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(StoreFileCheckTest)
#include "store_file_check_test.moc"
