/*
 * Shows the sales product search results as a scrolling list of painted cards. ProductResultsModel
 * exposes the filtered products of SalesModel through custom roles and keeps a cached exchange
 * rate and selected row. It compares these against SalesModel after each signal, so that only the
 * affected rows or roles get repainted. ProductResultDelegate reads those roles to draw each card
 * and turns a left click on the "+" square into addClicked(row). ProductResultList connects the
 * two, forwards that click as addRequested, and scrolls the selected row into view.
 */
#include "screens/sales/sales_result_list.h"

#include "core/money.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_style.h"
#include "theme/app_theme.h"
#include "widgets/kit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

// ---------------------------------------------------------------- model

ProductResultsModel::ProductResultsModel(SalesModel* sales, QObject* parent)
    : QAbstractListModel(parent), m_sales(sales), m_tasa(sales->tasa()), m_selected(sales->selectedIndex())
{
    // A new result set resets the whole model. The cached selection and rate are refreshed inside
    // the reset so that later diffs in onChanged and onSelectionChanged compare against the new
    // state.
    connect(sales, &SalesModel::resultsChanged, this, [this] {
        beginResetModel();
        m_selected = m_sales->selectedIndex();
        m_tasa = m_sales->tasa();
        endResetModel();
    });
    connect(sales, &SalesModel::changed, this, &ProductResultsModel::onChanged);
    connect(sales, &SalesModel::selectionChanged, this, &ProductResultsModel::onSelectionChanged);
}

int ProductResultsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children. While products are loading the model
    // reports zero rows, whatever filteredCount holds.
    if (parent.isValid() || m_sales->isLoadingProducts())
        return 0;
    return m_sales->filteredCount();
}

QVariant ProductResultsModel::data(const QModelIndex& index, int role) const
{
    // Checking against rowCount() also makes every role empty while products are loading.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Producto& p = m_sales->filteredAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return p.nombre;
    case BarcodeRole:
        return QStringLiteral("Cód: ") + p.codigoBarras;
    case CategoryRole:
        return SalesModel::productCategory(p.nombre).toUpper();
    case StockRole:
        return p.stockLocal;
    case StockTextRole:
        return QStringLiteral("Stock: ") + QString::number(p.stockLocal);
    case PriceBsRole:
        // The bolívar price is derived at read time from the live rate. For example, precioDolar
        // 2.5 at tasa 40 gives 100 before formatting.
        return formatBs(p.precioDolar * m_sales->tasa());
    case PriceUsdRole:
        return formatUsd(p.precioDolar);
    case IconRole:
        return AppTheme::icon(Icons::ofKind(SalesModel::productKind(p.nombre)));
    case SelectedRole:
        // This reads the live selection rather than m_selected, so a repaint always reflects the
        // current row.
        return index.row() == m_sales->selectedIndex();
    default:
        return {};
    }
}

void ProductResultsModel::onChanged()
{
    // Only a rate change matters here. Since PriceBsRole is the one role that depends on tasa,
    // only that role is signalled, across every row.
    if (m_sales->tasa() == m_tasa)
        return;
    m_tasa = m_sales->tasa();
    const int n = rowCount();
    if (n > 0)
        Q_EMIT dataChanged(index(0), index(n - 1), {PriceBsRole});
}

void ProductResultsModel::onSelectionChanged()
{
    // Both the previously and the newly selected rows are repainted. Any row below zero or past
    // the end is skipped. If the selection did not move, the same row is simply signalled twice.
    const int n = rowCount();
    const int old = m_selected;
    m_selected = m_sales->selectedIndex();
    for (int row : {old, m_selected})
        if (row >= 0 && row < n)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
}

// ---------------------------------------------------------------- delegate

namespace {
QRect cardRect(const QRect& row)
{
    // The card leaves kSpacing pixels free at the bottom of each row, which is the gap sizeHint
    // adds. The extra -1 on width and height keeps the inclusive right and bottom edges inside the
    // row.
    return row.adjusted(0, 0, -1, -ProductResultDelegate::kSpacing - 1);
}

// Up to two lines of text in width, the last one cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, int width)
{
    // Only the first line comes straight from the layout. The second line takes all the remaining
    // text with whitespace collapsed and elides it, so any overflow ends in an ellipsis.
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}
}  // namespace

QRect ProductResultDelegate::addButtonRect(const QRect& rowRect)
{
    const QRect card = cardRect(rowRect);
    // The 32px square sits 12px in from the card's bottom-right corner. paint and editorEvent both
    // use this, so the hit area always matches the drawn button.
    return QRect(card.right() - 12 - 32, card.bottom() - 12 - 32, 32, 32);
}

QSize ProductResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Falls back to 280px before the view has given the option a width. The height is fixed, which
    // suits setUniformItemSizes.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 280, kCardHeight + kSpacing);
}

void ProductResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The delegate changes the font, pen and render hints on a shared painter, so restore() at the
    // end hands it back unchanged.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = index.data(ProductResultsModel::SelectedRole).toBool();
    const QRect card = cardRect(option.rect);

    QPainterPath path;
    // The half-pixel inset keeps the outline on pixel centres. A selected card gets a 2px primary
    // outline instead of 1px.
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), AppTheme::cardRadius, AppTheme::cardRadius);
    painter->fillPath(path, AppTheme::color(selected ? AppTheme::selectedItemBackground : AppTheme::surface));
    painter->setPen(QPen(AppTheme::color(selected ? AppTheme::primary : AppTheme::outline), selected ? 2 : 1));
    painter->drawPath(path);

    // Icon tile
    const QRect iconBox(card.left() + 12, card.top() + 12, 44, 44);
    QPainterPath iconPath;
    iconPath.addRoundedRect(QRectF(iconBox), 10, 10);
    painter->fillPath(iconPath, AppTheme::color(AppTheme::selectedItemBackground));
    painter->setFont(AppTheme::iconFont(24));
    painter->setPen(AppTheme::color(AppTheme::primary));
    painter->drawText(iconBox, Qt::AlignCenter, index.data(ProductResultsModel::IconRole).toString());

    // Prices at the right, above the "+" button
    const QRect addRect = addButtonRect(option.rect);
    const int right = card.right() - 12;
    const QFont priceFont = AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold);
    const QFont smallFont = AppTheme::font(AppTheme::bodySmallSize);
    const QString bs = index.data(ProductResultsModel::PriceBsRole).toString();
    const QString usd = index.data(ProductResultsModel::PriceUsdRole).toString();
    const int priceWidth = std::max(QFontMetrics(priceFont).horizontalAdvance(bs), QFontMetrics(smallFont).horizontalAdvance(usd));
    const QRect priceRect(right - priceWidth, card.top() + 10, priceWidth, 20);
    painter->setFont(priceFont);
    painter->setPen(AppTheme::color(AppTheme::primary));
    painter->drawText(priceRect, Qt::AlignRight | Qt::AlignVCenter, bs);
    painter->setFont(smallFont);
    painter->setPen(AppTheme::color(AppTheme::textBodySecondary));
    painter->drawText(priceRect.translated(0, 20), Qt::AlignRight | Qt::AlignVCenter, usd);

    // The "+" button
    QPainterPath addPath;
    addPath.addRoundedRect(QRectF(addRect), 8, 8);
    painter->fillPath(addPath, AppTheme::color(AppTheme::primary));
    painter->setFont(AppTheme::iconFont(20));
    painter->setPen(AppTheme::color(AppTheme::onPrimary));
    painter->drawText(addRect, Qt::AlignCenter, AppTheme::icon(Icons::add));

    // Name (two lines), code, category and stock chip
    const int left = iconBox.right() + 12;
    // The name gets the space between the icon and the price column, but never less than 40px.
    const int textWidth = std::max(40, right - priceWidth - 12 - left);
    const QFont nameFont = AppTheme::font(AppTheme::bodyLargeSize, QFont::DemiBold);
    const QFontMetrics nameMetrics(nameFont);
    painter->setFont(nameFont);
    painter->setPen(AppTheme::color(AppTheme::textTitle));
    int y = card.top() + 10;
    // y advances once per drawn line, so a one-line name moves the barcode line up.
    for (const QString& line : twoLines(index.data(Qt::DisplayRole).toString(), nameFont, textWidth)) {
        painter->drawText(QRect(left, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameMetrics.height();
    }
    const QFont codeFont = AppTheme::font(AppTheme::labelSmallSize);
    painter->setFont(codeFont);
    painter->setPen(AppTheme::color(AppTheme::textHint));
    // The barcode is elided to end 8px before the "+" button.
    const QString code = QFontMetrics(codeFont).elidedText(index.data(ProductResultsModel::BarcodeRole).toString(),
                                                           Qt::ElideRight, addRect.left() - 8 - left);
    painter->drawText(QRect(left, y + 1, addRect.left() - 8 - left, 16), Qt::AlignLeft | Qt::AlignVCenter, code);

    const QFont chipFont = AppTheme::font(10, QFont::Bold);
    const QFontMetrics chipMetrics(chipFont);
    painter->setFont(chipFont);
    // Both chips sit 12px above the card bottom, level with the button's vertical range. The
    // category chip starts under the icon and the stock chip follows 8px to its right.
    const int chipY = card.bottom() - 12 - 20;
    const QString category = index.data(ProductResultsModel::CategoryRole).toString();
    QRect catRect(iconBox.left(), chipY, chipMetrics.horizontalAdvance(category) + 14, 20);
    QPainterPath catPath;
    catPath.addRoundedRect(QRectF(catRect), 6, 6);
    painter->fillPath(catPath, AppTheme::color(AppTheme::background));
    painter->setPen(AppTheme::color(AppTheme::iconMuted));
    painter->drawText(catRect, Qt::AlignCenter, category);

    const qint64 stock = index.data(ProductResultsModel::StockRole).toLongLong();
    // Stock of 10 or less is drawn red and anything above is drawn green. For example, 10 is red
    // and 11 is green.
    const bool low = stock <= 10;
    const QString stockText = index.data(ProductResultsModel::StockTextRole).toString();
    QRect stockRect(catRect.right() + 8, chipY, chipMetrics.horizontalAdvance(stockText) + 14, 20);
    QPainterPath stockPath;
    stockPath.addRoundedRect(QRectF(stockRect), 6, 6);
    painter->fillPath(stockPath, AppTheme::color(low ? SalesColors::redTint : SalesColors::greenTint));
    painter->setPen(AppTheme::color(low ? SalesColors::red : SalesColors::green));
    painter->drawText(stockRect, Qt::AlignCenter, stockText);

    painter->restore();
}

bool ProductResultDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    // Only a left-button release inside the "+" square is consumed. Returning false leaves every
    // other event to the view's default handling.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !addButtonRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    // Only the row number is emitted. The view re-emits it as addRequested.
    Q_EMIT addClicked(index.row());
    return true;
}

// ---------------------------------------------------------------- view

ProductResultList::ProductResultList(SalesModel* sales, QWidget* parent)
    : QListView(parent), m_sales(sales), m_model(new ProductResultsModel(sales, this))
{
    setModel(m_model);
    auto* delegate = new ProductResultDelegate(this);
    setItemDelegate(delegate);
    // Every card has the same height, so the view can use a single sizeHint for all rows.
    setUniformItemSizes(true);
    setMouseTracking(false);
    Kit::makePlainList(this);
    connect(delegate, &ProductResultDelegate::addClicked, this, &ProductResultList::addRequested);
    connect(sales, &SalesModel::selectionChanged, this, [this] {
        const int row = m_sales->selectedIndex();
        // The row is checked against the current row count before scrolling. EnsureVisible scrolls
        // only as far as needed to show it.
        if (row >= 0 && row < m_model->rowCount())
            scrollTo(m_model->index(row), QAbstractItemView::EnsureVisible);
    });
}
