// The window keeps the keyboard: when the focused widget goes away (a panel rebuilds, a sale
// resets the page), the focus comes back into the page shown and its keys act there.
#include "screens/admin/admin_services.h"
#include "screens/clients/clients_services.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/fiados/fiados_services.h"
#include "screens/inventory/inventory_services.h"
#include "screens/reports/reports_services.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/settings/settings_services.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/suppliers/suppliers_services.h"
#include "services/database_service.h"
#include "services/print_service.h"
#include "services/sync_service.h"
#include "shell_fakes.h"
#include "support/await_task.h"
#include "support/records.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "quiet_page_services.h"
#include "support/ui_test_main.h"
#include "widgets/barcode_burst_detector.h"
#include "widgets/kit.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

// The sales page on the real store, with the real listener and checkout; no rate request, no network.
struct StoreSalesServices : SalesScreenServices {
    // Fixed at 40, the same rate QuietPages and QuietInventoryServices are built with below.
    ValueNotifier<double> tasa{40.0};
    ValueNotifier<double>& tasaNotifier() override { return tasa; }
    // Does nothing, so the rate stays at 40 for the whole run.
    void requestTasa() override {}
    ValueNotifier<bool>* onlineNotifier() override { return nullptr; }
};

// printPdf returns at once with nothing printed, so a finished sale in the "sale" case never waits
// on a device.
class NullPrintService : public PrintService {
public:
    QCoro::Task<void> printPdf(QString, QByteArray) override { co_return; }
};

// The barcode of the one product the Till stores; scanning it adds that product, whose id is "id-"
// followed by the same digits.
const QString kCode = QStringLiteral("7591001");

// The whole window at the till's size, on the sales page, with one product in the store.
struct Till {
    TestEnv env;
    NullPrintService printer;
    StoreSalesServices sales;
    QuietPages pages{40.0};
    QuietInventoryServices inventory{40.0};
    FakeShellServices shell;
    FakeUpdateChecker updates;
    // Held by pointer so the destructor can destroy the window before the print and database
    // singletons it uses are reset.
    std::unique_ptr<MainLayoutScreen> layout;

    Till()
    {
        // The store is opened before the product is saved and before the window is built, so the
        // sales page can load that product.
        awaitTask(DatabaseService::instance().init(QStringLiteral("caja")));
        // Installed before the window exists and cleared in the destructor only after the window
        // is gone, since printer dies with the Till.
        PrintService::setInstanceForTest(&printer);
        Producto p = makeProducto(QStringLiteral("id-") + kCode, kCode, QStringLiteral("Harina PAN"), 2.0, 1.0, 500);
        DatabaseService::instance().saveProducto(p);
        layout = std::make_unique<MainLayoutScreen>(pages.with(shell, updates, sales, inventory));
        // The till's screen size; paymentColumnAtTheTill checks that the payment column fits at
        // exactly this size.
        layout->resize(1366, 768);
        layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
        // Key clicks go to the active window's focus, so the window must be active before F2 is
        // pressed.
        layout->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(layout.get()));
        FakeShellServices::settle();
        // F2 opens the sales page, index 1 in the layout; pressed on the sales page, the same key
        // focuses the search field instead.
        press(Qt::Key_F2);
        FakeShellServices::settle();
        QCOMPARE(layout->currentIndex(), 1);
        // Polled because the product list may fill after the page switch; one entry means the
        // saved product reached the model.
        QTRY_COMPARE(model().allProducts().size(), size_t(1));
    }
    ~Till()
    {
        // Window first, then the print service pointer and the database and sync singletons, so no
        // widget outlives what it calls.
        layout.reset();
        PrintService::setInstanceForTest(nullptr);
        DatabaseService::resetForTest();
        CloudflareSyncService::resetForTest();
    }
    // Keys are sent to this QWindow rather than to a widget, so they reach whatever widget holds
    // the focus, as a real keyboard would.
    QWindow* window() const { return layout->windowHandle(); }
    SalesScreen* page() const { return qobject_cast<SalesScreen*>(layout->page(1)); }
    SalesModel& model() const { return page()->model(); }
    // Looks up a widget by object name anywhere under the sales page, dialogs parented to it
    // included; null when none matches.
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return page()->findChild<T*>(name);
    }
    void press(Qt::Key key) { QTest::keyClick(window(), key); }
    // A person's key in the dialog on top, after a pause no scanner makes.
    static void pressInDialog(QDialog* dialog, Qt::Key key)
    {
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::qWait(150);
        // Sent to the dialog's own window, so the key reaches the dialog's focus and not the page
        // beneath it.
        QTest::keyClick(dialog->windowHandle(), key);
    }
    // A keyboard-wedge scanner: 4 ms a key, then Enter, into the active window.
    void scan(const QString& code)
    {
        // A gap longer than kStaleGapMs comes first, so no earlier key can run into this burst.
        QTest::qWait(BarcodeBurstDetector::kStaleGapMs + 50);
        Typing::scan(window(), code);
        // Lets the Enter at the end of the scan, and the work it starts, finish before the caller
        // checks the cart.
        QTest::qWait(150);
        FakeShellServices::settle();
    }
    // A person typing, slower than any scanner.
    void type(const QString& text)
    {
        // The same gap as in scan, so the first typed key cannot join the tail of a previous
        // burst.
        QTest::qWait(BarcodeBurstDetector::kStaleGapMs + 50);
        Typing::type(window(), text);
    }
    // Several dialogs with one object name can sit under the page, closed ones included; only a
    // visible one counts, and null means none is shown.
    QDialog* shownDialog(const QString& name) const
    {
        for (QDialog* d : page()->findChildren<QDialog*>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
};

}  // namespace

class FocusKeepingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageKeysAfterTheFocusedFieldGoes_data();
    void pageKeysAfterTheFocusedFieldGoes();
    void clearLayoutHandsTheFocusUp_data();
    void clearLayoutHandsTheFocusUp();
    void paymentColumnAtTheTill_data();
    void paymentColumnAtTheTill();
    void fieldKeptWhileAnotherWindowIsActive_data();
    void fieldKeptWhileAnotherWindowIsActive();
};

// F11, "Agregar Banco/Pago Móvil", an amount in "Pago Móvil #2"; then that field goes away: the
// sale ends (F12, Enter, Enter), a scan resets the payment, or another line rebuilds the rows.
// Afterwards each page key acts on the sales page.
void FocusKeepingTest::pageKeysAfterTheFocusedFieldGoes_data()
{
    // Twelve rows, each way the field can go paired with each page key, named like "scan, then
    // F10"; the key is stored as an int and cast back with Qt::Key.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("key");
    const QStringList hows{"sale", "scan", "another line"};
    for (const QString& how : hows) {
        for (auto [name, key] : {std::pair{"F2", Qt::Key_F2}, std::pair{"F8", Qt::Key_F8}, std::pair{"F10", Qt::Key_F10},
                                 std::pair{"F12", Qt::Key_F12}})
            QTest::newRow(qPrintable(how + QStringLiteral(", then ") + QString::fromLatin1(name))) << how << int(key);
    }
}

void FocusKeepingTest::pageKeysAfterTheFocusedFieldGoes()
{
    QFETCH(QString, how);
    QFETCH(int, key);
    Till till;
    // One line in the cart; the sale and scan branches below act on it.
    till.scan(kCode);
    QCOMPARE(till.model().cart().size(), size_t(1));

    // F11 picks the mobile payment, then the click adds the first extra bank line, whose field
    // must take the focus.
    till.press(Qt::Key_F11);
    QTest::mouseClick(till.find<QPushButton>(QStringLiteral("addExtraLine")), Qt::LeftButton);
    FakeShellServices::settle();
    auto* extra = till.find<QLineEdit>(QStringLiteral("extraPagoMovil0"));
    QVERIFY(extra);
    QCOMPARE(QApplication::focusWidget(), extra);
    till.type(QStringLiteral("10"));
    // The typed amount has reached the model, so the field removed below is focused and holds
    // content.
    QCOMPARE(till.model().extraPagoMovilTexts(), QStringList{QStringLiteral("10")});

    if (how == "sale") {
        // A full sale by keyboard: F12 opens the confirmation, Return accepts it, Return closes
        // the success dialog, and exactly one sale is stored.
        till.press(Qt::Key_F12);
        QTRY_VERIFY(till.shownDialog(QStringLiteral("confirmarVentaDialog")));
        till.pressInDialog(till.shownDialog(QStringLiteral("confirmarVentaDialog")), Qt::Key_Return);
        QTRY_VERIFY(till.shownDialog(QStringLiteral("ventaExitosaDialog")));
        till.pressInDialog(till.shownDialog(QStringLiteral("ventaExitosaDialog")), Qt::Key_Return);
        QTRY_VERIFY(!till.shownDialog(QStringLiteral("ventaExitosaDialog")));
        QCOMPARE(DatabaseService::instance().getAllVentas().size(), size_t(1));
        // The window manager gives the window back the activation.
        till.layout->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(till.layout.get()));
    } else if (how == "scan") {
        // Scanning the same code again raises the line's quantity to 2 instead of adding a second
        // line.
        till.scan(kCode);
        QCOMPARE(till.model().cart().front().cantidad, 2);
    } else {
        // A second bank line rebuilds the rows; extraPagoMovil0 may be the same widget afterwards,
        // which is why the wait below passes at once in this case.
        QTest::mouseClick(till.find<QPushButton>(QStringLiteral("addExtraLine")), Qt::LeftButton);
        QCOMPARE(till.model().extraPagoMovilTexts().size(), 2);
    }
    // Waits until the widget named extraPagoMovil0 is no longer the old one, whether the rows were
    // rebuilt or cleared.
    QTRY_VERIFY(till.find(QStringLiteral("extraPagoMovil0")) != extra || how == "another line");
    // Gives deferred deletion and any queued focus handoff time to run before the focus is
    // inspected.
    QTest::qWait(50);
    FakeShellServices::settle();
    // Something to act on for F8 and F12.
    if (till.model().cart().empty())
        till.scan(kCode);
    // Only the sale branch empties the cart; the other two still hold the scanned line.
    QVERIFY(!till.model().cart().empty());
    // The focus must be the sales page itself or inside it, never lost or left elsewhere; on
    // failure the message names the focused widget's class and object name.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus && (focus == till.page() || till.page()->isAncestorOf(focus)),
             focus ? qPrintable(focus->metaObject()->className() + QStringLiteral(" ") + focus->objectName()) : "no focus");

    // The key goes to the window, so it acts only if the page, or a widget inside it, receives it.
    till.press(Qt::Key(key));
    FakeShellServices::settle();
    // No key here may leave the sales page; on this page F2 means the search field, not
    // navigation.
    QCOMPARE(till.layout->currentIndex(), 1);
    switch (key) {
    case Qt::Key_F2: {
        // F2 puts the focus in the header search, and the typed text lands there.
        auto* search = till.find<QLineEdit>(QStringLiteral("headerSearch"));
        QCOMPARE(QApplication::focusWidget(), search);
        till.type(QStringLiteral("har"));
        QCOMPARE(search->text(), QStringLiteral("har"));
        break;
    }
    case Qt::Key_F8:
        // F8 clears the whole cart.
        QVERIFY(till.model().cart().empty());
        break;
    case Qt::Key_F10:
        // F10 chooses cash and moves the focus to the cash amount field.
        QCOMPARE(till.model().metodoPago(), SalesModel::kEfectivo);
        QCOMPARE(QApplication::focusWidget(), till.find(QStringLiteral("efectivoField")));
        break;
    case Qt::Key_F12: {
        QDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = till.shownDialog(QStringLiteral("confirmarVentaDialog"))));
        // Closed without confirming, so the run ends with no second sale.
        confirm->reject();
        break;
    }
    }
}

// A rebuilt panel whose focused field goes away hands the focus to the nearest widget around it
// that takes the keyboard, in the active window and behind a dialog alike.
void FocusKeepingTest::clearLayoutHandsTheFocusUp_data()
{
    // When the panel accepts focus it gets it; otherwise the page does, both in the active window
    // and with a dialog open on top.
    QTest::addColumn<bool>("behindDialog");
    QTest::addColumn<bool>("panelTakesFocus");
    QTest::newRow("active window, panel takes focus") << false << true;
    QTest::newRow("active window, page takes focus") << false << false;
    QTest::newRow("behind a dialog") << true << false;
}

void FocusKeepingTest::clearLayoutHandsTheFocusUp()
{
    QFETCH(bool, behindDialog);
    QFETCH(bool, panelTakesFocus);
    // A bare window shaped like a page: window, page, panel, row, field, with plain line edits
    // before and after; the window owns every child through the layouts.
    QWidget window;
    auto* root = new QVBoxLayout(&window);
    auto* pageWidget = new QWidget;
    // StrongFocus so the page can take the focus when the panel cannot.
    pageWidget->setFocusPolicy(Qt::StrongFocus);
    root->addWidget(pageWidget);
    auto* pageLayout = new QVBoxLayout(pageWidget);
    auto* before = new QLineEdit;
    pageLayout->addWidget(before);
    auto* panel = new QWidget;
    panel->setFocusPolicy(panelTakesFocus ? Qt::StrongFocus : Qt::NoFocus);
    pageLayout->addWidget(panel);
    auto* rows = new QVBoxLayout(panel);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    auto* field = new QLineEdit;
    rowLayout->addWidget(field);
    rows->addWidget(row);
    // After the panel in the tab chain, so that Qt's own pick would leave the page.
    auto* after = new QLineEdit;
    root->addWidget(after);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QCOMPARE(QApplication::focusWidget(), field);
    std::unique_ptr<QDialog> dialog;
    if (behindDialog) {
        dialog = std::make_unique<QDialog>(&window);
        // open() shows the dialog window-modal; once it is active the application focus is inside
        // the dialog, and the window only keeps its own focus widget.
        dialog->open();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    }
    // Guards the field so its deletion can be checked later; it may be deleted after the event
    // loop runs rather than at once.
    QPointer<QLineEdit> gone(field);
    Kit::clearLayout(rows);
    // The nearest ancestor that accepts focus: the panel with StrongFocus, else the page; neither
    // line edit is chosen, though both accept focus.
    QWidget* expected = panelTakesFocus ? panel : pageWidget;
    // window.focusWidget() and not QApplication::focusWidget(), because with the dialog active the
    // application focus is in the dialog; the window's own choice must already be right.
    QCOMPARE(window.focusWidget(), expected);
    if (dialog) {
        dialog->reject();
        dialog.reset();
        // The window manager gives the window back the activation.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // The field is gone only after the event loop runs, hence the wait.
    QTRY_VERIFY(!gone);
    // Back in the active window, the keyboard sits where the window's focus was left.
    QCOMPARE(QApplication::focusWidget(), expected);
}

// At 1366x768, with an amount field focused, the cashier sees the total, the field, the change
// box and "Finalizar venta" at once, and every text of the column fits its width.
void FocusKeepingTest::paymentColumnAtTheTill_data()
{
    QTest::addColumn<QString>("how");  // how the field gets the focus
    QTest::addColumn<QString>("field");
    // Five ways into a payment field; the F11 row checks the main mobile field, the last two the
    // bank lines added after F11.
    QTest::newRow("F10") << "F10" << "efectivoField";
    QTest::newRow("F11") << "F11" << "pagoMovilField";
    QTest::newRow("F10 in bolívares") << "F10 Bs" << "efectivoField";
    QTest::newRow("new bank line") << "Agregar" << "extraPagoMovil0";
    QTest::newRow("second bank line") << "Agregar twice" << "extraPagoMovil1";
}

void FocusKeepingTest::paymentColumnAtTheTill()
{
    QFETCH(QString, how);
    QFETCH(QString, field);
    Till till;
    till.scan(kCode);
    QCOMPARE(till.model().cart().size(), size_t(1));
    auto* column = till.find<QScrollArea>(QStringLiteral("paymentColumn"));
    QVERIFY(column);
    // Both F10 rows start with F10; the bolívares row then clicks the currency button, which can
    // take the focus, and presses F10 again to put it back in efectivoField.
    if (how.startsWith(QLatin1String("F10"))) {
        till.press(Qt::Key_F10);
        if (how.endsWith(QLatin1String("Bs"))) {
            QTest::mouseClick(till.find<QPushButton>(QStringLiteral("currencyBs")), Qt::LeftButton);
            till.press(Qt::Key_F10);
        }
    } else {
        till.press(Qt::Key_F11);
    }
    // Bank lines to add: 2 for "Agregar twice", 1 for "Agregar", none for the F10 and F11 rows.
    const int lines = how == "Agregar twice" ? 2 : how == "Agregar" ? 1 : 0;
    for (int i = 0; i < lines; ++i) {
        QTest::mouseClick(till.find<QPushButton>(QStringLiteral("addExtraLine")), Qt::LeftButton);
        FakeShellServices::settle();
    }
    QWidget* target = till.find(field);
    QVERIFY(target);
    QCOMPARE(QApplication::focusWidget(), target);
    // A new line gets an amount typed into it, as a cashier would, before the layout is measured.
    if (lines > 0)
        till.type(QStringLiteral("5"));
    // Lets relayout and any scrolling to the focused field finish before geometry is read.
    QTest::qWait(50);
    FakeShellServices::settle();

    // Whole on screen: nothing of it clipped by the scrolled viewport or any other parent.
    const auto inView = [](QWidget* w) { return w->isVisible() && w->visibleRegion() == QRegion(w->rect()); };
    for (const QString& name : {QStringLiteral("totalCard"), QStringLiteral("totalBs"), field, QStringLiteral("changeBox"),
                                QStringLiteral("finalizarVenta")}) {
        QWidget* w = till.find(name);
        QVERIFY2(w, qPrintable(name));
        // On failure, shows the widget's top in window coordinates, its height and how much of it
        // is shown.
        QVERIFY2(inView(w), qPrintable(name + QStringLiteral(" at ") + QString::number(w->mapTo(till.layout.get(), QPoint(0, 0)).y()) +
                                       QStringLiteral("+") + QString::number(w->height()) + QStringLiteral(", shown ") +
                                       QString::number(w->visibleRegion().boundingRect().height())));
    }
    // A maximum of 0 means the column's content is no wider than its viewport.
    QCOMPARE(column->horizontalScrollBar()->maximum(), 0);
    // Every text of the column fits its width.
    QWidget* panel = till.find(QStringLiteral("paymentPanel"));
    QVERIFY(panel && panel->isAncestorOf(column));
    // Skips hidden, wrapping and empty labels, and ElidedLabel, whose texts are compared in the
    // next loop instead.
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() || dynamic_cast<ElidedLabel*>(label))
            continue;
        // The text's advance in the label's own font against the width inside its margins; for
        // example 120 needed in 110 available fails.
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(needed <= label->contentsRect().width(),
                 qPrintable(label->text() + QStringLiteral(": ") + QString::number(needed) + QStringLiteral(" > ") +
                            QString::number(label->contentsRect().width())));
    }
    // A visible ElidedLabel must show its full text, meaning nothing was cut off.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (auto* elided = dynamic_cast<ElidedLabel*>(label); elided && elided->isVisible())
            QCOMPARE(elided->text(), elided->fullText());
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        // Rebuilds the button's style option so the style can work out the size this text and icon
        // need.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        // The contents are the text advance plus, with an icon, its width and a 4 px gap, one font
        // line high; the style adds its margins and frame around that.
        const QSize needed = button->style()->sizeFromContents(QStyle::CT_PushButton, &option,
                                                               QSize(button->fontMetrics().horizontalAdvance(button->text()) +
                                                                         (button->icon().isNull() ? 0 : button->iconSize().width() + 4),
                                                                     button->fontMetrics().height()),
                                                               button);
        QVERIFY2(needed.width() <= button->width(),
                 qPrintable(button->text() + QStringLiteral(": ") + QString::number(needed.width()) + QStringLiteral(" > ") +
                            QString::number(button->width())));
    }
}

// Typing in a field, another program's window takes the keyboard and goes again: the typing goes
// on in the same field.
void FocusKeepingTest::fieldKeptWhileAnotherWindowIsActive_data()
{
    QTest::addColumn<int>("key");  // a page key that focuses the field
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("expected");
    // Each row types a first part, switches windows, then types the rest; the field must end with
    // both joined, as "ab" then "cd" gives "abcd".
    QTest::newRow("sales search") << int(Qt::Key_F2) << "headerSearch" << "ab" << "cd" << "abcd";
    QTest::newRow("cash field") << int(Qt::Key_F10) << "efectivoField" << "3" << "4" << "34";
}

void FocusKeepingTest::fieldKeptWhileAnotherWindowIsActive()
{
    QFETCH(int, key);
    QFETCH(QString, field);
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(QString, expected);
    Till till;
    // The page key puts the focus in the field under test.
    till.press(Qt::Key(key));
    auto* edit = till.find<QLineEdit>(field);
    QVERIFY(edit);
    QCOMPARE(QApplication::focusWidget(), edit);
    till.type(first);
    QCOMPARE(edit->text(), first);

    // A window of this program stands in for another application: it holds the activation for 50
    // ms and hides, then the till window is made active again.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTest::qWait(50);
    other.hide();
    till.layout->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(till.layout.get()));
    FakeShellServices::settle();

    till.type(then);
    // Both parts landed in the same field, so the focus came back to it on reactivation.
    QCOMPARE(edit->text(), expected);
    // For the cash field the model's text follows too, not only the widget.
    if (field == "efectivoField")
        QCOMPARE(till.model().efectivoText(), expected);
}

POS_UI_TEST_MAIN(FocusKeepingTest)
#include "focus_keeping_test.moc"
