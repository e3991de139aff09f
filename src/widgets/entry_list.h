#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>

// Entries of two lines: a bold first line and a second one under it, an optional glyph before
// them and a thin divider under each; heading rows in the accent colour; a selected entry on a
// light blue ground. Plain text only.
class TwoLineDelegate : public QStyledItemDelegate {
public:
    static constexpr int kSecondLineRole = Qt::UserRole + 1;
    static constexpr int kGlyphRole = Qt::UserRole + 2;    // optional icon glyph (char32_t)
    static constexpr int kColorRole = Qt::UserRole + 3;    // icon or heading colour (QRgb)
    static constexpr int kHeadingRole = Qt::UserRole + 4;  // a group heading row
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A flat list of such entries, without a frame or its own background.
QListWidget* makeEntryList(const QString& name, QWidget* parent);
