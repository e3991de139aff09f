/*
 * Tests the sales screen's barcode handling against the real database, lookup and dialogs. Each
 * test builds a fresh Fixture: three stored products and a SalesScreen inside a shown, active
 * window. A test then feeds codes either straight into SalesScanning::handleBarcodeScanned or as
 * key clicks to the window. It checks the result through the cart, the scan log, the snack bar
 * toasts and any ProductDialogWidget. ScanServices lets a test make the product load or the
 * barcode lookup throw partway through, so error paths can be checked without a broken database.
 */
#include "screens/inventory/product_dialog.h"
#include "screens/sales/camera_scan_dialog.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_scanning.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "services/database_service.h"
#include "support/await_task.h"
#include "support/records.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace {
// The real store, lookup, listener and dialogs; only the rate and the network stay out.
class ScanServices : public SalesScreenServices {
public:
    // Fixed at 40.0, and requestTasa does nothing, so the rate never changes during a test.
    ValueNotifier<double> tasa{40.0};
    // Both flags are read on every call, so setting one mid-test makes only the later calls throw.
    bool failLookup = false;
    bool failLoad = false;
    ValueNotifier<double>& tasaNotifier() override { return tasa; }
    std::vector<Producto> loadProductos() override
    {
        // The exception text is what the dialog shows after "Error al registrar producto: " in the
        // reload row.
        if (failLoad)
            throw std::runtime_error("tabla bloqueada");
        return SalesScreenServices::loadProductos();
    }
    void requestTasa() override {}
    ValueNotifier<bool>* onlineNotifier() override { return nullptr; }
    std::optional<Producto> productoByCodigoBarras(const QString& codigo) override
    {
        // Tests expect this message after "Error al buscar el producto: " in a toast, or after the
        // registration prefix in the dialog.
        if (failLookup)
            throw std::runtime_error("disco ilegible");
        return SalesScreenServices::productoByCodigoBarras(codigo);
    }
};

// Members are built in declaration order, so the database environment and services exist before
// the screen that uses them.
struct Fixture {
    TestEnv env;
    ScanServices services;
    QWidget window;
    SalesScreen* screen = nullptr;

    Fixture()
    {
        // Blocks until the database is open, so the products stored next land in it.
        awaitTask(DatabaseService::instance().init(QStringLiteral("caja")));
        store(QStringLiteral("7591001"), QStringLiteral("Harina PAN"), 50);
        store(QStringLiteral("7591002"), QStringLiteral("Arroz Mary"), 50);
        // The stock-0 product drives the "stock 0" rows, where a scan warns instead of adding.
        store(QStringLiteral("7591003"), QStringLiteral("Malta Polar"), 0);
        auto* root = new QVBoxLayout(&window);
        // The screen gets the services by reference, so the flags on ScanServices reach its calls.
        screen = new SalesScreen(true, {}, nullptr, services, &window);
        root->addWidget(screen);
        // Keys from wedge go to the window handle, so the window must be exposed and active before
        // any test types.
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Retries until the screen's model has loaded all three stored products.
        QTRY_COMPARE(model().allProducts().size(), size_t(3));
    }
    ~Fixture()
    {
        // The screen is deleted in the body, so it is gone before the database is reset.
        delete screen;
        DatabaseService::resetForTest();
    }
    static void store(const QString& code, const QString& name, qint64 stock)
    {
        // Ids are derived from the code, so "7591001" is stored as "id-7591001".
        Producto p = makeProducto(QStringLiteral("id-") + code, code, name, 2.0, 1.0, stock);
        DatabaseService::instance().saveProducto(p);
    }
    SalesModel& model() { return screen->model(); }
    QStringList cartNames()
    {
        QStringList out;
        for (const CartItem& line : model().cart())
            out << line.producto.nombre + u'×' + QString::number(line.cantidad);
        return out;
    }
    QStringList toasts()
    {
        QStringList out;
        SnackBar& snack = SnackBar::of(&window);
        // Drains the snack bar by reading and dismissing until it is empty. Calling toasts()
        // therefore also clears old messages.
        while (!snack.currentText().isEmpty()) {
            out << snack.currentText();
            snack.dismiss();
        }
        return out;
    }
    // Yields nullptr when no product dialog is a child of the screen; tests compare that against
    // the expected dialog flag.
    ProductDialogWidget* productDialog() { return screen->findChild<ProductDialogWidget*>(); }
    // A wedge scanner: the code at 10 ms a key, then Enter, sent to the window.
    void wedge(const QString& code)
    {
        for (QChar c : code)
            QTest::keyClick(window.windowHandle(), c.toLatin1());
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    }
};
}  // namespace

class SalesScanningTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;

private Q_SLOTS:
    // QtTest calls init before every test function and every data row, so no cart, log or dialog
    // carries over.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup()
    {
        f.reset();
        // isOpen is checked on the class, so this waits until no product dialog from the finished
        // test remains open.
        QTRY_VERIFY(!ProductDialogWidget::isOpen());
    }

    void sixScansKeepTheFiveNewest()
    {
        // "X1" is the first unknown code. It opens the dialog, so the three codes after it arrive
        // while the dialog is open.
        const QStringList codes{"7591001", "7591002", "X1", "7591001", "7591002", "ZZ9"};
        for (const QString& code : codes)
            SalesScanning::handleBarcodeScanned(*f->screen, code);
        // The unknown codes opened one dialog; it took no further scan.
        const QStringList log = f->model().scanLog();
        // The log holds 7591001, 7591002 and X1.
        QCOMPARE(log.size(), 3);  // scans after the dialog opened were ignored
        if (ProductDialogWidget* d = f->productDialog())
            delete d;
        for (int i = 0; i < 4; ++i)
            SalesScanning::handleBarcodeScanned(*f->screen, QStringLiteral("7591002"));
        const QStringList after = f->model().scanLog();
        QCOMPARE(after.size(), 5);
        // Every entry is "[hh:mm:ss] Escaneado: \"code\""; group 1 captures the code.
        const QRegularExpression entry(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] Escaneado: \"(.*)\"$"));
        QStringList shown;
        for (const QString& e : after) {
            const QRegularExpressionMatch m = entry.match(e);
            QVERIFY2(m.hasMatch(), qPrintable(e));
            shown << m.captured(1);
        }
        // Newest first: four 7591002 scans, then X1. The first 7591001 and 7591002 fell out.
        QCOMPARE(shown, (QStringList{"7591002", "7591002", "7591002", "7591002", "X1"}));
        QCOMPARE(f->model().lastScannedCode(), std::optional<QString>(QStringLiteral("7591002")));
    }

    void scannedCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("cart");
        QTest::addColumn<QString>("toast");  // first toast; a prefix
        QTest::addColumn<bool>("dialog");
        QTest::newRow("known") << "7591001" << QStringList{"Harina PAN×1"} << "Agregado: Harina PAN" << false;
        QTest::newRow("stock 0") << "7591003" << QStringList{} << "" << false;
        // The code carries markup so the toast and the barcode field can be checked to hold it as
        // literal text.
        QTest::newRow("unknown") << "<b>999</b>" << QStringList{} << "Código no registrado: <b>999</b>" << true;
    }

    void scannedCode()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, cart);
        QFETCH(QString, toast);
        QFETCH(bool, dialog);
        SalesScanning::handleBarcodeScanned(*f->screen, code);
        QCOMPARE(f->cartNames(), cart);
        const QStringList toasts = f->toasts();
        if (toast.isEmpty()) {
            // An empty expected toast means exactly one toast, the stock warning, and no
            // "Agregado" message.
            QVERIFY(!toasts.isEmpty());  // the stock warning only
            QVERIFY(!toasts.first().startsWith(QStringLiteral("Agregado")));
            QCOMPARE(toasts.size(), 1);
        } else {
            // value(0) gives an empty string when there is no toast, so a missing toast fails the
            // compare instead of crashing.
            QCOMPARE(toasts.value(0), toast);
        }
        QCOMPARE(f->productDialog() != nullptr, dialog);
        // Every row logs exactly one scan, including the stock-0 and unknown codes.
        QCOMPARE(f->model().scanLog().size(), 1);
        if (dialog)
            QCOMPARE(f->productDialog()->findChild<QLineEdit*>(QStringLiteral("barcodeField"))->text(), code);
    }

    void wedgeScanWithASelectedResultAddsOnlyTheScannedProduct()
    {
        f->model().setSearchText(QStringLiteral("Arroz"));
        QTRY_COMPARE(f->model().filteredCount(), 1);
        // Arroz Mary is the selected search result while Harina PAN's code is typed.
        f->model().setSelectedIndex(0);
        f->screen->setFocus();
        // The scanner's trailing Enter must not also add the selected Arroz Mary.
        f->wedge(QStringLiteral("7591001"));
        QCOMPARE(f->cartNames(), QStringList{"Harina PAN×1"});
        // After 150 ms the cart is unchanged, so no delayed add of the selection happens.
        QTest::qWait(150);
        QCOMPARE(f->cartNames(), QStringList{"Harina PAN×1"});
        // A person's Enter still adds the selected result.
        QTest::qWait(250);
        // Coming 400 ms after the scan, this lone Enter counts as a person's and adds the selected
        // result.
        QTest::keyClick(f->window.windowHandle(), Qt::Key_Return);
        QCOMPARE(f->cartNames(), (QStringList{"Harina PAN×1", "Arroz Mary×1"}));
    }

    void unknownCodeIsRegisteredAndAdded_data()
    {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QStringList>("cart");
        QTest::addColumn<bool>("announced");
        // With stock 15 the new product is added and announced. With stock 0 it is stored but
        // neither added nor announced.
        QTest::newRow("in stock") << "15" << QStringList{"Queso×1"} << true;
        QTest::newRow("stock 0") << "0" << QStringList{} << false;
    }

    void unknownCodeIsRegisteredAndAdded()
    {
        QFETCH(QString, stock);
        QFETCH(QStringList, cart);
        QFETCH(bool, announced);
        SalesScanning::handleBarcodeScanned(*f->screen, QStringLiteral("7790001"));
        ProductDialogWidget* d = f->productDialog();
        QVERIFY(d);
        // A second unknown code right after opens no second dialog and is not logged.
        SalesScanning::handleBarcodeScanned(*f->screen, QStringLiteral("7790002"));
        // Only one dialog exists, and the log still holds only the first code.
        QCOMPARE(f->screen->findChildren<ProductDialogWidget*>().size(), 1);
        QCOMPARE(f->model().scanLog().size(), 1);
        // Clears earlier toasts so the check at the end sees only what followed Save.
        f->toasts();
        d->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Queso"));
        d->findChild<QLineEdit*>(QStringLiteral("priceField"))->setText(QStringLiteral("3.5"));
        d->findChild<QLineEdit*>(QStringLiteral("stockField"))->setText(stock);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("productSave")), Qt::LeftButton);
        QTRY_VERIFY(!ProductDialogWidget::isOpen());
        // The product is stored in both rows, whether or not it reached the cart.
        QVERIFY(DatabaseService::instance().getProductoByCodigoBarras(QStringLiteral("7790001")));
        QCOMPARE(f->cartNames(), cart);
        QCOMPARE(f->toasts().contains(QStringLiteral("Producto registrado e incorporado.")), announced);
    }

    // The product is stored, then the page's reload or the lookup after it fails: the dialog says
    // so and stays open, and nothing reaches the cart.
    void failureAfterRegistrationStaysInTheDialog_data()
    {
        QTest::addColumn<bool>("reloadFails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("reload") << true << "Error al registrar producto: tabla bloqueada";
        QTest::newRow("lookup") << false << "Error al registrar producto: disco ilegible";
    }
    void failureAfterRegistrationStaysInTheDialog()
    {
        QFETCH(bool, reloadFails);
        QFETCH(QString, shown);
        SalesScanning::handleBarcodeScanned(*f->screen, QStringLiteral("7790001"));
        QPointer<ProductDialogWidget> d = f->productDialog();
        QVERIFY(d);
        (reloadFails ? f->services.failLoad : f->services.failLookup) = true;
        d->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Queso"));
        d->findChild<QLineEdit*>(QStringLiteral("priceField"))->setText(QStringLiteral("3.5"));
        d->findChild<QLineEdit*>(QStringLiteral("stockField"))->setText(QStringLiteral("15"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("productSave")), Qt::LeftButton);
        QPointer<QLabel> error = d->findChild<QLabel*>(QStringLiteral("productErrorText"));
        // Waits until the label shows the text or is destroyed. The next line tells a closed
        // dialog from a wrong message.
        QTRY_VERIFY(!error || error->text() == shown);
        QVERIFY2(d && error, "the dialog closed");
        QCOMPARE(error->text(), shown);
        QVERIFY(error->isVisible());
        QVERIFY(ProductDialogWidget::isOpen());
        QVERIFY(d->isVisible());
        // The product stays stored even though the dialog reports an error.
        QVERIFY(DatabaseService::instance().getProductoByCodigoBarras(QStringLiteral("7790001")));
        QVERIFY(f->cartNames().isEmpty());
        QVERIFY(!f->toasts().contains(QStringLiteral("Producto registrado e incorporado.")));
        // The list keeps what it held.
        QCOMPARE(f->model().allProducts().size(), size_t(reloadFails ? 3 : 4));
    }

    void cancellingRegistrationAddsNothing()
    {
        SalesScanning::handleBarcodeScanned(*f->screen, QStringLiteral("7790001"));
        QVERIFY(f->productDialog());
        // Cancel closes the dialog without saving the typed code.
        QTest::mouseClick(f->productDialog()->findChild<QPushButton*>(QStringLiteral("productCancel")), Qt::LeftButton);
        QTRY_VERIFY(!ProductDialogWidget::isOpen());
        QVERIFY(f->cartNames().isEmpty());
        QVERIFY(!DatabaseService::instance().getProductoByCodigoBarras(QStringLiteral("7790001")));
    }

    void scansDuringACheckoutChangeNothing()
    {
        // While a checkout runs, both the direct call and the keyboard path must be ignored.
        f->screen->setCheckoutRunning(true);
        SalesScanning::handleBarcodeScanned(*f->screen, QStringLiteral("7591001"));
        f->wedge(QStringLiteral("7591002"));
        // Gives any delayed handling of the wedge time to act before checking that nothing
        // changed.
        QTest::qWait(120);
        QVERIFY(f->cartNames().isEmpty());
        QVERIFY(f->model().scanLog().isEmpty());
        f->screen->setCheckoutRunning(false);
        f->wedge(QStringLiteral("7591002"));
        // One line only: scans made during the checkout were not queued and replayed.
        QCOMPARE(f->cartNames(), QStringList{"Arroz Mary×1"});
    }

    void failingLookupIsReportedNotThrown()
    {
        f->services.failLookup = true;
        f->wedge(QStringLiteral("7591001"));
        QVERIFY(f->cartNames().isEmpty());
        // The exception becomes exactly one toast instead of escaping the key handler.
        QCOMPARE(f->toasts(), QStringList{"Error al buscar el producto: disco ilegible"});
        // The scan is logged even though its lookup failed.
        QCOMPARE(f->model().scanLog().size(), 1);
    }

    void manualScanDialogTakesOneCode()
    {
        // Opens the manual CameraScanDialog as a child of the screen.
        f->services.triggerCameraScanner(*f->screen);
        CameraScanDialog* d = f->screen->findChild<CameraScanDialog*>();
        QVERIFY(d);
        QTRY_VERIFY(d->isVisible());
        QPointer<CameraScanDialog> dialog(d);
        auto* process = d->findChild<QPushButton*>(QStringLiteral("cameraScanProcess"));
        // A blank code keeps the dialog open and logs nothing.
        d->codeField()->setText(QStringLiteral("   "));
        QTest::mouseClick(process, Qt::LeftButton);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(f->model().scanLog().isEmpty());
        // Surrounding spaces are trimmed, so the logged code is exactly "7591001".
        d->codeField()->setText(QStringLiteral("  7591001 "));
        QTest::keyClick(d->codeField(), Qt::Key_Return);
        QCOMPARE(f->cartNames(), QStringList{"Harina PAN×1"});
        QCOMPARE(f->model().lastScannedCode(), std::optional<QString>(QStringLiteral("7591001")));
        // After taking one code the dialog is destroyed, which clears the QPointer.
        QTRY_VERIFY(!dialog);
    }

    // The manual dialog's field is for codes: a wedge scanner's Enter there submits the code.
    void manualScanDialogTakesAScannersCode()
    {
        f->services.triggerCameraScanner(*f->screen);
        QPointer<CameraScanDialog> dialog = f->screen->findChild<CameraScanDialog*>();
        QVERIFY(dialog);
        // The typed keys only reach the code field if the dialog window is active and the field
        // has focus.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_VERIFY(dialog->codeField()->hasFocus());
        Typing::scan(dialog->windowHandle(), QStringLiteral("7591002"));
        // Retries because the typed keys may arrive over several event loop turns.
        QTRY_COMPARE(f->cartNames(), QStringList{"Arroz Mary×1"});
        QTRY_VERIFY(!dialog);
    }
};

// SalesScanningTest declares Q_OBJECT inside this .cpp file, so the .moc file generated from it
// must be included after the class.
POS_UI_TEST_MAIN(SalesScanningTest)
#include "sales_scanning_test.moc"
