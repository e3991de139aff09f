/*
 * Supplies the report lists: a model over sales, a model over cash closings, one delegate that
 * paints any row from model roles, and a view that ties them together. Each model keeps its
 * records, a selected key and the row that key maps to. Replacing the records finds the row again
 * by the same key, and changing the key repaints only the old and new rows. The delegate reads
 * only roles (Selected, Badge, Glyph, the right-side amounts, title, subtitle), so both models
 * share one drawing. The view reports clicks as row numbers and changes no selection itself.
 */
#include "screens/reports/reports_lists.h"

#include "screens/reports/closing_rules.h"
#include "screens/reports/reports_rules.h"
#include "theme/app_theme.h"
#include "widgets/kit.h"

#include <QPainter>
#include <QPainterPath>

// ---------------------------------------------------------------- sales

void SalesListModel::setVentas(std::vector<Venta> ventas)
{
    // The reset wraps the swap, and the selected row is found again by m_selectedId, so the
    // highlight follows the sale's id rather than its old position; if the id is gone the row is
    // -1 but the id is kept.
    beginResetModel();
    m_ventas = std::move(ventas);
    m_selectedRow = -1;
    // With duplicate ids the first match wins.
    if (m_selectedId)
        for (size_t i = 0; i < m_ventas.size(); ++i)
            if (m_ventas[i].id == *m_selectedId) {
                m_selectedRow = int(i);
                break;
            }
    endResetModel();
}

void SalesListModel::setSelectedId(const std::optional<QString>& id)
{
    // The old row is captured before the search so both rows repaint, e.g. moving from row 2 to
    // row 5 emits for rows 2 and 5; clearing the id emits only for the old row.
    const int old = m_selectedRow;
    m_selectedId = id;
    m_selectedRow = -1;
    if (id)
        for (size_t i = 0; i < m_ventas.size(); ++i)
            if (m_ventas[i].id == *id) {
                m_selectedRow = int(i);
                break;
            }
    for (const int row : {old, m_selectedRow})
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {ReportRoles::Selected});
}

int SalesListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_ventas.size()); }

QVariant SalesListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_ventas.size())
        return {};
    const Venta& v = m_ventas[size_t(index.row())];
    // These two roles are answered without building a SaleRow; every other role builds one per
    // call.
    if (role == ReportRoles::Selected)
        return index.row() == m_selectedRow;
    if (role == ReportRoles::BadgePositive)
        return v.sincronizado;
    const Reports::SaleRow row = Reports::saleRow(v);
    switch (role) {
    case Qt::DisplayRole:
        return row.buyer;
    case ReportRoles::Subtitle:
        return row.detail;
    case ReportRoles::RightTop:
        return row.totalBs;
    case ReportRoles::RightBottom:
        return row.totalUsd;
    case ReportRoles::Badge:
        return row.badge;
    // No Glyph role here, so the delegate draws no icon tile for a sale without a badge.
    default:
        return {};
    }
}

// ---------------------------------------------------------------- closings

void ClosingsListModel::setCierres(std::vector<CierreCaja> cierres)
{
    // Same rule as the sales list: the selection is found again by storeId after the swap, and the
    // first match wins.
    beginResetModel();
    m_cierres = std::move(cierres);
    m_selectedRow = -1;
    if (m_selectedStoreId)
        for (size_t i = 0; i < m_cierres.size(); ++i)
            if (m_cierres[i].storeId == m_selectedStoreId) {
                m_selectedRow = int(i);
                break;
            }
    endResetModel();
}

void ClosingsListModel::setSelectedStoreId(const std::optional<qint64>& storeId)
{
    const int old = m_selectedRow;
    m_selectedStoreId = storeId;
    m_selectedRow = -1;
    if (storeId)
        for (size_t i = 0; i < m_cierres.size(); ++i)
            if (m_cierres[i].storeId == storeId) {
                m_selectedRow = int(i);
                break;
            }
    for (const int row : {old, m_selectedRow})
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {ReportRoles::Selected});
}

int ClosingsListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_cierres.size()); }

QVariant ClosingsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_cierres.size())
        return {};
    const CierreCaja& c = m_cierres[size_t(index.row())];
    switch (role) {
    case ReportRoles::Selected:
        return index.row() == m_selectedRow;
    // Closings always answer Glyph and never Badge, so every closing row gets the icon tile.
    case ReportRoles::Glyph:
        return uint(Icons::pointOfSale);
    case Qt::DisplayRole:
        // closingRow is rebuilt for each role asked.
        return Closing::closingRow(c).title;
    case ReportRoles::Subtitle:
        return Closing::closingRow(c).facturas;
    case ReportRoles::RightTop:
        return Closing::closingRow(c).total;
    default:
        return {};
    }
}

// ---------------------------------------------------------------- delegate

QSize ReportRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row has the same height, which the view's uniform sizes rely on; 320 is used only
    // before the view gives a width.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 320, kRowHeight);
}

void ReportRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // The selected fill takes precedence over the hover fill.
    if (index.data(ReportRoles::Selected).toBool())
        painter->fillRect(r, AppTheme::color(AppTheme::selectedItemBackground));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, AppTheme::color(AppTheme::background));

    int left = r.left() + 14;
    const QString badge = index.data(ReportRoles::Badge).toString();
    if (!badge.isEmpty()) {
        const bool positive = index.data(ReportRoles::BadgePositive).toBool();
        const QFont badgeFont = AppTheme::font(AppTheme::labelSmallSize, QFont::Bold);
        // The badge is its text width plus 14 px, at least 44 px wide and 22 px high, centred on
        // the row.
        const int w = QFontMetrics(badgeFont).horizontalAdvance(badge) + 14;
        const QRect box(left, r.center().y() - 11, std::max(w, 44), 22);
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 6, 6);
        painter->fillPath(path, AppTheme::color(positive ? AppTheme::positiveTint : AppTheme::cautionTint));
        painter->setFont(badgeFont);
        painter->setPen(AppTheme::color(positive ? AppTheme::positive : AppTheme::warning));
        painter->drawText(box, Qt::AlignCenter, badge);
        // The text column starts 12 px right of the badge or tile, or 14 px from the edge when
        // there is neither.
        left = box.right() + 12;
    } else if (index.data(ReportRoles::Glyph).isValid()) {
        const QRect box(left, r.center().y() - 18, 36, 36);
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 8, 8);
        painter->fillPath(path, AppTheme::color(AppTheme::selectedItemBackground));
        painter->setFont(AppTheme::iconFont(20));
        painter->setPen(AppTheme::color(AppTheme::primary));
        painter->drawText(box, Qt::AlignCenter, AppTheme::icon(char32_t(index.data(ReportRoles::Glyph).toUInt())));
        left = box.right() + 12;
    }

    const int right = r.right() - 14;
    const QFont amountFont = AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold);
    const QFont smallFont = AppTheme::font(AppTheme::bodySmallSize);
    const QString top = index.data(ReportRoles::RightTop).toString();
    const QString bottom = index.data(ReportRoles::RightBottom).toString();
    // The amount column is as wide as the wider of the two amounts, and the title gets what
    // remains.
    const int amountWidth = std::max(QFontMetrics(amountFont).horizontalAdvance(top), QFontMetrics(smallFont).horizontalAdvance(bottom));
    const bool twoAmounts = !bottom.isEmpty();
    // With two amounts, the top one sits on the title's band (top+11, 20 px high); with one, as
    // for closings, it is centred over the whole row.
    const QRect topRect(right - amountWidth, twoAmounts ? r.top() + 11 : r.top(), amountWidth, twoAmounts ? 20 : r.height());
    painter->setFont(amountFont);
    painter->setPen(AppTheme::color(AppTheme::textTitle));
    painter->drawText(topRect, Qt::AlignRight | Qt::AlignVCenter, top);
    if (twoAmounts) {
        painter->setFont(smallFont);
        painter->setPen(AppTheme::color(AppTheme::textBodySecondary));
        painter->drawText(QRect(right - amountWidth, r.top() + 31, amountWidth, 18), Qt::AlignRight | Qt::AlignVCenter, bottom);
    }

    // At least 20 px, so long amounts squeeze the title to an ellipsis rather than a negative
    // width.
    const int width = std::max(20, right - amountWidth - 12 - left);
    const QFont titleFont = AppTheme::font(AppTheme::bodyLargeSize, QFont::DemiBold);
    painter->setFont(titleFont);
    painter->setPen(AppTheme::color(AppTheme::textTitle));
    painter->drawText(QRect(left, r.top() + 11, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    painter->setFont(smallFont);
    painter->setPen(AppTheme::color(AppTheme::textBodySecondary));
    painter->drawText(QRect(left, r.top() + 31, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(smallFont).elidedText(index.data(ReportRoles::Subtitle).toString(), Qt::ElideRight, width));

    painter->setPen(AppTheme::color(AppTheme::outline));
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter->restore();
}

// ---------------------------------------------------------------- view

ReportList::ReportList(const QString& name, QAbstractItemModel* model, QWidget* parent) : QListView(parent)
{
    setObjectName(name);
    setModel(model);
    // The delegate is parented to the view, which owns it.
    setItemDelegate(new ReportRowDelegate(this));
    setUniformItemSizes(true);
    Kit::makePlainList(this);
    // Tracking is needed for State_MouseOver, and so for the hover fill, without a button held.
    setMouseTracking(true);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        // A click on empty space gives an invalid index and is ignored.
        if (index.isValid())
            Q_EMIT rowClicked(index.row());
    });
}
