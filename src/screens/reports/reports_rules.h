#pragma once

#include "core/timestamp.h"
#include "models/venta.h"
#include "services/pdf_invoice_service.h"

#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// The reports page's rules, without widgets. "now" is always an argument; local dates come
// through Clock::timeZone(), so tests fix both.
namespace Reports {

enum class Filter { Hoy, EstaSemana, EsteMes, Personalizado };
QString filterText(Filter filter);  // "Hoy", "Esta Semana", "Este Mes", "Personalizado"
const std::vector<Filter>& filters();

// Whole local days, half-open: from (the first day's 00:00) <= t < before (the start of the
// day after the last), so no instant of the last day falls outside.
struct DayRange {
    Timestamp from;
    Timestamp before;
    bool contains(const Timestamp& t) const { return from <= t && t < before; }
    QDate firstDay() const;
    QDate lastDay() const;
    bool operator==(const DayRange&) const = default;
};
DayRange dayRange(const QDate& first, const QDate& last);
DayRange todayRange(const Timestamp& now);
// The preset's range at now; none for Personalizado (the range stays as it is).
std::optional<DayRange> presetRange(Filter filter, const Timestamp& now);
// "Rango: 3/3/2025 - 9/3/2025"
QString rangeText(const DayRange& range);

// What tapping a chip does: only a chip that becomes selected acts.
enum class ChipAction { None, ApplyPreset, PickCustom };
ChipAction chipAction(Filter selected, Filter tapped);

// The custom-range picker: its allowed days and the range it offers first.
struct PickerOffer {
    QDate firstAllowed;  // 1 January 2025
    QDate lastAllowed;   // 31 December of the current year plus 5
    QDate start;
    QDate end;
    bool operator==(const PickerOffer&) const = default;
};
PickerOffer pickerOffer(const DayRange& current, const Timestamp& now);

// Picking a range on the calendar: a first click sets the start, a click on that day or a later
// one the end; a click before the start, or after a complete range, starts again.
struct RangePick {
    QDate start;
    QDate end;  // invalid until picked
    void click(const QDate& day);
    QDate last() const { return end.isValid() ? end : start; }
};

// The sales of the range, in the order given (filtered in place: move a list in to keep it uncopied).
std::vector<Venta> filterVentas(std::vector<Venta> ventas, const DayRange& range);

struct Kpis {
    double totalUsd = 0.0;
    double totalBs = 0.0;  // each sale at its own rate
    double efectivoUsd = 0.0;
    double pagoMovilBs = 0.0;
    qint64 facturas = 0;
};
Kpis kpis(const std::vector<Venta>& ventas);

struct KpiText {
    QString title;
    QString value;
    QString detail;
};
std::array<KpiText, 4> kpiTexts(const Kpis& k);

// One row of the transactions list.
struct SaleRow {
    bool synced = false;
    QString badge;   // "Sinc" / "Pend"
    QString buyer;   // buyerName or "CONSUMIDOR FINAL"
    QString detail;  // "7/3/2025 14:05 • FACT. N° 00000012" or "... • Venta Sin Factura"
    QString totalBs;
    QString totalUsd;
};
SaleRow saleRow(const Venta& venta);

// The sale's lines from its items text; empty when it is absent or anything in it is off (not
// JSON, not a list, an entry not an object, a name not text, a quantity not a whole number
// that fits, 2.0 included, a price not a finite number). Missing or null fields take
// "Producto Desconocido", 1 and 0.
std::vector<PdfItem> parseVentaItems(const Venta& venta);

// The audit's split at the sale's rate, with the fixed 16 %.
struct TaxSplit {
    double total = 0.0;
    double base = 0.0;
    double iva = 0.0;
};
TaxSplit taxSplit(const Venta& venta);

struct AuditRow {
    QString label;
    QString value;
};
struct AuditItem {
    QString text;   // "Harina x2 (Bs. 45.15)"
    QString total;  // "Bs. 90.30"
};
// Everything the audit panel shows of one sale.
struct Audit {
    std::vector<AuditRow> details;  // N° Factura to Tasa BCV
    std::vector<AuditItem> items;   // empty: the "no disponible" note
    std::vector<AuditRow> taxes;    // base, IVA
    AuditRow total;                 // the bold row
    AuditRow totalUsd;
    std::vector<AuditRow> payments;
};
Audit audit(const Venta& venta);

// What the reprint hands the ticket, and the notice before it.
struct Reprint {
    std::vector<PdfItem> items;
    int nroFactura = 1;
    QString buyerName;
    QString buyerRif;
    QString notice;  // "Generando ticket de Factura N° 00000001..."
};
Reprint reprintOf(const Venta& venta);

}  // namespace Reports
