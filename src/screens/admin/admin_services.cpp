/*
 * Reaches the real store and preferences for the developer panel. Counts and wipes go to the open
 * store. A tenant switch rewrites the stored tenant_id and opens the new store, then undoes both
 * when opening fails.
 */
#include "screens/admin/admin_services.h"

#include "core/log.h"
#include "core/settings.h"
#include "models/producto.h"
#include "models/venta.h"
#include "services/database_service.h"

#include <exception>
#include <optional>

AdminServices& AdminServices::real()
{
    // A function-local static: one instance, built on the first call.
    static AdminServices services;
    return services;
}

AdminCounts AdminServices::counts()
{
    Store& store = DatabaseService::instance().store();
    AdminCounts c;
    c.productos = store.productos().count();
    c.ventas = store.ventas().count();
    c.unsynced = store.ventas().query().equalTo("sincronizado", false).count();
    return c;
}

QString AdminServices::storedTenant() { return Settings::text(Setting::TenantId).value_or(DatabaseService::defaultTenant()); }

QCoro::Task<void> AdminServices::switchTenant(QString tenant)
{
    DatabaseService::checkTenantName(tenant);
    DatabaseService& db = DatabaseService::instance();
    const std::optional<QString> previousSetting = Settings::text(Setting::TenantId);
    const QString previousTenant = db.currentTenant();
    Settings::setText(Setting::TenantId, tenant);
    // The failure is kept in an exception_ptr because C++ forbids co_await inside a catch handler,
    // and the rollback below must await a reopen.
    std::exception_ptr failure;
    try {
        // The task is created inside the try so that a throw from init itself, not only from
        // awaiting it, is caught too.
        auto opening = db.init(tenant);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    try {
        if (previousSetting)
            Settings::setText(Setting::TenantId, *previousSetting);
        else
            Settings::remove(Setting::TenantId);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("No se pudo restaurar tenant_id: ") + QString::fromUtf8(e.what()));
    }
    // With no previous tenant there is nothing to reopen, but the setting above is still restored.
    if (!previousTenant.isEmpty()) {
        try {
            auto reopening = db.init(previousTenant);
            co_await std::move(reopening);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("No se pudo reabrir el comercio anterior: ") + QString::fromUtf8(e.what()));
        }
    }
    std::rethrow_exception(failure);
}

void AdminServices::wipeStore() { DatabaseService::instance().store().clearAll(); }
