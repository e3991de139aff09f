#pragma once

#include "models/producto.h"

#include <QByteArray>
#include <vector>

// The product wire form written straight into a buffer, byte for byte what
// wire::dump(Producto::toJson()) gives, without building a JSON tree per product (the catalogue
// reply encodes tens of thousands on the UI thread). Throws EncodingError like toJson.
void appendProductoJson(QByteArray& out, const Producto& producto);
QByteArray productoJson(const Producto& producto);
QByteArray productosJsonArray(const std::vector<Producto>& productos);
