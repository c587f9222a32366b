// A private X server (Xvfb) with a small window manager (openbox), so that minimising, maximising and
// restoring are real and no other test's windows get in the way.
#pragma once

#include <QProcess>
#include <QString>

class XServer {
public:
    XServer();  // starts both; fails the test (ADD_FAILURE) when they do not come up
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    QString display() const { return display_; }  // ":<n>"
    bool ready() const { return ready_; }

private:
    bool start();
    QProcess xvfb_;
    QProcess windowManager_;
    QString display_;
    bool ready_ = false;
};
