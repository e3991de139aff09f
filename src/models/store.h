#pragma once

#include "core/timestamp.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class QObject;
class Store;

// A value bound into a query. Text comparisons are exact (binary).
using StoreValue = std::variant<std::monostate, qint64, double, QString, bool, Timestamp>;

enum class SortOrder { Ascending, Descending };

// A prepared statement from the store's cache; reset when it goes out of scope.
class Statement {
public:
    Statement(Store& store, sqlite3_stmt* stmt);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const StoreValue& value);
    Statement& bindNull(int index);
    bool step();  // true while a row is ready
    void run();   // steps to the end

    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    int type(int column) const;
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    Store& m_store;
    sqlite3_stmt* m_stmt;
};

template <typename T>
struct RecordTable;  // column mapping of one record kind (store.cpp)

template <typename T>
class Collection;

// A query on one collection: per-property conditions joined by and, sorts, then findFirst/findAll.
// Property names are the record's field names ("codigoBarras"); an unknown one throws StoreError.
template <typename T>
class Query {
public:
    Query& equalTo(const char* property, StoreValue value);
    Query& between(const char* property, StoreValue lower, StoreValue upper);  // both ends included
    Query& sortBy(const char* property, SortOrder order = SortOrder::Ascending);
    Query& limit(qint64 count);  // at most this many rows
    // Rows equal in every sort come latest stored first (by default, first stored first).
    Query& latestStoredFirst();

    std::optional<T> findFirst();
    std::vector<T> findAll();
    std::vector<qint64> findStoreIds();  // the storeIds of findAll, without reading the rows
    qint64 count();
    double sum(const char* property);  // exactly rounded (core/money.h); 0.0 when nothing matches

private:
    friend class Collection<T>;
    explicit Query(Store& store) : m_store(store) {}
    std::string sql(const std::string& select) const;
    void bindAll(Statement& st) const;

    Store& m_store;
    std::string m_where;  // SQL: column names and placeholders only
    std::vector<StoreValue> m_values;
    std::string m_order;
    std::optional<qint64> m_limit;
    bool m_latestFirst = false;
};

// The typed collection of one record kind.
template <typename T>
class Collection {
public:
    explicit Collection(Store& store) : m_store(store) {}

    std::optional<T> get(qint64 storeId);
    // Writes the record under the collection's index rules and assigns storeId on a new one.
    // A refusing unique index throws UniqueIndexError, writes nothing, leaves storeId as it was.
    void put(T& record);
    void putAll(std::vector<T>& records);  // one transaction; all or nothing
    bool remove(qint64 storeId);
    qint64 removeAll(const std::vector<qint64>& storeIds);
    void clear();
    qint64 count();
    std::vector<T> all();  // store order
    Query<T> query() { return Query<T>(m_store); }

    // Sets sincronizado on the row with this storeId when its revision is still the given one.
    // Returns whether it was marked. Only for the kinds that synchronise.
    bool markSynced(qint64 storeId, qint64 revision);

    // Changes with every write to the collection (put, remove, clear, sync mark) and never
    // repeats in this process, across stores too: equal versions mean equal contents.
    qint64 version() const;
    // The storeIds written, removed or marked since the collection was at `version`, or none when
    // that is not known: it was emptied since, or more rows changed than the store keeps a note of.
    std::optional<std::vector<qint64>> changedSince(qint64 version) const;

private:
    void putOne(T& record);
    Store& m_store;
};

struct Producto;
struct Venta;
struct CierreCaja;
struct Cliente;
struct Proveedor;
struct ProductoEliminado;

// One tenant's store: a SQLite file in WAL mode with synchronous=FULL.
class Store {
public:
    enum class FileCheck { Run, AlreadyRun };
    // Opens (creating or migrating) the file; throws StoreError naming the file. Unless the
    // caller has just run checkFile itself, runs it first: nothing is written to a file that is
    // not this program's store or is damaged. The file and its companions are left 0600.
    static std::unique_ptr<Store> open(const QString& filePath, FileCheck check = FileCheck::Run);

    // Reads only, on a read-only connection of its own (any thread): passes when the file does
    // not exist yet, is empty, or is this program's store with a sound structure (the full
    // integrity check, indexes against their tables included); otherwise throws StoreError with
    // the path and the reason, leaving the file as it was.
    static void checkFile(const QString& filePath);
    // A connection that only reads, for a worker thread: no check, no migration, no write. The
    // file is opened, checked and kept by a store elsewhere in this process; this one reads the
    // last committed rows. Throws StoreError naming the file.
    static std::unique_ptr<Store> openReader(const QString& filePath);
    ~Store();

    QString filePath() const { return m_path; }

    Collection<Producto> productos() { return Collection<Producto>(*this); }
    Collection<Venta> ventas() { return Collection<Venta>(*this); }
    Collection<CierreCaja> cierreCajas() { return Collection<CierreCaja>(*this); }
    Collection<Cliente> clientes() { return Collection<Cliente>(*this); }
    Collection<Proveedor> proveedors() { return Collection<Proveedor>(*this); }
    Collection<ProductoEliminado> productoEliminados() { return Collection<ProductoEliminado>(*this); }

    // Runs fn inside one write transaction (BEGIN IMMEDIATE); any exception rolls everything back
    // and is rethrown. Nested calls join the outer transaction through a savepoint.
    void writeTxn(const std::function<void()>& fn);
    bool inTransaction() const { return m_txnDepth > 0; }

    // Empties every collection in one write transaction.
    void clearAll();

    // The reads from here to the end of the event loop's current turn share one read
    // transaction: one snapshot, and one pair of the file's locks for them all instead of a pair
    // each. A write, a transaction, an exec or closing ends it first, so what this connection
    // writes is committed as before. Does nothing inside a transaction or on a thread without
    // an event loop.
    void shareReadsThisTurn();

    Statement prepare(const QString& sql);
    Statement prepare(const std::string& sql);  // the cache's key as it is: no conversion
    void exec(const QString& sql);
    qint64 nextRevision() { return ++m_revision; }
    qint64 tableVersion(const char* table) const;
    // Any row of the table may have changed (opened, emptied).
    void touchTable(const char* table);
    // These rows of the table changed.
    void touchRows(const char* table, const std::vector<qint64>& storeIds);
    std::optional<std::vector<qint64>> changedSince(const char* table, qint64 version) const;
    sqlite3* handle() const { return m_db; }
    [[noreturn]] void fail(const QString& what) const;

    static constexpr int kSchemaVersion = 2;

private:
    Store(sqlite3* db, QString path);
    static std::unique_ptr<Store> openChecked(const QString& filePath);
    // Opens a connection with these flags and prepares it; `failure` ("...%1: %2") names the
    // file and the reason when it cannot.
    static std::unique_ptr<Store> connect(const QString& filePath, int flags, const QString& failure);
    void prepareConnection();
    void migrate();
    void endSharedRead();

    sqlite3* m_db = nullptr;
    QString m_path;
    int m_txnDepth = 0;
    bool m_sharedRead = false;
    std::unique_ptr<QObject> m_turn;  // on the thread whose turns the shared read follows
    qint64 m_revision = 0;
    std::unordered_map<std::string, sqlite3_stmt*> m_cache;
    // Per table: its version, and the rows changed since `knownFrom` with the version each took.
    struct TableChanges {
        qint64 version = 0;
        qint64 knownFrom = 0;
        std::deque<std::pair<qint64, qint64>> rows;  // (version, storeId), oldest first
    };
    std::unordered_map<std::string, TableChanges> m_tables;
};

// The text order of name sorts: accents and case are ignored first ("Álvaro" sorts with the
// A's), then the exact text breaks ties. Registered on every store as collation "pos_nombre".
int compareNombre(const QString& a, const QString& b);  // ñ sorts after n
