/*
 * Drives the sales page inside a window built like the main layout, checking what the cashier sees
 * and what the page asks of its services. FakeServices replaces the store, the rate source and the
 * checkout calls. It counts each request and lets a test fail a load or slip a catalogue write
 * between a read and the moment its rows reach the page. Fixture owns that fake, the window, a
 * field outside the page and the active-page notifier. It builds the page, waits until the window
 * is active and the first product load is over, then offers helpers that press keys, type, click
 * and read widgets by object name. Each test slot builds its own Fixture, so no state carries from
 * one test to the next.
 */
#include "core/log.h"
#include "screens/sales/sales_cart_list.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_payment_panel.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "support/records.h"
#include "screens/sales/sales_result_list.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "support/test_env.h"
#include "theme/app_theme.h"
#include "widgets/key_router.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

// Builds a product whose id is its code prefixed with "id-". The default stock of 50 stays above
// the low-stock limit of 10 that stockBell expects, so ordinary products never reach the bell.
Producto product(const QString& nombre, const QString& codigo, double precio, qint64 stock = 50)
{
    return makeProducto(QStringLiteral("id-") + codigo, codigo, nombre, precio, 0.0, stock);
}

// Builds a client whose id is its RIF prefixed with "c-". The RIF is what the picker's "j-1" row
// matches against.
Cliente cliente(const QString& nombre, const QString& rif) { return makeCliente(QStringLiteral("c-") + rif, rif, nombre); }

// Stands in for the store, the rate service and the later pieces; records what the page asked.
class FakeServices : public SalesScreenServices {
public:
    // Rows handed out by every product load, direct or in the background. Tests push to it after
    // construction to stand for a catalogue write the page has not yet read.
    std::vector<Producto> products;
    std::vector<Cliente> clients;
    // When set, loadProductos or loadClientes throws, so the tests see the page's error path: a
    // log line, with no toast and no dialog.
    bool failProducts = false;
    bool failClients = false;
    // Starts at 36.5 Bs per USD, the rate behind every Bs figure the tests expect; a 2.0 USD
    // product shows as Bs. 73.00.
    ValueNotifier<double> tasa{36.5};
    // Starts offline, so the header first reads "Sin conexión"; firstViewShowsTheModel then sets
    // it to true and checks the label follows.
    ValueNotifier<bool> online{false};
    // Counters the tests read to learn how often the page asked for a rate, a checkout, the camera
    // or the standalone inventory.
    int tasaRequests = 0;
    int checkouts = 0;
    int cameraRequests = 0;
    int inventoryRequests = 0;
    // Every total the page passed to the cashier assistant, in order; F6 on an empty cart records
    // 0.0.
    QList<double> assistantTotals;

    std::optional<qint64> catalogueVersion;  // none: read on every activation
    // Counts every call of loadProductos, including the constructor's first load, so the tests
    // compare against a value taken after construction or against 2.
    int productReads = 0;

    // Reports no stamp while catalogueVersion is empty; otherwise a stamp of 1 and the version.
    // activationReadsOnlyAChangedCatalogue expects the page to skip a read while this stamp stays
    // the same between activations.
    std::optional<ReadStamp> productosStamp() override
    {
        return catalogueVersion ? std::optional<ReadStamp>(ReadStamp{1, *catalogueVersion}) : std::nullopt;
    }
    // The read is counted before failProducts is checked, so a failed read still shows in
    // productReads. The rows returned are products as they stand at the call.
    std::vector<Producto> loadProductos() override
    {
        ++productReads;
        if (failProducts)
            throw std::runtime_error("disco lleno");
        return products;
    }
    // Runs once, after a read and before its rows reach the page: a write that lands meanwhile.
    std::function<void()> whileReading;
    // Reads synchronously, then runs whileReading before handing the rows back, so the rows
    // predate the write it makes. std::exchange empties the hook before it runs, so it fires on
    // one read only and any later read sees the written state.
    QCoro::Task<std::vector<Producto>> loadProductosInBackground() override
    {
        std::vector<Producto> rows = loadProductos();
        if (const std::function<void()> write = std::exchange(whileReading, nullptr))
            write();
        co_return rows;
    }
    // Throws when failClients is set; clientPickerFailureOpensNothing expects the message in the
    // log and no picker on screen.
    std::vector<Cliente> loadClientes() override
    {
        if (failClients)
            throw std::runtime_error("sin acceso");
        return clients;
    }
    // Returns the member notifier by reference, so a test that calls tasa.setValue re-prices the
    // page at once.
    ValueNotifier<double>& tasaNotifier() override { return tasa; }
    void requestTasa() override { ++tasaRequests; }
    ValueNotifier<bool>* onlineNotifier() override { return &online; }
    // Counts the checkout and finishes at once; the tests only check that F12 or "Finalizar venta"
    // reached this call.
    QCoro::Task<void> processVenta(SalesScreen&) override
    {
        ++checkouts;
        co_return;
    }
    void openCashierAssistant(SalesScreen&, double total) override { assistantTotals << total; }
    void triggerCameraScanner(SalesScreen&) override { ++cameraRequests; }
    // Returns no listener; the tests read the page's scanning state through isScanningEnabled
    // instead.
    BarcodeScannerListener* installBarcodeListener(SalesScreen&, std::function<bool()>) override { return nullptr; }
    void openStandaloneInventory(SalesScreen&) override { ++inventoryRequests; }
};

// A window like the main layout's: an outer widget with its own page keys, the sales page inside
// it, and a field outside the page.
struct Fixture {
    // Declared first, so by member order it is built before the window and the page and destroyed
    // after them.
    TestEnv env;
    FakeServices services;
    // Owns every widget below through Qt parenting: the layout widget, the outside field and the
    // page are deleted with it. layout, outside and screen are non-owning pointers into that tree.
    QWidget window;
    QWidget* layout = nullptr;
    QLineEdit* outside = nullptr;
    SalesScreen* screen = nullptr;
    // The page receives a pointer to this notifier; the activation tests treat 1 as this page
    // being shown and any other value as another page.
    ValueNotifier<int> activeIndex{1};
    // Records the text of each layout-level key that fired; a key the page handled itself leaves
    // it empty.
    QStringList layoutKeys;
    int verInventario = 0;

    // Builds the window, the layout widget, the outside field and then the page below it, and
    // binds four keys on the layout widget. It then shows and activates the window and waits for
    // the first product load. The default 1366x768 is the window most tests assume; other widths
    // exercise the header and the quick-cash chips.
    explicit Fixture(std::vector<Producto> products = {}, int width = 1366, bool withCallback = true, int height = 768)
    {
        services.products = std::move(products);
        auto* root = new QVBoxLayout(&window);
        root->setContentsMargins(0, 0, 0, 0);
        layout = new QWidget(&window);
        auto* inner = new QVBoxLayout(layout);
        inner->setContentsMargins(0, 0, 0, 0);
        outside = new QLineEdit(layout);
        inner->addWidget(outside);
        // Left empty when withCallback is false, so the page must fall back to
        // services.openStandaloneInventory, as verTodosLosProductos checks.
        std::function<void()> onVer;
        if (withCallback)
            onVer = [this] { ++verInventario; };
        // The page is parented to the layout widget, so the layout's bound keys are the ones it
        // has to win against.
        screen = new SalesScreen(false, onVer, &activeIndex, services, layout);
        inner->addWidget(screen, 1);
        root->addWidget(layout);
        // The same four keys the page also handles. Binding them here lets pageKeysBeatTheLayout
        // and emptyCartKeys tell a page action from a layout action by looking at layoutKeys.
        for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F6, Qt::Key_F8})
            KeyRouter::bind(layout, QKeyCombination(key), [this, key] { layoutKeys << QKeySequence(key).toString(); });
        window.resize(width, height);
        window.show();
        // Key clicks go to the window handle, so the window must be exposed and active before any
        // test presses a key.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Waits for the first product read, so every test starts with allProducts filled, or empty
        // after a failed load.
        QTRY_VERIFY(!model().isLoadingProducts());
    }
    SalesModel& model() { return screen->model(); }
    // Looks up a descendant of the page by object name. A missing name is logged and returns null,
    // so a renamed widget shows in the log before the test uses the pointer.
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        T* w = screen->findChild<T*>(name);
        if (!w)
            qWarning("no widget named %s", qPrintable(name));
        return w;
    }
    // Tries a label first, then a line edit, with the same name. Anything else yields "<missing
    // name>", so a failed comparison prints which name was absent.
    QString text(const QString& name) const
    {
        if (auto* label = screen->findChild<QLabel*>(name))
            return label->text();
        if (auto* edit = screen->findChild<QLineEdit*>(name))
            return edit->text();
        return QStringLiteral("<missing %1>").arg(name);
    }
    // Sends the key to the window rather than to a widget, so it passes through the application's
    // focus and key routing as a real keypress does.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window.windowHandle(), key, mods); }
    // Types through Typing::type, which clientPickerKeys notes goes at a person's pace, unlike
    // QTest::keyClicks.
    void type(const QString& text) { Typing::type(window.windowHandle(), text); }
    // Waits until the application reports the new focus widget, since the next key press goes
    // wherever the focus is.
    void focus(QWidget* w)
    {
        w->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w);
    }
    // Focuses the header field and selects its text before typing, so the new text replaces the
    // old. runPendingSearch then applies the search at once, so filteredCount and selectedIndex
    // are current on the caller's next line.
    void search(const QString& text)
    {
        focus(find<QLineEdit>("headerSearch"));
        find<QLineEdit>("headerSearch")->selectAll();
        QTest::keyClicks(find<QLineEdit>("headerSearch"), text);
        model().runPendingSearch();
    }
    // The toast bar attached to the test window; every toast the page raises is read through it.
    SnackBar& snack() { return SnackBar::of(&window); }
    // Every toast text shown or waiting, in order, then the queue emptied.
    QStringList toasts()
    {
        QStringList out;
        // Relies on dismiss bringing the next queued text up. An empty current text ends the loop,
        // so each call sees only the toasts raised since the last call.
        while (!snack().currentText().isEmpty()) {
            out << snack().currentText();
            snack().dismiss();
        }
        return out;
    }
    // A null widget fails the helper instead of being clicked; find has already logged the missing
    // name.
    void click(QWidget* w)
    {
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // A cart line's text as the list paints it.
    QString cartLine(int row, int role) const
    {
        CartList* lines = find<CartList>(QStringLiteral("cartLines"));
        // Returns a fixed text when the cart list is absent, so the comparison fails with a
        // readable value instead of crashing.
        return lines ? lines->linesModel()->index(row).data(role).toString() : QStringLiteral("<no cart list>");
    }
    // Clicks the centre of one delegate button of a cart line, at the viewport position given by
    // buttonRect. The list must be visible for that rectangle to match what is painted.
    void clickCartButton(int row, CartLineDelegate::Button button)
    {
        CartList* lines = find<CartList>(QStringLiteral("cartLines"));
        QVERIFY(lines && lines->isVisible());
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, lines->buttonRect(row, button).center());
    }
    // A click on the window at a point (goes through the window, as a real click does).
    void clickWindowAt(QPoint pos) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, pos); }
    // The focused widget's name; a quick-cash chip by its text ("quickCash:$20").
    static QString nameOf(const QWidget* w)
    {
        if (!w)
            return QStringLiteral("<none>");
        // All quick-cash chips share the object name quickCash, so their text tells them apart. A
        // widget with no name shows its class in angle brackets.
        if (w->objectName() == u"quickCash")
            return QStringLiteral("quickCash:") + static_cast<const QPushButton*>(w)->text();
        return w->objectName().isEmpty() ? QStringLiteral("<%1>").arg(QString::fromLatin1(w->metaObject()->className())) : w->objectName();
    }
    QString focusName() const { return nameOf(QApplication::focusWidget()); }
    // Tab (or Shift+Tab) through the window; the focus must land on something the cashier sees.
    QString tab(bool back = false)
    {
        QTest::keyClick(window.windowHandle(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* w = QApplication::focusWidget();
        // A stop counts as seen only when the centre of the widget lies inside its visible region.
        // A stop that is hidden, scrolled away or clipped by its parent reports as "invisible"
        // plus its name and fails the comparison.
        if (!w || !w->isVisible() || !w->visibleRegion().boundingRect().contains(w->rect().center()))
            return QStringLiteral("invisible ") + nameOf(w);
        return focusName();
    }
    // One cart line, then the method of a row: "F10", "F11", or "Bs" (F10, cash in bolívares).
    void startSale(const QString& key)
    {
        // Always adds one unit of the first product, so the proposed amounts are those of a 1.0
        // USD cart.
        model().addProductoToCart(model().allProducts()[0]);
        press(key == u"F11" ? Qt::Key_F11 : Qt::Key_F10);
        // "Bs" means cash, as with F10, and then the cash currency switched to bolívares.
        if (key == u"Bs")
            model().selectCurrency(SalesModel::kBs);
    }
    // Finds a page button by nameOf, so "quickCash:$20" reaches a chip and plain names reach named
    // buttons; returns null when none matches.
    QPushButton* button(const QString& name) const
    {
        for (QPushButton* b : screen->findChildren<QPushButton*>())
            if (nameOf(b) == name)
                return b;
        return nullptr;
    }
    // What a till button changes, as a text.
    QString probe(const QString& what)
    {
        if (what == u"metodo")
            return model().metodoPago();
        if (what == u"currency")
            return model().efectivoCurrency();
        if (what == u"efectivo")
            return text("efectivoField");
        if (what == u"extraLines")
            return QString::number(model().extraPagoMovilTexts().size());
        if (what == u"checkouts")
            return QString::number(services.checkouts);
        if (what == u"cartLines")
            return QString::number(model().cart().size());
        if (what == u"assistant")
            return QString::number(services.assistantTotals.size());
        if (what == u"nota")
            return model().showNota() ? QStringLiteral("shown") : QStringLiteral("hidden");
        // An unknown probe name returns a text no expected value equals, so the test fails and
        // prints the name.
        return QStringLiteral("<no probe %1>").arg(what);
    }
    // Tabs from the focused widget until `target` has the focus; false after 40 stops.
    bool tabTo(const QString& target, bool back = false)
    {
        // The 40 stops bound a walk whose tab chain never reaches the target; the loop returns
        // false instead of cycling for ever.
        for (int i = 0; i < 40; ++i)
            if (tab(back) == target)
                return true;
        return false;
    }
};

// F3, then the client picker once shown and active.
QDialog* openPicker(Fixture& f)
{
    f.press(Qt::Key_F3);
    QDialog* dialog = nullptr;
    // Polls up to 100 times, 10 ms apart, because the dialog is only found by name once the page
    // has created it after F3.
    for (int i = 0; i < 100 && !dialog; ++i) {
        dialog = f.screen->findChild<QDialog*>("buscarClienteDialog");
        if (!dialog)
            QTest::qWait(10);
    }
    // Returns null when the dialog is not created, exposed or activated in time; callers check the
    // result with QVERIFY.
    if (!dialog || !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    // The dialog is activated so key clicks sent to its own window handle reach its search field.
    dialog->activateWindow();
    return QTest::qWaitForWindowActive(dialog) ? dialog : nullptr;
}

// Three products that all match "harina". They are priced 1.0, 2.0 and 3.0 USD, which is Bs.
// 36.50, 73.00 and 109.50 at the starting rate, each with a stock of 50.
std::vector<Producto> three()
{
    return {product("Harina PAN", "7591", 1.0), product("Harina Juana", "7592", 2.0), product("Harina Doña Emilia", "7593", 3.0)};
}

}  // namespace

class SalesScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The starting page at rate 36.5 with three products: zero totals, an empty cart, all three
    // results listed, one rate request made during construction, and a connection label that
    // follows the notifier.
    void firstViewShowsTheModel()
    {
        Fixture f(three());
        QCOMPARE(f.text("totalBs"), QStringLiteral("Bs. 0.00"));
        QCOMPARE(f.text("totalUsd"), QStringLiteral("Equivalente: $0.00 USD"));
        QCOMPARE(f.text("changeLabel"), QStringLiteral("VUELTO / CAMBIO"));
        QCOMPARE(f.text("changeAmount"), QStringLiteral("Bs. 0.00"));
        QCOMPARE(f.text("tasaFooter"), QStringLiteral("Tasa BCV: Bs. 36.5 por USD | Ref: BCV Oficial"));
        QCOMPARE(f.text("cartBadge"), QStringLiteral("0 productos"));
        QCOMPARE(f.text("connectionText"), QStringLiteral("Sin conexión"));
        QVERIFY(f.find("cartEmpty")->isVisible());
        QCOMPARE(f.find<ProductResultList>("resultList")->model()->rowCount(), 3);
        QVERIFY(f.find("resultList")->isVisible());
        QCOMPARE(f.services.tasaRequests, 1);
        f.services.online.setValue(true);
        QCOMPARE(f.text("connectionText"), QStringLiteral("En línea"));
    }

    // Product, client and business texts are never read as markup.
    void dataIsPlainText()
    {
        // The markup-like name must come back from the cart model unchanged, and every label on
        // the page must use plain text, so such names show literally.
        Fixture f({product("<b>Pan</b> & queso", "7591", 1.0)});
        f.model().addProductoToCart(f.model().allProducts()[0]);
        QCOMPARE(f.cartLine(0, Qt::DisplayRole), QStringLiteral("<b>Pan</b> & queso"));
        for (QLabel* label : f.screen->findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName() + ": " + label->text()));
    }

    // Up clamps, Down wraps; from a search field too, the text untouched.
    void arrowKeys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("end");
        QTest::newRow("down on last wraps") << 2 << "d" << 0;
        QTest::newRow("up on first stays") << 0 << "u" << 0;
        QTest::newRow("up with no selection") << -1 << "u" << 0;
        QTest::newRow("down twice") << 0 << "dd" << 2;
        QTest::newRow("down, up") << 1 << "du" << 1;
    }
    // After the search selects row 0, the test forces the start row and presses the arrows while
    // the header field has the focus. The cursor must stay at 3, so the field never moved with the
    // arrows, and SelectedRole must be true on the end row only.
    void arrowKeys()
    {
        QFETCH(int, start);
        QFETCH(QString, keys);
        QFETCH(int, end);
        Fixture f(three());
        f.search("harina");
        QCOMPARE(f.model().selectedIndex(), 0);
        f.model().setSelectedIndex(start);
        auto* field = f.find<QLineEdit>("headerSearch");
        field->setCursorPosition(3);
        for (QChar k : keys)
            f.press(k == 'd' ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(f.model().selectedIndex(), end);
        QCOMPARE(field->cursorPosition(), 3);
        ProductResultsModel* results = f.find<ProductResultList>("resultList")->resultsModel();
        for (int row = 0; row < 3; ++row)
            QCOMPARE(results->index(row).data(ProductResultsModel::SelectedRole).toBool(), row == end);
    }

    // With "zzz" nothing matches, so the arrows must leave the selection at -1 rather than move
    // onto a row that does not exist.
    void arrowsWithoutResultsDoNothing()
    {
        Fixture f(three());
        f.search("zzz");
        QCOMPARE(f.model().filteredCount(), 0);
        QVERIFY(f.find("noResults")->isVisible());
        f.press(Qt::Key_Down);
        f.press(Qt::Key_Up);
        QCOMPARE(f.model().selectedIndex(), -1);
    }

    // Enter adds the selection with "Agregado: "; nothing without a valid selection.
    void enterKey_data()
    {
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("selected") << qint64(5) << 0 << 1 << QStringList{"Agregado: Harina PAN"};
        // With stock 0 on the selected product, the add is refused, the toast gives the available
        // amount, and the cart stays empty.
        QTest::newRow("stock used up") << qint64(0) << 0 << 0 << QStringList{"Stock insuficiente para Harina PAN. Disponible: 0"};
        QTest::newRow("nothing selected") << qint64(5) << -1 << 0 << QStringList{};
        // Index 3 is one past the three results, so Enter adds nothing and raises no toast.
        QTest::newRow("past the results") << qint64(5) << 3 << 0 << QStringList{};
    }
    void enterKey()
    {
        QFETCH(qint64, stock);
        QFETCH(int, selected);
        QFETCH(int, lines);
        QFETCH(QStringList, toasts);
        std::vector<Producto> list = three();
        // The stock is set before the Fixture is built, so the page loads the product with it.
        list[0].stockLocal = stock;
        Fixture f(list);
        f.search("harina");
        f.model().setSelectedIndex(selected);
        f.press(Qt::Key_Return);
        QCOMPARE(int(f.model().cart().size()), lines);
        QCOMPARE(f.toasts(), toasts);
        // The badge must count the lines in the cart: "1 productos" or "0 productos".
        QCOMPARE(f.text("cartBadge"), QString::number(lines) + QStringLiteral(" productos"));
    }

    // Search text, then the cart, then the page takes the focus.
    void escapeThreeTimes()
    {
        Fixture f(three());
        f.model().addProductoToCart(f.model().allProducts()[0]);
        f.search("juana");
        QCOMPARE(f.model().filteredCount(), 1);
        f.press(Qt::Key_Escape);
        QCOMPARE(f.text("headerSearch"), QString());
        QCOMPARE(f.text("leftSearch"), QString());
        QCOMPARE(int(f.model().cart().size()), 1);
        QCOMPARE(f.toasts(), QStringList{});
        // The first Escape cleared both search fields; running the pending search brings back the
        // full list of three.
        f.model().runPendingSearch();
        QCOMPARE(f.model().filteredCount(), 3);
        f.press(Qt::Key_Escape);
        QVERIFY(f.model().cart().empty());
        QCOMPARE(f.toasts(), QStringList{"Carrito vaciado."});
        // Focus is still inside the page after the cart empties; only the third Escape moves it to
        // the page widget itself.
        QVERIFY(QApplication::focusWidget() != f.screen);
        f.press(Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), f.screen);
        QCOMPARE(f.toasts(), QStringList{});
    }

    // F8 and F12 with an empty cart: nothing, and the layout's F8 does not act either.
    void emptyCartKeys()
    {
        Fixture f(three());
        // Focus starts in buyerName, inside the page, so even with nothing to clear the page takes
        // F8 and the layout's F8 must not fire.
        f.focus(f.find<QLineEdit>("buyerName"));
        f.press(Qt::Key_F8);
        f.press(Qt::Key_F12);
        f.press(Qt::Key_Escape);
        QCOMPARE(f.toasts(), QStringList{});
        QCOMPARE(f.services.checkouts, 0);
        QCOMPARE(f.layoutKeys, QStringList{});
    }

    void f12WithLines_data()
    {
        QTest::addColumn<QString>("paid");
        QTest::addColumn<int>("checkouts");
        QTest::addColumn<QStringList>("toasts");
        // The cart holds one 3.0 USD line. 1.00 paid is short and gets the toast; 3.00 covers the
        // total and reaches processVenta once.
        QTest::newRow("short") << "1.00" << 0 << QStringList{"Ingresa el monto de pago antes de cobrar."};
        QTest::newRow("sufficient") << "3.00" << 1 << QStringList{};
    }
    void f12WithLines()
    {
        QFETCH(QString, paid);
        QFETCH(int, checkouts);
        QFETCH(QStringList, toasts);
        Fixture f(three());
        f.model().addProductoToCart(f.model().allProducts()[2]);
        f.press(Qt::Key_F10);
        auto* cash = f.find<QLineEdit>("efectivoField");
        QCOMPARE(QApplication::focusWidget(), cash);
        // F10 selects the whole proposed cash amount, the 3.00 USD total, so the typing replaces
        // it.
        QCOMPARE(cash->selectedText(), QStringLiteral("3.00"));
        f.type(paid);
        QCOMPARE(cash->text(), paid);
        f.press(Qt::Key_F12);
        QCOMPARE(f.services.checkouts, checkouts);
        QCOMPARE(f.toasts(), toasts);
    }

    // The bell counts stock 0 and 1 to 10; its dialog lists them when opened.
    void stockBell_data()
    {
        QTest::addColumn<QList<qint64>>("stocks");
        QTest::addColumn<QString>("badge");
        // 0 is out of stock, 5 and 10 are low, and 11 and -2 are not counted, so the badge reads
        // 3.
        QTest::newRow("0, 5, 10 counted; 11, -2 not") << QList<qint64>{0, 5, 10, 11, -2} << "3";
        QTest::newRow("none counted") << QList<qint64>{11, -2} << "";
    }
    void stockBell()
    {
        QFETCH(QList<qint64>, stocks);
        QFETCH(QString, badge);
        std::vector<Producto> list;
        for (int i = 0; i < stocks.size(); ++i)
            list.push_back(product(QStringLiteral("P%1").arg(stocks[i]), QString::number(i), 1.0, stocks[i]));
        Fixture f(list);
        auto* label = f.find<QLabel>("stockBadge");
        QCOMPARE(label->isVisible(), !badge.isEmpty());
        if (!badge.isEmpty())
            QCOMPARE(label->text(), badge);
        f.click(f.find("stockBell"));
        QTRY_VERIFY(f.screen->findChild<QDialog*>("notificacionesDialog"));
        auto* dialog = f.screen->findChild<QDialog*>("notificacionesDialog");
        QTRY_VERIFY(dialog->isVisible());
        if (badge.isEmpty()) {
            auto* none = dialog->findChild<QLabel*>("alertsNone");
            QVERIFY(none);
            QCOMPARE(none->text(), QStringLiteral("Todo en orden. No hay alertas de inventario."));
        } else {
            auto* list = dialog->findChild<QListWidget*>("alertList");
            QVERIFY(list);
            QStringList rows;
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text() + QLatin1Char('|') + list->item(i)->data(Qt::UserRole + 1).toString();
            QCOMPARE(rows, (QStringList{"PRODUCTOS AGOTADOS|", "P0|Sin existencias disponibles", "STOCK BAJO (≤ 10 unidades)|",
                                        "P5|Quedan solo 5 unidades", "P10|Quedan solo 10 unidades"}));
        }
        // A click outside closes it.
        f.clickWindowAt(QPoint(5, 400));
        // The click at (5, 400) lands on the window, outside the dialog, and must close it.
        QTRY_VERIFY(!f.screen->findChild<QDialog*>("notificacionesDialog"));
    }

    // Header items by window width, each strictly wider than its limit.
    void widthLimits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("connectionText");
        QTest::addColumn<bool>("storeChip");
        QTest::addColumn<bool>("title");
        QTest::addColumn<bool>("userName");
        // Each limit is checked on both sides: 900/901, 1000/1001, 1150/1151 and 1250/1251. An
        // item shows only when the width is strictly greater than its limit.
        QTest::newRow("900") << 900 << false << false << false << false;
        QTest::newRow("901") << 901 << true << false << false << false;
        QTest::newRow("1000") << 1000 << true << false << false << false;
        QTest::newRow("1001") << 1001 << true << true << false << false;
        QTest::newRow("1150") << 1150 << true << true << false << false;
        QTest::newRow("1151") << 1151 << true << true << true << false;
        QTest::newRow("1250") << 1250 << true << true << true << false;
        QTest::newRow("1251") << 1251 << true << true << true << true;
    }
    void widthLimits()
    {
        QFETCH(int, width);
        QFETCH(bool, connectionText);
        QFETCH(bool, storeChip);
        QFETCH(bool, title);
        QFETCH(bool, userName);
        // The window is built at 1400 and then resized, so each row checks the header after a
        // resize; at every width the header search stays at most 240 px wide.
        Fixture f(three(), 1400);
        f.window.resize(width, 768);
        QTRY_COMPARE(f.window.width(), width);
        QCOMPARE(f.find("connectionText")->isVisible(), connectionText);
        QCOMPARE(f.find("storeChip")->isVisible(), storeChip);
        QCOMPARE(f.find("salesTitle")->isVisible(), title);
        QCOMPARE(f.find("userName")->isVisible(), userName);
        QVERIFY(f.find("headerSearch")->width() <= 240);
    }

    // The client picker: case ignored, the text not trimmed; a click fills the buyer fields.
    void clientPicker_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty: all") << "" << QStringList{"Ana Pérez", "Bodega La Esquina", "Carlos Ruiz"};
        QTest::newRow("j-1 finds J-123") << "j-1" << QStringList{"Bodega La Esquina"};
        QTest::newRow("name, any case") << "CARLOS" << QStringList{"Carlos Ruiz"};
        // Pérez and Esquina both contain an e, in either case; Carlos Ruiz has none.
        QTest::newRow("without blank") << "e" << QStringList{"Ana Pérez", "Bodega La Esquina"};
        // The typed blank is kept, so " e" matches only the space before Esquina.
        QTest::newRow("leading blank kept") << " e" << QStringList{"Bodega La Esquina"};
        QTest::newRow("no match") << "zz" << QStringList{};
    }
    void clientPicker()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        Fixture f(three());
        f.services.clients = {cliente("Ana Pérez", "V-111"), cliente("Bodega La Esquina", "J-123"), cliente("Carlos Ruiz", "V-222")};
        // Fiado and a phone are set before the picker opens, so the test can check that picking a
        // client fills the name and RIF and keeps the phone.
        f.model().selectMetodo(SalesModel::kFiado);
        f.model().setBuyerPhone("0414");
        f.press(Qt::Key_F3);
        QTRY_VERIFY(f.screen->findChild<QDialog*>("buscarClienteDialog"));
        auto* dialog = f.screen->findChild<QDialog*>("buscarClienteDialog");
        QTRY_VERIFY(dialog->isVisible());
        // F3 reached the page and not the layout's F3 binding.
        QVERIFY(f.layoutKeys.isEmpty());
        auto* field = dialog->findChild<QLineEdit*>("clientSearch");
        auto* list = dialog->findChild<QListWidget*>("clientList");
        QTest::keyClicks(field, typed);
        QStringList visible;
        for (int i = 0; i < list->count(); ++i)
            if (!list->item(i)->isHidden())
                visible << list->item(i)->text();
        QCOMPARE(visible, shown);
        QCOMPARE(dialog->findChild<QLabel*>("clientNone")->isVisible(), shown.isEmpty());
        // With nothing shown, "clientCancel" closes the picker and leaves the buyer name empty.
        if (shown.isEmpty()) {
            f.click(dialog->findChild<QPushButton*>("clientCancel"));
            QTRY_VERIFY(!f.screen->findChild<QDialog*>("buscarClienteDialog"));
            QCOMPARE(f.model().buyerName(), QString());
            return;
        }
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < list->count() && !item; ++i)
            if (!list->item(i)->isHidden())
                item = list->item(i);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        QTRY_VERIFY(!f.screen->findChild<QDialog*>("buscarClienteDialog"));
        QCOMPARE(f.text("buyerName"), shown.front());
        // The expected RIF is looked up from the name picked: index 0 for Ana Pérez, 2 for Carlos
        // Ruiz, otherwise 1.
        QCOMPARE(f.model().buyerRif(), f.services.clients[size_t(shown.front() == "Ana Pérez" ? 0 : shown.front() == "Carlos Ruiz" ? 2 : 1)].cedulaRif);
        QCOMPARE(f.text("buyerPhone"), QStringLiteral("0414"));
    }

    // Filtering never resizes the picker, which stays inside its window; its list scrolls.
    void clientPickerFitsItsWindow_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::newRow("768") << 768;
        QTest::newRow("short window") << 480;
    }
    void clientPickerFitsItsWindow()
    {
        QFETCH(int, windowHeight);
        Fixture f(three(), 1366, true, windowHeight);
        // The 31 clients are added after construction and read when F3 opens the picker, so the
        // list must scroll in both the 768 and the 480 px window.
        for (int i = 0; i < 31; ++i)
            f.services.clients.push_back(cliente(QStringLiteral("Cliente %1").arg(i), QStringLiteral("V-%1").arg(1000 + i)));
        QDialog* dialog = openPicker(f);
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>("clientSearch");
        auto* title = dialog->findChild<QLabel*>("clientTitle");
        auto* cancel = dialog->findChild<QPushButton*>("clientCancel");
        const QRect area = f.window.geometry();
        const int height = dialog->height();
        const QPoint titleAt = title->mapToGlobal(QPoint(0, 0));
        // Alternates between all clients, no match and a partial match. After each change the
        // dialog's height, its title position and its fit inside the window must match the first
        // opening, with the cancel button in view.
        for (const QString& text : {QString(), QStringLiteral("zz"), QString(), QStringLiteral("cliente 1"), QStringLiteral("zz"), QString()}) {
            field->setText(text);
            QCoreApplication::processEvents();
            QCOMPARE(dialog->height(), height);
            QCOMPARE(title->mapToGlobal(QPoint(0, 0)), titleAt);
            QVERIFY2(area.contains(dialog->geometry()), qPrintable(QStringLiteral("%1 is %2x%3").arg(text).arg(dialog->width()).arg(dialog->height())));
            QVERIFY(area.contains(QRect(cancel->mapToGlobal(QPoint(0, 0)), cancel->size())));
        }
        auto* list = dialog->findChild<QListWidget*>("clientList");
        QVERIFY(list->isVisible());
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
    }

    // Up, Down and Enter in the picker, as in the result list: Down+Enter picks the highlighted
    // client; Enter without a highlight picks nothing.
    void clientPickerKeys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("picked");  // empty: the picker stays open
        const int down = Qt::Key_Down, up = Qt::Key_Up;
        QTest::newRow("Down: the first") << "" << QList<int>{down} << "Ana Pérez";
        QTest::newRow("Down twice") << "" << QList<int>{down, down} << "Bodega La Esquina";
        // With "e" two clients match, so three Downs pass the last match and wrap to the first.
        QTest::newRow("Down past the last: the first") << "e" << QList<int>{down, down, down} << "Ana Pérez";
        QTest::newRow("Up without highlight: the first") << "" << QList<int>{up} << "Ana Pérez";
        QTest::newRow("Up on the first stays") << "" << QList<int>{down, up, up} << "Ana Pérez";
        QTest::newRow("among the matches only") << "carlos" << QList<int>{down} << "Carlos Ruiz";
        QTest::newRow("Enter alone") << "" << QList<int>{} << "";
        // No client matches, so Down highlights nothing and Enter keeps the picker open.
        QTest::newRow("no match") << "zz" << QList<int>{down} << "";
    }
    void clientPickerKeys()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(QString, picked);
        Fixture f(three());
        f.services.clients = {cliente("Ana Pérez", "V-111"), cliente("Bodega La Esquina", "J-123"), cliente("Carlos Ruiz", "V-222")};
        const QString nameBefore = f.model().buyerName();
        const QString rifBefore = f.model().buyerRif();
        QDialog* dialog = openPicker(f);
        QVERIFY(dialog);
        QWindow* window = dialog->windowHandle();
        Typing::type(window, typed);  // at a person's pace: a scanner's Enter would be ignored
        QCOMPARE(dialog->findChild<QLineEdit*>("clientSearch")->text(), typed);
        // Every key goes to the dialog's window handle after the filter text. The final Enter
        // either picks the highlighted client and closes the picker, or leaves it open with the
        // buyer unchanged.
        for (int key : keys)
            QTest::keyClick(window, Qt::Key(key));
        QTest::keyClick(window, Qt::Key_Return);
        if (picked.isEmpty()) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(f.model().buyerName(), nameBefore);
            QCOMPARE(f.model().buyerRif(), rifBefore);
            return;
        }
        QTRY_VERIFY(!f.screen->findChild<QDialog*>("buscarClienteDialog"));
        QCOMPARE(f.text("buyerName"), picked);
    }

    void clientPickerFailureOpensNothing()
    {
        Fixture f(three());
        f.services.failClients = true;
        LogCapture log;
        f.press(Qt::Key_F3);
        // One round of events, so any dialog the page would open exists before the check.
        QCoreApplication::processEvents();
        QVERIFY(!f.screen->findChild<QDialog*>("buscarClienteDialog"));
        QCOMPARE(f.toasts(), QStringList{});
        QVERIFY(log.contains("sin acceso"));
    }

    // "Cancelar venta" against the sweep button and F8.
    void emptyingTheCart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("pagoMovil");
        QTest::addColumn<int>("extraLines");
        QTest::addColumn<QStringList>("toasts");
        // "Cancelar venta" and F8 keep the two bank lines and their amounts, the sweep button
        // removes them, and only F8 raises a toast.
        QTest::newRow("Cancelar venta") << "cancelarVenta" << "0.00" << 2 << QStringList{};
        QTest::newRow("sweep button") << "sweepButton" << "0.00" << 0 << QStringList{};
        QTest::newRow("F8") << "F8" << "0.00" << 2 << QStringList{"Carrito vaciado."};
    }
    void emptyingTheCart()
    {
        QFETCH(QString, how);
        QFETCH(QString, pagoMovil);
        QFETCH(int, extraLines);
        QFETCH(QStringList, toasts);
        Fixture f(three());
        f.model().addProductoToCart(f.model().allProducts()[0]);
        f.model().setEfectivoText("4");
        f.click(f.find("addExtraLine"));
        f.click(f.find("addExtraLine"));
        // Two added lines are the most allowed; the add button then hides.
        QVERIFY(!f.find("addExtraLine")->isVisible());
        // The first bank line is not focused with a selection, so the 5 is appended to its "0.00",
        // giving "0.005".
        QTest::keyClicks(f.find<QLineEdit>("extraPagoMovil0"), "5");
        // The line just added holds the keyboard with its zero selected: the typing replaces it.
        QCOMPARE(QApplication::focusWidget(), f.find("extraPagoMovil1"));
        QTest::keyClicks(f.find<QLineEdit>("extraPagoMovil1"), "6");
        QCOMPARE(f.model().extraPagoMovilTexts(), (QStringList{"0.005", "6"}));
        f.focus(f.find<QLineEdit>("notaField"));  // hidden until the link: stays out of the way
        // Focus ends in buyerRif, so the sweep, the click and F8 all start from a field of the
        // page.
        f.focus(f.find<QLineEdit>("buyerRif"));
        if (how == "F8")
            f.press(Qt::Key_F8);
        else
            f.click(f.find(how));
        QVERIFY(f.model().cart().empty());
        QVERIFY(f.find("cartEmpty")->isVisible());
        QCOMPARE(f.text("efectivoField"), QStringLiteral("0.00"));
        QCOMPARE(f.text("pagoMovilField"), pagoMovil);
        QCOMPARE(int(f.model().extraPagoMovilTexts().size()), extraLines);
        if (extraLines == 2) {
            QCOMPARE(f.text("extraPagoMovil0"), QStringLiteral("0.005"));
            QCOMPARE(f.text("extraPagoMovil1"), QStringLiteral("6"));
        }
        QCOMPARE(f.toasts(), toasts);
        // The page handled F8 in every row, so the layout's binding recorded nothing.
        QCOMPARE(f.layoutKeys, QStringList{});
    }

    // The page's own F2, F3, F6 and F8 win inside the page; outside it the layout's act.
    void pageKeysBeatTheLayout()
    {
        Fixture f(three());
        f.focus(f.find<QLineEdit>("pagoMovilField"));
        f.press(Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), f.find<QWidget>("headerSearch"));
        f.press(Qt::Key_F6);
        // F6 opened the assistant with the empty cart's total of 0.0.
        QCOMPARE(f.services.assistantTotals, QList<double>{0.0});
        f.press(Qt::Key_F8);
        QCOMPARE(f.layoutKeys, QStringList{});
        // From the field outside the page, F2 and F8 reach the layout's bindings, and the focus
        // stays in that field.
        f.focus(f.outside);
        f.press(Qt::Key_F2);
        f.press(Qt::Key_F8);
        QCOMPARE(f.layoutKeys, (QStringList{"F2", "F8"}));
        QCOMPARE(QApplication::focusWidget(), f.outside);
    }

    // The quick-cash chips are as wide as their texts at any page width (1116: a 1366 window
    // less the sidebar), wrapping inside their row.
    void quickCashChipsShowTheirText_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("currency");
        for (int width : {1024, 1116, 1366, 1920})
            for (const QString& currency : {SalesModel::kUsd, SalesModel::kBs})
                QTest::addRow("%d %s", width, qPrintable(currency)) << width << currency;
    }
    void quickCashChipsShowTheirText()
    {
        QFETCH(int, width);
        QFETCH(QString, currency);
        Fixture f(three(), width);
        f.press(Qt::Key_F10);
        f.model().selectCurrency(currency);
        // A short wait lets the row lay out its chips after the currency change.
        QTest::qWait(20);
        QWidget* row = f.find("quickCashChips");
        QVERIFY(row->isVisible());
        const QList<QPushButton*> chips = row->findChildren<QPushButton*>("quickCash");
        // Six chips at each width and currency. Each must be at least its size hint and wider than
        // its text, and lie wholly within the row. The last chip is $50 in USD and Bs 1000 in
        // bolívares.
        QCOMPARE(chips.size(), 6);
        const QRect inRow = row->rect();
        for (QPushButton* chip : chips) {
            const int textWidth = chip->fontMetrics().horizontalAdvance(chip->text());
            QVERIFY2(chip->width() >= chip->sizeHint().width() && chip->width() > textWidth,
                     qPrintable(QStringLiteral("%1: %2 px for %3 px of text").arg(chip->text()).arg(chip->width()).arg(textWidth)));
            QVERIFY2(inRow.contains(chip->geometry()), qPrintable(chip->text()));
        }
        QCOMPARE(chips.last()->text(), currency == SalesModel::kBs ? QStringLiteral("Bs 1000") : QStringLiteral("$50"));
    }

    // F10 and F11 choose the method and put the focus in its field, the text selected.
    void methodKeys()
    {
        Fixture f(three());
        f.model().addProductoToCart(f.model().allProducts()[1]);
        f.press(Qt::Key_F11);
        auto* pm = f.find<QLineEdit>("pagoMovilField");
        QCOMPARE(QApplication::focusWidget(), pm);
        // Product 1 costs 2.0 USD, so F11 proposes the whole Bs total: 2.0 × 36.5 = 73.00.
        QCOMPARE(pm->selectedText(), QStringLiteral("73.00"));
        QVERIFY(!f.find("quickCashChips")->isVisible());
        f.press(Qt::Key_F10);
        QCOMPARE(f.model().metodoPago(), QStringLiteral("Efectivo"));
        QVERIFY(f.find("quickCashChips")->isVisible());
        // Switching to cash resets the mobile payment field to 0.00.
        QCOMPARE(f.text("pagoMovilField"), QStringLiteral("0.00"));
        f.type("5");
        QCOMPARE(f.text("changeLabel"), QStringLiteral("VUELTO / CAMBIO"));
        // Typing 5 over the selected cash amount pays 5 USD on a 2 USD total: 3.00 USD change, and
        // 3 × 36.5 = Bs. 109.50.
        QCOMPARE(f.text("changeUsd"), QStringLiteral("$3.00 USD"));
        QCOMPARE(f.text("changeAmount"), QStringLiteral("Bs. 109.50"));
        f.click(f.find("currencyBs"));
        // Switching the cash currency converts the 5 USD typed into bolívares: 5 × 36.5 = 182.50.
        QCOMPARE(f.text("efectivoField"), QStringLiteral("182.50"));
        QVERIFY(!f.find("buyerPhone")->isVisible());
        f.click(f.find("metodo_4"));  // Fiado
        QVERIFY(f.find("buyerPhone")->isVisible());
        // Choosing Fiado shows the phone field and moves the focus to the empty buyer name.
        QCOMPARE(QApplication::focusWidget(), f.find<QWidget>("buyerName"));
        QCOMPARE(f.text("buyerName"), QString());
    }

    // The chosen tile takes the selected look over a short animation; the one left goes back.
    void methodTileLookAnimates()
    {
        Fixture f(three());
        const QString selectedBackground = AppTheme::css(AppTheme::selectedItemBackground);
        const QString plainBackground = AppTheme::css(AppTheme::surface);
        auto* pagoMovil = f.find<QPushButton>("metodo_0");
        auto* efectivo = f.find<QPushButton>("metodo_1");
        QVERIFY(pagoMovil->styleSheet().contains(selectedBackground));
        QVERIFY(efectivo->styleSheet().contains(plainBackground));
        f.click(efectivo);
        // Right after the click the tile has not reached the selected background yet, which shows
        // the change runs through an animation.
        QVERIFY(!efectivo->styleSheet().contains(selectedBackground));  // starts from the plain look
        QTRY_VERIFY(efectivo->styleSheet().contains(selectedBackground));
        QTRY_VERIFY(pagoMovil->styleSheet().contains(plainBackground));
        QVERIFY(!pagoMovil->styleSheet().contains(selectedBackground));
    }

    // A new rate re-prices the page; one that is not a finite number above 0 is ignored.
    void rateChanges()
    {
        Fixture f(three());
        f.model().addProductoToCart(f.model().allProducts()[1]);
        // One 2.0 USD line: Bs. 73.00 at 36.5, and 2.0 × 40 = Bs. 80.00 after the rate change, in
        // the total and in the line alike.
        QCOMPARE(f.text("totalBs"), QStringLiteral("Bs. 73.00"));
        f.services.tasa.setValue(40.0);
        QCOMPARE(f.text("totalBs"), QStringLiteral("Bs. 80.00"));
        QCOMPARE(f.cartLine(0, CartLinesModel::LineTotalRole), QStringLiteral("Bs. 80.00"));
        QCOMPARE(f.text("tasaUsada"), QStringLiteral("40.00 Bs/$"));
        QCOMPARE(f.text("tasaFooter"), QStringLiteral("Tasa BCV: Bs. 40.0 por USD | Ref: BCV Oficial"));
        QCOMPARE(f.text("pagoMovilField"), QStringLiteral("73.00"));  // typed amounts stay
        LogCapture log;
        // A zero rate is logged and leaves the prices set at 40.0.
        f.services.tasa.setValue(0.0);
        QCOMPARE(f.text("totalBs"), QStringLiteral("Bs. 80.00"));
        QVERIFY(log.contains("Tasa no válida"));
    }

    // Page activation reloads; the listener is replaced with the notifier.
    void activation()
    {
        Fixture f(three());
        const int before = f.services.tasaRequests;
        // A product added while the page is shown stays unlisted until the next activation.
        f.services.products.push_back(product("Arroz", "8000", 1.0));
        f.activeIndex.setValue(2);
        // Leaving the page asks for no rate and turns scanning off.
        QCOMPARE(f.services.tasaRequests, before);
        QVERIFY(!f.screen->isScanningEnabled());
        f.activeIndex.setValue(1);
        // Returning asks for one rate, reloads to four products and turns scanning back on.
        QCOMPARE(f.services.tasaRequests, before + 1);
        QTRY_COMPARE(int(f.model().allProducts().size()), 4);
        QVERIFY(f.screen->isScanningEnabled());
        ValueNotifier<int> other(3);
        // Once the page follows another notifier, changes to the old one neither ask for a rate
        // nor turn scanning back on.
        f.screen->setActiveIndexNotifier(&other);
        f.activeIndex.setValue(2);
        f.activeIndex.setValue(1);
        QCOMPARE(f.services.tasaRequests, before + 1);
        QVERIFY(!f.screen->isScanningEnabled());
    }

    // With the store's version known, an activation reads the catalogue only after a write.
    void activationReadsOnlyAChangedCatalogue_data()
    {
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("shown");
        QTest::newRow("nothing written") << false << 0 << 3;
        QTest::newRow("a product written") << true << 1 << 4;
    }
    void activationReadsOnlyAChangedCatalogue()
    {
        QFETCH(bool, written);
        QFETCH(int, reads);
        QFETCH(int, shown);
        Fixture f(three());
        // The version is set after construction, so the next activation still reads. That brings
        // productReads to 2: the constructor's read plus this one.
        f.services.catalogueVersion = 7;
        f.activeIndex.setValue(2);
        f.activeIndex.setValue(1);  // the first read with the version known
        QTRY_COMPARE(f.services.productReads, 2);
        f.services.products.push_back(product("Arroz", "8000", 1.0));
        // Only a changed version makes the next activation read; with 7 kept, Arroz stays
        // unlisted.
        if (written)
            f.services.catalogueVersion = 8;
        f.activeIndex.setValue(2);
        f.activeIndex.setValue(1);
        // A short wait gives a read that should not happen time to show up in the counters.
        QTest::qWait(20);
        QCOMPARE(f.services.productReads, 2 + reads);
        QCOMPARE(int(f.model().allProducts().size()), shown);
    }

    // A read whose rows land after a write to the catalogue is read again: the page lists the
    // products as they are, not as they were read.
    void readLandingAfterAWriteIsReadAgain_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("indexed here") << 3;
        // A catalogue larger than kIndexHereUpTo, so the rows take the path that this data row
        // names.
        QTest::newRow("indexed on a worker") << int(SalesScreen::kIndexHereUpTo) + 3;
    }
    void readLandingAfterAWriteIsReadAgain()
    {
        QFETCH(int, count);
        std::vector<Producto> products;
        for (int i = 0; i < count; ++i)
            products.push_back(product(QStringLiteral("Producto %1").arg(i), QString::number(7590000 + i), 1.0, 1));
        Fixture f(products);
        f.services.catalogueVersion = 7;
        // The write empties the first product's stock, drops the last product and moves the
        // version to 8, all after the read's rows were taken.
        f.services.whileReading = [&services = f.services] {
            services.products.front().stockLocal = 0;
            services.products.pop_back();
            services.catalogueVersion = 8;
        };
        const int reads = f.services.productReads;
        f.activeIndex.setValue(2);
        f.activeIndex.setValue(1);
        // Two reads are expected: the activation's, and one more because the version moved. The
        // page then lists count − 1 products, the first at stock 0, which addProductoToCart
        // refuses.
        QTRY_COMPARE(f.services.productReads, reads + 2);
        QTRY_COMPARE(int(f.model().allProducts().size()), count - 1);
        QCOMPARE(f.model().allProducts().front().stockLocal, qint64(0));
        QVERIFY(!f.model().addProductoToCart(f.model().allProducts().front()));
    }

    // A failed first load shows the empty list, not a spinner for ever.
    void failedLoad()
    {
        TestEnv env;
        FakeServices services;
        services.failProducts = true;
        LogCapture log;
        QWidget window;
        // Built without a Fixture, with no callback and a null active-page notifier; the page must
        // report the very services object it was given.
        auto* screen = new SalesScreen(false, {}, nullptr, services, &window);
        QCOMPARE(&screen->services(), &services);
        (new QVBoxLayout(&window))->addWidget(screen);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!screen->model().isLoadingProducts());
        QVERIFY(screen->findChild<QWidget*>("noResults")->isVisible());
        QVERIFY(!screen->findChild<QWidget*>("resultsLoading")->isVisible());
        QVERIFY(log.contains("disco lleno"));
        // After the failed load the results area shows "noResults" with no spinner, and the
        // frequent-products area shows its own empty text.
        QCOMPARE(screen->findChild<QLabel*>("frequentEmpty")->text(), QStringLiteral("Sembrando catálogo..."));
    }

    void verTodosLosProductos()
    {
        {
            Fixture f(three());
            f.click(f.find("verTodosProductos"));
            QCOMPARE(f.verInventario, 1);
            QCOMPARE(f.services.inventoryRequests, 0);
        }
        Fixture standalone(three(), 1366, false);
        // Without a callback, the same button reaches services.openStandaloneInventory.
        standalone.click(standalone.find("verTodosProductos"));
        QCOMPARE(standalone.services.inventoryRequests, 1);
    }

    // The list is virtual: thousands of products, a handful of widgets.
    void resultListIsVirtual()
    {
        std::vector<Producto> many;
        for (int i = 0; i < 20000; ++i)
            many.push_back(product(QStringLiteral("Producto %1").arg(i), QStringLiteral("759%1").arg(i), 1.0));
        Fixture f(many);
        auto* list = f.find<ProductResultList>("resultList");
        QCOMPARE(list->model()->rowCount(), 20000);
        // Fewer than 20 child widgets for 20000 rows shows that rows are painted by the delegate,
        // not built as widgets.
        QVERIFY(list->findChildren<QWidget*>().size() < 20);
        f.search("producto 1999");
        // "producto 1999" matches Producto 1999 and Producto 19990 to 19999: 11 rows.
        QCOMPARE(list->model()->rowCount(), 11);
        QVERIFY(list->findChildren<QWidget*>().size() < 20);
        // The "+" of a card adds one unit, with no message.
        const QRect row = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ProductResultDelegate::addButtonRect(row).center());
        QCOMPARE(int(f.model().cart().size()), 1);
        QCOMPARE(f.model().cart()[0].producto.nombre, QStringLiteral("Producto 1999"));
        QCOMPARE(f.toasts(), QStringList{});
        // A click elsewhere on the card does nothing.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(20, 20));
        // The second click, 20 px into the card, leaves the quantity at 1.
        QCOMPARE(f.model().cart()[0].cantidad, 1);
    }

    void frequentTiles()
    {
        std::vector<Producto> list;
        for (int i = 0; i < 7; ++i)
            list.push_back(product(QStringLiteral("T%1").arg(i), QString::number(i), 1.0 + i));
        Fixture f(list);
        const QList<QPushButton*> tiles = f.screen->findChildren<QPushButton*>("frequentTile");
        // Seven products priced 1.0 to 7.0 give five tiles, priced as the first five: 1 × 36.5 =
        // 36.50 up to 5 × 36.5 = 182.50.
        QCOMPARE(tiles.size(), 5);
        QStringList prices;
        for (QLabel* l : f.screen->findChildren<QLabel*>("tilePrice"))
            prices << l->text();
        QCOMPARE(prices, (QStringList{"Bs. 36.50", "Bs. 73.00", "Bs. 109.50", "Bs. 146.00", "Bs. 182.50"}));
        f.click(tiles[1]);
        QCOMPARE(int(f.model().cart().size()), 1);
        QCOMPARE(f.model().cart()[0].producto.nombre, QStringLiteral("T1"));
        // A tile click adds one line and raises no toast.
        QCOMPARE(f.toasts(), QStringList{});
    }

    // Tab walks the payment column in screen order from the cash field, forwards and back, with
    // no stop the cashier cannot see; each method shows its own fields.
    void tabWalks_data()
    {
        QTest::addColumn<QString>("key");    // method key pressed first: F10 or F11; "Fiado" for the tile; "Nota": F11, note shown
        QTest::addColumn<int>("extraLines");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("cash, forwards")
            << "F10" << 0 << "efectivoField" << false
            << QStringList{"quickCash:Exacto", "quickCash:$1", "quickCash:$5", "quickCash:$10", "quickCash:$20", "quickCash:$50",
                           "pagoMovilField", "addExtraLine", "buyerName", "buyerRif", "notaLink", "finalizarVenta", "cancelarVenta"};
        // Backwards from the cash field: the two currency halves, the method tiles in reverse,
        // then the assistant button.
        QTest::newRow("cash, backwards")
            << "F10" << 0 << "efectivoField" << true
            << QStringList{"currencyBs", "currencyUsd", "metodo_4", "metodo_3", "metodo_2", "metodo_1", "metodo_0", "asistenteButton"};
        QTest::newRow("mobile payment")
            << "F11" << 0 << "efectivoField" << false
            << QStringList{"pagoMovilField", "addExtraLine", "buyerName", "buyerRif", "notaLink", "finalizarVenta", "cancelarVenta"};
        QTest::newRow("credit sale shows the phone")
            << "Fiado" << 0 << "efectivoField" << false
            << QStringList{"pagoMovilField", "addExtraLine", "buyerName", "buyerRif", "buyerPhone", "notaLink", "finalizarVenta"};
        QTest::newRow("the note field once shown")
            << "Nota" << 0 << "buyerName" << false << QStringList{"buyerRif", "notaField", "finalizarVenta"};
        // With two bank lines the add button is hidden, so Tab goes from the second line straight
        // to the buyer name.
        QTest::newRow("two extra lines, no add button")
            << "F11" << 2 << "pagoMovilField" << false << QStringList{"extraPagoMovil0", "extraPagoMovil1", "buyerName"};
        QTest::newRow("back from the sale buttons")
            << "F11" << 0 << "finalizarVenta" << true << QStringList{"notaLink", "buyerRif", "buyerName", "addExtraLine", "pagoMovilField"};
    }
    void tabWalks()
    {
        QFETCH(QString, key);
        QFETCH(int, extraLines);
        QFETCH(QString, from);
        QFETCH(bool, back);
        QFETCH(QStringList, stops);
        Fixture f(three());
        // Fiado and Nota both start from F11 before the method changes or the note is shown.
        f.startSale(key == u"Fiado" || key == u"Nota" ? QStringLiteral("F11") : key);
        if (key == u"Fiado")
            f.model().selectMetodo(SalesModel::kFiado);
        if (key == u"Nota")
            f.model().setShowNota(true);
        for (int i = 0; i < extraLines; ++i)
            f.model().addExtraLine();
        // A short wait lets the payment column lay out the fields the method and the extra lines
        // made visible.
        QTest::qWait(20);
        f.focus(f.find(from));
        QStringList walked;
        for (int i = 0; i < stops.size(); ++i)
            walked << f.tab(back);
        QCOMPARE(walked, stops);
    }

    // Each button of the till reached by Tab looks focused, and Space presses it; a click does
    // the same and leaves the focus where it was.
    void tillButtons_data()
    {
        QTest::addColumn<QString>("how");     // "Space" after Tab, or "click"
        QTest::addColumn<QString>("key");     // method key pressed first
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("back");       // reached with Shift+Tab from the cash field
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("focusAfter");  // "-": where it was (the button after Space, the field after a click)
        for (const char* how : {"Space", "click"}) {
            QTest::addRow("%s, Fiado tile", how) << QString::fromLatin1(how) << "F10" << "metodo_4" << true << "metodo" << "Fiado" << "buyerName";
            QTest::addRow("%s, Efectivo tile", how) << QString::fromLatin1(how) << "F11" << "metodo_1" << true << "metodo" << "Efectivo" << "efectivoField";
            // The Bs half starts from USD cash and the USD half from Bs cash, so each press
            // changes the currency.
            QTest::addRow("%s, Bs half", how) << QString::fromLatin1(how) << "F10" << "currencyBs" << true << "currency" << "Bs" << "-";
            QTest::addRow("%s, USD half", how) << QString::fromLatin1(how) << "Bs" << "currencyUsd" << true << "currency" << "USD" << "-";
            // The $20 chip puts 20.00 in the cash field.
            QTest::addRow("%s, $20 chip", how) << QString::fromLatin1(how) << "F10" << "quickCash:$20" << false << "efectivo" << "20.00" << "-";
            QTest::addRow("%s, add a bank line", how) << QString::fromLatin1(how) << "F11" << "addExtraLine" << false << "extraLines" << "1" << "extraPagoMovil0";
            QTest::addRow("%s, Finalizar venta", how) << QString::fromLatin1(how) << "F11" << "finalizarVenta" << false << "checkouts" << "1" << "-";
            QTest::addRow("%s, Cancelar venta", how) << QString::fromLatin1(how) << "F11" << "cancelarVenta" << false << "cartLines" << "0" << "-";
            QTest::addRow("%s, Asistente F6", how) << QString::fromLatin1(how) << "F10" << "asistenteButton" << true << "assistant" << "1" << "-";
            QTest::addRow("%s, Agregar nota a la venta", how) << QString::fromLatin1(how) << "F11" << "notaLink" << false << "nota" << "shown" << "notaField";
        }
    }
    void tillButtons()
    {
        QFETCH(QString, how);
        QFETCH(QString, key);
        QFETCH(QString, target);
        QFETCH(bool, back);
        QFETCH(QString, probe);
        QFETCH(QString, expected);
        QFETCH(QString, focusAfter);
        Fixture f(three());
        f.startSale(key);
        QPushButton* button = f.button(target);
        QVERIFY(button);
        // The click is made with buyerRif focused. The probe must change, and buyerRif keeps the
        // focus unless the button moves it, as the Fiado, Efectivo, bank line and note rows do.
        if (how == u"click") {
            f.focus(f.find("buyerRif"));
            f.click(button);
            QCOMPARE(f.probe(probe), expected);
            QCOMPARE(f.focusName(), focusAfter == u"-" ? QStringLiteral("buyerRif") : focusAfter);
            return;
        }
        f.focus(f.find("efectivoField"));
        QTest::qWait(SalesPaymentPanel::kTileLookMs + 100);  // the tiles' look has settled
        // The button is grabbed before it has the focus; once Tab reaches it, the picture must
        // differ, so the focus is visible.
        const QImage plain = button->grab().toImage();
        QVERIFY2(f.tabTo(target, back), qPrintable(f.focusName()));
        QVERIFY2(button->grab().toImage() != plain, "the focused button looks as before");
        QTest::keyClick(f.window.windowHandle(), Qt::Key_Space);
        QTest::qWait(20);
        QCOMPARE(f.probe(probe), expected);
        // After Space the focus stays on the button, unless the row names the field the button
        // moves it to.
        QCOMPARE(f.focusName(), focusAfter == u"-" ? target : focusAfter);
    }

    // The cart follows the line just added: the 25th of 25, then an earlier one again.
    void cartShowsTheLineJustAdded_data()
    {
        QTest::addColumn<QList<int>>("adds");  // products added, in order
        QTest::addColumn<int>("line");         // the line that must be in view
        QList<int> twentyFive;
        for (int i = 0; i < 25; ++i)
            twentyFive << i;
        QTest::newRow("25 lines") << twentyFive << 24;
        QTest::newRow("the first again") << (QList<int>(twentyFive) << 0) << 0;
        QTest::newRow("the twelfth again") << (QList<int>(twentyFive) << 11) << 11;
    }
    void cartShowsTheLineJustAdded()
    {
        QFETCH(QList<int>, adds);
        QFETCH(int, line);
        std::vector<Producto> list;
        for (int i = 0; i < 25; ++i)
            list.push_back(product(QStringLiteral("Producto %1").arg(i + 1), QString::number(7591000 + i), 1.0 + i));
        Fixture f(list);
        for (int i : adds) {
            QVERIFY(f.model().addProductoToCart(f.model().allProducts()[size_t(i)]));
            // A short pause between adds lets the list react to each one.
            QTest::qWait(5);
        }
        auto* lines = f.find<CartList>("cartLines");
        // Taken once, for the failure message only; the check itself re-reads the rectangle until
        // the line is in view.
        const QRect row = lines->visualRect(lines->model()->index(line, 0));
        QTRY_VERIFY2(lines->viewport()->rect().contains(lines->visualRect(lines->model()->index(line, 0))),
                     qPrintable(QStringLiteral("line %1 at %2..%3, view 0..%4")
                                    .arg(line)
                                    .arg(row.top())
                                    .arg(row.bottom())
                                    .arg(lines->viewport()->height())));
    }

    // Three names that differ at their end look different in the cart of a 1366 window beside the
    // sidebar, and the whole name shows on hover, as plain text.
    void cartNamesTellLinesApart()
    {
        const QStringList names{"Cigarros Belmont Extra Suave Caja 20 Rojo", "Cigarros Belmont Extra Suave Caja 20 Azul",
                                "<b>Cigarros</b> Belmont Extra Suave Caja 20 Verde"};
        std::vector<Producto> list;
        for (int i = 0; i < names.size(); ++i)
            list.push_back(product(names[i], QString::number(7592000 + i), 3.5));
        // Window width 1116, matching the page width the quick-cash test gives for a 1366 window
        // less the sidebar.
        Fixture f(list, 1116);
        for (const Producto& p : f.model().allProducts())
            f.model().addProductoToCart(p);
        auto* lines = f.find<CartList>("cartLines");
        QTRY_VERIFY(lines->isVisible());
        QTest::qWait(20);
        const QImage shown = lines->viewport()->grab().toImage();
        QList<QImage> nameParts;
        for (int row = 0; row < names.size(); ++row) {
            const QRect r = lines->visualRect(lines->model()->index(row, 0));
            const QRect minus = lines->buttonRect(row, CartLineDelegate::Button::Minus);
            // The crop starts 50 px into the line and ends at the minus button, where the names
            // are painted; the three crops must differ pairwise.
            nameParts << shown.copy(QRect(r.left() + 50, r.top(), minus.left() - r.left() - 50, r.height()));
        }
        QVERIFY2(nameParts[0] != nameParts[1] && nameParts[1] != nameParts[2] && nameParts[0] != nameParts[2],
                 "two lines look alike");
        for (int row = 0; row < names.size(); ++row) {
            const QRect r = lines->visualRect(lines->model()->index(row, 0));
            const QPoint at = r.topLeft() + QPoint(80, r.height() / 3);
            QHelpEvent help(QEvent::ToolTip, at, lines->viewport()->mapToGlobal(at));
            QApplication::sendEvent(lines->viewport(), &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QTextDocument doc;
            // The tooltip text is parsed as HTML, and its plain text must equal the name, so the
            // third name's <b> has to come through as literal text.
            doc.setHtml(QToolTip::text());
            QCOMPARE(doc.toPlainText(), names[row]);
            QToolTip::hideText();
        }
    }

    // The quantity dialog: 12 replaces the quantity; 0 or a word change nothing.
    void quantityDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cantidad");
        QTest::newRow("12") << "12" << 12;
        // 0, negative numbers and words are refused, keeping the quantity of 2 from the two adds.
        QTest::newRow("0") << "0" << 2;
        QTest::newRow("-3") << "-3" << 2;
        QTest::newRow("word") << "doce" << 2;
    }
    void quantityDialog()
    {
        QFETCH(QString, typed);
        QFETCH(int, cantidad);
        Fixture f(three());
        f.model().addProductoToCart(f.model().allProducts()[0]);
        f.model().addProductoToCart(f.model().allProducts()[0]);
        f.clickCartButton(0, CartLineDelegate::Button::Quantity);
        QTRY_VERIFY(f.screen->findChild<QDialog*>("cantidadDialog"));
        // A QPointer turns null when the dialog is deleted, which the wait below relies on.
        QPointer<QDialog> dialog = f.screen->findChild<QDialog*>("cantidadDialog");
        QTRY_VERIFY(dialog->isVisible());
        auto* field = dialog->findChild<QLineEdit*>("cantidadField");
        // Two adds of the same product make one line of quantity 2, shown selected so the typing
        // replaces it.
        QCOMPARE(field->selectedText(), QStringLiteral("2"));
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!dialog);  // gone once the page has read it
        QCOMPARE(f.model().cart()[0].cantidad, cantidad);
    }

    void sessionInfo()
    {
        Fixture f(three());
        // The user chip opens the session dialog. Its label texts are gathered and each expected
        // text checked, then "Entendido" must close it.
        f.click(f.find("userChip"));
        QTRY_VERIFY(f.screen->findChild<QDialog*>("sesionDialog"));
        auto* dialog = f.screen->findChild<QDialog*>("sesionDialog");
        QTRY_VERIFY(dialog->isVisible());
        QStringList texts;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->font().family() != QFont().family() || !l->text().isEmpty())
                texts << l->text();
        for (const char* expected : {"Información de Sesión", "AD", "Administrador", "Rol: Administrador de Bodega", "Sucursal",
                                     "Bodega Principal", "Caja Activa", "Caja 01", "Conectividad", "En Línea / Sincronizado"})
            QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
        f.click(dialog->findChild<QPushButton*>("sesionEntendido"));
        QTRY_VERIFY(!f.screen->findChild<QDialog*>("sesionDialog"));
    }
};

// Sets up the test program's entry point for SalesScreenTest; the .moc include below it supplies
// the meta-object code the Q_OBJECT class and its slots need.
POS_UI_TEST_MAIN(SalesScreenTest)
#include "sales_screen_test.moc"
