/*
 * Paints list rows from item data roles and builds the list that uses them. Heading rows show a
 * bold label in the accent colour at a fixed 34 px height. Other rows, 52 px high, show an
 * optional glyph, an elided bold title, an elided second line and a divider. makeEntryList sets up
 * a frameless QListWidget with this delegate, no selection, no focus and mouse tracking for hover.
 */
#include "widgets/entry_list.h"

#include "theme/app_theme.h"

#include <QPainter>

QSize TwoLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the height varies; the width always follows the view's rect.
    return QSize(option.rect.width(), index.data(kHeadingRole).toBool() ? 34 : 52);
}

void TwoLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QRect r = option.rect;
    // Selection adds a 3 px primary stripe on the left edge; hover paints only when the row is not
    // selected.
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(r, AppTheme::color(AppTheme::selectedItemBackground));
        painter->fillRect(QRect(r.left(), r.top(), 3, r.height()), AppTheme::color(AppTheme::primary));
    }
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, AppTheme::color(AppTheme::background));
    // The colour role holds a QRgb with alpha; without it the theme's primary colour is the
    // accent.
    const QColor accent = index.data(kColorRole).isValid() ? QColor::fromRgba(index.data(kColorRole).toUInt())
                                                            : AppTheme::color(AppTheme::primary);
    if (index.data(kHeadingRole).toBool()) {
        painter->setFont(AppTheme::font(AppTheme::labelSmallSize, QFont::Bold));
        painter->setPen(accent);
        // Heading text sits 12 px in from each side and 8 px down from the top.
        painter->drawText(r.adjusted(12, 8, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    int left = r.left() + 12;
    // The glyph gets a 24 px box, and the text starts 34 px further right, leaving a 10 px gap.
    if (index.data(kGlyphRole).isValid()) {
        painter->setFont(AppTheme::iconFont(22));
        painter->setPen(accent);
        painter->drawText(QRect(left, r.top(), 24, r.height()), Qt::AlignCenter,
                          AppTheme::icon(char32_t(index.data(kGlyphRole).toUInt())));
        left += 34;
    }
    // Text width between the inner margins: a row spanning x 0 to 299 with a glyph gives 299 − 12
    // − 46 = 241.
    const int width = r.right() - 12 - left;
    const QFont bold = AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold);
    painter->setFont(bold);
    painter->setPen(AppTheme::color(AppTheme::textTitle));
    // Title band from top + 7, 20 px high; text that does not fit ends in an ellipsis.
    painter->drawText(QRect(left, r.top() + 7, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    const QFont small = AppTheme::font(AppTheme::bodySmallSize);
    painter->setFont(small);
    painter->setPen(AppTheme::color(AppTheme::textBodySecondary));
    // Second line band from top + 27, 18 px high, elided the same way.
    painter->drawText(QRect(left, r.top() + 27, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(index.data(kSecondLineRole).toString(), Qt::ElideRight, width));
    painter->setPen(AppTheme::color(AppTheme::outline));
    // Divider inset 12 px at each end, on the row's last pixel line.
    painter->drawLine(r.left() + 12, r.bottom(), r.right() - 12, r.bottom());
    // Pairs with the save at the start, as the heading branch also does before it returns.
    painter->restore();
}

QListWidget* makeEntryList(const QString& name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setItemDelegate(new TwoLineDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    // Mouse tracking lets rows receive State_MouseOver for the hover fill.
    list->setMouseTracking(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setProperty("variant", QStringLiteral("plain"));
    return list;
}
