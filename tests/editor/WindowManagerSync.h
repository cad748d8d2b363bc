#pragma once

// Xlib's Display, without Xlib's macros (None, Bool, ...), which would break the framework's headers.
struct _XDisplay;

namespace quillon::test
{
// Returns once the window manager of DISPLAY has acted on everything the display sent it before this
// call (a window to frame, a request to move or resize a window, a pointer that entered a window and
// so moves the keyboard focus), or false when it has not within the time. Without a window manager
// it returns at once. Plain Xlib: scripts run it through QuillonWindowManagerSync.
bool syncDisplayWithWindowManager (_XDisplay* display, int timeoutMilliseconds);
} // namespace quillon::test
