#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// One equaliser section on a trapezoidal (topology-preserving) state-variable core. The core and
// its state are the same for every section; a response policy says how the core is tuned and
// how its three taps are mixed into the output. The owner recomputes the coefficients every
// sample while a setting glides, so all settings can glide.
//
// A response policy provides
//   static SectionTuning tune (float g, float k, float a) noexcept;
//   static float mix (const SectionTaps& taps, const SectionTuning& tuning) noexcept;
// where g = tan(pi f / fs), k = 1 / q and a = sqrt(gain).

// The three taps of one sample through the core.
struct SectionTaps
{
    float low;
    float band;
    float high;
};

// How a response tunes the core (its g and damping) and weights the taps.
struct SectionTuning
{
    float coreG;
    float damping;
    float bandMix;
    float lowMix;
};

// Bell: the gain applies at the centre frequency and the response returns to unity on both
// sides. The core is damped by k / a, which makes a cut the exact inverse of the boost of the
// same size.
struct BellResponse
{
    static SectionTuning tune (float g, float k, float a) noexcept { return { g, k / a, k * a, 1.0f }; }

    static float mix (const SectionTaps& taps, const SectionTuning& tuning) noexcept
    {
        return taps.high + taps.low + tuning.bandMix * taps.band;
    }
};

// Low shelf: the gain applies below the frequency, unity above. The core runs at g / sqrt(a) so
// the shelf's midpoint stays at the frequency.
struct LowShelfResponse
{
    static SectionTuning tune (float g, float k, float a) noexcept { return { g / std::sqrt (a), k, k * a, a * a }; }

    static float mix (const SectionTaps& taps, const SectionTuning& tuning) noexcept
    {
        return taps.high + tuning.bandMix * taps.band + tuning.lowMix * taps.low;
    }
};

template <typename Response>
class StateVariableSection
{
public:
    // Stores 1 / fs, sizes both state arrays to the channel count and zeroes them, and brings the
    // coefficients in line with the present settings at the new rate.
    void prepare (const juce::dsp::ProcessSpec& processSpec)
    {
        invSampleRate = static_cast<float> (1.0 / processSpec.sampleRate);
        state1.assign (processSpec.numChannels, 0.0f);
        state2.assign (processSpec.numChannels, 0.0f);
        g = std::tan (frequency * juce::MathConstants<float>::pi * invSampleRate);
        updateCoefficients();
    }

    // Zeroes both state arrays.
    void reset() noexcept
    {
        std::fill (state1.begin(), state1.end(), 0.0f);
        std::fill (state2.begin(), state2.end(), 0.0f);
    }

    // frequency in Hz, q > 0, gain linear (> 0).
    void setParameters (float newFrequency, float newQ, float newGain) noexcept
    {
        // The same settings give the same coefficients: a section that stands still is not
        // recomputed every block (a tangent, a square root and three divisions).
        if (coefficientsFollowSettings && newFrequency == frequency && newQ == q && newGain == gain)
            return;

        coefficientsFollowSettings = true;
        frequency = newFrequency;
        q = newQ;
        gain = newGain;
        g = std::tan (frequency * juce::MathConstants<float>::pi * invSampleRate);
        k = 1.0f / q;
        a = std::sqrt (gain);
        updateCoefficients();
    }

    float processSample (size_t channel, float x) noexcept
    {
        float& s1 = state1[channel];
        float& s2 = state2[channel];
        const float t = x - s2;
        const SectionTaps taps { s2 + a2 * s1 + a3 * t, // low
                                 a1 * s1 + a2 * t,      // band
                                 a1 * t - a4 * s1 };    // high
        s1 = 2.0f * taps.band - s1;
        s2 = 2.0f * taps.low - s2;
        return Response::mix (taps, tuning);
    }

    float getFrequency() const noexcept { return frequency; }
    float getQ() const noexcept { return q; }
    float getGain() const noexcept { return gain; }
    size_t getNumChannels() const noexcept { return state1.size(); }

private:
    void updateCoefficients() noexcept
    {
        tuning = Response::tune (g, k, a);
        a1 = 1.0f / (1.0f + tuning.coreG * (tuning.coreG + tuning.damping));
        a2 = tuning.coreG * a1;
        a3 = tuning.coreG * a2;
        a4 = a1 * (tuning.damping + tuning.coreG);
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
    SectionTuning tuning = Response::tune (g, k, a);
    float a1 = 0.9041522f;
    float a2 = 0.06451911f;
    float a3 = 0.004603998f;
    float a4 = 1.3431833f;
    float invSampleRate = 1.0f / 44100.0f;
    // False until the first setParameters: the starting coefficients above are rounded constants.
    bool coefficientsFollowSettings = false;
};

using LowShelfFilter = StateVariableSection<LowShelfResponse>;
using EqBandFilter = StateVariableSection<BellResponse>;
