/*
 * Inline builders that fill only the fields tests check in Producto, Cliente and Proveedor
 * records, leaving every other field as a default-constructed record has it.
 */
#pragma once

#include "models/cliente.h"
#include "models/producto.h"
#include "models/proveedor.h"

// Records for tests, every field that matters given; the rest keep their defaults.
inline Producto makeProducto(const QString& id, const QString& codigo, const QString& nombre, double precioDolar,
                             double precioCompra, qint64 stock)
{
    Producto p;
    p.id = id;
    p.codigoBarras = codigo;
    p.nombre = nombre;
    p.precioDolar = precioDolar;
    p.precioCompra = precioCompra;
    // The stock argument sets only stockLocal.
    p.stockLocal = stock;
    return p;
}

inline Cliente makeCliente(const QString& id, const QString& rif, const QString& nombre)
{
    Cliente c;
    c.id = id;
    // The second argument is stored in cedulaRif.
    c.cedulaRif = rif;
    c.nombre = nombre;
    return c;
}

inline Proveedor makeProveedor(const QString& id, const QString& rif, const QString& nombre)
{
    Proveedor p;
    p.id = id;
    p.rif = rif;
    p.nombre = nombre;
    return p;
}
