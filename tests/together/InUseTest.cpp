// dbtrim beside another SQLite client of the product database, each in its own process: a connection
// that is in a transaction when the compaction starts makes it fail and keeps what it wrote; writes
// tried while it runs are refused or land in the compacted database; a connection left open through it
// writes into the compacted database afterwards. No write that the other side saw committed is lost.
#include <QFile>
#include <QJsonObject>
#include <QThread>
#include <iostream>
#include <gtest/gtest.h>

#include "DbtrimProcess.h"
#include "ProgramScene.h"
#include "SqlitePeer.h"

namespace {

const QString kSuccess = QStringLiteral("压缩数据库成功");
const QString kFailure = QStringLiteral("压缩失败，可能是您的计算机中没有安装 ADO 引擎，或者是数据库文件正被其它程序打开");

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

class InUse : public ProgramScene {
protected:
    QString database() const { return path(QStringLiteral("data/ostiv.mdb")); }

    // dbtrim's outcome message, after its confirmation.
    QString compact()
    {
        const QList<QJsonObject> dialogs =
            DbtrimProcess::compactOnce(product_, temp_.path() + QStringLiteral("/dbtrim"), x_->display());
        EXPECT_EQ(dialogs.size(), 2);
        return dialogs.size() == 2 ? dialogs[1].value(QStringLiteral("text")).toString() : QString();
    }

    // Read by a client that opens the file now.
    QString ask(const QString& statement) { return SqlitePeer(database()).sql(statement); }
};

TEST_F(InUse, ATransactionOpenWhenItStartsMakesItFailAndKeepsWhatItWrote)
{
    struct Case {
        const char* name;
        const char* begin;
        const char* statement;
    };
    const Case cases[] = {
        {"a write transaction", "BEGIN IMMEDIATE", "INSERT INTO lb (lbbh, lbmc, sfqy) VALUES ('ZZ1', 'held', 0)"},
        {"a read transaction", "BEGIN", "SELECT count(*) FROM lb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqlitePeer peer(database());
        ASSERT_EQ(peer.sql(QString::fromLatin1(c.begin)), QStringLiteral("ok"));
        ASSERT_TRUE(peer.sql(QString::fromLatin1(c.statement)).startsWith(QStringLiteral("ok")));
        const QByteArray before = contents(database());
        EXPECT_EQ(compact(), kFailure);
        EXPECT_EQ(contents(database()), before) << "the database in use was replaced";
        EXPECT_EQ(peer.sql(QStringLiteral("COMMIT")), QStringLiteral("ok"));
    }
    EXPECT_EQ(ask(QStringLiteral("SELECT lbmc FROM lb WHERE lbbh = 'ZZ1'")), QStringLiteral("ok held"));
    EXPECT_EQ(ask(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok ok"));
    // With the other side gone, the same compaction goes through.
    EXPECT_EQ(compact(), kSuccess);
    EXPECT_EQ(ask(QStringLiteral("SELECT lbmc FROM lb WHERE lbbh = 'ZZ1'")), QStringLiteral("ok held"));
}

TEST_F(InUse, AConnectionOpenThroughItWritesIntoTheCompactedDatabase)
{
    SqlitePeer peer(database());
    ASSERT_TRUE(peer.sql(QStringLiteral("SELECT count(*) FROM lb")).startsWith(QStringLiteral("ok")));
    // Free pages for the compaction to drop.
    ASSERT_EQ(peer.sql(QStringLiteral("CREATE TABLE pad AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < 100) SELECT randomblob(4000) AS b FROM n")),
              QStringLiteral("ok"));
    ASSERT_EQ(peer.sql(QStringLiteral("DROP TABLE pad")), QStringLiteral("ok"));
    const qint64 sizeBefore = QFile(database()).size();

    EXPECT_EQ(compact(), kSuccess);
    EXPECT_LT(QFile(database()).size(), sizeBefore) << "nothing was compacted";
    EXPECT_EQ(peer.sql(QStringLiteral("INSERT INTO lb (lbbh, lbmc, sfqy) VALUES ('ZZ2', 'after', 0)")), QStringLiteral("ok"));
    EXPECT_EQ(ask(QStringLiteral("SELECT lbmc FROM lb WHERE lbbh = 'ZZ2'")), QStringLiteral("ok after"));
    EXPECT_EQ(ask(QStringLiteral("PRAGMA freelist_count")), QStringLiteral("ok 0"));
    EXPECT_EQ(ask(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok ok"));
}

TEST_F(InUse, WritesTriedWhileItRunsAreRefusedOrKept)
{
    SqlitePeer peer(database());
    peer.startLoop(QStringLiteral("INSERT INTO lb (lbbh, lbmc, sfqy) VALUES ('P{i}', 'peer', 0)"));
    QThread::msleep(200);
    const QString outcome = compact();
    QThread::msleep(200);
    const SqlitePeer::LoopResult written = peer.stopLoop();
    EXPECT_TRUE(outcome == kSuccess || outcome == kFailure) << outcome.toStdString();
    ASSERT_FALSE(written.accepted.isEmpty());
    std::cout << written.accepted.size() << " writes accepted, " << written.refused << " refused; " << outcome.toStdString()
              << std::endl;
    // Every write that the other side saw committed is there, and none that it saw refused.
    EXPECT_EQ(ask(QStringLiteral("SELECT count(*) FROM lb WHERE lbmc = 'peer'")),
              QStringLiteral("ok %1").arg(written.accepted.size()));
    EXPECT_EQ(ask(QStringLiteral("SELECT max(CAST(substr(lbbh, 2) AS INTEGER)) FROM lb WHERE lbmc = 'peer'")),
              QStringLiteral("ok %1").arg(written.accepted.last()));
    EXPECT_EQ(ask(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok ok"));
}

}  // namespace
