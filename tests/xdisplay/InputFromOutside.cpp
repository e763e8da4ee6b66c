/*
 * Opens an X connection of its own at construction and drops it when the server lacks XTEST, so
 * isOpen reports false; the other methods assume an open connection. Each method sends synthetic
 * events through XTEST and then calls XSync, which waits until the server has processed them, so
 * the input has been handled by the server before the call returns.
 */
#include "InputFromOutside.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

InputFromOutside::InputFromOutside()
    : display (XOpenDisplay (nullptr))
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (display != nullptr && !XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        display = nullptr;
    }
}

InputFromOutside::~InputFromOutside()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void InputFromOutside::moveTo (int x, int y)
{
    XTestFakeMotionEvent (display, 0, x, y, CurrentTime);
    XSync (display, False);
}

void InputFromOutside::pressButton()
{
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XSync (display, False);
}

void InputFromOutside::releaseButton()
{
    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XSync (display, False);
}

bool InputFromOutside::tapKey (unsigned long keySym)
{
    // A keycode of 0 means that no key in the current keyboard map produces this symbol.
    const auto keyCode = XKeysymToKeycode (display, (KeySym)keySym);

    if (keyCode == 0)
        return false;

    XTestFakeKeyEvent (display, keyCode, True, CurrentTime);
    XTestFakeKeyEvent (display, keyCode, False, CurrentTime);
    XSync (display, False);
    return true;
}
