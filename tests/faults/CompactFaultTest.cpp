// dbtrim's compaction with its I/O failing: the engine's Nth open, write or sync fails with "disk
// full" (once, or from then on), swept over N through one compaction; and the copy back over the
// database failing part-way. Each failure gives the false result (the failure dialog), the data
// folder is byte for byte as it was, nothing of the call stays in the temporary folder, and a
// following complete compaction succeeds.
#include "CompactScene.h"
#include "DialogResponder.h"
#include "FaultBudget.h"
#include "FaultSweep.h"
#include "FaultVfs.h"
#include "FolderSnapshot.h"
#include "ScratchFolder.h"
#include "TfrmMain.h"
#include "bsf/TbsSkinButton.h"
#include "jet/Jet.h"
#include "win/WinApi.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sqlite3.h>

namespace fs = std::filesystem;

namespace {

class CompactFaults : public ::testing::Test {
protected:
    // Gtest calls this once for each suite built on the fixture, so CompactIoFaults makes its own
    // scene after the other suite has released its one, or before.
    static void SetUpTestSuite()
    {
        scratch_ = std::make_unique<ScratchFolder>();
        scene_ = std::make_unique<CompactScene>(scratch_->path(), 40);
    }
    static void TearDownTestSuite()
    {
        scene_.reset();
        scratch_.reset();
    }
    void TearDown() override
    {
        // TearDown also runs when a failed ASSERT has left the test body early, so a fault still
        // armed there cannot reach the next test.
        faults::disarm();
        jet::setVfsName("");
        win::testing::failCopyAfterBytes(-1);
        ::unsetenv("TMPDIR");
    }

    static bool compact(const CompactScene::Folder& folder)
    {
        ::setenv("TMPDIR", folder.temp.c_str(), 1);
        TfrmMain form;
        const bool compacted = form.CompactAndRepair(folder.database(), CompactScene::password());
        ::unsetenv("TMPDIR");
        return compacted;
    }

    // The failed compaction changed nothing and left nothing (a copy back that failed part-way is rolled
    // back by the database's journal, as for any reader); a complete one then succeeds.
    static void expectUnchanged(const CompactScene::Folder& folder, const std::map<std::string, std::string>& data)
    {
        EXPECT_TRUE(FolderSnapshot::takeRecovered(folder.product + "/data") == data) << "the data folder changed";
        EXPECT_TRUE(fs::is_empty(folder.temp)) << "a file of the call stayed in the temporary folder";
        scene_->expectIntact(folder.database());
        scene_->expectCompactionSucceeds(folder);
    }

    // Writes through the fault VFS of the engine's compaction alone, and of the whole command with its
    // copy back, on fresh folders; the VFS stays the engine's.
    static std::pair<long, long> countWrites()
    {
        jet::setVfsName("fault");
        const CompactScene::Folder folder = scene_->freshFolder();
        const std::string probe = folder.temp + "/probe.tmp";
        const auto jetString = [](const std::string& path) {
            return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
                   ";Jet OLEDB:Database Password=" + CompactScene::password() + ";";
        };
        faults::armFault(faults::Op::Write, 0);
        jet::compactDatabase(jetString(folder.database()), jetString(probe)).reset();
        const long compaction = faults::count(faults::Op::Write);
        fs::remove(probe);
        faults::resetCounts();
        EXPECT_TRUE(compact(scene_->freshFolder()));
        return {compaction, faults::count(faults::Op::Write)};
    }

    static std::unique_ptr<ScratchFolder> scratch_;
    static std::unique_ptr<CompactScene> scene_;
};
std::unique_ptr<ScratchFolder> CompactFaults::scratch_;
std::unique_ptr<CompactScene> CompactFaults::scene_;

class CompactIoFaults : public CompactFaults, public ::testing::WithParamInterface<FaultSweep> {};

TEST_P(CompactIoFaults, EachFailureIsReportedAndTheDatabaseIsUnchanged)
{
    const FaultSweep sweep = GetParam();
    jet::setVfsName("fault");
    long total = 0;
    {
        const CompactScene::Folder folder = scene_->freshFolder();
        // The target 0 matches no operation, so this run only counts; its total is the range of N
        // for the sweep below.
        faults::armFault(sweep.op, 0);
        ASSERT_TRUE(compact(folder));
        total = faults::count(sweep.op);
    }
    // With a total of 0 the sweep would be empty and the test would pass without failing anything.
    ASSERT_GT(total, 0);

    const std::vector<long> points = FaultBudget::sweep(total, FaultBudget::scaled(sweep.sticky ? 16 : 24));
    for (const long nth : points) {
        SCOPED_TRACE(std::string(sweep.name) + " " + std::to_string(nth) + " of " + std::to_string(total));
        const CompactScene::Folder folder = scene_->freshFolder();
        const auto data = FolderSnapshot::take(folder.product + "/data");
        faults::armFault(sweep.op, nth, SQLITE_FULL, sweep.sticky);
        const bool compacted = compact(folder);
        // Read before disarm(), which clears the flag. It proves that the run really reached its
        // Nth operation.
        const bool fired = faults::fired();
        // The engine still goes through the fault VFS in the checks below, so a sticky fault left
        // armed would also fail the complete compaction.
        faults::disarm();
        EXPECT_TRUE(fired);
        EXPECT_FALSE(compacted) << "a failed compaction reported success";
        expectUnchanged(folder, data);
        // The parent is this run's own folder, holding both the product copy and its temporary
        // folder.
        fs::remove_all(fs::path(folder.product).parent_path());
        if (HasFailure())
            break;
    }
    std::cout << sweep.name << ": " << total << " operations, " << points.size() << " failed" << std::endl;
}

// The suffix completes the test's name, as in
// EachFailureIsReportedAndTheDatabaseIsUnchanged/sticky_write; gtest needs these suffixes unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sweeps, CompactIoFaults, ::testing::ValuesIn(FaultSweep::all()),
                         [](const auto& info) { return FaultSweep::nameOf(info.param); });

// The copy back writes the database in place: each of its writes failing leaves the database as it was.
TEST_F(CompactFaults, FailedCopyBackLeavesTheDatabaseAsItWas)
{
    const auto [compactionWrites, allWrites] = countWrites();
    ASSERT_GT(allWrites, compactionWrites + 2) << "the copy back wrote nothing";
    const long copyBackWrites = allWrites - compactionWrites;
    for (const long k : {1L, 2L, copyBackWrites / 2, copyBackWrites}) {
        SCOPED_TRACE("write " + std::to_string(k) + " of the copy back's " + std::to_string(copyBackWrites));
        const CompactScene::Folder folder = scene_->freshFolder();
        const auto data = FolderSnapshot::take(folder.product + "/data");
        faults::armFault(faults::Op::Write, compactionWrites + k);
        EXPECT_FALSE(compact(folder));
        EXPECT_TRUE(faults::fired());
        faults::disarm();
        expectUnchanged(folder, data);
    }
}

// The power lost at any write or sync of the compaction, with a random part of what was not yet synced
// on the disk: the database opens with its password and holds all its rows, whether the copy back had
// committed or not. Proves that the compaction's copy needs no sync of its own.
TEST_F(CompactFaults, PowerLostAtAnyMomentLeavesTheDatabaseWhole)
{
    const unsigned seed = FaultBudget::seed();
    SCOPED_TRACE(FaultBudget::seedNote(seed));
    jet::setVfsName("fault");
    long total = 0;
    {
        const CompactScene::Folder folder = scene_->freshFolder();
        total = faults::countPowerLossPoints([&] { EXPECT_TRUE(compact(folder)); });
        scene_->expectIntact(folder.database());
    }
    ASSERT_GT(total, 0);
    int compacted = 0;
    const std::vector<long> points = FaultBudget::sweep(total, FaultBudget::scaled(40));
    for (const long nth : points) {
        SCOPED_TRACE("power lost at " + std::to_string(nth) + " of " + std::to_string(total));
        const CompactScene::Folder folder = scene_->freshFolder();
        EXPECT_TRUE(faults::runWithPowerLoss(nth, seed + static_cast<unsigned>(nth), [&] { compacted += compact(folder); }));
        scene_->expectIntact(folder.database());
        scene_->expectCompactionSucceeds(folder);
        fs::remove_all(fs::path(folder.product).parent_path());
        if (HasFailure())
            break;
    }
    std::cout << "power lost at " << points.size() << " of " << total << " writes and syncs; " << compacted
              << " compactions reported done" << std::endl;
}

// From the compaction's exclusive lock to the copy back's last write, SQLite's lock on the database is
// never let go, not even for a moment: another connection could write in that moment, and the copy
// back would overwrite what it wrote.
TEST_F(CompactFaults, TheLockIsKeptFromTheCompactionToTheCopyBack)
{
    jet::setVfsName("fault");
    const CompactScene::Folder folder = scene_->freshFolder();
    faults::trace(fs::canonical(folder.database()).string());
    ASSERT_TRUE(compact(folder));
    const std::vector<std::string> events = faults::traced();
    faults::trace("");
    const auto exclusive = std::find(events.begin(), events.end(), "L4");
    ASSERT_NE(exclusive, events.end()) << "no exclusive lock was taken";
    const auto lastWrite = std::find(events.rbegin(), events.rend(), "W").base();
    ASSERT_TRUE(lastWrite > exclusive) << "the copy back wrote nothing into the database";
    std::string between;
    for (auto e = exclusive; e != lastWrite; ++e)
        between += *e + " ";
    EXPECT_EQ(std::count_if(exclusive, lastWrite, [](const std::string& e) { return e[0] == 'U'; }), 0)
        << "the lock was let go between the compaction and the copy back: " << between;
}

// The same through the window: the user sees the one failure dialog.
TEST_F(CompactFaults, FailedCopyBackShowsTheFailureDialog)
{
    const long compactionWrites = countWrites().first;
    const CompactScene::Folder folder = scene_->freshFolder();
    const auto data = FolderSnapshot::take(folder.product + "/data");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.product));
    ::setenv("TMPDIR", folder.temp.c_str(), 1);
    {
        TfrmMain form;
        form.show();
        DialogResponder responder;
        responder.answer(QStringLiteral("确定")).answer(QStringLiteral("确定"));
        faults::armFault(faults::Op::Write, compactionWrites + 1);
        QTest::mouseClick(form.bsSkinButton1, Qt::LeftButton);
        ASSERT_EQ(responder.count(), 2);
        EXPECT_EQ(responder.records()[1].caption, QStringLiteral("错误"));
        EXPECT_EQ(responder.records()[1].text,
                  QStringLiteral("压缩失败，可能是您的计算机中没有安装 ADO 引擎，或者是数据库文件正被其它程序打开"));
    }
    ::unsetenv("TMPDIR");
    QDir::setCurrent(previous);
    expectUnchanged(folder, data);
}

}  // namespace
