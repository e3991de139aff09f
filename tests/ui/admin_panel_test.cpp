// The developer panel against real tenant stores: the counts and their tiles, the tenant switch
// with its refusals and its way back, the wipe, and the reload when its page is shown.
#include "core/settings.h"
#include "models/cierre_caja.h"
#include "models/producto_eliminado.h"
#include "screens/admin/admin_panel_screen.h"
#include "screens/admin/admin_services.h"
#include "services/database_service.h"
#include "support/await_task.h"
#include "support/records.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "widgets/snack_bar.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

namespace {

// Every test shares this one database service, and the fixture's destructor resets it so that the
// next test starts without an open store.
DatabaseService& db() { return DatabaseService::instance(); }

// Puts `total` sales into the open store with ids venta-0 upward. The first `unsynced` of them are
// left unsynced. For example, addSales(5, 2) leaves venta-0 and venta-1 pending and venta-2 to
// venta-4 synced, so the panel should show 5 sales and 2 pending.
void addSales(int total, int unsynced)
{
    for (int i = 0; i < total; ++i) {
        Venta v;
        v.id = QStringLiteral("venta-%1").arg(i);
        // Distinct timestamps (1000, 1001, ...) keep the sales apart by date as well as by id.
        v.fechaVenta = Timestamp(1000 + i);
        v.totalDolar = 1;
        v.tasaBcvUsada = 36.12;
        // Indices below `unsynced` give false here, so those sales stay pending.
        v.sincronizado = i >= unsynced;
        db().store().ventas().put(v);
    }
}

// env is declared first, so it is built first: the temporary support folder, preferences and
// loopback settings exist before the constructor opens the store. It is also destroyed last, after
// the destructor body has deleted the panel and reset the database.
struct Fixture {
    TestEnv env;
    // Stands in for the program's current page index, which the panel watches. It starts at 0,
    // which is not the panel's page.
    ValueNotifier<int> active{0};
    QWidget window;
    AdminPanelScreen* panel = nullptr;

    explicit Fixture(const QString& tenant = QStringLiteral("tienda"))
    {
        // awaitTask blocks until the tenant's store is open, so tests can add records right after
        // constructing the fixture.
        awaitTask(db().init(tenant));
        // The layout is owned by window; open() reaches it again through window.layout().
        new QVBoxLayout(&window);
        window.resize(1100, 700);
    }
    ~Fixture()
    {
        // The panel is deleted before the database service is reset, so no panel is left reading a
        // store that is gone.
        delete panel;
        DatabaseService::resetForTest();
    }
    // Tests call this after seeding records and settings, because the panel reads them on its
    // first load.
    void open()
    {
        panel = new AdminPanelScreen(AdminServices::real(), &active, &window);
        window.layout()->addWidget(panel);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Another page is shown: the first read comes after the first frame.
        QTRY_VERIFY(panel->loadCount() >= 1);
    }
    // Tests compare this with an empty string to check that no message was shown.
    QString snack() const { return SnackBar::of(panel).currentText(); }
    // Sets the field, clicks the button and waits for switchFinished. failedSwitch relies on the
    // signal coming for refused or failed switches too.
    void switchTo(const QString& tenant)
    {
        QSignalSpy done(panel, &AdminPanelScreen::switchFinished);
        panel->tenantField()->setText(tenant);
        panel->findChild<QPushButton*>(QStringLiteral("switchTenantButton"))->click();
        // An exact count of 1 also catches a switch that finishes twice.
        QTRY_COMPARE(done.size(), 1);
    }
};

}  // namespace

class AdminPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tenantField_data()
    {
        QTest::addColumn<QString>("stored");  // empty: none
        QTest::addColumn<QString>("shown");
        // With no TenantId stored, the field shows the name the panel falls back to.
        QTest::newRow("none stored") << "" << "zizerozivuri_zadizid";
        QTest::newRow("stored") << "bodega_centro" << "bodega_centro";
    }
    void tenantField()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Fixture f;
        // An empty row value means the setting is left unset, not stored as an empty string.
        if (!stored.isEmpty())
            Settings::setText(Setting::TenantId, stored);
        f.open();
        QCOMPARE(f.panel->tenantField()->text(), shown);
    }

    void counts_data()
    {
        QTest::addColumn<int>("sales");
        QTest::addColumn<int>("unsynced");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("tone");
        QTest::newRow("five, two unsynced") << 5 << 2 << "Requiere conexión Supabase" << int(Tone::Warning);
        QTest::newRow("all pushed") << 3 << 0 << "Todo al día" << int(Tone::Muted);
        QTest::newRow("empty store") << 0 << 0 << "Todo al día" << int(Tone::Muted);
    }
    void counts()
    {
        QFETCH(int, sales);
        QFETCH(int, unsynced);
        QFETCH(QString, subtitle);
        QFETCH(int, tone);
        Fixture f;
        addSales(sales, unsynced);
        // One product is saved in every row, so tile 0 always reads "1", while tile 1 counts sales
        // and tile 2 counts unsynced sales.
        Producto p = makeProducto("p1", "111", "Harina", 1.0, 0.5, 3);
        db().saveProducto(p);
        f.open();
        QCOMPARE(f.panel->tile(0)->valueText(), QStringLiteral("1"));
        QCOMPARE(f.panel->tile(1)->valueText(), QString::number(sales));
        QCOMPARE(f.panel->tile(2)->valueText(), QString::number(unsynced));
        QCOMPARE(f.panel->tile(2)->subtitleText(), subtitle);
        QCOMPARE(int(f.panel->tile(2)->tone()), tone);
        // The product tile carries no subtitle.
        QCOMPARE(f.panel->tile(0)->subtitleText(), QString());
    }

    // The counts are read again when page 6 is shown, not for other pages.
    void reloadsWhenShown()
    {
        Fixture f;
        f.open();
        // A baseline, because open() only guarantees at least one load.
        const int loads = f.panel->loadCount();
        addSales(4, 4);
        // Page 5 is not the panel's page, so no reload happens and tile 1 keeps the stale 0
        // although four sales now exist.
        f.active.setValue(5);
        QTRY_COMPARE(f.panel->loadCount(), loads);
        QCOMPARE(f.panel->tile(1)->valueText(), QStringLiteral("0"));
        // Showing the panel's page causes exactly one more load, which picks up the four sales.
        f.active.setValue(AdminPanelScreen::kPageIndex);
        QTRY_COMPARE(f.panel->loadCount(), loads + 1);
        QCOMPARE(f.panel->tile(1)->valueText(), QStringLiteral("4"));
    }

    void blankTenantChangesNothing()
    {
        Fixture f;
        Settings::setText(Setting::TenantId, QStringLiteral("tienda"));
        f.open();
        // Only spaces trim to an empty name, so the click does nothing. No signal comes, hence the
        // fixed wait before checking.
        f.panel->tenantField()->setText(QStringLiteral("   "));
        f.panel->findChild<QPushButton*>(QStringLiteral("switchTenantButton"))->click();
        QTest::qWait(50);
        QCOMPARE(db().currentTenant(), QStringLiteral("tienda"));
        QCOMPARE(Settings::text(Setting::TenantId), std::optional<QString>(QStringLiteral("tienda")));
        QCOMPARE(f.snack(), QString());
    }

    // Only the button switches: an Enter in the field, a person's or the one that ends a scan
    // into it, opens no other store.
    void enterInTheTenantFieldSwitchesNothing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("a person's Enter") << "person";
        QTest::newRow("a scan into the field") << "scan";
    }
    void enterInTheTenantFieldSwitchesNothing()
    {
        QFETCH(QString, keys);
        Fixture f;
        Settings::setText(Setting::TenantId, QStringLiteral("tienda"));
        f.open();
        QLineEdit* field = f.panel->tenantField();
        // The keys go to the window and reach whichever widget has focus, so the field must hold
        // focus before typing.
        f.window.activateWindow();
        field->setFocus();
        field->clear();
        QTRY_VERIFY(field->hasFocus());
        QWindow* window = f.window.windowHandle();
        // A person's pace, so these letters are kept in the field.
        Typing::type(window, QStringLiteral("otra"));
        // Digits at scanner speed followed by Enter; the check below shows the digits did not stay
        // in the field.
        if (keys == QLatin1String("scan"))
            Typing::scan(window, QStringLiteral("7591001234567"));
        else
            Typing::press(window, Qt::Key_Return);
        QTest::qWait(150);
        // The scan's digits do not stay in the field.
        QCOMPARE(field->text(), QStringLiteral("otra"));
        QCOMPARE(db().currentTenant(), QStringLiteral("tienda"));
        QCOMPARE(Settings::text(Setting::TenantId), std::optional<QString>(QStringLiteral("tienda")));
        QCOMPARE(f.snack(), QString());
        // The button still works afterwards and switches to the typed name.
        QSignalSpy done(f.panel, &AdminPanelScreen::switchFinished);
        f.panel->findChild<QPushButton*>(QStringLiteral("switchTenantButton"))->click();
        QTRY_COMPARE(done.size(), 1);
        // Compared trimmed because the switch trims the name, as switchToNewTenant shows with "
        // bodega_oeste ".
        QCOMPARE(db().currentTenant(), field->text().trimmed());
    }

    void switchToNewTenant()
    {
        Fixture f;
        addSales(3, 1);
        f.open();
        QCOMPARE(f.panel->tile(1)->valueText(), QStringLiteral("3"));
        // The surrounding spaces are trimmed before the name is stored and used as a folder name.
        f.switchTo(QStringLiteral("  bodega_oeste "));
        QCOMPARE(db().currentTenant(), QStringLiteral("bodega_oeste"));
        QCOMPARE(Settings::text(Setting::TenantId), std::optional<QString>(QStringLiteral("bodega_oeste")));
        // The new store's file is at tenants/<name>/<name>.sqlite under the support folder.
        QVERIFY(QFile::exists(QDir(f.env.folder()).filePath("tenants/bodega_oeste/bodega_oeste.sqlite")));
        // The new store is empty, so all three tiles reset to 0.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.panel->tile(i)->valueText(), QStringLiteral("0"));
        QCOMPARE(f.panel->tile(2)->subtitleText(), QStringLiteral("Todo al día"));
        QCOMPARE(f.snack(), QStringLiteral("Cambiado al comercio: bodega_oeste con éxito."));
        QVERIFY(!f.panel->isLoading());
    }

    // A name the store refuses is never stored; a store that cannot be opened puts the previous
    // tenant and store back.
    void failedSwitch_data()
    {
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<bool>("corruptStore");
        QTest::addColumn<QString>("message");
        // The message is a prefix checked with startsWith.
        QTest::newRow("separator") << "../fuera" << false << "Error al cambiar de comercio: Tenant no válido: contiene un separador de ruta";
        QTest::newRow("only dots") << ".." << false << "Error al cambiar de comercio: Tenant no válido: consiste solo en puntos";
        QTest::newRow("control character") << "a\tb" << false << "Error al cambiar de comercio: Tenant no válido: contiene un carácter de control";
        // Only the common prefix is checked for a store that will not open.
        QTest::newRow("unreadable store") << "rota" << true << "Error al cambiar de comercio: ";
    }
    void failedSwitch()
    {
        QFETCH(QString, tenant);
        QFETCH(bool, corruptStore);
        QFETCH(QString, message);
        Fixture f;
        Settings::setText(Setting::TenantId, QStringLiteral("tienda"));
        addSales(2, 2);
        // 8192 bytes of 'z' at the path the switch opens make a file that is not a readable store.
        if (corruptStore) {
            const QString folder = QDir(f.env.folder()).filePath("tenants/" + tenant);
            QVERIFY(QDir().mkpath(folder));
            QFile bad(folder + "/" + tenant + ".sqlite");
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write(QByteArray(8192, 'z'));
        }
        f.open();
        f.switchTo(tenant);
        // QVERIFY2 prints the actual snack text when the check fails.
        QVERIFY2(f.snack().startsWith(message), qPrintable(f.snack()));
        QCOMPARE(Settings::text(Setting::TenantId), std::optional<QString>(QStringLiteral("tienda")));
        QCOMPARE(db().currentTenant(), QStringLiteral("tienda"));
        // The two sales are still there, so the previous store was reopened and not only its name
        // restored.
        QCOMPARE(db().store().ventas().count(), qint64(2));
        QCOMPARE(f.panel->tile(1)->valueText(), QStringLiteral("2"));
    }

    void wipe_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("confirmed") << "confirmYes";
        QTest::newRow("cancelled") << "confirmNo";
        // Enter gives "no", so nothing is wiped.
        QTest::newRow("Enter answers no") << "enter";
        // answerQuestion checks that the question is still open after the scan, then cancels it
        // with confirmNo, so nothing is wiped here either.
        QTest::newRow("a scan answers nothing") << "scan";
    }
    void wipe()
    {
        QFETCH(QString, answer);
        Fixture f;
        addSales(5, 2);
        Producto p = makeProducto("p1", "111", "Harina", 1.0, 0.5, 3);
        db().saveProducto(p);
        Cliente c = makeCliente("c1", "V-1", "Ana");
        db().saveCliente(c);
        Proveedor s = makeProveedor("s1", "J-1", "Polar");
        db().saveProveedor(s);
        // A closing record and a deleted-product record check that the wipe reaches those tables
        // too.
        CierreCaja closing;
        closing.fechaCierre = Timestamp(2000);
        closing.facturaInicial = 1;
        closing.facturaFinal = 5;
        db().store().cierreCajas().put(closing);
        ProductoEliminado gone;
        gone.id = QStringLiteral("p0");
        db().store().productoEliminados().put(gone);
        // This setting lives outside the store; the last checks show the wipe leaves it at 41.
        Settings::setInteger(Setting::FiscalControlInicial, 41);
        f.open();
        // A baseline: the wipe must not change this notifier.
        const int salesUpdates = DatabaseService::salesUpdateNotifier().value();
        QSignalSpy done(f.panel, &AdminPanelScreen::resetFinished);
        f.panel->findChild<QPushButton*>(QStringLiteral("resetDatabaseButton"))->click();
        QDialog* ask = nullptr;
        // The assignment inside QTRY_VERIFY is retried until the dialog with that object name
        // exists.
        QTRY_VERIFY((ask = f.panel->findChild<QDialog*>(QStringLiteral("resetDatabaseDialog"))));
        QVERIFY(Typing::answerQuestion(ask, answer));
        // resetFinished comes whatever the answer, so every row waits on it.
        QTRY_COMPARE(done.size(), 1);
        // Only confirmYes wipes; the other three answers leave every count as seeded.
        const bool yes = answer == QLatin1String("confirmYes");
        QCOMPARE(db().store().ventas().count(), qint64(yes ? 0 : 5));
        QCOMPARE(db().store().productos().count(), qint64(yes ? 0 : 1));
        QCOMPARE(db().store().clientes().count(), qint64(yes ? 0 : 1));
        QCOMPARE(db().store().proveedors().count(), qint64(yes ? 0 : 1));
        QCOMPARE(db().store().cierreCajas().count(), qint64(yes ? 0 : 1));
        QCOMPARE(db().store().productoEliminados().count(), qint64(yes ? 0 : 1));
        // Nothing is announced to the pages that follow the sales.
        QCOMPARE(DatabaseService::salesUpdateNotifier().value(), salesUpdates);
        QCOMPARE(f.panel->tile(1)->valueText(), yes ? QStringLiteral("0") : QStringLiteral("5"));
        QCOMPARE(f.panel->tile(2)->valueText(), yes ? QStringLiteral("0") : QStringLiteral("2"));
        QCOMPARE(Settings::integer(Setting::FiscalControlInicial), std::optional<qint64>(41));
        QCOMPARE(f.snack(), yes ? QStringLiteral("Base de datos restablecida con éxito.") : QString());
    }
};

POS_UI_TEST_MAIN(AdminPanelTest)
#include "admin_panel_test.moc"
