/*
 * Keeps one circular line of `delay` samples per channel and runs each block through it at a
 * shared `position`. With `replace`, samples are swapped in so the block comes out `delay` samples
 * late; without it they are only copied in. `prepare` sizes the lines and `reset` clears them and
 * rewinds. `process` advances `position` once per block, so every channel stays in step.
 */
#include "engine/processor/LatencyDelay.h"

#include <algorithm>

void LatencyDelay::prepare (int numChannels, int delaySamples)
{
    delay = std::max (0, delaySamples);
    // A negative channel count gives no lines. A zero delay gives empty lines, which `process`
    // never indexes because it returns first.
    history.setSize (std::max (0, numChannels), delay, false, false, false);
    reset();
}

void LatencyDelay::reset() noexcept
{
    history.clear();
    position = 0;
}

void LatencyDelay::process (juce::AudioBuffer<float>& buffer, bool replace) noexcept
{
    if (delay == 0)
        return;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), history.getNumChannels());

    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        float* line = history.getWritePointer (channel);
        int at = position;

        // In runs up to the end of the line: a swap hands out the oldest samples and keeps the new.
        for (int done = 0; done < numSamples;)
        {
            // A run stops at the end of the line. With delay 100, `at` 90 and 256 samples, the
            // runs are 10, 100, 100 and 46, leaving `at` at 46.
            const int run = std::min (numSamples - done, delay - at);
            if (replace)
                std::swap_ranges (samples + done, samples + done + run, line + at);
            else
                std::copy_n (samples + done, run, line + at);
            done += run;
            at = (at + run) % delay;
        }
    }

    // Widened so the sum cannot overflow `int`; this equals the `at` each channel ended on, e.g.
    // (90 + 256) % 100 = 46.
    position = static_cast<int> ((static_cast<long long> (position) + numSamples) % delay);
}
