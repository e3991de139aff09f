/*
 * Builds the inventory page's widgets: the header with its tabs and search, the four figure cards,
 * the catalogue toolbar, a painted stock badge, the product detail panel, the tools tab and a
 * collapsible sidebar. Each class lays itself out once in its constructor and keeps pointers only
 * to the parts that later calls change. The actions these widgets wire up leave as signals, so
 * stock changes, edits, deletes, wipes and syncs happen in whoever connects to them. Texts come
 * ready-made from the Inventory rules, and object names set on children let findChild-based
 * accessors such as value() and adjustButton() locate them again.
 */
#include "screens/inventory/inventory_panels.h"

#include "screens/inventory/inventory_table.h"
#include "widgets/info_widgets.h"
#include "widgets/key_router.h"
#include "widgets/kit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Shorthand for a bold theme font at the given point size.
QFont bold(int size) { return AppTheme::font(size, QFont::Bold); }

// Creates a KpiCard and restyles its value label, found by the object name "kpiValue", with a
// larger bold font and the card's tone. A Muted card shows its value in the Title tone instead.
// When no such child exists, the card comes back unstyled.
KpiCard* figureCard(const QString& name, char32_t glyph, const QString& caption, Tone tone)
{
    auto* card = new KpiCard(name, glyph, caption, tone);
    if (auto* value = card->findChild<QLabel*>(QStringLiteral("kpiValue"))) {
        Kit::setTone(value, tone == Tone::Muted ? Tone::Title : tone);
        value->setFont(AppTheme::font(AppTheme::titleLargeSize + 2, QFont::Bold));
    }
    return card;
}

// A pointer-cursor button that never takes focus. The "variant" property is set only when a
// variant is given, so nullptr keeps the style sheet's default button look.
QPushButton* button(const QString& text, const QString& name, const char* variant)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    if (variant)
        b->setProperty("variant", QString::fromLatin1(variant));
    return b;
}

}  // namespace

// ---- InventoryHeader ----

InventoryHeader::InventoryHeader(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("inventoryHeader"));
    // Lets the style sheet paint this frame's background for the "bar" variant.
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("variant", QStringLiteral("bar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 16, 0);
    row->setSpacing(12);
    QLabel* icon = Kit::icon(Icons::inventory, 26, Tone::Primary);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* title = Kit::label(QStringLiteral("Gestión de Inventario"), AppTheme::titleLarge(), Tone::Title);
    title->setObjectName(QStringLiteral("inventoryTitle"));
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("inventoryTabs"));
    m_tabs->addTab(QStringLiteral("Inventario y Catálogo"));
    m_tabs->addTab(QStringLiteral("Herramientas"));
    // Without the base line and expansion, the two tabs keep their natural widths and draw no
    // strip under themselves.
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->setFont(bold(AppTheme::bodyMediumSize));
    // The tabs are bottom-aligned and the row has a bottom margin of 0, so they sit on the
    // header's lower edge while the other children stay vertically centred.
    row->addWidget(m_tabs, 0, Qt::AlignBottom);
    row->addStretch(1);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("headerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar..."));
    m_search->addAction(Kit::glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    KeyRouter::takeScannedCodes(m_search);
    m_search->setFixedWidth(220);
    row->addWidget(m_search, 0, Qt::AlignVCenter);
    m_user = Kit::faceButton(QStringLiteral("userChip"));
    auto* face = new QHBoxLayout(m_user);
    face->setContentsMargins(6, 4, 6, 4);
    face->setSpacing(8);
    auto* avatar = new Avatar(30, 11);
    // The initials and the "Administrador" label are fixed texts, not read from any user data.
    avatar->setInitials(QStringLiteral("AD"));
    face->addWidget(avatar);
    face->addWidget(Kit::label(QStringLiteral("Administrador"), bold(AppTheme::bodyMediumSize), Tone::Title));
    face->addWidget(Kit::icon(Icons::arrowDropDown, 20, Tone::Muted));
    Kit::letClicksThrough(m_user);
    row->addWidget(m_user, 0, Qt::AlignVCenter);
    setFixedHeight(58);
}

// ---- InventoryKpiRow ----

InventoryKpiRow::InventoryKpiRow(QWidget* parent) : QWidget(parent)
{
    // Cards are laid edge to edge in the widget, 14 px apart.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_valuation = figureCard(QStringLiteral("valoracionCard"), Icons::attachMoney, QStringLiteral("Valoración Stock (Costo / Venta)"),
                             Tone::Primary);
    m_alert = figureCard(QStringLiteral("alertaCard"), Icons::warningAmber, QStringLiteral("En Alerta"), Tone::Warning);
    m_agotados = figureCard(QStringLiteral("agotadosCard"), Icons::block, QStringLiteral("Agotados"), Tone::Danger);
    m_units = figureCard(QStringLiteral("existenciasCard"), Icons::inventory2, QStringLiteral("Total Existencias"), Tone::Muted);
    // Stretches 2, 1, 1, 1 split the spare width into five parts, so the valuation card gets twice
    // the share of each other card.
    row->addWidget(m_valuation, 2);
    row->addWidget(m_alert, 1);
    row->addWidget(m_agotados, 1);
    row->addWidget(m_units, 1);
}

// Only the values and the valuation's detail (the profit text) come from KpiTexts. The other three
// detail lines are fixed strings reset on every call.
void InventoryKpiRow::setTexts(const Inventory::KpiTexts& t)
{
    m_valuation->setValue(t.valuation);
    m_valuation->setDetail(t.profit);
    m_alert->setValue(t.alert);
    // The 10 here is written into the text and is not read from kLowStockLimit.
    m_alert->setDetail(QStringLiteral("Existencias críticas (<=10)"));
    m_agotados->setValue(t.agotados);
    m_agotados->setDetail(QStringLiteral("Productos sin stock"));
    m_units->setValue(t.units);
    m_units->setDetail(QStringLiteral("Total unidades físicas"));
}

// ---- CatalogueToolbar ----

CatalogueToolbar::CatalogueToolbar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("catalogueSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar por nombre o código de barras..."));
    m_search->addAction(Kit::glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    // Stretch 1 gives the search every pixel the combos and the button leave free.
    row->addWidget(m_search, 1);
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("categoryFilter"));
    // categoryOptions(0) yields only the "all categories" entry, so the combo starts with one item
    // until setCategories supplies the real list.
    m_category->addItems(Inventory::categoryOptions(0));
    m_category->setFocusPolicy(Qt::NoFocus);
    m_category->setMinimumWidth(150);
    row->addWidget(m_category);
    m_status = new QComboBox;
    m_status->setObjectName(QStringLiteral("statusFilter"));
    m_status->addItems(Inventory::statusOptions());
    m_status->setFocusPolicy(Qt::NoFocus);
    m_status->setMinimumWidth(130);
    row->addWidget(m_status);
    m_new = button(QStringLiteral("Nuevo producto"), QStringLiteral("nuevoProducto"), nullptr);
    m_new->setIcon(Kit::glyphIcon(Icons::add, AppTheme::onPrimary, 18));
    row->addWidget(m_new);
}

// Reads the current items first and returns when they already equal the new options, so an
// unchanged list keeps the choice and emits nothing. Otherwise the list is rebuilt under a
// QSignalBlocker, so no index-change signal fires during clear, add and select. Listeners are not
// told even when the choice falls back to index 0. For example, with "Sin categoría" chosen and
// the new list holding only the "all" entry, indexOf returns -1 and index 0 is selected.
void CatalogueToolbar::setCategories(const QStringList& options)
{
    QStringList now;
    for (int i = 0; i < m_category->count(); ++i)
        now << m_category->itemText(i);
    if (now == options)
        return;
    const QString chosen = m_category->currentText();
    const QSignalBlocker block(m_category);
    m_category->clear();
    m_category->addItems(options);
    const int keep = int(options.indexOf(chosen));
    m_category->setCurrentIndex(keep >= 0 ? keep : 0);
}

// ---- StockBadge ----

StockBadge::StockBadge(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stockBadge"));
    // Only the height is fixed. The width comes from sizeHint, which depends on the status text.
    setFixedHeight(24);
}

// updateGeometry is needed because a different status text changes sizeHint's width. update() then
// repaints the new colours and text.
void StockBadge::setStatus(Inventory::StockStatus status)
{
    m_status = status;
    updateGeometry();
    update();
}

// Width is the status text's advance in the bold small-label font plus 18 px of padding; height
// matches the fixed 24. A text 60 px wide gives a 78×24 hint.
QSize StockBadge::sizeHint() const
{
    const QFontMetrics fm(AppTheme::font(AppTheme::labelSmallSize, QFont::Bold));
    return QSize(fm.horizontalAdvance(text()) + 18, 24);
}

// Painting is delegated to paintStockBadge, so the badge's look follows whatever that function
// draws for the table.
void StockBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintStockBadge(&painter, rect(), m_status);
}

// ---- ProductDetailPanel ----

ProductDetailPanel::ProductDetailPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("detailPanel"));
    setProperty("variant", QStringLiteral("card"));
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the placeholder and page 1 the scrollable form. setProduct switches between them,
    // and showsPlaceholder and nameText read the current index.
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);

    auto* empty = new QWidget;
    auto* emptyCol = new QVBoxLayout(empty);
    emptyCol->addStretch(1);
    emptyCol->addWidget(Kit::icon(Icons::inventory2, 48, Tone::Outline), 0, Qt::AlignHCenter);
    QLabel* placeholder = Kit::label(QStringLiteral("Seleccione un producto para ver el detalle"), AppTheme::bodyLarge(), Tone::Hint);
    placeholder->setObjectName(QStringLiteral("detailPlaceholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    emptyCol->addWidget(placeholder);
    emptyCol->addStretch(1);
    m_stack->addWidget(empty);

    // The scroll area resizes its content to the panel's fixed width and never scrolls sideways;
    // long values wrap instead.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setProperty("variant", QStringLiteral("thinScroll"));
    auto* content = new QWidget;
    Kit::setVariant(content, "transparent");
    scroll->setWidget(content);
    // With the viewport unfilled and the content transparent, the card background shows behind the
    // form.
    scroll->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(scroll);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 14);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(Kit::label(QStringLiteral("Ficha de Producto"), bold(AppTheme::titleMediumSize), Tone::Title), 1);
    QToolButton* close = Kit::iconButton(Icons::close, AppTheme::iconMuted, 18, QStringLiteral("detailClose"));
    // The click is only re-emitted. The panel does not clear or hide itself; the receiver must
    // call setProduct or hide it.
    connect(close, &QToolButton::clicked, this, &ProductDetailPanel::closeRequested);
    head->addWidget(close);
    col->addLayout(head);

    auto* who = new QHBoxLayout;
    who->setSpacing(10);
    m_initials = Kit::label(QString(), bold(AppTheme::bodyLargeSize), Tone::Primary);
    m_initials->setObjectName(QStringLiteral("detailInitials"));
    m_initials->setProperty("variant", QStringLiteral("roundIcon"));
    m_initials->setFixedSize(36, 36);
    m_initials->setAlignment(Qt::AlignCenter);
    who->addWidget(m_initials, 0, Qt::AlignTop);
    auto* whoText = new QVBoxLayout;
    whoText->setSpacing(2);
    m_name = Kit::label(QString(), bold(AppTheme::bodyLargeSize), Tone::Title);
    m_name->setObjectName(QStringLiteral("detailName"));
    m_name->setWordWrap(true);
    whoText->addWidget(m_name);
    // The supplier line is the fixed kNoSupplier text and is never updated by setProduct.
    whoText->addWidget(Kit::label(Inventory::kNoSupplier, AppTheme::font(AppTheme::bodySmallSize), Tone::Secondary));
    m_badge = new StockBadge;
    whoText->addWidget(m_badge, 0, Qt::AlignLeft);
    who->addLayout(whoText, 1);
    col->addLayout(who);
    col->addWidget(Kit::divider());

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Adds a row with a secondary caption in column 0 and a right-aligned, wrapping bold value in
    // column 1. The value's object name is "detail_" plus the row name, which is exactly what
    // value() looks up.
    const auto rowOf = [grid, this](int r, const QString& label, const QString& name, Tone tone) {
        grid->addWidget(Kit::label(label, AppTheme::font(AppTheme::bodySmallSize), Tone::Secondary), r, 0);
        QLabel* value = Kit::label(QString(), bold(AppTheme::bodySmallSize), tone);
        value->setObjectName(QStringLiteral("detail_") + name);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setWordWrap(true);
        grid->addWidget(value, r, 1);
        return value;
    };
    m_barcode = rowOf(0, QStringLiteral("Código de barras"), QStringLiteral("barcode"), Tone::Title);
    m_price = rowOf(1, QStringLiteral("Precio de venta"), QStringLiteral("price"), Tone::Title);
    m_stockValue = rowOf(2, QStringLiteral("Stock actual"), QStringLiteral("stock"), Tone::Primary);
    m_minimum = rowOf(3, QStringLiteral("Stock mínimo"), QStringLiteral("minimum"), Tone::Warning);
    m_category = rowOf(4, QStringLiteral("Categoría"), QStringLiteral("category"), Tone::Title);
    // Column 1 takes the spare width, so captions keep their natural width.
    grid->setColumnStretch(1, 1);
    col->addLayout(grid);
    col->addWidget(Kit::divider());

    col->addWidget(Kit::label(QStringLiteral("Ajuste de Stock Rápido"), bold(AppTheme::bodyMediumSize), Tone::Title));
    auto* adjust = new QGridLayout;
    adjust->setSpacing(6);
    // Builds one adjustment button whose text gets an explicit "+" only for positive deltas;
    // negatives carry their own minus from QString::number. The object name is "adjust" plus the
    // number, for example "adjust-10", which adjustButton(-10) finds. A click only emits
    // adjustRequested(d); the stock itself is changed by the receiver.
    const auto delta = [this](int d, const char* variant) {
        const QString text = (d > 0 ? QStringLiteral("+") : QString()) + QString::number(d);
        QPushButton* b = button(text, QStringLiteral("adjust") + QString::number(d), variant);
        b->setProperty("compact", true);
        connect(b, &QPushButton::clicked, this, [this, d] { Q_EMIT adjustRequested(d); });
        return b;
    };
    adjust->addWidget(delta(-10, "dangerOutlined"), 0, 0);
    adjust->addWidget(delta(-5, "dangerOutlined"), 0, 1);
    adjust->addWidget(delta(5, "chip"), 0, 2);
    adjust->addWidget(delta(10, "chip"), 0, 3);
    // Named "adjust50" so adjustButton(50) finds it. It spans all four columns of the second row.
    QPushButton* restock = button(QStringLiteral("Reabastecer (+50)"), QStringLiteral("adjust50"), "chip");
    connect(restock, &QPushButton::clicked, this, [this] { Q_EMIT adjustRequested(50); });
    adjust->addWidget(restock, 1, 0, 1, 4);
    col->addLayout(adjust);
    // The stretch pushes the edit and delete buttons to the bottom of the form when it is shorter
    // than the panel.
    col->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPushButton* edit = button(QStringLiteral("Editar"), QStringLiteral("detailEdit"), nullptr);
    edit->setIcon(Kit::glyphIcon(Icons::edit, AppTheme::onPrimary, 16));
    connect(edit, &QPushButton::clicked, this, &ProductDetailPanel::editRequested);
    QPushButton* remove = button(QStringLiteral("Eliminar"), QStringLiteral("detailDelete"), "danger");
    remove->setIcon(Kit::glyphIcon(Icons::deleteOutline, AppTheme::onPrimary, 16));
    connect(remove, &QPushButton::clicked, this, &ProductDetailPanel::deleteRequested);
    actions->addWidget(edit, 1);
    actions->addWidget(remove, 1);
    col->addLayout(actions);
    // The panel starts on the placeholder until the first setProduct with a value.
    m_stack->setCurrentIndex(0);
}

// An empty optional only switches to the placeholder and leaves the previous product's texts in
// the labels. nameText hides them by checking the page, but value() does not, so it still returns
// the last product's rows.
void ProductDetailPanel::setProduct(const std::optional<Producto>& product, double tasa)
{
    m_stack->setCurrentIndex(product ? 1 : 0);
    if (!product)
        return;
    const Producto& p = *product;
    m_initials->setText(Inventory::initials(p.nombre));
    m_name->setText(p.nombre);
    m_badge->setStatus(Inventory::statusOf(p.stockLocal));
    m_barcode->setText(p.codigoBarras);
    // The bolivar figure is the finite dollar price times the rate. A price of 2.5 at a rate of 40
    // gives 100 in the parentheses. bs() passes the product through finiteFigure, so a non-finite
    // rate shows 0 bolivares.
    m_price->setText(Inventory::usd(p.precioDolar) + QStringLiteral(" (") + Inventory::bs(Inventory::finiteFigure(p.precioDolar) * tasa) +
                     QStringLiteral(")"));
    m_stockValue->setText(QString::number(p.stockLocal) + QStringLiteral(" unidades"));
    // The minimum and the category are fixed texts, not read from the product.
    m_minimum->setText(QStringLiteral("10 unidades"));
    m_category->setText(Inventory::kNoCategory);
}

bool ProductDetailPanel::showsPlaceholder() const { return m_stack->currentIndex() == 0; }

// Empty while the placeholder is shown, even though m_name still holds the last name.
QString ProductDetailPanel::nameText() const { return showsPlaceholder() ? QString() : m_name->text(); }

QString ProductDetailPanel::value(const QString& rowName) const
{
    // Returns an empty string for any row name other than the five rowOf built.
    const QLabel* l = findChild<QLabel*>(QStringLiteral("detail_") + rowName);
    return l ? l->text() : QString();
}

// Only -10, -5, 5, 10 and 50 have buttons; any other delta gives nullptr.
QPushButton* ProductDetailPanel::adjustButton(int delta) const
{
    return findChild<QPushButton*>(QStringLiteral("adjust") + QString::number(delta));
}

// ---- InventoryToolsTab ----

InventoryToolsTab::InventoryToolsTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolsTab"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(6);
    col->addWidget(Kit::label(QStringLiteral("Mantenimiento y Utilidades de Base de Datos"), AppTheme::titleLarge(), Tone::Title));
    col->addWidget(Kit::label(QStringLiteral("Operaciones avanzadas para la gestión de datos locales y sincronización."),
                              AppTheme::bodyMedium(), Tone::Secondary));
    col->addSpacing(12);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(18);
    // Builds one tool card: an icon and title row, a wrapping body, a stretch, then the action
    // button at the bottom. Adding the button to the card's layout reparents it into the card.
    const auto card = [](const QString& name, char32_t glyph, Tone tone, const QString& title, const QString& text, QPushButton* action) {
        QFrame* c = Kit::card(name);
        auto* v = new QVBoxLayout(c);
        v->setContentsMargins(20, 18, 20, 18);
        v->setSpacing(10);
        auto* h = new QHBoxLayout;
        h->setSpacing(10);
        h->addWidget(Kit::icon(glyph, 28, tone));
        h->addWidget(Kit::label(title, AppTheme::titleMedium(), Tone::Title), 1);
        v->addLayout(h);
        QLabel* body = Kit::label(text, AppTheme::bodyMedium(), Tone::Body);
        body->setWordWrap(true);
        v->addWidget(body);
        v->addStretch(1);
        v->addWidget(action);
        return c;
    };
    // Both buttons only emit wipeRequested and syncRequested, connected at the end of the
    // constructor. Nothing here wipes or syncs.
    m_wipe = button(QStringLiteral("Vaciar Base de Datos"), QStringLiteral("vaciarBaseDatos"), "danger");
    m_wipe->setIcon(Kit::glyphIcon(Icons::deleteForever, AppTheme::onPrimary, 18));
    m_sync = button(QStringLiteral("Forzar Sincronización"), QStringLiteral("forzarSincronizacion"), nullptr);
    m_sync->setIcon(Kit::glyphIcon(Icons::cloudSync, AppTheme::onPrimary, 18));
    // Both cards get stretch 1, so they share the row's width equally.
    cards->addWidget(card(QStringLiteral("limpiarCard"), Icons::deleteForever, Tone::Danger, QStringLiteral("Limpiar Base de Datos"),
                          QStringLiteral("Borra por completo todos los registros locales de productos y ventas del almacenamiento "
                                         "SQLite local. Esta operación es irreversible."),
                          m_wipe),
                     1);
    cards->addWidget(card(QStringLiteral("sincronizacionCard"), Icons::cloudSync, Tone::Primary, QStringLiteral("Estado de Sincronización"),
                          QStringLiteral("Ventas pendientes de sincronizar con el servidor de la nube (Supabase). Asegúrese de tener "
                                         "conexión a Internet activa."),
                          m_sync),
                     1);
    col->addLayout(cards);
    col->addStretch(1);
    connect(m_wipe, &QPushButton::clicked, this, &InventoryToolsTab::wipeRequested);
    connect(m_sync, &QPushButton::clicked, this, &InventoryToolsTab::syncRequested);
}

// ---- StandaloneSidebar ----

StandaloneSidebar::StandaloneSidebar(QWidget* parent) : QFrame(parent), m_animation(nullptr)
{
    setObjectName(QStringLiteral("standaloneSidebar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("variant", QStringLiteral("bar"));
    // m_collapsed starts false, so the sidebar opens at the expanded width.
    setFixedWidth(kExpandedWidth);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 16, 10, 12);
    col->setSpacing(4);
    auto* logo = new QHBoxLayout;
    logo->setSpacing(10);
    // A fixed 36×36 box holds the cart icon and a small dot as children placed by setGeometry,
    // outside any layout. The dot at (24, 0) overlaps the icon's top-right corner, since the icon
    // spans y 4 to 36.
    auto* cart = new QWidget;
    cart->setFixedSize(36, 36);
    QLabel* cartIcon = Kit::icon(Icons::shoppingCart, 28, Tone::Primary, cart);
    cartIcon->setGeometry(0, 4, 32, 32);
    QLabel* dot = Kit::icon(Icons::circle, 10, Tone::Danger, cart);
    dot->setObjectName(QStringLiteral("logoDot"));
    dot->setGeometry(24, 0, 12, 12);
    logo->addWidget(cart);
    m_logoText = new QWidget;
    auto* lines = new QVBoxLayout(m_logoText);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addWidget(Kit::label(QStringLiteral("Bodega"), bold(AppTheme::titleMediumSize), Tone::Title));
    lines->addWidget(Kit::label(QStringLiteral("Venezuela"), AppTheme::font(AppTheme::bodySmallSize), Tone::Hint));
    logo->addWidget(m_logoText, 1);
    col->addLayout(logo);
    col->addSpacing(18);

    struct Entry {
        char32_t glyph;
        QString label;
    };
    // Six entries, drawn top to bottom in this order.
    const Entry entries[] = {{Icons::home, QStringLiteral("Inicio")},           {Icons::pointOfSale, QStringLiteral("Punto de Venta")},
                             {Icons::inventory, QStringLiteral("Inventario")},  {Icons::people, QStringLiteral("Clientes")},
                             {Icons::analytics, QStringLiteral("Reportes")},    {Icons::settings, QStringLiteral("Configuración")}};
    for (const Entry& e : entries) {
        // The current item is chosen by label text: only "Inventario" gets the "selected"
        // property, the highlighted bar, the primary icon and bold text.
        const bool current = e.label == QStringLiteral("Inventario");
        QPushButton* item = Kit::faceButton(QStringLiteral("sidebarItem"));
        item->setProperty("label", e.label);
        item->setFixedHeight(44);
        if (current)
            item->setProperty("selected", true);
        auto* h = new QHBoxLayout(item);
        h->setContentsMargins(0, 0, 10, 0);
        h->setSpacing(12);
        QFrame* bar = Kit::frame(QStringLiteral("itemBar"), current ? "highlight" : "transparent");
        bar->setFixedWidth(4);
        h->addWidget(bar);
        h->addWidget(Kit::icon(e.glyph, 22, current ? Tone::Primary : Tone::Muted));
        QLabel* text = Kit::label(e.label, AppTheme::font(AppTheme::bodyMediumSize, current ? QFont::Bold : QFont::Normal),
                                  current ? Tone::Primary : Tone::Secondary);
        h->addWidget(text, 1);
        Kit::letClicksThrough(item);
        // Only this item is connected; the other five respond to clicks but emit nothing.
        if (e.label == QStringLiteral("Punto de Venta"))
            connect(item, &QPushButton::clicked, this, &StandaloneSidebar::salesRequested);
        // The three lists are appended together and share indices; sync pairs m_items[i] with
        // m_itemTexts[i].
        m_items << item;
        m_itemTexts << text;
        m_itemBars << bar;
        col->addWidget(item);
    }
    col->addStretch(1);
    m_minimize = Kit::faceButton(QStringLiteral("sidebarMinimize"));
    m_minimize->setFixedHeight(40);
    auto* mh = new QHBoxLayout(m_minimize);
    mh->setContentsMargins(14, 0, 10, 0);
    mh->setSpacing(12);
    mh->addWidget(Kit::icon(Icons::doubleArrowLeft, 20, Tone::Muted));
    mh->addWidget(Kit::label(QStringLiteral("Minimizar"), AppTheme::bodyMedium(), Tone::Secondary), 1);
    Kit::letClicksThrough(m_minimize);
    col->addWidget(m_minimize);
    // Shown only while collapsed, in place of the minimize button that sync hides.
    m_expand = Kit::iconButton(Icons::doubleArrowRight, AppTheme::iconMuted, 22, QStringLiteral("sidebarExpand"));
    m_expand->setToolTip(QStringLiteral("Expandir"));
    col->addWidget(m_expand, 0, Qt::AlignHCenter);
    connect(m_minimize, &QPushButton::clicked, this, [this] { setCollapsed(true); });
    connect(m_expand, &QToolButton::clicked, this, [this] { setCollapsed(false); });

    // Each animation frame sets the fixed width, so the layout follows the animated value.
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFixedWidth(v.toInt()); });
    // Applies the initial expanded state: labels and the minimize button shown, the expand button
    // hidden.
    sync();
}

// Asking for the current state returns at once, so repeated clicks do not restart the animation.
// Otherwise any running animation stops and a new one starts from the present width(). A collapse
// interrupted at 160 px and reversed therefore grows from 160 to 250, still over the full
// kAnimationMs. sync runs right away, so labels vanish before the width shrinks and reappear as it
// starts growing.
void StandaloneSidebar::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    m_animation->stop();
    m_animation->setStartValue(width());
    m_animation->setEndValue(collapsed ? kCollapsedWidth : kExpandedWidth);
    m_animation->start();
    sync();
}

// Collapsed, the item texts are hidden and each item's tooltip carries its label. Expanded, the
// tooltips are cleared because the texts are visible.
void StandaloneSidebar::sync()
{
    m_logoText->setVisible(!m_collapsed);
    for (int i = 0; i < m_items.size(); ++i) {
        m_itemTexts[i]->setVisible(!m_collapsed);
        m_items[i]->setToolTip(m_collapsed ? m_items[i]->property("label").toString() : QString());
    }
    m_minimize->setVisible(!m_collapsed);
    m_expand->setVisible(m_collapsed);
}

// Matches the "label" property exactly and returns the first hit, or nullptr when no item has that
// label.
QPushButton* StandaloneSidebar::item(const QString& label) const
{
    for (QPushButton* b : m_items)
        if (b->property("label").toString() == label)
            return b;
    return nullptr;
}

// Labels come back in build order, "Inicio" first.
QStringList StandaloneSidebar::itemLabels() const
{
    QStringList out;
    for (QPushButton* b : m_items)
        out << b->property("label").toString();
    return out;
}
