/*
 * Supplier record kept in the store, where id and rif each replace any other row with the same
 * value; toJson writes every field except storeId and storeRevision, with absent optional texts as
 * null.
 */
#pragma once

#include "core/timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

struct Proveedor {
    std::optional<qint64> storeId;
    QString id;
    QString rif;
    QString nombre;
    std::optional<QString> telefono;
    std::optional<QString> direccion;
    std::optional<QString> email;
    std::optional<QString> contactoNombre;
    std::optional<QString> notas;
    Timestamp fechaRegistro;
    qint64 storeRevision = 0;

    nlohmann::ordered_json toJson() const;
};
