// The suppliers page against a real store: the dialog's checks and the duplicate refusal, the
// notes and a failed save, the reload rule, editing and delete.
#include "core/clock.h"
#include "screens/directory/directory_shell.h"
#include "screens/suppliers/suppliers_dialogs.h"
#include "screens/suppliers/suppliers_panels.h"
#include "screens/suppliers/suppliers_screen.h"
#include "screens/suppliers/suppliers_services.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "support/await_task.h"
#include "support/records.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The fixed instant every write in these tests is stamped with; registerChecks expects a newly
// registered supplier's fechaRegistro to equal it.
constexpr qint64 kNow = 1741356300000000;  // 2025-03-07 10:05 in Caracas

// The real store, with a load and a save that can be made to fail.
class StoreSuppliersServices : public SuppliersServices {
public:
    // When set, getAllProveedores throws before reaching the store. The page's load error path
    // then runs with "disco no disponible", and the test checks that the list already shown stays
    // as it was.
    bool failLoad = false;
    bool failSave = false;
    // Counts every call, including calls that then throw. A dialog that refuses before writing
    // reads zero, and a failed save still reads one.
    int saves = 0;
    std::vector<Proveedor> getAllProveedores() override
    {
        if (failLoad)
            throw std::runtime_error("disco no disponible");
        return SuppliersServices::getAllProveedores();
    }
    void saveProveedor(Proveedor& p) override
    {
        ++saves;
        if (failSave)
            throw std::runtime_error("disco lleno");
        SuppliersServices::saveProveedor(p);
    }
};

// Each test builds its own Fixture. Suppliers seeded with addSupplier go straight to
// DatabaseService, so they never touch services.saves, and they must be added before open() for
// the first load to list them.
struct Fixture {
    TestEnv env;
    StoreSuppliersServices services;
    QWidget window;
    SuppliersScreen* page = nullptr;

    Fixture()
    {
        // The zone and clock are pinned before the database is initialised, so timestamps the page
        // writes come out as kNow in Caracas time.
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        Clock::setNowForTest(kNow);
        awaitTask(DatabaseService::instance().init(QStringLiteral("tienda")));
        new QVBoxLayout(&window);
        window.resize(1280, 760);
    }
    ~Fixture()
    {
        // Deleting the page first takes it out of window's children, so window's own destructor
        // does not delete it again. It also goes before the database and sync singletons are
        // reset.
        delete page;
        DatabaseService::resetForTest();
        CloudflareSyncService::resetForTest();
        Clock::resetForTest();
    }
    void open()
    {
        page = new SuppliersScreen(services, nullptr, &window);
        window.layout()->addWidget(page);
        window.show();
        // A failed QVERIFY here records the failure and returns from open() only; the calling test
        // goes on.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    Proveedor addSupplier(const QString& rif, const QString& nombre, const QString& notas = QString())
    {
        // The id is derived from the tax id, so "J-1" gets "id-J-1". The fixed Timestamp(1000)
        // keeps seeded rows apart from rows the dialog stamps with kNow.
        Proveedor p = makeProveedor(QStringLiteral("id-") + rif, rif, nombre);
        p.notas = notas;
        p.fechaRegistro = Timestamp(1000);
        DatabaseService::instance().saveProveedor(p);
        return p;
    }
    // Reads the store directly by tax id, not the page's loaded list, so it shows what was really
    // written.
    std::optional<Proveedor> stored(const QString& rif) const { return DatabaseService::instance().getProveedorByRif(rif); }
    QStringList rows() const
    {
        QStringList out;
        // Row texts come back in list order, which the tests compare against names sorted
        // alphabetically.
        QListWidget* list = page->shell()->list();
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Every toast shown since the last call.
    QStringList toasts()
    {
        QStringList out;
        SnackBar& bar = SnackBar::of(page);
        // Dismissing is what clears the bar, so the loop ends once no text is left. A second call
        // with no new toasts returns an empty list.
        while (!bar.currentText().isEmpty()) {
            out << bar.currentText();
            bar.dismiss();
        }
        return out;
    }
    const Proveedor& supplier(const QString& rif) const
    {
        // Searches the page's loaded list, so the result is the page's own copy. qFatal ends the
        // whole run when the tax id is absent, because a reference cannot be returned empty.
        for (const Proveedor& p : page->allSuppliers())
            if (p.rif == rif)
                return p;
        qFatal("no such supplier");
    }
};

}  // namespace

class SuppliersScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Blank required fields and a known tax id are refused before anything is written.
    void registerChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rif");
        QTest::addColumn<QString>("message");
        // The tax ids expected in the store after the attempt. Three entries mark the rows where a
        // write must happen.
        QTest::addColumn<QStringList>("stored");
        // The second seeded supplier's tax id, upper-case and holding quotes, so lookups can be
        // shown to treat it as plain text.
        const QString quoted = QStringLiteral("J-2' OR '1'='1");
        QTest::newRow("name of spaces") << "   " << "J-3" << "Por favor llene los campos obligatorios (*)" << QStringList{"J-1", quoted};
        QTest::newRow("tax id of spaces") << "Polar" << " \t " << "Por favor llene los campos obligatorios (*)" << QStringList{"J-1", quoted};
        // Trimmed and upper-cased this becomes "J-1", the seeded id, so it is refused as a
        // duplicate.
        QTest::newRow("known tax id typed lower-case with spaces")
            << "Otra" << "  j-1 " << "Ya existe un proveedor registrado con ese RIF." << QStringList{"J-1", quoted};
        // Trimming and upper-casing gives exactly the stored quoted id, so the duplicate check
        // matches it character for character.
        QTest::newRow("known tax id with quotes") << "Otra" << " j-2' or '1'='1" << "Ya existe un proveedor registrado con ese RIF."
                                                  << QStringList{"J-1", quoted};
        // Only the digit differs from the stored quoted id. "J-3' OR '1'='1" matches no row and is
        // stored with its quotes intact.
        QTest::newRow("tax id like a quoted condition") << "Lara" << "j-3' or '1'='1" << "Proveedor registrado con éxito"
                                                        << QStringList{"J-1", quoted, QStringLiteral("J-3' OR '1'='1")};
        // The name " Lara " is stored as "Lara" and the tax id as "J-3".
        QTest::newRow("new tax id upper-cased") << " Lara " << " j-3 " << "Proveedor registrado con éxito" << QStringList{"J-1", quoted, "J-3"};
    }
    void registerChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, rif);
        QFETCH(QString, message);
        QFETCH(QStringList, stored);
        Fixture f;
        f.addSupplier(QStringLiteral("J-1"), QStringLiteral("Polar"));
        f.addSupplier(QStringLiteral("J-2' OR '1'='1"), QStringLiteral("Comillas"));
        f.open();
        SupplierDialog* d = f.page->showSupplierDialog();
        // A successful save may delete the dialog; the QPointer then turns null, which the
        // visibility check reads as closed.
        QPointer<SupplierDialog> alive(d);
        // Opened without a supplier, the dialog is in register mode.
        QCOMPARE(d->saveButton()->text(), QStringLiteral("Registrar"));
        d->nameField()->setText(name);
        d->rifField()->setText(rif);
        // The contact is typed padded with spaces; the saved rows expect it trimmed to "Pedro".
        d->contactField()->setText(QStringLiteral(" Pedro "));
        d->saveButton()->click();
        // Each attempt shows exactly one toast, whether it is refused or saved.
        QCOMPARE(f.toasts(), QStringList{message});
        const bool saved = stored.size() == 3;
        QCOMPARE(f.services.saves, saved ? 1 : 0);
        // QTRY because closing may happen after the click returns. A refused dialog must stay
        // open.
        QTRY_COMPARE(bool(alive && alive->isVisible()), !saved);
        QStringList rifs;
        for (const Proveedor& p : DatabaseService::instance().getAllProveedores())
            rifs << p.rif;
        rifs.sort();
        stored.sort();
        QCOMPARE(rifs, stored);
        if (saved) {
            // Stored ids sorted: {"J-1", "J-2' OR…", "J-3"} ends in "J-3", while the quoted row
            // ends in "J-3' OR '1'='1". The last entry therefore picks the new supplier.
            const Proveedor p = *f.stored(stored.last() == QLatin1String("J-3") ? QStringLiteral("J-3") : QStringLiteral("J-3' OR '1'='1"));
            QCOMPARE(p.nombre, QStringLiteral("Lara"));
            QCOMPARE(p.contactoNombre, std::optional<QString>(QStringLiteral("Pedro")));
            // Notes left untouched are stored as an empty string that is present, while an
            // untouched phone is stored absent.
            QCOMPARE(p.notas, std::optional<QString>(QString()));
            QVERIFY(!p.telefono);
            QCOMPARE(p.fechaRegistro, Timestamp(kNow));
            // The list is ordered by name, with the new supplier placed between the seeded ones.
            QCOMPARE(f.rows(), (QStringList{"Comillas", "Lara", "Polar"}));
        }
    }

    // The notes become the supplier's only once stored; a failed save leaves the stored notes and
    // the selected record as they were, and a later edit does not take the unsaved text.
    void notesSave_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("notes");
        // Leading spaces and the trailing newline are trimmed before storing.
        QTest::newRow("stored trimmed") << false << "  paga a 30 días \n" << "Notas comerciales guardadas con éxito" << "paga a 30 días";
        // Text of spaces only is stored as a present, empty string, not as absent.
        QTest::newRow("spaces only store an empty text") << false << "   " << "Notas comerciales guardadas con éxito" << "";
        QTest::newRow("markup kept as text") << false << "<b>1</b>" << "Notas comerciales guardadas con éxito" << "<b>1</b>";
        // On failure the toast adds the exception text after a prefix, and the stored notes stay
        // "antes".
        QTest::newRow("failed save") << true << "nuevo acuerdo" << "Error al guardar notas: disco lleno" << "antes";
    }
    void notesSave()
    {
        QFETCH(bool, fail);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, notes);
        Fixture f;
        f.addSupplier(QStringLiteral("J-1"), QStringLiteral("Polar"), QStringLiteral("antes"));
        f.addSupplier(QStringLiteral("J-2"), QStringLiteral("Lara"));
        f.open();
        f.page->selectSupplier(f.supplier(QStringLiteral("J-1")));
        QCOMPARE(f.page->card()->notesField()->toPlainText(), QStringLiteral("antes"));
        f.page->card()->notesField()->setPlainText(typed);
        // Failure is switched on only after selection, so just the notes save is affected.
        f.services.failSave = fail;
        f.page->card()->saveNotesButton()->click();
        QCOMPARE(f.toasts(), QStringList{message});
        // Whether the save succeeds or fails, the saving flag clears and the button returns to its
        // idle text.
        QVERIFY(!f.page->isSavingNotes());
        QVERIFY(f.page->card()->saveNotesButton()->isEnabled());
        QCOMPARE(f.page->card()->saveNotesButton()->text(), QStringLiteral("Guardar Notas"));
        QCOMPARE(f.stored(QStringLiteral("J-1"))->notas, std::optional<QString>(notes));
        // The page's selected copy must match the store. After a failure the typed text must not
        // have reached it.
        QCOMPARE(f.page->selectedSupplier()->notas, std::optional<QString>(notes));
        // Choosing another supplier and coming back shows the notes the record holds.
        f.page->selectSupplier(f.supplier(QStringLiteral("J-2")));
        // J-2 has no notes, so the field clears. Returning to J-1 reloads the field from the
        // record and drops any unsaved text.
        QCOMPARE(f.page->card()->notesField()->toPlainText(), QString());
        f.page->selectSupplier(f.supplier(QStringLiteral("J-1")));
        QCOMPARE(f.page->card()->notesField()->toPlainText(), notes);
        // An edit keeps the record's notes, not text typed and left unsaved.
        f.services.failSave = false;
        f.page->card()->notesField()->setPlainText(QStringLiteral("sin guardar"));
        // The edit dialog starts from the selected record. The card's unsaved "sin guardar" must
        // not be carried into the save.
        SupplierDialog* d = f.page->showSupplierDialog(f.page->selectedSupplier());
        d->nameField()->setText(QStringLiteral("Polar CA"));
        d->saveButton()->click();
        QCOMPARE(f.toasts(), QStringList{"Proveedor actualizado con éxito"});
        QCOMPARE(f.stored(QStringLiteral("J-1"))->notas, std::optional<QString>(notes));
        QCOMPARE(f.stored(QStringLiteral("J-1"))->nombre, QStringLiteral("Polar CA"));
        QCOMPARE(f.page->card()->notesField()->toPlainText(), notes);
    }

    // After a reload the list shows every supplier while the field keeps its text; the filter
    // applies again only when the text gives another query.
    void reloadRule()
    {
        Fixture f;
        f.addSupplier(QStringLiteral("J-1"), QStringLiteral("Polar"), QStringLiteral("guardada"));
        f.addSupplier(QStringLiteral("J-2"), QStringLiteral("Lara"));
        f.open();
        // Counts each time the shell applies a new query; queries wait out the search debounce,
        // hence the QTRY waits.
        QSignalSpy applied(f.page->shell(), &DirectoryShell::queryChanged);
        f.page->selectSupplier(f.supplier(QStringLiteral("J-1")));
        f.page->card()->notesField()->setPlainText(QStringLiteral("sin guardar"));
        QLineEdit* search = f.page->shell()->searchField();
        // The leading space and the case are normalised, giving the query "pol".
        search->setText(QStringLiteral(" POL"));
        QTRY_COMPARE(applied.size(), 1);
        QCOMPARE(f.rows(), QStringList{"Polar"});
        Proveedor polar = *f.stored(QStringLiteral("J-1"));
        polar.nombre = QStringLiteral("Polar CA");
        // Renamed in the store behind the page's back, so only loadSuppliers can bring the new
        // name in.
        DatabaseService::instance().saveProveedor(polar);
        f.page->loadSuppliers();
        // After a reload every supplier is listed even though the field still reads " POL".
        QCOMPARE(f.rows(), (QStringList{"Lara", "Polar CA"}));
        QCOMPARE(search->text(), QStringLiteral(" POL"));
        QCOMPARE(f.page->shell()->query(), QStringLiteral("pol"));
        // The selection is refreshed from the reloaded record, so both the name and the card
        // follow the rename.
        QCOMPARE(f.page->selectedSupplier()->nombre, QStringLiteral("Polar CA"));
        QCOMPARE(f.page->card()->nameText(), QStringLiteral("Polar CA"));
        // The card's notes go back to the stored "guardada", dropping the unsaved text.
        QCOMPARE(f.page->card()->notesField()->toPlainText(), QStringLiteral("guardada"));
        // The same query again does not filter; another one does.
        search->setText(QStringLiteral("pol "));
        QTest::qWait(Directory::kSearchDebounceMs * 2);
        QCOMPARE(applied.size(), 1);
        QCOMPARE(f.rows().size(), 2);
        // A different query applies the filter again.
        search->setText(QStringLiteral("lara"));
        QTRY_COMPARE(applied.size(), 2);
        QCOMPARE(f.rows(), QStringList{"Lara"});
        // A selected supplier no longer in the store stays on the card.
        DatabaseService::instance().deleteProveedor(*f.stored(QStringLiteral("J-1"))->storeId);
        f.page->loadSuppliers();
        QCOMPARE(f.rows(), QStringList{"Lara"});
        QCOMPARE(f.page->selectedSupplier()->nombre, QStringLiteral("Polar CA"));
        // A failed load keeps the list and says why.
        f.services.failLoad = true;
        f.page->loadSuppliers();
        QCOMPARE(f.toasts(), QStringList{"Error al cargar proveedores: disco no disponible"});
        QCOMPARE(f.rows(), QStringList{"Lara"});
        // The loading state is cleared even when the load fails.
        QVERIFY(!f.page->shell()->isLoading());
    }

    // Editing keeps the tax id, date and identity; emptied optional fields are stored absent.
    void editSupplier()
    {
        Fixture f;
        // Inserted directly rather than through addSupplier so that every optional field can be
        // set.
        Proveedor p = makeProveedor(QStringLiteral("id-1"), QStringLiteral("J-1"), QStringLiteral("Polar"));
        p.telefono = QStringLiteral("0414");
        p.email = QStringLiteral("ventas@polar.ve");
        p.contactoNombre = QStringLiteral("Pedro");
        p.direccion = QStringLiteral("Caracas");
        p.notas = QStringLiteral("n");
        p.fechaRegistro = Timestamp(1000);
        DatabaseService::instance().saveProveedor(p);
        f.open();
        // The only supplier, so it sits at index 0.
        f.page->selectSupplier(f.page->allSuppliers()[0]);
        QCOMPARE(f.page->card()->phoneText(), QStringLiteral("Tel: 0414"));
        QCOMPARE(f.page->card()->contactText(), QStringLiteral("Vendedor / Contacto: Pedro"));
        QCOMPARE(f.page->card()->addressText(), QStringLiteral("Caracas"));
        SupplierDialog* d = f.page->showSupplierDialog(f.page->selectedSupplier());
        // The tax id field is disabled in edit mode, which is how the tax id survives the edit.
        QVERIFY(!d->rifField()->isEnabled());
        QCOMPARE(d->saveButton()->text(), QStringLiteral("Guardar Cambios"));
        QCOMPARE(d->emailField()->text(), QStringLiteral("ventas@polar.ve"));
        d->nameField()->setText(QStringLiteral(" Polar CA "));
        // A phone of spaces only counts as emptied and is stored absent, like the cleared fields.
        d->phoneField()->setText(QStringLiteral("  "));
        d->emailField()->clear();
        d->contactField()->clear();
        d->addressField()->clear();
        d->saveButton()->click();
        QCOMPARE(f.toasts(), QStringList{"Proveedor actualizado con éxito"});
        const Proveedor s = *f.stored(QStringLiteral("J-1"));
        QCOMPARE(s.nombre, QStringLiteral("Polar CA"));
        // The id and the registration date are kept, and the count of one shows the save updated
        // the row rather than adding a new one.
        QCOMPARE(s.id, QStringLiteral("id-1"));
        QCOMPARE(s.fechaRegistro, Timestamp(1000));
        QVERIFY(!s.telefono && !s.email && !s.contactoNombre && !s.direccion);
        QCOMPARE(DatabaseService::instance().getAllProveedores().size(), size_t(1));
        // Absent fields show fallback texts on the card; the address shows an empty string.
        QCOMPARE(f.page->card()->phoneText(), QStringLiteral("Tel: N/A"));
        QCOMPARE(f.page->card()->contactText(), QStringLiteral("Vendedor / Contacto: No registrado"));
        QCOMPARE(f.page->card()->emailText(), QStringLiteral("Correo: No registrado"));
        QCOMPARE(f.page->card()->addressText(), QString());
        // A failed save keeps the dialog open with what was typed.
        f.services.failSave = true;
        d = f.page->showSupplierDialog(f.page->selectedSupplier());
        d->nameField()->setText(QStringLiteral("Otro"));
        d->saveButton()->click();
        QCOMPARE(f.toasts(), QStringList{"Error al guardar proveedor: disco lleno"});
        QVERIFY(d->isVisible());
        QCOMPARE(d->nameField()->text(), QStringLiteral("Otro"));
        QCOMPARE(f.stored(QStringLiteral("J-1"))->nombre, QStringLiteral("Polar CA"));
        // Cancel closes the still-open dialog before the fixture is torn down.
        d->cancelButton()->click();
    }

    // Deleting the selected supplier asks first and then empties the card.
    void deleteSelected_data()
    {
        QTest::addColumn<QString>("answer");
        // Only "confirmYes" is expected to delete; the other three answers leave the supplier, the
        // selection and the detail panel in place.
        QTest::newRow("yes") << "confirmYes";
        QTest::newRow("no") << "confirmNo";
        QTest::newRow("Enter answers no") << "enter";
        QTest::newRow("a scan answers nothing") << "scan";
    }
    void deleteSelected()
    {
        QFETCH(QString, answer);
        Fixture f;
        f.addSupplier(QStringLiteral("J-1"), QStringLiteral("Polar"));
        f.addSupplier(QStringLiteral("J-2"), QStringLiteral("Lara"));
        f.open();
        f.page->selectSupplier(f.supplier(QStringLiteral("J-1")));
        // deleteFinished is expected once for every answer, refusals included, so the test waits
        // on it rather than on the dialog.
        QSignalSpy done(f.page, &SuppliersScreen::deleteFinished);
        f.page->card()->deleteButton()->click();
        QDialog* ask = nullptr;
        // The confirmation appears after the click returns, so the lookup is retried until it is
        // found.
        QTRY_VERIFY((ask = f.page->findChild<QDialog*>(QStringLiteral("eliminarProveedorDialog"))));
        QCOMPARE(ask->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
                 QStringLiteral("¿Está seguro de eliminar a Polar? Esta acción no se puede deshacer."));
        QVERIFY(Typing::answerQuestion(ask, answer));
        QTRY_COMPARE(done.size(), 1);
        const bool yes = answer == QLatin1String("confirmYes");
        QCOMPARE(f.rows(), yes ? QStringList{"Lara"} : (QStringList{"Lara", "Polar"}));
        QCOMPARE(f.page->selectedSupplier().has_value(), !yes);
        QCOMPARE(f.page->shell()->isDetailShown(), !yes);
        QCOMPARE(f.stored(QStringLiteral("J-1")).has_value(), !yes);
        if (yes)
            QCOMPARE(f.toasts(), QStringList{"Proveedor eliminado"});
    }

    // The empty states and the row texts.
    void emptyStates()
    {
        Fixture f;
        f.open();
        QCOMPARE(f.page->shell()->emptyStateText(), QStringLiteral("No hay proveedores registrados"));
        // A search of a single space switches the empty state to the no-results text; with no
        // selection the detail panel stays hidden.
        f.page->shell()->searchField()->setText(QStringLiteral(" "));
        QCOMPARE(f.page->shell()->emptyStateText(), QStringLiteral("No se encontraron resultados"));
        QVERIFY(!f.page->shell()->isDetailShown());
    }
};

POS_UI_TEST_MAIN(SuppliersScreenTest)
#include "suppliers_screen_test.moc"
