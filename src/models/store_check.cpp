#include "models/store.h"

#include "core/errors.h"
#include "models/store_reasons.h"
#include "models/store_schema.h"
#include "models/store_vfs.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstring>
#include <sqlite3.h>

// Whether a file may be opened as a store, decided with reads only: its header, its schema
// against the one this program writes, and SQLite's full integrity check. Nothing here writes:
// the connection is read-only, so SQLite can neither switch the file to WAL nor roll back a
// journal another program left, and it never checkpoints on closing.

namespace {

[[noreturn]] void refuse(const QString& path, const QString& why)
{
    throw StoreError(QStringLiteral("No se pudo abrir el almacén %1: %2").arg(path, why));
}

QString notADatabase() { return QStringLiteral("el archivo no es una base de datos SQLite (no se modificó)"); }
QString notOurs() { return QStringLiteral("el archivo no es un almacén de este programa (no se modificó)"); }
QString damaged(const QString& detail) { return QStringLiteral("el archivo está dañado (no se modificó): ") + detail; }

quint32 bigEndian32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]); }

// What a failed read says about the file; `systemError` is the errno of the failing call.
QString reasonFor(int rc, int systemError, const QString& detail)
{
    if (isDiskFull(rc, systemError))
        return QStringLiteral("el disco está lleno (no se modificó)");
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        return notADatabase();
    case SQLITE_CORRUPT:
        return damaged(detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("otro programa lo tiene bloqueado (no se modificó)");
    case SQLITE_READONLY:
        if (rc == SQLITE_READONLY_ROLLBACK)
            return QStringLiteral("tiene una transacción sin terminar de otro programa en su archivo -journal (no se modificó)");
        break;
    case SQLITE_IOERR:
        return QStringLiteral("error de lectura del disco (no se modificó): ") + detail;
    default:
        break;
    }
    return detail + QStringLiteral(" (no se modificó)");
}

// A read-only connection that refuses the file, with its path, on any failed read.
class Reader {
public:
    explicit Reader(const QString& path) : m_path(path)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~Reader() { sqlite3_close_v2(m_db); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The rows of a query, their columns joined by tabs.
    QStringList rows(const char* sql)
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                QStringList columns;
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                out << columns.join(QLatin1Char('\t'));
            }
        }
        if (rc != SQLITE_DONE) {
            rc = sqlite3_extended_errcode(m_db);
            sqlite3_finalize(st);
            fail(rc);
        }
        sqlite3_finalize(st);
        return out;
    }
    qint64 number(const char* sql) { return rows(sql).value(0).toLongLong(); }

private:
    [[noreturn]] void fail(int rc)
    {
        const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        refuse(m_path, reasonFor(rc, m_db ? sqlite3_system_errno(m_db) : 0, detail));
    }

    QString m_path;
    sqlite3* m_db = nullptr;
};

// Tables and indexes: they make a store this program's. Triggers and views, which the program
// never makes, are left to whoever added them.
const char* kSchemaQuery =
    "SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_schema WHERE type IN ('table', 'index') ORDER BY type, name";

// The schema rows of each version (index 0: version 1) as this program makes them.
const std::vector<QStringList>& referenceSchemas()
{
    static const std::vector<QStringList> schemas = [] {
        std::vector<QStringList> out;
        sqlite3* db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        for (const auto& step : storeSchemaSteps()) {
            for (const char* sql : step)
                sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
            QStringList rows;
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, kSchemaQuery, -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList columns;
                for (int c = 0; c < 4; ++c)
                    columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                rows << columns.join(QLatin1Char('\t'));
            }
            sqlite3_finalize(st);
            out.push_back(rows);
        }
        sqlite3_close_v2(db);
        return out;
    }();
    return schemas;
}

QStringList tableNames(const QStringList& schema)
{
    QStringList names;
    for (const QString& row : schema)
        if (row.section(QLatin1Char('\t'), 0, 0) == QLatin1String("table"))
            names << row.section(QLatin1Char('\t'), 1, 1);
    return names;
}

}  // namespace

void Store::checkFile(const QString& path)
{
    installStoreVfs();
    const QFileInfo info(path);
    // No store (or an empty one) beside a log that holds pages: SQLite would take it for a new
    // store and delete the log, which is the shop's data.
    const QFileInfo log(path + QStringLiteral("-wal"));
    const auto refuseOrphanLog = [&] {
        if (log.exists() && log.size() != 0)
            refuse(path, QStringLiteral("el archivo está vacío o falta, pero su registro -wal tiene datos (no se modificó)"));
    };
    if (!info.exists()) {
        refuseOrphanLog();
        return;  // a new store
    }
    if (!info.isFile())
        refuse(path, QStringLiteral("no es un archivo (no se modificó)"));

    // The header, read directly: SQLite would take a file cut short for a smaller database.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(path, QStringLiteral("no se puede leer (no se modificó): ") + file.errorString());
    const qint64 size = file.size();
    if (size == 0) {
        refuseOrphanLog();
        return;  // SQLite's empty database: a new store
    }
    const QByteArray header = file.read(100);
    file.close();
    if (header.size() < 100 || std::memcmp(header.constData(), "SQLite format 3", 16) != 0)
        refuse(path, notADatabase());
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    const int rawPageSize = (h[16] << 8) | h[17];
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        refuse(path, notADatabase());
    if (size % pageSize != 0)
        refuse(path, damaged(QStringLiteral("su tamaño (%1 bytes) no es un múltiplo de sus páginas de %2 bytes").arg(size).arg(pageSize)));
    // Without a log to replay, a valid page count in the header is the file's length.
    if (log.size() <= 0) {
        const quint32 pages = bigEndian32(h + 28);
        if (pages > 0 && bigEndian32(h + 92) == bigEndian32(h + 24) && qint64(pages) * pageSize > size)
            refuse(path, damaged(QStringLiteral("le faltan páginas al final (%1 de %2)").arg(size / pageSize).arg(pages)));
    }

    Reader reader(path);
    const QStringList schema = reader.rows(kSchemaQuery);
    const qint64 version = reader.number("PRAGMA user_version");
    const qint64 applicationId = reader.number("PRAGMA application_id");
    if (applicationId != 0)
        refuse(path, notOurs());
    if (version == 0 && reader.number("SELECT count(*) FROM sqlite_schema") == 0)
        return;  // an empty database: a new store
    const auto& references = referenceSchemas();
    if (version > kSchemaVersion) {
        const QStringList tables = tableNames(schema);
        for (const QString& ours : tableNames(references.back()))
            if (!tables.contains(ours))
                refuse(path, notOurs());
        refuse(path, QStringLiteral("es de una versión más nueva del programa (%1) (no se modificó)").arg(version));
    }
    if (version < 1 || schema != references[size_t(version - 1)])
        refuse(path, notOurs());

    const QStringList problems = reader.rows("PRAGMA integrity_check");
    if (problems != QStringList{QStringLiteral("ok")})
        refuse(path, damaged(problems.mid(0, 3).join(QStringLiteral("; "))));
}
