/*
 * Builds the shell MainLayoutScreen with quiet page services and fake shell services, shows it,
 * and checks what a user can see and do in it. Shell owns all those services, optionally adds a
 * QLineEdit to each page so focus can be placed inside it, and records every value the
 * active-index notifier sends in notified. Tests cover page switching by F-keys and Ctrl+digits,
 * page bindings over layout keys, focus after switches, deferred reading and making of hidden
 * pages, the top bar's name, id and rate chip, manual and online rate changes, the developer
 * prompt, the background update check, the daily sales card and sidebar collapse.
 * FakeShellServices::settle() runs between steps before focus or state is read.
 */
#include "core/developer_access.h"
#include "core/install_settings.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/admin/admin_panel_screen.h"
#include "screens/admin/admin_services.h"
#include "screens/clients/clients_screen.h"
#include "screens/clients/clients_services.h"
#include "screens/suppliers/suppliers_screen.h"
#include "screens/suppliers/suppliers_services.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/dashboard/home_screen.h"
#include "screens/fiados/fiados_screen.h"
#include "screens/fiados/fiados_services.h"
#include "screens/reports/reports_screen.h"
#include "screens/reports/reports_services.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/inventory_services.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_services.h"
#include "services/database_service.h"
#include "shell_fakes.h"
#include "support/typing.h"
#include "quiet_page_services.h"
#include "support/ui_test_main.h"
#include "support/test_env.h"
#include "theme/app_theme.h"
#include "widgets/key_router.h"
#include "screens/shell/shell_dialogs.h"
#include "screens/shell/sidebar.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWindow>
#include <QStackedWidget>
#include <QtTest>
#include <memory>
#include <string>

namespace {
// A shown layout with fake services; its first page holds a focused text field.
// The sales page of the layout, without the store or the rate service.
struct QuietSalesServices : SalesScreenServices {
    // Empty products and clients and a no-op requestTasa, so the sales page starts with nothing to
    // show and asks no service for a rate.
    std::vector<Producto> loadProductos() override { return {}; }
    std::vector<Cliente> loadClientes() override { return {}; }
    void requestTasa() override {}
};

// Whether the pages that read after the first frame have read.
bool firstLoadsDone(MainLayoutScreen& layout)
{
    // Only inventory, reports and admin pages are checked, each needing at least one load;
    // qobject_cast yields null for a page of another type or one not made yet, so those never hold
    // the result back.
    for (int i = 0; i < MainLayoutScreen::kPageCount; ++i) {
        QWidget* page = layout.page(i);
        if (auto* inventory = qobject_cast<InventoryScreen*>(page); inventory && inventory->loadCount() < 1)
            return false;
        if (auto* reports = qobject_cast<ReportsScreen*>(page); reports && reports->loadCount() < 1)
            return false;
        if (auto* admin = qobject_cast<AdminPanelScreen*>(page); admin && admin->loadCount() < 1)
            return false;
    }
    return true;
}

// How often a page reloaded on becoming the page shown; -1 for a page that does not tell.
int activationsOf(QWidget* page)
{
    // The first load is the start read, so one is subtracted: a loadCount of 2 means one reload
    // from being shown.
    if (auto* clients = qobject_cast<ClientsScreen*>(page))
        return clients->loadCount() - 1;
    if (auto* suppliers = qobject_cast<SuppliersScreen*>(page))
        return suppliers->loadCount() - 1;
    if (auto* reports = qobject_cast<ReportsScreen*>(page))
        return reports->loadCount() - 1;
    if (auto* admin = qobject_cast<AdminPanelScreen*>(page))
        return admin->loadCount() - 1;
    if (auto* inventory = qobject_cast<InventoryScreen*>(page))
        return inventory->loadCount() - 1;
    return -1;
}

// A shown, active layout of real pages over quiet services, for tests that press keys or click
// through it.
struct Shell {
    // The service members are declared before layout, so they are built before the pages that use
    // them and destroyed after.
    QuietSalesServices salesServices;
    QuietClientsServices clientsServices;
    QuietSuppliersServices suppliersServices;
    QuietReportsServices reportsServices;
    QuietSettingsServices settingsServices;
    QuietAdminServices adminServices;
    QuietInventoryServices inventoryServices;
    QuietDashboardServices dashboardServices;
    FakeShellServices services;
    FakeUpdateChecker updates;
    std::unique_ptr<MainLayoutScreen> layout;
    // Zero-initialised; entries stay null when withFields is false, so focusField may only be used
    // with fields.
    std::array<QLineEdit*, MainLayoutScreen::kPageCount> fields{};
    // Each index the notifier sent after the listener was attached, in order.
    QList<int> notified;

    // Default size 1280x760; paymentFieldsComeIntoView passes 1366x768 to make the payment column
    // scroll.
    explicit Shell(bool withFields = true, QSize size = QSize(1280, 760))
    {
        layout = std::make_unique<MainLayoutScreen>(
            PageServices{services, updates, salesServices, dashboardServices, FiadosServices::real(), clientsServices, suppliersServices, reportsServices,
                         settingsServices, adminServices, inventoryServices});
        if (withFields)
            for (int i = 0; i < MainLayoutScreen::kPageCount; ++i)
                fields[i] = new QLineEdit(layout->page(i));
        layout->resize(size);
        layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
        layout->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(layout.get()));
        // Attached only after the window is active, so notified holds values sent from here on.
        layout->activeIndexNotifier().listen(layout.get(), [this] { notified << layout->activeIndexNotifier().value(); });
        FakeShellServices::settle();
    }
    // Resetting in the body destroys the layout while every member still exists; by member order
    // alone notified would be destroyed before the layout, whose notifier listener writes to it.
    ~Shell()
    {
        layout.reset();
    }
    QWindow* window() const { return layout->windowHandle(); }
    // Sends a plain key click to the layout's window, with no timestamps of its own.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window(), key, mods); }
    void focusField(int page)
    {
        fields[page]->setFocus();
        QCOMPARE(QApplication::focusWidget(), fields[page]);
    }
    SnackBar& snacks() const { return SnackBar::of(layout.get()); }
    template <typename T>
    T* dialog() const
    {
        return layout->findChild<T*>();
    }
};

// Copies the current install settings and overrides only the two developer fields; cleanup()
// resets them after each test.
InstallSettings withDeveloperAccess(bool on, const QString& hash)
{
    InstallSettings s = InstallSettings::current();
    s.developerAccess = on;
    s.developerPasswordHash = hash;
    return s;
}
}  // namespace

class MainLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test function, so settings set by setForTest do not leak into the next one.
    void cleanup() { InstallSettings::resetForTest(); }
    void startOrder();
    void hiddenPagesReadAfterFirstFrame();
    void hiddenPagesMadeAfterFirstFrame();
    void keyTable_data();
    void keyTable();
    void pageKeyBeatsLayoutKey();
    void noLayoutKeyInsideDialog();
    void focusReturnsToLayout();
    void fieldInNewPageKeepsFocus();
    void salesKeysAfterComingBack_data();
    void salesKeysAfterComingBack();
    void paymentFieldsComeIntoView_data();
    void paymentFieldsComeIntoView();
    void sidebarSelectsPages();
    void topBar_data();
    void topBar();
    void manualRate_data();
    void manualRate();
    void manualRateKeys_data();
    void manualRateKeys();
    void onlineRate_data();
    void onlineRate();
    void chipTaps();
    void developerPrompt_data();
    void developerPrompt();
    void updateCheck();
    void dailyCardFollowsSalesAndRate();
    void collapseAndExpand();
};

// Checks the page order from 0 to 8, that the layout starts periodic work once on construction and
// stops it once on destruction, and that the inventory page is embedded, with no sidebar of its
// own.
void MainLayoutTest::startOrder()
{
    TestEnv env;
    Shell shell(false);
    QCOMPARE(shell.layout->currentIndex(), 0);
    QCOMPARE(shell.layout->activeIndexNotifier().value(), 0);
    QCOMPARE(shell.services.periodicStarts, 1);
    QCOMPARE(MainLayoutScreen::kPageCount, 9);
    const auto page = [&shell](int i) { return shell.layout->page(i); };
    QVERIFY(qobject_cast<HomeScreen*>(page(0)));
    QVERIFY(qobject_cast<SalesScreen*>(page(1)));
    auto* inventory = qobject_cast<InventoryScreen*>(page(2));
    QVERIFY(inventory);
    QVERIFY(!inventory->standalone());
    QVERIFY(!inventory->sidebar());
    QVERIFY(qobject_cast<ClientsScreen*>(page(3)));
    QVERIFY(qobject_cast<ReportsScreen*>(page(4)));
    QVERIFY(qobject_cast<SettingsScreen*>(page(5)));
    QVERIFY(qobject_cast<AdminPanelScreen*>(page(6)));
    QVERIFY(qobject_cast<SuppliersScreen*>(page(7)));
    QVERIFY(qobject_cast<FiadosScreen*>(page(8)));
    // The page shown holds the keyboard, so its own keys act.
    QCOMPARE(QApplication::focusWidget(), page(0));
    // Destroying the layout here lets periodicStops be read; the Shell destructor then resets an
    // already empty pointer.
    shell.layout.reset();
    QCOMPARE(shell.services.periodicStops, 1);
}

// For both admin states and each i from 0 to 8, F(i+1) and Ctrl+(i+1) must show page i. Rows for i
// 0 start on page 3, since F1 on page 0 would change nothing. Page 6 is reachable only with admin
// on: "F7 admin off" starts on 0 and stays on 0. Keypad digits, the current page's own key and
// Shift+F2 leave the page as it was.
void MainLayoutTest::keyTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");

    const Qt::Key fkeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9};
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9};
    for (int admin = 0; admin < 2; ++admin) {
        for (int i = 0; i < 9; ++i) {
            const int start = i == 0 ? 3 : 0;
            const int expected = (i == 6 && !admin) ? start : i;
            const QByteArray suffix = admin ? " admin on" : " admin off";
            QTest::newRow(("F" + QByteArray::number(i + 1) + suffix).constData()) << int(fkeys[i]) << 0 << bool(admin) << start << expected;
            QTest::newRow(("Ctrl+" + QByteArray::number(i + 1) + suffix).constData())
                << int(digits[i]) << int(Qt::ControlModifier) << bool(admin) << start << expected;
        }
    }
    QTest::newRow("Ctrl+keypad 1") << int(Qt::Key_1) << int(Qt::ControlModifier | Qt::KeypadModifier) << false << 3 << 3;
    QTest::newRow("Ctrl+keypad 5") << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::KeypadModifier) << false << 0 << 0;
    QTest::newRow("current page's key") << int(Qt::Key_F4) << 0 << false << 3 << 3;
    QTest::newRow("current page's Ctrl key") << int(Qt::Key_4) << int(Qt::ControlModifier) << false << 3 << 3;
    QTest::newRow("Shift+F2") << int(Qt::Key_F2) << int(Qt::ShiftModifier) << false << 0 << 0;
}

void MainLayoutTest::keyTable()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(bool, admin);
    QFETCH(int, start);
    QFETCH(int, expected);
    TestEnv env;
    // Set before the Shell is built, so the layout sees the admin panel enabled from its
    // construction.
    if (admin)
        Preferences::instance().setBool("admin_panel_enabled", true);
    Shell shell;
    QCOMPARE(shell.layout->isAdminEnabled(), admin);
    // Waits for the deferred start reads, so later load counts change only through activation.
    QTRY_VERIFY(firstLoadsDone(*shell.layout));
    if (start != 0)
        shell.layout->switchTab(start);
    // Cleared after the optional switch to the start page, so only the key's own effect is
    // recorded.
    shell.notified.clear();
    QWidget* startPage = shell.layout->page(start);
    // Leaving a page must not reload it, so its count is compared before and after the key.
    const int activationsBefore = activationsOf(startPage);
    shell.focusField(start);

    shell.press(Qt::Key(key), Qt::KeyboardModifiers(mods));

    QCOMPARE(shell.layout->currentIndex(), expected);
    QCOMPARE(shell.layout->activeIndexNotifier().value(), expected);
    // No notification when the key leaves the page unchanged, e.g. F4 while page 3 is shown.
    QCOMPARE(shell.notified, expected == start ? QList<int>{} : QList<int>{expected});
    QCOMPARE(activationsOf(startPage), activationsBefore);
    if (expected != start) {
        // Only the pages that receive the notifier hear of it.
        if (const int activations = activationsOf(shell.layout->page(expected)); activations >= 0) {
            // The reports page reloads when shown, so that "Hoy" follows the clock.
            const bool listens = expected != 5 && expected != 8;
            // A page that reports its loads is expected to have reloaded exactly once on being
            // shown by the key.
            QCOMPARE(activations, listens ? 1 : 0);
        }
    }
    // A layout key never reaches the field as text.
    if (!(Qt::KeyboardModifiers(mods) & Qt::KeypadModifier))
        QCOMPARE(shell.fields[start]->text(), QString());
}

// Bindings on the sales page win over the layout's keys only while focus is inside it: F2 from the
// dashboard still switches to sales, inside sales F2, F3, F6 and F8 run its own actions, F5 still
// switches to reports, and F6 from reports shows settings.
void MainLayoutTest::pageKeyBeatsLayoutKey()
{
    TestEnv env;
    Shell shell;
    QWidget* sales = shell.layout->page(1);
    QStringList ran;
    // Records each key as its F-number, k - Key_F1 + 1, so F6 is recorded as "6".
    for (Qt::Key k : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F6, Qt::Key_F8})
        KeyRouter::bind(sales, QKeyCombination(k), [&ran, k] { ran << QString::number(k - Qt::Key_F1 + 1); });
    // On the dashboard the sales page's keys do not apply.
    shell.focusField(0);
    // Focus is in page 0, so the sales page's F2 does not apply and the layout's F2 switches to
    // page 1.
    shell.press(Qt::Key_F2);
    QCOMPARE(shell.layout->currentIndex(), 1);
    QVERIFY(ran.isEmpty());
    // Inside the sales page its own F2, F3, F6, F8 run; the other layout keys still work.
    shell.focusField(1);
    for (Qt::Key k : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F6, Qt::Key_F8})
        shell.press(k);
    QCOMPARE(ran, (QStringList{"2", "3", "6", "8"}));
    QCOMPARE(shell.layout->currentIndex(), 1);
    shell.press(Qt::Key_F5);
    QCOMPARE(shell.layout->currentIndex(), 4);
    // Outside the sales page F6 shows the settings page.
    shell.focusField(4);
    shell.press(Qt::Key_F6);
    QCOMPARE(shell.layout->currentIndex(), 5);
    QCOMPARE(ran.size(), 4);
}

// With the manual rate dialog active, no layout key acts: F3, F9, Ctrl+3 and the developer chord
// Ctrl+Shift+Alt+A sent to its window switch nothing, notify nothing and open no password prompt,
// and focus stays in the dialog's field.
void MainLayoutTest::noLayoutKeyInsideDialog()
{
    TestEnv env;
    Shell shell;
    shell.layout->showManualTasaDialog();
    auto* dialog = shell.dialog<ManualTasaDialog>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    dialog->field()->setFocus();
    for (Qt::Key k : {Qt::Key_F3, Qt::Key_F9})
        QTest::keyClick(dialog->windowHandle(), k);
    QTest::keyClick(dialog->windowHandle(), Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(dialog->windowHandle(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(shell.layout->currentIndex(), 0);
    QVERIFY(shell.notified.isEmpty());
    QVERIFY(!shell.dialog<AdminPasswordDialog>());
    // The focus stays in the dialog.
    FakeShellServices::settle();
    QCOMPARE(QApplication::focusWidget(), dialog->field());
}

// When the field loses focus, the shown page takes it back, so layout keys keep working: F3 then
// switches to page 2.
void MainLayoutTest::focusReturnsToLayout()
{
    TestEnv env;
    Shell shell;
    shell.focusField(0);
    shell.fields[0]->clearFocus();
    FakeShellServices::settle();
    QCOMPARE(QApplication::focusWidget(), shell.layout->page(0));
    shell.press(Qt::Key_F3);
    QCOMPARE(shell.layout->currentIndex(), 2);
}

// After F3 hides page 0 and its field, focus must land inside the layout rather than outside it.
// On page 2 with its field focused, switching to the same page and pressing its own F3 must leave
// focus on that field.
void MainLayoutTest::fieldInNewPageKeepsFocus()
{
    TestEnv env;
    Shell shell;
    shell.focusField(0);
    shell.press(Qt::Key_F3);
    FakeShellServices::settle();
    // The old page's field is hidden; the focus lands inside the layout, not outside it.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus == shell.layout.get() || shell.layout->isAncestorOf(focus));
    shell.focusField(2);
    shell.layout->switchTab(2);  // same page: nothing
    // F3 names the page already shown, so nothing switches and the field keeps focus.
    shell.press(Qt::Key_F3);
    FakeShellServices::settle();
    QCOMPARE(QApplication::focusWidget(), shell.fields[2]);
}

// The sales page takes the focus each time it becomes the active page, not only the first time:
// its own F3, F2 and typing work after a visit to another page.
void MainLayoutTest::salesKeysAfterComingBack_data()
{
    QTest::addColumn<QString>("first");  // how the page is first shown
    QTest::addColumn<int>("away");       // the key that leaves it
    QTest::addColumn<QString>("back");   // how it is shown again
    QTest::newRow("F2, F1, F2") << "F2" << int(Qt::Key_F1) << "F2";
    QTest::newRow("F2, F5, F2") << "F2" << int(Qt::Key_F5) << "F2";
    QTest::newRow("sidebar, F1, F2") << "sidebar" << int(Qt::Key_F1) << "F2";
    QTest::newRow("F2, F1, sidebar") << "F2" << int(Qt::Key_F1) << "sidebar";
    QTest::newRow("F2, F1, Nueva venta") << "F2" << int(Qt::Key_F1) << "Nueva venta";
}

// The sales page is shown one way, left by another page's key, shown again, and must then hold
// focus, open its F3 dialog and take F2 and typing into headerSearch.
void MainLayoutTest::salesKeysAfterComingBack()
{
    QFETCH(QString, first);
    QFETCH(int, away);
    QFETCH(QString, back);
    TestEnv env;
    Shell shell(false);
    const auto show = [&shell](const QString& how) {
        if (how == "sidebar") {
            // Clicks the sidebar item for page 1, the sales page.
            QTest::mouseClick(shell.layout->sidebar()->itemFor(1), Qt::LeftButton);
        } else if (how == "Nueva venta") {
            // The home page's quick action (its face is a layout of labels).
            for (QPushButton* b : shell.layout->page(0)->findChildren<QPushButton*>())
                if (b->text().compare(how, Qt::CaseInsensitive) == 0 || b->accessibleName().compare(how, Qt::CaseInsensitive) == 0)
                    QTest::mouseClick(b, Qt::LeftButton);
        } else {
            // Any other value shows the page by the layout's F2.
            shell.press(Qt::Key_F2);
        }
        FakeShellServices::settle();
    };
    show(first);
    QCOMPARE(shell.layout->currentIndex(), 1);
    shell.press(Qt::Key(away));
    FakeShellServices::settle();
    // Any page other than sales will do; F1 and F5 lead to different pages.
    QVERIFY(shell.layout->currentIndex() != 1);
    show(back);
    QCOMPARE(shell.layout->currentIndex(), 1);
    auto* sales = qobject_cast<SalesScreen*>(shell.layout->page(1));
    // Focus may be the sales page itself or any widget inside it.
    QVERIFY(sales->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == sales);

    shell.press(Qt::Key_F3);
    // QTRY waits, since the dialog is looked up by object name and may be made after the key.
    QTRY_VERIFY(sales->findChild<QDialog*>("buscarClienteDialog"));
    QCOMPARE(shell.layout->currentIndex(), 1);
    auto* picker = sales->findChild<QDialog*>("buscarClienteDialog");
    picker->reject();
    // Waits until the rejected dialog can no longer be found among the page's children.
    QTRY_VERIFY(!sales->findChild<QDialog*>("buscarClienteDialog"));
    FakeShellServices::settle();

    shell.press(Qt::Key_F2);
    auto* search = sales->findChild<QLineEdit*>("headerSearch");
    QCOMPARE(QApplication::focusWidget(), search);
    // Each character is sent to the layout's window and must reach the search field that F2
    // focused.
    for (char c : std::string("arroz"))
        QTest::keyClick(shell.window(), c);
    QCOMPARE(search->text(), QStringLiteral("arroz"));
    QCOMPARE(shell.layout->currentIndex(), 1);
}

// At 1366x768 the sales page's payment column scrolls, and the focused field always comes into
// view: F10 and F11 with the change box under them, the buyer fields by Tab with "Finalizar venta".
void MainLayoutTest::paymentFieldsComeIntoView_data()
{
    QTest::addColumn<bool>("fromBottom");  // the column scrolled to its end first, else to its top
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("tab");         // then Tab until the field has the focus
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("alsoShown");
    QTest::addColumn<QString>("typed");    // into the field at the end
    QTest::newRow("F10") << false << int(Qt::Key_F10) << false << "efectivoField" << "changeBox" << "";
    QTest::newRow("F11") << false << int(Qt::Key_F11) << false << "pagoMovilField" << "changeBox" << "";
    QTest::newRow("F10 from the end") << true << int(Qt::Key_F10) << false << "efectivoField" << "changeBox" << "";
    QTest::newRow("F10, change grows") << false << int(Qt::Key_F10) << false << "efectivoField" << "changeBox" << "100";
    QTest::newRow("Tab to the name") << false << int(Qt::Key_F11) << true << "buyerName" << "finalizarVenta" << "";
    QTest::newRow("Tab to the id") << true << int(Qt::Key_F11) << true << "buyerRif" << "finalizarVenta" << "";
}

void MainLayoutTest::paymentFieldsComeIntoView()
{
    QFETCH(bool, fromBottom);
    QFETCH(int, key);
    QFETCH(bool, tab);
    QFETCH(QString, field);
    QFETCH(QString, alsoShown);
    QFETCH(QString, typed);
    TestEnv env;
    // At 1366x768 the payment column must scroll vertically but never horizontally.
    Shell shell(false, QSize(1366, 768));
    shell.press(Qt::Key_F2);
    FakeShellServices::settle();
    auto* sales = qobject_cast<SalesScreen*>(shell.layout->page(1));
    auto* column = sales->findChild<QScrollArea*>("paymentColumn");
    QScrollBar* bar = column->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(column->horizontalScrollBar()->maximum(), 0);
    // Whole on screen: nothing of it clipped by the scrolled viewport or any other parent.
    const auto shown = [](QWidget* w) { return w->isVisible() && w->visibleRegion() == QRegion(w->rect()); };
    // Starting at the top or the end checks that the column scrolls in either direction to reach
    // the field.
    bar->setValue(fromBottom ? bar->maximum() : 0);
    shell.press(Qt::Key(key));
    auto* target = sales->findChild<QWidget*>(field);
    // Tabs at most 12 times until the target has focus; rows without tab press none.
    for (int i = 0; tab && i < 12 && QApplication::focusWidget() != target; ++i)
        shell.press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), target);
    FakeShellServices::settle();
    // Typing into the field makes the change box grow; it must still be wholly shown afterwards,
    // checked below.
    if (!typed.isEmpty()) {
        const int height = sales->findChild<QWidget*>(alsoShown)->height();
        Typing::type(shell.window(), typed);
        FakeShellServices::settle();
        QVERIFY(sales->findChild<QWidget*>(alsoShown)->height() > height);
    }
    QVERIFY2(shown(target), qPrintable(field));
    QVERIFY2(shown(sales->findChild<QWidget*>(alsoShown)), qPrintable(alsoShown));
}

// With admin off the sidebar has no item for page 6. Clicking item 8 selects it, shows page 8 and
// notifies once; a second click on the same item sends nothing more. The home page's button with
// accessible name "Ver Reportes" must exist exactly once and show page 4.
void MainLayoutTest::sidebarSelectsPages()
{
    TestEnv env;
    Shell shell;
    AppSidebar* sidebar = shell.layout->sidebar();
    QVERIFY(!sidebar->itemFor(6));
    QCOMPARE(sidebar->sectionTitles(), (QStringList{"VENTAS", "GESTIÓN", "SISTEMA"}));
    QTest::mouseClick(sidebar->itemFor(8), Qt::LeftButton);
    QCOMPARE(shell.layout->currentIndex(), 8);
    QVERIFY(sidebar->itemFor(8)->isSelected());
    QVERIFY(!sidebar->itemFor(0)->isSelected());
    QTest::mouseClick(sidebar->itemFor(8), Qt::LeftButton);
    QCOMPARE(shell.notified, QList<int>{8});
    // Home page callbacks: "Ver Reportes" shows the reports page.
    shell.layout->switchTab(0);
    const auto buttons = shell.layout->page(0)->findChildren<QPushButton*>();
    int clicked = 0;
    for (QPushButton* b : buttons)
        if (b->accessibleName() == "Ver Reportes") {
            b->click();
            ++clicked;
        }
    QCOMPARE(clicked, 1);
    QCOMPARE(shell.layout->currentIndex(), 4);
}

// The id is trimmed, uppercased and shown after "|  RIF: ", while an id starting with V shows
// nothing. With nothing stored the name falls back to a default. Markup in the name must appear
// literally.
void MainLayoutTest::topBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rif");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownId");
    QTest::newRow("company id") << "Bodega La Fe" << "j-12345678-9" << "Bodega La Fe" << "|  RIF: J-12345678-9";
    QTest::newRow("government id, spaces") << "Alcaldía" << "  g-200  " << "Alcaldía" << "|  RIF: G-200";
    QTest::newRow("personal id shows nothing") << "Kiosko" << "V-12345678" << "Kiosko" << "";
    QTest::newRow("nothing stored") << QString() << QString() << "VedovuvIZI" << "";
    QTest::newRow("name is plain text") << "<b>Mía</b>" << "C-1" << "<b>Mía</b>" << "|  RIF: C-1";
}

void MainLayoutTest::topBar()
{
    QFETCH(QString, name);
    QFETCH(QString, rif);
    QFETCH(QString, shownName);
    QFETCH(QString, shownId);
    TestEnv env;
    // A null value leaves the preference unset, unlike an empty string.
    if (!name.isNull())
        Preferences::instance().setString("fiscal_nombre", name);
    if (!rif.isNull())
        Preferences::instance().setString("fiscal_rif", rif);
    Shell shell(false);
    QCOMPARE(shell.layout->businessNameText(), shownName);
    QCOMPARE(shell.layout->businessIdText(), shownId);
    // Every label showing the name must use plain text, so markup in it is not rendered.
    for (QLabel* label : shell.layout->findChildren<QLabel*>())
        if (label->text() == shownName)
            QCOMPARE(label->textFormat(), Qt::PlainText);
    // The chip starts from the fake services' rate and follows a setValue with no settle; the row
    // expects 41.005 to read 41.01.
    QCOMPARE(shell.layout->tasaChipText(), QString("Tasa BCV: 36.12 Bs/$"));
    shell.services.rate.setValue(41.005);
    QCOMPARE(shell.layout->tasaChipText(), QString("Tasa BCV: 41.01 Bs/$"));
}

// Only a dot works as decimal point; a comma, zero, a negative, empty text, inf, nan, an exponent
// and letters are all refused, while "5.", ".5" and blanks around a number are accepted.
void MainLayoutTest::manualRate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");  // 0: refused
    QTest::newRow("whole number") << "40" << 40.0;
    QTest::newRow("decimals") << "36.5" << 36.5;
    QTest::newRow("decimal comma") << "36,50" << 0.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("negative") << "-5" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("inf") << "inf" << 0.0;
    QTest::newRow("nan") << "nan" << 0.0;
    QTest::newRow("exponent") << "1e3" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("blanks around") << " 38.25 " << 38.25;
}

void MainLayoutTest::manualRate()
{
    QFETCH(QString, text);
    QFETCH(double, stored);
    TestEnv env;
    Shell shell(false);
    // A double tap opens the dialog, prefilled with the current rate.
    QTest::mouseDClick(shell.layout->tasaChip(), Qt::LeftButton);
    auto* dialog = shell.dialog<ManualTasaDialog>();
    QVERIFY(dialog);
    // Prefilled with the current rate at two decimals.
    QCOMPARE(dialog->field()->text(), QString("36.12"));
    dialog->field()->setText(text);
    dialog->saveButton()->click();
    FakeShellServices::settle();
    // An accepted value closes or deletes the dialog, is stored under tasa_bcv, becomes the
    // services' rate, shows on the chip at two decimals and brings a success snack.
    if (stored > 0) {
        QVERIFY(!shell.dialog<ManualTasaDialog>() || !shell.dialog<ManualTasaDialog>()->isVisible());
        QCOMPARE(Preferences::instance().getDouble("tasa_bcv"), std::optional<double>(stored));
        QCOMPARE(shell.services.rate.value(), stored);
        QCOMPARE(shell.layout->tasaChipText(), "Tasa BCV: " + QString::number(stored, 'f', 2) + " Bs/$");
        QCOMPARE(shell.snacks().currentText(), "Tasa BCV actualizada manualmente a " + QString::number(stored, 'f', 2) + " Bs./$");
        QCOMPARE(shell.snacks().currentBackground(), QColor(AppTheme::success));
    } else {
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->field()->text(), text);
        QVERIFY(!Preferences::instance().contains("tasa_bcv"));
        QCOMPARE(shell.services.rate.value(), 36.12);
        QCOMPARE(shell.snacks().currentText(), QString());
        dialog->cancelButton()->click();
        QVERIFY(!dialog->isVisible());
    }
    // Neither path starts an online fetch.
    QCOMPARE(shell.services.fetches, 0);
}

// Keys sent to the dialog's window: a person's Enter saves the typed rate; a scanner's Enter
// saves nothing, its code stays in the field.
void MainLayoutTest::manualRateKeys_data()
{
    QTest::addColumn<QString>("keys");  // type:TEXT, scan:CODE, enter
    QTest::addColumn<double>("stored"); // 0: nothing stored, the dialog stays open
    QTest::addColumn<QString>("field");
    QTest::newRow("typed, Enter") << "type:40 enter" << 40.0 << "";
    QTest::newRow("Enter on the prefilled rate") << "enter" << 36.12 << "";
    // A scan leaves the field as it was before the burst.
    QTest::newRow("a scan") << "scan:7591001" << 0.0 << "36.12";
    QTest::newRow("typed, then a scan") << "type:4 scan:7591001" << 0.0 << "4";
}

void MainLayoutTest::manualRateKeys()
{
    QFETCH(QString, keys);
    QFETCH(double, stored);
    QFETCH(QString, field);
    TestEnv env;
    Shell shell(false);
    QTest::mouseDClick(shell.layout->tasaChip(), Qt::LeftButton);
    // QPointer, because the dialog may be deleted once it saves; the checks below accept a null
    // pointer for that case.
    QPointer<ManualTasaDialog> dialog = shell.dialog<ManualTasaDialog>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // Waits until the field holds focus, so the first key cannot go elsewhere.
    QTRY_VERIFY(dialog->field()->hasFocus());
    QWindow* window = dialog->windowHandle();
    // Tokens run in order: type: and scan: take the text after their five-character prefix, enter
    // presses Return.
    for (const QString& key : keys.split(u' ')) {
        if (key.startsWith(QLatin1String("type:")))
            Typing::type(window, key.mid(5));
        else if (key.startsWith(QLatin1String("scan:")))
            Typing::scan(window, key.mid(5));
        else if (key == QLatin1String("enter"))
            Typing::press(window, Qt::Key_Return);
    }
    QTest::qWait(50);
    FakeShellServices::settle();
    if (stored > 0) {
        QVERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(Preferences::instance().getDouble("tasa_bcv"), std::optional<double>(stored));
        QCOMPARE(shell.services.rate.value(), stored);
    } else {
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->field()->text(), field);
        QVERIFY(!Preferences::instance().contains("tasa_bcv"));
        QCOMPARE(shell.services.rate.value(), 36.12);
        dialog->cancelButton()->click();
    }
}

// The colour column holds an AppTheme value, compared as a QColor with the snack background.
void MainLayoutTest::onlineRate_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("message");
    QTest::addColumn<uint>("color");
    QTest::newRow("fetched") << true << false << "Tasa BCV sincronizada: 37.00 Bs./$" << AppTheme::success;
    QTest::newRow("offline") << false << false << "Error al sincronizar: sin conexión" << AppTheme::error;
}

void MainLayoutTest::onlineRate()
{
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(uint, color);
    TestEnv env;
    Shell shell(false);
    shell.services.holdFetch = true;
    // Success brings 37.0 with no error; failure brings the old 36.12, false and an error text.
    shell.services.fetchOutcome = ok ? TasaFetchOutcome{37.0, true, {}} : TasaFetchOutcome{36.12, false, "sin conexión"};
    shell.layout->syncTasaOnline();
    QVERIFY(shell.layout->isSyncingTasa());
    QCOMPARE(shell.snacks().currentText(), QString("Sincronizando tasa BCV oficial..."));
    shell.layout->syncTasaOnline();  // a second one while the first runs does nothing
    QCOMPARE(shell.services.fetches, 1);
    shell.services.openFetch();
    QVERIFY(!shell.layout->isSyncingTasa());
    // Dismissing the progress snack brings up the result's snack behind it.
    shell.snacks().dismiss();
    QCOMPARE(shell.snacks().currentText(), message);
    QCOMPARE(shell.snacks().currentBackground(), QColor(color));
    QCOMPARE(shell.layout->tasaChipText(), QString(ok ? "Tasa BCV: 37.00 Bs/$" : "Tasa BCV: 36.12 Bs/$"));
}

// A double tap on the chip opens only the manual dialog and never fetches, even after the
// double-tap interval. A single tap fetches once that interval has passed, and a tap during a
// running sync starts no second fetch.
void MainLayoutTest::chipTaps()
{
    TestEnv env;
    Shell shell(false);
    shell.services.holdFetch = true;
    // A double tap (press, release, double click, release) opens the dialog only.
    QTest::mouseClick(shell.layout->tasaChip(), Qt::LeftButton);
    QTest::mouseDClick(shell.layout->tasaChip(), Qt::LeftButton);
    QTest::mouseRelease(shell.layout->tasaChip(), Qt::LeftButton);
    QVERIFY(shell.dialog<ManualTasaDialog>());
    shell.dialog<ManualTasaDialog>()->cancelButton()->click();
    QTest::qWait(400);  // past the double-tap interval
    QCOMPARE(shell.services.fetches, 0);
    // A single tap fetches once the double-tap interval has passed.
    QTest::mouseClick(shell.layout->tasaChip(), Qt::LeftButton);
    QTRY_COMPARE(shell.services.fetches, 1);
    QVERIFY(shell.layout->isSyncingTasa());
    QTest::mouseClick(shell.layout->tasaChip(), Qt::LeftButton);
    QTest::qWait(400);
    QCOMPARE(shell.services.fetches, 1);
    shell.services.openFetch();
    QVERIFY(!shell.layout->isSyncingTasa());
}

// The prompt accepts only when the option is on and the typed text matches the stored hash; with
// the option off even the right password fails, and with no hash every text fails.
void MainLayoutTest::developerPrompt_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("withHash");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("standard build, empty") << false << false << "" << false;
    QTest::newRow("standard build, any text") << false << false << "admin" << false;
    QTest::newRow("standard build, right password") << false << true << "clave-maestra" << false;
    QTest::newRow("option on, no hash") << true << false << "" << false;
    QTest::newRow("option on, wrong") << true << true << "clave-maestr" << false;
    QTest::newRow("option on, right") << true << true << "clave-maestra" << true;
}

void MainLayoutTest::developerPrompt()
{
    QFETCH(bool, option);
    QFETCH(bool, withHash);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    TestEnv env;
    // Built from the right password with a fixed salt; rows without a hash get an empty string.
    const QString hash = withHash ? DeveloperAccess::makeHash("clave-maestra", QByteArray::fromHex("a1b2c3d4e5f60718"), 1000) : QString();
    InstallSettings::setForTest(withDeveloperAccess(option, hash));
    Shell shell;
    shell.focusField(0);
    // Captures log lines from the prompt on, so the end can check the typed password is never
    // logged.
    LogCapture log;
    // The chord opens the password prompt from the dashboard's field.
    shell.press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // The dialog deletes itself once closed.
    QPointer<AdminPasswordDialog> dialog = shell.dialog<AdminPasswordDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->field()->echoMode(), QLineEdit::Password);
    dialog->field()->setText(typed);
    dialog->activateButton()->click();
    FakeShellServices::settle();
    if (accepted) {
        // Acceptance shows page 6, notifies once, enables and stores the admin flag, adds the
        // sidebar item and confirms by snack.
        QVERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(shell.layout->currentIndex(), 6);
        QCOMPARE(shell.notified, QList<int>{6});
        QVERIFY(shell.layout->isAdminEnabled());
        QCOMPARE(Preferences::instance().getBool("admin_panel_enabled"), std::optional<bool>(true));
        QVERIFY(shell.layout->sidebar()->itemFor(6));
        QCOMPARE(shell.snacks().currentText(), QString("Panel de administración activado con éxito."));
        // F7 now works.
        shell.layout->switchTab(0);
        shell.layout->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell.layout.get()));
        shell.focusField(0);
        shell.press(Qt::Key_F7);
        QCOMPARE(shell.layout->currentIndex(), 6);
    } else {
        // A refusal keeps the prompt open with its text, leaves page 0, stores nothing and shows
        // an error snack.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->field()->text(), typed);
        QCOMPARE(shell.layout->currentIndex(), 0);
        QVERIFY(!shell.layout->isAdminEnabled());
        QVERIFY(!Preferences::instance().contains("admin_panel_enabled"));
        QCOMPARE(shell.snacks().currentText(), QString("Contraseña incorrecta"));
        QCOMPARE(shell.snacks().currentBackground(), QColor(AppTheme::error));
    }
    if (!typed.isEmpty())
        for (const QString& line : log.lines())
            QVERIFY(!line.contains(typed));
}

// Each block builds its own layout from QuietPages, so construction and show can be checked apart:
// no check at construction, one after the first frame. An offered update is shown; a failed check
// is logged with its error text, shows nothing and leaves no snack.
void MainLayoutTest::updateCheck()
{
    TestEnv env;
    {
        FakeShellServices services;
        FakeUpdateChecker updates;
        QuietSalesServices sales;
        QuietPages pages;
        QuietInventoryServices inventory;
        updates.offer = UpdateOffer{"2.0.0", "https://127.0.0.1/x", {}, false};
        MainLayoutScreen layout(pages.with(services, updates, sales, inventory));
        QCOMPARE(updates.checks, 0);  // after the first frame, not at construction
        layout.show();
        QTRY_COMPARE(updates.checks, 1);
        QTRY_COMPARE(updates.shown, QStringList{"2.0.0"});
    }
    {
        FakeShellServices services;
        FakeUpdateChecker updates;
        updates.error = "sin conexión";
        QuietSalesServices sales;
        QuietPages pages;
        QuietInventoryServices inventory;
        LogCapture log;
        MainLayoutScreen layout(pages.with(services, updates, sales, inventory));
        layout.show();
        QTRY_COMPARE(updates.checks, 1);
        QTRY_VERIFY(log.contains("Error al verificar actualizaciones de fondo: sin conexión"));
        QVERIFY(updates.shown.isEmpty());
        QCOMPARE(SnackBar::of(&layout).currentText(), QString());
    }
}

// A shown layout reads its inventory, reports and admin pages once each after the first frame, not
// at construction. A second layout, never shown, reads the inventory page at once when switched to
// it; later, the deferred read does not read it again.
void MainLayoutTest::hiddenPagesReadAfterFirstFrame()
{
    TestEnv env;
    Shell shell(false);
    auto* inventory = qobject_cast<InventoryScreen*>(shell.layout->page(2));
    auto* reports = qobject_cast<ReportsScreen*>(shell.layout->page(4));
    auto* admin = qobject_cast<AdminPanelScreen*>(shell.layout->page(6));
    QVERIFY(inventory && reports && admin);
    QTRY_VERIFY(firstLoadsDone(*shell.layout));
    // Each read once at start, not at construction.
    QCOMPARE(inventory->loadCount(), 1);
    QCOMPARE(reports->loadCount(), 1);
    QCOMPARE(admin->loadCount(), 1);

    // A page shown before its first read reads once: the deferred read then does nothing.
    QuietSalesServices sales;
    QuietDashboardServices dashboard;
    QuietClientsServices clients;
    QuietSuppliersServices suppliers;
    QuietReportsServices reportsServices;
    QuietSettingsServices settings;
    QuietAdminServices adminServices;
    QuietInventoryServices inventoryServices;
    FakeShellServices services;
    FakeUpdateChecker updates;
    MainLayoutScreen layout(PageServices{services, updates, sales, dashboard, FiadosServices::real(), clients, suppliers, reportsServices,
                                         settings, adminServices, inventoryServices});
    auto* early = qobject_cast<InventoryScreen*>(layout.page(2));
    QCOMPARE(early->loadCount(), 0);
    layout.switchTab(2);
    QCOMPARE(early->loadCount(), 1);
    // The others wait for the window's first frame.
    QTest::qWait(100);
    // The layout has not been shown, so reports has not read even after 100 ms.
    QCOMPARE(qobject_cast<ReportsScreen*>(layout.page(4))->loadCount(), 0);
    layout.show();
    QTRY_VERIFY(firstLoadsDone(layout));
    QTest::qWait(100);
    QCOMPARE(early->loadCount(), 1);
}

// Before the first frame only page 0 exists, and a switch makes only the page it names. After
// showing, the remaining pages are made one by one and each sits at its own index in the
// QStackedWidget, while the current page stays 3.
void MainLayoutTest::hiddenPagesMadeAfterFirstFrame()
{
    TestEnv env;
    QuietSalesServices sales;
    QuietPages pages;
    QuietInventoryServices inventory;
    FakeShellServices services;
    FakeUpdateChecker updates;
    MainLayoutScreen layout(pages.with(services, updates, sales, inventory));
    // Before the first frame only the page shown is made.
    QVERIFY(layout.isPageMade(0));
    for (int i = 1; i < MainLayoutScreen::kPageCount; ++i)
        QVERIFY2(!layout.isPageMade(i), qPrintable(QString::number(i)));
    // A switch makes its page at once.
    layout.switchTab(3);
    QVERIFY(qobject_cast<ClientsScreen*>(layout.page(3)));
    QVERIFY(!layout.isPageMade(1));
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    // After it, the others follow one by one, each in its place.
    for (int i = 0; i < MainLayoutScreen::kPageCount; ++i)
        QTRY_VERIFY(layout.isPageMade(i));
    QCOMPARE(layout.currentIndex(), 3);
    QCOMPARE(layout.findChild<QStackedWidget*>()->currentWidget(), layout.page(3));
    QVERIFY(qobject_cast<SalesScreen*>(layout.findChild<QStackedWidget*>()->widget(1)));
    QVERIFY(qobject_cast<FiadosScreen*>(layout.findChild<QStackedWidget*>()->widget(8)));
}

void MainLayoutTest::dailyCardFollowsSalesAndRate()
{
    TestEnv env;
    Clock::setNowForTest(Timestamp::fromLocal(QDate(2025, 3, 7), 10, 0, 0).micros());
    FakeShellServices fake;
    fake.realDatabase = true;
    QCoro::waitFor(fake.initDatabase(QStringLiteral("shell_test")));
    Producto harina;
    harina.id = newUuid();
    harina.nombre = "Harina";
    harina.precioDolar = 6.25;
    harina.stockLocal = 10;
    // A product with stock for the sale of two units below.
    DatabaseService::instance().saveProducto(harina);

    Shell shell(false);
    AppSidebar* sidebar = shell.layout->sidebar();
    QCOMPARE(sidebar->dailyUsdText(), QString("$0.00 USD"));

    Venta venta;
    venta.id = newUuid();
    venta.totalDolar = 12.5;
    venta.fechaVenta = Timestamp::now();
    venta.tasaBcvUsada = 36.12;
    // Recording the sale updates the card immediately, with no settle in between.
    DatabaseService::instance().processVenta(std::nullopt, {{harina.id, 2}}, venta);
    QCOMPARE(sidebar->dailyUsdText(), QString("$12.50 USD"));
    QCOMPARE(sidebar->dailyBsText(), QString("Bs. 451.50"));
    QCOMPARE(shell.layout->findChild<QLabel*>("dailyUsd")->text(), QString("$12.50 USD"));

    shell.services.rate.setValue(40.0);
    QCOMPARE(sidebar->dailyUsdText(), QString("$12.50 USD"));
    QCOMPARE(sidebar->dailyBsText(), QString("Bs. 500.00"));
    QCOMPARE(shell.layout->findChild<QLabel*>("dailyBs")->text(), QString("Bs. 500.00"));
    // Releases the database used by this test only.
    DatabaseService::resetForTest();
}

// Collapsing hides section titles and the user card, gives items tooltips, swaps the daily totals
// for an icon whose tooltip holds them, and narrows the sidebar from 250 to 70. Expanding restores
// all of it.
void MainLayoutTest::collapseAndExpand()
{
    TestEnv env;
    Shell shell(false);
    AppSidebar* sidebar = shell.layout->sidebar();
    QWidget* minimize = sidebar->findChild<QWidget*>("minimizeButton");
    QVERIFY(minimize);
    QCOMPARE(sidebar->width(), 250);
    QVERIFY(sidebar->isUserCardVisible());
    QVERIFY(sidebar->itemFor(3)->toolTip().isEmpty());

    QTest::mouseClick(minimize, Qt::LeftButton);
    QVERIFY(sidebar->isCollapsed());
    QVERIFY(sidebar->sectionTitles().isEmpty());
    QVERIFY(!sidebar->isUserCardVisible());
    QVERIFY(sidebar->itemFor(3)->toolTip().contains("Clientes"));
    auto* icon = sidebar->findChild<QLabel*>("dailyIcon");
    QVERIFY(icon->isVisible());
    QVERIFY(!sidebar->findChild<QLabel*>("dailyUsd")->isVisible());
    QCOMPARE(sidebar->dailyToolTip(), QString("Ventas de hoy:\n$0.00 USD\nBs. 0.00"));
    QVERIFY(icon->toolTip().contains("Ventas de hoy:"));
    // QTRY, since the width reaches 70 only after the click returns.
    QTRY_COMPARE(sidebar->width(), 70);

    QTest::mouseClick(minimize, Qt::LeftButton);
    QVERIFY(!sidebar->isCollapsed());
    QCOMPARE(sidebar->sectionTitles(), (QStringList{"VENTAS", "GESTIÓN", "SISTEMA"}));
    QVERIFY(sidebar->isUserCardVisible());
    QVERIFY(sidebar->itemFor(3)->toolTip().isEmpty());
    QTRY_COMPARE(sidebar->width(), 250);
}

POS_UI_TEST_MAIN(MainLayoutTest)
#include "main_layout_test.moc"
