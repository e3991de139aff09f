/*
 * Builds the widgets of the reports screen: a header with two actions, a bar of period chips with
 * the range text, four key-figure cards, list cards that switch to a note when their model is
 * empty, and two detail panels for the selected sale or closing. The widgets keep no report data
 * of their own; their texts come from the Reports and Closing functions, and each setter retexts
 * or rebuilds from those. Each detail panel holds a two-page stack: page 0 is a placeholder and
 * page 1 is a scroll area whose rows layout is emptied and refilled on every set call. User
 * actions leave these widgets only as signals, so the screen that owns them decides what a click
 * does.
 */
#include "screens/reports/reports_panels.h"

#include "screens/reports/closing_rules.h"
#include "screens/reports/reports_lists.h"
#include "theme/app_theme.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fixed width of the label column, so that the values of all detail rows start at the same x
// however long each label is.
constexpr int kDetailLabelWidth = 110;

// Shared fonts for the row helpers below, at the theme's small body size, plain or bold.
QFont small() { return AppTheme::font(AppTheme::bodySmallSize); }
QFont smallBold() { return AppTheme::font(AppTheme::bodySmallSize, QFont::Bold); }

// A label column of fixed width beside a bold value.
QWidget* detailRow(const QString& label, const QString& value)
{
    // Each helper returns a widget with no parent; it gets one when the caller adds it to a layout
    // that already has its widget.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    QLabel* l = Kit::label(label, small(), Tone::Secondary);
    l->setFixedWidth(kDetailLabelWidth);
    // The label is aligned to the top so that, when the value wraps onto several lines, the label
    // stays beside its first line.
    h->addWidget(l, 0, Qt::AlignTop);
    QLabel* v = Kit::label(value, smallBold(), Tone::Title);
    v->setWordWrap(true);
    // Stretch 1 gives the value all the width left after the fixed label column, which is where it
    // wraps.
    h->addWidget(v, 1);
    return row;
}

// A label and a value at the two ends of a row; both bold and dark when bold.
QWidget* endsRow(const QString& label, const QString& value, bool bold)
{
    // The label takes the stretch and wraps, while the value keeps its natural width at the right
    // edge, so long product names never push the amounts out of line.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    QLabel* l = Kit::label(label, bold ? smallBold() : small(), bold ? Tone::Title : Tone::Secondary);
    l->setWordWrap(true);
    h->addWidget(l, 1);
    QLabel* v = Kit::label(value, bold ? smallBold() : small(), bold ? Tone::Title : Tone::Body);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Top alignment keeps the amount on the first line of a label that wraps.
    h->addWidget(v, 0, Qt::AlignTop);
    return row;
}

QLabel* heading(const QString& text) { return Kit::label(text, AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Title); }

// The placeholder of a detail panel: an icon and two lines.
QWidget* placeholder(char32_t glyph, const QString& first, const QString& second)
{
    // Equal stretches above and below centre the icon and both lines vertically in whatever height
    // the panel has.
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->addStretch(1);
    col->addWidget(Kit::icon(glyph, 56, Tone::Outline), 0, Qt::AlignHCenter);
    QLabel* a = Kit::label(first, AppTheme::titleMedium(), Tone::Secondary);
    a->setAlignment(Qt::AlignCenter);
    col->addWidget(a);
    QLabel* b = Kit::label(second, AppTheme::bodyMedium(), Tone::Hint);
    b->setAlignment(Qt::AlignCenter);
    col->addWidget(b);
    col->addStretch(1);
    return w;
}

// A panel's scrolling content, its rows layout returned through rows.
QScrollArea* scrollingContent(QWidget*& content, QVBoxLayout*& rows)
{
    // content and rows are returned through the reference parameters so the panel can keep them
    // and refill rows later, while the scroll area itself goes into the stack.
    auto* scroll = new QScrollArea;
    // Resizable content follows the viewport's width; with the horizontal bar always off, the
    // word-wrapping labels wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setProperty("variant", QStringLiteral("thinScroll"));
    content = new QWidget;
    content->setProperty("variant", QStringLiteral("transparent"));
    rows = new QVBoxLayout(content);
    rows->setContentsMargins(18, 16, 18, 16);
    rows->setSpacing(4);
    scroll->setWidget(content);
    // The viewport paints no background of its own, and the content carries the transparent
    // variant, so the card behind shows through.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// Both detail panels put one of these in their heading row, beside a full-width button that emits
// the same signal.
QToolButton* printIconButton(const QString& name, const QString& tip, QWidget* parent)
{
    QToolButton* b = Kit::iconButton(Icons::print, AppTheme::primary, 20, name, parent);
    b->setToolTip(tip);
    return b;
}

// The panel's scroll area back at the top, for a new record.
void scrollToTop(QStackedWidget* stack)
{
    // Relies on page 1 of the stack being the scroll area built by scrollingContent; on any other
    // widget qobject_cast gives null and nothing scrolls.
    if (auto* scroll = qobject_cast<QScrollArea*>(stack->widget(1)))
        scroll->verticalScrollBar()->setValue(0);
}

// Collects the non-empty texts of every label under content, skipping labels set in the icon font,
// whose text is a glyph and not words.
QStringList labelTexts(const QWidget* content)
{
    QStringList out;
    for (const QLabel* l : content->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->font().family() != AppTheme::iconFontFamily())
            out << l->text();
    return out;
}

}  // namespace

// ---------------------------------------------------------------- header

ReportsHeader::ReportsHeader(QWidget* parent) : QWidget(parent)
{
    // The titles layout takes stretch 1, which pushes both buttons to the right end; top alignment
    // keeps them level with the title.
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(Kit::label(QStringLiteral("Reportes y Auditoría Fiscal"), AppTheme::headlineMedium(), Tone::Title));
    titles->addWidget(Kit::label(QStringLiteral("Historial de facturación de Forma Libre y conciliación de caja"), AppTheme::bodyMedium(),
                                 Tone::Secondary));
    h->addLayout(titles, 1);
    m_cierre = new QPushButton(QStringLiteral("Cierre de Caja"), this);
    m_cierre->setObjectName(QStringLiteral("cierreCajaButton"));
    m_cierre->setIcon(Kit::glyphIcon(Icons::pointOfSale, AppTheme::onPrimary, 18));
    m_cierre->setCursor(Qt::PointingHandCursor);
    h->addWidget(m_cierre, 0, Qt::AlignTop);
    m_sync = new QPushButton(QStringLiteral("Sincronizar Pendientes"), this);
    m_sync->setObjectName(QStringLiteral("sincronizarPendientesButton"));
    m_sync->setProperty("variant", QStringLiteral("outlined"));
    m_sync->setIcon(Kit::glyphIcon(Icons::sync, AppTheme::textOutlinedButton, 18));
    m_sync->setCursor(Qt::PointingHandCursor);
    h->addWidget(m_sync, 0, Qt::AlignTop);
    // The clicks are re-emitted as the header's own signals, so users of the header need not reach
    // its buttons.
    connect(m_cierre, &QPushButton::clicked, this, &ReportsHeader::cierreRequested);
    connect(m_sync, &QPushButton::clicked, this, &ReportsHeader::syncRequested);
}

// ---------------------------------------------------------------- filter bar

ReportsFilterBar::ReportsFilterBar(QWidget* parent) : QWidget(parent)
{
    // One chip per filter, in the order of Reports::filters(); each is stored at index size_t(f),
    // so the filter values must stay within the four slots of m_chips.
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (const Reports::Filter f : Reports::filters()) {
        auto* chip = new QPushButton(Reports::filterText(f), this);
        chip->setObjectName(QStringLiteral("filterChip"));
        chip->setProperty("variant", QStringLiteral("chip"));
        chip->setCursor(Qt::PointingHandCursor);
        // Chips take no focus, so a click leaves keyboard focus where it was.
        chip->setFocusPolicy(Qt::NoFocus);
        if (f == Reports::Filter::Personalizado)
            chip->setIcon(Kit::glyphIcon(Icons::calendarMonth, AppTheme::primary, 14));
        // f is captured by value, so each chip emits its own filter; what a tap means is decided
        // outside, through chipAction.
        connect(chip, &QPushButton::clicked, this, [this, f] { Q_EMIT chipTapped(f); });
        h->addWidget(chip);
        m_chips[size_t(f)] = chip;
    }
    // The stretch pushes the range label to the far right of the bar.
    h->addStretch(1);
    m_range = Kit::label(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Secondary, this);
    m_range->setObjectName(QStringLiteral("rangeText"));
    h->addWidget(m_range);
}

// Sets the selected style property on every chip, true only on the given filter's chip, so at most
// one chip looks selected.
void ReportsFilterBar::setSelected(Reports::Filter filter)
{
    for (const Reports::Filter f : Reports::filters())
        Kit::setStyleProperty(m_chips[size_t(f)], "selected", f == filter);
}

// The text is built by Reports::rangeText as "Rango: " followed by the first and last day in
// d/M/yyyy form.
void ReportsFilterBar::setRange(const Reports::DayRange& range) { m_range->setText(Reports::rangeText(range)); }

// Empty until setRange has been called once.
QString ReportsFilterBar::rangeText() const { return m_range->text(); }

// ---------------------------------------------------------------- key figures

ReportsKpiRow::ReportsKpiRow(QWidget* parent) : QWidget(parent)
{
    // Spacing 14 between cards; each card is added below with stretch 1, so the four share the
    // width equally.
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    // The three arrays run in parallel: card i takes glyph i, tone i and object name i, in the
    // same order that kpiTexts returns its four texts.
    const std::array<char32_t, 4> glyphs = {Icons::accountBalance, Icons::attachMoney, Icons::smartphone, Icons::receiptLong};
    const std::array<Tone, 4> tones = {Tone::Primary, Tone::Success, Tone::Warning, Tone::Secondary};
    const std::array<const char*, 4> names = {"kpiTotalBs", "kpiEfectivo", "kpiPagoMovil", "kpiFacturas"};
    for (int i = 0; i < 4; ++i) {
        m_cards[size_t(i)] = new KpiCard(QLatin1String(names[size_t(i)]), glyphs[size_t(i)], QString(), tones[size_t(i)], this);
        h->addWidget(m_cards[size_t(i)], 1);
    }
    // Filling the cards from a default Kpis at once means their captions and values appear before
    // any sales are loaded.
    setKpis(Reports::Kpis{});
}

void ReportsKpiRow::setKpis(const Reports::Kpis& kpis)
{
    // kpiTexts returns exactly four texts, matching the four cards, so index i addresses both
    // arrays.
    const auto texts = Reports::kpiTexts(kpis);
    for (size_t i = 0; i < texts.size(); ++i) {
        m_cards[i]->setCaption(texts[i].title);
        m_cards[i]->setValue(texts[i].value);
        m_cards[i]->setDetail(texts[i].detail);
    }
}

// ---------------------------------------------------------------- list panel

ReportListPanel::ReportListPanel(const QString& name, const QString& headingText, const QString& emptyText, QAbstractItemModel* model,
                                 QWidget* parent)
    : QFrame(parent), m_model(model)
{
    // Page 0 of the stack is the list and page 1 is the empty note; showListOrNote and
    // showsEmptyNote both rely on that order.
    setObjectName(name);
    setProperty("variant", QStringLiteral("card"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 14, 0, 4);
    col->setSpacing(8);
    QLabel* head = Kit::label(headingText, AppTheme::titleMedium(), Tone::Title, this);
    head->setContentsMargins(16, 0, 16, 0);
    col->addWidget(head);
    col->addWidget(Kit::divider(this));
    m_stack = new QStackedWidget(this);
    m_list = new ReportList(name + QStringLiteral("List"), model, m_stack);
    m_stack->addWidget(m_list);
    QLabel* empty = Kit::label(emptyText, AppTheme::bodyMedium(), Tone::Hint);
    empty->setObjectName(QStringLiteral("emptyNote"));
    empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(empty);
    col->addWidget(m_stack, 1);
    connect(m_list, &ReportList::rowClicked, this, &ReportListPanel::rowClicked);
    // The page is chosen again on every reset of the model, and once more at the end of
    // construction for the rows it already holds.
    connect(model, &QAbstractItemModel::modelReset, this, &ReportListPanel::showListOrNote);
    showListOrNote();
}

// An empty model shows the note (page 1); any row shows the list (page 0).
void ReportListPanel::showListOrNote() { m_stack->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 0); }

bool ReportListPanel::showsEmptyNote() const { return m_stack->currentIndex() == 1; }

void ReportListPanel::showRow(int row)
{
    // Negative rows, such as -1 for no selection, row 0 and rows past the end all scroll to the
    // top, which already shows row 0.
    if (row <= 0 || row >= m_model->rowCount())
        m_list->scrollToTop();
    else
        m_list->scrollTo(m_model->index(row, 0));
}

// ---------------------------------------------------------------- sale audit

SaleAuditPanel::SaleAuditPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("saleAuditPanel"));
    setProperty("variant", QStringLiteral("card"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    // Placeholder at index 0, scroll area at index 1; showsPlaceholder, texts and scrollToTop all
    // depend on these indexes.
    m_stack->addWidget(placeholder(Icons::receiptLong, QStringLiteral("Seleccione una venta"), QStringLiteral("para auditar fiscalmente")));
    m_stack->addWidget(scrollingContent(m_content, m_rows));
    col->addWidget(m_stack);
}

bool SaleAuditPanel::showsPlaceholder() const { return m_stack->currentIndex() == 0; }

// Reads whichever page is showing, so a test sees the invitation text while no sale is set.
QStringList SaleAuditPanel::texts() const { return showsPlaceholder() ? labelTexts(m_stack->widget(0)) : labelTexts(m_content); }

void SaleAuditPanel::setVenta(const std::optional<Venta>& venta)
{
    // The old rows are cleared in both cases, so a sale's rows never linger behind the placeholder
    // or under the next sale.
    Kit::clearLayout(m_rows);
    if (!venta) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // All texts of the panel come from Reports::audit; this method only lays them out.
    const Reports::Audit a = Reports::audit(*venta);
    auto* headRow = new QWidget(m_content);
    auto* head = new QHBoxLayout(headRow);
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(Kit::label(QStringLiteral("Auditoría Fiscal"), AppTheme::titleLarge(), Tone::Title), 1);
    QToolButton* print = printIconButton(QStringLiteral("reimprimirFacturaIcon"), QStringLiteral("Reimprimir factura"), headRow);
    // The icon and the button at the bottom both emit reprintRequested, which carries no sale; the
    // receiver has to know which sale is selected.
    connect(print, &QToolButton::clicked, this, &SaleAuditPanel::reprintRequested);
    head->addWidget(print);
    m_rows->addWidget(headRow);
    m_rows->addWidget(Kit::divider());
    for (const Reports::AuditRow& r : a.details)
        m_rows->addWidget(detailRow(r.label, r.value));
    m_rows->addSpacing(8);
    m_rows->addWidget(heading(QStringLiteral("Detalle de Productos:")));
    // parseVentaItems gives an empty list for a missing, empty or malformed JSON and for an empty
    // array, and all of these show this note instead of product rows.
    if (a.items.empty()) {
        QLabel* note = Kit::label(QStringLiteral("Detalle de productos no disponible para esta venta."), small(), Tone::Hint);
        note->setObjectName(QStringLiteral("itemsUnavailable"));
        note->setWordWrap(true);
        m_rows->addWidget(note);
    }
    for (const Reports::AuditItem& item : a.items)
        m_rows->addWidget(endsRow(item.text, item.total, false));
    m_rows->addWidget(Kit::divider());
    for (const Reports::AuditRow& r : a.taxes)
        m_rows->addWidget(endsRow(r.label, r.value, false));
    // Only the total in Bs is drawn bold and dark; the USD reference under it stays plain.
    m_rows->addWidget(endsRow(a.total.label, a.total.value, true));
    m_rows->addWidget(endsRow(a.totalUsd.label, a.totalUsd.value, false));
    m_rows->addSpacing(8);
    m_rows->addWidget(heading(QStringLiteral("Conciliación de Pagos:")));
    for (const Reports::AuditRow& r : a.payments)
        m_rows->addWidget(endsRow(r.label, r.value, false));
    m_rows->addSpacing(12);
    auto* button = new QPushButton(QStringLiteral("Reimprimir Factura Fiscal"), m_content);
    button->setObjectName(QStringLiteral("reimprimirFacturaButton"));
    button->setIcon(Kit::glyphIcon(Icons::print, AppTheme::onPrimary, 18));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, &SaleAuditPanel::reprintRequested);
    m_rows->addWidget(button);
    // The final stretch keeps the rows packed at the top when they are shorter than the viewport.
    m_rows->addStretch(1);
    m_stack->setCurrentIndex(1);
    // Runs after the page switch, so a newly chosen sale is read from its top and not at the
    // previous sale's scroll position.
    scrollToTop(m_stack);
}

// ---------------------------------------------------------------- closing review

ClosingReviewPanel::ClosingReviewPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("closingReviewPanel"));
    setProperty("variant", QStringLiteral("card"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    // Same two-page layout as the sale panel: placeholder at 0, scroll area at 1.
    m_stack->addWidget(placeholder(Icons::pointOfSale, QStringLiteral("Seleccione un cierre"), QStringLiteral("para ver el arqueo detallado")));
    m_stack->addWidget(scrollingContent(m_content, m_rows));
    col->addWidget(m_stack);
}

bool ClosingReviewPanel::showsPlaceholder() const { return m_stack->currentIndex() == 0; }

QStringList ClosingReviewPanel::texts() const { return showsPlaceholder() ? labelTexts(m_stack->widget(0)) : labelTexts(m_content); }

// Same clear-then-rebuild order as setVenta: cleared first, placeholder for no closing, otherwise
// rows built from Closing::review.
void ClosingReviewPanel::setCierre(const std::optional<CierreCaja>& cierre)
{
    Kit::clearLayout(m_rows);
    if (!cierre) {
        m_stack->setCurrentIndex(0);
        return;
    }
    auto* headRow = new QWidget(m_content);
    auto* head = new QHBoxLayout(headRow);
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(Kit::label(QStringLiteral("Arqueo de Caja"), AppTheme::titleLarge(), Tone::Title), 1);
    QToolButton* print = printIconButton(QStringLiteral("reimprimirCierreIcon"), QStringLiteral("Reimprimir Reporte Z"), headRow);
    connect(print, &QToolButton::clicked, this, &ClosingReviewPanel::reprintRequested);
    head->addWidget(print);
    m_rows->addWidget(headRow);
    m_rows->addWidget(Kit::divider());
    using K = Closing::ReviewLine::Kind;
    // Each review line is laid out by its kind; lines keep the order that Closing::review returns.
    for (const Closing::ReviewLine& line : Closing::review(*cierre)) {
        switch (line.kind) {
        case K::Detail:
            m_rows->addWidget(detailRow(line.label, line.value));
            break;
        // A section opens with a gap and a divider before its heading, separating it from the rows
        // above.
        case K::Section:
            m_rows->addSpacing(6);
            m_rows->addWidget(Kit::divider());
            m_rows->addWidget(heading(line.label));
            break;
        case K::Row:
            m_rows->addWidget(endsRow(line.label, line.value, false));
            break;
        case K::BoldRow:
            m_rows->addWidget(endsRow(line.label, line.value, true));
            break;
        // Remarks are the only line shown without a label: italic, wrapping, and named so tests
        // can find them.
        case K::Remarks: {
            QLabel* remarks = Kit::label(line.value, small(), Tone::Body);
            QFont f = remarks->font();
            f.setItalic(true);
            remarks->setFont(f);
            remarks->setWordWrap(true);
            remarks->setObjectName(QStringLiteral("closingRemarks"));
            m_rows->addWidget(remarks);
            break;
        }
        }
    }
    m_rows->addSpacing(12);
    auto* button = new QPushButton(QStringLiteral("Reimprimir Reporte Z"), m_content);
    button->setObjectName(QStringLiteral("reimprimirCierreButton"));
    button->setIcon(Kit::glyphIcon(Icons::print, AppTheme::onPrimary, 18));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, &ClosingReviewPanel::reprintRequested);
    m_rows->addWidget(button);
    m_rows->addStretch(1);
    m_stack->setCurrentIndex(1);
    // Starts every newly shown closing at the top of the scroll area.
    scrollToTop(m_stack);
}
