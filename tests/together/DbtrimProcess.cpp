#include "DbtrimProcess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#ifndef DBTRIM_PROGRAM
#error "DBTRIM_PROGRAM must name the built program"
#endif

namespace {

// The compaction button, in the window: below the skinned caption bar.
constexpr int kCompactX = 110, kCompactY = 100;

}  // namespace

DbtrimProcess::DbtrimProcess(const QString& productFolder, const QString& work, const QString& display)
    : ProgramProcess(QStringLiteral(DBTRIM_PROGRAM), productFolder, work, display)
{
}

QList<QJsonObject> DbtrimProcess::compactOnce(const QString& productFolder, const QString& work, const QString& display)
{
    QDir().mkpath(work);
    DbtrimProcess dbtrim(productFolder, work, display);
    if (!dbtrim.start({QStringLiteral("确定"), QStringLiteral("确定")})) {
        ADD_FAILURE() << "dbtrim did not start";
        return {};
    }
    if (!dbtrim.waitForWindow()) {
        ADD_FAILURE() << "no dbtrim window: " << dbtrim.output().toStdString();
        return {};
    }
    dbtrim.clickCompact();
    EXPECT_TRUE(dbtrim.waitForDialogs(2)) << dbtrim.output().toStdString();
    EXPECT_TRUE(dbtrim.closeWindow());
    EXPECT_EQ(dbtrim.waitForExit(), std::optional<int>(0)) << dbtrim.output().toStdString();
    EXPECT_EQ(QDir(dbtrim.temporaryFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    return dbtrim.dialogs();
}

bool DbtrimProcess::start(const QStringList& answers)
{
    QDir().mkpath(temporaryFolder());
    // Qt's runtime folder would otherwise land in the temporary folder that the compaction uses.
    const QString runtime = work() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment().insert(QStringLiteral("TMPDIR"), temporaryFolder());
    environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    ProgramProcess::answers() = answers;
    return ProgramProcess::start();
}

void DbtrimProcess::clickCompact()
{
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window(), QStringLiteral("mousemove"),
             QStringLiteral("--window"), window(), QString::number(kCompactX), QString::number(kCompactY),
             QStringLiteral("click"), QStringLiteral("1")});
}
