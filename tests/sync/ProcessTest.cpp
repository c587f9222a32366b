// The real dbsync program as its own process, on a private X server with a window manager: the
// refusal beside the application's window, and the ends of the program with their exit codes.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DbsyncProcess.h"
#include "ProgramScene.h"
#include "ProbeWindow.h"
#include "ProductFolder.h"
#include "SqliteFile.h"
#include "UnprivilegedUser.h"
#include "XServer.h"

namespace {

// Places in the window's client area.
const QPoint kButton1{220, 170}, kButton2{360, 170}, kButton3{80, 170};
// Each point is the middle of its control, rounded down. Button4 starts at (136, 88) on a panel at
// (8, 8) and measures 153 by 25, so 8 + 136 + 76 = 220 and 8 + 88 + 12 = 108. Moving a control in
// the form means changing its point here.
const QPoint kEdit1{284, 42}, kEdit2{284, 66}, kButton4{220, 108};

// Fixture that prepares one program per test without starting it, so a test can still queue
// answers, change the environment or choose the user before start().
class DbsyncProgram : public ProgramScene {
protected:
    void SetUp() override
    {
        ProgramScene::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the code would go on to use an X server that may not exist.
        if (HasFatalFailure())
            return;
        program_ = std::make_unique<DbsyncProcess>(product_, x_->display());
    }

    std::string display() const { return x_->display().toStdString(); }

    // Every file of the product folder with its size and time, to show that nothing was touched.
    QStringList files() const
    {
        QStringList list;
        // Hidden files and subfolders are included so that a stray file left anywhere in the
        // product folder shows up.
        QDirIterator it(product_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            // The program's own copy is left out, since it is put into this folder for the run and
            // is not product data.
            if (info.fileName() != QLatin1String("dbsync"))
                list << QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
        }
        // The iterator promises no order, so two listings are comparable only once sorted.
        list.sort();
        return list;
    }

    // Needs a file answer queued as the first one. It waits for that dialog before typing, because
    // the login fields come into use only after a source is chosen. It returns right after the
    // click on the check button, without waiting for the outcome. A failed assertion here leaves
    // only this helper, not the calling test.
    void chooseSourceAndCheckUser(const QString& name, const QString& password)
    {
        ASSERT_TRUE(program_->waitForWindow());
        program_->click(kButton3.x(), kButton3.y());
        ASSERT_TRUE(program_->waitForDialogs(1));
        program_->click(kEdit1.x(), kEdit1.y());
        program_->type(name);
        program_->click(kEdit2.x(), kEdit2.y());
        program_->type(password);
        program_->click(kButton4.x(), kButton4.y());
    }

    // The program ends by itself, with exit code 0.
    void expectExitCodeZero()
    {
        // An empty result means no exit code was obtained; the program's output is then printed to
        // help find out why.
        const std::optional<int> exitCode = program_->waitForExit();
        ASSERT_TRUE(exitCode.has_value()) << program_->output().toStdString();
        EXPECT_EQ(*exitCode, 0);
    }

    // Carriage returns become newlines, so expected texts can be written with \n alone.
    static QString text(const QJsonObject& dialog) { return dialog.value(QStringLiteral("text")).toString().replace(QLatin1Char('\r'), QLatin1Char('\n')); }

    std::unique_ptr<DbsyncProcess> program_;
};


TEST_F(DbsyncProgram, RefusesBesideTheApplicationsWindowAndRestoresIt)
{
    for (const bool maximised : {false, true}) {
        // Created inside the loop, so its destructor removes the window before the next pass puts
        // up a fresh one.
        ProbeWindow application(display(), "OstivKelvoLumeno2004");
        ASSERT_TRUE(application.open());
        ASSERT_TRUE(application.waitUntilNormal());
        if (maximised)
            ASSERT_TRUE(application.maximise());
        else
            ASSERT_TRUE(application.minimise());
        // Taken before the program runs, so the comparison at the end shows that a refused start
        // changes no product file.
        const QStringList before = files();

        // A new process object for each pass keeps the answers and dialogs of the two runs apart.
        program_ = std::make_unique<DbsyncProcess>(product_, x_->display());
        program_->answers() << QStringLiteral("OK");
        ASSERT_TRUE(program_->start());
        expectExitCodeZero();

        const QList<QJsonObject> dialogs = program_->dialogs();
        ASSERT_EQ(dialogs.size(), 1) << program_->output().toStdString();
        EXPECT_EQ(dialogs[0].value(QStringLiteral("caption")).toString(), QStringLiteral("提示"));
        EXPECT_EQ(text(dialogs[0]), QStringLiteral("OstivKelvoLumeno2004已在运行！！！\n请关闭，然后才能进行数据同步！"));
        EXPECT_EQ(dialogs[0].value(QStringLiteral("icon")).toString(), QStringLiteral("information"));
        EXPECT_EQ(dialogs[0].value(QStringLiteral("buttons")).toArray(), QJsonArray{QStringLiteral("OK")});

        // WM_STATE is NormalState for a maximised window too, so this wait alone would not prove
        // the restore; the loop over the state atoms rules out a window still maximised or hidden.
        EXPECT_TRUE(application.waitUntilNormal()) << "maximised: " << maximised;
        for (const std::string& state : application.netState()) {
            EXPECT_NE(state, "_NET_WM_STATE_HIDDEN");
            EXPECT_NE(state, "_NET_WM_STATE_MAXIMIZED_VERT");
        }
        EXPECT_EQ(files(), before);
    }
}

TEST_F(DbsyncProgram, WindowWhoseTitleOnlyBeginsAlikeDoesNotStopItAndTheExitButtonEndsIt)
{
    // The title contains the whole name and adds " (2)", so this passes only if the program
    // compares complete titles and not beginnings.
    ProbeWindow other(display(), "OstivKelvoLumeno2004 (2)");
    ASSERT_TRUE(other.waitUntilNormal());
    ASSERT_TRUE(program_->start());
    ASSERT_TRUE(program_->waitForWindow());
    program_->click(kButton2.x(), kButton2.y());
    expectExitCodeZero();
    EXPECT_TRUE(program_->dialogs().isEmpty());
}

TEST_F(DbsyncProgram, CloseBoxEndsItWithoutAQuestionAndKeepsTheSourceCopy)
{
    program_->answers() << QStringLiteral("<file>") + source_;
    ASSERT_TRUE(program_->start());
    ASSERT_TRUE(program_->waitForWindow());
    program_->click(kButton3.x(), kButton3.y());
    ASSERT_TRUE(program_->waitForDialogs(1));
    program_->closeWindow();
    expectExitCodeZero();
    EXPECT_EQ(program_->dialogs().size(), 1);
    // Choosing a source already copies it to back/, and closing the window at this point leaves
    // the copy there.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("back/ostiv.mdb"))));
}

TEST_F(DbsyncProgram, ThirdFailedCheckEndsIt)
{
    // Four dialogs are expected: the file choice and one message for each of three failed checks.
    program_->answers() << QStringLiteral("<file>") + source_ << QStringLiteral("OK") << QStringLiteral("OK")
                        << QStringLiteral("OK");
    ASSERT_TRUE(program_->start());
    chooseSourceAndCheckUser(QStringLiteral("nobody"), QStringLiteral("x"));
    // Each wait makes sure the previous message has come up before the next click. The helper
    // makes the first check and the two clicks below the second and third; after the third the
    // program ends by itself, so only its exit is awaited.
    ASSERT_TRUE(program_->waitForDialogs(2));
    program_->click(kButton4.x(), kButton4.y());
    ASSERT_TRUE(program_->waitForDialogs(3));
    program_->click(kButton4.x(), kButton4.y());
    expectExitCodeZero();
    const QList<QJsonObject> dialogs = program_->dialogs();
    ASSERT_EQ(dialogs.size(), 4);
    EXPECT_EQ(text(dialogs[1]), QStringLiteral("输入的信息有错误，请重新输入！！！"));
    EXPECT_EQ(text(dialogs[2]), QStringLiteral("输入的信息有错误，请重新输入！！！"));
    EXPECT_EQ(text(dialogs[3]), QStringLiteral("验证超过限定次数，系统退出！！！"));
    EXPECT_EQ(dialogs[3].value(QStringLiteral("caption")).toString(), QStringLiteral("OstivLumeno"));
}

TEST_F(DbsyncProgram, FailedTablePhaseClosesThenEnds)
{
    // With this table gone the run breaks off partway through the tables, after some have already
    // been copied.
    SqliteFile(path(QStringLiteral("data/db.mdb"))).exec(QStringLiteral("DROP TABLE xl"));
    program_->answers() << QStringLiteral("<file>") + source_ << QStringLiteral("&No") << QStringLiteral("OK");
    ASSERT_TRUE(program_->start());
    chooseSourceAndCheckUser(QStringLiteral("manager"), QStringLiteral("8888"));
    // No wait is needed for a login message: a successful check shows none, so the three dialogs
    // are the file choice, the backup question and the failure.
    program_->click(kButton1.x(), kButton1.y());
    expectExitCodeZero();
    const QList<QJsonObject> dialogs = program_->dialogs();
    ASSERT_EQ(dialogs.size(), 3) << program_->output().toStdString();
    EXPECT_EQ(text(dialogs[2]), QStringLiteral("您要同步的数据库不是2005版的数据库！！！\n请选择正确数据库进行数据同步！！！"));
    // Unlike the close box, this ending removes the copy of the source.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("back/ostiv.mdb"))));
    SqliteFile product(path(QStringLiteral("data/ostiv.mdb")));
    SqliteFile source(source_);
    // The tables before the failing one keep their new rows and the failing one keeps its old
    // rows, so a failed run is not rolled back.
    EXPECT_EQ(product.rows(QStringLiteral("lb")), source.rows(QStringLiteral("lb")));  // pair 4
    EXPECT_NE(product.rows(QStringLiteral("xl")), source.rows(QStringLiteral("xl")));  // pair 5
}

TEST_F(DbsyncProgram, BackupUnderADateFormatWithSlashes)
{
    // zh_CN writes its short date as yyyy/M/d.
    program_->environment().insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
    program_->answers() << QStringLiteral("<file>") + source_ << QStringLiteral("&Yes") << QStringLiteral("OK")
                        << QStringLiteral("OK");
    QFile productFile(path(QStringLiteral("data/ostiv.mdb")));
    ASSERT_TRUE(productFile.open(QIODevice::ReadOnly));
    // Read before the start, because the synchronisation replaces this file's data; the backup
    // must match the old bytes.
    const QByteArray before = productFile.readAll();
    productFile.close();
    ASSERT_TRUE(program_->start());
    chooseSourceAndCheckUser(QStringLiteral("manager"), QStringLiteral("8888"));
    program_->click(kButton1.x(), kButton1.y());
    // The fourth dialog reports completion. The program stays open after a successful run, so the
    // exit button has to end it.
    ASSERT_TRUE(program_->waitForDialogs(4));
    program_->click(kButton2.x(), kButton2.y());
    expectExitCodeZero();

    const QDate today = QDate::currentDate();
    // Month and day are not padded: March gives 3, not 03.
    const QString backup = QStringLiteral("%1/data/%2-%3-%4.mdb").arg(product_).arg(today.year()).arg(today.month()).arg(today.day());
    const QList<QJsonObject> dialogs = program_->dialogs();
    ASSERT_EQ(dialogs.size(), 4) << program_->output().toStdString();
    EXPECT_EQ(text(dialogs[2]), QStringLiteral("数据库备份成功，数据库备份位置为：\n") + backup);
    QFile copy(backup);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), before);
    EXPECT_EQ(text(dialogs[3]), QStringLiteral("数据同步完成！！！"));
}

TEST_F(DbsyncProgram, BackupIntoAFolderItCannotWriteCancelsTheRun)
{
    // As an unprivileged user, for whom the data folder is read-only; back/ stays writable.
    ASSERT_EQ(chmod(QFile::encodeName(temp_.path()).constData(), 0755), 0);
    const QByteArray back = QFile::encodeName(path(QStringLiteral("back")));
    ASSERT_EQ(chown(back.constData(), UnprivilegedUser::kId, UnprivilegedUser::kId), 0);
    QFile productFile(path(QStringLiteral("data/ostiv.mdb")));
    ASSERT_TRUE(productFile.open(QIODevice::ReadOnly));
    const QByteArray before = productFile.readAll();
    productFile.close();
    const QStringList dataBefore = QDir(path(QStringLiteral("data"))).entryList(QDir::Files);

    program_->runAsNobody();
    program_->answers() << QStringLiteral("<file>") + source_ << QStringLiteral("&Yes") << QStringLiteral("OK");
    ASSERT_TRUE(program_->start());
    chooseSourceAndCheckUser(QStringLiteral("manager"), QStringLiteral("8888"));
    program_->click(kButton1.x(), kButton1.y());
    ASSERT_TRUE(program_->waitForDialogs(3)) << program_->output().toStdString();
    program_->click(kButton2.x(), kButton2.y());
    expectExitCodeZero();

    const QList<QJsonObject> dialogs = program_->dialogs();
    ASSERT_EQ(dialogs.size(), 3);
    const QString message = text(dialogs[2]);
    EXPECT_TRUE(message.startsWith(QStringLiteral("数据库备份失败，数据同步已取消！！！\n") + path(QStringLiteral("data/"))))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(".mdb")));
    productFile.open(QIODevice::ReadOnly);
    EXPECT_EQ(productFile.readAll(), before);
    EXPECT_EQ(QDir(path(QStringLiteral("data"))).entryList(QDir::Files), dataBefore);
    // The run ended before its closing step.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("back/ostiv.mdb"))));
}

}  // namespace
