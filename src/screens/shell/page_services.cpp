/*
 * Assembles the program's own bundle from each screen's real() services object, so every page gets
 * the same instances the root was given.
 */
#include "screens/shell/page_services.h"

#include "screens/admin/admin_services.h"
#include "screens/clients/clients_services.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/fiados/fiados_services.h"
#include "screens/reports/reports_services.h"
#include "screens/inventory/inventory_services.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/settings/settings_services.h"
#include "screens/shell/shell_services.h"
#include "screens/shell/update_checker.h"
#include "screens/suppliers/suppliers_services.h"

PageServices PageServices::real()
{
    // Aggregate initialization binds the references in member declaration order, so this argument
    // list must follow the field order of PageServices exactly.
    return PageServices{ShellServices::real(), UpdateChecker::real(), SalesScreenServices::real(), DashboardServices::real(),
                        FiadosServices::real(), ClientsServices::real(), SuppliersServices::real(), ReportsServices::real(),
                        SettingsServices::real(), AdminServices::real(),
                        InventoryServices::real()};
}
