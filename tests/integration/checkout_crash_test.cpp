// Checkouts killed at random moments: every sale whose processVenta returned is in the store
// with its stock deductions, and no sale is there in part.
#include "core/app_paths.h"
#include "core/preferences.h"
#include "core/uuid.h"
#include "services/database_service.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

namespace {

// Number of products seeded; after every round the store must still hold exactly this many.
constexpr int kProducts = 20;
// Starting stock of each product. After every round a product's stock must equal this minus all
// quantities stored under its barcode.
constexpr qint64 kInitialStock = 1000000;
const QString kTenant = QStringLiteral("caja");
// Passed as the first argument, with the folder as the second, so that main runs runWriter instead
// of the tests.
const char* kWriterFlag = "--checkout-writer";

// Pads i to five digits after a fixed prefix: i = 7 gives "7590000000007". The writer copies these
// barcodes into itemsJson, and the parent sums sales by them.
QString barcodeOf(int i) { return QStringLiteral("75900000%1").arg(i, 5, 10, QLatin1Char('0')); }

// Must run before DatabaseService::init so the child opens the same tenant store the parent
// seeded.
void useFolder(const QString& folder)
{
    AppPaths::setSupportFolderForTest(folder);
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
}

// The child: checkouts of five lines in a loop, each sale id printed once processVenta returned.
int runWriter(const QString& folder)
{
    useFolder(folder);
    DatabaseService& db = DatabaseService::instance();
    awaitTask(db.init(kTenant));
    const std::vector<Producto> products = db.getAllProductos();
    // Seeded from the global generator, so each child picks different baskets.
    QRandomGenerator rng(QRandomGenerator::global()->generate());
    // Printed only after init, so the parent starts its random kill delay once the store is open.
    // The flush matters because a killed process loses buffered output.
    std::fputs("READY\n", stdout);
    std::fflush(stdout);
    for (;;) {
        QuantityMap quantities;
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        // Five distinct products. Repeats are skipped by the id check, which needs at least five
        // products to end.
        while (quantities.size() < 5) {
            const Producto& p = products[rng.bounded(int(products.size()))];
            if (std::any_of(quantities.begin(), quantities.end(), [&](const auto& q) { return q.first == p.id; }))
                continue;
            // Low bound inclusive, high exclusive: 1 to 3 units.
            const qint64 quantity = rng.bounded(1, 4);
            quantities.emplace_back(p.id, quantity);
            // Items mirror quantities one for one. The parent rebuilds sold amounts from these
            // cantidad values, so a mismatch would break its stock check.
            items.push_back({{"nombre", p.nombre.toStdString()},
                             {"codigoBarras", p.codigoBarras.toStdString()},
                             {"precioDolar", p.precioDolar},
                             {"cantidad", quantity}});
        }
        Venta v;
        v.id = newUuid();
        v.fechaVenta = Timestamp::now();
        v.totalDolar = 10.0;
        v.tasaBcvUsada = 36.12;
        v.itemsJson = QString::fromStdString(wire::dump(items));
        Cliente c;
        c.id = newUuid();
        c.cedulaRif = QStringLiteral("V-%1").arg(rng.bounded(1000));
        c.nombre = QStringLiteral("Cliente");
        // The id is printed and flushed only after processVenta returns. A sale in the store
        // without its line can only be the one in flight at the kill.
        db.processVenta(c, quantities, v);
        std::fputs(("SALE " + v.id.toStdString() + "\n").c_str(), stdout);
        std::fflush(stdout);
        QCoreApplication::processEvents();  // the queued push steps
    }
}

}  // namespace

class CheckoutCrashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedCheckoutsLeaveWholeSales()
    {
        TestEnv env;
        Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("huella"));
        {
            awaitTask(DatabaseService::instance().init(kTenant));
            for (int i = 0; i < kProducts; ++i) {
                Producto p;
                p.id = QStringLiteral("prod-%1").arg(i);
                p.codigoBarras = barcodeOf(i);
                p.nombre = QStringLiteral("Producto %1").arg(i);
                p.precioDolar = 1.0 + i;
                p.stockLocal = kInitialStock;
                DatabaseService::instance().saveProducto(p);
            }
            DatabaseService::resetForTest();
        }
        const QString storeFile = env.folder() + QStringLiteral("/tenants/") + kTenant + QLatin1Char('/') + kTenant + QStringLiteral(".sqlite");
        // By default this same executable is run again as the writer; POS_TEST_HELPER can name
        // another binary.
        const QString helper = qEnvironmentVariable("POS_TEST_HELPER", QCoreApplication::applicationFilePath());
        // Logged so a failing run's kill delays can be replayed.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill moments seed: %u", seed);
        QRandomGenerator rng(seed);

        // Kept across rounds, since every child writes into the same store and each check covers
        // all sales so far.
        QStringList reported;
        for (int round = 0; round < 6; ++round) {
            QProcess child;
            // The child's stderr goes to the test's own stderr, while stdout stays captured for
            // READY and SALE lines.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(helper, {QString::fromLatin1(kWriterFlag), env.folder()});
            QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
            QByteArray out;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    out += child.readAllStandardOutput();
                    return out.contains("READY\n") || child.state() == QProcess::NotRunning;
                },
                20000));
            // The wait also ends if the child exits, so an early exit fails here rather than at
            // the kill.
            QVERIFY2(child.state() == QProcess::Running, "the writer ended on its own");
            // Kills land 0 to 249 ms after READY.
            QTest::qWait(int(rng.bounded(0, 250)));
            child.kill();  // SIGKILL
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            out += child.readAllStandardOutput();
            // A line cut by the kill has no line feed after it and does not count.
            for (const QByteArray& line : out.left(out.lastIndexOf('\n') + 1).split('\n'))
                if (line.startsWith("SALE "))
                    reported << QString::fromLatin1(line.mid(5));

            // The store file is opened directly, apart from DatabaseService, to see what survived
            // on disk.
            auto store = Store::open(storeFile);
            std::map<QString, qint64> sold;
            std::map<QString, bool> stored;
            for (const Venta& v : store->ventas().all()) {
                stored[v.id] = true;
                QVERIFY(v.itemsJson.has_value());
                const auto items = nlohmann::json::parse(v.itemsJson->toStdString());
                // Exactly five items per stored sale, so no sale is stored in part.
                QCOMPARE(items.size(), size_t(5));
                for (const auto& item : items)
                    sold[QString::fromStdString(item.at("codigoBarras").get<std::string>())] += item.at("cantidad").get<qint64>();
            }
            for (const QString& id : reported)
                QVERIFY2(stored.count(id), qPrintable(QStringLiteral("reported sale missing: ") + id));
            // At most the one sale in flight at the kill may be there without its line.
            QVERIFY(stored.size() >= size_t(reported.size()));
            // Each kill can leave at most one unreported sale, so after round r the store may hold
            // up to r + 1 extra: with 40 reported in round 2, at most 43 are stored.
            QVERIFY(stored.size() <= size_t(reported.size()) + size_t(round + 1));
            for (const Producto& p : store->productos().all())
                QCOMPARE(p.stockLocal, kInitialStock - sold[p.codigoBarras]);
            QCOMPARE(store->productos().count(), qint64(kProducts));
        }
        qInfo("sales reported before the kills: %lld", qint64(reported.size()));
        // At least six reported sales over all rounds shows the writer made progress before the
        // kills.
        QVERIFY(reported.size() >= 6);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kWriterFlag) == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    CheckoutCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "checkout_crash_test.moc"
