// FindWindowA and ShowWindow on real X11 windows, with a real window manager (openbox) so that
// minimise and maximise are what a user would do. The suite runs its own X server.
#include "win/WinApi.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a command found through PATH as a child process with its output discarded. A failed exec
// isn't reported to the caller: the child just exits with status 127, so it shows up only when the
// awaited effect never comes.
pid_t spawn(const std::vector<std::string>& command, int keepFd = -1)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        // Closes the descriptors copied by fork, such as the test's own X connection when openbox
        // starts. keepFd survives because its number is passed on the child's command line.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd)
                ::close(fd);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Reaps the child as well as ending it, then zeroes the caller's pid so that a second call does
// nothing. The test for a positive pid also matters because kill treats 0 and -1 as groups of
// processes.
void stop(pid_t& pid)
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
    }
}

// The window manager acts on requests in its own time, so results are polled every 20 ms instead
// of being checked once. The final call after the deadline catches a condition that came true
// during the last sleep.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// The server, the window manager and the connection are static and shared by the suite, while the
// list of windows belongs to one test.
class WindowProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The server picks a free display number and writes it to this pipe, followed by a
        // newline: "7\n" becomes DISPLAY ":7". The parent closes its write end before reading, so
        // a server that dies gives end of file and an empty number, not a hang.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        xvfb = spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                      "tcp"},
                     pipeFds[1]);
        ::close(pipeFds[1]);
        std::string number;
        char c;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeFds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", (":" + number).c_str(), 1);

        // Must follow the setenv, because a null name means "use DISPLAY". The openbox child
        // inherits the same variable.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        wm = spawn({"openbox", "--sm-disable"});
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom selection = XInternAtom(display, "WM_S0", False);
        // Owning WM_S0 marks the window manager of screen 0, and the property on the root window
        // shows that it has announced itself.
        ASSERT_TRUE(waitUntil([&] {
            return XGetSelectionOwner(display, selection) != 0 && !property(DefaultRootWindow(display), check).empty();
        })) << "openbox did not start";
        // Ready once it manages a window; one mapped while it is still starting may be passed over.
        bool managed = false;
        // Each attempt maps a fresh window, since one that was passed over would not be picked up
        // later. Twenty waits of 500 ms give openbox about ten seconds.
        for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
            const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
            XMapWindow(display, probe);
            XSync(display, False);
            managed = waitUntil([&] { return !property(probe, XInternAtom(display, "WM_STATE", False)).empty(); }, 500);
            XDestroyWindow(display, probe);
            XSync(display, False);
        }
        ASSERT_TRUE(managed) << "openbox manages no window";
    }
    static void TearDownTestSuite()
    {
        // The connection is closed before the server stops, because Xlib ends the whole process
        // when it loses its server. The checks for null and zero let this run after a setup that
        // failed halfway.
        if (display != nullptr)
            XCloseDisplay(display);
        display = nullptr;
        stop(wm);
        stop(xvfb);
    }
    void TearDown() override
    {
        // Windows left open would be found by title in the next test. XSync makes the server
        // handle the requests before that test starts.
        for (Window window : windows)
            XDestroyWindow(display, window);
        XSync(display, False);
    }

    static Atom atom(const char* name) { return XInternAtom(display, name, False); }

    static std::vector<unsigned long> property(Window window, Atom name)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        // Reads at most 1024 units of 32 bits. Xlib hands format 32 data over as an array of long,
        // even where long has 64 bits, hence the cast. A missing property or another format gives
        // an empty vector.
        if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success && data != nullptr) {
            if (format == 32)
                values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
            XFree(data);
        }
        return values;
    }

    // A managed top-level window; `utf8` sets _NET_WM_NAME, `legacy` WM_NAME.
    Window openWindow(const std::string& utf8, const std::string& legacy = {})
    {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 300, 200, 0, 0, 0);
        // Recorded at once, so that TearDown destroys the window even if the wait below fails.
        windows.push_back(window);
        if (!utf8.empty())
            XChangeProperty(display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
        if (!legacy.empty())
            XStoreName(display, window, legacy.c_str());
        XMapWindow(display, window);
        XSync(display, False);
        // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_TRUE(waitUntil([&] { return isViewable(window) && !property(window, atom("WM_STATE")).empty(); }))
            << "window \"" << utf8 << legacy << "\" not managed";
        return window;
    }

    static bool isViewable(Window window)
    {
        XWindowAttributes attributes{};
        // IsViewable also requires the ancestors to be mapped, so a hidden frame around the window
        // counts as not viewable.
        return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    static bool hasState(Window window, const char* state)
    {
        for (unsigned long value : property(window, atom("_NET_WM_STATE")))
            if (value == atom(state))
                return true;
        return false;
    }
    static bool isIconic(Window window)
    {
        const auto state = property(window, atom("WM_STATE"));
        return !state.empty() && state[0] == IconicState;
    }
    static bool isActive(Window window)
    {
        const auto active = property(DefaultRootWindow(display), atom("_NET_ACTIVE_WINDOW"));
        return !active.empty() && active[0] == window;
    }
    static void maximise(Window window)
    {
        // Maximising is a request sent to the root window, where the window manager picks it up.
        // XSync only ensures that the server has it, so callers must still wait for the state to
        // change.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // add
        event.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
        event.xclient.data.l[2] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
        event.xclient.data.l[3] = 1;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(display, False);
    }
    static bool isRestored(Window window)
    {
        // Being active is part of the condition: a window that is back on screen but without the
        // focus does not count.
        return isViewable(window) && !isIconic(window) && !hasState(window, "_NET_WM_STATE_HIDDEN") &&
               !hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") && !hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ") &&
               isActive(window);
    }

    static inline pid_t xvfb = 0;
    static inline pid_t wm = 0;
    static inline Display* display = nullptr;
    // gtest builds a new fixture object for each test, so this starts empty.
    std::vector<Window> windows;
};

TEST_F(WindowProbe, FindsTheExactTitleOnly)
{
    const Window exact = openWindow("OstivKelvoLumeno2004");
    const Window longer = openWindow("OstivKelvoLumeno2004 (2)");
    const Window chinese = openWindow("OstivKelvoLumeno数据同步");
    const Window legacy = openWindow({}, "Legacy title");

    EXPECT_EQ(FindWindowA(nullptr, "OstivKelvoLumeno2004"), exact);
    EXPECT_EQ(FindWindowA(nullptr, "OstivKelvoLumeno2004 (2)"), longer);
    EXPECT_EQ(FindWindowA(nullptr, "OstivKelvoLumeno数据同步"), chinese);
    EXPECT_EQ(FindWindowA(nullptr, "Legacy title"), legacy);
    // A prefix of three open titles, yet equal to none of them; the next line differs from an open
    // title only in case.
    EXPECT_EQ(FindWindowA(nullptr, "OstivKelvoLumeno"), 0u);
    EXPECT_EQ(FindWindowA(nullptr, "ostivkelvolumeno2004"), 0u);
    EXPECT_EQ(MessageBeep(1), TRUE);
}

TEST_F(WindowProbe, WithoutTheWindowNothingIsFound)
{
    openWindow("OstivKelvoLumeno2004 (2)");
    EXPECT_EQ(FindWindowA(nullptr, "OstivKelvoLumeno2004"), 0u);
}

TEST_F(WindowProbe, RestoresAMinimisedWindow)
{
    const Window window = openWindow("OstivKelvoLumeno2004");
    // With the focus elsewhere, isRestored can pass only if ShowWindow also activates the window.
    openWindow("Another window");  // takes the focus
    XIconifyWindow(display, window, DefaultScreen(display));
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] { return isIconic(window) && !isViewable(window); }));

    ASSERT_EQ(FindWindowA(nullptr, "OstivKelvoLumeno2004"), window) << "a minimised window is found too";
    EXPECT_EQ(ShowWindow(window, SW_RESTORE), TRUE);
    EXPECT_TRUE(waitUntil([&] { return isRestored(window); }));
}

TEST_F(WindowProbe, RestoresAMaximisedWindow)
{
    const Window window = openWindow("OstivKelvoLumeno2004");
    openWindow("Another window");
    maximise(window);
    ASSERT_TRUE(waitUntil([&] { return hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"); }));

    ASSERT_EQ(FindWindowA(nullptr, "OstivKelvoLumeno2004"), window);
    EXPECT_EQ(ShowWindow(window, SW_RESTORE), TRUE);
    EXPECT_TRUE(waitUntil([&] { return isRestored(window); }));
}

TEST_F(WindowProbe, RestoringAGoneWindowFails)
{
    const Window window = openWindow("Short-lived");
    XDestroyWindow(display, window);
    // Keeps TearDown from destroying the window again, which would raise an X error that by
    // default ends the process.
    windows.clear();
    XSync(display, False);
    EXPECT_EQ(ShowWindow(window, SW_RESTORE), FALSE);
}

}  // namespace
