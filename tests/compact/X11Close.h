// Asks a top-level X11 window to close, as a window manager's close does (WM_DELETE_WINDOW).
#pragma once

// False without an X display.
bool askWindowToClose(unsigned long window);
