#pragma once

#include <sys/types.h>

// As Xlib declares it, without Xlib's macros, which clash with the framework's names.
typedef struct _XDisplay Display;

/** An X server (Xvfb, one 1920x1200 screen at 24 bits) for this process alone: DISPLAY names it from construction
    on, whatever it named before. Windows, the pointer and the keyboard focus belong to everything on a display, and
    tests run in parallel on one display would move each other's pointer and take each other's focus; each test
    process gets a display of its own instead. The server ends with this object, or with the process if that dies
    first.

    A bare server has none of a window manager's atoms until some client makes them, and the framework only looks
    them up when it opens the display: a desktop window that it creates later (an alert over the save dialog) could
    then use atom 0, which Xlib answers by ending the process (WM_PROTOCOLS always, _NET_WM_WINDOW_TYPE once any
    other client on the display has made _KDE_NET_WM_WINDOW_TYPE_OVERRIDE). They are all made first, as a window
    manager would, by a connection that stays open so that the server keeps them.

    Throws std::runtime_error, with what the server printed, when no server could be started. */
class OwnXDisplay
{
public:
    OwnXDisplay();
    ~OwnXDisplay();

    OwnXDisplay (const OwnXDisplay&) = delete;
    OwnXDisplay& operator= (const OwnXDisplay&) = delete;

private:
    void stopServer() noexcept;

    pid_t server = -1;
    Display* atomHolder = nullptr;
};
