#include "editor/widgets/FilmStrip.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

namespace
{
using namespace quillon::ui::filmstrip;

TEST (FilmStripTest, StepIsTheCeilingOfTheProportionClampedToTheSteps)
{
    EXPECT_EQ (stepForValue (0.0, 0.0, 1.0, 58), 0);
    EXPECT_EQ (stepForValue (1.0, 0.0, 1.0, 58), 58);
    EXPECT_EQ (stepForValue (1.0e-9, 0.0, 1.0, 58), 1);       // the ceiling rises at once
    EXPECT_EQ (stepForValue (0.5, 0.0, 1.0, 59), 30);         // ceil (29.5)
    EXPECT_EQ (stepForValue (-12.0, -12.0, 12.0, 58), 0);
    EXPECT_EQ (stepForValue (2.0, 0.0, 1.0, 58), 58);         // rounding above the top
    EXPECT_EQ (stepForValue (-1.0, 0.0, 1.0, 58), 0);         // and below the bottom
    EXPECT_EQ (stepForValue (1.0e300, 0.0, 1.0, 4), 4);        // a product far beyond int
}

TEST (FilmStripTest, RangesThatGiveNoFiniteProportionAreStepZero)
{
    EXPECT_EQ (stepForValue (3.0, 3.0, 3.0, 58), 0);  // 0 / 0
    EXPECT_EQ (stepForValue (4.0, 3.0, 3.0, 58), 0);  // 1 / 0
    EXPECT_EQ (stepForValue (std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0, 58), 0);
}

TEST (FilmStripTest, StepToFrameRules)
{
    EXPECT_EQ (frameForStep (0, 58, StepToFrame::same), 0);
    EXPECT_EQ (frameForStep (58, 58, StepToFrame::same), 58);
    EXPECT_EQ (frameForStep (0, 58, StepToFrame::plusOne), 1);
    EXPECT_EQ (frameForStep (58, 58, StepToFrame::plusOne), 59);

    // Bipolar, centre step 64: the centre is unlit frame 0, the left arc counts outwards to 64,
    // the right arc is the step itself.
    EXPECT_EQ (frameForStep (64, 128, StepToFrame::bipolar), 0);
    EXPECT_EQ (frameForStep (63, 128, StepToFrame::bipolar), 1);
    EXPECT_EQ (frameForStep (0, 128, StepToFrame::bipolar), 64);
    EXPECT_EQ (frameForStep (65, 128, StepToFrame::bipolar), 65);
    EXPECT_EQ (frameForStep (128, 128, StepToFrame::bipolar), 128);
}

TEST (FilmStripTest, KnobFramesStartAtTheRoundedDownShareOfTheHeight)
{
    EXPECT_EQ (knobFrameArea (64, 64 * 60, 60, 0), juce::Rectangle<int> (0, 0, 64, 64));
    EXPECT_EQ (knobFrameArea (64, 64 * 60, 60, 59), juce::Rectangle<int> (0, 59 * 64, 64, 64));
    // 10 rows in 3 frames: frames start at 0, 3 and 6 and are 3 rows tall.
    EXPECT_EQ (knobFrameArea (5, 10, 3, 1), juce::Rectangle<int> (0, 3, 5, 3));
    EXPECT_EQ (knobFrameArea (5, 10, 3, 2), juce::Rectangle<int> (0, 6, 5, 3));
}

struct DisplayCase
{
    float value;
    std::uint64_t frames;
    int frame;
};

void PrintTo (const DisplayCase& c, std::ostream* out)
{
    *out << c.value << " of " << c.frames << " frames";
}

class DisplayFrameTest : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P (DisplayFrameTest, LevelPicksTheTruncatedFrameInsideTheStripAndNeverAbove60)
{
    const auto& c = GetParam();
    EXPECT_EQ (displayFrameIndex (c.value, c.frames), c.frame) << "value " << c.value << ", " << c.frames << " frames";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DisplayFrameTest,
    ::testing::Values (DisplayCase { 0.0f, 60, 0 }, DisplayCase { -0.5f, 60, 0 }, DisplayCase { 0.999f, 60, 59 },
                       DisplayCase { 1.0f, 60, 59 },      // 60 is past the strip: its last frame
                       DisplayCase { 0.5f, 60, 30 }, DisplayCase { 0.5f, 141, 60 },     // 70, capped at 60
                       DisplayCase { 60.0f / 141.0f, 141, 60 }, DisplayCase { 0.42f, 141, 59 },
                       DisplayCase { 1.0f, 141, 60 }, DisplayCase { 5.0f, 141, 60 },
                       DisplayCase { 0.9f, 1, 0 },
                       // Nothing that is not a finite level within reach of an int picks a frame.
                       DisplayCase { std::numeric_limits<float>::quiet_NaN(), 141, 0 },
                       DisplayCase { std::numeric_limits<float>::infinity(), 60, 0 },
                       DisplayCase { -std::numeric_limits<float>::infinity(), 60, 0 },
                       DisplayCase { 3.0e38f, 141, 0 }, DisplayCase { 2.0e9f, 60, 0 }));

TEST (FilmStripTest, DisplayFramesAreWholeFrameHeightsApart)
{
    // 19740 rows in 141 frames of 140.
    EXPECT_EQ (displayFrameArea (4, 19740, 141, 60), juce::Rectangle<int> (0, 60 * 140, 4, 140));
    // 10 rows in 3 frames of 3: the display's frames start at multiples of 3.
    EXPECT_EQ (displayFrameArea (5, 10, 3, 2), juce::Rectangle<int> (0, 6, 5, 3));
}
} // namespace
