#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class SalesModel;

// The search results of a SalesModel as a list model: one row per matching product, nothing
// copied. Reset when the results change; rows repainted when the rate or the selection moves.
class ProductResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        BarcodeRole = Qt::UserRole + 1,  // "Cód: x"
        CategoryRole,                    // category label in capitals
        StockRole,                       // qint64
        StockTextRole,                   // "Stock: x"
        PriceBsRole,                     // "Bs. x"
        PriceUsdRole,                    // "$x"
        IconRole,                        // icon glyph (text in the icon font)
        SelectedRole,                    // bool: the keyboard selection
    };

    explicit ProductResultsModel(SalesModel* sales, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void onChanged();
    void onSelectionChanged();

    SalesModel* m_sales;
    double m_tasa;
    int m_selected;
};

// Paints one result card; the "+" button at its right end emits addClicked(row).
class ProductResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 96;
    static constexpr int kSpacing = 8;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The "+" button inside a row's rectangle.
    static QRect addButtonRect(const QRect& rowRect);

Q_SIGNALS:
    void addClicked(int row);
};

// The virtual result list: no widget per product. Keeps the keyboard selection in view.
class ProductResultList : public QListView {
    Q_OBJECT
public:
    explicit ProductResultList(SalesModel* sales, QWidget* parent = nullptr);
    ProductResultsModel* resultsModel() const { return m_model; }

Q_SIGNALS:
    void addRequested(int row);

private:
    SalesModel* m_sales;
    ProductResultsModel* m_model;
};
