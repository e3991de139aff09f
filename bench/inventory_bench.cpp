// The inventory page on a store of 50,000 products: one search keystroke (filter, figure cards,
// table page and pager) beside a plain loop doing the same match over the same lower-cased names;
// the reload after a quick adjustment (save, read every product, figures, filter, page); and the
// widgets created while paging through all 6,250 pages.
#include "bench_fixture.h"
#include "bench_report.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/secret_protector.h"
#include "models/store.h"
#include "screens/inventory/inventory_panels.h"
#include "screens/inventory/inventory_rules.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/inventory_services.h"
#include "screens/inventory/inventory_table.h"
#include "services/database_service.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Paging through all of these at Inventory::kItemsPerPage per page must give exactly kProducts /
// kItemsPerPage pages.
constexpr int kProducts = 50000;
constexpr double kRatioLimit = 1.5;
constexpr double kReloadLimitMs = 100.0;

// The program's store; no rate fetch.
class BenchServices : public InventoryServices {
public:
    void requestTasa() override {}
};

// Outlives the page, which holds these services.
BenchServices gServices;
// Parented to the window in main, so window.reset() deletes it.
InventoryScreen* gPage = nullptr;

void populate()
{
    QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
    Store& store = DatabaseService::instance().store();
    store.writeTxn([&] {
        auto productos = store.productos();
        for (int i = 0; i < kProducts; ++i) {
            Producto p;
            p.id = QStringLiteral("producto-%1").arg(i, 6, 10, QLatin1Char('0'));
            // The padded number starts with 0001 for every i below 50,000, for example i = 0 gives
            // "7590001000000". So the "7590001" keystroke matches every product by its barcode.
            p.codigoBarras = QStringLiteral("759%1").arg(i * 7 + 1000000, 10, 10, QLatin1Char('0'));
            // Every name contains "Pérez", so the "pérez" keystroke matches all products once
            // names are lowercased.
            p.nombre = QStringLiteral("Producto Número %1 Pérez").arg(i);
            p.precioDolar = 1.0 + i % 50;
            p.precioCompra = 0.5 + i % 40;
            p.stockLocal = i % 30 - 2;
            productos.put(p);
        }
    });
}

// The field's successive texts as "número 4217" is typed, a barcode part, then cleared.
const std::vector<QString>& keystrokes()
{
    // Built once: the 11 prefixes of "Número 4217", then a barcode part, "pérez" and an empty
    // text, 14 texts in all.
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        const QString full = QStringLiteral("Número 4217");
        for (qsizetype n = 1; n <= full.size(); ++n)
            t.push_back(full.left(n));
        t.push_back(QStringLiteral("7590001"));
        t.push_back(QStringLiteral("pérez"));
        t.push_back(QString());
        return t;
    }();
    return texts;
}

// One keystroke as the page takes it: the catalogue field's new text runs the filter and shows
// the figures, page 1 of the rows and the pager.
void Keystroke(benchmark::State& state)
{
    const std::vector<QString>& texts = keystrokes();
    QLineEdit* field = gPage->toolbar()->search();
    size_t next = 0;
    // Cycles through the texts so that consecutive keystrokes differ, including at the wrap from
    // empty back to "N".
    for (auto _ : state)
        field->setText(texts[next++ % texts.size()]);
}

std::vector<QString> gLower;
std::vector<QString> gCodes;

// The same match in one plain loop over the same lower-cased names and the barcodes.
std::vector<int> plainMatch(const QString& text)
{
    const QString q = text.trimmed().toLower();
    std::vector<int> shown;
    shown.reserve(gLower.size());
    for (int i = 0; i < int(gLower.size()); ++i)
        if (q.isEmpty() || gLower[size_t(i)].contains(q) || gCodes[size_t(i)].contains(q))
            shown.push_back(i);
    return shown;
}

void PlainLoop(benchmark::State& state)
{
    const std::vector<QString>& texts = keystrokes();
    size_t next = 0;
    for (auto _ : state) {
        std::vector<int> shown = plainMatch(texts[next++ % texts.size()]);
        benchmark::DoNotOptimize(shown.data());
    }
}

// A name-only loop, shown for scale.
void NamesOnly(benchmark::State& state)
{
    const std::vector<QString>& texts = keystrokes();
    size_t next = 0;
    for (auto _ : state) {
        const QString q = texts[next++ % texts.size()].trimmed().toLower();
        std::vector<int> shown;
        shown.reserve(gLower.size());
        for (int i = 0; i < int(gLower.size()); ++i)
            if (q.isEmpty() || gLower[size_t(i)].contains(q))
                shown.push_back(i);
        benchmark::DoNotOptimize(shown.data());
    }
}

// "+5" then "-5" on the selected product: each saves it and reloads the page.
void AdjustAndReload(benchmark::State& state)
{
    const QString id = gPage->selectedProduct()->id;
    bool up = true;
    for (auto _ : state) {
        gPage->adjustStock(id, up ? 5 : -5);
        up = !up;
    }
}

// Feeds every keystroke to the page and to the plain loop and compares the matched ids in order.
// It also requires the page to hold all 50,000 products. The field is left empty afterwards.
bool check()
{
    bool same = true;
    QLineEdit* field = gPage->toolbar()->search();
    size_t shownRows = 0;
    for (const QString& text : keystrokes()) {
        field->setText(text);
        const std::vector<int> b = plainMatch(text);
        std::vector<QString> ids;
        for (int i : b)
            ids.push_back(gPage->allProducts()[size_t(i)].id);
        const std::vector<Producto> a = gPage->filteredProducts();
        same &= a.size() == ids.size();
        for (size_t i = 0; same && i < a.size(); ++i)
            same = a[i].id == ids[i];
        shownRows += a.size();
    }
    std::printf("search: %zu products, %zu keystrokes, %zu rows matched in all, plain loop %s\n", gPage->allProducts().size(),
                keystrokes().size(), shownRows, same ? "agrees" : "DISAGREES");
    std::fflush(stdout);
    return same && gPage->allProducts().size() == size_t(kProducts);
}

// Widgets alive after page 1 against the most alive while stepping through every page by "next".
bool pagingWidgets()
{
    gPage->toolbar()->search()->setText(QString());
    QApplication::processEvents();
    const qsizetype first = QApplication::allWidgets().size();
    qsizetype most = first;
    QToolButton* next = gPage->pager()->nextButton();
    int pages = 1;
    while (next->isEnabled()) {
        next->click();
        ++pages;
        if (pages % 250 == 0) {
            QApplication::processEvents();
            most = std::max(most, QApplication::allWidgets().size());
        }
    }
    QApplication::processEvents();
    most = std::max(most, QApplication::allWidgets().size());
    const double created = double(most - first);
    std::printf("paging: %d pages stepped, last footer \"%s\", %lld widgets after page 1\n", pages,
                gPage->footerText().toUtf8().constData(), static_cast<long long>(first));
    Spread s;
    // A single measurement wrapped as a spread so it can be reported like the timed targets.
    s.median = s.low = s.high = created;
    s.count = 1;
    return reportTarget("widgets created paging through " + std::to_string(pages) + " pages", s, 0.0, "",
                        pages == kProducts / Inventory::kItemsPerPage && created <= 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    AppTheme::apply(app);
    populate();

    auto window = std::make_unique<QWidget>();
    // The page is sized to 1366 × 768 less 250 and 38 pixels.
    gPage = new InventoryScreen(false, {}, nullptr, gServices, window.get());
    gPage->resize(1366 - 250, 768 - 38);
    window->resize(1366 - 250, 768 - 38);
    window->show();
    const std::string keystrokeTarget = "inventory keystroke " + std::to_string(kProducts) + " products/plain loop";
    const std::string reloadTarget = "inventory reload after a quick adjustment, " + std::to_string(kProducts) + " products";
    const std::string pagingTarget = "widgets created paging through " + std::to_string(kProducts / Inventory::kItemsPerPage) + " pages";
    // Every target is refused together if the page's rows never land or its search disagrees with
    // the plain loop.
    const std::vector<std::string> targets{keystrokeTarget, reloadTarget, pagingTarget};
    // The page's first read runs on a worker: nothing is timed before its rows have landed.
    if (!waitForFixture([] { return gPage->allProducts().size() == size_t(kProducts) && gPage->selectedProduct(); }))
        return refuseTargets(targets, "the page holds " + std::to_string(gPage->allProducts().size()) + " of " +
                                          std::to_string(kProducts) + " products");
    // The plain loop uses the page's own products and lowercased names, in the same order, so its
    // indices map onto the page's ids.
    gLower = Inventory::lowerNames(gPage->allProducts());
    for (const Producto& p : gPage->allProducts())
        gCodes.push_back(p.codigoBarras);
    if (!check())
        return refuseTargets(targets, "the page's search does not agree with the plain loop");
    bool ok = true;

    registerInterleaved("Keystroke", Keystroke, "PlainLoop", PlainLoop, benchmark::kMicrosecond);
    // kRounds rounds of each single benchmark, with the round number in its name.
    for (int r = 0; r < kRounds; ++r) {
        benchmark::RegisterBenchmark(("NamesOnly/round:" + std::to_string(r)).c_str(), NamesOnly)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("AdjustAndReload/round:" + std::to_string(r)).c_str(), AdjustAndReload)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(6);
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ok &= reporter.reportRatio(keystrokeTarget, "Keystroke", "PlainLoop", kRatioLimit);
    // Per-round wall times of the adjust-and-reload benchmark, in milliseconds.
    std::vector<double> ms;
    for (const auto& s : reporter.rounds["AdjustAndReload/iterations:6"])
        ms.push_back(s.wall / 1e6);
    // Each reload read the whole catalogue again.
    const size_t held = gPage->allProducts().size();
    // Passes only if the page still holds all 50,000 products after the reloads and the median
    // stays within 100 ms.
    ok &= reportTarget(reloadTarget, spreadOf(ms), kReloadLimitMs, " ms",
                       held == size_t(kProducts) && !ms.empty() && spreadOf(ms).median <= kReloadLimitMs,
                       std::to_string(held) + " products held after the reloads");
    std::vector<double> names;
    for (const auto& s : reporter.rounds["NamesOnly"])
        names.push_back(s.wall / 1e3);
    const Spread n = spreadOf(names);
    std::printf("for scale: a name-only loop %.1f us (range %.1f-%.1f)\n", n.median, n.low, n.high);
    ok &= pagingWidgets();
    // The window, and the page with it, is destroyed before the database service is reset.
    window.reset();
    DatabaseService::resetForTest();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
