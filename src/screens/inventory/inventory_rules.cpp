/*
 * Pure rules behind the inventory page: stock status and its texts, the filter options, numeric
 * conversions, the figure cards' totals and texts, margins, the catalogue filter, pagination,
 * initials, stock adjustment and money strings. Non-finite prices and costs count as 0 wherever
 * finiteFigure or wholeNumber sees them, and only the first such value in the process is logged.
 * Integer totals and conversions stop at the qint64 limits instead of overflowing.
 */
#include "screens/inventory/inventory_rules.h"

#include "core/log.h"
#include "core/money.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// The static flag means only the first call writes to the log.
void noteNonFinite()
{
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    logLine(QStringLiteral("Inventario: un precio o costo no es un número finito; se cuenta como 0."));
}

}  // namespace

namespace Inventory {

// Zero is Agotado and anything above kLowStockLimit is Disponible. Everything else, negative stock
// included, is StockBajo.
StockStatus statusOf(qint64 stock)
{
    if (stock == 0)
        return StockStatus::Agotado;
    if (stock > kLowStockLimit)
        return StockStatus::Disponible;
    return StockStatus::StockBajo;
}

QString statusText(StockStatus status)
{
    switch (status) {
    case StockStatus::Disponible:
        return QStringLiteral("Disponible");
    case StockStatus::StockBajo:
        return QStringLiteral("Stock bajo");
    case StockStatus::Agotado:
        // Falling out of the switch means any value outside the three named ones also reads
        // "Agotado".
        break;
    }
    return QStringLiteral("Agotado");
}

QStringList statusOptions()
{
    return {kAllStatuses, statusText(StockStatus::Disponible), statusText(StockStatus::StockBajo), statusText(StockStatus::Agotado)};
}

QStringList categoryOptions(size_t productCount)
{
    if (productCount == 0)
        return {kAllCategories};
    return {kAllCategories, kNoCategory};
}

double finiteFigure(double value)
{
    if (std::isfinite(value))
        return value;
    noteNonFinite();
    return 0.0;
}

// std::round rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
qint64 wholeNumber(double value)
{
    if (!std::isfinite(value)) {
        noteNonFinite();
        return 0;
    }
    const double r = std::round(value);
    // 2^63 is exactly representable; anything at or past it stops at the end.
    if (r >= 9223372036854775808.0)
        return kMax;
    if (r <= -9223372036854775808.0)
        return kMin;
    return qint64(r);
}

// Overflow is only possible when b has the same sign as a, so b's sign picks the limit. For
// example, kMax + 1 gives kMax and kMin + (-1) gives kMin.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (!__builtin_add_overflow(a, b, &out))
        return out;
    return b > 0 ? kMax : kMin;
}

// Cost and sale are price times stock in double. A negative stock subtracts value and is counted
// in neither agotados nor alert, though it still lowers units.
Kpis kpis(const std::vector<Producto>& products)
{
    Kpis k;
    for (const Producto& p : products) {
        const double stock = double(p.stockLocal);
        k.cost += finiteFigure(p.precioCompra) * stock;
        k.sale += finiteFigure(p.precioDolar) * stock;
        if (p.stockLocal == 0)
            ++k.agotados;
        else if (p.stockLocal > 0 && p.stockLocal <= kLowStockLimit)
            ++k.alert;
        k.units = saturatingAdd(k.units, p.stockLocal);
    }
    return k;
}

// Every figure is rounded on its own. Cost 1234.4 and sale 2000.6 give "$1234 / $2001". The profit
// of 766.2 shows as "$766", and at a rate of 40 as "Bs. 30648".
KpiTexts kpiTexts(const Kpis& k, double tasa)
{
    KpiTexts t;
    t.valuation = QStringLiteral("$") + QString::number(wholeNumber(k.cost)) + QStringLiteral(" / $") + QString::number(wholeNumber(k.sale));
    const double profit = k.sale - k.cost;
    t.profit = QStringLiteral("Ganancia est.: $") + QString::number(wholeNumber(profit)) + QStringLiteral(" (Bs. ") +
               QString::number(wholeNumber(profit * tasa)) + QStringLiteral(")");
    t.alert = QString::number(k.alert);
    t.agotados = QString::number(k.agotados);
    t.units = QString::number(k.units) + QStringLiteral(" uds");
    return t;
}

// A zero or negative price gives 0. Price 10 and cost 7 give (10 - 7) / 10 × 100 = 30.
double marginPercent(double price, double cost)
{
    price = finiteFigure(price);
    cost = finiteFigure(cost);
    if (!(price > 0.0))
        return 0.0;
    const double m = (price - cost) / price * 100.0;
    return std::isfinite(m) ? m : 0.0;
}

QString marginText(double percent) { return QString::number(wholeNumber(percent)) + QStringLiteral("%"); }

// The bounds are strict: exactly 30 is Medium and exactly 15 is Low.
MarginLevel marginLevel(double percent)
{
    if (percent > 30.0)
        return MarginLevel::High;
    if (percent > 15.0)
        return MarginLevel::Medium;
    return MarginLevel::Low;
}

std::vector<QString> lowerNames(const std::vector<Producto>& products)
{
    std::vector<QString> out;
    out.reserve(products.size());
    for (const Producto& p : products)
        out.push_back(p.nombre.toLower());
    return out;
}

// Reuses a cached lowercase name only when the product at the same position has the same name. A
// single insertion shifts every later position and recomputes them all.
std::vector<QString> lowerNames(const std::vector<Producto>& products, const std::vector<Producto>& before,
                                const std::vector<QString>& beforeLower)
{
    std::vector<QString> out;
    out.reserve(products.size());
    const size_t reusable = std::min(before.size(), beforeLower.size());
    for (size_t i = 0; i < products.size(); ++i) {
        if (i < reusable && before[i].nombre == products[i].nombre)
            out.push_back(beforeLower[i]);
        else
            out.push_back(products[i].nombre.toLower());
    }
    return out;
}

// Returns product indices in their original order. lowerNames must have an entry for every
// product, since it is indexed by position. An unknown category or status gives an empty result.
// The query is matched against the lowercase name and, as typed in lowercase, against the barcode,
// so barcode letters match only in lowercase.
std::vector<int> filter(const std::vector<Producto>& products, const std::vector<QString>& lowerNames, const QString& query,
                        const QString& category, const QString& status)
{
    std::vector<int> out;
    // Every product's category is "Sin categoría": both choices let all through.
    if (category != kAllCategories && category != kNoCategory)
        return out;
    const QString q = query.trimmed().toLower();
    const bool anyStatus = status == kAllStatuses;
    std::optional<StockStatus> wanted;
    for (StockStatus s : {StockStatus::Disponible, StockStatus::StockBajo, StockStatus::Agotado})
        if (status == statusText(s))
            wanted = s;
    if (!anyStatus && !wanted)
        return out;
    out.reserve(products.size());
    const int n = int(products.size());
    for (int i = 0; i < n; ++i) {
        const Producto& p = products[size_t(i)];
        if (wanted && statusOf(p.stockLocal) != *wanted)
            continue;
        if (!q.isEmpty() && !lowerNames[size_t(i)].contains(q) && !p.codigoBarras.contains(q))
            continue;
        out.push_back(i);
    }
    return out;
}

// With n = 0 the page count is 0, the page clamps to 1, first and end are 0, hasNext is false, and
// the footer reads "Mostrando 1 a 0 de 0 productos".
PageWindow pageWindow(int n, int page)
{
    PageWindow w;
    w.pageCount = (n + kItemsPerPage - 1) / kItemsPerPage;
    const int p = std::max(1, std::min(page, std::max(1, w.pageCount)));
    w.first = std::min((p - 1) * kItemsPerPage, n);
    w.end = std::min(p * kItemsPerPage, n);
    w.footer = QStringLiteral("Mostrando %1 a %2 de %3 productos").arg((p - 1) * kItemsPerPage + 1).arg(w.end).arg(n);
    w.hasPrevious = p >= 2;
    w.hasNext = p < w.pageCount;
    return w;
}

QString initials(const QString& name)
{
    // Two characters, a surrogate pair counting as one.
    int cut = 0;
    // A name of one character, or an empty name, is returned whole in upper case. A high surrogate
    // at the very end counts as a single unit.
    for (int taken = 0; taken < 2 && cut < name.size(); ++taken)
        cut += (name.at(cut).isHighSurrogate() && cut + 1 < name.size()) ? 2 : 1;
    return name.left(cut).toUpper();
}

// A sum that overflows, or that falls below zero, sets only the refusal text; stock 3 with delta
// -5 gives -2 and is refused. Otherwise the new stock is the plain sum.
StockChange adjustStock(qint64 stock, qint64 delta)
{
    StockChange c;
    qint64 sum = 0;
    if (__builtin_add_overflow(stock, delta, &sum)) {
        c.refusal = delta < 0 ? QStringLiteral("El stock no puede ser menor a 0.")
                              : QStringLiteral("El stock no puede ser mayor a ") + QString::number(kMax) + QStringLiteral(".");
        return c;
    }
    if (sum < 0) {
        c.refusal = QStringLiteral("El stock no puede ser menor a 0.");
        return c;
    }
    c.stock = sum;
    return c;
}

// Both money strings zero any non-finite value before formatMoney sees it.
QString usd(double value) { return QStringLiteral("$") + formatMoney(finiteFigure(value)); }

QString bs(double value) { return QStringLiteral("Bs. ") + formatMoney(finiteFigure(value)); }

}  // namespace Inventory
