#pragma once

#include "screens/dashboard/dashboard_figures.h"

#include <QFrame>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class CriticalStockList;
class KpiCard;
class PillButton;
class PaymentSplitBar;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;
class SalesChart;
class Spinner;
class StatusBadge;

// Greeting on the left; the rate chip (with its refresh button) and the sync chip on the right.
class DashboardHeader : public QWidget {
    Q_OBJECT
public:
    explicit DashboardHeader(QWidget* parent = nullptr);
    void setGreeting(const QString& text);
    void setTasa(double tasa);
    void setRefreshingTasa(bool refreshing);
    void setSync(const DashboardFigures::SyncChip& chip);

    QString greetingText() const;
    QString tasaText() const;
    QString syncText() const;
    bool syncTappable() const { return m_syncTappable; }
    bool isRefreshingTasa() const;
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* syncChip() const { return m_sync; }

Q_SIGNALS:
    void refreshTasaRequested();
    void syncRequested();

private:
    QLabel* m_greeting;
    QLabel* m_tasa;
    QToolButton* m_refresh;
    Spinner* m_spinner;
    QPushButton* m_sync;
    QLabel* m_syncDot;
    QLabel* m_syncText;
    QLabel* m_syncIcon;
    bool m_syncTappable = false;
};

// "Hoy", "Esta Semana", "Este Mes": the selected one filled blue.
class PeriodPills : public QWidget {
    Q_OBJECT
public:
    explicit PeriodPills(QWidget* parent = nullptr);
    void setSelected(DashboardPeriod period);
    PillButton* pill(DashboardPeriod period) const;

Q_SIGNALS:
    void periodChosen(DashboardPeriod period);

private:
    std::vector<PillButton*> m_pills;
};

// The four key-figure cards, 4, 2 or 1 per row by the width available.
class KeyFigureCards : public QWidget {
    Q_OBJECT
public:
    explicit KeyFigureCards(QWidget* parent = nullptr);
    void showFigures(const DashboardFigures::Snapshot& s);
    KpiCard* card(int i) const { return m_cards[size_t(i)]; }
    int columns() const { return m_columns; }
    static int columnsFor(int width);
    // The width decides the rows, so the cards impose no minimum width of their own.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void arrange(int columns);
    std::array<KpiCard*, 4> m_cards{};
    QGridLayout* m_grid;
    int m_columns = 0;
};

// A white section card with a heading row.
class SectionCard : public QFrame {
public:
    SectionCard(const QString& name, const QString& heading, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }
    QLabel* heading() const { return m_heading; }
    QHBoxLayout* headRow() const { return m_head; }

private:
    QLabel* m_heading;
    QHBoxLayout* m_head;
    QVBoxLayout* m_body;
};

class ChartSection : public SectionCard {
public:
    explicit ChartSection(QWidget* parent = nullptr);
    void showFigures(const DashboardFigures::Snapshot& s);
    SalesChart* chart() const { return m_chart; }
    QString subheading() const;

private:
    QLabel* m_sub;
    SalesChart* m_chart;
};

// "Accesos Rápidos": four actions in two columns.
class QuickActions : public SectionCard {
    Q_OBJECT
public:
    explicit QuickActions(QWidget* parent = nullptr);
    QPushButton* action(const QString& label) const;

Q_SIGNALS:
    void nuevaVenta();
    void verInventario();
    void sincronizar();
    void verReportes();
};

class PaymentSplitSection : public SectionCard {
public:
    explicit PaymentSplitSection(QWidget* parent = nullptr);
    void showFigures(const DashboardFigures::Snapshot& s);
    PaymentSplitBar* bar() const { return m_bar; }
    QString cashLegend() const;
    QString mobileLegend() const;

private:
    PaymentSplitBar* m_bar;
    QLabel* m_cash;
    QLabel* m_mobile;
};

// "Últimas Transacciones": the five newest sales, each opening its receipt.
class RecentSales : public SectionCard {
    Q_OBJECT
public:
    explicit RecentSales(QWidget* parent = nullptr);
    void setVentas(const std::vector<Venta>& ventas);
    QList<QPushButton*> rows() const;
    QString emptyText() const;

Q_SIGNALS:
    void verHistorial();
    void saleChosen(const Venta& venta);

private:
    QVBoxLayout* m_list;
    QLabel* m_empty;
    std::vector<Venta> m_ventas;
    bool m_built = false;
};

// "Existencias Críticas": the critical products (a list model, at most 220 px high) with a
// "+10" restock each.
class CriticalStock : public SectionCard {
    Q_OBJECT
public:
    static constexpr int kMaxListHeight = 220;
    explicit CriticalStock(QWidget* parent = nullptr);
    void setProductos(const std::vector<Producto>& criticos);
    QString badgeText() const;
    StatusBadge* badge() const { return m_badge; }
    CriticalStockList* list() const { return m_list; }
    QString emptyText() const;

Q_SIGNALS:
    void restockRequested(const QString& productoId);

private:
    StatusBadge* m_badge;
    CriticalStockList* m_list;
    QLabel* m_empty;
};
