/*
 * Shows one page of products as a painted table, with a page-number pager beneath it.
 * ProductPageModel maps table rows to positions in a product vector it does not own, and offers
 * the cell text plus custom roles for selection, a second price line and a colour level.
 * ProductRowDelegate reads those roles to paint each cell, including a two-line name, a stock
 * badge and two action glyphs. ProductTableView turns a left-button release into row, edit or
 * delete signals, using the same glyph rectangles the delegate paints. PageStrip paints every page
 * number as a circle inside one widget, and Pager scrolls it between previous and next buttons so
 * the current page sits near the middle.
 */
#include "screens/inventory/inventory_table.h"

#include "theme/app_theme.h"
#include "widgets/kit.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using Inventory::MarginLevel;
using Inventory::StockStatus;

// ---- ProductPageModel ----

void ProductPageModel::setPage(const std::vector<Producto>* products, std::vector<int> rows, const QString& selectedId, double tasa)
{
    // Resetting the model around the swap makes attached views drop cached indexes and query every
    // cell again, because the row count, the selection and the rate can all change at once.
    beginResetModel();
    m_products = products;
    m_rows = std::move(rows);
    m_selectedId = selectedId;
    m_tasa = tasa;
    endResetModel();
}

const Producto* ProductPageModel::productAt(int row) const
{
    // Returns null for a row out of range or when no page is set, so data() answers such a row
    // with an empty variant. Otherwise the table row is mapped through m_rows to a position in the
    // shared vector: with rows {5, 2}, table row 1 is product 2.
    if (!m_products || row < 0 || size_t(row) >= m_rows.size())
        return nullptr;
    return &(*m_products)[size_t(m_rows[size_t(row)])];
}

int ProductPageModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ProductPageModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ProductPageModel::data(const QModelIndex& index, int role) const
{
    const Producto* p = productAt(index.row());
    if (!p)
        return {};
    // Selection is compared by id. An empty selected id matches nothing, even a product whose own
    // id is empty.
    if (role == kSelectedRole)
        return !m_selectedId.isEmpty() && p->id == m_selectedId;
    const int column = index.column();
    // One role serves two columns: the margin level for Margin and the stock status for Status.
    // Both are sent as ints, which the delegate casts back to its enums.
    if (role == kLevelRole) {
        if (column == Margin)
            return int(Inventory::marginLevel(Inventory::marginPercent(p->precioDolar, p->precioCompra)));
        if (column == Status)
            return int(Inventory::statusOf(p->stockLocal));
        return {};
    }
    if (role == kSecondLineRole)
        return column == Price ? QVariant(Inventory::bs(Inventory::finiteFigure(p->precioDolar) * m_tasa)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case Image:
        // The delegate paints these initials inside a circle.
        return Inventory::initials(p->nombre);
    case Name:
        return p->nombre;
    case Barcode:
        return p->codigoBarras;
    case Category:
        // Every product shows the same kNoCategory text.
        return Inventory::kNoCategory;
    case Cost:
        return Inventory::usd(p->precioCompra);
    case Price:
        return Inventory::usd(p->precioDolar);
    case Margin:
        return Inventory::marginText(Inventory::marginPercent(p->precioDolar, p->precioCompra));
    case Stock:
        // For example, a stock of 12 shows as "12 uds".
        return QString::number(p->stockLocal) + QStringLiteral(" uds");
    case Status:
        return Inventory::statusText(Inventory::statusOf(p->stockLocal));
    default:
        return {};
    }
}

QVariant ProductPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The labels follow the order of the Column enum. value() returns an empty string for a
    // section beyond the last label.
    static const QStringList labels{QStringLiteral("Imagen"), QStringLiteral("Producto"), QStringLiteral("Código barras"),
                                    QStringLiteral("Categoría"), QStringLiteral("Costo"), QStringLiteral("Precio"),
                                    QStringLiteral("Margen"), QStringLiteral("Stock"), QStringLiteral("Estado"),
                                    QStringLiteral("Acciones")};
    return labels.value(section);
}

// ---- painting ----

namespace {

struct BadgeLook {
    QRgb text;
    QRgb fill;
};

BadgeLook badgeLook(StockStatus status)
{
    // Agotado, and any value outside the three named statuses, falls through to the error colours.
    switch (status) {
    case StockStatus::Disponible:
        return {AppTheme::primary, AppTheme::positiveTint};
    case StockStatus::StockBajo:
        return {AppTheme::stockLow, AppTheme::stockLowTint};
    case StockStatus::Agotado:
        break;
    }
    return {AppTheme::error, AppTheme::negativeTint};
}

QRgb marginColor(MarginLevel level)
{
    // Low, and any unnamed level, falls through to the error colour.
    switch (level) {
    case MarginLevel::High:
        return AppTheme::primary;
    case MarginLevel::Medium:
        return AppTheme::warning;
    case MarginLevel::Low:
        break;
    }
    return AppTheme::error;
}

}  // namespace

int ProductRowDelegate::cellWidthFor(const QFontMetrics& metrics, const QString& text)
{
    // Adds both delegate insets plus 2 pixels. For example, text 100 pixels wide gives 100 + 8 + 6
    // + 2 = 116.
    return metrics.horizontalAdvance(text) + kInsetLeft + kInsetRight + 2;
}

const QFont& ProductRowDelegate::barcodeFont()
{
    // Built once on the first call and shared after that: the system's fixed-pitch font at the
    // small body pixel size.
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(AppTheme::bodySmallSize);
        return f;
    }();
    return font;
}

void paintStockBadge(QPainter* painter, const QRect& cell, StockStatus status)
{
    const BadgeLook look = badgeLook(status);
    const QString text = Inventory::statusText(status);
    const QFont font = AppTheme::font(AppTheme::labelSmallSize, QFont::Bold);
    const QFontMetrics fm(font);
    // The badge is the text plus 16 pixels wide and the text height plus 6 pixels tall. It sits at
    // the cell's left edge, centred vertically, and its width is clamped to the cell. The text is
    // elided to 4 pixels less than the badge width.
    const int w = fm.horizontalAdvance(text) + 16;
    const int h = fm.height() + 6;
    const QRect badge(cell.left(), cell.center().y() - h / 2, std::min(w, cell.width()), h);
    // save/restore keeps the badge's antialiasing, pen, brush and font from leaking into the
    // delegate's later drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppTheme::color(look.fill));
    painter->drawRoundedRect(badge, 6, 6);
    painter->setPen(AppTheme::color(look.text));
    painter->setFont(font);
    painter->drawText(badge, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, badge.width() - 4));
    painter->restore();
}

// Both glyph squares are 28 pixels and centred vertically, at 4 and 38 pixels from the full cell's
// left edge, with a 6-pixel gap between them. hitAt tests taps against these same rectangles, so
// the hit areas follow any change made here.
QRect ProductRowDelegate::editRect(const QRect& cell) { return QRect(cell.left() + 4, cell.center().y() - 14, 28, 28); }

QRect ProductRowDelegate::deleteRect(const QRect& cell) { return QRect(cell.left() + 38, cell.center().y() - 14, 28, 28); }

QSize ProductRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Row height is always kRowHeight, whatever the content; only the width comes from the base
    // delegate.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ProductTableView::kRowHeight);
}

void ProductRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The outer save/restore also undoes settings made by single columns, such as the antialiasing
    // turned on for the Image column.
    painter->save();
    const QRect cell = option.rect;
    // The highlight comes from the model's role, not from the view's selection, which is disabled.
    // So every cell of the selected product's row is filled.
    const bool selected = index.data(ProductPageModel::kSelectedRole).toBool();
    painter->fillRect(cell, AppTheme::color(selected ? AppTheme::selectedItemBackground : AppTheme::surface));
    painter->setPen(AppTheme::color(AppTheme::outline));
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    const QRect inner = cell.adjusted(kInsetLeft, 0, -kInsetRight, 0);
    const QString text = index.data().toString();
    // Draws one elided line in the given rectangle, font and colour.
    const auto drawLine = [&](const QRect& r, const QString& s, const QFont& font, QRgb color, int flags) {
        painter->setFont(font);
        painter->setPen(AppTheme::color(color));
        painter->drawText(r, flags, QFontMetrics(font).elidedText(s, Qt::ElideRight, r.width()));
    };
    switch (index.column()) {
    case ProductPageModel::Image: {
        // A 36-pixel circle at the inner left edge, centred vertically.
        const QRect circle(inner.left(), cell.center().y() - 18, 36, 36);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppTheme::color(AppTheme::selectedItemBackground));
        painter->drawEllipse(circle);
        painter->setFont(AppTheme::font(AppTheme::bodySmallSize, QFont::Bold));
        painter->setPen(AppTheme::color(AppTheme::primary));
        painter->drawText(circle, Qt::AlignCenter, text);
        break;
    }
    case ProductPageModel::Name: {
        // At most two lines.
        const QFont font = AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold);
        const QFontMetrics fm(font);
        QString shown = text;
        const int lineWidth = inner.width();
        // Counts how many leading characters fit on one line by measuring ever longer prefixes. If
        // the whole text fits, the result is the full length.
        const int breakAt = [&] {
            for (int i = 1; i <= text.size(); ++i)
                if (fm.horizontalAdvance(text.left(i)) > lineWidth)
                    return i - 1;
            return int(text.size());
        }();
        painter->setFont(font);
        painter->setPen(AppTheme::color(AppTheme::textTitle));
        // A name that fits is drawn as one line, centred vertically.
        if (breakAt >= text.size()) {
            painter->drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, text);
        } else {
            // Otherwise the text is cut at the last space at or before breakAt. With no such
            // space, or a space at position 0, it is cut at breakAt, and at least one character is
            // kept. For example, if 14 characters of "Arroz Blanco Premium" fit, the cut is at 12:
            // the lines are "Arroz Blanco" and "Premium". Only the second line is elided.
            int cut = text.lastIndexOf(u' ', breakAt);
            if (cut <= 0)
                cut = std::max(1, breakAt);
            const QString first = text.left(cut);
            const QString second = fm.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, lineWidth);
            const int h = fm.height();
            // The first line ends at the cell's vertical centre and the second starts there.
            const QRect top(inner.left(), cell.center().y() - h, inner.width(), h);
            painter->drawText(top, Qt::AlignLeft | Qt::AlignBottom, first);
            painter->drawText(top.translated(0, h), Qt::AlignLeft | Qt::AlignTop, second);
        }
        break;
    }
    case ProductPageModel::Barcode:
        drawLine(inner, text, barcodeFont(), AppTheme::textBody, Qt::AlignVCenter | Qt::AlignLeft);
        break;
    case ProductPageModel::Category:
        drawLine(inner, text, AppTheme::bodyMedium(), AppTheme::textBodySecondary, Qt::AlignVCenter | Qt::AlignLeft);
        break;
    case ProductPageModel::Cost:
    case ProductPageModel::Stock:
        drawLine(inner, text, AppTheme::bodyMedium(), AppTheme::textBody, Qt::AlignVCenter | Qt::AlignLeft);
        break;
    case ProductPageModel::Price: {
        const QFont top = AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold);
        const QFont bottom = AppTheme::font(AppTheme::labelSmallSize);
        const int h1 = QFontMetrics(top).height();
        const int h2 = QFontMetrics(bottom).height();
        // Centres the stacked dollar and bolívar lines vertically as one block.
        const int y = cell.center().y() - (h1 + h2) / 2;
        drawLine(QRect(inner.left(), y, inner.width(), h1), text, top, AppTheme::textTitle, Qt::AlignLeft | Qt::AlignVCenter);
        drawLine(QRect(inner.left(), y + h1, inner.width(), h2), index.data(ProductPageModel::kSecondLineRole).toString(), bottom,
                 AppTheme::textHint, Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    case ProductPageModel::Margin:
        drawLine(inner, text, AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold),
                 marginColor(MarginLevel(index.data(ProductPageModel::kLevelRole).toInt())), Qt::AlignVCenter | Qt::AlignLeft);
        break;
    case ProductPageModel::Status:
        // The status badge is drawn inside the inset area, using the status sent through the level
        // role.
        paintStockBadge(painter, inner, StockStatus(index.data(ProductPageModel::kLevelRole).toInt()));
        break;
    case ProductPageModel::Actions: {
        painter->setFont(AppTheme::iconFont(18));
        painter->setPen(AppTheme::color(AppTheme::primary));
        // The glyphs are placed from the full cell, not the inset area, matching hitAt, which uses
        // the full visualRect.
        painter->drawText(editRect(cell), Qt::AlignCenter, AppTheme::icon(Icons::edit));
        painter->setPen(AppTheme::color(AppTheme::error));
        painter->drawText(deleteRect(cell), Qt::AlignCenter, AppTheme::icon(Icons::deleteOutline));
        break;
    }
    default:
        break;
    }
    painter->restore();
}

// ---- ProductTableView ----

ProductTableView::ProductTableView(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("productTable"));
    setItemDelegate(new ProductRowDelegate(this));
    // With no view selection and no focus, selection shows only through kSelectedRole and editing
    // is impossible.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    // Scroll bars are off because the table shows one page of rows at a time.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setFont(AppTheme::font(AppTheme::bodySmallSize, QFont::Bold));
    horizontalHeader()->setMinimumSectionSize(40);
    // The empty label is a child of the viewport. syncEmpty stretches it over the viewport on
    // every resize; this class never shows or hides it.
    m_empty = Kit::label(QStringLiteral("No se encontraron productos."), AppTheme::bodyLarge(), Tone::Hint, viewport());
    m_empty->setObjectName(QStringLiteral("tableEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    // Tall enough for a full page of kRowHeight rows plus 34 pixels.
    setMinimumHeight(kRowHeight * Inventory::kItemsPerPage + 34);
}

ProductTableView::Hit ProductTableView::hitAt(const QPoint& viewportPos, int* row) const
{
    const QModelIndex index = indexAt(viewportPos);
    // A point outside every cell gives None and leaves *row untouched.
    if (!index.isValid())
        return Hit::None;
    if (row)
        *row = index.row();
    // A point in the Actions cell but outside both glyphs counts as a plain row tap.
    if (index.column() == ProductPageModel::Actions) {
        const QRect cell = visualRect(index);
        if (ProductRowDelegate::editRect(cell).contains(viewportPos))
            return Hit::Edit;
        if (ProductRowDelegate::deleteRect(cell).contains(viewportPos))
            return Hit::Delete;
    }
    return Hit::Row;
}

void ProductTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first. Only the left button then emits. With None, the row stays -1
    // and no signal is sent.
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    int row = -1;
    switch (hitAt(event->position().toPoint(), &row)) {
    case Hit::Row:
        Q_EMIT rowTapped(row);
        break;
    case Hit::Edit:
        Q_EMIT editTapped(row);
        break;
    case Hit::Delete:
        Q_EMIT deleteTapped(row);
        break;
    case Hit::None:
        break;
    }
}

void ProductTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    syncEmpty();
}

void ProductTableView::syncEmpty()
{
    m_empty->setGeometry(viewport()->rect());
}

// ---- PageStrip ----

PageStrip::PageStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageStrip"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kPitch);
}

void PageStrip::setPages(int count, int current)
{
    // An unchanged call does nothing, which avoids a resize and a repaint. A negative count is
    // clamped to 0 and the width to at least 1 pixel. current is stored without a range check.
    if (count == m_count && current == m_current)
        return;
    m_count = std::max(0, count);
    m_current = current;
    setFixedWidth(std::max(1, m_count * kPitch));
    update();
}

QSize PageStrip::sizeHint() const { return QSize(std::max(1, m_count * kPitch), kPitch); }

QRect PageStrip::buttonRect(int page) const
{
    // Circles are centred in their pitch slot. For example, with a pitch of 34 and a diameter of
    // 28, the margin is 3: page 2 is at x 37, y 3.
    const int x = (page - 1) * kPitch + (kPitch - kDiameter) / 2;
    return QRect(x, (kPitch - kDiameter) / 2, kDiameter, kDiameter);
}

int PageStrip::pageAt(const QPoint& pos) const
{
    // The slot gives a page number, and buttonRect filters out the margins. For example, x 35
    // falls in page 2's slot but before its rect starts at 37, so the result is 0. The test uses
    // the square around the circle.
    if (pos.x() < 0 || pos.y() < 0 || pos.y() >= kPitch)
        return 0;
    const int page = pos.x() / kPitch + 1;
    return page >= 1 && page <= m_count && buttonRect(page).contains(pos) ? page : 0;
}

void PageStrip::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    // Only the pages whose slots meet the dirty rectangle are painted. For example, a dirty span
    // from 70 to 140 gives pages 3 to 5, capped at m_count.
    const int from = std::max(1, dirty.left() / kPitch + 1);
    const int to = std::min(m_count, dirty.right() / kPitch + 1);
    const QFont font = AppTheme::font(AppTheme::bodySmallSize, QFont::Bold);
    QFont small = font;
    small.setPixelSize(AppTheme::labelSmallSize - 2);
    for (int page = from; page <= to; ++page) {
        const QRect r = buttonRect(page);
        const bool current = page == m_current;
        painter.setPen(current ? Qt::NoPen : QPen(AppTheme::color(AppTheme::outline)));
        painter.setBrush(AppTheme::color(current ? AppTheme::primary : AppTheme::surface));
        painter.drawEllipse(r);
        const QString digits = QString::number(page);
        // Numbers longer than three digits switch to a smaller font so they fit in the circle.
        painter.setFont(digits.size() > 3 ? small : font);
        painter.setPen(AppTheme::color(current ? AppTheme::onPrimary : AppTheme::textBody));
        painter.drawText(r, Qt::AlignCenter, digits);
    }
}

void PageStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int page = pageAt(event->position().toPoint());
    if (page > 0)
        Q_EMIT pageRequested(page);
}

// ---- Pager ----

Pager::Pager(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pager"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_previous = Kit::iconButton(Icons::chevronLeft, AppTheme::textBody, 20, QStringLiteral("pagePrevious"));
    m_next = Kit::iconButton(Icons::chevronRight, AppTheme::textBody, 20, QStringLiteral("pageNext"));
    m_strip = new PageStrip;
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("pageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not resizable, so the strip keeps its fixed width and the scroll area shows only part of it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(PageStrip::kPitch);
    m_scroll->setWidget(m_strip);
    Kit::setVariant(m_scroll, "transparent");
    m_scroll->viewport()->setAutoFillBackground(false);
    row->addWidget(m_previous);
    row->addWidget(m_scroll, 1);
    row->addWidget(m_next);
    // These emit m_current ∓ 1 with no bounds check. setWindow disables each button when the
    // window has no page in that direction.
    connect(m_previous, &QToolButton::clicked, this, [this] { Q_EMIT pageRequested(m_current - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { Q_EMIT pageRequested(m_current + 1); });
    connect(m_strip, &PageStrip::pageRequested, this, &Pager::pageRequested);
}

void Pager::setWindow(const Inventory::PageWindow& window, int current)
{
    m_current = current;
    m_previous->setEnabled(window.hasPrevious);
    m_next->setEnabled(window.hasNext);
    m_strip->setPages(window.pageCount, current);
    // A whole number of buttons in view, scrolled by whole buttons, the current one near the middle.
    const int shown = std::max(1, std::min(window.pageCount, kShownPages));
    m_scroll->setFixedWidth(shown * PageStrip::kPitch);
    const int first = std::clamp(current - 1 - shown / 2, 0, std::max(0, window.pageCount - shown));
    // The range ends where the last page's button fills the view's last slot. The value scrolls by
    // whole pitches, so no button is shown cut off.
    m_scroll->horizontalScrollBar()->setRange(0, std::max(0, window.pageCount - shown) * PageStrip::kPitch);
    m_scroll->horizontalScrollBar()->setValue(first * PageStrip::kPitch);
}
