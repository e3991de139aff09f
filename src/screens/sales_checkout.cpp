/*
 * Carries a sale from the cart to a stored record: checks on the model, a stock check against the
 * store, a confirmation dialog, an invoice number, the Venta and maybe a new Cliente written in
 * one transaction, a sync step, a success dialog and a reset of the page. One SalesCheckout lives
 * per screen as its direct child, found or made by of(). processVenta copies the model into a
 * CheckoutSnapshot before the first await, so edits made while the dialog is open do not change
 * the sale, and a processing flag turns away a second run while one is under way. The static
 * helpers build the record from the snapshot; newClienteFor reads the store and takeInvoiceNumber
 * reads and writes preferences.
 */
#include "screens/sales_checkout.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/money.h"
#include "core/preferences.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "screens/sales_screen.h"
#include "screens/sales_style.h"
#include "services/pdf_invoice_service.h"
#include "services/sync_service.h"
#include "theme/app_theme.h"

#include <QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

namespace {

// Prefix for both the toast and the log line when the stock check or the save throws.
const QString kSaveError = QStringLiteral("Error al guardar la venta: ");

// Resumes a waiting checkout once: with the dialog's result, or -1 when the dialog goes away first.
class DialogWaiter : public QObject {
    Q_OBJECT
public:
    // finished covers a normal close; destroyed covers a dialog deleted without finishing, for
    // example along with its parent, and reports -1.
    explicit DialogWaiter(QDialog* dialog)
    {
        connect(dialog, &QDialog::finished, this, &DialogWaiter::finish);
        connect(dialog, &QObject::destroyed, this, [this] { finish(-1); });
    }

Q_SIGNALS:
    void done(int result);

private:
    void finish(int result)
    {
        // Only the first outcome counts: a finished(1) followed by the dialog's destruction emits
        // done(1) once and never done(-1).
        if (m_done)
            return;
        m_done = true;
        Q_EMIT done(result);
    }
    bool m_done = false;
};

QString css(QRgb rgb) { return AppTheme::css(rgb); }

QLabel* textLabel(const QString& text, const QFont& font, QRgb color, const QString& name = QString())
{
    auto* label = new QLabel;
    // Plain text, so a product or buyer name is never read as rich text markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(color)));
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel* iconLabel(char32_t glyph, int size, QRgb color)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(AppTheme::icon(glyph));
    label->setFont(AppTheme::iconFont(size));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(color)));
    return label;
}

QFrame* box(const QString& name, QRgb background, QRgb border)
{
    auto* frame = new QFrame;
    frame->setObjectName(name);
    // The #name selector limits the rule to this frame; for name "x" the first arg() fills %1..%3
    // and the second fills %4 with the card radius.
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                             .arg(name, css(background), css(border))
                             .arg(AppTheme::cardRadius));
    return frame;
}

QPushButton* filledButton(const QString& text, const QString& name, QRgb background)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                                         " padding: 0 16px; font-weight: bold; }")
                              .arg(css(background), css(AppTheme::onPrimary))
                              .arg(AppTheme::buttonRadius));
    return button;
}

QPushButton* outlinedButton(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                                         " padding: 0 16px; }")
                              .arg(css(AppTheme::surface), css(AppTheme::textOutlinedButton), css(AppTheme::outline))
                              .arg(AppTheme::buttonRadius));
    return button;
}

// The dialog is window modal, blocking only its parent window, and is not deleted when closed;
// each caller arranges its deletion.
QDialog* makeDialog(QWidget* parent, const QString& name, const QString& title)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(380);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

}  // namespace

// ---------------------------------------------------------------------- snapshot and record

CheckoutSnapshot CheckoutSnapshot::of(const SalesModel& model)
{
    // Copies every field the checkout reads, taken from the model at this moment.
    CheckoutSnapshot s;
    s.cart = model.cart();
    s.metodoPago = model.metodoPago();
    s.tasa = model.tasa();
    s.totalUsd = model.totalUsd();
    s.pagoEfectivoDolar = model.pagoEfectivoDolar();
    s.pagoMobileBs = model.pagoMobileBs();
    s.buyerName = model.buyerName();
    s.buyerRif = model.buyerRif();
    s.buyerPhone = model.buyerPhone();
    return s;
}

// Builds a JSON array with one object per cart line, keys in the order nombre, codigoBarras,
// precioDolar, cantidad, which ordered_json keeps.
QString SalesCheckout::itemsJson(const std::vector<CartItem>& cart)
{
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const CartItem& line : cart) {
        // NaN or infinite prices cannot be written as JSON numbers, so such a line throws
        // EncodingError naming the product and no record is built.
        if (!std::isfinite(line.producto.precioDolar))
            throw EncodingError(QStringLiteral("precio no válido para ") + line.producto.nombre);
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["nombre"] = line.producto.nombre.toStdString();
        item["codigoBarras"] = line.producto.codigoBarras.toStdString();
        item["precioDolar"] = line.producto.precioDolar;
        item["cantidad"] = line.cantidad;
        items.push_back(std::move(item));
    }
    return QString::fromStdString(wire::dump(items));
}

// Merges lines for the same product id into one entry, in order of first appearance: lines A×2,
// B×1, A×3 give [(A,5),(B,1)].
QuantityMap SalesCheckout::quantities(const std::vector<CartItem>& cart)
{
    QuantityMap map;
    for (const CartItem& line : cart) {
        auto it = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == line.producto.id; });
        if (it == map.end())
            map.emplace_back(line.producto.id, qint64(line.cantidad));
        else
            it->second += line.cantidad;
    }
    return map;
}

// Fills a Venta from the snapshot; a fiado sale records no payments and no change, since those
// fields are only set for other methods.
Venta SalesCheckout::buildVenta(const CheckoutSnapshot& s, const QString& id, qint64 nroFactura)
{
    const bool fiado = s.esFiado();
    const QString name = s.buyerName.trimmed();
    const QString rif = s.buyerRif.trimmed();
    Venta v;
    v.id = id;
    v.totalDolar = s.totalUsd;
    v.fechaVenta = Timestamp::now();
    v.sincronizado = false;
    if (!fiado) {
        v.pagoEfectivoDolar = s.pagoEfectivoDolar;
        v.pagoMobileBs = s.pagoMobileBs;
        // Change is the overpayment converted to bolívares: total 10, cash 8, pago móvil 200 Bs at
        // rate 40 gives (8 + 5 − 10) × 40 = 120 Bs; an underpayment gives a negative value, which
        // becomes 0.
        const double vuelto = (s.pagoEfectivoDolar + s.pagoMobileBs / s.tasa - s.totalUsd) * s.tasa;
        v.vueltoBs = vuelto > 0.0 ? vuelto : 0.0;
    }
    v.tasaBcvUsada = s.tasa;
    // Blank or whitespace-only buyer fields fall back to the model's defaults, so the record
    // always carries a name and RIF.
    v.buyerName = name.isEmpty() ? SalesModel::kDefaultBuyerName : name;
    v.buyerRif = rif.isEmpty() ? SalesModel::kDefaultBuyerRif : rif;
    v.nroFactura = nroFactura;
    v.itemsJson = itemsJson(s.cart);
    v.esFiado = fiado;
    v.fiadoSaldado = false;
    if (fiado)
        v.buyerPhone = s.buyerPhone.trimmed();
    return v;
}

// Yields a client only for a RIF that is not the default and not yet in the store, so anonymous
// sales and known clients add no row.
std::optional<Cliente> SalesCheckout::newClienteFor(const Venta& venta)
{
    const QString rif = venta.buyerRif.value_or(SalesModel::kDefaultBuyerRif);
    if (rif == SalesModel::kDefaultBuyerRif || DatabaseService::instance().getClienteByCedulaRif(rif))
        return std::nullopt;
    Cliente c;
    c.id = newUuid();
    c.cedulaRif = rif;
    c.nombre = venta.buyerName.value_or(SalesModel::kDefaultBuyerName);
    c.fechaRegistro = Timestamp::now();
    return c;
}

qint64 SalesCheckout::takeInvoiceNumber()
{
    Preferences& prefs = Preferences::instance();
    const QString key = QString::fromLatin1(kCounterKey);
    // An absent counter starts at 1; the next value is stored before the number is returned, so a
    // stored 7 returns 7 and leaves 8, and a failed write throws before any number is handed out.
    const qint64 number = prefs.getInt(key).value_or(1);
    prefs.setInt(key, number + 1);  // synced and checked; throws when it does not reach the disk
    return number;
}

// ---------------------------------------------------------------------- checkout

SalesCheckout::SalesCheckout(SalesScreen& screen) : QObject(&screen), m_screen(&screen) {}

// Looks only at direct children, the way the constructor attaches itself, so each screen gets one
// checkout, deleted with the screen.
SalesCheckout& SalesCheckout::of(SalesScreen& screen)
{
    if (auto* existing = screen.findChild<SalesCheckout*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new SalesCheckout(screen);
}

QCoro::Task<void> SalesCheckout::run(SalesScreen& screen) { return of(screen).processVenta(); }

void SalesCheckout::setProcessing(bool processing)
{
    // The flag and the screen's checkout indicator are set together, so the page shows a checkout
    // running exactly while one is.
    m_isProcessing = processing;
    if (m_screen)
        m_screen->setCheckoutRunning(processing);
}

void SalesCheckout::toastError(const QString& message)
{
    if (m_screen)
        m_screen->showToast(message, SalesColors::toastColor(ToastKind::Error));
}

// Reads each line's product afresh from the store and returns the first problem found, as a
// message for the toast; each line is checked on its own against the stored stock.
std::optional<QString> SalesCheckout::validateCartStock(const std::vector<CartItem>& cart) const
{
    DatabaseService& db = DatabaseService::instance();
    for (const CartItem& line : cart) {
        const std::optional<Producto> stored = db.getProductoByUuid(line.producto.id);
        if (!stored)
            return QStringLiteral("El producto ") + line.producto.nombre + QStringLiteral(" ya no existe en inventario.");
        if (stored->stockLocal < line.cantidad)
            return QStringLiteral("Stock insuficiente para ") + stored->nombre + QStringLiteral(". Disponible: ") +
                   QString::number(stored->stockLocal) + QStringLiteral(".");
    }
    return std::nullopt;
}

// The checks run in a fixed order (empty cart, payment, fiado name, fiado phone), each one ending
// the run with a toast before anything is stored.
QCoro::Task<void> SalesCheckout::processVenta()
{
    // A second call while one runs, such as F12 pressed twice, returns at once.
    if (m_isProcessing || !m_screen)
        co_return;
    SalesModel& model = m_screen->model();
    if (model.cart().empty()) {
        m_screen->showToast(QStringLiteral("El carrito está vacío."), SalesColors::toastColor(ToastKind::Warning));
        co_return;
    }
    if (!model.pagoSuficiente()) {
        toastError(QStringLiteral("El monto pagado no cubre el total de la venta."));
        co_return;
    }
    if (model.metodoPago() == SalesModel::kFiado) {
        const QString name = model.buyerName().trimmed();
        // A fiado needs a real debtor: an empty name or the default buyer name is refused.
        if (name.isEmpty() || name == SalesModel::kDefaultBuyerName) {
            toastError(QStringLiteral("Ingrese el nombre del cliente para el fiado."));
            co_return;
        }
        if (model.buyerPhone().trimmed().isEmpty()) {
            toastError(QStringLiteral("Ingrese el teléfono del deudor para el fiado."));
            co_return;
        }
    }

    // From here on the checkout works from this copy only.
    const CheckoutSnapshot snapshot = CheckoutSnapshot::of(model);
    // The checkout can be deleted with its screen while a co_await waits; self is checked after
    // each await before any member is touched.
    const QPointer<SalesCheckout> self(this);
    setProcessing(true);
    // Clears the processing flag on every way out, including early co_returns and exceptions, and
    // only if the checkout still exists.
    const auto clearProcessing = qScopeGuard([self] {
        if (self)
            self->setProcessing(false);
    });

    // The stock check reads the store and may throw; that failure is logged and shown with the
    // save error prefix.
    try {
        if (const std::optional<QString> problem = validateCartStock(snapshot.cart)) {
            toastError(*problem);
            co_return;
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al verificar el stock: ") + QString::fromUtf8(e.what()));
        toastError(kSaveError + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!m_screen)
        co_return;

    const bool confirmed = co_await confirm(snapshot);
    // Cancelling, or the dialog or screen going away, ends the run with nothing stored.
    if (!self || !m_screen || !confirmed)
        co_return;

    try {
        const QString id = newUuid();
        // The invoice number is taken before the store write, so a failure from here on leaves the
        // counter advanced.
        const qint64 nroFactura = takeInvoiceNumber();
        Venta venta = buildVenta(snapshot, id, nroFactura);
        const std::optional<Cliente> cliente = newClienteFor(venta);
        const QuantityMap quantities = SalesCheckout::quantities(snapshot.cart);
        // Stock, sale and any new client are written in one transaction; a refusal throws into the
        // catch below.
        DatabaseService::instance().processVenta(cliente, quantities, venta);
        logLine(QStringLiteral("Venta registrada: factura ") + PdfInvoiceService::padInvoiceNumber(nroFactura) +
                QStringLiteral(", id ") + venta.id);

        co_await SyncService::instance().updatePendingCount();
        if (SyncService::instance().isOnline().value()) {
            // The push is not awaited; its task is dropped here and the sale is already stored
            // either way.
            [[maybe_unused]] auto push = SyncService::instance().syncPendingVentas();
        }
        if (!self || !m_screen)
            co_return;

        // The success dialog gets the snapshot's lines and the record's resolved buyer name and
        // RIF, defaults included, before the page is reset.
        showVentaSuccessDialog(venta, snapshot.cart, nroFactura, *venta.buyerName, *venta.buyerRif);
        resetAfterSale(snapshot.cart);
    } catch (const std::exception& e) {
        logLine(kSaveError + QString::fromUtf8(e.what()));
        // A failure is always logged, but the toast needs the checkout, and so its screen, to
        // still exist.
        if (self)
            toastError(kSaveError + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> SalesCheckout::confirm(const CheckoutSnapshot& snapshot)
{
    // The total in both currencies, e.g. 10 USD at rate 40 shows formatUsd(10) and formatBs(400).
    const QString total = formatUsd(snapshot.totalUsd) + QStringLiteral(" / ") + formatBs(snapshot.totalUsd * snapshot.tasa);
    QPointer<QDialog> dialog = makeDialog(m_screen, QStringLiteral("confirmarVentaDialog"), QStringLiteral("Confirmar Venta"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 20, 24, 18);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(iconLabel(Icons::help, 26, AppTheme::primary));
    head->addWidget(textLabel(QStringLiteral("Confirmar Venta"), AppTheme::titleLarge(), AppTheme::textTitle), 1);
    col->addLayout(head);
    col->addWidget(textLabel(QStringLiteral("¿De verdad deseas registrar y procesar esta venta?"), AppTheme::bodyLarge(),
                             AppTheme::textBody));
    QFrame* totalBox = box(QStringLiteral("confirmTotalBox"), AppTheme::selectedItemBackground, AppTheme::primary);
    auto* totalCol = new QVBoxLayout(totalBox);
    totalCol->setContentsMargins(14, 10, 14, 10);
    totalCol->addWidget(textLabel(QStringLiteral("Total a pagar:"), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold),
                                  AppTheme::textBodySecondary));
    totalCol->addWidget(textLabel(total, AppTheme::font(AppTheme::titleLargeSize, QFont::Bold), AppTheme::primary,
                                  QStringLiteral("confirmTotal")));
    col->addWidget(totalBox);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* no = outlinedButton(QStringLiteral("No, cancelar"), QStringLiteral("confirmNo"));
    QPushButton* yes = filledButton(QStringLiteral("Sí, registrar"), QStringLiteral("confirmYes"), AppTheme::primary);
    no->setAutoDefault(false);
    yes->setDefault(true);
    actions->addWidget(no);
    actions->addWidget(yes);
    col->addLayout(actions);
    connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);

    // open() does not block; the waiter resumes this coroutine when the dialog finishes or is
    // destroyed, and -1 from destruction counts as not accepted.
    DialogWaiter waiter(dialog);
    dialog->open();
    // Focus on the default "Sí" button, so Enter confirms.
    yes->setFocus(Qt::OtherFocusReason);
    const int result = co_await qCoro(&waiter, &DialogWaiter::done);
    // The dialog may already be gone when the wait ends, so it is deleted only if the QPointer
    // still holds it.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

// ---------------------------------------------------------------------- result

void SalesCheckout::showVentaSuccessDialog(const Venta& venta, const std::vector<CartItem>& lines, qint64 nroFactura,
                                           const QString& buyerName, const QString& buyerRif)
{
    // Shown without waiting: the checkout continues to the reset, and the dialog deletes itself
    // once finished.
    QDialog* dialog = makeDialog(m_screen, QStringLiteral("ventaExitosaDialog"), QStringLiteral("¡Venta Procesada!"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(8);

    col->addWidget(iconLabel(Icons::checkCircle, 56, SalesColors::green), 0, Qt::AlignHCenter);
    QLabel* title = textLabel(QStringLiteral("¡Venta Procesada!"), AppTheme::headlineMedium(), AppTheme::textTitle,
                              QStringLiteral("ventaTitle"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    QLabel* factura = textLabel(QStringLiteral("FACTURA: ") + PdfInvoiceService::padInvoiceNumber(nroFactura),
                                AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), AppTheme::primary,
                                QStringLiteral("ventaFactura"));
    factura->setAlignment(Qt::AlignCenter);
    col->addWidget(factura);
    // Only the first eight characters of the id, uppercased, are shown.
    QLabel* id = textLabel(QStringLiteral("ID: ") + venta.id.left(8).toUpper(), AppTheme::font(AppTheme::bodySmallSize),
                           AppTheme::textHint, QStringLiteral("ventaId"));
    id->setAlignment(Qt::AlignCenter);
    col->addWidget(id);
    col->addSpacing(6);

    const QFont caption = AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold);
    col->addWidget(textLabel(QStringLiteral("Total Cobrado:"), caption, AppTheme::textBodySecondary));
    col->addWidget(textLabel(formatUsd(venta.totalDolar) + QStringLiteral(" USD"), AppTheme::font(AppTheme::titleLargeSize, QFont::Bold),
                             AppTheme::textTitle, QStringLiteral("ventaTotalUsd")));
    col->addWidget(textLabel(formatBs(venta.totalDolar * venta.tasaBcvUsada), AppTheme::bodyMedium(), AppTheme::textBodySecondary,
                             QStringLiteral("ventaTotalBs")));

    col->addWidget(textLabel(QStringLiteral("Pagado con:"), caption, AppTheme::textBodySecondary));
    // Payment lines appear only for positive amounts, so a fiado sale shows none.
    if (venta.pagoEfectivoDolar > 0.0)
        col->addWidget(textLabel(QStringLiteral("Efectivo: $") + formatMoney(venta.pagoEfectivoDolar) + QStringLiteral(" USD"),
                                 AppTheme::bodyMedium(), AppTheme::textBody, QStringLiteral("ventaEfectivo")));
    if (venta.pagoMobileBs > 0.0)
        col->addWidget(textLabel(QStringLiteral("Pago Móvil: Bs. ") + formatMoney(venta.pagoMobileBs), AppTheme::bodyMedium(),
                                 AppTheme::textBody, QStringLiteral("ventaPagoMovil")));

    QFrame* change = box(QStringLiteral("ventaVueltoBox"), SalesColors::greenTint, SalesColors::greenBorder);
    auto* changeCol = new QVBoxLayout(change);
    changeCol->setContentsMargins(14, 10, 14, 10);
    changeCol->addWidget(textLabel(QStringLiteral("Vuelto a Entregar:"), caption, AppTheme::textBodySecondary));
    changeCol->addWidget(textLabel(formatBs(venta.vueltoBs), AppTheme::font(AppTheme::titleLargeSize, QFont::Bold), SalesColors::green,
                                   QStringLiteral("ventaVuelto")));
    // The change converted back to dollars, 120 Bs at rate 40 giving $3.00; it shows only above
    // 0.005, so a remainder that would print as $0.00 is hidden.
    const double ref = venta.vueltoBs / venta.tasaBcvUsada;
    if (ref > 0.005)
        changeCol->addWidget(textLabel(QStringLiteral("Ref: $") + formatMoney(ref) + QStringLiteral(" USD"), AppTheme::bodyMedium(),
                                       SalesColors::green, QStringLiteral("ventaVueltoRef")));
    col->addSpacing(4);
    col->addWidget(change);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    QPushButton* imprimir = outlinedButton(QStringLiteral("Imprimir"), QStringLiteral("ventaImprimir"));
    imprimir->setAutoDefault(false);
    QPushButton* nueva = filledButton(QStringLiteral("Nueva Venta  ↵"), QStringLiteral("ventaNueva"), AppTheme::primary);
    nueva->setDefault(true);
    actions->addWidget(imprimir, 1);
    actions->addWidget(nueva, 1);
    col->addSpacing(6);
    col->addLayout(actions);

    connect(nueva, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(imprimir, &QPushButton::clicked, dialog,
            [dialog, venta, lines, nroFactura, buyerName, buyerRif] {
                dialog->accept();
                [[maybe_unused]] auto print = imprimirYGenerarPdf(venta, lines, nroFactura, buyerName, buyerRif);
            });
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
    nueva->setFocus(Qt::OtherFocusReason);
}

// Takes its arguments by value so they live in the coroutine frame for as long as the print runs.
QCoro::Task<void> SalesCheckout::imprimirYGenerarPdf(Venta venta, std::vector<CartItem> lines, qint64 nroFactura, QString buyerName,
                                                     QString buyerRif)
{
    std::vector<PdfItem> items;
    items.reserve(lines.size());
    for (const CartItem& line : lines)
        items.emplace_back(line.producto.nombre, line.cantidad, line.producto.precioDolar, line.subtotal());
    // The invoice number is narrowed to int for the print service.
    co_await PdfInvoiceService::imprimirYGenerarPdf(std::move(venta), std::move(items), int(nroFactura), std::move(buyerName),
                                                    std::move(buyerRif));
}

void SalesCheckout::resetAfterSale(const std::vector<CartItem>& sold)
{
    // Lowers the page's own product list by the sold quantities, so the list shows the new stock
    // without a reload from the store.
    SalesModel& model = m_screen->model();
    std::vector<Producto> products = model.allProducts();
    for (const CartItem& line : sold) {
        auto it = std::find_if(products.begin(), products.end(), [&](const Producto& p) { return p.id == line.producto.id; });
        if (it != products.end())
            it->stockLocal = std::clamp<qint64>(it->stockLocal - line.cantidad, kMinStock, kMaxStock);
    }
    {
        // One redraw for the whole reset.
        const QSignalBlocker blocker(&model);
        model.cancelSale();
        model.selectCurrency(SalesModel::kUsd);
        model.setEfectivoText(QStringLiteral("0.00"));
        model.setPagoMovilText(QStringLiteral("0.00"));
        // Removes the extra pago móvil lines one at a time from the front until none remain.
        while (!model.extraPagoMovilTexts().isEmpty())
            model.removeExtraLine(0);
        model.setBuyerName(SalesModel::kDefaultBuyerName);
        model.setBuyerPhone(QString());
        model.setBuyerRif(SalesModel::kDefaultBuyerRif);
        model.setNotaText(QString());
        model.setShowNota(false);
        // The products with lowered stock go in last, after the sale and payment fields are
        // cleared.
        model.setProducts(std::move(products));
    }
    Q_EMIT model.resultsChanged();
    Q_EMIT model.changed();
}

#include "sales_checkout.moc"
