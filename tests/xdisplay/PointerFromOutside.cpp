/*
 * Keeps its own X connection for the object's lifetime and warps the pointer to root-window
 * coordinates, flushing so the move leaves at once.
 */
#include "PointerFromOutside.h"

#include <X11/Xlib.h>

PointerFromOutside::PointerFromOutside()
    : display (XOpenDisplay (nullptr))
{
}

PointerFromOutside::~PointerFromOutside()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void PointerFromOutside::moveTo (int x, int y)
{
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
    XFlush (display);
}
