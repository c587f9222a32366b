// A real top-level X11 window with a title, standing in for the application's main window.
#pragma once

#include <string>
#include <vector>

class ProbeWindow {
public:
    ProbeWindow(const std::string& display, const std::string& title);
    ~ProbeWindow();
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    bool open() const { return window_ != 0; }

    // Asks the window manager and waits until it has done so; false on a time-out.
    bool waitUntilNormal();
    bool minimise();
    bool maximise();

    // What the window manager says of the window now.
    bool iconic();     // WM_STATE is IconicState
    bool viewable();   // mapped and visible
    std::vector<std::string> netState();  // the atoms of _NET_WM_STATE

private:
    long wmState();
    bool waitFor(bool (ProbeWindow::*condition)());
    bool isNormal();
    bool isIconic();
    bool isMaximised();
    struct _XDisplay* display_ = nullptr;  // Xlib stays out of the header: its macros clash with GoogleTest's
    unsigned long window_ = 0;
};
