#pragma once

#include "tests/editor/EditorTestSupport.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

// Waits on the framework's timers by their order, not by the clock. The timer thread counts every
// timer's countdown down by the same elapsed time and calls them in the order their countdowns run
// out, however late the message thread gets round to it; a timer's countdown starts at its full
// delay. So a timer started after another, with a delay at least as long as what the other has
// left, is called after it, and one started before it with a shorter delay is called before it.
namespace quillon::test
{
// A one-shot timer that notes when it came due and runs an action then, on the message thread.
class DueAfter : private juce::Timer
{
public:
    explicit DueAfter (int delayMilliseconds, std::function<void()> actionWhenDue = {})
        : action (std::move (actionWhenDue))
    {
        startTimer (delayMilliseconds);
    }

    ~DueAfter() override { stopTimer(); }

    bool hasFired() const noexcept { return fired; }

private:
    void timerCallback() override
    {
        stopTimer();
        fired = true;
        if (action)
            action();
    }

    std::function<void()> action;
    bool fired = false;

    JUCE_DECLARE_NON_COPYABLE (DueAfter)
};

// Runs the message loop until a timer of this delay, started now, has come due. By then every timer
// due within the delay has been called: a one-shot started earlier with no longer a delay, and a
// periodic one with no longer a period at least once since this call.
inline bool runMessageLoopUntilTimersDueWithin (int delayMilliseconds,
                                                int timeoutMilliseconds = kWaitDeadlineMilliseconds)
{
    const DueAfter probe (delayMilliseconds);
    return runMessageLoopUntil ([&probe] { return probe.hasFired(); }, timeoutMilliseconds);
}
} // namespace quillon::test
