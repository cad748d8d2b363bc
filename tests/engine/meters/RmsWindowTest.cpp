/*
 * Checks RmsWindow's slot count, its mean over all slots including unfilled ones, ring overwrite,
 * reset on prepare, and that pushes are ignored when there are no slots.
 */
#include "engine/meters/RmsWindow.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (RmsWindowTest, WindowHoldsTheWholeBlocksThatFitIn300Ms)
{
    struct Case
    {
        float sampleRate, blockSize;
        size_t slots;
    };
    // Slots are the whole blocks that fit in 300 ms: 13230 samples at 44.1 kHz over 512 gives
    // 25.8, kept as 25; a block size of 0 gives 0 slots.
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
    // Unfilled slots count as zero in the mean: sqrt(0.25 / 25) = 0.1.
    EXPECT_FLOAT_EQ (window.getRms(), 0.1f);

    for (int i = 1; i < 25; ++i)
        window.push (0.5f);
    EXPECT_FLOAT_EQ (window.getRms(), 0.5f);

    // The oldest slot is overwritten next.
    window.push (0.0f);
    // Twenty-four slots of 0.5 squared and one of 0 are left in the mean.
    EXPECT_FLOAT_EQ (window.getRms(), std::sqrt (24.0f * 0.25f / 25.0f));

    // Preparing again clears the ring.
    window.prepare (44100.0f, 512.0f, 300);
    EXPECT_EQ (window.getRms(), 0.0f);
}

TEST (RmsWindowTest, BlockLongerThanTheWindowIgnoresPushes)
{
    RmsWindow window;
    window.prepare (44100.0f, 16384.0f, 300);
    window.push (0.8f);
    EXPECT_EQ (window.getRms(), 0.0f);
}
