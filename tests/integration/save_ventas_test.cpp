// The sales one payment changes, stored together: all or none, one push.
#include "core/errors.h"
#include "services/database_service.h"
#include "support/await_task.h"
#include "support/faulty_vfs.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTest>
#include <limits>

namespace {

DatabaseService& db() { return DatabaseService::instance(); }

Venta credit(const QString& id, double total, qint64 nro)
{
    Venta v;
    v.id = id;
    v.totalDolar = total;
    v.tasaBcvUsada = 36.5;
    v.fechaVenta = Timestamp(1741000000000000 + nro);
    v.esFiado = true;
    v.buyerName = QStringLiteral("Ana");
    v.buyerPhone = QStringLiteral("0412");
    v.nroFactura = nro;
    v.itemsJson = QStringLiteral("[]");
    v.sincronizado = true;
    return v;
}

// The stored sales as text, by id order.
QString stored()
{
    QStringList out;
    for (const Venta& v : db().getAllFiados())
        out << QStringLiteral("%1 paid=%2 saldado=%3 sinc=%4 fecha=%5 rev=%6")
                   .arg(v.id)
                   .arg(v.pagoEfectivoDolar)
                   .arg(v.fiadoSaldado)
                   .arg(v.sincronizado)
                   .arg(v.fechaSaldo ? v.fechaSaldo->micros() : -1)
                   .arg(v.storeRevision);
    out.sort();
    return out.join(QLatin1Char('\n'));
}

}  // namespace

class SaveVentasTest : public QObject {
    Q_OBJECT

    FaultyVfs m_disk;  // every store of the test goes through it; armed only where a row says so
    int m_pushes = 0;

private Q_SLOTS:
    void cleanup()
    {
        m_disk.clear();
        DatabaseService::resetForTest();
    }

    // Three stored credit sales; one payment changes all three. A failure at the second sale
    // (a value that could not be pushed) or at the commit (the disk) leaves all three as they were.
    void allOrNone_data()
    {
        QTest::addColumn<int>("fault");  // FaultyVfs::Fault; None: the second sale is not finite
        QTest::addColumn<QString>("message");  // in the full text, for the log
        QTest::addColumn<QString>("reason");   // in what a screen shows, without the technical text
        QTest::newRow("second of three not finite") << int(FaultyVfs::Fault::None) << "Monto no válido en la venta v2"
                                                    << "Monto no válido en la venta v2";
        QTest::newRow("disk write fails") << int(FaultyVfs::Fault::WriteFails) << "I/O" << "no se pudo leer o escribir en el disco";
        QTest::newRow("disk sync fails") << int(FaultyVfs::Fault::SyncFails) << "I/O" << "no se pudo leer o escribir en el disco";
        QTest::newRow("disk full") << int(FaultyVfs::Fault::DiskFull) << "full" << "el disco está lleno";
    }
    void allOrNone()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        TestEnv env;
        awaitTask(db().init(QStringLiteral("abonos")));
        db().setPushHook([this] { ++m_pushes; });
        std::vector<Venta> ventas = {credit(QStringLiteral("v1"), 10, 1), credit(QStringLiteral("v2"), 5, 2), credit(QStringLiteral("v3"), 8, 3)};
        for (Venta& v : ventas)
            db().saveVenta(v);
        QCoreApplication::processEvents();
        m_pushes = 0;
        const QString before = stored();

        std::vector<Venta> changed = db().getAllFiados();
        QCOMPARE(int(changed.size()), 3);
        std::vector<std::pair<std::optional<qint64>, qint64>> keys;
        for (Venta& v : changed) {
            v.pagoEfectivoDolar = v.totalDolar;
            v.fiadoSaldado = true;
            v.fechaSaldo = Timestamp(1741100000000000);
            v.sincronizado = false;
            keys.emplace_back(v.storeId, v.storeRevision);
        }
        if (fault == int(FaultyVfs::Fault::None))
            changed[1].pagoEfectivoDolar = std::numeric_limits<double>::quiet_NaN();
        else
            m_disk.arm(FaultyVfs::Fault(fault), 0);

        QString error;
        QString shown;
        try {
            db().saveVentas(changed);
        } catch (const PosError& e) {
            error = e.text();
            shown = shownError(e);
        }
        m_disk.clear();
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        QVERIFY2(reason == message || !shown.contains(message), qPrintable(shown));
        QCoreApplication::processEvents();
        QCOMPARE(m_pushes, 0);
        QCOMPARE(stored(), before);
        for (size_t i = 0; i < changed.size(); ++i) {
            QCOMPARE(changed[i].storeId, keys[i].first);
            QCOMPARE(changed[i].storeRevision, keys[i].second);
        }

        // Fixed (or the disk back), the same payment goes through, with one push for all.
        changed[1].pagoEfectivoDolar = changed[1].totalDolar;
        db().saveVentas(changed);
        QCOMPARE(m_pushes, 0);  // never inside the writing call
        QCoreApplication::processEvents();
        QCOMPARE(m_pushes, 1);
        for (const Venta& v : db().getAllFiados()) {
            QVERIFY(v.fiadoSaldado);
            QCOMPARE(v.pagoEfectivoDolar, v.totalDolar);
            QVERIFY(!v.sincronizado);
        }
        QCOMPARE(int(db().getAllFiados().size()), 3);
    }

    // New sales in the list are added; those with a store number or a stored id replace.
    void addsAndReplaces()
    {
        TestEnv env;
        awaitTask(db().init(QStringLiteral("abonos")));
        db().setPushHook([this] { ++m_pushes; });
        Venta old = credit(QStringLiteral("v1"), 10, 1);
        db().saveVenta(old);
        QCoreApplication::processEvents();
        m_pushes = 0;
        Venta byId = credit(QStringLiteral("v1"), 10, 1);
        byId.pagoEfectivoDolar = 4;
        std::vector<Venta> list = {byId, credit(QStringLiteral("v2"), 3, 2)};
        db().saveVentas(list);
        QVERIFY(list[0].storeId && list[1].storeId);
        QCoreApplication::processEvents();
        QCOMPARE(m_pushes, 1);
        const std::vector<Venta> all = db().getAllFiados();
        QCOMPARE(int(all.size()), 2);
        QCOMPARE(all[0].pagoEfectivoDolar, 4.0);

        std::vector<Venta> none;
        db().saveVentas(none);
        QCoreApplication::processEvents();
        QCOMPARE(m_pushes, 2);
    }
};

QTEST_GUILESS_MAIN(SaveVentasTest)
#include "save_ventas_test.moc"
