#pragma once

#include "core/value_notifier.h"
#include "models/cliente.h"
#include "models/producto.h"

#include <QCoroTask>
#include <functional>
#include <vector>

class SalesScreen;
class QWidget;

// What the sales page needs from the rest of the program, behind one seam: the store reads, the
// rate, the online flag, and the pieces that other work provides (checkout, cashier assistant,
// scanning, phone scanner, standalone inventory). The defaults of those pieces log and do nothing
// until their owners fill them in. Tests derive and override.
class SalesScreenServices {
public:
    virtual ~SalesScreenServices() = default;
    // The program's services.
    static SalesScreenServices& real();
    // What a page built without services uses: real(), or what a test installed (null: real() again).
    static SalesScreenServices& current();
    static void setCurrentForTest(SalesScreenServices* services);

    // Store reads; they throw on failure.
    virtual std::vector<Producto> loadProductos();
    virtual std::vector<Cliente> loadClientes();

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
    // Wraps the page with the keyboard-wedge listener, delivering codes while enabled() holds.
    virtual void installBarcodeListener(SalesScreen& screen, std::function<bool()> enabled);
    // "Ver todos los productos" on a standalone page without a callback.
    virtual void openStandaloneInventory(SalesScreen& screen);
};
