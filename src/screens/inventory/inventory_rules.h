#pragma once

#include "models/producto.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The inventory page's rules, without widgets.
namespace Inventory {

inline constexpr int kItemsPerPage = 8;
inline constexpr qint64 kLowStockLimit = 10;

enum class StockStatus { Disponible, StockBajo, Agotado };
// 0: "Agotado"; above 10: "Disponible"; anything else, negative stock included: "Stock bajo".
StockStatus statusOf(qint64 stock);
QString statusText(StockStatus status);

// The status filter's choices, "Todos" first, and the category filter's: "Todas", then
// "Sin categoría" once there is a product (every product has that category).
QStringList statusOptions();
QStringList categoryOptions(size_t productCount);
inline const QString kAllStatuses = QStringLiteral("Todos");
inline const QString kAllCategories = QStringLiteral("Todas");
inline const QString kNoCategory = QStringLiteral("Sin categoría");
inline const QString kNoSupplier = QStringLiteral("Sin proveedor");

// The nearest whole number, halves away from zero. A figure that is not finite counts as 0
// (logged once); one beyond the integer range stops at its end.
qint64 wholeNumber(double value);
// A price or cost as summed and shown: a figure that is not finite counts as 0 (logged once).
double finiteFigure(double value);
// a + b, stopping at the ends of the integer range.
qint64 saturatingAdd(qint64 a, qint64 b);

// The four cards, from every product.
struct Kpis {
    double cost = 0.0;  // sum of cost x stock
    double sale = 0.0;  // sum of price x stock
    qint64 alert = 0;   // stock 1 to 10
    qint64 agotados = 0;
    qint64 units = 0;   // sum of stock, with its sign
};
Kpis kpis(const std::vector<Producto>& products);
struct KpiTexts {
    QString valuation;  // "$cost / $sale"
    QString profit;     // "Ganancia est.: $x (Bs. y)"
    QString alert;
    QString agotados;
    QString units;      // "n uds"
};
KpiTexts kpiTexts(const Kpis& kpis, double tasa);

// The margin in percent: (price - cost) / price x 100 while the price is above 0, else 0.
double marginPercent(double price, double cost);
QString marginText(double percent);  // "33%"
enum class MarginLevel { High, Medium, Low };  // above 30, above 15, the rest
MarginLevel marginLevel(double percent);

// The positions, in list order, of the products that pass: the lower-cased name contains q or
// the barcode contains q as stored, and both choices let them through. `lowerNames` holds each
// product's name lower-cased; `query` is the search text as typed (trimmed and lower-cased here).
std::vector<int> filter(const std::vector<Producto>& products, const std::vector<QString>& lowerNames, const QString& query,
                        const QString& category, const QString& status);
std::vector<QString> lowerNames(const std::vector<Producto>& products);
// The same, reusing the earlier list's text where the product at that position has the same
// name as before (a reload usually returns the same products in the same order).
std::vector<QString> lowerNames(const std::vector<Producto>& products, const std::vector<Producto>& before,
                                const std::vector<QString>& beforeLower);

// One table page of n filtered rows; page counts from 1.
struct PageWindow {
    int first = 0;       // index of the first row shown
    int end = 0;         // one past the last
    int pageCount = 0;
    QString footer;      // "Mostrando a a b de n productos"
    bool hasPrevious = false;
    bool hasNext = false;
};
PageWindow pageWindow(int n, int page);

// The first two characters upper-cased; the whole name when it is that short.
QString initials(const QString& name);

// A quick adjustment of the stock the page holds: the new stock, or the refusal shown.
struct StockChange {
    std::optional<qint64> stock;
    QString refusal;
};
StockChange adjustStock(qint64 stock, qint64 delta);

// Money with two decimals behind "$" and "Bs. ".
QString usd(double value);
QString bs(double value);

}  // namespace Inventory
