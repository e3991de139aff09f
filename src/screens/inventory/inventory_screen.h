#pragma once

#include "core/value_notifier.h"
#include "models/producto.h"
#include "screens/inventory/inventory_rules.h"
#include "screens/shell/page.h"
#include "services/database_service.h"

#include <QCoroTask>
#include <QRgb>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class BarcodeScannerListener;
class CatalogueToolbar;
class InventoryHeader;
class InventoryKpiRow;
class InventoryServices;
class InventoryToolsTab;
class Pager;
class ProductDetailPanel;
class ProductDialogWidget;
class ProductPageModel;
class ProductTableView;
class QLabel;
class QStackedWidget;
class StandaloneSidebar;

// The shop's catalogue: figures, filters, the eight-row table with its pager, the selected
// product's panel with the quick adjustment, edit and delete, scans, and the tools tab. Page 2
// of the main layout (reloads whenever it becomes the page shown); standalone it draws its own
// sidebar and loads once.
class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Inventory);
    static constexpr int kSnackMs = 2000;
    static constexpr int kCatalogueTab = 0;
    static constexpr int kToolsTab = 1;

    InventoryScreen(bool standalone, std::function<void()> onVerVentas, ValueNotifier<int>* activeIndexNotifier,
                    InventoryServices& services, QWidget* parent = nullptr);
    ~InventoryScreen() override;

    // Reads every product, keeps the selection by id (else the first product), filters and
    // returns to page 1. A failed read is logged and changes nothing; answers whether it read.
    bool loadData();
    // The same, with the read and the big catalogue's names and figures off this thread: the
    // first read. A read of the page meanwhile wins over it.
    QCoro::Task<void> loadDataInBackground();
    void showPage(int page);
    void selectProduct(const QString& id);
    void clearSelection();
    // The quick adjustment of the product with this id, from the stock the page holds.
    void adjustStock(const QString& id, qint64 delta);
    // Asks, then deletes the product with this id.
    QCoro::Task<void> deleteProduct(QString id);
    // The product dialog, for a product (edit) or none (new); nothing while one is open.
    ProductDialogWidget* openProductDialog(const std::optional<Producto>& product, const std::optional<QString>& initialBarcode);
    void handleBarcodeScanned(const QString& code);
    // The tools: asks, then wipes; and the forced sync.
    QCoro::Task<void> confirmClearAllData();
    QCoro::Task<void> clearAllData();
    QCoro::Task<void> forceSync();
    void showSessionInfoModal();

    bool standalone() const { return m_standalone; }
    const std::vector<Producto>& allProducts() const { return m_all; }
    std::vector<Producto> filteredProducts() const;
    const std::optional<Producto>& selectedProduct() const { return m_selected; }
    int currentPage() const { return m_page; }
    double tasa() const { return m_tasa; }
    int loadCount() const { return m_loads; }
    QString footerText() const;

    InventoryHeader* header() const { return m_header; }
    InventoryKpiRow* kpiRow() const { return m_kpis; }
    CatalogueToolbar* toolbar() const { return m_toolbar; }
    ProductTableView* table() const { return m_table; }
    ProductPageModel* tableModel() const { return m_model; }
    Pager* pager() const { return m_pager; }
    ProductDetailPanel* detailPanel() const { return m_detail; }
    InventoryToolsTab* toolsTab() const { return m_tools; }
    StandaloneSidebar* sidebar() const { return m_sidebar; }

Q_SIGNALS:
    void deleteFinished();
    void wipeFinished();
    void syncFinished();

private:
    // The selection after a reload: the held product with the selected id, else the first, else none.
    void keepOrSelectFirst();
    void onFilterChanged();
    void onKpiSearchChanged();
    void onTabChanged(int index);
    void refresh();
    void refreshTable();
    void refreshDetail();
    Producto* held(const QString& id);
    // The product an action names: one of the list, or the selected one (a scan can select a
    // product stored after the list was read).
    Producto* actionTarget(const QString& id);
    void showSnackBar(const QString& message, QRgb color);
    bool isScanningEnabled() const;
    QWidget* buildCatalogueTab();

    InventoryServices& m_services;
    std::optional<ReadStamp> m_productosStamp;  // of the products last read
    bool m_standalone;
    std::function<void()> m_onVerVentas;
    ValueNotifier<int>* m_activeIndexNotifier;
    double m_tasa = 36.12;
    std::vector<Producto> m_all;
    std::vector<QString> m_lowerNames;
    std::vector<int> m_filtered;
    std::optional<Producto> m_selected;
    Inventory::Kpis m_figures;
    int m_page = 1;
    int m_loads = 0;
    static constexpr size_t kPrepareHereUpTo = 5000;  // products whose names are lower-cased on this thread

    InventoryHeader* m_header = nullptr;
    QStackedWidget* m_tabStack = nullptr;
    InventoryKpiRow* m_kpis = nullptr;
    CatalogueToolbar* m_toolbar = nullptr;
    ProductTableView* m_table = nullptr;
    ProductPageModel* m_model = nullptr;
    QLabel* m_footer = nullptr;
    Pager* m_pager = nullptr;
    ProductDetailPanel* m_detail = nullptr;
    InventoryToolsTab* m_tools = nullptr;
    StandaloneSidebar* m_sidebar = nullptr;
    BarcodeScannerListener* m_listener = nullptr;
};
