#pragma once

#include "core/timestamp.h"
#include "models/proveedor.h"

#include <optional>
#include <vector>

// Everything the suppliers page reaches outside itself. real() calls the store; tests derive and
// override. Store calls throw on failure.
class SuppliersServices {
public:
    virtual ~SuppliersServices() = default;
    static SuppliersServices& real();

    virtual std::vector<Proveedor> getAllProveedores();
    virtual std::optional<Proveedor> getProveedorByRif(const QString& rif);
    virtual void saveProveedor(Proveedor& proveedor);
    virtual void deleteProveedor(qint64 storeId);
    virtual QString newId();
    virtual Timestamp now();
};
