// The window calls of the Windows API over Xlib: find a top-level window by title, restore it, beep.
#include "win/WinApi.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Xlib's default handler ends the process; this one lets the failed call report through its own
// return value.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// One display connection for one call; X errors (a window that vanished meanwhile) are ignored
// instead of ending the process.
class XConnection {
public:
    XConnection() : display_(XOpenDisplay(nullptr))
    {
        // Xlib keeps one error handler for the whole process, so the earlier one is remembered and
        // put back in the destructor.
        if (display_ != nullptr)
            previous_ = XSetErrorHandler(ignoreXError);
    }
    ~XConnection()
    {
        if (display_ == nullptr)
            return;
        // Errors arrive later than the requests that caused them. Waiting for the server here lets
        // the remaining ones reach the ignoring handler before the earlier one returns.
        XSync(display_, False);
        XSetErrorHandler(previous_);
        XCloseDisplay(display_);
    }
    // A copy would close the same display twice.
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return display_; }
    // False makes the server create an unknown atom, so a name no other program has used still
    // gets an atom to compare or send.
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

private:
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

// The windows of a property of type WINDOW (or any 32-bit list) on `window`.
std::vector<Window> windowList(const XConnection& x, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> result;
    // The length is counted in 32-bit units, so at most 65536 entries are read. A window without
    // the property gives no data and hence an empty list.
    if (XGetWindowProperty(x.get(), window, property, 0, 1 << 16, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success && data != nullptr) {
        std::unique_ptr<unsigned char, XFreeDeleter> owner(data);
        if (format == 32) {
            // Xlib hands over 32-bit items as C longs, 8 bytes each on 64-bit Linux, so they must
            // be read as unsigned long and not as a 32-bit type.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            result.assign(items, items + count);
        }
    }
    return result;
}

std::vector<Window> childrenOf(const XConnection& x, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    // The array is set even though only the children matter here, and it belongs to the caller,
    // who frees it after copying.
    if (XQueryTree(x.get(), window, &root, &parent, &children, &count) != 0 && children != nullptr) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

bool readTitle(const XConnection& x, Window window, std::string& title)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The UTF-8 title is preferred and its bytes are taken unchanged. Without it, the older
    // WM_NAME is read in whatever encoding it declares and converted.
    if (XGetWindowProperty(x.get(), window, x.atom("_NET_WM_NAME"), 0, 1 << 16, False, x.atom("UTF8_STRING"),
                           &type, &format, &count, &after, &data) == Success && data != nullptr) {
        std::unique_ptr<unsigned char, XFreeDeleter> owner(data);
        if (format == 8) {
            title.assign(reinterpret_cast<const char*>(data), count);
            return true;
        }
    }
    XTextProperty text{};
    if (XGetWMName(x.get(), window, &text) == 0 || text.value == nullptr)
        return false;
    std::unique_ptr<unsigned char, XFreeDeleter> owner(text.value);
    char** list = nullptr;
    int items = 0;
    // A positive result counts characters that could not be converted and still comes with a list;
    // only negative results are errors. Those fall through to the raw bytes below.
    if (Xutf8TextPropertyToTextList(x.get(), &text, &list, &items) >= Success && list != nullptr) {
        // The property may hold several strings; the first one is the title.
        title = items > 0 && list[0] != nullptr ? list[0] : "";
        XFreeStringList(list);
        return true;
    }
    title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    return true;
}

// Asks the window manager to act on a window. The event names that window but is sent to the root
// with the substructure masks, because that is where a window manager listens. The fifth data item
// stays 0.
void sendToRoot(const XConnection& x, Window window, Atom message, long a0, long a1, long a2, long a3)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    event.xclient.data.l[0] = a0;
    event.xclient.data.l[1] = a1;
    event.xclient.data.l[2] = a2;
    event.xclient.data.l[3] = a3;
    XSendEvent(x.get(), DefaultRootWindow(x.get()), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

bool isIconic(const XConnection& x, Window window)
{
    const Atom wmState = x.atom("WM_STATE");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // WM_STATE holds the state followed by the icon window, so two items are enough and the first
    // decides.
    if (XGetWindowProperty(x.get(), window, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) ==
            Success && data != nullptr) {
        std::unique_ptr<unsigned char, XFreeDeleter> owner(data);
        if (format == 32 && count > 0 && reinterpret_cast<const unsigned long*>(data)[0] == IconicState)
            return true;
    }
    // Atoms and window ids are both 32-bit items, so windowList also reads this list of state
    // atoms.
    for (Window state : windowList(x, window, x.atom("_NET_WM_STATE")))
        if (state == x.atom("_NET_WM_STATE_HIDDEN"))
            return true;
    return false;
}

}  // namespace

HWND FindWindowA(const char* /*className*/, const char* windowName)
{
    if (windowName == nullptr)
        return 0;
    XConnection x;
    if (x.get() == nullptr)
        return 0;
    const Window root = DefaultRootWindow(x.get());

    // The window manager's list of clients first, then the root's children and, since window
    // managers reparent clients into frames, the frames' children.
    std::vector<Window> candidates = windowList(x, root, x.atom("_NET_CLIENT_LIST"));
    // The first match wins, so the order of candidates matters: managed clients come before
    // frames, whose titles may repeat that of the client inside. Windows listed twice do no harm.
    const std::vector<Window> topLevel = childrenOf(x, root);
    candidates.insert(candidates.end(), topLevel.begin(), topLevel.end());
    for (Window frame : topLevel) {
        const std::vector<Window> inner = childrenOf(x, frame);
        candidates.insert(candidates.end(), inner.begin(), inner.end());
    }
    std::string title;
    for (Window window : candidates)
        if (readTitle(x, window, title) && title == windowName)
            return window;
    return 0;
}

BOOL ShowWindow(HWND window, int command)
{
    if (window == 0 || command != SW_RESTORE)
        return FALSE;
    XConnection x;
    if (x.get() == nullptr)
        return FALSE;
    XWindowAttributes attributes{};
    // A window that has vanished makes this return 0 under the ignoring handler, so a stale id
    // ends here before any request goes out.
    if (XGetWindowAttributes(x.get(), window, &attributes) == 0)
        return FALSE;

    // Mapping an iconic window de-iconifies it (ICCCM); then un-maximise and activate (EWMH).
    if (isIconic(x, window) || attributes.map_state == IsUnmapped)
        XMapRaised(x.get(), window);
    const Atom state = x.atom("_NET_WM_STATE");
    const long remove = 0, fromPager = 2;
    // One state message can carry two properties, so both directions of maximising go together. 0
    // is the remove action and 2 marks the sender as a pager, whose requests window managers tend
    // to follow more readily than those of ordinary applications.
    sendToRoot(x, window, state, remove, static_cast<long>(x.atom("_NET_WM_STATE_MAXIMIZED_VERT")),
               static_cast<long>(x.atom("_NET_WM_STATE_MAXIMIZED_HORZ")), fromPager);
    sendToRoot(x, window, state, remove, static_cast<long>(x.atom("_NET_WM_STATE_HIDDEN")), 0, fromPager);
    // The activation message has another layout: the source comes first, then the time.
    sendToRoot(x, window, x.atom("_NET_ACTIVE_WINDOW"), fromPager, CurrentTime, 0, 0);
    // The requests are only sent, not confirmed, so TRUE does not say that the window manager
    // obeyed.
    XFlush(x.get());
    return TRUE;
}

BOOL MessageBeep(UINT /*type*/)
{
    XConnection x;
    if (x.get() != nullptr) {
        // A volume of 0 means the user's base volume, not silence.
        XBell(x.get(), 0);
        XFlush(x.get());
    }
    return TRUE;
}
