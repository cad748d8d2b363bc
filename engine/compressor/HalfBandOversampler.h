#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Two-times oversampling with the framework's half-band equiripple FIR filters at maximum quality
// (juce::dsp::Oversampling<float> with one filterHalfBandFIREquiripple stage, without the integer
// latency delay), giving the same bits: the same designs, and every output sample summed in the
// same order from the same products.
//
// The framework shifts its whole filter state by two samples for every sample and sums each
// output in one chain of dependent additions. Here the state is a history that moves once a
// block, and neighbouring outputs are summed side by side, so the compiler vectorises across
// them while each output keeps its own order of additions.
class HalfBandOversampler
{
public:
    // Designs both filters.
    HalfBandOversampler();

    // Sizes the state and the oversampled buffer for up to maximumBlockSize samples a block at the
    // base rate, and clears them. Allocates.
    void prepare (int numChannels, int maximumBlockSize);

    // Clears the filter states.
    void reset() noexcept;

    // The delay of a signal that goes up and down again, in samples at the base rate.
    float getLatencyInSamples() const noexcept;

    // Filters the block up to twice its rate into the oversampled buffer and returns that buffer,
    // to be processed in place. At most the prepared channels and samples. Allocates nothing.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    // Filters the oversampled buffer down into the block, which is as long as the one that went up.
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

private:
    struct Filter
    {
        explicit Filter (juce::dsp::FIR::Coefficients<float>::Ptr design);

        int order = 0;
        // The even taps of the first half, the only ones the symmetric half-band design needs
        // beside the centre; the odd ones are zero.
        std::vector<float> evenTaps;
        float centreTap = 0.0f;
        // Base-rate steps back from the newest sample to the oldest one a sum reads.
        int span = 0;
    };

    Filter up;
    Filter down;

    // Per channel: the input history (each sample doubled, as the framework feeds it) for the way
    // up, and the two phases of the oversampled signal for the way down. Each holds the samples a
    // sum reaches back to before the block, then the block.
    std::vector<std::vector<float>> upHistory;
    std::vector<std::vector<float>> evenHistory;
    std::vector<std::vector<float>> oddHistory;
    juce::AudioBuffer<float> oversampled;
    int capacity = 0;
};
