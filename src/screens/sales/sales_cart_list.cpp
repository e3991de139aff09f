/*
 * Shows the cart in a list view with no widget per line. CartLinesModel reads the lines straight
 * from the SalesModel, CartLineDelegate paints each row and turns clicks into a button signal, and
 * CartList joins the two and forwards that signal. Painting and hit testing both use buttonRect,
 * which lays the buttons out from the card's right edge with widths taken from the row's quantity
 * and total texts, so what is drawn and what is clickable stay aligned. The model resets only when
 * a signature of the rate and the lines changes.
 */
#include "screens/sales/sales_cart_list.h"

#include "core/money.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_style.h"
#include "theme/app_theme.h"
#include "widgets/kit.h"
#include "widgets/plain_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

// ---------------------------------------------------------------- model

CartLinesModel::CartLinesModel(SalesModel* sales, QObject* parent) : QAbstractListModel(parent), m_sales(sales)
{
    // Taken now, so a first changed() that leaves the rate and lines as they were causes no reset.
    m_signature = signature();
    connect(sales, &SalesModel::changed, this, &CartLinesModel::onChanged);
}

QString CartLinesModel::signature() const
{
    // Seventeen significant digits, so any change to the rate's double changes the text; the rate
    // counts because every Bs figure shown depends on it.
    QString s = QString::number(m_sales->tasa(), 'g', 17);
    // One entry per line, barcode and quantity: rate 36.5 with lines A×2 and B×1 gives
    // "36.5|A:2|B:1".
    for (const CartItem& item : m_sales->cart())
        s += QLatin1Char('|') + item.producto.codigoBarras + QLatin1Char(':') + QString::number(item.cantidad);
    return s;
}

void CartLinesModel::onChanged()
{
    const QString now = signature();
    // Nothing the rows show has changed, so the view is not rebuilt.
    if (now == m_signature)
        return;
    m_signature = now;
    // Any difference resets the whole model instead of signalling inserted or removed rows; the
    // view then rereads every row.
    beginResetModel();
    endResetModel();
}

// The list is flat: a valid parent has no children.
int CartLinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_sales->cart().size()); }

QVariant CartLinesModel::data(const QModelIndex& index, int role) const
{
    // The model reads the live cart without copying, so a row beyond its current size gets an
    // empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CartItem& item = m_sales->cart()[size_t(index.row())];
    // Prices are stored in dollars and every Bs figure is dollars times the current rate: 2.50 at
    // rate 40 shows as Bs 100 c/u, and three of it as a line total of Bs 300.
    const double tasa = m_sales->tasa();
    switch (role) {
    case Qt::DisplayRole:
        return item.producto.nombre;
    case Qt::ToolTipRole:
        return plainToolTip(item.producto.nombre);
    case UnitPriceRole:
        return formatBs(item.producto.precioDolar * tasa) + QStringLiteral(" c/u");
    case QuantityRole:
        return item.cantidad;
    case LineTotalRole:
        return formatBs(item.producto.precioDolar * item.cantidad * tasa);
    case IconRole:
        // The icon is picked from the product's name through productKind.
        return AppTheme::icon(Icons::ofKind(SalesModel::productKind(item.producto.nombre)));
    default:
        return {};
    }
}

// ---------------------------------------------------------------- delegate

namespace {

constexpr int kButton = 28;  // round icon buttons
constexpr int kGap = 4;

// The row less 5 px on the right and the inter-row gap plus one pixel at the bottom; sizeHint adds
// that gap to each row's height.
QRect cardRect(const QRect& row) { return row.adjusted(0, 0, -5, -CartLineDelegate::kSpacing - 1); }

QFont totalFont() { return AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold); }
QFont quantityFont() { return AppTheme::font(AppTheme::bodyLargeSize); }

// At least 30 px, else the quantity text plus 18 px of padding, so a long count widens the box and
// pushes the minus button left.
int quantityWidth(const QModelIndex& index)
{
    return std::max(30, QFontMetrics(quantityFont()).horizontalAdvance(index.data(CartLinesModel::QuantityRole).toString()) + 18);
}

// The line total's text width plus 4 px; buttonRect reserves exactly this between plus and delete.
int totalWidth(const QModelIndex& index)
{
    return QFontMetrics(totalFont()).horizontalAdvance(index.data(CartLinesModel::LineTotalRole).toString()) + 4;
}

QFont nameFont() { return AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold); }
QFont unitFont() { return AppTheme::font(AppTheme::labelSmallSize); }

// A name on at most two lines of the width, broken between words; a longer second line loses its
// middle, so that names alike but for their end still tell apart.
QStringList nameLines(const QString& name, const QFont& font, int width)
{
    const QFontMetrics fm(font);
    // A name that fits the width is one line and skips the text layout.
    if (fm.horizontalAdvance(name) <= width)
        return {name};
    // QTextLayout finds where the first wrapped line ends, breaking inside a word only when one
    // word alone is wider than the width.
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    // Only the first line's length is used; the rest, however long, is trimmed and elided in its
    // middle to the same width.
    const int cut = first.textLength();
    return {name.left(cut).trimmed(), fm.elidedText(name.mid(cut).trimmed(), Qt::ElideMiddle, width)};
}

void drawGlyph(QPainter* painter, const QRect& r, char32_t glyph, QRgb color)
{
    painter->setFont(AppTheme::iconFont(20));
    painter->setPen(AppTheme::color(color));
    painter->drawText(r, Qt::AlignCenter, AppTheme::icon(glyph));
}

}  // namespace

// Lays out right to left from the card's right edge: delete 4 px in, then the total's width
// between gaps, plus, the quantity box and minus. With card right 400 and a total 60 wide, delete
// spans 368 to 395, plus ends at 368−4−60−4−1 = 299, quantity ends 4 px left of plus and minus 4
// px left of that.
QRect CartLineDelegate::buttonRect(const QRect& rowRect, Button button, const QModelIndex& index)
{
    const QRect card = cardRect(rowRect);
    const int top = card.center().y() - kButton / 2;
    QRect r(card.right() - 4 - kButton, top, kButton, kButton);  // delete
    if (button == Button::Delete)
        return r;
    r.moveRight(r.left() - kGap - totalWidth(index) - kGap - 1);  // plus, left of the total
    if (button == Button::Plus)
        return r;
    const int qw = quantityWidth(index);
    // The quantity box is 30 px tall, centred on the card like the 28 px buttons.
    QRect q(r.left() - kGap - qw, card.center().y() - 15, qw, 30);
    if (button == Button::Quantity)
        return q;
    return QRect(q.left() - kGap - kButton, top, kButton, kButton);  // minus
}

QSize CartLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Falls back to 300 px wide before the view gives a width; with uniform item sizes the view
    // takes this height for every row.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 300, kLineHeight + kSpacing);
}

void CartLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    QPainterPath path;
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), AppTheme::cardRadius, AppTheme::cardRadius);
    painter->fillPath(path, AppTheme::color(AppTheme::surface));
    painter->setPen(AppTheme::color(AppTheme::outline));
    painter->drawPath(path);

    const QRect iconBox(card.left() + 8, card.center().y() - 16, 32, 32);
    QPainterPath iconPath;
    iconPath.addRoundedRect(QRectF(iconBox), 8, 8);
    painter->fillPath(iconPath, AppTheme::color(AppTheme::selectedItemBackground));
    painter->setFont(AppTheme::iconFont(18));
    painter->setPen(AppTheme::color(AppTheme::primary));
    painter->drawText(iconBox, Qt::AlignCenter, index.data(CartLinesModel::IconRole).toString());

    // The buttons are placed first so the name and unit price get only the space left of minus.
    const QRect minus = buttonRect(option.rect, Button::Minus, index);
    const QRect quantity = buttonRect(option.rect, Button::Quantity, index);
    const QRect plus = buttonRect(option.rect, Button::Plus, index);
    const QRect remove = buttonRect(option.rect, Button::Delete, index);

    const int left = iconBox.right() + 9;
    // Clamped at zero when the buttons take the whole card.
    const int textWidth = std::max(0, minus.left() - kGap - left);
    const QStringList lines = nameLines(index.data(Qt::DisplayRole).toString(), nameFont(), textWidth);
    const int nameHeight = QFontMetrics(nameFont()).height();
    const int unitHeight = QFontMetrics(unitFont()).height();
    // Centres the block of one or two name lines plus the unit price line vertically in the card.
    int y = card.center().y() - (int(lines.size()) * nameHeight + unitHeight) / 2;
    painter->setFont(nameFont());
    painter->setPen(AppTheme::color(AppTheme::textTitle));
    for (const QString& line : lines) {
        painter->drawText(QRect(left, y, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameHeight;
    }
    painter->setFont(unitFont());
    painter->setPen(AppTheme::color(AppTheme::textBodySecondary));
    painter->drawText(QRect(left, y, textWidth, unitHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(unitFont()).elidedText(index.data(CartLinesModel::UnitPriceRole).toString(), Qt::ElideRight, textWidth));

    drawGlyph(painter, minus, Icons::removeCircleOutline, AppTheme::iconMuted);
    QPainterPath qtyPath;
    qtyPath.addRoundedRect(QRectF(quantity).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->fillPath(qtyPath, AppTheme::color(AppTheme::background));
    painter->setPen(AppTheme::color(AppTheme::outline));
    painter->drawPath(qtyPath);
    painter->setFont(quantityFont());
    painter->setPen(AppTheme::color(AppTheme::textTitle));
    painter->drawText(quantity, Qt::AlignCenter, index.data(CartLinesModel::QuantityRole).toString());
    drawGlyph(painter, plus, Icons::addCircleOutline, AppTheme::primary);

    painter->setFont(totalFont());
    painter->setPen(AppTheme::color(AppTheme::textTitle));
    // Fills the space between plus and delete, right-aligned, which is the width buttonRect
    // reserved for the total.
    const QRect total(plus.right() + kGap, card.top(), remove.left() - kGap - plus.right() - kGap, card.height());
    painter->drawText(total, Qt::AlignRight | Qt::AlignVCenter, index.data(CartLinesModel::LineTotalRole).toString());
    drawGlyph(painter, remove, Icons::deleteOutline, AppTheme::negative);
    painter->restore();
}

// Only a left-button release counts; other events return false and keep the view's default
// handling. The buttons do not overlap, so at most one contains the point, and returning true
// consumes the release.
bool CartLineDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    for (Button b : {Button::Minus, Button::Quantity, Button::Plus, Button::Delete})
        if (buttonRect(option.rect, b, index).contains(at)) {
            Q_EMIT clicked(index.row(), b);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- view

CartList::CartList(SalesModel* sales, QWidget* parent) : QListView(parent), m_model(new CartLinesModel(sales, this))
{
    // Model and delegate are both parented to this list, so they are destroyed with it.
    setModel(m_model);
    auto* delegate = new CartLineDelegate(this);
    setItemDelegate(delegate);
    // Every row has the same height, so the view need not measure each row.
    setUniformItemSizes(true);
    Kit::makePlainList(this);
    connect(delegate, &CartLineDelegate::clicked, this, &CartList::buttonClicked);
}

// A row outside the cart gives an invalid index and nothing scrolls.
void CartList::showLine(int row)
{
    const QModelIndex index = m_model->index(row);
    if (index.isValid())
        scrollTo(index, QAbstractItemView::EnsureVisible);
}

QRect CartList::buttonRect(int row, CartLineDelegate::Button button) const
{
    const QModelIndex index = m_model->index(row);
    // visualRect is in viewport coordinates, so the result is too.
    return CartLineDelegate::buttonRect(visualRect(index), button, index);
}
