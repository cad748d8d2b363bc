/*
 * Computes the make-up gain from the drive, the auto-gain state, the sample rate and Ultra, and
 * applies one block's mix. The processed block goes through the mix, output and optional make-up
 * gains, and the dry block through its own ramped gain. The dry block is then added onto the
 * processed one over the channels and samples both share. Gains is passed by value but holds
 * references, so each call drives the processor's own gain objects and their ramps.
 */
#include "engine/mix/MixStage.h"

#include <algorithm>

namespace MixStage
{
namespace
{
constexpr float percent = 100.0f;
}

float makeupGainDecibels (bool autoGainOn, float drive, float compensationDb, double sampleRate, bool ultraOn) noexcept
{
    if (! autoGainOn)
        return static_cast<float> (static_cast<double> (juce::Decibels::gainToDecibels (drive)) - offsetWithoutAutoGainDb);

    double decibels = compensationFactor * static_cast<double> (compensationDb);

    if (sampleRate == highRateOffsetSampleRate || ultraOn)
        decibels += static_cast<double> (highRateOffsetDb);

    // Double-precision logarithm above the threshold, single below: the stored output depends on it.
    if (static_cast<double> (drive) > driveThreshold)
        decibels += -juce::Decibels::gainToDecibels (driveFactorAboveThreshold * static_cast<double> (drive))
                    - offsetAboveThresholdDb;
    else
        decibels += -static_cast<double> (juce::Decibels::gainToDecibels (drive)) - offsetAtOrBelowThresholdDb;

    return static_cast<float> (decibels);
}

float makeupGainFor (bool autoGainOn, float drive, float compensationDb, double sampleRate, bool ultraOn) noexcept
{
    return juce::Decibels::decibelsToGain (makeupGainDecibels (autoGainOn, drive, compensationDb, sampleRate, ultraOn));
}

void prepareGains (Gains gains, const juce::dsp::ProcessSpec& processSpec) noexcept
{
    gains.dryGain.prepare (processSpec);
    gains.dryGain.setRampDurationSeconds (dryGainRampSeconds);
    gains.outputGain.prepare (processSpec);
    gains.outputGain.setRampDurationSeconds (outputGainRampSeconds);
    gains.makeupGain.prepare (processSpec);
    gains.makeupGain.setRampDurationSeconds (makeupGainRampSeconds);
}

void apply (Gains gains, const Settings& settings, juce::dsp::AudioBlock<float> processed,
            juce::dsp::AudioBlock<float> dry) noexcept
{
    const float mix = settings.dryMixPercent / percent;

    gains.dryGain.setGainLinear (1.0f - mix);
    gains.makeupGain.setGainLinear (settings.makeupGain);
    gains.outputGain.setGainLinear (settings.outputGain);
    gains.mixGain.setGainLinear (mix);

    const juce::dsp::ProcessContextReplacing<float> processedContext (processed);
    gains.mixGain.process (processedContext);
    gains.outputGain.process (processedContext);

    if (settings.driveOn)
        gains.makeupGain.process (processedContext);

    gains.dryGain.process (juce::dsp::ProcessContextReplacing<float> (dry));

    // Extra processed channels or samples get no dry signal added. Extra dry channels are scaled
    // but not added.
    const size_t numChannels = std::min (processed.getNumChannels(), dry.getNumChannels());
    const size_t numSamples = std::min (processed.getNumSamples(), dry.getNumSamples());
    processed.getSubsetChannelBlock (0, numChannels)
        .getSubBlock (0, numSamples)
        .add (dry.getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples));
}
} // namespace MixStage
