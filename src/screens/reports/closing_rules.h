#pragma once

#include "models/cierre_caja.h"
#include "models/venta.h"
#include "screens/reports/reports_rules.h"

#include <QString>
#include <optional>
#include <vector>

// The cash closing's rules, without widgets.
namespace Closing {

// The day's figures, fixed when the closing dialog opens.
struct Summary {
    Timestamp openedAt;
    Reports::DayRange day;  // the opening moment's local day, half-open
    double totalUsd = 0.0;
    double efectivoUsd = 0.0;
    double pagoMovilBs = 0.0;
    double vueltoBs = 0.0;
    qint64 facturaInicial = 0;  // smallest invoice number of the day's numbered sales; 0 without any
    qint64 facturaFinal = 0;
    qint64 ventas = 0;
};
// Over the sales of now's local day among those given (credit sales included).
Summary summarize(const std::vector<Venta>& ventas, const Timestamp& now);

struct SummaryRow {
    QString label;
    QString value;  // empty label and value: the thin line
};
QString summaryHeading(const Summary& s);  // "Resumen de hoy (16/12/2026):"
std::vector<SummaryRow> summaryRows(const Summary& s);

// Counted minus expected, rounded to cents (halves away from zero) before anything is chosen
// from it: an exact count is Zero and reads "+$0.00".
struct Difference {
    enum class Sign { Zero, Positive, Negative };
    double value = 0.0;  // rounded
    Sign sign = Sign::Zero;
    QString text;        // +$12.50, $-3.25, +Bs. 40.00, Bs. -120.00
};
Difference usdDifference(double counted, double expected);
Difference bsDifference(double counted, double expected);

// The record the dialog stores: the summary's figures, the fields read as amounts (unreadable
// text is 0), the remarks trimmed, stamped at `now`.
CierreCaja makeCierre(const Summary& s, const QString& efectivoText, const QString& pagoMovilText, const QString& remarks,
                      const Timestamp& now);

// A counted field that cannot be stored: its text is neither empty (blanks count as empty, and as
// 0) nor a number. `message` names the field. The cash field is checked first.
struct RefusedCount {
    enum class Field { Cash, Mobile };
    Field field = Field::Cash;
    QString message;  // "\"Pago Móvil Bs Real\" no es un número válido. ..."
};
std::optional<RefusedCount> refusedCount(const QString& efectivoText, const QString& pagoMovilText);

// One row of the closings list.
struct ClosingRow {
    QString title;     // "Cierre del 16/12/2026 21:04"
    QString facturas;  // "Facturas: N° 1 - N° 5"
    QString total;     // "$123.45"
};
ClosingRow closingRow(const CierreCaja& c);

// The review panel of one closing, top to bottom.
struct ReviewLine {
    enum class Kind {
        Detail,    // label column beside a bold value
        Section,   // a line, then the heading in label
        Row,       // label and value at the two ends
        BoldRow,   // a difference
        Remarks,   // the remarks in italics, in value
    };
    Kind kind = Kind::Row;
    QString label;
    QString value;
    bool operator==(const ReviewLine&) const = default;
};
std::vector<ReviewLine> review(const CierreCaja& c);

// "Reimprimiendo Cierre Z del 16/12/2026..."
QString reprintNotice(const CierreCaja& c);

}  // namespace Closing
