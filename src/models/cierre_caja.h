/*
 * Plain record of one register closing, stored column by column in the cierre_cajas table; the
 * table has no unique rule, so only store_id tells rows apart.
 */
#pragma once

#include "core/timestamp.h"

#include <QString>
#include <optional>

// A cash-register closing. Known only by its storeId; never synchronised.
struct CierreCaja {
    std::optional<qint64> storeId;
    Timestamp fechaCierre;
    qint64 facturaInicial = 0;
    qint64 facturaFinal = 0;
    double totalVendidoUsd = 0.0;
    double esperadoEfectivoUsd = 0.0;
    double esperadoPagoMovilBs = 0.0;
    double realEfectivoUsd = 0.0;
    double realPagoMovilBs = 0.0;
    // This field and the four after it read back as 0.0 when the stored row lacks a number, while
    // the earlier doubles read back as NaN.
    double fondoEfectivoUsd = 0.0;
    double fondoEfectivoBs = 0.0;
    double totalVueltoBs = 0.0;
    double esperadoEfectivoBs = 0.0;
    double realEfectivoBs = 0.0;
    std::optional<QString> observaciones;
    qint64 storeRevision = 0;
};
