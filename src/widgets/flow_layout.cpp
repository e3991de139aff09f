/*
 * Arranges its items in rows: each row takes as many items at their preferred widths as fit, and
 * the row's spare width is shared among them. The layout owns the items in m_items and deletes
 * those it still holds when it is destroyed. heightForWidth and setGeometry both go through
 * arrange, the first only measuring and the second also placing, so the height a parent asks for
 * matches the rows that are later laid out.
 */
#include "widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowLayout::~FlowLayout()
{
    // takeAt removes from the front until it returns null, so the loop ends once the list is
    // empty.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

int FlowLayout::count() const { return int(m_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < m_items.size() ? m_items[index] : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

// arrange does not use the rect's height; only its width decides where lines break.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    // One item per line at the narrowest.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    width += std::max(0, shown - 1) * spacing();
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            shown.append(item);

    int y = area.top();
    qsizetype first = 0;
    while (first < shown.size()) {
        // The longest run of items that fits the width (at least one).
        qsizetype end = first;
        int used = 0;
        int lineHeight = 0;
        while (end < shown.size()) {
            const QSize hint = shown[end]->sizeHint();
            // The first item of a line is always taken, even when it is wider than the area, so a
            // line is never empty and the outer loop always advances.
            const int next = used + (end > first ? gap : 0) + hint.width();
            if (end > first && next > area.width())
                break;
            used = next;
            lineHeight = std::max(lineHeight, hint.height());
            ++end;
        }
        if (apply) {
            const int n = int(end - first);
            const int spare = std::max(0, area.width() - used);
            int x = area.left();
            for (qsizetype i = first; i < end; ++i) {
                const int k = int(i - first);
                // The spare width is split evenly and the remainder goes one pixel each to the
                // first items: a spare of 10 over 3 items gives 4, 3 and 3.
                const int extra = spare / n + (k < spare % n ? 1 : 0);
                const int w = shown[i]->sizeHint().width() + extra;
                shown[i]->setGeometry(QRect(x, y, w, lineHeight));
                x += w + gap;
            }
        }
        y += lineHeight + gap;
        first = end;
    }
    // A gap was added after every line, the last one included, so that one is taken back. With no
    // shown items the height is only the margins.
    if (!shown.isEmpty())
        y -= gap;
    const QMargins m = contentsMargins();
    return y - area.top() + m.top() + m.bottom();
}
