#pragma once

#include "core/timestamp.h"
#include "core/value_notifier.h"
#include "models/producto.h"
#include "models/venta.h"
#include "services/database_service.h"
#include "services/tasa_service.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

// What the dashboard reaches outside itself: the store's reads and the restock write, the rate
// and the sync client. real() calls the program's services; tests derive and override.
class DashboardServices {
public:
    virtual ~DashboardServices() = default;
    static DashboardServices& real();

    // Store calls; they throw on failure.
    virtual std::vector<Producto> loadCriticalProductos(qint64 maxStock);
    // The same read while the event loop turns (the program's store reads it on a worker).
    virtual QCoro::Task<std::vector<Producto>> loadCriticalProductosInBackground(qint64 maxStock);
    // Newest first, with the fields the page shows (no buyer or items).
    virtual std::vector<Venta> loadVentasAfter(const Timestamp& after);
    virtual std::vector<Venta> loadLatestVentas(int count);
    virtual void saveProducto(Producto& producto);
    // The store's stamp and version of the two collections, when these services read the store:
    // equal ones mean equal contents, so what was read before still holds, and a read that
    // lands under another stamp is out of date.
    virtual std::optional<ReadStamp> productosStamp() { return std::nullopt; }
    virtual std::optional<qint64> ventasVersion() { return std::nullopt; }

    // Rate: the notifier, a forced fetch (never throws) and the service's display name.
    virtual ValueNotifier<double>& tasaNotifier();
    virtual QCoro::Task<TasaFetchResult> refreshTasa();
    virtual QString rateServiceName();

    // Sync client: online flag, pending sales and a push of them (never throws).
    virtual ValueNotifier<bool>& onlineNotifier();
    virtual ValueNotifier<int>& pendingNotifier();
    virtual QCoro::Task<void> syncPendingVentas();
};

// The program's services: the store's versions, and the critical products read on a worker.
class StoreDashboardServices : public DashboardServices {
public:
    std::optional<ReadStamp> productosStamp() override;
    std::optional<qint64> ventasVersion() override;
    QCoro::Task<std::vector<Producto>> loadCriticalProductosInBackground(qint64 maxStock) override;
};
