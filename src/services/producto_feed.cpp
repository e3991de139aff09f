#include "services/producto_feed.h"

#include "models/wire_json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// JSON text as the library escapes it: quote, backslash and control characters; UTF-8 raw.
// Each writer puts its text at d and returns the end; the caller has made room for it.
bool plainAscii(QStringView value)
{
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() >= 0x80 || c == u'"' || c == u'\\')
            return false;
    return true;
}

// The most a text of n UTF-16 units takes quoted: six bytes a unit (a control character's
// escape; UTF-8 takes at most three).
constexpr qsizetype textRoom(qsizetype n) { return 6 * n + 2; }
// The most a number takes (the shortest form of a double, an integer's sign and digits).
constexpr qsizetype kNumberRoom = 32;

template <std::size_t N>
char* putLiteral(char* d, const char (&text)[N])
{
    std::memcpy(d, text, N - 1);
    return d + N - 1;
}

char* putText(char* d, const QString& value)
{
    *d++ = '"';
    if (plainAscii(value)) {
        // Most names and barcodes: one byte per unit, nothing to escape.
        for (const QChar c : value)
            *d++ = char(c.unicode());
        *d++ = '"';
        return d;
    }
    static const char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = value.toUtf8();
    for (const char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *d++ = byte;
            continue;
        }
        *d++ = '\\';
        switch (c) {
        case '"': *d++ = '"'; break;
        case '\\': *d++ = '\\'; break;
        case '\b': *d++ = 'b'; break;
        case '\f': *d++ = 'f'; break;
        case '\n': *d++ = 'n'; break;
        case '\r': *d++ = 'r'; break;
        case '\t': *d++ = 't'; break;
        default:
            *d++ = 'u';
            *d++ = '0';
            *d++ = '0';
            *d++ = kHex[c >> 4];
            *d++ = kHex[c & 0xf];
        }
    }
    *d++ = '"';
    return d;
}

// The wire's one number writer (models/wire_json.h).
char* putNumber(char* d, double value)
{
    thread_local std::string text;
    text.clear();
    wire::appendNumber(text, value);
    std::memcpy(d, text.data(), text.size());
    return d + text.size();
}

char* putInteger(char* d, qint64 value)
{
    return std::to_chars(d, d + kNumberRoom, value).ptr;
}

}  // namespace

void appendProductoJson(QByteArray& out, const Producto& p)
{
    if (!std::isfinite(p.precioDolar) || !std::isfinite(p.precioCompra))
        p.toJson();  // throws the record's EncodingError
    const qsizetype at = out.size();
    out.resize(at + 96 + textRoom(p.id.size()) + textRoom(p.codigoBarras.size()) + textRoom(p.nombre.size()) + 3 * kNumberRoom);
    char* d = out.data() + at;
    d = putLiteral(d, "{\"id\":");
    d = putText(d, p.id);
    d = putLiteral(d, ",\"codigo_barras\":");
    d = putText(d, p.codigoBarras);
    d = putLiteral(d, ",\"nombre\":");
    d = putText(d, p.nombre);
    d = putLiteral(d, ",\"precio_dolar\":");
    d = putNumber(d, p.precioDolar);
    d = putLiteral(d, ",\"precio_compra\":");
    d = putNumber(d, p.precioCompra);
    d = putLiteral(d, ",\"stock_local\":");
    d = putInteger(d, p.stockLocal);
    *d++ = '}';
    out.resize(d - out.constData());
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
