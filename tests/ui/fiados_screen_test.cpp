// The credit-sales page against a real store, with its credit sales made by real checkouts.
#include "core/clock.h"
#include "core/log.h"
#include "screens/fiados/fiados_dialogs.h"
#include "screens/fiados/fiados_model.h"
#include "screens/fiados/fiados_screen.h"
#include "screens/fiados/fiados_services.h"
#include "screens/shell/page.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "support/await_task.h"
#include "support/faulty_vfs.h"
#include "support/test_env.h"
#include "support/till.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "theme/app_theme.h"
#include "widgets/kit.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

// The theme colours the toasts are matched against. The snack bar's default colour adds no tag.
const QColor kGreen = AppTheme::color(AppTheme::success);
const QColor kRed = AppTheme::color(AppTheme::errorAccent);
const QColor kAmber = AppTheme::color(AppTheme::warning);
const QColor kDefault = AppTheme::color(AppTheme::snackDefault);
constexpr qint64 kNow = 1741356300000000;  // 2025-03-07 10:05 in Caracas
// One hour in microseconds, the unit of kNow and of fechaSaldo->micros().
constexpr qint64 kHour = qint64(3600) * 1000000;

// The page's services on the real store; pushes are counted, not sent.
class CountingFiadosServices : public FiadosServices {
public:
    QStringList pushes;
    // When set, loadFiados throws before reading the store, which failedLoadKeepsFigures expects
    // the page to log.
    bool failLoad = false;
    std::vector<Venta> loadFiados() override
    {
        if (failLoad)
            throw std::runtime_error("disco no disponible");
        return FiadosServices::loadFiados();
    }
    // Only the prefix passed in is recorded, one entry per push.
    void pushVentas(const QString& prefix) override { pushes << prefix; }
    // The rate starts at 40, so each bolivar figure is 40 times its dollar figure: $18 gives Bs.
    // 720.
    ValueNotifier<double> rate{40.0};
    ValueNotifier<double>& tasaNotifier() override { return rate; }
};

struct Fixture {
    TestEnv env;
    TillServices till;
    CountingFiadosServices services;
    QWidget window;
    // It starts at the page's own index, so the page counts as the one shown from the start.
    ValueNotifier<int> activePage{FiadosScreen::kPageIndex};
    SalesScreen* sales = nullptr;
    FiadosScreen* page = nullptr;

    Fixture()
    {
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        Clock::setNowForTest(kNow);
        awaitTask(DatabaseService::instance().init(QStringLiteral("tienda")));
        // Three products at $1.50, $5 and $10, each with enough stock for every sale made in the
        // tests.
        for (auto [codigo, nombre, precio] : {std::tuple{"7591", "Harina PAN", 1.5}, std::tuple{"7592", "Café", 5.0},
                                              std::tuple{"7593", "Malta", 10.0}}) {
            Producto p;
            p.id = QStringLiteral("p-") + QString::fromLatin1(codigo);
            p.codigoBarras = QString::fromLatin1(codigo);
            p.nombre = QString::fromUtf8(nombre);
            p.precioDolar = precio;
            p.stockLocal = 100;
            DatabaseService::instance().saveProducto(p);
        }
        openTill(window, till, sales);
    }
    ~Fixture()
    {
        // The page goes before the sales screen, and both go before the store is reset.
        delete page;
        delete sales;
        DatabaseService::resetForTest();
        CloudflareSyncService::resetForTest();
        Clock::resetForTest();
    }

    // One credit sale at the till: the lines, "Fiado", name and phone, F12, "Sí, registrar".
    void sellOnCredit(const QString& name, const QString& phone, const QList<QPair<QString, int>>& lines)
    {
        SalesModel& m = sales->model();
        // Each product is added `cantidad` times by matching its barcode, so {"7591", 2} puts two
        // Harina PAN in the cart, for $3.00.
        for (const auto& [codigo, cantidad] : lines)
            for (int i = 0; i < cantidad; ++i)
                for (const Producto& p : m.allProducts())
                    if (p.codigoBarras == codigo)
                        QVERIFY(m.addProductoToCart(p));
        m.selectMetodo(SalesModel::kFiado);
        m.setBuyerName(name);
        m.setBuyerPhone(phone);
        sales->setFocus();
        QTest::keyClick(window.windowHandle(), Qt::Key_F12);
        QDialog* confirm = nullptr;
        // QTRY_VERIFY retries until the confirmation is visible, assigning it on each try.
        QTRY_VERIFY((confirm = visible<QDialog>(sales, "confirmarVentaDialog")));
        confirm->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
        // The receipt is only looked for once the checkout has finished.
        QTRY_VERIFY(!sales->isCheckoutRunning());
        QDialog* done = visible<QDialog>(sales, "ventaExitosaDialog");
        QVERIFY(done);
        done->findChild<QPushButton*>(QStringLiteral("ventaNueva"))->click();
        QTRY_VERIFY(!visible<QDialog>(sales, "ventaExitosaDialog"));
        // The sale's toasts are drained, so later checks see only what follows.
        toasts();
        // Each sale is an hour after the one before: #1 at 10:05, #2 at 11:05, #3 at 12:05, and
        // afterwards the clock stands at kNow + 3 hours.
        Clock::advanceForTest(kHour);
    }

    void openPage()
    {
        // The page is built after the sales exist, so its first read already holds them.
        page = new FiadosScreen(services, &activePage, &window);
        window.layout()->addWidget(page);
        sales->hide();
        page->show();
    }

    template <typename T>
    static T* visible(QWidget* in, const char* name)
    {
        // Returns the first visible descendant of `in` with that object name, or nullptr. Dialogs
        // are found only if they are children of `in`.
        for (T* w : in->findChildren<T*>(QString::fromLatin1(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    // What the rows show: "nombre|badge|phone|usd|bs|button".
    QStringList rows() const
    {
        QStringList out;
        for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("fiadoRow"))) {
            // Rows the current search or status filter drops are not visible to the page and are
            // skipped.
            if (!row->isVisibleTo(page))
                continue;
            const auto text = [row](const char* name) { return row->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
            // Each entry starts with the row's initial, for example "L|Luis|PENDIENTE|Tlf:
            // 0414|$10.00 USD|Bs. 400.00|Cobrar / Ver".
            out << QStringList{text("fiadoInitial"), text("fiadoNombre"), text("fiadoEstado"), text("fiadoTelefono"), text("fiadoDeuda"),
                               text("fiadoDeudaBs"), row->findChild<QPushButton*>(QStringLiteral("fiadoAbrir"))->text()}
                       .join(QLatin1Char('|'));
        }
        return out;
    }
    QString card(const char* name, const char* part) const
    {
        // The label named `part` inside the widget named `name`. Both must exist.
        return page->findChild<QWidget*>(QString::fromLatin1(name))->findChild<QLabel*>(QString::fromLatin1(part))->text();
    }
    size_t profileOf(const QString& nombre) const
    {
        // Names are matched exactly. The three sales of init give two profiles, and sales #1 and
        // #2 fall under the one named Ana, as the expected rows show.
        const auto& all = page->summary().profiles;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].nombre == nombre)
                return i;
        // Aborts the whole run when no profile has that name.
        qFatal("no profile %s", qPrintable(nombre));
    }
    // Card texts of an open history: "factura|total|fecha|abonos".
    static QStringList historyCards(QDialog* d)
    {
        QStringList out;
        for (QWidget* c : d->findChildren<QWidget*>(QStringLiteral("ventaPendienteCard"))) {
            // One entry per pending sale card, in the order findChildren returns them.
            const auto text = [c](const char* name) { return c->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
            out << QStringList{text("ventaFactura"), text("ventaTotal"), text("ventaFecha"), text("ventaAbonos")}.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList toasts()
    {
        QStringList out;
        SnackBar& bar = SnackBar::of(&window);
        // The loop reads and dismisses messages until the bar is empty, tagging each with its
        // colour. An unknown colour is tagged [?].
        while (!bar.currentText().isEmpty()) {
            const QColor c = bar.currentBackground();
            out << bar.currentText() + (c == kGreen ? " [green]" : c == kRed ? " [red]" : c == kAmber ? " [amber]" : c == kDefault ? "" : " [?]");
            bar.dismiss();
        }
        return out;
    }
    static Venta stored(qint64 nro)
    {
        // Only sales that getAllFiados returns can be found. Any other invoice number aborts the
        // run.
        for (const Venta& v : DatabaseService::instance().getAllFiados())
            if (v.nroFactura == nro)
                return v;
        qFatal("no sale %lld", nro);
    }
};

}  // namespace

class FiadosScreenTest : public QObject {
    Q_OBJECT

    FaultyVfs m_disk;
    std::unique_ptr<Fixture> f;

private Q_SLOTS:
    void init()
    {
        // Every test function starts from a fresh store holding the three credit sales below.
        DatabaseService::resetForTest();
        f = std::make_unique<Fixture>();
        // #1 Ana $3.00 (two Harina), #2 Ana with the phone in blanks $5.00, #3 Luis $10.00.
        f->sellOnCredit(QStringLiteral("Ana"), QStringLiteral("0412 555"), {{QStringLiteral("7591"), 2}});
        f->sellOnCredit(QStringLiteral("Ana María"), QStringLiteral(" 0412 555 "), {{QStringLiteral("7592"), 1}});
        f->sellOnCredit(QStringLiteral("Luis"), QStringLiteral("0414"), {{QStringLiteral("7593"), 1}});
        f->openPage();
    }
    void cleanup()
    {
        m_disk.clear();
        f.reset();
    }

    void pageFigures()
    {
        // $3 + $5 + $10 = $18, and 18 × 40 = Bs. 720. Ana and Luis make two debtors, and nothing
        // has been recovered yet.
        QCOMPARE(f->card("deudaPendienteCard", "kpiValue"), QStringLiteral("$18.00 USD"));
        QCOMPARE(f->card("deudaPendienteCard", "kpiDetail"), QStringLiteral("Equiv: Bs. 720.00"));
        QCOMPARE(f->card("clientesDeudoresCard", "kpiValue"), QStringLiteral("2"));
        QCOMPARE(f->card("clientesDeudoresCard", "kpiDetail"), QStringLiteral("Con saldo pendiente activo"));
        QCOMPARE(f->card("totalRecuperadoCard", "kpiValue"), QStringLiteral("$0.00 USD"));
        // Luis's row comes before Ana's.
        QCOMPARE(f->rows(), (QStringList{"L|Luis|PENDIENTE|Tlf: 0414|$10.00 USD|Bs. 400.00|Cobrar / Ver",
                                         "A|Ana|PENDIENTE|Tlf: 0412 555|$8.00 USD|Bs. 320.00|Cobrar / Ver"}));

        // The search matches the name regardless of case ("ANA") and part of the phone ("555").
        // Each search leaves only Ana's row.
        f->page->findChild<QLineEdit*>(QStringLiteral("fiadosSearch"))->setText(QStringLiteral("ANA"));
        QCOMPARE(f->rows().size(), 1);
        f->page->findChild<QLineEdit*>(QStringLiteral("fiadosSearch"))->setText(QStringLiteral("555"));
        QCOMPARE(f->rows().size(), 1);
        f->page->findChild<QLineEdit*>(QStringLiteral("fiadosSearch"))->clear();
        f->page->findChild<QComboBox*>(QStringLiteral("fiadosStatus"))->setCurrentIndex(2);  // "Solo Saldados"
        // Nothing is settled yet, so the filter for settled sales shows the empty state.
        QVERIFY(f->rows().isEmpty());
        QVERIFY(f->page->findChild<QWidget*>(QStringLiteral("fiadosEmpty"))->isVisible());
    }

    void historyAndSettle()
    {
        FiadosHistoryDialog* d = f->page->verHistorialDialog(f->profileOf(QStringLiteral("Ana")));
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("historialTelefono"))->text(), QStringLiteral("Tel: 0412 555"));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("historialPendiente"))->text(), QStringLiteral("$8.00"));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("historialSaldado"))->text(), QStringLiteral("$0.00"));
        // The two cards carry the hour that sellOnCredit put between the sales.
        QCOMPARE(Fixture::historyCards(d), (QStringList{"Factura: #1|$3.00|07/03/2025 10:05 AM|Sin abonos",
                                                        "Factura: #2|$5.00|07/03/2025 11:05 AM|Sin abonos"}));
        QWidget* first = d->findChildren<QWidget*>(QStringLiteral("ventaPendienteCard")).at(0);
        // A card's details stay hidden until its head is clicked. The item line then shows 2 ×
        // $1.50 = $3.00.
        QVERIFY(!first->findChild<QWidget*>(QStringLiteral("ventaDetalle"))->isVisible());
        first->findChild<QPushButton*>(QStringLiteral("ventaCardHead"))->click();
        QVERIFY(first->findChild<QWidget*>(QStringLiteral("ventaDetalle"))->isVisible());
        QCOMPARE(first->findChild<QLabel*>(QStringLiteral("ventaItem"))->text(), QStringLiteral("2x Harina PAN"));
        QCOMPARE(first->findChild<QLabel*>(QStringLiteral("ventaItemTotal"))->text(), QStringLiteral("$3.00"));

        // The clock moves 30 hours ahead, so the settling date is distinct from both sale times.
        Clock::setNowForTest(kNow + 30 * kHour);
        first->findChild<QPushButton*>(QStringLiteral("saldarEsta"))->click();
        QTRY_VERIFY(!Fixture::visible<QDialog>(f->page, "historialFiadoDialog"));
        QCOMPARE(f->toasts(), QStringList{"Factura #1 saldada con éxito. [green]"});
        // Settling pushes once, with the prefix the page uses for that push.
        QCOMPARE(f->services.pushes, QStringList{"Error al sincronizar venta saldada: "});
        const Venta one = Fixture::stored(1);
        QVERIFY(one.fiadoSaldado);
        QCOMPARE(one.fechaSaldo->micros(), kNow + 30 * kHour);
        QCOMPARE(one.pagoEfectivoDolar, 0.0);  // settled as it was
        // Pushes are counted and never sent, so the settled sale stays unsynced.
        QVERIFY(!one.sincronizado);
        QVERIFY(!Fixture::stored(2).fiadoSaldado);
        // Ana's debt falls from $8 to $5 (Bs. 200), and the $3 of #1 now counts as recovered.
        QCOMPARE(f->rows(), (QStringList{"L|Luis|PENDIENTE|Tlf: 0414|$10.00 USD|Bs. 400.00|Cobrar / Ver",
                                         "A|Ana|PENDIENTE|Tlf: 0412 555|$5.00 USD|Bs. 200.00|Cobrar / Ver"}));
        QCOMPARE(f->card("totalRecuperadoCard", "kpiValue"), QStringLiteral("$3.00 USD"));

        // Settling the last one: "AL DÍA", no payment action, listed only among the settled.
        d = f->page->verHistorialDialog(f->profileOf(QStringLiteral("Ana")));
        d->findChild<QPushButton*>(QStringLiteral("saldarEsta"))->click();
        QTRY_VERIFY(!Fixture::visible<QDialog>(f->page, "historialFiadoDialog"));
        QCOMPARE(f->toasts(), QStringList{"Factura #2 saldada con éxito. [green]"});
        QCOMPARE(f->rows().last(), QStringLiteral("A|Ana|AL DÍA|Tlf: 0412 555|$0.00 USD|Bs. 0.00|Ver Detalles"));
        d = f->page->verHistorialDialog(f->profileOf(QStringLiteral("Ana")));
        // With no pending sale, the empty message is shown and there is no payment button.
        QVERIFY(d->findChild<QLabel*>(QStringLiteral("historialVacio")));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("historialVacio"))->text(), QStringLiteral("Sin facturas pendientes 🎉"));
        QVERIFY(!d->findChild<QPushButton*>(QStringLiteral("registrarAbono")));
        d->close();
        // Ana is now listed among the settled only, and the other status filter (index 1) keeps
        // only Luis.
        f->page->findChild<QComboBox*>(QStringLiteral("fiadosStatus"))->setCurrentIndex(2);
        QCOMPARE(f->rows().size(), 1);
        f->page->findChild<QComboBox*>(QStringLiteral("fiadosStatus"))->setCurrentIndex(1);
        QCOMPARE(f->rows().size(), 1);
        QVERIFY(f->rows().first().startsWith(QLatin1String("L|Luis")));
    }

    // "Cobrar / Ver", a click on a sale's card, then a person's Enter: with the focus where the
    // history put it, nothing is settled and the history stays open; on a focused button (after
    // the Tab that reaches it) Enter presses that button, as Space does.
    void enterOnAnOpenCard_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("outcome");  // nothing, settled (#1), payment (its dialog opens)
        // The keys run left to right: "focus" or "abono" moves the focus, and then a key is
        // pressed.
        QTest::newRow("Enter") << "enter" << "nothing";
        QTest::newRow("keypad Enter") << "kpenter" << "nothing";
        QTest::newRow("focus on Saldar esta, Enter") << "focus enter" << "settled";
        QTest::newRow("focus on Saldar esta, keypad Enter") << "focus kpenter" << "settled";
        QTest::newRow("focus on Registrar Abono, Enter") << "abono enter" << "payment";
        QTest::newRow("focus on Saldar esta, Space") << "focus space" << "settled";
    }
    void enterOnAnOpenCard()
    {
        QFETCH(QString, keys);
        QFETCH(QString, outcome);
        QWidget* row = nullptr;
        for (QWidget* r : f->page->findChildren<QWidget*>(QStringLiteral("fiadoRow")))
            if (r->isVisibleTo(f->page) && r->findChild<QLabel*>(QStringLiteral("fiadoNombre"))->text() == QLatin1String("Ana"))
                row = r;
        QVERIFY(row);
        auto* open = row->findChild<QPushButton*>(QStringLiteral("fiadoAbrir"));
        // A real mouse click on "Cobrar / Ver", as a person opens the history.
        QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
        QDialog* d = nullptr;
        QTRY_VERIFY((d = Fixture::visible<QDialog>(f->page, "historialFiadoDialog")));
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QWindow* window = d->windowHandle();
        QWidget* card = d->findChildren<QWidget*>(QStringLiteral("ventaPendienteCard")).at(0);
        auto* head = card->findChild<QPushButton*>(QStringLiteral("ventaCardHead"));
        // The click goes through the dialog's window at the head's position, so it arrives as a
        // person's click and opens the first card (#1).
        QTest::mouseClick(window, Qt::LeftButton, {}, head->mapTo(d, head->rect().center()));
        auto* saldar = card->findChild<QPushButton*>(QStringLiteral("saldarEsta"));
        QTRY_VERIFY(saldar->isVisible());
        for (const QString& key : keys.split(u' ')) {
            if (key == QLatin1String("focus"))
                saldar->setFocus(Qt::TabFocusReason);
            else if (key == QLatin1String("abono"))
                d->findChild<QPushButton*>(QStringLiteral("registrarAbono"))->setFocus(Qt::TabFocusReason);
            else if (key == QLatin1String("enter"))
                Typing::press(window, Qt::Key_Return);
            else if (key == QLatin1String("kpenter"))
                Typing::press(window, Qt::Key_Enter, Qt::KeypadModifier);
            else if (key == QLatin1String("space"))
                Typing::press(window, Qt::Key_Space);
        }
        // A short wait lets any deferred handling of the key run before the store is read.
        QTest::qWait(50);
        const bool settled = outcome == QLatin1String("settled");
        // Only #1, the open card, may be settled. #2 must never be.
        QCOMPARE(Fixture::stored(1).fiadoSaldado, settled);
        QVERIFY(!Fixture::stored(2).fiadoSaldado);
        if (settled) {
            QTRY_VERIFY(!Fixture::visible<QDialog>(f->page, "historialFiadoDialog"));
            QCOMPARE(f->toasts(), QStringList{"Factura #1 saldada con éxito. [green]"});
            return;
        }
        // When nothing is settled, no toast may appear either.
        QVERIFY(f->toasts().isEmpty());
        if (outcome == QLatin1String("payment")) {
            QDialog* payment = nullptr;
            QTRY_VERIFY((payment = Fixture::visible<QDialog>(f->page, "registrarAbonoDialog")));
            payment->close();
            return;
        }
        QVERIFY(!Fixture::visible<QDialog>(f->page, "registrarAbonoDialog"));
        QVERIFY(d->isVisible());
        d->close();
    }

    // "Registrar Abono / Pago": refused amounts keep the dialog open; 6 against $3 + $5 settles
    // #1 with what it owed and leaves #2 owing $2.
    void payment()
    {
        FiadosHistoryDialog* d = f->page->verHistorialDialog(f->profileOf(QStringLiteral("Ana")));
        d->findChild<QPushButton*>(QStringLiteral("registrarAbono"))->click();
        FiadosAbonoDialog* a = nullptr;
        QTRY_VERIFY((a = Fixture::visible<FiadosAbonoDialog>(f->page, "registrarAbonoDialog")));
        QTRY_VERIFY(!Fixture::visible<QDialog>(f->page, "historialFiadoDialog"));
        QCOMPARE(a->findChild<QLabel*>(QStringLiteral("abonoTitulo"))->text(), QStringLiteral("Registrar Abono - Ana"));
        QCOMPARE(a->findChild<QLabel*>(QStringLiteral("abonoDeuda"))->text(), QStringLiteral("Deuda Total Pendiente: $8.00 USD"));
        auto* amount = a->findChild<QLineEdit*>(QStringLiteral("abonoMonto"));
        auto* ok = a->findChild<QPushButton*>(QStringLiteral("abonoAceptar"));
        // Empty, zero, negative, word and exponent forms are all refused with a default-colour
        // toast, and the dialog stays open each time.
        for (const char* text : {"", "0", "-1", "diez", "1e1"}) {
            amount->setText(QString::fromLatin1(text));
            ok->click();
            QVERIFY(a->isVisible());
            QCOMPARE(f->toasts(), QStringList{"Por favor ingrese un monto válido mayor a 0."});
        }
        // One cent over the $8.00 owed is refused in amber, with nothing pushed or stored.
        amount->setText(QStringLiteral("8.01"));
        ok->click();
        QVERIFY(a->isVisible());
        QCOMPARE(f->toasts(), QStringList{"El monto excede la deuda pendiente ($8.00). [amber]"});
        QVERIFY(f->services.pushes.isEmpty());
        QVERIFY(!Fixture::stored(1).fiadoSaldado);

        QSignalSpy finished(f->page, &FiadosScreen::abonoFinished);
        // $6 goes to the oldest sale first: #1's $3 is paid in full and it is settled, and the
        // remaining $3 goes to #2, which then still owes $2.
        amount->setText(QStringLiteral("6"));
        ok->click();
        QTRY_COMPARE(finished.count(), 1);
        // The progress dialog shown while the payment is registered has to close once it has
        // finished.
        QTRY_VERIFY(!Fixture::visible<QDialog>(f->page, "registrandoAbonoDialog"));
        QCOMPARE(f->toasts(), QStringList{"Abono registrado con éxito para Ana! [green]"});
        QCOMPARE(f->services.pushes, QStringList{"Error en sync de abono: "});
        const Venta one = Fixture::stored(1), two = Fixture::stored(2);
        QVERIFY(one.fiadoSaldado);
        QCOMPARE(one.pagoEfectivoDolar, 3.0);
        // It is settled at the clock's time, kNow + 3 hours after the three sales of init.
        QCOMPARE(one.fechaSaldo->micros(), kNow + 3 * kHour);
        QVERIFY(!two.fiadoSaldado);
        QCOMPARE(two.pagoEfectivoDolar, 3.0);
        QVERIFY(!one.sincronizado && !two.sincronizado);
        QCOMPARE(f->rows().last(), QStringLiteral("A|Ana|PENDIENTE|Tlf: 0412 555|$2.00 USD|Bs. 80.00|Cobrar / Ver"));
        d = f->page->verHistorialDialog(f->profileOf(QStringLiteral("Ana")));
        QCOMPARE(Fixture::historyCards(d), QStringList{"Factura: #2|$5.00|07/03/2025 11:05 AM|Abonado: $3.00 (Falta: $2.00)"});
        d->close();
    }

    // The store refuses the payment: a red message, nothing stored, the page reloaded.
    void paymentFailure()
    {
        // The profile is copied before the dialog is opened straight from the page.
        auto pending = f->page->summary().profiles[f->profileOf(QStringLiteral("Ana"))];
        QSignalSpy loads(f->page, &FiadosScreen::loaded);
        QSignalSpy finished(f->page, &FiadosScreen::abonoFinished);
        // The returned task is kept in a local so the coroutine lives while the test waits on it.
        auto task = f->page->registrarAbonoDialog(pending);
        FiadosAbonoDialog* a = nullptr;
        QTRY_VERIFY((a = Fixture::visible<FiadosAbonoDialog>(f->page, "registrarAbonoDialog")));
        a->findChild<QLineEdit*>(QStringLiteral("abonoMonto"))->setText(QStringLiteral("8"));
        // The write fault is armed after the amount is typed and cleared once the payment has
        // finished.
        m_disk.arm(FaultyVfs::Fault::WriteFails, 0);
        a->findChild<QPushButton*>(QStringLiteral("abonoAceptar"))->click();
        QTRY_COMPARE(finished.count(), 1);
        m_disk.clear();
        const QStringList shown = f->toasts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QLatin1String("Error al registrar abono: ")) && shown.first().endsWith(QLatin1String("[red]")),
                 qPrintable(shown.first()));
        // The page reloads once after the failure, and no sale shows any part of the $8.
        QCOMPARE(loads.count(), 1);
        QVERIFY(f->services.pushes.isEmpty());
        QVERIFY(!Fixture::stored(1).fiadoSaldado);
        QVERIFY(!Fixture::stored(2).fiadoSaldado);
        QCOMPARE(Fixture::stored(1).pagoEfectivoDolar, 0.0);
        QCOMPARE(Fixture::stored(2).pagoEfectivoDolar, 0.0);
        // The progress dialog closes on failure too.
        QTRY_VERIFY(!Fixture::visible<QDialog>(f->page, "registrandoAbonoDialog"));
    }

    // Tab and Shift+Tab in "Registrar Abono" keep the focus in the amount, the one stop there is;
    // Enter there pays.
    void paymentTabStops_data()
    {
        QTest::addColumn<bool>("back");
        QTest::addColumn<int>("tabs");
        QTest::newRow("Tab") << false << 1;
        QTest::newRow("Tab twice") << false << 2;
        QTest::newRow("Shift+Tab") << true << 1;
    }
    void paymentTabStops()
    {
        QFETCH(bool, back);
        QFETCH(int, tabs);
        auto pending = f->page->summary().profiles[f->profileOf(QStringLiteral("Ana"))];
        QSignalSpy finished(f->page, &FiadosScreen::abonoFinished);
        // The task is held for as long as the test waits on it.
        auto task = f->page->registrarAbonoDialog(pending);
        FiadosAbonoDialog* a = nullptr;
        QTRY_VERIFY((a = Fixture::visible<FiadosAbonoDialog>(f->page, "registrarAbonoDialog")));
        QVERIFY(QTest::qWaitForWindowActive(a));
        auto* amount = a->findChild<QLineEdit*>(QStringLiteral("abonoMonto"));
        // The amount field has the focus when the dialog opens, so typing "3" goes into it.
        QTRY_COMPARE(QApplication::focusWidget(), amount);
        QWindow* window = a->windowHandle();
        Typing::type(window, QStringLiteral("3"));
        for (int i = 0; i < tabs; ++i) {
            // After each Tab or Shift+Tab, the focus must still be in the amount field.
            Typing::press(window, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* focus = QApplication::focusWidget();
            QCOMPARE(focus ? focus->objectName() : QStringLiteral("<none>"), QStringLiteral("abonoMonto"));
        }
        // Return pays the $3, which all goes to #1.
        Typing::press(window, Qt::Key_Return);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(Fixture::stored(1).pagoEfectivoDolar, 3.0);
    }

    void cancelStoresNothing()
    {
        // Luis has one pending sale, #3, for $10.
        auto pending = f->page->summary().profiles[f->profileOf(QStringLiteral("Luis"))];
        auto task = f->page->registrarAbonoDialog(pending);
        FiadosAbonoDialog* a = nullptr;
        QTRY_VERIFY((a = Fixture::visible<FiadosAbonoDialog>(f->page, "registrarAbonoDialog")));
        a->findChild<QLineEdit*>(QStringLiteral("abonoMonto"))->setText(QStringLiteral("4"));
        // Cancel after typing $4 must close the dialog with nothing pushed and nothing stored on
        // #3.
        a->findChild<QPushButton*>(QStringLiteral("abonoCancelar"))->click();
        QTRY_VERIFY(!Fixture::visible<FiadosAbonoDialog>(f->page, "registrarAbonoDialog"));
        QVERIFY(f->services.pushes.isEmpty());
        QCOMPARE(Fixture::stored(3).pagoEfectivoDolar, 0.0);
    }

    // The page reads the store again each time it becomes the page shown: a credit sale made at
    // the till meanwhile is on it without "Actualizar".
    void readsAgainWhenShown_data()
    {
        QTest::addColumn<QString>("buyer");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("debt");
        QTest::addColumn<QString>("debtors");
        QTest::addColumn<QStringList>("rows");
        // Pedro's $5 raises the debt to $23 with three debtors, and his row comes last. Luis's
        // extra $1.50 makes $19.50 in all and $11.50 for him, or Bs. 460.
        QTest::newRow("a new debtor") << "Pedro" << "0424" << "7592" << "$23.00 USD" << "3"
                                      << QStringList{"L|Luis|PENDIENTE|Tlf: 0414|$10.00 USD|Bs. 400.00|Cobrar / Ver",
                                                     "A|Ana|PENDIENTE|Tlf: 0412 555|$8.00 USD|Bs. 320.00|Cobrar / Ver",
                                                     "P|Pedro|PENDIENTE|Tlf: 0424|$5.00 USD|Bs. 200.00|Cobrar / Ver"};
        QTest::newRow("one more sale of a debtor") << "Luis" << "0414" << "7591" << "$19.50 USD" << "2"
                                                   << QStringList{"L|Luis|PENDIENTE|Tlf: 0414|$11.50 USD|Bs. 460.00|Cobrar / Ver",
                                                                  "A|Ana|PENDIENTE|Tlf: 0412 555|$8.00 USD|Bs. 320.00|Cobrar / Ver"};
    }
    void readsAgainWhenShown()
    {
        QFETCH(QString, buyer);
        QFETCH(QString, phone);
        QFETCH(QString, codigo);
        QFETCH(QString, debt);
        QFETCH(QString, debtors);
        QFETCH(QStringList, rows);
        // The active page is first set to Sales, so setting it back to the page's index afterwards
        // is a new value.
        f->activePage.setValue(Pages::index(Page::Sales));
        f->page->hide();
        f->sales->show();
        // This sale is made at the till while the credit page is hidden, and it also moves the
        // clock on an hour.
        f->sellOnCredit(buyer, phone, {{codigo, 1}});
        f->sales->hide();
        f->page->show();
        // Showing the widget alone does not read the store again; only the active-page change
        // below does.
        QCOMPARE(f->card("deudaPendienteCard", "kpiValue"), QStringLiteral("$18.00 USD"));  // not shown yet: not read
        f->activePage.setValue(FiadosScreen::kPageIndex);
        QCOMPARE(f->card("deudaPendienteCard", "kpiValue"), debt);
        QCOMPARE(f->card("clientesDeudoresCard", "kpiValue"), debtors);
        QCOMPARE(f->rows(), rows);
    }

    // The bolivar figures follow the rate at once.
    void followsTheRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("equivalent");
        QTest::addColumn<QStringList>("rows");
        // 18 × 50 = 900. At 36.125: 18 gives 650.25, 10 gives 361.25 and 8 gives 289.00.
        QTest::newRow("up") << 50.0 << "Equiv: Bs. 900.00"
                            << QStringList{"L|Luis|PENDIENTE|Tlf: 0414|$10.00 USD|Bs. 500.00|Cobrar / Ver",
                                           "A|Ana|PENDIENTE|Tlf: 0412 555|$8.00 USD|Bs. 400.00|Cobrar / Ver"};
        QTest::newRow("down, with cents") << 36.125 << "Equiv: Bs. 650.25"
                                          << QStringList{"L|Luis|PENDIENTE|Tlf: 0414|$10.00 USD|Bs. 361.25|Cobrar / Ver",
                                                         "A|Ana|PENDIENTE|Tlf: 0412 555|$8.00 USD|Bs. 289.00|Cobrar / Ver"};
    }
    void followsTheRate()
    {
        QFETCH(double, rate);
        QFETCH(QString, equivalent);
        QFETCH(QStringList, rows);
        QSignalSpy loads(f->page, &FiadosScreen::loaded);
        // Setting the rate must update the bolivar figures at once, with no reload.
        f->services.rate.setValue(rate);
        QCOMPARE(f->card("deudaPendienteCard", "kpiDetail"), equivalent);
        QCOMPARE(f->rows(), rows);
        QCOMPARE(loads.count(), 0);  // figures of the last read, at the new rate
    }

    // A failed load is logged and the figures stay.
    void failedLoadKeepsFigures()
    {
        // Captures the log lines written while the test runs.
        LogCapture log;
        f->services.failLoad = true;
        // The checks follow the click without waiting, so the failed load must already be over and
        // logged by then.
        f->page->findChild<QPushButton*>(QStringLiteral("fiadosActualizar"))->click();
        QVERIFY(log.contains(QStringLiteral("Error al cargar datos de fiados: disco no disponible")));
        QVERIFY(!f->page->isLoading());
        // The figures and both rows from the last good read stay on the page.
        QCOMPARE(f->card("deudaPendienteCard", "kpiValue"), QStringLiteral("$18.00 USD"));
        QCOMPARE(f->rows().size(), 2);
    }
};

POS_UI_TEST_MAIN(FiadosScreenTest)
#include "fiados_screen_test.moc"
