#pragma once

#include "core/value_notifier.h"
#include "screens/shell/page.h"
#include "screens/shell/page_services.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class AppSidebar;
class QLabel;
class QStackedWidget;
class TasaChip;

// The main window's content: the dark top bar (business, shortcuts hint, rate chip), the
// sidebar and the nine pages, built once and kept alive. Owns page switching (sidebar, F1-F9,
// Ctrl+1-9), the active-page notifier, the keyboard focus, the online and manual rate, the
// developer-access prompt and the background update check.
class MainLayoutScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageCount = Pages::kCount;
    static constexpr int kAdminPage = Pages::index(Page::Admin);
    static constexpr int kIdlePageMs = 150;  // between two pages made after the first frame

    explicit MainLayoutScreen(PageServices services, QWidget* parent = nullptr);
    ~MainLayoutScreen() override;

    int currentIndex() const { return m_currentIndex; }
    ValueNotifier<int>& activeIndexNotifier() { return *m_activeIndexNotifier; }
    // The page at index, made now if its turn has not come yet.
    QWidget* page(int index);
    bool isPageMade(int index) const { return index >= 0 && index < kPageCount && m_pages[size_t(index)]; }
    AppSidebar* sidebar() const { return m_sidebar; }
    bool isAdminEnabled() const { return m_isAdminEnabled; }
    bool isSyncingTasa() const { return m_isSyncingTasa; }

    // Top bar as shown.
    QString businessNameText() const;
    QString businessIdText() const;  // "|  RIF: J-..." or empty
    QString tasaChipText() const;
    QWidget* tasaChip() const;

    // Shows a page; the index of the page already shown does nothing.
    void switchTab(int index);
    QCoro::Task<void> syncTasaOnline();
    void showManualTasaDialog();
    void promptAdminPassword();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadBusinessProfile();
    void checkAdminActivation();
    void buildPages();
    QWidget* ensurePage(int index);
    void buildNextPageWhenIdle();
    void bindKeys();
    QWidget* buildTopBar();
    void setSyncingTasa(bool syncing);
    void updateTasaChip();
    // Whether the focus is on a widget inside the layout (the layout itself does not count).
    bool focusIsInside() const;
    // Gives the keyboard to the page shown, whose keys then act.
    void focusCurrentPage();
    void onFocusChanged();
    void activateAdmin(const QString& password, QWidget* dialog);
    QCoro::Task<void> checkForUpdates();

    PageServices m_pageServices;
    ShellServices& m_services;
    UpdateChecker& m_updates;
    int m_currentIndex = 0;
    ValueNotifier<int>* m_activeIndexNotifier;
    std::array<QWidget*, kPageCount> m_pages{};
    std::array<std::function<QWidget*(QWidget*)>, kPageCount> m_makers;
    bool m_isAdminEnabled = false;
    QString m_businessName = QStringLiteral("VedovuvIZI");
    QString m_businessId;
    bool m_isSyncingTasa = false;
    bool m_firstShown = false;
    bool m_refocusQueued = false;
    QMetaObject::Connection m_focusConnection;

    QStackedWidget* m_stack;
    AppSidebar* m_sidebar;
    QLabel* m_nameLabel;
    QLabel* m_idLabel;
    TasaChip* m_chip;
};
