#pragma once

#include <juce_dsp/juce_dsp.h>

// The dry/wet mix at the end of the chain and the make-up curve that compensates the drive.
// The processor owns the four gains; these functions only drive them, so the mix stays a few
// lines in the block processor.
namespace MixStage
{
// Ramps of the gains the mix drives. The wet (mix) gain deliberately has none: it is never
// prepared, so a mix change reaches the processed signal at once while the dry part glides.
inline constexpr double dryGainRampSeconds = 0.1;
inline constexpr double outputGainRampSeconds = 0.3;
inline constexpr double makeupGainRampSeconds = 0.1;

// The make-up curve. Above the threshold the drive is read at 0.65 of its value with a larger
// offset, which leaves a step of about 1.5 dB at the threshold; the step is part of the sound.
inline constexpr double driveThreshold = 0.5782;
inline constexpr double driveFactorAboveThreshold = 0.65;
inline constexpr double offsetAboveThresholdDb = 2.87813;
inline constexpr double offsetAtOrBelowThresholdDb = 0.65;
inline constexpr double offsetWithoutAutoGainDb = 1.87813;
inline constexpr float highRateOffsetDb = 0.5439540f;
inline constexpr double compensationFactor = 2.0;
inline constexpr double highRateOffsetSampleRate = 96000.0;

// The make-up level in dB. drive is the raw drive parameter, compensationDb the auto-gain
// estimator's compensation. The high-rate offset applies at exactly 96 kHz or with Ultra on,
// not at other high rates.
float makeupGainDecibels (bool autoGainOn, float drive, float compensationDb, double sampleRate, bool ultraOn) noexcept;

// The same as a linear gain: 10^(0.05 dB), or 0 at or below -100 dB.
float makeupGainFor (bool autoGainOn, float drive, float compensationDb, double sampleRate, bool ultraOn) noexcept;

// The processor's gains that the mix drives.
struct Gains
{
    juce::dsp::Gain<float>& mixGain;
    juce::dsp::Gain<float>& outputGain;
    juce::dsp::Gain<float>& makeupGain;
    juce::dsp::Gain<float>& dryGain;
};

// The four gains themselves, for an owner that keeps them as one member.
struct GainSet
{
    juce::dsp::Gain<float> mixGain;
    juce::dsp::Gain<float> outputGain;
    juce::dsp::Gain<float> makeupGain;
    juce::dsp::Gain<float> dryGain;

    Gains all() noexcept { return { mixGain, outputGain, makeupGain, dryGain }; }
};

// One block's mix settings, from the parameters read at the top of the block.
struct Settings
{
    float dryMixPercent = 100.0f; // drymixKnob: 100 is all processed signal
    float outputGain = 1.0f;      // outPKnob, linear
    float makeupGain = 1.0f;      // makeupGainFor(...)
    bool driveOn = true;          // DriveButton: the make-up gain runs only with the drive
};

// Prepares the output, make-up and dry gains with their ramps (current gain = target, no glide).
// The mix gain is left unprepared on purpose.
void prepareGains (Gains gains, const juce::dsp::ProcessSpec& processSpec) noexcept;

// Sets the four targets, scales the processed block by the mix, output and (with the drive on)
// make-up gains, scales the dry block by 1 - mix and adds it in. With the drive off the make-up
// gain keeps its target but neither applies nor advances. Allocates nothing.
void apply (Gains gains, const Settings& settings, juce::dsp::AudioBlock<float> processed,
            juce::dsp::AudioBlock<float> dry) noexcept;
} // namespace MixStage
