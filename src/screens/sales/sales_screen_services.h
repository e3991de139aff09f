#pragma once

#include "core/value_notifier.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/venta.h"
#include "screens/sales/sales_model.h"
#include "services/database_service.h"

#include <QCoroTask>
#include <functional>
#include <optional>
#include <vector>

class BarcodeScannerListener;
class DatabaseService;
class SalesScreen;

// Everything the sales page reaches outside itself, behind one object handed to its constructor:
// the store, the invoice counter, the sync client, the rate, printing, and the pieces that other
// work provides (cashier assistant, scanning, phone scanner, standalone inventory). real() calls
// the program's services; tests derive and override.
class SalesScreenServices {
public:
    virtual ~SalesScreenServices() = default;
    // The program's services.
    static SalesScreenServices& real();

    // Store reads; they throw on failure.
    virtual std::vector<Producto> loadProductos();
    // The same read while the event loop turns (the program's store reads it on a worker).
    virtual QCoro::Task<std::vector<Producto>> loadProductosInBackground();
    // The store's stamp of the product collection, when these services read the store: equal
    // stamps mean equal products, so an unchanged catalogue need not be read again, and a read
    // that lands under another stamp is out of date.
    virtual std::optional<ReadStamp> productosStamp() { return std::nullopt; }
    virtual std::vector<Cliente> loadClientes();
    virtual std::optional<Producto> productoByUuid(const QString& id);
    virtual bool clienteExists(const QString& cedulaRif);
    // The product with exactly this barcode, or none.
    virtual std::optional<Producto> productoByCodigoBarras(const QString& codigo);
    // The store the product dialog saves with.
    virtual DatabaseService& database();
    // The sale with its stock and new client in one transaction; throws the store's refusal.
    virtual void storeVenta(const std::optional<Cliente>& cliente, const QuantityMap& quantities, Venta& venta);
    // Reads the invoice counter (absent: 1) and stores the next value; throws when that write fails.
    virtual qint64 takeInvoiceNumber();
    // After a stored sale: the pending count refreshed, then a push of sales when online.
    virtual QCoro::Task<void> updatePendingCount();
    virtual void pushVentasIfOnline();
    // The ticket of a stored sale, printed through the print service; failures are logged.
    virtual QCoro::Task<void> printTicket(Venta venta, std::vector<CartItem> lines, qint64 nroFactura, QString buyerName,
                                          QString buyerRif);

    // Rate: the notifier and a fetch without forcing, not awaited (the result arrives on the notifier).
    virtual ValueNotifier<double>& tasaNotifier();
    virtual void requestTasa();

    // The sync client's online flag; null while there is none (shown as offline).
    virtual ValueNotifier<bool>* onlineNotifier();

    // Checkout of the current cart and payment (F12 when sufficient, "Finalizar venta").
    virtual QCoro::Task<void> processVenta(SalesScreen& screen);
    // F6 and "Asistente F6": the cashier assistant for a total in dollars.
    virtual void openCashierAssistant(SalesScreen& screen, double totalDolar);
    // The scan card: manual entry and camera dialog.
    virtual void triggerCameraScanner(SalesScreen& screen);
    // The phone button; serving tells which face the button shows.
    virtual void triggerWifiScanner(SalesScreen& screen);
    virtual bool isWifiScannerServing(const SalesScreen& screen) const;
    virtual void stopWifiScanner(SalesScreen& screen);
    // Puts the keyboard-wedge listener on the page, delivering codes while enabled() holds; the
    // page asks it whether an Enter ended a scan. Null: no listener.
    virtual BarcodeScannerListener* installBarcodeListener(SalesScreen& screen, std::function<bool()> enabled);
    // "Ver todos los productos" on a standalone page without a callback.
    virtual void openStandaloneInventory(SalesScreen& screen);
};

// The program's services: the store's catalogue, read on a worker, with its stamp.
class StoreSalesScreenServices : public SalesScreenServices {
public:
    std::optional<ReadStamp> productosStamp() override;
    QCoro::Task<std::vector<Producto>> loadProductosInBackground() override;
};
