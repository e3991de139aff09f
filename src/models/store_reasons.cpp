/*
 * Turns the store's technical failures into short Spanish reasons for a screen. uniqueIndexReason
 * looks up a table and property pair in a fixed list and falls back to a generic sentence for any
 * pair not listed. sqliteReason asks isDiskFull first, then groups SQLite's primary result codes
 * into a few reasons.
 */
#include "models/store_reasons.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>

QString uniqueIndexReason(const char* table, const char* property)
{
    struct Reason {
        const char* table;
        const char* property;
        const char* text;
    };
    static constexpr Reason kReasons[] = {
        {"productos", "codigoBarras", "ya existe otro producto con ese código de barras"},
        {"clientes", "cedulaRif", "ya existe otro cliente con esa cédula o RIF"},
        {"proveedores", "rif", "ya existe otro proveedor con ese RIF"},
    };
    // This is a linear scan with exact, case-sensitive comparison, so both arguments must be
    // non-null C strings. A pair such as ("productos", "nombre") matches nothing and gets the
    // generic text below.
    for (const Reason& r : kReasons)
        if (std::strcmp(r.table, table) == 0 && std::strcmp(r.property, property) == 0)
            return QString::fromUtf8(r.text);
    return QStringLiteral("ya existe otro registro con ese valor");
}

bool isDiskFull(int resultCode, int systemError)
{
    // Masking with 0xff reduces an extended code to its primary one: SQLITE_IOERR_WRITE (778)
    // becomes SQLITE_IOERR (10), and only the errno then decides whether that I/O error counts as
    // a full disk.
    return (resultCode & 0xff) == SQLITE_FULL ||
           ((resultCode & 0xff) == SQLITE_IOERR && (systemError == ENOSPC || systemError == EDQUOT));
}

QString sqliteReason(int resultCode, int systemError)
{
    if (isDiskFull(resultCode, systemError))
        return QStringLiteral("el disco está lleno");
    switch (resultCode & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("el disco está lleno");
    case SQLITE_IOERR:
        return QStringLiteral("no se pudo leer o escribir en el disco");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("el almacén está ocupado por otra operación");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("no hay permiso para escribir en el almacén");
    case SQLITE_CANTOPEN:
        return QStringLiteral("no se pudo abrir el archivo del almacén");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return QStringLiteral("el archivo del almacén está dañado");
    case SQLITE_NOMEM:
        return QStringLiteral("no hay memoria suficiente");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("el registro no cumple las reglas del almacén");
    default:
        return QStringLiteral("error interno del almacén");
    }
}
