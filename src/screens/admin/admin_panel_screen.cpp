#include "screens/admin/admin_panel_screen.h"
#include "widgets/first_load.h"

#include "core/errors.h"
#include "core/log.h"
#include "widgets/dialogs.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"
#include "widgets/snack_bar.h"

#include <QGridLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

const char* roundIconState(Tone tone)
{
    switch (tone) {
    case Tone::Success: return "positive";
    case Tone::Warning: return "warning";
    case Tone::Muted: return "neutral";
    default: return "info";
    }
}
}  // namespace

AdminStatTile::AdminStatTile(const QString& name, const QString& title, char32_t glyph, QWidget* parent) : QFrame(parent)
{
    setObjectName(name);
    setProperty("variant", QStringLiteral("card"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 14, 18, 14);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    col->addWidget(Kit::label(title, AppTheme::font(12, QFont::DemiBold), Tone::Secondary, this));
    m_value = Kit::label(QStringLiteral("0"), AppTheme::font(34, QFont::ExtraBold), Tone::Title, this);
    m_value->setObjectName(QStringLiteral("tileValue"));
    col->addWidget(m_value);
    m_subtitle = Kit::label(QString(), AppTheme::font(12, QFont::Medium), Tone::Primary, this);
    m_subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    m_subtitle->hide();
    col->addWidget(m_subtitle);
    col->addStretch(1);
    row->addLayout(col, 1);
    m_icon = Kit::icon(glyph, 24, Tone::Primary, this);
    m_icon->setFixedSize(44, 44);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setProperty("variant", QStringLiteral("badge"));
    row->addWidget(m_icon, 0, Qt::AlignTop);
}

void AdminStatTile::setValue(qint64 value, Tone tone, const QString& subtitle)
{
    m_tone = tone;
    m_value->setText(QString::number(value));
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    Kit::setTone(m_subtitle, tone);
    Kit::setTone(m_icon, tone);
    Kit::setStyleProperty(m_icon, "state", QString::fromLatin1(roundIconState(tone)));
}

QString AdminStatTile::valueText() const { return m_value->text(); }

QString AdminStatTile::subtitleText() const { return m_subtitle->isHidden() ? QString() : m_subtitle->text(); }

int AdminStatTile::heightForWidth(int width) const { return int(width / 1.6); }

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
    col->setContentsMargins(28, 24, 28, 24);
    col->setSpacing(16);

    // Header.
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(Kit::icon(Icons::adminPanel, 34, Tone::Primary, this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(Kit::label(QStringLiteral("Panel de Control del Desarrollador"), AppTheme::headlineMedium(), Tone::Title, this));
    titles->addWidget(Kit::label(QStringLiteral("Herramientas de diagnóstico, base de datos local y sincronización"),
                                 AppTheme::bodyMedium(), Tone::Secondary, this));
    head->addLayout(titles, 1);
    QToolButton* refresh = Kit::iconButton(Icons::refresh, AppTheme::primary, 22, QStringLiteral("refreshStats"), this);
    connect(refresh, &QToolButton::clicked, this, [this] { loadStats(); });
    head->addWidget(refresh, 0, Qt::AlignTop);
    col->addLayout(head);

    // Tiles or spinner.
    m_stack = new QStackedWidget(this);
    auto* tiles = new QWidget(m_stack);
    auto* grid = new QGridLayout(tiles);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    m_tiles[0] = new AdminStatTile(QStringLiteral("productosTile"), QStringLiteral("Productos en Catálogo"), Icons::inventory2, tiles);
    m_tiles[1] = new AdminStatTile(QStringLiteral("ventasTile"), QStringLiteral("Ventas Registradas"), Icons::shoppingBag, tiles);
    m_tiles[2] = new AdminStatTile(QStringLiteral("unsyncedTile"), QStringLiteral("Ventas sin Sincronizar"), Icons::cloudUpload, tiles);
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(m_tiles[i], 0, i);
        grid->setColumnStretch(i, 1);
    }
    m_stack->addWidget(tiles);
    auto* spinnerPage = new QWidget(m_stack);
    auto* sp = new QVBoxLayout(spinnerPage);
    auto* spinner = new Spinner(AppTheme::color(AppTheme::primary), 32, spinnerPage);
    spinner->setObjectName(QStringLiteral("adminSpinner"));
    sp->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
    m_stack->setFixedHeight(160);
    col->addWidget(m_stack);

    // Tenants.
    col->addWidget(Kit::divider(this));
    col->addWidget(Kit::label(QStringLiteral("Gestión de Comercios (Multi-Tenant)"), AppTheme::titleMedium(), Tone::Title, this));
    QLabel* tenantText = Kit::label(QStringLiteral("Define el identificador del comercio. Al cambiarlo se abrirá una base de datos local aislada."),
                                    AppTheme::bodyMedium(), Tone::Secondary, this);
    tenantText->setWordWrap(true);
    col->addWidget(tenantText);
    auto* tenantRow = new QHBoxLayout;
    auto* fieldCol = new QVBoxLayout;
    fieldCol->setSpacing(4);
    fieldCol->addWidget(Kit::label(QStringLiteral("Identificador del Comercio (Tenant ID)"), AppTheme::font(13, QFont::DemiBold), Tone::Body, this));
    m_tenant = new QLineEdit(this);
    m_tenant->setObjectName(QStringLiteral("tenantField"));
    m_tenant->setPlaceholderText(QStringLiteral("ej: bodega_centro, bodega_oeste"));
    m_tenant->setMinimumHeight(40);
    m_tenant->addAction(Kit::glyphIcon(Icons::storefront, AppTheme::iconMuted, 18), QLineEdit::LeadingPosition);
    fieldCol->addWidget(m_tenant);
    tenantRow->addLayout(fieldCol, 1);
    m_switch = new QPushButton(QStringLiteral("Cambiar Comercio"), this);
    m_switch->setObjectName(QStringLiteral("switchTenantButton"));
    m_switch->setProperty("variant", QStringLiteral("success"));
    m_switch->setMinimumHeight(40);
    m_switch->setCursor(Qt::PointingHandCursor);
    tenantRow->addWidget(m_switch, 0, Qt::AlignBottom);
    col->addLayout(tenantRow);
    connect(m_switch, &QPushButton::clicked, this, [this] { switchTenant(); });
    connect(m_tenant, &QLineEdit::returnPressed, this, [this] { switchTenant(); });

    // Debugging.
    col->addWidget(Kit::divider(this));
    col->addWidget(Kit::label(QStringLiteral("Herramientas de Depuración"), AppTheme::titleMedium(), Tone::Title, this));
    m_reset = new QPushButton(QStringLiteral("Restablecer Base de Datos Local"), this);
    m_reset->setObjectName(QStringLiteral("resetDatabaseButton"));
    m_reset->setProperty("variant", QStringLiteral("dangerOutlined"));
    m_reset->setIcon(Kit::glyphIcon(Icons::deleteIcon, AppTheme::negative, 18));
    m_reset->setMinimumHeight(40);
    m_reset->setCursor(Qt::PointingHandCursor);
    connect(m_reset, &QPushButton::clicked, this, [this] { resetDatabase(); });
    col->addWidget(m_reset, 0, Qt::AlignLeft);
    col->addStretch(1);

    showCounts();
    try {
        m_tenant->setText(m_services.storedTenant());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error leyendo tenant_id: ") + errorText(e));
    }
    if (activeIndexNotifier)
        activeIndexNotifier->listen(this, [this, activeIndexNotifier] {
            if (activeIndexNotifier->value() == kPageIndex)
                loadStats();
        });
    firstLoad(this, activeIndexNotifier, kPageIndex, [this] {
        if (m_loads == 0)
            loadStats();
    });
}

// The tiles keep 1.6 times as wide as high.
void AdminPanelScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page less its margins (28 each side) and the two gaps between tiles.
    const int tileWidth = (width() - 2 * 28 - 2 * 16) / 3;
    if (tileWidth > 0)
        m_stack->setFixedHeight(std::max(120, int(tileWidth / 1.6)));
}

void AdminPanelScreen::setLoading(bool loading)
{
    m_isLoading = loading;
    m_stack->setCurrentIndex(loading ? 1 : 0);
}

void AdminPanelScreen::showCounts()
{
    m_tiles[0]->setValue(m_counts.productos, Tone::Primary, QString());
    m_tiles[1]->setValue(m_counts.ventas, Tone::Success, QString());
    if (m_counts.unsynced == 0)
        m_tiles[2]->setValue(0, Tone::Muted, QStringLiteral("Todo al día"));
    else
        m_tiles[2]->setValue(m_counts.unsynced, Tone::Warning, QStringLiteral("Requiere conexión Supabase"));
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
    ++m_loads;
    try {
        m_counts = m_services.counts();
        showCounts();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error loading admin stats: ") + errorText(e));
    }
    setLoading(false);
    Q_EMIT statsLoaded();
    co_return;
}

QCoro::Task<void> AdminPanelScreen::switchTenant()
{
    const QString tenant = m_tenant->text().trimmed();
    if (tenant.isEmpty() || m_busy)
        co_return;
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
            snack(QStringLiteral("Cambiado al comercio: ") + tenant + QStringLiteral(" con éxito."), 0, false);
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
    if (!yes) {
        m_busy = false;
        Q_EMIT resetFinished();
        co_return;
    }
    setLoading(true);
    try {
        m_services.wipeStore();
        auto reload = loadStats();
        co_await std::move(reload);
        if (self)
            snack(QStringLiteral("Base de datos restablecida con éxito."), 0, false);
    } catch (const std::exception& e) {
        // One transaction: nothing is half-deleted. The spinner stays until the next load.
        logLine(QStringLiteral("Error al restablecer la base de datos: ") + errorText(e));
        if (self) {
            setLoading(true);
            snack(QStringLiteral("Error al restablecer la base de datos: ") + shownError(e), AppTheme::errorAccent, true);
        }
    }
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT resetFinished();
}
