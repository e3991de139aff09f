#pragma once

#include "core/timestamp.h"
#include "models/producto.h"
#include "models/venta.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The dashboard's figures, without widgets. Every function takes "now" as an argument and reads
// local dates through Clock::timeZone(), so tests fix both.
enum class DashboardPeriod { Hoy, EstaSemana, EsteMes };

namespace DashboardFigures {

inline constexpr qint64 kStockAlertLimit = 10;   // critical at or below
inline constexpr qint64 kRestockUnits = 10;
inline constexpr int kLatestCount = 5;
inline constexpr double kBarMinHeight = 5;
inline constexpr double kBarMaxHeight = 100;

// "Hoy", "Esta Semana", "Este Mes".
QString periodText(DashboardPeriod period);
const std::vector<DashboardPeriod>& periods();

// A sale belongs to a period when its stamp lies in [lower, upper); lower is exclusive for the
// week and month (a stamp exactly at today 00:00 minus 6 or 29 days is outside).
struct PeriodBounds {
    Timestamp after;            // week, month: strictly later than this
    std::optional<Timestamp> from;   // today: at or after this
    std::optional<Timestamp> before; // today: before this
    bool contains(const Timestamp& t) const;
};
PeriodBounds periodBounds(DashboardPeriod period, const Timestamp& now);
// Every sale that counts in the period's figures or bars is stamped strictly later than this.
Timestamp reach(DashboardPeriod period, const Timestamp& now);

// Sales of the period, in the order given.
std::vector<const Venta*> periodVentas(const std::vector<Venta>& ventas, DashboardPeriod period, const Timestamp& now);

struct KeyFigures {
    double total = 0.0;
    double totalBs = 0.0;
    qint64 count = 0;
    double average = 0.0;
};
KeyFigures keyFigures(const std::vector<const Venta*>& ventas, double tasa);

struct StockFigures {
    qint64 agotados = 0;  // stock 0
    qint64 bajos = 0;     // stock other than 0 and at most 10, negatives included
    std::vector<Producto> criticos;  // stock at most 10, lowest first
    qint64 alertas() const { return agotados + bajos; }
};
StockFigures stockFigures(const std::vector<Producto>& productos);

struct PaymentSplit {
    double cashUsd = 0.0;
    double mobileUsd = 0.0;  // each sale's mobile payment at its own rate (finite rates above 0 only)
    double mobileBs = 0.0;   // the bolívares paid by mobile payment
    double cashShare = 0.0;  // percent
    double mobileShare = 0.0;
    // The bar's segments: whole-number weights, cash first; none means one pale segment.
    int cashWeight = 0;
    int mobileWeight = 0;
};
PaymentSplit paymentSplit(const std::vector<const Venta*>& ventas);

struct ChartBucket {
    QString label;
    double amount = 0.0;
    int startHour = -1;  // "Hoy" only; end excluded
    int endHour = -1;
    bool operator==(const ChartBucket&) const = default;
};
// The bars of the period, left to right, over all the sales given.
std::vector<ChartBucket> chartBuckets(const std::vector<Venta>& ventas, DashboardPeriod period, const Timestamp& now);
double maxAmount(const std::vector<ChartBucket>& buckets);  // at least 1.0
double barHeight(double amount, double maxAmount);          // 5..100
QString barLabel(double amount);                            // "$12"; empty when not above 0
QString chartHeading(DashboardPeriod period);
QString chartSubheading(DashboardPeriod period);

// "¡Buenos días, Administrador!" by the local hour of now.
QString greeting(const Timestamp& now);

struct SyncChip {
    enum class Dot { Online, Offline };
    Dot dot = Dot::Offline;
    QString text;
    bool tappable = false;  // a tap pushes the pending sales
    bool syncIcon = false;
};
SyncChip syncChip(bool online, int pending);

enum class PaymentKind { Mobile, Mixed, Cash };
PaymentKind paymentKind(const Venta& venta);
QString saleTitle(const Venta& venta);       // "Venta #" and the first 8 characters of the id
QString saleSubtitle(const Venta& venta);    // "14:05 • Tasa: 36.50 Bs"
QString saleTotalBs(const Venta& venta);     // at the sale's own rate: "1825.00 Bs"

// The receipt dialog's rows of label and value, in order.
struct ReceiptRow {
    QString label;
    QString value;
    bool bold = false;
    bool boxed = false;  // inside the shaded payment box
    bool total = false;  // the large blue total
};
std::vector<ReceiptRow> receiptRows(const Venta& venta);

// Everything the page shows of its lists at one moment.
struct Snapshot {
    DashboardPeriod period = DashboardPeriod::Hoy;
    QString greeting;
    KeyFigures figures;
    StockFigures stock;
    PaymentSplit split;
    std::vector<ChartBucket> buckets;
    double maxAmount = 1.0;
};
Snapshot snapshot(const std::vector<Venta>& ventas, const std::vector<Producto>& productos, DashboardPeriod period,
                  double tasa, const Timestamp& now);
// The same with the products' figures made before (stockFigures of the critical products).
Snapshot snapshotWithStock(const std::vector<Venta>& ventas, const StockFigures& stock, DashboardPeriod period, double tasa, const Timestamp& now);

// How many times a function above walked a list of sales since the program started.
qint64 salesPasses();

}  // namespace DashboardFigures
