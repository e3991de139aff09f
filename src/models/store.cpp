/*
 * Maps each record type onto an SQLite table and implements the Query and Collection templates
 * over it. RecordTable specialisations list each record's columns and unique rules. TableSql
 * builds the fixed statements from them once per type. bindField, storedAs and readRecord convert
 * a field to or from a column according to the kind of its member pointer. Query gathers a WHERE
 * text with its bound values and an ORDER BY that always ends on store_id. Collection writes
 * inside the store's write transactions, takes a new revision from the store for each put, and
 * reports touched rows to the store, whose version() and changedSince() then report them.
 */
#include "models/store.h"

#include "core/errors.h"
#include "models/cierre_caja.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/producto_eliminado.h"
#include "models/proveedor.h"
#include "models/store_reasons.h"
#include "models/venta.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace {

// What a double field reads as when the row holds no number, unless the field sets its own
// missingDouble; sum also returns it for a NULL total.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// What a plain qint64 field reads as when its column holds no integer, so a missing value does not
// read as 0.
constexpr qint64 kMinInt = std::numeric_limits<qint64>::min();

// One field of a record and its column. The member pointer's type gives the column's kind.
template <typename T>
struct Field {
    using Member = std::variant<QString T::*, std::optional<QString> T::*, double T::*, qint64 T::*,
                                std::optional<qint64> T::*, bool T::*, Timestamp T::*, std::optional<Timestamp> T::*>;
    // Name that queries and unique rules use to find the field; a UniqueRule property must match
    // one of these exactly.
    const char* property;
    const char* column;
    Member member;
    double missingDouble = kNaN;  // what a double reads as when the row lacks it
};

// A field whose value may be held by one row only. A replacing rule deletes the other row that
// holds the value.
struct UniqueRule {
    const char* property;
    bool replaces;  // false: a conflicting put is refused
};

// Only the property named nombre sorts with the pos_nombre collation, which the connection must
// have registered or the statement fails to prepare; every other sort uses the column's default
// order.
QString collationFor(const char* property)
{
    return QLatin1String(property) == QLatin1String("nombre") ? QStringLiteral(" COLLATE pos_nombre") : QString();
}

}  // namespace

// Column mappings. Store order is store_id order.
template <>
struct RecordTable<Producto> {
    static constexpr const char* table = "productos";
    static inline const std::vector<Field<Producto>> fields = {
        {"id", "id", &Producto::id},
        {"codigoBarras", "codigo_barras", &Producto::codigoBarras},
        {"nombre", "nombre", &Producto::nombre},
        {"precioDolar", "precio_dolar", &Producto::precioDolar},
        {"precioCompra", "precio_compra", &Producto::precioCompra},
        {"stockLocal", "stock_local", &Producto::stockLocal},
        {"sincronizado", "sincronizado", &Producto::sincronizado},
    };
    // A put with an existing id replaces that product's row, but a barcode already held by another
    // product is refused.
    static inline const std::vector<UniqueRule> uniques = {{"id", true}, {"codigoBarras", false}};
};

template <>
struct RecordTable<Venta> {
    static constexpr const char* table = "ventas";
    static inline const std::vector<Field<Venta>> fields = {
        {"id", "id", &Venta::id},
        {"totalDolar", "total_dolar", &Venta::totalDolar},
        {"fechaVenta", "fecha_venta", &Venta::fechaVenta},
        {"sincronizado", "sincronizado", &Venta::sincronizado},
        {"pagoEfectivoDolar", "pago_efectivo_dolar", &Venta::pagoEfectivoDolar},
        {"pagoMobileBs", "pago_mobile_bs", &Venta::pagoMobileBs},
        {"vueltoBs", "vuelto_bs", &Venta::vueltoBs},
        {"tasaBcvUsada", "tasa_bcv_usada", &Venta::tasaBcvUsada},
        {"buyerName", "buyer_name", &Venta::buyerName},
        {"buyerRif", "buyer_rif", &Venta::buyerRif},
        {"nroFactura", "nro_factura", &Venta::nroFactura},
        {"itemsJson", "items_json", &Venta::itemsJson},
        {"esFiado", "es_fiado", &Venta::esFiado},
        {"fiadoSaldado", "fiado_saldado", &Venta::fiadoSaldado},
        {"buyerPhone", "buyer_phone", &Venta::buyerPhone},
        {"fechaSaldo", "fecha_saldo", &Venta::fechaSaldo},
    };
    static inline const std::vector<UniqueRule> uniques = {{"id", true}};
};

template <>
struct RecordTable<CierreCaja> {
    static constexpr const char* table = "cierre_cajas";
    static inline const std::vector<Field<CierreCaja>> fields = {
        {"fechaCierre", "fecha_cierre", &CierreCaja::fechaCierre},
        {"facturaInicial", "factura_inicial", &CierreCaja::facturaInicial},
        {"facturaFinal", "factura_final", &CierreCaja::facturaFinal},
        {"totalVendidoUsd", "total_vendido_usd", &CierreCaja::totalVendidoUsd},
        {"esperadoEfectivoUsd", "esperado_efectivo_usd", &CierreCaja::esperadoEfectivoUsd},
        {"esperadoPagoMovilBs", "esperado_pago_movil_bs", &CierreCaja::esperadoPagoMovilBs},
        {"realEfectivoUsd", "real_efectivo_usd", &CierreCaja::realEfectivoUsd},
        {"realPagoMovilBs", "real_pago_movil_bs", &CierreCaja::realPagoMovilBs},
        {"fondoEfectivoUsd", "fondo_efectivo_usd", &CierreCaja::fondoEfectivoUsd, 0.0},
        {"fondoEfectivoBs", "fondo_efectivo_bs", &CierreCaja::fondoEfectivoBs, 0.0},
        {"totalVueltoBs", "total_vuelto_bs", &CierreCaja::totalVueltoBs, 0.0},
        {"esperadoEfectivoBs", "esperado_efectivo_bs", &CierreCaja::esperadoEfectivoBs, 0.0},
        {"realEfectivoBs", "real_efectivo_bs", &CierreCaja::realEfectivoBs, 0.0},
        {"observaciones", "observaciones", &CierreCaja::observaciones},
    };
    // With no rules, putOne runs no uniqueness lookups for closings and never deletes other rows.
    static inline const std::vector<UniqueRule> uniques = {};
};

template <>
struct RecordTable<Cliente> {
    static constexpr const char* table = "clientes";
    static inline const std::vector<Field<Cliente>> fields = {
        {"id", "id", &Cliente::id},
        {"cedulaRif", "cedula_rif", &Cliente::cedulaRif},
        {"nombre", "nombre", &Cliente::nombre},
        {"telefono", "telefono", &Cliente::telefono},
        {"direccion", "direccion", &Cliente::direccion},
        {"fechaRegistro", "fecha_registro", &Cliente::fechaRegistro},
    };
    // Both rules replace: saving a customer whose cedulaRif another row holds deletes that other
    // row.
    static inline const std::vector<UniqueRule> uniques = {{"id", true}, {"cedulaRif", true}};
};

template <>
struct RecordTable<Proveedor> {
    static constexpr const char* table = "proveedores";
    static inline const std::vector<Field<Proveedor>> fields = {
        {"id", "id", &Proveedor::id},
        {"rif", "rif", &Proveedor::rif},
        {"nombre", "nombre", &Proveedor::nombre},
        {"telefono", "telefono", &Proveedor::telefono},
        {"direccion", "direccion", &Proveedor::direccion},
        {"email", "email", &Proveedor::email},
        {"contactoNombre", "contacto_nombre", &Proveedor::contactoNombre},
        {"notas", "notas", &Proveedor::notas},
        {"fechaRegistro", "fecha_registro", &Proveedor::fechaRegistro},
    };
    static inline const std::vector<UniqueRule> uniques = {{"id", true}, {"rif", true}};
};

template <>
struct RecordTable<ProductoEliminado> {
    static constexpr const char* table = "producto_eliminados";
    static inline const std::vector<Field<ProductoEliminado>> fields = {
        {"id", "id", &ProductoEliminado::id},
        {"sincronizado", "sincronizado", &ProductoEliminado::sincronizado},
    };
    static inline const std::vector<UniqueRule> uniques = {{"id", true}};
};

namespace {

// Linear search by property name. An unknown name throws StoreError naming the table, so a
// misspelt property fails when the query is built, before any SQL runs. The reference points into
// the static fields vector, which putOne relies on to compute the field's index.
template <typename T>
const Field<T>& fieldOf(Store& store, const char* property)
{
    for (const auto& f : RecordTable<T>::fields)
        if (qstrcmp(f.property, property) == 0)
            return f;
    (void)store;
    throw StoreError(QStringLiteral("Propiedad desconocida en %1: %2")
                         .arg(QLatin1String(RecordTable<T>::table), QLatin1String(property)));
}

// Columns in fields order; the insert text and readRecord rely on this same order, with field i at
// result column i + 2.
template <typename T>
QString columnList()
{
    QStringList cols;
    for (const auto& f : RecordTable<T>::fields)
        cols << QLatin1String(f.column);
    return cols.join(QStringLiteral(", "));
}

// Built once per record type and kept for the program's life; store_id and revision come first, so
// readRecord takes them from columns 0 and 1.
template <typename T>
const std::string& selectSql()
{
    static const std::string sql =
        QStringLiteral("SELECT store_id, revision, %1 FROM %2").arg(columnList<T>(), QLatin1String(RecordTable<T>::table)).toStdString();
    return sql;
}

// The fixed statements of one collection, made once.
template <typename T>
struct TableSql {
    std::string byStoreId;                 // the record's row
    std::string insert;                    // store_id, revision, then every field
    std::string deleteByStoreId;
    std::string markSynced;
    std::vector<std::string> uniqueLookup;  // per RecordTable<T>::uniques entry

    // Built on the first call for each record type and shared by every later call.
    static const TableSql& get()
    {
        static const TableSql sql = [] {
            const QString table = QLatin1String(RecordTable<T>::table);
            TableSql t;
            t.byStoreId = selectSql<T>() + " WHERE store_id = ?";
            QStringList marks;
            for (size_t i = 0; i < RecordTable<T>::fields.size(); ++i)
                marks << QStringLiteral("?");
            t.insert = QStringLiteral("INSERT INTO %1 (store_id, revision, %2) VALUES (?, ?, %3)")
                           .arg(table, columnList<T>(), marks.join(QStringLiteral(", ")))
                           .toStdString();
            t.deleteByStoreId = QStringLiteral("DELETE FROM %1 WHERE store_id = ?").arg(table).toStdString();
            // The revision condition makes the mark a no-op when a put has raised the revision
            // since the caller read it, so a record edited during a sync stays unsynced.
            t.markSynced = QStringLiteral("UPDATE %1 SET sincronizado = 1 WHERE store_id = ? AND revision = ?").arg(table).toStdString();
            // Each rule's property must name a field, so that uniqueLookup[u] lines up with
            // uniques[u] as putOne expects.
            for (const auto& rule : RecordTable<T>::uniques)
                for (const auto& f : RecordTable<T>::fields)
                    if (qstrcmp(f.property, rule.property) == 0)
                        t.uniqueLookup.push_back(
                            QStringLiteral("SELECT store_id FROM %1 WHERE %2 = ?").arg(table, QLatin1String(f.column)).toStdString());
            return t;
        }();
        return sql;
    }
};

// Binds one field of the record as it is stored: non-finite doubles and absent values as NULL.
template <typename T>
void bindField(Statement& st, int index, const T& r, const Field<T>& f)
{
    // Chooses a binding by the member pointer's type. For example, a NaN price binds NULL and
    // reads back through missingDouble, which is NaN for a product price but 0.0 for a closing's
    // fondoEfectivoUsd.
    std::visit(
        [&](auto member) {
            const auto& value = r.*member;
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, double>) {
                if (std::isfinite(value))
                    st.bind(index, value);
                else
                    st.bindNull(index);
            } else if constexpr (std::is_same_v<V, std::optional<QString>> || std::is_same_v<V, std::optional<qint64>> ||
                                 std::is_same_v<V, std::optional<Timestamp>>) {
                if (value)
                    st.bind(index, *value);
                else
                    st.bindNull(index);
            } else {
                // storedAs and readRecord assume these kinds are stored as integers: 0 or 1 for a
                // bool and the microsecond count for a Timestamp.
                st.bind(index, value);
            }
        },
        f.member);
}

// Binds the record's fields from parameter index `first` on.
template <typename T>
void bindRecord(Statement& st, const T& r, int first)
{
    int i = first;
    for (const auto& f : RecordTable<T>::fields)
        bindField(st, i++, r, f);
}

// Whether column `c` of a row already holds exactly what bindField would write for the field.
template <typename T>
bool storedAs(const Statement& st, int c, const T& r, const Field<T>& f)
{
    // Compares the stored type as well as the value, so an integer 5 in a double column does not
    // match 5.0 and the column is rewritten.
    const int type = st.type(c);
    const auto sameText = [&](const QString& text) {
        if (type != SQLITE_TEXT)
            return false;
        const QByteArray utf8 = text.toUtf8();
        const auto* stored = sqlite3_column_text(st.handle(), c);
        // The length check runs first, so memcmp only compares byte runs of equal length.
        return sqlite3_column_bytes(st.handle(), c) == utf8.size() && std::memcmp(stored, utf8.constData(), size_t(utf8.size())) == 0;
    };
    const auto sameInt = [&](qint64 v) { return type == SQLITE_INTEGER && st.int64(c) == v; };
    return std::visit(
        [&](auto member) {
            const auto& value = r.*member;
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, QString>) {
                return sameText(value);
            } else if constexpr (std::is_same_v<V, std::optional<QString>>) {
                return value ? sameText(*value) : type == SQLITE_NULL;
            } else if constexpr (std::is_same_v<V, double>) {
                if (!std::isfinite(value))
                    return type == SQLITE_NULL;
                // The sign check is needed because -0.0 == 0.0 is true in floating point, yet the
                // two are different stored values.
                return type == SQLITE_FLOAT && st.real(c) == value && std::signbit(st.real(c)) == std::signbit(value);
            } else if constexpr (std::is_same_v<V, qint64>) {
                return sameInt(value);
            } else if constexpr (std::is_same_v<V, bool>) {
                return sameInt(value ? 1 : 0);
            } else if constexpr (std::is_same_v<V, Timestamp>) {
                return sameInt(value.micros());
            } else if constexpr (std::is_same_v<V, std::optional<qint64>>) {
                return value ? sameInt(*value) : type == SQLITE_NULL;
            } else {
                // The only remaining kind is std::optional<Timestamp>, compared by its
                // microseconds.
                return value ? sameInt(value->micros()) : type == SQLITE_NULL;
            }
        },
        f.member);
}

// Reads a row of selectSql<T>() with the defaults for values the row lacks.
template <typename T>
T readRecord(const Statement& st)
{
    // Each column is read by its stored type, and a value of the wrong kind counts as missing
    // rather than being converted: text "12" in stock_local reads as kMinInt.
    T r;
    r.storeId = st.int64(0);
    r.storeRevision = st.int64(1);
    int c = 2;
    for (const auto& f : RecordTable<T>::fields) {
        const int type = st.type(c);
        const bool isInt = type == SQLITE_INTEGER;
        const bool isNumber = isInt || type == SQLITE_FLOAT;
        std::visit(
            [&](auto member) {
                auto& out = r.*member;
                using V = std::decay_t<decltype(out)>;
                if constexpr (std::is_same_v<V, QString>) {
                    out = type == SQLITE_TEXT ? st.text(c) : QString();
                } else if constexpr (std::is_same_v<V, std::optional<QString>>) {
                    out = type == SQLITE_TEXT ? std::optional<QString>(st.text(c)) : std::nullopt;
                } else if constexpr (std::is_same_v<V, double>) {
                    // An INTEGER column is accepted as a number here as well as a FLOAT one.
                    out = isNumber ? st.real(c) : f.missingDouble;
                } else if constexpr (std::is_same_v<V, qint64>) {
                    out = isInt ? st.int64(c) : kMinInt;
                } else if constexpr (std::is_same_v<V, std::optional<qint64>>) {
                    out = isInt ? std::optional<qint64>(st.int64(c)) : std::nullopt;
                } else if constexpr (std::is_same_v<V, bool>) {
                    // Any non-zero integer is true; NULL, text or a float such as 1.0 read as
                    // false.
                    out = isInt && st.int64(c) != 0;
                } else if constexpr (std::is_same_v<V, Timestamp>) {
                    // A missing date reads as the epoch, Timestamp(0).
                    out = isInt ? Timestamp(st.int64(c)) : Timestamp::epoch();
                } else {
                    out = isInt ? std::optional<Timestamp>(Timestamp(st.int64(c))) : std::nullopt;
                }
            },
            f.member);
        ++c;
    }
    return r;
}

// Only for QString fields: std::get throws std::bad_variant_access for any other kind, so every
// unique rule must name a text field.
template <typename T>
QString textOf(const T& r, const Field<T>& f)
{
    return r.*std::get<QString T::*>(f.member);
}

}  // namespace


// ---- Query ----

template <typename T>
Query<T>& Query<T>::equalTo(const char* property, StoreValue value)
{
    // Appends one condition joined by AND. A std::monostate value becomes IS NULL with nothing
    // bound, because "= NULL" never matches in SQL.
    const auto& f = fieldOf<T>(m_store, property);
    if (!m_where.empty())
        m_where += " AND ";
    if (std::holds_alternative<std::monostate>(value)) {
        m_where.append(f.column).append(" IS NULL");
        return *this;
    }
    // A bool the row lacks reads as false, so "equal false" also takes the rows without a value.
    // Both terms search the column's index (SQLite's OR by union of index searches).
    const bool* flag = std::get_if<bool>(&value);
    if (flag && !*flag && std::holds_alternative<bool T::*>(f.member)) {
        // For example, equalTo("sincronizado", false) adds "(sincronizado = ? OR sincronizado IS
        // NULL)" with one bound value: the column appears twice but the placeholder only once.
        m_where.append("(").append(f.column).append(" = ? OR ").append(f.column).append(" IS NULL)");
        m_values.push_back(std::move(value));
        return *this;
    }
    m_where.append(f.column).append(" = ?");
    m_values.push_back(std::move(value));
    return *this;
}

template <typename T>
Query<T>& Query<T>::between(const char* property, StoreValue lower, StoreValue upper)
{
    const auto& f = fieldOf<T>(m_store, property);
    if (!m_where.empty())
        m_where += " AND ";
    // Inclusive at both ends; lower binds before upper, so bounds given in the wrong order match
    // nothing.
    m_where.append(f.column).append(" BETWEEN ? AND ?");
    m_values.push_back(std::move(lower));
    m_values.push_back(std::move(upper));
    return *this;
}

template <typename T>
Query<T>& Query<T>::sortBy(const char* property, SortOrder order)
{
    // Sort keys apply in call order; sql() later appends store_id as the last tie-breaker.
    const auto& f = fieldOf<T>(m_store, property);
    if (!m_order.empty())
        m_order += ", ";
    m_order.append(f.column).append(collationFor(f.property).toStdString()).append(order == SortOrder::Descending ? " DESC" : " ASC");
    return *this;
}

template <typename T>
Query<T>& Query<T>::limit(qint64 count)
{
    // Negative counts become 0, which gives LIMIT 0 and an empty result.
    m_limit = std::max<qint64>(0, count);
    return *this;
}

template <typename T>
Query<T>& Query<T>::latestStoredFirst()
{
    // Only turns the final store_id tie-breaker descending; explicit sort keys still come first.
    m_latestFirst = true;
    return *this;
}

template <typename T>
std::string Query<T>::sql(const std::string& select) const
{
    // The ORDER BY is always present. For example, sortBy("nombre") with limit(10) ends "ORDER BY
    // nombre COLLATE pos_nombre ASC, store_id LIMIT 10".
    std::string sql;
    sql.reserve(select.size() + m_where.size() + m_order.size() + 64);
    sql += select;
    if (!m_where.empty())
        sql.append(" WHERE ").append(m_where);
    sql += " ORDER BY ";
    if (!m_order.empty())
        sql.append(m_order).append(", ");
    sql += m_latestFirst ? "store_id DESC" : "store_id";
    if (m_limit)
        sql.append(" LIMIT ").append(std::to_string(*m_limit));
    return sql;
}

template <typename T>
void Query<T>::bindAll(Statement& st) const
{
    // Values bind in the order they were added, which is the order of the ? marks in m_where;
    // count and sum rely on this because they add no marks of their own.
    int i = 1;
    for (const auto& v : m_values)
        st.bind(i++, v);
}

template <typename T>
std::optional<T> Query<T>::findFirst()
{
    // The limit stays at 1 on this query object, so a later findAll on it returns at most one
    // record.
    m_limit = 1;
    Statement st = m_store.prepare(sql(selectSql<T>()));
    bindAll(st);
    if (st.step())
        return readRecord<T>(st);
    return std::nullopt;
}

template <typename T>
std::vector<T> Query<T>::findAll()
{
    Statement st = m_store.prepare(sql(selectSql<T>()));
    bindAll(st);
    std::vector<T> out;
    while (st.step())
        out.push_back(readRecord<T>(st));
    return out;
}

template <typename T>
std::vector<qint64> Query<T>::findStoreIds()
{
    // Same WHERE, ORDER BY and LIMIT as findAll, but only store_id is read, so no records are
    // built.
    Statement st = m_store.prepare(sql(std::string("SELECT store_id FROM ") + RecordTable<T>::table));
    bindAll(st);
    std::vector<qint64> out;
    while (st.step())
        out.push_back(st.int64(0));
    return out;
}

template <typename T>
qint64 Query<T>::count()
{
    // No ORDER BY or LIMIT is added, so a limit set on the query does not cap the count.
    std::string text = std::string("SELECT COUNT(*) FROM ") + RecordTable<T>::table;
    if (!m_where.empty())
        text.append(" WHERE ").append(m_where);
    Statement st = m_store.prepare(text);
    bindAll(st);
    return st.step() ? st.int64(0) : 0;
}

template <typename T>
double Query<T>::sum(const char* property)
{
    const auto& f = fieldOf<T>(m_store, property);
    const QString column = QLatin1String(f.column);
    const QString table = QLatin1String(RecordTable<T>::table);
    // pos_exact_sum must be provided by the connection. It receives the column and the field's
    // missing value as SQL text, "NULL" for NaN or "0.0" for a closing's fondo fields.
    QString text = QStringLiteral("SELECT pos_exact_sum(%1, %2) FROM %3")
                       .arg(column, std::isnan(f.missingDouble) ? QStringLiteral("NULL") : QString::number(f.missingDouble, 'f', 1), table);
    if (!m_where.empty())
        text += QStringLiteral(" WHERE ") + QString::fromStdString(m_where);
    Statement st = m_store.prepare(text);
    bindAll(st);
    if (!st.step())
        return 0.0;
    // A NULL total becomes NaN, while no result row at all gives 0.0.
    return st.isNull(0) ? kNaN : st.real(0);
}

// ---- Collection ----

template <typename T>
std::optional<T> Collection<T>::get(qint64 storeId)
{
    // Looks up by store_id only; a missing row gives nullopt.
    Statement st = m_store.prepare(TableSql<T>::get().byStoreId);
    st.bind(1, storeId);
    if (st.step())
        return readRecord<T>(st);
    return std::nullopt;
}

// Expects to run inside a write transaction, which put and putAll provide. A record whose storeId
// has no stored row is inserted under that storeId rather than rejected.
template <typename T>
void Collection<T>::putOne(T& record)
{
    const char* table = RecordTable<T>::table;
    const auto& fields = RecordTable<T>::fields;
    const TableSql<T>& sqlText = TableSql<T>::get();
    const std::optional<qint64> target = record.storeId;

    // For an update: the columns that the stored row already holds exactly as they would be written.
    // Those are not rewritten, so their indexes are left alone.
    std::vector<bool> unchanged;
    if (target) {
        Statement row = m_store.prepare(sqlText.byStoreId);
        row.bind(1, *target);
        if (row.step())
            for (size_t i = 0; i < fields.size(); ++i)
                unchanged.push_back(storedAs(row, int(i) + 2, record, fields[i]));
    }
    const bool update = !unchanged.empty();

    // Rows that a replacing index displaces, then the refusing indexes against the rest. A unique
    // value the row already holds needs no check: the table's unique index keeps it to this row.
    std::vector<qint64> displaced;
    // Replacing rules run first so their displaced rows are known when the refusing rules check.
    // For a product, a barcode held only by the row that the id rule displaces is then no
    // conflict.
    for (const bool replacing : {true, false}) {
        for (size_t u = 0; u < RecordTable<T>::uniques.size(); ++u) {
            const auto& rule = RecordTable<T>::uniques[u];
            if (rule.replaces != replacing)
                continue;
            const auto& f = fieldOf<T>(m_store, rule.property);
            // The pointer difference gives the field's index, since fieldOf returns a reference
            // into this same fields vector.
            if (update && unchanged[size_t(&f - fields.data())])
                continue;
            Statement st = m_store.prepare(sqlText.uniqueLookup[u]);
            st.bind(1, textOf(record, f));
            while (st.step()) {
                const qint64 other = st.int64(0);
                // The record's own row never counts as a conflict, including an insert that
                // carries a storeId.
                if (target && other == *target)
                    continue;
                if (replacing) {
                    displaced.push_back(other);
                } else if (std::find(displaced.begin(), displaced.end(), other) == displaced.end()) {
                    throw UniqueIndexError(QStringLiteral("Unique index violated: %1.%2").arg(QLatin1String(table), QLatin1String(rule.property)),
                                           uniqueIndexReason(table, rule.property));
                }
            }
        }
    }
    // Rows are deleted only after every refusing check has passed, so a refused put deletes
    // nothing here.
    for (const qint64 other : displaced) {
        Statement del = m_store.prepare(sqlText.deleteByStoreId);
        del.bind(1, other);
        del.run();
    }

    // A new revision is taken even when no field changed, so any put makes a pending markSynced
    // for the old revision do nothing.
    const qint64 revision = m_store.nextRevision();
    if (update) {
        // Only changed columns are set; with none changed the text is just "UPDATE t SET revision
        // = ? WHERE store_id = ?".
        QString sql = QStringLiteral("UPDATE %1 SET revision = ?").arg(QLatin1String(table));
        for (size_t i = 0; i < fields.size(); ++i)
            if (!unchanged[i])
                sql += QStringLiteral(", ") + QLatin1String(fields[i].column) + QStringLiteral(" = ?");
        Statement st = m_store.prepare(sql + QStringLiteral(" WHERE store_id = ?"));
        int index = 1;
        st.bind(index++, revision);
        for (size_t i = 0; i < fields.size(); ++i)
            if (!unchanged[i])
                bindField(st, index++, record, fields[i]);
        st.bind(index, *target);
        st.run();
    } else {
        Statement st = m_store.prepare(sqlText.insert);
        // A NULL store_id lets SQLite assign one, which sqlite3_last_insert_rowid then reports for
        // the record.
        if (target)
            st.bind(1, *target);
        else
            st.bindNull(1);
        st.bind(2, revision);
        bindRecord(st, record, 3);
        st.run();
        if (!target)
            record.storeId = sqlite3_last_insert_rowid(m_store.handle());
    }
    record.storeRevision = revision;
    // The record's own row joins the displaced ones, so a single touchRows call reports every row
    // this put changed.
    displaced.push_back(*record.storeId);
    m_store.touchRows(table, displaced);
}

template <typename T>
void Collection<T>::put(T& record)
{
    // On any exception storeId and storeRevision are put back, so the caller's record keeps the
    // values it had before the attempt.
    const auto before = std::make_pair(record.storeId, record.storeRevision);
    try {
        m_store.writeTxn([&] { putOne(record); });
    } catch (...) {
        std::tie(record.storeId, record.storeRevision) = before;
        throw;
    }
}

template <typename T>
void Collection<T>::putAll(std::vector<T>& records)
{
    // All records share one transaction. If any put fails, every record gets its old storeId and
    // storeRevision back, including those put before the failure.
    std::vector<std::pair<std::optional<qint64>, qint64>> before;
    before.reserve(records.size());
    for (const T& r : records)
        before.emplace_back(r.storeId, r.storeRevision);
    try {
        m_store.writeTxn([&] {
            for (T& r : records)
                putOne(r);
        });
    } catch (...) {
        for (size_t i = 0; i < records.size(); ++i)
            std::tie(records[i].storeId, records[i].storeRevision) = before[i];
        throw;
    }
}

template <typename T>
bool Collection<T>::remove(qint64 storeId)
{
    // True only if a row with that storeId existed and was deleted.
    return removeAll({storeId}) > 0;
}

template <typename T>
qint64 Collection<T>::removeAll(const std::vector<qint64>& storeIds)
{
    qint64 removed = 0;
    // Every requested id is reported as touched before the transaction, including ids that match
    // no row. The returned count covers only rows actually deleted, so a duplicate id counts once.
    m_store.touchRows(RecordTable<T>::table, storeIds);
    m_store.writeTxn([&] {
        for (const qint64 id : storeIds) {
            Statement st = m_store.prepare(TableSql<T>::get().deleteByStoreId);
            st.bind(1, id);
            st.run();
            removed += sqlite3_changes(m_store.handle());
        }
    });
    return removed;
}

template <typename T>
void Collection<T>::clear()
{
    // Reports the whole table as touched rather than listing row ids.
    m_store.touchTable(RecordTable<T>::table);
    m_store.writeTxn([&] { m_store.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(RecordTable<T>::table))); });
}

template <typename T>
qint64 Collection<T>::version() const
{
    return m_store.tableVersion(RecordTable<T>::table);
}

template <typename T>
std::optional<std::vector<qint64>> Collection<T>::changedSince(qint64 version) const
{
    return m_store.changedSince(RecordTable<T>::table, version);
}

template <typename T>
qint64 Collection<T>::count()
{
    // A fresh query with no conditions counts every row.
    return query().count();
}

template <typename T>
std::vector<T> Collection<T>::all()
{
    return query().findAll();
}

template <typename T>
bool Collection<T>::markSynced(qint64 storeId, qint64 revision)
{
    // Returns false when the row is gone or its revision has moved on since the caller read it.
    bool marked = false;
    m_store.touchRows(RecordTable<T>::table, {storeId});
    m_store.writeTxn([&] {
        Statement st = m_store.prepare(TableSql<T>::get().markSynced);
        st.bind(1, storeId);
        st.bind(2, revision);
        st.run();
        marked = sqlite3_changes(m_store.handle()) > 0;
    });
    return marked;
}

// The template bodies are defined only in this file, so these six instantiations are the only
// record types the templates can be used with.
template class Query<Producto>;
template class Query<Venta>;
template class Query<CierreCaja>;
template class Query<Cliente>;
template class Query<Proveedor>;
template class Query<ProductoEliminado>;
template class Collection<Producto>;
template class Collection<Venta>;
template class Collection<CierreCaja>;
template class Collection<Cliente>;
template class Collection<Proveedor>;
template class Collection<ProductoEliminado>;
