/*
 * Turns the loaded credit sales into one profile per client, with debt and recovery totals. It
 * also holds the page's other widget-free rules: filtering, formatting dates and items, and
 * checking a typed payment and spreading it over sales. buildProfiles groups sales with
 * groupingKey and sums stillOwed for the pending ones. filterProfiles returns indexes into that
 * profile vector. checkAbono gates an amount before distributeAbono spends it oldest sale first,
 * calling settle on each sale it clears.
 */
#include "screens/fiados/fiados_model.h"

#include "core/money.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace Fiados {

namespace {

// NaN or infinite fields count as 0, so one bad value cannot turn a whole sum or comparison into
// NaN.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

double paidSoFar(const Venta& venta)
{
    double paid = finiteOr0(venta.pagoEfectivoDolar);
    const double rate = venta.tasaBcvUsada;
    // The rate is a divisor, so a rate that is 0, negative or not finite skips the bolivar part.
    // For example, 3650 Bs at 36.5 adds 100 USD.
    if (std::isfinite(rate) && rate > 0)
        paid += finiteOr0(venta.pagoMobileBs / rate);
    return paid;
}

// Example: total 50, cash 20, and 365 Bs at 36.5 give 30 paid and 20 owed. An overpaid sale owes
// 0, not a negative amount.
double stillOwed(const Venta& venta) { return std::max(0.0, finiteOr0(venta.totalDolar) - paidSoFar(venta)); }

QString groupingKey(const Venta& venta)
{
    if (venta.buyerPhone) {
        const QString phone = venta.buyerPhone->trimmed();
        if (!phone.isEmpty())
            return phone;
    }
    // Sales without a usable phone group by trimmed name. A phone of only spaces falls back to the
    // name, and sales with no name share one "Sin Nombre" group.
    return QStringLiteral("name_") + (venta.buyerName ? venta.buyerName->trimmed() : QStringLiteral("Sin Nombre"));
}

FiadosSummary buildProfiles(const std::vector<Venta>& fiados)
{
    FiadosSummary out;
    std::unordered_map<QString, size_t> byKey;
    byKey.reserve(fiados.size());
    std::vector<ExactSum> deuda;
    std::vector<ExactSum> saldado;
    ExactSum totalDeuda;
    ExactSum totalRecuperado;
    for (const Venta& v : fiados) {
        const QString key = groupingKey(v);
        // The value stored for a new key is the index the profile is about to take. deuda and
        // saldado grow alongside profiles, so the same index reaches all three.
        auto [it, added] = byKey.try_emplace(key, out.profiles.size());
        if (added) {
            ClientDebtProfile p;
            p.nombre = v.buyerName ? *v.buyerName : QStringLiteral("Consumidor");
            p.telefono = key.startsWith(QLatin1String("name_")) ? QStringLiteral("Sin teléfono") : key;
            out.profiles.push_back(std::move(p));
            deuda.emplace_back();
            saldado.emplace_back();
        }
        const size_t at = it->second;
        // Settled sales add their full total to the recovered money. Pending ones add only what
        // they still owe, and each is copied into the profile.
        if (v.fiadoSaldado) {
            saldado[at] += finiteOr0(v.totalDolar);
            totalRecuperado += finiteOr0(v.totalDolar);
        } else {
            deuda[at] += stillOwed(v);
            totalDeuda += stillOwed(v);
            out.profiles[at].ventasPendientes.push_back(v);
        }
    }
    for (size_t i = 0; i < out.profiles.size(); ++i) {
        ClientDebtProfile& p = out.profiles[i];
        p.deudaUsd = deuda[i].value();
        p.saldadoUsd = saldado[i].value();
        // Counted after summing, so a client whose pending sales leave half a cent or less is not
        // a debtor.
        if (p.isDebtor())
            ++out.clientesDeudores;
    }
    out.totalDeudaUsd = totalDeuda.value();
    out.totalRecuperadoUsd = totalRecuperado.value();
    // The stable sort keeps first-met order among equal debts, for example among clients whose
    // debt is 0.
    std::stable_sort(out.profiles.begin(), out.profiles.end(),
                     [](const ClientDebtProfile& a, const ClientDebtProfile& b) { return a.deudaUsd > b.deudaUsd; });
    return out;
}

QString statusFilterValue(StatusFilter filter)
{
    switch (filter) {
    case StatusFilter::Active:
        return QStringLiteral("active");
    case StatusFilter::Settled:
        return QStringLiteral("settled");
    case StatusFilter::All:
        break;
    }
    return QStringLiteral("all");
}

std::vector<size_t> filterProfiles(const std::vector<ClientDebtProfile>& profiles, const QString& searchText, StatusFilter filter)
{
    // Only the name is lowered; the phone is searched as stored, with the lowered and trimmed
    // query.
    const QString query = searchText.toLower().trimmed();
    std::vector<size_t> out;
    out.reserve(profiles.size());
    for (size_t i = 0; i < profiles.size(); ++i) {
        const ClientDebtProfile& p = profiles[i];
        if (!query.isEmpty() && !p.nombre.toLower().contains(query) && !p.telefono.contains(query))
            continue;
        if (filter == StatusFilter::Active && !p.isDebtor())
            continue;
        // A client with no debt and no settled total passes neither Active nor Settled, only All.
        // An example is a client whose only pending sales owe half a cent or less.
        if (filter == StatusFilter::Settled && (p.isDebtor() || !(p.saldadoUsd > 0)))
            continue;
        out.push_back(i);
    }
    return out;
}

QString formatFecha(const Timestamp& t)
{
    const QDateTime dt = t.toLocalDateTime();
    const QDate d = dt.date();
    const int hour = dt.time().hour();
    // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM. The hour is not zero-padded.
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1/%2/%3 %4:%5 %6")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year())
        .arg(h12)
        .arg(dt.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

std::vector<ItemLine> itemLines(const std::optional<QString>& itemsJson)
{
    std::vector<ItemLine> out;
    if (!itemsJson || itemsJson->isEmpty())
        return out;
    // Parsing without exceptions gives a discarded value on malformed text. That value fails the
    // array check below and yields no lines.
    const nlohmann::json items = nlohmann::json::parse(itemsJson->toStdString(), nullptr, false);
    if (!items.is_array())
        return out;
    for (const nlohmann::json& item : items) {
        if (!item.is_object())
            continue;
        ItemLine line;
        const auto nombre = item.find("nombre");
        if (nombre != item.end() && nombre->is_string())
            line.nombre = QString::fromStdString(nombre->get<std::string>());
        const auto cantidad = item.find("cantidad");
        const auto precio = item.find("precioDolar");
        const bool hasCantidad = cantidad != item.end() && cantidad->is_number();
        // dump keeps the JSON spelling, so 2 reads "2" and 1.5 reads "1.5". Without a numeric
        // quantity, the subtotal stays 0.
        line.cantidad = hasCantidad ? QString::fromStdString(cantidad->dump()) : QStringLiteral("0");
        if (hasCantidad && precio != item.end() && precio->is_number())
            line.subtotal = finiteOr0(precio->get<double>() * cantidad->get<double>());
        out.push_back(std::move(line));
    }
    return out;
}

QString invoiceLabel(const Venta& venta, size_t position)
{
    return QStringLiteral("Factura: #") + QString::number(venta.nroFactura ? *venta.nroFactura : qint64(position));
}

AbonoCheck checkAbono(const QString& text, double owedUsd)
{
    AbonoCheck check;
    const std::optional<double> amount = parseDecimal(text.trimmed());
    if (!amount || !(*amount > 0))
        return check;
    check.amount = *amount;
    // There is half a cent of slack: when 10 is owed, 10.004 is Ok and 10.006 is ExceedsDebt.
    check.outcome = *amount > owedUsd + kHalfCent ? AbonoCheck::Outcome::ExceedsDebt : AbonoCheck::Outcome::Ok;
    return check;
}

void settle(Venta& venta, const Timestamp& now)
{
    venta.fiadoSaldado = true;
    venta.fechaSaldo = now;
    venta.sincronizado = false;
}

AbonoPlan distributeAbono(std::vector<Venta> pending, double amount, const Timestamp& now)
{
    std::stable_sort(pending.begin(), pending.end(), [](const Venta& a, const Venta& b) { return a.fechaVenta < b.fechaVenta; });
    AbonoPlan plan;
    double remainder = std::isfinite(amount) ? amount : 0.0;
    for (Venta& v : pending) {
        // Once the payment is spent the loop stops, so later sales are left out of changed
        // entirely.
        if (!(remainder > 0))
            break;
        const double owed = stillOwed(v);
        const double taken = std::min(remainder, owed);
        v.pagoEfectivoDolar = finiteOr0(v.pagoEfectivoDolar) + taken;
        remainder -= taken;
        // Example: with sales owing 30 and 20 and a payment of 40, the first takes 30 and is
        // settled. The second takes 10 and still owes 10. A sale already owing 0 takes nothing,
        // yet is settled and listed.
        if (owed - taken <= kHalfCent)
            settle(v, now);
        v.sincronizado = false;
        plan.changed.push_back(std::move(v));
    }
    plan.leftOver = std::max(0.0, remainder);
    return plan;
}

}  // namespace Fiados
