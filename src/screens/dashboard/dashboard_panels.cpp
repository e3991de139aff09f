/*
 * Builds the dashboard page's sections as widgets that show a DashboardFigures::Snapshot: the
 * header with the rate and sync chips, the period pills, the four KPI cards, the chart, the quick
 * actions, the payment split, the latest sales and the critical stock list. SectionCard gives each
 * boxed section a heading row and a body that the subclasses fill. Data comes in through
 * showFigures or a setter, and user actions leave as signals. Several setters compare the new data
 * with what is shown and skip rebuilding or rewriting when nothing changed.
 */
#include "screens/dashboard/dashboard_panels.h"

#include "core/money.h"
#include "screens/dashboard/critical_stock_list.h"
#include "screens/dashboard/dashboard_chart.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace DashboardFigures;

namespace {
// Spacing between the KPI cards.
constexpr int kGap = 16;
}

// ---------------------------------------------------------------------- DashboardHeader

DashboardHeader::DashboardHeader(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Empty until setGreeting is called.
    m_greeting = Kit::label(QString(), AppTheme::headlineMedium(), Tone::Title);
    m_greeting->setObjectName(QStringLiteral("greeting"));
    texts->addWidget(m_greeting);
    texts->addWidget(Kit::label(QStringLiteral("Resumen operativo de Voraru ZE para hoy"), AppTheme::bodyLarge(), Tone::Secondary));
    row->addLayout(texts, 1);

    QFrame* rate = Kit::frame(QStringLiteral("rateChip"), "chip", this);
    rate->setFixedHeight(34);
    auto* rateRow = new QHBoxLayout(rate);
    rateRow->setContentsMargins(12, 0, 4, 0);
    rateRow->setSpacing(4);
    rateRow->addWidget(Kit::icon(Icons::currencyExchange, 16, Tone::Primary));
    m_tasa = Kit::label(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Title);
    m_tasa->setObjectName(QStringLiteral("rateChipText"));
    rateRow->addWidget(m_tasa);
    // The refresh button and the spinner share a slot in the rate chip; setRefreshingTasa shows
    // one of them at a time.
    m_refresh = Kit::iconButton(Icons::refresh, AppTheme::primary, 16, QStringLiteral("refreshTasa"), rate);
    m_refresh->setToolTip(QStringLiteral("Actualizar tasa"));
    rateRow->addWidget(m_refresh);
    m_spinner = new Spinner(AppTheme::color(AppTheme::primary), 16, rate);
    m_spinner->setFixedSize(24, 24);
    m_spinner->hide();
    rateRow->addWidget(m_spinner);
    // A click is passed on as refreshTasaRequested; the header does not refresh anything itself.
    connect(m_refresh, &QToolButton::clicked, this, &DashboardHeader::refreshTasaRequested);
    row->addWidget(rate);

    m_sync = Kit::faceButton(QStringLiteral("syncChip"), this);
    Kit::setVariant(m_sync, "chip");
    m_sync->setProperty("round", true);
    m_sync->setFixedHeight(34);
    auto* syncRow = new QHBoxLayout(m_sync);
    syncRow->setContentsMargins(12, 0, 12, 0);
    syncRow->setSpacing(6);
    m_syncDot = Kit::icon(Icons::circle, 10, Tone::Warning);
    syncRow->addWidget(m_syncDot);
    m_syncText = Kit::label(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Title);
    m_syncText->setObjectName(QStringLiteral("syncChipText"));
    syncRow->addWidget(m_syncText);
    m_syncIcon = Kit::icon(Icons::sync, 16, Tone::Primary);
    m_syncIcon->hide();
    syncRow->addWidget(m_syncIcon);
    Kit::letClicksThrough(m_sync);
    // The chip stays clickable at all times, but a click emits syncRequested only when the last
    // SyncChip was tappable.
    connect(m_sync, &QPushButton::clicked, this, [this] {
        if (m_syncTappable)
            Q_EMIT syncRequested();
    });
    row->addWidget(m_sync);
}

void DashboardHeader::setGreeting(const QString& text) { m_greeting->setText(text); }

void DashboardHeader::setTasa(double tasa) { m_tasa->setText(QStringLiteral("BCV: ") + formatMoney(tasa) + QStringLiteral(" Bs/$")); }

void DashboardHeader::setRefreshingTasa(bool refreshing)
{
    m_refresh->setVisible(!refreshing);
    m_spinner->setVisible(refreshing);
}

// Reads the spinner's own hidden flag rather than isVisible, so the answer holds even while the
// header itself is not shown.
bool DashboardHeader::isRefreshingTasa() const { return !m_spinner->isHidden(); }

// Each call rewrites the tappable flag, the dot's tone, the text, the icon and the cursor.
void DashboardHeader::setSync(const SyncChip& chip)
{
    m_syncTappable = chip.tappable;
    Kit::setTone(m_syncDot, chip.dot == SyncChip::Dot::Online ? Tone::Primary : Tone::Warning);
    m_syncText->setText(chip.text);
    m_syncIcon->setVisible(chip.syncIcon);
    m_sync->setCursor(chip.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A new text can change the chip's width, so the layout is asked to measure it again.
    m_sync->updateGeometry();
}

QString DashboardHeader::greetingText() const { return m_greeting->text(); }
QString DashboardHeader::tasaText() const { return m_tasa->text(); }
QString DashboardHeader::syncText() const { return m_syncText->text(); }

// ---------------------------------------------------------------------- PeriodPills

PeriodPills::PeriodPills(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // One pill per period, in periods() order. Each lambda keeps its own copy of the period to
    // emit.
    for (DashboardPeriod period : periods()) {
        auto* pill = new PillButton(periodText(period), this);
        pill->setObjectName(QStringLiteral("periodPill"));
        connect(pill, &QPushButton::clicked, this, [this, period] { Q_EMIT periodChosen(period); });
        row->addWidget(pill);
        m_pills.push_back(pill);
    }
    row->addStretch(1);
}

// Pill i matches periods()[i], so exactly one pill is selected when the period is one of the
// three.
void PeriodPills::setSelected(DashboardPeriod period)
{
    for (size_t i = 0; i < m_pills.size(); ++i)
        m_pills[i]->setSelected(periods()[i] == period);
}

// Indexing by the enum value works because periods() lists the values in enum order.
PillButton* PeriodPills::pill(DashboardPeriod period) const { return m_pills[size_t(period)]; }

// ---------------------------------------------------------------------- KeyFigureCards

KeyFigureCards::KeyFigureCards(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kGap);
    // With no size constraint, the grid does not force a minimum width. Together with
    // minimumSizeHint's zero width, this lets the parent narrow the widget so resizeEvent can
    // choose fewer columns.
    m_grid->setSizeConstraint(QLayout::SetNoConstraint);
    m_cards[0] = new KpiCard(QStringLiteral("kpiTotal"), Icons::attachMoney, QString(), Tone::Primary, this);
    m_cards[1] = new KpiCard(QStringLiteral("kpiCount"), Icons::receiptLong, QString(), Tone::Success, this);
    m_cards[2] = new KpiCard(QStringLiteral("kpiAverage"), Icons::trendingUp, QStringLiteral("Ticket Promedio"), Tone::Secondary, this);
    m_cards[3] = new KpiCard(QStringLiteral("kpiStock"), Icons::inventory, QStringLiteral("Alertas Stock"), Tone::Warning, this);
    // The constructor starts with four cards in one row.
    arrange(4);
}

QSize KeyFigureCards::minimumSizeHint() const { return {0, m_grid->minimumSize().height()}; }

// Above 900 px gives 4 columns and above 500 px gives 2; for example, 700 px gives 2, and 500 px
// or less gives 1.
int KeyFigureCards::columnsFor(int width) { return width > 900 ? 4 : width > 500 ? 2 : 1; }

// A repeated column count does nothing. Otherwise every card is taken out and put back row by row:
// with 2 columns, cards 0 and 1 go in row 0 and cards 2 and 3 in row 1.
void KeyFigureCards::arrange(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (KpiCard* c : m_cards)
        m_grid->removeWidget(c);
    // Unused columns get stretch 0, so a wider earlier layout leaves no empty stretching column
    // behind.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        m_grid->addWidget(m_cards[size_t(i)], i / columns, i % columns);
}

void KeyFigureCards::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The column count follows the new width after each resize.
    arrange(columnsFor(e->size().width()));
}

void KeyFigureCards::showFigures(const Snapshot& s)
{
    // Only the first two cards put the period in their caption; the other two keep the captions
    // from the constructor.
    const QString period = periodText(s.period);
    m_cards[0]->setCaption(QStringLiteral("Total Ventas (") + period + QStringLiteral(")"));
    m_cards[0]->setValue(formatUsd(s.figures.total));
    m_cards[0]->setDetail(QStringLiteral("Equiv. a Bs. ") + formatMoney(s.figures.totalBs));
    m_cards[1]->setCaption(QStringLiteral("Transacciones (") + period + QStringLiteral(")"));
    m_cards[1]->setValue(QString::number(s.figures.count));
    m_cards[1]->setDetail(QStringLiteral("Operaciones registradas"));
    m_cards[2]->setValue(formatUsd(s.figures.average));
    m_cards[2]->setDetail(QStringLiteral("Promedio por compra"));
    m_cards[3]->setValue(QString::number(s.stock.alertas()));
    m_cards[3]->setDetail(QString::number(s.stock.agotados) + QStringLiteral(" agotados / ") + QString::number(s.stock.bajos) +
                          QStringLiteral(" bajos"));
    // The stock card shows its warning look whenever there is at least one alert.
    m_cards[3]->setWarning(s.stock.alertas() > 0);
}

// ---------------------------------------------------------------------- SectionCard

SectionCard::SectionCard(const QString& name, const QString& heading, QWidget* parent) : QFrame(parent)
{
    setObjectName(name);
    setProperty("variant", QStringLiteral("card"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(12);
    m_head = new QHBoxLayout;
    m_head->setSpacing(8);
    m_heading = Kit::label(heading, AppTheme::titleMedium(), Tone::Title);
    m_heading->setObjectName(QStringLiteral("sectionHeading"));
    m_head->addWidget(m_heading, 1);
    col->addLayout(m_head);
    m_body = new QVBoxLayout;
    m_body->setSpacing(10);
    col->addLayout(m_body);
}

// ---------------------------------------------------------------------- ChartSection

ChartSection::ChartSection(QWidget* parent) : SectionCard(QStringLiteral("chartSection"), QString(), parent)
{
    m_sub = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize), Tone::Hint);
    body()->addWidget(m_sub);
    m_chart = new SalesChart(this);
    body()->addWidget(m_chart);
}

// Also passes the snapshot's maximum to setBuckets, which fixes the bar heights and may start the
// bar animation.
void ChartSection::showFigures(const Snapshot& s)
{
    heading()->setText(chartHeading(s.period));
    m_sub->setText(chartSubheading(s.period));
    m_chart->setBuckets(s.buckets, s.maxAmount);
}

QString ChartSection::subheading() const { return m_sub->text(); }

// ---------------------------------------------------------------------- QuickActions

QuickActions::QuickActions(QWidget* parent) : SectionCard(QStringLiteral("quickActions"), QStringLiteral("Accesos Rápidos"), parent)
{
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    // Each tile's signal is a pointer to a QuickActions member signal, connected directly to the
    // button's clicked.
    struct Action {
        const char* label;
        char32_t glyph;
        Tone tone;
        void (QuickActions::*signal)();
    };
    const Action actions[] = {
        {"Nueva Venta", Icons::pointOfSale, Tone::Primary, &QuickActions::nuevaVenta},
        {"Ver Inventario", Icons::inventory, Tone::Success, &QuickActions::verInventario},
        {"Sincronizar", Icons::sync, Tone::Warning, &QuickActions::sincronizar},
        {"Ver Reportes", Icons::analytics, Tone::Secondary, &QuickActions::verReportes},
    };
    int i = 0;
    for (const Action& a : actions) {
        QPushButton* button = Kit::faceButton(QStringLiteral("quickAction"), this);
        Kit::setVariant(button, "tile");
        // The button's own text stays empty; the visible label is a child inside its layout. The
        // accessible name keeps the label for action() to find.
        button->setText(QString());
        button->setAccessibleName(QString::fromUtf8(a.label));
        auto* face = new QVBoxLayout(button);
        face->setContentsMargins(10, 12, 10, 12);
        face->setSpacing(6);
        face->addWidget(Kit::icon(a.glyph, 24, a.tone));
        QLabel* text = Kit::label(QString::fromUtf8(a.label), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Title);
        text->setAlignment(Qt::AlignCenter);
        face->addWidget(text);
        Kit::letClicksThrough(button);
        connect(button, &QPushButton::clicked, this, a.signal);
        // Four tiles in a 2 x 2 grid, two per row.
        grid->addWidget(button, i / 2, i % 2);
        ++i;
    }
    body()->addLayout(grid);
}

// Finds a tile by its accessible name, that is, its label. It returns nullptr when no tile
// matches.
QPushButton* QuickActions::action(const QString& label) const
{
    for (QPushButton* b : findChildren<QPushButton*>(QStringLiteral("quickAction")))
        if (b->accessibleName() == label)
            return b;
    return nullptr;
}

// ---------------------------------------------------------------------- PaymentSplitSection

PaymentSplitSection::PaymentSplitSection(QWidget* parent) : SectionCard(QStringLiteral("paymentSplit"), QString(), parent)
{
    m_bar = new PaymentSplitBar(this);
    body()->addWidget(m_bar);
    auto* legends = new QHBoxLayout;
    // Builds one legend column, a dot and a title over an empty value label. It returns that value
    // label so showFigures can fill it.
    const auto legend = [legends](const QString& title, QRgb color) {
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(new LegendDot(color, 10));
        head->addWidget(Kit::label(title, AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary), 1);
        col->addLayout(head);
        QLabel* value = Kit::label(QString(), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Title);
        col->addWidget(value);
        legends->addLayout(col, 1);
        return value;
    };
    m_cash = legend(QStringLiteral("Efectivo ($)"), AppTheme::primary);
    m_cash->setObjectName(QStringLiteral("cashLegend"));
    m_mobile = legend(QStringLiteral("Pago Móvil (Bs)"), AppTheme::splitMobile);
    m_mobile->setObjectName(QStringLiteral("mobileLegend"));
    body()->addLayout(legends);
}

void PaymentSplitSection::showFigures(const Snapshot& s)
{
    heading()->setText(QStringLiteral("Distribución de Pagos (") + periodText(s.period) + QStringLiteral(")"));
    // The bar gets the whole-number weights, while the legends show the shares rounded to whole
    // percents through formatMoney with 0 decimals.
    m_bar->setWeights(s.split.cashWeight, s.split.mobileWeight);
    m_cash->setText(formatUsd(s.split.cashUsd) + QStringLiteral(" (") + formatMoney(s.split.cashShare, 0) + QStringLiteral("%)"));
    m_mobile->setText(formatMoney(s.split.mobileBs) + QStringLiteral(" Bs (") + formatMoney(s.split.mobileShare, 0) + QStringLiteral("%)"));
}

QString PaymentSplitSection::cashLegend() const { return m_cash->text(); }
QString PaymentSplitSection::mobileLegend() const { return m_mobile->text(); }

// ---------------------------------------------------------------------- RecentSales

RecentSales::RecentSales(QWidget* parent) : SectionCard(QStringLiteral("recentSales"), QStringLiteral("Últimas Transacciones"), parent)
{
    // The history button sits at the right of the heading row.
    QPushButton* historial = Kit::textButton(QStringLiteral("Ver Historial"), Tone::Primary, this);
    historial->setObjectName(QStringLiteral("verHistorial"));
    connect(historial, &QPushButton::clicked, this, &RecentSales::verHistorial);
    headRow()->addWidget(historial);
    m_list = new QVBoxLayout;
    m_list->setSpacing(0);
    body()->addLayout(m_list);
    m_empty = Kit::label(QStringLiteral("No hay transacciones registradas todavía."), AppTheme::bodyMedium(), Tone::Hint);
    m_empty->setObjectName(QStringLiteral("recentEmpty"));
    body()->addWidget(m_empty);
}

namespace {
// What a row of the latest sales shows of a sale.
bool sameRow(const Venta& a, const Venta& b)
{
    // Two sales count as the same row when the id, date, totals, rate, payments, change and sync
    // flag all match.
    return a.id == b.id && a.fechaVenta == b.fechaVenta && a.totalDolar == b.totalDolar && a.tasaBcvUsada == b.tasaBcvUsada &&
           a.pagoEfectivoDolar == b.pagoEfectivoDolar && a.pagoMobileBs == b.pagoMobileBs && a.vueltoBs == b.vueltoBs &&
           a.sincronizado == b.sincronizado;
}
}  // namespace

// The first call always builds rows. Later calls rebuild only when the count or any compared field
// differs.
void RecentSales::setVentas(const std::vector<Venta>& ventas)
{
    // A reload with the same sales keeps its rows.
    if (m_built && ventas.size() == m_ventas.size() && std::equal(ventas.begin(), ventas.end(), m_ventas.begin(), sameRow)) {
        // Even when nothing is rebuilt, the stored list is replaced, so a click emits the sale as
        // it was just given.
        m_ventas = ventas;
        return;
    }
    m_built = true;
    m_ventas = ventas;
    // The old rows and dividers are removed before the new ones are added.
    Kit::clearLayout(m_list);
    m_empty->setVisible(ventas.empty());
    for (size_t i = 0; i < m_ventas.size(); ++i) {
        const Venta& v = m_ventas[i];
        // A divider goes between rows, never before the first.
        if (i > 0)
            m_list->addWidget(Kit::divider(this));
        QPushButton* row = Kit::faceButton(QStringLiteral("saleRow"), this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 10, 6, 10);
        line->setSpacing(12);
        const PaymentKind kind = paymentKind(v);
        const char32_t glyph = kind == PaymentKind::Mobile ? Icons::phoneIphone : kind == PaymentKind::Mixed ? Icons::wallet : Icons::payments;
        QLabel* icon = Kit::icon(glyph, 20, Tone::Primary);
        icon->setObjectName(QStringLiteral("paymentIcon"));
        icon->setProperty("glyph", uint(glyph));
        icon->setProperty("variant", QStringLiteral("iconTile"));
        icon->setFixedSize(36, 36);
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(Kit::label(saleTitle(v), AppTheme::font(AppTheme::bodyLargeSize, QFont::DemiBold), Tone::Title));
        texts->addWidget(Kit::label(saleSubtitle(v), AppTheme::font(AppTheme::bodySmallSize), Tone::Hint));
        line->addLayout(texts, 1);
        auto* amounts = new QVBoxLayout;
        amounts->setSpacing(2);
        QLabel* usd = Kit::label(formatUsd(v.totalDolar), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Title);
        usd->setAlignment(Qt::AlignRight);
        amounts->addWidget(usd);
        QLabel* bs = Kit::label(saleTotalBs(v), AppTheme::font(AppTheme::bodySmallSize), Tone::Secondary);
        bs->setAlignment(Qt::AlignRight);
        amounts->addWidget(bs);
        line->addLayout(amounts);
        QLabel* cloud = Kit::icon(v.sincronizado ? Icons::cloudDone : Icons::cloudOff, 18, v.sincronizado ? Tone::Primary : Tone::Warning);
        cloud->setObjectName(QStringLiteral("cloudMark"));
        line->addWidget(cloud);
        Kit::letClicksThrough(row);
        // The lambda captures the index, not the sale, and checks it against the current list
        // before emitting.
        connect(row, &QPushButton::clicked, this, [this, i] {
            if (i < m_ventas.size())
                Q_EMIT saleChosen(m_ventas[i]);
        });
        m_list->addWidget(row);
    }
}

// Only QPushButton items are returned, so the dividers between rows are skipped.
QList<QPushButton*> RecentSales::rows() const
{
    QList<QPushButton*> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(m_list->itemAt(i)->widget()))
            out << b;
    return out;
}

// Empty while the placeholder is hidden.
QString RecentSales::emptyText() const { return m_empty->isHidden() ? QString() : m_empty->text(); }

// ---------------------------------------------------------------------- CriticalStock

CriticalStock::CriticalStock(QWidget* parent) : SectionCard(QStringLiteral("stockAlerts"), QStringLiteral("Existencias Críticas"), parent)
{
    m_badge = new StatusBadge(QString(), StatusBadge::State::Info, this);
    m_badge->setObjectName(QStringLiteral("alertBadge"));
    // The badge keeps its own size, whatever height the heading takes.
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headRow()->addWidget(m_badge, 0, Qt::AlignVCenter);
    // The list starts hidden at zero height until setProductos gives it rows.
    m_list = new CriticalStockList(kMaxListHeight, this);
    m_list->setFixedHeight(0);
    m_list->hide();
    body()->addWidget(m_list);
    m_empty = Kit::label(QStringLiteral("Todo el inventario está óptimo."), AppTheme::bodyMedium(), Tone::Hint);
    m_empty->setObjectName(QStringLiteral("stockEmpty"));
    body()->addWidget(m_empty);
    connect(m_list, &CriticalStockList::restockRequested, this, &CriticalStock::restockRequested);
}

// The badge text and state, the list's height and visibility, and the placeholder's visibility are
// each written only when they differ from what is set now.
void CriticalStock::setProductos(const std::vector<Producto>& criticos)
{
    const qint64 n = qint64(criticos.size());
    const QString badge = QString::number(n) + QStringLiteral(" alertas");
    if (m_badge->text() != badge)
        m_badge->setText(badge);
    // The badge is Negative whenever at least one product is listed, otherwise Info.
    const StatusBadge::State state = n > 0 ? StatusBadge::State::Negative : StatusBadge::State::Info;
    if (m_badge->state() != state)
        m_badge->setState(state);
    m_list->stockModel()->setProductos(criticos);
    const int height = m_list->wantedHeight();
    // Checking the minimum height as well as the current height makes the fixed height apply again
    // if either one has drifted.
    if (m_list->height() != height || m_list->minimumHeight() != height)
        m_list->setFixedHeight(height);
    // The list shows exactly when there are products, and the placeholder shows exactly when there
    // are none.
    if (m_list->isHidden() != criticos.empty())
        m_list->setVisible(!criticos.empty());
    if (m_empty->isHidden() != !criticos.empty())
        m_empty->setVisible(criticos.empty());
}

QString CriticalStock::badgeText() const { return m_badge->text(); }

QString CriticalStock::emptyText() const { return m_empty->isHidden() ? QString() : m_empty->text(); }
