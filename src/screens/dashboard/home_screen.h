#pragma once

#include "core/value_notifier.h"
#include "screens/dashboard/dashboard_figures.h"
#include "services/database_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class ChartSection;
class DashboardHeader;
class DashboardServices;
class KeyFigureCards;
class PaymentSplitSection;
class PeriodPills;
class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QuickActions;
class RecentSales;
class CriticalStock;
class ReceiptDialog;

// Page 0: the shop's summary. Loads at start, when page 0 becomes active, on a pull at the top
// of the page, on a change of period, after a push started here and after each restock; the
// figures are computed once per load or change of rate, never while painting.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnWidth = 1100;

    HomeScreen(std::function<void()> onNuevaVenta, std::function<void()> onVerInventario, std::function<void()> onVerReportes,
               ValueNotifier<int>* activeIndexNotifier, DashboardServices& services, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // Reads the store again; a failure keeps what is shown and says so in a red snack.
    void loadDashboardData();
    // The same, with the critical products read off this thread first: the first read.
    QCoro::Task<void> loadDashboardDataInBackground();
    void setActiveIndexNotifier(ValueNotifier<int>* notifier);
    void selectPeriod(DashboardPeriod period);
    QCoro::Task<void> refreshTasa();
    QCoro::Task<void> adjustStock(QString productoId);
    QCoro::Task<void> pushAndReload();
    ReceiptDialog* showSaleDetail(const Venta& venta);

    bool isLoading() const { return m_isLoading; }
    bool isTwoColumn() const { return m_twoColumn; }
    DashboardPeriod period() const { return m_period; }
    double tasa() const { return m_tasa; }
    const DashboardFigures::Snapshot& shown() const { return m_snapshot; }
    int loads() const { return m_loads; }

    DashboardHeader* header() const { return m_header; }
    PeriodPills* pills() const { return m_pills; }
    KeyFigureCards* cards() const { return m_cards; }
    ChartSection* chart() const { return m_chart; }
    QuickActions* quickActions() const { return m_actions; }
    PaymentSplitSection* split() const { return m_split; }
    RecentSales* recentSales() const { return m_recent; }
    CriticalStock* stockAlerts() const { return m_stock; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    enum class Products { IfChanged, JustRead };
    void load(Products products);
    void recompute();
    void updateSyncChip();
    void arrangeSections(bool twoColumn);
    void setLoading(bool loading);

    std::function<void()> m_onNuevaVenta;
    std::function<void()> m_onVerInventario;
    std::function<void()> m_onVerReportes;
    QPointer<ValueNotifier<int>> m_activeIndex;
    QMetaObject::Connection m_activeConnection;
    DashboardServices& m_services;

    std::vector<Producto> m_productos;  // the critical ones: the only ones any figure reads
    DashboardFigures::StockFigures m_stockFigures;  // of m_productos
    std::vector<Venta> m_ventas;        // the sales the selected period's figures and bars reach, newest first
    std::vector<Venta> m_latest;
    DashboardFigures::Snapshot m_snapshot;
    std::optional<qint64> m_ventasVersion;     // of the sales held, read for m_ventasPeriod
    DashboardPeriod m_ventasPeriod = DashboardPeriod::Hoy;
    std::optional<ReadStamp> m_productosStamp;  // of the critical products held
    bool m_isLoading = true;
    bool m_isRefreshingTasa = false;
    double m_tasa = 36.12;
    DashboardPeriod m_period = DashboardPeriod::Hoy;
    bool m_twoColumn = false;
    bool m_arranged = false;
    int m_loads = 0;
    int m_pullDelta = 0;

    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    DashboardHeader* m_header;
    PeriodPills* m_pills;
    KeyFigureCards* m_cards;
    ChartSection* m_chart;
    QuickActions* m_actions;
    PaymentSplitSection* m_split;
    RecentSales* m_recent;
    CriticalStock* m_stock;
    QHBoxLayout* m_sections;
    QBoxLayout* m_left;
    QBoxLayout* m_right;
};
