#pragma once

#include "widgets/snack_bar.h"

#include "core/value_notifier.h"
#include "screens/shell/page.h"
#include "services/database_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class BarcodeScannerListener;
class SalesCartPanel;
class SalesHeader;
class SalesModel;
class SalesPaymentPanel;
class SalesScreenServices;
class SalesSearchPanel;

// The cashier's page: header bar, then three columns (search and results, cart and frequent
// products, payment and buyer) over one SalesModel. Its keys are registered with the window's
// key router and win while the focus is inside the page. Normally page 1 of the main layout.
class SalesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Sales);
    static constexpr size_t kIndexHereUpTo = 5000;  // products indexed on this thread; more on a worker
    // Header items appear only when the window is wider than these (logical pixels).
    static constexpr int kConnectionTextWidth = 900;
    static constexpr int kStoreChipWidth = 1000;
    static constexpr int kTitleWidth = 1150;
    static constexpr int kUserNameWidth = 1250;
    static constexpr int kToastMs = SnackBar::kToastMs;

    SalesScreen(bool standalone, std::function<void()> onVerInventario, ValueNotifier<int>* activeIndexNotifier,
                SalesScreenServices& services, QWidget* parent = nullptr);
    ~SalesScreen() override;

    bool standalone() const { return m_standalone; }
    SalesModel& model() { return *m_model; }
    SalesScreenServices& services() { return m_services; }
    // Replaces the active-page notifier (a new layout handing in another one).
    void setActiveIndexNotifier(ValueNotifier<int>* notifier);
    // Whether the barcode listener delivers codes now: no checkout running, and no notifier or the
    // notifier holds 1.
    bool isScanningEnabled() const;
    // Set by the checkout while it runs; scans are ignored meanwhile.
    void setCheckoutRunning(bool running) { m_checkoutRunning = running; }
    bool isCheckoutRunning() const { return m_checkoutRunning; }

    // The page's toast on the window's queue: white icon and bold text on the colour, 2 s.
    void showToast(const QString& message, const QColor& background);
    // Reloads the products; the spinner shows only while the list is empty. A failing read leaves
    // the lists as they were and is logged; with ReadFailure::Raise it is also raised to the caller
    // (the product dialog that registered a scanned code then shows it).
    enum class ReadFailure { Log, Raise };
    QCoro::Task<void> loadProducts(ReadFailure onFailure = ReadFailure::Log);
    void focusSearch();
    // Redraws what depends on services outside the model (online flag, phone scanner button).
    void refreshExternalState();

    QCoro::Task<void> showSearchClientDialog();
    void showNotificationsDialog();
    void showSessionInfoModal();
    QCoro::Task<void> showQuantityDialog(int line);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void bindKeys();
    void refresh();
    void applyWidthRules();
    void watchWindow();
    void listenActiveIndex(ValueNotifier<int>* notifier);
    void onActiveIndexChanged();
    // Gives the page the focus unless the focus is already inside it.
    void takeFocus();
    void startCheckout();
    void verTodosLosProductos();
    void syncSearchFields(const QString& text);

    bool m_standalone;
    std::function<void()> m_onVerInventario;
    SalesScreenServices& m_services;
    std::optional<ReadStamp> m_productosStamp;  // of the products last read
    int m_loadSerial = 0;                      // counts the product reads begun
    std::unique_ptr<SalesModel> m_model;
    ValueNotifier<int>* m_activeIndexNotifier = nullptr;
    QMetaObject::Connection m_activeIndexConnection;
    QMetaObject::Connection m_tasaConnection;
    QMetaObject::Connection m_onlineConnection;
    QPointer<QWidget> m_watchedWindow;
    QMetaObject::Connection m_focusConnection;
    QPointer<QWidget> m_focusInside;  // the widget inside the page that holds the focus
    bool m_firstShown = false;
    bool m_checkoutRunning = false;

    QPointer<BarcodeScannerListener> m_listener;
    SalesHeader* m_header = nullptr;
    SalesSearchPanel* m_search = nullptr;
    SalesCartPanel* m_cart = nullptr;
    SalesPaymentPanel* m_payment = nullptr;
};
