/*
 * Builds the developer panel's widgets: stat tiles, the heading with its refresh button, the row
 * that swaps the three tiles for a spinner, the tenant section and the debugging section. The
 * panels hold no store logic; each only forwards a button click as its own signal
 * (refreshRequested, switchRequested, wipeRequested) and shows what it is handed. Tile values
 * arrive as AdminRules::TileView records through AdminTilesPanel::showTiles, and each tile maps
 * its tone to a style state for its round icon.
 */
#include "screens/admin/admin_panels.h"

#include "widgets/kit.h"
#include "widgets/progress_indicators.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Maps a tile's tone to the icon's "state" style property; Primary and any other tone not listed
// here fall to "info".
const char* roundIconState(Tone tone)
{
    switch (tone) {
    case Tone::Success: return "positive";
    case Tone::Warning: return "warning";
    case Tone::Muted: return "neutral";
    default: return "info";
    }
}

// Starts a section on panel with zero margins: a divider, then the title. It returns the column so
// the caller can append its own rows below them.
QVBoxLayout* section(QWidget* panel, const QString& title)
{
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    col->addWidget(Kit::divider(panel));
    col->addWidget(Kit::label(title, AppTheme::titleMedium(), Tone::Title, panel));
    return col;
}

}  // namespace

// The value label starts at "0" and the subtitle starts hidden, so a tile shows a zero count until
// setValue is called.
AdminStatTile::AdminStatTile(const QString& name, const QString& title, char32_t glyph, QWidget* parent) : QFrame(parent)
{
    setObjectName(name);
    setProperty("variant", QStringLiteral("card"));
    // Height-for-width in the policy, together with the overrides in the header, lets a layout
    // size the tile from its width through heightForWidth.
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
    // The tone is kept so tone() can report it later; the labels only carry it as a style.
    m_tone = tone;
    m_value->setText(QString::number(value));
    m_subtitle->setText(subtitle);
    // An empty subtitle hides the label, and subtitleText then reads as empty.
    m_subtitle->setVisible(!subtitle.isEmpty());
    Kit::setTone(m_subtitle, tone);
    Kit::setTone(m_icon, tone);
    Kit::setStyleProperty(m_icon, "state", QString::fromLatin1(roundIconState(tone)));
}

QString AdminStatTile::valueText() const { return m_value->text(); }

// isHidden reflects only an explicit hide, so this works before the tile is on screen. isVisible
// would be false there even with a subtitle.
QString AdminStatTile::subtitleText() const { return m_subtitle->isHidden() ? QString() : m_subtitle->text(); }

// Keeps a 1.6 ratio of width to height, truncated: a 320-pixel tile asks for 200, a 100-pixel one
// for 62.
int AdminStatTile::heightForWidth(int width) const { return int(width / 1.6); }

AdminHeader::AdminHeader(QWidget* parent) : QWidget(parent)
{
    auto* head = new QHBoxLayout(this);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    head->addWidget(Kit::icon(Icons::adminPanel, 34, Tone::Primary, this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(Kit::label(QStringLiteral("Panel de Control del Desarrollador"), AppTheme::headlineMedium(), Tone::Title, this));
    titles->addWidget(Kit::label(QStringLiteral("Herramientas de diagnóstico, base de datos local y sincronización"),
                                 AppTheme::bodyMedium(), Tone::Secondary, this));
    head->addLayout(titles, 1);
    QToolButton* refresh = Kit::iconButton(Icons::refresh, AppTheme::primary, 22, QStringLiteral("refreshStats"), this);
    // The click is forwarded signal to signal; the header itself reloads nothing.
    connect(refresh, &QToolButton::clicked, this, &AdminHeader::refreshRequested);
    head->addWidget(refresh, 0, Qt::AlignTop);
}

AdminTilesPanel::AdminTilesPanel(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    auto* tiles = new QWidget(m_stack);
    auto* grid = new QGridLayout(tiles);
    grid->setContentsMargins(0, 0, 0, 0);
    // The gap here is the same constant that AdminRules::tilesHeight subtracts twice, so its width
    // per tile matches this grid.
    grid->setHorizontalSpacing(AdminRules::kTileGap);
    m_tiles[0] = new AdminStatTile(QStringLiteral("productosTile"), QStringLiteral("Productos en Catálogo"), Icons::inventory2, tiles);
    m_tiles[1] = new AdminStatTile(QStringLiteral("ventasTile"), QStringLiteral("Ventas Registradas"), Icons::shoppingBag, tiles);
    m_tiles[2] = new AdminStatTile(QStringLiteral("unsyncedTile"), QStringLiteral("Ventas sin Sincronizar"), Icons::cloudUpload, tiles);
    // Equal stretch on all three columns splits the row evenly among the tiles.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(m_tiles[i], 0, i);
        grid->setColumnStretch(i, 1);
    }
    // The tiles page is added first, at index 0, and the spinner page after it, which is the order
    // setLoading counts on.
    m_stack->addWidget(tiles);
    addSpinnerPage(m_stack);
    setFixedHeight(160);
}

void AdminTilesPanel::showTiles(const std::array<AdminRules::TileView, 3>& views)
{
    for (int i = 0; i < 3; ++i)
        m_tiles[i]->showView(views[size_t(i)]);
}

// true shows the page at index 1 and false the tiles at index 0; the tile values stay as they were
// while hidden.
void AdminTilesPanel::setLoading(bool loading) { m_stack->setCurrentIndex(loading ? 1 : 0); }

TenantPanel::TenantPanel(QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* col = section(this, QStringLiteral("Gestión de Comercios (Multi-Tenant)"));
    QLabel* text = Kit::label(QStringLiteral("Define el identificador del comercio. Al cambiarlo se abrirá una base de datos local aislada."),
                              AppTheme::bodyMedium(), Tone::Secondary, this);
    text->setWordWrap(true);
    col->addWidget(text);
    auto* row = new QHBoxLayout;
    auto* fieldCol = new QVBoxLayout;
    fieldCol->setSpacing(4);
    fieldCol->addWidget(Kit::label(QStringLiteral("Identificador del Comercio (Tenant ID)"), AppTheme::font(13, QFont::DemiBold), Tone::Body, this));
    m_tenant = new QLineEdit(this);
    m_tenant->setObjectName(QStringLiteral("tenantField"));
    m_tenant->setPlaceholderText(QStringLiteral("ej: bodega_centro, bodega_oeste"));
    m_tenant->setMinimumHeight(40);
    m_tenant->addAction(Kit::glyphIcon(Icons::storefront, AppTheme::iconMuted, 18), QLineEdit::LeadingPosition);
    fieldCol->addWidget(m_tenant);
    row->addLayout(fieldCol, 1);
    auto* change = new QPushButton(QStringLiteral("Cambiar Comercio"), this);
    change->setObjectName(QStringLiteral("switchTenantButton"));
    change->setProperty("variant", QStringLiteral("success"));
    change->setMinimumHeight(40);
    change->setCursor(Qt::PointingHandCursor);
    row->addWidget(change, 0, Qt::AlignBottom);
    col->addLayout(row);
    // Only the button switches: the field's Enter (a scanner's among them) opens no other store.
    connect(change, &QPushButton::clicked, this, &TenantPanel::switchRequested);
}

DebugToolsPanel::DebugToolsPanel(QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* col = section(this, QStringLiteral("Herramientas de Depuración"));
    auto* reset = new QPushButton(QStringLiteral("Restablecer Base de Datos Local"), this);
    reset->setObjectName(QStringLiteral("resetDatabaseButton"));
    reset->setProperty("variant", QStringLiteral("dangerOutlined"));
    reset->setIcon(Kit::glyphIcon(Icons::deleteIcon, AppTheme::negative, 18));
    reset->setMinimumHeight(40);
    reset->setCursor(Qt::PointingHandCursor);
    // The wipe is only requested here; this panel asks for no confirmation.
    connect(reset, &QPushButton::clicked, this, &DebugToolsPanel::wipeRequested);
    col->addWidget(reset, 0, Qt::AlignLeft);
}
