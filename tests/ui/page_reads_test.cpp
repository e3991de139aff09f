// The pages that read the catalogue on a worker (sales, inventory, the dashboard's critical
// list), on the real store: their read is held on its worker while something writes to what it
// read, and what the page shows afterwards is the store as it is, never the rows as they were read.
#include "screens/dashboard/critical_stock_list.h"
#include "screens/dashboard/dashboard_figures.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/dashboard/home_screen.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/inventory_services.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "support/await_task.h"
#include "support/records.h"
#include "support/test_env.h"
#include "support/till.h"
#include "support/ui_test_main.h"
#include "theme/app_theme.h"
#include "widgets/key_router.h"

#include <QDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {

// Every helper and test reaches the one shared store through this accessor; init and cleanup reset
// that singleton so each test starts on a fresh one.
DatabaseService& db() { return DatabaseService::instance(); }

// The two tenants: stock() leaves kShopA open, and the "other shop opened" write switches the
// store to kShopB while a page's read of shop A is held.
const QString kShopA = QStringLiteral("tienda-a");
const QString kShopB = QStringLiteral("tienda-b");

void open(const QString& tenant) { awaitTask(db().init(tenant)); }

// Saves a product whose uuid is "p-" plus its barcode, which is how writeThroughTheStore finds
// "p-7591" and "p-7592"; every product gets price 1.5 and cost 1.0.
Producto save(const QString& codigo, const QString& nombre, qint64 stock)
{
    Producto p = makeProducto(QStringLiteral("p-") + codigo, codigo, nombre, 1.5, 1.0, stock);
    db().saveProducto(p);
    return p;
}

// Formats each row as "barcode name stock", e.g. "7591 Harina PAN 1", keeping the list's order, so
// a comparison catches a row gone, added, moved or with another stock.
QStringList shown(const std::vector<Producto>& products)
{
    QStringList out;
    for (const Producto& p : products)
        out << QStringLiteral("%1 %2 %3").arg(p.codigoBarras, p.nombre).arg(p.stockLocal);
    return out;
}

// Holds every read on a worker once it has read, until the test lets it go.
class HeldReads {
public:
    // Installs a hook that background reads run once they have read: it counts the read, then
    // while holding blocks that worker on the gate for up to 20 s, so a test that never releases
    // cannot hang the worker forever.
    HeldReads()
    {
        db().setBackgroundReadHookForTest([this] {
            ++m_reads;
            if (m_hold.load())
                m_gate.tryAcquire(1, 20000);
        });
    }
    // Releasing on destruction lets a read still waiting go on even when the test returned early
    // on a failed check.
    ~HeldReads() { release(); }
    // The event loop turns until a read waits on its worker.
    bool waitForARead() { return QTest::qWaitFor([this] { return m_reads.load() > 0; }, 10000); }
    // Clearing m_hold first lets reads that start later pass straight through; the 100 permits
    // then wake the reads already waiting, as long as there are fewer than 100.
    void release()
    {
        m_hold = false;
        m_gate.release(100);
    }
    int reads() const { return m_reads.load(); }

private:
    // Starts true, so a read is held from the moment this object exists; that is why each test
    // makes it before the page.
    std::atomic<bool> m_hold{true};
    // Atomic because the worker increments it while the GUI thread polls it in waitForARead.
    std::atomic<int> m_reads{0};
    QSemaphore m_gate;
};


// The real store's inventory services, with a fixed rate of 40, a rate request that does nothing,
// and a count of background reads that finished.
class InventoryPageServices : public StoreInventoryServices {
public:
    ValueNotifier<double> rate{40.0};
    int served = 0;  // background reads handed to the page
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    void requestTasa() override {}
    // Awaits the real read first and counts afterwards, so served stays 0 while the read is held
    // on its worker and rises only once the rows reach the page.
    QCoro::Task<std::vector<Producto>> loadAllProductosInBackground() override
    {
        QCoro::Task<std::vector<Producto>> read = StoreInventoryServices::loadAllProductosInBackground();
        std::vector<Producto> rows = co_await std::move(read);
        ++served;
        co_return rows;
    }
};

// The real dashboard services with their network parts replaced: a fixed rate, offline, nothing
// pending, a rate refresh that returns the current rate with false and "sin red", and a sync that
// does nothing.
class DashboardPageServices : public StoreDashboardServices {
public:
    ValueNotifier<double> rate{40.0};
    ValueNotifier<bool> online{false};
    ValueNotifier<int> pending{0};
    int served = 0;
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    QCoro::Task<TasaFetchResult> refreshTasa() override { co_return TasaFetchResult{rate.value(), false, QStringLiteral("sin red")}; }
    ValueNotifier<bool>& onlineNotifier() override { return online; }
    ValueNotifier<int>& pendingNotifier() override { return pending; }
    QCoro::Task<void> syncPendingVentas() override { co_return; }
    QCoro::Task<std::vector<Producto>> loadCriticalProductosInBackground(qint64 maxStock) override
    {
        QCoro::Task<std::vector<Producto>> read = StoreDashboardServices::loadCriticalProductosInBackground(maxStock);
        std::vector<Producto> rows = co_await std::move(read);
        ++served;
        co_return rows;
    }
};

// What a write leaves in the store, made through the store (the sales page sells through its own
// checkout instead).
void writeThroughTheStore(const QString& write)
{
    // Sells one of the single unit of "p-7591" saved by stock(), leaving its stock at 0.
    if (write == QLatin1String("last unit sold")) {
        Venta v;
        v.id = QStringLiteral("venta-1");
        v.fechaVenta = Timestamp::now();
        v.totalDolar = 1.5;
        v.tasaBcvUsada = 40.0;
        db().processVenta(std::nullopt, {{QStringLiteral("p-7591"), 1}}, v);
    } else if (write == QLatin1String("product deleted")) {
        // Looks the product up by uuid to get its storeId, which deleteProducto takes; the
        // dereference relies on stock() having saved it.
        db().deleteProducto(*db().getProductoByUuid(QStringLiteral("p-7592"))->storeId);
    } else if (write == QLatin1String("store wiped")) {
        db().clearDatabase();
    } else if (write == QLatin1String("other shop opened")) {
        // After the switch, what the store holds is shop B's only product, Queso Llanero with
        // stock 2.
        open(kShopB);
    } else if (write == QLatin1String("restocked")) {
        // Stock goes from 1 to 25 on the same row, so only the number in shown() changes.
        Producto p = *db().getProductoByUuid(QStringLiteral("p-7591"));
        p.stockLocal = 25;
        db().saveProducto(p);
    } else {
        QFAIL(qPrintable(QStringLiteral("no such write: ") + write));
    }
}

}  // namespace

// Each test opens one page on a shown window and waits until its first worker read is held. It
// then makes one write, snapshots the store, releases the read, and expects the page to end up
// showing the snapshot.
class PageReadsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;

    // Shop B has its own product; shop A, open, has the last unit of one product.
    static void stock()
    {
        // Shop B is stocked first so that shop A is the tenant left open for the tests.
        open(kShopB);
        save(QStringLiteral("8001"), QStringLiteral("Queso Llanero"), 2);
        open(kShopA);
        save(QStringLiteral("7591"), QStringLiteral("Harina PAN"), 1);
        save(QStringLiteral("7592"), QStringLiteral("Arroz Mary"), 3);
        save(QStringLiteral("7593"), QStringLiteral("Café Fama"), 40);
    }
    static void writes()
    {
        QTest::addColumn<QString>("write");
        for (const char* write : {"last unit sold", "product deleted", "store wiped", "other shop opened", "restocked"})
            QTest::newRow(write) << write;
    }

private Q_SLOTS:
    // The store is reset before a new environment is made and stocked, so each test starts from
    // the same four products in two shops.
    void init()
    {
        DatabaseService::resetForTest();
        m_env = std::make_unique<TestEnv>();
        stock();
    }
    void cleanup()
    {
        DatabaseService::resetForTest();
        CloudflareSyncService::resetForTest();
        m_env.reset();
    }

    void salesPageShowsTheStoreAfterItsFirstRead_data() { writes(); }
    void salesPageShowsTheStoreAfterItsFirstRead()
    {
        QFETCH(QString, write);
        HeldReads held;
        TillServices services;
        QWidget window;
        auto* root = new QVBoxLayout(&window);
        auto* page = new SalesScreen(false, {}, nullptr, services, &window);
        root->addWidget(page);
        window.resize(1366, 768);
        window.show();
        // The window has to be active because the sale below is started by an F12 key click sent
        // to its window handle.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // While the read is held the model still reports loading, which shows the rows have not
        // yet reached the page.
        QVERIFY(held.waitForARead());
        SalesModel& model = page->model();
        QVERIFY(model.isLoadingProducts());

        // The sale goes through the page's own checkout: the product is added to the cart, F12
        // asks for confirmation, "confirmYes" confirms, and the test waits until the checkout ends
        // with the stock at 0.
        if (write == QLatin1String("last unit sold")) {
            // The cashier scans the product and sells it while the list is still being read.
            QVERIFY(model.addProductoToCart(*db().getProductoByCodigoBarras(QStringLiteral("7591"))));
            QTest::keyClick(window.windowHandle(), Qt::Key_F12);
            QDialog* question = nullptr;
            QTRY_VERIFY((question = page->findChild<QDialog*>(QStringLiteral("confirmarVentaDialog"))) && question->isVisible());
            question->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
            QTRY_VERIFY(!page->isCheckoutRunning());
            QCOMPARE(db().getProductoByUuid(QStringLiteral("p-7591"))->stockLocal, qint64(0));
        } else {
            writeThroughTheStore(write);
        }
        // Taken after the write and before the release, so it is the store as it is, while the
        // held read carries the rows as they were.
        const QStringList expected = shown(db().getAllProductos());
        held.release();
        QTRY_VERIFY(!model.isLoadingProducts());
        QCOMPARE(shown(model.allProducts()), expected);

        // The listed 7591 has stock 0, so adding it is refused and the cart, emptied by the sale,
        // stays empty.
        if (write == QLatin1String("last unit sold")) {
            // What the page lists cannot be sold again.
            for (const Producto& p : model.allProducts())
                if (p.codigoBarras == QLatin1String("7591"))
                    QVERIFY(!model.addProductoToCart(p));
            QVERIFY(model.cart().empty());
        }
        delete page;
    }

    // Crosses the five writes with whether the page starts hidden, giving ten rows named like
    // "store wiped, another page shown".
    void inventoryShowsTheStoreAfterItsFirstRead_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("hidden");
        for (const char* write : {"last unit sold", "product deleted", "store wiped", "other shop opened", "restocked"})
            for (const bool hidden : {false, true})
                QTest::addRow("%s, %s", write, hidden ? "another page shown" : "page shown") << QString::fromLatin1(write) << hidden;
    }
    void inventoryShowsTheStoreAfterItsFirstRead()
    {
        QFETCH(QString, write);
        QFETCH(bool, hidden);
        HeldReads held;
        InventoryPageServices services;
        // The notifier holds the active page index; hidden rows start it at 1 instead of the
        // screen's own kPageIndex, and the page still starts its read, as the wait for a held read
        // shows.
        ValueNotifier<int> active{hidden ? 1 : InventoryScreen::kPageIndex};
        QWidget window;
        auto* root = new QVBoxLayout(&window);
        auto* page = new InventoryScreen(false, {}, &active, services, &window);
        root->addWidget(page);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(held.waitForARead());
        QCOMPARE(services.served, 0);

        writeThroughTheStore(write);
        const QStringList expected = shown(db().getAllProductos());
        held.release();
        // Waits until the released read has been handed to the page; with no filter set, the
        // filtered list must match the full one.
        QTRY_VERIFY(services.served > 0);
        QTRY_COMPARE(shown(page->allProducts()), expected);
        QCOMPARE(shown(page->filteredProducts()), expected);
        delete page;
    }

    void dashboardCriticalListShowsTheStoreAfterItsFirstRead_data() { writes(); }
    void dashboardCriticalListShowsTheStoreAfterItsFirstRead()
    {
        QFETCH(QString, write);
        HeldReads held;
        DashboardPageServices services;
        QWidget window;
        // A layout with no widgets yet, so the page can be added after the window is on screen.
        new QVBoxLayout(&window);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Made in a window already on screen, the page reads its critical products on a worker.
        auto* page = new HomeScreen({}, {}, {}, nullptr, services, &window);
        window.layout()->addWidget(page);
        QVERIFY(held.waitForARead());
        QCOMPARE(services.served, 0);

        writeThroughTheStore(write);
        QStringList expected;
        // Expected rows come from the store's own query for stock at or below kStockAlertLimit,
        // after the write, in the same "name stock" form the model is read back in.
        for (const Producto& p : db().getProductosWithStockAtMost(DashboardFigures::kStockAlertLimit))
            expected << p.nombre + QStringLiteral(" ") + QString::number(p.stockLocal);
        held.release();
        QTRY_VERIFY(services.served > 0);
        // Reads each row of the critical-stock model as its display text, a space and its
        // StockRole value, matching the format of expected.
        const auto listed = [page] {
            CriticalStockModel* model = page->stockAlerts()->list()->stockModel();
            QStringList out;
            for (int r = 0; r < model->rowCount(); ++r)
                out << model->index(r).data(Qt::DisplayRole).toString() + QStringLiteral(" ") +
                           QString::number(model->index(r).data(CriticalStockModel::StockRole).toLongLong());
            return out;
        };
        QTRY_COMPARE(listed(), expected);
        delete page;
    }
};

POS_UI_TEST_MAIN(PageReadsTest)
#include "page_reads_test.moc"
