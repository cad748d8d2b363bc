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
// runs on the message thread once the modal component of the given kind is showing, a short while
// after the previous one. Steps that leave the window open are followed by the next; a window still
// open after the timeout is closed so the test fails instead of hanging.
template <typename ModalWindow>
class ModalDriver : private juce::Timer
{
public:
    using Step = std::function<void (ModalWindow&)>;

    explicit ModalDriver (std::deque<Step> stepsToRun, int timeoutMilliseconds = 5000)
        : steps (std::move (stepsToRun)),
          deadline (juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds))
    {
        startTimer (40);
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
        if (modal == nullptr || ! modal->isShowing() || steps.empty())
        {
            shownSince = 0;
            return;
        }
        // Give the window manager and the window's own delayed focus calls time to settle.
        const auto now = juce::Time::getMillisecondCounter();
        if (shownSince == 0)
            shownSince = now;
        if (now - shownSince < kSettleMilliseconds)
            return;

        auto step = std::move (steps.front());
        steps.pop_front();
        ++ran;
        step (*modal);
    }

    static constexpr juce::uint32 kSettleMilliseconds = 150;
    std::deque<Step> steps;
    juce::uint32 deadline;
    juce::uint32 shownSince = 0;
    bool hitTimeout = false;
    int ran = 0;
};

// Runs a command (xdotool, for real X input) to its end while the message loop keeps running.
inline bool runWhilePumping (const juce::StringArray& command, int timeoutMilliseconds = 5000)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    const bool finished = runMessageLoopUntil ([&] { return ! process.isRunning(); }, timeoutMilliseconds);
    runMessageLoopFor (100);
    return finished && process.getExitCode() == 0;
}

// A plain top-level window standing in for a plug-in window.
class TestHostWindow : public juce::Component
{
public:
    explicit TestHostWindow (int width = 687, int height = 606)
    {
        setOpaque (true);
        setBounds (200, 150, width, height);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
        // The window manager places and frames the window asynchronously.
        runMessageLoopFor (300);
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
