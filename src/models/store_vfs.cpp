/*
 * Registers, as SQLite's default, a file layer that passes every call to the default layer found
 * at install time, adding only a step when shared-memory regions are mapped. Each open file is one
 * block: the wrapper's header followed by the real layer's file object, which every forwarder
 * hands on. install runs once, at static initialisation or on the first installStoreVfs call,
 * whichever comes first. xOpen wires the real file in before any method can run.
 */
#include "models/store_vfs.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;

// base must stay the first member: SQLite passes a pointer to it, and real() casts that pointer
// back to the whole StoreFile.
struct StoreFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<StoreFile*>(f)->real; }

// Makes the mapped region [p, p + size) exist on disk. A read-only mapping (EINVAL) and a kernel
// without the advice (EINVAL too) are left as SQLite made them.
int populate(void volatile* p, int size)
{
#if defined(MADV_POPULATE_WRITE)
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, so the address is rounded down. With 4096-byte pages, p
    // = 0x10010 and size 32768 give begin 0x10000 and a length of 0x8010, which the kernel rounds
    // up to whole pages.
    const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(size);
    if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0)
        return SQLITE_OK;
    switch (errno) {
    case EINVAL:
        return SQLITE_OK;
    case EFAULT:  // the fault would have been a SIGBUS: no room for the page
        return SQLITE_FULL;
    case ENOMEM:
        return SQLITE_NOMEM;
    default:
        return SQLITE_IOERR_SHMMAP;
    }
#else
    (void)p;
    (void)size;
    return SQLITE_OK;
#endif
}

int xClose(sqlite3_file* f)
{
    sqlite3_file* r = real(f);
    // The real file is closed only if its open set methods; clearing ours tells SQLite this file
    // needs no further close.
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) { return real(f)->pMethods->xRead(real(f), buf, n, off); }
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) { return real(f)->pMethods->xWrite(real(f), buf, n, off); }
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int xSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); }
int xUnlock(sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    const int rc = real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    // A failed map passes through untouched, and so does a region that does not exist yet when
    // extend is 0, in which case SQLite gets a null pointer.
    if (rc != SQLITE_OK || !*out)
        return rc;
    const int populated = populate(*out, size);
    if (populated != SQLITE_OK)
        *out = nullptr;  // SQLite keeps what it is given here: nothing, so it asks again next time
    return populated;
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) { return real(f)->pMethods->xFetch(real(f), off, n, out); }
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return real(f)->pMethods->xUnfetch(real(f), off, p); }

const sqlite3_io_methods kMethods = {
    3,         xClose,   xRead,     xWrite,  xTruncate, xSync,     xFileSize, xLock,   xUnlock, xCheckReservedLock,
    xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch,
};
// Given to a real file below version 3: it has no shared-memory or fetch methods, so SQLite maps
// no shared index through this file.
const sqlite3_io_methods kMethodsV1 = {
    1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl, xSectorSize,
    xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<StoreFile*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // The real object lives just past StoreFile, inside the szOsFile bytes SQLite allocated (see
    // install). Zeroing it keeps pMethods null unless the real open sets it. Our pMethods copies
    // that, so SQLite closes a half-opened file only when there is something to close.
    std::memset(file->real, 0, size_t(gReal->szOsFile));
    const int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
    if (!file->real->pMethods)
        f->pMethods = nullptr;
    else
        f->pMethods = file->real->pMethods->iVersion >= 3 ? &kMethods : &kMethodsV1;
    return rc;
}

bool install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gReal = sqlite3_vfs_find(nullptr);
        if (!gReal)
            return;
        // The copy keeps the real layer's calls for everything except xOpen. szOsFile grows so
        // each file has room for both objects, and makeDflt 1 makes this layer the default for
        // connections opened without naming one.
        gVfs = *gReal;  // the system VFS's own calls for everything but opening files
        gVfs.zName = "pos_store";
        gVfs.szOsFile = int(sizeof(StoreFile)) + gReal->szOsFile;
        gVfs.xOpen = xOpen;
        gVfs.pNext = nullptr;
        sqlite3_vfs_register(&gVfs, 1);
    });
    return true;
}

// Before main: every connection of the process, a test's own included, goes through it.
[[maybe_unused]] const bool kInstalledAtStart = install();

}  // namespace

void installStoreVfs() { install(); }
