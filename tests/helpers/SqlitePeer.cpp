#include "SqlitePeer.h"

#include <gtest/gtest.h>

#ifndef SQLITE_PEER_SCRIPT
#error "SQLITE_PEER_SCRIPT must name sqlite_peer.py"
#endif

SqlitePeer::SqlitePeer(const QString& database)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("python3"), {QStringLiteral(SQLITE_PEER_SCRIPT), database});
    EXPECT_TRUE(process_.waitForStarted(10000)) << "python3 did not start: " << process_.errorString().toStdString();
}

SqlitePeer::~SqlitePeer()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QString SqlitePeer::answer()
{
    while (!process_.canReadLine())
        if (!process_.waitForReadyRead(30000)) {
            ADD_FAILURE() << "the SQLite peer did not answer";
            return {};
        }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

QString SqlitePeer::ask(const QString& line)
{
    process_.write((line + QLatin1Char('\n')).toUtf8());
    return answer();
}

QString SqlitePeer::sql(const QString& statement)
{
    return ask(QStringLiteral("sql ") + statement);
}

void SqlitePeer::startLoop(const QString& script)
{
    EXPECT_EQ(ask(QStringLiteral("loop ") + script), QStringLiteral("started"));
}

SqlitePeer::LoopResult SqlitePeer::stopLoop()
{
    LoopResult result;
    const QStringList accepted = ask(QStringLiteral("stop")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < accepted.size(); ++i)
        result.accepted.append(accepted[i].toInt());
    const QString refused = answer();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("refused "))) << refused.toStdString();
    result.refused = refused.section(QLatin1Char(' '), 1).toInt();
    return result;
}
