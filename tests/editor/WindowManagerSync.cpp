#include "tests/editor/WindowManagerSync.h"

#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace quillon::test
{
namespace
{
// An unmapped window of the program's own, never shown. A window manager redirects every request to
// move a window that does not bypass it, mapped or not, and handles the requests in the order of the
// events it was sent; the move it finally makes is reported back here.
Window windowManagerProbe (Display* display)
{
    static const Window probe = [display]
    {
        const auto root = DefaultRootWindow (display);
        XSetWindowAttributes attributes {};
        attributes.event_mask = StructureNotifyMask;
        return XCreateWindow (display, root, -100, -100, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                              CWEventMask, &attributes);
    }();
    return probe;
}
} // namespace

bool syncDisplayWithWindowManager (Display* display, int timeoutMilliseconds)
{
    if (display == nullptr)
        return false;

    static int probeX = -100;
    probeX = probeX == -100 ? -101 : -100;
    const auto probe = windowManagerProbe (display);
    XMoveWindow (display, probe, probeX, -100);
    XFlush (display);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    for (;;)
    {
        XEvent event;
        while (XCheckTypedWindowEvent (display, probe, ConfigureNotify, &event))
            if (event.xconfigure.x == probeX)
                return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd connection { ConnectionNumber (display), POLLIN, 0 };
        poll (&connection, 1, static_cast<int> (std::min<long long> (left, 50)));
    }
}
} // namespace quillon::test
