/*
 * Tests VuValue's static reading and exponent formulas and SampleRmsWindow's sample-by-sample 300
 * ms RMS. next blends a new reading as 0.1 of it plus 0.9 of the previous value, except in the
 * cases where it jumps straight to 1. exponentFor grows with trim and drive. The window tests
 * cover its fill-up, flushing of old samples, the running sum staying non-negative through float
 * drift, and how long a non-finite sample keeps spoiling the level.
 */
#include "engine/meters/SampleRmsWindow.h"
#include "engine/meters/VuValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

TEST (VuValueTest, ReadingFollowsTheCompressionCurve)
{
    const float exponent = 0.25f;
    const float previous = 0.3f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The expected reading for equal levels of 0.5: 0.5^-2.2 is about 13.24 dB, which is divided
    // by 81 and raised to the exponent.
    const float equalHalfLevels = std::pow (static_cast<float> (20.0 * std::log10 (std::pow (0.5, -2.2)) / 81.0), exponent);

    struct Case
    {
        const char* what;
        float input, output, expected;
    };
    // Smoothed cases expect 0.1 times the new reading plus 0.9 times previous; the cases that
    // expect 1 get it with no smoothing.
    const Case cases[] = {
        { "silence on both sides: full reading, smoothed", 0.0f, 0.0f, 0.1f + 0.9f * previous },
        { "levels under the floor count as the floor", 0.0005f, 0.0009f, 0.1f + 0.9f * previous },
        { "equal levels of 0.5: about 13.2 dB", 0.5f, 0.5f, 0.1f * equalHalfLevels + 0.9f * previous },
        { "output below the input's curve: 1 at once", 1.0f, 0.9f, 1.0f },
        { "input level not a number", nan, 0.5f, 1.0f },
        { "output level not a number", 0.5f, nan, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (VuValue::next (c.input, c.output, exponent, previous), c.expected, 1.0e-5f);
    }

    EXPECT_NEAR (equalHalfLevels, std::pow (13.2445f / 81.0f, exponent), 1.0e-4f);
    // The reading never passes 1, however full the previous one.
    EXPECT_EQ (VuValue::next (0.0f, 0.0f, exponent, 1.0f), 1.0f);
}

TEST (VuValueTest, ExponentGrowsWithTrimAndDriveAndMoreSoInLimitMode)
{
    const float minus12Db = std::pow (10.0f, -0.6f);
    // The cases fit 0.1 times (trim plus 3 times drive), with 5.5 in place of 3 in limit mode; a
    // -12 dB trim is the linear 10^-0.6, about 0.2512.
    EXPECT_FLOAT_EQ (VuValue::exponentFor (1.0f, 0.5f, false), 0.1f * (1.0f + 3.0f * 0.5f));
    EXPECT_FLOAT_EQ (VuValue::exponentFor (1.0f, 0.5f, true), 0.1f * (1.0f + 5.5f * 0.5f));
    EXPECT_FLOAT_EQ (VuValue::exponentFor (minus12Db, 1.0f, false), 0.1f * (0.2511886f + 3.0f));
}

TEST (SampleRmsWindowTest, LevelIsTheRmsOfTheLast300MsAt441Khz)
{
    SampleRmsWindow window;
    // 13230 samples is 300 ms at 44.1 kHz.
    ASSERT_EQ (window.getLength(), 13230);
    EXPECT_EQ (window.getRms(), 0.0f);

    const std::vector<float> half (13230 / 2, 0.5f);
    window.addSamples (half.data(), static_cast<int> (half.size()));
    // Half the window holds 0.5 and the rest zeros: sqrt(0.25 × 6615 / 13230), about 0.354.
    EXPECT_NEAR (window.getRms(), std::sqrt (0.25f * 6615.0f / 13230.0f), 1.0e-5f);
    window.addSamples (half.data(), static_cast<int> (half.size()));
    EXPECT_NEAR (window.getRms(), 0.5f, 1.0e-5f);

    // Old samples leave the window.
    const std::vector<float> silence (13230, 0.0f);
    window.addSamples (silence.data(), static_cast<int> (silence.size()));
    EXPECT_EQ (window.getRms(), 0.0f);
}

// A plain running float sum, as the window would keep without its repair, to show that the
// signal below really drives such a sum below zero.
float naiveRunningSum (const std::vector<float>& samples, int length)
{
    std::vector<float> ring (static_cast<size_t> (length), 0.0f);
    float sum = 0.0f;
    size_t index = 0;
    for (const float x : samples)
    {
        // Subtracting the evicted square and adding the new one leaves rounding error in the sum,
        // which can take it below zero once the loud samples have left.
        sum -= ring[index] * ring[index];
        ring[index] = x;
        sum += x * x;
        index = (index + 1) % ring.size();
    }
    return sum;
}

TEST (SampleRmsWindowTest, RunningSumNeverDriftsBelowZero)
{
    // Loud noise, then a stretch of near-silence long enough to flush it out of the window.
    for (unsigned seed = 1; seed <= 200; ++seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> samples;
        for (int i = 0; i < 20000; ++i)
            samples.push_back (noise (random));
        for (int i = 0; i < 13230; ++i)
            samples.push_back (1.0e-4f * noise (random));

        // Seeds whose naive sum stays non-negative don't show the drift, so only the first seed
        // that does is checked against the window.
        if (naiveRunningSum (samples, 13230) >= 0.0f)
            continue;

        SampleRmsWindow window;
        // Fed in 512-sample blocks, the last one shorter.
        for (size_t start = 0; start < samples.size(); start += 512)
            window.addSamples (samples.data() + start, static_cast<int> (std::min<size_t> (512, samples.size() - start)));

        SCOPED_TRACE (seed);
        // A NaN level fails this comparison as well as a negative one.
        EXPECT_GE (window.getRms(), 0.0f);
        EXPECT_LT (window.getRms(), 1.0e-3f); // near-silence reads as such
        return;
    }
    FAIL() << "no seed drove the naive running sum below zero; the test no longer shows the fault";
}

TEST (SampleRmsWindowTest, NonFiniteSampleSpoilsTheLevelOnlyWhileInsideTheWindow)
{
    // 3.0e38 is finite, but its square overflows float to infinity.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0e38f })
    {
        SCOPED_TRACE (bad);
        SampleRmsWindow window;
        const std::vector<float> block (441, 0.25f);
        window.addSamples (block.data(), static_cast<int> (block.size()));
        window.addSamples (&bad, 1);
        // Passes only if the level is non-finite or at least 1.
        EXPECT_FALSE (std::isfinite (window.getRms()) && window.getRms() < 1.0f);

        // 29 blocks of 441 samples (12,789) keep the bad sample inside; one more pushes it out.
        for (int i = 0; i < 29; ++i)
            window.addSamples (block.data(), static_cast<int> (block.size()));
        EXPECT_FALSE (std::isfinite (window.getRms()) && window.getRms() < 1.0f);

        // This block brings the samples after the bad one to 13230, the full window, so the bad
        // sample drops out and only 0.25 values remain.
        window.addSamples (block.data(), static_cast<int> (block.size()));
        EXPECT_NEAR (window.getRms(), 0.25f, 1.0e-4f);
    }
}
