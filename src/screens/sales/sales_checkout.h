#pragma once

#include "models/venta.h"
#include "screens/sales/sales_model.h"
#include "services/database_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

class SalesScreen;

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

// The checkout of one sales page: checks, stock re-check against the store, confirmation, the
// invoice number, the stored sale with its client, the result dialog and the page's reset.
// A child of its page, made on first use. UI thread only; nothing it does throws to its caller.
class SalesCheckout : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCounterKey = "fiscal_control_inicial";
    static constexpr int kMinStock = 0;
    static constexpr int kMaxStock = 99999;

    static SalesCheckout& of(SalesScreen& screen);
    // One checkout of the page; returns at once while another one runs.
    static QCoro::Task<void> run(SalesScreen& screen);
    bool isProcessing() const { return m_isProcessing; }

    // The sale record of a confirmed checkout (figures from the snapshot).
    static Venta buildVenta(const CheckoutSnapshot& snapshot, const QString& id, qint64 nroFactura);
    // The items as compact JSON, in cart order; throws EncodingError for a non-finite price.
    static QString itemsJson(const std::vector<CartItem>& cart);
    // Product id -> units in first-seen order; lines of one product add up.
    static QuantityMap quantities(const std::vector<CartItem>& cart);
    // A new client for a tax id that no stored client has; none for the default id or a known one.
    static std::optional<Cliente> newClienteFor(const Venta& venta);

private:
    explicit SalesCheckout(SalesScreen& screen);

    QCoro::Task<void> processVenta();
    // The first line the store can no longer sell, as its message; none when all can be sold.
    std::optional<QString> validateCartStock(const std::vector<CartItem>& cart) const;
    // true only for "Sí, registrar".
    QCoro::Task<bool> confirm(const CheckoutSnapshot& snapshot);
    // Reads the counter (absent: 1) and stores the next value; throws when that write fails.
    static qint64 takeInvoiceNumber();
    void showVentaSuccessDialog(const Venta& venta, const std::vector<CartItem>& lines, qint64 nroFactura,
                                const QString& buyerName, const QString& buyerRif);
    static QCoro::Task<void> imprimirYGenerarPdf(Venta venta, std::vector<CartItem> lines, qint64 nroFactura,
                                                 QString buyerName, QString buyerRif);
    void resetAfterSale(const std::vector<CartItem>& sold);
    void setProcessing(bool processing);
    void toastError(const QString& message);

    QPointer<SalesScreen> m_screen;
    bool m_isProcessing = false;
};
