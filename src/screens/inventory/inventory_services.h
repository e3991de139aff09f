#pragma once

#include "core/value_notifier.h"
#include "models/producto.h"
#include "services/database_service.h"

#include <QCoroTask>
#include <optional>
#include <vector>

class DatabaseService;
class InventoryScreen;

// Everything the inventory page reaches outside itself: the store, the sync client, the rate
// and the standalone sales route. real() calls the program's services; tests derive and
// override. Store calls throw on failure.
class InventoryServices {
public:
    virtual ~InventoryServices() = default;
    static InventoryServices& real();

    virtual std::vector<Producto> getAllProductos();
    // The same read while the event loop turns (the program's store reads it on a worker).
    virtual QCoro::Task<std::vector<Producto>> loadAllProductosInBackground();
    // The store's stamp of the product collection, when these services read the store: equal
    // stamps mean equal products, and a read that lands under another stamp is out of date.
    virtual std::optional<ReadStamp> productosStamp() { return std::nullopt; }
    virtual std::optional<Producto> getProductoByCodigoBarras(const QString& codigo);
    virtual void saveProducto(Producto& producto);
    virtual void deleteProducto(qint64 storeId);
    // Empties every collection of the tenant's store in one transaction.
    virtual void clearDatabase();
    // The store the product dialog saves with.
    virtual DatabaseService& database();

    // Sync client: one push run (does nothing offline or while one runs) and the recount of
    // pending sales. Neither throws.
    virtual QCoro::Task<void> syncPendingVentas();
    virtual QCoro::Task<void> updatePendingCount();

    // Rate: the notifier and a fetch when due, not awaited (the result arrives on the notifier).
    virtual ValueNotifier<double>& tasaNotifier();
    virtual void requestTasa();

    // The standalone sidebar's "Punto de Venta": a standalone sales page takes this page's place.
    virtual void openStandaloneSales(InventoryScreen& screen);
};

// The program's services: the store's catalogue, read on a worker, with its stamp.
class StoreInventoryServices : public InventoryServices {
public:
    std::optional<ReadStamp> productosStamp() override;
    QCoro::Task<std::vector<Producto>> loadAllProductosInBackground() override;
};
