// The rules of the clients page and of the register pages' search, without widgets.
#include "screens/clients/clients_model.h"
#include "screens/directory/directory_rules.h"
#include "support/records.h"

#include <QtTest>

// Lets std::optional<QString> be a column in items_data.
Q_DECLARE_METATYPE(std::optional<QString>)

class ClientsModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // An empty or all-space query matches every client in list order.
        QTest::newRow("empty") << "" << QStringList{"c1", "c2", "c3"};
        QTest::newRow("spaces only") << "   " << QStringList{"c1", "c2", "c3"};
        // Matching ignores case: "v-12" finds "V-12345678".
        QTest::newRow("tax id lower-case") << "v-12" << QStringList{"c1"};
        // The padded capitals are trimmed and lower-cased, then match inside "Ana María" and
        // "Mariana".
        QTest::newRow("name in capitals between spaces") << "  ANA " << QStringList{"c1", "c3"};
        QTest::newRow("accented name") << "maría" << QStringList{"c1"};
        // Matches anywhere inside the tax id: "345" is in both "V-12345678" and "J-9345".
        QTest::newRow("inner part of tax id") << "345" << QStringList{"c1", "c2"};
        QTest::newRow("nothing") << "zz" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        const std::vector<Cliente> clients = {makeCliente("c1", "V-12345678", QStringLiteral("Ana María")),
                                              makeCliente("c2", "J-9345", "Bodega Luis"), makeCliente("c3", "E-1", "Mariana")};
        QStringList ids;
        // filter returns indices into clients in their order; the query is normalized first.
        for (size_t i : Clients::filter(clients, Directory::normalizeQuery(typed)))
            ids << clients[i].id;
        QCOMPARE(ids, found);
    }

    // A query applies only when it differs from the last one after lower-casing and trimming.
    void appliedQuery()
    {
        Directory::AppliedQuery q;
        // Spaces normalize to the empty starting query, so nothing changes and apply returns
        // false.
        QVERIFY(!q.apply(QStringLiteral("   ")));
        QVERIFY(q.apply(QStringLiteral("Ana")));
        QCOMPARE(q.last(), QStringLiteral("ana"));
        // Equal to "ana" once trimmed and lower-cased, so not applied again.
        QVERIFY(!q.apply(QStringLiteral(" ANA  ")));
        QVERIFY(q.apply(QStringLiteral("an")));
        // A null string clears the query, which counts as a change from "an".
        QVERIFY(q.apply(QString()));
        QCOMPARE(q.last(), QString());
    }

    void badgeLetter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("lower") << "ana" << "A";
        QTest::newRow("accented") << QStringLiteral("ñandú") << QStringLiteral("Ñ");
        // No trimming: a leading space is the letter itself.
        QTest::newRow("leading space") << " ana" << " ";
        // A character outside the basic plane is returned as its whole surrogate pair.
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001D49Cbc") << QStringLiteral("\U0001D49C");
        // A lone high surrogate comes back unchanged.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD835)) << QString(QChar(0xD835));
    }
    void badgeLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(Directory::badgeLetter(name), letter);
    }

    void form_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<bool>("complete");
        // Fields are read as name, tax id, phone, address; all are trimmed, and only the tax id is
        // upper-cased.
        QTest::newRow("trimmed and upper-cased") << QStringList{" Ana ", " v-1 ", " 0414 ", " Caracas "}
                                                 << QStringList{"Ana", "V-1", "0414", "Caracas"} << true;
        // Completeness needs a name and a tax id; phone and address may be blank.
        QTest::newRow("blank name") << QStringList{"   ", "V-1", "", ""} << QStringList{"", "V-1", "", ""} << false;
        QTest::newRow("blank tax id") << QStringList{"Ana", " \t", "", ""} << QStringList{"Ana", "", "", ""} << false;
    }
    void form()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, saved);
        QFETCH(bool, complete);
        const Clients::ClientForm f = Clients::readForm(typed[0], typed[1], typed[2], typed[3]);
        QCOMPARE((QStringList{f.nombre, f.cedulaRif, f.telefono, f.direccion}), saved);
        QCOMPARE(f.isComplete(), complete);
    }

    // Editing keeps the identity, tax id and date; emptied optional fields become absent.
    void editKeepsIdentity()
    {
        Cliente original = makeCliente("id-1", "V-1", "Ana");
        original.storeId = 7;
        original.telefono = QStringLiteral("0414");
        original.direccion = QStringLiteral("Caracas");
        original.fechaRegistro = Timestamp::fromLocal(QDate(2024, 5, 1), 9, 30, 0);
        // The form offers "V-999", but the original tax id stays; the empty phone becomes absent
        // and " Valencia " is trimmed.
        const Cliente edited = Clients::editedClient(original, Clients::readForm("Ana B", "V-999", "", " Valencia "));
        QCOMPARE(edited.storeId, std::optional<qint64>(7));
        QCOMPARE(edited.id, QStringLiteral("id-1"));
        QCOMPARE(edited.cedulaRif, QStringLiteral("V-1"));
        QCOMPARE(edited.nombre, QStringLiteral("Ana B"));
        QVERIFY(!edited.telefono);
        QCOMPARE(edited.direccion, std::optional<QString>(QStringLiteral("Valencia")));
        QCOMPARE(edited.fechaRegistro, original.fechaRegistro);
    }

    // The items of a sale, read defensively: "name|quantity|price" per item.
    void items_data()
    {
        QTest::addColumn<std::optional<QString>>("json");
        QTest::addColumn<QStringList>("items");
        // Absent, empty, unparsable or non-array text all give no items rather than failing.
        QTest::newRow("absent") << std::optional<QString>() << QStringList{};
        QTest::newRow("empty") << std::optional<QString>("") << QStringList{};
        QTest::newRow("not json") << std::optional<QString>("[{") << QStringList{};
        QTest::newRow("an object") << std::optional<QString>(R"({"nombre":"x"})") << QStringList{};
        // Keys the reader does not use, like "id", are ignored.
        QTest::newRow("checkout shape") << std::optional<QString>(R"([{"id":"p","nombre":"Harina","cantidad":2,"precioDolar":1.5}])")
                                        << QStringList{"Harina|2|1.50"};
        // Missing, wrongly typed or null fields fall back to "Producto", quantity 1 and price 0.
        QTest::newRow("missing keys") << std::optional<QString>(R"([{}])") << QStringList{"Producto|1|0.00"};
        QTest::newRow("wrong types") << std::optional<QString>(R"([{"nombre":5,"cantidad":"3","precioDolar":"2"}])")
                                     << QStringList{"Producto|1|0.00"};
        QTest::newRow("nulls") << std::optional<QString>(R"([{"nombre":null,"cantidad":null,"precioDolar":null}])")
                               << QStringList{"Producto|1|0.00"};
        // 1.6 rounds to 2.
        QTest::newRow("fractional quantity") << std::optional<QString>(R"([{"nombre":"Queso","cantidad":1.6,"precioDolar":3}])")
                                             << QStringList{"Queso|2|3.00"};
        // 1e300 is clamped to 2147483647, the int maximum.
        QTest::newRow("huge quantity") << std::optional<QString>(R"([{"nombre":"Q","cantidad":1e300,"precioDolar":1}])")
                                       << QStringList{"Q|2147483647|1.00"};
        // Non-object entries are skipped, and the name is kept literally, markup included.
        QTest::newRow("entries not objects skipped") << std::optional<QString>(R"([1,"x",null,{"nombre":"<b>A</b>"}])")
                                                     << QStringList{"<b>A</b>|1|0.00"};
    }
    void items()
    {
        QFETCH(std::optional<QString>, json);
        QFETCH(QStringList, items);
        QStringList read;
        for (const Clients::InvoiceItem& i : Clients::readItems(json))
            read << i.nombre + QLatin1Char('|') + QString::number(i.cantidad) + QLatin1Char('|') + QString::number(i.precioDolar, 'f', 2);
        QCOMPARE(read, items);
    }

    // The history entry's figures use the sale's own rate.
    void history_data()
    {
        QTest::addColumn<double>("efectivo");
        QTest::addColumn<double>("movil");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<QStringList>("texts");
        // 12.5 USD at the sale's 36.12 is 451.50 Bs; the invoice number is zero-padded to eight
        // digits, or "S/N" when absent.
        QTest::newRow("mixed") << 5.0 << 100.0 << true
                               << QStringList{"Factura N° 00000042", "Pago: Efectivo Pago Móvil", "Bs. 451.50", "$12.50 USD",
                                              "Mixto (Efectivo/Pago Móvil)"};
        // The payment text joins both parts with a space, so a missing part leaves a trailing or
        // doubled space.
        QTest::newRow("cash only") << 12.5 << 0.0 << false
                                   << QStringList{"Factura N° S/N", "Pago: Efectivo ", "Bs. 451.50", "$12.50 USD", "Efectivo USD"};
        QTest::newRow("mobile only") << 0.0 << 451.5 << true
                                     << QStringList{"Factura N° 00000042", "Pago:  Pago Móvil", "Bs. 451.50", "$12.50 USD",
                                                    "Pago Móvil / Banco"};
    }
    void history()
    {
        QFETCH(double, efectivo);
        QFETCH(double, movil);
        QFETCH(bool, numbered);
        QFETCH(QStringList, texts);
        Venta v;
        v.totalDolar = 12.5;
        v.tasaBcvUsada = 36.12;
        v.pagoEfectivoDolar = efectivo;
        v.pagoMobileBs = movil;
        if (numbered)
            v.nroFactura = 42;
        const Clients::HistoryEntry e = Clients::historyEntry(v);
        QCOMPARE((QStringList{e.title, e.pago, e.bs, e.usd, Clients::paymentMethod(v)}), texts);
    }

    void reprint()
    {
        Venta v;
        // The second item has only a quantity, so it reprints as "Producto" with a subtotal of 0.
        v.itemsJson = QStringLiteral(R"([{"nombre":"Malta","cantidad":3,"precioDolar":1.25},{"cantidad":2}])");
        Clients::Reprint r = Clients::reprintOf(v);
        // A reprint with no invoice number shows 1, where the history entry shows "S/N".
        QCOMPARE(r.nroFactura, 1);
        QCOMPARE(r.buyerName, QStringLiteral("CONSUMIDOR FINAL"));
        QCOMPARE(r.buyerRif, QStringLiteral("Venta Sin Identificación"));
        QCOMPARE(r.items.size(), size_t(2));
        QCOMPARE(r.items[0].nombre(), QStringLiteral("Malta"));
        QCOMPARE(r.items[0].cantidad(), 3);
        // 3 × 1.25 = 3.75 USD.
        QCOMPARE(r.items[0].subtotalDolar(), 3.75);
        QCOMPARE(r.items[1].nombre(), QStringLiteral("Producto"));
        QCOMPARE(r.items[1].subtotalDolar(), 0.0);
        // With buyer and number set, the reprint uses them as stored.
        v.nroFactura = 9;
        v.buyerName = QStringLiteral("Ana");
        v.buyerRif = QStringLiteral("V-1");
        r = Clients::reprintOf(v);
        QCOMPARE(r.nroFactura, 9);
        QCOMPARE(r.buyerName, QStringLiteral("Ana"));
        QCOMPARE(r.buyerRif, QStringLiteral("V-1"));
    }
};

QTEST_GUILESS_MAIN(ClientsModelTest)
#include "clients_model_test.moc"
