// Every dialog of the program, opened as its page opens it, and a person's Enter from each place
// the focus can be in it: only a form's save or a plain question's answer is pressed.
#include "core/clock.h"
#include "screens/clients/clients_dialogs.h"
#include "screens/dashboard/receipt_dialog.h"
#include "screens/fiados/fiados_dialogs.h"
#include "screens/inventory/product_dialog.h"
#include "screens/phone/phone_pairing_dialog.h"
#include "screens/reports/reports_dialogs.h"
#include "screens/sales/camera_scan_dialog.h"
#include "screens/sales/cashier_assistant_dialog.h"
#include "screens/sales/sales_dialogs.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/shell/shell_dialogs.h"
#include "screens/suppliers/suppliers_dialogs.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "services/wifi_scanner_service.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "support/till.h"
#include "support/ui_test_main.h"
#include "widgets/dialogs.h"
#include "widgets/session_info_dialog.h"
#include "widgets/update_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr qint64 kNow = 1741356300000000;  // 2025-03-07 10:05 in Caracas

// Builds an unsettled credit sale for Ana dated at kNow, at a rate of 40, with one item line
// priced at the whole total, so the item line and the sale agree: total 4.0 gives one Harina PAN
// at 4.
Venta creditSale(const QString& id, qint64 nro, double total)
{
    Venta v;
    v.id = id;
    v.fechaVenta = Timestamp(kNow);
    v.totalDolar = total;
    v.tasaBcvUsada = 40.0;
    v.nroFactura = nro;
    v.esFiado = true;
    v.buyerName = QStringLiteral("Ana");
    v.buyerPhone = QStringLiteral("0412");
    v.itemsJson = QStringLiteral(R"([{"nombre":"Harina PAN","codigoBarras":"7591","precioDolar":%1,"cantidad":1}])").arg(total);
    return v;
}

// Ana's debt profile with two pending sales of $3 and $5. deudaUsd is set by hand to their sum of
// 8.0 and is not computed, so it has to be changed along with the sales.
Fiados::ClientDebtProfile debtor()
{
    Fiados::ClientDebtProfile p;
    p.nombre = QStringLiteral("Ana");
    p.telefono = QStringLiteral("0412");
    p.ventasPendientes = {creditSale(QStringLiteral("v-1"), 1, 3.0), creditSale(QStringLiteral("v-2"), 2, 5.0)};
    p.deudaUsd = 8.0;
    return p;
}

// Each test row builds its own store, till and sales screen, and every dialog is opened over
// `sales`. The tasks and questions the openers start are held here for the fixture's lifetime
// while their dialogs are shown.
struct Fixture {
    TestEnv env;
    TillServices till;
    QWidget window;
    SalesScreen* sales = nullptr;
    std::unique_ptr<WifiScannerService> wifi;
    std::vector<QCoro::Task<void>> tasks;
    std::vector<QCoro::Task<bool>> questions;

    Fixture()
    {
        // The clock is frozen in Caracas time before the store opens, so anything it stamps gets
        // kNow.
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        Clock::setNowForTest(kNow);
        awaitTask(DatabaseService::instance().init(QStringLiteral("tienda")));
        // The single product is the one that the checkout and line-quantity openers take through
        // allProducts().front(). Its stock of 100 leaves room for every reopening.
        Producto p;
        p.id = QStringLiteral("p-7591");
        p.codigoBarras = QStringLiteral("7591");
        p.nombre = QStringLiteral("Harina PAN");
        p.precioDolar = 1.5;
        p.stockLocal = 100;
        DatabaseService::instance().saveProducto(p);
        // A client stored for the client picker to list.
        Cliente c;
        c.id = QStringLiteral("c-1");
        c.nombre = QStringLiteral("Ana Pérez");
        c.cedulaRif = QStringLiteral("V-12345678");
        DatabaseService::instance().saveCliente(c);
        openTill(window, till, sales);
    }
    ~Fixture()
    {
        // Dialogs still shown are deleted before the tasks, the questions and the sales screen.
        // The store, sync service and clock are reset last, so the next row starts from a blank
        // state.
        for (QDialog* d : openDialogs())
            delete d;
        tasks.clear();
        questions.clear();
        delete sales;
        DatabaseService::resetForTest();
        CloudflareSyncService::resetForTest();
        Clock::resetForTest();
    }
    static QList<QDialog*> openDialogs()
    {
        QList<QDialog*> out;
        // Only top-level dialogs that are visible count, so a hidden dialog is neither found by
        // shown() nor deleted by the destructor.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                out << d;
        return out;
    }
    // The dialog of that object name once it is shown.
    static QDialog* shown(const QString& name)
    {
        QDialog* found = nullptr;
        // qWaitFor keeps processing events until the dialog appears or its timeout ends. On a
        // timeout `found` stays nullptr, which callers check. If two shown dialogs share the name,
        // the last one listed wins.
        [[maybe_unused]] const bool appeared = QTest::qWaitFor([&] {
            for (QDialog* d : openDialogs())
                if (d->objectName() == name)
                    found = d;
            return found != nullptr;
        });
        return found;
    }
    QDialog* question(bool destructive)
    {
        // Both questions have the same texts and differ only in `destructive`. The rows expect
        // that flag to move Enter's default from confirmYes to confirmNo.
        Confirmation q;
        q.name = QStringLiteral("pregunta");
        q.title = QStringLiteral("¿Eliminar Producto?");
        q.message = QStringLiteral("¿Está seguro?");
        q.actionText = QStringLiteral("Eliminar");
        q.destructive = destructive;
        questions.push_back(confirm(sales, q));
        return shown(QStringLiteral("pregunta"));
    }
    // F12 on a cart of one credit sale: the question, or once it is answered the sale's receipt.
    QDialog* checkout(bool answered)
    {
        SalesModel& m = sales->model();
        // The cart is emptied first, so every reopening checks out exactly one unit of the first
        // product. Without a product, nullptr is returned and the row fails as not opened.
        m.clearCart();
        if (m.allProducts().empty() || !m.addProductoToCart(m.allProducts().front()))
            return nullptr;
        m.selectMetodo(SalesModel::kFiado);
        m.setBuyerName(QStringLiteral("Ana"));
        m.setBuyerPhone(QStringLiteral("0412"));
        // The sales screen takes the focus so that the F12 sent to the window reaches it.
        sales->setFocus();
        QTest::keyClick(window.windowHandle(), Qt::Key_F12);
        QDialog* confirmation = shown(QStringLiteral("confirmarVentaDialog"));
        if (!answered || !confirmation)
            return confirmation;
        // This click happens before prepare() rewires the buttons, so the sale is really
        // registered and its receipt opens.
        confirmation->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
        return shown(QStringLiteral("ventaExitosaDialog"));
    }
    template <typename D>
    D* show(D* dialog)
    {
        // WA_DeleteOnClose frees a dialog that Enter closes. The test's QPointer then reads null,
        // and the loop opens a new one.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Popup dialogs open centered over the sales screen, and every other dialog opens through
        // QDialog::open.
        if (auto* popup = dynamic_cast<PopupDialog*>(static_cast<QDialog*>(dialog)))
            popup->openCentered(sales);
        else
            dialog->open();
        return dialog;
    }
};

using Opener = std::function<QDialog*(Fixture&)>;

// The keys must match the dialog names in the data rows exactly, because the test looks them up
// with at(). The map is built once and shared by all rows.
const std::map<QString, Opener>& openers()
{
    static const std::map<QString, Opener> all{
        {"question", [](Fixture& f) { return f.question(false); }},
        {"destructive question", [](Fixture& f) { return f.question(true); }},
        {"sale confirmation", [](Fixture& f) { return f.checkout(false); }},
        {"sale receipt", [](Fixture& f) { return f.checkout(true); }},
        {"line quantity",
         [](Fixture& f) {
             SalesModel& m = f.sales->model();
             if (m.cart().empty())
                 m.addProductoToCart(m.allProducts().front());
             f.tasks.push_back(SalesDialogs::quantity(*f.sales, m, 0));
             return Fixture::shown(QStringLiteral("cantidadDialog"));
         }},
        {"client picker",
         [](Fixture& f) {
             f.tasks.push_back(SalesDialogs::searchClient(*f.sales, f.sales->model(), f.till));
             return Fixture::shown(QStringLiteral("buscarClienteDialog"));
         }},
        {"stock alerts",
         [](Fixture& f) {
             // One low-stock product, so the alerts dialog has something to list.
             StockAlerts alerts;
             Producto low;
             low.nombre = QStringLiteral("Malta");
             low.stockLocal = 2;
             alerts.bajos = {low};
             SalesDialogs::notifications(*f.sales, alerts);
             return Fixture::shown(QStringLiteral("notificacionesDialog"));
         }},
        {"session info", [](Fixture& f) { return showSessionInfo(f.sales, {Tone::Primary, Tone::Primary}); }},
        {"cashier assistant", [](Fixture& f) { return f.show(new CashierAssistantDialog(f.sales, 34.54, 40.0)); }},
        {"manual code", [](Fixture& f) { return f.show(new CameraScanDialog(f.sales, [](const QString&) {})); }},
        {"new product",
         [](Fixture& f) {
             // A new product with no existing one (nullopt) and code 7599, which is not in the
             // store. The save callback returns a task that is already finished.
             return f.show(new ProductDialogWidget(f.sales, std::nullopt, QStringLiteral("7599"), DatabaseService::instance(),
                                                   [] { return QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }()); }));
         }},
        {"new client", [](Fixture& f) { return f.show(new ClientDialog(f.sales, std::nullopt)); }},
        {"new supplier", [](Fixture& f) { return f.show(new SupplierDialog(f.sales, std::nullopt)); }},
        {"client invoice", [](Fixture& f) { return f.show(new InvoiceDialog(f.sales, creditSale(QStringLiteral("v-9"), 9, 4.0))); }},
        {"dashboard receipt", [](Fixture& f) { return f.show(new ReceiptDialog(f.sales, creditSale(QStringLiteral("v-9"), 9, 4.0))); }},
        {"credit history", [](Fixture& f) { return f.show(new FiadosHistoryDialog(f.sales, debtor())); }},
        {"credit payment",
         [](Fixture& f) { return f.show(new FiadosAbonoDialog(f.sales, debtor(), [](const QString&) { return false; })); }},
        {"payment progress", [](Fixture& f) { return f.show(new FiadosProgressDialog(f.sales)); }},
        {"cash closing", [](Fixture& f) { return f.show(new CierreCajaDialog(f.sales, Closing::Summary{})); }},
        {"date range",
         [](Fixture& f) {
             // The chosen range of 1 to 7 March lies inside the allowed span.
             Reports::PickerOffer offer;
             offer.firstAllowed = QDate(2024, 1, 1);
             offer.lastAllowed = QDate(2025, 3, 7);
             offer.start = QDate(2025, 3, 1);
             offer.end = QDate(2025, 3, 7);
             return f.show(new DateRangeDialog(f.sales, offer));
         }},
        {"manual rate", [](Fixture& f) { return f.show(new ManualTasaDialog(40.0, f.sales)); }},
        {"admin password", [](Fixture& f) { return f.show(new AdminPasswordDialog(f.sales)); }},
        {"update",
         [](Fixture& f) { return UpdateDialog::showFor(f.sales, UpdateInfo{true, QStringLiteral("2.0.0"), {}, QStringLiteral("Mejoras")}); }},
        {"phone pairing",
         [](Fixture& f) {
             // The scanner is created once and reused across reopenings. As a member, it is
             // destroyed after the destructor body has deleted the dialogs that refer to it.
             if (!f.wifi)
                 f.wifi = std::make_unique<WifiScannerService>();
             return f.show(new PhonePairingDialog(f.sales, *f.wifi, QStringLiteral("http://127.0.0.1:7331/?pairing=1234"), 100000));
         }},
    };
    return all;
}

QString nameOf(const QWidget* w)
{
    // The lookup order is object name, then the button's text in quotes, then the class name. That
    // is why unnamed buttons appear in the rows as "\"Guardar\"" or "\"Activar\"".
    if (!w)
        return QStringLiteral("nothing");
    if (!w->objectName().isEmpty())
        return w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        return QLatin1Char('"') + b->text() + QLatin1Char('"');
    return QString::fromLatin1(w->metaObject()->className());
}

// What a person's Enter pressed: each button's name, and the button itself.
struct Presses {
    QStringList names;
    // Compared by identity with the focused button, so a press of another button with the same
    // name still counts as wrong.
    QList<const QObject*> buttons;
    void clear()
    {
        names.clear();
        buttons.clear();
    }
};

// Shows every button the dialog holds hidden (a closed card's, another state's), so that each
// can be tried, and keeps every button's own action from running: a click is only recorded.
void prepare(QDialog* dialog, Presses& pressed)
{
    // The walk goes from each push button up to the dialog and shows the button and any hidden
    // parent. This brings a collapsed card's or another state's buttons into reach. Only push
    // buttons are unhidden, but every kind of button is rewired below.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        for (QWidget* w = b; w && w != dialog; w = w->parentWidget())
            if (w->isHidden())
                w->show();
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        // Every receiver of clicked is dropped, the dialog's own included, so a press closes
        // nothing and stores nothing.
        QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
        // The button is the lambda's context, so the recorder goes away with it. `pressed` is
        // captured by reference and must outlive the dialog.
        QObject::connect(b, &QAbstractButton::clicked, b, [b, &pressed] {
            pressed.names << nameOf(b);
            pressed.buttons << b;
        });
    }
}

// Where the focus can be: each visible field and button that takes it, by position among the
// dialog's widgets (the same in every opening).
QList<int> focusPlaces(QDialog* dialog)
{
    QList<int> out;
    const QList<QWidget*> all = dialog->findChildren<QWidget*>();
    for (int i = 0; i < all.size(); ++i) {
        QWidget* w = all.at(i);
        // Only buttons and line edits that take Tab focus, are visible within the dialog and are
        // enabled count. Other widgets keep their indices but are skipped.
        const bool takesKeys = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w);
        if (takesKeys && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(dialog) && w->isEnabled())
            out << i;
    }
    return out;
}

// The places tried, in order: the focus the dialog opens with (kOpening), the dialog itself
// (kDialog: no field and no button), then every field and button; then the dialog and every
// field and button again, once every button has had the focus.
constexpr int kOpening = -1;
constexpr int kDialog = -2;

// With count 3 the order is -1, -2, 0, 1, 2, -2, 0, 1, 2. With count 0 it is -1, -2, -2.
QList<int> placesToTry(int count)
{
    QList<int> out{kOpening, kDialog};
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i)
            out << i;
        if (pass == 0)
            out << kDialog;
    }
    return out;
}

}  // namespace

class DialogEnterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The store is reset before each row so no row sees another's data before its fixture opens
    // the store again.
    void init() { DatabaseService::resetForTest(); }

    // A person's Enter (Return or keypad Enter) on a focused button presses that button and no
    // other; from anywhere else it presses only what `answer` names (the default the dialog's
    // code chose, or a field's own Enter), or nothing.
    void enterPressesOnlyTheAnswer_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("answer");  // what Enter pressed from outside the buttons
        QTest::addColumn<bool>("keypad");
        // Each dialog gets two rows, for example "question, Return" and "question, keypad Enter",
        // with the same answer.
        const auto rows = [](const char* dialog, const QStringList& answer) {
            for (const bool keypad : {false, true})
                QTest::addRow("%s, %s", dialog, keypad ? "keypad Enter" : "Return") << QString::fromUtf8(dialog) << answer << keypad;
        };
        rows("question", {"confirmYes"});
        rows("destructive question", {"confirmNo"});
        rows("sale confirmation", {"confirmYes"});
        rows("sale receipt", {"ventaNueva"});
        rows("new product", {"productSave"});
        rows("credit payment", {"abonoAceptar"});
        rows("manual rate", {"\"Guardar\""});
        rows("admin password", {"\"Activar\""});
        // From outside the buttons, Enter is expected to press nothing in these dialogs.
        for (const char* none : {"line quantity", "client picker", "stock alerts", "session info", "cashier assistant", "manual code",
                                 "new client", "new supplier", "client invoice", "dashboard receipt", "credit history",
                                 "payment progress", "cash closing", "date range", "update", "phone pairing"})
            rows(none, {});
    }
    void enterPressesOnlyTheAnswer()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, answer);
        QFETCH(bool, keypad);
        Fixture f;
        // at() throws for a name missing from openers().
        const Opener& open = openers().at(dialog);
        Presses pressed;
        // QPointer so that a dialog freed on close reads as null instead of dangling.
        QPointer<QDialog> d = open(f);
        QVERIFY2(d, "not opened");
        QVERIFY(QTest::qWaitForWindowExposed(d));
        prepare(d, pressed);
        const QList<int> places = focusPlaces(d);
        QStringList wrong;  // "focus -> what Enter pressed"
        QSet<QString> answered;
        for (const int at : placesToTry(int(places.size()))) {
            // A dialog that Enter closed or hid is replaced by a new opening. prepare() runs again
            // because the recording is wired per instance.
            if (!d || !d->isVisible()) {
                if (d)
                    delete d.data();
                d = open(f);
                QVERIFY(d);
                QVERIFY(QTest::qWaitForWindowExposed(d));
                prepare(d, pressed);
            }
            // At kOpening the focus is left wherever the dialog put it.
            if (at == kDialog) {
                d->setFocus(Qt::OtherFocusReason);
                QCOMPARE(QApplication::focusWidget(), d.data());
            } else if (at >= 0) {
                // The stored index is looked up again among the current instance's children, which
                // is valid because the children come in the same order in every opening.
                QWidget* w = d->findChildren<QWidget*>().at(places.at(at));
                w->setFocus(Qt::TabFocusReason);
                QCOMPARE(QApplication::focusWidget(), w);
            }
            QWidget* focus = QApplication::focusWidget();
            const QString focusName = nameOf(focus);
            auto* button = qobject_cast<QAbstractButton*>(focus);
            pressed.clear();
            // Keypad Enter is sent with KeypadModifier, as a keyboard sends it.
            QTest::keyClick(d->windowHandle(), keypad ? Qt::Key_Enter : Qt::Key_Return, keypad ? Qt::KeypadModifier : Qt::NoModifier);
            // The short wait lets queued events run before the presses are read.
            QTest::qWait(10);
            const QString got = focusName + QStringLiteral(" -> ") + (pressed.names.isEmpty() ? QStringLiteral("nothing") : pressed.names.join(u','));
            // On a focused button, Enter must have pressed exactly that button, once.
            if (button) {
                if (pressed.buttons != QList<const QObject*>{button})
                    wrong << got;
                continue;
            }
            // From anywhere else, every press must be named in `answer`. The presses are also
            // gathered to check that the answer really happened.
            for (const QString& p : std::as_const(pressed.names)) {
                answered.insert(p);
                if (!answer.contains(p))
                    wrong << got;
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // Sorted so the comparison ignores order. An empty answer requires that nothing at all was
        // pressed from outside the buttons, and a named answer must have been pressed from at
        // least one such place.
        QStringList got = answered.values();
        got.sort();
        QCOMPARE(got, answer);
        if (d)
            delete d.data();
    }
};

POS_UI_TEST_MAIN(DialogEnterTest)
#include "dialog_enter_test.moc"
