#pragma once

#include "models/cierre_caja.h"
#include "models/venta.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

// The roles both report lists paint from.
namespace ReportRoles {
enum : int {
    Subtitle = Qt::UserRole + 1,  // the second line
    RightTop,                     // the amount at the right, bold
    RightBottom,                  // under it, smaller; may be empty
    Badge,                        // "Sinc"/"Pend"; empty: none
    BadgePositive,                // bool: the badge in green, else amber
    Glyph,                        // icon glyph (uint) before the texts; absent: none
    Selected,                     // bool: the light blue background
};
}

// The sales of the range, one row each, texts made when a row is painted (nothing per row is
// kept beside the sale itself).
class SalesListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setVentas(std::vector<Venta> ventas);
    const std::vector<Venta>& ventas() const { return m_ventas; }
    // The row of the sale with this id (same id as the selection), or none.
    void setSelectedId(const std::optional<QString>& id);
    int selectedRow() const { return m_selectedRow; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Venta> m_ventas;
    std::optional<QString> m_selectedId;
    int m_selectedRow = -1;
};

// Every closing, newest first; the selection by storeId.
class ClosingsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setCierres(std::vector<CierreCaja> cierres);
    const std::vector<CierreCaja>& cierres() const { return m_cierres; }
    void setSelectedStoreId(const std::optional<qint64>& storeId);
    int selectedRow() const { return m_selectedRow; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<CierreCaja> m_cierres;
    std::optional<qint64> m_selectedStoreId;
    int m_selectedRow = -1;
};

// One painted row: badge or glyph, the title cut with an ellipsis, the second line, the amounts
// at the right, a thin line under it.
class ReportRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 62;
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A virtual list of such rows that reports the row clicked.
class ReportList : public QListView {
    Q_OBJECT
public:
    ReportList(const QString& name, QAbstractItemModel* model, QWidget* parent = nullptr);

Q_SIGNALS:
    void rowClicked(int row);
};
