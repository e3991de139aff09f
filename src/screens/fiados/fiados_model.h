#pragma once

#include "core/timestamp.h"
#include "models/venta.h"

#include <QString>
#include <optional>
#include <vector>

// The rules of the credit-sales page, without widgets.
namespace Fiados {

// Amounts at or below this are nothing (half a cent).
inline constexpr double kHalfCent = 0.005;

// Paid so far on one sale: the cash part plus the bolivar part at the sale's rate, the latter only
// when the rate is finite and above 0. Non-finite parts count as 0.
double paidSoFar(const Venta& venta);
// What one sale still owes: total minus paid so far, never below 0.
double stillOwed(const Venta& venta);

// The grouping key of a sale: its trimmed phone, else "name_" and its trimmed name ("Sin Nombre"
// when it has none).
QString groupingKey(const Venta& venta);

// One debtor, built at each load.
struct ClientDebtProfile {
    QString nombre;
    QString telefono;
    std::vector<Venta> ventasPendientes;  // not settled, in the order the sales came
    double deudaUsd = 0;                  // what the pending sales still owe
    double saldadoUsd = 0;                // totals of the settled sales
    bool isDebtor() const { return deudaUsd > kHalfCent; }
};

struct FiadosSummary {
    std::vector<ClientDebtProfile> profiles;  // largest debt first
    double totalDeudaUsd = 0;
    double totalRecuperadoUsd = 0;
    int clientesDeudores = 0;
};

// Groups the credit sales by key, in the order each key is first met, then sorts by debt.
FiadosSummary buildProfiles(const std::vector<Venta>& fiados);

enum class StatusFilter { All, Active, Settled };
QString statusFilterValue(StatusFilter filter);  // "all", "active", "settled"

// Indexes of the profiles that the search text and the status keep, in their order. The name is
// compared in lower case, the phone as it is.
std::vector<size_t> filterProfiles(const std::vector<ClientDebtProfile>& profiles, const QString& searchText, StatusFilter filter);

// dd/mm/yyyy h:mm AM|PM in local time.
QString formatFecha(const Timestamp& t);

// One line of a sale's items; a line without a number shows 0 there.
struct ItemLine {
    QString cantidad;  // as the JSON number reads: 2, 1.5
    QString nombre;
    double subtotal = 0;
};
// The lines of itemsJson; none when it is absent, empty, not JSON or not an array.
std::vector<ItemLine> itemLines(const std::optional<QString>& itemsJson);

// "Factura: #" text of a card: the invoice number, else the card's position from 0.
QString invoiceLabel(const Venta& venta, size_t position);

// The amount typed for a payment, checked against what the profile still owes.
struct AbonoCheck {
    enum class Outcome { Ok, Invalid, ExceedsDebt };
    Outcome outcome = Outcome::Invalid;
    double amount = 0;
};
AbonoCheck checkAbono(const QString& text, double owedUsd);

// A payment spread over the pending sales, oldest first. Each sale it reaches takes what it still
// owes (or the remainder) into pagoEfectivoDolar; a sale left owing half a cent or less is settled.
struct AbonoPlan {
    std::vector<Venta> changed;  // the sales to store, in the order handled
    double leftOver = 0;         // what no sale took
};
AbonoPlan distributeAbono(std::vector<Venta> pending, double amount, const Timestamp& now);

// A sale settled in full as it is: paid amounts unchanged.
void settle(Venta& venta, const Timestamp& now);

}  // namespace Fiados
