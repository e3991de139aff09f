/*
 * Checks the dashboard home page against a fake service that keeps sales and products in plain
 * vectors and counts every read, save, sync and rate fetch. A Fixture fixes the clock and time
 * zone and fills the store with six sales spread over today, the week, the month and earlier, plus
 * four products. It then builds and shows the page, alone or in a window beside a fixed-width
 * sidebar, and records the navigation callbacks and snack bar texts. Each test changes the store
 * or clicks the page, then compares cards, chart buckets, the payment split, the critical stock
 * list or layout geometry with expected values. The fake's version stamps decide whether a reload
 * reads the store again, and several tests count those reads.
 */
#include "core/clock.h"
#include "core/log.h"
#include "screens/dashboard/critical_stock_list.h"
#include "screens/dashboard/dashboard_chart.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/dashboard/home_screen.h"
#include "screens/dashboard/receipt_dialog.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "theme/app_theme.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <utility>
#include <stdexcept>

using namespace DashboardFigures;

namespace {

// The day every sample timestamp counts back from; Fixture sets the clock to 15:30 on it.
const QDate kToday(2025, 3, 12);

// A local time daysBack days before kToday at h:m:00; Fixture sets the time zone before its first
// call.
Timestamp at(int daysBack, int h, int m) { return Timestamp::fromLocal(kToday.addDays(-daysBack), h, m, 0); }

// Sets only the fields the dashboard figures read: id, time, dollar total, cash dollars, mobile
// bolívares, and the rate used, 40 unless given.
Venta sale(const QString& id, const Timestamp& when, double total, double cash, double mobileBs, double tasa = 40)
{
    Venta v;
    v.id = id;
    v.fechaVenta = when;
    v.totalDolar = total;
    v.pagoEfectivoDolar = cash;
    v.pagoMobileBs = mobileBs;
    v.tasaBcvUsada = tasa;
    return v;
}

// The barcode is "759" followed by the id; only the name and stock matter for the alerts.
Producto producto(const QString& id, const QString& nombre, qint64 stock)
{
    Producto p;
    p.id = id;
    p.nombre = nombre;
    p.codigoBarras = QStringLiteral("759") + id;
    p.stockLocal = stock;
    return p;
}

// The store as a list, the rate and the sync client as notifiers; records the page's calls.
class FakeDashboardServices : public DashboardServices {
public:
    std::vector<Venta> ventas;  // any order
    std::vector<Producto> productos;
    QString failLoad;   // a load throws this
    // When set, saveProducto throws it before recording or storing anything.
    QString failSave;
    // The header shows it as "BCV: 36.50 Bs/$"; tests change it to see the page follow.
    ValueNotifier<double> tasa{36.5};
    ValueNotifier<bool> online{true};
    ValueNotifier<int> pending{0};
    // What refreshTasa returns; its rate is also pushed into tasa, whether the fetch failed or
    // not.
    TasaFetchResult fetch{37.25, true, QString()};
    // Counts every loadCriticalProductos call, failed ones and background reads included, since
    // the count rises before any throw.
    int loads = 0;
    // Counts loadVentasAfter only; loadLatestVentas is not counted.
    int salesReads = 0;
    std::optional<qint64> productosRevision;  // none: a fake without versions, read every time
    std::optional<qint64> ventasRevision;
    int syncs = 0;
    int fetches = 0;
    // The stock of each successful save, in order.
    QList<qint64> saved;

    // Keeps the stored order and every product at or below maxStock, so negative stock is listed
    // too.
    std::vector<Producto> loadCriticalProductos(qint64 maxStock) override
    {
        ++loads;
        if (!failLoad.isEmpty())
            throw std::runtime_error(failLoad.toStdString());
        std::vector<Producto> out;
        for (const Producto& p : productos)
            if (p.stockLocal <= maxStock)
                out.push_back(p);
        return out;
    }
    // Runs once, after a read on a worker and before its rows reach the page: a write meanwhile.
    std::function<void()> whileReading;
    // Reads first, then lets whileReading change the store once; std::exchange empties it, so a
    // second read runs untouched. The rows returned are the ones read before the change.
    QCoro::Task<std::vector<Producto>> loadCriticalProductosInBackground(qint64 maxStock) override
    {
        std::vector<Producto> rows = loadCriticalProductos(maxStock);
        if (const std::function<void()> write = std::exchange(whileReading, nullptr))
            write();
        co_return rows;
    }
    // Newest first; stable_sort keeps the insertion order of sales with equal times.
    std::vector<Venta> sorted() const
    {
        std::vector<Venta> out = ventas;
        std::stable_sort(out.begin(), out.end(), [](const Venta& a, const Venta& b) { return a.fechaVenta > b.fechaVenta; });
        return out;
    }
    // No stamp while productosRevision is unset; otherwise the revision wrapped in a ReadStamp
    // with 1 as its first member.
    std::optional<ReadStamp> productosStamp() override
    {
        return productosRevision ? std::optional<ReadStamp>(ReadStamp{1, *productosRevision}) : std::nullopt;
    }
    // The sales revision as set, none when unset.
    std::optional<qint64> ventasVersion() override { return ventasRevision; }
    // Sales strictly later than after, newest first; each call counts as one sales read.
    std::vector<Venta> loadVentasAfter(const Timestamp& after) override
    {
        ++salesReads;
        std::vector<Venta> out;
        for (const Venta& v : sorted())
            if (v.fechaVenta > after)
                out.push_back(v);
        return out;
    }
    // The newest count sales; a count above the number stored keeps them all.
    std::vector<Venta> loadLatestVentas(int count) override
    {
        std::vector<Venta> out = sorted();
        out.resize(std::min<size_t>(out.size(), size_t(count)));
        return out;
    }
    // Throws before recording when failSave is set; otherwise records the stock and replaces the
    // stored product with the same id, if there is one.
    void saveProducto(Producto& p) override
    {
        if (!failSave.isEmpty())
            throw std::runtime_error(failSave.toStdString());
        saved << p.stockLocal;
        for (Producto& stored : productos)
            if (stored.id == p.id)
                stored = p;
    }
    ValueNotifier<double>& tasaNotifier() override { return tasa; }
    // Sets the notifier before returning, so on a failed fetch the test's result carries the saved
    // rate back.
    QCoro::Task<TasaFetchResult> refreshTasa() override
    {
        ++fetches;
        tasa.setValue(fetch.rate);
        co_return fetch;
    }
    QString rateServiceName() override { return QStringLiteral("DolarApi"); }
    ValueNotifier<bool>& onlineNotifier() override { return online; }
    ValueNotifier<int>& pendingNotifier() override { return pending; }
    // Empties the pending counter, which the chip follows.
    QCoro::Task<void> syncPendingVentas() override
    {
        ++syncs;
        pending.setValue(0);
        co_return;
    }
};

// A shop with sales today, this week and this month, and a few products low on stock.
struct Fixture {
    TestEnv env;
    FakeDashboardServices services;
    // The notifier the page watches; reloadsWhenShown sees a reload only when it goes back to 0.
    ValueNotifier<int> active{0};
    QStringList navigation;
    // Every snack bar message text, collected through the connection made at the end of the
    // constructor.
    QStringList snacks;
    std::unique_ptr<QWidget> window;  // with a sidebar beside the page, when one is asked for
    std::unique_ptr<HomeScreen> page;

    // sidebar >= 0: the page stands in a window `width` wide beside a sidebar that wide.
    explicit Fixture(int width = 1366, int sidebar = -1)
    {
        // A fixed zone and a clock at 15:30 make "today" and the afternoon greeting the same on
        // every machine.
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        Clock::setNowForTest(at(0, 15, 30).micros());
        // Today holds 10 + 20 + 6 = 36 dollars in three sales; the week adds 40 for 76 in four;
        // the month adds 100 for 176 in five; the 999 sale, 40 days back, falls in no period.
        services.ventas = {
            sale("hoy-cash-0001", at(0, 9, 15), 10, 10, 0),
            sale("hoy-mobile-0002", at(0, 14, 5), 20, 0, 800),
            sale("hoy-early-0003", at(0, 7, 59), 6, 6, 0),
            sale("semana-0004", at(3, 11, 0), 40, 40, 0),
            sale("mes-00000005", at(10, 11, 0), 100, 50, 2000),
            sale("viejo-000006", at(40, 11, 0), 999, 999, 0),
        };
        // Three alerts: stock 0 counts as sold out, 4 and -3 as low, and 50 stays off the list,
        // hence "1 agotados / 2 bajos".
        services.productos = {producto("1", "Harina PAN", 0), producto("2", "Arroz Mary", 4), producto("3", "Café", -3),
                              producto("4", "Azúcar", 50)};
        // A blank fixed-width bar on the left; the page goes beside it with stretch 1, so it gets
        // the width left over, as columnsByWindowWidth checks.
        if (sidebar >= 0) {
            window = std::make_unique<QWidget>();
            auto* row = new QHBoxLayout(window.get());
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            auto* bar = new QWidget(window.get());
            bar->setFixedWidth(sidebar);
            row->addWidget(bar);
        }
        // The three callbacks stand in for navigation and each log a name; the page is parented to
        // the window when there is one.
        page = std::make_unique<HomeScreen>([this] { navigation << "ventas"; }, [this] { navigation << "inventario"; },
                                            [this] { navigation << "reportes"; }, &active, services, window.get());
        // The widget sized and shown: the window with a sidebar, otherwise the page itself.
        QWidget* top = window ? window.get() : page.get();
        if (window)
            static_cast<QHBoxLayout*>(window->layout())->addWidget(page.get(), 1);
        // 768 high beside a sidebar, 900 for the page alone.
        top->resize(width, sidebar >= 0 ? 768 : 900);
        top->show();
        // Without an exposed window none of the geometry means anything, so the run stops.
        if (!QTest::qWaitForWindowExposed(top))
            qFatal("page not exposed");
        // Connected after the page is built, so any message shown before this point is not
        // collected.
        QObject::connect(&SnackBar::of(page.get()), &SnackBar::messageShown, page.get(), [this](const QString& t) { snacks << t; });
    }
    ~Fixture()
    {
        // With a sidebar the page is the window's child; deleting it first takes it out of the
        // window, so the window's own teardown does not delete it again.
        page.reset();
        window.reset();
    }
    SnackBar& snack() { return SnackBar::of(page.get()); }
    // A short wait for queued steps, such as a sync followed by a reload.
    void settle() { QTest::qWait(20); }
};

// caption|value|detail, the form the expected card strings use.
QString cardText(HomeScreen& page, int i) { return page.cards()->card(i)->caption() + "|" + page.cards()->card(i)->value() + "|" + page.cards()->card(i)->detail(); }

}  // namespace

class HomeScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Puts the clock back after every test function.
    void cleanup() { Clock::resetForTest(); }
    void periods_data();
    void periods();
    void emptyStore();
    void stockSection();
    void restock_data();
    void restock();
    void syncChip_data();
    void syncChip();
    void quickActions();
    void failedLoad();
    void reloadsWhenShown();
    void rateRefresh_data();
    void rateRefresh();
    void receiptOfCreditSale();
    void latestSales();
    void layoutByWidth_data();
    void layoutByWidth();
    void columnsByWindowWidth_data();
    void columnsByWindowWidth();
    void manyCriticalProducts();
    void reloadReadsOnlyWhatChanged_data();
    void reloadReadsOnlyWhatChanged();
    void criticalReadLandingAfterAWriteIsReadAgain_data();
    void criticalReadLandingAfterAWriteIsReadAgain();
    void cardFlow_data();
    void cardFlow();
    void repaintDoesNotRecompute();
};

void HomeScreenTest::periods_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QList<double>>("bars");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("mobile");
    // Hoy: 36 x 36.5 = 1314.00 Bs, ticket 36 / 3 = 12. The 6-dollar sale at 7:59 counts in the
    // total but in no bar, so the bars sum to 30. Cash 10 + 6 = 16 of 36 is 44%; the 800 Bs are
    // the other 56%.
    QTest::newRow("Hoy") << int(DashboardPeriod::Hoy)
                         << QStringList{"Total Ventas (Hoy)|$36.00|Equiv. a Bs. 1314.00", "Transacciones (Hoy)|3|Operaciones registradas",
                                        "Ticket Promedio|$12.00|Promedio por compra", "Alertas Stock|3|1 agotados / 2 bajos"}
                         << "Rendimiento de Hoy (USD)" << QList<double>{10, 0, 0, 20, 0, 0, 0} << "$16.00 (44%)" << "800.00 Bs (56%)";
    // Week: 76 x 36.5 = 2774.00 Bs, 76 / 4 = 19. Of seven bars, the sale 3 days back is fourth and
    // today's 36 is last; cash 56 of 76 is 74%.
    QTest::newRow("Esta Semana") << int(DashboardPeriod::EstaSemana)
                                 << QStringList{"Total Ventas (Esta Semana)|$76.00|Equiv. a Bs. 2774.00",
                                                "Transacciones (Esta Semana)|4|Operaciones registradas",
                                                "Ticket Promedio|$19.00|Promedio por compra", "Alertas Stock|3|1 agotados / 2 bajos"}
                                 << "Rendimiento Semanal (USD)" << QList<double>{0, 0, 0, 40, 0, 0, 36} << "$56.00 (74%)"
                                 << "800.00 Bs (26%)";
    // Month: 176 x 36.5 = 6424.00, 176 / 5 = 35.20. Of four bars, the sale 10 days back is third
    // and the last holds 36 + 40 = 76; cash 106 of 176 is 60%, mobile 800 + 2000 = 2800 Bs.
    QTest::newRow("Este Mes") << int(DashboardPeriod::EsteMes)
                              << QStringList{"Total Ventas (Este Mes)|$176.00|Equiv. a Bs. 6424.00",
                                             "Transacciones (Este Mes)|5|Operaciones registradas",
                                             "Ticket Promedio|$35.20|Promedio por compra", "Alertas Stock|3|1 agotados / 2 bajos"}
                              << "Rendimiento Mensual (USD)" << QList<double>{0, 0, 100, 76} << "$106.00 (60%)" << "2800.00 Bs (40%)";
}

void HomeScreenTest::periods()
{
    QFETCH(int, period);
    QFETCH(QStringList, cards);
    QFETCH(QString, heading);
    QFETCH(QList<double>, bars);
    QFETCH(QString, cash);
    QFETCH(QString, mobile);
    Fixture f;
    QVERIFY(!f.page->isLoading());
    QCOMPARE(f.page->header()->greetingText(), QStringLiteral("¡Buenas tardes, Administrador!"));
    QCOMPARE(f.page->header()->tasaText(), QStringLiteral("BCV: 36.50 Bs/$"));
    // Clicking a pill selects its period at once, while its fill animates.
    QTest::mouseClick(f.page->pills()->pill(DashboardPeriod(period)), Qt::LeftButton);
    QCOMPARE(int(f.page->period()), period);
    // The chosen pill turns blue and the others white over 200 ms.
    for (DashboardPeriod p : DashboardFigures::periods())
        QCOMPARE(f.page->pills()->pill(p)->isSelected(), int(p) == period);
    for (DashboardPeriod p : DashboardFigures::periods())
        QTRY_COMPARE_WITH_TIMEOUT(f.page->pills()->pill(p)->fill(), int(p) == period ? 1.0 : 0.0, 1000);
    QStringList shown;
    for (int i = 0; i < 4; ++i)
        shown << cardText(*f.page, i);
    QCOMPARE(shown, cards);
    // The stock card warns because there are alerts.
    QVERIFY(f.page->cards()->card(3)->isWarning());
    QCOMPARE(f.page->chart()->heading()->text(), heading);
    QList<double> amounts;
    for (const ChartBucket& b : f.page->chart()->chart()->buckets())
        amounts << b.amount;
    QCOMPARE(amounts, bars);
    QCOMPARE(f.page->split()->heading()->text(), QStringLiteral("Distribución de Pagos (") + periodText(DashboardPeriod(period)) + ")");
    QCOMPARE(f.page->split()->cashLegend(), cash);
    QCOMPARE(f.page->split()->mobileLegend(), mobile);
    // The bars grow to their heights over 500 ms.
    SalesChart* chart = f.page->chart()->chart();
    // Heights are compared only once the growth animation ends, each against barHeight for its
    // amount and the largest bucket.
    QTRY_VERIFY_WITH_TIMEOUT(!chart->isAnimating(), 2000);
    for (size_t i = 0; i < chart->buckets().size(); ++i)
        QCOMPARE(chart->shownHeights()[i], barHeight(chart->buckets()[i].amount, maxAmount(chart->buckets())));
    // A rate change recomputes the bolívares at the current rate.
    f.services.tasa.setValue(40.0);
    QCOMPARE(f.page->header()->tasaText(), QStringLiteral("BCV: 40.00 Bs/$"));
    QVERIFY(f.page->cards()->card(0)->detail().startsWith("Equiv. a Bs. "));
    // The detail is the total at the new rate with two decimals, for example 36 x 40 = 1440.00 on
    // Hoy.
    QCOMPARE(f.page->cards()->card(0)->detail(), QStringLiteral("Equiv. a Bs. ") + QString::number(f.page->shown().figures.total * 40, 'f', 2));
}

void HomeScreenTest::emptyStore()
{
    Fixture f;
    f.services.ventas.clear();
    f.services.productos.clear();
    // Reloads after emptying the store; every figure drops to zero and no card warns.
    f.page->loadDashboardData();
    QStringList shown;
    for (int i = 0; i < 4; ++i)
        shown << cardText(*f.page, i);
    QCOMPARE(shown, (QStringList{"Total Ventas (Hoy)|$0.00|Equiv. a Bs. 0.00", "Transacciones (Hoy)|0|Operaciones registradas",
                                 "Ticket Promedio|$0.00|Promedio por compra", "Alertas Stock|0|0 agotados / 0 bajos"}));
    QVERIFY(!f.page->cards()->card(3)->isWarning());
    SalesChart* chart = f.page->chart()->chart();
    QTRY_VERIFY_WITH_TIMEOUT(!chart->isAnimating(), 2000);
    // Without amounts every bar settles at 5.0.
    for (double h : chart->shownHeights())
        QCOMPARE(h, 5.0);
    // No weight on either side of the split bar and no tooltip on it.
    QCOMPARE(f.page->split()->bar()->cashWeight() + f.page->split()->bar()->mobileWeight(), 0);
    QCOMPARE(f.page->split()->bar()->toolTipAt(QPoint(2, 2)), QString());
    QCOMPARE(f.page->split()->cashLegend(), QStringLiteral("$0.00 (0%)"));
    QCOMPARE(f.page->split()->mobileLegend(), QStringLiteral("0.00 Bs (0%)"));
    QCOMPARE(f.page->recentSales()->emptyText(), QStringLiteral("No hay transacciones registradas todavía."));
    QCOMPARE(f.page->recentSales()->rows().size(), 0);
    QCOMPARE(f.page->stockAlerts()->emptyText(), QStringLiteral("Todo el inventario está óptimo."));
    QCOMPARE(f.page->stockAlerts()->badgeText(), QStringLiteral("0 alertas"));
}

void HomeScreenTest::stockSection()
{
    Fixture f;
    // The badge counts the three alerts; an empty text means the list is shown rather than the
    // empty message.
    CriticalStock* stock = f.page->stockAlerts();
    QCOMPARE(stock->badgeText(), QStringLiteral("3 alertas"));
    QCOMPARE(stock->emptyText(), QString());
    CriticalStockModel* model = stock->list()->stockModel();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex row = model->index(r);
        const QString badge = row.data(CriticalStockModel::BadgeRole).toString();
        // Each row reads as name and badge: AGOTADO at exactly 0 stock in the negative state, "N
        // uds" in the warning state otherwise, even for -3.
        rows << row.data(Qt::DisplayRole).toString() + " " + badge;
        QCOMPARE(StatusBadge::State(row.data(CriticalStockModel::BadgeStateRole).toInt()),
                 badge == "AGOTADO" ? StatusBadge::State::Negative : StatusBadge::State::Warning);
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), QStringLiteral("Surtir +10 uds"));
    }
    // Ascending stock: -3, 0, 4.
    QCOMPARE(rows, (QStringList{"Café -3 uds", "Harina PAN AGOTADO", "Arroz Mary 4 uds"}));
    // Only the row at 0 stock is sold out; the negative one is not.
    QVERIFY(model->index(1).data(CriticalStockModel::AgotadoRole).toBool());
    QVERIFY(!model->index(0).data(CriticalStockModel::AgotadoRole).toBool());
}

void HomeScreenTest::restock_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("failSave");
    QTest::addColumn<QList<qint64>>("saved");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QStringList>("badges");
    // Harina PAN at 0 gains 10 and stays listed, now after Arroz Mary at 4; Arroz Mary gains 10 to
    // 14 and leaves the list; a failed save stores nothing and the list keeps its rows.
    QTest::newRow("sold out to 10, still listed") << "1" << QString() << QList<qint64>{10} << "Stock de \"Harina PAN\" ajustado a 10."
                                                  << QStringList{"-3 uds", "4 uds", "10 uds"};
    QTest::newRow("low to 14, leaves the list") << "2" << QString() << QList<qint64>{14} << "Stock de \"Arroz Mary\" ajustado a 14."
                                                << QStringList{"-3 uds", "AGOTADO"};
    QTest::newRow("a failed save shows the stored stock") << "1" << "disco lleno" << QList<qint64>{}
                                                          << "Error al ajustar stock: disco lleno"
                                                          << QStringList{"-3 uds", "AGOTADO", "4 uds"};
}

void HomeScreenTest::restock()
{
    QFETCH(QString, id);
    QFETCH(QString, failSave);
    QFETCH(QList<qint64>, saved);
    QFETCH(QString, snack);
    QFETCH(QStringList, badges);
    Fixture f;
    f.services.failSave = failSave;
    const int loadsBefore = f.services.loads;
    CriticalStockList* list = f.page->stockAlerts()->list();
    // Finds the row by name, since its place depends on the stock order.
    int plusRow = -1;
    for (int r = 0; r < list->stockModel()->rowCount(); ++r)
        if (list->stockModel()->index(r).data(Qt::DisplayRole).toString() == (id == "1" ? "Harina PAN" : "Arroz Mary"))
            plusRow = r;
    QVERIFY(plusRow >= 0);
    // The restock control is painted in the list's viewport, not a widget, so the click goes to
    // the centre of its rect there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->restockButtonRect(plusRow).center());
    QCOMPARE(f.services.saved, saved);
    // A save that works triggers exactly one reload; a failed one triggers none.
    QCOMPARE(f.services.loads, loadsBefore + (failSave.isEmpty() ? 1 : 0));
    QTRY_VERIFY(f.snacks.contains(snack));
    // Info colour on success, error colour on failure.
    QCOMPARE(f.snack().currentBackground(), QColor(failSave.isEmpty() ? AppTheme::info : AppTheme::error));
    QStringList shown;
    for (int r = 0; r < list->stockModel()->rowCount(); ++r)
        shown << list->stockModel()->index(r).data(CriticalStockModel::BadgeRole).toString();
    QCOMPARE(shown, badges);
}

void HomeScreenTest::syncChip_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("syncs");
    // A tap pushes only when online with something pending; offline the chip shows the count in
    // brackets.
    QTest::newRow("online, nothing pending: tap ignored") << true << 0 << "En Línea" << 0;
    QTest::newRow("online, 3 pending: tap pushes") << true << 3 << "Sincronizar 3 pend." << 1;
    QTest::newRow("offline, 3 pending: tap ignored") << false << 3 << "Offline (3)" << 0;
}

void HomeScreenTest::syncChip()
{
    QFETCH(bool, online);
    QFETCH(int, pending);
    QFETCH(QString, text);
    QFETCH(int, syncs);
    Fixture f;
    f.services.online.setValue(online);
    f.services.pending.setValue(pending);
    QCOMPARE(f.page->header()->syncText(), text);
    const int loadsBefore = f.services.loads;
    // Each push is followed by one reload, so loads rise by the number of pushes.
    QTest::mouseClick(f.page->header()->syncChip(), Qt::LeftButton);
    f.settle();
    QCOMPARE(f.services.syncs, syncs);
    QCOMPARE(f.services.loads, loadsBefore + syncs);
    if (syncs)  // the chip follows the counter after the push
        QCOMPARE(f.page->header()->syncText(), QStringLiteral("En Línea"));
}

void HomeScreenTest::quickActions()
{
    Fixture f;
    // Each of the three quick actions and the verHistorial button calls its callback once; the
    // history button leads to reports, the fourth entry.
    for (const QString& label : {"Nueva Venta", "Ver Inventario", "Ver Reportes"})
        QTest::mouseClick(f.page->quickActions()->action(label), Qt::LeftButton);
    QTest::mouseClick(f.page->recentSales()->findChild<QPushButton*>("verHistorial"), Qt::LeftButton);
    QCOMPARE(f.navigation, (QStringList{"ventas", "inventario", "reportes", "reportes"}));
    const int loadsBefore = f.services.loads;
    // The Sincronizar action pushes even with nothing pending, unlike the chip, and reloads
    // afterwards.
    QTest::mouseClick(f.page->quickActions()->action("Sincronizar"), Qt::LeftButton);
    f.settle();
    QCOMPARE(f.services.syncs, 1);
    QCOMPARE(f.services.loads, loadsBefore + 1);
}

void HomeScreenTest::failedLoad()
{
    Fixture f;
    const QString before = cardText(*f.page, 0);
    // A new 50-dollar sale is stored but the product read throws, so the whole load fails and the
    // sales card keeps its old value.
    f.services.ventas.push_back(sale("nueva-000007", at(0, 15, 0), 50, 50, 0));
    f.services.failLoad = "base de datos bloqueada";
    LogCapture log;
    f.page->loadDashboardData();
    QVERIFY(!f.page->isLoading());
    QCOMPARE(cardText(*f.page, 0), before);  // the previous figures stay
    // The failure is logged and shown in an error-coloured snack bar.
    QVERIFY(log.contains("base de datos bloqueada"));
    QTRY_VERIFY(f.snacks.contains("Error al cargar datos: base de datos bloqueada"));
    QCOMPARE(f.snack().currentBackground(), QColor(AppTheme::error));
    // The next load that works shows the new sale.
    f.services.failLoad.clear();
    f.page->loadDashboardData();
    // 36 + 50 = 86 once loading works again.
    QCOMPARE(f.page->cards()->card(0)->value(), QStringLiteral("$86.00"));
}

void HomeScreenTest::reloadsWhenShown()
{
    Fixture f;
    // The month is chosen first, so the reload below can be seen to keep it.
    f.page->selectPeriod(DashboardPeriod::EsteMes);
    const int loadsBefore = f.services.loads;
    f.active.setValue(1);
    // Setting active to 1 reads nothing.
    QCOMPARE(f.services.loads, loadsBefore);
    f.services.ventas.push_back(sale("nueva-000007", at(0, 15, 0), 50, 50, 0));
    f.active.setValue(0);
    // Going back to 0 reloads once and keeps the month: 5 sales plus the new one make 6.
    QCOMPARE(f.services.loads, loadsBefore + 1);
    QCOMPARE(f.page->period(), DashboardPeriod::EsteMes);
    QCOMPARE(f.page->cards()->card(1)->value(), QStringLiteral("6"));
    // A first load that fails leaves no spinner either.
    FakeDashboardServices broken;
    broken.failLoad = "sin almacén";
    // Built with no callbacks, no active notifier and a store that fails from the first load.
    HomeScreen page({}, {}, {}, nullptr, broken);
    QVERIFY(!page.isLoading());
}

void HomeScreenTest::rateRefresh_data()
{
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QRgb>("colour");
    // On failure the fetch returns the saved 36.5, so the header keeps the old rate and the snack
    // uses the error accent.
    QTest::newRow("fresh rate") << true << QString() << "Tasa BCV actualizada desde DolarApi." << AppTheme::info;
    QTest::newRow("fetch failed, saved rate back") << false << "HTTP 503" << "Error al actualizar tasa: HTTP 503" << AppTheme::errorAccent;
}

void HomeScreenTest::rateRefresh()
{
    QFETCH(bool, fetched);
    QFETCH(QString, error);
    QFETCH(QString, snack);
    QFETCH(QRgb, colour);
    Fixture f;
    f.services.fetch = TasaFetchResult{fetched ? 37.25 : 36.5, fetched, error};
    QCOMPARE(f.page->header()->refreshButton()->toolTip(), QStringLiteral("Actualizar tasa"));
    QTest::mouseClick(f.page->header()->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY(f.snacks.contains(snack));
    QCOMPARE(f.snack().currentBackground(), QColor(colour));
    QCOMPARE(f.services.fetches, 1);
    // The refresh indicator is off again after either outcome.
    QVERIFY(!f.page->header()->isRefreshingTasa());
    QCOMPARE(f.page->header()->tasaText(), fetched ? QStringLiteral("BCV: 37.25 Bs/$") : QStringLiteral("BCV: 36.50 Bs/$"));
}

void HomeScreenTest::receiptOfCreditSale()
{
    Fixture f;
    // A credit sale with no cash and no mobile payment, at a rate with three decimals; it is the
    // newest sale.
    Venta fiado = sale("fiado-123456789", at(0, 15, 10), 25, 0, 0, 36.125);
    fiado.esFiado = true;
    f.services.ventas.push_back(fiado);
    f.page->loadDashboardData();
    const QList<QPushButton*> rows = f.page->recentSales()->rows();
    // Still five rows: the new sale pushes the oldest listed one out.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0]->findChild<QLabel*>("paymentIcon")->property("glyph").toUInt(), uint(Icons::payments));
    QTest::mouseClick(rows[0], Qt::LeftButton);
    ReceiptDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.page->findChild<ReceiptDialog*>()) && dialog->isVisible());
    // The id is cut to its first 12 characters plus "..."; the rate shows as 36.13, and 25 x
    // 36.125 = 903.125 shows as 903.13 Bs.
    const QList<QPair<QString, QString>> expected{
        {"ID Transacción:", "fiado-123456..."},    {"Fecha y Hora:", "12/3/2025 a las 15:10"},
        {"Tasa Usada:", "36.13 Bs/$"},             {"Estado Nube:", "Pendiente local"},
        {"Pago Efectivo ($):", "$0.00"},           {"Pago Pago Móvil (Bs):", "0.00 Bs"},
        {"Vuelto (Bs):", "0.00 Bs"},               {"TOTAL USD:", "$25.00"},
        {"TOTAL BS (Ref):", "903.13 Bs"},
    };
    QCOMPARE(dialog->rowTexts(), expected);
    // Closing deletes the dialog, which the guard detects.
    QPointer<ReceiptDialog> guard(dialog);
    QTest::mouseClick(dialog->findChild<QToolButton*>("receiptClose"), Qt::LeftButton);
    QTRY_VERIFY(!guard);
}

void HomeScreenTest::latestSales()
{
    Fixture f;
    // The five newest whatever the period, each with its icon and cloud mark.
    const QList<QPushButton*> rows = f.page->recentSales()->rows();
    QCOMPARE(rows.size(), 5);
    QStringList titles;
    for (QPushButton* row : rows) {
        QStringList texts;
        // Labels without an object name carry the texts; the first is the title, "Venta #" and the
        // first eight characters of the id.
        for (QLabel* l : row->findChildren<QLabel*>())
            if (l->objectName().isEmpty())
                texts << l->text();
        titles << texts.first();
    }
    // Newest first; the sale 40 days back would be sixth and is not shown.
    QCOMPARE(titles, (QStringList{"Venta #hoy-mobi", "Venta #hoy-cash", "Venta #hoy-earl", "Venta #semana-0", "Venta #mes-0000"}));
    // The mobile-only sale shows the phone icon, the mixed cash and mobile sale the wallet.
    QCOMPARE(rows[0]->findChild<QLabel*>("paymentIcon")->property("glyph").toUInt(), uint(Icons::phoneIphone));
    QCOMPARE(rows[4]->findChild<QLabel*>("paymentIcon")->property("glyph").toUInt(), uint(Icons::wallet));
    QCOMPARE(rows[0]->findChild<QLabel*>("cloudMark")->text(), AppTheme::icon(Icons::cloudOff));
}

void HomeScreenTest::layoutByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("twoColumn");
    QTest::addColumn<int>("cardColumns");
    // Without a sidebar the page is the window: two columns from 1126 wide up, one at 1100; the
    // cards drop to two columns at 800.
    QTest::newRow("1920") << 1920 << true << 4;
    QTest::newRow("1366 minus the sidebar") << 1126 << true << 4;
    QTest::newRow("1100") << 1100 << false << 4;
    QTest::newRow("800") << 800 << false << 2;
}

void HomeScreenTest::layoutByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, twoColumn);
    QFETCH(int, cardColumns);
    Fixture f(width);
    QCOMPARE(f.page->isTwoColumn(), twoColumn);
    // The card count follows columnsFor at the cards' actual width.
    QCOMPARE(KeyFigureCards::columnsFor(f.page->cards()->width()), f.page->cards()->columns());
    QCOMPARE(f.page->cards()->columns(), cardColumns);
    // Two columns put the quick actions right of the chart; one column puts them below it.
    if (twoColumn)
        QVERIFY(f.page->quickActions()->x() > f.page->chart()->x());
    else
        QVERIFY(f.page->quickActions()->y() > f.page->chart()->y());
}

void HomeScreenTest::columnsByWindowWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("sidebar");
    QTest::addColumn<bool>("twoColumn");
    // The split follows the window width, not the page's: 1101 less a 250 sidebar leaves an 851
    // page and stays two-column, and 1280 less 250 leaves 1030 and does too, while 1100 less 70
    // also leaves 1030 yet goes to one column.
    QTest::newRow("1280, sidebar open") << 1280 << 250 << true;
    QTest::newRow("1366, sidebar open") << 1366 << 250 << true;
    QTest::newRow("1366, sidebar collapsed") << 1366 << 70 << true;
    QTest::newRow("1101, sidebar open") << 1101 << 250 << true;
    QTest::newRow("1100, sidebar collapsed") << 1100 << 70 << false;
}

void HomeScreenTest::columnsByWindowWidth()
{
    QFETCH(int, width);
    QFETCH(int, sidebar);
    QFETCH(bool, twoColumn);
    Fixture f(width, sidebar);
    QCOMPARE(f.window->width(), width);
    QCOMPARE(f.page->width(), width - sidebar);
    QCOMPARE(f.page->isTwoColumn(), twoColumn);
    // The chart's parent, the area the actions must stay inside.
    QWidget* content = f.page->chart()->parentWidget();
    const QRect chart = f.page->chart()->geometry();
    const QRect actions = f.page->quickActions()->geometry();
    const QRect stock = f.page->stockAlerts()->geometry();
    if (twoColumn) {
        // Chart and latest sales on the left, three fifths; actions, split and stock on the right.
        QVERIFY(actions.left() > chart.right());
        QCOMPARE(actions.top(), chart.top());
        QVERIFY(stock.left() > chart.right());
        // Chart and actions share the width three to two: twice the chart minus three times the
        // actions must be within 3 x 16 px.
        QVERIFY(qAbs(chart.width() * 2 - actions.width() * 3) <= 3 * 16);
        QVERIFY(actions.right() <= content->width());
    } else {
        QVERIFY(actions.top() > chart.bottom());
        QCOMPARE(actions.left(), chart.left());
    }
    // The badge keeps the size of its text, beside the heading.
    StatusBadge* badge = f.page->stockAlerts()->badge();
    const QLabel* heading = f.page->stockAlerts()->heading();
    QCOMPARE(badge->text(), QStringLiteral("3 alertas"));
    // The badge keeps its size hint, at least as wide as its text and under two lines high,
    // centred on the heading within 2 px.
    QCOMPARE(badge->size(), badge->sizeHint());
    QVERIFY(badge->width() >= badge->fontMetrics().horizontalAdvance(badge->text()));
    QVERIFY(badge->height() < 2 * badge->fontMetrics().height());
    QVERIFY(qAbs(badge->geometry().center().y() - heading->geometry().center().y()) <= 2);
    // The list stands whole inside its card, at most 220 px high.
    const QWidget* list = f.page->stockAlerts()->list();
    QVERIFY(list->height() > 0 && list->height() <= CriticalStock::kMaxListHeight);
    QVERIFY(f.page->stockAlerts()->rect().contains(list->geometry()));
}

void HomeScreenTest::manyCriticalProducts()
{
    Fixture f;
    const int widgetsBefore = int(f.page->findChildren<QWidget*>().size());
    // Stock 5 to 10 puts all 1000 on the list beside the three originals: 1003 alerts.
    for (int i = 0; i < 1000; ++i)
        f.services.productos.push_back(producto(QString::number(100 + i), QStringLiteral("Bajo %1").arg(i), 5 + i % 6));
    f.page->loadDashboardData();
    CriticalStockList* list = f.page->stockAlerts()->list();
    QCOMPARE(f.page->stockAlerts()->badgeText(), QStringLiteral("1003 alertas"));
    QCOMPARE(list->stockModel()->rowCount(), 1003);
    // The list stops at its maximum height and scrolls the rest.
    QCOMPARE(list->height(), CriticalStock::kMaxListHeight);
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    // No widget per product.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(int(f.page->findChildren<QWidget*>().size()), widgetsBefore);
    // A reload after a restock takes one row out and puts it in its new place; nothing else moves.
    QSignalSpy reset(list->stockModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(list->stockModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(list->stockModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(list->stockModel(), &QAbstractItemModel::dataChanged);
    // A reload with nothing changed sends no model signal at all.
    f.page->loadDashboardData();
    QCOMPARE(removed.count() + inserted.count() + changed.count() + reset.count(), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->restockButtonRect(1).center());  // Harina PAN, 0 -> 10
    QTRY_VERIFY(f.snacks.contains("Stock de \"Harina PAN\" ajustado a 10."));
    QCOMPARE(reset.count(), 0);
    // The move is one removal and one insertion, with no reset and no data change, and the row
    // count stays the same.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(list->stockModel()->rowCount(), 1003);
}

void HomeScreenTest::reloadReadsOnlyWhatChanged_data()
{
    QTest::addColumn<bool>("productosWritten");
    QTest::addColumn<bool>("ventasWritten");
    QTest::addColumn<bool>("otherPeriod");
    QTest::addColumn<int>("productReads");
    QTest::addColumn<int>("salesReads");
    QTest::addColumn<QString>("stockBadge");
    QTest::addColumn<QString>("count");
    // With versions known, a reload reads only what changed: a new products version rereads
    // products, a new sales version rereads sales, and another period rereads sales alone. Changes
    // not reread stay unseen, so the badge stays at 3 unless products are read.
    QTest::newRow("nothing written") << false << false << false << 0 << 0 << "3 alertas" << "3";
    QTest::newRow("a product written") << true << false << false << 1 << 0 << "4 alertas" << "3";
    // Today's count goes from 3 to 4 with the new sale; the week's four sales plus it make 5.
    QTest::newRow("a sale written") << false << true << false << 0 << 1 << "3 alertas" << "4";
    QTest::newRow("another period") << false << false << true << 0 << 1 << "3 alertas" << "5";
}

void HomeScreenTest::reloadReadsOnlyWhatChanged()
{
    QFETCH(bool, productosWritten);
    QFETCH(bool, ventasWritten);
    QFETCH(bool, otherPeriod);
    QFETCH(int, productReads);
    QFETCH(int, salesReads);
    QFETCH(QString, stockBadge);
    QFETCH(QString, count);
    Fixture f;
    // Versions are set before this reload, which records them as read.
    f.services.productosRevision = 1;
    f.services.ventasRevision = 1;
    f.page->loadDashboardData();  // reads once with the versions known
    const int productsBefore = f.services.loads;
    const int salesBefore = f.services.salesReads;
    // The store changes behind the page; only a new version says so.
    f.services.productos.push_back(producto("9", "Sal", 2));
    f.services.ventas.push_back(sale("nueva-000007", at(0, 15, 0), 50, 50, 0));
    if (productosWritten)
        f.services.productosRevision = 2;
    if (ventasWritten)
        f.services.ventasRevision = 2;
    if (otherPeriod)
        f.page->selectPeriod(DashboardPeriod::EstaSemana);
    else
        f.page->loadDashboardData();
    QCOMPARE(f.services.loads - productsBefore, productReads);
    QCOMPARE(f.services.salesReads - salesBefore, salesReads);
    QCOMPARE(f.page->stockAlerts()->badgeText(), stockBadge);
    QCOMPARE(f.page->cards()->card(1)->value(), count);
}

// A critical list read on a worker whose rows land after a write to the products is read again:
// the list shows the products as they are, not as they were read.
void HomeScreenTest::criticalReadLandingAfterAWriteIsReadAgain_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QStringList>("listed");
    // Restock lifts Harina PAN to 20, off the list; the sale sets Azúcar to 0, onto it after
    // Harina PAN; delete removes Arroz Mary.
    QTest::newRow("restocked") << "restock" << QStringList{"Café", "Arroz Mary"};
    QTest::newRow("sold out") << "sale" << QStringList{"Café", "Harina PAN", "Azúcar", "Arroz Mary"};
    QTest::newRow("deleted") << "delete" << QStringList{"Café", "Harina PAN"};
}

void HomeScreenTest::criticalReadLandingAfterAWriteIsReadAgain()
{
    QFETCH(QString, write);
    QFETCH(QStringList, listed);
    Fixture f;
    f.services.productosRevision = 1;
    // The write happens once, during the first worker read, and bumps the products revision, so
    // the rows from that read are stale.
    f.services.whileReading = [&services = f.services, write] {
        if (write == QLatin1String("restock"))
            services.productos[0].stockLocal = 20;
        else if (write == QLatin1String("sale"))
            services.productos[3].stockLocal = 0;
        else
            services.productos.erase(services.productos.begin() + 1);
        services.productosRevision = 2;
    };
    const int loads = f.services.loads;
    awaitTask(f.page->loadDashboardDataInBackground());
    // Two reads: the first, whose rows land after the write, and one more once the page sees the
    // new revision.
    QCOMPARE(f.services.loads - loads, 2);
    CriticalStockModel* model = f.page->stockAlerts()->list()->stockModel();
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r)
        shown << model->index(r).data(Qt::DisplayRole).toString();
    QCOMPARE(shown, listed);
}

void HomeScreenTest::cardFlow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // Four columns above 900 wide, two from 501 to 900, one at 500 and below.
    QTest::newRow("901") << 901 << 4;
    QTest::newRow("900") << 900 << 2;
    QTest::newRow("501") << 501 << 2;
    QTest::newRow("500") << 500 << 1;
    QTest::newRow("320") << 320 << 1;
}

void HomeScreenTest::cardFlow()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    // The cards widget alone, as its own window, so its width is exactly the one set.
    KeyFigureCards cards;
    cards.resize(width, 300);
    cards.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cards));
    QCOMPARE(cards.width(), width);
    QCOMPARE(cards.columns(), columns);
    // Each card (width - (n - 1) * 16) / n wide, 16 px apart.
    const int expected = (width - (columns - 1) * 16) / columns;
    QVERIFY(qAbs(cards.card(0)->width() - expected) <= 1);
    // With one column the second card sits below the first, at the same x.
    if (columns > 1)
        QCOMPARE(cards.card(1)->x() - cards.card(0)->geometry().right() - 1, 16);
    else
        QCOMPARE(cards.card(1)->x(), cards.card(0)->x());
}

void HomeScreenTest::repaintDoesNotRecompute()
{
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(!f.page->chart()->chart()->isAnimating(), 2000);
    // A counter of figure computations; three grabs repaint the page without raising it, while a
    // period change must raise it.
    const qint64 before = salesPasses();
    for (int i = 0; i < 3; ++i)
        f.page->grab();
    QCOMPARE(salesPasses(), before);
    f.page->selectPeriod(DashboardPeriod::EstaSemana);
    QVERIFY(salesPasses() > before);
}

QTEST_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
