#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// What the X server itself says of a window, asked on a connection of the test program's own. The
// framework's idea of a window can lag behind the server's, and the window manager can still be
// about to move it; tests compare the two to know that a window is where it will stay.
namespace quillon::test
{
struct NativeWindowState
{
    bool viewable = false; // mapped, and so is everything it sits in
    bool managed = false;  // not an override-redirect window: the window manager maps, frames and places it
    bool framed = false;   // taken into a frame of the window manager's
    juce::Rectangle<int> screenBounds; // in physical pixels
    unsigned long topLevel = 0;        // the child of the root that holds it: its frame, or itself
};

// Nothing when there is no display or the window is gone.
std::optional<NativeWindowState> queryNativeWindow (juce::ComponentPeer& peer);

// Whether the server shows the window mapped, in its frame when the window manager manages it, and
// where the framework believes it is: no placement, move or resize of the window manager's is still
// on its way, and the framework has read every report of one.
bool isWhereTheFrameworkBelieves (const NativeWindowState& state, juce::ComponentPeer& peer);

// Whether the server still has a top-level window (a NativeWindowState::topLevel): the window manager
// takes a frame down some time after the window in it was closed.
bool topLevelWindowExists (unsigned long topLevel);

// Where the display's pointer is and whether its left button is down, asked without going through
// the framework (whose own question would also change the button state it keeps for its events).
struct NativePointerState
{
    juce::Point<int> screenPosition; // in physical pixels
    bool leftButtonDown = false;
};

std::optional<NativePointerState> queryNativePointer();

// The bottom-right pixel of the main display as the framework knows it, in physical pixels: away
// from where tests put their windows, on a screen of any size.
juce::Point<int> screenCorner();

// Moves the display's pointer to screenCorner(). The pointer belongs to the whole display: left over
// a place where a window appears, it has the window manager move the keyboard focus as it enters or
// leaves the window's frame, in the window manager's own time.
void parkPointer();

// Tells the framework where its window is, as a window manager does when it moves a window's frame:
// with a synthetic ConfigureNotify, which makes the framework read the window's position again.
void announceWindowPosition (juce::ComponentPeer& peer);

// Returns once the window manager has acted on everything the display sent it before this call (a
// window to frame, a pointer that entered a window and so moves the keyboard focus), or false when
// it has not within the time. Without a window manager it returns at once.
bool syncWithWindowManager (int timeoutMilliseconds);
} // namespace quillon::test
