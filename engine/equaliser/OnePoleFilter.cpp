/*
 * Sets 1 / fs, sizes the per-channel states, and marks the cut-off unset with NaN so the next
 * setPiTimesCutoff recomputes g at the new rate.
 */
#include "engine/equaliser/OnePoleFilter.h"

#include <algorithm>

void OnePoleFilter::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    invSampleRate = static_cast<float> (1.0 / processSpec.sampleRate);
    lastPiTimesCutoff = std::numeric_limits<float>::quiet_NaN();
    state.resize (processSpec.numChannels, 0.0f);
}

void OnePoleFilter::reset() noexcept
{
    std::fill (state.begin(), state.end(), 0.0f);
}
