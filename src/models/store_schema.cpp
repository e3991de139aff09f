/*
 * Holds the SQL that builds the store, one list per schema version, and hands the lists out in
 * order through storeSchemaSteps. Version 1 makes six tables, each with an auto-increment store_id
 * key and a revision counter that starts at 0. Version 2 only adds an index. The unique indexes on
 * codigo_barras, cedula_rif and rif are what refuse a second product, client or supplier with the
 * same code.
 */
#include "models/store_schema.h"

namespace {

// Columns other than store_id and revision accept NULL, and SQLite's unique indexes treat each
// NULL as distinct, so any number of products without a barcode, or clients without a cédula, can
// coexist. AUTOINCREMENT keeps a deleted row's store_id from being handed out again.
const std::vector<const char*> kSchemaV1 = {
    "CREATE TABLE productos (store_id INTEGER PRIMARY KEY AUTOINCREMENT, revision INTEGER NOT NULL DEFAULT 0,"
    " id TEXT, codigo_barras TEXT, nombre TEXT, precio_dolar REAL, precio_compra REAL, stock_local INTEGER,"
    " sincronizado INTEGER)",
    "CREATE UNIQUE INDEX productos_id ON productos(id)",
    "CREATE UNIQUE INDEX productos_codigo_barras ON productos(codigo_barras)",
    "CREATE INDEX productos_sincronizado ON productos(sincronizado)",

    "CREATE TABLE ventas (store_id INTEGER PRIMARY KEY AUTOINCREMENT, revision INTEGER NOT NULL DEFAULT 0,"
    " id TEXT, total_dolar REAL, fecha_venta INTEGER, sincronizado INTEGER, pago_efectivo_dolar REAL,"
    " pago_mobile_bs REAL, vuelto_bs REAL, tasa_bcv_usada REAL, buyer_name TEXT, buyer_rif TEXT,"
    " nro_factura INTEGER, items_json TEXT, es_fiado INTEGER, fiado_saldado INTEGER, buyer_phone TEXT,"
    " fecha_saldo INTEGER)",
    "CREATE UNIQUE INDEX ventas_id ON ventas(id)",
    "CREATE INDEX ventas_fecha_venta ON ventas(fecha_venta)",
    "CREATE INDEX ventas_sincronizado ON ventas(sincronizado)",
    "CREATE INDEX ventas_es_fiado ON ventas(es_fiado)",
    "CREATE INDEX ventas_fiado_saldado ON ventas(fiado_saldado)",

    "CREATE TABLE cierre_cajas (store_id INTEGER PRIMARY KEY AUTOINCREMENT, revision INTEGER NOT NULL DEFAULT 0,"
    " fecha_cierre INTEGER, factura_inicial INTEGER, factura_final INTEGER, total_vendido_usd REAL,"
    " esperado_efectivo_usd REAL, esperado_pago_movil_bs REAL, real_efectivo_usd REAL, real_pago_movil_bs REAL,"
    " fondo_efectivo_usd REAL, fondo_efectivo_bs REAL, total_vuelto_bs REAL, esperado_efectivo_bs REAL,"
    " real_efectivo_bs REAL, observaciones TEXT)",

    "CREATE TABLE clientes (store_id INTEGER PRIMARY KEY AUTOINCREMENT, revision INTEGER NOT NULL DEFAULT 0,"
    " id TEXT, cedula_rif TEXT, nombre TEXT, telefono TEXT, direccion TEXT, fecha_registro INTEGER)",
    "CREATE UNIQUE INDEX clientes_id ON clientes(id)",
    "CREATE UNIQUE INDEX clientes_cedula_rif ON clientes(cedula_rif)",

    "CREATE TABLE proveedores (store_id INTEGER PRIMARY KEY AUTOINCREMENT, revision INTEGER NOT NULL DEFAULT 0,"
    " id TEXT, rif TEXT, nombre TEXT, telefono TEXT, direccion TEXT, email TEXT, contacto_nombre TEXT,"
    " notas TEXT, fecha_registro INTEGER)",
    "CREATE UNIQUE INDEX proveedores_id ON proveedores(id)",
    "CREATE UNIQUE INDEX proveedores_rif ON proveedores(rif)",

    "CREATE TABLE producto_eliminados (store_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " revision INTEGER NOT NULL DEFAULT 0, id TEXT, sincronizado INTEGER)",
    "CREATE UNIQUE INDEX producto_eliminados_id ON producto_eliminados(id)",
    "CREATE INDEX producto_eliminados_sincronizado ON producto_eliminados(sincronizado)",
};

// Version 2: the sales of one buyer, newest first, without a scan.
const std::vector<const char*> kSchemaV2 = {
    "CREATE INDEX ventas_buyer_rif ON ventas(buyer_rif, fecha_venta DESC)",
};

}  // namespace

const std::vector<std::vector<const char*>>& storeSchemaSteps()
{
    // The list is built on the first call and kept for the life of the process. An entry's
    // position is the version it starts from: a file at version 1 runs only entry 1, while an
    // empty file runs both and ends at version 2.
    static const std::vector<std::vector<const char*>> steps = {kSchemaV1, kSchemaV2};
    return steps;
}
