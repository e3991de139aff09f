/*
 * Shows the critical products as a virtual list. CriticalStockModel keeps one Row per product and
 * exposes the shown texts and states through custom roles. CriticalStockDelegate paints each row
 * from those roles and hit-tests its "+" button. CriticalStockList joins the two and turns the
 * delegate's row click into restockRequested with the row's product id. setProductos compares the
 * new list with the current rows by id and emits only removals, insertions and dataChanged,
 * falling back to a model reset when ids repeat.
 */
#include "screens/dashboard/critical_stock_list.h"

#include "theme/app_theme.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"

#include <QAbstractItemView>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

// ---------------------------------------------------------------- model

int CriticalStockModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// A stock of 0 reads "AGOTADO" and a stock of 3 reads "3 uds"; the delegate draws this text in the
// badge.
QString CriticalStockModel::badgeText(qint64 stock)
{
    return stock == 0 ? QStringLiteral("AGOTADO") : QString::number(stock) + QStringLiteral(" uds");
}

QVariant CriticalStockModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const Row& r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return r.nombre;
    case Qt::ToolTipRole:
        // Every row carries the same tip; the delegate's helpEvent decides where it actually
        // shows.
        return CriticalStockDelegate::restockToolTip();
    case IdRole:
        return r.id;
    case CodeRole:
        return QStringLiteral("Código: ") + r.codigoBarras;
    case StockRole:
        return r.stock;
    case BadgeRole:
        return badgeText(r.stock);
    case AgotadoRole:
        return r.stock == 0;
    case IconRole:
        // The icon travels as its code point in a uint, which paint turns back into a char32_t.
        return uint(r.stock == 0 ? Icons::cancel : Icons::warning);
    case BadgeStateRole:
        return int(r.stock == 0 ? StatusBadge::State::Negative : StatusBadge::State::Warning);
    default:
        return {};
    }
}

// Returns nullptr outside the rows, so a stale row number from a click is ignored.
const CriticalStockModel::Row* CriticalStockModel::rowAt(int row) const
{
    return row >= 0 && row < rowCount() ? &m_rows[size_t(row)] : nullptr;
}

void CriticalStockModel::removeRun(int first, int last)
{
    beginRemoveRows(QModelIndex(), first, last);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    endRemoveRows();
}

void CriticalStockModel::setProductos(const std::vector<Producto>& criticos)
{
    std::vector<Row> next;
    next.reserve(criticos.size());
    QHash<QString, int> position;
    position.reserve(qsizetype(criticos.size()));
    for (const Producto& p : criticos) {
        // A repeated id overwrites its earlier position, so the hash ends up smaller than the
        // list; that is how duplicates are caught just below.
        position.insert(p.id, int(next.size()));
        next.push_back(Row{p.id, p.nombre, p.codigoBarras, p.stockLocal});
    }
    if (position.size() != qsizetype(next.size())) {  // repeated ids: no row identity to follow
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        return;
    }

    // The old rows that keep their relative order (the longest run increasing in the new
    // positions) stay; every other old row is removed, and the new list's rows around them are
    // inserted. A product that moved is one removal and one insertion.
    const int n = int(m_rows.size());
    // target holds each old row's position in the new list, or -1 for a row that left.
    std::vector<int> target(size_t(n), -1);
    for (int i = 0; i < n; ++i)
        target[size_t(i)] = position.value(m_rows[size_t(i)].id, -1);
    // This finds a longest strictly increasing subsequence of target over the old rows by binary
    // search. tails[L] is the old index of the smallest target that ends a run of length L + 1,
    // and previous links each row to the row before it in its run.
    std::vector<int> tails;       // old index ending the best run of each length
    std::vector<int> previous(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const int t = target[size_t(i)];
        if (t < 0)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), t, [&](int oldIndex, int value) { return target[size_t(oldIndex)] < value; });
        previous[size_t(i)] = at == tails.begin() ? -1 : *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<char> keep(size_t(n), 0);
    // Walks back from the end of the longest run through previous, marking its rows as kept.
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        keep[size_t(i)] = 1;
    // Runs of rows that are not kept are removed from the end backwards, one signal per contiguous
    // run, so the indexes still to visit are not shifted. For example, old A B C D and new B A D E
    // give targets A 1, B 0, C -1, D 2. The kept run is B D, so C is removed and then A, leaving B
    // D.
    for (int i = n - 1; i >= 0;) {
        if (keep[size_t(i)]) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !keep[size_t(first - 1)])
            --first;
        removeRun(first, i);
        i = first - 1;
    }

    // What is left is in the new order: insert the missing runs, repaint the changed rows.
    int k = 0;
    for (int i = 0; i < int(next.size());) {
        // Row compares every field, so a kept row whose name, code or stock changed is repainted,
        // and an identical one emits nothing.
        if (k < int(m_rows.size()) && m_rows[size_t(k)].id == next[size_t(i)].id) {
            if (!(m_rows[size_t(k)] == next[size_t(i)])) {
                m_rows[size_t(k)] = next[size_t(i)];
                Q_EMIT dataChanged(index(k), index(k));
            }
            ++k;
            ++i;
            continue;
        }
        int end = i;
        // The kept rows appear in next in the same order, so the next kept id is always found
        // later in next. The rows before it are inserted in one block, and once no kept row is
        // left everything remaining goes in. In the example, A is inserted at 1 before D, then E
        // at 3, giving B A D E.
        const QString* stay = k < int(m_rows.size()) ? &m_rows[size_t(k)].id : nullptr;
        while (end < int(next.size()) && (!stay || next[size_t(end)].id != *stay))
            ++end;
        beginInsertRows(QModelIndex(), k, k + (end - i) - 1);
        m_rows.insert(m_rows.begin() + k, next.begin() + i, next.begin() + end);
        endInsertRows();
        k += end - i;
        i = end;
    }
}

// ---------------------------------------------------------------- delegate

namespace {
constexpr int kIconSize = 20;
constexpr int kGap = 10;
constexpr int kRightMargin = 6;  // room beside the scroll bar

// paint and badgeRect use the same fonts, so the measured badge matches the drawn one.
QFont nameFont() { return AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold); }
QFont codeFont() { return AppTheme::font(AppTheme::labelSmallSize); }
QFont badgeFont() { return AppTheme::font(AppTheme::labelSmallSize, QFont::Bold); }
}  // namespace

QString CriticalStockDelegate::restockToolTip() { return QStringLiteral("Surtir +10 uds"); }

// The button sits kRightMargin short of the row's right edge and is centered vertically. For a row
// from x 0 to 299, 52 high at top 0, left is 299 - 6 - 30 + 1 = 264 and top is (52 - 30) / 2 = 11,
// giving a 30-pixel square.
QRect CriticalStockDelegate::restockButtonRect(const QRect& rowRect)
{
    return QRect(rowRect.right() - kRightMargin - kButtonSize + 1, rowRect.top() + (rowRect.height() - kButtonSize) / 2, kButtonSize,
                 kButtonSize);
}

// The badge is its text's width plus 16 and its height plus 4. It sits kGap to the left of the
// button, centered in the row, so its width follows its text.
QRect CriticalStockDelegate::badgeRect(const QRect& rowRect, const QString& text)
{
    const QFontMetrics fm(badgeFont());
    const int w = fm.horizontalAdvance(text) + 16;
    const int h = fm.height() + 4;
    const QRect button = restockButtonRect(rowRect);
    return QRect(button.left() - kGap - w, rowRect.top() + (rowRect.height() - h) / 2, w, h);
}

QSize CriticalStockDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 300, kRowHeight);
}

void CriticalStockDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRect row = option.rect;
    const bool agotado = index.data(CriticalStockModel::AgotadoRole).toBool();

    const QRect iconRect(row.left(), row.top() + (row.height() - kIconSize) / 2, kIconSize, kIconSize);
    painter->setFont(AppTheme::iconFont(kIconSize));
    painter->setPen(AppTheme::color(AppTheme::toneColor(agotado ? Tone::Danger : Tone::Warning)));
    painter->drawText(iconRect, Qt::AlignCenter, AppTheme::icon(char32_t(index.data(CriticalStockModel::IconRole).toUInt())));

    const QString badge = index.data(CriticalStockModel::BadgeRole).toString();
    const QRect badgeBox = badgeRect(row, badge);
    QPainterPath badgePath;
    badgePath.addRoundedRect(QRectF(badgeBox), 6, 6);
    painter->fillPath(badgePath, AppTheme::color(agotado ? AppTheme::negativeTint : AppTheme::cautionTint));
    painter->setFont(badgeFont());
    painter->setPen(AppTheme::color(agotado ? AppTheme::negative : AppTheme::caution));
    painter->drawText(badgeBox, Qt::AlignCenter, badge);

    const QRect button = restockButtonRect(row);
    painter->setFont(AppTheme::iconFont(18));
    painter->setPen(AppTheme::color(AppTheme::primary));
    painter->drawText(button, Qt::AlignCenter, AppTheme::icon(Icons::add));

    // The text column runs from just after the icon to kGap before the badge, clamped at 0 width
    // for a narrow row. The name and code are cut with an ellipsis to fit it.
    const int left = iconRect.right() + 1 + kGap;
    const int textWidth = std::max(0, badgeBox.left() - kGap - left);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics codeMetrics(codeFont());
    const int textHeight = nameMetrics.height() + 1 + codeMetrics.height();
    int y = row.top() + (row.height() - textHeight) / 2;
    painter->setFont(nameFont());
    painter->setPen(AppTheme::color(AppTheme::textTitle));
    painter->drawText(QRect(left, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    y += nameMetrics.height() + 1;
    painter->setFont(codeFont());
    painter->setPen(AppTheme::color(AppTheme::textHint));
    painter->drawText(QRect(left, y, textWidth, codeMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      codeMetrics.elidedText(index.data(CriticalStockModel::CodeRole).toString(), Qt::ElideRight, textWidth));
    painter->restore();
}

bool CriticalStockDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Only a left-button release inside the button counts, and returning true reports the event as
    // handled.
    if (mouse->button() != Qt::LeftButton || !restockButtonRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    Q_EMIT restockClicked(index.row());
    return true;
}

bool CriticalStockDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The tip shows only over the button and is hidden elsewhere. Returning true stops the base
    // from showing ToolTipRole anywhere else on the row.
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        if (restockButtonRect(option.rect).contains(event->pos()))
            QToolTip::showText(event->globalPos(), restockToolTip(), view);
        else
            QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------- view

CriticalStockList::CriticalStockList(int maxHeight, QWidget* parent)
    : QListView(parent), m_model(new CriticalStockModel(this)), m_maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("criticalStockList"));
    setModel(m_model);
    auto* delegate = new CriticalStockDelegate(this);
    setItemDelegate(delegate);
    setUniformItemSizes(true);
    Kit::makePlainList(this);
    // The delegate reports a row number. rowAt turns it into the product id and ignores a row that
    // no longer exists.
    connect(delegate, &CriticalStockDelegate::restockClicked, this, [this](int row) {
        if (const CriticalStockModel::Row* r = m_model->rowAt(row))
            Q_EMIT restockRequested(r->id);
    });
}

// With 200 as the limit, 3 rows want 156 and 10 rows want 200.
int CriticalStockList::wantedHeight() const { return std::min(m_maxHeight, m_model->rowCount() * CriticalStockDelegate::kRowHeight); }

QRect CriticalStockList::restockButtonRect(int row) const
{
    // visualRect gives the row's place in the viewport, the same coordinates the delegate receives
    // in option.rect.
    return CriticalStockDelegate::restockButtonRect(visualRect(m_model->index(row)));
}
