#pragma once

#include "models/cliente.h"
#include "models/venta.h"
#include "services/pdf_invoice_service.h"

#include <QString>
#include <optional>
#include <vector>

// The clients page's rules, without widgets.
namespace Clients {

// The positions, in list order, of the clients whose name or tax id contains the normalized
// query; an empty query keeps them all.
std::vector<size_t> filter(const std::vector<Cliente>& clients, const QString& query);

// The client dialog's fields as they are saved: trimmed, the tax id upper-cased.
struct ClientForm {
    QString nombre;
    QString cedulaRif;
    QString telefono;
    QString direccion;
    bool isComplete() const { return !nombre.isEmpty() && !cedulaRif.isEmpty(); }
};
ClientForm readForm(const QString& nombre, const QString& cedulaRif, const QString& telefono, const QString& direccion);
// A new client from a complete form.
Cliente newClient(const ClientForm& form, const QString& id, const Timestamp& now);
// The edited client: its identity, tax id and registration date stay; empty optional fields go.
Cliente editedClient(const Cliente& original, const ClientForm& form);

// One product line of a sale, read defensively from its items text.
struct InvoiceItem {
    QString nombre;
    int cantidad = 1;
    double precioDolar = 0.0;
    double subtotalDolar() const { return precioDolar * cantidad; }
};
// A text that is not a JSON list gives no items; an entry that is not an object is skipped; a
// name that is not text reads "Producto", a quantity that is not a number 1, a price that is not
// a number 0. A fractional quantity rounds to the nearest whole number.
std::vector<InvoiceItem> readItems(const std::optional<QString>& itemsJson);

// "00000042", or "S/N" for a sale without number.
QString invoiceNumber(const Venta& venta);
// "Mixto (Efectivo/Pago Móvil)", "Efectivo USD" or "Pago Móvil / Banco".
QString paymentMethod(const Venta& venta);

// The texts of one entry of the purchase history.
struct HistoryEntry {
    QString title;   // "Factura N° ..."
    bool synced = false;
    QString fecha;   // "Fecha: 7/3/2025"
    QString pago;    // "Pago: Efectivo Pago Móvil"
    QString bs;      // "Bs. " + total at the sale's rate
    QString usd;     // "$12.00 USD"
};
HistoryEntry historyEntry(const Venta& venta);

// What the reprint hands the ticket.
struct Reprint {
    std::vector<PdfItem> items;
    int nroFactura = 1;
    QString buyerName;
    QString buyerRif;
};
Reprint reprintOf(const Venta& venta);

}  // namespace Clients
