#pragma once

#include <QString>

// The Spanish reasons a screen shows for the store's technical refusals; the technical text
// itself (SQLite's message, the index's name) stays in what() for the log.

// A put refused by the unique index on `property` of `table`.
QString uniqueIndexReason(const char* table, const char* property);
// A failed SQLite call, by its (extended) result code.
QString sqliteReason(int resultCode);
