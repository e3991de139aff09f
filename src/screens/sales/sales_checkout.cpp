/*
 * Runs one checkout of the sales page and turns its result into what the cashier sees.
 * SalesCheckout is a direct child QObject of its SalesScreen; of() finds it or makes it, and run()
 * hands the page's model to a CheckoutFlow together with a confirmation callback. The outcome
 * decides what happens next: nothing for Busy or Cancelled, a toast for Refused or Failed, and for
 * Sold the success dialog, a reset of the model and, once that dialog finishes, focus back on the
 * page's search. The flow's processing flag is passed on to the page through setCheckoutRunning.
 * QPointer checks after the flow's await stop the handling if the checkout or page has been
 * deleted meanwhile.
 */
#include "screens/sales/sales_checkout.h"

#include "core/format.h"
#include "core/money.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/sales/sales_style.h"
#include "widgets/dialogs.h"
#include "widgets/kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Makes a word-wrapping label through Kit::label. The object name is set only when a non-empty one
// is given, so unnamed captions keep the label's existing name.
QLabel* textLabel(const QString& text, const QFont& font, Tone tone, const QString& name = QString())
{
    QLabel* label = Kit::label(text, font, tone);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

}  // namespace

// The page is the QObject parent, so this object is deleted with the page and of() can find it
// again among the page's direct children. m_flow is built on the page's services.
SalesCheckout::SalesCheckout(SalesScreen& screen) : QObject(&screen), m_screen(&screen), m_flow(screen.services())
{
    // The flow reports when processing starts and stops. The page is told only while the QPointer
    // still points to it.
    m_flow.onProcessingChanged([this](bool running) {
        if (m_screen)
            m_screen->setCheckoutRunning(running);
    });
}

SalesCheckout& SalesCheckout::of(SalesScreen& screen)
{
    // Only direct children are searched. The first call creates the checkout and later calls
    // return that same object, so each page has one flow and therefore one busy state.
    if (auto* existing = screen.findChild<SalesCheckout*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // The constructor parents the new object to the page, which owns it from here on.
    return *new SalesCheckout(screen);
}

// A static entry point: the caller needs only the page, and concurrent calls reach the same flow,
// which reports Busy for the second one.
QCoro::Task<void> SalesCheckout::run(SalesScreen& screen) { return of(screen).processVenta(); }

// The flow may wait on the user for a long time. Both the checkout and its page are checked again
// after it returns, because either can be deleted in the meantime.
QCoro::Task<void> SalesCheckout::processVenta()
{
    if (!m_screen)
        co_return;
    const QPointer<SalesCheckout> self(this);
    // A named callback: g++ 12 may destroy a temporary of a co_await expression twice.
    CheckoutFlow::Confirm ask = [self](const CheckoutSnapshot& s) -> QCoro::Task<bool> {
        // The callback runs later, inside the flow, so it checks again that the checkout and page
        // exist. If either is gone it answers false instead of opening a dialog.
        if (!self || !self->m_screen)
            co_return false;
        co_return co_await self->confirm(s);
    };
    const CheckoutOutcome outcome = co_await m_flow.run(m_screen->model(), std::move(ask));
    if (!self || !m_screen)
        co_return;
    // Busy and Cancelled end silently. Refused uses the toast kind the outcome carries, while
    // Failed is always shown as an error.
    switch (outcome.kind) {
    case CheckoutOutcome::Kind::Busy:
    case CheckoutOutcome::Kind::Cancelled:
        break;
    case CheckoutOutcome::Kind::Refused:
        m_screen->showToast(outcome.message, SalesColors::toastColor(outcome.toast));
        break;
    case CheckoutOutcome::Kind::Failed:
        m_screen->showToast(outcome.message, SalesColors::toastColor(ToastKind::Error));
        break;
    case CheckoutOutcome::Kind::Sold: {
        // The dialog reads everything from the outcome, not from the model. That is why it can be
        // built just before the reset clears the model.
        QDialog* shown = showVentaSuccessDialog(outcome);
        // The sold lines are passed so the reset can lower local stock by the quantities that were
        // just sold.
        resetAfterSale(outcome.lines);
        // The next customer's scans and keys start at the search, not in a buyer or amount field:
        // once the dialog has gone, for the window must not take the focus while it is up.
        connect(shown, &QDialog::finished, m_screen, [screen = m_screen] {
            if (screen)
                screen->focusSearch();
        });
        break;
    }
    }
}

// Builds the total box that goes into the shared confirmation dialog. It shows the total in USD
// and in Bs at the snapshot's rate; for example, 10 USD at a tasa of 36.5 shows 10 and 365 in
// their two formats.
QCoro::Task<bool> SalesCheckout::confirm(const CheckoutSnapshot& snapshot)
{
    const QString total = formatUsd(snapshot.totalUsd) + QStringLiteral(" / ") + formatBs(snapshot.totalUsd * snapshot.tasa);
    QFrame* totalBox = Kit::frame(QStringLiteral("confirmTotalBox"), "highlight");
    auto* totalCol = new QVBoxLayout(totalBox);
    totalCol->setContentsMargins(14, 10, 14, 10);
    totalCol->addWidget(textLabel(QStringLiteral("Total a pagar:"), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary));
    totalCol->addWidget(textLabel(total, AppTheme::font(AppTheme::titleLargeSize, QFont::Bold), Tone::Primary, QStringLiteral("confirmTotal")));
    Confirmation question;
    question.name = QStringLiteral("confirmarVentaDialog");
    question.title = QStringLiteral("Confirmar Venta");
    question.message = QStringLiteral("¿De verdad deseas registrar y procesar esta venta?");
    question.actionText = QStringLiteral("Sí, registrar");
    question.cancelText = QStringLiteral("No, cancelar");
    question.glyph = Icons::help;
    question.detail = totalBox;
    // The :: qualifier calls the free confirm dialog function, not this member. Without it the
    // call would recurse into itself.
    co_return co_await ::confirm(m_screen, question);
}

// Builds and opens the result dialog, then returns without waiting. The dialog deletes itself when
// it finishes, so the returned pointer is only good for connecting to finished right away.
QDialog* SalesCheckout::showVentaSuccessDialog(const CheckoutOutcome& sold)
{
    const Venta& venta = sold.venta;
    QDialog* dialog = makeModalDialog(m_screen, QStringLiteral("ventaExitosaDialog"), QStringLiteral("¡Venta Procesada!"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(8);

    col->addWidget(Kit::icon(Icons::checkCircle, 56, Tone::Success), 0, Qt::AlignHCenter);
    QLabel* title = textLabel(QStringLiteral("¡Venta Procesada!"), AppTheme::headlineMedium(), Tone::Title, QStringLiteral("ventaTitle"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    QLabel* factura = textLabel(QStringLiteral("FACTURA: ") + Format::invoiceNumber(sold.nroFactura),
                                AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Primary, QStringLiteral("ventaFactura"));
    factura->setAlignment(Qt::AlignCenter);
    col->addWidget(factura);
    // Only the first 8 characters of the sale id are shown, in upper case; QString::left returns a
    // shorter id whole.
    QLabel* id = textLabel(QStringLiteral("ID: ") + venta.id.left(8).toUpper(), AppTheme::font(AppTheme::bodySmallSize), Tone::Hint,
                           QStringLiteral("ventaId"));
    id->setAlignment(Qt::AlignCenter);
    col->addWidget(id);
    col->addSpacing(6);

    const QFont caption = AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold);
    col->addWidget(textLabel(QStringLiteral("Total Cobrado:"), caption, Tone::Secondary));
    col->addWidget(textLabel(formatUsd(venta.totalDolar) + QStringLiteral(" USD"), AppTheme::font(AppTheme::titleLargeSize, QFont::Bold),
                             Tone::Title, QStringLiteral("ventaTotalUsd")));
    // The Bs figure uses the rate stored on the sale, not the model's current rate.
    col->addWidget(textLabel(formatBs(venta.totalDolar * venta.tasaBcvUsada), AppTheme::bodyMedium(), Tone::Secondary,
                             QStringLiteral("ventaTotalBs")));

    col->addWidget(textLabel(QStringLiteral("Pagado con:"), caption, Tone::Secondary));
    // Only payment kinds with a positive amount get a line. If both amounts are zero, only the
    // caption appears.
    if (venta.pagoEfectivoDolar > 0.0)
        col->addWidget(textLabel(QStringLiteral("Efectivo: $") + formatMoney(venta.pagoEfectivoDolar) + QStringLiteral(" USD"),
                                 AppTheme::bodyMedium(), Tone::Body, QStringLiteral("ventaEfectivo")));
    if (venta.pagoMobileBs > 0.0)
        col->addWidget(textLabel(QStringLiteral("Pago Móvil: Bs. ") + formatMoney(venta.pagoMobileBs), AppTheme::bodyMedium(), Tone::Body,
                                 QStringLiteral("ventaPagoMovil")));

    QFrame* change = Kit::frame(QStringLiteral("ventaVueltoBox"), "panel");
    change->setProperty("state", QStringLiteral("positive"));
    change->setProperty("rounded", true);
    auto* changeCol = new QVBoxLayout(change);
    changeCol->setContentsMargins(14, 10, 14, 10);
    changeCol->addWidget(textLabel(QStringLiteral("Vuelto a Entregar:"), caption, Tone::Secondary));
    changeCol->addWidget(textLabel(formatBs(venta.vueltoBs), AppTheme::font(AppTheme::titleLargeSize, QFont::Bold), Tone::Success,
                                   QStringLiteral("ventaVuelto")));
    // Change in USD is derived from the Bs change, e.g. 73 Bs at 36.5 gives 2.00. It is shown only
    // above half a cent, so rounding leftovers never show as a $0.00 reference.
    const double ref = venta.vueltoBs / venta.tasaBcvUsada;
    if (ref > 0.005)
        changeCol->addWidget(textLabel(QStringLiteral("Ref: $") + formatMoney(ref) + QStringLiteral(" USD"), AppTheme::bodyMedium(),
                                       Tone::Success, QStringLiteral("ventaVueltoRef")));
    col->addSpacing(4);
    col->addWidget(change);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    QPushButton* imprimir = dialogButton(QStringLiteral("Imprimir"), QStringLiteral("ventaImprimir"), false);
    // Imprimir does not take Enter; Nueva Venta is the default button, so Enter closes the dialog
    // as a new sale, as its ↵ label shows.
    imprimir->setAutoDefault(false);
    QPushButton* nueva = dialogButton(QStringLiteral("Nueva Venta  ↵"), QStringLiteral("ventaNueva"), true);
    nueva->setDefault(true);
    actions->addWidget(imprimir, 1);
    actions->addWidget(nueva, 1);
    col->addSpacing(6);
    col->addLayout(actions);

    SalesScreenServices* services = &m_screen->services();
    connect(nueva, &QPushButton::clicked, dialog, &QDialog::accept);
    // The outcome is captured by value because the reference passed in belongs to processVenta's
    // frame. The dialog is accepted first, then the ticket print is started.
    connect(imprimir, &QPushButton::clicked, dialog, [dialog, services, sold] {
        dialog->accept();
        [[maybe_unused]] auto print = services->printTicket(sold.venta, sold.lines, sold.nroFactura, *sold.venta.buyerName,
                                                            *sold.venta.buyerRif);
    });
    // Every way of finishing (either button or Escape) schedules the deletion of the dialog.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
    // Focus is set after open() so that Enter reaches the default button straight away.
    nueva->setFocus(Qt::OtherFocusReason);
    return dialog;
}

// Returns the page to an empty sale with default buyer fields and lowers the local stock of what
// was sold. The payment method is left as it was.
void SalesCheckout::resetAfterSale(const std::vector<CartItem>& sold)
{
    SalesModel& model = m_screen->model();
    {
        // One redraw for the whole reset.
        const QSignalBlocker blocker(&model);
        // selectCurrency converts the cash text when the currency changes. Running it before
        // setEfectivoText means that converted value is overwritten with 0.00.
        model.cancelSale();
        model.selectCurrency(SalesModel::kUsd);
        model.setEfectivoText(QStringLiteral("0.00"));
        model.setPagoMovilText(QStringLiteral("0.00"));
        // Always removing index 0 until the list is empty avoids index shifting as lines are
        // removed.
        while (!model.extraPagoMovilTexts().isEmpty())
            model.removeExtraLine(0);
        model.setBuyerName(SalesModel::kDefaultBuyerName);
        model.setBuyerPhone(QString());
        model.setBuyerRif(SalesModel::kDefaultBuyerRif);
        model.setNotaText(QString());
        model.setShowNota(false);
        // Stock is clamped to [kMinStock, kMaxStock]; for example, 3 in stock with 5 sold becomes
        // 0.
        for (const CartItem& line : sold)
            model.lowerStock(line.producto.id, line.cantidad, kMinStock, kMaxStock);
    }
    // Emitted after the blocker has gone out of scope, because the blocker would swallow them.
    // This gives views one refresh for the whole reset.
    Q_EMIT model.resultsChanged();
    Q_EMIT model.changed();
}
