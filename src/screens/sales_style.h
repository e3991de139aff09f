/*
 * Maps the sales page's product kinds to icon code points and its toast kinds to theme colours,
 * and holds the few fixed colours that page draws with. The icons are plain char32_t code points
 * drawn as single-character glyphs. The colours are opaque ARGB QRgb values. Both lookups end in a
 * fallback return after the switch, so each enum value has a result without a default branch.
 */
#pragma once

#include "screens/sales_model.h"
#include "theme/app_theme.h"

#include <QColor>

// Icons and the few colours of the sales page that the theme does not hold.
namespace SalesIcons {
// Code points only, drawn as glyphs; ofKind hands out the first six of them, one for each product
// kind.
inline constexpr char32_t grain = 0xe3ea;
inline constexpr char32_t riceBowl = 0xf1f5;
inline constexpr char32_t dinnerDining = 0xea57;
inline constexpr char32_t localCafe = 0xe541;
inline constexpr char32_t localDrink = 0xe544;
inline constexpr char32_t shoppingBag = 0xf1cc;
inline constexpr char32_t search = 0xe8b6;
inline constexpr char32_t qrScanner = 0xf206;
inline constexpr char32_t phoneIphone = 0xe325;
inline constexpr char32_t stopCircle = 0xef71;
inline constexpr char32_t filterList = 0xe152;
inline constexpr char32_t arrowForward = 0xe5c8;
inline constexpr char32_t notifications = 0xe7f4;
inline constexpr char32_t arrowDropDown = 0xe5c5;
inline constexpr char32_t remove = 0xe15b;
inline constexpr char32_t add = 0xe145;
inline constexpr char32_t deleteIcon = 0xe872;
inline constexpr char32_t deleteOutline = 0xe92e;
inline constexpr char32_t edit = 0xe3c9;
inline constexpr char32_t cleaning = 0xf0ff;
inline constexpr char32_t calculate = 0xea5f;
inline constexpr char32_t checkCircle = 0xe86c;
inline constexpr char32_t block = 0xe14b;
inline constexpr char32_t warning = 0xe002;
inline constexpr char32_t close = 0xe5cd;
inline constexpr char32_t creditCard = 0xe870;
inline constexpr char32_t accountBalance = 0xe84f;
inline constexpr char32_t payments = 0xef63;
inline constexpr char32_t shoppingCart = 0xe8cc;
inline constexpr char32_t storefront = 0xea12;
inline constexpr char32_t check = 0xe5ca;
inline constexpr char32_t handshake = 0xebcb;
inline constexpr char32_t smartphone = 0xe32c;
inline constexpr char32_t documentScanner = 0xe5fa;
inline constexpr char32_t circle = 0xef4a;
inline constexpr char32_t info = 0xe88e;
inline constexpr char32_t wifi = 0xe63e;
inline constexpr char32_t personSearch = 0xf106;
inline constexpr char32_t receiptLong = 0xef6e;
inline constexpr char32_t person = 0xe7fd;
inline constexpr char32_t addCircleOutline = 0xe148;
inline constexpr char32_t removeCircleOutline = 0xe15d;
inline constexpr char32_t help = 0xe887;
inline constexpr char32_t editNote = 0xe745;

// Picks the glyph shown for a product kind. Bag has no return of its own: it breaks out to the
// final return. Any value not listed, even one cast from an out-of-range integer, also ends there
// and gets shoppingBag.
inline char32_t ofKind(ProductKind kind)
{
    switch (kind) {
    case ProductKind::Grain:
        return grain;
    case ProductKind::Rice:
        return riceBowl;
    case ProductKind::Plate:
        return dinnerDining;
    case ProductKind::Coffee:
        return localCafe;
    case ProductKind::Drink:
        return localDrink;
    case ProductKind::Bag:
        // Falls through to the shared fallback below rather than returning here.
        break;
    }
    return shoppingBag;
}
}  // namespace SalesIcons

namespace SalesColors {
inline constexpr QRgb green = 0xFF16A34A;       // change to hand out, stock chip, online text
inline constexpr QRgb greenTint = 0xFFF0FDF4;
inline constexpr QRgb greenBorder = 0xFF86EFAC;
inline constexpr QRgb red = 0xFFDC2626;         // money missing, low stock
inline constexpr QRgb redTint = 0xFFFEF2F2;
inline constexpr QRgb redBorder = 0xFFFCA5A5;
inline constexpr QRgb orange = 0xFFF97316;      // offline dot, low-stock heading
// Holds the same value as green but is a separate constant, so changing one leaves the other as it
// is.
inline constexpr QRgb checkoutGreen = 0xFF16A34A;

// Toast background for each kind, read from the theme at call time rather than fixed here. Error
// breaks to the final return, as does any unlisted value, so it gets errorAccent.
inline QColor toastColor(ToastKind kind)
{
    switch (kind) {
    case ToastKind::Success:
        return AppTheme::color(AppTheme::primary);
    case ToastKind::Neutral:
        return AppTheme::color(AppTheme::neutral);
    case ToastKind::Warning:
        return AppTheme::color(AppTheme::warning);
    case ToastKind::Error:
        break;
    }
    return AppTheme::color(AppTheme::errorAccent);
}
}  // namespace SalesColors
