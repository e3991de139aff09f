#include "models/store.h"

#include "core/errors.h"
#include "models/cierre_caja.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/producto_eliminado.h"
#include "models/proveedor.h"
#include "models/venta.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 kMinInt = std::numeric_limits<qint64>::min();

// One field of a record and its column. The member pointer's type gives the column's kind.
template <typename T>
struct Field {
    using Member = std::variant<QString T::*, std::optional<QString> T::*, double T::*, qint64 T::*,
                                std::optional<qint64> T::*, bool T::*, Timestamp T::*, std::optional<Timestamp> T::*>;
    const char* property;
    const char* column;
    Member member;
    double missingDouble = kNaN;  // what a double reads as when the row lacks it
};

struct UniqueRule {
    const char* property;
    bool replaces;  // false: a conflicting put is refused
};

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

const char* kSchemaV1[] = {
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

const char* kTables[] = {"productos", "ventas", "cierre_cajas", "clientes", "proveedores", "producto_eliminados"};

// Accents and case fold away, but ñ stays its own letter right after n, as in Spanish.
QString foldForSort(const QString& s)
{
    QString withEnye = s.normalized(QString::NormalizationForm_C);
    withEnye.replace(QChar(0x00F1), QStringLiteral("n\uFFFF")).replace(QChar(0x00D1), QStringLiteral("N\uFFFF"));
    const QString decomposed = withEnye.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto cat = c.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
            continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

int nombreCollation(void*, int lenA, const void* a, int lenB, const void* b)
{
    return compareNombre(QString::fromUtf8(static_cast<const char*>(a), lenA),
                         QString::fromUtf8(static_cast<const char*>(b), lenB));
}

// pos_ordered_sum(store_id, value, missing): the sum of the values added in store_id order, whatever
// order the rows come in. A value that is not a number counts as `missing` (NULL: not-a-number).
using OrderedRows = std::vector<std::pair<qint64, double>>;

void orderedSumStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto** rows = static_cast<OrderedRows**>(sqlite3_aggregate_context(ctx, sizeof(OrderedRows*)));
    if (!rows) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const int type = sqlite3_value_type(argv[1]);
    double value = kNaN;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        value = sqlite3_value_double(argv[1]);
    else if (sqlite3_value_type(argv[2]) != SQLITE_NULL)
        value = sqlite3_value_double(argv[2]);
    try {
        if (!*rows)
            *rows = new OrderedRows();
        (*rows)->emplace_back(sqlite3_value_int64(argv[0]), value);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

void orderedSumFinal(sqlite3_context* ctx)
{
    auto** rows = static_cast<OrderedRows**>(sqlite3_aggregate_context(ctx, 0));
    double total = 0.0;
    if (rows && *rows) {
        std::unique_ptr<OrderedRows> owned(*rows);
        std::sort(owned->begin(), owned->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& row : *owned)
            total += row.second;
    }
    sqlite3_result_double(ctx, total);  // NaN comes out as NULL
}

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

template <typename T>
QString columnList()
{
    QStringList cols;
    for (const auto& f : RecordTable<T>::fields)
        cols << QLatin1String(f.column);
    return cols.join(QStringLiteral(", "));
}

template <typename T>
QString selectSql()
{
    return QStringLiteral("SELECT store_id, revision, %1 FROM %2").arg(columnList<T>(), QLatin1String(RecordTable<T>::table));
}

// The fixed statements of one collection, made once.
template <typename T>
struct TableSql {
    std::string byStoreId;                 // the record's row
    std::string insert;                    // store_id, revision, then every field
    std::string deleteByStoreId;
    std::string markSynced;
    std::vector<std::string> uniqueLookup;  // per RecordTable<T>::uniques entry

    static const TableSql& get()
    {
        static const TableSql sql = [] {
            const QString table = QLatin1String(RecordTable<T>::table);
            TableSql t;
            t.byStoreId = (selectSql<T>() + QStringLiteral(" WHERE store_id = ?")).toStdString();
            QStringList marks;
            for (size_t i = 0; i < RecordTable<T>::fields.size(); ++i)
                marks << QStringLiteral("?");
            t.insert = QStringLiteral("INSERT INTO %1 (store_id, revision, %2) VALUES (?, ?, %3)")
                           .arg(table, columnList<T>(), marks.join(QStringLiteral(", ")))
                           .toStdString();
            t.deleteByStoreId = QStringLiteral("DELETE FROM %1 WHERE store_id = ?").arg(table).toStdString();
            t.markSynced = QStringLiteral("UPDATE %1 SET sincronizado = 1 WHERE store_id = ? AND revision = ?").arg(table).toStdString();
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
    const int type = st.type(c);
    const auto sameText = [&](const QString& text) {
        if (type != SQLITE_TEXT)
            return false;
        const QByteArray utf8 = text.toUtf8();
        const auto* stored = sqlite3_column_text(st.handle(), c);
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
                return value ? sameInt(value->micros()) : type == SQLITE_NULL;
            }
        },
        f.member);
}

// Reads a row of selectSql<T>() with the defaults for values the row lacks.
template <typename T>
T readRecord(const Statement& st)
{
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
                    out = isNumber ? st.real(c) : f.missingDouble;
                } else if constexpr (std::is_same_v<V, qint64>) {
                    out = isInt ? st.int64(c) : kMinInt;
                } else if constexpr (std::is_same_v<V, std::optional<qint64>>) {
                    out = isInt ? std::optional<qint64>(st.int64(c)) : std::nullopt;
                } else if constexpr (std::is_same_v<V, bool>) {
                    out = isInt && st.int64(c) != 0;
                } else if constexpr (std::is_same_v<V, Timestamp>) {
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

template <typename T>
QString textOf(const T& r, const Field<T>& f)
{
    return r.*std::get<QString T::*>(f.member);
}

}  // namespace

int compareNombre(const QString& a, const QString& b)
{
    const int folded = foldForSort(a).compare(foldForSort(b));
    if (folded != 0)
        return folded < 0 ? -1 : 1;
    const int exact = a.compare(b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

// ---- Statement ----

Statement::Statement(Store& store, sqlite3_stmt* stmt) : m_store(store), m_stmt(stmt) {}

Statement::~Statement()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Statement& Statement::bind(int index, const StoreValue& value)
{
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                rc = sqlite3_bind_null(m_stmt, index);
            } else if constexpr (std::is_same_v<V, qint64>) {
                rc = sqlite3_bind_int64(m_stmt, index, v);
            } else if constexpr (std::is_same_v<V, double>) {
                rc = std::isfinite(v) ? sqlite3_bind_double(m_stmt, index, v) : sqlite3_bind_null(m_stmt, index);
            } else if constexpr (std::is_same_v<V, QString>) {
                const QByteArray utf8 = v.toUtf8();
                rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<V, bool>) {
                rc = sqlite3_bind_int64(m_stmt, index, v ? 1 : 0);
            } else {
                rc = sqlite3_bind_int64(m_stmt, index, v.micros());
            }
        },
        value);
    if (rc != SQLITE_OK)
        m_store.fail(QStringLiteral("No se pudo preparar la consulta"));
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        m_store.fail(QStringLiteral("No se pudo preparar la consulta"));
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_store.fail(QStringLiteral("Error del almacén"));
}

void Statement::run()
{
    while (step()) {
    }
}

bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
qint64 Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }
int Statement::type(int column) const { return sqlite3_column_type(m_stmt, column); }

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

// ---- Store ----

Store::Store(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}

Store::~Store()
{
    for (auto& [sql, stmt] : m_cache)
        sqlite3_finalize(stmt);
    sqlite3_close_v2(m_db);
}

void Store::fail(const QString& what) const
{
    throw StoreError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
}

std::unique_ptr<Store> Store::open(const QString& filePath)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw StoreError(QStringLiteral("No se pudo abrir el almacén %1: %2").arg(filePath, reason));
    }
    std::unique_ptr<Store> store(new Store(db, filePath));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_create_collation_v2(db, "pos_nombre", SQLITE_UTF8, nullptr, nombreCollation, nullptr);
    if (sqlite3_create_function_v2(db, "pos_ordered_sum", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, orderedSumStep,
                                   orderedSumFinal, nullptr) != SQLITE_OK)
        store->fail(QStringLiteral("No se pudo preparar el almacén"));

    store->checkFile();
    {
        Statement st = store->prepare(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!st.step() || st.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            throw StoreError(QStringLiteral("El almacén no pudo activar el modo WAL: ") + filePath);
    }
    store->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    store->migrate();

    qint64 maxRevision = 0;
    for (const char* table : kTables) {
        Statement st = store->prepare(QStringLiteral("SELECT MAX(revision) FROM %1").arg(QLatin1String(table)));
        if (st.step())
            maxRevision = std::max(maxRevision, st.int64(0));
    }
    store->m_revision = maxRevision;
    return store;
}

// Before anything is written: the file must be a sound SQLite database that is this program's
// store (or a new, empty one). After an unclean end (a write-ahead log left behind) the whole
// file is checked; otherwise the first and last entries of every table and index are read, which
// walks each tree's root and edges at the cost of a few page reads. Nothing here writes to the
// file, and a refused file is closed without a checkpoint.
void Store::checkFile()
{
    const auto refuse = [&](const QString& why) {
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        throw StoreError(QStringLiteral("No se pudo abrir el almacén %1: %2").arg(m_path, why));
    };
    const auto rows = [&](const QString& sql) {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        const QString detail = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        if (rc == SQLITE_DONE)
            return out;
        if ((rc & 0xff) == SQLITE_NOTADB)
            refuse(QStringLiteral("el archivo no es una base de datos SQLite (no se modificó)"));
        if ((rc & 0xff) == SQLITE_CORRUPT)
            refuse(QStringLiteral("el archivo está dañado (no se modificó): ") + detail);
        refuse(detail);
        return out;
    };
    const auto quoted = [](const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };

    const QStringList tables = rows(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"));
    const QStringList version = rows(QStringLiteral("PRAGMA user_version"));
    QStringList ours;
    for (const QString& t : tables)
        if (!t.startsWith(QLatin1String("sqlite_")))
            ours << t;
    if (version.value(0).toInt() == 0 && !ours.isEmpty())
        refuse(QStringLiteral("el archivo no es un almacén de este programa (no se modificó)"));

    if (QFileInfo(m_path + QStringLiteral("-wal")).size() > 0) {
        const QStringList check = rows(QStringLiteral("PRAGMA quick_check"));
        if (check != QStringList{QStringLiteral("ok")})
            refuse(QStringLiteral("el archivo está dañado (no se modificó): ") + check.mid(0, 3).join(QStringLiteral("; ")));
        return;
    }
    for (const QString& t : tables)
        for (const char* order : {"ASC", "DESC"})
            rows(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid %2 LIMIT 1").arg(quoted(t), QLatin1String(order)));
    std::vector<std::pair<QString, QString>> indexes;
    for (const QString& line : rows(QStringLiteral("SELECT name || char(9) || tbl_name FROM sqlite_schema WHERE type = 'index'")))
        indexes.emplace_back(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1));
    for (const auto& [index, table] : indexes) {
        const QString literal = QLatin1Char('\'') + QString(index).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        const QStringList columns = rows(QStringLiteral("SELECT name FROM pragma_index_info(%1)").arg(literal));
        if (columns.isEmpty())
            continue;
        for (const char* order : {"ASC", "DESC"})
            rows(QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 ORDER BY %1 %4 LIMIT 1")
                     .arg(quoted(columns.front()), quoted(table), quoted(index), QLatin1String(order)));
    }
}

void Store::migrate()
{
    int version = 0;
    {
        Statement st = prepare(QStringLiteral("PRAGMA user_version"));
        if (st.step())
            version = int(st.int64(0));
    }
    if (version > kSchemaVersion)
        throw StoreError(QStringLiteral("El almacén %1 es de una versión más nueva del programa (%2)").arg(m_path).arg(version));
    if (version == kSchemaVersion)
        return;
    writeTxn([&] {
        if (version < 1)
            for (const char* sql : kSchemaV1)
                exec(QString::fromLatin1(sql));
        exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
    });
}

Statement Store::prepare(const QString& sql) { return prepare(sql.toStdString()); }

Statement Store::prepare(const std::string& key)
{
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, key.c_str(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail(QStringLiteral("No se pudo preparar la consulta"));
        it = m_cache.emplace(key, stmt).first;
    }
    return Statement(*this, it->second);
}

void Store::exec(const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : "error desconocido");
        sqlite3_free(error);
        throw StoreError(QStringLiteral("Error del almacén: ") + text);
    }
}

void Store::writeTxn(const std::function<void()>& fn)
{
    static const std::string kBegin = "BEGIN IMMEDIATE";
    static const std::string kCommit = "COMMIT";
    if (m_txnDepth == 0) {
        prepare(kBegin).run();
        ++m_txnDepth;
        try {
            fn();
            prepare(kCommit).run();
        } catch (...) {
            --m_txnDepth;
            if (!sqlite3_get_autocommit(m_db))
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        --m_txnDepth;
        return;
    }
    const QString name = QStringLiteral("sp%1").arg(m_txnDepth);
    exec(QStringLiteral("SAVEPOINT ") + name);
    ++m_txnDepth;
    try {
        fn();
    } catch (...) {
        --m_txnDepth;
        sqlite3_exec(m_db, ("ROLLBACK TO " + name + "; RELEASE " + name).toUtf8().constData(), nullptr, nullptr, nullptr);
        throw;
    }
    --m_txnDepth;
    exec(QStringLiteral("RELEASE ") + name);
}

void Store::clearAll()
{
    writeTxn([&] {
        for (const char* table : kTables)
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    });
}

// ---- Query ----

template <typename T>
Query<T>& Query<T>::equalTo(const char* property, StoreValue value)
{
    const auto& f = fieldOf<T>(m_store, property);
    if (!m_where.isEmpty())
        m_where += QStringLiteral(" AND ");
    if (std::holds_alternative<std::monostate>(value)) {
        m_where += QLatin1String(f.column) + QStringLiteral(" IS NULL");
        return *this;
    }
    // A bool the row lacks reads as false, so "equal false" also takes the rows without a value.
    // Both terms search the column's index (SQLite's OR by union of index searches).
    const bool* flag = std::get_if<bool>(&value);
    if (flag && !*flag && std::holds_alternative<bool T::*>(f.member)) {
        m_where += QStringLiteral("(") + QLatin1String(f.column) + QStringLiteral(" = ? OR ") + QLatin1String(f.column) +
                   QStringLiteral(" IS NULL)");
        m_values.push_back(std::move(value));
        return *this;
    }
    m_where += QLatin1String(f.column) + QStringLiteral(" = ?");
    m_values.push_back(std::move(value));
    return *this;
}

template <typename T>
Query<T>& Query<T>::between(const char* property, StoreValue lower, StoreValue upper)
{
    const auto& f = fieldOf<T>(m_store, property);
    if (!m_where.isEmpty())
        m_where += QStringLiteral(" AND ");
    m_where += QLatin1String(f.column) + QStringLiteral(" BETWEEN ? AND ?");
    m_values.push_back(std::move(lower));
    m_values.push_back(std::move(upper));
    return *this;
}

template <typename T>
Query<T>& Query<T>::sortBy(const char* property, SortOrder order)
{
    const auto& f = fieldOf<T>(m_store, property);
    if (!m_order.isEmpty())
        m_order += QStringLiteral(", ");
    m_order += QLatin1String(f.column) + collationFor(f.property) +
               (order == SortOrder::Descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return *this;
}

template <typename T>
Query<T>& Query<T>::limit(qint64 count)
{
    m_limit = std::max<qint64>(0, count);
    return *this;
}

template <typename T>
QString Query<T>::sql(const QString& select) const
{
    QString sql = select;
    if (!m_where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_where;
    sql += QStringLiteral(" ORDER BY ") + (m_order.isEmpty() ? QString() : m_order + QStringLiteral(", ")) +
           QStringLiteral("store_id");
    if (m_limit)
        sql += QStringLiteral(" LIMIT %1").arg(*m_limit);
    return sql;
}

template <typename T>
void Query<T>::bindAll(Statement& st) const
{
    int i = 1;
    for (const auto& v : m_values)
        st.bind(i++, v);
}

template <typename T>
std::optional<T> Query<T>::findFirst()
{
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
qint64 Query<T>::count()
{
    QString text = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(RecordTable<T>::table));
    if (!m_where.isEmpty())
        text += QStringLiteral(" WHERE ") + m_where;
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
    // Store order without a sort in SQL: the aggregate puts the rows in store order itself.
    QString text = QStringLiteral("SELECT pos_ordered_sum(store_id, %1, %2) FROM %3")
                       .arg(column, std::isnan(f.missingDouble) ? QStringLiteral("NULL") : QString::number(f.missingDouble, 'f', 1), table);
    if (!m_where.isEmpty())
        text += QStringLiteral(" WHERE ") + m_where;
    Statement st = m_store.prepare(text);
    bindAll(st);
    if (!st.step())
        return 0.0;
    return st.isNull(0) ? kNaN : st.real(0);
}

// ---- Collection ----

template <typename T>
std::optional<T> Collection<T>::get(qint64 storeId)
{
    Statement st = m_store.prepare(TableSql<T>::get().byStoreId);
    st.bind(1, storeId);
    if (st.step())
        return readRecord<T>(st);
    return std::nullopt;
}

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
    for (const bool replacing : {true, false}) {
        for (size_t u = 0; u < RecordTable<T>::uniques.size(); ++u) {
            const auto& rule = RecordTable<T>::uniques[u];
            if (rule.replaces != replacing)
                continue;
            const auto& f = fieldOf<T>(m_store, rule.property);
            if (update && unchanged[size_t(&f - fields.data())])
                continue;
            Statement st = m_store.prepare(sqlText.uniqueLookup[u]);
            st.bind(1, textOf(record, f));
            while (st.step()) {
                const qint64 other = st.int64(0);
                if (target && other == *target)
                    continue;
                if (replacing) {
                    displaced.push_back(other);
                } else if (std::find(displaced.begin(), displaced.end(), other) == displaced.end()) {
                    throw UniqueIndexError(QStringLiteral("Unique index violated: %1.%2").arg(QLatin1String(table), QLatin1String(rule.property)));
                }
            }
        }
    }
    for (const qint64 other : displaced) {
        Statement del = m_store.prepare(sqlText.deleteByStoreId);
        del.bind(1, other);
        del.run();
    }

    const qint64 revision = m_store.nextRevision();
    if (update) {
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
}

template <typename T>
void Collection<T>::put(T& record)
{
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
    return removeAll({storeId}) > 0;
}

template <typename T>
qint64 Collection<T>::removeAll(const std::vector<qint64>& storeIds)
{
    qint64 removed = 0;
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
    m_store.writeTxn([&] { m_store.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(RecordTable<T>::table))); });
}

template <typename T>
qint64 Collection<T>::count()
{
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
    bool marked = false;
    m_store.writeTxn([&] {
        Statement st = m_store.prepare(TableSql<T>::get().markSynced);
        st.bind(1, storeId);
        st.bind(2, revision);
        st.run();
        marked = sqlite3_changes(m_store.handle()) > 0;
    });
    return marked;
}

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
