/*
 * Test doubles for the shell's page services, so a page can be built without live data. Each
 * struct overrides its base so that reads return empty lists, a default value or nullopt, writes
 * and LAN server controls do nothing, and coroutines finish at once. The dashboard and inventory
 * doubles each hold their own rate notifier, seeded from the constructor, so a page that watches
 * the rate sees a fixed value. QuietPages owns one double for each page that no test varies. Its
 * with() joins them with the shell, update, sales and inventory services a test passes in, plus
 * the real fiados services, into one PageServices.
 */
#pragma once

// The services of the layout's pages without the store, the rate service, the sync client, the
// cloud or the LAN server: each page is built and shown, and reads nothing.
#include "screens/admin/admin_services.h"
#include "screens/clients/clients_services.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/fiados/fiados_services.h"
#include "screens/inventory/inventory_services.h"
#include "screens/reports/reports_services.h"
#include "screens/settings/settings_services.h"
#include "screens/shell/page_services.h"
#include "screens/suppliers/suppliers_services.h"

struct QuietDashboardServices : DashboardServices {
    ValueNotifier<double> rate;
    // Starts false and pending starts at 0, and nothing here changes them.
    ValueNotifier<bool> online{false};
    ValueNotifier<int> pending{0};
    // The same tasa seeds rate, so with the default, tasaNotifier() and refreshTasa() both report
    // 36.12.
    explicit QuietDashboardServices(double tasa = 36.12) : rate(tasa) {}
    std::vector<Producto> loadCriticalProductos(qint64) override { return {}; }
    std::vector<Venta> loadVentasAfter(const Timestamp&) override { return {}; }
    std::vector<Venta> loadLatestVentas(int) override { return {}; }
    void saveProducto(Producto&) override {}
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    // Completes without suspending and hands back the rate the notifier already holds with the
    // "sin red" text, so a refresh leaves the shown rate unchanged.
    QCoro::Task<TasaFetchResult> refreshTasa() override { co_return TasaFetchResult{rate.value(), false, QStringLiteral("sin red")}; }
    ValueNotifier<bool>& onlineNotifier() override { return online; }
    ValueNotifier<int>& pendingNotifier() override { return pending; }
    QCoro::Task<void> syncPendingVentas() override { co_return; }
};

struct QuietClientsServices : ClientsServices {
    std::vector<Cliente> getAllClientes() override { return {}; }
};

struct QuietSuppliersServices : SuppliersServices {
    std::vector<Proveedor> getAllProveedores() override { return {}; }
};

struct QuietReportsServices : ReportsServices {
    std::vector<Venta> loadVentas(const Timestamp&, const Timestamp&) override { return {}; }
    std::vector<CierreCaja> loadCierres() override { return {}; }
};

struct QuietSettingsServices : SettingsServices {
    void startLanServer() override {}
    void stopLanServer() override {}
    QCoro::Task<void> pullProfile(QString, QString) override { co_return; }
    QCoro::Task<void> pushProfile(QString, QString) override { co_return; }
    // No update is ever offered.
    QCoro::Task<std::optional<UpdateOffer>> checkForUpdate() override { co_return std::nullopt; }
};

struct QuietAdminServices : AdminServices {
    AdminCounts counts() override { return {}; }
};

struct QuietInventoryServices : InventoryServices {
    ValueNotifier<double> rate;
    // This rate is separate from QuietDashboardServices' rate; QuietPages::with() takes the
    // inventory services from the caller, so this double is used only when a test passes it in.
    explicit QuietInventoryServices(double tasa = 36.12) : rate(tasa) {}
    std::vector<Producto> getAllProductos() override { return {}; }
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    // Does nothing, so the rate stays at the constructor's value.
    void requestTasa() override {}
};

// The quiet services of the pages that no test here varies; the sales and inventory pages' services
// come from each test.
struct QuietPages {
    QuietDashboardServices dashboard;
    QuietClientsServices clients;
    QuietSuppliersServices suppliers;
    QuietReportsServices reports;
    QuietSettingsServices settings;
    QuietAdminServices admin;
    // Only the dashboard double takes the rate; the inventory services come through with().
    explicit QuietPages(double tasa = 36.12) : dashboard(tasa) {}
    PageServices with(ShellServices& shell, UpdateChecker& updates, SalesScreenServices& sales, InventoryServices& inventory)
    {
        // The fiados page gets FiadosServices::real() rather than a quiet double.
        return PageServices{shell, updates, sales, dashboard, FiadosServices::real(), clients, suppliers, reports, settings, admin, inventory};
    }
};
