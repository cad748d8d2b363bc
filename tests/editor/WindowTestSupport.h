#pragma once

// Helpers for tests that drive modal dialogs and whole windows: they need an X display
// (scripts/start-display).

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "tests/editor/EditorTestSupport.h"

namespace quillon::test
{
// Sends a key press to a window the way its native window does: to the focused component first,
// then up through its parents.
inline bool pressKey (juce::Component& window, const juce::KeyPress& key)
{
    auto* peer = window.getPeer();
    return peer != nullptr && peer->handleKeyPress (key);
}

inline void typeText (juce::Component& window, const juce::String& text)
{
    for (auto character : text)
        pressKey (window, juce::KeyPress (static_cast<int> (character), juce::ModifierKeys(), character));
}

// Drives whatever modal window comes up while the test blocks in a nested modal loop: each step
// runs on the message thread once the modal component of the given kind is ready for input (at rest,
// and the window manager caught up). Steps that leave the window open are followed by the next; a
// window still open after the timeout is closed so the test fails instead of hanging.
template <typename ModalWindow>
class ModalDriver : private juce::Timer
{
public:
    using Step = std::function<void (ModalWindow&)>;

    explicit ModalDriver (std::deque<Step> stepsToRun, int timeoutMilliseconds = kWaitDeadlineMilliseconds)
        : steps (std::move (stepsToRun)),
          deadline (juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds))
    {
        startTimer (20);
    }

    ~ModalDriver() override { stopTimer(); }

    bool timedOut() const noexcept { return hitTimeout; }
    int stepsRun() const noexcept { return ran; }

private:
    void timerCallback() override
    {
        auto* modal = dynamic_cast<ModalWindow*> (juce::Component::getCurrentlyModalComponent());
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            hitTimeout = true;
            stopTimer();
            if (modal != nullptr)
                modal->exitModalState (0);
            return;
        }
        // Waiting for the window manager and a step that waits for its effect run the message loop,
        // and with it this timer: nothing starts until they are done.
        if (busy || modal == nullptr || steps.empty())
            return;
        const juce::ScopedValueSetter<bool> running (busy, true);
        juce::Component::SafePointer<ModalWindow> window (modal);
        if (! isReadyForInput (window))
            return;

        auto step = std::move (steps.front());
        steps.pop_front();
        ++ran;
        step (*window);
    }

    // A focus change the window manager still owes (for a pointer that left or entered a window)
    // would take the keyboard from the window in the middle of a step, so the window manager and then
    // the framework catch up first.
    static bool isReadyForInput (juce::Component::SafePointer<ModalWindow>& window)
    {
        if (window == nullptr || ! windowIsAtRest (*window) || ! settleWindowManager())
            return false;
        return window != nullptr && window->isCurrentlyModal() && windowIsAtRest (*window);
    }

    std::deque<Step> steps;
    juce::uint32 deadline;
    bool hitTimeout = false;
    bool busy = false;
    int ran = 0;
};

// Runs a command (xdotool, for real X input) to its end while the message loop keeps running. What
// the input does arrives later: the caller waits for that.
inline bool runWhilePumping (const juce::StringArray& command, int timeoutMilliseconds = kWaitDeadlineMilliseconds)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    const bool finished = runMessageLoopUntil ([&] { return ! process.isRunning(); }, timeoutMilliseconds);
    return finished && process.getExitCode() == 0;
}

// Runs what the message thread was asked to do later (the menus and dialogs defer steps out of their
// event handlers, a deferred step at most a few deep), so a test can check that something did not
// happen.
inline bool runDeferredCalls (int depth = 3)
{
    for (int round = 0; round < depth; ++round)
        if (! runPostedMessages())
            return false;
    return true;
}

// Counts the mouse events a component and its children receive, so a test that sends real input can
// wait until the window has seen it.
class MouseEventRecorder : private juce::MouseListener
{
public:
    explicit MouseEventRecorder (juce::Component& watchedComponent) : watched (&watchedComponent)
    {
        watchedComponent.addMouseListener (this, true);
    }

    ~MouseEventRecorder() override
    {
        if (watched != nullptr)
            watched->removeMouseListener (this);
    }

    int downs() const noexcept { return pressed; }
    int drags() const noexcept { return dragged; }
    int ups() const noexcept { return released; }

private:
    void mouseDown (const juce::MouseEvent&) override { ++pressed; }
    void mouseDrag (const juce::MouseEvent&) override { ++dragged; }
    void mouseUp (const juce::MouseEvent&) override { ++released; }

    juce::Component::SafePointer<juce::Component> watched;
    int pressed = 0, dragged = 0, released = 0;
};

// A plain top-level window standing in for a plug-in window.
class TestHostWindow : public juce::Component
{
public:
    explicit TestHostWindow (int width = 687, int height = 606)
    {
        setOpaque (true);
        setBounds (200, 150, width, height);
        parkPointer();
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
        // The window manager frames and places the window in its own time, and a dialog centred over
        // it before then would be centred over where it was asked to be.
        EXPECT_TRUE (waitForWindowAtRest (*this)) << "the host window was not mapped and placed in time: "
                                                  << describeWindow (*this);
    }

    ~TestHostWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::lightgrey); }
};
} // namespace quillon::test

namespace quillon::test
{
// Keeps a rendered image for a person to look at when QUILLON_SNAPSHOT_DIR names a folder.
inline void keepSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto* folder = std::getenv ("QUILLON_SNAPSHOT_DIR");
    if (folder == nullptr || image.isNull())
        return;
    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace quillon::test
