/*
 * Tests AutoGainEstimator, which takes a dry and a wet block on each update and, on every 200th
 * update, moves its compensation 5% of the way from its current value toward the dry level minus
 * the wet level in dB. Channel RMS levels are averaged linearly before conversion, and silence
 * counts as -100 dB. The last two tests show that copying a juce::AudioBuffer built on host
 * pointers shares its samples, so such a copy holds the processed signal rather than the input.
 */
#include "engine/mix/AutoGainEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr int kBlockSize = 256;
constexpr int kBlocksPerUpdate = 200;

// A block whose channels hold constant levels: the RMS of each channel is its level.
juce::AudioBuffer<float> constantBlock (const std::vector<float>& levels)
{
    // Each channel is filled with its level, so its RMS equals that level; an empty list gives a
    // buffer with no channels.
    juce::AudioBuffer<float> buffer (static_cast<int> (levels.size()), kBlockSize);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), levels[static_cast<size_t> (channel)], kBlockSize);
    return buffer;
}

double decibels (double level) { return 20.0 * std::log10 (level); }
} // namespace

struct LevelCase
{
    const char* name;
    std::vector<float> dryLevels;
    std::vector<float> wetLevels;
    double expectedCompensation;
};

std::ostream& operator<< (std::ostream& stream, const LevelCase& c) { return stream << c.name; }

class AutoGainLevelTest : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (AutoGainLevelTest, TwoHundredBlocksMoveTheCompensationFivePercentOfTheLevelDifference)
{
    const auto& c = GetParam();
    AutoGainEstimator estimator;
    const auto dry = constantBlock (c.dryLevels);
    const auto wet = constantBlock (c.wetLevels);

    // Only 199 updates here, so the estimate has not moved yet.
    for (int block = 1; block < kBlocksPerUpdate; ++block)
        estimator.update (dry, wet);
    EXPECT_EQ (estimator.getCompensation(), 0.0f) << "nothing moves before the 200th block";

    estimator.update (dry, wet);
    EXPECT_NEAR (estimator.getCompensation(), c.expectedCompensation, 1.0e-4);
}

// WetLouder averages dry levels 0.1 and 0.3 to 0.2 against a wet 0.4, giving 0.05 × -6.02 dB;
// WetWithMoreChannels reads only wet channel 0 (0.5) but divides by two channels, so the wet level
// is 0.25.
INSTANTIATE_TEST_SUITE_P (
    Levels, AutoGainLevelTest,
    ::testing::Values (
        LevelCase { "EqualLevels", { 0.5f, 0.5f }, { 0.5f, 0.5f }, 0.0 },
        LevelCase { "WetHalfTheLevel", { 0.5f, 0.5f }, { 0.25f, 0.25f }, 0.05 * decibels (2.0) },
        LevelCase { "WetLouder", { 0.1f, 0.3f }, { 0.4f, 0.4f }, 0.05 * decibels (0.2 / 0.4) },
        LevelCase { "SilentDryCountsAsMinus100Db", { 0.0f, 0.0f }, { 0.1f, 0.1f }, 0.05 * (-100.0 - decibels (0.1)) },
        // The wet buffer is read on the dry buffer's channels and averaged over its own.
        LevelCase { "WetWithFewerChannels", { 0.5f, 0.5f }, { 0.5f }, 0.0 },
        LevelCase { "WetWithMoreChannels", { 0.5f }, { 0.5f, 0.9f }, 0.05 * decibels (2.0) },
        LevelCase { "WetWithoutChannels", { 0.5f }, {}, 0.05 * (decibels (0.5) + 100.0) }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (AutoGainEstimatorTest, LaterUpdatesMoveFromThePreviousCompensation)
{
    AutoGainEstimator estimator;
    const auto dry = constantBlock ({ 0.5f, 0.5f });
    const auto wet = constantBlock ({ 0.25f, 0.25f });
    const double difference = decibels (2.0);

    for (int update = 1; update <= 3; ++update)
    {
        for (int block = 0; block < kBlocksPerUpdate; ++block)
            estimator.update (dry, wet);
        // Each round closes 5% of the remaining gap: 6.02 dB × (1 - 0.95^n), about 0.30, 0.59 and
        // 0.86 dB.
        EXPECT_NEAR (estimator.getCompensation(), difference * (1.0 - std::pow (0.95, update)), 1.0e-4) << update;
    }
}

// The processor copy-constructs the incoming block as the estimator's first input. For a host
// block, which does not own its memory, the copy shares it and so holds the processed samples.
TEST (AutoGainEstimatorTest, CopyOfAHostBlockSharesItsMemorySoTheCompensationStaysAtZero)
{
    std::vector<float> left (kBlockSize), right (kBlockSize);
    float* hostChannels[] = { left.data(), right.data() };
    AutoGainEstimator estimator;

    for (int block = 0; block < 2 * kBlocksPerUpdate; ++block)
    {
        std::fill (left.begin(), left.end(), 0.5f);
        std::fill (right.begin(), right.end(), -0.5f);
        // Built on the two vectors without owning them, and rebuilt each block after the vectors
        // are refilled.
        juce::AudioBuffer<float> hostBlock (hostChannels, 2, kBlockSize);

        // A copy of the non-owning buffer, so the applyGain below also changes it and both inputs
        // end up at the same level.
        const juce::AudioBuffer<float> firstInput (hostBlock);
        hostBlock.applyGain (0.1f); // the chain makes the block 20 dB quieter
        estimator.update (firstInput, hostBlock);
    }

    // Equal levels on every update, so 400 updates leave the compensation at zero.
    EXPECT_EQ (estimator.getCompensation(), 0.0f);
}

TEST (AutoGainEstimatorTest, CopyOfABufferThatOwnsItsMemoryKeepsTheInput)
{
    AutoGainEstimator estimator;

    for (int block = 0; block < kBlocksPerUpdate; ++block)
    {
        auto ownedBlock = constantBlock ({ 0.5f, 0.5f });
        const juce::AudioBuffer<float> firstInput (ownedBlock);
        // Only the owned buffer is scaled: the copy keeps 0.5, a 20 dB gap, so one round of 200
        // updates gives 0.05 × 20 = 1 dB.
        ownedBlock.applyGain (0.1f);
        estimator.update (firstInput, ownedBlock);
    }

    EXPECT_NEAR (estimator.getCompensation(), 0.05 * 20.0, 1.0e-4);
}
