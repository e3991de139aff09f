#pragma once

// What the main layout's pages that read on workers hold, against the shop they should show.
#include "screens/dashboard/critical_stock_list.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/home_screen.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/shell/main_layout_screen.h"

#include <string>

// Empty once the sales page and the inventory list every product and the dashboard every
// critical one; otherwise what they hold.
inline std::string pagesShortOf(MainLayoutScreen& layout, size_t products, size_t critical)
{
    auto* home = static_cast<HomeScreen*>(layout.page(0));
    auto* sales = static_cast<SalesScreen*>(layout.page(1));
    auto* inventory = static_cast<InventoryScreen*>(layout.page(2));
    const size_t listed = sales->model().isLoadingProducts() ? 0 : sales->model().allProducts().size();
    const size_t held = inventory->allProducts().size();
    const size_t alerts = size_t(home->stockAlerts()->list()->stockModel()->rowCount());
    if (listed == products && held == products && alerts == critical)
        return {};
    return "sales page " + std::to_string(listed) + " of " + std::to_string(products) + " products, inventory " + std::to_string(held) +
           ", dashboard " + std::to_string(alerts) + " of " + std::to_string(critical) + " critical";
}
