#pragma once

#include "engine/equaliser/OnePoleFilter.h"
#include "engine/equaliser/StateVariableSection.h"

#include <juce_dsp/juce_dsp.h>

#include <limits>

// The block's equaliser parameters, read once at the top of the block. Switches are true when the
// parameter's raw value is not 0; gains are in dB; selectors are the raw stepped values, used as
// table indices. The defaults are the parameters' own.
struct EqualiserSettings
{
    bool driveOn = true;           // DriveButton
    bool lowHighPassOn = false;    // LPHPButton
    bool lowShelfOn = true;        // LFButton
    bool lowMidOn = true;          // LMButton
    bool highMidOn = true;         // HMButton
    bool highBandOn = true;        // HFButton

    float highPassHz = 20.0f;      // hpKnob
    float lowPassHz = 20000.0f;    // lpKnob

    float lowShelfGainDb = 0.0f;   // LFKnob
    float lowMidGainDb = 0.0f;     // LMKnob
    float highMidGainDb = 0.0f;    // HMKnob
    float highBandGainDb = 0.0f;   // HFKnob

    float lowShelfSelector = 1.0f; // LFFreqKnob
    float lowMidSelector = 1.0f;   // LMFreqKnob
    float highMidSelector = 2.0f;  // HMFreqKnob
    float highBandSelector = 2.0f; // HFFreqKnob
};

// The equaliser stage: first-order high-pass, low shelf, low-mid and high-mid bells, a wide
// high bell and first-order low-pass, on channels 0 and 1. Gains, frequencies and Qs glide over
// half a second and the coefficients follow them sample by sample.
//
// While the drive is on, the stage negates every sample it touches: the compressor networks
// invert the polarity and this puts it back. With all five switches off the stage does nothing
// at all, inversion included, and its glides stand still.
class Equaliser
{
public:
    static constexpr double smoothingSeconds = 0.5;

    static constexpr float lowShelfQ = 0.3f;
    static constexpr float midBandQ = 0.8f;
    static constexpr float highBandQ = 0.3f;

    static constexpr float lowShelfFrequencies[] = { 50.0f, 80.0f, 160.0f };
    static constexpr float lowMidFrequencies[] = { 60.0f, 110.0f, 220.0f, 330.0f, 470.0f, 560.0f, 820.0f };
    static constexpr float highMidFrequencies[] = { 1200.0f, 2700.0f, 3300.0f, 4700.0f, 5600.0f, 6800.0f, 8200.0f };
    static constexpr float highBandFrequencies[] = { 8000.0f, 12000.0f, 16000.0f };

    // Sizes and clears the filter states (the one-pole states keep the values they have) and
    // restarts every glide at its present target with a ramp of floor(0.5 fs) samples.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Zeroes every filter state and sends every glide to 1.0 within one step, so the next
    // preparation starts them all from 1.0. The remembered gains stay: gain glides resume only
    // when the gain parameter changes.
    void release() noexcept;

    // Processes channel 0, and channel 1 when the block has one, in place. Returns false, having
    // done nothing, when all five switches are off; the width stage's targets follow their knobs
    // only in blocks where this returns true. Allocates nothing.
    [[nodiscard]] bool process (juce::dsp::AudioBlock<float> block, const EqualiserSettings& settings) noexcept;

    // 10^(dB / 20) in single precision, without a floor.
    static float gainFromDecibels (float decibels) noexcept;

    const OnePoleFilter& getHighPass() const noexcept { return onePoleHighPass; }
    const OnePoleFilter& getLowPass() const noexcept { return onePoleLowPass; }
    const LowShelfFilter& getLowShelf() const noexcept { return lowShelf; }
    const EqBandFilter& getLowMidBand() const noexcept { return lowMidBand; }
    const EqBandFilter& getHighMidBand() const noexcept { return highMidBand; }
    const EqBandFilter& getHighBand() const noexcept { return highBand; }

private:
    // Gain, frequency and Q of one section. The gain only receives a new target when the
    // parameter moved since the last one it was given, so a glide that a release sent to unity
    // stays there until the user touches the gain.
    struct SectionGlide
    {
        juce::SmoothedValue<float> gain;
        juce::SmoothedValue<float> frequency;
        juce::SmoothedValue<float> q;
        float rememberedGain = 0.0f;
        float lastTableFrequency = 0.0f;
        // The last gain knob value and its linear gain: a power per section and block otherwise.
        float lastGainDb = std::numeric_limits<float>::quiet_NaN();
        float lastLinearGain = 1.0f;

        float linearGainFor (float decibels) noexcept;

        void setTargets (float newGain, float selector, const float* table, int tableSize, float fixedQ) noexcept;
        void prepare (double sampleRate) noexcept;
        void release() noexcept;
    };

    OnePoleFilter onePoleLowPass;
    OnePoleFilter onePoleHighPass;
    LowShelfFilter lowShelf;
    EqBandFilter highBand;
    EqBandFilter lowMidBand;
    EqBandFilter highMidBand;

    SectionGlide lowShelfGlide;
    SectionGlide lowMidGlide;
    SectionGlide highMidGlide;
    SectionGlide highBandGlide;

    // Just under Nyquist: a tangent at or past a quarter turn would make a section unstable at
    // rates where a table frequency or the low-pass reaches half the rate.
    float highestStableFrequency = 0.49f * 44100.0f;
};
