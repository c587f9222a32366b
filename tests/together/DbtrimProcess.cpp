#include "DbtrimProcess.h"

#include <QDir>
#include <QFile>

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
