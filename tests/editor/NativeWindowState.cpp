/*
 * Answers the tests' questions about windows and the pointer by asking the X server directly, on
 * one connection the test program opens for itself. Every function that touches that connection
 * holds connectionLock, so calls from different threads never interleave on the one Display.
 * queryNativeWindow takes a snapshot of a peer's native window: map state, override-redirect,
 * parent, screen position and top-level ancestor. isWhereTheFrameworkBelieves compares that
 * snapshot with the framework's bounds, and announceWindowPosition hands the server's position
 * back to the framework.
 */
#include "tests/editor/NativeWindowState.h"
#include "tests/editor/WindowManagerSync.h"

// After the framework: Xlib's macros (None, Bool, ...) would break its headers.
#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace quillon::test
{
namespace
{
// One connection for the whole program, opened at the first question; the server answers each
// question after everything earlier on any connection, so the answers are current.
Display* testConnection()
{
    // A function-local static is initialised once, even with several threads. If opening fails, it
    // stays nullptr for the whole run, and each caller checks for that.
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}

// std::mutex is not recursive, so a function holding it must not call another function here that
// takes it.
std::mutex connectionLock;

// A window's children, root and parent (the root is 0 when the window is gone).
std::vector<Window> childrenOf (Display* display, Window window, Window& root, Window& parent)
{
    Window* children = nullptr;
    unsigned int count = 0;
    // Callers read root 0 as "the window is gone".
    root = parent = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
    {
        // Reset again because a failed query may have written partial values.
        root = parent = 0;
        return {};
    }
    // The list is copied so that Xlib's buffer can be freed at once.
    std::vector<Window> result (children, children + count);
    if (children != nullptr)
        XFree (children);
    return result;
}
} // namespace

bool syncWithWindowManager (int timeoutMilliseconds)
{
    const std::scoped_lock lock (connectionLock);
    return syncDisplayWithWindowManager (testConnection(), timeoutMilliseconds);
}

std::optional<NativeWindowState> queryNativeWindow (juce::ComponentPeer& peer)
{
    const std::scoped_lock lock (connectionLock);

    auto* display = testConnection();
    // The framework's native handle carries the X window id in a pointer, so it is converted
    // through an integer of pointer size.
    const auto window = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()));
    if (display == nullptr || window == 0)
        return std::nullopt;

    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return std::nullopt;

    Window root = 0, parent = 0;
    // Only root and parent are wanted here; the list of children is dropped.
    childrenOf (display, window, root, parent);
    if (root == 0)
        return std::nullopt;

    int screenX = 0, screenY = 0;
    Window child = 0;
    // Translating (0,0) into root coordinates gives the window's top-left corner on screen,
    // including the offset of any frame it sits in.
    if (XTranslateCoordinates (display, window, root, 0, 0, &screenX, &screenY, &child) == 0)
        return std::nullopt;

    NativeWindowState state;
    state.viewable = attributes.map_state == IsViewable;
    state.managed = attributes.override_redirect == 0;
    // A window manager that frames a window reparents it, so its parent is no longer the root.
    state.framed = parent != root;
    state.screenBounds = { screenX, screenY, attributes.width, attributes.height };
    state.topLevel = window;
    // Climbs parents until it reaches the root's child. For window → frame → root, topLevel ends
    // as the frame after one step. When the parent is the root the loop never runs, and topLevel
    // stays the window. A failed query sets ancestor to 0, which ends the loop.
    for (auto ancestor = parent; ancestor != root && ancestor != 0;)
    {
        state.topLevel = ancestor;
        Window ancestorsRoot = 0;
        childrenOf (display, ancestor, ancestorsRoot, ancestor);
    }
    return state;
}

bool isWhereTheFrameworkBelieves (const NativeWindowState& state, juce::ComponentPeer& peer)
{
    // An override-redirect window is never framed, so it counts without a frame. The framework's
    // bounds are logical and are converted to physical pixels to match the server's.
    return state.viewable && (state.framed || ! state.managed)
           && juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer.getBounds()) == state.screenBounds;
}

bool topLevelWindowExists (unsigned long topLevel)
{
    const std::scoped_lock lock (connectionLock);
    auto* display = testConnection();
    if (display == nullptr)
        return false;
    Window root = 0, parent = 0;
    // Top-level windows are the root's direct children; a frame that has not yet been destroyed
    // still shows here.
    const auto topLevels = childrenOf (display, DefaultRootWindow (display), root, parent);
    return std::find (topLevels.begin(), topLevels.end(), static_cast<Window> (topLevel)) != topLevels.end();
}

std::optional<NativePointerState> queryNativePointer()
{
    const std::scoped_lock lock (connectionLock);
    auto* display = testConnection();
    if (display == nullptr)
        return std::nullopt;

    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // Queried on the root, so rootX and rootY are screen coordinates. Button1Mask is the left
    // button.
    if (XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask) == 0)
        return std::nullopt;
    return NativePointerState { { rootX, rootY }, (mask & Button1Mask) != 0 };
}

juce::Point<int> screenCorner()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* main = displays.getPrimaryDisplay();
    jassert (main != nullptr);
    if (main == nullptr)
        return {};
    // The bottom-right of a rectangle is exclusive, so (1,1) is subtracted: a 1920×1080 display at
    // scale 1 gives (1919,1079).
    return displays.logicalToPhysical (main->totalArea).getBottomRight() - juce::Point<int> (1, 1);
}

void parkPointer()
{
    const auto corner = screenCorner();
    // screenCorner is asked first; it uses only the framework and not this connection.
    const std::scoped_lock lock (connectionLock);
    auto* display = testConnection();
    if (display == nullptr)
        return;
    // With no source window, the pointer moves unconditionally to absolute root coordinates. XSync
    // returns only after the server has done the move.
    XWarpPointer (display, 0, DefaultRootWindow (display), 0, 0, 0, 0, corner.x, corner.y);
    XSync (display, False);
}

void announceWindowPosition (juce::ComponentPeer& peer)
{
    // Called before taking the lock, since queryNativeWindow takes it itself.
    const auto state = queryNativeWindow (peer);
    const std::scoped_lock lock (connectionLock);
    auto* display = testConnection();
    const auto window = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()));
    if (display == nullptr || window == 0 || ! state.has_value())
        return;

    XEvent event {};
    // Carries the position in root coordinates, as a window manager's synthetic ConfigureNotify
    // does for a framed window.
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.display = display;
    event.xconfigure.event = window;
    event.xconfigure.window = window;
    event.xconfigure.x = state->screenBounds.getX();
    event.xconfigure.y = state->screenBounds.getY();
    event.xconfigure.width = state->screenBounds.getWidth();
    event.xconfigure.height = state->screenBounds.getHeight();
    // No propagation: the event reaches clients selecting StructureNotify on the window, the
    // framework's connection among them. XFlush sends it without waiting for a reply.
    XSendEvent (display, window, False, StructureNotifyMask, &event);
    XFlush (display);
}
} // namespace quillon::test
