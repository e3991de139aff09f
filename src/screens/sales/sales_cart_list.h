#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class SalesModel;

// The cart of a SalesModel as a list model: one row per line, nothing copied. Reset when the
// lines change; repainted when the rate moves.
class CartLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        UnitPriceRole = Qt::UserRole + 1,  // "Bs. x c/u"
        QuantityRole,                      // int
        LineTotalRole,                     // "Bs. x"
        IconRole,                          // icon glyph (text in the icon font)
    };

    explicit CartLinesModel(SalesModel* sales, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void onChanged();
    QString signature() const;

    SalesModel* m_sales;
    QString m_signature;
};

// Paints one cart line: icon, name (up to two lines; the whole on hover) and unit price, then
// "−", the quantity, "+", the line's total and the delete button; a click on a button emits its
// signal with the row.
class CartLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Button { Minus, Quantity, Plus, Delete };
    static constexpr int kLineHeight = 58;  // a name on two lines and the unit price
    static constexpr int kSpacing = 8;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Where a button sits inside a row's rectangle, for the line's texts.
    static QRect buttonRect(const QRect& rowRect, Button button, const QModelIndex& index);

Q_SIGNALS:
    void clicked(int row, CartLineDelegate::Button button);
};

// The cart lines: no widget per line.
class CartList : public QListView {
    Q_OBJECT
public:
    explicit CartList(SalesModel* sales, QWidget* parent = nullptr);
    CartLinesModel* linesModel() const { return m_model; }
    // Scrolls so that the line is in view.
    void showLine(int row);
    // The screen rectangle of a line's button (for tests and tooltips).
    QRect buttonRect(int row, CartLineDelegate::Button button) const;

Q_SIGNALS:
    void buttonClicked(int row, CartLineDelegate::Button button);

private:
    CartLinesModel* m_model;
};
