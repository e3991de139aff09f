// What the cashier feels on a big shop (50,000 products, a fifth of them low on stock, 200,000
// sales over two years): the whole window, and for each action the time on the UI thread from
// the key or click to the next frame painted with its outcome. Each round opens a fresh window
// (so that every page has a first visit), waits a moment as a person would after the window
// shows, then runs every action once; the target is each action's median over the rounds, with
// the slowest round beside it. CPU time of the UI thread is printed as well.
#include "bench_fixture.h"
#include "bench_pages.h"
#include "bench_report.h"
#include "bench_shop.h"
#include "core/app_paths.h"
#include "core/money.h"
#include "core/install_settings.h"
#include "core/preferences.h"
#include "screens/admin/admin_services.h"
#include "screens/clients/clients_services.h"
#include "screens/dashboard/critical_stock_list.h"
#include "screens/dashboard/dashboard_chart.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/dashboard/home_screen.h"
#include "screens/fiados/fiados_services.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/inventory_services.h"
#include "screens/inventory/inventory_table.h"
#include "screens/reports/reports_services.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/settings/settings_services.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/shell/rididivera_dod.h"
#include "screens/shell/shell_dialogs.h"
#include "screens/shell/shell_services.h"
#include "screens/shell/update_checker.h"
#include "screens/suppliers/suppliers_services.h"
#include "services/database_service.h"
#include "services/tasa_service.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What QTest::keyClick(QWindow*, ...) calls: the key goes through the window system interface to
// the window, as a real key press does.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text = QString(),
                                    bool autorep = false, ushort count = 1);

namespace {

constexpr double kLimitMs = 100;
constexpr int kSettleMs = 1500;     // after the window shows, before the first key
constexpr int kBetweenMs = 250;     // between two actions: animations end, snacks come and go
constexpr int kNoFrameMs = 5000;    // an action that paints nothing by then has failed

// The real services without the fixed pauses, the periodic rate check or the cloud.
class BenchServices : public RealShellServices {
public:
    QCoro::Task<void> delay(int) override { co_return; }
    void startPeriodicTasaCheck() override {}
    void stopPeriodicTasaCheck() override {}
    QCoro::Task<void> initSync() override { co_return; }
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Counts the paints of every widget of the window and of its dialogs.
class PaintCounter : public QObject {
public:
    int paints = 0;
    QWidget* window = nullptr;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && watched->isWidgetType() && window) {
            for (QWidget* w = static_cast<QWidget*>(watched)->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
                if (w == window) {
                    ++paints;
                    break;
                }
        }
        return false;
    }
};

PaintCounter* gPaints = nullptr;
std::string gFixtureFault;  // what the pages held when a round could not start

void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Sample {
    double wall = 0;
    double cpu = 0;
    bool ok = true;
};

// From the action to the first frame painted once done() holds.
Sample measure(const std::function<void()>& action, const std::function<bool()>& done)
{
    QTimer guard;  // wakes the wait when nothing else comes
    guard.start(5);
    Sample s;
    QElapsedTimer t;
    const double cpu0 = threadCpuMs();
    t.start();
    action();
    int paintsWhenDone = -1;
    for (;;) {
        if (paintsWhenDone < 0 && done())
            paintsWhenDone = gPaints->paints;
        if (paintsWhenDone >= 0 && gPaints->paints > paintsWhenDone)
            break;
        if (t.elapsed() > kNoFrameMs) {
            s.ok = false;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    s.wall = double(t.nsecsElapsed()) / 1e6;
    s.cpu = threadCpuMs() - cpu0;
    return s;
}

Sample plus(Sample a, const Sample& b)
{
    a.wall += b.wall;
    a.cpu += b.cpu;
    a.ok = a.ok && b.ok;
    return a;
}

std::vector<std::string> gOrder;
std::map<std::string, std::vector<Sample>> gSamples;

void record(const std::string& name, const Sample& s)
{
    if (!gSamples.count(name))
        gOrder.push_back(name);
    gSamples[name].push_back(s);
    if (!s.ok)
        std::printf("  %s: no frame with the outcome within %d ms\n", name.c_str(), kNoFrameMs);
}

void key(QWindow* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    qt_handleKeyEvent(w, QEvent::KeyPress, k, mods, text);
    qt_handleKeyEvent(w, QEvent::KeyRelease, k, mods, text);
}

template <typename T>
T* findVisible(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        for (T* c : w->findChildren<T*>(name))
            if (c->isVisible())
                return c;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<T*>(w); c && c->objectName() == name && c->isVisible())
            return c;
    return nullptr;
}

const char* const kPageNames[] = {"dashboard", "sales", "inventory", "clients", "reports", "settings", "admin", "suppliers", "credit"};

// One round: a fresh window and every action once.
void round(int r)
{
    BenchServices services;
    NoUpdateChecker noUpdates;
    RididiveraDod root(PageServices{services, noUpdates, SalesScreenServices::real(), DashboardServices::real(), FiadosServices::real(),
                                    ClientsServices::real(), SuppliersServices::real(), ReportsServices::real(), SettingsServices::real(),
                                    AdminServices::real(), InventoryServices::real()});
    gPaints->window = &root;
    root.show();
    while (!root.mainLayout())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // What the pages made and read after the first frame hold up at most: the longest turn of
    // the event loop while the window settles (a key pressed then waits that long), until the
    // pages' reads on workers have landed too.
    Sample stall;
    QElapsedTimer settle;
    settle.start();
    const auto pagesShort = [&root] {
        return pagesShortOf(*root.mainLayout(), size_t(BenchShop::kProducts), size_t(BenchShop::kProducts / 5));
    };
    bool ready = false;
    while (settle.elapsed() < kSettleMs || (!(ready = pagesShort().empty()) && settle.elapsed() < kFixtureWaitMs)) {
        QElapsedTimer turn;
        turn.start();
        const double cpu0 = threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        stall.wall = std::max(stall.wall, double(turn.nsecsElapsed()) / 1e6);
        stall.cpu = std::max(stall.cpu, threadCpuMs() - cpu0);
        QThread::usleep(500);
    }
    if (!ready && !pagesShort().empty()) {
        gFixtureFault = pagesShort();
        gPaints->window = nullptr;
        return;
    }
    record("longest event-loop turn after start", stall);
    MainLayoutScreen& layout = *root.mainLayout();
    QWindow* w = root.windowHandle();
    root.activateWindow();

    const auto switchTo = [&](int page) {
        const Qt::Key digit = Qt::Key(Qt::Key_1 + page);
        return measure([&] { key(w, page == 0 ? Qt::Key_F1 : digit, page == 0 ? Qt::NoModifier : Qt::ControlModifier); },
                       [&] { return layout.currentIndex() == page; });
    };
    // Every page but the dashboard (shown at start) for the first time, then every one again.
    for (int page = 1; page < MainLayoutScreen::kPageCount; ++page) {
        record(std::string("first visit ") + kPageNames[page], switchTo(page));
        runFor(kBetweenMs);
    }
    for (int page = 0; page < MainLayoutScreen::kPageCount; ++page) {
        record(std::string("return ") + kPageNames[page], switchTo(page));
        runFor(kBetweenMs);
    }

    // On the sales page with two lines in the cart.
    switchTo(1);
    runFor(kBetweenMs);
    auto* sales = static_cast<SalesScreen*>(layout.page(1));
    SalesModel& model = sales->model();
    model.addProductoToCart(BenchShop::producto(101 + r));
    model.addProductoToCart(BenchShop::producto(202 + r));
    runFor(kBetweenMs);

    // A search keystroke in the sales page's field.
    QLineEdit* search = sales->findChild<QLineEdit*>(QStringLiteral("leftSearch"));
    search->setFocus();
    runFor(kBetweenMs);
    // The key to its echo painted, then the debounced search to its results painted (the
    // debounce's wait is idle time, not the UI thread's).
    const QString before = model.searchText();
    Sample keystroke = measure([&] { key(w, Qt::Key_4, Qt::NoModifier, QStringLiteral("4")); },
                               [&] { return search->text() != before; });
    keystroke = plus(keystroke, measure([&] { model.runPendingSearch(); }, [&] { return !model.isSearchPending(); }));
    record("search keystroke", keystroke);
    runFor(kBetweenMs);
    key(w, Qt::Key_Backspace);
    runFor(kBetweenMs);
    layout.setFocus();
    runFor(kBetweenMs);

    // The rate from the service (its periodic check publishes this way), mid-sale.
    ValueNotifier<double>& tasa = TasaService::tasaNotifier();
    const double serviceRate = 40.0 + r * 0.25;
    record("rate from the service", measure([&] { tasa.setValue(serviceRate); },
                                            [&] { return layout.tasaChipText().contains(formatMoney(serviceRate)); }));
    runFor(kBetweenMs);

    // The rate by hand: "Guardar" in the manual dialog.
    layout.showManualTasaDialog();
    runFor(kBetweenMs);
    auto* manual = findVisible<ManualTasaDialog>(QString());
    if (!manual)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = top->findChild<ManualTasaDialog*>(); d && d->isVisible())
                manual = d;
    const double handRate = 45.5 + r * 0.25;
    if (manual) {
        manual->field()->setText(formatMoney(handRate));
        QPointer<ManualTasaDialog> open(manual);
        record("rate by hand", measure([&] { manual->saveButton()->click(); },
                                       [&] { return (!open || !open->isVisible()) && layout.tasaChipText().contains(formatMoney(handRate)); }));
    } else {
        std::printf("  the manual rate dialog did not open\n");
    }
    runFor(kBetweenMs);

    // A checkout from F12 to the reset cart: F12 to the question painted, "Confirmar" to the
    // result painted, Enter to the empty cart painted (the person's reading time left out).
    model.setEfectivoText(QStringLiteral("500"));
    sales->setFocus();
    runFor(kBetweenMs);
    const Sample question = measure([&] { key(w, Qt::Key_F12); }, [&] { return findVisible<QPushButton>(QStringLiteral("confirmYes")) != nullptr; });
    Sample result;
    result.ok = false;
    if (QPushButton* yes = findVisible<QPushButton>(QStringLiteral("confirmYes")))
        result = measure([&] { yes->click(); }, [&] { return findVisible<QPushButton>(QStringLiteral("ventaNueva")) != nullptr; });
    Sample reset;
    reset.ok = false;
    if (QPushButton* nueva = findVisible<QPushButton>(QStringLiteral("ventaNueva")))
        reset = measure([&] { nueva->click(); }, [&] { return !findVisible<QPushButton>(QStringLiteral("ventaNueva")) && model.cart().empty(); });
    record("checkout F12 to the reset cart", plus(plus(question, result), reset));
    record("checkout: F12 to the question", question);
    record("checkout: confirmed to the result", result);
    record("checkout: the result closed to the empty cart", reset);
    runFor(kBetweenMs);

    // F1 right after the sale.
    record("F1 after a sale", switchTo(0));
    runFor(kBetweenMs);

    // "+" on the dashboard's first critical product.
    auto* home = static_cast<HomeScreen*>(layout.page(0));
    CriticalStockList* list = home->stockAlerts()->list();
    const int loads = home->loads();
    record("restock on the dashboard", measure(
                                           [&] {
                                               const QRect button = list->restockButtonRect(0);
                                               QMouseEvent press(QEvent::MouseButtonPress, QPointF(button.center()), list->viewport()->mapToGlobal(QPointF(button.center())),
                                                                 Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                                               QMouseEvent release(QEvent::MouseButtonRelease, QPointF(button.center()),
                                                                   list->viewport()->mapToGlobal(QPointF(button.center())), Qt::LeftButton,
                                                                   Qt::NoButton, Qt::NoModifier);
                                               QCoreApplication::sendEvent(list->viewport(), &press);
                                               QCoreApplication::sendEvent(list->viewport(), &release);
                                           },
                                           [&] { return home->loads() > loads; }));
    runFor(kBetweenMs);

    // The period pills.
    for (DashboardPeriod period : {DashboardPeriod::EstaSemana, DashboardPeriod::EsteMes, DashboardPeriod::Hoy}) {
        record("pill " + DashboardFigures::periodText(period).toStdString(),
               measure([&] { home->pills()->pill(period)->click(); }, [&] { return home->period() == period; }));
        runFor(kBetweenMs);
    }

    // The cash closing from the reports page.
    switchTo(4);
    runFor(kBetweenMs);
    if (QPushButton* cierre = layout.page(4)->findChild<QPushButton*>(QStringLiteral("cierreCajaButton"))) {
        record("open the cash closing", measure([&] { cierre->click(); }, [&] { return findVisible<QDialog>(QStringLiteral("cierreCajaDialog")) != nullptr; }));
        runFor(kBetweenMs);
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QDialog* d : top->findChildren<QDialog*>())
                if (d->isVisible())
                    d->reject();
        runFor(kBetweenMs);
    }

    // The next page of the inventory.
    switchTo(2);
    runFor(kBetweenMs);
    if (Pager* pager = layout.page(2)->findChild<Pager*>()) {
        auto* inventory = static_cast<InventoryScreen*>(layout.page(2));
        const int pageBefore = inventory->currentPage();
        record("inventory next page", measure([&] { pager->nextButton()->click(); }, [&] { return inventory->currentPage() != pageBefore; }));
        runFor(kBetweenMs);
    }
    gPaints->window = nullptr;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    // Nothing leaves this machine: the rate service and the cloud point at a closed local port.
    InstallSettings settings = InstallSettings::compiledIn();
    settings.rateServiceBaseUrl = QStringLiteral("http://127.0.0.1:9");
    settings.workerBaseUrl = QStringLiteral("http://127.0.0.1:9");
    InstallSettings::setForTest(settings);
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    Preferences::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("bench"));
    Preferences::instance().setBool(QStringLiteral("admin_panel_enabled"), true);
    std::printf("populating %d products (%d low on stock) and %d sales...\n", BenchShop::kProducts, BenchShop::kProducts / 5,
                BenchShop::kSales);
    std::fflush(stdout);
    BenchShop::populate(QStringLiteral("bench"));
    AppTheme::apply(app);

    PaintCounter paints;
    gPaints = &paints;
    app.installEventFilter(&paints);
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        round(r);
        DatabaseService::resetForTest();
        if (!gFixtureFault.empty()) {
            std::vector<std::string> names = gOrder;
            if (names.empty())
                names.push_back("longest event-loop turn after start");
            return refuseTargets(names, "round " + std::to_string(r + 1) + ": " + gFixtureFault);
        }
        std::printf("round %d done in %.1f s\n", r + 1, t.elapsed() / 1000.0);
        std::fflush(stdout);
    }

    bool ok = true;
    for (const std::string& name : gOrder) {
        std::vector<double> wall;
        std::vector<double> cpu;
        bool framed = true;
        for (const Sample& s : gSamples[name]) {
            wall.push_back(s.wall);
            cpu.push_back(s.cpu);
            framed = framed && s.ok;
        }
        const Spread w = spreadOf(wall);
        const Spread c = spreadOf(cpu);
        char detail[160];
        std::snprintf(detail, sizeof detail, "slowest round %.1f ms; UI-thread cpu median %.1f ms, slowest %.1f ms%s", w.high, c.median,
                      c.high, framed ? "" : "; a round painted no outcome");
        ok &= reportTarget(name, w, kLimitMs, " ms", framed && w.count == kRounds && w.median <= kLimitMs, detail);
    }
    return ok ? 0 : 1;
}
