#pragma once

#include "screens/sales/checkout_flow.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QDialog;
class SalesScreen;

// The checkout as the cashier sees it: runs the page's CheckoutFlow, asks for the confirmation,
// shows refusals and failures as toasts, and on a sale the result dialog ("Imprimir", "Nueva
// Venta") and the page's reset. A child of its page, made on first use.
class SalesCheckout : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinStock = 0;
    static constexpr int kMaxStock = 99999;

    static SalesCheckout& of(SalesScreen& screen);
    // One checkout of the page; returns at once while another one runs.
    static QCoro::Task<void> run(SalesScreen& screen);
    bool isProcessing() const { return m_flow.isProcessing(); }

private:
    explicit SalesCheckout(SalesScreen& screen);

    QCoro::Task<void> processVenta();
    // true only for "Sí, registrar".
    QCoro::Task<bool> confirm(const CheckoutSnapshot& snapshot);
    QDialog* showVentaSuccessDialog(const CheckoutOutcome& sold);
    void resetAfterSale(const std::vector<CartItem>& sold);

    QPointer<SalesScreen> m_screen;
    CheckoutFlow m_flow;
};
