/*
 * Splits channels 0 and 1 of a block into three bands, using fixed first-order crossovers held in
 * per-role filter pairs and scratch buffers sized by prepare. It widens the low and high bands by
 * mid/side scaling and writes the sum of the bands back into the block. process cuts the block
 * into chunks no longer than the scratch capacity, and processChunk does the band work and steps
 * both width glides. Until prepare has sized the buffers, process returns without touching the
 * block.
 */
#include "engine/mix/StereoWidth.h"

#include <algorithm>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

void design (std::array<juce::dsp::IIR::Filter<float>, 2>& pair, const Coefficients::Ptr& coefficients)
{
    for (auto& filter : pair)
    {
        // Both filters of a pair share one coefficient object, so both channels get the same
        // response.
        filter.coefficients = coefficients;
        filter.reset();
    }
}

void resetPair (std::array<juce::dsp::IIR::Filter<float>, 2>& pair) noexcept
{
    for (auto& filter : pair)
        filter.reset();
}

void filterChannel (juce::dsp::IIR::Filter<float>& filter, juce::dsp::AudioBlock<float> band, size_t channel) noexcept
{
    auto channelBlock = band.getSingleChannelBlock (channel);
    filter.process (juce::dsp::ProcessContextReplacing<float> (channelBlock));
}

float limitWidth (float width) noexcept { return juce::jlimit (0.0f, 1.0f, width); }
} // namespace

StereoWidth::StereoWidth()
{
    design (lowBandLowPass, Coefficients::makeFirstOrderLowPass (designSampleRate, lowCrossoverHz));
    design (middleBandLowPass, Coefficients::makeFirstOrderLowPass (designSampleRate, highCrossoverHz));
    design (middleBandHighPass, Coefficients::makeFirstOrderHighPass (designSampleRate, lowCrossoverHz));
    design (highBandHighPass, Coefficients::makeFirstOrderHighPass (designSampleRate, highCrossoverHz));
}

void StereoWidth::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    // Resetting with a rate and a duration sets the step count to the duration in samples (0.5 s
    // at 48 kHz is 24,000 steps) and snaps the current value to the target.
    smoothedWidthLow.reset (processSpec.sampleRate, smoothingSeconds);
    smoothedWidthHigh.reset (processSpec.sampleRate, smoothingSeconds);

    resetPair (lowBandLowPass);
    resetPair (highBandHighPass);

    const auto numChannels = static_cast<int> (processSpec.numChannels);
    const auto numSamples = static_cast<int> (processSpec.maximumBlockSize);
    // Sizing the band buffers here lets processChunk copy into them without allocating.
    for (auto* band : { &lowBand, &middleBand, &highBand })
        band->setSize (numChannels, numSamples);
}

void StereoWidth::release() noexcept
{
    resetPair (lowBandLowPass);
    resetPair (highBandHighPass);

    for (auto* width : { &smoothedWidthLow, &smoothedWidthHigh })
    {
        width->reset (1);
        width->setTargetValue (1.0f);
    }
}

void StereoWidth::setWidthTargets (float lowWidth, float highWidth) noexcept
{
    smoothedWidthLow.setTargetValue (lowWidth);
    smoothedWidthHigh.setTargetValue (highWidth);
}

void StereoWidth::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (block.getNumChannels() < numWidthChannels)
        return;

    const auto capacity = static_cast<size_t> (lowBand.getNumSamples());
    jassert (capacity > 0 && lowBand.getNumChannels() >= static_cast<int> (numWidthChannels));
    // Before prepare, the band buffers are empty, so this check also returns in release builds.
    if (capacity == 0 || lowBand.getNumChannels() < static_cast<int> (numWidthChannels))
        return;

    // The host prepares again before it sends a larger block; should one slip through anyway, it
    // is split rather than letting the audio thread allocate.
    jassert (block.getNumSamples() <= capacity);
    // For example, a capacity of 512 and a 1200-sample block give chunks of 512, 512 and 176
    // samples.
    for (size_t start = 0; start < block.getNumSamples(); start += capacity)
        processChunk (block.getSubBlock (start, std::min (capacity, block.getNumSamples() - start)));
}

void StereoWidth::processChunk (juce::dsp::AudioBlock<float> block) noexcept
{
    // The channel count is capped by the band buffers' channel count, and block channels past that
    // count are left unchanged.
    const auto numChannels = std::min (block.getNumChannels(), static_cast<size_t> (lowBand.getNumChannels()));
    const auto numSamples = block.getNumSamples();
    const auto bandOf = [numChannels, numSamples] (juce::AudioBuffer<float>& buffer)
    {
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
    };

    const auto low = bandOf (lowBand);
    const auto middle = bandOf (middleBand);
    const auto high = bandOf (highBand);
    low.copyFrom (block);
    middle.copyFrom (block);
    high.copyFrom (block);

    for (size_t channel = 0; channel < numWidthChannels; ++channel)
    {
        filterChannel (lowBandLowPass[channel], low, channel);
        filterChannel (highBandHighPass[channel], high, channel);
    }

    // One width per block.
    const float highWidth = smoothedWidthHigh.getNextValue();
    const float lowWidth = smoothedWidthLow.getNextValue();

    for (size_t channel = 0; channel < numWidthChannels; ++channel)
    {
        // A 3 kHz low-pass followed by a 300 Hz high-pass leaves the band between them, and each
        // stage keeps its own state per channel.
        filterChannel (middleBandLowPass[channel], middle, channel);
        filterChannel (middleBandHighPass[channel], middle, channel);
    }

    applyStereoWidth (low, limitWidth (lowWidth));
    applyStereoWidth (high, limitWidth (highWidth));

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        float* output = block.getChannelPointer (channel);
        const float* lowSamples = low.getChannelPointer (channel);
        const float* middleSamples = middle.getChannelPointer (channel);
        const float* highSamples = high.getChannelPointer (channel);

        // Example with two channels of 512 samples: each glide advances 1 + 1024 steps per chunk.
        // At 44.1 kHz the 22,050-step glide therefore ends after about 21.5 chunks, roughly 0.25
        // s.
        for (size_t i = 0; i < numSamples; ++i)
        {
            output[i] = lowSamples[i] + middleSamples[i] + highSamples[i];
            // The glides also step once per sample summed; single steps, not skip(), so their
            // rounding stays exactly as it has always been.
            smoothedWidthHigh.getNextValue();
            smoothedWidthLow.getNextValue();
        }
    }
}

void StereoWidth::applyStereoWidth (juce::dsp::AudioBlock<float> block, float width) noexcept
{
    jassert (block.getNumChannels() >= numWidthChannels);
    if (block.getNumChannels() < numWidthChannels)
        return;

    const float w = limitWidth (width);
    float* first = block.getChannelPointer (0);
    float* second = block.getChannelPointer (1);
    const auto numSamples = block.getNumSamples();

    for (size_t i = 0; i < numSamples; ++i)
    {
        const float left = first[i];
        const float right = second[i];
        first[i] = left + right;
        second[i] = left - right;
    }

    // For example, with L = 1, R = 0 and w = 0.25, mid is 1 and side is 1 scaled to 0.5, giving L'
    // = 0.75 and R' = 0.25.
    juce::FloatVectorOperations::multiply (second, 2.0f * w, static_cast<int> (numSamples));

    for (size_t i = 0; i < numSamples; ++i)
    {
        const float mid = first[i];
        const float side = second[i];
        // Halving undoes the unscaled sum and difference above, so at w = 0.5 the output equals
        // the input.
        first[i] = (mid + side) * 0.5f;
        second[i] = (mid - side) * 0.5f;
    }
}
