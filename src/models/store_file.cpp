/*
 * Opening runs checkFile first (unless told it already ran), then openChecked restricts the file's
 * rights, connects, forces WAL with synchronous=FULL, migrates, seeds the revision counter from
 * the highest stored revision and renews every table's version. Statements are prepared once per
 * distinct SQL text into a per-connection cache and handed out as Statement wrappers that reset on
 * scope exit. Writes (exec, writeTxn, and prepare of any writing statement) first end the optional
 * shared read that shareReadsThisTurn opens, so a deferred read transaction never absorbs a write.
 * Table versions come from one process-wide counter, and touchRows keeps a bounded note of changed
 * rows that changedSince reads back.
 */
#include "models/store.h"

#include "core/app_paths.h"
#include "core/errors.h"
#include "core/money.h"
#include "models/store_reasons.h"
#include "models/store_schema.h"
#include "models/store_vfs.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <sqlite3.h>

// The store's file: opening it, its migrations, statements and transactions. Whether a file may
// be opened at all is decided in store_check.cpp; the record tables and queries are in store.cpp.

namespace {

// The value added for a row whose value and `missing` are both non-numbers.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every table the store holds. openChecked reads each one's highest revision and renews its
// version, and clearAll empties each; a table left out keeps its rows on clearAll.
const char* kTables[] = {"productos", "ventas", "cierre_cajas", "clientes", "proveedores", "producto_eliminados"};

// The store and the files SQLite keeps beside it, for their owner only. A new store is made here,
// empty and 0600; SQLite then gives the log and its index the store's own rights.
void makeOwnerOnly(const QString& filePath)
{
    // Any failure to restrict the store or an existing companion throws, naming the file.
    const auto refuse = [&] { throw StoreError(QStringLiteral("No se pudieron limitar los permisos del almacén %1 a su dueño").arg(filePath)); };
    if (!AppPaths::makeOwnerOnlyFile(filePath))
        refuse();
    // Only companions that already exist are touched; missing ones are skipped.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = filePath + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::setPermissions(companion, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            refuse();
    }
}

// Accents and case fold away, but ñ stays its own letter right after n, as in Spanish.
QString foldForSort(const QString& s)
{
    // Composing first turns n plus a combining tilde into one ñ, so the replace below catches both
    // spellings.
    QString withEnye = s.normalized(QString::NormalizationForm_C);
    withEnye.replace(QChar(0x00F1), QStringLiteral("n\uFFFF")).replace(QChar(0x00D1), QStringLiteral("N\uFFFF"));
    // Decomposing splits accented letters into base and mark, for example "Á" into "A" plus a
    // combining acute, so the loop can drop the mark.
    const QString decomposed = withEnye.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto cat = c.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
            continue;
        out.append(c);
    }
    // Case folding comes last, so "Álvaro" and "alvaro" both fold to "alvaro".
    return out.toCaseFolded();
}

// SQLite passes UTF-8 bytes with their lengths and no terminator; the user-data pointer is unused.
int nombreCollation(void*, int lenA, const void* a, int lenB, const void* b)
{
    return compareNombre(QString::fromUtf8(static_cast<const char*>(a), lenA),
                         QString::fromUtf8(static_cast<const char*>(b), lenB));
}

// pos_exact_sum(value, missing): the exactly rounded sum of the values, whatever order the rows come
// in. A value that is not a number counts as `missing` (NULL: not-a-number).
void exactSumStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // SQLite zeroes this pointer-sized slot on the first call for each group and keeps it until
    // the final call; null means it could not allocate.
    auto** sum = static_cast<ExactSum**>(sqlite3_aggregate_context(ctx, sizeof(ExactSum*)));
    if (!sum) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const int type = sqlite3_value_type(argv[0]);
    // Integers and floats count as themselves; text, blobs and NULL take `missing`. With
    // pos_exact_sum(precio, 0), a NULL precio adds 0.0; with a NULL `missing` it adds NaN.
    double value = kNaN;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        value = sqlite3_value_double(argv[0]);
    else if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
        value = sqlite3_value_double(argv[1]);
    // Allocation failures are turned into SQLite's out-of-memory result so no exception crosses
    // SQLite's C frames.
    try {
        if (!*sum)
            *sum = new ExactSum();
        (*sum)->add(value);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

void exactSumFinal(sqlite3_context* ctx)
{
    // Size 0 allocates nothing: with no rows the step never ran, the slot is null and the total
    // stays 0.0. Otherwise the unique_ptr frees the ExactSum made in the step.
    auto** sum = static_cast<ExactSum**>(sqlite3_aggregate_context(ctx, 0));
    double total = 0.0;
    if (sum && *sum) {
        const std::unique_ptr<ExactSum> owned(*sum);
        total = owned->value();
    }
    sqlite3_result_double(ctx, total);  // NaN comes out as NULL
}
}  // namespace

// Folded text decides first; the exact comparison only orders names that fold equal, so the order
// is total. Both results are narrowed to -1, 0 or 1.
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

// Resetting and clearing the bindings leave the cached statement ready for its next prepare and
// release any read it still held open.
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
                // NaN and infinities are stored as NULL.
                rc = std::isfinite(v) ? sqlite3_bind_double(m_stmt, index, v) : sqlite3_bind_null(m_stmt, index);
            } else if constexpr (std::is_same_v<V, QString>) {
                const QByteArray utf8 = v.toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 dies at the end of this
                // branch.
                rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<V, bool>) {
                rc = sqlite3_bind_int64(m_stmt, index, v ? 1 : 0);
            } else {
                // A Timestamp is stored as its microseconds.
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

// Any result other than a row or the end throws through fail with SQLite's message; fail does not
// return.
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

// The byte count is read after the text call, since that call may convert the value; the count
// then matches the UTF-8 bytes returned.
QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

// ---- Store ----

Store::Store(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}

// The shared read is ended before finalizing and closing, so its transaction is committed or
// rolled back rather than left to the close.
Store::~Store()
{
    endSharedRead();
    for (auto& [sql, stmt] : m_cache)
        sqlite3_finalize(stmt);
    sqlite3_close_v2(m_db);
}

// Two messages: SQLite's own text, and the reason sqliteReason derives from the extended code and
// the system errno.
void Store::fail(const QString& what) const
{
    throw StoreError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)),
                     what + QStringLiteral(": ") + sqliteReason(sqlite3_extended_errcode(m_db), sqlite3_system_errno(m_db)));
}

std::unique_ptr<Store> Store::open(const QString& filePath, FileCheck check)
{
    installStoreVfs();
    if (check == FileCheck::Run)
        checkFile(filePath);
    try {
        return openChecked(filePath);
    } catch (const StoreError& e) {
        // Errors that already name the file pass unchanged; others are wrapped with the path in
        // both of their messages.
        if (e.text().contains(filePath))
            throw;
        const QString opening = QStringLiteral("No se pudo abrir el almacén %1: %2");
        throw StoreError(opening.arg(filePath, e.text()), opening.arg(filePath, e.shown()));
    }
}

// The file has passed checkFile (or does not exist yet): from here on it may be written.
std::unique_ptr<Store> Store::openChecked(const QString& filePath)
{
    // The rights are restricted before the connection exists, so a new file starts at 0600 and the
    // log SQLite creates inherits them.
    makeOwnerOnly(filePath);
    std::unique_ptr<Store> store =
        connect(filePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, QStringLiteral("No se pudo abrir el almacén %1: %2"));

    {
        Statement st = store->prepare(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!st.step() || st.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            throw StoreError(QStringLiteral("El almacén no pudo activar el modo WAL: ") + filePath);
    }
    store->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    store->migrate();

    // MAX over an empty table is NULL, which int64 reads as 0. With highest revisions 17 and 40,
    // m_revision becomes 40 and nextRevision gives 41.
    qint64 maxRevision = 0;
    for (const char* table : kTables) {
        Statement st = store->prepare(QStringLiteral("SELECT MAX(revision) FROM %1").arg(QLatin1String(table)));
        if (st.step())
            maxRevision = std::max(maxRevision, st.int64(0));
    }
    store->m_revision = maxRevision;
    // Every table gets a fresh version, so changedSince answers none for any version taken before
    // this open.
    for (const char* table : kTables)
        store->touchTable(table);
    return store;
}

void Store::prepareConnection()
{
    // Extended codes give fail and sqliteReason the exact reason; other connections' locks are
    // waited on for up to five seconds.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_create_collation_v2(m_db, "pos_nombre", SQLITE_UTF8, nullptr, nombreCollation, nullptr);
    // The collation and the sum are registered on readers too, since the schema and the queries
    // name them.
    if (sqlite3_create_function_v2(m_db, "pos_exact_sum", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, exactSumStep,
                                   exactSumFinal, nullptr) != SQLITE_OK)
        fail(QStringLiteral("No se pudo preparar el almacén"));
}

std::unique_ptr<Store> Store::openReader(const QString& filePath)
{
    installStoreVfs();
    return connect(filePath, SQLITE_OPEN_READONLY, QStringLiteral("No se pudo leer el almacén %1: %2"));
}

std::unique_ptr<Store> Store::connect(const QString& filePath, int flags, const QString& failure)
{
    sqlite3* db = nullptr;
    // A connection is only ever used from the thread that opened it (the check and the background
    // reads have connections of their own): no lock around every call.
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite may return a handle even on failure; its message and errno are read before it is
    // closed.
    if (rc != SQLITE_OK) {
        const QString reason = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int systemError = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close_v2(db);
        throw StoreError(failure.arg(filePath, reason), failure.arg(filePath, sqliteReason(rc, systemError)));
    }
    std::unique_ptr<Store> store(new Store(db, filePath));
    store->prepareConnection();
    return store;
}

// Version 0 (a new file) runs every step; version 1 runs only steps[1], then records 2. All steps
// and the new user_version share one transaction, so a failing step leaves the file at its old
// version.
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
    const auto& steps = storeSchemaSteps();
    writeTxn([&] {
        for (int v = std::max(version, 0); v < kSchemaVersion; ++v)
            for (const char* sql : steps[size_t(v)])
                exec(QString::fromLatin1(sql));
        exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
    });
}

Statement Store::prepare(const QString& sql) { return prepare(sql.toStdString()); }

// The key is the exact SQL text. A second prepare of the same text while the first Statement still
// lives returns the same handle.
Statement Store::prepare(const std::string& key)
{
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, key.c_str(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail(QStringLiteral("No se pudo preparar la consulta"));
        it = m_cache.emplace(key, stmt).first;
    }
    // A statement that writes (BEGIN IMMEDIATE among them) ends the shared read first.
    if (m_sharedRead && !sqlite3_stmt_readonly(it->second))
        endSharedRead();
    return Statement(*this, it->second);
}

// exec is not cached and ends the shared read even for reads.
void Store::exec(const QString& sql)
{
    endSharedRead();
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : "error desconocido");
        sqlite3_free(error);
        throw StoreError(QStringLiteral("Error del almacén: ") + text);
    }
}

// BEGIN IMMEDIATE takes the write lock at the start, so waiting on another writer happens there
// and not midway through fn.
void Store::writeTxn(const std::function<void()>& fn)
{
    static const std::string kBegin = "BEGIN IMMEDIATE";
    static const std::string kCommit = "COMMIT";
    if (m_txnDepth == 0) {
        endSharedRead();
        prepare(kBegin).run();
        ++m_txnDepth;
        try {
            fn();
            prepare(kCommit).run();
        } catch (...) {
            --m_txnDepth;
            // ROLLBACK only runs when SQLite still has the transaction open; some errors have
            // already rolled it back.
            if (!sqlite3_get_autocommit(m_db))
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        --m_txnDepth;
        return;
    }
    // Savepoints are named by depth: the first nested call uses sp1, one inside it sp2.
    const QString name = QStringLiteral("sp%1").arg(m_txnDepth);
    exec(QStringLiteral("SAVEPOINT ") + name);
    ++m_txnDepth;
    try {
        fn();
    } catch (...) {
        --m_txnDepth;
        // Rolling back to the savepoint and releasing it discards only the inner work; the outer
        // transaction stays open and sees the rethrown exception.
        sqlite3_exec(m_db, ("ROLLBACK TO " + name + "; RELEASE " + name).toUtf8().constData(), nullptr, nullptr, nullptr);
        throw;
    }
    --m_txnDepth;
    exec(QStringLiteral("RELEASE ") + name);
}

void Store::shareReadsThisTurn()
{
    // No shared read opens while one is already open, inside any transaction, or without an event
    // dispatcher.
    if (m_sharedRead || m_txnDepth > 0 || !sqlite3_get_autocommit(m_db) || !QAbstractEventDispatcher::instance())
        return;
    // m_turn is created on the first calling thread and stays there, so calls from any other
    // thread do nothing.
    if (!m_turn)
        m_turn = std::make_unique<QObject>();
    if (m_turn->thread() != QThread::currentThread())
        return;
    // Deferred: the snapshot is taken by the first read.
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    m_sharedRead = true;
    // The queued call runs once control returns to the event loop, ending the read with the turn.
    QMetaObject::invokeMethod(m_turn.get(), [this] { endSharedRead(); }, Qt::QueuedConnection);
}

void Store::endSharedRead()
{
    // The flag is cleared in every case; when autocommit is already on, no transaction is open.
    if (!std::exchange(m_sharedRead, false) || sqlite3_get_autocommit(m_db))
        return;
    // Nothing was written in it: a failed commit loses nothing, and the rollback leaves no
    // transaction open for the writes that follow.
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::clearAll()
{
    // Every table's version is renewed, so changedSince answers none for any earlier version.
    for (const char* table : kTables)
        touchTable(table);
    writeTxn([&] {
        for (const char* table : kTables)
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    });
}

namespace {
// The most row entries each table's note holds.
constexpr size_t kChangesKept = 4096;

// One counter for the whole process, so versions never repeat across stores; it is atomic because
// stores open on worker threads.
qint64 nextTableVersion()
{
    // Stores are opened on a worker thread.
    static std::atomic<qint64> counter{0};
    return ++counter;
}
}  // namespace

qint64 Store::tableVersion(const char* table) const
{
    const auto it = m_tables.find(table);
    // A table never touched has version 0.
    return it == m_tables.end() ? 0 : it->second.version;
}

void Store::touchTable(const char* table)
{
    TableChanges& t = m_tables[table];
    t.version = nextTableVersion();
    // Only the current version is known from now on, and it answers with no rows.
    t.knownFrom = t.version;
    t.rows.clear();
}

// Each id is tagged with the new version. Once a table holds 4097 entries, the oldest is dropped
// and its version becomes knownFrom.
void Store::touchRows(const char* table, const std::vector<qint64>& storeIds)
{
    TableChanges& t = m_tables[table];
    t.version = nextTableVersion();
    for (const qint64 id : storeIds)
        t.rows.emplace_back(t.version, id);
    // Past the note's size, what changed before its oldest entry is no longer known.
    while (t.rows.size() > kChangesKept) {
        t.knownFrom = t.rows.front().first;
        t.rows.pop_front();
    }
}

// Versions before knownFrom or newer than the table's are unknown. Entries (5,10), (7,3), (9,10)
// asked from 6 walk back over 9 and 7, giving 10 and 3, then sorted and deduplicated to [3, 10].
std::optional<std::vector<qint64>> Store::changedSince(const char* table, qint64 version) const
{
    const auto it = m_tables.find(table);
    if (it == m_tables.end() || version < it->second.knownFrom || version > it->second.version)
        return std::nullopt;
    std::vector<qint64> out;
    for (auto row = it->second.rows.rbegin(); row != it->second.rows.rend() && row->first > version; ++row)
        out.push_back(row->second);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
