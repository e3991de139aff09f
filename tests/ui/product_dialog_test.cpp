/*
 * Drives the product form that registers a new product or edits a stored one, on the real store.
 * Each test opens the dialog through a Fixture that owns the test environment, a store opened for
 * the tenant "caja", a shown parent window, and an onSaved follow-up that counts its calls and can
 * be told to throw. Tests set fields by object name or send keys to the dialog's window, press the
 * save button, and wait until saving ends or the dialog closes. They then compare the store's
 * rows, the error shown and the follow-up count.
 */
#include "core/barcode_scanner_controller.h"
#include "core/log.h"
#include "screens/inventory/product_dialog.h"
#include "services/database_service.h"
#include "support/await_task.h"
#include "support/records.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "support/ui_test_main.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace {
// Members are destroyed in reverse order, so the window and any dialog still parented to it go
// before the test environment.
struct Fixture {
    TestEnv env;
    QWidget window;
    int onSavedCalls = 0;
    int failOnSaved = 0;  // this many calls of onSaved throw

    // Opens the store for the tenant before any dialog is made, and shows the parent window so
    // dialogs on it can become active.
    Fixture()
    {
        awaitTask(DatabaseService::instance().init(QStringLiteral("caja")));
        window.resize(800, 600);
        window.show();
    }
    // Resets the store singleton so the next test starts with an empty store.
    ~Fixture() { DatabaseService::resetForTest(); }

    // Parents the dialog to the window and opens it with QDialog::open, which returns at once, so
    // the test goes on while the dialog is shown; the caller deletes it.
    ProductDialogWidget* open(std::optional<Producto> product, std::optional<QString> barcode = std::nullopt)
    {
        auto* d = new ProductDialogWidget(&window, std::move(product), std::move(barcode), DatabaseService::instance(),
                                          [this]() -> QCoro::Task<void> {
                                              ++onSavedCalls;
                                              if (failOnSaved > 0) {
                                                  --failOnSaved;
                                                  throw std::runtime_error("recarga fallida");
                                              }
                                              co_return;
                                          });
        d->open();
        return d;
    }
};

// Finds one of the dialog's line edits by object name; a renamed field makes this return null.
QLineEdit* edit(QWidget* d, const char* name) { return d->findChild<QLineEdit*>(QString::fromLatin1(name)); }

// Sets the texts directly, without key events, so no Enter is sent and nothing is saved here.
void fill(QWidget* d, const QString& barcode, const QString& name, const QString& cost, const QString& price,
          const QString& stock)
{
    edit(d, "barcodeField")->setText(barcode);
    edit(d, "nameField")->setText(name);
    edit(d, "costField")->setText(cost);
    edit(d, "priceField")->setText(price);
    edit(d, "stockField")->setText(stock);
}

// isVisibleTo reads the error box's own state relative to the dialog, so this also works after the
// dialog is hidden; a hidden box reads as no error.
QString shownError(QWidget* d)
{
    auto* box = d->findChild<QWidget*>(QStringLiteral("productError"));
    return box->isVisibleTo(d) ? d->findChild<QLabel*>(QStringLiteral("productErrorText"))->text() : QString();
}

void press(ProductDialogWidget* d)
{
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("productSave")), Qt::LeftButton);
    // A successful save stays "saving" until the dialog has closed.
    QTRY_VERIFY(!d->isSaving() || !d->isVisible());
}
}  // namespace

class ProductDialogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    // Each row gives the five texts typed and either the exact error expected or, when the error
    // is empty, the cost, price and stock the store must hold.
    void validation_data()
    {
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("error");  // empty: stored
        QTest::addColumn<double>("storedCost");
        QTest::addColumn<double>("storedPrice");
        QTest::addColumn<qint64>("storedStock");
        const QString barcodeMsg = QStringLiteral("El código de barras no puede estar vacío.");
        const QString nameMsg = QStringLiteral("El nombre/descripción no puede estar vacío.");
        const QString priceMsg = QStringLiteral("Ingrese un precio en dólares válido (mayor a 0).");
        // A barcode of only spaces is refused as empty.
        QTest::newRow("blank barcode") << "   " << "Harina" << "1" << "2" << "5" << barcodeMsg << 0.0 << 0.0 << qint64(0);
        // With both fields empty only the barcode's message shows, so the barcode is checked
        // before the name.
        QTest::newRow("barcode and name empty") << "" << "" << "1" << "2" << "5" << barcodeMsg << 0.0 << 0.0 << qint64(0);
        QTest::newRow("blank name") << "7591" << "  " << "1" << "2" << "5" << nameMsg << 0.0 << 0.0 << qint64(0);
        // The price must parse as a number above 0 written with a point: zero, negative, letters,
        // a comma, empty, nan and inf all get the same message.
        QTest::newRow("price 0") << "7591" << "Harina" << "1" << "0" << "5" << priceMsg << 0.0 << 0.0 << qint64(0);
        QTest::newRow("price -3") << "7591" << "Harina" << "1" << "-3" << "5" << priceMsg << 0.0 << 0.0 << qint64(0);
        QTest::newRow("price letters") << "7591" << "Harina" << "1" << "abc" << "5" << priceMsg << 0.0 << 0.0 << qint64(0);
        QTest::newRow("price comma") << "7591" << "Harina" << "1" << "1,50" << "5" << priceMsg << 0.0 << 0.0 << qint64(0);
        QTest::newRow("price empty") << "7591" << "Harina" << "1" << "" << "5" << priceMsg << 0.0 << 0.0 << qint64(0);
        QTest::newRow("price nan") << "7591" << "Harina" << "1" << "nan" << "5" << priceMsg << 0.0 << 0.0 << qint64(0);
        QTest::newRow("price inf") << "7591" << "Harina" << "1" << "inf" << "5" << priceMsg << 0.0 << 0.0 << qint64(0);
        // Four hundred nines parse to a value too large to be finite and are refused like inf.
        QTest::newRow("price too large to be finite") << "7591" << "Harina" << "1" << QString(400, u'9') << "5" << priceMsg
                                                      << 0.0 << 0.0 << qint64(0);
        // Spaces around the fields are trimmed before storing: " 7591 " is stored as "7591" and "
        // 1.50 " as 1.5.
        QTest::newRow("price 1.50") << " 7591 " << " Harina PAN " << "0.8" << " 1.50 " << "5" << "" << 0.8 << 1.5
                                    << qint64(5);
        // An unreadable cost is no error: it is stored as 0 and the save goes on.
        QTest::newRow("cost letters") << "7591" << "Harina" << "abc" << "2" << "5" << "" << 0.0 << 2.0 << qint64(5);
        QTest::newRow("cost inf") << "7591" << "Harina" << "inf" << "2" << "5" << "" << 0.0 << 2.0 << qint64(5);
        // A stock of "2.5" or an empty stock is stored as 0, while " -4 " is stored as -4, so
        // negative stock is accepted.
        QTest::newRow("stock 2.5") << "7591" << "Harina" << "1" << "2" << "2.5" << "" << 1.0 << 2.0 << qint64(0);
        QTest::newRow("stock empty") << "7591" << "Harina" << "1" << "2" << "" << "" << 1.0 << 2.0 << qint64(0);
        QTest::newRow("stock -4") << "7591" << "Harina" << "1" << "2" << " -4 " << "" << 1.0 << 2.0 << qint64(-4);
    }

    void validation()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, name);
        QFETCH(QString, cost);
        QFETCH(QString, price);
        QFETCH(QString, stock);
        QFETCH(QString, error);
        QFETCH(double, storedCost);
        QFETCH(double, storedPrice);
        QFETCH(qint64, storedStock);
        QPointer<ProductDialogWidget> d = f->open(std::nullopt);
        fill(d, barcode, name, cost, price, stock);
        press(d);
        const std::vector<Producto> all = DatabaseService::instance().getAllProductos();
        // On an error the dialog stays open with the message, nothing is stored and the follow-up
        // is not called.
        if (!error.isEmpty()) {
            QCOMPARE(shownError(d), error);
            QVERIFY(d->isVisible());
            QVERIFY(all.empty());
            QCOMPARE(f->onSavedCalls, 0);
            delete d;
            return;
        }
        QCOMPARE(all.size(), size_t(1));
        const Producto& p = all.front();
        QCOMPARE(p.codigoBarras, barcode.trimmed());
        QCOMPARE(p.nombre, name.trimmed());
        QCOMPARE(p.precioCompra, storedCost);
        QCOMPARE(p.precioDolar, storedPrice);
        QCOMPARE(p.stockLocal, storedStock);
        // A newly registered product is stored as not yet synced, with a random (version 4) UUID
        // as its id.
        QVERIFY(!p.sincronizado);
        QCOMPARE(QUuid(p.id).version(), QUuid::Random);
        // The follow-up runs once, after the store has the row, and the dialog then closes as
        // accepted.
        QCOMPARE(f->onSavedCalls, 1);
        QTRY_VERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        delete d;
    }

    // A new product's stock field starts at "15"; a given barcode fills the barcode field and
    // moves the focus to the name; when editing, the initial barcode is ignored and the product's
    // own values are shown.
    void prefill_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("initialBarcode");
        QTest::addColumn<QStringList>("texts");  // barcode, name, cost, price, stock
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("focused");  // the first field left to fill
        QTest::newRow("new, no barcode") << false << QString() << QStringList{"", "", "", "", "15"}
                                         << "Registrar Producto Nuevo" << "REGISTRAR" << "barcodeField";
        QTest::newRow("new, scanned") << false << "7591001" << QStringList{"7591001", "", "", "", "15"}
                                      << "Registrar Producto Nuevo" << "REGISTRAR" << "nameField";
        QTest::newRow("editing") << true << "ignored" << QStringList{"7592", "Café", "2.0", "1.25", "-3"}
                                 << "Editar Producto" << "GUARDAR CAMBIOS" << "barcodeField";
    }

    void prefill()
    {
        QFETCH(bool, editing);
        QFETCH(QString, initialBarcode);
        QFETCH(QStringList, texts);
        QFETCH(QString, title);
        QFETCH(QString, button);
        std::optional<Producto> product;
        if (editing)
            product = makeProducto(QStringLiteral("p-1"), QStringLiteral("7592"), QStringLiteral("Café"), 1.25, 2.0, -3);
        // A null initialBarcode means none is given; the editing row passes "ignored" to show it
        // has no effect.
        std::unique_ptr<ProductDialogWidget> d(f->open(product, initialBarcode.isNull() ? std::nullopt
                                                                                         : std::optional<QString>(initialBarcode)));
        const QStringList shown{edit(d.get(), "barcodeField")->text(), edit(d.get(), "nameField")->text(),
                                edit(d.get(), "costField")->text(), edit(d.get(), "priceField")->text(),
                                edit(d.get(), "stockField")->text()};
        QCOMPARE(shown, texts);
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("productDialogTitle"))->text(), title);
        QCOMPARE(d->findChild<QPushButton*>(QStringLiteral("productSave"))->text(), button);
        QFETCH(QString, focused);
        // The focus is checked only once the dialog's window is active, since before that no
        // widget has the focus.
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    }

    // Keys sent to the dialog's window: a person's Enter saves the form, from any field; a
    // scanner's Enter never does; its code stays in the barcode field and in no other.
    void keysInTheForm_data()
    {
        // Each row starts from an opened dialog with a name and price already set, then runs a key
        // script; stored is "barcode|name" of the one row expected, or empty when nothing may be
        // stored.
        QTest::addColumn<QString>("initialBarcode");
        QTest::addColumn<QString>("name");   // set before the keys
        QTest::addColumn<QString>("price");  // set before the keys
        QTest::addColumn<QString>("keys");   // type:TEXT, scan:CODE, enter, kpenter (keypad), tab, @NAME (the focus)
        QTest::addColumn<QString>("stored"); // barcode|name, empty: nothing stored
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("stays");     // the dialog still open when nothing is stored
        const QString priceMsg = QStringLiteral("Ingrese un precio en dólares válido (mayor a 0).");
        QTest::newRow("scanned code, name typed, Enter") << "7591001" << "" << "2" << "type:Pan enter" << "7591001|Pan" << "" << true;
        // With a barcode given, the focus starts in the name field; three tabs move it through
        // cost and price to stock, where Enter saves.
        QTest::newRow("Enter in the stock field") << "7591001" << "Pan" << "2" << "tab tab tab enter" << "7591001|Pan" << "" << true;
        QTest::newRow("Enter without a price") << "7591001" << "" << "" << "type:Pan enter" << "" << priceMsg << true;
        // With no barcode the focus starts in the barcode field; the scanned code and the
        // scanner's Enter land there, and nothing is saved although the form is complete.
        QTest::newRow("a code scanned into the form") << "" << "Pan" << "2" << "scan:7591002" << "" << "" << true;
        QTest::newRow("a code scanned, then a person's Enter") << "" << "Pan" << "2" << "scan:7591002 enter" << "7591002|Pan" << ""
                                                               << true;
        // With the focus in the name field, a scan must not add its code to the name.
        QTest::newRow("a code scanned into the name") << "7591001" << "" << "2" << "scan:7591003" << "" << "" << true;
        // Four tabs from the name reach Cancelar; Enter there closes the dialog without storing.
        QTest::newRow("Enter on a focused Cancelar") << "7591001" << "Pan" << "2" << "tab tab tab tab @productCancel enter" << ""
                                                     << "" << false;
        QTest::newRow("keypad Enter on a focused Cancelar")
            << "7591001" << "Pan" << "2" << "tab tab tab tab @productCancel kpenter" << "" << "" << false;
        QTest::newRow("keypad Enter on a focused REGISTRAR")
            << "7591001" << "Pan" << "2" << "tab tab tab tab tab @productSave kpenter" << "7591001|Pan" << "" << true;
        // Two more tabs from Cancelar go past REGISTRAR back to the barcode field, where a
        // person's Enter saves.
        QTest::newRow("Enter in a field after Cancelar had the focus")
            << "7591001" << "Pan" << "2" << "tab tab tab tab @productCancel tab tab @barcodeField enter" << "7591001|Pan" << "" << true;
    }
    void keysInTheForm()
    {
        QFETCH(QString, initialBarcode);
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, keys);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        QFETCH(bool, stays);
        QPointer<ProductDialogWidget> d =
            f->open(std::nullopt, initialBarcode.isEmpty() ? std::nullopt : std::optional<QString>(initialBarcode));
        // Keys go to the dialog's window, so it has to be active first.
        QVERIFY(QTest::qWaitForWindowActive(d));
        edit(d, "nameField")->setText(name);
        edit(d, "priceField")->setText(price);
        QWindow* window = d->windowHandle();
        QString scanned;
        // Runs the script in order; an "@" entry checks which widget has the focus at that point
        // instead of sending a key.
        for (const QString& key : keys.split(u' ')) {
            if (key.startsWith(QLatin1String("type:")))
                Typing::type(window, key.mid(5));
            else if (key.startsWith(QLatin1String("scan:")))
                Typing::scan(window, scanned = key.mid(5));
            else if (key == QLatin1String("tab"))
                Typing::press(window, Qt::Key_Tab);
            else if (key == QLatin1String("enter"))
                Typing::press(window, Qt::Key_Return);
            else if (key == QLatin1String("kpenter"))
                Typing::press(window, Qt::Key_Enter, Qt::KeypadModifier);
            else if (key.startsWith(u'@'))
                QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), key.mid(1));
        }
        // A short wait lets a save started by the keys begin before the check that saving has
        // ended.
        QTest::qWait(50);
        QTRY_VERIFY(!d->isSaving() || !d->isVisible());
        const std::vector<Producto> all = DatabaseService::instance().getAllProductos();
        if (stored.isEmpty()) {
            QVERIFY(all.empty());
            QCOMPARE(f->onSavedCalls, 0);
            // The QPointer is null if the dialog was deleted, which counts as not staying.
            QCOMPARE(bool(d && d->isVisible()), stays);
            if (!stays) {
                delete d.data();
                return;
            }
            QCOMPARE(shownError(d), error);
            // After a scan, the focused field ends with the code only if it is the barcode field,
            // and a focused name field still holds the name set before the keys.
            if (!scanned.isEmpty()) {
                auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                QVERIFY(focused);
                QCOMPARE(focused->text().endsWith(scanned), focused->objectName() == QLatin1String("barcodeField"));
                if (focused->objectName() == QLatin1String("nameField"))
                    QCOMPARE(focused->text(), name);
            }
        } else {
            QCOMPARE(all.size(), size_t(1));
            // The one stored row is compared as its barcode and name joined by "|".
            QCOMPARE(all[0].codigoBarras + u'|' + all[0].nombre, stored);
            QTRY_VERIFY(!d->isVisible());
            QCOMPARE(f->onSavedCalls, 1);
        }
        delete d;
    }

    void editingWithoutChangesStoresTheSameValuesUnsynced()
    {
        // The product is saved and then marked synced, then opened and saved again with nothing
        // changed.
        Producto p = makeProducto(QStringLiteral("p-1"), QStringLiteral("7592"), QStringLiteral("Café"), 1.25, 2.0, 7);
        DatabaseService::instance().saveProducto(p);
        DatabaseService::instance().markProductoAsSynced(p.id);
        const Producto stored = *DatabaseService::instance().getProductoByCodigoBarras(QStringLiteral("7592"));
        QVERIFY(stored.sincronizado);
        QPointer<ProductDialogWidget> d = f->open(stored);
        press(d);
        QTRY_VERIFY(!d->isVisible());
        const std::vector<Producto> all = DatabaseService::instance().getAllProductos();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0].id, QStringLiteral("p-1"));
        QCOMPARE(all[0].precioCompra, 2.0);
        QCOMPARE(all[0].precioDolar, 1.25);
        QCOMPARE(all[0].stockLocal, qint64(7));
        // The unchanged values are rewritten under the same id, but the row goes back to not
        // synced.
        QVERIFY(!all[0].sincronizado);
        // savedProduct holds the product as it was saved.
        QCOMPARE(d->savedProduct()->nombre, QStringLiteral("Café"));
        delete d;
    }

    void duplicateBarcodeIsRefusedWithThePrefix()
    {
        // This product already holds barcode 7591, which the dialog then tries to register again.
        Producto other = makeProducto(QStringLiteral("p-9"), QStringLiteral("7591"), QStringLiteral("Harina"), 1.0, 0.5, 3);
        DatabaseService::instance().saveProducto(other);
        QPointer<ProductDialogWidget> d = f->open(std::nullopt, QStringLiteral("7591"));
        // A name with markup checks that the error label shows text plainly and that the field
        // keeps what was typed.
        fill(d, QStringLiteral("7591"), QStringLiteral("<b>Otra</b>"), QStringLiteral("1"), QStringLiteral("2"),
             QStringLiteral("1"));
        press(d);
        const QString error = shownError(d);
        // The store's reason follows the prefix, so the message is longer than the prefix alone.
        QVERIFY2(error.startsWith(QStringLiteral("Error al registrar producto: ")), qPrintable(error));
        QVERIFY(error.size() > QStringLiteral("Error al registrar producto: ").size());
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("productErrorText"))->textFormat(), Qt::PlainText);
        QVERIFY(d->isVisible());
        // After a refused save the button is enabled again for a retry, and the store still holds
        // only the first product.
        QVERIFY(d->findChild<QPushButton*>(QStringLiteral("productSave"))->isEnabled());
        QCOMPARE(edit(d, "nameField")->text(), QStringLiteral("<b>Otra</b>"));
        QCOMPARE(DatabaseService::instance().getAllProductos().size(), size_t(1));
        QCOMPARE(f->onSavedCalls, 0);
        delete d;
    }

    // The store's refusal in Spanish on the dialog; its technical text only in the log.
    void duplicateBarcodeReasonInSpanish_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("new product") << false;
        QTest::newRow("edited product") << true;
    }
    void duplicateBarcodeReasonInSpanish()
    {
        QFETCH(bool, editing);
        Producto taken = makeProducto(QStringLiteral("p-1"), QStringLiteral("7591"), QStringLiteral("Harina"), 1.0, 0.5, 3);
        Producto mine = makeProducto(QStringLiteral("p-2"), QStringLiteral("7592"), QStringLiteral("Café"), 1.0, 0.5, 3);
        DatabaseService::instance().saveProducto(taken);
        // When editing, the dialog opens on 7592 and its barcode is then changed to the taken
        // 7591; when new, the form is filled with 7591.
        if (editing)
            DatabaseService::instance().saveProducto(mine);
        LogCapture log;
        QPointer<ProductDialogWidget> d = editing ? f->open(mine) : f->open(std::nullopt, QStringLiteral("7591"));
        if (!editing)
            fill(d, QStringLiteral("7591"), QStringLiteral("Otra"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"));
        edit(d, "barcodeField")->setText(QStringLiteral("7591"));
        press(d);
        QCOMPARE(shownError(d), QStringLiteral("Error al registrar producto: ya existe otro producto con ese código de barras"));
        // The store's technical text about the unique index is expected in the captured log, which
        // is printed on failure.
        QVERIFY2(log.contains(QStringLiteral("Unique index violated: productos.codigoBarras")), qPrintable(log.lines().join(QLatin1Char('\n'))));
        delete d;
    }

    void retryAfterAFailedFollowUpSavesTheSameProduct()
    {
        // Only the first call of the follow-up throws.
        f->failOnSaved = 1;
        QPointer<ProductDialogWidget> d = f->open(std::nullopt, QStringLiteral("7595"));
        fill(d, QStringLiteral("7595"), QStringLiteral("Malta"), QStringLiteral("0.5"), QStringLiteral("1"),
             QStringLiteral("3"));
        // The first press stores the product, then the follow-up throws: its message is shown
        // after the prefix and the dialog stays open.
        press(d);
        QCOMPARE(shownError(d), QStringLiteral("Error al registrar producto: recarga fallida"));
        QVERIFY(d->isVisible());
        QCOMPARE(DatabaseService::instance().getAllProductos().size(), size_t(1));
        const QString id = DatabaseService::instance().getAllProductos().front().id;
        // The second press, with stock 4, updates the row already stored under the same id instead
        // of adding another; the follow-up runs again and the dialog closes.
        edit(d, "stockField")->setText(QStringLiteral("4"));
        press(d);
        QTRY_VERIFY(!d->isVisible());
        const std::vector<Producto> all = DatabaseService::instance().getAllProductos();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0].id, id);
        QCOMPARE(all[0].stockLocal, qint64(4));
        QCOMPARE(f->onSavedCalls, 2);
        delete d;
    }

    void failedEditLeavesTheCallersProductUntouched()
    {
        Producto a = makeProducto(QStringLiteral("p-a"), QStringLiteral("A1"), QStringLiteral("Uno"), 1.0, 0.5, 3);
        Producto b = makeProducto(QStringLiteral("p-b"), QStringLiteral("B2"), QStringLiteral("Dos"), 1.0, 0.5, 3);
        DatabaseService::instance().saveProducto(a);
        DatabaseService::instance().saveProducto(b);
        QPointer<ProductDialogWidget> d = f->open(b);
        // B's barcode is changed to A's, which the store refuses.
        edit(d, "barcodeField")->setText(QStringLiteral("A1"));
        press(d);
        QVERIFY(shownError(d).startsWith(QStringLiteral("Error al registrar producto: ")));
        // A failed save leaves savedProduct empty and the stored B with its own barcode.
        QVERIFY(!d->savedProduct());
        QCOMPARE(DatabaseService::instance().getProductoByUuid(QStringLiteral("p-b"))->codigoBarras, QStringLiteral("B2"));
        delete d;
    }

    void isOpenFromCreationToDestruction()
    {
        // isOpen is true from construction until deletion, not only while the dialog is shown.
        QVERIFY(!ProductDialogWidget::isOpen());
        auto* d = f->open(std::nullopt);
        QVERIFY(ProductDialogWidget::isOpen());
        d->reject();
        QVERIFY(ProductDialogWidget::isOpen());  // closed, not yet gone
        delete d;
        QVERIFY(!ProductDialogWidget::isOpen());
    }

    // The caller's follow-up may still be running when the dialog goes (its page closed during
    // the reload); it goes on with what it captured.
    void followUpOutlivesTheDialog()
    {
        QStringList seen;
        const QString code = QStringLiteral("7596-código-del-producto-registrado");
        QPointer<ProductDialogWidget> d = new ProductDialogWidget(
            &f->window, std::nullopt, code, DatabaseService::instance(), [code, &seen]() -> QCoro::Task<void> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                seen << code;
            });
        d->open();
        fill(d, code, QStringLiteral("Malta"), QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("3"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("productSave")), Qt::LeftButton);
        // The row is stored at the click, before the follow-up ends, so the dialog is still saving
        // when it is deleted.
        QCOMPARE(DatabaseService::instance().getAllProductos().size(), size_t(1));
        QVERIFY(d->isSaving());
        delete d;
        // The code is still added after the dialog is gone.
        QTRY_COMPARE(seen, QStringList{code});
    }

    void channelCodesFillTheBarcodeField()
    {
        std::unique_ptr<ProductDialogWidget> d(f->open(std::nullopt));
        press(d.get());  // empty form: shows the barcode message
        QVERIFY(!shownError(d.get()).isEmpty());
        // A tunnel link on the scanner channel is not a barcode: the field stays empty and the
        // error stays.
        BarcodeScannerController::emit(QStringLiteral("__TUNNEL_URL__:https://x.example"));
        QTest::qWait(20);
        QCOMPARE(edit(d.get(), "barcodeField")->text(), QString());
        QVERIFY(!shownError(d.get()).isEmpty());
        // A plain code is trimmed into the barcode field and clears the error.
        BarcodeScannerController::emit(QStringLiteral(" 7591001 "));
        QTRY_COMPARE(edit(d.get(), "barcodeField")->text(), QStringLiteral("7591001"));
        QCOMPARE(shownError(d.get()), QString());
    }
};

POS_UI_TEST_MAIN(ProductDialogTest)
#include "product_dialog_test.moc"
