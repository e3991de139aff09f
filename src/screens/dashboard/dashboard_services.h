#pragma once

#include "core/timestamp.h"
#include "core/value_notifier.h"
#include "models/producto.h"
#include "models/venta.h"
#include "services/tasa_service.h"

#include <QCoroTask>
#include <QString>
#include <vector>

// What the dashboard reaches outside itself: the store's reads and the restock write, the rate
// and the sync client. real() calls the program's services; tests derive and override.
class DashboardServices {
public:
    virtual ~DashboardServices() = default;
    static DashboardServices& real();

    // Store calls; they throw on failure.
    virtual std::vector<Producto> loadCriticalProductos(qint64 maxStock);
    // Newest first, with the fields the page shows (no buyer or items).
    virtual std::vector<Venta> loadVentasAfter(const Timestamp& after);
    virtual std::vector<Venta> loadLatestVentas(int count);
    virtual void saveProducto(Producto& producto);

    // Rate: the notifier, a forced fetch (never throws) and the service's display name.
    virtual ValueNotifier<double>& tasaNotifier();
    virtual QCoro::Task<TasaFetchResult> refreshTasa();
    virtual QString rateServiceName();

    // Sync client: online flag, pending sales and a push of them (never throws).
    virtual ValueNotifier<bool>& onlineNotifier();
    virtual ValueNotifier<int>& pendingNotifier();
    virtual QCoro::Task<void> syncPendingVentas();
};
