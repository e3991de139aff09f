/*
 * Customer record kept in the store, where id and cedulaRif each replace any other row holding the
 * same value; toJson writes it with absent optional texts as null.
 */
#pragma once

#include "core/timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

struct Cliente {
    std::optional<qint64> storeId;
    QString id;
    QString cedulaRif;
    QString nombre;
    std::optional<QString> telefono;
    std::optional<QString> direccion;
    Timestamp fechaRegistro;
    qint64 storeRevision = 0;

    nlohmann::ordered_json toJson() const;
};
