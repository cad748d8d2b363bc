/*
 * Tests the window-size helpers in ws. usableRatio turns a stored scale ratio into one a window
 * can be made from. sizeForRatio turns a ratio into a truncated width and height.
 * applyResizeLimits sets up a JUCE constrainer. The parameterised cases check which stored ratios
 * pass through unchanged and which map to the minimum, default or maximum ratio. The other tests
 * check the sizes that ratios give and the limits the constrainer enforces for extreme requests.
 */
#include "editor/window/EditorWindowSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ws = quillon::ui::windowsize;

namespace
{
struct RatioCase
{
    const char* name;
    double stored;
    double used;
};

// Lets gtest print each failing case by its name instead of its raw bytes.
void PrintTo (const RatioCase& ratioCase, std::ostream* stream)
{
    *stream << ratioCase.name;
}

class StoredRatio : public ::testing::TestWithParam<RatioCase>
{
};

TEST_P (StoredRatio, IsUsedAsStoredUnlessNoWindowCouldBeMadeFromIt)
{
    // An exact comparison works even for the NaN case, because the expected value there is
    // kDefaultRatio, not NaN.
    EXPECT_EQ (ws::usableRatio (GetParam().stored), GetParam().used);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The lambda names each instantiated test after its case, so the names must stay unique and valid
// as identifiers.
INSTANTIATE_TEST_SUITE_P (
    Editor, StoredRatio,
    ::testing::Values (RatioCase { "Default", 0.55, 0.55 }, RatioCase { "TwiceTheDesign", 2.0, 2.0 },
                       RatioCase { "BelowTheResizerLimit", 0.1, 0.1 },
                       RatioCase { "LargestShowable", 6.5, 6.5 },
                       RatioCase { "FloatQuotient", static_cast<double> (687.0f / 1250.0f), static_cast<double> (687.0f / 1250.0f) },
                       RatioCase { "Zero", 0.0, ws::kMinimumRatio }, RatioCase { "Negative", -0.5, ws::kMinimumRatio },
                       RatioCase { "NegativeInfinity", -infinity, ws::kMinimumRatio },
                       RatioCase { "LessThanAPixel", 0.0005, ws::kMinimumRatio },
                       RatioCase { "NotANumber", nan, ws::kDefaultRatio },
                       RatioCase { "Huge", 1.0e9, ws::kMaximumRatio },
                       RatioCase { "Infinity", infinity, ws::kMaximumRatio }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (EditorWindowSize, SizesFollowTheRatioTruncated)
{
    // 1250 × 0.55 = 687.5 truncates to 687, and 1102 × 0.55 = 606.1 truncates to 606.
    EXPECT_EQ (ws::sizeForRatio (0.55), juce::Point<int> (687, 606));
    // The stored width quotient 0.5496 gives 1102 × 0.5496 = 605.66, so truncation loses a pixel
    // of height.
    EXPECT_EQ (ws::sizeForRatio (ws::ratioForWidth (687)), juce::Point<int> (687, 605));
    EXPECT_EQ (ws::sizeForRatio (2.0), juce::Point<int> (2500, 2204));
    // The round trip through the ratio lands just below 312, so truncation gives 311.
    EXPECT_EQ (ws::sizeForRatio (ws::ratioForWidth (312)), juce::Point<int> (311, 275));
    EXPECT_EQ (ws::sizeForRatio (ws::kMinimumRatio), juce::Point<int> (312, 275));
    // The ratio that oversized values are mended to gives exactly the design size.
    EXPECT_EQ (ws::sizeForRatio (ws::kMaximumRatio), juce::Point<int> (1250, 1102));
}

// Every mended ratio gives a window the corner resizer can take hold of.
TEST (EditorWindowSize, MendedRatiosGiveWindowsWithinTheLimits)
{
    // The values 1.0e300 and 1.0e-12 probe the upper and lower clamps, beyond the single-case
    // table.
    for (double stored : { 0.0, -3.0, nan, infinity, -infinity, 1.0e300, 1.0e-12 })
    {
        const auto size = ws::sizeForRatio (ws::usableRatio (stored));
        EXPECT_GE (size.x, ws::kMinimumWidth) << stored;
        EXPECT_GE (size.y, ws::kMinimumHeight) << stored;
        EXPECT_LE (size.x, ws::kDesignWidth) << stored;
        EXPECT_LE (size.y, ws::kDesignHeight) << stored;
    }
}

// The resizer keeps 1250:1102 and stays between 312 x 275 and 1250 x 1102, whatever is asked.
TEST (EditorWindowSize, ResizerKeepsTheAspectRatioWithinTheLimits)
{
    juce::ComponentBoundsConstrainer constrainer;
    ws::applyResizeLimits (constrainer);
    for (auto [width, height] : { std::pair { 900, 100 }, std::pair { 100, 900 }, std::pair { 5000, 5000 },
                                  std::pair { 10, 10 }, std::pair { 700, 617 }, std::pair { 1000, 0 } })
    {
        juce::Rectangle<int> bounds (0, 0, width, height);
        // Stretching bottom and right only, from a 687 × 606 start, is how the corner resizer
        // drags.
        constrainer.checkBounds (bounds, { 0, 0, 687, 606 }, {}, false, false, true, true);
        EXPECT_GE (bounds.getWidth(), 312) << width << " x " << height;
        EXPECT_GE (bounds.getHeight(), 275) << width << " x " << height;
        EXPECT_LE (bounds.getWidth(), 1250) << width << " x " << height;
        EXPECT_LE (bounds.getHeight(), 1102) << width << " x " << height;
        // One pixel of slack allows for the height rounding when the aspect ratio is applied.
        EXPECT_NEAR (bounds.getWidth() * 1102.0 / 1250.0, bounds.getHeight(), 1.0) << width << " x " << height;
    }
}
} // namespace
