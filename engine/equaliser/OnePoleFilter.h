#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

// A first-order trapezoidal (topology-preserving) filter with one integrator state per channel.
// One object serves as either a low-pass or a high-pass; the owner calls one of the two process
// functions consistently. The coefficients are set per sample so the cut-off may move freely.
class OnePoleFilter
{
public:
    // Stores 1 / fs and sizes the state to the channel count. Existing states keep their values:
    // a re-preparation in the middle of playback must not click.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Zeroes every channel's state.
    void reset() noexcept;

    // piTimesCutoff is pi * cut-off in Hz, so a caller can form that product once per block.
    void setPiTimesCutoff (float piTimesCutoff) noexcept
    {
        // Set once a block, and mostly to the value it already has.
        if (piTimesCutoff == lastPiTimesCutoff)
            return;

        lastPiTimesCutoff = piTimesCutoff;
        g = std::tan (invSampleRate * piTimesCutoff);
        c = 1.0f / (1.0f + g);
    }

    float processHighPass (size_t channel, float x) noexcept
    {
        auto& s = state[channel];
        const float v = (x - s) * c;
        s = 2.0f * (x - v) - s;
        return v;
    }

    float processLowPass (size_t channel, float x) noexcept
    {
        auto& s = state[channel];
        const float y = (g * x + s) * c;
        s = 2.0f * y - s;
        return y;
    }

    size_t getNumChannels() const noexcept { return state.size(); }
    float getG() const noexcept { return g; }

private:
    float invSampleRate = 1.0f / 44100.0f;
    float g = 0.0f;
    float c = 1.0f;
    float lastPiTimesCutoff = std::numeric_limits<float>::quiet_NaN(); // none since preparation
    std::vector<float> state;
};
