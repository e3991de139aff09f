/*
 * Widget-free helpers for the clients screen: searching clients, normalising and applying the edit
 * form, reading a sale's item list from JSON, and building the texts and reprint data for a past
 * sale. The invoice dialog's rows and reprintOf both go through readItems, so both show the same
 * fallbacks for bad entries.
 */
#include "screens/clients/clients_model.h"

#include "core/format.h"
#include "core/money.h"
#include "screens/directory/directory_rules.h"

#include <nlohmann/json.hpp>
#include <cmath>
#include <limits>

namespace Clients {

// Returns indexes into clients, in order, not copies. An empty query keeps every index, so three
// clients give {0, 1, 2}.
std::vector<size_t> filter(const std::vector<Cliente>& clients, const QString& query)
{
    std::vector<size_t> out;
    out.reserve(clients.size());
    for (size_t i = 0; i < clients.size(); ++i)
        if (query.isEmpty() || Directory::matches(clients[i].nombre, query) || Directory::matches(clients[i].cedulaRif, query))
            out.push_back(i);
    return out;
}

ClientForm readForm(const QString& nombre, const QString& cedulaRif, const QString& telefono, const QString& direccion)
{
    // Only the RIF is uppercased: " v-123 " becomes "V-123", while the name keeps its case.
    return ClientForm{nombre.trimmed(), cedulaRif.trimmed().toUpper(), telefono.trimmed(), direccion.trimmed()};
}

namespace {

// Leaves cedulaRif untouched; each caller sets it itself.
void takeForm(Cliente& c, const ClientForm& form)
{
    c.nombre = form.nombre;
    c.telefono = Directory::present(form.telefono);
    c.direccion = Directory::present(form.direccion);
}

// Turns a JSON quantity into an int. Integers are clamped to the int range, and floats are rounded
// half away from zero (2.5 gives 3). Non-finite, non-numeric or null values give 1, while zero and
// negative values pass through.
int wholeQuantity(const nlohmann::json& value)
{
    if (value.is_number_integer() || value.is_number_unsigned()) {
        if (value.is_number_unsigned())
            return int(std::min<std::uint64_t>(value.get<std::uint64_t>(), std::uint64_t(std::numeric_limits<int>::max())));
        const std::int64_t n = value.get<std::int64_t>();
        return int(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    if (value.is_number_float()) {
        const double d = std::round(value.get<double>());
        if (!std::isfinite(d))
            return 1;
        return int(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    }
    return 1;
}

}  // namespace

Cliente newClient(const ClientForm& form, const QString& id, const Timestamp& now)
{
    Cliente c = Directory::newRecord<Cliente>(id, now);
    c.cedulaRif = form.cedulaRif;
    takeForm(c, form);
    return c;
}

Cliente editedClient(const Cliente& original, const ClientForm& form)
{
    Cliente c = Directory::withIdentityOf(original);
    // Editing keeps the original RIF whatever the form holds, so a client's RIF stays as it was
    // when the client was created.
    c.cedulaRif = original.cedulaRif;
    takeForm(c, form);
    return c;
}

std::vector<InvoiceItem> readItems(const std::optional<QString>& itemsJson)
{
    std::vector<InvoiceItem> items;
    if (!itemsJson || itemsJson->isEmpty())
        return items;
    const QByteArray utf8 = itemsJson->toUtf8();
    // Parsed with exceptions off: bad JSON yields a discarded value, which is not an array, so the
    // function returns an empty list instead of throwing.
    const nlohmann::json list = nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (!list.is_array())
        return items;
    for (const nlohmann::json& entry : list) {
        // Non-object entries are skipped. A missing or non-string name becomes "Producto", a
        // missing quantity becomes 1, and a missing or non-numeric price becomes 0.0.
        if (!entry.is_object())
            continue;
        InvoiceItem item;
        const auto nombre = entry.find("nombre");
        item.nombre = nombre != entry.end() && nombre->is_string() ? QString::fromStdString(nombre->get<std::string>())
                                                                  : QStringLiteral("Producto");
        const auto cantidad = entry.find("cantidad");
        item.cantidad = cantidad != entry.end() ? wholeQuantity(*cantidad) : 1;
        const auto precio = entry.find("precioDolar");
        item.precioDolar = precio != entry.end() && precio->is_number() ? precio->get<double>() : 0.0;
        items.push_back(std::move(item));
    }
    return items;
}

QString invoiceNumber(const Venta& venta)
{
    return venta.nroFactura ? Format::invoiceNumber(*venta.nroFactura) : QStringLiteral("S/N");
}

QString paymentMethod(const Venta& venta)
{
    // Any positive amount counts. Both positive is mixed and cash alone is Efectivo USD;
    // everything else, including both at zero, falls to Pago Móvil / Banco.
    if (venta.pagoEfectivoDolar > 0 && venta.pagoMobileBs > 0)
        return QStringLiteral("Mixto (Efectivo/Pago Móvil)");
    if (venta.pagoEfectivoDolar > 0)
        return QStringLiteral("Efectivo USD");
    return QStringLiteral("Pago Móvil / Banco");
}

HistoryEntry historyEntry(const Venta& venta)
{
    HistoryEntry e;
    e.title = QStringLiteral("Factura N° ") + invoiceNumber(venta);
    e.synced = venta.sincronizado;
    e.fecha = QStringLiteral("Fecha: ") + Format::date(venta.fechaVenta);
    // Each method adds its word, with one space between them: cash only gives "Pago: Efectivo "
    // with a trailing space, and both give "Pago: Efectivo Pago Móvil".
    e.pago = QStringLiteral("Pago: ") + (venta.pagoEfectivoDolar > 0 ? QStringLiteral("Efectivo") : QString()) + QLatin1Char(' ') +
             (venta.pagoMobileBs > 0 ? QStringLiteral("Pago Móvil") : QString());
    e.bs = QStringLiteral("Bs. ") + formatMoney(venta.totalDolar * venta.tasaBcvUsada);
    e.usd = QStringLiteral("$") + formatMoney(venta.totalDolar) + QStringLiteral(" USD");
    return e;
}

Reprint reprintOf(const Venta& venta)
{
    Reprint r;
    for (const InvoiceItem& item : readItems(venta.itemsJson))
        r.items.emplace_back(item.nombre, item.cantidad, item.precioDolar, item.subtotalDolar());
    if (venta.nroFactura)
        r.nroFactura = int(std::clamp<qint64>(*venta.nroFactura, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Absent buyer fields get the final-consumer defaults.
    r.buyerName = venta.buyerName.value_or(QStringLiteral("CONSUMIDOR FINAL"));
    r.buyerRif = venta.buyerRif.value_or(QStringLiteral("Venta Sin Identificación"));
    return r;
}

}  // namespace Clients
