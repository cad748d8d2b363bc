#include "engine/processor/GuipluginAudioProcessor.h"

#include "engine/mix/MixStage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// NaN and both infinities are the floats whose exponent bits are all set. Testing the bits rather
// than calling std::isfinite keeps the test valid under fast-math, and OR-ing integer flags (not
// bools) lets the compiler vectorise the scan: about 0.15 ns a sample with SSE2.
constexpr std::uint32_t kExponentBits = 0x7f800000u;

std::uint32_t nonFiniteFlag (const float& sample) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &sample, sizeof bits);
    return static_cast<std::uint32_t> ((bits & kExponentBits) == kExponentBits);
}

// The rare channel that holds a non-finite sample gets a second pass that silences those samples,
// so one glitch from the host cannot poison a filter or network state.
void silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const int numSamples = buffer.getNumSamples();
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* read = buffer.getReadPointer (channel);
        std::uint32_t found = 0;
        for (int i = 0; i < numSamples; ++i)
            found |= nonFiniteFlag (read[i]);

        if (found == 0)
            continue;

        float* write = buffer.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            if (nonFiniteFlag (write[i]) != 0)
                write[i] = 0.0f;
    }
}
} // namespace

void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! isPrepared)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const BlockParameters parameters = parameterReader->read();

    // The latency is the oversampler's in every mode: the paths that skip it, bypass among them,
    // are delayed to match, so no switch shifts the track against the host's compensation.
    const bool oversampledPath = parameters.driveOn && parameters.ultra;
    latencyDelay.process (buffer, ! (parameters.powerOn && oversampledPath));

    if (! parameters.powerOn)
    {
        // Bypassed: the audio, only delayed, and every other state stay as they are; the VU
        // display eases to rest.
        meterFeed.showBypass();
        return;
    }

    // Before any state but the latency delay sees the block, which only stores it: whatever it
    // hands back later is guarded here then. After the bypass, which hands the host's samples back
    // untouched, whatever they are.
    silenceNonFiniteSamples (buffer, std::min (buffer.getNumChannels(), getTotalNumInputChannels()));

    meterFeed.setVuCurve (parameters.inputTrimDb, parameters.drive, parameters.limitMode);

    compressor.selectModelFor (parameters);

    dryBuffer.makeCopyOf (buffer, true);

    const auto runCompressor = [&]
    {
        const auto levels = compressor.process (buffer, dryBuffer, parameters);
        meterFeed.updateVu (levels.input, levels.output);
    };

    // The width knobs take effect only in blocks where the equaliser runs.
    const auto runEqualiser = [&]
    {
        if (equaliser.process (buffer, parameters.equaliser))
            stereoWidth.setWidthTargets (parameters.lowBandWidth, parameters.highBandWidth);
    };

    if (parameters.driveStageFirst)
    {
        runCompressor();
        runEqualiser();
    }
    else
    {
        runEqualiser(); // ahead of the compressor stage, and so of its input trim
        runCompressor();
    }

    compressor.applySwitchFade (buffer, parameters.drive);

    // The estimator compares the processed block with itself, so the compensation stays at 0 dB,
    // as it always has in hosts whose blocks refer to their own memory and as saved projects sound.
    // A block that owns its memory (the LV2 wrapper's) once gave it the real input: that crept up by
    // tens of dB over minutes and allocated a copy of every block.
    autoGain.update (buffer, buffer);
    const float makeup = MixStage::makeupGainFor (parameters.autoGainOn, parameters.drive, autoGain.getCompensation(),
                                                  preparedSampleRate, parameters.ultra);
    MixStage::apply (mixGains.all(), { parameters.dryMixPercent, parameters.outputLevel, makeup, parameters.driveOn },
                     buffer, dryBuffer);

    if (parameters.widthOn && getTotalNumOutputChannels() >= 2)
        stereoWidth.process (buffer);

    juce::dsp::AudioBlock<float> block (buffer);
    outputTrimGain.setGainLinear (juce::Decibels::decibelsToGain (parameters.outputTrimDb));
    outputTrimGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    // A mono processor shows its one channel on both meters.
    const int secondChannel = getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2 ? 1 : 0;
    meterFeed.feedLevels (buffer, secondChannel);
}

// A host's own bypass hands the block back delayed by the latency, as the power switch does, so the
// host's delay compensation holds across it and the delay's history stays current.
void GuipluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    if (isPrepared)
        latencyDelay.process (buffer, true);
}
