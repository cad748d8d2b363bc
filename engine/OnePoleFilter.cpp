/*
 * Stores the reciprocal sample rate and one state value per channel, zeroed by reset.
 */
#include "OnePoleFilter.h"

#include <algorithm>

void OnePoleFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    invSampleRate = static_cast<float> (1.0 / spec.sampleRate);
    state.resize (spec.numChannels, 0.0f);
}

void OnePoleFilter::reset() noexcept
{
    std::fill (state.begin(), state.end(), 0.0f);
}
