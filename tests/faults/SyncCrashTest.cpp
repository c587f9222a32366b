// dbsync killed with SIGKILL at a random moment of its synchronisation run, many times over: after
// each kill every database is intact (SyncScene), and a following complete run succeeds.
#include "FaultBudget.h"
#include "KillableChild.h"
#include "ScratchFolder.h"
#include "SyncDriver.h"
#include "SyncScene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
long long micros(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}
}  // namespace

TEST(SyncCrash, KilledRunLeavesEveryTableWholeAndTheNextRunCompletes)
{
    ScratchFolder scratch;
    SyncScene scene(scratch.path(), 20);
    const unsigned seed = FaultBudget::seed();
    SCOPED_TRACE(FaultBudget::seedNote(seed));
    std::mt19937 random(seed);

    // How long a run takes in a child: from the click to the table phase, from there to the end of
    // the first pair (the phase attaches its databases first), and the other pairs.
    long long openingMicros = 0, attachingMicros = 0, pairsMicros = 0;
    {
        const std::string folder = scene.freshFolder();
        scene.placeSourceCopy(folder);
        KillableChild child({"--sync-child", folder});
        ASSERT_TRUE(child.waitForLine("ready")) << child.output();
        const auto clicked = Clock::now();
        ASSERT_TRUE(child.waitForLine("phase")) << child.output();
        const auto phase = Clock::now();
        ASSERT_TRUE(child.waitForLine("progress 4")) << child.output();
        const auto firstPair = Clock::now();
        const auto done = child.waitForLine("done");
        openingMicros = micros(phase - clicked);
        attachingMicros = micros(firstPair - phase);
        pairsMicros = micros(Clock::now() - firstPair);
        ASSERT_EQ(done.value_or(child.output()), "done completed");
        EXPECT_EQ(child.wait(), 0);
        scene.expectComplete(folder);
    }
    // Where the kills fall: after the click, after the table phase began, after its first pair.
    struct Span {
        const char* after;
        std::uniform_int_distribution<long long> delay;
    };
    std::vector<Span> spans{{"ready", std::uniform_int_distribution<long long>(0, openingMicros)},
                            {"phase", std::uniform_int_distribution<long long>(0, attachingMicros)},
                            // Short of the end: later runs are often faster than the first.
                            {"progress 4", std::uniform_int_distribution<long long>(0, pairsMicros * 8 / 10)}};

    const int kills = FaultBudget::scaled(30);
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    int tried = 0, midway = 0, staleLocks = 0;
    std::map<int, int> killedAfterPairs;
    for (; tried < kills && Clock::now() < deadline && !HasFailure(); ++tried) {
        // Most kills fall among the pairs, some before them.
        Span& span = spans[tried % 6 == 5 ? 0 : tried % 6 == 4 ? 1 : 2];
        const long long delay = span.delay(random);
        SCOPED_TRACE("kill " + std::to_string(tried + 1) + ", " + std::to_string(delay) + " us after \"" + span.after + "\"");
        const std::string folder = scene.freshFolder();
        scene.placeSourceCopy(folder);
        {
            KillableChild child({"--sync-child", folder});
            ASSERT_TRUE(child.waitForLine(span.after)) << child.output();
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            if (child.kill() && child.output().find("done") == std::string::npos)
                ++midway;
        }
        if (fs::exists(folder + "/data/ostiv.ldb") || fs::exists(folder + "/data/db.ldb"))
            ++staleLocks;
        const SyncScene::Progress progress = scene.expectIntact(folder);
        ++killedAfterPairs[progress.product];

        scene.placeSourceCopy(folder);
        const SyncOutcome next = SyncDriver::run(folder, false);
        EXPECT_TRUE(next.showed(SyncDriver::kCompleted)) << next.summary().toStdString();
        scene.expectComplete(folder);
        fs::remove_all(folder);
    }
    std::cout << "seed " << seed << ": " << tried << " kills, " << midway << " during the run, " << staleLocks
              << " left lock files; product tables replaced at the kill:";
    for (const auto& [pairs, times] : killedAfterPairs)
        std::cout << ' ' << pairs << "x" << times;
    std::cout << std::endl;
    // The moments must fall inside the run, or the kills prove nothing; a loaded machine (or a
    // sanitizer build) makes some runs end early.
    EXPECT_GE(midway * 3, tried);
    EXPECT_GT(staleLocks, 0);
}

// The next run after a crash in the middle of a commit: its backup must hold the database as it
// was committed, not the file's bytes without the journal that completes them.
TEST(SyncCrash, BackupAfterACrashHoldsTheCommittedDatabase)
{
    ScratchFolder scratch;
    SyncScene scene(scratch.path(), 20);
    const std::string folder = scene.freshFolder();
    const DatabaseContents before = DatabaseContents::read(folder + "/data/ostiv.mdb");
    {
        KillableChild writer({"--die-in-transaction", folder + "/data/ostiv.mdb"});
        ASSERT_TRUE(writer.waitForLine("ready")) << writer.output();
        EXPECT_EQ(writer.wait(), -1);
    }
    ASSERT_TRUE(fs::exists(folder + "/data/ostiv.mdb-journal"));

    scene.placeSourceCopy(folder);
    const SyncOutcome run = SyncDriver::run(folder, true);
    EXPECT_TRUE(run.showed(SyncDriver::kCompleted)) << run.summary().toStdString();
    scene.expectComplete(folder);
    std::string backup;
    for (const auto& entry : fs::directory_iterator(folder + "/data"))
        if (entry.path().extension() == ".mdb" && entry.path().stem() != "ostiv" && entry.path().stem() != "db")
            backup = entry.path().string();
    ASSERT_FALSE(backup.empty());
    const DatabaseContents saved = DatabaseContents::read(backup);
    EXPECT_EQ(saved.integrity, "ok");
    EXPECT_EQ(saved.digests, before.digests) << "the backup does not hold the committed database";
}
