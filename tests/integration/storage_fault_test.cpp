// The disk failing part-way under the store: every failure reaches the caller as a store error,
// nothing partial is stored, the file reopens intact and the next operation succeeds once the
// disk works again. Also a failing preferences write.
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
#include <QFile>
#include <QTest>
#include <functional>
#include <sqlite3.h>

namespace {

const QString kTenant = QStringLiteral("tienda");

DatabaseService& db() { return DatabaseService::instance(); }

// Builds the store file path under the environment folder as tenants/<tenant>/<tenant>.sqlite.
// reopen uses it after the service has been reset.
QString storeFile(const TestEnv& env, const QString& tenant = kTenant)
{
    return env.folder() + QStringLiteral("/tenants/") + tenant + QLatin1Char('/') + tenant + QStringLiteral(".sqlite");
}

// Every row of every table, as text, in store order.
QString snapshot(sqlite3* handle)
{
    QString out;
    // The tables are read in a fixed order and each one is sorted by store_id, so two snapshots of
    // the same contents compare equal as strings.
    for (const char* table : {"productos", "ventas", "cierre_cajas", "clientes", "proveedores", "producto_eliminados"}) {
        sqlite3_stmt* st = nullptr;
        // If a table cannot be prepared, the snapshot stops and returns a message. That message
        // cannot equal a normal snapshot, so any comparison with it fails.
        if (sqlite3_prepare_v2(handle, (std::string("SELECT * FROM ") + table + " ORDER BY store_id").c_str(), -1, &st, nullptr) != SQLITE_OK)
            return QStringLiteral("cannot read ") + QLatin1String(table) + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(handle));
        out += QLatin1String(table) + QStringLiteral(":\n");
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // A NULL column prints as the word NULL, which keeps it apart from empty text.
                // Every value is followed by a bar so that adjacent columns cannot run together.
                out += (text ? QString::fromUtf8(text) : QStringLiteral("NULL")) + QLatin1Char('|');
            }
            out += QLatin1Char('\n');
        }
        sqlite3_finalize(st);
    }
    return out;
}

// Result of reopening a store file: the lines of the integrity check, and a snapshot of every
// table in the same form as snapshot gives.
struct Reopened {
    QString integrity;
    QString rows;
};

// Opens the file on a connection of its own: integrity check and rows.
Reopened reopen(const QString& file)
{
    sqlite3* handle = nullptr;
    Reopened r;
    // The file is opened read-only on a separate connection, so the check sees only what is in the
    // file. If the open fails, the error text goes into integrity, where it cannot match ok, and
    // rows stays empty.
    if (sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        r.integrity = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_close_v2(handle);
        return r;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &st, nullptr);
    QStringList lines;
    while (sqlite3_step(st) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    // A sound file yields the single line ok, which is what the tests compare against.
    r.integrity = lines.join(QLatin1Char('\n'));
    r.rows = snapshot(handle);
    sqlite3_close_v2(handle);
    return r;
}

// What the store holds before each operation: two products, a client, two unsynchronised sales.
void seed()
{
    // These quantities line up with the processVenta check: selling 2 of prod-a and 1 of prod-b
    // should leave 8 and 3, starting from 10 and 4.
    Producto a = makeProducto(QStringLiteral("prod-a"), QStringLiteral("111"), QStringLiteral("Harina"), 2.0, 1.0, 10);
    Producto b = makeProducto(QStringLiteral("prod-b"), QStringLiteral("222"), QStringLiteral("Arroz"), 3.5, 2.0, 4);
    db().saveProducto(a);
    db().saveProducto(b);
    Cliente c = makeCliente(QStringLiteral("cli-1"), QStringLiteral("V-1"), QStringLiteral("Ana"));
    db().saveCliente(c);
    // The two sales are saved without setting their sync flag. This gives markVentasSynced and
    // markVentaAsSynced unsynchronised rows to act on.
    for (const char* id : {"venta-1", "venta-2"}) {
        Venta v;
        v.id = QString::fromLatin1(id);
        v.totalDolar = 5.0;
        v.tasaBcvUsada = 36.12;
        v.fechaVenta = Timestamp(1000);
        db().saveVenta(v);
    }
}

// One operation under test, and the check that it took effect.
struct Operation {
    // Performs the operation; a store failure propagates out of it to the caller.
    std::function<void()> run;
    // Read after run to tell whether the operation's change is now visible through the service.
    std::function<bool()> tookEffect;
};

// Builds the operation with the given name. Any name not matched below falls through to
// markVentaAsSynced.
Operation operation(const QString& name)
{
    if (name == QLatin1String("processVenta")) {
        // The sale is held in a shared pointer so the closure keeps one object. Its store number
        // before the call can then be compared with the one after a failed call.
        auto venta = std::make_shared<Venta>();
        venta->id = QStringLiteral("venta-nueva");
        venta->totalDolar = 7.5;
        venta->tasaBcvUsada = 36.12;
        venta->fechaVenta = Timestamp(2000);
        venta->itemsJson = QStringLiteral("[]");
        return {[venta] {
                    const auto storeIdBefore = venta->storeId;
                    Cliente luis = makeCliente(QStringLiteral("cli-2"), QStringLiteral("V-2"), QStringLiteral("Luis"));
                    try {
                        db().processVenta(luis, {{QStringLiteral("prod-a"), 2}, {QStringLiteral("prod-b"), 1}}, *venta);
                    } catch (...) {
                        // If the failed call left a store number on the sale or on the new client,
                        // a logic_error is thrown instead. It is not a StoreError, so the test's
                        // catch does not take it and the test fails.
                        if (venta->storeId != storeIdBefore)
                            throw std::logic_error("the failed sale kept a store number");
                        if (luis.storeId)
                            throw std::logic_error("the failed client kept a store number");
                        // In every other case the original exception is rethrown unchanged.
                        throw;
                    }
                },
                [] {
                    const auto a = db().getProductoByUuid(QStringLiteral("prod-a"));
                    const auto b = db().getProductoByUuid(QStringLiteral("prod-b"));
                    // After the sale, prod-a and prod-b hold 8 and 3, the client V-2 exists, and
                    // the two seeded sales have become three.
                    return a && a->stockLocal == 8 && b && b->stockLocal == 3 && db().getClienteByCedulaRif(QStringLiteral("V-2")) &&
                           db().getAllVentas().size() == 3;
                }};
    }
    if (name == QLatin1String("saveProducto new")) {
        return {[] {
                    Producto p = makeProducto(QStringLiteral("prod-c"), QStringLiteral("333"), QStringLiteral("Café"), 4.25, 3.0, 6);
                    db().saveProducto(p);
                },
                [] { return db().getProductoByCodigoBarras(QStringLiteral("333")).has_value(); }};
    }
    if (name == QLatin1String("saveProducto edit")) {
        return {[] {
                    // Dereferenced without a check because seed stores prod-a before every run.
                    Producto p = *db().getProductoByUuid(QStringLiteral("prod-a"));
                    p.precioDolar = 2.75;
                    p.nombre = QStringLiteral("Harina PAN");
                    db().saveProducto(p);
                },
                [] {
                    const auto p = db().getProductoByUuid(QStringLiteral("prod-a"));
                    return p && p->precioDolar == 2.75 && p->nombre == QLatin1String("Harina PAN");
                }};
    }
    if (name == QLatin1String("markVentasSynced")) {
        return {[] {
                    std::vector<SyncMark> marks;
                    for (const Venta& v : db().getUnsyncedVentas())
                        marks.push_back({*v.storeId, v.storeRevision});
                    db().markVentasSynced(marks);
                },
                [] { return db().getUnsyncedVentas().empty(); }};
    }
    if (name == QLatin1String("markProductosSynced")) {
        return {[] {
                    std::vector<SyncMark> marks;
                    for (const Producto& p : db().getUnsyncedProductos())
                        marks.push_back({*p.storeId, p.storeRevision});
                    db().markProductosSynced(marks);
                },
                [] { return db().getUnsyncedProductos().empty(); }};
    }
    // markVentaAsSynced
    return {[] { db().markVentaAsSynced(QStringLiteral("venta-1")); },
            [] {
                const auto unsynced = db().getUnsyncedVentas();
                // Marking one of the two seeded sales leaves only venta-2 unsynchronised.
                return unsynced.size() == 1 && unsynced.front().id == QLatin1String("venta-2");
            }};
}

}  // namespace

class StorageFaultTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Resetting here means a test that fails midway does not leave a store open for the next one.
    void cleanup() { DatabaseService::resetForTest(); }

    void failureLeavesNothingPartial_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("fault");
        // Six operations times three faults gives eighteen rows, each named after its operation
        // and its fault.
        for (const char* op : {"processVenta", "saveProducto new", "saveProducto edit", "markVentasSynced", "markProductosSynced",
                               "markVentaAsSynced"})
            for (const auto fault : {FaultyVfs::Fault::WriteFails, FaultyVfs::Fault::SyncFails, FaultyVfs::Fault::DiskFull})
                QTest::newRow((std::string(op) + ", " + faultName(fault)).c_str()) << QString::fromLatin1(op) << int(fault);
    }

    // The fault strikes at every write (or sync) the operation makes, one attempt each, until an
    // attempt passes without meeting it.
    void failureLeavesNothingPartial()
    {
        QFETCH(QString, op);
        QFETCH(int, fault);
        int attempts = 0;
        // okCalls is how many writes or syncs are allowed to succeed before the armed fault
        // strikes. It grows by one each pass, so the fault moves to each later call in turn. The
        // loop ends on the first pass that finishes without meeting it.
        for (int okCalls = 0;; ++okCalls) {
            // The environment, service and faulty VFS are created fresh each pass and destroyed at
            // its end, so earlier passes leave nothing behind.
            TestEnv env;
            DatabaseService::resetForTest();
            FaultyVfs vfs;
            awaitTask(db().init(kTenant));
            seed();
            int pushes = 0;
            db().setPushHook([&] { ++pushes; });
            QCoreApplication::processEvents();
            // Events queued by seeding run first and their pushes are discarded. Only pushes
            // caused by the operation are then counted.
            pushes = 0;
            const QString before = snapshot(db().store().handle());
            // The notifier's value is recorded so the test can show that a failed operation did
            // not change it.
            const int notifier = DatabaseService::salesUpdateNotifier().value();
            Operation operation = ::operation(op);

            vfs.arm(FaultyVfs::Fault(fault), okCalls);
            QString error;
            try {
                operation.run();
            } catch (const StoreError& e) {
                error = e.text();
            }
            // The fault counts as met only if the VFS recorded a failure. A run that finishes in
            // okCalls calls or fewer never meets it.
            const bool met = vfs.failures() > 0;
            vfs.clear();
            const QString where = op + QStringLiteral(" after %1 good calls").arg(okCalls);
            // A pass that does not meet the fault is the first one in which every call succeeds.
            // The operation must raise nothing and take effect, and the loop stops there.
            if (!met) {
                QVERIFY2(error.isEmpty(), qPrintable(where + QStringLiteral(": ") + error));
                QVERIFY2(operation.tookEffect(), qPrintable(where));
                break;
            }
            ++attempts;
            QVERIFY2(!error.isEmpty(), qPrintable(where + QStringLiteral(": the failure did not reach the caller")));
            // A disk-full fault must reach the caller with "full" in its text; the write and sync
            // faults must carry "I/O".
            QVERIFY2(error.contains(fault == int(FaultyVfs::Fault::DiskFull) ? QStringLiteral("full") : QStringLiteral("I/O")),
                     qPrintable(where + QStringLiteral(": ") + error));
            // Queued events run before the counts are checked. A failed operation must have caused
            // no push, left the notifier unchanged and left every row as it was.
            QCoreApplication::processEvents();
            QCOMPARE(pushes, 0);
            QCOMPARE(DatabaseService::salesUpdateNotifier().value(), notifier);
            QCOMPARE(snapshot(db().store().handle()), before);

            // Closed and opened again: intact, with what was there before.
            DatabaseService::resetForTest();
            // Checked after the service has closed the file, so the integrity result and the rows
            // are those on disk.
            const Reopened back = reopen(storeFile(env));
            QCOMPARE(back.integrity, QStringLiteral("ok"));
            QCOMPARE(back.rows, before);

            // The disk works again: the same operation goes through.
            awaitTask(db().init(kTenant));
            // The operation is built again so the retry uses new closures instead of the ones the
            // failed run used.
            operation = ::operation(op);
            operation.run();
            QVERIFY2(operation.tookEffect(), qPrintable(where + QStringLiteral(": the retry did not take effect")));
            DatabaseService::resetForTest();
            QCOMPARE(reopen(storeFile(env)).integrity, QStringLiteral("ok"));
        }
        // Guards against a pass in which nothing was tested: at least one pass must have met the
        // fault.
        QVERIFY2(attempts > 0, "the fault never met the operation");
    }

    // The same connection goes on once the disk works again, without a restart.
    void sameConnectionRecovers_data()
    {
        QTest::addColumn<int>("fault");
        for (const auto fault : {FaultyVfs::Fault::WriteFails, FaultyVfs::Fault::SyncFails, FaultyVfs::Fault::DiskFull})
            QTest::newRow(faultName(fault)) << int(fault);
    }
    void sameConnectionRecovers()
    {
        QFETCH(int, fault);
        TestEnv env;
        DatabaseService::resetForTest();
        FaultyVfs vfs;
        awaitTask(db().init(kTenant));
        seed();
        const QString before = snapshot(db().store().handle());
        // Armed with zero good calls, so the very first write or sync of the sale fails.
        vfs.arm(FaultyVfs::Fault(fault), 0);
        Operation sale = operation(QStringLiteral("processVenta"));
        QVERIFY_THROWS_EXCEPTION(StoreError, sale.run());
        vfs.clear();
        QCOMPARE(snapshot(db().store().handle()), before);
        // The connection left open after the failure must carry the sale and then a new product
        // without being initialised again.
        sale.run();
        QVERIFY(sale.tookEffect());
        Operation edit = operation(QStringLiteral("saveProducto new"));
        edit.run();
        QVERIFY(edit.tookEffect());
        DatabaseService::resetForTest();
        QCOMPARE(reopen(storeFile(env)).integrity, QStringLiteral("ok"));
    }

    // A preferences write that cannot reach the disk: the caller gets the error, the file keeps
    // what it had, and the next write goes through once the fault is gone.
    void preferencesWriteFault_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("the file's path is a folder") << "folder";
        QTest::newRow("the file's folder is a regular file") << "file";
    }
    void preferencesWriteFault()
    {
        QFETCH(QString, obstacle);
        TestEnv env;
        const QString key = QStringLiteral("fiscal_control_inicial");
        Preferences::instance().setInt(key, 7);
        const QString path = Preferences::instance().filePath();
        // Returns the file's text, or an empty string when the file cannot be opened.
        const auto fileText = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        const QString saved = fileText();
        QVERIFY(saved.contains(QStringLiteral("fiscal_control_inicial=7")));
        const QString folder = QFileInfo(path).absolutePath();
        const QString aside = env.folder() + QStringLiteral(".aside");
        if (obstacle == QLatin1String("folder")) {
            // The file is moved aside and an empty folder takes its path, so the file itself
            // cannot be written there.
            QVERIFY(QFile::rename(path, path + QStringLiteral(".bak")));
            QVERIFY(QDir().mkdir(path));
        } else {
            // The folder is moved aside and an empty regular file takes its place, so nothing can
            // be written beneath it.
            QVERIFY(QDir().rename(folder, aside));
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        try {
            Preferences::instance().setInt(key, 8);
            // Reached only if setInt returned normally despite the obstacle.
            QFAIL("the write should have failed");
        } catch (const PreferencesError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("No se pudo guardar la preferencia fiscal_control_inicial")), qPrintable(e.text()));
        }
        // After the failed write the value read back is still 7, not the 8 that was attempted.
        QCOMPARE(Preferences::instance().getInt(key), std::optional<qint64>(7));

        // The fault is gone: the file is back as it was, and the next write reaches it.
        if (obstacle == QLatin1String("folder")) {
            QVERIFY(QDir().rmdir(path));
            QVERIFY(QFile::rename(path + QStringLiteral(".bak"), path));
        } else {
            QVERIFY(QFile::remove(folder));
            QVERIFY(QDir().rename(aside, folder));
        }
        // Once the obstacle is undone, the file text equals what was saved before, which shows the
        // failed write left it unchanged.
        QCOMPARE(fileText(), saved);
        try {
            Preferences::instance().setInt(key, 9);
        } catch (const PreferencesError& e) {
            QFAIL(qPrintable(QStringLiteral("the write after the fault failed: ") + e.text()));
        }
        // The write after recovery reaches both the file and the value read back.
        QVERIFY(fileText().contains(QStringLiteral("fiscal_control_inicial=9")));
        QCOMPARE(Preferences::instance().getInt(key), std::optional<qint64>(9));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(StorageFaultTest)
#include "storage_fault_test.moc"
