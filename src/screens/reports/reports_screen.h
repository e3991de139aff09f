#pragma once

#include "core/value_notifier.h"
#include "models/cierre_caja.h"
#include "models/venta.h"
#include "screens/reports/reports_rules.h"
#include "screens/shell/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class CierreCajaDialog;
class ClosingReviewPanel;
class ClosingsListModel;
class QStackedWidget;
class QTabBar;
class ReportListPanel;
class ReportsFilterBar;
class ReportsHeader;
class ReportsKpiRow;
class ReportsServices;
class SaleAuditPanel;
class SalesListModel;

// Page 4: the sales of a period with their key figures and the audit of one sale, its reprint
// and the push of pending sales; the day's cash closing with its dialog, and the closings with
// their review and reprint. Reads the sales of the chosen range from the store when built, when
// its page becomes the one shown (a preset's range is taken again from the clock then), on each
// change of range and after its own actions.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Reports);
    static constexpr int kToastMs = 4000;

    ReportsScreen(ReportsServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent = nullptr);
    ~ReportsScreen() override;

    // Reads the range's sales and every closing; false when the store failed (red message,
    // the spinner stops, what was shown stays).
    bool loadData();
    void chooseFilter(Reports::Filter filter);
    QCoro::Task<void> selectCustomDateRange();
    // A chosen range of days ("Personalizado"), read from the store.
    bool showRange(const Reports::DayRange& range);
    void selectVenta(int row);
    void selectCierre(int row);
    QCoro::Task<void> reimprimirFactura();
    QCoro::Task<void> sincronizarPendientes();
    // Reads the day's sales again, then opens the closing dialog; null when the read failed.
    CierreCajaDialog* showCierreCajaDialog();
    QCoro::Task<void> confirmarCierre(QPointer<CierreCajaDialog> dialog);
    QCoro::Task<void> reimprimirCierre();
    void showTab(int index);

    bool isLoading() const { return m_isLoading; }
    Reports::Filter selectedFilter() const { return m_filter; }
    const Reports::DayRange& selectedRange() const { return m_range; }
    const std::vector<Venta>& filteredVentas() const;
    const std::vector<CierreCaja>& allCierres() const;
    const std::optional<Venta>& selectedVenta() const { return m_selectedVenta; }
    const std::optional<CierreCaja>& selectedCierre() const { return m_selectedCierre; }
    const Reports::Kpis& kpis() const { return m_kpis; }
    int loadCount() const { return m_loads; }

    ReportsHeader* header() const { return m_header; }
    ReportsFilterBar* filterBar() const { return m_filterBar; }
    ReportsKpiRow* kpiRow() const { return m_kpiRow; }
    ReportListPanel* salesPanel() const { return m_salesPanel; }
    SaleAuditPanel* auditPanel() const { return m_auditPanel; }
    ReportListPanel* closingsPanel() const { return m_closingsPanel; }
    ClosingReviewPanel* reviewPanel() const { return m_reviewPanel; }
    QTabBar* tabBar() const { return m_tabs; }
    SalesListModel* salesModel() const { return m_salesModel; }
    ClosingsListModel* closingsModel() const { return m_closingsModel; }

Q_SIGNALS:
    void reprintFinished();
    void syncFinished();
    void cierreFinished();
    void rangeDialogFinished();

private:
    void setLoading(bool loading);
    void showVentas(std::vector<Venta> ventas);
    void showCierres(std::vector<CierreCaja> cierres);
    bool loadRange();
    void showToast(const QString& text, const QColor& background = QColor());

    ReportsServices& m_services;
    Reports::Filter m_filter = Reports::Filter::Hoy;
    Reports::DayRange m_range;
    std::optional<Venta> m_selectedVenta;
    std::optional<CierreCaja> m_selectedCierre;
    Reports::Kpis m_kpis;
    bool m_isLoading = true;
    int m_loads = 0;

    SalesListModel* m_salesModel;
    ClosingsListModel* m_closingsModel;
    QStackedWidget* m_stack;
    ReportsHeader* m_header;
    QTabBar* m_tabs;
    QStackedWidget* m_tabPages;
    ReportsFilterBar* m_filterBar;
    ReportsKpiRow* m_kpiRow;
    ReportListPanel* m_salesPanel;
    SaleAuditPanel* m_auditPanel;
    ReportListPanel* m_closingsPanel;
    ClosingReviewPanel* m_reviewPanel;
};
