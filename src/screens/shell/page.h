#pragma once

#include <Qt>
#include <QString>
#include <array>

// The nine pages of the main layout. The layout builds them in index order, the sidebar lists
// them by section, and F1-F9 / Ctrl+1-9 select them by index.
enum class Page { Dashboard, Sales, Inventory, Clients, Reports, Settings, Admin, Suppliers, Fiados };

struct PageInfo {
    Page page;
    const char* title;     // the sidebar entry
    char32_t icon;
    const char* section;   // the sidebar section it is listed under
    Qt::Key functionKey;   // F1..F9
    Qt::Key digitKey;      // with Ctrl
};

namespace Pages {

inline constexpr int kCount = 9;

constexpr int index(Page page) { return int(page); }
const PageInfo& info(Page page);
// Every page in sidebar order: by section, then as listed there.
const std::array<PageInfo, kCount>& sidebarOrder();
QString title(Page page);

}  // namespace Pages
