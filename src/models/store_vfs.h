#pragma once

// The SQLite file layer every store connection goes through: the system's own, except that each
// region of a write-ahead log's shared index (-shm) is made to exist on disk before SQLite
// touches it. SQLite maps that index into memory and extends the file sparsely; on a full file
// system the first write into such a hole kills the process with SIGBUS. Here the region's pages
// are faulted in with MADV_POPULATE_WRITE first, which reports the full disk as an error
// (SQLITE_FULL) instead.
//
// Installed as the default VFS when the program starts (and by the first call, whichever comes
// first); a VFS installed later as default (a test's fault injector) wraps this one.
void installStoreVfs();
