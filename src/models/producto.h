#pragma once

#include <QString>
#include "models/wire_json.h"  // wire::dump, the one writer of the JSON forms

#include <nlohmann/json.hpp>
#include <optional>

struct Producto {
    std::optional<qint64> storeId;  // owned by the store
    QString id;
    QString codigoBarras;
    QString nombre;
    double precioDolar = 0.0;
    double precioCompra = 0.0;
    qint64 stockLocal = 0;
    bool sincronizado = false;
    qint64 storeRevision = 0;  // owned by the store: raised by every put, never travels

    // Wire form; throws EncodingError for a non-finite price.
    nlohmann::ordered_json toJson() const;
};
