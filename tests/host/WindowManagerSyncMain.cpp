// QuillonWindowManagerSync [SECONDS]: returns once the window manager of $DISPLAY has acted on
// everything the display sent it before (SECONDS: how long to wait at most, 30 unless given). For the
// scripts that drive the Standalone's window: a request of the app's to move its window shows
// nowhere until the window manager carries it out.
// Exit code: 0 when it has, 1 when it has not in time, 2 without a display or with a bad argument.

#include "tests/editor/WindowManagerSync.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? std::atoi (argv[1]) : 30;
    if (argc > 2 || seconds <= 0 || seconds > 3600)
    {
        std::fprintf (stderr, "usage: QuillonWindowManagerSync [SECONDS]\n");
        return 2;
    }
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "QuillonWindowManagerSync: no display\n");
        return 2;
    }
    const auto synced = quillon::test::syncDisplayWithWindowManager (display, seconds * 1000);
    XCloseDisplay (display);
    return synced ? 0 : 1;
}
