#include "OwnXDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <stdexcept>

#include <X11/Xlib.h>

namespace
{
XErrorHandler defaultErrorHandler = nullptr;

// The framework asks which window has the focus, then for that window's parents; the window can go away in between. The
// framework's own programs ignore such errors, but it installs its handler only for them, so Xlib's default one would
// end this process. Other errors end it as before.
int ignoreWindowsThatWentAway (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow)
        return 0;

    return defaultErrorHandler (display, event);
}
} // namespace

// Each run of an editor test gets an X server of its own: these tests put windows and dialogs on the screen, move
// the pointer and take the focus, and ctest runs them in parallel. Components, fonts and the parameter tree's timer
// need the framework's GUI side for the whole run.
int main (int argc, char** argv)
{
    defaultErrorHandler = XSetErrorHandler (ignoreWindowsThatWentAway);

    testing::InitGoogleTest (&argc, argv);

    std::unique_ptr<OwnXDisplay> display;

    try
    {
        display = std::make_unique<OwnXDisplay>();
    }
    catch (const std::runtime_error& e)
    {
        std::cerr << e.what() << '\n';
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }

    return result;
}
