// What both register pages keep alike: the records of the list rows, the reload that keeps the
// selection, and the optional fields as stored.
#include "models/cliente.h"
#include "screens/directory/directory_records.h"
#include "screens/directory/directory_rules.h"

#include <QtTest>

namespace {
// Equality by cedulaRif alone. DirectoryRecords uses it to find the selected record again after a
// reload, so a renamed client with the same RIF still counts as the same record.
struct SameRif {
    bool operator()(const Cliente& a, const Cliente& b) const { return a.cedulaRif == b.cedulaRif; }
};
// A Cliente with only RIF and name set; every other field keeps its default.
Cliente client(const QString& rif, const QString& nombre)
{
    Cliente c;
    c.cedulaRif = rif;
    c.nombre = nombre;
    return c;
}
}  // namespace

class DirectoryRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A row gives the record it shows; past the rows, none.
    void atRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("nombre");  // empty: none
        QTest::newRow("first kept") << 0 << "Carla";
        QTest::newRow("second kept") << 1 << "Ana";
        QTest::newRow("past the rows") << 2 << "";
        QTest::newRow("negative") << -1 << "";
    }
    void atRow()
    {
        QFETCH(int, row);
        QFETCH(QString, nombre);
        DirectoryRecords<Cliente, SameRif> records;
        records.reload({client("V-1", "Ana"), client("V-2", "Luis"), client("V-3", "Carla")});
        // filtered maps rows to indices in the loaded list: row 0 shows index 2 (Carla) and row 1
        // shows index 0 (Ana), so atRow must go through this mapping. Rows 2 and -1 fall outside
        // it and give null.
        records.filtered = {2, 0};
        const Cliente* found = records.atRow(row);
        QCOMPARE(found ? found->nombre : QString(), nombre);
    }

    void reloadKeepsSelection_data()
    {
        QTest::addColumn<QString>("selectedRif");
        QTest::addColumn<QString>("nombreAfter");
        QTest::newRow("still there, renamed") << "V-2" << "Luis Pérez";
        QTest::newRow("gone: stays as it was") << "V-9" << "Otro";
    }
    void reloadKeepsSelection()
    {
        QFETCH(QString, selectedRif);
        QFETCH(QString, nombreAfter);
        DirectoryRecords<Cliente, SameRif> records;
        records.selected = client(selectedRif, QStringLiteral("Otro"));
        // A stale one-row filter; the comparison below shows that reload replaces it with every
        // index in load order.
        records.filtered = {0};
        records.reload({client("V-1", "Ana"), client("V-2", "Luis Pérez")});
        QCOMPARE(records.filtered, (std::vector<size_t>{0, 1}));
        // With V-2 the selection is replaced by the reloaded record and its new name. With V-9 no
        // record matches, and the old selection, named Otro, is kept.
        QCOMPARE(records.selected->nombre, nombreAfter);
        const std::vector<DirectoryRow> rows = records.rows([](const Cliente& c) { return c.cedulaRif; });
        // The subtitle is the lambda's RIF after a RIF: prefix, and only a row whose record
        // matches the selection is flagged as selected.
        QCOMPARE(rows.at(1).subtitle, QStringLiteral("RIF: V-2"));
        QCOMPARE(rows.at(1).selected, selectedRif == QLatin1String("V-2"));
    }

    void present_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stored");
        QTest::newRow("text") << "0414" << true;
        QTest::newRow("empty") << "" << false;
    }
    void present()
    {
        QFETCH(QString, text);
        QFETCH(bool, stored);
        // Empty text is stored as no value; any other text is stored unchanged.
        QCOMPARE(Directory::present(text), stored ? std::optional<QString>(text) : std::nullopt);
    }

    // An edit keeps the identity of the original; a new record has only its id and date.
    void identity()
    {
        Cliente original = client("V-1", "Ana");
        original.storeId = 7;
        original.id = QStringLiteral("id-7");
        original.fechaRegistro = Timestamp(123);
        original.storeRevision = 4;
        // The phone is set so that the check below shows withIdentityOf does not carry optional
        // fields over.
        original.telefono = QStringLiteral("0414");
        const Cliente kept = Directory::withIdentityOf(original);
        QCOMPARE(kept.storeId, std::optional<qint64>(7));
        QCOMPARE(kept.id, QStringLiteral("id-7"));
        QCOMPARE(kept.fechaRegistro, Timestamp(123));
        QCOMPARE(kept.storeRevision, qint64(4));
        QVERIFY(kept.nombre.isEmpty() && kept.cedulaRif.isEmpty() && !kept.telefono);
        const Cliente fresh = Directory::newRecord<Cliente>(QStringLiteral("id-8"), Timestamp(456));
        QCOMPARE(fresh.id, QStringLiteral("id-8"));
        QCOMPARE(fresh.fechaRegistro, Timestamp(456));
        QVERIFY(!fresh.storeId);
    }
};

QTEST_GUILESS_MAIN(DirectoryRecordsTest)
#include "directory_records_test.moc"
