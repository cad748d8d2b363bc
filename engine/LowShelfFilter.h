#pragma once

#include "TrapezoidalSvfCore.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstddef>
#include <vector>

// Low shelf on a trapezoidal state-variable core: the gain applies below the frequency, unity
// above. The core runs at g / sqrt(sqrt(gain)) so the shelf's midpoint stays at the frequency.
// The owner recomputes the coefficients every sample while a setting glides.
class LowShelfFilter
{
public:
    // Stores 1 / fs, sizes both state arrays to the channel count and zeroes them, and brings the
    // coefficients in line with the present settings at the new rate.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Zeroes both state arrays.
    void reset() noexcept;

    // frequency in Hz, q > 0, gain linear (> 0).
    void setParameters (float newFrequency, float newQ, float newGain) noexcept
    {
        frequency = newFrequency;
        q = newQ;
        gain = newGain;
        g = std::tan (frequency * juce::MathConstants<float>::pi * invSampleRate);
        k = 1.0f / q;
        a = std::sqrt (gain);
        sqrtA = std::sqrt (a);
        m1 = k * a;
        m2 = a * a;
        updateCoreCoefficients();
    }

    float processSample (size_t channel, float x) noexcept
    {
        const auto taps = tickTrapezoidalSvf (x, state1[channel], state2[channel], a1, a2, a3, a4);
        return taps.high + m1 * taps.band + m2 * taps.low;
    }

    float getFrequency() const noexcept { return frequency; }
    float getQ() const noexcept { return q; }
    float getGain() const noexcept { return gain; }
    size_t getNumChannels() const noexcept { return state1.size(); }

private:
    void updateCoreCoefficients() noexcept
    {
        const float shiftedG = g / sqrtA;
        a1 = 1.0f / (1.0f + shiftedG * (shiftedG + k));
        a2 = shiftedG * a1;
        a3 = shiftedG * a2;
        a4 = a1 * (k + shiftedG);
    }

    // A 1 kHz section with Q 1/sqrt(2) and unity gain at 44.1 kHz until the first update.
    std::vector<float> state1;
    std::vector<float> state2;
    float frequency = 1000.0f;
    float q = 0.7071068f;
    float gain = 1.0f;
    float g = 0.07135868f;
    float k = 1.4142135f;
    float a = 1.0f;
    float sqrtA = 1.0f;
    float a1 = 0.9041522f;
    float a2 = 0.06451911f;
    float a3 = 0.004603998f;
    float a4 = 1.3431833f;
    float m1 = 1.4142135f;
    float m2 = 1.0f;
    float invSampleRate = 1.0f / 44100.0f;
};
