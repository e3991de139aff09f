/*
 * Widget-free functions behind the developer panel: mapping counts to tiles, trimming the tenant,
 * the tile row's height and the success message.
 */
#include "screens/admin/admin_rules.h"

#include <algorithm>

namespace AdminRules {

std::array<TileView, 3> tiles(const AdminCounts& c)
{
    const TileView unsynced = c.unsynced == 0 ? TileView{0, Tone::Muted, QStringLiteral("Todo al día")}
                                              : TileView{c.unsynced, Tone::Warning, QStringLiteral("Requiere conexión Supabase")};
    return {TileView{c.productos, Tone::Primary, QString()}, TileView{c.ventas, Tone::Success, QString()}, unsynced};
}

std::optional<QString> tenantToSwitch(const QString& text)
{
    const QString tenant = text.trimmed();
    if (tenant.isEmpty())
        return std::nullopt;
    return tenant;
}

std::optional<int> tilesHeight(int pageWidth)
{
    // Page width minus both margins and two gaps, split three ways: 1000 gives (1000 - 56 - 32) /
    // 3 = 304 and a height of max(120, 190) = 190. At a width of 88 or less the tile width is 0 or
    // below, and no height is given.
    const int tileWidth = (pageWidth - 2 * kPageMargin - 2 * kTileGap) / 3;
    if (tileWidth <= 0)
        return std::nullopt;
    return std::max(kMinTilesHeight, int(tileWidth / 1.6));
}

QString switchedText(const QString& tenant) { return QStringLiteral("Cambiado al comercio: ") + tenant + QStringLiteral(" con éxito."); }

}  // namespace AdminRules
