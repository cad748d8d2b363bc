/*
 * Pins PeakFollower's behaviour: the release pole and coefficient at three sample rates, an
 * instant attack with exponential release, rectification of negative input, an envelope reset on
 * setSampleRate, and bit-identical results between processBlock and per-sample process.
 */
#include "engine/meters/PeakFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

TEST (PeakFollowerTest, ReleasePoleFollowsTheSampleRate)
{
    struct Case
    {
        float sampleRate, pole, coefficient;
    };
    // Each coefficient is one minus its pole to within float rounding, and doubling the rate
    // roughly halves the coefficient.
    const Case cases[] = {
        { 44100.0f, 0.99977326f, 0.00022673607f },
        { 48000.0f, 0.99979168f, 0.00020831823f },
        { 96000.0f, 0.99989581f, 0.00010418892f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        const PeakFollower follower (c.sampleRate);
        EXPECT_FLOAT_EQ (follower.getReleasePole(), c.pole);
        EXPECT_NEAR (follower.getReleaseCoefficient(), c.coefficient, 2.0e-9f);

        // Re-rating from another rate lands on the same values.
        PeakFollower rerated (c.sampleRate == 44100.0f ? 96000.0f : 44100.0f);
        rerated.setSampleRate (c.sampleRate);
        EXPECT_EQ (rerated.getReleasePole(), follower.getReleasePole());
    }
}

TEST (PeakFollowerTest, JumpsToAPeakAndFallsToOneOverEAfterTheReleaseTime)
{
    PeakFollower follower (44100.0f);
    EXPECT_EQ (follower.process (1.0f), 1.0f);
    EXPECT_NEAR (follower.process (0.0f), 0.99977326f, 1.0e-7f);

    float envelope = 0.0f;
    // Counting the zero sample fed just above, 4410 zero samples at 44.1 kHz have passed, and the
    // envelope should sit near e^-1.
    for (int i = 1; i < 4410; ++i)
        envelope = follower.process (0.0f);
    EXPECT_NEAR (envelope, std::exp (-1.0f), 1.0e-3f);

    // A louder sample takes over at once, even mid-release.
    EXPECT_EQ (follower.process (0.9f), 0.9f);
}

TEST (PeakFollowerTest, FollowsMagnitudesAndRestartsWhenReRated)
{
    PeakFollower follower (48000.0f);
    EXPECT_EQ (follower.process (-0.5f), 0.5f);

    follower.setSampleRate (44100.0f);
    // Zero rather than a decayed 0.5 shows that re-rating restarts the envelope at zero.
    EXPECT_EQ (follower.process (0.0f), 0.0f);
    EXPECT_EQ (follower.process (-0.25f), 0.25f);
}

// The meters feed whole blocks; a block must leave the envelope exactly where the same samples fed
// one at a time leave it, a not-a-number in the last block included.
TEST (PeakFollowerTest, BlockGivesTheSameEnvelopeAsSampleBySample)
{
    std::vector<float> samples;
    for (int i = 0; i < 3000; ++i)
        samples.push_back (0.8f * std::sin (0.013f * static_cast<float> (i)) * (i % 700 < 350 ? 1.0f : 0.01f));
    samples[2990] = std::numeric_limits<float>::quiet_NaN();

    PeakFollower bySample (48000.0f);
    PeakFollower byBlock (48000.0f);
    size_t start = 0;
    // The sizes sum to the 3000 samples and include a zero-length block; the last block starts at
    // 1576, so it holds the NaN at index 2990.
    for (const size_t size : { 1u, 64u, 511u, 0u, 1000u, 1424u })
    {
        float expected = 0.0f;
        for (size_t i = start; i < start + size; ++i)
            expected = bySample.process (samples[i]);
        const float actual = byBlock.processBlock (samples.data() + start, static_cast<int> (size));
        if (size > 0)
        {
            // Compared bit for bit, because a NaN envelope never compares equal to itself.
            EXPECT_EQ (std::memcmp (&actual, &expected, sizeof (float)), 0) << "block at " << start;
        }
        start += size;
    }
    ASSERT_EQ (start, samples.size());
}
