#pragma once

#include "core/value_notifier.h"
#include "models/cierre_caja.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/producto_eliminado.h"
#include "models/proveedor.h"
#include "models/store.h"
#include "models/venta.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BackgroundReads;
class StoreError;

// A store and a version of one of its collections: equal stamps mean equal rows. The store part
// changes whenever another store is opened, whatever versions the new store's collections have.
struct ReadStamp {
    qint64 store = 0;
    qint64 version = 0;
    bool operator==(const ReadStamp&) const = default;
};

// Product id -> quantity, in the order the caller inserted the products.
using QuantityMap = std::vector<std::pair<QString, qint64>>;

// A client the caller holds, or none.
using ClienteRef = std::optional<std::reference_wrapper<Cliente>>;

// What a push sent of one record: marks apply only while the record is still at that revision.
struct SyncMark {
    qint64 storeId = 0;
    qint64 revision = 0;
};

// The single gateway to the current tenant's store. Store calls are synchronous and throw
// (StoreError, UniqueIndexError, StateError) on failure; every call but init throws
// StoreError while no store is open.
class DatabaseService {
public:
    static DatabaseService& instance();
    static ValueNotifier<int>& salesUpdateNotifier();
    // Counts the stores opened: a change means another store (a tenant switch) is now current.
    static ValueNotifier<int>& storeNotifier();
    // True while init's full check of the file runs.
    static ValueNotifier<bool>& fileCheckNotifier();

    // Starts init's check and opening of the tenant's existing store on a worker now, for the init
    // that follows (the start-up's pauses run meanwhile). Nothing is made or written before the
    // check passes; a store that does not exist yet, or a tenant init would refuse, is left to init.
    void checkAhead(std::optional<QString> tenant);
    // Opens the tenant's store (argument, else tenant_id, else the default tenant) and makes it
    // current. A file that is not this program's store or fails the full integrity check is
    // refused with a StoreError naming it, and left as it was. The check and the opening run on
    // a worker thread.
    QCoro::Task<void> init(std::optional<QString> tenant = std::nullopt);
    Store& store();
    QString currentTenant() const;
    // The open store and the version of its products: the catalogue a page holds is current
    // while this stays the same.
    ReadStamp productosStamp();
    // Closes the open store (the program's end); init opens one again.
    void close() { closeStore(); }
    // Throws StoreError when the text cannot name a tenant's store (empty, a separator, a
    // control character, only dots, too long).
    static void checkTenantName(const QString& tenant);
    // The tenant opened when none is stored.
    static QString defaultTenant();

    // Sales
    std::vector<Venta> getAllVentas();
    std::vector<Venta> getUnsyncedVentas();
    qint64 countUnsyncedVentas();
    // Sales stamped strictly later than `after`, newest first (equal stamps: latest stored first),
    // with the fields a summary shows (ids, dates, amounts, rate, flags, invoice
    // number); buyer, items, phone and settlement date are left absent.
    std::vector<Venta> getVentaSummariesAfter(const Timestamp& after);
    // Sales stamped at or after `from` and before `before`, newest first (equal stamps: latest
    // stored first), every field read.
    std::vector<Venta> getVentasBetween(const Timestamp& from, const Timestamp& before);
    // The `count` newest sales, newest first.
    std::vector<Venta> getLatestVentas(int count);
    double getSalesTotalToday();
    std::vector<Venta> getVentasByClienteRif(const QString& rif);
    std::vector<Venta> getAllFiados();
    void saveVenta(Venta& venta);
    // Every sale given, in one write transaction (all or none; a sale with a non-finite amount is
    // refused with StateError), then one push.
    void saveVentas(std::vector<Venta>& ventas);
    // The client, when given, is stored with the sale; like the sale, the caller's object gets its
    // new storeId (and keeps its old one when nothing is stored).
    void processVenta(ClienteRef cliente, const QuantityMap& quantities, Venta& venta);
    void markVentaAsSynced(const QString& id);
    void markVentasSynced(const std::vector<SyncMark>& marks);  // one write transaction

    // Products and deletion markers
    // Every product in store order. Callers share one read while nothing writes to the products.
    std::vector<Producto> getAllProductos();
    // The same, read on a worker while the event loop turns (see readInBackground): the pages'
    // reads of a big catalogue. Calls while one read runs share it. The rows handed back are the
    // products as they stand when it returns: what was written while it read is in them.
    QCoro::Task<std::vector<Producto>> loadAllProductos();
    std::vector<Producto> getUnsyncedProductos();
    // Products whose stock is at most `maxStock`, lowest stock first.
    std::vector<Producto> getProductosWithStockAtMost(qint64 maxStock);
    // Read on a worker, and again when the products were written meanwhile.
    QCoro::Task<std::vector<Producto>> loadProductosWithStockAtMost(qint64 maxStock);
    std::optional<Producto> getProductoByCodigoBarras(const QString& codigo);
    std::optional<Producto> getProductoByUuid(const QString& id);
    void saveProducto(Producto& producto);
    void deleteProducto(qint64 storeId);
    void markProductoAsSynced(const QString& id);
    void markProductosSynced(const std::vector<SyncMark>& marks);
    std::vector<ProductoEliminado> getUnsyncedProductoEliminados();
    void markProductoEliminadoAsSynced(const QString& id);
    void markProductoEliminadosSynced(const std::vector<SyncMark>& marks);

    // For a push read in parts: the storeIds of the unsynchronised records of a kind (Producto,
    // Venta, ProductoEliminado) in store order, the same rows as getUnsynced...; then the records
    // of some of them, those still stored and unsynchronised, in the order given.
    template <typename T>
    std::vector<qint64> getUnsyncedStoreIds();
    template <typename T>
    std::vector<T> getByStoreIds(const std::vector<qint64>& storeIds);
    // getUnsyncedStoreIds read on a worker.
    template <typename T>
    QCoro::Task<std::vector<qint64>> loadUnsyncedStoreIds();

    // Runs `read` on a worker thread with a read-only connection of its own to the open store,
    // while the event loop turns, and hands back its result: the rows as they stood at one moment
    // between the call and the return, so a caller that keeps a version takes it before calling.
    // Inside a write transaction, whose rows no other connection sees, it reads on this thread.
    // Throws what `read` throws, and StoreError with no store open.
    template <typename R>
    QCoro::Task<R> readInBackground(std::function<R(Store&)> read);

    // Clients, suppliers, closings
    std::vector<Cliente> getAllClientes();
    std::optional<Cliente> getClienteByCedulaRif(const QString& rif);
    void saveCliente(Cliente& cliente);
    void deleteCliente(qint64 storeId);
    std::vector<Proveedor> getAllProveedores();
    std::optional<Proveedor> getProveedorByRif(const QString& rif);
    void saveProveedor(Proveedor& proveedor);
    void deleteProveedor(qint64 storeId);
    std::vector<CierreCaja> getAllCierreCajas();
    void saveCierreCaja(CierreCaja& cierre);

    void clearDatabase();

    // The push that writes schedule; the sync service connects it. It runs from the event loop,
    // after the writing call has returned, and never in LAN client mode.
    void setPushHook(std::function<void()> hook);

    // Tests: closes the store and forgets the service's state.
    static void resetForTest();
    // Tests: runs on the worker thread of init's file check, just before the check.
    void setFileCheckHookForTest(std::function<void()> hook);
    // Tests: runs on the worker thread of a background read, once it has read.
    void setBackgroundReadHookForTest(std::function<void()> hook);

private:
    DatabaseService();
    ~DatabaseService();
    struct StorePaths {
        QString tenant, support, tenantsRoot, folder, file;
    };
    // The tenant's folders and file; throws StoreError for a tenant that cannot name one.
    static StorePaths storePaths(const std::optional<QString>& tenant);
    // What the worker of init hands back: the store it opened, or why it did not.
    struct OpenedStore {
        mutable std::unique_ptr<Store> store;
        std::shared_ptr<StoreError> error;
    };
    QFuture<std::shared_ptr<const OpenedStore>> startCheckAndOpen(const QString& file);
    struct AheadCheck {
        QString file;
        QFuture<std::shared_ptr<const OpenedStore>> future;
    };
    std::optional<AheadCheck> m_ahead;
    // Runs job on a worker with a reader of the open store.
    QCoro::Task<void> runOnReader(std::function<void(Store&)> job);
    void setStore(std::unique_ptr<Store> store, const QString& tenant);
    void triggerSync();
    void closeStore();
    void removeLegacyDemoProducts(const QString& tenant);

    std::unique_ptr<Store> m_store;
    QString m_tenant;
    // Changes whenever the current store does (opened, closed): never repeats in this process.
    qint64 m_storeGeneration = 0;
    std::unique_ptr<BackgroundReads> m_reads;
    std::function<void()> m_pushHook;
    std::function<void()> m_checkHook;
};

template <typename R>
QCoro::Task<R> DatabaseService::readInBackground(std::function<R(Store&)> read)
{
    if (store().inTransaction())
        co_return read(store());
    auto out = std::make_shared<std::optional<R>>();
    QCoro::Task<void> job = runOnReader([out, read](Store& reader) { *out = read(reader); });
    co_await std::move(job);
    co_return std::move(**out);
}
