#pragma once

#include "core/timestamp.h"

#include <QString>
#include "models/wire_json.h"  // wire::dump, the one writer of the JSON forms

#include <nlohmann/json.hpp>
#include <optional>

struct Venta {
    std::optional<qint64> storeId;
    QString id;
    double totalDolar = 0.0;
    Timestamp fechaVenta;
    bool sincronizado = false;
    double pagoEfectivoDolar = 0.0;
    double pagoMobileBs = 0.0;
    double vueltoBs = 0.0;
    double tasaBcvUsada = 0.0;
    std::optional<QString> buyerName;
    std::optional<QString> buyerRif;
    std::optional<qint64> nroFactura;
    std::optional<QString> itemsJson;
    bool esFiado = false;
    bool fiadoSaldado = false;
    std::optional<QString> buyerPhone;
    std::optional<Timestamp> fechaSaldo;
    qint64 storeRevision = 0;

    nlohmann::ordered_json toJson() const;
    // Strict reading of a decoded JSON object; throws FormatError and builds nothing on a
    // missing required key, a wrong JSON type or a date that cannot be parsed.
    static Venta fromJson(const nlohmann::json& object);
};
