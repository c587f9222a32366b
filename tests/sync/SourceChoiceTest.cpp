// Choosing the source: the copy into back/, the source connection and the login panel.
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include "SqliteFile.h"
#include "SyncFixture.h"
#include "win/WinApi.h"

#include <sys/stat.h>

namespace {

using SourceChoice = SyncFixture;

// The cancel is tried twice: before a source was chosen, when there must be nothing to see, and
// after one, when the open source must survive.
TEST_F(SourceChoice, CancelledDialogChangesNothing)
{
    dialogs_->cancelFile();
    click(form_->Button3);
    EXPECT_FALSE(QFileInfo::exists(sourceCopy()));
    EXPECT_FALSE(form_->ADOConnet0.Connected());
    EXPECT_TRUE(form_->Panel1->isHidden());

    chooseSource(source_);
    // A new choice empties Edit1, so a name that is still there after the cancel shows that
    // Button3 stopped before its reset of the panel.
    form_->Edit1->setText(QStringLiteral("店长"));
    dialogs_->cancelFile();
    click(form_->Button3);
    EXPECT_EQ(bytesOf(sourceCopy()), bytesOf(source_));
    EXPECT_TRUE(form_->ADOConnet0.Connected());
    EXPECT_TRUE(form_->ads1.Active());
    EXPECT_FALSE(form_->Panel1->isHidden());
    EXPECT_EQ(form_->Edit1->text(), QStringLiteral("店长"));
}

TEST_F(SourceChoice, ChosenSourceIsCopiedOpenedAndAsksForTheUserAgain)
{
    chooseSource(source_);
    // The file dialog is itself one of the responder's records, so a count of 1 means that no
    // message box came after it.
    ASSERT_EQ(dialogs_->count(), 1);
    EXPECT_EQ(bytesOf(sourceCopy()), bytesOf(source_));
    EXPECT_TRUE(form_->ADOConnet0.Connected());
    EXPECT_TRUE(form_->ads1.Active());
    EXPECT_EQ(form_->ads1.CommandText(), QStringLiteral("select * from yh"));
    EXPECT_FALSE(form_->ADOConnet.Connected());
    EXPECT_FALSE(form_->Panel1->isHidden());
    // The password stays out of what the connection tells.
    EXPECT_FALSE(form_->ADOConnet0.ConnectionString().contains(QStringLiteral("qodratvhl4829")));
    EXPECT_EQ(form_->OpenDialog1.FileName, source_);

    checkUser(QStringLiteral("店长"), QStringLiteral("8888"));
    // Without a hidden panel here, the visible one after the second choice would prove nothing.
    ASSERT_TRUE(form_->Panel1->isHidden());
    // The same source again: a new check is needed.
    chooseSource(source_);
    EXPECT_FALSE(form_->Panel1->isHidden());
    EXPECT_TRUE(form_->Edit1->text().isEmpty());
    EXPECT_TRUE(form_->Edit2->text().isEmpty());
    EXPECT_EQ(dialogs_->count(), 2);
}

TEST_F(SourceChoice, FailedCopyTellsTheUserAndOpensNothing)
{
    // A copy of another source lies in back/ from an earlier choice.
    {
        SqliteFile(source_).exec(QStringLiteral("UPDATE yh SET yhname = 'earlier'"));
    }
    ASSERT_TRUE(QFile::copy(source_, sourceCopy()));
    const QByteArray earlier = bytesOf(sourceCopy());
    SqliteFile(source_).exec(QStringLiteral("UPDATE yh SET yhname = '店长'"));

    const auto expectRefused = [this](int dialogsBefore) {
        ASSERT_EQ(dialogs_->count(), dialogsBefore + 2);
        EXPECT_EQ(lastText(), QStringLiteral("源数据库文件复制失败，请重新选择源数据库！！！"));
        EXPECT_EQ(dialogs_->records().last().caption, QStringLiteral("OstivLumeno"));
        EXPECT_FALSE(form_->ADOConnet0.Connected());
        EXPECT_FALSE(form_->ads1.Active());
        EXPECT_TRUE(form_->Panel1->isHidden());
    };
    // A FIFO, whose opening would wait for a writer for good, is refused at once.
    const QString fifo = temp_.path() + QStringLiteral("/pipe.mdb");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    dialogs_->chooseFile(fifo).answer(QStringLiteral("OK"));
    click(form_->Button3);
    expectRefused(0);
    EXPECT_EQ(bytesOf(sourceCopy()), earlier);

    // A copy into a new file cut short leaves no file.
    ASSERT_TRUE(QFile::remove(sourceCopy()));
    dialogs_->chooseFile(source_).answer(QStringLiteral("OK"));
    win::testing::failCopyAfterBytes(100);
    click(form_->Button3);
    win::testing::failCopyAfterBytes(-1);
    expectRefused(2);
    EXPECT_FALSE(QFileInfo::exists(sourceCopy()));
}

TEST_F(SourceChoice, FileThatIsNoDatabaseReachesTheExceptionDialog)
{
    // Not a database at all: the copy stays, nothing is opened, the panel stays hidden.
    const QString garbage = temp_.path() + QStringLiteral("/garbage.mdb");
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    }
    // The copy does not look at the contents, so the file dialog is followed by just one box, the
    // error from opening the database.
    dialogs_->chooseFile(garbage).answer(QStringLiteral("OK"));
    click(form_->Button3);
    EXPECT_EQ(dialogs_->records().last().icon, QStringLiteral("error"));
    EXPECT_EQ(dialogs_->records().last().caption, QStringLiteral("OstivLumeno"));
    EXPECT_TRUE(QFileInfo::exists(sourceCopy()));
    EXPECT_FALSE(form_->ADOConnet0.Connected());
    EXPECT_TRUE(form_->Panel1->isHidden());
}

TEST_F(SourceChoice, SourceWithoutUsersTableOpensButLeavesTheUsersClosed)
{
    // A database without yh: opened, the panel shown with empty fields, the users table closed.
    SqliteFile(source_).exec(QStringLiteral("DROP TABLE yh"));
    // The steps show in what remains: the connection opens and the fields are emptied, then
    // opening yh raises the error, and yet the panel is shown.
    dialogs_->chooseFile(source_).answer(QStringLiteral("OK"));
    click(form_->Button3);
    EXPECT_EQ(dialogs_->records().last().icon, QStringLiteral("error"));
    EXPECT_TRUE(form_->ADOConnet0.Connected());
    EXPECT_TRUE(form_->Edit1->text().isEmpty());
    EXPECT_FALSE(form_->ads1.Active());
    EXPECT_FALSE(form_->Panel1->isHidden());
}

}  // namespace
