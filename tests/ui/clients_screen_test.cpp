// The clients page against a real store: the dialog's checks, the debounced search, the
// history of sales stored by the checkout's store step, the invoice dialog, reprint and delete.
#include "core/clock.h"
#include "screens/clients/clients_dialogs.h"
#include "screens/clients/clients_panels.h"
#include "screens/clients/clients_screen.h"
#include "screens/clients/clients_services.h"
#include "screens/directory/directory_shell.h"
#include "services/database_service.h"
#include "services/print_service.h"
#include "services/sync_service.h"
#include "support/await_task.h"
#include "support/records.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

// Fixed starting point of the test clock, in microseconds; each sale id and sale time is derived
// from it, so runs repeat exactly.
constexpr qint64 kNow = 1741356300000000;  // 2025-03-07 10:05 in Caracas
// One hour in the clock's unit: 3600 × 1,000,000 = 3.6e9, which is beyond a 32-bit int, so the
// product is formed in qint64.
constexpr qint64 kHour = qint64(3600) * 1000000;

// Print service for these tests: it records each job's name and PDF bytes, and when asks is set it
// also holds the print coroutine open on a window of its own until a test closes that window.
class FakePrinter : public PrintService {
public:
    QCoro::Task<void> printPdf(QString jobName, QByteArray pdf) override
    {
        // Recorded before any dialog opens, so a test can count documents while the fake print
        // dialog is still up.
        jobs << jobName;
        documents << pdf;
        if (!asks)
            co_return;
        // Like the system's print dialog: a window of its own that takes the focus.
        QPointer<QDialog> dialog = new QDialog;
        dialog->setObjectName(QStringLiteral("fakePrintDialog"));
        dialog->open();
        dialog->activateWindow();
        // Suspends until the dialog is accepted or rejected, so printPdf does not complete until a
        // test closes it.
        co_await qCoro(dialog.data(), &QDialog::finished);
        if (dialog)
            dialog->deleteLater();
    }
    // When false, printPdf records the job and returns at once without any window.
    bool asks = false;
    QStringList jobs;
    QList<QByteArray> documents;
};

// The real store, with a load that can be made to fail and a counted history read.
class StoreClientsServices : public ClientsServices {
public:
    // Set by a test to make the next getAllClientes throw, as a failing disk would; the message is
    // what the error toast must repeat.
    bool failLoad = false;
    // Incremented on each getVentasByClienteRif call, before the base store is read.
    int historyReads = 0;
    std::vector<Cliente> getAllClientes() override
    {
        if (failLoad)
            throw std::runtime_error("disco no disponible");
        return ClientsServices::getAllClientes();
    }
    std::vector<Venta> getVentasByClienteRif(const QString& rif) override
    {
        ++historyReads;
        return ClientsServices::getVentasByClienteRif(rif);
    }
};

// Each test builds one. It pins the clock and the time zone, routes printing to FakePrinter, opens
// a store holding two products, and prepares a sized window. open() must run before page is used.
struct Fixture {
    TestEnv env;
    StoreClientsServices services;
    FakePrinter printer;
    QWidget window;
    ClientsScreen* page = nullptr;

    Fixture()
    {
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        Clock::setNowForTest(kNow);
        PrintService::setInstanceForTest(&printer);
        // awaitTask drives the coroutine to completion, so the store is open before the products
        // are saved.
        awaitTask(DatabaseService::instance().init(QStringLiteral("tienda")));
        // p-1 starts with 100 in stock; sell() lowers only p-1, and the history test checks the
        // remainder.
        for (auto [id, nombre, precio] : {std::tuple{"p-1", "Harina PAN", 1.5}, std::tuple{"p-2", "Café", 5.0}}) {
            Producto p = makeProducto(QString::fromLatin1(id), QString::fromLatin1(id), QString::fromUtf8(nombre), precio, 1.0, 100);
            DatabaseService::instance().saveProducto(p);
        }
        // The layout is owned by window; open() adds the page to it.
        new QVBoxLayout(&window);
        window.resize(1280, 760);
    }
    ~Fixture()
    {
        // The page is deleted first, while the services and printer it refers to still exist.
        // Deleting a child also removes it from window, so window's later destruction does not
        // delete it again.
        delete page;
        PrintService::setInstanceForTest(nullptr);
        DatabaseService::resetForTest();
        CloudflareSyncService::resetForTest();
        Clock::resetForTest();
    }
    void open()
    {
        page = new ClientsScreen(services, nullptr, &window);
        window.layout()->addWidget(page);
        window.show();
        // QVERIFY leaves the function on failure, which works here because open returns void.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void addClient(const QString& rif, const QString& nombre)
    {
        Cliente c = makeCliente(QStringLiteral("id-") + rif, rif, nombre);
        DatabaseService::instance().saveCliente(c);
    }
    // A sale stored the way a checkout stores it: stock lowered and the sale in one step.
    void sell(const std::optional<QString>& buyerRif, std::optional<qint64> nro, int harina, double efectivo, double movil)
    {
        Venta v;
        // The id is the current clock reading. Each sell advances the clock an hour, so ids are
        // unique and later sales carry later dates.
        v.id = QStringLiteral("v-") + QString::number(Clock::nowMicros());
        // Priced like p-1 at $1.50 a unit: 4 units make $6.00 and 2 make $3.00.
        v.totalDolar = 1.5 * harina;
        v.fechaVenta = Timestamp::now();
        // At 40 Bs a dollar, $6.00 shows as Bs. 240.00 and $3.00 as Bs. 120.00 in the history.
        v.tasaBcvUsada = 40.0;
        v.pagoEfectivoDolar = efectivo;
        v.pagoMobileBs = movil;
        v.buyerRif = buyerRif;
        // A buyer name is given only when there is a tax id, so anonymous sales carry neither.
        v.buyerName = buyerRif ? std::optional<QString>(QStringLiteral("Ana")) : std::nullopt;
        v.nroFactura = nro;
        v.itemsJson = QStringLiteral(R"([{"id":"p-1","nombre":"Harina PAN","cantidad":%1,"precioDolar":1.5}])").arg(harina);
        // The stock map lowers p-1 by harina units in the same call that stores v.
        DatabaseService::instance().processVenta(std::nullopt, QuantityMap{{QStringLiteral("p-1"), harina}}, v);
        // The hour step keeps sale times distinct, so the newest-first order is well defined.
        Clock::advanceForTest(kHour);
    }
    QStringList rows() const
    {
        QStringList out;
        // Rows are read from the shell's QListWidget in display order.
        QListWidget* list = page->shell()->list();
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    QString toast() const { return SnackBar::of(page).currentText(); }
    // Every toast shown since the last call.
    QStringList toasts()
    {
        QStringList out;
        SnackBar& bar = SnackBar::of(page);
        // Each dismiss clears the current text; the loop stops at the first empty text, so it
        // returns an empty list when no toast is up.
        while (!bar.currentText().isEmpty()) {
            out << bar.currentText();
            bar.dismiss();
        }
        return out;
    }
    void fill(ClientDialog* d, const QString& name, const QString& rif, const QString& phone = QString())
    {
        d->nameField()->setText(name);
        // In edit mode the tax id field is disabled, so the rif argument is ignored there.
        if (d->rifField()->isEnabled())
            d->rifField()->setText(rif);
        d->phoneField()->setText(phone);
    }
};

}  // namespace

class ClientsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Blank fields and a known tax id are refused before anything is written; the dialog stays.
    void registerChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rif");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("stored");
        // Spaces alone count as blank, so only the existing V-1 is stored.
        QTest::newRow("name of spaces") << "   " << "V-2" << "Por favor llene los campos obligatorios (*)" << QStringList{"V-1"};
        QTest::newRow("tax id of spaces") << "Luis" << "  " << "Por favor llene los campos obligatorios (*)" << QStringList{"V-1"};
        // The input is trimmed and upper-cased before the duplicate check, so " v-1 " collides
        // with V-1.
        QTest::newRow("known tax id typed lower-case") << "Otra" << " v-1 " << "Ya existe un cliente registrado con ese RIF/C.I."
                                                       << QStringList{"V-1"};
        // Both the name and the tax id are trimmed, and the tax id is upper-cased: the store gets
        // Luis under V-2.
        QTest::newRow("new tax id upper-cased") << " Luis " << " v-2 " << "Cliente registrado con éxito" << QStringList{"V-1", "V-2"};
    }
    void registerChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, rif);
        QFETCH(QString, message);
        QFETCH(QStringList, stored);
        Fixture f;
        f.addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
        f.open();
        ClientDialog* d = f.page->showClientDialog();
        // Tracked by QPointer because a successful save closes the dialog and may delete it.
        QPointer<ClientDialog> alive(d);
        f.fill(d, name, rif);
        d->saveButton()->click();
        QCOMPARE(f.toasts(), QStringList{message});
        // Only the success row expects two stored clients, so the size of the expected list stands
        // for whether the save went through.
        const bool saved = stored.size() == 2;
        // QTRY because the dialog may close only after the event loop runs.
        QTRY_COMPARE(bool(alive && alive->isVisible()), !saved);
        QStringList rifs;
        for (const Cliente& c : DatabaseService::instance().getAllClientes())
            rifs << c.cedulaRif;
        // Sorted because getAllClientes gives no order that the test relies on.
        rifs.sort();
        QCOMPARE(rifs, stored);
        if (saved) {
            QCOMPARE(DatabaseService::instance().getClienteByCedulaRif(QStringLiteral("V-2"))->nombre, QStringLiteral("Luis"));
            QCOMPARE(f.rows(), (QStringList{"Ana", "Luis"}));
        }
    }

    // Keys sent to the dialog's window at a person's pace: Enter on a focused button presses that
    // button; the form has no default, so Enter in a field presses nothing.
    void keysInTheDialog_data()
    {
        QTest::addColumn<int>("tabs");       // from the name field
        QTest::addColumn<QString>("focused"); // where Enter goes
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("stays");
        // From the name field, five tabs reach Registrar and four reach Cancelar.
        QTest::newRow("Enter on a focused Registrar") << 5 << "clienteGuardar" << false << 150 << true << false;
        QTest::newRow("keypad Enter on a focused Registrar, 50 ms a key") << 5 << "clienteGuardar" << true << 50 << true << false;
        QTest::newRow("Enter on a focused Cancelar") << 4 << "clienteCancelar" << false << 150 << false << false;
        QTest::newRow("keypad Enter on a focused Cancelar, 50 ms a key") << 4 << "clienteCancelar" << true << 50 << false << false;
        QTest::newRow("Enter in the name field") << 0 << "clienteNombreField" << false << 150 << false << true;
        // Eight tabs pass both buttons and come round to the phone field, checking that earlier
        // button focus leaves no default behind.
        QTest::newRow("Enter in the phone field, after the buttons had the focus") << 8 << "clienteTelefonoField" << false << 50 << false
                                                                                   << true;
    }
    void keysInTheDialog()
    {
        QFETCH(int, tabs);
        QFETCH(QString, focused);
        QFETCH(bool, keypad);
        QFETCH(int, gapMs);
        QFETCH(bool, registered);
        QFETCH(bool, stays);
        Fixture f;
        f.open();
        QPointer<ClientDialog> d = f.page->showClientDialog();
        // The keys go to the dialog's window handle, so that window must be active before typing
        // starts.
        QVERIFY(QTest::qWaitForWindowActive(d));
        f.fill(d, QStringLiteral("Luis"), QStringLiteral("V-2"), QStringLiteral("0412"));
        QTRY_COMPARE(QApplication::focusWidget(), d->nameField());
        QWindow* window = d->windowHandle();
        // Pause after showing, so the first Tab is not sent straight after the window appears.
        QTest::qWait(250);
        for (int i = 0; i < tabs; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QTest::qWait(gapMs);
        }
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        // The keypad rows send Key_Enter with KeypadModifier; the other rows send Key_Return.
        QTest::keyClick(window, keypad ? Qt::Key_Enter : Qt::Key_Return, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QTest::qWait(100);
        QTRY_COMPARE(bool(d && d->isVisible()), stays);
        QCOMPARE(DatabaseService::instance().getAllClientes().size(), size_t(registered ? 1 : 0));
        QCOMPARE(f.toasts(), registered ? QStringList{"Cliente registrado con éxito"} : QStringList());
        // A dialog that stays open is deleted here so it does not outlive the fixture's page.
        if (d)
            delete d.data();
    }

    // The search waits for the debounce, and a query equal to the last one does not filter again.
    void debouncedSearch()
    {
        Fixture f;
        f.addClient(QStringLiteral("V-12345678"), QStringLiteral("Ana María"));
        f.addClient(QStringLiteral("J-1"), QStringLiteral("Bodega"));
        f.open();
        // Each queryChanged emission counts one filter actually applied.
        QSignalSpy applied(f.page->shell(), &DirectoryShell::queryChanged);
        QLineEdit* search = f.page->shell()->searchField();
        // Quick keystrokes only restart the debounce, so the list keeps both rows until the filter
        // fires once.
        QTest::keyClicks(search, QStringLiteral("v-12"));
        QCOMPARE(f.rows().size(), 2);  // nothing before the debounce
        QTRY_COMPARE(applied.size(), 1);
        QCOMPARE(f.rows(), QStringList{"Ana María"});
        // After trimming and case folding this equals the last query, "v-12", so no new filter may
        // run.
        search->setText(QStringLiteral("  V-12 "));
        // Twice the debounce is long enough for the timer to have fired; the count must still be
        // 1.
        QTest::qWait(Directory::kSearchDebounceMs * 2);
        QCOMPARE(applied.size(), 1);
        search->setText(QStringLiteral("zz"));
        QTRY_COMPARE(applied.size(), 2);
        QCOMPARE(f.rows(), QStringList{});
        QCOMPARE(f.page->shell()->emptyStateText(), QStringLiteral("No se encontraron resultados"));
        // Spaces alone are an empty query, which brings both clients back.
        search->setText(QStringLiteral("   "));
        QTRY_COMPARE(applied.size(), 3);
        QCOMPARE(f.rows().size(), 2);
    }

    // A reload shows every client while the field keeps its text; the selection is found again.
    void reloadRule()
    {
        Fixture f;
        f.addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
        f.addClient(QStringLiteral("V-2"), QStringLiteral("Luis"));
        f.open();
        // Index 1 is Luis, so the selection has to be found again after his name changes.
        f.page->selectClient(f.page->allClients()[1]);
        f.page->shell()->searchField()->setText(QStringLiteral("ana"));
        QTRY_COMPARE(f.rows(), QStringList{"Ana"});
        Cliente luis = *DatabaseService::instance().getClienteByCedulaRif(QStringLiteral("V-2"));
        luis.nombre = QStringLiteral("Luis Pérez");
        DatabaseService::instance().saveCliente(luis);
        f.page->loadClients();
        QCOMPARE(f.rows(), (QStringList{"Ana", "Luis Pérez"}));
        QCOMPARE(f.page->shell()->searchField()->text(), QStringLiteral("ana"));
        QCOMPARE(f.page->selectedClient()->nombre, QStringLiteral("Luis Pérez"));
        QCOMPARE(f.page->card()->nameText(), QStringLiteral("Luis Pérez"));
        // A failed load keeps the list and says why.
        f.services.failLoad = true;
        f.page->loadClients();
        QCOMPARE(f.toasts(), QStringList{"Error al cargar clientes: disco no disponible"});
        QCOMPARE(f.rows().size(), 2);
        // The loading flag is cleared on the failed load as well.
        QVERIFY(!f.page->shell()->isLoading());
    }

    // The history lists the client's sales newest first, at each sale's own rate.
    void historyOfStoredSales()
    {
        Fixture f;
        f.addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
        // Of these four sales only the first and third belong to V-1: the second has another tax
        // id and the fourth has none.
        f.sell(QStringLiteral("V-1"), 7, 2, 3.0, 0.0);
        f.sell(QStringLiteral("V-2"), 8, 1, 1.5, 0.0);
        f.sell(QStringLiteral("V-1"), std::nullopt, 4, 0.0, 240.0);
        f.sell(std::nullopt, 9, 1, 1.5, 0.0);
        f.open();
        f.page->selectClient(f.page->allClients()[0]);
        // Newest first: the third sale (4 × $1.50 = $6.00, at 40 = Bs. 240.00, no number shown as
        // S/N), then sale 7, zero-padded to eight digits, at $3.00 = Bs. 120.00.
        QCOMPARE(f.page->card()->entryTexts(),
                 (QStringList{"Factura N° S/N Bs. 240.00 $6.00 USD", "Factura N° 00000007 Bs. 120.00 $3.00 USD"}));
        // 100 − (2 + 1 + 4 + 1) = 92: every stored sale lowers p-1, whoever the buyer was.
        QCOMPARE(DatabaseService::instance().getProductoByUuid(QStringLiteral("p-1"))->stockLocal, qint64(92));

        // Index 0 is the newest sale, the one paid by mobile payment.
        InvoiceDialog* d = f.page->showInvoiceDetailsDialog(f.page->clientInvoices()[0]);
        QCOMPARE(d->itemTexts(), QStringList{"Harina PAN | 4 x $1.50 USD | Bs. 240.00 | $6.00 USD"});
        // That sale was paid only in bolívars by mobile payment, 240 Bs, with no cash.
        QVERIFY(d->summaryText().contains(QStringLiteral("Método de pago: Pago Móvil / Banco")));
        QVERIFY(d->summaryText().contains(QStringLiteral("Total cobrado: Bs. 240.00")));
        QSignalSpy printed(f.page, &ClientsScreen::reprintFinished);
        d->reprintButton()->click();
        QTRY_COMPARE(printed.size(), 1);
        QCOMPARE(f.printer.documents.size(), 1);
        // Reprinting must not close the invoice dialog.
        QVERIFY(d->isVisible());
        const Venta& sale = f.page->clientInvoices()[0];
        const Clients::Reprint r = Clients::reprintOf(sale);
        // The printed bytes must equal a ticket built directly from the same sale and reprint
        // items, with Ana and V-1 as the buyer.
        QCOMPARE(f.printer.documents.first(), PdfInvoiceService::buildTicket(sale, r.items, 1, QStringLiteral("Ana"), QStringLiteral("V-1")));
    }

    // The address shows beside a location mark, only when the client has one.
    void addressLine_data()
    {
        QTest::addColumn<QString>("address");  // empty: none
        QTest::newRow("with address") << "Calle 5, Maracay";
        QTest::newRow("without") << "";
    }
    void addressLine()
    {
        QFETCH(QString, address);
        Fixture f;
        Cliente c = makeCliente(QStringLiteral("id-1"), QStringLiteral("V-1"), QStringLiteral("Ana"));
        // Without an address direccion stays unset, rather than being set to an empty string.
        if (!address.isEmpty())
            c.direccion = address;
        DatabaseService::instance().saveCliente(c);
        f.open();
        f.page->selectClient(f.page->allClients()[0]);
        QCOMPARE(f.page->card()->addressText(), address);
        auto* mark = f.page->card()->findChild<QLabel*>(QStringLiteral("clienteDireccionIcono"));
        QVERIFY(mark);
        // The icon's code point is kept in a property, so the check does not depend on how the
        // label renders.
        QCOMPARE(mark->property("glyph").toUInt(), uint(Icons::locationOn));
        QCOMPARE(mark->text(), AppTheme::icon(Icons::locationOn));
        // The label's font must contain the glyph; otherwise it would draw a missing-glyph box.
        QVERIFY(QFontMetrics(mark->font()).inFontUcs4(Icons::locationOn));
        QCOMPARE(mark->isVisible(), !address.isEmpty());
    }

    // A sale without a readable item list shows the notice and reprints with no lines.
    void invoiceWithoutItems()
    {
        Fixture f;
        Venta v;
        v.id = QStringLiteral("x");
        // Item JSON that cannot be parsed must give an empty line list and the notice label, not
        // an error.
        v.itemsJson = QStringLiteral("{no es json");
        v.totalDolar = 2;
        v.tasaBcvUsada = 40;
        f.open();
        InvoiceDialog* d = f.page->showInvoiceDetailsDialog(v);
        QVERIFY(d->itemTexts().isEmpty());
        QVERIFY(d->findChild<QLabel*>(QStringLiteral("facturaSinItems")));
        // No nroFactura is set, so the title shows S/N.
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("facturaDialogTitulo"))->text(), QStringLiteral("Factura N° S/N"));
    }

    // Editing keeps the tax id; an emptied phone is stored absent and shown as N/A.
    void editClient()
    {
        Fixture f;
        Cliente c = makeCliente(QStringLiteral("id-1"), QStringLiteral("V-1"), QStringLiteral("Ana"));
        c.telefono = QStringLiteral("0414");
        DatabaseService::instance().saveCliente(c);
        f.open();
        f.page->selectClient(f.page->allClients()[0]);
        QCOMPARE(f.page->card()->phoneText(), QStringLiteral("Tel: 0414"));
        ClientDialog* d = f.page->showClientDialog(f.page->selectedClient());
        // An existing client's tax id cannot be changed, so its field is disabled.
        QVERIFY(!d->rifField()->isEnabled());
        QCOMPARE(d->saveButton()->text(), QStringLiteral("Guardar Cambios"));
        // Keys typed after a click on the tax id go nowhere, the name keeps its text.
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // The name field takes focus first. A click on the disabled tax id must not move focus
        // there, and the typed keys go to whatever holds focus, or to the dialog if nothing does.
        d->nameField()->setFocus();
        QTest::mouseClick(d->rifField(), Qt::LeftButton, {}, d->rifField()->rect().center());
        QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : d, QStringLiteral("xy"));
        QCOMPARE(d->nameField()->text(), QStringLiteral("Ana"));
        QCOMPARE(d->rifField()->text(), QStringLiteral("V-1"));
        // And it does not look like a field to type in.
        const QImage rif = d->rifField()->grab().toImage();
        const QImage name = d->nameField()->grab().toImage();
        // A pixel 6 px in from the right edge at mid height: the disabled field's background must
        // differ from the name field's.
        QVERIFY(rif.pixelColor(rif.width() - 6, rif.height() / 2) != name.pixelColor(name.width() - 6, name.height() / 2));
        // The phone defaults to empty; the rif argument is ignored because the field is disabled.
        f.fill(d, QStringLiteral("Ana B"), QString());
        d->saveButton()->click();
        QCOMPARE(f.toasts(), QStringList{"Cliente actualizado con éxito"});
        const Cliente stored = *DatabaseService::instance().getClienteByCedulaRif(QStringLiteral("V-1"));
        QCOMPARE(stored.nombre, QStringLiteral("Ana B"));
        // The id is kept, so the edit updated the record instead of adding a second one.
        QCOMPARE(stored.id, QStringLiteral("id-1"));
        // An emptied phone is stored as absent, not as an empty string.
        QVERIFY(!stored.telefono);
        QCOMPARE(DatabaseService::instance().getAllClientes().size(), size_t(1));
        QCOMPARE(f.page->card()->phoneText(), QStringLiteral("Tel: N/A"));
    }

    // The invoice stays open while the print dialog has the focus and after it closes.
    void reprintKeepsInvoiceOpen()
    {
        Fixture f;
        f.addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
        f.sell(QStringLiteral("V-1"), 7, 2, 3.0, 0.0);
        f.open();
        // Set before the click, so the reprint opens the print window and waits on it.
        f.printer.asks = true;
        f.page->selectClient(f.page->allClients()[0]);
        QPointer<InvoiceDialog> d = f.page->showInvoiceDetailsDialog(f.page->clientInvoices()[0]);
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QSignalSpy printed(f.page, &ClientsScreen::reprintFinished);
        d->reprintButton()->click();
        QDialog* print = nullptr;
        // The assignment inside QTRY_VERIFY keeps the dialog that was found for the later checks.
        QTRY_VERIFY((print = qobject_cast<QDialog*>(QApplication::activeModalWidget())));
        QCOMPARE(print->objectName(), QStringLiteral("fakePrintDialog"));
        // The focus moves to another window, yet the invoice, a popup, must still be visible
        // afterwards.
        QTRY_VERIFY(QApplication::activeWindow() == print);
        QTest::qWait(50);
        QVERIFY(d && d->isVisible());
        // Rejecting finishes the fake print dialog, which lets the reprint coroutine complete.
        print->reject();
        QTRY_COMPARE(printed.size(), 1);
        QTest::qWait(50);
        QVERIFY(d && d->isVisible());
        QCOMPARE(f.printer.documents.size(), 1);
        // A popup again: a click outside closes it.
        QCOMPARE(d->windowType(), Qt::Popup);
        QCOMPARE(QApplication::activePopupWidget(), d.data());
    }

    // Deleting the selected client asks first; its sales stay and come back with the tax id.
    void deleteSelected_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("yes") << "confirmYes";
        QTest::newRow("no") << "confirmNo";
        QTest::newRow("Enter answers no") << "enter";
        QTest::newRow("a scan answers nothing") << "scan";
    }
    void deleteSelected()
    {
        QFETCH(QString, answer);
        Fixture f;
        f.addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
        f.addClient(QStringLiteral("V-2"), QStringLiteral("Luis"));
        f.sell(QStringLiteral("V-1"), 7, 1, 1.5, 0);
        f.open();
        // Index 0 is Ana, the client with a stored sale.
        f.page->selectClient(f.page->allClients()[0]);
        QSignalSpy done(f.page, &ClientsScreen::deleteFinished);
        f.page->card()->deleteButton()->click();
        QDialog* ask = nullptr;
        // Polled because the confirmation appears only after the click is processed.
        QTRY_VERIFY((ask = f.page->findChild<QDialog*>(QStringLiteral("eliminarClienteDialog"))));
        QCOMPARE(ask->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                 QStringLiteral("¿Está seguro de eliminar a Ana? Esta acción no se puede deshacer."));
        QVERIFY(Typing::answerQuestion(ask, answer));
        // deleteFinished is emitted for every answer, including no and none.
        QTRY_COMPARE(done.size(), 1);
        const bool yes = answer == QLatin1String("confirmYes");
        QCOMPARE(f.rows(), yes ? QStringList{"Luis"} : (QStringList{"Ana", "Luis"}));
        QCOMPARE(f.page->selectedClient().has_value(), !yes);
        QCOMPARE(f.page->shell()->isDetailShown(), !yes);
        // After a refusal nothing else changed, so there is nothing more to check.
        if (!yes)
            return;
        QCOMPARE(f.toasts(), QStringList{"Cliente eliminado"});
        // Deleting the client leaves its sale in the store under the tax id.
        QCOMPARE(DatabaseService::instance().getVentasByClienteRif(QStringLiteral("V-1")).size(), size_t(1));
        ClientDialog* d = f.page->showClientDialog();
        f.fill(d, QStringLiteral("Ana otra vez"), QStringLiteral("V-1"));
        d->saveButton()->click();
        // Registering V-1 again makes the kept sale show in its history.
        f.page->selectClient(f.page->allClients()[0]);
        QCOMPARE(f.page->card()->entryTexts().size(), 1);
    }
};

POS_UI_TEST_MAIN(ClientsScreenTest)
#include "clients_screen_test.moc"
