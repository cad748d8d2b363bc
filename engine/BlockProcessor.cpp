#include "GuipluginAudioProcessor.h"

#include "MixStage.h"
#include "VuValue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
bool isOn (const std::atomic<float>* switchValue) noexcept { return switchValue->load() != 0.0f; }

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

    // One read of every parameter, so the whole block uses one set of values.
    const bool powerOn = isOn (powerButton);
    const float inputTrimDecibels = intrimKnob->load();
    const float drive = driveKnob->load();
    const bool driveOn = isOn (DriveButton);
    const bool ultra = isOn (ultraButton);
    const bool limitMode = isOn (TYPEButton);
    const bool attackOn = isOn (ATKButton);
    const float driveType = driveTypeKnob->load();
    const bool driveStageFirst = isOn (PREPOSTButton);
    const float outputTrimDecibels = outtrimKnob->load();
    const float dryMixPercent = drymixKnob->load();
    const float outputLevel = outPKnob->load();
    const bool autoGainOn = isOn (AGButton);
    const bool widthOn = isOn (EXPButton);
    const float lowBandWidth = expLKnob->load();
    const float highBandWidth = expHKnob->load();

    EqualiserSettings eq;
    eq.driveOn = driveOn;
    eq.lowHighPassOn = isOn (LPHPButton);
    eq.lowShelfOn = isOn (LFButton);
    eq.lowMidOn = isOn (LMButton);
    eq.highMidOn = isOn (HMButton);
    eq.highBandOn = isOn (HFButton);
    eq.highPassHz = hpKnob->load();
    eq.lowPassHz = lpKnob->load();
    eq.lowShelfGainDb = LFKnob->load();
    eq.lowMidGainDb = LMKnob->load();
    eq.highMidGainDb = HMKnob->load();
    eq.highBandGainDb = HFKnob->load();
    eq.lowShelfSelector = LFFreqKnob->load();
    eq.lowMidSelector = LMFreqKnob->load();
    eq.highMidSelector = HMFreqKnob->load();
    eq.highBandSelector = HFFreqKnob->load();

    // The latency is the oversampler's in every mode: the paths that skip it, bypass among them,
    // are delayed to match, so no switch shifts the track against the host's compensation.
    const bool oversampledPath = driveOn && ultra;
    latencyDelay.process (buffer, ! (powerOn && oversampledPath));

    if (! powerOn)
    {
        // Bypassed: the audio, only delayed, and every other state stay as they are; the VU
        // display eases to rest.
        vuRestSmoother.setTargetValue (1.0f);
        vuValue.store (vuRestSmoother.getNextValue());
        rmsLevel1.store (0.0f);
        rmsLevel2.store (0.0f);
        peakLevel1.store (0.0f);
        peakLevel2.store (0.0f);
        return;
    }

    // Before any state but the latency delay sees the block, which only stores it: whatever it
    // hands back later is guarded here then. After the bypass, which hands the host's samples back
    // untouched, whatever they are.
    silenceNonFiniteSamples (buffer, std::min (buffer.getNumChannels(), getTotalNumInputChannels()));

    vuExponent = VuValue::exponentFor (juce::Decibels::decibelsToGain (inputTrimDecibels), drive, limitMode);

    checkModelChange (ultra, driveType, limitMode, attackOn, preparedSampleRate);

    dryBuffer.makeCopyOf (buffer, true);

    // The width knobs take effect only in blocks where the equaliser runs.
    auto runEqualiser = [&]
    {
        if (equaliser.process (buffer, eq))
            stereoWidth.setWidthTargets (lowBandWidth, highBandWidth);
    };

    if (driveStageFirst)
    {
        processDriveStage (buffer, driveOn, ultra, drive, inputTrimDecibels);
        runEqualiser();
    }
    else
    {
        runEqualiser(); // ahead of the drive stage, and so of its input trim
        processDriveStage (buffer, driveOn, ultra, drive, inputTrimDecibels);
    }

    applyModelSwitchFade (buffer, drive);

    // The estimator compares the processed block with itself, so the compensation stays at 0 dB,
    // as it always has in hosts whose blocks refer to their own memory and as saved projects sound.
    // A block that owns its memory (the LV2 wrapper's) once gave it the real input: that crept up by
    // tens of dB over minutes and allocated a copy of every block.
    autoGain.update (buffer, buffer);
    const float makeup = MixStage::makeupGainFor (autoGainOn, drive, autoGain.getCompensation(),
                                                  preparedSampleRate, ultra);
    MixStage::apply ({ mixGain, outputGain, makeupGain, dryGain },
                     { dryMixPercent, outputLevel, makeup, driveOn }, buffer, dryBuffer);

    if (widthOn && getTotalNumOutputChannels() >= 2)
        stereoWidth.process (buffer);

    juce::dsp::AudioBlock<float> block (buffer);
    outputTrimGain.setGainLinear (juce::Decibels::decibelsToGain (outputTrimDecibels));
    outputTrimGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    feedMeters (buffer);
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

void GuipluginAudioProcessor::processDriveStage (juce::AudioBuffer<float>& buffer, bool driveOn, bool ultra,
                                                 float drive, float inputTrimDecibels)
{
    const int numSamples = buffer.getNumSamples();
    juce::dsp::AudioBlock<float> block (buffer);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    inputTrimGain.setGainLinear (juce::Decibels::decibelsToGain (inputTrimDecibels));
    driveGain.setGainLinear (driveOn ? drive : 1.0f);
    inputTrimGain.process (context);
    driveGain.process (context);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        vuInputWindow.addSamples (buffer.getReadPointer (channel), numSamples);
    const float inputLevel = vuInputWindow.getRms();

    if (driveOn)
    {
        const bool pairActive = hasModel && activeLeftModel != nullptr && activeRightModel != nullptr;

        if (ultra)
        {
            // The dry path goes through the same resampling filters so that it stays aligned
            // with the wet path when the two are mixed.
            juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
            auto oversampled = wetOversampler->processSamplesUp (block);
            dryOversampler->processSamplesUp (dryBlock);

            if (pairActive)
                runActiveModels (oversampled, drive);

            wetOversampler->processSamplesDown (block);
            dryOversampler->processSamplesDown (dryBlock);
        }
        else if (pairActive)
        {
            runActiveModels (block, drive);
        }
    }

    dcHighPass.process (context);
    lowPass20k.process (context);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        vuOutputWindow.addSamples (buffer.getReadPointer (channel), numSamples);

    updateVuValue (inputLevel, vuOutputWindow.getRms());
}

void GuipluginAudioProcessor::updateVuValue (float inputLevel, float outputLevel)
{
    vuValue.store (VuValue::next (inputLevel, outputLevel, vuExponent, vuValue.load()));
}

void GuipluginAudioProcessor::feedMeters (const juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    const int numSamples = buffer.getNumSamples();
    // A mono processor shows its one channel on both meters.
    const int secondChannel = getTotalNumOutputChannels() >= 2 && numChannels >= 2 ? 1 : 0;

    rmsWindows[0].push (buffer.getRMSLevel (0, 0, numSamples));
    rmsLevel1.store (rmsWindows[0].getRms());
    rmsWindows[1].push (buffer.getRMSLevel (secondChannel, 0, numSamples));
    rmsLevel2.store (rmsWindows[1].getRms());

    const float* first = buffer.getReadPointer (0);
    const float* second = buffer.getReadPointer (secondChannel);
    for (int i = 0; i < numSamples; ++i)
    {
        peakLevel1.store (peakFollowers[0]->process (first[i]));
        peakLevel2.store (peakFollowers[1]->process (second[i]));
    }
}
