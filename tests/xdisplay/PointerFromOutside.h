#pragma once

// As Xlib declares it, without Xlib's macros, which clash with the framework's names.
typedef struct _XDisplay Display;

/** Moves the pointer of the display that DISPLAY names from an X connection of its own, as a user's hand (or
    xdotool) would. The framework (JUCE 7.0.5) reads X events only when poll() finds its connection readable. A move
    that it makes itself (Desktop::setMousePosition) is sent with its next request that waits for a reply, and that
    reply's wait reads the move's events into Xlib's own queue, where poll() cannot see them: on a display with no
    other client they stay there, and the window never learns where the pointer is. A move from another connection
    arrives as new input. */
class PointerFromOutside
{
public:
    PointerFromOutside();
    ~PointerFromOutside();

    PointerFromOutside (const PointerFromOutside&) = delete;
    PointerFromOutside& operator= (const PointerFromOutside&) = delete;

    /** False when the display could not be opened. */
    bool isOpen() const noexcept { return display != nullptr; }

    /** Puts the pointer at (x, y) on the first screen, in the screen's pixels. */
    void moveTo (int x, int y);

private:
    Display* display = nullptr;
};
