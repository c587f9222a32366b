/*
 * Brings up a virtual X server and a window manager for one test and takes both down again. The
 * order is fixed: the server's display number is needed to start the window manager, and a
 * connection to that display is needed to see when it manages windows. Only then does start()
 * report success, which the constructor keeps for ready(). Each wait has a time limit, so a
 * missing program fails the test instead of hanging it.
 */
#include "XServer.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// True once a window manager has announced itself on the root window (EWMH) and listed what it
// supports: openbox sets the check window first and leaves windows mapped before the list unmanaged.
bool managed(Display* display)
{
    // A property that does not exist also returns Success, with a count of 0, so callers must
    // check the count as well.
    auto property = [&](const char* name, Atom kind, long length, unsigned long& count) {
        Atom type = None;
        int format = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0,
                                              length, False, kind, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return status == Success;
    };
    unsigned long checks = 0, supported = 0;
    return property("_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, checks) && checks == 1 &&
           property("_NET_SUPPORTED", XA_ATOM, 1024, supported) && supported > 0;
}

}  // namespace

XServer::XServer()
{
    // The failure recorded below does not stop the test, so users must ask ready() before relying
    // on the display.
    ready_ = start();
    if (!ready_)
        ADD_FAILURE() << "Xvfb with openbox did not start";
}

bool XServer::start()
{
    // Xvfb picks a free display itself and tells its number on stdout.
    xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb_.waitForStarted(5000))
        return false;
    // The number may arrive in pieces; only the line break proves it complete. "9" could be the
    // start of "99\n", which becomes ":99".
    QByteArray number;
    const QDeadlineTimer deadline(10000);
    while (!number.contains('\n') && !deadline.hasExpired() && xvfb_.state() == QProcess::Running) {
        xvfb_.waitForReadyRead(100);
        number += xvfb_.readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return false;
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    // DISPLAY is set for the window manager alone; this process's own environment stays as it was.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    windowManager_.setProcessEnvironment(environment);
    windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager_.waitForStarted(5000))
        return false;

    Display* connection = XOpenDisplay(display_.toLatin1().constData());
    if (!connection)
        return false;
    bool up = false;
    const QDeadlineTimer managerDeadline(10000);
    // Tested before the time limit, so at least one look is taken and `up` holds the latest
    // result.
    while (!(up = managed(connection)) && !managerDeadline.hasExpired())
        QThread::msleep(50);
    XCloseDisplay(connection);
    return up;
}

XServer::~XServer()
{
    // The window manager goes first, being a client of the server. Programs that never started are
    // skipped, which covers a start that failed halfway.
    for (QProcess* process : {&windowManager_, &xvfb_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        // After three seconds without an exit the process is killed, then waited for again so that
        // it has ended before its QProcess is destroyed.
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}
