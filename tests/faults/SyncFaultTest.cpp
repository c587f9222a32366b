// dbsync with its I/O failing: the engine's Nth open, write or sync fails with "disk full" (once, or
// from then on), swept over N through one synchronisation run; and the whole-file copies (the source
// copy, the backup) failing part-way. Each failure is reported, no database loses anything, and a
// following complete run succeeds.
#include "FaultBudget.h"
#include "FaultSweep.h"
#include "FaultVfs.h"
#include "FolderSnapshot.h"
#include "SyncDriver.h"
#include "SyncScene.h"
#include "jet/Jet.h"
#include "win/WinApi.h"

#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sqlite3.h>

namespace fs = std::filesystem;

namespace {

// Shares one scene among all tests of the suite, since building its databases is needed only once.
// Tests therefore work in folders from freshFolder and leave the template and the source alone.
class SyncFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        temp_ = std::make_unique<ScratchFolder>();
        scene_ = std::make_unique<SyncScene>(temp_->path(), 8);
    }
    static void TearDownTestSuite()
    {
        // The scene goes before the scratch folder that holds its files.
        scene_.reset();
        temp_.reset();
    }
    void TearDown() override
    {
        // All three settings are global to the process. Resetting them here keeps a test that left
        // early through an ASSERT from passing its faults on to the next.
        faults::disarm();
        jet::setVfsName("");
        win::testing::failCopyAfterBytes(-1);
    }

    // A following run without faults completes and replaces every table.
    static void expectNextRunCompletes(const std::string& folder)
    {
        scene_->placeSourceCopy(folder);
        const SyncOutcome next = SyncDriver::run(folder, false);
        EXPECT_TRUE(next.showed(SyncDriver::kCompleted)) << next.summary().toStdString();
        scene_->expectComplete(folder);
    }

    static std::unique_ptr<ScratchFolder> temp_;
    static std::unique_ptr<SyncScene> scene_;
};
std::unique_ptr<ScratchFolder> SyncFaults::temp_;
std::unique_ptr<SyncScene> SyncFaults::scene_;

class SyncIoFaults : public SyncFaults, public ::testing::WithParamInterface<FaultSweep> {};

// Counts the operations of one undisturbed run, then repeats the run in a fresh folder for each
// chosen point N and makes the Nth operation fail.
TEST_P(SyncIoFaults, EachFailureIsReportedAndNoTableIsLost)
{
    const FaultSweep sweep = GetParam();
    jet::setVfsName("fault");
    long total = 0;
    {
        const std::string folder = scene_->freshFolder();
        scene_->placeSourceCopy(folder);
        // Point 0 makes nothing fail: this run must complete, and its count gives the range to
        // sweep.
        faults::armFault(sweep.op, 0);
        const SyncOutcome outcome = SyncDriver::run(folder, false);
        total = faults::count(sweep.op);
        ASSERT_TRUE(outcome.showed(SyncDriver::kCompleted)) << outcome.summary().toStdString();
        fs::remove_all(folder);
    }
    ASSERT_GT(total, 0);

    int reportedByTablePhase = 0, reportedBeforeIt = 0;
    // Before scaling, 8 points are asked for when the fault stays and 12 when it happens once.
    const std::vector<long> points = FaultBudget::sweep(total, FaultBudget::scaled(sweep.sticky ? 8 : 12));
    for (const long nth : points) {
        SCOPED_TRACE(std::string(sweep.name) + " " + std::to_string(nth) + " of " + std::to_string(total));
        const std::string folder = scene_->freshFolder();
        scene_->placeSourceCopy(folder);
        faults::armFault(sweep.op, nth, SQLITE_FULL, sweep.sticky);
        const SyncOutcome outcome = SyncDriver::run(folder, false);
        // The result is taken first and the fault then disarmed, because the checks below open the
        // databases and run a whole synchronisation, which a lasting fault would break as well.
        const bool fired = faults::fired();
        faults::disarm();

        // A point that was never reached would prove nothing, so each one must have fired.
        EXPECT_TRUE(fired);
        EXPECT_FALSE(outcome.showed(SyncDriver::kCompleted)) << outcome.summary().toStdString();
        // Inside the table phase its one message; opening the connections before it fails into the
        // default exception dialog (caption the title, error icon).
        const bool tablePhase = outcome.showed(SyncDriver::kTablePhaseFailed);
        // The emptiness test comes first because last() needs at least one dialog.
        const bool exceptionDialog = !outcome.dialogs.isEmpty() && outcome.dialogs.last().icon == "error" &&
                                     outcome.dialogs.last().caption == "OstivLumeno";
        EXPECT_TRUE(tablePhase || exceptionDialog) << outcome.summary().toStdString();
        reportedByTablePhase += tablePhase;
        reportedBeforeIt += exceptionDialog;
        // The summary joins every caption, text and script problem, so the database password may
        // appear in none of them.
        EXPECT_FALSE(outcome.summary().contains(QString::fromStdString(SyncScene::password())));

        // The state is checked before the next run, which would replace the tables and hide a
        // loss.
        scene_->expectIntact(folder);
        expectNextRunCompletes(folder);
        fs::remove_all(folder);
        if (HasFailure())
            break;
    }
    std::cout << sweep.name << ": " << total << " operations, " << points.size() << " failed: " << reportedByTablePhase
              << " reported by the table phase, " << reportedBeforeIt << " before it" << std::endl;
    // If every failure struck while the connections were opening, the sweep would say nothing
    // about the table phase.
    EXPECT_GT(reportedByTablePhase, 0);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SyncIoFaults, ::testing::ValuesIn(FaultSweep::all()),
                         [](const auto& info) { return FaultSweep::nameOf(info.param); });

// The power lost at any write or sync of the table phase, with a random part of what was not yet synced
// on the disk: every database opens with its password, each table holds wholly its old or wholly its
// new rows, and the next run completes.
TEST_F(SyncFaults, PowerLostAtAnyMomentLeavesEveryTableWhole)
{
    const unsigned seed = FaultBudget::seed();
    SCOPED_TRACE(FaultBudget::seedNote(seed));
    jet::setVfsName("fault");
    long total = 0;
    {
        const std::string folder = scene_->freshFolder();
        scene_->placeSourceCopy(folder);
        total = faults::countPowerLossPoints([&] {
            const SyncOutcome outcome = SyncDriver::run(folder, false);
            EXPECT_TRUE(outcome.showed(SyncDriver::kCompleted)) << outcome.summary().toStdString();
        });
        fs::remove_all(folder);
    }
    ASSERT_GT(total, 0);
    const std::vector<long> points = FaultBudget::sweep(total, FaultBudget::scaled(30));
    for (const long nth : points) {
        SCOPED_TRACE("power lost at " + std::to_string(nth) + " of " + std::to_string(total));
        const std::string folder = scene_->freshFolder();
        scene_->placeSourceCopy(folder);
        EXPECT_TRUE(faults::runWithPowerLoss(nth, seed + static_cast<unsigned>(nth), [&] {
            const SyncOutcome outcome = SyncDriver::run(folder, false);
            EXPECT_FALSE(outcome.showed(SyncDriver::kCompleted)) << outcome.summary().toStdString();
        }));
        jet::setVfsName("");
        scene_->expectIntact(folder);
        expectNextRunCompletes(folder);
        jet::setVfsName("fault");
        fs::remove_all(folder);
        if (HasFailure())
            break;
    }
    std::cout << "power lost at " << points.size() << " of " << total << " writes and syncs" << std::endl;
}

// Where a whole-file copy fails: before its first byte, after one, inside and at the end of the file.
std::vector<long long> cutPoints(const std::string& file)
{
    // A file of 40960 bytes gives the cuts 0, 1, 4096, 20480 and 40959. Each cut has to lie below
    // the size to leave the copy short, so the file must be larger than 4096 bytes.
    const auto size = static_cast<long long>(fs::file_size(file));
    return {0, 1, 4096, size / 2, size - 1};
}

// Into a new file the copy is cut part-way; over an older copy, which it replaces in place, each of
// its writes fails in turn. Either way the user is told and the folder is as it was.
TEST_F(SyncFaults, FailedSourceCopyLeavesTheCopyBeforeItAndNoTemporaryFile)
{
    const auto expectRefusedAndUnchanged = [](const std::string& folder, const auto& before, const auto& fail) {
        fail(true);
        const SyncOutcome outcome = SyncDriver::chooseSource(folder, scene_->source());
        fail(false);
        EXPECT_TRUE(outcome.showed(SyncDriver::kSourceCopyFailed)) << outcome.summary().toStdString();
        EXPECT_TRUE(FolderSnapshot::takeRecovered(folder) == before) << "the product folder changed";
        fs::remove_all(folder);
    };
    for (const long long cut : cutPoints(scene_->source())) {
        SCOPED_TRACE("no copy before, cut after " + std::to_string(cut) + " bytes");
        const std::string folder = scene_->freshFolder();
        expectRefusedAndUnchanged(folder, FolderSnapshot::take(folder),
                                  [cut](bool on) { win::testing::failCopyAfterBytes(on ? cut : -1); });
    }

    jet::setVfsName("fault");
    long writes = 0;
    {
        const std::string folder = scene_->freshFolder();
        fs::copy_file(folder + "/data/ostiv.mdb", folder + "/back/ostiv.mdb");
        faults::armFault(faults::Op::Write, 0);
        ASSERT_TRUE(CopyFileA(scene_->source(), folder + "/back/ostiv.mdb", FALSE));
        writes = faults::count(faults::Op::Write);
        fs::remove_all(folder);
    }
    ASSERT_GT(writes, 2);
    for (const long nth : {1L, 2L, writes / 2, writes}) {
        SCOPED_TRACE("over an older copy, write " + std::to_string(nth) + " of " + std::to_string(writes) + " failing");
        const std::string folder = scene_->freshFolder();
        fs::copy_file(folder + "/data/ostiv.mdb", folder + "/back/ostiv.mdb");
        expectRefusedAndUnchanged(folder, FolderSnapshot::take(folder), [nth](bool on) {
            if (on)
                faults::armFault(faults::Op::Write, nth);
            else
                faults::disarm();
        });
    }
}

TEST_F(SyncFaults, FailedBackupCancelsTheRunAndLeavesNoFile)
{
    // This folder only serves to measure the database. Every fresh folder is a copy of the same
    // template, so the cuts fit all of them.
    const std::string probe = scene_->freshFolder();
    const std::vector<long long> cuts = cutPoints(probe + "/data/ostiv.mdb");
    fs::remove_all(probe);
    for (const long long cut : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const std::string folder = scene_->freshFolder();
        scene_->placeSourceCopy(folder);
        // Taken after the source copy is in place, so that only what the run itself changes counts
        // as a difference.
        const auto before = FolderSnapshot::take(folder);
        win::testing::failCopyAfterBytes(cut);
        const SyncOutcome outcome = SyncDriver::run(folder, true);
        win::testing::failCopyAfterBytes(-1);
        ASSERT_FALSE(outcome.dialogs.isEmpty());
        // The backup's name follows the fixed text, hence the prefix test. The "\r" is replaced
        // because kBackupFailed already has its line breaks normalised.
        EXPECT_TRUE(QString(outcome.dialogs.last().text).replace('\r', '\n').startsWith(SyncDriver::kBackupFailed))
            << outcome.summary().toStdString();
        EXPECT_FALSE(outcome.showed(SyncDriver::kCompleted));
        EXPECT_TRUE(FolderSnapshot::take(folder) == before) << "the product folder changed";
        expectNextRunCompletes(folder);
        fs::remove_all(folder);
    }
}

}  // namespace
