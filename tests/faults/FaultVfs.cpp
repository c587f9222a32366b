/*
 * Places a thin layer between SQLite and its default VFS. Each open, write and sync is counted and
 * may be refused before it reaches the real file; everything else is passed straight on. The
 * counters and the armed fault are shared by all files opened through the layer, so N runs across
 * databases, journals and temporary files together. Install once, arm before the work, and read
 * the results before disarming or arming again.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace faults {
namespace {

// SQLite sees only the base, which must stay the first member so that its pointer can be cast back
// to the whole struct.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;  // allocated right after this struct
};

sqlite3_vfs* root = nullptr;
sqlite3_vfs faultVfs;
sqlite3_io_methods faultMethods;

// One counter per Op, indexed by the enum's value, so a new kind needs a larger array.
std::atomic<long> counts[3];
std::atomic<long> target{0};
std::atomic<int> targetOp{0};
std::atomic<int> error{SQLITE_FULL};
std::atomic<bool> stickyFault{false};
std::atomic<bool> hasFired{false};

// True when this operation is to fail.
bool shouldFail(Op op)
{
    // Counted before the decision, so refused operations are part of the count too.
    const long n = ++counts[static_cast<int>(op)];
    // Kinds are not compared here: once the third write has failed with sticky set, a following
    // sync or open fails as well. Without sticky, the fourth write passes, because only n equal to
    // the target matches.
    if (hasFired && stickyFault) return true;
    if (target > 0 && targetOp == static_cast<int>(op) && n == target) {
        hasFired = true;
        return true;
    }
    return false;
}

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    // Refused before the real write, so no part of the data reaches the file. The armed error code
    // is used here only; sync and open return codes of their own.
    if (shouldFail(Op::Write)) return error;
    return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int xSync(sqlite3_file* f, int flags)
{
    if (shouldFail(Op::Sync)) return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
// SQLite looks at iVersion before it uses the shared-memory methods (from 2) or xFetch and
// xUnfetch (from 3), so these are not called on a file that lacks them.
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return real(f)->pMethods->xUnfetch(real(f), offset, p); }

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* wrapper = reinterpret_cast<FaultFile*>(file);
    // SQLite calls xClose after a failed open if the methods are set, so they stay null until the
    // real file is open.
    wrapper->base.pMethods = nullptr;
    if (shouldFail(Op::Open)) return SQLITE_CANTOPEN;
    // The real file's storage is the tail of the same block, which szOsFile makes large enough.
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    const int rc = root->xOpen(root, name, wrapper->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    // Offer no more of the interface than the file underneath has.
    faultMethods.iVersion = wrapper->real->pMethods->iVersion;
    wrapper->base.pMethods = &faultMethods;
    return SQLITE_OK;
}

// Deletions are neither counted nor refused, even under a sticky fault.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return root->xDelete(root, name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return root->xAccess(root, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return root->xFullPathname(root, name, n, out); }
void* xDlOpen(sqlite3_vfs*, const char* name) { return root->xDlOpen(root, name); }
void xDlError(sqlite3_vfs*, int n, char* msg) { root->xDlError(root, n, msg); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return root->xDlSym(root, handle, symbol); }
void xDlClose(sqlite3_vfs*, void* handle) { root->xDlClose(root, handle); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return root->xRandomness(root, n, out); }
int xSleep(sqlite3_vfs*, int micro) { return root->xSleep(root, micro); }
int xCurrentTime(sqlite3_vfs*, double* out) { return root->xCurrentTime(root, out); }
int xGetLastError(sqlite3_vfs*, int n, char* out) { return root->xGetLastError(root, n, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return root->xCurrentTimeInt64(root, out); }

}  // namespace

void installFaultVfs()
{
    // A second call changes nothing, so the saved default VFS and the registered structure stay as
    // they are.
    if (root) return;
    root = sqlite3_vfs_find(nullptr);
    faultMethods = sqlite3_io_methods{3,        xClose,     xRead,          xWrite,       xTruncate,
                                      xSync,    xFileSize,  xLock,          xUnlock,      xCheckReservedLock,
                                      xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                      xShmBarrier, xShmUnmap, xFetch,       xUnfetch};
    std::memset(&faultVfs, 0, sizeof faultVfs);
    // Version 2 covers xCurrentTimeInt64 and leaves out the system-call methods of version 3,
    // which stay null.
    faultVfs.iVersion = 2;
    // SQLite allocates this many bytes for each file: the wrapper followed by what the default VFS
    // needs.
    faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + root->szOsFile;
    faultVfs.mxPathname = root->mxPathname;
    faultVfs.zName = "fault";
    faultVfs.xOpen = xOpen;
    faultVfs.xDelete = xDelete;
    faultVfs.xAccess = xAccess;
    faultVfs.xFullPathname = xFullPathname;
    faultVfs.xDlOpen = xDlOpen;
    faultVfs.xDlError = xDlError;
    faultVfs.xDlSym = xDlSym;
    faultVfs.xDlClose = xDlClose;
    faultVfs.xRandomness = xRandomness;
    faultVfs.xSleep = xSleep;
    faultVfs.xCurrentTime = xCurrentTime;
    faultVfs.xGetLastError = xGetLastError;
    faultVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The 0 keeps the default VFS as it was; only connections that ask for this one by name are
    // affected.
    sqlite3_vfs_register(&faultVfs, 0);
}

void armFault(Op op, long nth, int sqliteError, bool sticky)
{
    resetCounts();
    targetOp = static_cast<int>(op);
    error = sqliteError;
    stickyFault = sticky;
    // Set last, so that the kind, error and sticky flag are in place before an operation can
    // match. An nth of 0 arms nothing and leaves pure counting.
    target = nth;
}

void disarm()
{
    // The counters keep their values, so count() still works after this, while fired() turns
    // false.
    target = 0;
    stickyFault = false;
    hasFired = false;
}

long count(Op op) { return counts[static_cast<int>(op)]; }
bool fired() { return hasFired; }

void resetCounts()
{
    for (auto& c : counts) c = 0;
    hasFired = false;
}

}  // namespace faults
