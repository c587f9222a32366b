// dbsync and dbtrim at once in one product folder, each the real program in its own process: while
// dbsync holds the product database open (its completion message is still up), dbtrim's compaction is
// refused and leaves the file as it was; once dbsync has closed its connections, the same compaction
// succeeds.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "DbsyncProcess.h"
#include "ProgramScene.h"
#include "DbtrimProcess.h"
#include "ProductFolder.h"
#include "SqliteFile.h"
#include "XServer.h"

namespace {

// Places in dbsync's client area.
const QPoint kChooseSource{80, 170}, kSynchronise{220, 170}, kExit{360, 170};
const QPoint kUserName{284, 42}, kPassword{284, 66}, kCheckUser{220, 108};

const QString kCompletion = QStringLiteral("数据同步完成！！！");
const QString kRefusal = QStringLiteral("压缩失败，可能是您的计算机中没有安装 ADO 引擎，或者是数据库文件正被其它程序打开");

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QString field(const QJsonObject& dialog, const char* name)
{
    return dialog.value(QLatin1String(name)).toString();
}

class TwoPrograms : public ProgramScene {
protected:
    QList<QJsonObject> compactWithDbtrim()
    {
        return DbtrimProcess::compactOnce(product_, temp_.path() + QStringLiteral("/dbtrim"), x_->display());
    }
};

TEST_F(TwoPrograms, DbtrimIsRefusedWhileDbsyncHoldsTheDatabaseAndSucceedsAfterwards)
{
    const QString database = product_ + QStringLiteral("/data/ostiv.mdb");
    const QString release = temp_.path() + QStringLiteral("/release");
    DbsyncProcess dbsync(product_, x_->display());
    dbsync.answers() << QStringLiteral("<file>") + source_ << QStringLiteral("&No")
                     << QStringLiteral("<wait-file>") + release << QStringLiteral("OK");
    ASSERT_TRUE(dbsync.start());
    ASSERT_TRUE(dbsync.waitForWindow());
    dbsync.click(kChooseSource.x(), kChooseSource.y());
    ASSERT_TRUE(dbsync.waitForDialogs(1));
    dbsync.click(kUserName.x(), kUserName.y());
    dbsync.type(QStringLiteral("manager"));
    dbsync.click(kPassword.x(), kPassword.y());
    dbsync.type(QStringLiteral("8888"));
    dbsync.click(kCheckUser.x(), kCheckUser.y());
    dbsync.click(kSynchronise.x(), kSynchronise.y());
    // The file dialog, the backup question and the completion message, which is held open.
    ASSERT_TRUE(dbsync.waitForDialogs(3)) << dbsync.output().toStdString();
    ASSERT_EQ(field(dbsync.dialogs().value(2), "text"), kCompletion) << dbsync.output().toStdString();

    const QByteArray held = contents(database);
    const QList<QJsonObject> refused = compactWithDbtrim();
    ASSERT_EQ(refused.size(), 2);
    EXPECT_EQ(field(refused[0], "caption"), QStringLiteral("警告"));
    EXPECT_EQ(field(refused[0], "answer"), QStringLiteral("确定"));
    EXPECT_EQ(field(refused[1], "caption"), QStringLiteral("错误"));
    EXPECT_EQ(field(refused[1], "icon"), QStringLiteral("error"));
    EXPECT_EQ(field(refused[1], "text"), kRefusal);
    EXPECT_EQ(contents(database), held) << "dbtrim changed the database dbsync holds open";

    // dbsync answers its message, closes both connections and is ended by its exit button.
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(dbsync.waitForDialogs(4));
    EXPECT_EQ(field(dbsync.dialogs().value(3), "answer"), QStringLiteral("OK"));
    dbsync.click(kExit.x(), kExit.y());
    EXPECT_EQ(dbsync.waitForExit(), std::optional<int>(0)) << dbsync.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(product_ + QStringLiteral("/back/ostiv.mdb")));
    EXPECT_EQ(SqliteFile(database).rows(QStringLiteral("lb")), SqliteFile(source_).rows(QStringLiteral("lb")));

    // Alone, the same compaction goes through: the refusal came from dbsync's hold.
    const QList<QJsonObject> alone = compactWithDbtrim();
    ASSERT_EQ(alone.size(), 2);
    EXPECT_EQ(field(alone[1], "caption"), QStringLiteral("信息"));
    EXPECT_EQ(field(alone[1], "text"), QStringLiteral("压缩数据库成功"));
}

}  // namespace
