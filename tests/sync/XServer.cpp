#include "XServer.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// True once a window manager has announced itself on the root window (EWMH).
bool managed(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data);
    const bool found = status == Success && count == 1;
    if (data)
        XFree(data);
    return found;
}

}  // namespace

XServer::XServer()
{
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
    QByteArray number;
    const QDeadlineTimer deadline(10000);
    while (!number.contains('\n') && !deadline.hasExpired() && xvfb_.state() == QProcess::Running) {
        xvfb_.waitForReadyRead(100);
        number += xvfb_.readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return false;
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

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
    while (!(up = managed(connection)) && !managerDeadline.hasExpired())
        QThread::msleep(50);
    XCloseDisplay(connection);
    return up;
}

XServer::~XServer()
{
    for (QProcess* process : {&windowManager_, &xvfb_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}
