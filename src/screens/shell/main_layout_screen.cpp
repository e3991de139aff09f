/*
 * The main window's shell: a dark top bar with the business name, tax id, shortcut hint and rate
 * chip, then a sidebar and a stack of nine lazily built pages. Page makers are registered first.
 * Each slot in the stack holds an empty placeholder until ensurePage swaps in the real page,
 * either on demand or one at a time after the first frame. The shell keeps keyboard focus inside
 * the current page and binds function keys and Ctrl+digit to pages. It also syncs or manually sets
 * the rate shown in the chip, runs one background update check after the first show, and unlocks
 * the admin page with a password.
 */
#include "screens/shell/main_layout_screen.h"

#include "screens/shell/page.h"
#include "widgets/kit.h"

#include "core/developer_access.h"
#include "core/errors.h"
#include "core/install_settings.h"
#include "core/log.h"
#include "core/merchant_id.h"
#include "core/money.h"
#include "core/settings.h"
#include "core/preferences.h"
#include "screens/admin/admin_panel_screen.h"
#include "screens/clients/clients_screen.h"
#include "screens/dashboard/home_screen.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/suppliers/suppliers_screen.h"
#include "screens/fiados/fiados_screen.h"
#include "screens/reports/reports_screen.h"
#include "screens/sales/sales_screen.h"
#include "screens/shell/shell_services.h"
#include "screens/shell/update_checker.h"
#include "theme/app_theme.h"
#include "widgets/first_load.h"
#include "widgets/key_router.h"
#include "widgets/progress_indicators.h"
#include "screens/shell/shell_dialogs.h"
#include "screens/shell/sidebar.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {
QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// With defaultColor the background is left unset, so the color argument is ignored. The duration
// is in milliseconds.
void snack(QWidget* w, const QString& text, QRgb color, int ms, bool defaultColor = false)
{
    SnackMessage m;
    m.text = text;
    if (!defaultColor)
        m.background = AppTheme::color(color);
    m.durationMs = ms;
    m.style = SnackMessage::Style::Plain;
    SnackBar::of(w).show(m);
}

QLabel* barLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent) { return Kit::label(text, font, tone, parent); }
}  // namespace

// The rate chip: a single tap (after the double-tap interval) or a double tap, never both.
class TasaChip : public QWidget {
    Q_OBJECT
public:
    // A release starts the single-shot timer, and a double click within this interval stops it. So
    // tapped fires only when no second click follows within 300 ms.
    static constexpr int kDoubleTapMs = 300;

    explicit TasaChip(QWidget* parent) : QWidget(parent), m_tapTimer(new QTimer(this))
    {
        setObjectName(QStringLiteral("tasaChip"));
        setAttribute(Qt::WA_StyledBackground, true);
        setCursor(Qt::PointingHandCursor);
        setProperty("variant", QStringLiteral("darkChip"));
        setFixedHeight(24);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 8, 0);
        row->setSpacing(6);
        m_text = barLabel(QString(), AppTheme::font(12, QFont::DemiBold), Tone::DarkText, this);
        m_text->setObjectName(QStringLiteral("tasaChipText"));
        row->addWidget(m_text);
        m_icon = barLabel(AppTheme::icon(Icons::sync), AppTheme::iconFont(14), Tone::DarkMuted, this);
        row->addWidget(m_icon);
        m_spinner = new Spinner(AppTheme::color(AppTheme::warningSpinner), 12, this);
        m_spinner->hide();
        row->addWidget(m_spinner);
        m_tapTimer->setSingleShot(true);
        m_tapTimer->setInterval(kDoubleTapMs);
        // Only the timer's timeout emits tapped, so a single tap reaches listeners 300 ms after
        // the release.
        connect(m_tapTimer, &QTimer::timeout, this, &TasaChip::tapped);
    }
    void setText(const QString& text) { m_text->setText(text); }
    QString text() const { return m_text->text(); }
    void setBusy(bool busy)
    {
        m_icon->setVisible(!busy);
        m_spinner->setVisible(busy);
    }
    // Reads the spinner's own hidden flag, which setBusy sets, so the result holds even while the
    // chip itself is not shown.
    bool isBusy() const { return !m_spinner->isHidden(); }

Q_SIGNALS:
    void tapped();
    void doubleTapped();

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // A new gesture; the release after a double click is swallowed only right after it.
        if (e->button() == Qt::LeftButton)
            m_swallowRelease = false;
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        // Qt delivers press, release, double-click, release. Without this, the final release would
        // start a single tap after the double tap.
        if (m_swallowRelease) {
            m_swallowRelease = false;
            return;
        }
        // A release outside the chip, after dragging off it, does not count as a tap.
        if (rect().contains(e->position().toPoint()))
            m_tapTimer->start();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        m_tapTimer->stop();
        m_swallowRelease = true;
        Q_EMIT doubleTapped();
    }

private:
    QLabel* m_text;
    QLabel* m_icon;
    Spinner* m_spinner;
    QTimer* m_tapTimer;
    bool m_swallowRelease = false;
};

MainLayoutScreen::MainLayoutScreen(PageServices services, QWidget* parent)
    : QWidget(parent), m_pageServices(services), m_services(services.shell), m_updates(services.updates)
{
    setObjectName(QStringLiteral("mainLayout"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("variant", QStringLiteral("page"));

    // 1. Business profile for the top bar.
    loadBusinessProfile();
    // 2. Active-page notifier.
    m_activeIndexNotifier = new ValueNotifier<int>(0, this);
    // 3. Focus retention.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] { onFocusChanged(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The sidebar gets the current index, the admin flag as it stands now, and a callback into
    // switchTab.
    m_sidebar = new AppSidebar(m_services, m_currentIndex, [this](int index) { switchTab(index); }, m_isAdminEnabled, this);
    row->addWidget(m_sidebar);
    m_stack = new QStackedWidget(this);
    row->addWidget(m_stack, 1);
    column->addLayout(row, 1);

    // 5. The nine pages, in index order (4., the update check, runs after the first frame).
    buildPages();
    // 6. Periodic rate check.
    m_services.startPeriodicTasaCheck();
    // 7. Developer access.
    checkAdminActivation();

    // The chip refreshes on every rate change, and once here for the initial value.
    m_services.tasaNotifier().listen(this, [this] { updateTasaChip(); });
    updateTasaChip();
    bindKeys();
}

MainLayoutScreen::~MainLayoutScreen()
{
    // The window's own hide in ~QWidget moves the focus, when this part is already gone.
    disconnect(m_focusConnection);
    m_services.stopPeriodicTasaCheck();
}

void MainLayoutScreen::loadBusinessProfile()
{
    try {
        // An unset name falls back to a fixed name. A read failure is logged and leaves the
        // previous values in place.
        m_businessName = Settings::text(Setting::FiscalNombre).value_or(QStringLiteral("VedovuvIZI"));
        m_businessId = Settings::text(Setting::FiscalRif).value_or(QString());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error cargando perfil del negocio: ") + errorText(e));
    }
}

void MainLayoutScreen::checkAdminActivation()
{
    try {
        const bool enabled = Settings::boolean(Setting::AdminPanelEnabled).value_or(false);
        // The sidebar is touched only when the flag actually changes.
        if (enabled != m_isAdminEnabled) {
            m_isAdminEnabled = enabled;
            m_sidebar->setShowAdmin(enabled);
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error verificando activacion admin: ") + errorText(e));
    }
}

void MainLayoutScreen::buildPages()
{
    ValueNotifier<int>* n = m_activeIndexNotifier;
    // go builds the callbacks that let one page switch to another.
    const auto go = [this](Page page) { return [this, page] { switchTab(Pages::index(page)); }; };
    // Makers are stored by page index; no page is built here.
    const auto put = [this](Page page, std::function<QWidget*(QWidget*)> make) { m_makers[size_t(Pages::index(page))] = std::move(make); };
    put(Page::Dashboard, [=, this](QWidget* in) {
        return new HomeScreen(go(Page::Sales), go(Page::Inventory), go(Page::Reports), n, m_pageServices.dashboard, in);
    });
    put(Page::Sales, [=, this](QWidget* in) { return new SalesScreen(false, go(Page::Inventory), n, m_pageServices.sales, in); });
    put(Page::Inventory, [=, this](QWidget* in) { return new InventoryScreen(false, go(Page::Sales), n, m_pageServices.inventory, in); });
    put(Page::Clients, [=, this](QWidget* in) { return new ClientsScreen(m_pageServices.clients, n, in); });
    put(Page::Reports, [=, this](QWidget* in) { return new ReportsScreen(m_pageServices.reports, n, in); });
    // Settings is the one page made without the active-index notifier.
    put(Page::Settings, [this](QWidget* in) { return new SettingsScreen(m_pageServices.settings, in); });
    put(Page::Admin, [=, this](QWidget* in) { return new AdminPanelScreen(m_pageServices.admin, n, in); });
    put(Page::Suppliers, [=, this](QWidget* in) { return new SuppliersScreen(m_pageServices.suppliers, n, in); });
    put(Page::Fiados, [=, this](QWidget* in) { return new FiadosScreen(m_pageServices.fiados, n, in); });
    // Only the page shown is made before the first frame; each other one stands as an empty slot
    // until it is first needed or its turn comes in the idle moments after that frame.
    for (int i = 0; i < kPageCount; ++i) {
        auto* slot = new QWidget(m_stack);
        slot->setObjectName(QStringLiteral("pageSlot"));
        m_stack->addWidget(slot);
    }
    // The current page replaces its slot before the stack is told to show it.
    ensurePage(m_currentIndex);
    m_stack->setCurrentIndex(m_currentIndex);
    // Hands the remaining pages to buildNextPageWhenIdle through FirstLoadDetail::Watch.
    new FirstLoadDetail::Watch(this, this, [this] { buildNextPageWhenIdle(); });
}

QWidget* MainLayoutScreen::ensurePage(int index)
{
    // An out-of-range index gives nullptr, and a built page is returned as is, so each maker runs
    // at most once.
    if (index < 0 || index >= kPageCount)
        return nullptr;
    if (QWidget* page = m_pages[size_t(index)])
        return page;
    // Made inside the stack: reparenting a finished page would resolve the style sheet of its
    // whole tree a second time.
    QWidget* page = m_makers[size_t(index)](m_stack);
    m_pages[size_t(index)] = page;
    // Inserting the page at the slot's index pushes the slot to index+1, and if the slot was
    // current the stack keeps showing it. So the index is set back to show the page before the
    // slot is removed and deleted later.
    QWidget* slot = m_stack->widget(index);
    const bool current = m_stack->currentIndex() == index;
    m_stack->insertWidget(index, page);
    if (current)
        m_stack->setCurrentIndex(index);
    m_stack->removeWidget(slot);
    slot->deleteLater();
    return page;
}

void MainLayoutScreen::buildNextPageWhenIdle()
{
    // Builds the first missing page in index order, then schedules itself again. Once every page
    // exists, it stops rescheduling.
    for (int i = 0; i < kPageCount; ++i) {
        if (!m_pages[size_t(i)]) {
            ensurePage(i);
            // One page at a time, far enough apart that the read each page starts after it is
            // made runs on its own: keys and paints go between them.
            QTimer::singleShot(kIdlePageMs, this, [this] { buildNextPageWhenIdle(); });
            return;
        }
    }
}

void MainLayoutScreen::bindKeys()
{
    // Each sidebar page gets its function key and Ctrl with its digit. The admin page's keys carry
    // a predicate on m_isAdminEnabled, while other pages pass an empty std::function.
    for (const PageInfo& p : Pages::sidebarOrder()) {
        const int i = Pages::index(p.page);
        std::function<bool()> enabled;
        if (p.page == Page::Admin)
            enabled = [this] { return m_isAdminEnabled; };
        KeyRouter::bind(this, QKeyCombination(p.functionKey), [this, i] { switchTab(i); }, enabled);
        KeyRouter::bind(this, QKeyCombination(Qt::ControlModifier, p.digitKey), [this, i] { switchTab(i); }, enabled);
    }
    // Ctrl+Shift+Alt+A opens the admin password prompt.
    KeyRouter::bind(this, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_A),
                    [this] { promptAdminPassword(); });
}

QWidget* MainLayoutScreen::buildTopBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setProperty("variant", QStringLiteral("dark"));
    bar->setFixedHeight(38);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(8);

    row->addWidget(barLabel(AppTheme::icon(Icons::star), AppTheme::iconFont(16), Tone::Star, bar));
    m_nameLabel = barLabel(m_businessName, AppTheme::font(13, QFont::Bold), Tone::OnPrimary, bar);
    m_nameLabel->setObjectName(QStringLiteral("businessName"));
    row->addWidget(m_nameLabel);
    const QString id = formatMerchantId(m_businessId);
    // An empty formatted id hides the label. Otherwise the id is prefixed with a separator.
    m_idLabel = barLabel(id.isEmpty() ? QString() : QStringLiteral("|  ") + id, AppTheme::font(12, QFont::Medium),
                         Tone::DarkMuted, bar);
    m_idLabel->setObjectName(QStringLiteral("businessId"));
    m_idLabel->setVisible(!id.isEmpty());
    row->addWidget(m_idLabel);

    row->addStretch(1);
    auto* hint = barLabel(QStringLiteral("Atajos: [F2] Buscar  |  [F6] Asistente de Caja  |  [F12] Cobrar"),
                          AppTheme::font(11, QFont::Medium), Tone::Muted, bar);
    hint->setObjectName(QStringLiteral("shortcutsHint"));
    row->addWidget(hint);
    row->addStretch(1);

    m_chip = new TasaChip(bar);
    // The chip's timer keeps these two signals apart: a tap syncs online, and a double tap opens
    // the manual dialog.
    connect(m_chip, &TasaChip::tapped, this, [this] { syncTasaOnline(); });
    connect(m_chip, &TasaChip::doubleTapped, this, [this] { showManualTasaDialog(); });
    row->addWidget(m_chip);
    return bar;
}

QWidget* MainLayoutScreen::page(int index)
{
    return ensurePage(index);
}

QString MainLayoutScreen::businessNameText() const
{
    return m_nameLabel->text();
}

QString MainLayoutScreen::businessIdText() const
{
    // Returns empty while the label is hidden.
    return m_idLabel->isHidden() ? QString() : m_idLabel->text();
}

QString MainLayoutScreen::tasaChipText() const
{
    return m_chip->text();
}

QWidget* MainLayoutScreen::tasaChip() const
{
    return m_chip;
}

void MainLayoutScreen::updateTasaChip()
{
    // Formats the notifier's current rate with formatMoney.
    m_chip->setText(QStringLiteral("Tasa BCV: ") + formatMoney(m_services.tasaNotifier().value()) + QStringLiteral(" Bs/$"));
}

void MainLayoutScreen::setSyncingTasa(bool syncing)
{
    m_isSyncingTasa = syncing;
    m_chip->setBusy(syncing);
}

void MainLayoutScreen::switchTab(int index)
{
    // Reselecting the same page or passing an out-of-range index does nothing, so the focus is
    // left alone.
    if (index == m_currentIndex || index < 0 || index >= kPageCount)
        return;
    ensurePage(index);
    m_currentIndex = index;
    m_stack->setCurrentIndex(index);
    m_sidebar->setSelectedIndex(index);
    m_activeIndexNotifier->setValue(index);
    // Deferred one turn so the new page is shown before focus is checked. Focus already inside the
    // shell stays where it is.
    QTimer::singleShot(0, this, [this] {
        if (!focusIsInside())
            focusCurrentPage();
    });
}

bool MainLayoutScreen::focusIsInside() const
{
    // The layout itself holding the focus counts as dropped: the page's own keys would not act.
    // While another window is active, the window keeps the widget it gives the focus back to.
    const QWidget* focus = isActiveWindow() ? QApplication::focusWidget() : window()->focusWidget();
    return focus && focus != this && isAncestorOf(focus);
}

void MainLayoutScreen::focusCurrentPage()
{
    QWidget* page = m_stack->currentWidget();
    // A hidden or disabled page cannot take focus, so the layout itself takes it instead.
    if (page && page->isVisible() && page->isEnabled())
        page->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void MainLayoutScreen::onFocusChanged()
{
    // Refocuses only while shown, with focus outside the shell and no modal dialog or popup
    // active, so dialogs keep their focus.
    auto shouldRefocus = [this] {
        return isVisible() && !focusIsInside() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
    };
    // m_refocusQueued merges a burst of focus changes into one deferred attempt.
    if (m_refocusQueued || !shouldRefocus())
        return;
    m_refocusQueued = true;
    // The condition is checked again when the timer fires, since focus may have settled by then.
    QTimer::singleShot(0, this, [this, shouldRefocus] {
        m_refocusQueued = false;
        if (shouldRefocus())
            focusCurrentPage();
    });
}

void MainLayoutScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs only on the first show. Later shows keep whatever focus they return to.
    if (m_firstShown)
        return;
    m_firstShown = true;
    if (!focusIsInside())
        focusCurrentPage();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { checkForUpdates(); });
}

QCoro::Task<void> MainLayoutScreen::checkForUpdates()
{
    QPointer<MainLayoutScreen> self(this);
    UpdateChecker& updates = m_updates;
    try {
        // An offer is shown only if the shell still exists. Every failure, including non-standard
        // exceptions, is only logged.
        const std::optional<UpdateOffer> offer = co_await updates.checkForUpdate();
        if (offer && self)
            updates.showOffer(self, *offer);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al verificar actualizaciones de fondo: ") + errorText(e));
    } catch (...) {
        logLine(QStringLiteral("Error al verificar actualizaciones de fondo: error desconocido"));
    }
}

QCoro::Task<void> MainLayoutScreen::syncTasaOnline()
{
    // A tap during a sync is ignored, and the chip shows its spinner meanwhile.
    if (m_isSyncingTasa)
        co_return;
    QPointer<MainLayoutScreen> self(this);
    ShellServices& services = m_services;
    setSyncingTasa(true);
    // A default-colored snack lasting 1000 ms; the 0 color is ignored because defaultColor is
    // true.
    snack(this, QStringLiteral("Sincronizando tasa BCV oficial..."), 0, 1000, true);
    try {
        const TasaFetchOutcome outcome = co_await services.fetchTasa();
        if (self) {
            // outcome.ok separates a fetched rate from a reported error. Thrown errors go to the
            // catches below.
            if (outcome.ok)
                snack(self, QStringLiteral("Tasa BCV sincronizada: ") + formatMoney(outcome.rate) + QStringLiteral(" Bs./$"), AppTheme::success, 4000);
            else
                snack(self, QStringLiteral("Error al sincronizar: ") + outcome.error, AppTheme::error, 4000);
        }
    } catch (const std::exception& e) {
        if (self)
            snack(self, QStringLiteral("Error al sincronizar: ") + shownError(e), AppTheme::error, 4000);
    } catch (...) {
        if (self)
            snack(self, QStringLiteral("Error al sincronizar: error desconocido"), AppTheme::error, 4000);
    }
    // Busy is cleared on every path, as long as the shell still exists.
    if (self)
        self->setSyncingTasa(false);
}

void MainLayoutScreen::showManualTasaDialog()
{
    auto* dialog = new ManualTasaDialog(m_services.tasaNotifier().value(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The rate goes to preferences first. Only if that succeeds is the notifier updated, which
    // refreshes the chip, and the dialog closed. On failure the dialog stays open.
    connect(dialog, &ManualTasaDialog::saveRequested, this, [this, dialog](double rate) {
        try {
            Settings::setDecimal(Setting::TasaBcv, rate);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error al guardar la tasa manual: ") + errorText(e));
            snack(this, QStringLiteral("Error al guardar la tasa: ") + shownError(e), AppTheme::error, 4000);
            return;
        }
        m_services.tasaNotifier().setValue(rate);
        dialog->accept();
        snack(this, QStringLiteral("Tasa BCV actualizada manualmente a ") + formatMoney(rate) + QStringLiteral(" Bs./$"), AppTheme::success, 4000);
    });
    dialog->open();
}

void MainLayoutScreen::promptAdminPassword()
{
    auto* dialog = new AdminPasswordDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &AdminPasswordDialog::activateRequested, this,
            [this, dialog](const QString& password) { activateAdmin(password, dialog); });
    dialog->open();
}

void MainLayoutScreen::activateAdmin(const QString& password, QWidget* dialog)
{
    // A wrong password leaves the dialog open for another try.
    if (!DeveloperAccess::verify(password, InstallSettings::current())) {
        snack(this, QStringLiteral("Contraseña incorrecta"), AppTheme::error, 4000);
        return;
    }
    // The dialog closes before the flag is saved, so a failed save only shows a snack.
    dialog->close();
    try {
        Settings::setBoolean(Setting::AdminPanelEnabled, true);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al guardar la activación admin: ") + errorText(e));
        snack(this, QStringLiteral("Error al activar el panel: ") + shownError(e), AppTheme::error, 4000);
        return;
    }
    m_isAdminEnabled = true;
    m_sidebar->setShowAdmin(true);
    // Repeats switchTab's steps, but without its same-index return or its deferred focus check.
    ensurePage(kAdminPage);
    m_currentIndex = kAdminPage;
    m_stack->setCurrentIndex(kAdminPage);
    m_sidebar->setSelectedIndex(kAdminPage);
    m_activeIndexNotifier->setValue(kAdminPage);
    snack(this, QStringLiteral("Panel de administración activado con éxito."), 0, 4000, true);
}

#include "main_layout_screen.moc"
