/*
 * Converts records to and from their JSON wire form. Each toJson builds an ordered object whose
 * key order follows the order of assignment, passing texts, numbers and dates through the wire
 * helpers, which get the field name and record id for their errors. Venta::fromJson goes the other
 * way with the file-local readers below. These readers treat a missing key and a JSON null alike
 * and throw FormatError naming the key and the kind of value expected.
 */
#include "core/errors.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/proveedor.h"
#include "models/venta.h"
#include "models/wire_json.h"

using nlohmann::json;
using nlohmann::ordered_json;

// Leaves out sincronizado and the store-owned storeId and storeRevision; stock_local is written as
// a plain integer with no finiteness check.
ordered_json Producto::toJson() const
{
    ordered_json o = ordered_json::object();
    o["id"] = wire::text(id);
    o["codigo_barras"] = wire::text(codigoBarras);
    o["nombre"] = wire::text(nombre);
    o["precio_dolar"] = wire::number(precioDolar, "precio_dolar", id);
    o["precio_compra"] = wire::number(precioCompra, "precio_compra", id);
    o["stock_local"] = stockLocal;
    return o;
}

// Writes sincronizado as a JSON boolean but es_fiado and fiado_saldado as 0 or 1, which is what
// fromJson accepts back: a boolean for the first and an integer for the flags.
ordered_json Venta::toJson() const
{
    ordered_json o = ordered_json::object();
    o["id"] = wire::text(id);
    o["total_dolar"] = wire::number(totalDolar, "total_dolar", id);
    o["fecha_venta"] = wire::date(fechaVenta);
    o["sincronizado"] = sincronizado;
    o["pago_efectivo_dolar"] = wire::number(pagoEfectivoDolar, "pago_efectivo_dolar", id);
    o["pago_mobile_bs"] = wire::number(pagoMobileBs, "pago_mobile_bs", id);
    o["vuelto_bs"] = wire::number(vueltoBs, "vuelto_bs", id);
    o["tasa_bcv_usada"] = wire::number(tasaBcvUsada, "tasa_bcv_usada", id);
    o["buyer_name"] = wire::optionalText(buyerName);
    o["buyer_rif"] = wire::optionalText(buyerRif);
    // A missing invoice number becomes an explicit JSON null, not an absent key.
    o["nro_factura"] = nroFactura ? ordered_json(*nroFactura) : ordered_json(nullptr);
    o["items_json"] = wire::optionalText(itemsJson);
    o["es_fiado"] = esFiado ? 1 : 0;
    o["fiado_saldado"] = fiadoSaldado ? 1 : 0;
    o["buyer_phone"] = wire::optionalText(buyerPhone);
    o["fecha_saldo"] = wire::optionalDate(fechaSaldo);
    return o;
}

ordered_json Cliente::toJson() const
{
    ordered_json o = ordered_json::object();
    o["id"] = wire::text(id);
    o["cedula_rif"] = wire::text(cedulaRif);
    o["nombre"] = wire::text(nombre);
    o["telefono"] = wire::optionalText(telefono);
    o["direccion"] = wire::optionalText(direccion);
    o["fecha_registro"] = wire::date(fechaRegistro);
    return o;
}

ordered_json Proveedor::toJson() const
{
    ordered_json o = ordered_json::object();
    o["id"] = wire::text(id);
    o["rif"] = wire::text(rif);
    o["nombre"] = wire::text(nombre);
    o["telefono"] = wire::optionalText(telefono);
    o["direccion"] = wire::optionalText(direccion);
    o["email"] = wire::optionalText(email);
    o["contacto_nombre"] = wire::optionalText(contactoNombre);
    o["notas"] = wire::optionalText(notas);
    o["fecha_registro"] = wire::date(fechaRegistro);
    return o;
}

namespace {

// Never returns; every reader below calls it to abandon the whole parse at the first bad field.
[[noreturn]] void fail(const char* key, const char* expected)
{
    throw FormatError(QStringLiteral("Campo \"%1\": se esperaba %2").arg(QString::fromLatin1(key), QString::fromUtf8(expected)));
}

// Gives nullptr both for a missing key and for an explicit null, so every caller treats the two
// the same way.
const json* member(const json& o, const char* key)
{
    const auto it = o.find(key);
    return it == o.end() || it->is_null() ? nullptr : &*it;
}

const json& required(const json& o, const char* key)
{
    const json* v = member(o, key);
    if (!v)
        fail(key, "un valor");
    return *v;
}

QString requiredText(const json& o, const char* key)
{
    const json& v = required(o, key);
    if (!v.is_string())
        fail(key, "un texto");
    return QString::fromStdString(v.get<std::string>());
}

// Accepts integers and floats alike, so 5 reads as 5.0; text such as "5" is refused.
double requiredNumber(const json& o, const char* key)
{
    const json& v = required(o, key);
    if (!v.is_number())
        fail(key, "un número");
    return v.get<double>();
}

// Takes the value, not the object, so it serves both the required fecha_venta and the optional
// fecha_saldo; any text parseIso rejects fails with the same message as a non-string.
Timestamp parseDate(const json& v, const char* key)
{
    if (!v.is_string())
        fail(key, "una fecha ISO-8601");
    const auto ts = Timestamp::parseIso(QString::fromStdString(v.get<std::string>()));
    if (!ts)
        fail(key, "una fecha ISO-8601");
    return *ts;
}

std::optional<QString> optionalText(const json& o, const char* key)
{
    const json* v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(key, "un texto o null");
    return QString::fromStdString(v->get<std::string>());
}

// Positive JSON integers come in as unsigned, so they are checked against the qint64 maximum:
// 9223372036854775808 is refused rather than wrapped. A float such as 3.0 is neither unsigned nor
// integer and fails.
std::optional<qint64> optionalInteger(const json& o, const char* key)
{
    const json* v = member(o, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            fail(key, "un entero de 64 bits o null");
        return qint64(v->get<std::uint64_t>());
    }
    if (!v->is_number_integer())
        fail(key, "un entero o null");
    return v->get<std::int64_t>();
}

// True only for the integer 1; missing, null, 0 and 2 all give false, and a non-integer value
// throws through optionalInteger.
bool flag(const json& o, const char* key) { return optionalInteger(o, key) == 1; }

}  // namespace

// Reads the keys in a fixed order, so an error names the earliest bad field in this sequence;
// unknown keys are ignored, and storeId and storeRevision are not read.
Venta Venta::fromJson(const json& o)
{
    if (!o.is_object())
        throw FormatError(QStringLiteral("Se esperaba un objeto JSON"));
    Venta v;
    v.id = requiredText(o, "id");
    v.totalDolar = requiredNumber(o, "total_dolar");
    v.fechaVenta = parseDate(required(o, "fecha_venta"), "fecha_venta");
    // Unlike the flags below, sincronizado must be a real JSON boolean; 0 or 1 are refused here.
    const json& sinc = required(o, "sincronizado");
    if (!sinc.is_boolean())
        fail("sincronizado", "true o false");
    v.sincronizado = sinc.get<bool>();
    v.pagoEfectivoDolar = requiredNumber(o, "pago_efectivo_dolar");
    v.pagoMobileBs = requiredNumber(o, "pago_mobile_bs");
    v.vueltoBs = requiredNumber(o, "vuelto_bs");
    v.tasaBcvUsada = requiredNumber(o, "tasa_bcv_usada");
    v.buyerName = optionalText(o, "buyer_name");
    v.buyerRif = optionalText(o, "buyer_rif");
    v.nroFactura = optionalInteger(o, "nro_factura");
    v.itemsJson = optionalText(o, "items_json");
    v.esFiado = flag(o, "es_fiado");
    v.fiadoSaldado = flag(o, "fiado_saldado");
    v.buyerPhone = optionalText(o, "buyer_phone");
    // fechaSaldo stays empty when the key is missing or null; any other value must parse as a
    // date.
    if (const json* saldo = member(o, "fecha_saldo"))
        v.fechaSaldo = parseDate(*saldo, "fecha_saldo");
    return v;
}
