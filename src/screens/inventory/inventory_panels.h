#pragma once

#include "models/producto.h"
#include "screens/inventory/inventory_rules.h"

#include <QFrame>
#include <QWidget>
#include <optional>

class KpiCard;
class QComboBox;
class QLabel;
class QLineEdit;
class QVariantAnimation;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

// The page's header: icon and title, the two tabs, the header search and the user chip.
class InventoryHeader : public QFrame {
    Q_OBJECT
public:
    explicit InventoryHeader(QWidget* parent = nullptr);
    QTabBar* tabs() const { return m_tabs; }
    QLineEdit* search() const { return m_search; }
    QPushButton* userChip() const { return m_user; }

private:
    QTabBar* m_tabs;
    QLineEdit* m_search;
    QPushButton* m_user;
};

// The four figure cards over every product.
class InventoryKpiRow : public QWidget {
public:
    explicit InventoryKpiRow(QWidget* parent = nullptr);
    void setTexts(const Inventory::KpiTexts& texts);
    KpiCard* valuation() const { return m_valuation; }
    KpiCard* alert() const { return m_alert; }
    KpiCard* agotados() const { return m_agotados; }
    KpiCard* units() const { return m_units; }

private:
    KpiCard* m_valuation;
    KpiCard* m_alert;
    KpiCard* m_agotados;
    KpiCard* m_units;
};

// The table card's toolbar: the catalogue search, the two filters and "Nuevo producto".
class CatalogueToolbar : public QWidget {
    Q_OBJECT
public:
    explicit CatalogueToolbar(QWidget* parent = nullptr);
    QLineEdit* search() const { return m_search; }
    QComboBox* category() const { return m_category; }
    QComboBox* status() const { return m_status; }
    QPushButton* newButton() const { return m_new; }
    // Replaces the category choices, keeping the chosen one when it is still offered.
    void setCategories(const QStringList& options);

private:
    QLineEdit* m_search;
    QComboBox* m_category;
    QComboBox* m_status;
    QPushButton* m_new;
};

// A stock status badge, painted as in the table.
class StockBadge : public QWidget {
    Q_OBJECT
public:
    explicit StockBadge(QWidget* parent = nullptr);
    void setStatus(Inventory::StockStatus status);
    Inventory::StockStatus status() const { return m_status; }
    QString text() const { return Inventory::statusText(m_status); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Inventory::StockStatus m_status = Inventory::StockStatus::Agotado;
};

// "Ficha de Producto": the selected product, the quick adjustment, edit and delete; a
// placeholder without a selection. Built once; a new product only changes its texts.
class ProductDetailPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 264;
    explicit ProductDetailPanel(QWidget* parent = nullptr);
    void setProduct(const std::optional<Producto>& product, double tasa);
    bool showsPlaceholder() const;
    QString nameText() const;
    QString value(const QString& rowName) const;  // "barcode", "price", "stock", "minimum", "category"
    QPushButton* adjustButton(int delta) const;
    StockBadge* badge() const { return m_badge; }

Q_SIGNALS:
    void closeRequested();
    void adjustRequested(int delta);
    void editRequested();
    void deleteRequested();

private:
    QStackedWidget* m_stack;
    QLabel* m_initials;
    QLabel* m_name;
    StockBadge* m_badge;
    QLabel* m_barcode;
    QLabel* m_price;
    QLabel* m_stockValue;
    QLabel* m_minimum;
    QLabel* m_category;
};

// The "Herramientas" tab: the wipe and the forced sync.
class InventoryToolsTab : public QWidget {
    Q_OBJECT
public:
    explicit InventoryToolsTab(QWidget* parent = nullptr);
    QPushButton* wipeButton() const { return m_wipe; }
    QPushButton* syncButton() const { return m_sync; }

Q_SIGNALS:
    void wipeRequested();
    void syncRequested();

private:
    QPushButton* m_wipe;
    QPushButton* m_sync;
};

// The sidebar of the standalone page: six items, "Inventario" current, only "Punto de Venta"
// acts; it collapses to its icons and expands again.
class StandaloneSidebar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 250;
    static constexpr int kCollapsedWidth = 70;
    static constexpr int kAnimationMs = 200;
    explicit StandaloneSidebar(QWidget* parent = nullptr);
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    QPushButton* item(const QString& label) const;
    QStringList itemLabels() const;

Q_SIGNALS:
    void salesRequested();

private:
    void sync();
    bool m_collapsed = false;
    QWidget* m_logoText;
    QList<QPushButton*> m_items;
    QList<QLabel*> m_itemTexts;
    QList<QWidget*> m_itemBars;
    QPushButton* m_minimize;
    QToolButton* m_expand;
    QVariantAnimation* m_animation;
};
