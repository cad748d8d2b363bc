/*
 * Runs the equaliser stage in place on an audio block. process turns the block's settings into
 * targets for four SectionGlide smoothers: gains in dB become linear gains through a per-section
 * cache, and stepped selectors become table frequencies. It then advances each moving smoother one
 * step per sample and retunes its section before the channels go through the chain. prepare must
 * come before process, because it sizes every filter, sets the ramp length and fixes the frequency
 * ceiling; release zeroes the filter states and parks every glide at 1.0.
 */
#include "engine/equaliser/Equaliser.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Channels 0 and 1 only; a layout with more channels leaves the rest as they come.
constexpr size_t maxProcessedChannels = 2;
// prepare multiplies this by the rate: 0.49 × 44100 gives 21609 Hz, just under the 22050 Hz
// Nyquist.
constexpr float stableFrequencyRatio = 0.49f;
} // namespace

float Equaliser::gainFromDecibels (float decibels) noexcept
{
    // For example 6 dB gives about 1.995 and -6 dB about 0.501.
    return std::pow (10.0f, decibels / 20.0f);
}

float Equaliser::SectionGlide::linearGainFor (float decibels) noexcept
{
    // lastGainDb starts as NaN, which compares unequal to every value, so the first call always
    // computes.
    if (decibels != lastGainDb)
    {
        lastGainDb = decibels;
        lastLinearGain = gainFromDecibels (decibels);
    }
    return lastLinearGain;
}

void Equaliser::SectionGlide::setTargets (float newGain, float selector, const float* table, int tableSize,
                                          float fixedQ) noexcept
{
    // Only an exact index selects; anything else keeps the last frequency looked up.
    for (int index = 0; index < tableSize; ++index)
        if (selector == static_cast<float> (index))
            lastTableFrequency = table[index];

    // lastTableFrequency starts at 0, so the frequency target is 0 Hz until some selector exactly
    // matches an index; e.g. selector 2.0 on a three-entry table picks its third entry, while 3.0
    // or 1.5 leaves the last frequency in place.
    frequency.setTargetValue (lastTableFrequency);
    q.setTargetValue (fixedQ);

    // The comparison is against the last target handed over, not the smoother's current value, so
    // after release has parked the gain at 1.0 it stays there until this linear gain changes.
    if (newGain != rememberedGain)
    {
        gain.setTargetValue (newGain);
        rememberedGain = newGain;
    }
}

void Equaliser::SectionGlide::prepare (double sampleRate) noexcept
{
    // Sets the ramp to smoothingSeconds × fs steps (22050 at 44.1 kHz) and snaps each value to its
    // target, so preparing ends any glide in progress.
    gain.reset (sampleRate, smoothingSeconds);
    frequency.reset (sampleRate, smoothingSeconds);
    q.reset (sampleRate, smoothingSeconds);
}

void Equaliser::SectionGlide::release() noexcept
{
    for (auto* value : { &gain, &frequency, &q })
    {
        // A one-step ramp that snaps to the present target, then a target of 1.0 reached at the
        // next getNextValue.
        value->reset (1);
        value->setTargetValue (1.0f);
    }
}

void Equaliser::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    onePoleLowPass.prepare (processSpec);
    onePoleHighPass.prepare (processSpec);
    lowShelf.prepare (processSpec);
    highBand.prepare (processSpec);
    lowMidBand.prepare (processSpec);
    highMidBand.prepare (processSpec);

    for (auto* glide : { &lowShelfGlide, &lowMidGlide, &highMidGlide, &highBandGlide })
        glide->prepare (processSpec.sampleRate);

    highestStableFrequency = static_cast<float> (stableFrequencyRatio * processSpec.sampleRate);
}

void Equaliser::release() noexcept
{
    onePoleLowPass.reset();
    onePoleHighPass.reset();
    lowShelf.reset();
    highBand.reset();
    lowMidBand.reset();
    highMidBand.reset();

    for (auto* glide : { &lowShelfGlide, &lowMidGlide, &highMidGlide, &highBandGlide })
        glide->release();
}

bool Equaliser::process (juce::dsp::AudioBlock<float> block, const EqualiserSettings& settings) noexcept
{
    // Returning before setTargets leaves every glide and gain cache untouched, so smoothing
    // resumes where it stopped once a switch comes back on.
    if (! (settings.lowShelfOn || settings.highBandOn || settings.lowMidOn || settings.highMidOn
           || settings.lowHighPassOn))
        return false;

    // Only targets move here; no smoother advances until the per-section updates below.
    lowShelfGlide.setTargets (lowShelfGlide.linearGainFor (settings.lowShelfGainDb), settings.lowShelfSelector,
                              lowShelfFrequencies, static_cast<int> (std::size (lowShelfFrequencies)), lowShelfQ);
    lowMidGlide.setTargets (lowMidGlide.linearGainFor (settings.lowMidGainDb), settings.lowMidSelector,
                            lowMidFrequencies, static_cast<int> (std::size (lowMidFrequencies)), midBandQ);
    highMidGlide.setTargets (highMidGlide.linearGainFor (settings.highMidGainDb), settings.highMidSelector,
                             highMidFrequencies, static_cast<int> (std::size (highMidFrequencies)), midBandQ);
    highBandGlide.setTargets (highBandGlide.linearGainFor (settings.highBandGainDb), settings.highBandSelector,
                              highBandFrequencies, static_cast<int> (std::size (highBandFrequencies)), highBandQ);

    constexpr float pi = juce::MathConstants<float>::pi;
    // Clamped like the sections, so the angle pi f / fs that setPiTimesCutoff passes to tan stays
    // at 0.49 pi, below a quarter turn.
    const float piTimesHighPass = pi * std::min (settings.highPassHz, highestStableFrequency);
    const float piTimesLowPass = pi * std::min (settings.lowPassHz, highestStableFrequency);

    const size_t preparedChannels = std::min ({ lowShelf.getNumChannels(), highBand.getNumChannels(),
                                                lowMidBand.getNumChannels(), highMidBand.getNumChannels(),
                                                onePoleHighPass.getNumChannels(), onePoleLowPass.getNumChannels() });
    // Where jassert is inactive, the min on the next line still keeps every channel index inside
    // each filter's state vector.
    jassert (preparedChannels >= std::min (block.getNumChannels(), maxProcessedChannels));
    const size_t numChannels = std::min ({ block.getNumChannels(), maxProcessedChannels, preparedChannels });
    const size_t numSamples = block.getNumSamples();
    // An empty block keeps its new targets but advances no smoother.
    if (numSamples == 0)
        return true;

    const auto nextFrequency = [this] (SectionGlide& glide) noexcept
    {
        // getNextValue advances the frequency smoother one step per call, so this runs once per
        // sample for a moving section.
        return std::min (glide.frequency.getNextValue(), highestStableFrequency);
    };

    // A section whose gain, frequency and Q all stand still keeps its coefficients for the whole
    // block: set once, they are the ones every sample would compute. A glide that ends within the
    // block holds its target from then on, so the per-sample path stays exact too.
    const auto isMoving = [] (const SectionGlide& glide) noexcept
    {
        return glide.gain.isSmoothing() || glide.frequency.isSmoothing() || glide.q.isSmoothing();
    };
    const bool lowShelfMoving = isMoving (lowShelfGlide);
    const bool highBandMoving = isMoving (highBandGlide);
    const bool lowMidMoving = isMoving (lowMidGlide);
    const bool highMidMoving = isMoving (highMidGlide);

    const auto update = [&] (auto& section, SectionGlide& glide) noexcept
    {
        // Each call takes one step from all three smoothers; setParameters skips recomputing when
        // the stepped values equal the last ones.
        section.setParameters (nextFrequency (glide), glide.q.getNextValue(), glide.gain.getNextValue());
    };

    if (! lowShelfMoving)
        update (lowShelf, lowShelfGlide);
    if (! highBandMoving)
        update (highBand, highBandGlide);
    if (! lowMidMoving)
        update (lowMidBand, lowMidGlide);
    if (! highMidMoving)
        update (highMidBand, highMidGlide);

    // The one-pole cut-offs are the block's parameter values: constant across it.
    onePoleHighPass.setPiTimesCutoff (piTimesHighPass);
    onePoleLowPass.setPiTimesCutoff (piTimesLowPass);

    // Moving sections retune once per sample, before the channel loop, so both channels share the
    // same coefficients at each sample.
    for (size_t i = 0; i < numSamples; ++i)
    {
        if (lowShelfMoving)
            update (lowShelf, lowShelfGlide);
        if (highBandMoving)
            update (highBand, highBandGlide);
        if (lowMidMoving)
            update (lowMidBand, lowMidGlide);
        if (highMidMoving)
            update (highMidBand, highMidGlide);

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            float* samples = block.getChannelPointer (channel);
            float x = samples[i];

            // The negation comes first, and the chain then runs high-pass, low shelf, low-mid,
            // high-mid, high band and low-pass.
            if (settings.driveOn)
                x = -x;
            // One switch gates both one-pole filters; while it is off their states are left
            // unchanged.
            if (settings.lowHighPassOn)
                x = onePoleHighPass.processHighPass (channel, x);
            if (settings.lowShelfOn)
                x = lowShelf.processSample (channel, x);
            if (settings.lowMidOn)
                x = lowMidBand.processSample (channel, x);
            if (settings.highMidOn)
                x = highMidBand.processSample (channel, x);
            if (settings.highBandOn)
                x = highBand.processSample (channel, x);
            if (settings.lowHighPassOn)
                x = onePoleLowPass.processLowPass (channel, x);

            samples[i] = x;
        }
    }

    return true;
}
