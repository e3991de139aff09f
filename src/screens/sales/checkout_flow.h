#pragma once

#include "models/cliente.h"
#include "models/venta.h"
#include "screens/sales/sales_model.h"
#include "services/database_service.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SalesScreenServices;

// What a checkout works from, taken once when it starts: later changes of the page (a scan, a
// rate change, an edited field) do not reach the sale the cashier confirmed.
struct CheckoutSnapshot {
    std::vector<CartItem> cart;
    QString metodoPago;
    double tasa = 0.0;
    double totalUsd = 0.0;
    double pagoEfectivoDolar = 0.0;  // USD
    double pagoMobileBs = 0.0;       // Bs
    QString buyerName;               // as typed
    QString buyerRif;
    QString buyerPhone;

    static CheckoutSnapshot of(const SalesModel& model);
    bool esFiado() const { return metodoPago == SalesModel::kFiado; }
};

// How a checkout ended, for the page to show.
struct CheckoutOutcome {
    enum class Kind {
        Busy,       // another checkout was running: nothing happened
        Refused,    // a check failed before anything was stored: `message` as a toast of `toast`
        Cancelled,  // the cashier said no, or the page went away
        Failed,     // the sale could not be stored: `message` in red
        Sold,       // stored: the sale, its lines and its invoice number
    };
    Kind kind = Kind::Cancelled;
    QString message;
    ToastKind toast = ToastKind::Error;
    Venta venta;
    std::vector<CartItem> lines;
    qint64 nroFactura = 0;
};

// The steps of a checkout, without widgets: the checks, the stock re-check against the store,
// the confirmation (asked through a callback), the invoice number, the sale record with its new
// client, the store's transaction and the push. Reaches the store, preferences and sync only
// through the page's services. UI thread only; nothing it does throws to its caller.
class CheckoutFlow {
public:
    // Asks the cashier; true only for "Sí, registrar".
    using Confirm = std::function<QCoro::Task<bool>(const CheckoutSnapshot&)>;

    explicit CheckoutFlow(SalesScreenServices& services);
    ~CheckoutFlow();
    CheckoutFlow(const CheckoutFlow&) = delete;
    CheckoutFlow& operator=(const CheckoutFlow&) = delete;

    bool isProcessing() const { return m_processing; }
    // Told when a checkout starts and ends (the page stops delivering scans meanwhile).
    void onProcessingChanged(std::function<void(bool)> listener) { m_listener = std::move(listener); }

    // One checkout of the model's cart and payment. The model is read before the confirmation
    // only; the flow may be destroyed while the confirmation is open.
    QCoro::Task<CheckoutOutcome> run(const SalesModel& model, Confirm confirm);

    // The sale record of a confirmed checkout (figures from the snapshot).
    static Venta buildVenta(const CheckoutSnapshot& snapshot, const QString& id, qint64 nroFactura);
    // The items as compact JSON, in cart order; throws EncodingError for a non-finite price.
    static QString itemsJson(const std::vector<CartItem>& cart);
    // Product id -> units in first-seen order; lines of one product add up.
    static QuantityMap quantities(const std::vector<CartItem>& cart);

    // Refusals before the stock check; none when the checkout may go on.
    static std::optional<CheckoutOutcome> precheck(const SalesModel& model);
    // The first line the store can no longer sell, as its message; none when all can be sold.
    // Throws on a store failure.
    std::optional<QString> validateCartStock(const std::vector<CartItem>& cart) const;
    // A new client for a tax id that no stored client has; none for the default id or a known one.
    std::optional<Cliente> newClienteFor(const Venta& venta) const;

private:
    void setProcessing(bool processing);

    SalesScreenServices& m_services;
    bool m_processing = false;
    std::function<void(bool)> m_listener;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
