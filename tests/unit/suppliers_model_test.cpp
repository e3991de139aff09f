// The rules of the suppliers page, without widgets.
#include "screens/directory/directory_rules.h"
#include "screens/suppliers/suppliers_model.h"
#include "support/records.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::optional<QString>)

class SuppliersModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Three suppliers are searched by name, tax id and contact; each row lists the ids found, in
    // the vector's order.
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // An empty query returns every supplier in input order.
        QTest::newRow("empty") << "" << QStringList{"s1", "s2", "s3"};
        // normalizeQuery reduces a whitespace-only query to empty, which again returns everything.
        QTest::newRow("spaces only") << "   " << QStringList{"s1", "s2", "s3"};
        // The query is trimmed and matched regardless of case, so "  POLAR " finds the name that
        // contains "Polar".
        QTest::newRow("name in capitals between spaces") << "  POLAR " << QStringList{"s1"};
        QTest::newRow("tax id lower-case") << "j-40" << QStringList{"s2"};
        QTest::newRow("contact person") << "pedro" << QStringList{"s2"};
        // Case folding also covers accented letters: "JOSÉ" finds the contact "José Pérez".
        QTest::newRow("contact person accented") << QStringLiteral("JOSÉ") << QStringList{"s3"};
        // "e" matches s1 by name, s2 only by its contact "Pedro" (its name has no "e"), and s3 by
        // name.
        QTest::newRow("name or contact") << "e" << QStringList{"s1", "s2", "s3"};
        // A match may sit anywhere in the tax id: "123" is inside both "J-1234" and "V-9123".
        QTest::newRow("inner part of tax id") << "123" << QStringList{"s1", "s3"};
        QTest::newRow("nothing") << "zz" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        std::vector<Proveedor> suppliers = {makeProveedor("s1", "J-1234", QStringLiteral("Empresas Polar")),
                                            makeProveedor("s2", "J-40", QStringLiteral("Distribuidora Lara")),
                                            makeProveedor("s3", "V-9123", QStringLiteral("Dulces"))};
        // Only s2 and s3 get a contact person; s1 keeps the one set by makeProveedor.
        suppliers[1].contactoNombre = QStringLiteral("Pedro");
        suppliers[2].contactoNombre = QStringLiteral("José Pérez");
        QStringList ids;
        // filter returns indices into suppliers, which are mapped back to ids for the comparison.
        for (size_t i : Suppliers::filter(suppliers, Directory::normalizeQuery(typed)))
            ids << suppliers[i].id;
        QCOMPARE(ids, found);
    }

    void form_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<bool>("complete");
        // Every field is trimmed; only the rif is upper-cased, so the email stays in lower case.
        QTest::newRow("trimmed and upper-cased")
            << QStringList{" Polar ", " j-1-2 ", " Pedro ", " 0414 ", " a@b.ve ", " Caracas "}
            << QStringList{"Polar", "J-1-2", "Pedro", "0414", "a@b.ve", "Caracas"} << true;
        QTest::newRow("only the required ones") << QStringList{"Polar", "J-1", "", "", "", ""} << QStringList{"Polar", "J-1", "", "", "", ""}
                                                << true;
        // A blank name is saved as empty, and the form is then incomplete regardless of the other
        // fields.
        QTest::newRow("blank name") << QStringList{"   ", "J-1", "Pedro", "", "", ""} << QStringList{"", "J-1", "Pedro", "", "", ""} << false;
        QTest::newRow("blank tax id") << QStringList{"Polar", " \t", "", "", "", ""} << QStringList{"Polar", "", "", "", "", ""} << false;
        QTest::newRow("both blank") << QStringList{"", "", "", "", "", ""} << QStringList{"", "", "", "", "", ""} << false;
    }
    void form()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, saved);
        QFETCH(bool, complete);
        // readForm takes its texts in the order nombre, rif, contacto, telefono, email, direccion.
        const Suppliers::SupplierForm f = Suppliers::readForm(typed[0], typed[1], typed[2], typed[3], typed[4], typed[5]);
        QCOMPARE((QStringList{f.nombre, f.rif, f.contacto, f.telefono, f.email, f.direccion}), saved);
        // Only a non-blank nombre and rif make a form complete; the other four may be empty.
        QCOMPARE(f.isComplete(), complete);
    }

    // A new supplier has empty notes, not absent ones; empty optional fields are absent.
    void newSupplier()
    {
        // Empty contact, email and address must end up absent; " 0414 " must be trimmed to "0414".
        const Suppliers::SupplierForm f = Suppliers::readForm("Polar", "j-1", "", " 0414 ", "", "");
        const Timestamp now = Timestamp(1741356300000000);
        // The id and the time are passed in by the caller, so the result can be compared exactly.
        const Proveedor p = Suppliers::newSupplier(f, QStringLiteral("uuid-1"), now);
        QCOMPARE(p.id, QStringLiteral("uuid-1"));
        QCOMPARE(p.rif, QStringLiteral("J-1"));
        QCOMPARE(p.nombre, QStringLiteral("Polar"));
        // Notes are present but empty, unlike the other optional fields, which stay absent when
        // blank.
        QVERIFY(p.notas.has_value());
        QCOMPARE(*p.notas, QString());
        QCOMPARE(p.telefono, std::optional<QString>(QStringLiteral("0414")));
        QVERIFY(!p.contactoNombre && !p.email && !p.direccion);
        // A new supplier gets no storeId.
        QVERIFY(!p.storeId);
        QCOMPARE(p.fechaRegistro, now);
    }

    // Editing keeps identity, tax id, notes and date; the form's tax id is ignored.
    void editedSupplier()
    {
        // The original carries a storeId, notes, phone, email and date, so the test can tell which
        // of them an edit keeps and which it replaces.
        Proveedor original = makeProveedor("s1", "J-1", "Polar");
        original.storeId = 7;
        original.notas = QStringLiteral("paga a 30 días");
        original.telefono = QStringLiteral("0414");
        original.email = QStringLiteral("x@y.ve");
        original.fechaRegistro = Timestamp(1000);
        // The form's rif "J-999" is ignored and its empty phone and email are blank.
        const Proveedor p = Suppliers::editedSupplier(original, Suppliers::readForm(" Polar CA ", "J-999", "Ana", "", "", "Valencia"));
        QCOMPARE(p.storeId, std::optional<qint64>(7));
        QCOMPARE(p.id, QStringLiteral("s1"));
        QCOMPARE(p.rif, QStringLiteral("J-1"));
        QCOMPARE(p.notas, std::optional<QString>(QStringLiteral("paga a 30 días")));
        QCOMPARE(p.fechaRegistro, original.fechaRegistro);
        QCOMPARE(p.nombre, QStringLiteral("Polar CA"));
        QCOMPARE(p.contactoNombre, std::optional<QString>(QStringLiteral("Ana")));
        QCOMPARE(p.direccion, std::optional<QString>(QStringLiteral("Valencia")));
        // Blank form fields clear the original's phone and email rather than keeping them.
        QVERIFY(!p.telefono);
        QVERIFY(!p.email);
    }

    void notes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Whitespace-only notes are stored as a present empty string, not as absent.
        QTest::newRow("spaces only") << "   \n\t " << "";
        QTest::newRow("trimmed") << "  paga los lunes \n" << "paga los lunes";
        // Only the ends are trimmed; blank lines inside the notes are kept.
        QTest::newRow("inner lines kept") << "uno\n\ndos" << "uno\n\ndos";
        // Markup is stored verbatim as text.
        QTest::newRow("markup kept as text") << "<b>x</b>" << "<b>x</b>";
    }
    void notes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Proveedor original = makeProveedor("s1", "J-1", "Polar");
        original.notas = QStringLiteral("antes");
        // withNotes returns a new Proveedor; the check on original below shows that the input is
        // left unchanged.
        const Proveedor p = Suppliers::withNotes(original, typed);
        QCOMPARE(p.notas, std::optional<QString>(stored));
        QCOMPARE(p.id, original.id);
        QCOMPARE(original.notas, std::optional<QString>(QStringLiteral("antes")));
    }
};

QTEST_GUILESS_MAIN(SuppliersModelTest)
#include "suppliers_model_test.moc"
