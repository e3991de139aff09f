/*
 * Builds the home dashboard as a stack of a spinner page and a scrolling content page, wires the
 * panels' signals to its own actions, and holds the sales, the latest sales, the critical products
 * and their stock figures read through DashboardServices. load() reads synchronously and skips a
 * collection whose store version or stamp is unchanged. recompute() then derives one snapshot from
 * the held data and hands it to every panel. The background path reads the critical products off
 * the event loop first and finishes through load(). The m_loads counter lets any newer load make
 * an older background read discard its rows. The rate, online and pending notifiers update the
 * header and cards in place, while tab activation, a period choice, pull to refresh, sync and
 * restock all reload.
 */
#include "screens/dashboard/home_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/money.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/dashboard/receipt_dialog.h"
#include "theme/app_theme.h"
#include "widgets/first_load.h"
#include "widgets/progress_indicators.h"
#include "widgets/snack_bar.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>

using namespace DashboardFigures;

namespace {

// The wheel delta is accumulated in m_pullDelta, and any other wheel event resets it to zero.
constexpr int kPullThreshold = 240;  // two wheel notches up while at the top

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Shows a transient message on the page's snack bar, with the background looked up from the theme
// key and the duration in milliseconds.
void snack(QWidget* w, const QString& text, QRgb color, int ms)
{
    SnackMessage m;
    m.text = text;
    m.background = AppTheme::color(color);
    m.durationMs = ms;
    SnackBar::of(w).show(m);
}

}  // namespace

HomeScreen::HomeScreen(std::function<void()> onNuevaVenta, std::function<void()> onVerInventario, std::function<void()> onVerReportes,
                       ValueNotifier<int>* activeIndexNotifier, DashboardServices& services, QWidget* parent)
    : QWidget(parent),
      m_onNuevaVenta(std::move(onNuevaVenta)),
      m_onVerInventario(std::move(onVerInventario)),
      m_onVerReportes(std::move(onVerReportes)),
      m_services(services)
{
    setObjectName(QStringLiteral("homeScreen"));
    setProperty("variant", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground, true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // The spinner page is added first, so it is index 0 and the scroll area added below is index
    // 1, which setLoading switches to.
    addSpinnerPage(m_stack);

    m_scroll = new QScrollArea(m_stack);
    // The content follows the viewport's width with no horizontal bar, so narrow windows reflow
    // the cards and sections instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setProperty("variant", QStringLiteral("page"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 24);
    col->setSpacing(18);
    m_header = new DashboardHeader(content);
    col->addWidget(m_header);
    m_pills = new PeriodPills(content);
    col->addWidget(m_pills);
    m_cards = new KeyFigureCards(content);
    col->addWidget(m_cards);
    m_chart = new ChartSection(content);
    m_actions = new QuickActions(content);
    m_split = new PaymentSplitSection(content);
    m_recent = new RecentSales(content);
    m_stock = new CriticalStock(content);
    m_sections = new QHBoxLayout;
    m_sections->setSpacing(16);
    m_left = new QVBoxLayout;
    m_left->setSpacing(16);
    m_right = new QVBoxLayout;
    m_right->setSpacing(16);
    m_sections->addLayout(m_left, 3);
    m_sections->addLayout(m_right, 2);
    col->addLayout(m_sections);
    col->addStretch(1);
    m_scroll->setWidget(content);
    // The filter on the viewport lets eventFilter see its wheel events for pull to refresh.
    m_scroll->viewport()->installEventFilter(this);
    m_stack->addWidget(m_scroll);
    // m_arranged is still false here, so this always builds the single-column layout. resizeEvent
    // may switch it later.
    arrangeSections(false);

    connect(m_header, &DashboardHeader::refreshTasaRequested, this, [this] { refreshTasa(); });
    connect(m_header, &DashboardHeader::syncRequested, this, [this] { pushAndReload(); });
    connect(m_pills, &PeriodPills::periodChosen, this, [this](DashboardPeriod p) { selectPeriod(p); });
    connect(m_actions, &QuickActions::nuevaVenta, this, [this] { if (m_onNuevaVenta) m_onNuevaVenta(); });
    connect(m_actions, &QuickActions::verInventario, this, [this] { if (m_onVerInventario) m_onVerInventario(); });
    connect(m_actions, &QuickActions::verReportes, this, [this] { if (m_onVerReportes) m_onVerReportes(); });
    connect(m_actions, &QuickActions::sincronizar, this, [this] { pushAndReload(); });
    connect(m_recent, &RecentSales::verHistorial, this, [this] { if (m_onVerReportes) m_onVerReportes(); });
    connect(m_recent, &RecentSales::saleChosen, this, [this](const Venta& v) { showSaleDetail(v); });
    connect(m_stock, &CriticalStock::restockRequested, this, [this](const QString& id) { adjustStock(id); });

    m_tasa = m_services.tasaNotifier().value();
    m_services.tasaNotifier().listen(this, [this] {
        // Only the chip and the bolívares of the total follow the rate.
        m_tasa = m_services.tasaNotifier().value();
        m_header->setTasa(m_tasa);
        // Only the key figures are redone, from the sales already held and the new rate, so a rate
        // change never rereads the store.
        m_snapshot.figures = keyFigures(periodVentas(m_ventas, m_period, Timestamp::now()), m_tasa);
        m_cards->showFigures(m_snapshot);
    });
    m_header->setTasa(m_tasa);
    m_header->setRefreshingTasa(false);
    m_services.onlineNotifier().listen(this, [this] { updateSyncChip(); });
    m_services.pendingNotifier().listen(this, [this] { updateSyncChip(); });
    // Fills the chip from the current values now, while the listeners above cover later changes.
    updateSyncChip();
    m_pills->setSelected(m_period);
    setActiveIndexNotifier(activeIndexNotifier);
    // Made inside a window already on screen (the splash's, at start-up), the page shows its
    // spinner for the hand-over's first frame and reads right after it.
    const QWidget* top = window();
    // A page with a parent inside an exposed window loads in the background after the first frame;
    // otherwise it reads synchronously right away.
    if (parent && top->windowHandle() && top->windowHandle()->isExposed())
        afterFirstFrame(this, [this] {
            // A load that already ran, such as one from a tab switch, makes the background read
            // unnecessary.
            if (m_loads == 0) {
                // The task is not awaited; it runs on its own, and the attribute only silences the
                // unused-result warning.
                [[maybe_unused]] auto load = loadDashboardDataInBackground();
            }
        });
    else
        loadDashboardData();
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::setActiveIndexNotifier(ValueNotifier<int>* notifier)
{
    // An already connected notifier is left alone, which avoids a second connection. Any other
    // call drops the old connection first.
    if (notifier == m_activeIndex.data() && m_activeConnection)
        return;
    QObject::disconnect(m_activeConnection);
    m_activeIndex = notifier;
    if (notifier)
        m_activeConnection = notifier->listen(this, [this] {
            // Reloads each time the active index becomes 0.
            if (m_activeIndex && m_activeIndex->value() == 0)
                loadDashboardData();
        });
}

void HomeScreen::setLoading(bool loading)
{
    // The flag guards nothing here beyond recording the state.
    m_isLoading = loading;
    // A load runs through without painting: the page stays as it is until it ends, rather than
    // hiding and showing its whole content around each read.
    if (!loading && m_stack->currentIndex() != 1)
        m_stack->setCurrentIndex(1);
}

void HomeScreen::loadDashboardData() { load(Products::IfChanged); }

void HomeScreen::load(Products products)
{
    // This is the load generation. A background read that started earlier compares it with its
    // saved copy and drops its rows when they differ.
    ++m_loads;
    setLoading(true);
    try {
        const Timestamp now = Timestamp::now();
        // What the store has not changed since the last read is not read again: the sales held
        // reach at least as far back as the period needs (its start only moves forward).
        const std::optional<qint64> ventasVersion = m_services.ventasVersion();
        const std::optional<ReadStamp> productosStamp = m_services.productosStamp();
        // Services without a version (std::nullopt) always reread. For example, switching from Hoy
        // to Este Mes rereads even under the same version, since the held sales reach only as far
        // back as the old period.
        const bool sameVentas = ventasVersion && ventasVersion == m_ventasVersion && m_period == m_ventasPeriod;
        // JustRead means the background path has just stored fresh products, so they are not read
        // again.
        const bool sameProductos = products == Products::JustRead || (productosStamp && productosStamp == m_productosStamp);
        // Sales first: read after the product scan, the same rows take three times as long here.
        std::optional<std::vector<Venta>> ventas;
        std::optional<std::vector<Producto>> productos;
        std::optional<std::vector<Venta>> latest;
        if (!sameVentas)
            ventas = m_services.loadVentasAfter(reach(m_period, now));
        if (!sameProductos)
            productos = m_services.loadCriticalProductos(kStockAlertLimit);
        if (!sameVentas)
            latest = m_services.loadLatestVentas(kLatestCount);
        // Results are stored only after every read succeeded, so a throwing read leaves all held
        // data as it was.
        if (productos) {
            m_productos = std::move(*productos);
            m_stockFigures = stockFigures(m_productos);
        }
        if (ventas)
            m_ventas = std::move(*ventas);
        if (latest)
            m_latest = std::move(*latest);
        // The version and period are recorded even when nothing was read, since equal values still
        // describe what is held.
        m_ventasVersion = ventasVersion;
        m_ventasPeriod = m_period;
        // Rows just read on a worker keep the stamp they were read under.
        if (products == Products::IfChanged)
            m_productosStamp = productosStamp;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al cargar el panel de inicio: ") + errorText(e));
        setLoading(false);
        // On failure the page still leaves the spinner and recomputes from the old data, so the
        // greeting and dates stay current, but it skips setVentas.
        snack(this, QStringLiteral("Error al cargar datos: ") + shownError(e), AppTheme::error, 4000);
        recompute();
        return;
    }
    // The recent list is refilled on every load, whether or not the latest sales were reread.
    m_recent->setVentas(m_latest);
    recompute();
    setLoading(false);
}

QCoro::Task<void> HomeScreen::loadDashboardDataInBackground()
{
    // The page can be destroyed while suspended. Each resume checks self before touching members,
    // and the services reference is copied so it stays reachable either way.
    QPointer<HomeScreen> self(this);
    DashboardServices& services = m_services;
    const int loads = m_loads;
    bool read = false;
    try {
        std::optional<ReadStamp> stamp = services.productosStamp();
        // A stamp equal to the held one skips the read entirely. Without a stamp (base services)
        // the loop runs once: the recheck below needs a stamp, so the rows are stored and the loop
        // breaks.
        while (!stamp || stamp != m_productosStamp) {
            QCoro::Task<std::vector<Producto>> reading = services.loadCriticalProductosInBackground(kStockAlertLimit);
            // The shared_ptr lets the worker lambda hold the rows cheaply and keeps them alive
            // until both awaits end.
            auto productos = std::make_shared<std::vector<Producto>>(co_await std::move(reading));
            // A read of the page meanwhile has the newer rows.
            if (!self || loads != m_loads)
                co_return;
            QFuture<std::shared_ptr<StockFigures>> figuring =
                QtConcurrent::run([productos] { return std::make_shared<StockFigures>(stockFigures(*productos)); });
            const std::shared_ptr<StockFigures> figures = co_await figuring;
            if (!self || loads != m_loads)
                co_return;
            // Written meanwhile (a sale, a restock, another store): those rows are out of date.
            const std::optional<ReadStamp> now = services.productosStamp();
            // A stamp that moved during the read means the rows may be stale, so the loop retries
            // under the new stamp until a read finishes with the stamp unchanged.
            if (stamp && now != stamp) {
                stamp = now;
                continue;
            }
            m_productos = std::move(*productos);
            m_stockFigures = std::move(*figures);
            m_productosStamp = stamp;
            read = true;
            break;
        }
    } catch (const std::exception& e) {
        // The read below fails the same way and says so.
        logLine(QStringLiteral("Error al cargar el panel de inicio: ") + errorText(e));
        // Only a still-current page goes on to load(), which retries the product read
        // synchronously and reports a repeat failure.
        if (!self || loads != m_loads)
            co_return;
    }
    // JustRead keeps load() from rereading the products stored just above.
    load(read ? Products::JustRead : Products::IfChanged);
}

void HomeScreen::recompute()
{
    // Every panel is fed from this one snapshot, so all of them show the same period, rate and
    // moment.
    m_snapshot = snapshotWithStock(m_ventas, m_stockFigures, m_period, m_tasa, Timestamp::now());
    m_header->setGreeting(m_snapshot.greeting);
    m_cards->showFigures(m_snapshot);
    m_chart->showFigures(m_snapshot);
    m_split->showFigures(m_snapshot);
    m_stock->setProductos(m_snapshot.stock.criticos);
}

void HomeScreen::selectPeriod(DashboardPeriod period)
{
    m_period = period;
    m_pills->setSelected(period);
    // Only the sales the period reaches are held, so another period reads its own.
    loadDashboardData();
}

void HomeScreen::updateSyncChip()
{
    m_header->setSync(syncChip(m_services.onlineNotifier().value(), m_services.pendingNotifier().value()));
}

QCoro::Task<void> HomeScreen::refreshTasa()
{
    // A click while a fetch is in flight is ignored.
    if (m_isRefreshingTasa)
        co_return;
    QPointer<HomeScreen> self(this);
    // A local copy of the reference, since members must not be touched after the await unless self
    // is still alive.
    DashboardServices& services = m_services;
    m_isRefreshingTasa = true;
    m_header->setRefreshingTasa(true);
    TasaFetchResult result;
    QString failure;
    try {
        result = co_await services.refreshTasa();
        // A fetch that did not succeed but gave no error text gets a generic message.
        if (!result.fetched)
            failure = result.error.isEmpty() ? QStringLiteral("sin respuesta del servicio") : result.error;
    } catch (const std::exception& e) {
        failure = shownError(e);
    } catch (...) {
        failure = QStringLiteral("error desconocido");
    }
    // After the page is destroyed there is nowhere to show a snack, and its flag no longer
    // matters.
    if (!self)
        co_return;
    if (failure.isEmpty())
        snack(self, QStringLiteral("Tasa BCV actualizada desde ") + services.rateServiceName() + QStringLiteral("."), AppTheme::info, 4000);
    else
        snack(self, QStringLiteral("Error al actualizar tasa: ") + failure, AppTheme::errorAccent, 4000);
    self->m_isRefreshingTasa = false;
    self->m_header->setRefreshingTasa(false);
}

QCoro::Task<void> HomeScreen::adjustStock(QString productoId)
{
    // A product no longer held, for example after a reload dropped it from the critical list, is
    // silently ignored.
    auto it = std::find_if(m_productos.begin(), m_productos.end(), [&](const Producto& p) { return p.id == productoId; });
    if (it == m_productos.end())
        co_return;
    const qint64 newStock = it->stockLocal + kRestockUnits;
    const QString nombre = it->nombre;
    // A stock still negative after the increment is not saved. For example, with an increment of
    // 10, a stock of -25 becomes -15 and only the warning shows.
    if (newStock < 0) {
        snack(this, QStringLiteral("Stock de \"") + nombre + QStringLiteral("\" sigue en ") + QString::number(newStock) +
                        QStringLiteral(" tras +10; no se guardó."),
              AppTheme::warning, 4000);
        co_return;
    }
    // The save works on a copy. The held row changes only after the save succeeds, so a failed
    // save leaves the list untouched.
    Producto changed = *it;
    changed.stockLocal = newStock;
    try {
        m_services.saveProducto(changed);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al ajustar stock de ") + nombre + QStringLiteral(": ") + errorText(e));
        snack(this, QStringLiteral("Error al ajustar stock: ") + shownError(e), AppTheme::error, 4000);
        co_return;
    }
    *it = changed;
    // The held figures follow the new row at once, since the reload below rereads products only
    // when the store's stamp says they changed.
    m_stockFigures = stockFigures(m_productos);
    loadDashboardData();
    snack(this, QStringLiteral("Stock de \"") + nombre + QStringLiteral("\" ajustado a ") + QString::number(newStock) + QStringLiteral("."),
          AppTheme::info, 1000);
}

QCoro::Task<void> HomeScreen::pushAndReload()
{
    QPointer<HomeScreen> self(this);
    DashboardServices& services = m_services;
    try {
        // The reload runs whether the push succeeds or fails, so the sync chip and the figures
        // reflect whatever was sent.
        co_await services.syncPendingVentas();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al sincronizar desde el inicio: ") + errorText(e));
    }
    if (self)
        self->loadDashboardData();
}

ReceiptDialog* HomeScreen::showSaleDetail(const Venta& venta)
{
    auto* dialog = new ReceiptDialog(this, venta);
    dialog->openCentered(this);
    return dialog;
}

void HomeScreen::arrangeSections(bool twoColumn)
{
    // Resizes that keep the same mode return early, so the layouts are not rebuilt on every pixel.
    if (m_arranged && twoColumn == m_twoColumn)
        return;
    m_arranged = true;
    m_twoColumn = twoColumn;
    // Taking every item also removes the stretches added last time, so they do not pile up.
    for (QBoxLayout* column : {m_left, m_right})
        while (QLayoutItem* item = column->takeAt(0))
            delete item;  // the widgets stay; only their layout items go
    if (twoColumn) {
        m_left->addWidget(m_chart);
        m_left->addWidget(m_recent);
        m_right->addWidget(m_actions);
        m_right->addWidget(m_split);
        m_right->addWidget(m_stock);
        // 3:2 gives the left column, with the chart and recent sales, the wider share. In one
        // column the right layout gets 0 and the left one takes the whole width.
        m_sections->setStretch(0, 3);
        m_sections->setStretch(1, 2);
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{m_chart, m_actions, m_split, m_recent, m_stock})
            m_left->addWidget(w);
        m_sections->setStretch(0, 1);
        m_sections->setStretch(1, 0);
    }
    // The shorter column keeps its cards at their own heights.
    m_left->addStretch(1);
    m_right->addStretch(1);
}

void HomeScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Two columns by the window's width, whatever the sidebar takes of it.
    arrangeSections(window()->width() > kTwoColumnWidth);
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* e)
{
    // Pull to refresh: wheel up while the page is already at its top.
    if (watched == m_scroll->viewport() && e->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(e);
        const int dy = wheel->angleDelta().y();
        // Only upward movement at the very top counts. For example, two events of 120 reach 240
        // and reload, while any downward scroll or scroll away from the top resets the count.
        if (dy > 0 && m_scroll->verticalScrollBar()->value() == m_scroll->verticalScrollBar()->minimum()) {
            m_pullDelta += dy;
            if (m_pullDelta >= kPullThreshold) {
                m_pullDelta = 0;
                loadDashboardData();
            }
        } else {
            m_pullDelta = 0;
        }
    }
    // The event is never consumed, so the scroll area still handles the wheel itself.
    return QWidget::eventFilter(watched, e);
}
