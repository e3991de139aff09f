/*
 * Builds the admin page: a scrolling column with a header, statistics tiles, a tenant field and
 * debug tools, whose signals start a stats reload, a tenant switch or a store wipe. Stats reload
 * each time the page becomes the active one and on its first showing. The switch and the wipe are
 * coroutines that share m_busy, so only one runs at a time. Each holds a QPointer so it stops
 * touching the widget if the widget is destroyed during an await, and each ends by emitting its
 * finished signal.
 */
#include "screens/admin/admin_panel_screen.h"
#include "widgets/first_load.h"

#include "core/errors.h"
#include "core/log.h"
#include "widgets/dialogs.h"
#include "widgets/snack_bar.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
}  // namespace

AdminPanelScreen::AdminPanelScreen(AdminServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("adminPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("variant", QStringLiteral("page"));
    // The panel scrolls rather than widen the window's pages.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("adminScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setProperty("variant", QStringLiteral("page"));
    scroll->setWidget(content);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(AdminRules::kPageMargin, 24, AdminRules::kPageMargin, 24);
    col->setSpacing(16);
    auto* header = new AdminHeader(content);
    col->addWidget(header);
    m_tiles = new AdminTilesPanel(content);
    col->addWidget(m_tiles);
    m_tenant = new TenantPanel(content);
    col->addWidget(m_tenant);
    auto* tools = new DebugToolsPanel(content);
    col->addWidget(tools);
    col->addStretch(1);
    connect(header, &AdminHeader::refreshRequested, this, [this] { loadStats(); });
    connect(m_tenant, &TenantPanel::switchRequested, this, [this] { switchTenant(); });
    connect(tools, &DebugToolsPanel::wipeRequested, this, [this] { resetDatabase(); });

    // Tiles are drawn from whatever m_counts holds before any load, so the panel has its layout at
    // once.
    m_tiles->showTiles(AdminRules::tiles(m_counts));
    // A failure reading the stored tenant is only logged and leaves the field empty, so
    // construction goes on.
    try {
        m_tenant->field()->setText(m_services.storedTenant());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error leyendo tenant_id: ") + errorText(e));
    }
    if (activeIndexNotifier)
        activeIndexNotifier->listen(this, [this, activeIndexNotifier] {
            if (activeIndexNotifier->value() == kPageIndex)
                loadStats();
        });
    firstLoad(this, activeIndexNotifier, kPageIndex, [this] {
        // This loads only if no loadStats has started yet, so an earlier load from the listener
        // above is not repeated.
        if (m_loads == 0)
            loadStats();
    });
}

// The tiles keep 1.6 times as wide as high.
void AdminPanelScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (const std::optional<int> height = AdminRules::tilesHeight(width()))
        m_tiles->setFixedHeight(*height);
}

void AdminPanelScreen::setLoading(bool loading)
{
    m_isLoading = loading;
    m_tiles->setLoading(loading);
}

void AdminPanelScreen::snack(const QString& text, QRgb color, bool colored)
{
    SnackMessage m;
    m.text = text;
    if (colored)
        m.background = AppTheme::color(color);
    m.durationMs = 4000;
    SnackBar::of(this).show(m);
}

QCoro::Task<void> AdminPanelScreen::loadStats()
{
    // The counts are read at once, before anything is painted: the spinner would never show.
    m_isLoading = true;
    // m_loads counts every start, including ones that fail. A throw from counts() is logged and
    // leaves the tiles as they were; either way the loading flag drops and statsLoaded is emitted.
    ++m_loads;
    try {
        m_counts = m_services.counts();
        m_tiles->showTiles(AdminRules::tiles(m_counts));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error loading admin stats: ") + errorText(e));
    }
    setLoading(false);
    Q_EMIT statsLoaded();
    co_return;
}

QCoro::Task<void> AdminPanelScreen::switchTenant()
{
    const std::optional<QString> asked = AdminRules::tenantToSwitch(m_tenant->field()->text());
    // Nothing happens when the rules find no tenant to switch to, or when another operation holds
    // m_busy.
    if (!asked || m_busy)
        co_return;
    const QString tenant = *asked;
    // self turns null if the widget is destroyed while a call is suspended. After that no member
    // is read or written, including m_busy and the loading flag.
    QPointer<AdminPanelScreen> self(this);
    AdminServices& services = m_services;
    m_busy = true;
    setLoading(true);
    try {
        auto switching = services.switchTenant(tenant);
        co_await std::move(switching);
        if (self) {
            auto reload = loadStats();
            co_await std::move(reload);
        }
        if (self)
            snack(AdminRules::switchedText(tenant), 0, false);
    } catch (const std::exception& e) {
        if (self)
            snack(QStringLiteral("Error al cambiar de comercio: ") + shownError(e), AppTheme::errorAccent, true);
    }
    if (!self)
        co_return;
    m_busy = false;
    setLoading(false);
    Q_EMIT switchFinished();
}

QCoro::Task<void> AdminPanelScreen::resetDatabase()
{
    if (m_busy)
        co_return;
    QPointer<AdminPanelScreen> self(this);
    // m_busy is taken before the dialog, so a switch or another wipe asked for while the question
    // is open is ignored.
    m_busy = true;
    Confirmation question;
    question.name = QStringLiteral("resetDatabaseDialog");
    question.title = QStringLiteral("¿Restablecer Base de Datos?");
    question.message = QStringLiteral("Esta acción eliminará todas las ventas locales y productos de forma permanente. Solo para desarrollo.");
    question.actionText = QStringLiteral("Restablecer");
    question.destructive = true;
    question.glyph = Icons::warningAmber;
    auto asking = confirm(this, question);
    const bool yes = co_await std::move(asking);
    if (!self)
        co_return;
    // A refusal clears m_busy and reports resetFinished without ever showing the spinner.
    if (!yes) {
        m_busy = false;
        Q_EMIT resetFinished();
        co_return;
    }
    setLoading(true);
    try {
        // wipeStore runs synchronously; the reload then turns the spinner off and repaints the
        // tiles with the new counts.
        m_services.wipeStore();
        auto reload = loadStats();
        co_await std::move(reload);
        if (self)
            snack(QStringLiteral("Base de datos restablecida con éxito."), 0, false);
    } catch (const std::exception& e) {
        // One transaction: nothing is half-deleted. The spinner stays until the next load.
        logLine(QStringLiteral("Error al restablecer la base de datos: ") + errorText(e));
        if (self) {
            // Showing the spinner again keeps the tiles marked as loading after a failed wipe,
            // whatever state the reload left.
            setLoading(true);
            snack(QStringLiteral("Error al restablecer la base de datos: ") + shownError(e), AppTheme::errorAccent, true);
        }
    }
    if (!self)
        co_return;
    // On failure the spinner is still on at this point; only m_busy is released.
    m_busy = false;
    Q_EMIT resetFinished();
}
