/*
 * Drives the sales page's checkout end to end through real widgets, key events and the real store,
 * then checks what is saved, shown, counted and printed. Fixture builds a fresh store holding four
 * products, a fake printer and page services with a fixed rate of 40. Its show() puts SalesScreen
 * into a window and waits for the product list; the other helpers add lines, press keys, answer
 * the confirmation and read the result dialog and the snack bar. CheckoutTest's init builds a new
 * Fixture before every test function and every data row, and cleanup disarms the faulty disk
 * before tearing it down.
 */
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "screens/inventory/product_dialog.h"
#include "screens/sales/sales_checkout.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_result_list.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "services/database_service.h"
#include "services/pdf_invoice_service.h"
#include "services/print_service.h"
#include "services/sync_service.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "support/await_task.h"
#include "support/faulty_vfs.h"
#include "support/test_env.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// Preference key holding the next invoice number. counter() reads it, and tests write it with
// setInt before show() to choose the first number a sale receives.
const QString kCounter = Settings::key(Setting::FiscalControlInicial);
// Expected snack-bar backgrounds: amber only for the empty-cart warning, red for every other
// refusal and for store errors.
const QColor kRed = AppTheme::color(AppTheme::errorAccent);
const QColor kAmber = AppTheme::color(AppTheme::warning);
// A fixed clock, so each stored sale's fechaVenta and each client's fechaRegistro can be compared
// exactly with Timestamp(kNow).
constexpr qint64 kNow = 1772704023123456;  // 2026-03-05, with microseconds

// The store, the page's rate and everything else real, but no rate request and no scanner
// unless a test asks for the real one.
class CheckoutServices : public SalesScreenServices {
public:
    // The rate the page reads. A value of 40 keeps the worked amounts simple: 12.50 USD is Bs.
    // 500.00. changesDuringConfirmation raises it to 50 while the question is open.
    ValueNotifier<double> tasa{40.0};
    // Read only when the page installs its listener, so a test must set it before show();
    // showScanning does this for its callers.
    bool scanner = false;
    ValueNotifier<double>& tasaNotifier() override { return tasa; }
    void requestTasa() override {}
    ValueNotifier<bool>* onlineNotifier() override { return nullptr; }
    BarcodeScannerListener* installBarcodeListener(SalesScreen& screen, std::function<bool()> enabled) override
    {
        // With scanner false, the page gets no listener, and fast key bursts reach the fields as
        // plain keys.
        return scanner ? SalesScreenServices::installBarcodeListener(screen, std::move(enabled)) : nullptr;
    }
};

// Records every print job instead of printing.
class FakePrintService : public PrintService {
public:
    // jobNames and documents grow together, one entry each per printPdf call, so index i of both
    // lists describes the same job.
    QStringList jobNames;
    QList<QByteArray> documents;
    // Completes at once without printing anything. Tests read the two lists, or check that they
    // are still empty.
    QCoro::Task<void> printPdf(QString jobName, QByteArray pdf) override
    {
        jobNames << jobName;
        documents << pdf;
        co_return;
    }
};

struct Fixture {
    // Declared first, so it is built before every other member and destroyed after them.
    // counterWriteFailureStoresNothing uses its folder.
    TestEnv env;
    CheckoutServices services;
    FakePrintService printer;
    QWidget window;
    // Set by show() and null until then. pageGoneDuringConfirmation also sets it back to null
    // after deleting the page, and deleting a null pointer does nothing.
    SalesScreen* screen = nullptr;
    // A copy of each product saved through save(). show() requires the page to list exactly this
    // many products, so a product written straight through DatabaseService is not counted here.
    std::map<QString, Producto> stored;  // by barcode, as saved

    Fixture()
    {
        // The clock is set before the store opens, so anything stamped while the store initialises
        // already sees kNow.
        Clock::setNowForTest(kNow);
        // awaitTask blocks until init has finished, because the saves below need an open store.
        awaitTask(DatabaseService::instance().init(QStringLiteral("caja")));
        PrintService::setInstanceForTest(&printer);
        // Rate 40 and four products: 7591 at 1.50 with 50 in stock, 7592 at 12.50 with 20, 7593 at
        // 10.00 with only 5, and 7594 at 2.00 with 1. The small stocks feed the stock tests.
        save(product("7591", "Harina PAN", 1.5, 50));
        save(product("7592", "Café Fama de América", 12.5, 20));
        save(product("7593", "Malta Polar", 10.0, 5));
        save(product("7594", "Arroz Mary", 2.0, 1));
    }
    ~Fixture()
    {
        // The page is deleted first, while the store and the services it uses still exist. The
        // singletons are then reset so the next test starts empty.
        delete screen;
        PrintService::setInstanceForTest(nullptr);
        DatabaseService::resetForTest();
        CloudflareSyncService::resetForTest();
    }
    // Each id is "p-" followed by the barcode, so "7591" gets "p-7591". That is the id used by
    // stockInStore and by the getProductoByUuid calls.
    static Producto product(const char* codigo, const char* nombre, double precio, qint64 stock)
    {
        Producto p;
        p.id = QStringLiteral("p-") + QString::fromUtf8(codigo);
        p.codigoBarras = QString::fromUtf8(codigo);
        p.nombre = QString::fromUtf8(nombre);
        p.precioDolar = precio;
        p.stockLocal = stock;
        return p;
    }
    void save(Producto p)
    {
        // The map keeps the value under its barcode; a later save with the same barcode replaces
        // the entry.
        DatabaseService::instance().saveProducto(p);
        stored[p.codigoBarras] = p;
    }
    // Builds and shows the page once the store holds what the test wants listed.
    void show()
    {
        auto* root = new QVBoxLayout(&window);
        root->setContentsMargins(0, 0, 0, 0);
        screen = new SalesScreen(false, {}, nullptr, services, &window);
        root->addWidget(screen);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Products load in the background; comparing the list before loading ends would see an
        // empty list.
        QTRY_VERIFY(!model().isLoadingProducts());
        QCOMPARE(int(model().allProducts().size()), int(stored.size()));
    }
    SalesModel& model() { return screen->model(); }
    // Looks a barcode up in the page's loaded list, not in the store, so it returns the page's own
    // stock figure. A code that is not listed aborts the whole run through qFatal.
    const Producto& listed(const QString& codigo)
    {
        for (const Producto& p : model().allProducts())
            if (p.codigoBarras == codigo)
                return p;
        qFatal("not listed: %s", qPrintable(codigo));
    }
    // Each call to addProductoToCart adds one unit and must return true. For example, add("7591",
    // 3) leaves 3 units of 7591 in the cart.
    void add(const QString& codigo, int cantidad = 1)
    {
        for (int i = 0; i < cantidad; ++i)
            QVERIFY(model().addProductoToCart(listed(codigo)));
    }
    // The key goes to the window's QWindow, so it reaches whichever widget of the window has the
    // focus, as a real key would.
    void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }
    // The page with the real scanner listener and one line in the cart.
    void showScanning()
    {
        // Must be set before show(), because the listener is installed when the page is built. The
        // 7592 line gives every scanning test a cart that starts with one line.
        services.scanner = true;
        show();
        add(QStringLiteral("7592"));
    }
    // A person clicks into "RIF / C.I.", selects its text and types.
    QLineEdit* typeRif(const QString& text)
    {
        // The mouse click puts the focus in the field. Ctrl+A then selects its text, so the typed
        // text replaces the default RIF.
        auto* rif = screen->findChild<QLineEdit*>(QStringLiteral("buyerRif"));
        QTest::mouseClick(rif, Qt::LeftButton);
        Typing::press(window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
        Typing::type(window.windowHandle(), text);
        return rif;
    }
    // Clicks the button directly, without any key, so this path skips the F12 shortcut.
    void finalizar() { screen->findChild<QPushButton*>(QStringLiteral("finalizarVenta"))->click(); }
    // Only visible dialogs count, so a dialog that has been closed but not yet deleted is left
    // out.
    QList<QDialog*> dialogs(const char* name) const
    {
        QList<QDialog*> out;
        for (QDialog* d : screen->findChildren<QDialog*>(QString::fromLatin1(name)))
            if (d->isVisible())
                out << d;
        return out;
    }
    // Returns null when no question is open and also when two are open, so
    // QTRY_VERIFY(confirmation()) proves there is exactly one.
    QDialog* confirmation() const
    {
        const auto all = dialogs("confirmarVentaDialog");
        return all.size() == 1 ? all.front() : nullptr;
    }
    QDialog* success() const
    {
        const auto all = dialogs("ventaExitosaDialog");
        return all.size() == 1 ? all.front() : nullptr;
    }
    // Clicks a button of the open confirmation and waits for the checkout to end.
    void answer(bool yes)
    {
        QDialog* d = confirmation();
        QVERIFY(d);
        d->findChild<QPushButton*>(yes ? QStringLiteral("confirmYes") : QStringLiteral("confirmNo"))->click();
        QTRY_VERIFY(!screen->isCheckoutRunning());
    }
    // F12, then "Sí, registrar"; the result dialog is left open.
    void sell()
    {
        // F12 goes through the window, so the window must be active; show() and the reactivations
        // in the tests make sure it is.
        press(Qt::Key_F12);
        QTRY_VERIFY(confirmation());
        answer(true);
    }
    // Clicks "ventaNueva" and waits until no result dialog is visible, which leaves the page ready
    // for the next sale.
    void closeSuccess()
    {
        QDialog* d = success();
        QVERIFY(d);
        d->findChild<QPushButton*>(QStringLiteral("ventaNueva"))->click();
        QTRY_VERIFY(!success());
    }
    QString successText(const char* name) const
    {
        // "<no dialog>" makes a failed comparison show that the dialog is missing. An empty
        // string, returned when a label is absent, is how rows express a line that is not shown.
        QDialog* d = success();
        if (!d)
            return QStringLiteral("<no dialog>");
        auto* label = d->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    SnackBar& snack() { return SnackBar::of(&window); }
    // Each dismiss brings up the next queued message, so the loop empties the queue. Tests compare
    // the whole list, so an extra toast fails them, and the bar is clear for later checks.
    QStringList toasts()
    {
        QStringList out;
        while (!snack().currentText().isEmpty()) {
            out << snack().currentText();
            snack().dismiss();
        }
        return out;
    }
    static std::vector<Venta> ventas() { return DatabaseService::instance().getAllVentas(); }
    // The sale with the highest invoice number (all sales here share one moment).
    static Venta latest()
    {
        std::vector<Venta> all = ventas();
        return *std::max_element(all.begin(), all.end(), [](const Venta& a, const Venta& b) { return a.nroFactura < b.nroFactura; });
    }
    // Returns nullopt while the key has never been written. Tests use this to show that a refused
    // or cancelled sale took no number.
    static std::optional<qint64> counter() { return Preferences::instance().getInt(kCounter); }
    // Reads the store's row by id, unlike listed(), which reads the page's list. The product must
    // exist, because the result is dereferenced.
    static qint64 stockInStore(const QString& id) { return DatabaseService::instance().getProductoByUuid(id)->stockLocal; }
};

}  // namespace

// Each private slot is a test function, and a slot named X_data supplies the rows for X. QtTest
// calls init and cleanup around every function and every row, so each row gets a fresh fixture.
class CheckoutTest : public QObject {
    Q_OBJECT

    FaultyVfs m_disk;  // every store of the test goes through it; armed only where a row says so
    std::unique_ptr<Fixture> f;

private Q_SLOTS:
    void init()
    {
        // The store is reset before the fixture is built, so the new fixture's init opens a fresh
        // store whatever the previous test left behind.
        DatabaseService::resetForTest();
        f = std::make_unique<Fixture>();
    }
    void cleanup()
    {
        // The fault is disarmed first, so the fixture's teardown writes go through the disk
        // normally.
        m_disk.clear();
        f.reset();
    }

    // ---- Stops before the confirmation ----

    void stopsBeforeConfirmation_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QColor>("colour");
        // The empty cart is the only case with the amber warning colour; every other stop is red.
        QTest::newRow("empty cart") << "empty" << "El carrito está vacío." << kAmber;
        QTest::newRow("payment short") << "short" << "El monto pagado no cubre el total de la venta." << kRed;
        QTest::newRow("credit without name") << "fiado-no-name" << "Ingrese el nombre del cliente para el fiado." << kRed;
        // The default buyer name with spaces around it still counts as no name, so the name is
        // trimmed before it is compared with the default.
        QTest::newRow("credit with the default name") << "fiado-default-name" << "Ingrese el nombre del cliente para el fiado." << kRed;
        QTest::newRow("credit without phone") << "fiado-no-phone" << "Ingrese el teléfono del deudor para el fiado." << kRed;
        QTest::newRow("product deleted meanwhile") << "deleted" << "El producto Harina PAN ya no existe en inventario." << kRed;
        // The expected text uses the store's new name and its stock of 2. This shows that the
        // check reads the store's current row, not the listed product.
        QTest::newRow("stock lowered meanwhile") << "lowered"
                                                 << "Stock insuficiente para Harina P.A.N. Disponible: 2." << kRed;
    }
    void stopsBeforeConfirmation()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        QFETCH(QColor, colour);
        f->show();
        // Every situation except "empty" puts 3 units of 7591 in the cart: 4.50 USD, or Bs. 180.00
        // at a rate of 40.
        if (situation != QLatin1String("empty"))
            f->add(QStringLiteral("7591"), 3);
        if (situation == QLatin1String("short")) {
            // Bs. 179.79 divided by 40 is 4.49475 USD, about half a cent short. storedSale's row
            // that is 0.003 USD short passes, so the allowance lies between those two gaps.
            f->model().setPagoMovilText(QStringLiteral("179.79"));  // 4.4948 of 4.50 USD at 40
        } else if (situation.startsWith(QLatin1String("fiado"))) {
            f->model().selectMetodo(SalesModel::kFiado);
            // Only the name differs between the fiado rows. Each row sets a valid phone, except
            // "fiado-no-phone", which sets only spaces.
            f->model().setBuyerName(situation == QLatin1String("fiado-no-name")      ? QStringLiteral("   ")
                                    : situation == QLatin1String("fiado-default-name") ? QStringLiteral(" CONSUMIDOR FINAL ")
                                                                                        : QStringLiteral("María"));
            f->model().setBuyerPhone(situation == QLatin1String("fiado-no-phone") ? QStringLiteral("  ") : QStringLiteral("0412"));
        } else if (situation == QLatin1String("deleted")) {
            // The product is deleted from the store after the page loaded it, so the cart line
            // still refers to it.
            DatabaseService::instance().deleteProducto(*f->stored[QStringLiteral("7591")].storeId);
        } else if (situation == QLatin1String("lowered")) {
            // The stock is lowered to 2, below the 3 units in the cart, and the product is renamed
            // in the store only.
            Producto p = *DatabaseService::instance().getProductoByUuid(QStringLiteral("p-7591"));
            p.stockLocal = 2;
            p.nombre = QStringLiteral("Harina P.A.N");
            DatabaseService::instance().saveProducto(p);
        }
        const auto cartBefore = f->model().cart().size();
        // The button checks nothing before the checkout does.
        f->finalizar();
        // No question and no running checkout: the refusal comes before the dialog would open. The
        // checks below show that nothing was stored, no number was taken and the cart was left
        // alone.
        QVERIFY(!f->confirmation());
        QVERIFY(!f->screen->isCheckoutRunning());
        QCOMPARE(f->snack().currentBackground(), colour);
        QCOMPARE(f->toasts(), QStringList{message});
        QVERIFY(f->ventas().empty());
        QCOMPARE(f->counter(), std::nullopt);
        QCOMPARE(f->model().cart().size(), cartBefore);
    }

    // ---- One checkout at a time ----

    void oneDialogOneSale_data()
    {
        // How the second request is made. The first request is F12, except in "button-first",
        // where both requests are clicks.
        QTest::addColumn<QString>("second");
        QTest::newRow("F12 twice") << "F12";
        QTest::newRow("F12, then the button") << "button";
        QTest::newRow("the button twice") << "button-first";
    }
    void oneDialogOneSale()
    {
        QFETCH(QString, second);
        f->show();
        f->add(QStringLiteral("7591"));
        if (second == QLatin1String("button-first"))
            f->finalizar();
        else
            f->press(Qt::Key_F12);
        if (second == QLatin1String("F12"))
            f->press(Qt::Key_F12);
        else
            f->finalizar();
        // Two requests opened only one question; the second was ignored while the first checkout
        // was running.
        QCOMPARE(f->dialogs("confirmarVentaDialog").size(), 1);
        f->answer(true);
        QTRY_VERIFY(f->success());
        QCOMPARE(f->dialogs("confirmarVentaDialog").size(), 0);
        QCOMPARE(f->ventas().size(), size_t(1));
        // With no counter key, the single sale is numbered 1 and the counter moves on to 2.
        QCOMPARE(f->counter(), 2);
    }

    // ---- Invoice counter ----

    void invoiceNumbers_data()
    {
        QTest::addColumn<qint64>("initial");  // -1: absent
        QTest::addColumn<qint64>("first");
        QTest::addColumn<QString>("shown");
        // Numbers are zero-padded to eight digits, so 1 is shown as 00000001. A number with more
        // digits, such as 123456789, is shown unpadded.
        QTest::newRow("first sale ever") << qint64(-1) << qint64(1) << "FACTURA: 00000001";
        QTest::newRow("set by the settings") << qint64(41) << qint64(41) << "FACTURA: 00000041";
        QTest::newRow("more than eight digits") << qint64(123456789) << qint64(123456789) << "FACTURA: 123456789";
    }
    void invoiceNumbers()
    {
        QFETCH(qint64, initial);
        QFETCH(qint64, first);
        QFETCH(QString, shown);
        if (initial >= 0)
            Preferences::instance().setInt(kCounter, initial);
        f->show();
        // Two units of 7591 make 3.00 USD, paid with whatever amount the page fills in by default.
        f->add(QStringLiteral("7591"), 2);
        f->sell();
        QTRY_VERIFY(f->success());
        QCOMPARE(f->successText("ventaFactura"), shown);
        std::vector<Venta> sales = f->ventas();
        QCOMPARE(sales.size(), size_t(1));
        QCOMPARE(sales[0].nroFactura, first);
        // The counter always holds the next free number, one above the number just stored.
        QCOMPARE(f->counter(), first + 1);
        // The dialog shows the first eight characters of the sale's id, in upper case.
        QCOMPARE(f->successText("ventaId"), QStringLiteral("ID: ") + sales[0].id.left(8).toUpper());
        // Each stored sale adds one pending entry to the sync queue.
        QCOMPARE(SyncService::instance().pendingCount().value(), 1);
        // The focus is on "Nueva Venta", and Enter closes the dialog.
        auto* nueva = f->success()->findChild<QPushButton*>(QStringLiteral("ventaNueva"));
        QCOMPARE(nueva->text(), QStringLiteral("Nueva Venta  ↵"));
        QTRY_COMPARE(QApplication::focusWidget(), nueva);
        // Return is sent to the dialog's own window, where the focused "Nueva Venta" button
        // receives it.
        QTest::keyClick(f->success()->windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(!f->success());

        f->add(QStringLiteral("7592"));
        // The second sale is paid in cash, so the numbering is checked across two payment methods.
        f->model().selectEfectivo();
        f->sell();
        QTRY_VERIFY(f->success());
        QCOMPARE(f->ventas().size(), size_t(2));
        QCOMPARE(f->latest().nroFactura, first + 1);
        QCOMPARE(f->counter(), first + 2);
        QCOMPARE(SyncService::instance().pendingCount().value(), 2);
        // Two sales were completed and nothing was printed: printing happens only when "Imprimir"
        // is clicked.
        QVERIFY(f->printer.jobNames.isEmpty());
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<qint64>("initial");  // -1: absent
        QTest::newRow("No, cancelar; no counter yet") << false << qint64(-1);
        QTest::newRow("No, cancelar; counter at 7") << false << qint64(7);
        QTest::newRow("Escape; counter at 7") << true << qint64(7);
    }
    void cancelChangesNothing()
    {
        QFETCH(bool, escape);
        QFETCH(qint64, initial);
        if (initial >= 0)
            Preferences::instance().setInt(kCounter, initial);
        f->show();
        f->add(QStringLiteral("7591"), 2);
        // A RIF is set so the test can show that cancelling keeps the buyer fields as they were.
        f->model().setBuyerRif(QStringLiteral("J-999"));
        f->press(Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
        QCOMPARE(f->confirmation()->windowTitle(), QStringLiteral("Confirmar Venta"));
        // 2 × 1.50 is $3.00, and $3.00 × 40 is Bs. 120.00.
        QCOMPARE(f->confirmation()->findChild<QLabel*>(QStringLiteral("confirmTotal"))->text(), QStringLiteral("$3.00 / Bs. 120.00"));
        if (escape) {
            QTest::keyClick(f->confirmation()->windowHandle(), Qt::Key_Escape);
            QTRY_VERIFY(!f->screen->isCheckoutRunning());
        } else {
            f->answer(false);
        }
        QVERIFY(!f->confirmation());
        QVERIFY(f->ventas().empty());
        QVERIFY(DatabaseService::instance().getAllClientes().empty());
        // The counter is still absent or still 7, so cancelling took no number.
        QCOMPARE(f->counter(), initial >= 0 ? std::optional<qint64>(initial) : std::nullopt);
        // The stock of 7591 is still 50, and no client was made for the RIF.
        QCOMPARE(f->stockInStore(QStringLiteral("p-7591")), qint64(50));
        QCOMPARE(f->model().cart().size(), size_t(1));
        QCOMPARE(f->model().buyerRif(), QStringLiteral("J-999"));
        QCOMPARE(f->toasts(), QStringList());
        // F12 works again at once.
        f->press(Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
    }

    // Keys to the window at a person's pace: F10, the cash typed, F12, then Enter on whichever
    // answer has the focus presses that answer and no other.
    void enterPressesTheFocusedAnswer_data()
    {
        // Two Tabs bring the focus back to "Sí, registrar", showing that the focus cycles between
        // the two answers.
        QTest::addColumn<int>("tabs");  // in the open question, from "Sí, registrar"
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("gapMs");  // between the keys in the question
        QTest::addColumn<bool>("sold");
        QTest::newRow("No, cancelar; Enter") << 1 << "confirmNo" << false << 150 << false;
        QTest::newRow("No, cancelar; keypad Enter") << 1 << "confirmNo" << true << 150 << false;
        QTest::newRow("No, cancelar; Enter, 50 ms a key") << 1 << "confirmNo" << false << 50 << false;
        QTest::newRow("No, cancelar; keypad Enter, 50 ms a key") << 1 << "confirmNo" << true << 50 << false;
        QTest::newRow("Sí, registrar; Enter") << 0 << "confirmYes" << false << 150 << true;
        QTest::newRow("Sí, registrar again; keypad Enter, 50 ms a key") << 2 << "confirmYes" << true << 50 << true;
    }
    void enterPressesTheFocusedAnswer()
    {
        QFETCH(int, tabs);
        QFETCH(QString, focused);
        QFETCH(bool, keypad);
        QFETCH(int, gapMs);
        QFETCH(bool, sold);
        f->show();
        f->add(QStringLiteral("7591"));  // 1.50 USD
        QWindow* window = f->window.windowHandle();
        // F10 must put the focus in the cash field; the next check confirms it before anything is
        // typed.
        Typing::press(window, Qt::Key_F10);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("efectivoField"));
        Typing::type(window, QStringLiteral("20"));
        Typing::press(window, Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
        QPointer<QDialog> question = f->confirmation();
        QVERIFY(QTest::qWaitForWindowExposed(question));
        // A 250 ms pause after the dialog appears, like a person reading the question, before the
        // first Tab.
        QTest::qWait(250);
        for (int i = 0; i < tabs; ++i) {
            QTest::keyClick(question->windowHandle(), Qt::Key_Tab);
            QTest::qWait(gapMs);
        }
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        // Keypad Enter arrives as Key_Enter with KeypadModifier; the main Enter key arrives as
        // Key_Return.
        QTest::keyClick(question->windowHandle(), keypad ? Qt::Key_Enter : Qt::Key_Return, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(!f->screen->isCheckoutRunning());
        QVERIFY(!f->confirmation());
        QCOMPARE(f->ventas().size(), size_t(sold ? 1 : 0));
        // A yes sells one unit, taking the stock from 50 to 49. A no leaves it at 50 and shows no
        // result dialog.
        QCOMPARE(f->stockInStore(QStringLiteral("p-7591")), qint64(sold ? 49 : 50));
        QCOMPARE(bool(f->success()), sold);
        if (sold) {
            // The 20 USD typed into the cash field is what the sale stores.
            QCOMPARE(f->latest().pagoEfectivoDolar, 20.0);
            return;
        }
        QCOMPARE(f->model().cart().size(), size_t(1));
        // After a no, the cash text typed before F12 is still in its field.
        QCOMPARE(f->model().efectivoText(), QStringLiteral("20"));
        // F12 works again at once.
        f->press(Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
    }

    // Only the cashier's own yes stores the sale: a scan into "Confirmar Venta" answers nothing
    // and adds nothing; F12 and a person's Enter sell what the dialog showed.
    void scanIntoTheConfirmation_data()
    {
        QTest::addColumn<QString>("scanned");  // into the open dialog; empty: nothing
        QTest::addColumn<QString>("onThePage"); // scanned before F12; empty: nothing
        QTest::addColumn<QString>("items");
        // One JSON object per cart line, in the order the lines were added.
        const QString cafe = QStringLiteral(R"({"nombre":"Café Fama de América","codigoBarras":"7592","precioDolar":12.5,"cantidad":1})");
        const QString harina = QStringLiteral(R"({"nombre":"Harina PAN","codigoBarras":"7591","precioDolar":1.5,"cantidad":1})");
        QTest::newRow("F12, Enter") << "" << "" << "[" + cafe + "]";
        // A code already listed, the code already in the cart, and a code the store does not know:
        // none of them may answer the question or change the cart.
        QTest::newRow("a listed product scanned into the dialog") << "7591" << "" << "[" + cafe + "]";
        QTest::newRow("the same product scanned into the dialog") << "7592" << "" << "[" + cafe + "]";
        QTest::newRow("an unknown code scanned into the dialog") << "7599001" << "" << "[" + cafe + "]";
        // A scan on the page before F12 adds 7591, so this row's sale stores two lines.
        QTest::newRow("scanned on the page, then F12, Enter") << "" << "7591" << "[" + cafe + "," + harina + "]";
    }
    void scanIntoTheConfirmation()
    {
        QFETCH(QString, scanned);
        QFETCH(QString, onThePage);
        QFETCH(QString, items);
        f->services.scanner = true;
        f->show();
        f->add(QStringLiteral("7592"));
        if (!onThePage.isEmpty()) {
            Typing::scan(f->window.windowHandle(), onThePage);
            QTRY_COMPARE(f->model().cart().size(), size_t(2));
        }
        Typing::press(f->window.windowHandle(), Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
        QWindow* dialog = f->confirmation()->windowHandle();
        if (!scanned.isEmpty()) {
            // The scan is typed into the dialog's window, where an Enter at the end of a scan
            // could press the focused answer.
            Typing::scan(dialog, scanned);
            QTest::qWait(150);
            // After the scan, the question is still open and the checkout still waiting. No sale,
            // number, cart line or register form has appeared.
            QVERIFY(f->confirmation());
            QVERIFY(f->screen->isCheckoutRunning());
            QVERIFY(f->ventas().empty());
            QCOMPARE(f->counter(), std::nullopt);
            QCOMPARE(f->model().cart().size(), size_t(1));
            QVERIFY(!f->screen->findChild<QDialog*>(QStringLiteral("productDialog")));
        }
        // A person's Return now answers yes, and the stored items are exactly what the dialog
        // showed.
        Typing::press(dialog, Qt::Key_Return);
        QTRY_VERIFY(f->success());
        const std::vector<Venta> sales = f->ventas();
        QCOMPARE(sales.size(), size_t(1));
        QCOMPARE(sales[0].itemsJson, items);
        // 7591's stock falls only in the row that scanned it on the page.
        QCOMPARE(f->stockInStore(QStringLiteral("p-7591")), qint64(onThePage.isEmpty() ? 50 : 49));
    }

    // ---- What a scanner types into the page's fields ----

    // An amount typed, then a scan that changes no line (a product out of stock, an unknown code
    // whose registration is cancelled) or adds one: the field holds no digit of the code, and the
    // sale stores the amount it shows.
    void scanLeavesTheTypedAmount_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("shown");  // the field afterwards
        QTest::addColumn<double>("pagoEfectivoDolar");
        QTest::addColumn<double>("pagoMobileBs");
        // 7592303163634 is saved with no stock, so its scan changes no line.
        QTest::newRow("cash, a product out of stock")
            << int(Qt::Key_F10) << "efectivoField" << "50" << "7592303163634" << 1 << "50" << 50.0 << 0.0;
        // 7593333333334 is never saved, so it is unknown: its register form opens and is then
        // cancelled.
        QTest::newRow("Pago Móvil, an unknown code not registered")
            << int(Qt::Key_F11) << "pagoMovilField" << "2000" << "7593333333334" << 1 << "2000" << 0.0 << 2000.0;
        // A line added sets the payment to the new total, as any added line does.
        QTest::newRow("cash, a product added") << int(Qt::Key_F10) << "efectivoField" << "50" << "7591" << 2 << "36.04" << 36.04 << 0.0;
    }
    void scanLeavesTheTypedAmount()
    {
        QFETCH(int, key);
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(QString, scanned);
        QFETCH(int, lines);
        QFETCH(QString, shown);
        QFETCH(double, pagoEfectivoDolar);
        QFETCH(double, pagoMobileBs);
        f->save(Fixture::product("7592303163634", "Leche Completa", 3.0, 0));
        f->save(Fixture::product("7596", "Queso Blanco", 34.54, 10));
        f->services.scanner = true;
        f->show();
        // The cart starts with one line of 7596 at 34.54 USD.
        f->add(QStringLiteral("7596"));
        QWindow* window = f->window.windowHandle();
        // F10 or F11 must move the focus to the field under test; the focus check follows.
        Typing::press(window, Qt::Key(key));
        auto* field = f->screen->findChild<QLineEdit*>(fieldName);
        QVERIFY(field);
        QCOMPARE(QApplication::focusWidget(), field);
        Typing::type(window, typed);
        QCOMPARE(field->text(), typed);
        // A pause between the person's typing and the scan, so the two arrive as separate key
        // runs.
        QTest::qWait(250);
        Typing::scan(window, scanned);
        QTest::qWait(150);
        // A code missing from stored is unknown to the store, and its register form must be
        // cancelled before the sale.
        if (!f->stored.count(scanned)) {
            // Unknown: the register form opens with the code; it is cancelled.
            auto* cancel = f->screen->findChild<QPushButton*>(QStringLiteral("productCancel"));
            QVERIFY(cancel);
            QTRY_VERIFY(cancel->isVisible());
            QTest::mouseClick(cancel, Qt::LeftButton);
            QTRY_VERIFY(!ProductDialogWidget::isOpen());
            // The cancelled form leaves another window active, so the window is activated again
            // for F12.
            f->window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&f->window));
        }
        QCOMPARE(field->text(), shown);
        QCOMPARE(int(f->model().cart().size()), lines);
        Typing::press(window, Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
        f->answer(true);
        QTRY_VERIFY(f->success());
        QCOMPARE(f->latest().pagoEfectivoDolar, pagoEfectivoDolar);
        QCOMPARE(f->latest().pagoMobileBs, pagoMobileBs);
    }

    // A RIF typed, the sale stored with a person's Enter twice, then the next customer's two
    // scans: both are added, the focus is on the search once the dialog has gone and the RIF holds
    // no digit of them; the next sale makes no client.
    void scansAfterASaleMissTheRif()
    {
        f->showScanning();
        QWindow* window = f->window.windowHandle();
        auto* search = f->screen->findChild<QLineEdit*>(QStringLiteral("headerSearch"));
        QVERIFY(search);
        // F10 focuses the cash field, and 20 USD more than covers the cart each time.
        const auto pay = [&] {
            Typing::press(window, Qt::Key_F10);
            Typing::type(window, QStringLiteral("20"));
        };
        // Sells with two presses of Return: one answers the question, the other closes the result
        // dialog.
        const auto sellWithEnter = [&] {
            Typing::press(window, Qt::Key_F12);
            QTRY_VERIFY(f->confirmation());
            QVERIFY(QTest::qWaitForWindowActive(f->confirmation()));
            Typing::press(f->confirmation()->windowHandle(), Qt::Key_Return);
            QTRY_VERIFY(f->success());
            QVERIFY(QTest::qWaitForWindowActive(f->success()));
            // The window keeps its focus where it was while the dialog is up: on a desktop, a
            // window that takes it then keeps the activation, and Enter never reaches the dialog.
            QVERIFY(f->window.focusWidget() != search);
            Typing::press(f->success()->windowHandle(), Qt::Key_Return);
            QTRY_VERIFY(!f->success());
            // The window manager gives the window back the activation.
            f->window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&f->window));
        };
        pay();
        // This RIF makes the first sale create one client, and the page resets the field
        // afterwards.
        QLineEdit* rif = f->typeRif(QStringLiteral("J-12345678"));
        sellWithEnter();
        QCOMPARE(f->ventas().size(), size_t(1));
        // After the sale, the focus is back on the search, where the next scans arrive.
        QCOMPARE(QApplication::focusWidget(), search);
        // A snapshot of the RIF field after the reset, to compare with after the two scans.
        const QString rifAfterSale = rif->text();
        QTest::qWait(250);
        Typing::scan(window, QStringLiteral("7591"));
        QTest::qWait(250);
        Typing::scan(window, QStringLiteral("7593"));
        QTest::qWait(150);
        QCOMPARE(f->model().cart().size(), size_t(2));
        // The scans left no digit in the RIF field; both went to the cart, which now holds 7592
        // and 7593.
        QCOMPARE(rif->text(), rifAfterSale);
        pay();
        sellWithEnter();
        QCOMPARE(f->ventas().size(), size_t(2));
        // The second sale has no RIF and stores the default text, so no second client is made.
        QCOMPARE(f->latest().buyerRif, QStringLiteral("Venta Sin Identificación"));
        const std::vector<Cliente> clients = DatabaseService::instance().getAllClientes();
        QCOMPARE(clients.size(), size_t(1));
        QCOMPARE(clients.front().cedulaRif, QStringLiteral("J-12345678"));
    }

    // Three scans into the search: each replaces the search's text with its code and adds its
    // product once, also when the event loop gets to the last scan's keys late (their stamps say
    // when they were typed); a product picked by a person's search is not added by a scanner's
    // Enter.
    void scansIntoTheSearch_data()
    {
        // Key indices count from 0, so for the 13-digit code, 11 holds back its last two keys and
        // 1 holds back every key after the first.
        QTest::addColumn<int>("stallBefore");  // the key of the last scan the loop gets to 150 ms late; -1: none
        QTest::addColumn<QString>("searched");  // a person's search before the scans
        QTest::newRow("three scans") << -1 << "";
        QTest::newRow("three scans after a person's search") << -1 << "arroz";
        QTest::newRow("the last scan's last two keys handled late") << 11 << "arroz";
        QTest::newRow("the last scan's keys after its first handled late") << 1 << "arroz";
    }
    void scansIntoTheSearch()
    {
        QFETCH(int, stallBefore);
        QFETCH(QString, searched);
        // Its code starts with the first scan's digits, so the search text must be replaced by
        // each scan rather than appended to.
        f->save(Fixture::product("7591001234567", "Pasta Primor 500g", 2.0, 10));
        f->showScanning();
        QWindow* window = f->window.windowHandle();
        auto* search = f->screen->findChild<QLineEdit*>(QStringLiteral("headerSearch"));
        QVERIFY(search);
        search->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), search);
        // The person's search leaves one result, 7594, selected. Its absence from the cart at the
        // end shows that a scanner's Enter did not add it.
        if (!searched.isEmpty()) {
            Typing::type(window, searched);
            QTRY_COMPARE(f->model().filteredCount(), 1);
            QCOMPARE(f->model().selectedIndex(), 0);
        }
        Typing::scan(window, QStringLiteral("7591"));
        QTest::qWait(250);
        Typing::scan(window, QStringLiteral("7593"));
        QTest::qWait(250);
        // The third scan arrives at the scanner's pace, and the keys from stallBefore onward reach
        // the loop 150 ms late.
        Typing::scan(window, QStringLiteral("7591001234567"), Typing::kScannerGapMs, stallBefore, 150);
        QTest::qWait(150);
        QCOMPARE(search->text(), QStringLiteral("7591001234567"));
        QStringList lines;
        for (const auto& line : f->model().cart())
            lines << line.producto.codigoBarras + u'x' + QString::number(line.cantidad);
        lines.sort();
        // 7592 comes from showScanning, and each scan adds one unit. 7594, the product picked by
        // the search, is not in the cart.
        QCOMPARE(lines, (QStringList{"7591001234567x1", "7591x1", "7592x1", "7593x1"}));
        QVERIFY(!ProductDialogWidget::isOpen());
    }

    // A person's keys stay in the page's fields at any pace a person reaches, fast ones included.
    void personsTypingStays_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("gapMs");
        QTest::newRow("cash, 150 at 50 ms") << int(Qt::Key_F10) << "efectivoField" << "150" << 50;
        QTest::newRow("cash, 150 at 150 ms") << int(Qt::Key_F10) << "efectivoField" << "150" << 150;
        // A negative gap means the keys are stamped 50 ms apart but reach the event loop together.
        QTest::newRow("cash, 150 at 50 ms handled in one bunch") << int(Qt::Key_F10) << "efectivoField" << "150" << -50;
        QTest::newRow("Pago Móvil, 2019.82 at 50 ms") << int(Qt::Key_F11) << "pagoMovilField" << "2019.82" << 50;
        // F11 focuses the Pago Móvil field, so the name field is reached by the mouse click below.
        QTest::newRow("name, Ana at 50 ms") << int(Qt::Key_F11) << "buyerName" << "Ana" << 50;
        QTest::newRow("name, Ana at 150 ms") << int(Qt::Key_F11) << "buyerName" << "Ana" << 150;
    }
    void personsTypingStays()
    {
        QFETCH(int, key);
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(int, gapMs);
        f->showScanning();
        QWindow* window = f->window.windowHandle();
        Typing::press(window, Qt::Key(key));
        auto* field = f->screen->findChild<QLineEdit*>(fieldName);
        QVERIFY(field);
        if (QApplication::focusWidget() != field) {
            QTest::mouseClick(field, Qt::LeftButton);
            QTRY_COMPARE(QApplication::focusWidget(), field);
        }
        // Selecting the text first means the typed text replaces the field's prefilled amount.
        field->selectAll();
        if (gapMs < 0)
            Typing::typeInOneBunch(window, typed, -gapMs);
        else
            Typing::type(window, typed, gapMs);
        QTest::qWait(200);
        QCOMPARE(field->text(), typed);
        // Keys under 80 ms apart are a burst by the listener's rules; its form is cancelled.
        if (auto* cancel = f->screen->findChild<QPushButton*>(QStringLiteral("productCancel")); cancel && cancel->isVisible()) {
            QTest::mouseClick(cancel, Qt::LeftButton);
            QTRY_VERIFY(!ProductDialogWidget::isOpen());
        }
        // Cancelling the listener's form takes nothing back from the field.
        QCOMPARE(field->text(), typed);
    }

    // A scan while the RIF is being typed adds its product and leaves the RIF as typed, the cursor
    // where it was; the sale stores the client with that RIF.
    void scanWhileTypingTheRif()
    {
        f->showScanning();
        QWindow* window = f->window.windowHandle();
        // The scan comes in the middle of typing the RIF, which is continued with "1222"
        // afterwards.
        QLineEdit* rif = f->typeRif(QStringLiteral("V-2011"));
        QTest::qWait(250);
        Typing::scan(window, QStringLiteral("7591"));
        QTest::qWait(150);
        Typing::type(window, QStringLiteral("1222"));
        // The joined text shows that the cursor stayed at the end and the scan's digits went
        // elsewhere.
        QCOMPARE(rif->text(), QStringLiteral("V-20111222"));
        // The cart holds 7592 from showScanning and 7591 from the scan.
        QCOMPARE(f->model().cart().size(), size_t(2));
        Typing::press(window, Qt::Key_F10);
        Typing::type(window, QStringLiteral("20"));
        f->sell();
        QTRY_VERIFY(f->success());
        // The sale stores the typed RIF and creates exactly one client with it.
        QCOMPARE(f->latest().buyerRif, QStringLiteral("V-20111222"));
        const std::vector<Cliente> clients = DatabaseService::instance().getAllClientes();
        QCOMPARE(clients.size(), size_t(1));
        QCOMPARE(clients.front().cedulaRif, QStringLiteral("V-20111222"));
    }

    void pageGoneDuringConfirmation()
    {
        f->show();
        f->add(QStringLiteral("7591"));
        f->press(Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
        QPointer<QDialog> dialog = f->confirmation();
        // The dialog is a child of the page, so deleting the page deletes the dialog too and
        // clears the QPointer.
        delete f->screen;
        // Set to null so the fixture's destructor does not delete the page a second time.
        f->screen = nullptr;
        QVERIFY(!dialog);
        // The waiting checkout wakes up, finds no page and stops.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(f->ventas().empty());
        QCOMPARE(f->counter(), std::nullopt);
        QCOMPARE(f->stockInStore(QStringLiteral("p-7591")), qint64(50));
    }

    // ---- Refusals after the confirmation ----

    void refusalAfterConfirmation_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        // 7593 is deleted after the question opens. The store's message names its id and the
        // screen adds its own prefix.
        QTest::newRow("product deleted") << "deleted" << "Error al guardar la venta: Bad state: Producto no encontrado: p-7593";
        // 7593's stock is cut to 1 while the cart holds 2.
        QTest::newRow("stock sold elsewhere") << "lowered"
                                              << "Error al guardar la venta: Bad state: Stock insuficiente para Malta Polar. Disponible: 1.";
        // The store's own text for a full disk is SQLite's English: the screen says it in Spanish.
        QTest::newRow("disk full") << "disk full" << "Error al guardar la venta: Error del almacén: el disco está lleno";
    }
    void refusalAfterConfirmation()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        // The counter starts at 10 so the test can see the number consumed by the failed sale.
        Preferences::instance().setInt(kCounter, 10);
        f->show();
        // 1.50 + 2 × 10.00 is 21.50 USD, or Bs. 860.00 at 40. That is the prefilled Pago Móvil
        // text checked after the refusal.
        f->add(QStringLiteral("7591"));
        f->add(QStringLiteral("7593"), 2);
        // A buyer with a RIF would create a client if the sale succeeded; none may exist after the
        // failure.
        f->model().setBuyerRif(QStringLiteral("V-1"));
        f->model().setBuyerName(QStringLiteral("Ana"));
        f->press(Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
        if (meanwhile == QLatin1String("deleted")) {
            DatabaseService::instance().deleteProducto(*f->stored[QStringLiteral("7593")].storeId);
        } else if (meanwhile == QLatin1String("disk full")) {
            m_disk.arm(FaultyVfs::Fault::DiskFull, 0);
        } else {
            Producto p = *DatabaseService::instance().getProductoByUuid(QStringLiteral("p-7593"));
            p.stockLocal = 1;
            DatabaseService::instance().saveProducto(p);
        }
        f->answer(true);
        QVERIFY(!f->success());
        QCOMPARE(f->snack().currentBackground(), kRed);
        QCOMPARE(f->toasts(), QStringList{message});
        QVERIFY(f->ventas().empty());
        QVERIFY(DatabaseService::instance().getAllClientes().empty());
        // 7591 was in the failed sale too and still has 50, so none of the sale's writes remain.
        QCOMPARE(f->stockInStore(QStringLiteral("p-7591")), qint64(50));
        // Number 10 was taken by the failed attempt and is not given back, so the counter stays at
        // 11.
        QCOMPARE(f->counter(), 11);
        // The fault is disarmed before the retry.
        m_disk.clear();
        // Cart, payment and buyer stay; the next sale skips the number.
        QCOMPARE(f->model().cart().size(), size_t(2));
        QCOMPARE(f->model().pagoMovilText(), QStringLiteral("860.00"));
        QCOMPARE(f->model().buyerName(), QStringLiteral("Ana"));
        f->model().removeLine(1);
        f->sell();
        QTRY_VERIFY(f->success());
        QCOMPARE(f->ventas().size(), size_t(1));
        // The retry gets number 11, and the counter moves on to 12.
        QCOMPARE(f->ventas()[0].nroFactura, 11);
        QCOMPARE(f->counter(), 12);
    }

    void counterWriteFailureStoresNothing()
    {
        f->show();
        f->add(QStringLiteral("7591"));
        f->press(Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
        // The preferences now live under a regular file: every write fails.
        QFile blocker(f->env.folder() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppPaths::setSupportFolderForTest(blocker.fileName() + QStringLiteral("/sub"));
        // The reload makes Preferences use the new folder, where the counter cannot be written.
        Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
        f->answer(true);
        const QStringList shown = f->toasts();
        QCOMPARE(shown.size(), 1);
        // Only the prefix is fixed; the rest of the message comes from the system's own error
        // text.
        QVERIFY2(shown[0].startsWith(QStringLiteral("Error al guardar la venta: No se pudo guardar la preferencia fiscal_control_inicial: ")),
                 qPrintable(shown[0]));
        // A failed counter write stores no sale, lowers no stock, keeps the cart and shows no
        // result dialog.
        QVERIFY(f->ventas().empty());
        QCOMPARE(f->stockInStore(QStringLiteral("p-7591")), qint64(50));
        QCOMPARE(f->model().cart().size(), size_t(1));
        QVERIFY(!f->success());
    }

    // ---- The stored record and what the result dialog shows ----

    void storedSale_data()
    {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("efectivo");  // "-": as prefilled
        QTest::addColumn<QString>("pagoMovil"); // "-": as prefilled
        QTest::addColumn<QString>("extra");     // "-": no extra line
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<double>("pagoEfectivoDolar");
        QTest::addColumn<double>("pagoMobileBs");
        QTest::addColumn<double>("vueltoBs");
        QTest::addColumn<QStringList>("dialog");  // total USD, total Bs, efectivo, pago móvil, vuelto, ref ("" when absent)

        // 20 USD for a 12.50 USD cart leaves 7.50 USD of change, which at 40 is Bs. 300.00. The
        // reference line shows $7.50.
        QTest::newRow("20 USD cash for 12.50 at 40")
            << "Efectivo" << "USD" << "20" << "-" << "-" << "7592" << 1 << 20.0 << 0.0 << 300.0
            << QStringList{"$12.50 USD", "Bs. 500.00", "Efectivo: $20.00 USD", "", "Bs. 300.00", "Ref: $7.50 USD"};
        // 9.997 against 10.00 is 0.003 short. It is accepted with no change, and the dialog rounds
        // the cash to $10.00.
        QTest::newRow("0.003 USD short passes, no change")
            << "Efectivo" << "USD" << "9.997" << "-" << "-" << "7593" << 1 << 9.997 << 0.0 << 0.0
            << QStringList{"$10.00 USD", "Bs. 400.00", "Efectivo: $10.00 USD", "", "Bs. 0.00", ""};
        // Bs. 500 divided by 40 is 12.50 USD stored as cash. Against 10.00, that leaves 2.50 USD
        // of change, or Bs. 100.00.
        QTest::newRow("cash in bolívares")
            << "Efectivo" << "Bs" << "500" << "-" << "-" << "7593" << 1 << 12.5 << 0.0 << 100.0
            << QStringList{"$10.00 USD", "Bs. 400.00", "Efectivo: $12.50 USD", "", "Bs. 100.00", "Ref: $2.50 USD"};
        // The prefilled Bs. 400 plus the extra line's 50 is Bs. 450 stored. The Bs. 50 of change
        // is $1.25.
        QTest::newRow("card with an extra bolívar line")
            << "Tarjeta" << "USD" << "-" << "-" << "50" << "7593" << 1 << 0.0 << 450.0 << 50.0
            << QStringList{"$10.00 USD", "Bs. 400.00", "", "Pago Móvil: Bs. 450.00", "Bs. 50.00", "Ref: $1.25 USD"};
        // 4 × 1.50 is 6.00 USD, or Bs. 240. The prefilled amount pays it exactly.
        QTest::newRow("transfer, exact")
            << "Transferencia" << "USD" << "-" << "-" << "-" << "7591" << 4 << 0.0 << 240.0 << 0.0
            << QStringList{"$6.00 USD", "Bs. 240.00", "", "Pago Móvil: Bs. 240.00", "Bs. 0.00", ""};
        // $5 is Bs. 200, and another Bs. 200 by Pago Móvil makes up Bs. 400 with no change.
        QTest::newRow("cash and mobile payment mixed")
            << "Pago Móvil" << "USD" << "5" << "200" << "-" << "7593" << 1 << 5.0 << 200.0 << 0.0
            << QStringList{"$10.00 USD", "Bs. 400.00", "Efectivo: $5.00 USD", "Pago Móvil: Bs. 200.00", "Bs. 0.00", ""};
        // Bs. 0.10 of change is 0.0025 USD, below half a cent, so no reference line is shown.
        QTest::newRow("change below half a cent shows no reference")
            << "Pago Móvil" << "USD" << "-" << "400.1" << "-" << "7593" << 1 << 0.0 << 400.1 << 0.1
            << QStringList{"$10.00 USD", "Bs. 400.00", "", "Pago Móvil: Bs. 400.10", "Bs. 0.10", ""};
    }
    void storedSale()
    {
        QFETCH(QString, metodo);
        QFETCH(QString, currency);
        QFETCH(QString, efectivo);
        QFETCH(QString, pagoMovil);
        QFETCH(QString, extra);
        QFETCH(QString, codigo);
        QFETCH(int, cantidad);
        QFETCH(double, pagoEfectivoDolar);
        QFETCH(double, pagoMobileBs);
        QFETCH(double, vueltoBs);
        QFETCH(QStringList, dialog);
        f->show();
        // Currency and method are chosen before the lines are added. Each added line resets the
        // payment to the total, so typed amounts come after add.
        f->model().selectCurrency(currency);
        f->model().selectMetodo(metodo);
        f->add(codigo, cantidad);
        // A "-" keeps the amount the page filled in for the total.
        if (efectivo != QLatin1String("-"))
            f->model().setEfectivoText(efectivo);
        if (pagoMovil != QLatin1String("-"))
            f->model().setPagoMovilText(pagoMovil);
        if (extra != QLatin1String("-")) {
            QVERIFY(f->model().addExtraLine());
            f->model().setExtraLineText(0, extra);
        }
        f->sell();
        QTRY_VERIFY(f->success());
        const std::vector<Venta> sales = f->ventas();
        QCOMPARE(sales.size(), size_t(1));
        const Venta& v = sales[0];
        const Producto& p = f->stored[codigo];
        QCOMPARE(v.id.size(), 36);
        // A version 4 UUID has its version digit at index 14 of its 36 characters.
        QCOMPARE(v.id[14], QLatin1Char('4'));  // version 4
        // The expected total is the price from stored times the quantity.
        QCOMPARE(v.totalDolar, p.precioDolar * cantidad);
        QCOMPARE(v.fechaVenta, Timestamp(kNow));
        QCOMPARE(v.sincronizado, false);
        QCOMPARE(v.pagoEfectivoDolar, pagoEfectivoDolar);
        QCOMPARE(v.pagoMobileBs, pagoMobileBs);
        QCOMPARE(v.vueltoBs, vueltoBs);
        QCOMPARE(v.tasaBcvUsada, 40.0);
        // With no buyer entered, the sale stores the default name and RIF text.
        QCOMPARE(v.buyerName, QStringLiteral("CONSUMIDOR FINAL"));
        QCOMPARE(v.buyerRif, QStringLiteral("Venta Sin Identificación"));
        QCOMPARE(v.esFiado, false);
        QCOMPARE(v.fiadoSaldado, false);
        QCOMPARE(v.buyerPhone, std::nullopt);
        QCOMPARE(v.fechaSaldo, std::nullopt);
        // The store's stock falls by exactly the quantity sold.
        QCOMPARE(f->stockInStore(p.id), p.stockLocal - cantidad);

        QCOMPARE(f->successText("ventaTotalUsd"), dialog[0]);
        QCOMPARE(f->successText("ventaTotalBs"), dialog[1]);
        QCOMPARE(f->successText("ventaEfectivo"), dialog[2]);
        QCOMPARE(f->successText("ventaPagoMovil"), dialog[3]);
        QCOMPARE(f->successText("ventaVuelto"), dialog[4]);
        QCOMPARE(f->successText("ventaVueltoRef"), dialog[5]);
        QCOMPARE(f->toasts(), QStringList());
    }

    void creditSale()
    {
        f->show();
        f->add(QStringLiteral("7593"));
        f->model().selectMetodo(SalesModel::kFiado);
        // The spaces around the name and the phone must be trimmed before storing.
        f->model().setBuyerName(QStringLiteral("  María Pérez "));
        f->model().setBuyerPhone(QStringLiteral("  +584121234567 "));
        // Amounts typed for a credit sale are ignored: the sale stores zero for each payment.
        f->model().setEfectivoText(QStringLiteral("3"));
        f->model().setPagoMovilText(QStringLiteral("100"));
        f->sell();
        QTRY_VERIFY(f->success());
        const Venta v = f->ventas().at(0);
        QCOMPARE(v.pagoEfectivoDolar, 0.0);
        QCOMPARE(v.pagoMobileBs, 0.0);
        QCOMPARE(v.vueltoBs, 0.0);
        QCOMPARE(v.esFiado, true);
        QCOMPARE(v.fiadoSaldado, false);
        QCOMPARE(v.buyerPhone, QStringLiteral("+584121234567"));
        QCOMPARE(v.buyerName, QStringLiteral("María Pérez"));
        QCOMPARE(v.totalDolar, 10.0);
        QCOMPARE(f->successText("ventaEfectivo"), QString());
        QCOMPARE(f->successText("ventaPagoMovil"), QString());
        QCOMPARE(f->successText("ventaVuelto"), QStringLiteral("Bs. 0.00"));
        QCOMPARE(f->successText("ventaVueltoRef"), QString());
        // The default RIF: no client, and no phone on any client.
        QVERIFY(DatabaseService::instance().getAllClientes().empty());
        // The method stays; the phone is emptied.
        QCOMPARE(f->model().metodoPago(), SalesModel::kFiado);
        QCOMPARE(f->model().buyerPhone(), QString());
    }

    // A split payment and a credit sale from the keyboard alone: keys to the window at a
    // person's pace ("=" types a text, "@" names the field that must hold the focus).
    void keyboardOnlySale_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<double>("pagoEfectivoDolar");
        QTest::addColumn<double>("pagoMobileBs");
        QTest::addColumn<bool>("esFiado");
        QTest::addColumn<QString>("buyerName");
        QTest::addColumn<QString>("buyerRif");
        QTest::addColumn<QString>("buyerPhone");
        // F10, Backtab to the Bs currency chip, Space to select it, Tab back, then Bs. 200, which
        // is $5 at 40.
        QStringList split{"F10", "@efectivoField", "Backtab", "@currencyBs", "Space", "Tab", "@efectivoField", "=200"};
        // Seven Tabs lead from the cash field to the Pago Móvil field.
        for (int chip = 0; chip < 7; ++chip)
            split << "Tab";
        // Bs. 100 in the main field and Bs. 100 in an extra line make Bs. 200 by Pago Móvil. With
        // the cash, that pays the Bs. 400 total.
        split << "@pagoMovilField" << "=100" << "Tab" << "@addExtraLine" << "Space" << "@extraPagoMovil0" << "=100";
        QTest::newRow("Bs cash, mobile payment and a second bank")
            << split << 5.0 << 200.0 << false << "CONSUMIDOR FINAL" << QString::fromUtf8("Venta Sin Identificación") << "";
        // Three Backtabs from the cash field reach metodo_4, and Space selects credit. Name, RIF
        // and phone then follow in Tab order.
        QTest::newRow("credit sale")
            << QStringList{"F10", "Backtab", "Backtab", "Backtab", "@metodo_4", "Space", "@buyerName", "=Ana Rojas", "Tab",
                           "@buyerRif", "=V-20111222", "Tab", "@buyerPhone", "=04121234567"}
            << 0.0 << 0.0 << true << "Ana Rojas" << "V-20111222" << "04121234567";
    }
    void keyboardOnlySale()
    {
        QFETCH(QStringList, keys);
        QFETCH(double, pagoEfectivoDolar);
        QFETCH(double, pagoMobileBs);
        QFETCH(bool, esFiado);
        QFETCH(QString, buyerName);
        QFETCH(QString, buyerRif);
        QFETCH(QString, buyerPhone);
        f->show();
        f->add(QStringLiteral("7593"));  // 10.00 USD, Bs. 400.00
        QWindow* window = f->window.windowHandle();
        // "=" entries are typed, "@" entries check the focused widget's name, and all others are
        // key names.
        for (const QString& key : keys) {
            if (key.startsWith(u'=')) {
                Typing::type(window, key.mid(1));
            } else if (key.startsWith(u'@')) {
                QWidget* focus = QApplication::focusWidget();
                QCOMPARE(focus ? focus->objectName() : QStringLiteral("<none>"), key.mid(1));
            } else {
                // Any name other than the three listed is sent as Space.
                const Qt::Key k = key == u"F10"       ? Qt::Key_F10
                                  : key == u"Tab"     ? Qt::Key_Tab
                                  : key == u"Backtab" ? Qt::Key_Backtab
                                                      : Qt::Key_Space;
                // Backtab is sent with Shift held, as a keyboard produces it.
                Typing::press(window, k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            }
        }
        Typing::press(window, Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
        QVERIFY(Typing::answerQuestion(f->confirmation(), QStringLiteral("enter")));
        QTRY_VERIFY(f->success());
        const std::vector<Venta> sales = f->ventas();
        QCOMPARE(sales.size(), size_t(1));
        const Venta& v = sales[0];
        QCOMPARE(v.totalDolar, 10.0);
        QCOMPARE(v.pagoEfectivoDolar, pagoEfectivoDolar);
        QCOMPARE(v.pagoMobileBs, pagoMobileBs);
        QCOMPARE(v.vueltoBs, 0.0);
        QCOMPARE(v.esFiado, esFiado);
        QCOMPARE(v.buyerName, buyerName);
        QCOMPARE(v.buyerRif, buyerRif);
        QCOMPARE(v.buyerPhone.value_or(QString()), buyerPhone);
    }

    // ---- Clients ----

    void clientRule_data()
    {
        QTest::addColumn<QStringList>("rifs");    // one sale per entry
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("fiado");
        QTest::addColumn<QStringList>("clients");  // "cedulaRif|nombre", in name order
        QTest::addColumn<QString>("storedRif");   // of the last sale
        // The RIF and the name are trimmed before the client is created.
        QTest::newRow("new RIF makes one client") << QStringList{" J-123 "} << QStringList{" Bodega Luis "} << false
                                                  << QStringList{"J-123|Bodega Luis"} << "J-123";
        // A second sale with the same RIF creates no client and keeps the first name.
        QTest::newRow("same RIF again makes none, name kept")
            << QStringList{"J-123", "J-123"} << QStringList{"Bodega Luis", "Otro Nombre"} << false
            << QStringList{"J-123|Bodega Luis"} << "J-123";
        // RIFs are compared case-sensitively. Clients are listed by name, so the client named
        // "Ana" comes before the one named "Beto".
        QTest::newRow("RIF differing in case is another client")
            << QStringList{"j-123", "J-123"} << QStringList{"Ana", "Beto"} << false << QStringList{"j-123|Ana", "J-123|Beto"} << "J-123";
        // An empty name creates the client under the default buyer name.
        QTest::newRow("new RIF with the default name") << QStringList{"V-55"} << QStringList{""} << false
                                                       << QStringList{"V-55|CONSUMIDOR FINAL"} << "V-55";
        QTest::newRow("default RIF makes none") << QStringList{"Venta Sin Identificación"} << QStringList{"Pedro"} << false
                                                << QStringList{} << "Venta Sin Identificación";
        // A RIF of only spaces counts as no RIF: the sale stores the default text and no client is
        // created.
        QTest::newRow("emptied RIF makes none") << QStringList{"   "} << QStringList{"Pedro"} << false << QStringList{}
                                                << "Venta Sin Identificación";
        // A credit sale needs a phone, but the client created from it still gets no phone.
        QTest::newRow("credit sale client has no phone") << QStringList{"V-77"} << QStringList{"Rosa"} << true
                                                         << QStringList{"V-77|Rosa"} << "V-77";
    }
    void clientRule()
    {
        QFETCH(QStringList, rifs);
        QFETCH(QStringList, names);
        QFETCH(bool, fiado);
        QFETCH(QStringList, clients);
        QFETCH(QString, storedRif);
        f->show();
        for (int i = 0; i < rifs.size(); ++i) {
            f->add(QStringLiteral("7591"));
            // Every credit sale needs a phone, or the checkout refuses it before the question.
            if (fiado) {
                f->model().selectMetodo(SalesModel::kFiado);
                f->model().setBuyerPhone(QStringLiteral("0414"));
            }
            f->model().setBuyerRif(rifs[i]);
            f->model().setBuyerName(names[i]);
            f->sell();
            QTRY_VERIFY(f->success());
            // The result dialog is closed so the next sale starts on a reset page.
            f->closeSuccess();
        }
        QStringList got;
        for (const Cliente& c : DatabaseService::instance().getAllClientes()) {
            got << c.cedulaRif + QLatin1Char('|') + c.nombre;
            // Every client is created with no phone and no address, a 36-character id and the
            // fixed time.
            QCOMPARE(c.telefono, std::nullopt);
            QCOMPARE(c.direccion, std::nullopt);
            QCOMPARE(c.id.size(), 36);
            QCOMPARE(c.fechaRegistro, Timestamp(kNow));
        }
        QCOMPARE(got, clients);
        QCOMPARE(f->ventas().size(), size_t(rifs.size()));
        QCOMPARE(f->latest().buyerRif, storedRif);
    }

    // ---- Stock and the reset ----

    void resetAfterSale()
    {
        f->show();
        // The search is set up first; the reset must keep the search while clearing everything
        // else set below.
        f->model().setSearchText(QStringLiteral("harina"));
        f->model().runPendingSearch();
        f->model().keyboardMoveDown();
        const int selected = f->model().selectedIndex();
        f->model().selectMetodo(SalesModel::kEfectivo);
        f->model().selectCurrency(SalesModel::kBs);
        f->add(QStringLiteral("7591"), 2);
        f->model().addExtraLine();
        f->model().addExtraLine();
        f->model().setExtraLineText(0, QStringLiteral("10"));
        f->model().setBuyerName(QStringLiteral("Ana"));
        f->model().setBuyerRif(QStringLiteral("V-1"));
        f->model().setShowNota(true);
        f->model().setNotaText(QStringLiteral("entregar mañana"));
        int changes = 0;
        // Counts the model's changed signal during the whole sale and the reset that follows it.
        connect(&f->model(), &SalesModel::changed, this, [&changes] { ++changes; });
        f->sell();
        QTRY_VERIFY(f->success());
        // One signal for the whole reset, not one for each field cleared.
        QCOMPARE(changes, 1);  // one redraw
        SalesModel& m = f->model();
        QVERIFY(m.cart().empty());
        QCOMPARE(m.efectivoCurrency(), SalesModel::kUsd);
        QCOMPARE(m.efectivoText(), QStringLiteral("0.00"));
        QCOMPARE(m.pagoMovilText(), QStringLiteral("0.00"));
        QVERIFY(m.extraPagoMovilTexts().isEmpty());
        QCOMPARE(m.buyerName(), SalesModel::kDefaultBuyerName);
        QCOMPARE(m.buyerRif(), SalesModel::kDefaultBuyerRif);
        QCOMPARE(m.buyerPhone(), QString());
        QCOMPARE(m.notaText(), QString());
        QCOMPARE(m.showNota(), false);
        QCOMPARE(m.metodoPago(), SalesModel::kEfectivo);
        // The search text, the selected row and the single filtered result all survive the reset.
        QCOMPARE(m.searchText(), QStringLiteral("harina"));
        QCOMPARE(m.selectedIndex(), selected);
        QCOMPARE(m.filteredCount(), 1);
        // 50 - 2 = 48: the page's list drops the sold quantity without reloading.
        QCOMPARE(f->listed(QStringLiteral("7591")).stockLocal, qint64(48));
        // What the page shows follows.
        QCOMPARE(f->screen->findChild<QLineEdit*>(QStringLiteral("buyerName"))->text(), SalesModel::kDefaultBuyerName);
        auto* list = f->screen->findChild<ProductResultList*>(QStringLiteral("resultList"));
        // Row 0 of the filtered list is 7591, and its stock text follows the model.
        QCOMPARE(list->model()->index(0, 0).data(ProductResultsModel::StockTextRole).toString(), QStringLiteral("Stock: 48"));
    }

    void listedStock_data()
    {
        QTest::addColumn<qint64>("restockTo");  // in the store, after the page loaded
        QTest::addColumn<int>("sold");
        QTest::addColumn<qint64>("listed");
        QTest::addColumn<qint64>("inStore");
        // The page lists 5 and the store has 10. Selling 7 takes the store to 3, and the list
        // computes 5 - 7, which it shows as 0.
        QTest::newRow("below the quantity sold shows 0") << qint64(10) << 7 << qint64(0) << qint64(3);
        QTest::newRow("exactly the quantity sold") << qint64(5) << 5 << qint64(0) << qint64(0);
        QTest::newRow("above it") << qint64(5) << 2 << qint64(3) << qint64(3);
        // A stock above 99999 is listed as 99999, and it stays at that figure after a sale.
        QTest::newRow("listed above the ceiling") << qint64(200000) << 1 << qint64(99999) << qint64(199999);
    }
    void listedStock()
    {
        QFETCH(qint64, restockTo);
        QFETCH(int, sold);
        QFETCH(qint64, listed);
        QFETCH(qint64, inStore);
        // Only the ceiling row saves the high stock before show, so the page loads it.
        if (restockTo > 99999) {
            Producto p = f->stored[QStringLiteral("7593")];
            p.stockLocal = restockTo + 1;
            f->save(p);
        }
        f->show();  // "Malta Polar" listed with 5 (or the high stock)
        // The store is changed after the page has loaded, so the list and the store disagree from
        // here on.
        Producto p = *DatabaseService::instance().getProductoByUuid(QStringLiteral("p-7593"));
        p.stockLocal = restockTo;
        DatabaseService::instance().saveProducto(p);
        f->add(QStringLiteral("7593"));
        // Sets the single line's quantity straight to the units to be sold.
        f->model().setLineQuantity(0, sold);
        f->sell();
        QTRY_VERIFY(f->success());
        QCOMPARE(f->listed(QStringLiteral("7593")).stockLocal, listed);
        QCOMPARE(f->stockInStore(QStringLiteral("p-7593")), inStore);
        QCOMPARE(f->listed(QStringLiteral("7591")).stockLocal, qint64(50));
    }

    // Two lines of one product (its barcode changed between two adds) lower it once by both.
    void linesOfOneProductAddUp()
    {
        f->show();
        f->add(QStringLiteral("7591"), 2);
        // Only the barcode changes in the store, so the next add by the new code makes a second
        // line for the same id.
        Producto renamed = *DatabaseService::instance().getProductoByUuid(QStringLiteral("p-7591"));
        renamed.codigoBarras = QStringLiteral("7591-B");
        DatabaseService::instance().saveProducto(renamed);
        QVERIFY(f->model().addProductoToCart(*DatabaseService::instance().getProductoByCodigoBarras(QStringLiteral("7591-B"))));
        QCOMPARE(f->model().cart().size(), size_t(2));
        f->sell();
        QTRY_VERIFY(f->success());
        // 2 + 1 units leave 50 - 3 = 47 in stock, and the total is 3 × 1.50 = 4.50.
        QCOMPARE(f->stockInStore(QStringLiteral("p-7591")), qint64(47));
        QCOMPARE(f->ventas().at(0).totalDolar, 4.5);
    }

    // ---- The confirmed sale is the one stored ----

    void changesDuringConfirmation_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a scan adds a line") << "scan";
        QTest::newRow("a quantity raised") << "quantity";
        QTest::newRow("the rate changes") << "rate";
        QTest::newRow("the cash field is edited") << "cash";
        QTest::newRow("the buyer is edited") << "buyer";
        QTest::newRow("the method changes to credit") << "method";
        QTest::newRow("the cart is cleared") << "clear";
    }
    void changesDuringConfirmation()
    {
        QFETCH(QString, change);
        f->show();
        f->add(QStringLiteral("7592"));
        f->model().selectEfectivo();
        f->model().setEfectivoText(QStringLiteral("20"));
        f->model().setBuyerRif(QStringLiteral("J-1"));
        f->model().setBuyerName(QStringLiteral("Luis"));
        // Scanning is on before the question, off while it is open, and on again after the sale.
        QVERIFY(f->screen->isScanningEnabled());
        f->press(Qt::Key_F12);
        QTRY_VERIFY(f->confirmation());
        // What the question shows: 12.50 USD, or Bs. 500.00 at 40.
        QCOMPARE(f->confirmation()->findChild<QLabel*>(QStringLiteral("confirmTotal"))->text(), QStringLiteral("$12.50 / Bs. 500.00"));
        QVERIFY(!f->screen->isScanningEnabled());
        SalesModel& m = f->model();
        // Each row changes one thing after the question is open; none of these changes may reach
        // the stored sale.
        if (change == QLatin1String("scan")) {
            QVERIFY(m.addProductoToCart(*DatabaseService::instance().getProductoByCodigoBarras(QStringLiteral("7591"))));
        } else if (change == QLatin1String("quantity")) {
            m.setLineQuantity(0, 5);
        } else if (change == QLatin1String("rate")) {
            f->services.tasa.setValue(50.0);
        } else if (change == QLatin1String("cash")) {
            m.setEfectivoText(QStringLiteral("100"));
        } else if (change == QLatin1String("buyer")) {
            m.setBuyerRif(QStringLiteral("J-2"));
            m.setBuyerName(QStringLiteral("Otro"));
        } else if (change == QLatin1String("method")) {
            m.selectMetodo(SalesModel::kFiado);
        } else if (change == QLatin1String("clear")) {
            m.clearCart();
        }
        // Empties and discards any toast the change raised, so nothing stale is left on the bar.
        f->toasts();
        f->answer(true);
        QTRY_VERIFY(f->success());
        QVERIFY(f->screen->isScanningEnabled());
        const std::vector<Venta> sales = f->ventas();
        QCOMPARE(sales.size(), size_t(1));
        const Venta& v = sales[0];
        // The stored sale is the one confirmed: 12.50 at 40, 20 cash, Bs. 300 of change, the first
        // buyer and only 7592.
        QCOMPARE(v.totalDolar, 12.5);
        QCOMPARE(v.tasaBcvUsada, 40.0);
        QCOMPARE(v.pagoEfectivoDolar, 20.0);
        QCOMPARE(v.vueltoBs, 300.0);
        QCOMPARE(v.esFiado, false);
        QCOMPARE(v.buyerRif, QStringLiteral("J-1"));
        QCOMPARE(v.buyerName, QStringLiteral("Luis"));
        QCOMPARE(v.itemsJson,
                 QStringLiteral(R"([{"nombre":"Café Fama de América","codigoBarras":"7592","precioDolar":12.5,"cantidad":1}])"));
        QCOMPARE(f->stockInStore(QStringLiteral("p-7592")), qint64(19));
        QCOMPARE(f->stockInStore(QStringLiteral("p-7591")), qint64(50));
        QCOMPARE(DatabaseService::instance().getAllClientes().size(), size_t(1));
        QCOMPARE(DatabaseService::instance().getAllClientes()[0].nombre, QStringLiteral("Luis"));
        QCOMPARE(f->successText("ventaTotalBs"), QStringLiteral("Bs. 500.00"));
        // The cart is emptied after the sale in every row, including the one where it was already
        // cleared.
        QVERIFY(f->model().cart().empty());
    }

    // ---- Items ----

    void itemsJsonBytes()
    {
        // A barcode containing a quote, and a name containing quotes and a backslash, test how the
        // items text is escaped.
        Producto odd = Fixture::product("750\"1", "Piña \"La Ñapa\" \\ 1/2 kg", 2.0, 9);
        odd.id = QStringLiteral("p-odd");
        f->save(odd);
        // A price of 0.1, to check how a fractional price is written.
        Producto tenth = Fixture::product("7595", "Caramelo", 0.1, 100);
        f->save(tenth);
        f->show();
        f->add(QStringLiteral("750\"1"), 3);
        f->add(QStringLiteral("7595"), 2);
        f->add(QStringLiteral("7592"));
        f->sell();
        QTRY_VERIFY(f->success());
        // Quotes and backslashes are escaped, non-ASCII letters stay as UTF-8 bytes, whole prices
        // keep ".0" (2.0), and the lines follow the order they were added.
        const QByteArray expected =
            "[{\"nombre\":\"Pi\xc3\xb1" "a \\\"La \xc3\x91" "apa\\\" \\\\ 1/2 kg\",\"codigoBarras\":\"750\\\"1\",\"precioDolar\":2.0,\"cantidad\":3},"
            "{\"nombre\":\"Caramelo\",\"codigoBarras\":\"7595\",\"precioDolar\":0.1,\"cantidad\":2},"
            "{\"nombre\":\"Caf\xc3\xa9 Fama de Am\xc3\xa9rica\",\"codigoBarras\":\"7592\",\"precioDolar\":12.5,\"cantidad\":1}]";
        QCOMPARE(f->ventas().at(0).itemsJson->toUtf8(), expected);
        // The store reads it back as the same text.
        const auto parsed = nlohmann::ordered_json::parse(f->ventas().at(0).itemsJson->toStdString());
        QCOMPARE(parsed.size(), size_t(3));
        QVERIFY(parsed[0]["precioDolar"].is_number_float());
        QVERIFY(parsed[0]["cantidad"].is_number_integer());
    }

    // ---- Printing ----

    void imprimirHandsTheTicket()
    {
        f->show();
        f->add(QStringLiteral("7591"), 2);
        f->add(QStringLiteral("7593"));
        // The buyer fields have spaces around them; the expected ticket uses the trimmed values.
        f->model().setBuyerRif(QStringLiteral(" J-123 "));
        f->model().setBuyerName(QStringLiteral(" Bodega Luis "));
        f->sell();
        QTRY_VERIFY(f->success());
        const Venta v = f->ventas().at(0);
        // "Imprimir" closes the result dialog and hands exactly one job to the printer.
        f->success()->findChild<QPushButton*>(QStringLiteral("ventaImprimir"))->click();
        QTRY_VERIFY(!f->success());
        QTRY_COMPARE(f->printer.jobNames.size(), 1);
        // The job name is "Ticket_", then the first eight characters of the id in upper case, then
        // ".pdf".
        QCOMPARE(f->printer.jobNames[0], QStringLiteral("Ticket_") + v.id.left(8).toUpper() + QStringLiteral(".pdf"));
        // The lines as the ticket shows them: 2 × 1.50 = 3.00 for 7591 and 1 × 10.00 for 7593.
        const std::vector<PdfItem> items{PdfItem(QStringLiteral("Harina PAN"), 2, 1.5, 3.0),
                                         PdfItem(QStringLiteral("Malta Polar"), 1, 10.0, 10.0)};
        // Builds the ticket from the stored sale and the trimmed buyer, so the printed bytes must
        // match exactly.
        const QByteArray expected = PdfInvoiceService::buildTicket(v, items, 1, QStringLiteral("Bodega Luis"), QStringLiteral("J-123"));
        QCOMPARE(f->printer.documents[0], expected);
        // A ticket with other lines is another document.
        const std::vector<PdfItem> other{PdfItem(QStringLiteral("Harina PAN"), 1, 1.5, 1.5),
                                         PdfItem(QStringLiteral("Malta Polar"), 1, 10.0, 10.0)};
        // Different lines give different bytes, so the equality above really depends on the lines.
        QVERIFY(PdfInvoiceService::buildTicket(v, other, 1, QStringLiteral("Bodega Luis"), QStringLiteral("J-123")) != expected);
    }

    void nuevaVentaPrintsNothing()
    {
        f->show();
        f->add(QStringLiteral("7591"));
        f->sell();
        QTRY_VERIFY(f->success());
        f->closeSuccess();
        // Lets any queued work run, so a print started by "Nueva Venta" would show up before the
        // check.
        QCoreApplication::processEvents();
        QVERIFY(f->printer.jobNames.isEmpty());
        // The page takes the next sale.
        f->add(QStringLiteral("7591"));
        f->sell();
        QTRY_VERIFY(f->success());
        // After "Nueva Venta" the page accepts a second sale, and the store holds two.
        QCOMPARE(f->ventas().size(), size_t(2));
    }
};

POS_UI_TEST_MAIN(CheckoutTest)
#include "checkout_test.moc"
