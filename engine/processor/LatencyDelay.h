#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A whole-sample delay for the signal paths that do not pass the oversampler, so that the plug-in
// delays its output by the latency it reports in every mode. It hears every block, whether or not
// it delays that block, so a change of mode finds its history current and the output goes on
// without a gap or a repeat.
class LatencyDelay
{
public:
    // Sizes and clears the history: one line of delaySamples per channel. Allocates.
    void prepare (int numChannels, int delaySamples);

    // Clears the history. Allocates nothing.
    void reset() noexcept;

    int getDelaySamples() const noexcept { return delay; }

    // Takes the buffer's first channels (as many as were prepared) into the history. With replace
    // set, those channels then hold the signal delaySamples earlier; otherwise they keep their own
    // samples. Allocates nothing.
    void process (juce::AudioBuffer<float>& buffer, bool replace) noexcept;

private:
    juce::AudioBuffer<float> history;
    int delay = 0;
    int position = 0; // the oldest sample of every line, the next one written over
};
