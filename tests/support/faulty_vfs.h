#pragma once

#include <QString>

// A SQLite VFS for tests that wraps the default one and fails on demand, as a disk that breaks
// part-way: after a given number of successful writes (or syncs) every further one fails until
// the fault is cleared. Installed as the default VFS while an instance lives, so every store the
// program opens goes through it. Counting starts at arm().
class FaultyVfs {
public:
    enum class Fault {
        None,
        WriteFails,  // xWrite and xTruncate return SQLITE_IOERR_WRITE / SQLITE_IOERR_TRUNCATE
        SyncFails,   // xSync returns SQLITE_IOERR_FSYNC
        DiskFull,    // xWrite returns SQLITE_FULL
    };

    FaultyVfs();
    ~FaultyVfs();
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    // Lets `okCalls` more calls of the fault's kind through, then fails each one.
    void arm(Fault fault, int okCalls);
    void clear();  // the disk works again; counters are kept

    int writes() const;  // successful writes and truncates since construction
    int syncs() const;   // successful syncs since construction
    int failures() const;  // calls refused since construction
};

const char* faultName(FaultyVfs::Fault fault);
