#pragma once

// As Xlib declares it, without Xlib's macros, which clash with the framework's names.
typedef struct _XDisplay Display;

/** A user's hand on the display that DISPLAY names: pointer moves, presses of the left button and key presses, made
    through the XTEST extension from an X connection of its own. The server turns them into the same events that a
    mouse and a keyboard give, sent to the window under the pointer or to the window that holds the keyboard focus, so
    the program under test reads them through its own event loop, key translation and focus handling, as it reads a
    user's. */
class InputFromOutside
{
public:
    InputFromOutside();
    ~InputFromOutside();

    InputFromOutside (const InputFromOutside&) = delete;
    InputFromOutside& operator= (const InputFromOutside&) = delete;

    /** False when the display could not be opened or has no XTEST extension. */
    bool isOpen() const noexcept { return display != nullptr; }

    /** Puts the pointer at (x, y) on the first screen, in the screen's pixels. */
    void moveTo (int x, int y);

    void pressButton();
    void releaseButton();

    /** Presses and releases the key that gives `keySym` (an X key symbol, such as XK_Down) unshifted; false when the
        keyboard map has no such key. */
    bool tapKey (unsigned long keySym);

private:
    Display* display = nullptr;
};
