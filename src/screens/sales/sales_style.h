/*
 * Maps each product kind to an icon glyph and each toast kind to a colour, and names the sales
 * page's colours as aliases of theme values, so changing the theme changes them too.
 */
#pragma once

#include "screens/sales/sales_model.h"
#include "theme/app_theme.h"

#include <QColor>

// The icon of each product kind, and the few colours of the sales page that the theme does not hold.
namespace Icons {
// Bag, and any value outside the listed kinds, falls through to the shopping bag glyph.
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
        break;
    }
    return shoppingBag;
}
}  // namespace Icons

namespace SalesColors {
inline constexpr QRgb green = AppTheme::positive;
inline constexpr QRgb greenTint = AppTheme::positiveTint;
inline constexpr QRgb greenBorder = AppTheme::positiveBorder;
inline constexpr QRgb red = AppTheme::negative;
inline constexpr QRgb redTint = AppTheme::negativeTint;
inline constexpr QRgb redBorder = AppTheme::negativeBorder;
inline constexpr QRgb orange = AppTheme::caution;
// The same theme value as green, under its own name for the checkout.
inline constexpr QRgb checkoutGreen = AppTheme::positive;

// Success uses the theme's primary colour rather than a green; Error, and any unlisted value,
// falls through to errorAccent.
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
