#pragma once

#include "models/producto.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

// The critical products as a list model, lowest stock first. A reload changes only what changed:
// rows that left are removed, rows that came (or moved) are inserted, rows whose shown fields
// differ are repainted; an unchanged reload emits nothing.
class CriticalStockModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CodeRole,     // "Código: x"
        StockRole,    // qint64
        BadgeRole,    // "AGOTADO" or "x uds"
        AgotadoRole,  // bool: stock 0
        IconRole,     // uint: the icon font glyph, a cancel mark at 0, else a warning
        BadgeStateRole,  // int: StatusBadge::State of the badge
    };

    struct Row {
        QString id;
        QString nombre;
        QString codigoBarras;
        qint64 stock = 0;
        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes the new list in its order (the caller sorts).
    void setProductos(const std::vector<Producto>& criticos);
    const Row* rowAt(int row) const;
    static QString badgeText(qint64 stock);

private:
    void removeRun(int first, int last);
    std::vector<Row> m_rows;
};

// Paints one critical product: the icon, the name cut with an ellipsis, the code, the stock badge
// and the "+" button at its right end, which emits restockClicked(row).
class CriticalStockDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kButtonSize = 30;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    static QRect restockButtonRect(const QRect& rowRect);
    static QRect badgeRect(const QRect& rowRect, const QString& text);
    static QString restockToolTip();

Q_SIGNALS:
    void restockClicked(int row);
};

// The virtual list: no widget per product; at most maxHeight high, scrolling beyond.
class CriticalStockList : public QListView {
    Q_OBJECT
public:
    CriticalStockList(int maxHeight, QWidget* parent = nullptr);
    CriticalStockModel* stockModel() const { return m_model; }
    // The rectangle of a row's "+" button in the viewport's coordinates.
    QRect restockButtonRect(int row) const;
    // Rows' height up to the limit; 0 with no rows.
    int wantedHeight() const;

Q_SIGNALS:
    void restockRequested(const QString& productoId);

private:
    CriticalStockModel* m_model;
    int m_maxHeight;
};
