#pragma once

#include "tests/editor/NativeWindowState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

// Shared by the editor's tests: film strips whose every frame has a colour of its own, so the frame
// a widget drew can be read back from its pixels, and the few steps that real windows need.
namespace quillon::test
{
constexpr juce::uint8 stripBlue = 90;

// Frame k is opaque (k, 255 - k, 90): red names the frame.
inline juce::Colour frameColour (int frame)
{
    return juce::Colour (static_cast<juce::uint8> (frame), static_cast<juce::uint8> (255 - frame), stripBlue);
}

// The frame whose colour this pixel shows, or -1 when it shows none (blended, transparent, other).
inline int frameShownBy (juce::Colour pixel)
{
    if (pixel.getAlpha() != 255 || pixel.getBlue() != stripBlue || pixel.getRed() + pixel.getGreen() != 255)
        return -1;
    return pixel.getRed();
}

inline juce::Image makeFrameStrip (int frameWidth, int frameHeight, int frames)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    juce::Graphics g (strip);
    for (int frame = 0; frame < frames; ++frame)
    {
        g.setColour (frameColour (frame));
        g.fillRect (0, frame * frameHeight, frameWidth, frameHeight);
    }
    return strip;
}

// Paints a component and its children the way its window would, into a transparent image.
inline juce::Image paintComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

inline void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// How long a test waits for the window manager, a timer or another thread before it gives up. The
// window manager may be slow to act and the machine busy; a wait ends as soon as its condition holds.
constexpr int kWaitDeadlineMilliseconds = 20000;

// Runs the message loop until the condition holds or the time is up; returns the condition.
inline bool runMessageLoopUntil (const std::function<bool()>& condition,
                                 int timeoutMilliseconds = kWaitDeadlineMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        runMessageLoopFor (10);
    }
    return true;
}

inline bool haveDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
}

// Runs the message loop until it has handled what was posted to it before this call: it handles
// posts in the order they came.
inline bool runPostedMessages (int timeoutMilliseconds = kWaitDeadlineMilliseconds)
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return runMessageLoopUntil ([delivered] { return *delivered; }, timeoutMilliseconds);
}

// Lets the window manager act on everything it was sent so far (a window to frame and place, a
// pointer that entered a window and so takes the keyboard focus there), then lets the framework
// read what that did to its windows: the server has sent those events before it answers the sync.
inline bool settleWindowManager (int timeoutMilliseconds = kWaitDeadlineMilliseconds)
{
    if (! syncWithWindowManager (timeoutMilliseconds))
        return false;
    // One pass of the message loop reads every X event that has arrived, and it handles a message
    // posted now in the same pass or a later one.
    return runPostedMessages (timeoutMilliseconds);
}

// A window is at rest when the X server shows it mapped, a window the window manager manages sits
// in its frame, and the framework's idea of where it is agrees with the server's: no placement, move
// or resize of the window manager's is still on its way. Only then do its screen position and the
// real pointer's events mean what a test assumes.
inline bool windowIsAtRest (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || ! window.isShowing())
        return false;
    const auto state = queryNativeWindow (*peer);
    return state.has_value() && isWhereTheFrameworkBelieves (*state, *peer);
}

// What the framework and the X server each say of a window, for a failure message.
inline std::string describeWindow (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return "not on the desktop";
    juce::String text;
    text << "the framework puts it at " << peer->getBounds().toString() << (window.isShowing() ? "" : ", not showing");
    if (const auto state = queryNativeWindow (*peer))
        text << "; the X server at " << state->screenBounds.toString() << (state->viewable ? ", viewable" : ", not viewable")
             << (state->managed ? (state->framed ? ", framed" : ", not framed") : ", bypassing the window manager");
    else
        text << "; the X server does not know it";
    return text.toStdString();
}

// Waits until the window is at rest and stays so once the window manager has caught up. The
// framework reads a window's position when the window manager reports a move, and a window manager
// may report a frame's move before it makes it (twm does when it places a window it is still
// framing): the framework then keeps the earlier position. Once the window manager has nothing left
// to do, the report is repeated, as the conventions between window managers and programs ask.
inline bool waitForWindowAtRest (juce::Component& window, int timeoutMilliseconds = kWaitDeadlineMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
    const auto remaining = [deadline]
    {
        const auto now = juce::Time::getMillisecondCounter();
        return now < deadline ? static_cast<int> (deadline - now) : 0;
    };
    const auto placed = [&window]
    {
        auto* peer = window.getPeer();
        const auto state = peer != nullptr ? queryNativeWindow (*peer) : std::nullopt;
        return window.isShowing() && state.has_value() && state->viewable && (state->framed || ! state->managed);
    };
    while (remaining() > 0)
    {
        if (! runMessageLoopUntil (placed, remaining()))
            return false;
        // The framework asks for its window's place again at the window's first paint (Linux), and a
        // window manager that counts that place as its frame's moves the window once more: the first
        // paint comes now, before the window manager is waited for, rather than some time later.
        window.repaint();
        window.getPeer()->performAnyPendingRepaintsNow();
        if (! settleWindowManager (remaining()))
            return false;
        if (windowIsAtRest (window))
            return true;
        announceWindowPosition (*window.getPeer());
        if (! settleWindowManager (remaining()))
            return false;
        if (windowIsAtRest (window))
            return true;
    }
    return windowIsAtRest (window);
}

// Puts a component on the desktop as a window of its own, at a place on the screen, and takes it
// off again when it goes out of scope.
class ScopedDesktopWindow
{
public:
    ScopedDesktopWindow (juce::Component& windowContent, juce::Rectangle<int> screenBounds)
        : content (windowContent)
    {
        content.setBounds (screenBounds);
        content.setOpaque (true);
        parkPointer();
        content.addToDesktop (0);
        content.setVisible (true);
        content.toFront (true);
        shown = waitForWindowAtRest (content);
        EXPECT_TRUE (shown) << "the window was not mapped and placed in time: " << describeWindow (content);
    }

    ~ScopedDesktopWindow()
    {
        content.removeFromDesktop();
        runPostedMessages();
    }

    bool isShown() const { return shown; }

private:
    juce::Component& content;
    bool shown = false;
};

// Sends a mouse event to the window of a showing component, at a point of that component, the way
// the window system's events reach it. The window system's own events for a moved pointer can take
// seconds to arrive under a virtual display; this takes the framework's whole road of mouse
// handling at once.
// The time stamp is the event's own (a double-click is two clicks stamped close together, however long
// a busy machine takes between the calls).
inline void sendMouseEvent (juce::Component& component, juce::Point<int> localPoint, juce::ModifierKeys buttons,
                            juce::int64 timeMilliseconds = juce::Time::currentTimeMillis())
{
    auto* peer = component.getPeer();
    ASSERT_NE (peer, nullptr) << "the component is not in a window";
    const auto peerPoint = peer->getComponent().getLocalPoint (&component, localPoint.toFloat());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peerPoint, buttons,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            timeMilliseconds);
}

// Hover: the framework asks the window system where the pointer is, so the real pointer goes there
// too; its own events arrive later and agree. Presses are sent without moving the real pointer.
inline void moveMouseOnto (juce::Component& component, juce::Point<int> localPoint)
{
    juce::Desktop::setMousePosition (component.localPointToGlobal (localPoint));
    sendMouseEvent (component, localPoint, {});
}

// Paints while the pointer is over the component. The pointer is the display's, shared with tests
// running beside this one, so a paint counts only if the pointer was over the component both before
// and after it.
inline juce::Image paintWithMouseOver (juce::Component& hovered, juce::Point<int> localPoint,
                                       const std::function<juce::Image()>& paint)
{
    juce::Image image;
    const auto paintedWhileOver = [&]
    {
        moveMouseOnto (hovered, localPoint);
        if (! hovered.isMouseOver (false))
            return false;
        image = paint();
        return hovered.isMouseOver (false);
    };
    if (runMessageLoopUntil (paintedWhileOver))
        return image;
    ADD_FAILURE() << "the pointer would not stay over the component";
    return {};
}

inline void pressMouseOn (juce::Component& component, juce::Point<int> localPoint,
                          juce::int64 timeMilliseconds = juce::Time::currentTimeMillis())
{
    sendMouseEvent (component, localPoint, juce::ModifierKeys::leftButtonModifier, timeMilliseconds);
}

inline void releaseMouseOn (juce::Component& component, juce::Point<int> localPoint,
                            juce::int64 timeMilliseconds = juce::Time::currentTimeMillis())
{
    sendMouseEvent (component, localPoint, {}, timeMilliseconds);
}

} // namespace quillon::test

#define QUILLON_REQUIRE_DISPLAY() \
    ASSERT_TRUE (quillon::test::haveDisplay()) << "this test needs an X display: run it after . scripts/start-display"
