#include "DbtrimProcess.h"

#include "X11Close.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

#ifndef DBTRIM_PROGRAM
#error "DBTRIM_PROGRAM must name the built program"
#endif

namespace {

// The compaction button, in the window: below the skinned caption bar.
constexpr int kCompactX = 110, kCompactY = 100;

}  // namespace

DbtrimProcess::DbtrimProcess(const QString& productFolder, const QString& work, const QString& display)
    : folder_(productFolder), work_(work), display_(display)
{
}

DbtrimProcess::~DbtrimProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool DbtrimProcess::start(const QStringList& answers)
{
    QDir().mkpath(temporaryFolder());
    // Qt's runtime folder would otherwise land in the temporary folder that the compaction uses.
    const QString runtime = work_ + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString program = folder_ + QStringLiteral("/dbtrim");
    if (!QFile::exists(program) && !QFile::copy(QStringLiteral(DBTRIM_PROGRAM), program))
        return false;
    QFile script(work_ + QStringLiteral("/script"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    script.write(answers.join(QLatin1Char('\n')).toUtf8() + '\n');
    script.close();
    QFile::remove(work_ + QStringLiteral("/log"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("OSTIV_TEST_DIALOGS"), work_ + QStringLiteral("/script"));
    environment.insert(QStringLiteral("OSTIV_TEST_DIALOG_LOG"), work_ + QStringLiteral("/log"));
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(folder_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, {});
    return process_.waitForStarted(10000);
}

QString DbtrimProcess::xdotool(const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
        ADD_FAILURE() << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << tool.readAllStandardError().toStdString();
    return QString::fromLatin1(tool.readAllStandardOutput());
}

bool DbtrimProcess::waitForWindow()
{
    window_ = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--classname"), QStringLiteral("^dbtrim$")})
                  .section(QLatin1Char('\n'), 0, 0)
                  .trimmed();
    QThread::msleep(200);
    return !window_.isEmpty();
}

void DbtrimProcess::clickCompact()
{
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window_, QStringLiteral("mousemove"),
             QStringLiteral("--window"), window_, QString::number(kCompactX), QString::number(kCompactY),
             QStringLiteral("click"), QStringLiteral("1")});
}

bool DbtrimProcess::waitForDialogs(int count)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (dialogs().size() >= count) {
            QThread::msleep(300);
            return true;
        }
        if (process_.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

bool DbtrimProcess::closeWindow()
{
    return askWindowToClose(window_.toULong());
}

std::optional<int> DbtrimProcess::waitForExit()
{
    const bool ended = process_.waitForFinished(20000);
    output();
    if (!ended || process_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_.exitCode();
}

QList<QJsonObject> DbtrimProcess::dialogs() const
{
    QList<QJsonObject> lines;
    QFile log(work_ + QStringLiteral("/log"));
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}
