#pragma once

#include "core/value_notifier.h"
#include "screens/admin/admin_services.h"
#include "screens/shell/page.h"
#include "theme/app_theme.h"

#include <QCoroTask>
#include <QFrame>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// One count of the panel: title, large value, optional subtitle and a round icon in its tone.
class AdminStatTile : public QFrame {
    Q_OBJECT
public:
    AdminStatTile(const QString& name, const QString& title, char32_t glyph, QWidget* parent = nullptr);
    void setValue(qint64 value, Tone tone, const QString& subtitle);
    QString valueText() const;
    QString subtitleText() const;
    Tone tone() const { return m_tone; }

protected:
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

private:
    QLabel* m_value;
    QLabel* m_subtitle;
    QLabel* m_icon;
    Tone m_tone = Tone::Primary;
};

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
    QLineEdit* tenantField() const { return m_tenant; }
    AdminStatTile* tile(int index) const { return m_tiles[index]; }
    int loadCount() const { return m_loads; }

Q_SIGNALS:
    void statsLoaded();
    void switchFinished();
    void resetFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setLoading(bool loading);
    void showCounts();
    void snack(const QString& text, QRgb color, bool colored);

    AdminServices& m_services;
    AdminCounts m_counts;
    bool m_isLoading = false;
    bool m_busy = false;
    int m_loads = 0;
    QStackedWidget* m_stack;
    AdminStatTile* m_tiles[3];
    QLineEdit* m_tenant;
    QPushButton* m_switch;
    QPushButton* m_reset;
};
