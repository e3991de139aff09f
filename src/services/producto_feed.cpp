#include "services/producto_feed.h"

#include <cmath>
#include "models/wire_json.h"

#include <nlohmann/json.hpp>

namespace {

// JSON text as the library escapes it: quote, backslash and control characters; UTF-8 raw.
bool plainAscii(QStringView value)
{
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() >= 0x80 || c == u'"' || c == u'\\')
            return false;
    return true;
}

void appendText(QByteArray& out, const QString& value)
{
    if (plainAscii(value)) {
        // Most names and barcodes: one byte per unit, nothing to escape.
        const qsizetype at = out.size();
        out.resize(at + value.size() + 2);
        char* dst = out.data() + at;
        *dst++ = '"';
        for (const QChar c : value)
            *dst++ = char(c.unicode());
        *dst = '"';
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = value.toUtf8();
    out.append('"');
    qsizetype run = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
            out.append(escaped, 6);
        }
        }
    }
    out.append(utf8.constData() + run, utf8.size() - run);
    out.append('"');
}

// The wire's one number writer (models/wire_json.h).
void appendNumber(QByteArray& out, double value)
{
    thread_local std::string text;
    text.clear();
    wire::appendNumber(text, value);
    out.append(text.data(), qsizetype(text.size()));
}

}  // namespace

void appendProductoJson(QByteArray& out, const Producto& p)
{
    if (!std::isfinite(p.precioDolar) || !std::isfinite(p.precioCompra))
        p.toJson();  // throws the record's EncodingError
    out.append("{\"id\":");
    appendText(out, p.id);
    out.append(",\"codigo_barras\":");
    appendText(out, p.codigoBarras);
    out.append(",\"nombre\":");
    appendText(out, p.nombre);
    out.append(",\"precio_dolar\":");
    appendNumber(out, p.precioDolar);
    out.append(",\"precio_compra\":");
    appendNumber(out, p.precioCompra);
    out.append(",\"stock_local\":");
    out.append(QByteArray::number(p.stockLocal));
    out.append('}');
}

QByteArray productoJson(const Producto& producto)
{
    QByteArray out;
    out.reserve(192);
    appendProductoJson(out, producto);
    return out;
}

QByteArray productosJsonArray(const std::vector<Producto>& productos)
{
    QByteArray out;
    out.reserve(qsizetype(productos.size()) * 192 + 2);
    out.append('[');
    for (std::size_t i = 0; i < productos.size(); ++i) {
        if (i)
            out.append(',');
        appendProductoJson(out, productos[i]);
    }
    out.append(']');
    return out;
}
