#pragma once

#include "screens/directory/directory_services.h"
#include "models/proveedor.h"

#include <optional>
#include <vector>

// Everything the suppliers page reaches outside itself. real() calls the store; tests derive and
// override. Store calls throw on failure.
class SuppliersServices : public DirectoryServices {
public:
    static SuppliersServices& real();

    virtual std::vector<Proveedor> getAllProveedores();
    virtual std::optional<Proveedor> getProveedorByRif(const QString& rif);
    virtual void saveProveedor(Proveedor& proveedor);
    virtual void deleteProveedor(qint64 storeId);
};
