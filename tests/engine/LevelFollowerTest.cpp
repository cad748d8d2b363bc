/*
 * Tests two level meters. PeakFollower jumps to each sample's magnitude and then decays by a
 * release pole set by the sample rate. RmsWindow keeps a ring with one slot per whole block that
 * fits in a window length, and reports the root mean square over all its slots, so its level
 * builds up through the first window.
 */
#include "PeakFollower.h"
#include "RmsWindow.h"

#include <gtest/gtest.h>

#include <cmath>

// In every row the pole and the coefficient add up to 1. The loop test below shows the pole gives
// a decay to 1/e after 4410 samples at 44.1 kHz, which is 100 ms.
TEST (PeakFollowerTest, ReleasePoleFollowsTheSampleRate)
{
    struct Case
    {
        float sampleRate, pole, coefficient;
    };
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
    // One silent sample multiplies the envelope by the pole once.
    EXPECT_NEAR (follower.process (0.0f), 0.99977326f, 1.0e-7f);

    float envelope = 0.0f;
    // With the earlier silent sample this makes 4410 in all, so the envelope is pole^4410, about
    // e^-1.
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
    // Re-rating clears the envelope, so silence then reads 0 rather than a decay from 0.5.
    EXPECT_EQ (follower.process (0.0f), 0.0f);
    EXPECT_EQ (follower.process (-0.25f), 0.25f);
}

// Slots are the whole blocks that fit in the window: 44100 × 0.3 = 13230 samples, and 13230 / 512
// = 25.8, giving 25. A 16384-sample block fits none, and a block size of 0 also gives 0 slots.
TEST (RmsWindowTest, WindowHoldsTheWholeBlocksThatFitIn300Ms)
{
    struct Case
    {
        float sampleRate, blockSize;
        size_t slots;
    };
    const Case cases[] = {
        { 44100.0f, 512.0f, 25 },  { 44100.0f, 256.0f, 51 },   { 44100.0f, 1024.0f, 12 },
        { 44100.0f, 64.0f, 206 },  { 48000.0f, 512.0f, 28 },   { 96000.0f, 512.0f, 56 },
        { 44100.0f, 441.0f, 30 },  { 44100.0f, 1.0f, 13230 }, { 44100.0f, 16384.0f, 0 },
        { 44100.0f, 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, blocks of " << c.blockSize);
        RmsWindow window;
        window.prepare (c.sampleRate, c.blockSize, 300);
        EXPECT_EQ (window.getNumSlots(), c.slots);
    }
}

TEST (RmsWindowTest, LevelRisesOverTheFirstWindowAndHoldsAfterwards)
{
    RmsWindow window;
    EXPECT_EQ (window.getRms(), 0.0f); // unprepared: no slots
    window.push (0.5f);
    EXPECT_EQ (window.getRms(), 0.0f);

    window.prepare (44100.0f, 512.0f, 300);
    ASSERT_EQ (window.getNumSlots(), 25u);
    window.push (0.5f);
    // One 0.5 in 25 slots: sqrt(0.25 / 25) = 0.1.
    EXPECT_FLOAT_EQ (window.getRms(), 0.1f);

    for (int i = 1; i < 25; ++i)
        window.push (0.5f);
    EXPECT_FLOAT_EQ (window.getRms(), 0.5f);

    // The oldest slot is overwritten next.
    window.push (0.0f);
    // 24 slots of 0.25 and one of 0 give sqrt(6 / 25), about 0.49.
    EXPECT_FLOAT_EQ (window.getRms(), std::sqrt (24.0f * 0.25f / 25.0f));

    // Preparing again clears the ring.
    window.prepare (44100.0f, 512.0f, 300);
    EXPECT_EQ (window.getRms(), 0.0f);
}

// With 0 slots a push has nowhere to go, so the level stays 0.
TEST (RmsWindowTest, BlockLongerThanTheWindowIgnoresPushes)
{
    RmsWindow window;
    window.prepare (44100.0f, 16384.0f, 300);
    window.push (0.8f);
    EXPECT_EQ (window.getRms(), 0.0f);
}
