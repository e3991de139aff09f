#pragma once

#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// The till on the real store: a fixed rate, no scanner.
class TillServices : public StoreSalesScreenServices {
public:
    ValueNotifier<double> rate{40.0};
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    void requestTasa() override {}
    ValueNotifier<bool>* onlineNotifier() override { return nullptr; }
    BarcodeScannerListener* installBarcodeListener(SalesScreen&, std::function<bool()>) override { return nullptr; }
};

// The sales page in `window` at the till's size, shown, active and with its products loaded.
inline void openTill(QWidget& window, SalesScreenServices& services, SalesScreen*& sales)
{
    auto* root = new QVBoxLayout(&window);
    sales = new SalesScreen(false, {}, nullptr, services, &window);
    root->addWidget(sales);
    window.resize(1366, 768);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(!sales->model().isLoadingProducts());
}
