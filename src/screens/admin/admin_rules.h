#pragma once

#include "screens/admin/admin_services.h"
#include "theme/app_theme.h"

#include <QString>
#include <array>
#include <optional>

// The developer panel's rules, without widgets: the tiles for the counts, the tenant a switch
// asks for and the tiles' height.
namespace AdminRules {

// The page's side margins and the gap between tiles.
inline constexpr int kPageMargin = 28;
inline constexpr int kTileGap = 16;
inline constexpr int kMinTilesHeight = 120;

struct TileView {
    qint64 value = 0;
    Tone tone = Tone::Primary;
    QString subtitle;  // empty: none
    bool operator==(const TileView&) const = default;
};
// Products in blue, sales in green, unsynchronised sales grey with "Todo al día" at 0 and orange
// with "Requiere conexión Supabase" otherwise.
std::array<TileView, 3> tiles(const AdminCounts& counts);

// The field's text trimmed; none when that is empty.
std::optional<QString> tenantToSwitch(const QString& text);

// Three tiles in a row, each 1.6 times as wide as high, never lower than the minimum; none
// while the page has no room for them.
std::optional<int> tilesHeight(int pageWidth);

QString switchedText(const QString& tenant);

}  // namespace AdminRules
