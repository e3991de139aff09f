/*
 * Builds and drives the cashier's page over one SalesModel that the page owns. The constructor
 * lays out the header and the three panels, then wires the model's signals to the redraw
 * functions, both search fields to the model's search text, the rate and online notifiers, the
 * keys, the barcode listener and focus tracking, and starts the first product read. loadProducts
 * is a coroutine guarded by a QPointer and a read serial: only the newest read reaches the model,
 * and a read resumed after the page is gone stops. The active-page notifier reports page switches;
 * becoming the active page retakes the focus, asks for a fresh rate and reloads the products.
 */
#include "screens/sales/sales_screen.h"
#include "widgets/first_load.h"

#include "core/log.h"
#include "screens/sales/sales_cart_panel.h"
#include "screens/sales/sales_dialogs.h"
#include "screens/sales/sales_header.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_payment_panel.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/sales/sales_search_panel.h"
#include "screens/sales/sales_style.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/dialogs.h"
#include "widgets/key_router.h"
#include "widgets/kit.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>

namespace {
// Upper bound on the wait before the first product read: the timer in loadProducts fires after 5 s
// even if no first frame arrives, so the suspended read always resumes.
constexpr int kPageGoneMs = 5000;
}  // namespace

SalesScreen::SalesScreen(bool standalone, std::function<void()> onVerInventario, ValueNotifier<int>* activeIndexNotifier,
                         SalesScreenServices& services, QWidget* parent)
    : QWidget(parent),
      m_standalone(standalone),
      m_onVerInventario(std::move(onVerInventario)),
      m_services(services),
      m_model(std::make_unique<SalesModel>())
{
    // build comes first: the connections and refresh below use the panels it creates.
    build();
    SalesModel& m = *m_model;
    connect(&m, &SalesModel::changed, this, [this] { refresh(); });
    // A change in the results redraws only the header, search panel, scan status and footer, not
    // the cart.
    connect(&m, &SalesModel::resultsChanged, this, [this] { refreshExternalState(); });
    connect(&m, &SalesModel::searchTextChanged, this, [this](const QString& t) { syncSearchFields(t); });
    connect(&m, &SalesModel::toast, this,
            [this](const QString& message, ToastKind kind) { showToast(message, SalesColors::toastColor(kind)); });
    connect(&m, &SalesModel::focusRequested, this, [this](SalesFocus f) { m_payment->focusField(f); });
    // textEdited fires only on the user's edits, so syncSearchFields writing the other field does
    // not feed back into the model.
    for (QLineEdit* search : {m_header->search(), m_search->search()})
        connect(search, &QLineEdit::textEdited, this, [this](const QString& t) { m_model->setSearchText(t); });

    // Start: rate first, then a fresh rate, the fields, the products and the page notifier.
    ValueNotifier<double>& tasa = m_services.tasaNotifier();
    // The current rate is applied right after subscribing; requestTasa then fetches a new one,
    // which reaches the model through this listener.
    m_tasaConnection = tasa.listen(this, [this, &tasa] { m_model->setTasa(tasa.value()); });
    m_model->setTasa(tasa.value());
    m_services.requestTasa();
    // Without an online notifier nothing is connected and the header shows offline.
    if (ValueNotifier<bool>* online = m_services.onlineNotifier())
        m_onlineConnection = online->listen(this, [this] { refreshExternalState(); });
    bindKeys();
    // The listener gets isScanningEnabled as its enabled test, so codes are dropped during
    // checkout and while another page is active.
    m_listener = m_services.installBarcodeListener(*this, [this] { return isScanningEnabled(); });
    refresh();
    watchWindow();
    // Records the focused widget only while it is inside the page and is not the page itself;
    // otherwise null. focusInEvent uses it to hand the focus back.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { m_focusInside = now && now != this && isAncestorOf(now) ? now : nullptr; });
    // Not awaited: the read goes on in the coroutine while construction finishes.
    [[maybe_unused]] auto load = loadProducts();
    // Connected last, so a page switch cannot reach the page before everything above is set up.
    listenActiveIndex(activeIndexNotifier);
}

SalesScreen::~SalesScreen()
{
    // Each connection is cut before the members its handler reads are destroyed.
    disconnect(m_tasaConnection);
    disconnect(m_activeIndexConnection);
    disconnect(m_onlineConnection);
    // Deleting the children moves the focus: the member the handler writes is gone by then.
    disconnect(m_focusConnection);
    // Exceptions of type std::exception from stopping the scanner are logged rather than let out
    // of the destructor.
    try {
        m_services.stopWifiScanner(*this);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al detener el escáner Wi-Fi: ") + QString::fromUtf8(e.what()));
    }
}

void SalesScreen::build()
{
    setObjectName(QStringLiteral("salesScreen"));
    // StrongFocus lets the page itself hold the focus, which its keys and takeFocus rely on.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("variant", QStringLiteral("page"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_header = new SalesHeader(*this);
    root->addWidget(m_header);
    root->addWidget(Kit::divider());

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(16);
    m_search = new SalesSearchPanel(*this, *m_model, m_services, [this] { verTodosLosProductos(); });
    m_cart = new SalesCartPanel(*this, *m_model);
    m_payment = new SalesPaymentPanel(*this, *m_model, m_services, [this] { startCheckout(); });
    // With the Ignored policy the size hints do not count and the stretch factors 3:4:3 alone
    // split the width: in a 1032 px page, the 968 px left after margins and spacing become about
    // 290, 387 and 290.
    for (QWidget* column : std::initializer_list<QWidget*>{m_search, m_cart, m_payment})
        column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    columns->addWidget(m_search, 3);
    columns->addWidget(m_cart, 4);
    columns->addWidget(m_payment, 3);
    root->addLayout(columns, 1);
}

void SalesScreen::bindKeys()
{
    // Even the keys bound as always are off while a dialog is open.
    const auto always = [] { return noDialogOpen(); };
    const auto bind = [this](QKeyCombination keys, std::function<void()> action, std::function<bool()> enabled) {
        KeyRouter::bind(this, keys, std::move(action), std::move(enabled));
    };
    SalesModel& m = *m_model;
    bind(QKeyCombination(Qt::Key_F2), [this] { focusSearch(); }, always);
    bind(QKeyCombination(Qt::ControlModifier, Qt::Key_K), [this] { focusSearch(); }, always);
    bind(QKeyCombination(Qt::Key_F3), [this] { [[maybe_unused]] auto t = showSearchClientDialog(); }, always);
    bind(QKeyCombination(Qt::Key_F6), [this] { m_services.openCashierAssistant(*this, m_model->totalUsd()); }, always);
    bind(QKeyCombination(Qt::Key_F8), [&m] { m.handleF8(); }, always);
    bind(QKeyCombination(Qt::Key_F10), [&m] { m.selectEfectivo(); }, always);
    bind(QKeyCombination(Qt::Key_F11), [&m] { m.selectPagoMovil(); }, always);
    // F12 starts the checkout only when the model's handleF12 returns true.
    bind(QKeyCombination(Qt::Key_F12), [this, &m] {
        if (m.handleF12())
            startCheckout();
    }, always);
    bind(QKeyCombination(Qt::Key_Escape), [this, &m] {
        if (m.handleEscape() == SalesModel::EscapeStep::FocusPage)
            setFocus(Qt::ShortcutFocusReason);
    }, always);
    // Up and Down only act with at least one result; Enter needs a selected index in the range 0
    // to filteredCount minus 1.
    const auto hasResults = [&m] { return noDialogOpen() && m.filteredCount() > 0; };
    bind(QKeyCombination(Qt::Key_Up), [&m] { m.keyboardMoveUp(); }, hasResults);
    bind(QKeyCombination(Qt::Key_Down), [&m] { m.keyboardMoveDown(); }, hasResults);
    const auto hasSelection = [&m] { return noDialogOpen() && m.selectedIndex() >= 0 && m.selectedIndex() < m.filteredCount(); };
    for (QKeyCombination keys : {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter),
                                 QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)})
        bind(keys, [this, &m] {
            // The Enter that ended a scanner's burst: the scan has added its product already.
            if (m_listener && m_listener->isScanEnter())
                return;
            m.keyboardAddSelected();
        }, hasSelection);
}

void SalesScreen::startCheckout()
{
    // The coroutine captures nothing; its parameters are copied into its frame, so it stays valid
    // if the page dies mid-checkout, and a page already gone skips processVenta.
    [[maybe_unused]] auto task = [](QPointer<SalesScreen> screen, SalesScreenServices* services) -> QCoro::Task<void> {
        try {
            if (screen)
                co_await services->processVenta(*screen);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error en el cobro: ") + QString::fromUtf8(e.what()));
        }
    }(QPointer<SalesScreen>(this), &m_services);
}

void SalesScreen::verTodosLosProductos()
{
    // Without an inventory callback the page opens its own inventory screen in its place.
    if (m_onVerInventario)
        m_onVerInventario();
    else
        m_services.openStandaloneInventory(*this);
}

void SalesScreen::syncSearchFields(const QString& text)
{
    Kit::syncText(m_header->search(), text);
    Kit::syncText(m_search->search(), text);
}

void SalesScreen::refresh()
{
    // External state first, then the cart, the frequent products and the payment panel.
    refreshExternalState();
    m_cart->refreshCart();
    m_cart->refreshFrequent();
    m_payment->refresh();
}

void SalesScreen::refreshExternalState()
{
    ValueNotifier<bool>* online = m_services.onlineNotifier();
    // No notifier counts as offline.
    m_header->refresh(online && online->value(), m_model->stockAlertCount());
    m_search->refresh(m_services.isWifiScannerServing(*this));
    m_cart->refreshScanStatus();
    m_payment->refreshFooter();
}

void SalesScreen::applyWidthRules() { m_header->applyWidthRules(window()->width()); }

// Keeps the resize filter on the page's current top-level window, as reparenting changes window();
// when the page is itself the window no filter is installed.
void SalesScreen::watchWindow()
{
    QWidget* w = window();
    if (w == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    if (w != this)
        w->installEventFilter(this);
    applyWidthRules();
}

void SalesScreen::listenActiveIndex(ValueNotifier<int>* notifier)
{
    // The old connection is cut first so a replaced notifier no longer reaches the page.
    disconnect(m_activeIndexConnection);
    m_activeIndexNotifier = notifier;
    if (notifier)
        m_activeIndexConnection = notifier->listen(this, [this] { onActiveIndexChanged(); });
}

void SalesScreen::setActiveIndexNotifier(ValueNotifier<int>* notifier)
{
    if (notifier != m_activeIndexNotifier)
        listenActiveIndex(notifier);
}

void SalesScreen::onActiveIndexChanged()
{
    // Every page switch redraws; the focus, rate and product reload happen only when this page
    // became the active one.
    refresh();
    if (m_activeIndexNotifier && m_activeIndexNotifier->value() == kPageIndex) {
        takeFocus();
        m_services.requestTasa();
        [[maybe_unused]] auto t = loadProducts();
    }
}

void SalesScreen::takeFocus()
{
    // A page shown again by the stack does not get the focus back by itself; without it the
    // page's keys go to the layout. A field inside the page that holds the focus keeps it.
    const auto focusIfOutside = [this] {
        QWidget* focus = QApplication::focusWidget();
        // The focus is taken only if the page is visible, no dialog is open, and the focus is
        // nowhere or outside the page.
        if (isVisible() && noDialogOpen() && (!focus || (focus != this && !isAncestorOf(focus))))
            setFocus(Qt::OtherFocusReason);
    };
    focusIfOutside();
    // Again after the events of the switch (a click on the sidebar ends after it).
    QTimer::singleShot(0, this, focusIfOutside);
}

bool SalesScreen::isScanningEnabled() const
{
    // With no active-page notifier the page counts as always active.
    return !m_checkoutRunning && (!m_activeIndexNotifier || m_activeIndexNotifier->value() == kPageIndex);
}

void SalesScreen::showToast(const QString& message, const QColor& background) { SnackBar::toast(this, message, background); }

QCoro::Task<void> SalesScreen::loadProducts(ReadFailure onFailure)
{
    QPointer<SalesScreen> self(this);
    // The deferred start and the loading state apply only to an empty product list; later reloads
    // begin at once.
    if (m_model->allProducts().empty()) {
        m_model->setLoadingProducts(true);
        // Read after the window's first frame, so that start-up paints at once and the loading
        // bar shows before the read.
        QTimer timer;
        timer.setSingleShot(true);
        // The page's end still resumes the read, which then stops.
        timer.start(kPageGoneMs);
        // The timer lives in the coroutine frame; the QPointer is null if the frame has ended
        // before the first frame arrives.
        afterFirstFrame(this, [ready = QPointer<QTimer>(&timer)] {
            if (ready)
                ready->start(0);
        });
        // Resumes on whichever comes first: the 0 ms restart after the first frame, or the 5 s
        // timeout.
        co_await qCoro(&timer, &QTimer::timeout);
        if (!self)
            co_return;
    }
    // Each call takes the next serial; a read whose serial is no longer current drops its rows.
    // For example, with reads 1 and 2 overlapping, read 1 finishes with load 1 against
    // m_loadSerial 2 and returns.
    const int load = ++m_loadSerial;
    try {
        // Nothing written to the catalogue since the last read: the page already holds it.
        std::optional<ReadStamp> stamp = m_services.productosStamp();
        // Skipped only when there is a stamp, it equals the one last stored, and nothing is
        // loading; without a stamp the read always runs.
        if (stamp && stamp == m_productosStamp && !m_model->isLoadingProducts())
            co_return;
        SalesScreenServices& services = m_services;
        for (;;) {
            QCoro::Task<std::vector<Producto>> reading = services.loadProductosInBackground();
            // Held in a shared_ptr so the indexing worker shares the rows with this frame instead
            // of copying them.
            auto products = std::make_shared<std::vector<Producto>>(co_await std::move(reading));
            // A later read is the one the page takes.
            if (!self || load != m_loadSerial)
                co_return;
            std::shared_ptr<ProductSearchIndex> index;
            // 5000 products are indexed on this thread; 5001 go to the worker.
            if (products->size() > kIndexHereUpTo) {
                // A big catalogue is indexed on a worker, while keys and paints go on.
                QFuture<std::shared_ptr<ProductSearchIndex>> indexing = QtConcurrent::run([products] {
                    auto built = std::make_shared<ProductSearchIndex>();
                    built->build(*products);
                    return built;
                });
                index = co_await indexing;
                if (!self || load != m_loadSerial)
                    co_return;
            }
            // Written meanwhile (a sale, a deletion, another store): those rows are out of date.
            const std::optional<ReadStamp> now = m_services.productosStamp();
            // With a stamp, a change during the read starts it again under the new stamp; without
            // a stamp the rows are taken as read.
            if (stamp && now != stamp) {
                stamp = now;
                continue;
            }
            if (index)
                m_model->setProducts(std::move(*products), std::move(*index));
            else
                m_model->setProducts(std::move(*products));
            // Stored so the next call can skip an unchanged catalogue.
            m_productosStamp = stamp;
            co_return;
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al cargar productos: ") + QString::fromUtf8(e.what()));
        // The model is touched only if the page still exists.
        if (self)
            m_model->productsLoadFailed();
        // Rethrown to the awaiting caller, such as the product dialog's save callback.
        if (onFailure == ReadFailure::Raise)
            throw;
    } catch (...) {
        logLine(QStringLiteral("Error al cargar productos."));
        if (self)
            m_model->productsLoadFailed();
        if (onFailure == ReadFailure::Raise)
            throw;
    }
}

void SalesScreen::focusSearch()
{
    // Always the header's field, not the search panel's; selectAll lets the next typing replace
    // the old query.
    m_header->search()->setFocus(Qt::ShortcutFocusReason);
    m_header->search()->selectAll();
}

bool SalesScreen::event(QEvent* event)
{
    // A new parent can put the page in another window, whose resizes must then be watched.
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QWidget::event(event);
}

bool SalesScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        applyWidthRules();
    // The event is never consumed; the window still handles its resize.
    return QWidget::eventFilter(watched, event);
}

void SalesScreen::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // A click on the page's background or on a button that takes no click focus: the field
    // inside the page that had the focus keeps it.
    if (event->reason() == Qt::MouseFocusReason && m_focusInside && m_focusInside->isVisible() && m_focusInside->isEnabled())
        m_focusInside->setFocus(Qt::OtherFocusReason);
}

void SalesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchWindow();
    applyWidthRules();
    refreshExternalState();
    // Only the first show takes the focus here; later switches take it in onActiveIndexChanged.
    if (!m_firstShown) {
        m_firstShown = true;
        takeFocus();
    }
}

QCoro::Task<void> SalesScreen::showSearchClientDialog() { return SalesDialogs::searchClient(*this, *m_model, m_services); }

void SalesScreen::showNotificationsDialog() { SalesDialogs::notifications(*this, m_model->stockAlerts()); }

void SalesScreen::showSessionInfoModal() { SalesDialogs::sessionInfo(*this); }

QCoro::Task<void> SalesScreen::showQuantityDialog(int line) { return SalesDialogs::quantity(*this, *m_model, line); }
