#include "FaultVfs.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace faults {
namespace {

struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;  // allocated right after this struct
    const char* name;    // SQLite keeps it until xClose; null for its own temporary files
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

std::mutex traceMutex;
std::string tracedPath;
std::vector<std::string> traceEvents;

void note(sqlite3_file* f, const std::string& event)
{
    const char* name = reinterpret_cast<const FaultFile*>(f)->name;
    std::lock_guard lock(traceMutex);
    if (name && !tracedPath.empty() && tracedPath == name)
        traceEvents.push_back(event);
}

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

// The power loss: writes and truncations of each file since its last sync, in their order.
struct Unsynced {
    bool truncation;
    sqlite3_int64 offset;  // or the new size
    std::string data;
};
std::mutex powerMutex;
std::map<std::string, std::vector<Unsynced>> unsynced;  // by file name
std::atomic<bool> simulating{false};
std::atomic<bool> lost{false};
std::atomic<long> simulated{0};
long lossAt = 0;
std::mt19937 lossRandom;

const char* simulatedName(sqlite3_file* f)
{
    return simulating ? reinterpret_cast<FaultFile*>(f)->name : nullptr;
}

void applyToDisk(const std::string& name, const Unsynced& op)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (op.truncation) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, op.offset);
    } else {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, op.data.data(), op.data.size(), op.offset);
    }
    ::close(fd);
}

// Counts a write, truncation or sync; true when the power goes at this one (or went before).
bool powerGoesNow()
{
    if (lost)
        return true;
    if (++simulated != lossAt)
        return false;
    std::lock_guard lock(powerMutex);
    lost = true;
    std::bernoulli_distribution reachesDisk(0.5);
    for (const auto& [name, ops] : unsynced)
        for (const Unsynced& op : ops)
            if (reachesDisk(lossRandom))
                applyToDisk(name, op);
    unsynced.clear();
    return true;
}

// The file's size as the page cache shows it.
sqlite3_int64 cachedSize(sqlite3_int64 size, const std::vector<Unsynced>& ops)
{
    for (const Unsynced& op : ops)
        size = op.truncation ? op.offset : std::max<sqlite3_int64>(size, op.offset + static_cast<sqlite3_int64>(op.data.size()));
    return size;
}

int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    const char* name = simulatedName(f);
    if (!name)
        return real(f)->pMethods->xRead(real(f), buf, amount, offset);
    if (lost)
        return SQLITE_IOERR_READ;
    std::lock_guard lock(powerMutex);
    auto* out = static_cast<char*>(buf);
    std::memset(out, 0, static_cast<std::size_t>(amount));
    sqlite3_int64 size = 0;
    if (real(f)->pMethods->xFileSize(real(f), &size) != SQLITE_OK)
        return SQLITE_IOERR_READ;
    const int rc = real(f)->pMethods->xRead(real(f), buf, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    const std::vector<Unsynced>& ops = unsynced[name];
    for (const Unsynced& op : ops) {
        if (op.truncation) {
            size = op.offset;
            if (size < offset + amount)
                std::memset(out + std::max<sqlite3_int64>(size - offset, 0), 0,
                            static_cast<std::size_t>(offset + amount - std::max(size, offset)));
            continue;
        }
        const sqlite3_int64 end = op.offset + static_cast<sqlite3_int64>(op.data.size());
        size = std::max(size, end);
        const sqlite3_int64 from = std::max(op.offset, offset), to = std::min(end, offset + amount);
        if (from < to)
            std::memcpy(out + (from - offset), op.data.data() + (from - op.offset), static_cast<std::size_t>(to - from));
    }
    return offset + amount > size ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}
int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    if (shouldFail(Op::Write)) return error;
    note(f, "W");
    const char* name = simulatedName(f);
    if (!name)
        return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
    if (powerGoesNow())
        return SQLITE_IOERR_WRITE;
    std::lock_guard lock(powerMutex);
    unsynced[name].push_back({false, offset, std::string(static_cast<const char*>(buf), static_cast<std::size_t>(amount))});
    return SQLITE_OK;
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    const char* name = simulatedName(f);
    if (!name)
        return real(f)->pMethods->xTruncate(real(f), size);
    if (powerGoesNow())
        return SQLITE_IOERR_TRUNCATE;
    std::lock_guard lock(powerMutex);
    unsynced[name].push_back({true, size, {}});
    return SQLITE_OK;
}
int xSync(sqlite3_file* f, int flags)
{
    if (shouldFail(Op::Sync)) return SQLITE_IOERR_FSYNC;
    note(f, "S");
    const char* name = simulatedName(f);
    if (name) {
        if (powerGoesNow())
            return SQLITE_IOERR_FSYNC;
        std::lock_guard lock(powerMutex);
        for (const Unsynced& op : unsynced[name]) {
            const int rc = op.truncation ? real(f)->pMethods->xTruncate(real(f), op.offset)
                                         : real(f)->pMethods->xWrite(real(f), op.data.data(),
                                                                     static_cast<int>(op.data.size()), op.offset);
            if (rc != SQLITE_OK)
                return rc;
        }
        unsynced.erase(name);
    }
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    const int rc = real(f)->pMethods->xFileSize(real(f), size);
    if (const char* name = simulatedName(f); name && rc == SQLITE_OK) {
        if (lost)
            return SQLITE_IOERR_FSTAT;
        std::lock_guard lock(powerMutex);
        *size = cachedSize(*size, unsynced[name]);
    }
    return rc;
}
int xLock(sqlite3_file* f, int level)
{
    const int rc = real(f)->pMethods->xLock(real(f), level);
    if (rc == SQLITE_OK)
        note(f, "L" + std::to_string(level));
    return rc;
}
int xUnlock(sqlite3_file* f, int level)
{
    note(f, "U" + std::to_string(level));
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    if (simulating) {  // a mapping would show the disk, not the page cache: SQLite reads instead
        *out = nullptr;
        return SQLITE_OK;
    }
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return real(f)->pMethods->xUnfetch(real(f), offset, p); }

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* wrapper = reinterpret_cast<FaultFile*>(file);
    wrapper->base.pMethods = nullptr;
    wrapper->name = name;
    if (shouldFail(Op::Open) || lost) return SQLITE_CANTOPEN;
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    const int rc = root->xOpen(root, name, wrapper->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    // Offer no more of the interface than the file underneath has.
    faultMethods.iVersion = wrapper->real->pMethods->iVersion;
    wrapper->base.pMethods = &faultMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    if (simulating) {
        if (lost)
            return SQLITE_IOERR_DELETE;
        std::lock_guard lock(powerMutex);
        unsynced.erase(name);
    }
    return root->xDelete(root, name, syncDir);
}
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

namespace {

void simulatePowerLoss(long nth, unsigned seed)
{
    std::lock_guard lock(powerMutex);
    unsynced.clear();
    lossAt = nth;
    lossRandom.seed(seed);
    simulated = 0;
    lost = false;
    simulating = true;
}

void endSimulation()
{
    std::lock_guard lock(powerMutex);
    for (const auto& [name, ops] : unsynced)
        for (const Unsynced& op : ops)
            applyToDisk(name, op);
    unsynced.clear();
    simulating = false;
    lost = false;
}

}  // namespace

long countPowerLossPoints(const std::function<void()>& run)
{
    simulatePowerLoss(0, 0);
    run();
    const long points = simulated;
    endSimulation();
    return points;
}

bool runWithPowerLoss(long nth, unsigned seed, const std::function<void()>& run)
{
    simulatePowerLoss(nth, seed);
    run();
    const bool wasLost = lost;
    endSimulation();
    return wasLost;
}

void trace(const std::string& path)
{
    std::lock_guard lock(traceMutex);
    tracedPath = path;
    traceEvents.clear();
}

std::vector<std::string> traced()
{
    std::lock_guard lock(traceMutex);
    return traceEvents;
}

long count(Op op) { return counts[static_cast<int>(op)]; }
bool fired() { return hasFired; }

void resetCounts()
{
    for (auto& c : counts) c = 0;
    hasFired = false;
}

}  // namespace faults
