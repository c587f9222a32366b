#include "DbsyncProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>
// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

#ifndef DBSYNC_PROGRAM
#error "DBSYNC_PROGRAM must name the built program"
#endif

DbsyncProcess::DbsyncProcess(const QString& productFolder, const QString& display)
    : folder_(productFolder), display_(display), environment_(QProcessEnvironment::systemEnvironment())
{
    work_ = productFolder + QStringLiteral("/../dialogs");
    QDir().mkpath(work_);
    work_ = QDir(work_).canonicalPath();
    environment_.insert(QStringLiteral("DISPLAY"), display);
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment_.insert(QStringLiteral("OSTIV_TEST_DIALOGS"), work_ + QStringLiteral("/script"));
    environment_.insert(QStringLiteral("OSTIV_TEST_DIALOG_LOG"), work_ + QStringLiteral("/log"));
}

DbsyncProcess::~DbsyncProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool DbsyncProcess::start()
{
    const QString program = folder_ + QStringLiteral("/dbsync");
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral(DBSYNC_PROGRAM), program))
        return false;
    QFile script(work_ + QStringLiteral("/script"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    script.write(answers_.join(QLatin1Char('\n')).toUtf8() + '\n');
    script.close();
    QFile::remove(work_ + QStringLiteral("/log"));

    if (nobody_) {
        // The child as an unprivileged user, for whom permission bits count (the tests run as root).
        environment_.insert(QStringLiteral("HOME"), work_);
        environment_.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QFile log(work_ + QStringLiteral("/log"));
        log.open(QIODevice::WriteOnly);
        log.close();
        for (const QString& path : {work_, work_ + QStringLiteral("/log"), work_ + QStringLiteral("/script")})
            if (chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
                return false;
        process_.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(126);
        });
    }
    process_.setProcessEnvironment(environment_);
    process_.setWorkingDirectory(folder_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, {});
    return process_.waitForStarted(10000);
}

void DbsyncProcess::xdotool(const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(15000) || tool.exitCode() != 0)
        ADD_FAILURE() << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << tool.readAllStandardError().toStdString();
    if (arguments.value(0) == QLatin1String("search"))
        window_ = QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed();
}

bool DbsyncProcess::waitForWindow()
{
    // By its class: under a locale that the C library lacks, its WM_NAME is not readable as UTF-8.
    xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--classname"), QStringLiteral("^dbsync$")});
    if (window_.isEmpty())
        return false;
    // Input goes where a person's would: to the active window.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window_});
    QThread::msleep(200);
    return true;
}

void DbsyncProcess::click(int x, int y)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(100);
}

void DbsyncProcess::type(const QString& text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    QThread::msleep(100);
}

void DbsyncProcess::closeWindow()
{
    Display* display = XOpenDisplay(display_.toLatin1().constData());
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_.toULong();
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager, as a person's click on the close box
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XCloseDisplay(display);
}

bool DbsyncProcess::waitForDialogs(int count)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        int answered = 0;
        for (const QJsonObject& dialog : dialogs())
            answered += dialog.contains(QStringLiteral("caption")) ? 1 : 0;
        if (answered >= count) {
            QThread::msleep(300);
            return true;
        }
        if (process_.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

std::optional<int> DbsyncProcess::waitForExit(int milliseconds)
{
    const bool ended = process_.waitForFinished(milliseconds);
    output_ += QString::fromUtf8(process_.readAll());
    if (!ended || process_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_.exitCode();
}

QList<QJsonObject> DbsyncProcess::dialogs() const
{
    QList<QJsonObject> lines;
    QFile log(work_ + QStringLiteral("/log"));
    if (!log.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}
