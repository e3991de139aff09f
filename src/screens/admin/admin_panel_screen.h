#pragma once

#include "core/value_notifier.h"
#include "screens/admin/admin_panels.h"
#include "screens/admin/admin_services.h"
#include "screens/shell/page.h"

#include <QCoroTask>
#include <QWidget>

class QLineEdit;

// The developer panel: three counts of the open store, the tenant switch and the wipe.
// Reloads its counts when built, whenever page 6 becomes the one shown, after a switch and after
// a wipe. Page 6 of the main layout.
class AdminPanelScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Admin);

    AdminPanelScreen(AdminServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent = nullptr);

    QCoro::Task<void> loadStats();
    QCoro::Task<void> switchTenant();
    QCoro::Task<void> resetDatabase();

    bool isLoading() const { return m_isLoading; }
    bool isBusy() const { return m_busy; }
    const AdminCounts& counts() const { return m_counts; }
    QLineEdit* tenantField() const { return m_tenant->field(); }
    AdminStatTile* tile(int index) const { return m_tiles->tile(index); }
    int loadCount() const { return m_loads; }

Q_SIGNALS:
    void statsLoaded();
    void switchFinished();
    void resetFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setLoading(bool loading);
    void snack(const QString& text, QRgb color, bool colored);

    AdminServices& m_services;
    AdminCounts m_counts;
    bool m_isLoading = false;
    bool m_busy = false;
    int m_loads = 0;
    AdminTilesPanel* m_tiles;
    TenantPanel* m_tenant;
};
