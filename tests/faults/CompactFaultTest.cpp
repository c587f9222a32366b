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

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sqlite3.h>

namespace fs = std::filesystem;

namespace {

// Both suites work on copies taken from one scene, so what a case does to its copy does not carry
// over to the next. The armed fault, the engine's VFS, the copy cut and TMPDIR belong to the whole
// process, which is why they are reset after each test.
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

    // The failed compaction changed nothing and left nothing; a complete one then succeeds.
    static void expectUnchanged(const CompactScene::Folder& folder, const std::map<std::string, std::string>& data)
    {
        // The snapshot comes first because the last check compacts the database and so rewrites
        // it. EXPECT_TRUE around the comparison keeps a mismatch to the short message, where
        // EXPECT_EQ would print the files' bytes.
        EXPECT_TRUE(FolderSnapshot::take(folder.product + "/data") == data) << "the data folder changed";
        EXPECT_TRUE(fs::is_empty(folder.temp)) << "a file of the call stayed in the temporary folder";
        scene_->expectIntact(folder.database());
        scene_->expectCompactionSucceeds(folder);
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

TEST_F(CompactFaults, FailedCopyBackLeavesTheDatabaseAsItWas)
{
    const CompactScene::Folder probe = scene_->freshFolder();
    const auto size = static_cast<long long>(fs::file_size(probe.database()));
    // The last two cuts follow the size before compaction: for 1000000 bytes they are 250000 and
    // 500000.
    for (const long long cut : {0LL, 1LL, 4096LL, size / 4, size / 2}) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const CompactScene::Folder folder = scene_->freshFolder();
        const auto data = FolderSnapshot::take(folder.product + "/data");
        win::testing::failCopyAfterBytes(cut);
        EXPECT_FALSE(compact(folder));
        win::testing::failCopyAfterBytes(-1);
        expectUnchanged(folder, data);
    }
}

// The same through the window: the user sees the one failure dialog.
TEST_F(CompactFaults, FailedCopyBackShowsTheFailureDialog)
{
    const CompactScene::Folder folder = scene_->freshFolder();
    const auto data = FolderSnapshot::take(folder.product + "/data");
    const QString previous = QDir::currentPath();
    // Unlike compact(), the click hands over no database path; the product folder is the current
    // directory while the window is in use.
    QDir::setCurrent(QString::fromStdString(folder.product));
    ::setenv("TMPDIR", folder.temp.c_str(), 1);
    {
        TfrmMain form;
        form.show();
        DialogResponder responder;
        // Both answers are lined up before the click, since the dialogs open while it is being
        // handled.
        responder.answer(QStringLiteral("确定")).answer(QStringLiteral("确定"));
        win::testing::failCopyAfterBytes(100);
        QTest::mouseClick(form.bsSkinButton1, Qt::LeftButton);
        // An ASSERT, because records()[1], the second dialog, is read next.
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
