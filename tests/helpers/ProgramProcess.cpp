#include "ProgramProcess.h"

#include "UnprivilegedUser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>
// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

ProgramProcess::ProgramProcess(const QString& program, const QString& productFolder, const QString& work,
                               const QString& display)
    : program_(program), folder_(productFolder), work_(work), display_(display),
      environment_(QProcessEnvironment::systemEnvironment())
{
    environment_.insert(QStringLiteral("DISPLAY"), display);
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment_.insert(QStringLiteral("OSTIV_TEST_DIALOGS"), work_ + QStringLiteral("/script"));
    environment_.insert(QStringLiteral("OSTIV_TEST_DIALOG_LOG"), work_ + QStringLiteral("/log"));
}

ProgramProcess::~ProgramProcess()
{
    // A test that stops early would otherwise leave the program on the display; the wait of up to
    // 5 seconds lets the killed process be reaped.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ProgramProcess::start()
{
    const QString program = folder_ + QLatin1Char('/') + QFileInfo(program_).fileName();
    if (!UnprivilegedUser::copyProgram(QFile::encodeName(program_).toStdString(), QFile::encodeName(program).toStdString()))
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
            if (chown(QFile::encodeName(path).constData(), UnprivilegedUser::kId, UnprivilegedUser::kId) != 0)
                return false;
        // A path closed to that user is named here; the child could only fail without saying why.
        const std::pair<QString, int> reached[] = {{program, X_OK},
                                                   {folder_, X_OK},
                                                   {work_ + QStringLiteral("/script"), R_OK},
                                                   {work_ + QStringLiteral("/log"), W_OK}};
        for (const auto& [path, mode] : reached)
            if (!UnprivilegedUser::mayAccess(QFile::encodeName(path).toStdString(), mode)) {
                ADD_FAILURE() << "user " << UnprivilegedUser::kId << " cannot reach " << path.toStdString();
                return false;
            }
        process_.setChildProcessModifier([] {
            if (!UnprivilegedUser::become())
                _exit(126);
        });
    }
    process_.setProcessEnvironment(environment_);
    process_.setWorkingDirectory(folder_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, {});
    return process_.waitForStarted(10000);
}

// Runs one xdotool command to its end, at most 20 seconds. A failure is recorded but the output is
// still returned, so a search that finds nothing gives empty text for the caller to test.
QString ProgramProcess::xdotool(const QStringList& arguments)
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

bool ProgramProcess::waitForWindow()
{
    // By its class: under a locale that the C library lacks, its WM_NAME is not readable as UTF-8.
    const QString name = QFileInfo(program_).fileName();
    // The anchors keep out windows whose class merely contains the program's name. The search may
    // print several ids, one a line; the first is taken.
    window_ = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--classname"), QLatin1Char('^') + name + QLatin1Char('$')})
                  .section(QLatin1Char('\n'), 0, 0)
                  .trimmed();
    if (window_.isEmpty())
        return false;
    // Input goes where a person's would: to the active window.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window_});
    QThread::msleep(200);
    return true;
}

void ProgramProcess::click(int x, int y)
{
    // Coordinates count from the window's top left corner, so the click lands right wherever the
    // window manager put the window.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(100);
}

void ProgramProcess::type(const QString& text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    QThread::msleep(100);
}

// Returns whether the request was sent, not whether the window closed; the program may still ask
// something first. Use waitForExit() to learn the outcome.
bool ProgramProcess::closeWindow()
{
    Display* display = XOpenDisplay(display_.toLatin1().constData());
    if (display == nullptr) {
        ADD_FAILURE() << "no X display " << display_.toStdString();
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_.toULong();
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager, as a person's click on the close box
    // The request goes to the root window with these masks because that is where a window manager
    // listens; the window to close is named inside the event.
    const bool sent = XSendEvent(display, DefaultRootWindow(display), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    XCloseDisplay(display);
    return sent;
}

// `count` is the total since start(), not the number of new dialogs: after two answered dialogs,
// waiting for one more takes 3.
bool ProgramProcess::waitForDialogs(int count)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        int answered = 0;
        // Entries without a caption are not counted. A line still being written parses to an empty
        // object and is counted on a later round.
        for (const QJsonObject& dialog : dialogs())
            answered += dialog.contains(QStringLiteral("caption")) ? 1 : 0;
        // Tested before the process state, so a program that ended right after its last dialog
        // still gives true.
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

std::optional<int> ProgramProcess::waitForExit(int milliseconds)
{
    const bool ended = process_.waitForFinished(milliseconds);
    // Collects the last text before the result is judged, so it is available after a crash or a
    // time-out too.
    output();
    if (!ended || process_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_.exitCode();
}

QList<QJsonObject> ProgramProcess::dialogs() const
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

// Appends what arrived since the last call and returns the whole text so far, so repeated calls
// lose nothing.
QString ProgramProcess::output()
{
    return output_ += QString::fromUtf8(process_.readAll());
}
