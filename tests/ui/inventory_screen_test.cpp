// The inventory page against a real store, driven through its window: figures, paging, the quick
// adjustment, delete, scans, the tabs, the tools and the standalone frame.
#include "core/install_settings.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/timestamp.h"
#include "screens/inventory/inventory_panels.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/inventory_services.h"
#include "screens/inventory/inventory_table.h"
#include "screens/inventory/product_dialog.h"
#include "services/connectivity.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "support/await_task.h"
#include "support/records.h"
#include "support/stub_http_server.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "widgets/info_widgets.h"
#include "widgets/route.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QApplication>
#include <QtTest>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Every test and the fixture reach the store through this one shared instance; the fixture's
// destructor resets it, so no rows carry over from one test to the next.
DatabaseService& db() { return DatabaseService::instance(); }

// The real store and sync client; the rate stays out, the standalone route is counted.
class StoreInventoryServices : public InventoryServices {
public:
    // The rate behind every bolívar figure in these tests: at 40, a $2.00 price shows as "Bs.
    // 80.00". figuresAndRows moves it to 50 through setValue.
    ValueNotifier<double> rate{40.0};
    // When set, saveProducto throws before the store is touched, so the stored stock stays as it
    // was.
    bool failSave = false;
    // Counted before the throw, so a failed save counts too; quickAdjustment compares it before
    // and after a tap to tell whether a save happened at all.
    int saves = 0;
    // Counts the page's requests for the standalone sales route; standaloneFrame checks that it
    // rises only on "Punto de Venta".
    int salesRoutes = 0;
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    // Asks for nothing, so the rate changes only when a test sets it.
    void requestTasa() override {}
    void saveProducto(Producto& p) override
    {
        ++saves;
        if (failSave)
            throw std::runtime_error("disco lleno");
        InventoryServices::saveProducto(p);
    }
    void openStandaloneSales(InventoryScreen&) override { ++salesRoutes; }
    // As the program's own services: the store's version of the catalogue, when asked for.
    bool versioned = false;
    int reads = 0;
    // Without versioned the page gets no stamp. The "read every time" row of
    // pageShownSelectsTheFirstAgain and pageShownReloads run that way, while
    // pageShownReadsOnlyAChangedCatalogue shows that with a stamp an unchanged store is not read
    // again.
    std::optional<ReadStamp> productosStamp() override
    {
        return versioned ? std::optional<ReadStamp>(db().productosStamp()) : std::nullopt;
    }
    // Each catalogue read made through these services, the held first read included, passes here
    // and is counted; this count is how the tests see whether showing the page read the store.
    std::vector<Producto> getAllProductos() override
    {
        ++reads;
        return InventoryServices::getAllProductos();
    }
    // The first read can be held: it reads at once and hands its rows back when the gate opens.
    bool holdBackground = false;
    ValueNotifier<int> gate{0};
    bool backgroundDone = false;
    // The read happens before the wait, so reads is already 1 while the rows are held. A test
    // waits on that count, then releases the rows by changing gate.
    QCoro::Task<std::vector<Producto>> loadAllProductosInBackground() override
    {
        std::vector<Producto> rows = getAllProductos();
        // holdBackground is checked once, after the read. Clearing it later does not release a
        // read already waiting; only a change of gate does.
        if (holdBackground)
            co_await qCoro(static_cast<ValueNotifierBase*>(&gate), &ValueNotifierBase::changed);
        // Set only once the held rows are about to be returned, so pageReadWinsOverTheFirstRead
        // can wait for the late delivery before checking that it was dropped.
        backgroundDone = true;
        co_return rows;
    }
};

// One per test: a fresh store named "tienda", the counting services and a window hosting the page.
// The page is built only when a test calls open, so products stored before that are in its first
// read.
struct Fixture {
    TestEnv env;
    StoreInventoryServices services;
    // The page notifier the page watches. The tests use 2 while this page is shown and 0 or 1
    // while another page is; setting it back to 2 reloads the page.
    ValueNotifier<int> active{2};
    QWidget window;
    // Made by open and deleted by the destructor before the services and store it uses are reset.
    InventoryScreen* page = nullptr;

    // Opens the store and waits for it before any test stores rows.
    Fixture() { awaitTask(db().init(QStringLiteral("tienda"))); }
    ~Fixture()
    {
        // The page goes first, while the store it reads still exists; the resets that follow leave
        // the next fixture an empty store and a fresh sync client.
        delete page;
        DatabaseService::resetForTest();
        CloudflareSyncService::resetForTest();
    }
    // The id is "id-" followed by the code, so store("A10", ...) gives "id-A10" with barcode
    // "A10"; price and cost default to $2 and $1.
    static Producto store(const QString& code, const QString& name, qint64 stock, double price = 2.0, double cost = 1.0)
    {
        Producto p = makeProducto(QStringLiteral("id-") + code, code, name, price, cost, stock);
        db().saveProducto(p);
        return p;
    }
    static void storeMany(int n)
    {
        // Codes run 7590001, 7590002 and on, and names are padded to at least three digits:
        // "Producto 001", but "Producto 5003" for the 5003rd. Each product holds 20 units.
        for (int i = 1; i <= n; ++i)
            store(QStringLiteral("%1").arg(7590000 + i), QStringLiteral("Producto %1").arg(i, 3, 10, QLatin1Char('0')), 20);
    }
    // standalone builds the page with its own sidebar; withNotifier false hands it no page
    // notifier.
    void open(bool standalone = false, bool withNotifier = true)
    {
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        // Created inside the window, so the layout sizes it and the window's key events can reach
        // it.
        page = new InventoryScreen(standalone, {}, withNotifier ? &active : nullptr, services, &window);
        window.layout()->addWidget(page);
        window.resize(1366, 768);
        window.show();
        // Waiting until the window is exposed and then active lets the wedge's key clicks, sent to
        // the window handle, land. A QVERIFY failing here returns only from this helper and
        // records the failure.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QStringList toasts()
    {
        QStringList out;
        SnackBar& snack = SnackBar::of(&window);
        // Drains the snack bar: each current message is read and dismissed until none is left. A
        // second call right after returns an empty list, and tests compare the whole list to catch
        // an extra message.
        while (!snack.currentText().isEmpty()) {
            out << snack.currentText();
            snack.dismiss();
        }
        return out;
    }
    QStringList shownNames()
    {
        QStringList out;
        ProductPageModel* m = page->tableModel();
        // Only the rows of the page now shown (eight at most in the paging tests), not the whole
        // held catalogue.
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, ProductPageModel::Name).data().toString();
        return out;
    }
    void click(QWidget* w)
    {
        // A missing, hidden or disabled target fails the test here instead of the click being lost
        // without notice.
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(w->isEnabled());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // A tap on a table row's cell (the actions column: its edit or delete glyph).
    void tapRow(int row, int column = ProductPageModel::Name, bool deleteGlyph = false)
    {
        ProductTableView* t = page->table();
        const QRect cell = t->visualRect(page->tableModel()->index(row, column));
        QPoint at = cell.center();
        // The actions cell holds two glyphs; the delegate's own rectangles aim the click at the
        // edit glyph or, with deleteGlyph, at the delete one.
        if (column == ProductPageModel::Actions)
            at = (deleteGlyph ? ProductRowDelegate::deleteRect(cell) : ProductRowDelegate::editRect(cell)).center();
        // Sent to the viewport, where the view receives its mouse events.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    }
    void tapPage(int number)
    {
        PageStrip* strip = page->pager()->strip();
        // The strip draws its page buttons itself, so the click goes to the rectangle it reports
        // for that page number.
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->buttonRect(number).center());
    }
    // Looked up by object name among the page's children; null while no such dialog exists.
    QDialog* dialog(const char* name) { return page->findChild<QDialog*>(QString::fromLatin1(name)); }
    // Answers the open confirmation.
    void answer(const char* dialogName, bool yes)
    {
        // The confirmation may open only after the event loop turns, so it is waited for before
        // its confirmYes or confirmNo button is clicked.
        QTRY_VERIFY(dialog(dialogName));
        QDialog* d = dialog(dialogName);
        click(d->findChild<QPushButton*>(yes ? "confirmYes" : "confirmNo"));
    }
    ProductDialogWidget* productDialog() { return page->findChild<ProductDialogWidget*>(); }
    // A wedge scanner: the code fast, then Enter, sent to the window.
    void wedge(const QString& code)
    {
        // Each character goes to the window as a key click, converted with toLatin1, which suits
        // the digit-only codes used here; Return then ends the code.
        for (QChar c : code)
            QTest::keyClick(window.windowHandle(), c.toLatin1());
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    }
    // The toolbar's search filters the table. The header's search is a second field whose text is
    // copied into it, as headerSearchAndTabs shows.
    QString catalogueText() const { return page->toolbar()->search()->text(); }
    QString headerText() const { return page->header()->search()->text(); }
};

}  // namespace

// Each test gets a fresh Fixture from init and loses it in cleanup.
class InventoryScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup()
    {
        f.reset();
        // Waits until no product dialog is open anywhere, so none carries over into the next test.
        QTRY_VERIFY(!ProductDialogWidget::isOpen());
    }

    void emptyStore()
    {
        f->open();
        InventoryKpiRow* k = f->page->kpiRow();
        QCOMPARE(k->valuation()->value(), QStringLiteral("$0 / $0"));
        QCOMPARE(k->valuation()->detail(), QStringLiteral("Ganancia est.: $0 (Bs. 0)"));
        QCOMPARE(k->alert()->value(), QStringLiteral("0"));
        QCOMPARE(k->agotados()->value(), QStringLiteral("0"));
        QCOMPARE(k->units()->value(), QStringLiteral("0 uds"));
        QVERIFY(f->page->table()->emptyLabel()->isVisible());
        QCOMPARE(f->page->table()->emptyLabel()->text(), QStringLiteral("No se encontraron productos."));
        // The first shown position is one past the offset even with no rows, hence "1 a 0".
        QCOMPARE(f->page->footerText(), QStringLiteral("Mostrando 1 a 0 de 0 productos"));
        QCOMPARE(f->page->pager()->strip()->pageCount(), 0);
        QVERIFY(!f->page->pager()->previousButton()->isEnabled());
        QVERIFY(!f->page->pager()->nextButton()->isEnabled());
        QVERIFY(f->page->detailPanel()->showsPlaceholder());
        // With no products the category filter holds only "Todas".
        QCOMPARE(f->page->toolbar()->category()->count(), 1);
        QCOMPARE(f->page->toolbar()->category()->itemText(0), QStringLiteral("Todas"));
    }

    void figuresAndRows()
    {
        Fixture::store("A10", "Diez", 10, 2.0, 1.0);
        Fixture::store("A11", "Once", 11, 3.0, 2.0);
        Fixture::store("A0", "Cero", 0, 0.0, 1.0);
        Fixture::store("AN", "<b>Negativo</b>", -3, 1.0, 0.5);
        f->open();
        InventoryKpiRow* k = f->page->kpiRow();
        // Both totals count negative stock. Cost: 10×1 + 11×2 + 0×1 + (−3)×0.5 = 30.5, shown
        // "$31". Sale: 10×2 + 11×3 + 0 − 3×1 = 50.
        QCOMPARE(k->valuation()->value(), QStringLiteral("$31 / $50"));
        // Profit 50 − 30.5 = 19.5, shown "$20", and 19.5 × 40 = 780 bolívares.
        QCOMPARE(k->valuation()->detail(), QStringLiteral("Ganancia est.: $20 (Bs. 780)"));
        QCOMPARE(k->alert()->value(), QStringLiteral("1"));
        QCOMPARE(k->agotados()->value(), QStringLiteral("1"));
        // Units also sum the negative stock: 10 + 11 + 0 − 3 = 18.
        QCOMPARE(k->units()->value(), QStringLiteral("18 uds"));
        // "Todas" plus one category; row 1 reads "Sin categoría".
        QCOMPARE(f->page->toolbar()->category()->count(), 2);
        ProductPageModel* m = f->page->tableModel();
        QCOMPARE(m->rowCount(), 4);
        const auto cell = [m](int row, int column, int role = Qt::DisplayRole) { return m->index(row, column).data(role); };
        // Rows keep the stored order here: row 0 is "Diez" and row 3 is "<b>Negativo</b>". The
        // image cell shows "DI", taken from "Diez".
        QCOMPARE(cell(0, ProductPageModel::Image).toString(), QStringLiteral("DI"));
        QCOMPARE(cell(0, ProductPageModel::Price).toString(), QStringLiteral("$2.00"));
        // 2 × 40 = 80.
        QCOMPARE(cell(0, ProductPageModel::Price, ProductPageModel::kSecondLineRole).toString(), QStringLiteral("Bs. 80.00"));
        // (2 − 1) / 2 = 50%. Row 2's price of zero shows "0%".
        QCOMPARE(cell(0, ProductPageModel::Margin).toString(), QStringLiteral("50%"));
        QCOMPARE(cell(2, ProductPageModel::Margin).toString(), QStringLiteral("0%"));
        QCOMPARE(cell(3, ProductPageModel::Stock).toString(), QStringLiteral("-3 uds"));
        QCOMPARE(cell(3, ProductPageModel::Status).toString(), QStringLiteral("Stock bajo"));
        QCOMPARE(cell(1, ProductPageModel::Category).toString(), QStringLiteral("Sin categoría"));
        // The first product is selected; a tap selects another, shown as text in the panel.
        QCOMPARE(f->page->selectedProduct()->id, QStringLiteral("id-A10"));
        f->tapRow(3);
        QCOMPARE(f->page->selectedProduct()->id, QStringLiteral("id-AN"));
        // The markup in the name is kept as text and shown literally by a plain-text label, not
        // rendered bold.
        QCOMPARE(f->page->detailPanel()->nameText(), QStringLiteral("<b>Negativo</b>"));
        auto* name = f->page->detailPanel()->findChild<QLabel*>("detailName");
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(f->page->detailPanel()->value("price"), QStringLiteral("$1.00 (Bs. 40.00)"));
        QVERIFY(cell(3, 0, ProductPageModel::kSelectedRole).toBool());
        QVERIFY(!cell(0, 0, ProductPageModel::kSelectedRole).toBool());
        // A new rate reaches every bolívar figure.
        f->services.rate.setValue(50.0);
        QCOMPARE(f->page->detailPanel()->value("price"), QStringLiteral("$1.00 (Bs. 50.00)"));
        // 1 × 50 = 50 in the panel and 2 × 50 = 100 in the table; the profit becomes 19.5 × 50 =
        // 975.
        QCOMPARE(cell(0, ProductPageModel::Price, ProductPageModel::kSecondLineRole).toString(), QStringLiteral("Bs. 100.00"));
        QCOMPARE(k->valuation()->detail(), QStringLiteral("Ganancia est.: $20 (Bs. 975)"));
        // The panel's close button clears the selection.
        f->click(f->page->detailPanel()->findChild<QToolButton*>("detailClose"));
        QVERIFY(f->page->detailPanel()->showsPlaceholder());
        QVERIFY(!f->page->selectedProduct());
    }

    void paging_data()
    {
        QTest::addColumn<int>("products");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("lastFooter");
        // Eight rows per page. With 9 products there are 2 pages and the ninth sits alone on the
        // last; with 20 there are 3 pages and 17 to 20 are on the last.
        QTest::newRow("8 products") << 8 << 1 << "Mostrando 1 a 8 de 8 productos";
        QTest::newRow("9 products") << 9 << 2 << "Mostrando 9 a 9 de 9 productos";
        QTest::newRow("20 products") << 20 << 3 << "Mostrando 17 a 20 de 20 productos";
    }
    void paging()
    {
        QFETCH(int, products);
        QFETCH(int, pages);
        QFETCH(QString, lastFooter);
        Fixture::storeMany(products);
        f->open();
        QCOMPARE(f->page->pager()->strip()->pageCount(), pages);
        // The first page holds eight rows, or fewer when there are fewer products.
        QCOMPARE(f->shownNames().size(), std::min(products, 8));
        QVERIFY(!f->page->pager()->previousButton()->isEnabled());
        QCOMPARE(f->page->pager()->nextButton()->isEnabled(), pages > 1);
        f->tapPage(pages);
        QCOMPARE(f->page->currentPage(), pages);
        QCOMPARE(f->page->footerText(), lastFooter);
        // What is left after the full pages, e.g. 20 − 2 × 8 = 4.
        QCOMPARE(f->shownNames().size(), products - (pages - 1) * 8);
        QVERIFY(!f->page->pager()->nextButton()->isEnabled());
        QCOMPARE(f->page->pager()->previousButton()->isEnabled(), pages > 1);
        if (pages > 1) {
            f->click(f->page->pager()->previousButton());
            QCOMPARE(f->page->currentPage(), pages - 1);
        }
    }

    void quickAdjustment_data()
    {
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<int>("delta");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("status");
        // Each row gives the stock before, the button's delta, the stock stored after, the one
        // toast and the panel's badge. A result below zero is refused and nothing changes; −5 on 5
        // lands exactly on 0, "Agotado"; +10 on −3 gives 7.
        QTest::newRow("-10 on 7 refused") << qint64(7) << -10 << qint64(7) << "El stock no puede ser menor a 0." << "Stock bajo";
        QTest::newRow("-5 on 5 sold out") << qint64(5) << -5 << qint64(0) << "Stock de \"Harina\" ajustado a 0." << "Agotado";
        QTest::newRow("+5") << qint64(6) << 5 << qint64(11) << "Stock de \"Harina\" ajustado a 11." << "Disponible";
        QTest::newRow("+10 on -3") << qint64(-3) << 10 << qint64(7) << "Stock de \"Harina\" ajustado a 7." << "Stock bajo";
        QTest::newRow("restock") << qint64(0) << 50 << qint64(50) << "Stock de \"Harina\" ajustado a 50." << "Disponible";
    }
    void quickAdjustment()
    {
        QFETCH(qint64, stock);
        QFETCH(int, delta);
        QFETCH(qint64, stored);
        QFETCH(QString, toast);
        QFETCH(QString, status);
        Producto p = Fixture::store("7591", "Harina", stock);
        // Synced, so that a saved adjustment shows as pending again.
        p.sincronizado = true;
        db().saveProducto(p);
        f->open();
        const int savesBefore = f->services.saves;
        f->click(f->page->detailPanel()->adjustButton(delta));
        const std::optional<Producto> after = db().getProductoByCodigoBarras("7591");
        QCOMPARE(after->stockLocal, stored);
        // Exactly one save for a change, none for a refusal.
        QCOMPARE(f->services.saves - savesBefore, stored == stock ? 0 : 1);
        if (stored != stock)
            QVERIFY(!after->sincronizado);
        QCOMPARE(f->toasts(), QStringList{toast});
        QCOMPARE(f->page->detailPanel()->badge()->text(), status);
        QCOMPARE(f->page->detailPanel()->value("stock"), QString::number(stored) + QStringLiteral(" unidades"));
    }

    void adjustmentOverflowIsRefused()
    {
        // Two below the largest qint64, so +5 would pass it. The page refuses with a toast naming
        // the limit and saves nothing.
        Fixture::store("7591", "Harina", std::numeric_limits<qint64>::max() - 2);
        f->open();
        f->click(f->page->detailPanel()->adjustButton(5));
        QCOMPARE(db().getProductoByCodigoBarras("7591")->stockLocal, std::numeric_limits<qint64>::max() - 2);
        QCOMPARE(f->toasts(), QStringList{"El stock no puede ser mayor a 9223372036854775807."});
        QCOMPARE(f->services.saves, 0);
    }

    void failedAdjustmentKeepsTheHeldStock()
    {
        Fixture::store("7591", "Harina", 7);
        f->open();
        f->services.failSave = true;
        // Capturing starts before the click, so the save error gets recorded.
        LogCapture log;
        f->click(f->page->detailPanel()->adjustButton(5));
        QVERIFY(log.contains("Error ajustando stock: disco lleno"));
        // The failure is only logged: there is no toast, and both the page's held copy and the
        // store keep 7.
        QCOMPARE(f->toasts(), QStringList{});
        QCOMPARE(f->page->allProducts().front().stockLocal, qint64(7));
        QCOMPARE(db().getProductoByCodigoBarras("7591")->stockLocal, qint64(7));
    }

    void adjustmentOnPage3GoesBackToPage1()
    {
        Fixture::storeMany(20);
        f->open();
        f->click(f->page->pager()->nextButton());
        f->click(f->page->pager()->nextButton());
        QCOMPARE(f->page->currentPage(), 3);
        // Page 3 holds products 17 to 20, so its row 1 is "Producto 018".
        f->tapRow(1);
        QCOMPARE(f->page->selectedProduct()->nombre, QStringLiteral("Producto 018"));
        f->click(f->page->detailPanel()->adjustButton(10));
        // After the adjustment the page returns to page 1 yet keeps the adjusted product selected,
        // now at 20 + 10 = 30 units, though it is not on that page.
        QCOMPARE(f->page->currentPage(), 1);
        QCOMPARE(f->page->footerText(), QStringLiteral("Mostrando 1 a 8 de 20 productos"));
        QCOMPARE(f->page->selectedProduct()->nombre, QStringLiteral("Producto 018"));
        QCOMPARE(f->page->selectedProduct()->stockLocal, qint64(30));
    }

    void deletion_data()
    {
        QTest::addColumn<int>("products");
        QTest::addColumn<int>("row");         // the row whose delete glyph is tapped
        QTest::addColumn<bool>("fromPanel");  // the panel's "Eliminar" on the selected product instead
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("selectedAfter");  // empty: none
        // Deleting the selected first product selects the next one, "Producto 002"; deleting row 2
        // leaves "Producto 001" selected; deleting the only product leaves none; cancelling keeps
        // the first.
        QTest::newRow("the selected, from the panel") << 3 << 0 << true << true << "Producto 002";
        QTest::newRow("another row keeps the selection") << 3 << 2 << false << true << "Producto 001";
        QTest::newRow("the only product") << 1 << 0 << false << true << "";
        QTest::newRow("cancel") << 3 << 0 << true << false << "Producto 001";
    }
    void deletion()
    {
        QFETCH(int, products);
        QFETCH(int, row);
        QFETCH(bool, fromPanel);
        QFETCH(bool, yes);
        QFETCH(QString, selectedAfter);
        Fixture::storeMany(products);
        f->open();
        // Taken before the delete so the dialog text and the toast can be checked; value() yields
        // an empty name for a row out of range.
        const QString name = f->shownNames().value(row);
        // Attached before the tap so the finish signal is not missed; it comes on a cancel too.
        QSignalSpy done(f->page, &InventoryScreen::deleteFinished);
        if (fromPanel)
            f->click(f->page->detailPanel()->findChild<QPushButton*>("detailDelete"));
        else
            f->tapRow(row, ProductPageModel::Actions, true);
        QTRY_VERIFY(f->dialog("eliminarProductoDialog"));
        QCOMPARE(f->dialog("eliminarProductoDialog")->findChild<QLabel*>("confirmMessage")->text(),
                 QStringLiteral("¿Está seguro de que desea eliminar \"") + name + QStringLiteral("\"? Esta acción no se puede deshacer."));
        f->answer("eliminarProductoDialog", yes);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(int(db().getAllProductos().size()), yes ? products - 1 : products);
        // A confirmed delete leaves one unsynced deletion record in the store.
        QCOMPARE(int(db().getUnsyncedProductoEliminados().size()), yes ? 1 : 0);
        QCOMPARE(f->toasts(), yes ? QStringList{QStringLiteral("Producto \"") + name + QStringLiteral("\" eliminado.")} : QStringList{});
        if (selectedAfter.isEmpty()) {
            QVERIFY(!f->page->selectedProduct());
            QVERIFY(f->page->detailPanel()->showsPlaceholder());
        } else {
            QCOMPARE(f->page->selectedProduct()->nombre, selectedAfter);
        }
    }

    // Neither a person's Enter nor a scan answers "Eliminar" or "Borrar todo": Enter answers
    // "Cancelar", a scan leaves the question open.
    void destructiveQuestionsIgnoreEnter_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("keys");
        QTest::newRow("delete, Enter") << "eliminarProductoDialog" << "enter";
        QTest::newRow("delete, a scan") << "eliminarProductoDialog" << "scan";
        QTest::newRow("wipe, Enter") << "limpiarBaseDatosDialog" << "enter";
        QTest::newRow("wipe, a scan") << "limpiarBaseDatosDialog" << "scan";
    }
    void destructiveQuestionsIgnoreEnter()
    {
        QFETCH(QString, question);
        QFETCH(QString, keys);
        Fixture::storeMany(2);
        f->open();
        // The question's object name picks which action opens it.
        const QByteArray name = question.toLatin1();
        if (name == "eliminarProductoDialog") {
            f->click(f->page->detailPanel()->findChild<QPushButton*>("detailDelete"));
        } else {
            // The wipe button lives on the second tab, the tools.
            f->page->header()->tabs()->setCurrentIndex(1);
            f->click(f->page->toolsTab()->wipeButton());
        }
        QTRY_VERIFY(f->dialog(name.constData()));
        // Guarded, since answering may destroy the dialog.
        QPointer<QDialog> asked = f->dialog(name.constData());
        QVERIFY(QTest::qWaitForWindowActive(asked));
        QVERIFY(Typing::answerQuestion(asked, keys));
        // Gone or hidden, whichever the answer leads to.
        QTRY_VERIFY(!asked || !asked->isVisible());
        // Nothing signals that no action ran, so a short wait lets any late delete or wipe happen
        // before the store is checked.
        QTest::qWait(50);
        QCOMPARE(db().getAllProductos().size(), size_t(2));
        QVERIFY(db().getUnsyncedProductoEliminados().empty());
        QCOMPARE(f->toasts(), QStringList{});
    }

    void editFromTheRow()
    {
        Fixture::store("7591", "Harina", 7);
        f->open();
        // The actions column without deleteGlyph hits the edit glyph, so the dialog opens in edit
        // mode.
        f->tapRow(0, ProductPageModel::Actions);
        QTRY_VERIFY(f->productDialog());
        ProductDialogWidget* d = f->productDialog();
        QVERIFY(d->isEditing());
        d->findChild<QLineEdit*>("nameField")->setText(QStringLiteral("Harina PAN"));
        // The dialog's save is awaited directly rather than clicked.
        awaitTask(d->save());
        QTRY_VERIFY(!ProductDialogWidget::isOpen());
        QCOMPARE(f->page->allProducts().front().nombre, QStringLiteral("Harina PAN"));
        QCOMPARE(f->page->detailPanel()->nameText(), QStringLiteral("Harina PAN"));
    }

    void scanOfARegisteredCode()
    {
        Fixture::storeMany(3);
        f->open();
        // The page gets focus so that a scan typed into the window reaches its listener.
        f->page->setFocus();
        f->wedge(QStringLiteral("7590003"));
        // The scanned code lands in both search fields, the table filters down to the one product,
        // and that product is selected and announced.
        QTRY_COMPARE(f->catalogueText(), QStringLiteral("7590003"));
        QCOMPARE(f->headerText(), QStringLiteral("7590003"));
        QCOMPARE(f->shownNames(), QStringList{"Producto 003"});
        QCOMPARE(f->page->selectedProduct()->nombre, QStringLiteral("Producto 003"));
        QCOMPARE(f->page->detailPanel()->nameText(), QStringLiteral("Producto 003"));
        QCOMPARE(f->toasts(), QStringList{"Producto encontrado: Producto 003"});
        QVERIFY(!f->productDialog());
    }

    // A scan selects a product stored after the page read its list: the panel's actions act on it.
    void actionsOnAScannedProductNotListed_data()
    {
        // delta 0 runs the delete instead; stored −1 then means the product is gone from the
        // store.
        QTest::addColumn<int>("delta");  // 0: "Eliminar", answered yes
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("toast");
        QTest::newRow("+5") << 5 << qint64(12) << "Stock de \"Queso\" ajustado a 12.";
        QTest::newRow("-5") << -5 << qint64(2) << "Stock de \"Queso\" ajustado a 2.";
        QTest::newRow("-10 refused") << -10 << qint64(7) << "El stock no puede ser menor a 0.";
        QTest::newRow("Eliminar") << 0 << qint64(-1) << "Producto \"Queso\" eliminado.";
    }
    void actionsOnAScannedProductNotListed()
    {
        QFETCH(int, delta);
        QFETCH(qint64, stored);
        QFETCH(QString, toast);
        Fixture::storeMany(2);
        f->open();
        // Stored after open, so the held list stays at two while the scan still finds the product.
        Fixture::store("7790001", "Queso", 7);
        QCOMPARE(f->page->allProducts().size(), size_t(2));
        f->page->setFocus();
        f->wedge(QStringLiteral("7790001"));
        QTRY_COMPARE(f->page->detailPanel()->nameText(), QStringLiteral("Queso"));
        QCOMPARE(f->toasts(), QStringList{"Producto encontrado: Queso"});
        if (delta != 0) {
            f->click(f->page->detailPanel()->adjustButton(delta));
        } else {
            QSignalSpy done(f->page, &InventoryScreen::deleteFinished);
            f->click(f->page->detailPanel()->findChild<QPushButton*>("detailDelete"));
            f->answer("eliminarProductoDialog", true);
            QTRY_COMPARE(done.count(), 1);
        }
        QCOMPARE(f->toasts(), QStringList{toast});
        const std::optional<Producto> after = db().getProductoByCodigoBarras("7790001");
        if (stored < 0) {
            QVERIFY(!after);
            // With the scanned product deleted, the selection falls back to the first listed
            // product.
            QCOMPARE(f->page->selectedProduct()->nombre, QStringLiteral("Producto 001"));
        } else {
            QCOMPARE(after->stockLocal, stored);
            QCOMPARE(f->page->selectedProduct()->nombre, QStringLiteral("Queso"));
            // The adjustment acts on the store's product although it was never in the held list: 7
            // + 5 = 12, 7 − 5 = 2, and 7 − 10 is refused.
            QCOMPARE(f->page->detailPanel()->value("stock"), QString::number(stored) + QStringLiteral(" unidades"));
        }
    }

    void scanOfAnUnknownCodeOpensTheDialog()
    {
        Fixture::storeMany(3);
        f->open();
        f->page->setFocus();
        f->wedge(QStringLiteral("4001234"));
        QTRY_VERIFY(f->productDialog());
        ProductDialogWidget* d = f->productDialog();
        // Not editing: this is a new product, with the unknown code put in its barcode field and
        // left in the search.
        QVERIFY(!d->isEditing());
        QCOMPARE(d->findChild<QLineEdit*>("barcodeField")->text(), QStringLiteral("4001234"));
        QCOMPARE(f->catalogueText(), QStringLiteral("4001234"));
        QCOMPARE(f->shownNames(), QStringList{});
        QCOMPARE(f->toasts().value(0), QStringLiteral("Código no registrado: 4001234. Abriendo registro..."));
        // While the dialog is open a second scan changes nothing, not even the search fields.
        f->page->handleBarcodeScanned(QStringLiteral("7590001"));
        QCOMPARE(f->catalogueText(), QStringLiteral("4001234"));
        QCOMPARE(f->headerText(), QStringLiteral("4001234"));
        QCOMPARE(f->page->findChildren<ProductDialogWidget*>().size(), qsizetype(1));
        // Registering reloads the page; the code's search now shows the new product.
        d->findChild<QLineEdit*>("nameField")->setText(QStringLiteral("Queso"));
        d->findChild<QLineEdit*>("priceField")->setText(QStringLiteral("3.5"));
        awaitTask(d->save());
        QTRY_VERIFY(!ProductDialogWidget::isOpen());
        // The search still holds the code, so only the newly registered product shows.
        QCOMPARE(f->shownNames(), QStringList{"Queso"});
    }

    // The unknown code's form waits on the name; the person types it, the price, and Enter. A
    // second scan into the form saves nothing and leaves no digit in the focused field.
    void unknownCodeFormIsFilledFromTheKeyboard()
    {
        Fixture::storeMany(1);
        f->open();
        f->page->setFocus();
        Typing::scan(f->window.windowHandle(), QStringLiteral("4001234"));
        QTRY_VERIFY(f->productDialog());
        ProductDialogWidget* d = f->productDialog();
        QVERIFY(QTest::qWaitForWindowActive(d));
        // The form has to put focus on the name field for the typing below to land there.
        QTRY_COMPARE(QApplication::focusWidget(), d->findChild<QLineEdit*>("nameField"));
        QWindow* form = d->windowHandle();
        Typing::type(form, QStringLiteral("Queso"));
        // Two tabs move from the name field to the price field.
        Typing::press(form, Qt::Key_Tab);
        Typing::press(form, Qt::Key_Tab);
        Typing::type(form, QStringLiteral("3.5"));
        // A scan into the open form, then a wait: the form stays open, nothing is stored and the
        // price still reads "3.5".
        Typing::scan(form, QStringLiteral("7590001"));
        QTest::qWait(100);
        QVERIFY(ProductDialogWidget::isOpen());
        QCOMPARE(db().getAllProductos().size(), size_t(1));
        QCOMPARE(d->findChild<QLineEdit*>("priceField")->text(), QStringLiteral("3.5"));
        // Enter now saves the new product under the scanned code.
        Typing::press(form, Qt::Key_Return);
        QTRY_VERIFY(!ProductDialogWidget::isOpen());
        const std::optional<Producto> saved = db().getProductoByCodigoBarras(QStringLiteral("4001234"));
        QVERIFY(saved);
        QCOMPARE(saved->nombre, QStringLiteral("Queso"));
        QCOMPARE(saved->precioDolar, 3.5);
        QCOMPARE(f->shownNames(), QStringList{"Queso"});
    }

    void scanWhileAnotherPageIsShown()
    {
        Fixture::storeMany(2);
        f->open();
        // Another page is shown, so the scan must be ignored.
        f->active.setValue(1);
        f->page->setFocus();
        f->wedge(QStringLiteral("7590002"));
        // Nothing changes to wait for, so a fixed wait gives a wrongly handled scan time to show.
        QTest::qWait(150);
        QCOMPARE(f->catalogueText(), QString());
        // The first product stays selected and the search stays empty.
        QCOMPARE(f->page->selectedProduct()->nombre, QStringLiteral("Producto 001"));
    }

    // The first read hands its rows over while the event loop turns; a big catalogue's names are
    // lower-cased elsewhere and searchable once it lands.
    void firstReadLandsLater_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("small catalogue") << 3;
        QTest::newRow("big catalogue") << 5003;
    }
    void firstReadLandsLater()
    {
        QFETCH(int, count);
        // One transaction for all the rows, which keeps the 5003-product row quick to set up.
        db().store().writeTxn([&] { Fixture::storeMany(count); });
        f->services.holdBackground = true;
        f->open();
        // The read has run, but its rows are held, so the page still has none.
        QTRY_VERIFY(f->services.reads == 1);
        QCOMPARE(f->page->allProducts().size(), size_t(0));
        f->services.gate.setValue(1);
        QTRY_COMPARE(f->page->allProducts().size(), size_t(count));
        // The figures made elsewhere are those of a read on this thread.
        InventoryKpiRow* k = f->page->kpiRow();
        const QStringList figures{k->valuation()->value(), k->valuation()->detail(), k->units()->value()};
        // A read on this thread has to give the same figures as those that came with the held
        // read; a non-zero units figure shows that the figures came from rows.
        QVERIFY(f->page->loadData());
        QCOMPARE((QStringList{k->valuation()->value(), k->valuation()->detail(), k->units()->value()}), figures);
        QVERIFY(figures.last() != QStringLiteral("0 uds"));
        // Lower-cased, so the search finds the name only if the held rows carried searchable
        // names; "producto 5003" matches just one product.
        const QString last = QStringLiteral("Producto %1").arg(count, 3, 10, QLatin1Char('0'));
        f->page->toolbar()->search()->setText(last.toLower());
        QCOMPARE(f->shownNames(), QStringList{last});
    }

    // A first read that lands after a write to the catalogue is read again: the page shows the
    // products as they are, not as they were read.
    void firstReadLandingAfterAWriteIsReadAgain_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("small catalogue") << 3;
        QTest::newRow("big catalogue") << 5003;
    }
    void firstReadLandingAfterAWriteIsReadAgain()
    {
        QFETCH(int, count);
        db().store().writeTxn([&] { Fixture::storeMany(count); });
        f->services.versioned = true;
        f->services.holdBackground = true;
        f->open();
        QTRY_VERIFY(f->services.reads == 1);
        // A write made after the held read, changing the store's version.
        Producto first = db().store().productos().all().front();
        first.stockLocal = 77;
        db().saveProducto(first);
        // Cleared so that a later read going through the background path is not held.
        f->services.holdBackground = false;
        f->services.gate.setValue(1);
        // Two reads: the held one, and one more because the catalogue changed while it was held.
        QTRY_COMPARE(f->services.reads, 2);
        QTRY_COMPARE(f->page->allProducts().size(), size_t(count));
        QTRY_COMPARE(f->page->allProducts().front().stockLocal, qint64(77));
        QCOMPARE(f->page->selectedProduct()->stockLocal, qint64(77));
    }

    // A read of the page while the first read is held wins: the first one's older rows are dropped.
    void pageReadWinsOverTheFirstRead()
    {
        Fixture::storeMany(2);
        f->services.holdBackground = true;
        f->open();
        QTRY_VERIFY(f->services.reads == 1);
        // Stored after the held read, so only the page's own read sees it.
        Fixture::store("7599", "Nuevo", 4);
        QVERIFY(f->page->loadData());
        QCOMPARE(f->page->allProducts().size(), size_t(3));
        f->services.gate.setValue(1);
        QTRY_VERIFY(f->services.backgroundDone);
        // Lets the held read's result reach the page, which must drop its two older rows and keep
        // three.
        QCoreApplication::processEvents();
        QCOMPARE(f->page->allProducts().size(), size_t(3));
        QCOMPARE(f->shownNames().size(), 3);
    }

    void pageShownReloads()
    {
        Fixture::storeMany(2);
        f->open();
        // A search that matches the two "Producto" rows and not the "Nuevo" stored later.
        f->page->toolbar()->search()->setText(QStringLiteral("producto"));
        f->active.setValue(0);
        const int loads = f->page->loadCount();
        Fixture::store("7599", "Nuevo", 4);
        // Shown again, the page reloads once and holds three products, but the kept search still
        // shows two.
        f->active.setValue(2);
        QCOMPARE(f->page->loadCount(), loads + 1);
        QCOMPARE(f->page->allProducts().size(), size_t(3));
        // The search survives a reload.
        QCOMPARE(f->catalogueText(), QStringLiteral("producto"));
        QCOMPARE(f->shownNames().size(), 2);
    }

    // With the store's version known, a page shown again reads the catalogue only after a write.
    void pageShownReadsOnlyAChangedCatalogue_data()
    {
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("held");
        // Each row gives whether a product is written while the page is hidden, the catalogue
        // reads this causes, and the products held afterwards.
        QTest::newRow("nothing written") << false << 0 << 2;
        QTest::newRow("a product written") << true << 1 << 3;
    }
    void pageShownReadsOnlyAChangedCatalogue()
    {
        QFETCH(bool, written);
        QFETCH(int, reads);
        QFETCH(int, held);
        Fixture::storeMany(2);
        f->services.versioned = true;
        f->open();
        QTRY_VERIFY(f->page->loadCount() >= 1);
        // One hide and show before counting, so the start-up load does not blur the counts.
        f->active.setValue(0);
        f->active.setValue(2);
        const int before = f->services.reads;
        const int loads = f->page->loadCount();
        if (written)
            Fixture::store("7599", "Nuevo", 4);
        f->active.setValue(0);
        f->active.setValue(2);
        // A load happens each time the page is shown; a read of the store happens only when
        // something was written.
        QCOMPARE(f->page->loadCount(), loads + 1);
        QCOMPARE(f->services.reads - before, reads);
        QCOMPARE(int(f->page->allProducts().size()), held);
        QCOMPARE(f->shownNames().size(), held);
    }

    // The detail panel closed, another page and back: the first product is selected and shown
    // again, whether the catalogue was read again or not.
    void pageShownSelectsTheFirstAgain_data()
    {
        QTest::addColumn<bool>("versioned");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing written, the read skipped") << true << false;
        QTest::newRow("a product written") << true << true;
        QTest::newRow("read every time") << false << false;
    }
    void pageShownSelectsTheFirstAgain()
    {
        QFETCH(bool, versioned);
        QFETCH(bool, written);
        Fixture::storeMany(3);
        f->services.versioned = versioned;
        f->open();
        QTRY_VERIFY(f->page->loadCount() >= 1);
        QCOMPARE(f->page->detailPanel()->nameText(), QStringLiteral("Producto 001"));
        // Closing the panel clears the selection before the page is hidden.
        f->click(f->page->detailPanel()->findChild<QToolButton*>("detailClose"));
        QVERIFY(f->page->detailPanel()->showsPlaceholder());
        f->active.setValue(0);
        if (written)
            Fixture::store("7599", "Nuevo", 4);
        f->active.setValue(2);
        // Shown again, the page selects the first product and fills its panel, whether the read
        // was skipped or not.
        QVERIFY(f->page->selectedProduct());
        QCOMPARE(f->page->selectedProduct()->id, QStringLiteral("id-7590001"));
        QVERIFY(!f->page->detailPanel()->showsPlaceholder());
        QCOMPARE(f->page->detailPanel()->nameText(), QStringLiteral("Producto 001"));
        QVERIFY(f->page->tableModel()->index(0, 0).data(ProductPageModel::kSelectedRole).toBool());
    }

    void headerSearchAndTabs()
    {
        Fixture::store("ABC1", "Harina", 20);
        // Only the lower-case code "abc2" matches the lower-cased search; "ABC1" does not.
        Fixture::store("abc2", "Arroz", 20);
        f->open();
        QLineEdit* header = f->page->header()->search();
        QTabBar* tabs = f->page->header()->tabs();
        QCOMPARE(tabs->tabText(0), QStringLiteral("Inventario y Catálogo"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Herramientas"));
        QTest::keyClicks(header, QStringLiteral(" ABC "));
        // Copied trimmed and lower-cased: the stored capitals no longer match.
        QCOMPARE(f->catalogueText(), QStringLiteral("abc"));
        QCOMPARE(f->shownNames(), QStringList{"Arroz"});
        tabs->setCurrentIndex(1);
        // Switching to the tools tab empties the header field but leaves the catalogue search.
        QCOMPARE(f->headerText(), QString());
        QCOMPARE(f->catalogueText(), QStringLiteral("abc"));
        // Typing in the header while on the tools tab does not reach the catalogue search.
        QTest::keyClicks(header, QStringLiteral("zz"));
        QCOMPARE(f->catalogueText(), QStringLiteral("abc"));
        // Back on the catalogue tab both fields are emptied and every product shows again.
        tabs->setCurrentIndex(0);
        QCOMPARE(f->headerText(), QString());
        QCOMPARE(f->catalogueText(), QString());
        QCOMPARE(f->shownNames().size(), 2);
        // Typed into the catalogue field, the header empty: the round trip still empties it.
        QTest::keyClicks(f->page->toolbar()->search(), QStringLiteral("arroz"));
        QCOMPARE(f->shownNames(), QStringList{"Arroz"});
        tabs->setCurrentIndex(1);
        QCOMPARE(f->catalogueText(), QStringLiteral("arroz"));
        tabs->setCurrentIndex(0);
        QCOMPARE(f->catalogueText(), QString());
        QCOMPARE(f->shownNames().size(), 2);
    }

    void statusFilter()
    {
        Fixture::store("1", "Uno", 20);
        Fixture::store("2", "Dos", 0);
        f->open();
        // Page 1 is shown before the filters are set.
        f->page->showPage(1);
        // Only the product at zero stock is "Agotado".
        f->page->toolbar()->status()->setCurrentText(QStringLiteral("Agotado"));
        QCOMPARE(f->shownNames(), QStringList{"Dos"});
        // The category filter combines with the status filter.
        f->page->toolbar()->category()->setCurrentText(QStringLiteral("Sin categoría"));
        QCOMPARE(f->shownNames(), QStringList{"Dos"});
    }

    void wipe_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Borrar todo") << true;
        QTest::newRow("Cancelar") << false;
    }
    void wipe()
    {
        QFETCH(bool, yes);
        Fixture::storeMany(2);
        // Stored and then deleted, leaving one unsynced deletion record that a wipe must clear as
        // well.
        Producto gone = Fixture::store("999", "Borrado", 1);
        db().deleteProducto(*gone.storeId);
        Venta v;
        v.id = QStringLiteral("v1");
        v.totalDolar = 10.0;
        v.fechaVenta = Timestamp::now();
        v.tasaBcvUsada = 40.0;
        v.itemsJson = QStringLiteral("[]");
        db().saveVenta(v);
        Cliente c = makeCliente("c1", "V-1", "Ana");
        db().saveCliente(c);
        Proveedor s = makeProveedor("s1", "J-1", "Polar");
        db().saveProveedor(s);
        CierreCaja cierre;
        db().saveCierreCaja(cierre);
        // The pending count is recomputed so the starting state is known: 1 before the wipe.
        awaitTask(SyncService::instance().updatePendingCount());
        QCOMPARE(SyncService::instance().pendingCount().value(), 1);
        f->open();
        f->page->header()->tabs()->setCurrentIndex(1);
        QSignalSpy done(f->page, &InventoryScreen::wipeFinished);
        f->click(f->page->toolsTab()->wipeButton());
        QTRY_VERIFY(f->dialog("limpiarBaseDatosDialog"));
        QCOMPARE(f->dialog("limpiarBaseDatosDialog")->findChild<QLabel*>("confirmMessage")->text(),
                 QStringLiteral("Esto borrará todos los registros locales de productos y ventas de forma permanente."));
        f->answer("limpiarBaseDatosDialog", yes);
        QTRY_COMPARE(done.count(), 1);
        const size_t left = yes ? 0 : 1;
        QCOMPARE(db().getAllProductos().size(), yes ? size_t(0) : size_t(2));
        QCOMPARE(db().getAllVentas().size(), left);
        QCOMPARE(db().getAllClientes().size(), left);
        QCOMPARE(db().getAllProveedores().size(), left);
        QCOMPARE(db().getAllCierreCajas().size(), left);
        QCOMPARE(db().getUnsyncedProductoEliminados().size(), left);
        QCOMPARE(SyncService::instance().pendingCount().value(), int(left));
        QCOMPARE(f->toasts(), yes ? QStringList{"Base de datos local formateada completamente."} : QStringList{});
        // After a wipe the table's empty label is shown and the panel shows its placeholder; after
        // a cancel neither is.
        QCOMPARE(!f->page->table()->emptyLabel()->isHidden(), yes);
        QCOMPARE(f->page->detailPanel()->showsPlaceholder(), yes);
    }

    void forcedSync_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("sent");
        QTest::newRow("offline sends nothing") << false << false;
        QTest::newRow("online pushes") << true << true;
    }
    void forcedSync()
    {
        QFETCH(bool, online);
        QFETCH(bool, sent);
        // A local HTTP server that answers every request with {"ok":true}, so the sync talks to it
        // and the test can count its requests.
        StubHttpServer stub;
        QVERIFY(stub.isListening());
        stub.setDefaultReply(StubReply::json(R"({"ok":true})"));
        InstallSettings settings = InstallSettings::compiledIn();
        // Points the sync's base URL at the local server.
        settings.workerBaseUrl = stub.baseUrl();
        InstallSettings::setForTest(settings);
        FakeConnectivityMonitor monitor(online);
        // A fake monitor reporting the row's online state. It is installed before the sync client
        // is reset and its online flag set to match.
        ConnectivityMonitor::setInstanceForTest(&monitor);
        CloudflareSyncService::resetForTest();
        CloudflareSyncService::instance().isOnline.setValue(online);
        // A tenant and a token are stored in the preferences before the page opens.
        Preferences::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("tienda"));
        Preferences::instance().setSecret(QStringLiteral("auth_token"), QStringLiteral("tok"));
        Fixture::storeMany(1);
        f->open();
        // Drops the requests made while the page opened, so only the forced sync's remain.
        stub.clearRequests();
        const int loads = f->page->loadCount();
        // Stored behind the page's back: only the reload brings it in.
        Fixture::store("7599", "Nuevo", 4);
        f->page->header()->tabs()->setCurrentIndex(1);
        QSignalSpy done(f->page, &InventoryScreen::syncFinished);
        f->click(f->page->toolsTab()->syncButton());
        // The toast comes right away, before the sync finishes.
        QCOMPARE(f->toasts().value(0), QStringLiteral("Forzando sincronización de catálogo y ventas..."));
        QTRY_COMPARE(done.count(), 1);
        // The sync ends with one reload, online or not, and that reload brings in the product
        // stored behind the page's back.
        QCOMPARE(f->page->loadCount(), loads + 1);
        QCOMPARE(f->page->allProducts().size(), size_t(2));
        // Offline, no request reaches the server; online, at least one does, and every path
        // checked below starts with /api/.
        QCOMPARE(stub.requestCount() > 0, sent);
        for (const StubRequest& r : stub.requests())
            QVERIFY(r.path.startsWith(QStringLiteral("/api/")));
        // The settings, the monitor and the sync client are put back so later tests are not
        // pointed at this server.
        CloudflareSyncService::resetForTest();
        ConnectivityMonitor::setInstanceForTest(nullptr);
        InstallSettings::resetForTest();
    }

    void sessionDialog()
    {
        f->open();
        f->click(f->page->header()->userChip());
        QTRY_VERIFY(f->dialog("sesionDialog"));
        QDialog* d = f->dialog("sesionDialog");
        // With this fixture's defaults, the session dialog shows the online, synced state in the
        // "primary" tone on both the label and the dot.
        QCOMPARE(d->findChild<QLabel*>("sesionStatusValue")->text(), QStringLiteral("En Línea / Sincronizado"));
        QCOMPARE(d->findChild<QLabel*>("sesionStatusValue")->property("tone").toString(), QStringLiteral("primary"));
        QCOMPARE(d->findChild<QLabel*>("sesionStatusDot")->property("tone").toString(), QStringLiteral("primary"));
        f->click(d->findChild<QPushButton*>("sesionEntendido"));
        QTRY_VERIFY(!f->dialog("sesionDialog"));
    }

    void embeddedHasNoSidebar()
    {
        f->open();
        QVERIFY(!f->page->sidebar());
        QVERIFY(!f->page->findChild<StandaloneSidebar*>());
        // Without the sidebar, the header spans the page's full width.
        QCOMPARE(f->page->header()->width(), f->page->width());
    }

    void standaloneFrame()
    {
        // Standalone, with no page notifier.
        f->open(true, false);
        StandaloneSidebar* bar = f->page->sidebar();
        QVERIFY(bar);
        QCOMPARE(bar->width(), StandaloneSidebar::kExpandedWidth);
        QCOMPARE(bar->itemLabels(), (QStringList{"Inicio", "Punto de Venta", "Inventario", "Clientes", "Reportes",
                                                 QStringLiteral("Configuración")}));
        QVERIFY(bar->item("Inventario")->property("selected").toBool());
        // Inicio, Clientes, Reportes and Configuración must not open the sales route; only "Punto
        // de Venta" does.
        for (const char* idle : {"Inicio", "Clientes", "Reportes"})
            f->click(bar->item(QString::fromLatin1(idle)));
        f->click(bar->item(QStringLiteral("Configuración")));
        QCOMPARE(f->services.salesRoutes, 0);
        f->click(bar->item(QStringLiteral("Punto de Venta")));
        QCOMPARE(f->services.salesRoutes, 1);
        // Collapse to the icons, labels as tooltips; expand again.
        f->click(bar->findChild<QPushButton*>("sidebarMinimize"));
        QTRY_COMPARE(bar->width(), StandaloneSidebar::kCollapsedWidth);
        QCOMPARE(bar->item("Clientes")->toolTip(), QStringLiteral("Clientes"));
        auto* expand = bar->findChild<QToolButton*>("sidebarExpand");
        QCOMPARE(expand->toolTip(), QStringLiteral("Expandir"));
        f->click(expand);
        QTRY_COMPARE(bar->width(), StandaloneSidebar::kExpandedWidth);
        QCOMPARE(bar->item("Clientes")->toolTip(), QString());
        // Without a page notifier the listener is always on.
        Fixture::store("7591", "Harina", 5);
        // A reload, so the page holds the new product before the scan.
        f->page->loadData();
        f->page->setFocus();
        f->wedge(QStringLiteral("7591"));
        QTRY_COMPARE(f->page->selectedProduct()->nombre, QStringLiteral("Harina"));
    }

    // The standalone routes take the replaced page's place in its layout, or its window's place.
    void routeReplacesThePage_data()
    {
        QTest::addColumn<bool>("inLayout");
        QTest::newRow("in a layout") << true;
        QTest::newRow("a window of its own") << false;
    }
    void routeReplacesThePage()
    {
        QFETCH(bool, inLayout);
        QWidget holder;
        auto* col = new QVBoxLayout(&holder);
        // A label above the replaced widget, so in the layout case the new widget has to land at
        // index 1.
        auto* above = new QLabel(QStringLiteral("arriba"));
        col->addWidget(above);
        QPointer<QWidget> current = new QWidget;
        if (inLayout) {
            col->addWidget(current);
            holder.show();
        } else {
            // As a window of its own, the replaced widget's size has to carry over to its
            // replacement.
            current->setGeometry(40, 50, 300, 200);
            current->show();
        }
        auto* next = new QWidget;
        Route::replace(current, next);
        QVERIFY(next->isVisible());
        if (inLayout) {
            // Index 1 is after the label, where the replaced widget stood.
            QCOMPARE(col->indexOf(next), 1);
            QCOMPARE(next->parentWidget(), &holder);
        } else {
            QVERIFY(next->isWindow());
            QCOMPARE(next->geometry().size(), QSize(300, 200));
        }
        // The replaced widget is destroyed, possibly later, so the test waits for that.
        QTRY_VERIFY(!current);
        // A window of its own has no parent to delete it, so the test deletes it.
        if (!inLayout)
            delete next;
    }
};

POS_UI_TEST_MAIN(InventoryScreenTest)
#include "inventory_screen_test.moc"
