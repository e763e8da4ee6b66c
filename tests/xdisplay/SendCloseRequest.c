/* Asks an X11 window to close the way a window manager's close button does: a WM_DELETE_WINDOW message.

   send-close-request <window id>   sends the request; exits 3, quietly, when the window no longer exists (a
                                    request repeated while the program closes may find it gone).
   send-close-request --hold        creates the two protocol atoms, prints "ready" and keeps them alive until it
                                    is ended. Without a window manager on the display the atoms would not exist,
                                    and a program that only looks them up would never learn of the protocol. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int windowGone = 0;

static int noteMissingWindow (Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
    {
        windowGone = 1;
        return 0;
    }

    char text[256];
    XGetErrorText (display, error->error_code, text, sizeof (text));
    fprintf (stderr, "X error: %s\n", text);
    exit (1);
}

static int hold (void)
{
    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "cannot open the display\n");
        return 1;
    }

    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);
    printf ("ready\n");
    fflush (stdout);

    /* The server forgets atoms when its last client leaves, so this connection stays open. Waiting on it also
       ends this process (through Xlib's fatal error handler) when the display goes away. */
    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: %s <window id> | --hold\n", argv[0]);
        return 2;
    }

    if (strcmp (argv[1], "--hold") == 0)
        return hold();

    char* end = NULL;
    const unsigned long window = strtoul (argv[1], &end, 0);

    if (end == argv[1] || *end != '\0')
    {
        fprintf (stderr, "not a window id: %s\n", argv[1]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "cannot open the display\n");
        return 1;
    }

    XSetErrorHandler (noteMissingWindow);

    XEvent event;
    memset (&event, 0, sizeof (event));
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    const Status sent = XSendEvent (display, (Window)window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);

    if (windowGone)
        return 3;

    return sent != 0 ? 0 : 1;
}
