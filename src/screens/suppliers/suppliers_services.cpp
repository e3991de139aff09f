/*
 * Forwards each supplier store call unchanged to the database service singleton. real() returns
 * one function-local instance, and tests can supply a derived one instead.
 */
#include "screens/suppliers/suppliers_services.h"

#include "services/database_service.h"

SuppliersServices& SuppliersServices::real()
{
    static SuppliersServices services;
    return services;
}

std::vector<Proveedor> SuppliersServices::getAllProveedores() { return DatabaseService::instance().getAllProveedores(); }

std::optional<Proveedor> SuppliersServices::getProveedorByRif(const QString& rif)
{
    return DatabaseService::instance().getProveedorByRif(rif);
}

// Takes a non-const reference, so the database call may write back into the caller's record.
void SuppliersServices::saveProveedor(Proveedor& proveedor) { DatabaseService::instance().saveProveedor(proveedor); }

void SuppliersServices::deleteProveedor(qint64 storeId) { DatabaseService::instance().deleteProveedor(storeId); }
