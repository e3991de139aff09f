// The sales search filter over 100,000 loaded products for a few typical queries, beside a
// baseline that scans a plain vector of the same lower-cased names with QString::contains; and
// the result list brought up to date after a search, with its widget count.
#include "bench_report.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_result_list.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <random>
#include <vector>

namespace {

// Times the sales model's product filter for each query against a loop over a lower-cased copy of
// the same names, and times a search followed by laying out and painting the result list. main
// fills the shared model and the lower-cased copy before any benchmark runs, then registers one
// model/baseline pair per query. Afterwards it checks each pair's time ratio, and checks that the
// list holds no more child widgets after the searches than before. Both globals are released
// before main returns.
constexpr int kProducts = 100000;

struct Query {
    const char* label;
    const char* text;
};
// A name fragment, a barcode fragment, one letter, and a word that matches nothing.
constexpr Query kQueries[] = {{"name", "harina"}, {"barcode", "04217"}, {"letter", "a"}, {"none", "zzqx"}};

std::unique_ptr<SalesModel> gModel;
std::vector<QString> gLowerNames;

std::vector<Producto> makeCatalogue()
{
    const char* kinds[] = {"Harina", "Arroz", "Pasta", "Café", "Malta", "Refresco", "Aceite", "Azúcar", "Leche",
                           "Jabón", "Atún", "Sardinas", "Galletas", "Mantequilla", "Queso", "Salsa"};
    const char* brands[] = {"PAN", "Mary", "Primor", "Fama de América", "Polar", "Golden", "Mazeite", "Montalbán",
                            "Los Andes", "Las Llaves", "Margarita", "Robin Hood", "Puig", "Mavesa", "Paisa", "Heinz"};
    const char* sizes[] = {"1kg", "500g", "1L", "2L", "250g", "355ml", "170g", "900g"};
    // A fixed seed gives the same catalogue on every run, so hit counts and timings compare across
    // runs.
    std::mt19937 rng(7);
    std::vector<Producto> out;
    out.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        Producto p;
        p.id = QStringLiteral("prod-%1").arg(i);
        // The random number is zero-padded to ten digits, so 42 becomes "7590000000042".
        p.codigoBarras = QStringLiteral("759%1").arg(rng() % 10000000000ULL, 10, 10, QLatin1Char('0'));
        // The trailing index makes every name unique; for example, product 17 ends in " #17".
        p.nombre = QStringLiteral("%1 %2 %3 #%4")
                       .arg(QString::fromUtf8(kinds[rng() % 16]), QString::fromUtf8(brands[rng() % 16]),
                            QString::fromUtf8(sizes[rng() % 8]))
                       .arg(i);
        // rng() % 2000 gives 0 to 1999, so prices run from 0.5 to 20.49.
        p.precioDolar = 0.5 + (rng() % 2000) / 100.0;
        p.stockLocal = qint64(rng() % 60);
        out.push_back(std::move(p));
    }
    return out;
}

void ModelFilter(benchmark::State& state, const char* text)
{
    const QString query = QString::fromUtf8(text);
    size_t hits = 0;
    // Only the last iteration's count is kept; it is the same every time, and it is reported as a
    // counter so model and baseline hits can be compared side by side.
    for (auto _ : state) {
        std::vector<int> rows = gModel->filterProducts(query);
        hits = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["hits"] = double(hits);
}

void BaselineContains(benchmark::State& state, const char* text)
{
    const QString query = QString::fromUtf8(text);
    size_t hits = 0;
    for (auto _ : state) {
        std::vector<int> rows;
        // A case-sensitive contains against the lowered names; the query texts are already lower
        // case.
        for (size_t i = 0; i < gLowerNames.size(); ++i)
            if (gLowerNames[i].contains(query))
                rows.push_back(int(i));
        hits = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["hits"] = double(hits);
}

// A search applied and the visible part of the list laid out and painted.
struct ViewFixture {
    std::unique_ptr<ProductResultList> view;
    int widgetsBefore = 0;
    int widgetsAfter = 0;
};
ViewFixture gView;

// Counts every descendant widget, not only direct children.
int widgetCount(const QWidget& w) { return int(w.findChildren<QWidget*>().size()); }

void SearchAndView(benchmark::State& state)
{
    // The image is allocated once, outside the timed loop, and is sized to the view.
    QImage image(gView.view->size(), QImage::Format_ARGB32_Premultiplied);
    const QString queries[] = {QStringLiteral("harina"), QStringLiteral("a"), QStringLiteral("04217"), QString()};
    size_t i = 0;
    for (auto _ : state) {
        // Cycles through four searches, the last an empty string, so each fourth round clears the
        // search.
        gModel->setSearchText(queries[i++ % 4]);
        gModel->runPendingSearch();
        gView.view->doItemsLayout();
        QPainter painter(&image);
        gView.view->viewport()->render(&painter);
    }
    // Taken after all iterations, for main to compare with the count from before any search.
    gView.widgetsAfter = widgetCount(*gView.view);
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gModel = std::make_unique<SalesModel>();
    gModel->setProducts(makeCatalogue());
    // Built from the model's own list, so index i here is the same product as row i in the model.
    for (const Producto& p : gModel->allProducts())
        gLowerNames.push_back(p.nombre.toLower());

    gView.view = std::make_unique<ProductResultList>(gModel.get());
    gView.view->resize(420, 800);
    gView.view->show();
    // Lets the show and first layout settle before the widget count used as the baseline is taken.
    QApplication::processEvents();
    gView.widgetsBefore = widgetCount(*gView.view);

    for (const Query& q : kQueries) {
        // kQueries has static storage, so the pointer captured by each lambda stays valid while
        // the benchmarks run.
        const char* text = q.text;
        registerInterleaved(
            std::string("ModelFilter/") + q.label, [text](benchmark::State& state) { ModelFilter(state, text); },
            std::string("BaselineContains/") + q.label, [text](benchmark::State& state) { BaselineContains(state, text); },
            benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("SearchAndView", SearchAndView)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool ok = true;
    for (const Query& q : kQueries)
        ok &= reporter.reportRatio(std::string("search filter/baseline (") + q.label + ", \"" + q.text + "\")",
                                   std::string("ModelFilter/") + q.label, std::string("BaselineContains/") + q.label, 1.5);
    const int added = gView.widgetsAfter - gView.widgetsBefore;
    std::printf("target result list widgets added by searches over %d products: %d (limit 0) %s\n", kProducts, added,
                added <= 0 ? "ok" : "MISSED");
    const auto view = reporter.times.find("SearchAndView");
    if (view != reporter.times.end())
        std::printf("search applied, list laid out and painted: %.2f ms\n", view->second / 1e6);
    // The view holds the model's pointer, so it goes first; both are destroyed here while
    // QApplication still exists.
    gView.view.reset();
    gModel.reset();
    benchmark::Shutdown();
    return ok && added <= 0 ? 0 : 1;
}
