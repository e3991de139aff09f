// The keyboard-wedge listener's cost on every key (10,000 key presses typed into a field of a
// shown window, with and without the listener on its page), and a scan's latency on the sales
// page with 50,000 products: from the Enter that ends a 13-digit burst to the cart list holding
// the new line and repainted.
#include "bench_fixture.h"
#include "bench_report.h"
#include "core/app_paths.h"
#include "core/preferences.h"
#include "screens/sales/sales_cart_list.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/key_router.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What QTest::keyClick(QWindow*, ...) calls: the key goes through the window system interface to
// the window, as a real key press does. Declared here so the benchmark needs no test library.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text = QString(),
                                    bool autorep = false, ushort count = 1);

namespace {

constexpr int kKeys = 10000;
constexpr int kProducts = 50000;
constexpr int kScansPerRound = 40;
constexpr double kLimitRatio = 1.10;
constexpr double kLimitMs = 16;

void press(QWindow* window, int key, const QString& text)
{
    qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::NoModifier, text);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

void pressChar(QWindow* window, char c)
{
    const int key = c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0') : Qt::Key_Space;
    press(window, key, QString(QLatin1Char(c)));
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ---- the listener's cost on every key ----

// A window with a page holding a field, a page key bound through the router (as every page has,
// so both sides route each key), and, on one side, the listener the sales page installs.
struct TypingWindow {
    QWidget window;
    QWidget* page = nullptr;
    QLineEdit* field = nullptr;
    int codes = 0;

    explicit TypingWindow(bool withListener)
    {
        auto* root = new QVBoxLayout(&window);
        page = new QWidget(&window);
        auto* col = new QVBoxLayout(page);
        field = new QLineEdit(page);
        col->addWidget(field);
        root->addWidget(page);
        KeyRouter::bind(page, QKeyCombination(Qt::Key_F9), [] {});
        if (withListener)
            new BarcodeScannerListener(page, [this](const QString&) { ++codes; }, [] { return true; });
        window.resize(800, 200);
        window.show();
        window.activateWindow();
        field->setFocus();
        settle();
    }
};

std::unique_ptr<TypingWindow> gWith;
std::unique_ptr<TypingWindow> gWithout;

// Words of letters and digits with spaces between, as a person or a scanner would type them;
// the field is emptied every 100 keys so its length stays that of a real field.
void typeKeys(benchmark::State& state, TypingWindow& w)
{
    static const char kText[] = "harina pan 7591001 arroz mary 42 malta polar ";
    QWindow* handle = w.window.windowHandle();
    for (auto _ : state) {
        for (int i = 0; i < kKeys; ++i) {
            pressChar(handle, kText[size_t(i) % (sizeof kText - 1)]);
            if (i % 100 == 99)
                w.field->clear();
        }
        // The idle timer and whatever the keys posted run inside the measured time.
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// ---- a scan's latency ----

class ScanBenchServices : public SalesScreenServices {
public:
    std::vector<Producto> products;
    QHash<QString, size_t> byCode;
    ValueNotifier<double> tasa{40.0};

    std::vector<Producto> loadProductos() override { return products; }
    std::vector<Cliente> loadClientes() override { return {}; }
    std::optional<Producto> productoByCodigoBarras(const QString& codigo) override
    {
        const auto it = byCode.constFind(codigo);
        if (it == byCode.constEnd())
            return std::nullopt;
        return products[*it];
    }
    ValueNotifier<double>& tasaNotifier() override { return tasa; }
    void requestTasa() override {}
    ValueNotifier<bool>* onlineNotifier() override { return nullptr; }
    // installBarcodeListener stays the real one: the sales page's listener and scan handling.
};

struct ScanPage {
    ScanBenchServices services;
    QWidget window;
    SalesScreen* screen = nullptr;
    CartList* cart = nullptr;
    int next = 0;

    ScanPage()
    {
        services.products.reserve(kProducts);
        for (int i = 0; i < kProducts; ++i) {
            Producto p;
            p.id = QStringLiteral("prod-%1").arg(i);
            p.codigoBarras = QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0'));
            p.nombre = QStringLiteral("Producto número %1").arg(i);
            p.precioDolar = 1.0 + i % 100;
            p.precioCompra = 0.5 + i % 50;
            p.stockLocal = 1000;
            services.byCode.insert(p.codigoBarras, size_t(i));
            services.products.push_back(std::move(p));
        }
        auto* root = new QVBoxLayout(&window);
        root->setContentsMargins(0, 0, 0, 0);
        screen = new SalesScreen(true, {}, nullptr, services, &window);
        root->addWidget(screen);
        window.resize(1366, 768);
        window.show();
        window.activateWindow();
        loaded = waitForFixture([this] {
            return !screen->model().isLoadingProducts() && screen->model().allProducts().size() == size_t(kProducts);
        });
        cart = screen->findChild<CartList*>(QStringLiteral("cartLines"));
        settle();
    }
    bool loaded = false;
};

std::unique_ptr<ScanPage> gPage;

void scanLatency(benchmark::State& state)
{
    ScanPage& p = *gPage;
    SalesModel& model = p.screen->model();
    QWindow* handle = p.window.windowHandle();
    for (auto _ : state) {
        // Between scans: the cart emptied now and then, the search field cleared and its
        // debounced search run, the toasts gone (none of it measured).
        if (model.cart().size() >= 10)
            model.clearCart();
        model.setSearchText(QString());
        model.runPendingSearch();
        SnackBar::of(&p.window).dismiss();
        settle();
        const QString code = p.services.products[size_t(p.next++ % kProducts)].codigoBarras;
        const size_t before = model.cart().size();
        // The burst's 13 digits, typed at the scanner's pace (no gap), then its Enter.
        for (QChar c : code)
            pressChar(handle, char(c.toLatin1()));
        QElapsedTimer t;
        t.start();
        press(handle, Qt::Key_Return, QStringLiteral("\r"));
        while (model.cart().size() == before && t.elapsed() < 1000)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (p.cart->model()->rowCount() != int(model.cart().size())) {
            state.SkipWithError("the cart list did not show the scanned line");
            break;
        }
        p.cart->repaint();
        p.cart->viewport()->repaint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (model.cart().size() == before) {
            state.SkipWithError("the scan added no line");
            break;
        }
        // The debounced search the digits started runs after the measured window, as it
        // would a frame later in the program.
        model.runPendingSearch();
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    benchmark::Initialize(&argc, argv);

    gWith = std::make_unique<TypingWindow>(true);
    gWithout = std::make_unique<TypingWindow>(false);
    // The listener sees the typing side's keys: a burst with Enter there is one code.
    gWith->window.activateWindow();
    gWith->field->setFocus();
    settle();
    for (char c : std::string("7591001"))
        pressChar(gWith->window.windowHandle(), c);
    press(gWith->window.windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
    settle();
    if (gWith->codes != 1) {
        std::printf("the typing side's listener saw %d codes for one scan\n", gWith->codes);
        return 1;
    }
    gWith->field->clear();
    // Each side types with its own window active and focused.
    auto side = [](TypingWindow* w) {
        return [w](benchmark::State& state) {
            w->window.activateWindow();
            w->field->setFocus();
            settle();
            typeKeys(state, *w);
        };
    };
    registerInterleaved("scan/typing_with_listener", side(gWith.get()), "scan/typing_without_listener", side(gWithout.get()),
                        benchmark::kMillisecond);

    std::printf("loading %d products into the sales page...\n", kProducts);
    std::fflush(stdout);
    gPage = std::make_unique<ScanPage>();
    if (!gPage->loaded)
        return refuseTargets({"scan/listener per key", "scan/enter to painted"},
                             "the sales page lists " + std::to_string(gPage->screen->model().allProducts().size()) + " of " +
                                 std::to_string(kProducts) + " products");
    for (int r = 0; r < kRounds; ++r)
        benchmark::RegisterBenchmark(("scan/enter_to_painted/round:" + std::to_string(r)).c_str(),
                                     [](benchmark::State& s) {
                                         gPage->window.activateWindow();
                                         settle();
                                         scanLatency(s);
                                     })
            ->UseManualTime()
            ->Iterations(kScansPerRound)
            ->Unit(benchmark::kMillisecond);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool ok = reporter.reportRatio("scan/listener per key", "scan/typing_with_listener", "scan/typing_without_listener", kLimitRatio);
    std::vector<double> latency;
    const auto it = reporter.rounds.find("scan/enter_to_painted/iterations:" + std::to_string(kScansPerRound) + "/manual_time");
    if (it != reporter.rounds.end())
        for (const CollectingReporter::Sample& s : it->second)
            latency.push_back(s.wall / 1e6);
    const Spread s = spreadOf(latency);
    char detail[96];
    std::snprintf(detail, sizeof detail, "mean of %d scans per round, %d products", kScansPerRound, kProducts);
    ok &= reportTarget("scan/enter to painted", s, kLimitMs, " ms", s.count > 0 && s.median < kLimitMs, detail);
    std::printf("codes seen by the typing side's listener: %d\n", gWith->codes);
    gPage.reset();
    gWith.reset();
    gWithout.reset();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
