#include "engine/compressor/HalfBandOversampler.h"

#include <algorithm>

namespace
{
using Design = juce::dsp::FilterDesign<float>;

// The framework's first stage at maximum quality, written as it computes it.
constexpr float kTransitionWidthUp = 0.10f * 0.5f;
constexpr float kTransitionWidthDown = 0.12f * 0.5f;
constexpr float kStopbandUpDb = -90.0f;
constexpr float kStopbandDownDb = -75.0f;

// Outputs summed side by side: four vectors of four lanes keep their sums in registers.
constexpr int kGroup = 16;

// out[t] = sum over j of (history[t + j] + history[t + span - j]) * taps[j], each sum from 0 in
// the order of j, for n outputs. Every output has its own sum in a lane; whole groups first.
void symmetricSums (const float* history, const std::vector<float>& taps, int span, float* out, int n) noexcept
{
    const auto numTaps = static_cast<int> (taps.size());
    int t = 0;
    for (; t + kGroup <= n; t += kGroup)
    {
        float sums[kGroup] = {};
        for (int j = 0; j < numTaps; ++j)
        {
            const float tap = taps[static_cast<size_t> (j)];
            const float* older = history + t + j;
            const float* newer = history + t + span - j;
            for (int lane = 0; lane < kGroup; ++lane)
                sums[lane] += (older[lane] + newer[lane]) * tap;
        }
        std::copy_n (sums, kGroup, out + t);
    }

    for (; t < n; ++t)
    {
        float sum = 0.0f;
        for (int j = 0; j < numTaps; ++j)
            sum += (history[t + j] + history[t + span - j]) * taps[static_cast<size_t> (j)];
        out[t] = sum;
    }
}

// Keeps the last `keep` samples of what was history plus block at the front, for the next block.
void keepTail (std::vector<float>& history, int keep, int numSamples) noexcept
{
    std::copy_n (history.begin() + numSamples, keep, history.begin());
}
} // namespace

HalfBandOversampler::Filter::Filter (juce::dsp::FIR::Coefficients<float>::Ptr design)
    : order (static_cast<int> (design->getFilterOrder()))
{
    // A half-band design whose centre tap has odd index: the taps beside it are zero on both
    // sides, and the even taps meet the samples that went in, never the zeros between them.
    jassert (order % 4 == 2);
    const float* coefficients = design->getRawCoefficients();
    const int half = (order + 1) / 2;
    for (int k = 0; k < half; k += 2)
        evenTaps.push_back (coefficients[k]);
    centreTap = coefficients[half];
    span = order / 2;
}

HalfBandOversampler::HalfBandOversampler()
    : up (Design::designFIRLowpassHalfBandEquirippleMethod (kTransitionWidthUp, kStopbandUpDb)),
      down (Design::designFIRLowpassHalfBandEquirippleMethod (kTransitionWidthDown, kStopbandDownDb))
{
}

void HalfBandOversampler::prepare (int numChannels, int maximumBlockSize)
{
    capacity = std::max (0, maximumBlockSize);
    const auto channels = static_cast<size_t> (std::max (0, numChannels));
    upHistory.assign (channels, std::vector<float> (static_cast<size_t> (up.span + capacity)));
    evenHistory.assign (channels, std::vector<float> (static_cast<size_t> (down.span + capacity)));
    oddHistory.assign (channels, std::vector<float> (static_cast<size_t> (down.span / 2 + 1 + capacity)));
    oversampled.setSize (static_cast<int> (channels), 2 * capacity, false, false, true);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto* histories : { &upHistory, &evenHistory, &oddHistory })
        for (auto& history : *histories)
            std::fill (history.begin(), history.end(), 0.0f);
    oversampled.clear();
}

float HalfBandOversampler::getLatencyInSamples() const noexcept
{
    return static_cast<float> (up.order + down.order) * 0.5f / 2.0f;
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto numChannels = std::min (input.getNumChannels(), upHistory.size());
    const int numSamples = std::min (static_cast<int> (input.getNumSamples()), capacity);
    jassert (input.getNumChannels() <= upHistory.size() && static_cast<int> (input.getNumSamples()) <= capacity);

    // The odd outputs are the input itself, delayed to the centre of the filter.
    const int oddDelay = (up.order - (up.order + 1) / 2 - 1) / 2;

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto& history = upHistory[channel];
        float* block = history.data() + up.span;
        const float* samples = input.getChannelPointer (channel);
        for (int i = 0; i < numSamples; ++i)
            block[i] = 2.0f * samples[i];

        // The even outputs go to the second half of the buffer first, then both are interleaved.
        float* out = oversampled.getWritePointer (static_cast<int> (channel));
        float* even = out + capacity;
        symmetricSums (history.data(), up.evenTaps, up.span, even, numSamples);

        const float* centre = block - oddDelay;
        for (int i = 0; i < numSamples; ++i)
        {
            out[2 * i] = even[i];
            out[2 * i + 1] = centre[i] * up.centreTap;
        }

        keepTail (history, up.span, numSamples);
    }

    return juce::dsp::AudioBlock<float> (oversampled)
        .getSubsetChannelBlock (0, numChannels)
        .getSubBlock (0, static_cast<size_t> (2 * numSamples));
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = std::min (output.getNumChannels(), evenHistory.size());
    const int numSamples = std::min (static_cast<int> (output.getNumSamples()), capacity);
    jassert (output.getNumChannels() <= evenHistory.size() && static_cast<int> (output.getNumSamples()) <= capacity);

    const int oddDelay = down.span / 2 + 1;

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto& even = evenHistory[channel];
        auto& odd = oddHistory[channel];
        const float* in = oversampled.getReadPointer (static_cast<int> (channel));
        float* evenBlock = even.data() + down.span;
        float* oddBlock = odd.data() + oddDelay;
        for (int i = 0; i < numSamples; ++i)
        {
            evenBlock[i] = in[2 * i];
            oddBlock[i] = in[2 * i + 1];
        }

        float* samples = output.getChannelPointer (channel);
        symmetricSums (even.data(), down.evenTaps, down.span, samples, numSamples);
        for (int i = 0; i < numSamples; ++i)
            samples[i] += odd[static_cast<size_t> (i)] * down.centreTap;

        keepTail (even, down.span, numSamples);
        keepTail (odd, oddDelay, numSamples);
    }
}
