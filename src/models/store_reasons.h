#pragma once

#include <QString>

// The Spanish reasons a screen shows for the store's technical refusals; the technical text
// itself (SQLite's message, the index's name) stays in what() for the log.

// A put refused by the unique index on `property` of `table`.
QString uniqueIndexReason(const char* table, const char* property);
// A failed SQLite call, by its (extended) result code and the errno of the system call that
// failed (sqlite3_system_errno; 0 when unknown).
QString sqliteReason(int resultCode, int systemError = 0);
// Whether the failure is a full disk: SQLITE_FULL, or an I/O error whose call failed for want of
// room (SQLite says "disk I/O error" when it cannot grow its log's index, for instance).
bool isDiskFull(int resultCode, int systemError);
