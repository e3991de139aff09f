/*
 * Holds the one table of the nine pages in sidebar order and checks at compile time that it
 * matches the Page enum; Pages::info finds a page's entry, sidebarOrder hands out the whole table
 * and title turns an entry's title into a QString.
 */
#include "screens/shell/page.h"

#include "theme/app_theme.h"

namespace {

// Rows run by section, not by index, so a row's place here says nothing about its keys.
constexpr std::array<PageInfo, Pages::kCount> kSidebar{{
    {Page::Dashboard, "Inicio", Icons::home, "VENTAS", Qt::Key_F1, Qt::Key_1},
    {Page::Sales, "Punto de Venta", Icons::pointOfSale, "VENTAS", Qt::Key_F2, Qt::Key_2},
    {Page::Clients, "Clientes", Icons::people, "VENTAS", Qt::Key_F4, Qt::Key_4},
    {Page::Fiados, "Cuentas por Cobrar", Icons::handshake, "VENTAS", Qt::Key_F9, Qt::Key_9},
    {Page::Inventory, "Inventario", Icons::inventory, "GESTIÓN", Qt::Key_F3, Qt::Key_3},
    {Page::Suppliers, "Proveedores", Icons::localShipping, "GESTIÓN", Qt::Key_F8, Qt::Key_8},
    {Page::Reports, "Reportes", Icons::analytics, "GESTIÓN", Qt::Key_F5, Qt::Key_5},
    {Page::Settings, "Configuración", Icons::settings, "SISTEMA", Qt::Key_F6, Qt::Key_6},
    {Page::Admin, "Administrador", Icons::adminPanel, "SISTEMA", Qt::Key_F7, Qt::Key_7},
}};

// Each page once, and its keys follow its index.
constexpr bool consistent()
{
    for (int i = 0; i < Pages::kCount; ++i) {
        int seen = 0;
        for (const PageInfo& p : kSidebar)
            if (int(p.page) == i) {
                ++seen;
                // Qt numbers F1..F9 and 1..9 one after another, so Inventory, index 2, must carry
                // F3 and 3.
                if (p.functionKey != Qt::Key(Qt::Key_F1 + i) || p.digitKey != Qt::Key(Qt::Key_1 + i))
                    return false;
            }
        // Zero catches a missing page, two a duplicate.
        if (seen != 1)
            return false;
    }
    return true;
}
static_assert(consistent(), "page table: each page once, keys by index");

}  // namespace

const PageInfo& Pages::info(Page page)
{
    for (const PageInfo& p : kSidebar)
        if (p.page == page)
            return p;
    return kSidebar[0];
}

const std::array<PageInfo, Pages::kCount>& Pages::sidebarOrder() { return kSidebar; }

QString Pages::title(Page page) { return QString::fromUtf8(info(page).title); }
