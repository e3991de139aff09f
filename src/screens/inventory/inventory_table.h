#pragma once

#include "models/producto.h"
#include "screens/inventory/inventory_rules.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;

// The rows of one table page: a view over the page's products, painted by ProductRowDelegate.
class ProductPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Image, Name, Barcode, Category, Cost, Price, Margin, Stock, Status, Actions, ColumnCount };
    static constexpr int kSecondLineRole = Qt::UserRole + 1;  // the price's bolívar line
    static constexpr int kLevelRole = Qt::UserRole + 2;       // margin level or stock status, as int
    static constexpr int kSelectedRole = Qt::UserRole + 3;

    using QAbstractTableModel::QAbstractTableModel;

    // The products at `rows` (positions in `products`) in that order; `products` must outlive
    // the next setPage.
    void setPage(const std::vector<Producto>* products, std::vector<int> rows, const QString& selectedId, double tasa);
    const Producto* productAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const std::vector<Producto>* m_products = nullptr;
    std::vector<int> m_rows;
    QString m_selectedId;
    double m_tasa = 0.0;
};

// Paints a stock status as a small rounded badge.
void paintStockBadge(QPainter* painter, const QRect& cell, Inventory::StockStatus status);

class ProductRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The monospaced font of the barcode column.
    static const QFont& barcodeFont();
    // The width of a cell that shows `text` whole: the text and the cell's insets.
    static int cellWidthFor(const QFontMetrics& metrics, const QString& text);
    static constexpr int kInsetLeft = 8;
    static constexpr int kInsetRight = 6;
    // The two action glyphs of the last column.
    static QRect editRect(const QRect& cell);
    static QRect deleteRect(const QRect& cell);
};

// The product table: eight painted rows, a tap selects, the two glyphs edit and delete. No
// widget per row; the empty text shows when there are no rows.
class ProductTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 46;
    explicit ProductTableView(QWidget* parent = nullptr);
    QLabel* emptyLabel() const { return m_empty; }
    // Where a tap on a row lands: the row itself or one of its actions.
    enum class Hit { None, Row, Edit, Delete };
    Hit hitAt(const QPoint& viewportPos, int* row) const;

Q_SIGNALS:
    void rowTapped(int row);
    void editTapped(int row);
    void deleteTapped(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncEmpty();
    QLabel* m_empty;
};

// Every page number, painted in one widget as round buttons; the current one filled.
class PageStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPitch = 34;
    static constexpr int kDiameter = 28;
    explicit PageStrip(QWidget* parent = nullptr);
    void setPages(int count, int current);
    int pageCount() const { return m_count; }
    int currentPage() const { return m_current; }
    // The page whose button holds pos, or 0.
    int pageAt(const QPoint& pos) const;
    QRect buttonRect(int page) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void pageRequested(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_count = 0;
    int m_current = 1;
};

// The footer's pager: "previous", the page strip (scrolled to the current page) and "next".
class Pager : public QWidget {
    Q_OBJECT
public:
    // Page buttons in view at once; the strip scrolls to show the others.
    static constexpr int kShownPages = 10;
    explicit Pager(QWidget* parent = nullptr);
    void setWindow(const Inventory::PageWindow& window, int current);
    PageStrip* strip() const { return m_strip; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }

Q_SIGNALS:
    void pageRequested(int page);

private:
    QToolButton* m_previous;
    QToolButton* m_next;
    QScrollArea* m_scroll;
    PageStrip* m_strip;
    int m_current = 1;
};
