/*
 * Runs a sale's checkout for the sales screen. Checks on the live model come first; then the
 * values are copied into a snapshot, and every later step works from that copy. Stock is then
 * checked against the stored products, and the caller's confirmation is awaited. After that a
 * Venta and an optional new Cliente are built and stored with merged per-product quantities
 * through SalesScreenServices, before the pending count is refreshed and a push is requested.
 * m_processing blocks a second run, and each change to it is reported to the listener. Exceptions
 * become Refused or Failed outcomes carrying a message.
 */
#include "screens/sales/checkout_flow.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/log.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "screens/sales/sales_screen_services.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

namespace {

// Prefix shared by the stock-check failure and the save failure messages.
const QString kSaveError = QStringLiteral("Error al guardar la venta: ");

// Refusals show an error toast by default; only the empty cart passes Warning.
CheckoutOutcome refusal(const QString& message, ToastKind toast = ToastKind::Error)
{
    CheckoutOutcome o;
    o.kind = CheckoutOutcome::Kind::Refused;
    o.message = message;
    o.toast = toast;
    return o;
}

CheckoutOutcome ofKind(CheckoutOutcome::Kind kind)
{
    CheckoutOutcome o;
    o.kind = kind;
    return o;
}

}  // namespace

// Copies every value the checkout later reads, so edits to the model while the confirmation is
// pending do not change what is saved.
CheckoutSnapshot CheckoutSnapshot::of(const SalesModel& model)
{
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

CheckoutFlow::CheckoutFlow(SalesScreenServices& services) : m_services(services) {}

CheckoutFlow::~CheckoutFlow() = default;

void CheckoutFlow::setProcessing(bool processing)
{
    m_processing = processing;
    if (m_listener)
        m_listener(processing);
}

// ordered_json keeps each item's keys in insertion order. A non-finite price throws; since this is
// reached from buildVenta inside run's second try block, that throw ends the sale as Failed.
QString CheckoutFlow::itemsJson(const std::vector<CartItem>& cart)
{
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const CartItem& line : cart) {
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

// Merges cart lines by product id, summing the quantities and keeping the order in which ids first
// appear. Lines A×2, B×1, A×3 give [(A,5), (B,1)].
QuantityMap CheckoutFlow::quantities(const std::vector<CartItem>& cart)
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

// For a fiado sale, both payments and the change are left at their Venta defaults. Otherwise the
// change in bolívares is the dollar excess times the rate, floored at 0. Example: a total of 10
// with $12 paid at a rate of 40 gives (12 − 10) × 40 = 80. A blank buyer name or RIF is stored as
// the model's default, and the phone is kept only for fiado.
Venta CheckoutFlow::buildVenta(const CheckoutSnapshot& s, const QString& id, qint64 nroFactura)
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
        const double vuelto = (s.pagoEfectivoDolar + s.pagoMobileBs / s.tasa - s.totalUsd) * s.tasa;
        v.vueltoBs = vuelto > 0.0 ? vuelto : 0.0;
    }
    v.tasaBcvUsada = s.tasa;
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

// Returns a new Cliente only for a RIF other than the default one that the services do not already
// know.
std::optional<Cliente> CheckoutFlow::newClienteFor(const Venta& venta) const
{
    const QString rif = venta.buyerRif.value_or(SalesModel::kDefaultBuyerRif);
    if (rif == SalesModel::kDefaultBuyerRif || m_services.clienteExists(rif))
        return std::nullopt;
    Cliente c;
    c.id = newUuid();
    c.cedulaRif = rif;
    c.nombre = venta.buyerName.value_or(SalesModel::kDefaultBuyerName);
    c.fechaRegistro = Timestamp::now();
    return c;
}

// The checks run in this order, and the first failure is returned: an empty cart, then
// insufficient payment, then, for fiado only, a real buyer name and a phone.
std::optional<CheckoutOutcome> CheckoutFlow::precheck(const SalesModel& model)
{
    if (model.cart().empty())
        return refusal(QStringLiteral("El carrito está vacío."), ToastKind::Warning);
    if (!model.pagoSuficiente())
        return refusal(QStringLiteral("El monto pagado no cubre el total de la venta."));
    if (model.metodoPago() == SalesModel::kFiado) {
        const QString name = model.buyerName().trimmed();
        if (name.isEmpty() || name == SalesModel::kDefaultBuyerName)
            return refusal(QStringLiteral("Ingrese el nombre del cliente para el fiado."));
        if (model.buyerPhone().trimmed().isEmpty())
            return refusal(QStringLiteral("Ingrese el teléfono del deudor para el fiado."));
    }
    return std::nullopt;
}

// Each cart line is compared against the stored product's stockLocal. A product missing from
// storage or short of stock yields the message shown to the user.
std::optional<QString> CheckoutFlow::validateCartStock(const std::vector<CartItem>& cart) const
{
    for (const CartItem& line : cart) {
        const std::optional<Producto> stored = m_services.productoByUuid(line.producto.id);
        if (!stored)
            return QStringLiteral("El producto ") + line.producto.nombre + QStringLiteral(" ya no existe en inventario.");
        if (stored->stockLocal < line.cantidad)
            return QStringLiteral("Stock insuficiente para ") + stored->nombre + QStringLiteral(". Disponible: ") +
                   QString::number(stored->stockLocal) + QStringLiteral(".");
    }
    return std::nullopt;
}

QCoro::Task<CheckoutOutcome> CheckoutFlow::run(const SalesModel& model, Confirm confirm)
{
    // A run that has not finished yet makes the next call return Busy without touching anything.
    if (m_processing)
        co_return ofKind(CheckoutOutcome::Kind::Busy);
    if (std::optional<CheckoutOutcome> refused = precheck(model))
        co_return *refused;

    // From here on the checkout works from this copy only.
    const CheckoutSnapshot snapshot = CheckoutSnapshot::of(model);
    // The services outlive the page; the flow itself may not outlive an await.
    SalesScreenServices& services = m_services;
    // Expires when the flow is destroyed. It is checked after the await because `this` may no
    // longer be valid by then.
    const std::weak_ptr<int> alive = m_alive;
    setProcessing(true);
    // From here every co_return clears processing, but only while the flow still exists.
    struct Done {
        CheckoutFlow* flow;
        std::weak_ptr<int> alive;
        ~Done()
        {
            if (!alive.expired())
                flow->setProcessing(false);
        }
    } done{this, alive};

    try {
        if (const std::optional<QString> problem = validateCartStock(snapshot.cart))
            co_return refusal(*problem);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al verificar el stock: ") + QString::fromUtf8(e.what()));
        co_return refusal(kSaveError + shownError(e));
    }

    // The confirmation sees the snapshot. Losing the flow during the wait counts as a
    // cancellation, just like a refusal.
    const bool confirmed = co_await confirm(snapshot);
    if (alive.expired() || !confirmed)
        co_return ofKind(CheckoutOutcome::Kind::Cancelled);

    // Nothing awaits between the alive check and updatePendingCount, so the member calls here
    // still run on a live flow. After that await, only locals and the services reference are used.
    try {
        const QString id = newUuid();
        const qint64 nroFactura = services.takeInvoiceNumber();
        Venta venta = buildVenta(snapshot, id, nroFactura);
        const std::optional<Cliente> cliente = newClienteFor(venta);
        services.storeVenta(cliente, quantities(snapshot.cart), venta);
        logLine(QStringLiteral("Venta registrada: factura ") + Format::invoiceNumber(nroFactura) + QStringLiteral(", id ") + venta.id);

        // The pending count is refreshed before the push is requested.
        co_await services.updatePendingCount();
        services.pushVentasIfOnline();

        CheckoutOutcome sold = ofKind(CheckoutOutcome::Kind::Sold);
        sold.venta = std::move(venta);
        sold.lines = snapshot.cart;
        sold.nroFactura = nroFactura;
        co_return sold;
    } catch (const std::exception& e) {
        logLine(kSaveError + QString::fromUtf8(e.what()));
        CheckoutOutcome failed = ofKind(CheckoutOutcome::Kind::Failed);
        failed.message = kSaveError + shownError(e);
        co_return failed;
    }
}
