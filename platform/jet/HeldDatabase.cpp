#include "jet/HeldDatabase.h"

#include "jet/DatabaseFile.h"
#include "jet/Error.h"
#include "jet/HeldDatabaseState.h"
#include "jet/Messages.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <vector>

namespace jet {

namespace {
std::mutex holdsMutex;
std::vector<HeldDatabase*> holds;
}  // namespace

HeldDatabase::HeldDatabase(std::unique_ptr<State> state) : state_(std::move(state))
{
    std::lock_guard lock(holdsMutex);
    holds.push_back(this);
}

HeldDatabase::~HeldDatabase()
{
    std::lock_guard lock(holdsMutex);
    holds.erase(std::remove(holds.begin(), holds.end(), this), holds.end());
}

HeldDatabase* HeldDatabase::find(const std::string& path)
{
    const std::optional<FileId> id = FileId::of(path);
    if (!id)
        return nullptr;
    std::lock_guard lock(holdsMutex);
    for (HeldDatabase* hold : holds)
        if (hold->state_->db && hold->state_->database == *id)
            return hold;
    return nullptr;
}

void HeldDatabase::replaceWith(const std::string& compacted)
{
    // However it ends, the hold serves one copy back: the lock goes with the connection.
    struct End {
        State& s;
        ~End()
        {
            s.db.reset();
            s.lock.reset();
        }
    } end{*state_};
    if (!state_->db)
        throw Error(Messages::locked());
    // Only the copy that the compaction made may replace the database.
    if (FileId::of(compacted) != state_->compacted)
        throw Error(Messages::cannotOpen(compacted));
    SqliteDb from(compacted, SQLITE_OPEN_READONLY, compacted);
    // The copy is proved whole while it is written in, on a connection of its own; the transaction
    // commits only once the proof has come, and is rolled back without it. Index contents were written
    // from the checked tables by the same statement, so a full integrity_check would add time only.
    std::future<void> proof = std::async(std::launch::async, [&compacted] {
        SqliteDb checked(compacted, SQLITE_OPEN_READONLY, compacted);
        DatabaseFile::checkWhole(checked, compacted);
    });
    state_->db->exec("PRAGMA main.synchronous = FULL");
    // Back to normal locking, which lets the lock go when the database is next touched and ends the
    // copy's transaction with the journal deleted, not kept with a zeroed header. It must come last:
    // any statement between it and the copy's transaction (even a pragma that reads the schema) would
    // let the lock go, and another connection's write would then be overwritten by the copy.
    state_->db->exec("PRAGMA main.locking_mode = NORMAL");
    state_->db->backupFrom(from, [&proof] { proof.get(); });
}

}  // namespace jet
