#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
XErrorHandler defaultErrorHandler = nullptr;

// The framework asks which window has the focus, then for that window's parents; a window of another program on the
// same display can go away in between. The framework's own programs ignore such errors, but it installs its handler
// only for them, so Xlib's default one would end this process. Other errors end it as before.
int ignoreWindowsThatWentAway (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow)
        return 0;

    return defaultErrorHandler (display, event);
}
} // namespace

// Components, fonts and the parameter tree's timer need the framework's GUI side for the whole run.
int main (int argc, char** argv)
{
    defaultErrorHandler = XSetErrorHandler (ignoreWindowsThatWentAway);

    testing::InitGoogleTest (&argc, argv);

    // A bare X server (Xvfb without a window manager) has none of the window manager's atoms until a client makes
    // them. The framework only looks these up when it opens the display, and a desktop window that it creates later
    // (the alert over the save dialog) can then use atom 0, which Xlib answers by ending the process: WM_PROTOCOLS
    // always, _NET_WM_WINDOW_TYPE once any other client on the display has made _KDE_NET_WM_WINDOW_TYPE_OVERRIDE.
    // Make them all first, as a window manager would; this connection stays open so that the server keeps them.
    Display* display = XOpenDisplay (nullptr);

    if (display != nullptr)
    {
        for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE",
                                 "WM_CHANGE_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }

    if (display != nullptr)
        XCloseDisplay (display);

    return result;
}
