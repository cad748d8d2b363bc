/*
 * Runs HalfBandOversampler side by side with the framework's oversampler on identical copies of a
 * test signal, block by block. The framework is set up as one 2x half-band equiripple FIR stage.
 * After upsampling, the same nonlinear step is applied to both oversampled blocks, and the result
 * after downsampling must also match bit for bit. Parameter cases vary the channel count, the
 * prepared maximum block size, the cycle of block sizes and a reset halfway through. The reported
 * latency must match as well.
 */
#include "engine/compressor/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// The oversampler must give the framework's bits exactly: the chain's recorded output and the
// reported latency were made with the framework's oversampler.
namespace
{
// At 700 samples per segment this covers eight full segments plus a remainder, so each segment
// kind appears several times.
constexpr int kSignalLength = 6000;

struct OversamplerCase
{
    std::string name;
    int numChannels;
    int maximumBlockSize;
    // Sizes are used in turn by block count modulo their number, and the last block is cut to what
    // remains.
    std::vector<int> blockSizes; // repeated until the signal ends
    bool resetHalfway;
};

std::ostream& operator<< (std::ostream& stream, const OversamplerCase& c) { return stream << c.name; }

// Noise, full-scale square bursts and silence, different on every channel.
std::vector<std::vector<float>> testSignal (int numChannels)
{
    // A fixed seed makes every run identical. One generator runs across all channels, so each
    // channel's noise differs.
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<std::vector<float>> channels (static_cast<size_t> (numChannels), std::vector<float> (kSignalLength));
    for (auto& channel : channels)
        for (int i = 0; i < kSignalLength; ++i)
        {
            // Segment 0 is noise, 1 is a square wave and 2 is silence; for example sample 1500
            // falls in segment 2. The square flips every 23 samples, so its period is 46.
            const int segment = i / 700 % 3;
            float sample = 0.0f;
            if (segment == 0)
                sample = noise (generator);
            else if (segment == 1)
                sample = i / 23 % 2 == 0 ? 1.0f : -1.0f;
            channel[static_cast<size_t> (i)] = sample;
        }
    return channels;
}

// Something nonlinear between the two ways, as the networks are.
void processOversampled (juce::dsp::AudioBlock<float> block)
{
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        float* samples = block.getChannelPointer (channel);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            samples[i] = std::tanh (1.7f * samples[i]) + 0.01f * static_cast<float> (channel);
    }
}

bool sameBits (const juce::dsp::AudioBlock<float>& a, const juce::dsp::AudioBlock<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (size_t channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getChannelPointer (channel), b.getChannelPointer (channel), a.getNumSamples() * sizeof (float)) != 0)
            return false;
    return true;
}

class HalfBandOversamplerTest : public ::testing::TestWithParam<OversamplerCase>
{
};

TEST_P (HalfBandOversamplerTest, GivesTheFrameworksBitsBothWays)
{
    const auto& c = GetParam();
    // Factor 1 means one 2x stage. The last two arguments select maximum quality and no integer
    // latency.
    juce::dsp::Oversampling<float> framework (static_cast<size_t> (c.numChannels), 1,
                                              juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    // Both must be prepared with the largest block before any processing.
    framework.initProcessing (static_cast<size_t> (c.maximumBlockSize));
    HalfBandOversampler oversampler;
    oversampler.prepare (c.numChannels, c.maximumBlockSize);

    EXPECT_EQ (oversampler.getLatencyInSamples(), framework.getLatencyInSamples());

    auto expected = testSignal (c.numChannels);
    auto actual = expected;
    std::vector<float*> expectedPointers, actualPointers;
    for (int channel = 0; channel < c.numChannels; ++channel)
    {
        expectedPointers.push_back (expected[static_cast<size_t> (channel)].data());
        actualPointers.push_back (actual[static_cast<size_t> (channel)].data());
    }

    bool wasReset = false;
    int blocks = 0;
    for (int start = 0; start < kSignalLength; ++blocks)
    {
        const int size = std::min (c.blockSizes[static_cast<size_t> (blocks) % c.blockSizes.size()], kSignalLength - start);
        // Both are reset just before the first block that starts at or after sample 3000, so their
        // states stay aligned.
        if (c.resetHalfway && ! wasReset && start >= kSignalLength / 2)
        {
            framework.reset();
            oversampler.reset();
            wasReset = true;
        }

        juce::dsp::AudioBlock<float> expectedBlock (expectedPointers.data(), expectedPointers.size(),
                                                    static_cast<size_t> (start), static_cast<size_t> (size));
        juce::dsp::AudioBlock<float> actualBlock (actualPointers.data(), actualPointers.size(),
                                                  static_cast<size_t> (start), static_cast<size_t> (size));

        // Each call returns a block twice the input length, held in the oversampler's own storage.
        auto expectedUp = framework.processSamplesUp (expectedBlock);
        auto actualUp = oversampler.processSamplesUp (actualBlock);
        ASSERT_TRUE (sameBits (expectedUp, actualUp)) << "up, block " << blocks << " at " << start;

        processOversampled (expectedUp);
        processOversampled (actualUp);
        // Downsampling writes back into the caller's block. The two sides use separate copies of
        // the signal, so they cannot disturb each other.
        framework.processSamplesDown (expectedBlock);
        oversampler.processSamplesDown (actualBlock);
        ASSERT_TRUE (sameBits (expectedBlock, actualBlock)) << "down, block " << blocks << " at " << start;

        start += size;
    }
    // Confirms the reset branch ran exactly when the case asked for it.
    EXPECT_EQ (wasReset, c.resetHalfway);
}

// The case name becomes the test name, for example
// BlockSizesAndChannels/HalfBandOversamplerTest.GivesTheFrameworksBitsBothWays/StereoUneven.
INSTANTIATE_TEST_SUITE_P (
    BlockSizesAndChannels, HalfBandOversamplerTest,
    ::testing::Values (OversamplerCase { "Mono512", 1, 512, { 512 }, false },
                       OversamplerCase { "Stereo64", 2, 64, { 64 }, false },
                       OversamplerCase { "Stereo2048", 2, 2048, { 2048 }, false },
                       // Sizes around the vector groups and single samples.
                       OversamplerCase { "StereoUneven", 2, 512, { 1, 15, 16, 17, 200, 512, 3, 33 }, false },
                       OversamplerCase { "ThreeChannelsShorterThanPrepared", 3, 1024, { 100, 37 }, false },
                       OversamplerCase { "StereoResetHalfway", 2, 256, { 256, 31 }, true }),
    [] (const auto& caseInfo) { return caseInfo.param.name; });
} // namespace
