// A SQLite VFS that wraps the default one and fails the Nth open, write or sync, as a full disk or
// a failing device would. Registered under the name "fault"; point the engine at it with
// jet::setVfsName("fault").
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace faults {

enum class Op { Open, Write, Sync };

void installFaultVfs();

// From now on, the nth operation of this kind (1-based) fails with `sqliteError`
// (SQLITE_FULL by default); with `sticky`, every later one of any kind fails too.
void armFault(Op op, long nth, int sqliteError = 13 /* SQLITE_FULL */, bool sticky = false);
void disarm();

// A power loss: while `run` runs, what is written stays in memory until the file is synced, as in the
// system's page cache. At the nth write, truncation or sync the power goes: a random part of each
// file's unsynced writes (by `seed`) reaches the disk, the rest is lost, and every later operation fails
// as on a machine that is off. Afterwards what is still unsynced is written, as a clean shutdown would.
// countPowerLossPoints runs it without a loss and gives its writes, truncations and syncs;
// runWithPowerLoss tells whether the power was lost.
long countPowerLossPoints(const std::function<void()>& run);
bool runWithPowerLoss(long nth, unsigned seed, const std::function<void()>& run);

// What happens to one file, in order: "L<level>" and "U<level>" for its locks taken and let go
// (SQLite's levels: 1 shared, 2 reserved, 3 pending, 4 exclusive), "W" and "S" for writes and syncs.
// Traced from trace(path) until trace("").
void trace(const std::string& path);
std::vector<std::string> traced();

// Operations of each kind since the last arm or reset, and whether the fault has fired.
long count(Op op);
bool fired();
void resetCounts();

}  // namespace faults
