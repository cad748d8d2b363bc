/*
 * Checks that MeterFeed turns one audio block into the peak and RMS values it stores in five
 * atomics. Each expected value is rebuilt with a fresh PeakFollower or RmsWindow fed the same
 * samples, and the two are compared exactly. Each test builds its own Meters, calls prepare with
 * the rate and block size before any feedLevels, and reads the atomics back afterwards; the mono,
 * bypass and empty-block cases follow the same pattern.
 */
#include "engine/meters/MeterFeed.h"
#include "engine/meters/PeakFollower.h"
#include "engine/meters/RmsWindow.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 64;

// Members initialise in declaration order, so the five atomics exist before feed is constructed
// from them; the tests read back whatever the feed writes there.
struct Meters
{
    std::atomic<float> vu { 0.0f };
    std::atomic<float> peak1 { 0.0f };
    std::atomic<float> rms1 { 0.0f };
    std::atomic<float> peak2 { 0.0f };
    std::atomic<float> rms2 { 0.0f };
    MeterFeed feed { vu, peak1, rms1, peak2, rms2 };
};

// A decaying ramp whose largest sample comes first, so the envelope at the end of the block differs
// from the block's peak and from its last sample.
juce::AudioBuffer<float> fallingBlock (float firstChannelScale, float secondChannelScale)
{
    juce::AudioBuffer<float> block (2, kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
    {
        // Runs from 1 at sample 0 down to 1/64 at sample 63; channel 1 is negated, so the follower
        // must work on magnitudes to match.
        const float value = 1.0f - static_cast<float> (i) / static_cast<float> (kBlockSize);
        block.setSample (0, i, firstChannelScale * value);
        block.setSample (1, i, -secondChannelScale * value);
    }
    return block;
}

float envelopeAfter (const juce::AudioBuffer<float>& block, int channel)
{
    // A fresh follower at the feed's rate, starting from a zero envelope, so its final value is
    // what a newly prepared feed should store after one block.
    PeakFollower follower (static_cast<float> (kSampleRate));
    float envelope = 0.0f;
    for (int i = 0; i < block.getNumSamples(); ++i)
        envelope = follower.process (block.getSample (channel, i));
    return envelope;
}
} // namespace

TEST (MeterFeedTest, StoresEachChannelsEnvelopeAndWindowAtTheEndOfTheBlock)
{
    Meters meters;
    meters.feed.prepare (kSampleRate, kBlockSize);
    const auto block = fallingBlock (0.8f, 0.4f);

    meters.feed.feedLevels (block, 1);

    EXPECT_EQ (meters.peak1.load(), envelopeAfter (block, 0));
    EXPECT_EQ (meters.peak2.load(), envelopeAfter (block, 1));
    EXPECT_LT (meters.peak1.load(), 0.8f); // the envelope fell after the first sample

    RmsWindow first, second;
    // Prepared with the feed's rate, block size and the 300 argument, then given one push of the
    // block's RMS: the state the feed's window should reach after one block.
    first.prepare (static_cast<float> (kSampleRate), static_cast<float> (kBlockSize), 300);
    second.prepare (static_cast<float> (kSampleRate), static_cast<float> (kBlockSize), 300);
    first.push (block.getRMSLevel (0, 0, kBlockSize));
    second.push (block.getRMSLevel (1, 0, kBlockSize));
    EXPECT_EQ (meters.rms1.load(), first.getRms());
    EXPECT_EQ (meters.rms2.load(), second.getRms());
}

TEST (MeterFeedTest, MonoShowsItsChannelOnBothMetersAndBypassZeroesThem)
{
    Meters meters;
    meters.feed.prepare (kSampleRate, kBlockSize);
    const auto block = fallingBlock (0.8f, 0.4f);

    meters.feed.feedLevels (block, 0);
    EXPECT_EQ (meters.peak2.load(), meters.peak1.load());
    EXPECT_EQ (meters.rms2.load(), meters.rms1.load());
    EXPECT_GT (meters.peak1.load(), 0.0f);

    meters.feed.showBypass();
    for (const auto* level : { &meters.peak1, &meters.rms1, &meters.peak2, &meters.rms2 })
        EXPECT_EQ (level->load(), 0.0f);
    EXPECT_GT (meters.vu.load(), 0.0f); // easing to rest at 1
}

TEST (MeterFeedTest, AnEmptyBlockKeepsThePeaks)
{
    Meters meters;
    meters.feed.prepare (kSampleRate, kBlockSize);
    meters.feed.feedLevels (fallingBlock (0.8f, 0.4f), 1);
    const float peak1 = meters.peak1.load();
    const float peak2 = meters.peak2.load();

    // Two channels but zero samples: the peaks must come through unchanged rather than decay or
    // reset.
    juce::AudioBuffer<float> empty (2, 0);
    meters.feed.feedLevels (empty, 1);
    EXPECT_EQ (meters.peak1.load(), peak1);
    EXPECT_EQ (meters.peak2.load(), peak2);
}
