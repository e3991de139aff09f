/*
 * Resolves a tenant's folder and SQLite file, checks and opens that file on a worker thread, and
 * then serves synchronous reads and writes of the open store from the UI thread. checkAhead may
 * start the check early; init awaits either that check or a new one, makes the opened store
 * current with setStore, and bumps storeNotifier. Every other call goes through store(), which
 * throws until init has succeeded. Multi-step writes run in one writeTxn and put back the caller's
 * storeId and revision if it fails. Sales and product writes then queue a push through triggerSync
 * onto the event loop.
 */
#include "services/database_service.h"

#include <limits>

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/lan_config.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "services/background_reads.h"
#include "services/hardware_service.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <cmath>

namespace {

// Prefix that dbLog puts on every log line written from this file.
const QString kTag = QStringLiteral("SQLite: ");
// Tenant used when no argument is given and the TenantId setting is absent or cannot be read.
const QString kDefaultTenant = QStringLiteral("zizerozivuri_zadizid");
// Counted in code points through toUcs4, so a character outside the BMP counts once even though it
// takes two QChars.
constexpr qsizetype kMaxTenantLength = 100;
const QString kStoreSuffix = QStringLiteral(".sqlite");
// The journal name is the longest file made in the tenant folder, so if it fits, the store file
// fits too.
const QString kJournalSuffix = QStringLiteral("-journal");  // the longest companion file's ending
constexpr qsizetype kMaxFileNameBytes = 255;  // NAME_MAX of the usual file systems
// Applied to the absolute journal path, measured in UTF-8 bytes, in storePaths.
constexpr qsizetype kMaxPathBytes = 512;      // the longest path SQLite opens

struct DemoProduct {
    const char* barcode;
    const char* name;
};

// A product is removed only when both its barcode and its name match one pair. The same name
// appears under several barcodes, and each pair is tried on its own.
const DemoProduct kLegacyDemoProducts[] = {
    {"7591001002019", "Harina PAN 1Kg"},
    {"7591000210015", "Arroz Mary 1Kg"},
    {"7591000221500", "Pasta Ronco 250g"},
    {"7591003211500", "Pasta Ronco 250g"},
    {"7591000123457", "Café Fama de América 250g"},
    {"7591001231547", "Café Fama de América 250g"},
    {"7591000300014", "Malta Polar 355ml"},
    {"7591000154321", "Aceite Mazeite 1L"},
    {"7591000112234", "Azúcar Montalbán 1Kg"},
    {"7591000416789", "Salsa de Tomate Pampero"},
};

void dbLog(const QString& text) { logLine(kTag + text); }

}  // namespace

// A tenant is one plain folder name: no separators, no control characters, not only dots.
void DatabaseService::checkTenantName(const QString& tenant)
{
    // Throws, so the first failing test ends the check; every message starts with "Tenant no
    // válido: ".
    const auto refuse = [](const QString& why) { throw StoreError(QStringLiteral("Tenant no válido: ") + why); };
    if (tenant.isEmpty())
        refuse(QStringLiteral("nombre vacío"));
    if (tenant.toUcs4().size() > kMaxTenantLength)
        refuse(QStringLiteral("más de %1 caracteres").arg(kMaxTenantLength));
    // Measured in UTF-8 bytes. For example, 100 three-byte characters pass the length test above,
    // but 300 + 7 + 8 = 315 bytes is more than 255, so they are refused here.
    if ((tenant + kStoreSuffix + kJournalSuffix).toUtf8().size() > kMaxFileNameBytes)
        refuse(QStringLiteral("nombre demasiado largo para un archivo"));
    bool onlyDots = true;
    for (const QChar c : tenant) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            refuse(QStringLiteral("contiene un separador de ruta"));
        // Refuses NUL and every other control character anywhere in the name.
        if (c.category() == QChar::Other_Control || c.unicode() == 0)
            refuse(QStringLiteral("contiene un carácter de control"));
        if (c != QLatin1Char('.'))
            onlyDots = false;
    }
    // Refuses ".", ".." and "...", but ".a" passes.
    if (onlyDots)
        refuse(QStringLiteral("consiste solo en puntos"));
}

// BackgroundReads keeps a reference back to this service and lives as long as the service does.
DatabaseService::DatabaseService() : m_reads(std::make_unique<BackgroundReads>(*this)) {}

DatabaseService::~DatabaseService() = default;

// Function-local static: built on the first call and never destroyed before the program ends, so
// the lambdas that capture this stay valid.
DatabaseService& DatabaseService::instance()
{
    static DatabaseService service;
    return service;
}

ValueNotifier<int>& DatabaseService::salesUpdateNotifier()
{
    static ValueNotifier<int> notifier(0);
    return notifier;
}

ValueNotifier<int>& DatabaseService::storeNotifier()
{
    static ValueNotifier<int> notifier(0);
    return notifier;
}

// Set true by startCheckAndOpen. It is cleared by a queued call once the check passes, and cleared
// again by init after the await, which also covers a failed check.
ValueNotifier<bool>& DatabaseService::fileCheckNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

// Order matters: the early check's worker and the background reads finish before setStore drops
// the store, and only then are the hooks cleared.
void DatabaseService::resetForTest()
{
    DatabaseService& s = instance();
    // Work still running on a worker ends before the files may go.
    if (s.m_ahead)
        s.m_ahead->future.waitForFinished();
    s.m_reads->finishForTest();
    s.m_ahead.reset();
    s.setStore(nullptr, QString());
    s.m_pushHook = nullptr;
    s.m_checkHook = nullptr;
    s.m_reads->setReadHook(nullptr);
    salesUpdateNotifier().setValue(0);
}

// The tenant comes from the argument, else the TenantId setting, else the default. An empty
// argument is not replaced by the default; checkTenantName refuses it.
DatabaseService::StorePaths DatabaseService::storePaths(const std::optional<QString>& tenantArg)
{
    StorePaths paths;
    paths.support = AppPaths::supportFolder();
    if (tenantArg) {
        paths.tenant = *tenantArg;
    } else {
        try {
            // A setting that cannot be read is logged and treated like a missing one.
            paths.tenant = Settings::text(Setting::TenantId).value_or(kDefaultTenant);
        } catch (const std::exception& e) {
            dbLog(QStringLiteral("No se pudo leer tenant_id: ") + QString::fromUtf8(e.what()));
            paths.tenant = kDefaultTenant;
        }
    }
    checkTenantName(paths.tenant);

    paths.tenantsRoot = QDir::cleanPath(paths.support + QStringLiteral("/tenants"));
    // For example, support "/s" and tenant "acme" give folder "/s/tenants/acme" and file
    // "/s/tenants/acme/acme.sqlite".
    paths.folder = QDir::cleanPath(paths.tenantsRoot + QLatin1Char('/') + paths.tenant);
    paths.file = paths.folder + QLatin1Char('/') + paths.tenant + kStoreSuffix;
    // Second guard after checkTenantName: the folder's parent, made absolute, must be exactly
    // tenantsRoot.
    if (QFileInfo(paths.folder).absolutePath() != QFileInfo(paths.tenantsRoot).absoluteFilePath())
        throw StoreError(QStringLiteral("Tenant no válido: la carpeta queda fuera de ") + paths.tenantsRoot);
    if (QFileInfo(paths.file + kJournalSuffix).absoluteFilePath().toUtf8().size() > kMaxPathBytes)
        throw StoreError(QStringLiteral("Tenant no válido: la ruta del almacén es demasiado larga"));
    return paths;
}

// The full check reads the whole file, and opening reads the newest revisions and may migrate:
// both on a worker (the check with its own read-only connection), so the window keeps painting.
// Nothing writes to the file before it has passed. The opened store is only used from the UI
// thread afterwards.
QFuture<std::shared_ptr<const DatabaseService::OpenedStore>> DatabaseService::startCheckAndOpen(const QString& file)
{
    // Copied before the worker starts, so the worker never reads m_checkHook while the UI thread
    // may replace it.
    const std::function<void()> hook = m_checkHook;
    const auto checkAndOpen = [file, hook] {
        // The worker never throws. The result holds either the opened store or a StoreError, and
        // any other exception is wrapped with its what() text.
        auto opened = std::make_shared<OpenedStore>();
        try {
            if (hook)
                hook();
            Store::checkFile(file);
            // Queued on the application object, so setValue runs on the UI thread. Opening, which
            // may migrate, continues without the indicator.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { fileCheckNotifier().setValue(false); }, Qt::QueuedConnection);
            // checkFile has just run on this worker, so open is told AlreadyRun.
            opened->store = Store::open(file, Store::FileCheck::AlreadyRun);
        } catch (const StoreError& e) {
            opened->error = std::make_shared<StoreError>(e);
        } catch (const std::exception& e) {
            opened->error = std::make_shared<StoreError>(QString::fromUtf8(e.what()));
        }
        // Handed out as a pointer to const. The store member is mutable so init can still move it
        // out.
        return std::shared_ptr<const OpenedStore>(std::move(opened));
    };
    // Set on the calling thread before the worker starts, so watchers see the check begin in
    // order.
    fileCheckNotifier().setValue(true);
    return QtConcurrent::run(checkAndOpen);
}

void DatabaseService::checkAhead(std::optional<QString> tenant)
{
    try {
        const StorePaths paths = storePaths(tenant);
        // Nothing to do when this tenant is already current or a check of the same file is already
        // running.
        if ((m_store && m_tenant == paths.tenant) || (m_ahead && m_ahead->file == paths.file))
            return;
        // A store that does not exist yet is made by init, in folders init makes.
        if (!QFileInfo::exists(paths.file))
            return;
        // Replaces any earlier early check for another file. Dropping a QFuture does not stop its
        // worker; that worker's result is just discarded.
        m_ahead = AheadCheck{paths.file, startCheckAndOpen(paths.file)};
    } catch (const std::exception& e) {
        // A tenant that storePaths refuses is only logged here; init throws for it later.
        dbLog(QStringLiteral("Comprobación anticipada omitida: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> DatabaseService::init(std::optional<QString> tenantArg)
{
    // Throws for a bad tenant before any folder is made.
    const StorePaths paths = storePaths(tenantArg);
    const QString& tenant = paths.tenant;
    const QString& file = paths.file;
    // The data folders are the owner's alone: the stores hold the clients' names and tax ids.
    for (const QString& dir : {paths.support, paths.tenantsRoot, paths.folder})
        if (!AppPaths::makeOwnerOnlyFolder(dir))
            throw StoreError(QStringLiteral("No se pudo crear la carpeta del almacén: ") + dir);

    // A check started ahead for another file ends first: no store is opened behind init's back.
    if (m_ahead && m_ahead->file != file) {
        // Copied and cleared before suspending, so m_ahead is empty while init waits for the other
        // worker to end.
        QFuture<std::shared_ptr<const OpenedStore>> other = m_ahead->future;
        m_ahead.reset();
        co_await other;
    }
    // Reusing the open store still runs the once-per-tenant demo cleanup, but does not bump
    // storeNotifier.
    if (m_store && m_tenant == tenant) {
        removeLegacyDemoProducts(tenant);
        dbLog(QStringLiteral("Reutilizando instancia abierta para tenant: ") + tenant);
        co_return;
    }

    // From here on store() throws until the new store is set, so no caller writes to the old
    // tenant during the awaits.
    closeStore();
    // A check started ahead for this file is the one awaited (started earlier, it has less to go).
    std::optional<QFuture<std::shared_ptr<const OpenedStore>>> ahead;
    if (m_ahead && m_ahead->file == file)
        ahead = m_ahead->future;
    m_ahead.reset();
    // An early check for this file keeps running on its worker while the fingerprint is built.
    co_await HardwareService::instance().getOrBuildFingerprint();

    // (The future is named: g++ 12 destroys a temporary in a co_await twice.)
    QFuture<std::shared_ptr<const OpenedStore>> future = ahead ? *ahead : startCheckAndOpen(file);
    const std::shared_ptr<const OpenedStore> opened = co_await future;
    // Cleared here because the worker's queued clear happens only when the check passed.
    fileCheckNotifier().setValue(false);
    // The file is left as it was; the worker's error is thrown again on this thread.
    if (opened->error)
        throw StoreError(*opened->error);

    // Another init may have opened a store while the fingerprint was made or the file checked.
    closeStore();
    // Moves the store out through the mutable member of the const result.
    setStore(std::move(opened->store), tenant);
    try {
        removeLegacyDemoProducts(tenant);
    } catch (const StoreError& e) {
        if (e.text().contains(file))
            throw;
        throw StoreError(QStringLiteral("No se pudo abrir el almacén %1: %2").arg(file, e.text()));
    }
    dbLog(QStringLiteral("DB abierta (protección por permisos) — tenant: ") + tenant + QStringLiteral(" — ruta: ") + paths.folder);
    // Incremented only when a new store is opened, so listeners can tell a tenant switch from a
    // reuse.
    storeNotifier().setValue(storeNotifier().value() + 1);
}

// Does nothing when no store is open; otherwise logs the tenant that was closed.
void DatabaseService::closeStore()
{
    if (!m_store)
        return;
    const QString previous = m_tenant;
    setStore(nullptr, QString());
    dbLog(QStringLiteral("Instancia cerrada para tenant anterior: ") + previous);
}

// Each change drops what the background reads hold and advances the generation. A ReadStamp taken
// on the old store then never equals one taken on the new store, even when the collection versions
// match.
void DatabaseService::setStore(std::unique_ptr<Store> store, const QString& tenant)
{
    m_store = std::move(store);
    m_tenant = tenant;
    m_reads->forget();
    ++m_storeGeneration;
}

// Runs once per tenant: the flag is set even when nothing matched, so products added later with a
// listed barcode and name are kept.
void DatabaseService::removeLegacyDemoProducts(const QString& tenant)
{
    const QString flag = Settings::legacyDemoProductsRemovedKey(tenant);
    if (Preferences::instance().getBool(flag).value_or(false))
        return;
    std::vector<qint64> found;
    for (const DemoProduct& demo : kLegacyDemoProducts) {
        // m_store is used directly; both callers reach this only after a store has been set.
        const auto p = m_store->productos()
                           .query()
                           .equalTo("codigoBarras", QString::fromUtf8(demo.barcode))
                           .equalTo("nombre", QString::fromUtf8(demo.name))
                           .findFirst();
        if (p)
            found.push_back(*p->storeId);
    }
    if (!found.empty()) {
        // Removed in one call. No deletion markers are written and no push is queued, unlike
        // deleteProducto.
        m_store->productos().removeAll(found);
        dbLog(QStringLiteral("productos demo heredados eliminados: %1").arg(found.size()));
    }
    Preferences::instance().setBool(flag, true);
}

Store& DatabaseService::store()
{
    if (!m_store)
        throw StoreError(QStringLiteral("El almacén no está abierto: falta DatabaseService.init"));
    return *m_store;
}

QString DatabaseService::defaultTenant() { return kDefaultTenant; }

// Empty while no store is open, never the last tenant.
QString DatabaseService::currentTenant() const { return m_store ? m_tenant : QString(); }

// Throws StoreError through store() when no store is open.
ReadStamp DatabaseService::productosStamp() { return ReadStamp{m_storeGeneration, store().productos().version()}; }

// ---- Sales ----

std::vector<Venta> DatabaseService::getAllVentas()
{
    return store().ventas().query().sortBy("fechaVenta", SortOrder::Descending).findAll();
}

std::vector<Venta> DatabaseService::getVentaSummariesAfter(const Timestamp& after)
{
    // No stamp can be later than the largest value, so the query is skipped.
    if (after.micros() == std::numeric_limits<qint64>::max())
        return {};
    // Only the summary columns are read; each index below is that column's position in this
    // SELECT.
    Statement st = store().prepare(std::string(
        "SELECT store_id, revision, id, total_dolar, fecha_venta, sincronizado, pago_efectivo_dolar, pago_mobile_bs, vuelto_bs,"
        " tasa_bcv_usada, nro_factura, es_fiado, fiado_saldado FROM ventas WHERE fecha_venta > ?"
        " ORDER BY fecha_venta DESC, store_id DESC"));
    st.bind(1, after.micros());
    // A NULL amount becomes NaN rather than 0, so a missing amount can be told from a zero one.
    const auto real = [&st](int c) { return st.isNull(c) ? std::numeric_limits<double>::quiet_NaN() : st.real(c); };
    std::vector<Venta> out;
    while (st.step()) {
        Venta v;
        v.storeId = st.int64(0);
        v.storeRevision = st.int64(1);
        v.id = st.text(2);
        v.totalDolar = real(3);
        v.fechaVenta = Timestamp(st.int64(4));
        v.sincronizado = st.int64(5) != 0;
        v.pagoEfectivoDolar = real(6);
        v.pagoMobileBs = real(7);
        v.vueltoBs = real(8);
        v.tasaBcvUsada = real(9);
        // nroFactura stays absent when the column is NULL.
        if (!st.isNull(10))
            v.nroFactura = st.int64(10);
        // The flags are stored as integers; any non-zero value reads as true.
        v.esFiado = st.int64(11) != 0;
        v.fiadoSaldado = st.int64(12) != 0;
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<Venta> DatabaseService::getVentasBetween(const Timestamp& from, const Timestamp& before)
{
    // Taken before the range test, so a closed store throws even for an empty range.
    Store& s = store();
    // For example, from 1000 and before 2000 read stamps 1000 through 1999; from equal to before
    // gives nothing.
    if (!(from < before))
        return {};
    // Stamps are whole microseconds: [from, before) is from through before less one.
    return s.ventas()
        .query()
        .between("fechaVenta", from, Timestamp(before.micros() - 1))
        .sortBy("fechaVenta", SortOrder::Descending)
        .latestStoredFirst()
        .findAll();
}

std::vector<Venta> DatabaseService::getLatestVentas(int count)
{
    return store().ventas().query().sortBy("fechaVenta", SortOrder::Descending).limit(count).findAll();
}

std::vector<Venta> DatabaseService::getUnsyncedVentas()
{
    return store().ventas().query().equalTo("sincronizado", false).findAll();
}

// Counts the rows without loading them.
qint64 DatabaseService::countUnsyncedVentas() { return store().ventas().query().equalTo("sincronizado", false).count(); }

namespace {
template <typename T>
Collection<T> collectionOf(Store& s)
{
    // Chosen at compile time. Any type other than Producto or Venta falls to the deletion markers;
    // only the three instantiations below exist.
    if constexpr (std::is_same_v<T, Producto>)
        return s.productos();
    else if constexpr (std::is_same_v<T, Venta>)
        return s.ventas();
    else
        return s.productoEliminados();
}
}  // namespace

template <typename T>
std::vector<qint64> DatabaseService::getUnsyncedStoreIds()
{
    return collectionOf<T>(store()).query().equalTo("sincronizado", false).findStoreIds();
}

template <typename T>
std::vector<T> DatabaseService::getByStoreIds(const std::vector<qint64>& storeIds)
{
    // Looks each id up one by one, keeping the given order. An id that was deleted or synced since
    // its ids were read is skipped.
    Collection<T> collection = collectionOf<T>(store());
    std::vector<T> out;
    out.reserve(storeIds.size());
    for (const qint64 id : storeIds)
        if (auto record = collection.get(id); record && !record->sincronizado)
            out.push_back(std::move(*record));
    return out;
}

template <typename T>
QCoro::Task<std::vector<qint64>> DatabaseService::loadUnsyncedStoreIds()
{
    // The lambda captures nothing and queries the worker's own read-only connection.
    QCoro::Task<std::vector<qint64>> read = readInBackground<std::vector<qint64>>(
        [](Store& reader) { return collectionOf<T>(reader).query().equalTo("sincronizado", false).findStoreIds(); });
    co_return co_await std::move(read);
}

// The templates are defined here, so only these three record kinds can be linked.
template QCoro::Task<std::vector<qint64>> DatabaseService::loadUnsyncedStoreIds<Producto>();
template QCoro::Task<std::vector<qint64>> DatabaseService::loadUnsyncedStoreIds<Venta>();
template QCoro::Task<std::vector<qint64>> DatabaseService::loadUnsyncedStoreIds<ProductoEliminado>();
template std::vector<qint64> DatabaseService::getUnsyncedStoreIds<Producto>();
template std::vector<qint64> DatabaseService::getUnsyncedStoreIds<Venta>();
template std::vector<qint64> DatabaseService::getUnsyncedStoreIds<ProductoEliminado>();
template std::vector<Producto> DatabaseService::getByStoreIds<Producto>(const std::vector<qint64>&);
template std::vector<Venta> DatabaseService::getByStoreIds<Venta>(const std::vector<qint64>&);
template std::vector<ProductoEliminado> DatabaseService::getByStoreIds<ProductoEliminado>(const std::vector<qint64>&);

double DatabaseService::getSalesTotalToday()
{
    // The end is the start of the next local date, not start plus 24 hours, so days of 23 or 25
    // hours are covered exactly.
    const QDate today = Timestamp::now().localDate();
    const Timestamp start = Timestamp::startOfLocalDay(today);
    const Timestamp end = Timestamp::startOfLocalDay(today.addDays(1));
    // [start, end): timestamps are whole microseconds.
    return store().ventas().query().between("fechaVenta", start, Timestamp(end.micros() - 1)).sum("totalDolar");
}

std::vector<Venta> DatabaseService::getVentasByClienteRif(const QString& rif)
{
    return store().ventas().query().equalTo("buyerRif", rif).sortBy("fechaVenta", SortOrder::Descending).findAll();
}

std::vector<Venta> DatabaseService::getAllFiados()
{
    return store().ventas().query().equalTo("esFiado", true).findAll();
}

// A single put with no transaction, then one queued push.
void DatabaseService::saveVenta(Venta& venta)
{
    store().ventas().put(venta);
    triggerSync();
}

void DatabaseService::saveVentas(std::vector<Venta>& ventas)
{
    Store& s = store();
    // put writes a new storeId and revision into the caller's objects; these saved pairs restore
    // them if the transaction fails.
    std::vector<std::pair<std::optional<qint64>, qint64>> before;
    before.reserve(ventas.size());
    for (const Venta& v : ventas)
        before.emplace_back(v.storeId, v.storeRevision);
    try {
        s.writeTxn([&] {
            auto collection = s.ventas();
            for (Venta& v : ventas) {
                // A NaN or infinite amount throws inside the transaction, undoing the sales of
                // this batch already put.
                for (const double amount : {v.totalDolar, v.pagoEfectivoDolar, v.pagoMobileBs, v.vueltoBs, v.tasaBcvUsada})
                    if (!std::isfinite(amount))
                        throw StateError(QStringLiteral("Monto no válido en la venta ") + v.id);
                collection.put(v);
            }
        });
    } catch (...) {
        // Restores every sale, including those put before the failing one.
        for (size_t i = 0; i < ventas.size(); ++i)
            std::tie(ventas[i].storeId, ventas[i].storeRevision) = before[i];
        throw;
    }
    // One push for the whole batch.
    triggerSync();
}

void DatabaseService::processVenta(ClienteRef cliente, const QuantityMap& quantities, Venta& venta)
{
    Store& s = store();
    const auto before = std::make_pair(venta.storeId, venta.storeRevision);
    // The placeholder pair is never written back when no client is given.
    const auto clienteBefore = cliente ? std::make_pair(cliente->get().storeId, cliente->get().storeRevision)
                                       : std::make_pair(std::optional<qint64>(), qint64(0));
    try {
        s.writeTxn([&] {
            std::vector<Producto> kept;
            for (const auto& [id, quantity] : quantities) {
                // A product listed twice is lowered from its already lowered stock.
                auto it = std::find_if(kept.begin(), kept.end(), [&](const Producto& p) { return p.id == id; });
                if (it == kept.end()) {
                    // A product id that does not exist aborts the whole sale.
                    auto found = s.productos().query().equalTo("id", id).findFirst();
                    if (!found)
                        throw StateError(QStringLiteral("Producto no encontrado: ") + id);
                    kept.push_back(std::move(*found));
                    // Reset after each push_back, which may move the vector's elements.
                    it = kept.end() - 1;
                }
                // For example, stock 5 with lines (A, 3) and (A, 3): the first line leaves 2, the
                // second asks for 3 and throws, and nothing is written.
                if (it->stockLocal < quantity) {
                    const QString message = QStringLiteral("Stock insuficiente para ") + it->nombre + QStringLiteral(". Disponible: ") +
                                            QString::number(it->stockLocal) + QStringLiteral(".");
                    throw StateError(message);
                }
                it->stockLocal -= quantity;
                // Marked unsynchronised so the next push sends the new stock.
                it->sincronizado = false;
            }
            s.ventas().put(venta);
            if (cliente)
                s.clientes().put(cliente->get());
            // All changed products go in one putAll after the sale and the client.
            if (!kept.empty())
                s.productos().putAll(kept);
        });
    } catch (...) {
        std::tie(venta.storeId, venta.storeRevision) = before;
        if (cliente)
            std::tie(cliente->get().storeId, cliente->get().storeRevision) = clienteBefore;
        throw;
    }
    // Bumped only after the transaction committed.
    auto& notifier = salesUpdateNotifier();
    notifier.setValue(notifier.value() + 1);
    triggerSync();
}

void DatabaseService::markVentaAsSynced(const QString& id)
{
    Store& s = store();
    s.writeTxn([&] {
        // An unknown id changes nothing and does not throw.
        if (auto v = s.ventas().query().equalTo("id", id).findFirst()) {
            v->sincronizado = true;
            s.ventas().put(*v);
        }
    });
}

// Each mark applies only while its record is still at the given revision, so a record rewritten
// after the push stays unsynchronised.
void DatabaseService::markVentasSynced(const std::vector<SyncMark>& marks)
{
    Store& s = store();
    s.writeTxn([&] {
        for (const SyncMark& m : marks)
            s.ventas().markSynced(m.storeId, m.revision);
    });
}

// ---- Products and deletion markers ----

std::vector<Producto> DatabaseService::getAllProductos() { return m_reads->allProductos(); }

QCoro::Task<std::vector<Producto>> DatabaseService::loadAllProductos() { return m_reads->loadAllProductos(); }

// Gives the reader the open store's file path; store() throws when none is open.
QCoro::Task<void> DatabaseService::runOnReader(std::function<void(Store&)> job) { return m_reads->runOnReader(store().filePath(), std::move(job)); }

void DatabaseService::setBackgroundReadHookForTest(std::function<void()> hook) { m_reads->setReadHook(std::move(hook)); }

namespace {
std::vector<Producto> productosWithStockAtMost(Store& s, qint64 maxStock)
{
    // Ranges from the smallest qint64 through maxStock inclusive, lowest stock first.
    return s.productos().query().between("stockLocal", std::numeric_limits<qint64>::min(), maxStock).sortBy("stockLocal").findAll();
}
}  // namespace

std::vector<Producto> DatabaseService::getProductosWithStockAtMost(qint64 maxStock) { return productosWithStockAtMost(store(), maxStock); }

QCoro::Task<std::vector<Producto>> DatabaseService::loadProductosWithStockAtMost(qint64 maxStock)
{
    // The first lambda yields the current stamp, which is compared around the worker's read to
    // decide whether to read again.
    QCoro::Task<std::vector<Producto>> read = m_reads->readFollowingWrites<std::vector<Producto>>(
        [this] { return productosStamp(); }, [maxStock](Store& reader) { return productosWithStockAtMost(reader, maxStock); });
    co_return co_await std::move(read);
}

std::vector<Producto> DatabaseService::getUnsyncedProductos()
{
    return store().productos().query().equalTo("sincronizado", false).findAll();
}

std::optional<Producto> DatabaseService::getProductoByCodigoBarras(const QString& codigo)
{
    return store().productos().query().equalTo("codigoBarras", codigo).findFirst();
}

std::optional<Producto> DatabaseService::getProductoByUuid(const QString& id)
{
    return store().productos().query().equalTo("id", id).findFirst();
}

void DatabaseService::saveProducto(Producto& producto)
{
    Store& s = store();
    // Any save marks the product for the next push.
    producto.sincronizado = false;
    s.productos().put(producto);
    triggerSync();
}

void DatabaseService::deleteProducto(qint64 storeId)
{
    Store& s = store();
    const auto producto = s.productos().get(storeId);
    // An unknown storeId returns without writing or pushing.
    if (!producto)
        return;
    // The removal and its marker commit together, so a removed product always leaves a marker
    // carrying only its id.
    s.writeTxn([&] {
        s.productos().remove(storeId);
        ProductoEliminado marker;
        marker.id = producto->id;
        marker.sincronizado = false;
        s.productoEliminados().put(marker);
    });
    triggerSync();
}

void DatabaseService::markProductoAsSynced(const QString& id)
{
    Store& s = store();
    s.writeTxn([&] {
        if (auto p = s.productos().query().equalTo("id", id).findFirst()) {
            p->sincronizado = true;
            s.productos().put(*p);
        }
    });
}

void DatabaseService::markProductosSynced(const std::vector<SyncMark>& marks)
{
    Store& s = store();
    s.writeTxn([&] {
        for (const SyncMark& m : marks)
            s.productos().markSynced(m.storeId, m.revision);
    });
}

std::vector<ProductoEliminado> DatabaseService::getUnsyncedProductoEliminados()
{
    return store().productoEliminados().query().equalTo("sincronizado", false).findAll();
}

void DatabaseService::markProductoEliminadoAsSynced(const QString& id)
{
    Store& s = store();
    s.writeTxn([&] {
        if (auto e = s.productoEliminados().query().equalTo("id", id).findFirst()) {
            e->sincronizado = true;
            s.productoEliminados().put(*e);
        }
    });
}

void DatabaseService::markProductoEliminadosSynced(const std::vector<SyncMark>& marks)
{
    Store& s = store();
    s.writeTxn([&] {
        for (const SyncMark& m : marks)
            s.productoEliminados().markSynced(m.storeId, m.revision);
    });
}

// ---- Clients, suppliers, closings ----

std::vector<Cliente> DatabaseService::getAllClientes()
{
    return store().clientes().query().sortBy("nombre", SortOrder::Ascending).findAll();
}

std::optional<Cliente> DatabaseService::getClienteByCedulaRif(const QString& rif)
{
    return store().clientes().query().equalTo("cedulaRif", rif).findFirst();
}

// Clients, suppliers and closings are written without queuing a push.
void DatabaseService::saveCliente(Cliente& cliente) { store().clientes().put(cliente); }

void DatabaseService::deleteCliente(qint64 storeId) { store().clientes().remove(storeId); }

std::vector<Proveedor> DatabaseService::getAllProveedores()
{
    return store().proveedors().query().sortBy("nombre", SortOrder::Ascending).findAll();
}

std::optional<Proveedor> DatabaseService::getProveedorByRif(const QString& rif)
{
    return store().proveedors().query().equalTo("rif", rif).findFirst();
}

void DatabaseService::saveProveedor(Proveedor& proveedor) { store().proveedors().put(proveedor); }

void DatabaseService::deleteProveedor(qint64 storeId) { store().proveedors().remove(storeId); }

std::vector<CierreCaja> DatabaseService::getAllCierreCajas()
{
    return store().cierreCajas().query().sortBy("fechaCierre", SortOrder::Descending).findAll();
}

void DatabaseService::saveCierreCaja(CierreCaja& cierre) { store().cierreCajas().put(cierre); }

void DatabaseService::clearDatabase() { store().clearAll(); }

// ---- Push scheduling ----

void DatabaseService::setPushHook(std::function<void()> hook) { m_pushHook = std::move(hook); }

void DatabaseService::setFileCheckHookForTest(std::function<void()> hook) { m_checkHook = std::move(hook); }

// Errors are logged, never thrown, so a write that already committed is never reported as failed.
void DatabaseService::triggerSync()
{
    try {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            throw PosError(QStringLiteral("no hay bucle de eventos"));
        // Queued, so the hook runs from the event loop after the writing call has returned.
        const bool queued = QMetaObject::invokeMethod(
            app,
            [this] {
                try {
                    // The mode and the hook are read when the queued call runs, not when it was
                    // queued.
                    if (LanConfig::getMode() == LanMode::Client || !m_pushHook)
                        return;
                    m_pushHook();
                } catch (const std::exception& e) {
                    dbLog(QStringLiteral("Error en sync automático: ") + QString::fromUtf8(e.what()));
                }
            },
            Qt::QueuedConnection);
        // A false result is thrown and then logged by the handler below.
        if (!queued)
            throw PosError(QStringLiteral("no se pudo encolar el paso"));
    } catch (const std::exception& e) {
        dbLog(QStringLiteral("Error al disparar sync automático: ") + QString::fromUtf8(e.what()));
    }
}
