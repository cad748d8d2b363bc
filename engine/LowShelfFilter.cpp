/*
 * Sets up and clears the per-channel state. Preparing recomputes g from the stored frequency at
 * the new rate, so settings made before it are kept.
 */
#include "LowShelfFilter.h"

#include <algorithm>

void LowShelfFilter::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    invSampleRate = static_cast<float> (1.0 / processSpec.sampleRate);
    state1.assign (processSpec.numChannels, 0.0f);
    state2.assign (processSpec.numChannels, 0.0f);
    g = std::tan (frequency * juce::MathConstants<float>::pi * invSampleRate);
    updateCoreCoefficients();
}

void LowShelfFilter::reset() noexcept
{
    std::fill (state1.begin(), state1.end(), 0.0f);
    std::fill (state2.begin(), state2.end(), 0.0f);
}
