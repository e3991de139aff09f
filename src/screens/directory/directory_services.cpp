/*
 * Supplies a new record's id from newUuid and its time from Timestamp::now.
 */
#include "screens/directory/directory_services.h"

#include "core/uuid.h"

QString DirectoryServices::newId() { return newUuid(); }

Timestamp DirectoryServices::now() { return Timestamp::now(); }
