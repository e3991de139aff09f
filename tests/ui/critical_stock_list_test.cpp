/*
 * Tests the critical-stock model and its list view: the roles each row gives for one product, how
 * loading a new product list turns into row removals, insertions and data changes instead of
 * resets or layout changes, and where a row's restock button can be clicked. Helpers build
 * products from compact text entries and read the model back into the same text, so each expected
 * list is written once and compared with what the model shows. rowsIn counts rows across the
 * model's insert or remove signals.
 */
#include "screens/dashboard/critical_stock_list.h"
#include "support/ui_test_main.h"
#include "widgets/info_widgets.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// "id:stock" entries, in list order; the name is "Producto <id>".
std::vector<Producto> productos(const QStringList& entries)
{
    std::vector<Producto> out;
    for (const QString& e : entries) {
        Producto p;
        p.id = e.section(':', 0, 0);
        // An optional third section replaces the default name: "b:4:Arroz" gives b the name Arroz.
        p.nombre = e.section(':', 2).isEmpty() ? QStringLiteral("Producto ") + p.id : e.section(':', 2);
        // Each product gets a distinct barcode made from its id.
        p.codigoBarras = QStringLiteral("759") + p.id;
        p.stockLocal = e.section(':', 1, 1).toLongLong();
        out.push_back(p);
    }
    return out;
}

QStringList shown(const CriticalStockModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const CriticalStockModel::Row* row = model.rowAt(r);
        // The name is written back only when it differs from the default, so the output matches
        // the input entries.
        out << row->id + ":" + QString::number(row->stock) + (row->nombre == "Producto " + row->id ? QString() : ":" + row->nombre);
    }
    return out;
}

// rowsInserted and rowsRemoved carry (parent, first, last); a signal for rows 2..4 adds 3.
int rowsIn(const QSignalSpy& spy)
{
    int n = 0;
    for (const QList<QVariant>& args : spy)
        n += args.at(2).toInt() - args.at(1).toInt() + 1;
    return n;
}

}  // namespace

class CriticalStockListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsShowTheProduct_data();
    void rowsShowTheProduct();
    void reloadChangesOnlyWhatChanged_data();
    void reloadChangesOnlyWhatChanged();
    void restockButtonOfEachRow();
};

void CriticalStockListTest::rowsShowTheProduct_data()
{
    QTest::addColumn<qint64>("stock");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<bool>("agotado");
    QTest::addColumn<int>("state");
    // Only zero is AGOTADO, with the negative state and the cancel icon.
    QTest::newRow("sold out") << qint64(0) << "AGOTADO" << true << int(StatusBadge::State::Negative);
    QTest::newRow("one left") << qint64(1) << "1 uds" << false << int(StatusBadge::State::Warning);
    QTest::newRow("at the limit") << qint64(10) << "10 uds" << false << int(StatusBadge::State::Warning);
    // Below zero is not sold out: it shows "-3 uds" as a warning.
    QTest::newRow("below zero") << qint64(-3) << "-3 uds" << false << int(StatusBadge::State::Warning);
}

void CriticalStockListTest::rowsShowTheProduct()
{
    QFETCH(qint64, stock);
    QFETCH(QString, badge);
    QFETCH(bool, agotado);
    QFETCH(int, state);
    CriticalStockModel model;
    Producto p;
    p.id = "x1";
    // Markup in the name must come back unchanged from DisplayRole.
    p.nombre = "<b>Harina</b> PAN";
    p.codigoBarras = "7591001";
    p.stockLocal = stock;
    model.setProductos({p});
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex row = model.index(0);
    QCOMPARE(row.data(Qt::DisplayRole).toString(), QStringLiteral("<b>Harina</b> PAN"));
    QCOMPARE(row.data(CriticalStockModel::CodeRole).toString(), QStringLiteral("Código: 7591001"));
    QCOMPARE(row.data(CriticalStockModel::BadgeRole).toString(), badge);
    QCOMPARE(row.data(CriticalStockModel::AgotadoRole).toBool(), agotado);
    QCOMPARE(row.data(CriticalStockModel::BadgeStateRole).toInt(), state);
    QCOMPARE(row.data(CriticalStockModel::IconRole).toUInt(), uint(agotado ? Icons::cancel : Icons::warning));
    QCOMPARE(row.data(CriticalStockModel::IdRole).toString(), QStringLiteral("x1"));
}

void CriticalStockListTest::reloadChangesOnlyWhatChanged_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("resets");
    const QStringList abc{"a:0", "b:4", "c:7"};
    QTest::newRow("the same list again") << abc << abc << 0 << 0 << 0 << 0;
    // Restocking a moves it from the top to the end: one removal and one insertion, with b and c
    // untouched.
    QTest::newRow("a restock moves one row down") << abc << QStringList{"b:4", "c:7", "a:10"} << 1 << 1 << 0 << 0;
    QTest::newRow("a restock takes one out") << abc << QStringList{"a:0", "c:7"} << 1 << 0 << 0 << 0;
    QTest::newRow("a sale lowers one in place") << abc << QStringList{"a:0", "b:3", "c:7"} << 0 << 0 << 1 << 0;
    QTest::newRow("a renamed product") << abc << QStringList{"a:0", "b:4:Arroz", "c:7"} << 0 << 0 << 1 << 0;
    QTest::newRow("a product comes in") << QStringList{"a:0", "c:7"} << abc << 0 << 1 << 0 << 0;
    // c drops to zero and moves up; a one-row move counts as one removal and one insertion.
    QTest::newRow("a sale moves one to the top") << abc << QStringList{"c:0", "a:0", "b:4"} << 1 << 1 << 0 << 0;
    QTest::newRow("from none") << QStringList{} << abc << 0 << 3 << 0 << 0;
    QTest::newRow("to none") << abc << QStringList{} << 3 << 0 << 0 << 0;
    // Reversing three rows is expected to cost two removals and two insertions, with one row left
    // in place.
    QTest::newRow("reversed") << abc << QStringList{"c:7", "b:4", "a:0"} << 2 << 2 << 0 << 0;
    // With a duplicate id the rows cannot be matched, and one reset is expected instead.
    QTest::newRow("one id twice") << abc << QStringList{"a:0", "a:0"} << 0 << 0 << 0 << 1;
    QStringList many;
    for (int i = 0; i < 500; ++i)
        many << QString("p%1:%2").arg(i).arg(i / 50);
    QStringList restocked = many.mid(1);
    // p0 is dropped from the front and reinserted at index 499, the end, with stock 10.
    restocked.insert(499, "p0:10");
    QTest::newRow("500 rows, one restocked") << many << restocked << 1 << 1 << 0 << 0;
}

void CriticalStockListTest::reloadChangesOnlyWhatChanged()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    QFETCH(int, changed);
    QFETCH(int, resets);
    CriticalStockModel model;
    // The tester checks the model's consistency around every signal and reports failures through
    // QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setProductos(productos(before));
    QCOMPARE(shown(model), before);
    // The spies start after the first load, so they see only the reload.
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.setProductos(productos(after));
    QCOMPARE(shown(model), after);
    QCOMPARE(rowsIn(removes), removed);
    QCOMPARE(rowsIn(inserts), inserted);
    int changedRows = 0;
    for (const QList<QVariant>& args : changes)
        changedRows += args.at(1).toModelIndex().row() - args.at(0).toModelIndex().row() + 1;
    QCOMPARE(changedRows, changed);
    QCOMPARE(reset.count(), resets);
    QCOMPARE(layout.count(), 0);
}

void CriticalStockListTest::restockButtonOfEachRow()
{
    CriticalStockList list(220);
    list.resize(400, 220);
    list.stockModel()->setProductos(productos({"a:0", "b:4", "c:7", "d:8", "e:9", "f:10"}));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.wantedHeight(), 220);  // six rows of 52 px scroll inside 220
    QSignalSpy asked(&list, &CriticalStockList::restockRequested);
    // The click at the centre of row 1's button must ask to restock b.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.restockButtonRect(1).center());
    // Beside the button the row does nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.stockModel()->index(2)).center() - QPoint(120, 0));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("b"));
    // Six rows of 52 px need 312 px, more than 220, so the list must scroll.
    QTRY_VERIFY(list.verticalScrollBar()->maximum() > 0);
}

POS_UI_TEST_MAIN(CriticalStockListTest)
#include "critical_stock_list_test.moc"
