#pragma once

#include "screens/sales/sales_model.h"
#include "theme/app_theme.h"

#include <QColor>

// The icon of each product kind, and the few colours of the sales page that the theme does not hold.
namespace Icons {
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
inline constexpr QRgb green = 0xFF16A34A;       // change to hand out, stock chip, online text
inline constexpr QRgb greenTint = 0xFFF0FDF4;
inline constexpr QRgb greenBorder = 0xFF86EFAC;
inline constexpr QRgb red = 0xFFDC2626;         // money missing, low stock
inline constexpr QRgb redTint = 0xFFFEF2F2;
inline constexpr QRgb redBorder = 0xFFFCA5A5;
inline constexpr QRgb orange = 0xFFF97316;      // offline dot, low-stock heading
inline constexpr QRgb checkoutGreen = 0xFF16A34A;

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
