// dbtrim's compaction killed with SIGKILL at a random moment, many times over: after each kill the
// product database opens with its password, is intact and holds all its rows, the lock file left by
// the killed process does not stop the next open, and a following complete compaction succeeds.
#include "CompactScene.h"
#include "FaultBudget.h"
#include "KillableChild.h"
#include "ScratchFolder.h"
#include "TfrmMain.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string lockFileOf(const std::string& database)
{
    return database.substr(0, database.size() - 4) + ".ldb";
}

// Watches a folder for the database's journal, which only the copy back's transaction writes.
class CopyBackWatch {
public:
    explicit CopyBackWatch(const std::string& folder)
        : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), watch_(inotify_add_watch(fd_, folder.c_str(), IN_CREATE))
    {
    }
    ~CopyBackWatch() { ::close(fd_); }
    // True once the copy back has begun, false after the timeout.
    bool wait(int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        alignas(inotify_event) char buffer[4096];
        while (watch_ >= 0 && Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name) == "ostiv.mdb-journal")
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_;
    int watch_;
};

class CompactCrash : public ::testing::Test {
protected:
    ScratchFolder scratch;
    CompactScene scene{scratch.path(), 200};
};

TEST_F(CompactCrash, KilledCompactionLeavesTheDatabaseWhole)
{
    const unsigned seed = FaultBudget::seed();
    SCOPED_TRACE(FaultBudget::seedNote(seed));
    std::mt19937 random(seed);

    long long runMicros = 0;
    {
        const CompactScene::Folder folder = scene.freshFolder();
        KillableChild child({"--compact-child", folder.database(), folder.temp});
        ASSERT_TRUE(child.waitForLine("ready")) << child.output();
        const auto start = Clock::now();
        const auto done = child.waitForLine("done");
        runMicros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        ASSERT_EQ(done.value_or(child.output()), "done true");
        EXPECT_EQ(child.wait(), 0);
        scene.expectIntact(folder.database());
    }
    // Short of the end: the first run of a series is often the slowest.
    std::uniform_int_distribution<long long> moment(0, runMicros * 9 / 10);

    const int kills = FaultBudget::scaled(30);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // Every third kill waits for the copy back over the database, the one step that writes it.
    std::uniform_int_distribution<long long> duringCopy(0, 300);
    int tried = 0, midway = 0, inCopyBack = 0, staleLocks = 0, leftovers = 0;
    for (; tried < kills && Clock::now() < deadline && !HasFailure(); ++tried) {
        const bool atCopyBack = tried % 3 == 2;
        const long long delay = atCopyBack ? duringCopy(random) : moment(random);
        SCOPED_TRACE("kill " + std::to_string(tried + 1) + ", " + std::to_string(delay) + " us after " +
                     (atCopyBack ? "the copy back began" : "the start"));
        const CompactScene::Folder folder = scene.freshFolder();
        {
            CopyBackWatch copyBack(folder.product + "/data");
            KillableChild child({"--compact-child", folder.database(), folder.temp});
            ASSERT_TRUE(child.waitForLine("ready")) << child.output();
            const bool copying = atCopyBack && copyBack.wait(static_cast<int>(runMicros / 100) + 1000);
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            if (child.kill() && child.output().find("done") == std::string::npos) {
                ++midway;
                inCopyBack += copying;
            }
        }
        staleLocks += fs::exists(lockFileOf(folder.database()));
        // A killed process cleans nothing up: the engine's copy in the temporary folder may stay, and
        // the copy back's journal, which the next open rolls back. The database itself must be whole.
        leftovers += !fs::is_empty(folder.temp);
        scene.expectIntact(folder.database());
        scene.expectCompactionSucceeds(folder);
        fs::remove_all(fs::path(folder.product).parent_path());
    }
    std::cout << "seed " << seed << ": " << tried << " kills, " << midway << " during the compaction (" << runMicros
              << " us), " << inCopyBack << " of them in the copy back, " << staleLocks << " left lock files, " << leftovers << " left temporary files" << std::endl;
    EXPECT_GE(midway * 3, tried);  // some runs end early on a loaded machine
}

// Certain to leave a stale lock file: a process killed while it holds the database open.
TEST_F(CompactCrash, LockFileOfAKilledProcessStopsNoOpenAndNoCompaction)
{
    const CompactScene::Folder folder = scene.freshFolder();
    {
        KillableChild holder({"--hold-child", folder.database()});
        ASSERT_TRUE(holder.waitForLine("ready")) << holder.output();
        EXPECT_TRUE(holder.kill());
    }
    ASSERT_TRUE(fs::exists(lockFileOf(folder.database())));
    scene.expectIntact(folder.database());
    scene.expectCompactionSucceeds(folder);
}

// A writer that died in the middle of a commit leaves the file incomplete without its hot journal:
// the compaction must work on the committed database, or fail and leave it for the engine to recover.
TEST_F(CompactCrash, CompactionAfterACrashInACommitLosesNothing)
{
    const CompactScene::Folder folder = scene.freshFolder();
    {
        KillableChild writer({"--die-in-transaction", folder.database()});
        ASSERT_TRUE(writer.waitForLine("ready")) << writer.output();
        EXPECT_EQ(writer.wait(), -1);
    }
    ASSERT_TRUE(fs::exists(folder.database() + "-journal"));
    ::setenv("TMPDIR", folder.temp.c_str(), 1);
    bool compacted = false;
    {
        TfrmMain form;
        compacted = form.CompactAndRepair(folder.database(), CompactScene::password());
    }
    ::unsetenv("TMPDIR");
    std::cout << "compaction beside a hot journal: " << (compacted ? "done" : "refused") << std::endl;
    scene.expectIntact(folder.database());
    scene.expectCompactionSucceeds(folder);
}

}  // namespace
