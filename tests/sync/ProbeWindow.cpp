/*
 * Puts up a plain X11 window over a connection of its own and changes its state by asking the
 * window manager. Those requests are asynchronous, so minimise() and maximise() send one, flush it
 * with XSync and then poll through waitFor() until the window reports the wanted state or ten
 * seconds pass. The polled conditions combine properties set by the window manager with the
 * server's own map state, because either may change before the other. The constructor does not
 * throw; open() must be true before the other methods are used.
 */
#include "ProbeWindow.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <thread>

ProbeWindow::ProbeWindow(const std::string& display, const std::string& title)
{
    display_ = XOpenDisplay(display.c_str());
    if (!display_)
        return;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 100, 100, 320, 200, 1,
                                  BlackPixel(display_, screen), WhitePixel(display_, screen));
    XStoreName(display_, window_, title.c_str());
    // XStoreName sets only the older WM_NAME; this adds the title as UTF-8 for readers of
    // _NET_WM_NAME. The 8 means byte-sized items, so the length is in bytes, not characters.
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XMapWindow(display_, window_);
    XSync(display_, False);
}

ProbeWindow::~ProbeWindow()
{
    if (display_) {
        // The window goes first, while its connection is still open.
        if (window_)
            XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
}

long ProbeWindow::wmState()
{
    const Atom property = XInternAtom(display_, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Stays the answer when the property is missing, as before a window manager has taken charge
    // of the window.
    long state = WithdrawnState;
    // Xlib hands over format 32 items as an array of long, even where long has 64 bits, hence the
    // cast to long and not to a 32-bit type.
    if (XGetWindowProperty(display_, window_, property, 0, 2, False, property, &type, &format, &count, &after, &data)
            == Success
        && data && count >= 1 && format == 32)
        state = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    return state;
}

bool ProbeWindow::isNormal() { return wmState() == NormalState && viewable(); }
bool ProbeWindow::isIconic() { return iconic() && !viewable(); }

bool ProbeWindow::iconic() { return wmState() == IconicState; }

bool ProbeWindow::viewable()
{
    XSync(display_, False);
    XWindowAttributes attributes;
    // IsViewable also requires every ancestor to be mapped, so a window inside an unmapped window
    // manager frame does not count. A failed call short-circuits before `attributes` is read.
    return XGetWindowAttributes(display_, window_, &attributes) && attributes.map_state == IsViewable;
}

std::vector<std::string> ProbeWindow::netState()
{
    const Atom property = XInternAtom(display_, "_NET_WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(display_, window_, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(display_, atoms[i]);
            // emplace_back copies the name, so Xlib's string can be freed at once.
            names.emplace_back(name);
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return names;
}

bool ProbeWindow::isMaximised()
{
    // Both directions are needed: a window maximised only vertically does not count.
    const std::vector<std::string> state = netState();
    return std::count(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_VERT")
           && std::count(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_HORZ") && viewable();
}

bool ProbeWindow::waitFor(bool (ProbeWindow::*condition)())
{
    using namespace std::chrono;
    // The steady clock keeps the limit at ten seconds even if the system time is changed
    // meanwhile.
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
        if ((this->*condition)())
            return true;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
}

bool ProbeWindow::waitUntilNormal() { return waitFor(&ProbeWindow::isNormal); }

bool ProbeWindow::minimise()
{
    XIconifyWindow(display_, window_, DefaultScreen(display_));
    XSync(display_, False);
    return waitFor(&ProbeWindow::isIconic);
}

bool ProbeWindow::maximise()
{
    // A mapped window does not set its own _NET_WM_STATE; it sends this message to the root
    // window, where the redirect and notify masks deliver it to the window manager. One message
    // can carry two state atoms, so both directions change together.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
    return waitFor(&ProbeWindow::isMaximised);
}
