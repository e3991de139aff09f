/*
 * Wraps the default SQLite VFS so that every file opened through it is routed through xOpen here.
 * xOpen places the real VFS's file object right after a FaultyFile header and points the file's
 * method table at forwarding functions. Writes, truncates and syncs first ask allow(), which reads
 * the single global State set by arm() and clear(); every other method forwards unchanged. The
 * constructor registers the wrapper as the default VFS and the destructor puts the real one back.
 * A flag refuses a second live instance, because all instances would share gState and gVfs.
 */
#include "support/faulty_vfs.h"

#include <cstring>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Counters shared by every file opened through the wrapper; only the constructor resets them, so
// clear() and arm() keep them running.
struct State {
    FaultyVfs::Fault fault = FaultyVfs::Fault::None;
    // Calls of the armed kind that may still go through; allow() counts it down and refuses once
    // it reaches zero.
    int okLeft = 0;
    int writes = 0;
    int syncs = 0;
    int failures = 0;
};

State gState;
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;
bool gInstalled = false;

// The sqlite3_file block SQLite allocates is szOsFile bytes, which the constructor sets to this
// header plus the real VFS's size, so the real file's storage follows the header in the same
// block; base must stay first so the pointer SQLite passes can be cast to FaultyFile.
struct FaultyFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }

// Whether a call of this kind may go through; counts it either way.
bool allow(bool isSyncCall)
{
    const FaultyVfs::Fault f = gState.fault;
    // Writes and truncates are governed by WriteFails and DiskFull, syncs only by SyncFails; a
    // call of a kind that is not armed is just counted.
    const bool armed = isSyncCall ? f == FaultyVfs::Fault::SyncFails
                                  : (f == FaultyVfs::Fault::WriteFails || f == FaultyVfs::Fault::DiskFull);
    if (armed) {
        // Example: arm(WriteFails, 2) lets two writes through (okLeft 2, then 1, then 0) and
        // refuses the third and each later one, counting them as failures and not as writes.
        if (gState.okLeft <= 0) {
            ++gState.failures;
            return false;
        }
        --gState.okLeft;
    }
    // Refused calls return before this line, so writes and syncs count only calls passed on to the
    // real file.
    ++(isSyncCall ? gState.syncs : gState.writes);
    return true;
}

int xClose(sqlite3_file* f)
{
    sqlite3_file* r = real(f);
    // A real file whose open left pMethods null has nothing to close; clearing our own pMethods
    // marks the wrapper closed too.
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) { return real(f)->pMethods->xRead(real(f), buf, n, off); }
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off)
{
    // DiskFull reports SQLITE_FULL; WriteFails reports the write-specific I/O error.
    if (!allow(false))
        return gState.fault == FaultyVfs::Fault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return real(f)->pMethods->xWrite(real(f), buf, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (!allow(false))
        return gState.fault == FaultyVfs::Fault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_TRUNCATE;
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags)
{
    if (!allow(true))
        return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); }
int xUnlock(sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) { return real(f)->pMethods->xFetch(real(f), off, n, out); }
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return real(f)->pMethods->xUnfetch(real(f), off, p); }

// Version 3 table with the shared-memory and memory-map entries, chosen only when the real file's
// table is also version 3 or later.
const sqlite3_io_methods kMethods = {
    3,         xClose,   xRead,     xWrite,  xTruncate, xSync,     xFileSize, xLock,   xUnlock, xCheckReservedLock,
    xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch,
};
// For an older real method table, the shared-memory and fetch slots stay null, so SQLite never
// calls forwarders that would reach real methods the table does not have.
const sqlite3_io_methods kMethodsV1 = {
    1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl, xSectorSize,
    xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<FaultyFile*>(f);
    // The real file object lives in the bytes right after this header, as sized in the
    // constructor.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // Zeroed so that pMethods stays null unless the real open sets it.
    std::memset(file->real, 0, size_t(gReal->szOsFile));
    const int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
    // Mirroring a null pMethods tells SQLite there is nothing to close; the real open's return
    // code is passed back either way.
    if (!file->real->pMethods)
        f->pMethods = nullptr;
    else
        f->pMethods = file->real->pMethods->iVersion >= 3 ? &kMethods : &kMethodsV1;
    return rc;
}

}  // namespace

FaultyVfs::FaultyVfs()
{
    if (gInstalled)
        throw std::logic_error("one FaultyVfs at a time");
    gReal = sqlite3_vfs_find(nullptr);
    gVfs = *gReal;  // the default VFS's own calls for everything but opening files
    gVfs.zName = "pos_faulty";
    // Room for the wrapper header followed by the real VFS's own file object.
    gVfs.szOsFile = int(sizeof(FaultyFile)) + gReal->szOsFile;
    gVfs.xOpen = xOpen;
    gVfs.pNext = nullptr;
    gState = State();
    // The second argument 1 makes the wrapper the default VFS, so connections that name no VFS use
    // it.
    if (sqlite3_vfs_register(&gVfs, 1) != SQLITE_OK)
        throw std::runtime_error("sqlite3_vfs_register failed");
    gInstalled = true;
}

FaultyVfs::~FaultyVfs()
{
    sqlite3_vfs_unregister(&gVfs);
    // Registering the real VFS again with makeDflt 1 makes it the default once more.
    sqlite3_vfs_register(gReal, 1);
    gInstalled = false;
}

// Resets only the fault and its allowance; arm(fault, 0) fails the very next call of that kind.
void FaultyVfs::arm(Fault fault, int okCalls)
{
    gState.fault = fault;
    gState.okLeft = okCalls;
}

void FaultyVfs::clear() { gState.fault = Fault::None; }

int FaultyVfs::writes() const { return gState.writes; }
int FaultyVfs::syncs() const { return gState.syncs; }
int FaultyVfs::failures() const { return gState.failures; }

// Readable name for test messages; "?" for any value outside the four listed.
const char* faultName(FaultyVfs::Fault fault)
{
    switch (fault) {
    case FaultyVfs::Fault::None: return "none";
    case FaultyVfs::Fault::WriteFails: return "write fails";
    case FaultyVfs::Fault::SyncFails: return "sync fails";
    case FaultyVfs::Fault::DiskFull: return "disk full";
    }
    return "?";
}
