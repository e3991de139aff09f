/*
 * Exercises DatabaseService end to end against real SQLite files under the test environment's
 * folder. It covers choosing and validating the tenant, switching stores, one-time removal of
 * legacy demo products, the all-or-nothing processVenta, push steps posted to the event loop, and
 * read order and filters. It also covers today's total across time zones and in exact arithmetic,
 * revision-checked sync marks, shared and background reads, and index use by read statements. Each
 * slot's init resets the singleton, stores a fingerprint and installs a process runner that starts
 * nothing. cleanup resets both services and drains posted steps before dropping the folder.
 */
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/lan_config.h"
#include "core/log.h"
#include "core/preferences.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "support/records.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sqlite3.h>

namespace {

// The exact text every operation must throw when no store is open. failureLeavesNoStoreOpen
// compares each operation's error against it.
const QString kNotOpen = QStringLiteral("El almacén no está abierto: falta DatabaseService.init");

// Fixes the two numeric arguments at 2.0 and 1.0 so test products differ only by id, barcode, name
// and stock.
Producto product(const QString& id, const QString& barcode, const QString& name, qint64 stock = 10)
{
    return makeProducto(id, barcode, name, 2.0, 1.0, stock);
}

// Defaults to stamp 1000 and a total of 1.0. Only the rate is set besides those, so other fields
// keep their defaults.
Venta sale(const QString& id, Timestamp at = Timestamp(1000), double total = 1.0)
{
    Venta v;
    v.id = id;
    v.fechaVenta = at;
    v.totalDolar = total;
    v.tasaBcvUsada = 36.12;
    return v;
}

Cliente client(const QString& id, const QString& rif, const QString& name) { return makeCliente(id, rif, name); }

Proveedor supplier(const QString& id, const QString& rif, const QString& name) { return makeProveedor(id, rif, name); }

// "prod-a:2,prod-b:1" in that order.
QuantityMap quantities(const QString& text)
{
    QuantityMap map;
    // SkipEmptyParts turns empty text into an empty map. A repeated id stays as two entries in
    // order, which the processVenta rows with prod-a twice depend on.
    for (const QString& entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto parts = entry.split(QLatin1Char(':'));
        map.emplace_back(parts[0], parts[1].toLongLong());
    }
    return map;
}

// Keeps ids in the order the read returned them, so a comparison checks order as well as
// membership.
template <typename T>
QStringList ids(const std::vector<T>& records)
{
    QStringList out;
    for (const T& r : records)
        out << r.id;
    return out;
}

// An optional record gives one id or an empty list, so single-record lookups use the same list
// comparisons as the bulk reads.
template <typename T>
QStringList ids(const std::optional<T>& record)
{
    return record ? QStringList{record->id} : QStringList{};
}

// Collects every .sqlite file below the folder, hidden ones and subfolders included. This proves
// that init created exactly one store file, and where.
QStringList sqliteFilesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.sqlite")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// Every entry below the folder.
QStringList treeOf(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    // Sorted so that two snapshots taken at different times compare equal whenever the same
    // entries exist.
    out.sort();
    return out;
}

// No program can be started: the fingerprint comes from the device information.
class NoProcesses : public ProcessRunner {
public:
    // Completes at once with a default-constructed result, so a fingerprint probe never runs a
    // program on the test machine.
    QCoro::Task<ProcessResult> run(QString, QStringList) override { co_return ProcessResult{}; }
};

}  // namespace

// Holds the per-slot environment and a count of push hook calls. The helpers wrap the singleton,
// the expected file layout and draining of posted steps.
class DatabaseServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // Incremented by the push hooks that slots install. init resets it, because each slot expects
    // to start from zero.
    int m_pushes = 0;

    static DatabaseService& db() { return DatabaseService::instance(); }
    // Awaits init synchronously. Any exception init throws reaches the caller, which the failure
    // slots rely on.
    static void open(const QString& tenant = QStringLiteral("tienda")) { awaitTask(db().init(tenant)); }
    // The layout init is expected to use: <folder>/tenants/<t>/<t>.sqlite, for example
    // folder/tenants/A/A.sqlite.
    QString storeFile(const QString& tenant) const
    {
        return m_env->folder() + QStringLiteral("/tenants/") + tenant + QLatin1Char('/') + tenant + QStringLiteral(".sqlite");
    }
    // A counter that processVenta raises once per completed sale. Slots read it before and after a
    // write to compare.
    static int notifierValue() { return DatabaseService::salesUpdateNotifier().value(); }
    // Pushes are posted to the event loop rather than run inside the writing call. Processing
    // events here runs them at a point the slot chooses.
    static void runPostedSteps() { QCoreApplication::processEvents(); }

    // Every operation of the service but init, each called once.
    static const std::map<QString, std::function<void()>>& everyOperation()
    {
        // One lambda per operation, each calling it once with small fixed arguments. This lets
        // failureLeavesNoStoreOpen require the not-open error from every operation.
        static const std::map<QString, std::function<void()>> ops = {
            {"store", [] { db().store(); }},
            {"getAllVentas", [] { db().getAllVentas(); }},
            {"getUnsyncedVentas", [] { db().getUnsyncedVentas(); }},
            {"getSalesTotalToday", [] { db().getSalesTotalToday(); }},
            {"getVentasByClienteRif", [] { db().getVentasByClienteRif(QStringLiteral("V-1")); }},
            {"getAllFiados", [] { db().getAllFiados(); }},
            {"saveVenta", [] { Venta v = sale(QStringLiteral("v")); db().saveVenta(v); }},
            {"processVenta", [] { Venta v = sale(QStringLiteral("v")); db().processVenta(std::nullopt, {}, v); }},
            {"markVentaAsSynced", [] { db().markVentaAsSynced(QStringLiteral("v")); }},
            {"markVentasSynced", [] { db().markVentasSynced({{1, 1}}); }},
            {"getAllProductos", [] { db().getAllProductos(); }},
            {"getUnsyncedProductos", [] { db().getUnsyncedProductos(); }},
            {"getProductoByCodigoBarras", [] { db().getProductoByCodigoBarras(QStringLiteral("1")); }},
            {"getProductoByUuid", [] { db().getProductoByUuid(QStringLiteral("p")); }},
            {"saveProducto", [] { Producto p = product("p", "1", "P"); db().saveProducto(p); }},
            {"deleteProducto", [] { db().deleteProducto(1); }},
            {"markProductoAsSynced", [] { db().markProductoAsSynced(QStringLiteral("p")); }},
            {"markProductosSynced", [] { db().markProductosSynced({{1, 1}}); }},
            {"getUnsyncedProductoEliminados", [] { db().getUnsyncedProductoEliminados(); }},
            {"markProductoEliminadoAsSynced", [] { db().markProductoEliminadoAsSynced(QStringLiteral("p")); }},
            {"markProductoEliminadosSynced", [] { db().markProductoEliminadosSynced({{1, 1}}); }},
            {"getAllClientes", [] { db().getAllClientes(); }},
            {"getClienteByCedulaRif", [] { db().getClienteByCedulaRif(QStringLiteral("V-1")); }},
            {"saveCliente", [] { Cliente c = client("c", "V-1", "C"); db().saveCliente(c); }},
            {"deleteCliente", [] { db().deleteCliente(1); }},
            {"getAllProveedores", [] { db().getAllProveedores(); }},
            {"getProveedorByRif", [] { db().getProveedorByRif(QStringLiteral("J-1")); }},
            {"saveProveedor", [] { Proveedor p = supplier("s", "J-1", "S"); db().saveProveedor(p); }},
            {"deleteProveedor", [] { db().deleteProveedor(1); }},
            {"getAllCierreCajas", [] { db().getAllCierreCajas(); }},
            {"saveCierreCaja", [] { CierreCaja c; db().saveCierreCaja(c); }},
            {"clearDatabase", [] { db().clearDatabase(); }},
        };
        return ops;
    }

    // Products as a sync would have left them: sincronizado true.
    void storeProducts(std::vector<Producto> products)
    {
        // Writes through the store rather than saveProducto, which clears sincronizado (see
        // saveProductoMarksUnsynced). The products therefore start out synchronised.
        for (Producto& p : products) {
            p.sincronizado = true;
            db().store().productos().put(p);
        }
    }

private Q_SLOTS:
    // A fresh singleton and folder for every slot. The fingerprint preference is set here;
    // makesFingerprintBeforeOpening removes it to test its creation.
    void init()
    {
        DatabaseService::resetForTest();
        m_env = std::make_unique<TestEnv>();
        Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("huella-de-prueba"));
        HardwareService::instance().setProcessRunner(std::make_unique<NoProcesses>());
        m_pushes = 0;
    }
    // Both services are reset first. Steps the slot posted are then drained before the folder
    // goes, so none of them runs during the next slot.
    void cleanup()
    {
        DatabaseService::resetForTest();
        HardwareService::resetForTest();
        runPostedSteps();
        m_env.reset();
    }

    // ---- Opening a tenant's store ----

    void choosesTenant_data()
    {
        QTest::addColumn<QString>("argument");    // "-": none
        QTest::addColumn<QString>("preference");  // "-": absent
        QTest::addColumn<QString>("expected");
        // With neither an argument nor a tenant_id preference, init uses its built-in default
        // tenant name.
        QTest::newRow("nothing: default tenant") << "-" << "-" << "zizerozivuri_zadizid";
        QTest::newRow("configured tenant") << "-" << "bodega-luis" << "bodega-luis";
        // An explicit argument takes precedence over the stored preference.
        QTest::newRow("argument wins") << "abasto-ana" << "bodega-luis" << "abasto-ana";
    }
    void choosesTenant()
    {
        QFETCH(QString, argument);
        QFETCH(QString, preference);
        QFETCH(QString, expected);
        if (preference != QLatin1String("-"))
            Preferences::instance().setString(QStringLiteral("tenant_id"), preference);
        LogCapture log;
        // A "-" row passes nullopt, so init has to consult the preference or the default.
        awaitTask(db().init(argument == QLatin1String("-") ? std::nullopt : std::optional<QString>(argument)));
        QCOMPARE(db().currentTenant(), expected);
        QCOMPARE(db().store().filePath(), storeFile(expected));
        QVERIFY(QFile::exists(storeFile(expected)));
        // Exactly one store file exists anywhere under the folder, so init created no file for any
        // other tenant.
        QCOMPARE(sqliteFilesUnder(m_env->folder()), QStringList{storeFile(expected)});
        // The only log line of a fresh open names the tenant and the tenant's folder, not the
        // .sqlite file itself.
        QCOMPARE(log.lines(), QStringList{QStringLiteral("SQLite: DB abierta (protección por permisos) — tenant: ") + expected +
                                          QStringLiteral(" — ruta: ") + m_env->folder() + QStringLiteral("/tenants/") + expected});
    }

    void unreadablePreferencesGiveDefaultTenant()
    {
        // Writes a section header without its closing bracket, then reloads preferences, so
        // reading tenant_id fails.
        QFile ini(Preferences::instance().filePath());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[General\ntenant_id=otra\nhw_fingerprint=x\n");
        ini.close();
        Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
        LogCapture log;
        // The fingerprint read fails as well and reaches the caller; the tenant was chosen first.
        QVERIFY_THROWS_EXCEPTION(PreferencesError, awaitTask(db().init()));
        QVERIFY(log.lines().size() >= 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("SQLite: No se pudo leer tenant_id: ")), qPrintable(log.lines().first()));
        // The default tenant's folder exists and the configured tenant's does not. This shows that
        // the failed read fell back to the default and went on to create the folder before the
        // fingerprint read threw.
        QVERIFY(QDir(m_env->folder() + QStringLiteral("/tenants/zizerozivuri_zadizid")).exists());
        QVERIFY(!QDir(m_env->folder() + QStringLiteral("/tenants/otra")).exists());
    }

    // Names that would leave the tenants folder, contain control characters or break length
    // limits. Each is refused, whether it comes as an argument or from the preference.
    void refusesTenantName_data()
    {
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<bool>("viaPreference");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("three dots") << "..." << false;
        QTest::newRow("escape upwards") << "../fuera" << false;
        QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
        QTest::newRow("line feed") << "tienda\n" << false;
        QTest::newRow("carriage return") << "tienda\rX-Header: 1" << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("DEL") << "a\x7f" << false;
        QTest::newRow("C1 control") << QString(QStringLiteral("a") + QChar(0x85)) << false;
        QTest::newRow("101 characters") << QString(101, QLatin1Char('x')) << false;
        // Each of these characters takes four bytes in UTF-8: 61 of them are 244 bytes and 60 are
        // 240 bytes, and both are refused. The 40 in acceptsPlainNames, 160 bytes, are accepted.
        QTest::newRow("61 four-byte characters: file name too long") << QString(QString::fromUcs4(U"\U0001F600").repeated(61)) << false;
        QTest::newRow("60 four-byte characters: path too long") << QString(QString::fromUcs4(U"\U0001F600").repeated(60)) << false;
        // The preference goes through the same checks as an argument, an empty value included.
        QTest::newRow("from the preference") << "../../etc" << true;
        QTest::newRow("empty preference") << "" << true;
    }
    void refusesTenantName()
    {
        QFETCH(QString, tenant);
        QFETCH(bool, viaPreference);
        if (viaPreference)
            Preferences::instance().setString(QStringLiteral("tenant_id"), tenant);
        // A snapshot of the whole tree, compared after the refusal to show that nothing was
        // created, not even the tenants folder.
        const QStringList before = treeOf(m_env->folder());
        QVERIFY_THROWS_EXCEPTION(StoreError, awaitTask(viaPreference ? db().init() : db().init(tenant)));
        QVERIFY(!QFileInfo::exists(m_env->folder() + QStringLiteral("/tenants")));
        QCOMPARE(treeOf(m_env->folder()), before);
        // After a refused init no store is open, so store() itself throws.
        QVERIFY_THROWS_EXCEPTION(StoreError, db().store());
    }

    // The edge cases that must still pass: 100 characters of one or two UTF-8 bytes, 40 four-byte
    // characters, dots that are not a whole "." or "..", and accented letters with blanks.
    void acceptsPlainNames_data()
    {
        QTest::addColumn<QString>("tenant");
        QTest::newRow("100 characters") << QString(100, QLatin1Char('x'));
        QTest::newRow("100 two-byte characters") << QString(100, QChar(0x00F1));
        QTest::newRow("40 four-byte characters") << QString(QString::fromUcs4(U"\U0001F600").repeated(40));
        QTest::newRow("dots inside") << "..tienda.2";
        QTest::newRow("accents and blanks") << "Bodega Ñandú";
    }
    void acceptsPlainNames()
    {
        QFETCH(QString, tenant);
        open(tenant);
        QCOMPARE(db().currentTenant(), tenant);
        QVERIFY(QFile::exists(storeFile(tenant)));
    }

    void switchesTenantsWithOneStoreOpen()
    {
        LogCapture log;
        open(QStringLiteral("A"));
        Producto pa = product("pa", "111", "De A");
        db().saveProducto(pa);
        // SQLite keeps a -wal file next to a database in WAL mode while a connection is open. Its
        // removal below shows that A's last connection closed when B was opened.
        const QString walA = storeFile(QStringLiteral("A")) + QStringLiteral("-wal");
        QVERIFY(QFile::exists(walA));

        open(QStringLiteral("B"));
        QVERIFY(log.lines().contains(QStringLiteral("SQLite: Instancia cerrada para tenant anterior: A")));
        QVERIFY(!QFile::exists(walA));  // the last connection to A is closed
        QCOMPARE(ids(db().getAllProductos()), QStringList{});
        // The same barcode 111 is accepted under B, because each tenant has its own file and its
        // own unique index.
        Producto pb = product("pb", "111", "De B");
        db().saveProducto(pb);

        log.clear();
        open(QStringLiteral("A"));
        QVERIFY(log.lines().contains(QStringLiteral("SQLite: Instancia cerrada para tenant anterior: B")));
        QVERIFY(!QFile::exists(storeFile(QStringLiteral("B")) + QStringLiteral("-wal")));
        QCOMPARE(ids(db().getAllProductos()), QStringList{"pa"});

        log.clear();
        // Opening the tenant that is already open reuses the same Store object. The log gets a
        // single reuse line and A's data is untouched.
        Store* before = &db().store();
        open(QStringLiteral("A"));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("SQLite: Reutilizando instancia abierta para tenant: A")});
        QCOMPARE(&db().store(), before);
        QCOMPARE(ids(db().getAllProductos()), QStringList{"pa"});
    }

    // After a failure every operation throws the store-not-open error and a later init still works.
    void failureLeavesNoStoreOpen_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("never opened") << "none";
        QTest::newRow("store file cannot be opened") << "file";
        QTest::newRow("fingerprint cannot be stored") << "fingerprint";
    }
    void failureLeavesNoStoreOpen()
    {
        QFETCH(QString, failure);
        // Used only by the fingerprint row. There, preferences.ini is created as a directory, so
        // the preferences file cannot be written.
        QTemporaryDir brokenPrefs;
        if (failure != QLatin1String("none")) {
            open(QStringLiteral("A"));
            Producto p = product("pa", "111", "De A");
            db().saveProducto(p);
            if (failure == QLatin1String("file")) {
                // A directory at B's file path makes B's open fail after A was open. The checks
                // below show that A is not left open either.
                QVERIFY(QDir().mkpath(storeFile(QStringLiteral("B"))));  // a folder where the file should be
                QVERIFY_THROWS_EXCEPTION(StoreError, open(QStringLiteral("B")));
            } else {
                // Moves the preferences to a folder whose preferences.ini is a directory, so
                // storing the fingerprint throws PreferencesError.
                QVERIFY(QDir(brokenPrefs.path()).mkdir(QStringLiteral("preferences.ini")));
                AppPaths::setSupportFolderForTest(brokenPrefs.path());
                Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
                QVERIFY_THROWS_EXCEPTION(PreferencesError, open(QStringLiteral("B")));
                // The fingerprint comes before the store: nothing was opened or created.
                QCOMPARE(sqliteFilesUnder(brokenPrefs.path()), QStringList{});
            }
        }
        // In every row no tenant is current afterwards, including A, which was open before the
        // failed init.
        QCOMPARE(db().currentTenant(), QString());
        // Each operation must throw StoreError with exactly kNotOpen. A missing throw or a
        // different text fails the slot with the operation's name.
        for (const auto& [name, op] : everyOperation()) {
            try {
                op();
                QFAIL(qPrintable(name + QStringLiteral(" did not throw")));
            } catch (const StoreError& e) {
                QVERIFY2(e.text() == kNotOpen, qPrintable(name + QStringLiteral(": ") + e.text()));
            }
        }
        // Drains whatever the failed calls may have posted before the store is reopened.
        runPostedSteps();

        // Restores the environment's preferences with a stored fingerprint, so the final open can
        // succeed.
        if (failure == QLatin1String("fingerprint")) {
            AppPaths::setSupportFolderForTest(m_env->folder());
            Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
            Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("huella"));
        }
        // A later init still works, and A's product saved before the failure is still stored.
        open(QStringLiteral("A"));
        QCOMPARE(ids(db().getAllProductos()), failure == QLatin1String("none") ? QStringList{} : QStringList{"pa"});
    }

    void makesFingerprintBeforeOpening()
    {
        // Without a stored fingerprint, init must create one through the process runner before it
        // opens the store.
        Preferences::instance().remove(QStringLiteral("hw_fingerprint"));
        struct Runner : ProcessRunner {
            QCoro::Task<ProcessResult> run(QString, QStringList) override
            {
                ProcessResult r;
                r.started = r.normalExit = true;
                r.exitCode = 0;
                // The output has a header line and then the value, with extra carriage returns.
                // The stored fingerprint is only AAAA-BBBB, so the header and line endings are
                // stripped.
                r.standardOutput = "UUID\r\r\nAAAA-BBBB\r\r\n";
                co_return r;
            }
        };
        HardwareService::instance().setProcessRunner(std::make_unique<Runner>());
        open();
        QCOMPARE(Preferences::instance().getString(QStringLiteral("hw_fingerprint")), std::optional<QString>(QStringLiteral("AAAA-BBBB")));
    }

    // ---- Legacy demo products ----

    // Each row: one product in the store before the first init, beside an unrelated one.
    void removesLegacyDemoProductsOnce_data()
    {
        // A product is removed only when its barcode and name match a listed pair exactly. In each
        // row the demo product sits beside the unrelated "otro".
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        QTest::newRow("Harina PAN") << "7591001002019" << "Harina PAN 1Kg" << true;
        QTest::newRow("Arroz Mary") << "7591000210015" << "Arroz Mary 1Kg" << true;
        // Some names come with two barcodes, and each pair matches on its own.
        QTest::newRow("Pasta Ronco, first code") << "7591000221500" << "Pasta Ronco 250g" << true;
        QTest::newRow("Pasta Ronco, second code") << "7591003211500" << "Pasta Ronco 250g" << true;
        QTest::newRow("Café Fama, first code") << "7591000123457" << "Café Fama de América 250g" << true;
        QTest::newRow("Café Fama, second code") << "7591001231547" << "Café Fama de América 250g" << true;
        QTest::newRow("Malta Polar") << "7591000300014" << "Malta Polar 355ml" << true;
        QTest::newRow("Aceite Mazeite") << "7591000154321" << "Aceite Mazeite 1L" << true;
        QTest::newRow("Azúcar Montalbán") << "7591000112234" << "Azúcar Montalbán 1Kg" << true;
        QTest::newRow("Salsa Pampero") << "7591000416789" << "Salsa de Tomate Pampero" << true;
        // These rows keep a barcode or name from the list but break the exact match with another
        // barcode, another case, a trailing blank, a name from another pair or a dropped accent.
        // None of them is removed.
        QTest::newRow("same name, other barcode") << "7591001002020" << "Harina PAN 1Kg" << false;
        QTest::newRow("same barcode, other case") << "7591001002019" << "harina pan 1kg" << false;
        QTest::newRow("trailing blank") << "7591001002019" << "Harina PAN 1Kg " << false;
        QTest::newRow("name of another pair") << "7591000210015" << "Harina PAN 1Kg" << false;
        QTest::newRow("accent dropped") << "7591000112234" << "Azucar Montalbán 1Kg" << false;
    }
    void removesLegacyDemoProductsOnce()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, name);
        QFETCH(bool, removed);
        const QString tenant = QStringLiteral("tienda");
        {
            // Builds the store with Store::open before any init, so the demo rows exist when init
            // first runs. The block closes that Store before init.
            QDir().mkpath(QFileInfo(storeFile(tenant)).absolutePath());
            auto store = Store::open(storeFile(tenant));
            Producto demo = product("demo", barcode, name);
            Producto other = product("otro", "123", "Queso");
            store->productos().put(demo);
            store->productos().put(other);
        }
        // A per-tenant flag records that the removal ran. The check below shows it is set even
        // when nothing matched.
        const QString flag = QStringLiteral("legacy_demo_products_removed_") + tenant;
        LogCapture log;
        open(tenant);
        QCOMPARE(ids(db().getAllProductos()), removed ? QStringList{"otro"} : (QStringList{"demo", "otro"}));
        // The log reports a count of 1 only when the demo row was removed. The unrelated product
        // always stays.
        QCOMPARE(log.lines().contains(QStringLiteral("SQLite: productos demo heredados eliminados: 1")), removed);
        QCOMPARE(Preferences::instance().getBool(flag), std::optional<bool>(true));

        // With the flag set, neither a reuse nor a fresh open removes anything.
        if (removed) {
            // A matching product saved after the flag is set must survive both a reuse of the open
            // store and a fresh open after reset.
            Producto again = product("demo2", barcode, name);
            db().saveProducto(again);
        }
        open(tenant);
        DatabaseService::resetForTest();
        open(tenant);
        // Two rows remain: otro, plus either the original demo or demo2.
        QCOMPARE(db().getAllProductos().size(), size_t(2));
    }

    void legacyFlagSetOnlyWhenDeletionSucceeds()
    {
        const QString tenant = QStringLiteral("tienda");
        QDir().mkpath(QFileInfo(storeFile(tenant)).absolutePath());
        {
            auto store = Store::open(storeFile(tenant));
            Producto demo = product("demo", "7591000300014", "Malta Polar 355ml");
            store->productos().put(demo);
            // A trigger that aborts every delete on productos makes the removal fail during init.
            store->exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON productos BEGIN SELECT RAISE(ABORT, 'borrado bloqueado'); END"));
        }
        const QString flag = QStringLiteral("legacy_demo_products_removed_") + tenant;
        // init throws and the flag stays unset, yet the store remains usable: the demo row can be
        // read and exec runs below.
        QVERIFY_THROWS_EXCEPTION(StoreError, open(tenant));
        QCOMPARE(Preferences::instance().getBool(flag), std::nullopt);
        QVERIFY(db().getProductoByUuid(QStringLiteral("demo")).has_value());

        db().store().exec(QStringLiteral("DROP TRIGGER keep"));
        // With the trigger dropped, the next init tries the removal again, because the flag was
        // never set, and this time sets it.
        open(tenant);
        QVERIFY(!db().getProductoByUuid(QStringLiteral("demo")).has_value());
        QCOMPARE(Preferences::instance().getBool(flag), std::optional<bool>(true));
    }

    // ---- processVenta ----

    // Stored: prod-a "Harina" stock 5 and prod-b "Arroz" stock 2, both synchronised.
    void processVentaRefusesAndWritesNothing_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("trigger");  // SQL run on the store first
        QTest::addColumn<bool>("stateError");
        QTest::addColumn<QString>("message");
        // An unknown id is a StateError naming the id as given. Ids match by case, so PROD-A is
        // unknown too.
        QTest::newRow("unknown product") << "prod-a:1,prod-x:1" << "" << true << "Bad state: Producto no encontrado: prod-x";
        QTest::newRow("id in other case") << "PROD-A:1" << "" << true << "Bad state: Producto no encontrado: PROD-A";
        QTest::newRow("second product short") << "prod-a:1,prod-b:3" << "" << true
                                              << "Bad state: Stock insuficiente para Arroz. Disponible: 2.";
        QTest::newRow("first product short") << "prod-a:6,prod-b:1" << "" << true
                                             << "Bad state: Stock insuficiente para Harina. Disponible: 5.";
        // Repeated ids are checked against the stock left by earlier entries. After the first 3,
        // Harina has 2 left, so the second 3 is refused with "Disponible: 2".
        QTest::newRow("one product twice beyond stock") << "prod-a:3,prod-a:3" << "" << true
                                                        << "Bad state: Stock insuficiente para Harina. Disponible: 2.";
        // Trigger rows pass every check and make a later write fail. The StoreError text ends with
        // the trigger's message, and every write made before it must be undone.
        QTest::newRow("sale write fails") << "prod-a:1" << "CREATE TRIGGER t BEFORE INSERT ON ventas BEGIN SELECT RAISE(ABORT, 'ventas bloqueadas'); END"
                                          << false << "ventas bloqueadas";
        QTest::newRow("client write fails after the sale")
            << "prod-a:1" << "CREATE TRIGGER t BEFORE INSERT ON clientes BEGIN SELECT RAISE(ABORT, 'clientes bloqueados'); END" << false
            << "clientes bloqueados";
        // The update trigger fires only for prod-b, so prod-a's stock has already been lowered
        // when the failure comes, and must be restored.
        QTest::newRow("stock write fails after sale and client")
            << "prod-a:1,prod-b:1" << "CREATE TRIGGER t BEFORE UPDATE ON productos WHEN new.id = 'prod-b' BEGIN SELECT RAISE(ABORT, 'stock bloqueado'); END"
            << false << "stock bloqueado";
    }
    void processVentaRefusesAndWritesNothing()
    {
        QFETCH(QString, items);
        QFETCH(QString, trigger);
        QFETCH(bool, stateError);
        QFETCH(QString, message);
        open();
        storeProducts({product("prod-a", "111", "Harina", 5), product("prod-b", "222", "Arroz", 2)});
        if (!trigger.isEmpty())
            db().store().exec(trigger);
        // Any push counted here would mean a refused sale still scheduled a sync.
        db().setPushHook([this] { ++m_pushes; });
        const int notifier = notifierValue();

        Venta v = sale(QStringLiteral("venta-1"));
        Cliente ana = client("cli-1", "V-123", "Ana");
        try {
            db().processVenta(ana, quantities(items), v);
            QFAIL("processVenta did not throw");
        } catch (const StateError& e) {
            QVERIFY(stateError);
            QCOMPARE(e.text(), message);
        } catch (const StoreError& e) {
            QVERIFY(!stateError);
            // The store adds its own prefix to the text, so only the ending is fixed.
            QVERIFY2(e.text().endsWith(QStringLiteral(": ") + message), qPrintable(e.text()));
        }
        // The caller's records get no store ids, because nothing they wrote remained.
        QCOMPARE(v.storeId, std::nullopt);
        QCOMPARE(ana.storeId, std::nullopt);
        QCOMPARE(db().store().ventas().count(), qint64(0));
        QCOMPARE(db().store().clientes().count(), qint64(0));
        const auto a = db().getProductoByUuid(QStringLiteral("prod-a"));
        const auto b = db().getProductoByUuid(QStringLiteral("prod-b"));
        // Both stocks and synced flags are as seeded, even in the row where prod-a's update ran
        // before prod-b's failed.
        QCOMPARE(a->stockLocal, qint64(5));
        QCOMPARE(b->stockLocal, qint64(2));
        QVERIFY(a->sincronizado && b->sincronizado);
        // The notifier does not move, and no push runs even after the posted steps are drained.
        QCOMPARE(notifierValue(), notifier);
        runPostedSteps();
        QCOMPARE(m_pushes, 0);
    }

    void processVentaStoresSaleWithStock_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<bool>("saleSynced");  // as the caller sets it
        QTest::addColumn<qint64>("stockA");
        QTest::addColumn<qint64>("stockB");
        QTest::addColumn<QStringList>("unsynced");  // products written by the sale
        QTest::addColumn<bool>("clientStoredBefore");  // a client of the same tax id, another id
        // Stocks start at prod-a 5 and prod-b 2. Selling 2 and 1 leaves 3 and 1, and both products
        // become unsynced.
        QTest::newRow("two products") << "prod-a:2,prod-b:1" << true << false << qint64(3) << qint64(1)
                                      << QStringList{"prod-a", "prod-b"} << false;
        // Selling exactly the stock is allowed and leaves 0.
        QTest::newRow("quantity equal to stock") << "prod-b:2" << false << false << qint64(5) << qint64(0) << QStringList{"prod-b"} << false;
        // 2 + 3 of prod-a take all 5. prod-a appears once in the unsynced list.
        QTest::newRow("one product twice") << "prod-a:2,prod-a:3" << false << false << qint64(0) << qint64(2) << QStringList{"prod-a"} << false;
        QTest::newRow("empty map: sale and client only") << "" << true << false << qint64(5) << qint64(2) << QStringList{} << false;
        // A product touched by the sale becomes unsynced, while the sale keeps the sincronizado
        // value the caller set.
        QTest::newRow("caller's synchronised flag kept") << "prod-a:1" << false << true << qint64(4) << qint64(2) << QStringList{"prod-a"} << false;
        // A stored client with the same tax id but another id is replaced, so only cli-1 remains.
        QTest::newRow("client of a stored tax id replaces it") << "prod-a:1" << true << false << qint64(4) << qint64(2)
                                                               << QStringList{"prod-a"} << true;
    }
    void processVentaStoresSaleWithStock()
    {
        QFETCH(QString, items);
        QFETCH(bool, withClient);
        QFETCH(bool, saleSynced);
        QFETCH(qint64, stockA);
        QFETCH(qint64, stockB);
        QFETCH(QStringList, unsynced);
        QFETCH(bool, clientStoredBefore);
        open();
        storeProducts({product("prod-a", "111", "Harina", 5), product("prod-b", "222", "Arroz", 2)});
        if (clientStoredBefore) {
            Cliente old = client("cli-0", "V-123", "Ana María");
            db().saveCliente(old);
        }
        const int notifier = notifierValue();

        Venta v = sale(QStringLiteral("venta-1"), Timestamp(5000), 7.5);
        v.sincronizado = saleSynced;
        Cliente ana = client("cli-1", "V-123", "Ana");
        // The caller's client is passed in, so its store id and revision are filled in to match
        // the stored row, as checked below.
        db().processVenta(withClient ? ClienteRef(ana) : std::nullopt, quantities(items), v);

        // The caller's client carries the number it was stored under.
        if (withClient) {
            const auto storedClient = db().getClienteByCedulaRif(QStringLiteral("V-123"));
            QVERIFY(storedClient.has_value());
            QVERIFY(ana.storeId.has_value());
            QCOMPARE(ana.storeId, storedClient->storeId);
            QCOMPARE(ana.storeRevision, storedClient->storeRevision);
        }
        QVERIFY(v.storeId.has_value());
        // The caller's Venta also receives the number it was stored under.
        const auto stored = db().store().ventas().get(*v.storeId);
        QVERIFY(stored.has_value());
        QCOMPARE(stored->id, QStringLiteral("venta-1"));
        QCOMPARE(stored->totalDolar, 7.5);
        QCOMPARE(stored->sincronizado, saleSynced);
        QCOMPARE(db().store().ventas().count(), qint64(1));
        QCOMPARE(ids(db().getAllClientes()), withClient ? QStringList{"cli-1"} : QStringList{});
        QCOMPARE(db().getProductoByUuid(QStringLiteral("prod-a"))->stockLocal, stockA);
        QCOMPARE(db().getProductoByUuid(QStringLiteral("prod-b"))->stockLocal, stockB);
        QCOMPARE(ids(db().getUnsyncedProductos()), unsynced);
        // A completed sale raises the notifier exactly once.
        QCOMPARE(notifierValue(), notifier + 1);
    }

    // ---- Push scheduling ----

    void schedulesPush_data()
    {
        // Each row gives an operation, the LAN mode while it writes, the mode when the posted step
        // runs, and the pushes expected. In standalone mode only sale writes and product writes or
        // deletes that take effect push. Server mode pushes and client mode does not.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("modeAtWrite");
        QTest::addColumn<QString>("modeAtRun");
        QTest::addColumn<int>("pushes");
        const QString s = QStringLiteral("standalone");
        QTest::newRow("saveVenta") << "saveVenta" << s << s << 1;
        QTest::newRow("processVenta") << "processVenta" << s << s << 1;
        QTest::newRow("processVenta refused") << "processVentaRefused" << s << s << 0;
        QTest::newRow("saveProducto") << "saveProducto" << s << s << 1;
        QTest::newRow("saveProducto refused") << "saveProductoRefused" << s << s << 0;
        QTest::newRow("deleteProducto found") << "deleteProducto" << s << s << 1;
        QTest::newRow("deleteProducto missing") << "deleteProductoMissing" << s << s << 0;
        QTest::newRow("saveCliente") << "saveCliente" << s << s << 0;
        QTest::newRow("deleteCliente") << "deleteCliente" << s << s << 0;
        QTest::newRow("saveProveedor") << "saveProveedor" << s << s << 0;
        QTest::newRow("deleteProveedor") << "deleteProveedor" << s << s << 0;
        QTest::newRow("saveCierreCaja") << "saveCierreCaja" << s << s << 0;
        QTest::newRow("markVentaAsSynced") << "markVentaAsSynced" << s << s << 0;
        QTest::newRow("markVentasSynced") << "markVentasSynced" << s << s << 0;
        QTest::newRow("markProductoAsSynced") << "markProductoAsSynced" << s << s << 0;
        QTest::newRow("markProductosSynced") << "markProductosSynced" << s << s << 0;
        QTest::newRow("markProductoEliminadoAsSynced") << "markProductoEliminadoAsSynced" << s << s << 0;
        QTest::newRow("markProductoEliminadosSynced") << "markProductoEliminadosSynced" << s << s << 0;
        QTest::newRow("clearDatabase") << "clearDatabase" << s << s << 0;
        QTest::newRow("server mode") << "saveProducto" << "server" << "server" << 1;
        QTest::newRow("client mode") << "saveProducto" << "client" << "client" << 0;
        QTest::newRow("client mode, processVenta") << "processVenta" << "client" << "client" << 0;
        // The mode is read when the posted step runs, not at the write. These two rows switch
        // modes in between and get the push count of the later mode.
        QTest::newRow("client by the time it runs") << "saveVenta" << s << "client" << 0;
        QTest::newRow("standalone by the time it runs") << "saveVenta" << "client" << s << 1;
    }
    void schedulesPush()
    {
        QFETCH(QString, operation);
        QFETCH(QString, modeAtWrite);
        QFETCH(QString, modeAtRun);
        QFETCH(int, pushes);
        const auto mode = [](const QString& name) {
            return name == QLatin1String("client") ? LanMode::Client : name == QLatin1String("server") ? LanMode::Server : LanMode::Standalone;
        };
        // Setup writes one record of each kind plus a deleted product, then drains the posted
        // steps before the hook is installed, so only the operation under test is counted.
        open();
        Producto p = product("prod-a", "111", "Harina", 5);
        Venta v = sale(QStringLiteral("v1"));
        Cliente c = client("c1", "V-1", "Ana");
        Proveedor pr = supplier("s1", "J-1", "Prov");
        db().saveProducto(p);
        db().saveVenta(v);
        db().saveCliente(c);
        db().saveProveedor(pr);
        Producto gone = product("prod-z", "999", "Borrado");
        db().saveProducto(gone);
        db().deleteProducto(*gone.storeId);
        runPostedSteps();

        // Refused operations assert their own exception inside the lambda. deleteProductoMissing
        // uses a store id 1000 past prod-a's, which matches no row.
        const std::map<QString, std::function<void()>> ops = {
            {"saveVenta", [&] { Venta n = sale(QStringLiteral("v2")); db().saveVenta(n); }},
            {"processVenta", [&] { Venta n = sale(QStringLiteral("v2")); db().processVenta(std::nullopt, quantities("prod-a:1"), n); }},
            {"processVentaRefused",
             [&] {
                 Venta n = sale(QStringLiteral("v2"));
                 QVERIFY_THROWS_EXCEPTION(StateError, db().processVenta(std::nullopt, quantities("prod-a:9"), n));
             }},
            {"saveProducto", [&] { db().saveProducto(p); }},
            {"saveProductoRefused",
             [&] {
                 Producto dup = product("prod-b", "111", "Otro");
                 QVERIFY_THROWS_EXCEPTION(UniqueIndexError, db().saveProducto(dup));
             }},
            {"deleteProducto", [&] { db().deleteProducto(*p.storeId); }},
            {"deleteProductoMissing", [&] { db().deleteProducto(*p.storeId + 1000); }},
            {"saveCliente", [&] { db().saveCliente(c); }},
            {"deleteCliente", [&] { db().deleteCliente(*c.storeId); }},
            {"saveProveedor", [&] { db().saveProveedor(pr); }},
            {"deleteProveedor", [&] { db().deleteProveedor(*pr.storeId); }},
            {"saveCierreCaja", [&] { CierreCaja k; db().saveCierreCaja(k); }},
            {"markVentaAsSynced", [&] { db().markVentaAsSynced(v.id); }},
            {"markVentasSynced", [&] { db().markVentasSynced({{*v.storeId, v.storeRevision}}); }},
            {"markProductoAsSynced", [&] { db().markProductoAsSynced(p.id); }},
            {"markProductosSynced", [&] { db().markProductosSynced({{*p.storeId, p.storeRevision}}); }},
            {"markProductoEliminadoAsSynced", [&] { db().markProductoEliminadoAsSynced(gone.id); }},
            {"markProductoEliminadosSynced",
             [&] {
                 const auto m = db().getUnsyncedProductoEliminados();
                 // Marks the single deletion marker left by prod-z, using its stored id and
                 // revision.
                 db().markProductoEliminadosSynced({{*m.front().storeId, m.front().storeRevision}});
             }},
            {"clearDatabase", [&] { db().clearDatabase(); }},
        };
        // The push hook is installed only after setup, and the mode is set for the write.
        LanConfig::setMode(mode(modeAtWrite));
        db().setPushHook([this] { ++m_pushes; });
        ops.at(operation)();
        QCOMPARE(m_pushes, 0);  // never inside the writing call
        LanConfig::setMode(mode(modeAtRun));
        runPostedSteps();
        QCOMPARE(m_pushes, pushes);
    }

    void pushFailureStaysInsideTheStep()
    {
        open();
        // A hook that throws shows that the posted step catches the error and logs its message
        // instead of letting it escape event processing.
        db().setPushHook([] { throw std::runtime_error("sin red"); });
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        LogCapture log;
        runPostedSteps();
        QCOMPARE(log.lines(), QStringList{QStringLiteral("SQLite: Error en sync automático: sin red")});
    }

    // ---- Reads ----

    void readsFilterAndOrder_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QStringList>("expected");
        // Sales are dated v4 1000, v1 2000, v2 3000 and v3 4000, so newest first gives v3, v2, v1,
        // v4.
        QTest::newRow("getAllVentas: newest first") << "getAllVentas" << QStringList{"v3", "v2", "v1", "v4"};
        // Only v1 and v3 are unsynced, and they come in the order they were saved.
        QTest::newRow("getUnsyncedVentas: store order") << "getUnsyncedVentas" << QStringList{"v1", "v3"};
        QTest::newRow("getVentasByClienteRif: newest first") << "byRif V-1" << QStringList{"v3", "v1"};
        QTest::newRow("getVentasByClienteRif: exact case") << "byRif v-1" << QStringList{};
        // Fiados are v1 and v2, and v2 is listed although it is settled.
        QTest::newRow("getAllFiados: paid or not") << "getAllFiados" << QStringList{"v1", "v2"};
        // p2 was saved before p1, so store order puts it first.
        QTest::newRow("getAllProductos: store order") << "getAllProductos" << QStringList{"p2", "p1"};
        QTest::newRow("getUnsyncedProductos") << "getUnsyncedProductos" << QStringList{"p1"};
        QTest::newRow("getProductoByCodigoBarras") << "barcode ABC-1" << QStringList{"p1"};
        QTest::newRow("getProductoByCodigoBarras: exact case") << "barcode abc-1" << QStringList{};
        QTest::newRow("getProductoByCodigoBarras: no trimming") << "barcode ABC-1 " << QStringList{};
        QTest::newRow("getProductoByUuid") << "uuid p2" << QStringList{"p2"};
        QTest::newRow("getProductoByUuid: missing") << "uuid p9" << QStringList{};
        // By name the order is Álvaro, beto, Zoe. Plain byte order would put Zoe first and Álvaro
        // last, so the sort folds case and accents.
        QTest::newRow("getAllClientes: by name") << "getAllClientes" << QStringList{"c2", "c3", "c1"};
        QTest::newRow("getClienteByCedulaRif") << "cliente V-2" << QStringList{"c2"};
        // Ñame comes before Zapatos for the same reason.
        QTest::newRow("getAllProveedores: by name") << "getAllProveedores" << QStringList{"s2", "s1"};
        QTest::newRow("getProveedorByRif") << "proveedor J-1" << QStringList{"s1"};
        QTest::newRow("getProveedorByRif: missing") << "proveedor j-1" << QStringList{};
        // Closures dated 300, 200 and 100 give first invoices 20, 30 and 10.
        QTest::newRow("getAllCierreCajas: newest first") << "getAllCierreCajas" << QStringList{"20", "30", "10"};
    }
    void readsFilterAndOrder()
    {
        QFETCH(QString, read);
        QFETCH(QStringList, expected);
        open();
        // A null rif leaves buyerRif unset, so v4 belongs to no client.
        auto addSale = [](const char* id, qint64 at, const char* rif, bool synced, bool fiado, bool saldado) {
            Venta v = sale(QString::fromLatin1(id), Timestamp(at));
            if (rif)
                v.buyerRif = QString::fromLatin1(rif);
            v.sincronizado = synced;
            v.esFiado = fiado;
            v.fiadoSaldado = saldado;
            db().saveVenta(v);
        };
        addSale("v1", 2000, "V-1", false, true, false);
        addSale("v2", 3000, "V-2", true, true, true);
        addSale("v3", 4000, "V-1", false, false, false);
        addSale("v4", 1000, nullptr, true, false, false);
        Producto p2 = product("p2", "XYZ", "Queso");
        db().saveProducto(p2);
        Producto p1 = product("p1", "ABC-1", "Arepa");
        db().saveProducto(p1);
        // p2 alone is marked synced, so p1 is the only unsynced product.
        db().markProductoAsSynced(QStringLiteral("p2"));
        for (auto c : {client("c1", "V-1", "Zoe"), client("c2", "V-2", "Álvaro"), client("c3", "V-3", "beto")})
            db().saveCliente(c);
        for (auto s : {supplier("s1", "J-1", "Zapatos"), supplier("s2", "J-2", "Ñame y más")})
            db().saveProveedor(s);
        for (auto [factura, at] : {std::pair{10, 100}, std::pair{20, 300}, std::pair{30, 200}}) {
            CierreCaja k;
            k.facturaInicial = factura;
            k.fechaCierre = Timestamp(at);
            db().saveCierreCaja(k);
        }

        // The word after the first blank. Barcode rows use mid(8) instead, everything after
        // "barcode ", so a trailing blank in the barcode is kept.
        const QString arg = read.section(QLatin1Char(' '), 1);
        QStringList got;
        if (read == QLatin1String("getAllVentas"))
            got = ids(db().getAllVentas());
        else if (read == QLatin1String("getUnsyncedVentas"))
            got = ids(db().getUnsyncedVentas());
        else if (read.startsWith(QLatin1String("byRif")))
            got = ids(db().getVentasByClienteRif(arg));
        else if (read == QLatin1String("getAllFiados"))
            got = ids(db().getAllFiados());
        else if (read == QLatin1String("getAllProductos"))
            got = ids(db().getAllProductos());
        else if (read == QLatin1String("getUnsyncedProductos"))
            got = ids(db().getUnsyncedProductos());
        else if (read.startsWith(QLatin1String("barcode")))
            got = ids(db().getProductoByCodigoBarras(read.mid(8)));
        else if (read.startsWith(QLatin1String("uuid")))
            got = ids(db().getProductoByUuid(arg));
        else if (read == QLatin1String("getAllClientes"))
            got = ids(db().getAllClientes());
        else if (read.startsWith(QLatin1String("cliente")))
            got = ids(db().getClienteByCedulaRif(arg));
        else if (read == QLatin1String("getAllProveedores"))
            got = ids(db().getAllProveedores());
        else if (read.startsWith(QLatin1String("proveedor")))
            got = ids(db().getProveedorByRif(arg));
        else if (read == QLatin1String("getAllCierreCajas"))
            for (const auto& k : db().getAllCierreCajas())
                got << QString::number(k.facturaInicial);
        else
            QFAIL("unknown read");
        QCOMPARE(got, expected);
    }

    // ---- Today's total ----

    // Sales at today's first and last microsecond (1 and 2), at noon (16), yesterday's last (4)
    // and tomorrow's first (8): only 1 + 2 + 16 count.
    void salesTotalToday_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("nowAtEnd");  // now is today's last microsecond, else its first
        QTest::addColumn<bool>("withSales");
        QTest::addColumn<double>("expected");
        // Every row with sales totals 1 + 2 + 16 = 19.
        QTest::newRow("Caracas") << "America/Caracas" << QDate(2025, 3, 7) << false << true << 19.0;
        QTest::newRow("Caracas, now at the end of the day") << "America/Caracas" << QDate(2025, 3, 7) << true << true << 19.0;
        QTest::newRow("Caracas, no sales") << "America/Caracas" << QDate(2025, 3, 7) << false << false << 0.0;
        // Daylight-saving changes make these days 23 and 25 hours long, so the end of the day must
        // come from the next day's start, not from start plus 24 hours.
        QTest::newRow("Madrid, 23-hour day") << "Europe/Madrid" << QDate(2025, 3, 30) << true << true << 19.0;
        QTest::newRow("Madrid, 25-hour day") << "Europe/Madrid" << QDate(2025, 10, 26) << true << true << 19.0;
        // On this date the local day does not start at 00:00, so its start comes from
        // startOfLocalDay.
        QTest::newRow("Santiago, day without midnight") << "America/Santiago" << QDate(2024, 9, 8) << false << true << 19.0;
    }
    void salesTotalToday()
    {
        QFETCH(QString, zone);
        QFETCH(QDate, today);
        QFETCH(bool, nowAtEnd);
        QFETCH(bool, withSales);
        QFETCH(double, expected);
        // The zone has to be valid for the day bounds to mean anything. The next check stops the
        // slot if the system does not know it.
        Clock::setTimeZoneForTest(QTimeZone(zone.toLatin1()));
        QVERIFY(Clock::timeZone().isValid());
        open();
        // Sales land at start, next − 1 and noon, which count, and at start − 1 and next, which do
        // not. The day is taken as start inclusive and next exclusive.
        const Timestamp start = Timestamp::startOfLocalDay(today);
        const Timestamp next = Timestamp::startOfLocalDay(today.addDays(1));
        QCOMPARE(start.localDate(), today);
        if (withSales) {
            int n = 0;
            for (auto [at, total] : {std::pair{start.micros(), 1.0}, std::pair{next.micros() - 1, 2.0}, std::pair{start.micros() - 1, 4.0},
                                     std::pair{next.micros(), 8.0}, std::pair{Timestamp::fromLocal(today, 12, 0, 0).micros(), 16.0}}) {
                Venta v = sale(QStringLiteral("v%1").arg(n++), Timestamp(at), total);
                db().saveVenta(v);
            }
        }
        // Now is placed at either end of the day, so the total depends on now's local date and not
        // on its time of day.
        Clock::setNowForTest(nowAtEnd ? next.micros() - 1 : start.micros());
        QCOMPARE(db().getSalesTotalToday(), expected);
    }

    // Exactly rounded, whatever order the rows are stored or dated in: 1 + 1e16 - 1e16 is 0 in a
    // plain loop over the store's order, 1 in the date order (1e16, -1e16, 1).
    void salesTotalTodayWhateverTheOrder_data()
    {
        QTest::addColumn<QList<double>>("stored");  // in store order, dated 30, 10, 20 minutes past noon
        QTest::addColumn<bool>("withMissingTotal");
        QTest::addColumn<double>("expected");
        QTest::newRow("small one first") << QList<double>{1.0, 1e16, -1e16} << false << 1.0;
        QTest::newRow("small one last") << QList<double>{1e16, -1e16, 1.0} << false << 1.0;
        QTest::newRow("small one between") << QList<double>{1e16, 1.0, -1e16} << false << 1.0;
        // A left-to-right sum gives 0.1 + 0.2 = 0.30000000000000004, then 0.6000000000000001. The
        // exact sum rounded once is 0.6.
        QTest::newRow("tenths") << QList<double>{0.1, 0.2, 0.3} << false << 0.6;
        // A NULL total makes the whole result NaN instead of being skipped.
        QTest::newRow("a sale without total") << QList<double>{1.0, 1e16, -1e16} << true << std::numeric_limits<double>::quiet_NaN();
    }
    void salesTotalTodayWhateverTheOrder()
    {
        QFETCH(QList<double>, stored);
        QFETCH(bool, withMissingTotal);
        QFETCH(double, expected);
        open();
        const Timestamp noon = Timestamp::fromLocal(QDate(2025, 3, 7), 12, 0, 0);
        // Now is noon on the test date. Sales follow at 30, 10 and 20 minutes, each minute being
        // 60000000 microseconds, so their date order is v1, v2, v0.
        Clock::setNowForTest(noon.micros());
        const int minutes[] = {30, 10, 20};
        for (int n = 0; n < 3; ++n) {
            Venta v = sale(QStringLiteral("v%1").arg(n), Timestamp(noon.micros() + minutes[n] * 60000000LL), stored[n]);
            db().saveVenta(v);
        }
        // Writes NULL straight into the column, bypassing the record type.
        if (withMissingTotal)
            db().store().exec(QStringLiteral("UPDATE ventas SET total_dolar = NULL WHERE id = 'v0'"));
        const double total = db().getSalesTotalToday();
        if (std::isnan(expected))
            QVERIFY(std::isnan(total));
        else
            QCOMPARE(QString::number(total, 'g', 17), QString::number(expected, 'g', 17));  // every bit
    }

    // Writes of a record that is already stored.
    void storeUpdates_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("nothing changed: revision still rises") << "unchanged";
        QTest::newRow("column stored as NULL is written") << "null column";
        QTest::newRow("row gone: written again under its number") << "row gone";
        QTest::newRow("own barcode kept, id of another product taken") << "take id";
    }
    void storeUpdates()
    {
        QFETCH(QString, situation);
        open();
        Producto p = product("prod-a", "111", "Harina", 5);
        db().saveProducto(p);
        Producto other = product("prod-b", "222", "Arroz", 2);
        db().saveProducto(other);
        // The revision after the first save. Every later save must raise it.
        const qint64 revision = p.storeRevision;
        if (situation == QLatin1String("unchanged")) {
            db().saveProducto(p);
            // Saving an unchanged record still raises the revision, and the caller's copy carries
            // the stored value.
            QVERIFY(p.storeRevision > revision);
            QCOMPARE(db().store().productos().get(*p.storeId)->storeRevision, p.storeRevision);
        } else if (situation == QLatin1String("null column")) {
            // As a row written before the column existed: reads false and is found as unsynchronised.
            db().store().exec(QStringLiteral("UPDATE productos SET sincronizado = NULL WHERE id = 'prod-a'"));
            db().markProductoAsSynced(QStringLiteral("prod-b"));
            QCOMPARE(ids(db().getUnsyncedProductos()), QStringList{"prod-a"});
            Producto back = *db().getProductoByUuid(QStringLiteral("prod-a"));
            QVERIFY(!back.sincronizado);
            // After saving the record read back, prod-a is still the only unsynced product and
            // prod-b stays synced.
            db().saveProducto(back);
            QCOMPARE(ids(db().getUnsyncedProductos()), QStringList{"prod-a"});
        } else if (situation == QLatin1String("row gone")) {
            // With the row removed under it, saving again recreates it under the same store id
            // with the new stock, and two products remain.
            db().store().productos().remove(*p.storeId);
            p.stockLocal = 7;
            db().saveProducto(p);
            const auto back = db().store().productos().get(*p.storeId);
            QVERIFY(back.has_value());
            QCOMPARE(back->stockLocal, qint64(7));
            QCOMPARE(db().store().productos().count(), qint64(2));
        } else {
            // prod-a keeps its store id and barcode but takes prod-b's id. prod-b's row is
            // replaced, leaving one product with barcode 111.
            p.id = QStringLiteral("prod-b");
            db().saveProducto(p);
            QCOMPARE(ids(db().getAllProductos()), QStringList{"prod-b"});
            QCOMPARE(db().getProductoByUuid(QStringLiteral("prod-b"))->codigoBarras, QStringLiteral("111"));
        }
    }

    // ---- Marks ----

    // Two records of a kind are sent; the first is edited before the reply; both are marked in one call.
    void marksOnlyUnchangedRecords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("editFirst");
        for (const char* kind : {"venta", "producto", "eliminado"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, unchanged").arg(QLatin1String(kind)))) << kind << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, edited while sent").arg(QLatin1String(kind)))) << kind << true;
        }
    }
    void marksOnlyUnchangedRecords()
    {
        QFETCH(QString, kind);
        QFETCH(bool, editFirst);
        open();
        // Each mark pairs a store id with the revision read before any edit.
        std::vector<SyncMark> sent;
        QStringList unsynced;
        if (kind == QLatin1String("venta")) {
            Venta a = sale(QStringLiteral("va"));
            Venta b = sale(QStringLiteral("vb"));
            db().saveVenta(a);
            db().saveVenta(b);
            for (const Venta& v : db().getUnsyncedVentas())
                sent.push_back({*v.storeId, v.storeRevision});
            // Saving a again raises its revision, so its old mark no longer matches and it stays
            // unsynced while b is marked.
            if (editFirst) {
                a.fiadoSaldado = true;
                db().saveVenta(a);
            }
            db().markVentasSynced(sent);
            unsynced = ids(db().getUnsyncedVentas());
        } else if (kind == QLatin1String("producto")) {
            Producto a = product("pa", "1", "A");
            Producto b = product("pb", "2", "B");
            db().saveProducto(a);
            db().saveProducto(b);
            for (const Producto& p : db().getUnsyncedProductos())
                sent.push_back({*p.storeId, p.storeRevision});
            if (editFirst) {
                a.precioDolar = 3.0;
                db().saveProducto(a);
            }
            db().markProductosSynced(sent);
            unsynced = ids(db().getUnsyncedProductos());
        } else {
            Producto a = product("pa", "1", "A");
            Producto b = product("pb", "2", "B");
            db().saveProducto(a);
            db().saveProducto(b);
            db().deleteProducto(*a.storeId);
            db().deleteProducto(*b.storeId);
            for (const ProductoEliminado& e : db().getUnsyncedProductoEliminados())
                sent.push_back({*e.storeId, e.storeRevision});
            if (editFirst) {  // the same product made again and deleted again
                Producto again = product("pa", "1", "A");
                db().saveProducto(again);
                db().deleteProducto(*again.storeId);
            }
            // The marks sent earlier still leave pa's elimination unsynced after it was deleted a
            // second time.
            db().markProductoEliminadosSynced(sent);
            unsynced = ids(db().getUnsyncedProductoEliminados());
        }
        QCOMPARE(sent.size(), size_t(2));
        // Exactly two marks were sent. Without an edit nothing is left unsynced, and with one only
        // the edited record is.
        QCOMPARE(unsynced, editFirst ? QStringList{kind == QLatin1String("venta") ? "va" : "pa"} : QStringList{});
    }

    void marksById_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("unsyncedAfter");
        QTest::newRow("venta") << "venta" << "a" << QStringList{"b"};
        // An unknown id marks nothing and throws nothing.
        QTest::newRow("venta, unknown id") << "venta" << "zz" << QStringList{"a", "b"};
        QTest::newRow("producto") << "producto" << "b" << QStringList{"a"};
        QTest::newRow("producto, other case") << "producto" << "B" << QStringList{"a", "b"};
        QTest::newRow("eliminado") << "eliminado" << "a" << QStringList{"b"};
        // An empty id matches nothing as well.
        QTest::newRow("eliminado, unknown id") << "eliminado" << "" << QStringList{"a", "b"};
    }
    void marksById()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QStringList, unsyncedAfter);
        open();
        for (const char* rid : {"a", "b"}) {
            Venta v = sale(QString::fromLatin1(rid));
            db().saveVenta(v);
            // The id doubles as the barcode, so the two products satisfy the unique barcode index.
            Producto p = product(QString::fromLatin1(rid), QString::fromLatin1(rid), QStringLiteral("P"));
            db().saveProducto(p);
            if (kind == QLatin1String("eliminado"))
                db().deleteProducto(*p.storeId);
        }
        if (kind == QLatin1String("venta")) {
            db().markVentaAsSynced(id);
            QCOMPARE(ids(db().getUnsyncedVentas()), unsyncedAfter);
            // Marking a sale neither adds nor removes sales.
            QCOMPARE(db().store().ventas().count(), qint64(2));
        } else if (kind == QLatin1String("producto")) {
            db().markProductoAsSynced(id);
            QCOMPARE(ids(db().getUnsyncedProductos()), unsyncedAfter);
        } else {
            db().markProductoEliminadoAsSynced(id);
            QCOMPARE(ids(db().getUnsyncedProductoEliminados()), unsyncedAfter);
        }
    }

    // ---- Products and housekeeping ----

    void deleteProductoLeavesMarker()
    {
        open();
        Producto p = product("prod-a", "111", "Harina");
        db().saveProducto(p);
        // A store id with no product deletes nothing and leaves no marker.
        db().deleteProducto(*p.storeId + 1);
        QCOMPARE(db().store().productoEliminados().count(), qint64(0));
        db().deleteProducto(*p.storeId);
        QCOMPARE(ids(db().getAllProductos()), QStringList{});
        const auto markers = db().store().productoEliminados().all();
        QCOMPARE(ids(markers), QStringList{"prod-a"});
        // The marker carries the product's id and starts unsynced.
        QVERIFY(!markers.front().sincronizado);
        // The barcode is free again.
        Producto again = product("prod-b", "111", "Harina");
        db().saveProducto(again);
    }

    void saveProductoMarksUnsynced()
    {
        open();
        Producto p = product("prod-a", "111", "Harina");
        p.sincronizado = true;
        // saveProducto clears sincronizado on the caller's object and in the row, whatever the
        // caller set.
        db().saveProducto(p);
        QVERIFY(!p.sincronizado);
        QVERIFY(!db().getProductoByUuid(QStringLiteral("prod-a"))->sincronizado);
        db().markProductoAsSynced(QStringLiteral("prod-a"));

        Producto dup = product("prod-b", "111", "Otra");
        dup.sincronizado = true;
        // A duplicate barcode throws UniqueIndexError, though dup's flag is still cleared. The
        // stored product, its name and its synced state are unchanged.
        QVERIFY_THROWS_EXCEPTION(UniqueIndexError, db().saveProducto(dup));
        QVERIFY(!dup.sincronizado);
        QCOMPARE(ids(db().getAllProductos()), QStringList{"prod-a"});
        QCOMPARE(db().getProductoByCodigoBarras(QStringLiteral("111"))->nombre, QStringLiteral("Harina"));
        QCOMPARE(ids(db().getUnsyncedProductos()), QStringList{});
    }

    // The whole catalogue read again after each kind of write gives what the store holds, though
    // reads between writes share one read.
    void allProductosFollowEveryWrite_data()
    {
        QTest::addColumn<QString>("write");
        for (const char* write : {"nothing", "new product", "stock changed", "sale lowers stock", "product deleted", "one marked synced",
                                  "marks in one call", "database cleared", "rolled back after a read inside",
                                  "committed after a read inside", "other tenant and back"})
            QTest::newRow(write) << write;
    }
    void allProductosFollowEveryWrite()
    {
        QFETCH(QString, write);
        // Renders id, barcode, name, stock, synced flag and revision, so a change to any of them
        // shows up in the comparison.
        const auto rows = [](const std::vector<Producto>& products) {
            QStringList out;
            for (const Producto& p : products)
                out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                           .arg(p.id, p.codigoBarras, p.nombre)
                           .arg(p.stockLocal)
                           .arg(p.sincronizado)
                           .arg(p.storeRevision);
            return out;
        };
        open(QStringLiteral("A"));
        Producto a = product("prod-a", "111", "Harina", 5);
        Producto b = product("prod-b", "222", "Arroz", 2);
        db().saveProducto(a);
        db().saveProducto(b);
        const QStringList before = rows(db().getAllProductos());
        QCOMPARE(before.size(), 2);
        // A second read right away must give the same rows, whether or not it shares the earlier
        // read.
        QCOMPARE(rows(db().getAllProductos()), before);

        if (write == QLatin1String("new product")) {
            Producto c = product("prod-c", "333", "Azúcar");
            db().saveProducto(c);
        } else if (write == QLatin1String("stock changed")) {
            b.stockLocal = 9;
            db().saveProducto(b);
        } else if (write == QLatin1String("sale lowers stock")) {
            Venta v = sale(QStringLiteral("venta-1"));
            db().processVenta(std::nullopt, quantities(QStringLiteral("prod-a:2")), v);
        } else if (write == QLatin1String("product deleted")) {
            db().deleteProducto(*a.storeId);
        } else if (write == QLatin1String("one marked synced")) {
            db().markProductoAsSynced(QStringLiteral("prod-b"));
        } else if (write == QLatin1String("marks in one call")) {
            db().markProductosSynced({{*a.storeId, a.storeRevision}});
        } else if (write == QLatin1String("database cleared")) {
            db().clearDatabase();
        } else if (write == QLatin1String("rolled back after a read inside") || write == QLatin1String("committed after a read inside")) {
            const bool rollBack = write.startsWith(QLatin1String("rolled"));
            try {
                // writeTxn runs the lambda in one transaction. The throw in the rolled-back row
                // undoes the insert, and the catch below swallows it.
                db().store().writeTxn([&] {
                    Producto c = product("prod-c", "333", "Azúcar");
                    db().store().productos().put(c);
                    QCOMPARE(db().getAllProductos().size(), size_t(3));
                    // Only this connection sees the rows of its open transaction.
                    QCOMPARE(awaitTask(db().loadAllProductos()).size(), size_t(3));
                    if (rollBack)
                        throw StoreError(QStringLiteral("deshecho"));
                });
            } catch (const StoreError&) {
            }
        } else if (write == QLatin1String("other tenant and back")) {
            open(QStringLiteral("B"));
            QCOMPARE(rows(db().getAllProductos()), QStringList{});
            Producto c = product("prod-c", "333", "Azúcar");
            db().saveProducto(c);
            QCOMPARE(db().getAllProductos().size(), size_t(1));
            open(QStringLiteral("A"));
        }
        // The store's own read, past any shared one.
        const QStringList stored = rows(db().store().productos().all());
        QCOMPARE(rows(db().getAllProductos()), stored);
        QCOMPARE(rows(awaitTask(db().loadAllProductos())), stored);
        // Only doing nothing, a rolled-back write and a round trip through tenant B leave A's rows
        // as they were.
        QCOMPARE(stored == before, write == QLatin1String("nothing") || write == QLatin1String("rolled back after a read inside") ||
                                       write == QLatin1String("other tenant and back"));
    }

    // Reads on a worker: a write made while the worker holds what it read is in what the read
    // hands back (a few rows read again here, else the whole read made again), calls at the same
    // time share one read, and the read runs off the UI thread. The critical products' read
    // follows the same writes.
    void backgroundReadsFollowWritesMadeMeanwhile_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("wholeReads");
        QTest::newRow("nothing") << "nothing" << 1;
        QTest::newRow("stock changed") << "stock changed" << 1;
        QTest::newRow("new product") << "new product" << 1;
        QTest::newRow("sale of the last unit") << "sale" << 1;
        QTest::newRow("product deleted") << "deleted" << 1;
        QTest::newRow("marked synced") << "marked" << 1;
        QTest::newRow("a new record with a stored id") << "replaced" << 1;
        // A large write or a cleared store makes the read start over as a whole, giving two whole
        // reads instead of one.
        QTest::newRow("many products written") << "many" << 2;
        QTest::newRow("database cleared") << "cleared" << 2;
        QTest::newRow("other tenant opened") << "other tenant" << 2;
    }
    void backgroundReadsFollowWritesMadeMeanwhile()
    {
        QFETCH(QString, write);
        QFETCH(int, wholeReads);
        const auto rows = [](const std::vector<Producto>& products) {
            QStringList out;
            for (const Producto& p : products)
                out << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(p.id, p.codigoBarras, p.nombre).arg(p.stockLocal).arg(p.sincronizado).arg(p.storeRevision);
            return out;
        };
        open(QStringLiteral("B"));
        Producto z = product("prod-z", "999", "Queso", 3);
        db().saveProducto(z);
        open(QStringLiteral("A"));
        Producto a = product("prod-a", "111", "Harina", 1);
        Producto b = product("prod-b", "222", "Arroz", 30);
        db().saveProducto(a);
        db().saveProducto(b);
        QSemaphore go;
        std::atomic<bool> hold{true};
        std::atomic<int> reads{0};
        // Counts each background read and, while hold is set, blocks it for up to ten seconds on
        // the semaphore, so the writes below land while the reads are in flight.
        db().setBackgroundReadHookForTest([&] {
            ++reads;
            if (hold)
                go.tryAcquire(1, 10000);
        });
        // The two whole-catalogue calls share a single read. The third is the critical products'
        // read with a bound of 10.
        QCoro::Task<std::vector<Producto>> first = db().loadAllProductos();
        QCoro::Task<std::vector<Producto>> second = db().loadAllProductos();
        QCoro::Task<std::vector<Producto>> critical = db().loadProductosWithStockAtMost(10);
        QVERIFY(QTest::qWaitFor([&] { return reads.load() == 2; }, 10000));  // the whole read and the critical one

        if (write == QLatin1String("stock changed")) {
            b.stockLocal = 7;
            db().saveProducto(b);
        } else if (write == QLatin1String("new product")) {
            Producto c = product("prod-c", "333", "Azúcar", 2);
            db().saveProducto(c);
        } else if (write == QLatin1String("sale")) {
            Venta v = sale(QStringLiteral("venta-1"));
            db().processVenta(std::nullopt, quantities(QStringLiteral("prod-a:1")), v);
        } else if (write == QLatin1String("deleted")) {
            db().deleteProducto(*a.storeId);
        } else if (write == QLatin1String("marked")) {
            db().markProductosSynced({{*b.storeId, b.storeRevision}});
        } else if (write == QLatin1String("replaced")) {
            Producto c = product("prod-a", "444", "Harina Nueva", 4);
            db().store().productos().put(c);
            // The same id under a new store id: the result must drop the old row as well as add
            // the new one.
            QVERIFY(*c.storeId != *a.storeId);
        } else if (write == QLatin1String("many")) {
            std::vector<Producto> many;
            // 600 products, for which the expected count is two whole reads rather than rows read
            // again.
            for (int i = 0; i < 600; ++i)
                many.push_back(product(QStringLiteral("prod-%1").arg(i + 100), QString::number(5000 + i), QStringLiteral("Producto %1").arg(i), i % 20));
            db().store().productos().putAll(many);
        } else if (write == QLatin1String("cleared")) {
            db().clearDatabase();
        } else if (write == QLatin1String("other tenant")) {
            open(QStringLiteral("B"));
        }
        // Clearing hold before the release lets any read that starts later pass without waiting.
        hold = false;
        go.release(10);
        const QStringList stored = rows(db().store().productos().all());
        QCOMPARE(rows(awaitTask(std::move(first))), stored);
        QCOMPARE(rows(awaitTask(std::move(second))), stored);
        // The critical read must match a direct read taken after the write.
        QCOMPARE(rows(awaitTask(std::move(critical))), rows(db().getProductosWithStockAtMost(10)));
        // The critical read is made again after any write to the products.
        QCOMPARE(reads.load(), wholeReads + (write == QLatin1String("nothing") ? 1 : 2));
        QCOMPARE(rows(awaitTask(db().loadAllProductos())), stored);
        QCOMPARE(rows(db().getAllProductos()), stored);

        // readInBackground runs the callable with a Store on another thread, and the result shows
        // it is not the calling thread.
        QThread* const ui = QThread::currentThread();
        const bool elsewhere = awaitTask(db().readInBackground<bool>([ui](Store&) { return QThread::currentThread() != ui; }));
        QVERIFY(elsewhere);
        // Store ids of unsynced products read on the worker must equal the direct read.
        const std::vector<qint64> pending = awaitTask(db().loadUnsyncedStoreIds<Producto>());
        QCOMPARE(pending, db().getUnsyncedStoreIds<Producto>());
    }

    // A background read that cannot open the file fails with the file named, on the caller.
    void backgroundReadFailureReachesTheCaller()
    {
        open(QStringLiteral("A"));
        Producto a = product("prod-a", "111", "Harina", 5);
        db().saveProducto(a);
        const QString file = storeFile(QStringLiteral("A"));
        // Moves the file away, so each background read's attempt to open it fails.
        QVERIFY(QFile::rename(file, file + QStringLiteral(".aparte")));
        for (int i = 0; i < 2; ++i) {
            try {
                if (i == 0)
                    awaitTask(db().loadAllProductos());
                else
                    awaitTask(db().loadProductosWithStockAtMost(10));
                QFAIL("read a file that is gone");
            } catch (const StoreError& e) {
                QVERIFY2(e.text().contains(file), qPrintable(e.text()));
            }
        }
        // The file is put back before cleanup.
        QVERIFY(QFile::rename(file + QStringLiteral(".aparte"), file));
    }

    // The check started ahead is the one init awaits for its file; another tenant's init checks
    // and opens its own.
    void checkAheadServesOnlyItsTenant()
    {
        open(QStringLiteral("A"));
        open(QStringLiteral("B"));
        Producto b = product("prod-b", "222", "Arroz");
        db().saveProducto(b);
        // The reset closes B's store. The hook then counts every file check.
        DatabaseService::resetForTest();
        std::atomic<int> checks{0};
        db().setFileCheckHookForTest([&] { ++checks; });
        db().checkAhead(QStringLiteral("B"));
        // QTRY_COMPARE keeps the event loop running until the check started ahead has run once.
        QTRY_COMPARE(checks.load(), 1);
        open(QStringLiteral("B"));
        // B's init awaits the check already made instead of starting a second one.
        QCOMPARE(checks.load(), 1);
        QCOMPARE(db().currentTenant(), QStringLiteral("B"));
        QCOMPARE(int(db().getAllProductos().size()), 1);

        DatabaseService::resetForTest();
        db().setFileCheckHookForTest([&] { ++checks; });
        // A check is started for B, but A is opened next, so A makes its own check.
        db().checkAhead(QStringLiteral("B"));
        open(QStringLiteral("A"));
        QCOMPARE(db().currentTenant(), QStringLiteral("A"));
        QCOMPARE(int(db().getAllProductos().size()), 0);
        QCOMPARE(checks.load(), 3);  // B's ahead, then A's own
    }

    void saveVentaLeavesNotifier()
    {
        open();
        // Unlike processVenta, saveVenta leaves the notifier alone. The second save updates the
        // same row, so one sale remains with fiadoSaldado set.
        const int before = notifierValue();
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        v.fiadoSaldado = true;
        db().saveVenta(v);
        QCOMPARE(notifierValue(), before);
        QCOMPARE(db().store().ventas().count(), qint64(1));
        QVERIFY(db().getAllVentas().front().fiadoSaldado);
    }

    void clearDatabaseEmptiesEveryCollection()
    {
        open();
        // A preference set before clearing shows that clearDatabase empties the store but leaves
        // preferences alone.
        Preferences::instance().setInt(QStringLiteral("fiscal_control_inicial"), 42);
        Producto p = product("prod-a", "111", "Harina");
        db().saveProducto(p);
        Producto gone = product("prod-z", "999", "Z");
        db().saveProducto(gone);
        db().deleteProducto(*gone.storeId);
        Venta v = sale(QStringLiteral("v1"));
        db().saveVenta(v);
        Cliente c = client("c1", "V-1", "Ana");
        db().saveCliente(c);
        Proveedor s = supplier("s1", "J-1", "Prov");
        db().saveProveedor(s);
        CierreCaja k;
        db().saveCierreCaja(k);

        db().clearDatabase();
        Store& st = db().store();
        // The sum of every collection's count, deletion markers included, must be zero.
        QCOMPARE(st.productos().count() + st.ventas().count() + st.clientes().count() + st.proveedors().count() +
                     st.cierreCajas().count() + st.productoEliminados().count(),
                 qint64(0));
        QCOMPARE(Preferences::instance().getInt(QStringLiteral("fiscal_control_inicial")), std::optional<qint64>(42));
    }

    // ---- Query plans ----

    // The statements a read runs must search an index, not scan the table.
    void readsUseAnIndex_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("index");
        QTest::newRow("getSalesTotalToday") << "getSalesTotalToday" << "ventas_fecha_venta";
        QTest::newRow("getUnsyncedVentas") << "getUnsyncedVentas" << "ventas_sincronizado";
        QTest::newRow("getUnsyncedProductos") << "getUnsyncedProductos" << "productos_sincronizado";
        QTest::newRow("getUnsyncedProductoEliminados") << "getUnsyncedProductoEliminados" << "producto_eliminados_sincronizado";
        QTest::newRow("getProductoByCodigoBarras") << "getProductoByCodigoBarras" << "productos_codigo_barras";
        QTest::newRow("getVentasByClienteRif") << "getVentasByClienteRif" << "ventas_buyer_rif";
        QTest::newRow("getClienteByCedulaRif") << "getClienteByCedulaRif" << "clientes_cedula_rif";
        QTest::newRow("getProveedorByRif") << "getProveedorByRif" << "proveedores_rif";
    }
    void readsUseAnIndex()
    {
        QFETCH(QString, read);
        QFETCH(QString, index);
        open();
        sqlite3* handle = db().store().handle();
        QStringList statements;
        // SQLITE_TRACE_STMT calls the lambda as each statement starts, with the list as its
        // context, so the SQL the read runs is captured.
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT,
            [](unsigned, void* ctx, void* stmt, void*) {
                static_cast<QStringList*>(ctx)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
                return 0;
            },
            &statements);
        if (read == QLatin1String("getSalesTotalToday"))
            db().getSalesTotalToday();
        else if (read == QLatin1String("getUnsyncedVentas"))
            db().getUnsyncedVentas();
        else if (read == QLatin1String("getUnsyncedProductos"))
            db().getUnsyncedProductos();
        else if (read == QLatin1String("getUnsyncedProductoEliminados"))
            db().getUnsyncedProductoEliminados();
        else if (read == QLatin1String("getVentasByClienteRif"))
            db().getVentasByClienteRif(QStringLiteral("V-1"));
        else if (read == QLatin1String("getClienteByCedulaRif"))
            db().getClienteByCedulaRif(QStringLiteral("V-1"));
        else if (read == QLatin1String("getProveedorByRif"))
            db().getProveedorByRif(QStringLiteral("J-1"));
        else
            db().getProductoByCodigoBarras(QStringLiteral("759"));
        // Tracing is turned off before the plan is prepared, so the EXPLAIN statement is not
        // recorded.
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        // Each read must run exactly one statement.
        QCOMPARE(statements.size(), 1);

        sqlite3_stmt* plan = nullptr;
        // Each EXPLAIN QUERY PLAN row carries its detail text in column 3.
        QCOMPARE(sqlite3_prepare_v2(handle, ("EXPLAIN QUERY PLAN " + statements.front()).toUtf8().constData(), -1, &plan, nullptr), SQLITE_OK);
        QStringList details;
        while (sqlite3_step(plan) == SQLITE_ROW)
            details << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        sqlite3_finalize(plan);
        const QString text = details.join(QStringLiteral(" | "));
        // Either one index search, or an OR of index searches on the same index (each table access a search).
        QStringList accesses = details;
        if (!accesses.isEmpty() && accesses.front() == QLatin1String("MULTI-INDEX OR"))
            accesses.removeFirst();
        // Lines starting with INDEX sit under a MULTI-INDEX OR, and USE TEMP B-TREE lines are
        // sorting steps. Neither reads the table, so both are dropped.
        accesses.removeIf([](const QString& d) { return d.startsWith(QStringLiteral("INDEX ")) || d.startsWith(QStringLiteral("USE TEMP B-TREE")); });
        // A history newest first is read in the index's order, without sorting afterwards.
        if (read == QLatin1String("getVentasByClienteRif"))
            QVERIFY2(!text.contains(QStringLiteral("TEMP B-TREE")), qPrintable(statements.front() + QStringLiteral(" -> ") + text));
        QVERIFY2(!accesses.isEmpty(), qPrintable(statements.front() + QStringLiteral(" -> ") + text));
        // The blank after the index name keeps a longer index name with the same prefix from
        // passing the check.
        for (const QString& access : accesses)
            QVERIFY2(access.startsWith(QStringLiteral("SEARCH ")) &&
                         (access.contains(QStringLiteral("USING INDEX ") + index + QLatin1Char(' ')) ||
                          access.contains(QStringLiteral("USING COVERING INDEX ") + index + QLatin1Char(' '))),
                     qPrintable(statements.front() + QStringLiteral(" -> ") + text));
    }
};

QTEST_GUILESS_MAIN(DatabaseServiceTest)
#include "database_service_test.moc"
