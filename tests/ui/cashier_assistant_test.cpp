/*
 * Drives the cashier assistant dialog of the sales page with real key presses and mouse clicks and
 * checks what it shows. The fixture builds a SalesScreen over AssistantServices, which hands it
 * two products and a rate notifier at 40, shows it in an active window and waits for the products
 * to load. Tests fill the cart through the model, open the assistant with F6, then type into and
 * read its children by object name. The rows cover the opening totals, a rate change while open,
 * the tab order, the change panel's thresholds, the chip buttons, the calculator and rates that
 * cannot convert.
 */
#include "screens/sales/cashier_assistant_dialog.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "support/records.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "support/ui_test_main.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <limits>

namespace {

// The page's outside world, with the assistant of the program (not overridden).
class AssistantServices : public SalesScreenServices {
public:
    // Returned as-is by loadProductos, so the screen's model loads exactly these two products.
    std::vector<Producto> products;
    // The rate in bolívares per dollar; a test calls setValue on it to push a new rate into the
    // open dialog.
    ValueNotifier<double> tasa{40.0};
    ValueNotifier<bool> online{false};
    std::vector<Producto> loadProductos() override { return products; }
    std::vector<Cliente> loadClientes() override { return {}; }
    ValueNotifier<double>& tasaNotifier() override { return tasa; }
    void requestTasa() override {}
    ValueNotifier<bool>* onlineNotifier() override { return &online; }
    BarcodeScannerListener* installBarcodeListener(SalesScreen&, std::function<bool()>) override { return nullptr; }
};

// A fresh fixture per test; env and services are declared before window, so they are destroyed
// after it and after the screen that is its child.
struct Fixture {
    TestEnv env;
    AssistantServices services;
    QWidget window;
    SalesScreen* screen = nullptr;
    ValueNotifier<int> activeIndex{1};

    Fixture()
    {
        // The first product counts 2.5 toward the total and the second 1.25, as the 6.25 check for
        // two of the first and one of the second bears out.
        services.products = {makeProducto(QStringLiteral("id-1"), QStringLiteral("7591"), QStringLiteral("Harina"), 2.5, 0.0, 50),
                             makeProducto(QStringLiteral("id-2"), QStringLiteral("7592"), QStringLiteral("Arroz"), 1.25, 0.0, 50)};
        auto* root = new QVBoxLayout(&window);
        screen = new SalesScreen(false, {}, &activeIndex, services, &window);
        root->addWidget(screen);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Tests add to the cart right after construction, so this waits until the model reports
        // the products loaded.
        QTRY_VERIFY(!screen->model().isLoadingProducts());
    }
    // Looked up by object name among the screen's descendants; nullptr while no assistant exists.
    CashierAssistantDialog* dialog() const { return screen->findChild<CashierAssistantDialog*>(QStringLiteral("cashierAssistantDialog")); }
    // Counting all assistants lets a test check that a second F6 opens none more and that closing
    // leaves none.
    QList<CashierAssistantDialog*> dialogs() const { return screen->findChildren<CashierAssistantDialog*>(); }
    CashierAssistantDialog* openWithF6()
    {
        // The key goes to the window, not the screen, so it takes the path a user's key press
        // would take.
        QTest::keyClick(window.windowHandle(), Qt::Key_F6);
        // Polls at most 200 times 10 ms, about two seconds, for a visible dialog; callers QVERIFY
        // the nullptr this gives on timeout.
        for (int i = 0; i < 200 && !(dialog() && dialog()->isVisible()); ++i)
            QTest::qWait(10);
        return dialog() && dialog()->isVisible() ? dialog() : nullptr;
    }
    QString text(const QString& name) const
    {
        // Labels are searched first, then line edits; an unknown name returns a marker with the
        // name, so a QCOMPARE fails with a readable message instead of crashing.
        if (auto* label = dialog()->findChild<QLabel*>(name))
            return label->text();
        if (auto* edit = dialog()->findChild<QLineEdit*>(name))
            return edit->text();
        return QStringLiteral("<missing %1>").arg(name);
    }
    void typeInto(const QString& name, const QString& text)
    {
        auto* edit = dialog()->findChild<QLineEdit*>(name);
        QVERIFY(edit);
        // Selecting all and pressing Backspace empties the field first; an empty text then leaves
        // it cleared, as the empty bolívar column in changePanel relies on.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Typed as single keystrokes, so the dialog recomputes as it would for a cashier typing.
        QTest::keyClicks(edit, text);
    }
    void click(const QString& name)
    {
        auto* button = dialog()->findChild<QPushButton*>(name);
        // The message names the missing button; QVERIFY2 returns from this helper, and the test
        // fails there.
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

}  // namespace

class CashierAssistantTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // F6 through the window opens the assistant with the cart's total and the live rate.
    void f6OpensWithCartTotalAndRate()
    {
        Fixture f;
        // Two at 2.5 and one at 1.25 make 6.25, which at the rate of 40 is Bs. 250.00.
        QVERIFY(f.screen->model().addProductoToCart(f.services.products[0]));
        QVERIFY(f.screen->model().addProductoToCart(f.services.products[0]));
        QVERIFY(f.screen->model().addProductoToCart(f.services.products[1]));
        CashierAssistantDialog* d = f.openWithF6();
        QVERIFY(d);
        QCOMPARE(d->totalDolar(), f.screen->model().totalUsd());
        QCOMPARE(d->totalDolar(), 6.25);
        QCOMPARE(d->tasa(), 40.0);
        QCOMPARE(f.text("assistantTotal"), QStringLiteral("6.25"));
        QCOMPARE(f.text("assistantTotalBs"), QStringLiteral("Bs. 250.00"));
        // Nothing is paid yet, so the panel shows what is still owed: the full $6.25 and Bs.
        // 250.00.
        QCOMPARE(f.text("assistantHeading"), QStringLiteral("FALTA POR PAGAR:"));
        QCOMPARE(f.text("assistantDollars"), QStringLiteral("$6.25"));
        QCOMPARE(f.text("assistantBolivares"), QStringLiteral("Bs. 250.00"));
        // Page keys do not act under the dialog: a second F6 opens nothing more.
        QTest::keyClick(f.window.windowHandle(), Qt::Key_F6);
        QTest::qWait(20);
        QCOMPARE(f.dialogs().size(), 1);
        // A new rate reaches the open dialog; what was typed stays.
        f.typeInto("assistantPagoDolar", "5");
        // At 50 the total becomes 6.25 × 50 = 312.50 Bs, and the $1.25 still owed after the typed
        // $5 becomes 1.25 × 50 = 62.50 Bs.
        f.services.tasa.setValue(50.0);
        QCOMPARE(d->tasa(), 50.0);
        QCOMPARE(f.text("assistantTotalBs"), QStringLiteral("Bs. 312.50"));
        QCOMPARE(f.text("assistantPagoDolar"), QStringLiteral("5"));
        QCOMPARE(f.text("assistantBolivares"), QStringLiteral("Bs. 62.50"));
        // "Listo (Cerrar)" closes it and the sales page is unchanged.
        f.click("assistantDone");
        // Polls until no assistant remains under the screen, since the dialog may go away only
        // after the click returns.
        QTRY_VERIFY(f.dialogs().isEmpty());
        QCOMPARE(f.screen->model().totalUsd(), 6.25);
    }

    // F6 hands the keyboard to the total field; Tab goes round the fields and the two buttons
    // only, each of them in view.
    void keysInTheAssistant_data()
    {
        QTest::addColumn<bool>("withTotal");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QStringList>("stops");
        // Both lists end on assistantTotal, so five presses make one full round back to where F6
        // left the focus.
        const QStringList forwards{"assistantPagoDolar", "assistantPagoBs", "assistantClear", "assistantDone", "assistantTotal"};
        const QStringList backwards{"assistantDone", "assistantClear", "assistantPagoBs", "assistantPagoDolar", "assistantTotal"};
        QTest::newRow("with a total, forwards") << true << false << forwards;
        QTest::newRow("empty cart, forwards") << false << false << forwards;
        QTest::newRow("with a total, backwards") << true << true << backwards;
    }
    void keysInTheAssistant()
    {
        QFETCH(bool, withTotal);
        QFETCH(bool, back);
        QFETCH(QStringList, stops);
        Fixture f;
        if (withTotal)
            QVERIFY(f.screen->model().addProductoToCart(f.services.products[0]));
        CashierAssistantDialog* d = f.openWithF6();
        QVERIFY(d);
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("assistantTotal"));
        QStringList walked;
        for (int i = 0; i < stops.size(); ++i) {
            QTest::keyClick(d->windowHandle(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* w = QApplication::focusWidget();
            // A stop counts only if the focused widget is visible, inside the dialog and wholly
            // within its rectangle; otherwise it is recorded with an "invisible " prefix so the
            // mismatch shows which stop failed.
            const bool seen = w && w->isVisible() && d->isAncestorOf(w) && d->rect().contains(QRect(w->mapTo(d, QPoint()), w->size()));
            walked << (seen ? w->objectName() : QStringLiteral("invisible ") + (w ? w->objectName() : QString()));
        }
        QCOMPARE(walked, stops);
        // The total typed from the keyboard alone.
        QTest::keyClick(d->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        Typing::type(d->windowHandle(), QStringLiteral("12"));
        QCOMPARE(f.text("assistantTotal"), QStringLiteral("12"));
        QCOMPARE(f.text("assistantTotalBs"), QStringLiteral("Bs. 480.00"));
    }

    void emptyCartLeavesTotalFieldEmpty()
    {
        Fixture f;
        QVERIFY(f.openWithF6());
        QCOMPARE(f.text("assistantTotal"), QString());
        // With no total and nothing paid, the change heading shows with the neutral state.
        QCOMPARE(f.text("assistantHeading"), QStringLiteral("CAMBIO / VUELTO A ENTREGAR:"));
        QCOMPARE(f.dialog()->findChild<QFrame*>("assistantResult")->property("state").toString(), QStringLiteral("neutral"));
    }

    // The change panel's thresholds through the fields: one cent of tolerance, change above half a cent.
    void changePanel_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("dollars");
        QTest::addColumn<QString>("bolivares");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("figureDollars");
        QTest::addColumn<QString>("figureBs");
        const QString cambio = QStringLiteral("CAMBIO / VUELTO A ENTREGAR:");
        const QString falta = QStringLiteral("FALTA POR PAGAR:");
        // Paying 9.99 against 10 leaves 0.01, within the one-cent tolerance, so it counts as
        // covered; 0.01 × 40 = Bs. 0.40.
        QTest::newRow("9.99 against 10 covered") << "10" << "9.99" << "" << cambio << "neutral" << "$0.01" << "Bs. 0.40";
        // A 0.02 shortfall is past the tolerance, so the panel asks for the rest: Bs. 0.80.
        QTest::newRow("9.98 against 10 not") << "10" << "9.98" << "" << falta << "negative" << "$0.02" << "Bs. 0.80";
        QTest::newRow("exact") << "10" << "10" << "" << cambio << "neutral" << "$0.00" << "Bs. 0.00";
        QTest::newRow("change in dollars") << "10" << "20" << "" << cambio << "positive" << "$10.00" << "Bs. 400.00";
        // 220 Bs at 40 is $5.50, so 5 + 5.50 = 10.50 and the change is $0.50, or Bs. 20.00.
        QTest::newRow("mixed with change") << "10" << "5" << "220" << cambio << "positive" << "$0.50" << "Bs. 20.00";
        // 180 Bs at 40 is $4.50, so 9.50 is paid and $0.50 is still owed.
        QTest::newRow("mixed short") << "10" << "5" << "180" << falta << "negative" << "$0.50" << "Bs. 20.00";
        // A trailing point still reads as 10, so the sale is exactly covered.
        QTest::newRow("trailing point reads") << "10." << "10." << "" << cambio << "neutral" << "$0.00" << "Bs. 0.00";
    }
    void changePanel()
    {
        QFETCH(QString, total);
        QFETCH(QString, dollars);
        QFETCH(QString, bolivares);
        QFETCH(QString, heading);
        QFETCH(QString, panel);
        QFETCH(QString, figureDollars);
        QFETCH(QString, figureBs);
        Fixture f;
        QVERIFY(f.openWithF6());
        f.typeInto("assistantTotal", total);
        f.typeInto("assistantPagoDolar", dollars);
        f.typeInto("assistantPagoBs", bolivares);
        QCOMPARE(f.text("assistantHeading"), heading);
        QCOMPARE(f.dialog()->findChild<QFrame*>("assistantResult")->property("state").toString(), panel);
        QCOMPARE(f.text("assistantDollars"), figureDollars);
        QCOMPARE(f.text("assistantBolivares"), figureBs);
    }

    void chipsAndClearing()
    {
        Fixture f;
        QVERIFY(f.openWithF6());
        f.typeInto("assistantTotal", "30");
        f.click("assistantDollarChips_20");
        f.click("assistantDollarChips_5");
        // Each chip adds its amount to the field: 20 + 5 gives 25.00.
        QCOMPARE(f.text("assistantPagoDolar"), QStringLiteral("25.00"));
        f.click("assistantBsChips_500");
        f.click("assistantBsChips_50");
        QCOMPARE(f.text("assistantPagoBs"), QStringLiteral("550.00"));
        QCOMPARE(f.text("assistantHeading"), QStringLiteral("CAMBIO / VUELTO A ENTREGAR:"));
        // 550 Bs at 40 is $13.75, so 25 + 13.75 = 38.75 against 30 leaves $8.75 of change.
        QCOMPARE(f.text("assistantDollars"), QStringLiteral("$8.75"));
        QCOMPARE(f.dialog()->findChild<QPushButton*>("assistantDollarChips_1")->text(), QStringLiteral("+$1"));
        QCOMPARE(f.dialog()->findChild<QPushButton*>("assistantBsChips_100")->text(), QStringLiteral("+Bs.100"));
        f.click("calcKey_7");
        // Clear empties only the two payment fields; the total stays, so the whole $30.00 is owed
        // again, and the calculator keeps its 7.
        f.click("assistantClear");
        QCOMPARE(f.text("assistantPagoDolar"), QString());
        QCOMPARE(f.text("assistantPagoBs"), QString());
        QCOMPARE(f.text("assistantTotal"), QStringLiteral("30"));
        QCOMPARE(f.text("assistantDollars"), QStringLiteral("$30.00"));
        QCOMPARE(f.text("calcDisplay"), QStringLiteral("7"));
    }

    void calculatorKeys()
    {
        Fixture f;
        QVERIFY(f.openWithF6());
        QCOMPARE(f.text("calcDisplay"), QStringLiteral("0"));
        for (const char* key : {"1", "÷", "3", "="})
            f.click(QStringLiteral("calcKey_") + QString::fromUtf8(key));
        // One divided by three shows four decimals.
        QCOMPARE(f.text("calcDisplay"), QStringLiteral("0.3333"));
        f.click("calcKey_C");
        // The backspace key removes the 5, leaving 9., and 9 × 2 shows as 18 with no decimals.
        for (const char* key : {"9", ".", "5", "⌫", "×", "2", "="})
            f.click(QStringLiteral("calcKey_") + QString::fromUtf8(key));
        QCOMPARE(f.text("calcDisplay"), QStringLiteral("18"));
    }

    // An unusable rate converts nothing: every bolívar figure shows 0, none is infinite.
    void unusableRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }
    void unusableRate()
    {
        QFETCH(double, rate);
        Fixture f;
        QVERIFY(f.screen->model().addProductoToCart(f.services.products[0]));
        QVERIFY(f.openWithF6());
        // The rate is set on the dialog directly, not through the notifier.
        f.dialog()->setTasa(rate);
        f.typeInto("assistantPagoBs", "100");
        QCOMPARE(f.text("assistantTotalBs"), QStringLiteral("Bs. 0.00"));
        QCOMPARE(f.text("assistantBolivares"), QStringLiteral("Bs. 0.00"));
        // The 100 Bs convert to nothing, so the full $2.50 of the one product is still owed.
        QCOMPARE(f.text("assistantDollars"), QStringLiteral("$2.50"));
        QCOMPARE(f.text("assistantHeading"), QStringLiteral("FALTA POR PAGAR:"));
    }
};

POS_UI_TEST_MAIN(CashierAssistantTest)
#include "cashier_assistant_test.moc"
