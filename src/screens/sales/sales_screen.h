#pragma once

#include "core/value_notifier.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class SalesModel;
class SalesScreenServices;
class SalesScreenState;

// The cashier's page: header bar, then three columns (search and results, cart and frequent
// products, payment and buyer) over one SalesModel. Its keys are registered with the window's
// key router and win while the focus is inside the page. Normally page 1 of the main layout.
class SalesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 1;
    // Header items appear only when the window is wider than these (logical pixels).
    static constexpr int kConnectionTextWidth = 900;
    static constexpr int kStoreChipWidth = 1000;
    static constexpr int kTitleWidth = 1150;
    static constexpr int kUserNameWidth = 1250;
    static constexpr int kToastMs = 2000;

    SalesScreen(bool standalone, std::function<void()> onVerInventario, ValueNotifier<int>* activeIndexNotifier,
                QWidget* parent = nullptr, SalesScreenServices* services = nullptr);
    ~SalesScreen() override;

    bool standalone() const;
    SalesModel& model();
    SalesScreenServices& services();
    // Replaces the active-page notifier (a new layout handing in another one).
    void setActiveIndexNotifier(ValueNotifier<int>* notifier);
    // Whether the barcode listener delivers codes now: no checkout running, and no notifier or the
    // notifier holds 1.
    bool isScanningEnabled() const;
    // Set by the checkout while it runs; scans are ignored meanwhile.
    void setCheckoutRunning(bool running);
    bool isCheckoutRunning() const;

    // The page's toast on the window's queue: white icon and bold text on the colour, 2 s.
    void showToast(const QString& message, const QColor& background);
    // Reloads the products; the spinner shows only while the list is empty.
    QCoro::Task<void> loadProducts();
    void focusSearch();
    // Redraws what depends on services outside the model (phone scanner button).
    void refreshExternalState();

    QCoro::Task<void> showSearchClientDialog();
    void showNotificationsDialog();
    void showSessionInfoModal();
    QCoro::Task<void> showQuantityDialog(int line);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class SalesScreenState;
    std::unique_ptr<SalesScreenState> d;
};
