/*
 * Paints each film-strip knob look-and-feel with synthetic strips from makeFrameStrip, then uses
 * frameShownBy on a sampled pixel to find which frame the slider drew. A table of knob classes
 * gives each class's frame count, the frames its range ends and first step show, and whether it
 * highlights on hover. That table drives the parameterised suites, and knobClass picks single rows
 * for cases with class-specific numbers. KnobFixture owns the look-and-feel and attaches it to a
 * rotary slider with no text box. Further tests cover degenerate strips, stretching to odd bounds,
 * skewed ranges and the hover highlight drawn in a desktop window.
 */
#include "editor/widgets/FilmStripKnobLookAndFeels.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

namespace
{
using namespace quillon::ui;
using quillon::test::frameColour;
using quillon::test::frameShownBy;
using quillon::test::makeFrameStrip;
using quillon::test::paintComponent;

// Each synthetic frame is 8 by 8, while the fixture's slider defaults to 40 by 40, so every check
// depends on the frame being stretched to the slider's bounds.
constexpr int frameSize = 8;

// atMinimum and atMaximum are the frame indices shown at the range ends, and firstStepAboveMinimum
// is the frame shown just above the minimum. For example, B rests on frame 1 and steps to 2, while
// BI rests on 64 and tops out at 128 of its 130 frames.
struct KnobClass
{
    const char* name;
    std::function<std::unique_ptr<FilmStripKnobLookAndFeel> (juce::Image)> make;
    int frames;
    int atMinimum;
    int atMaximum;
    int firstStepAboveMinimum;
    bool highlightsOnHover;
};

void PrintTo (const KnobClass& c, std::ostream* out)
{
    *out << c.name;
}

// Hands the given strip to the class's strip-taking constructor, so tests can supply null, short
// or transparent strips.
template <typename LookAndFeel>
std::function<std::unique_ptr<FilmStripKnobLookAndFeel> (juce::Image)> maker()
{
    return [] (juce::Image strip) { return std::make_unique<LookAndFeel> (std::move (strip)); };
}

// The strips' frame counts and the frames their ends show, as the editor's artwork expects them.
const KnobClass knobClasses[] = {
    { "BI", maker<CustomLookAndFeelBI>(), 130, 64, 128, 63, true },
    { "REV", maker<CustomLookAndFeelREV>(), 60, 0, 58, 1, true },
    { "Kn", maker<CustomLookAndFeelKn>(), 60, 0, 58, 1, true },
    { "A", maker<CustomLookAndFeelA>(), 60, 0, 59, 1, false },
    { "B", maker<CustomLookAndFeelB>(), 60, 1, 59, 2, false },
    { "C", maker<CustomLookAndFeelC>(), 60, 0, 59, 1, false },
    { "D", maker<CustomLookAndFeelD>(), 60, 0, 59, 1, false },
    { "E", maker<CustomLookAndFeelE>(), 5, 0, 4, 1, false },
    { "F", maker<CustomLookAndFeelF>(), 7, 0, 6, 1, false },
};

class KnobFixture
{
public:
    // The strip is moved into the look-and-feel. The slider uses no text box, so the rotary
    // drawing gets the whole width by height.
    KnobFixture (const KnobClass& knobClass, juce::Image strip, int width = 40, int height = 40)
        : lookAndFeel (knobClass.make (std::move (strip)))
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 150, 100);
        slider.setBounds (0, 0, width, height);
        slider.setLookAndFeel (lookAndFeel.get());
    }

    // By default the strip holds exactly the class's frame count of 8 by 8 frames.
    KnobFixture (const KnobClass& knobClass, int width = 40, int height = 40)
        : KnobFixture (knobClass, makeFrameStrip (frameSize, frameSize, knobClass.frames), width, height)
    {
    }

    // The slider's look-and-feel is cleared before the members go, so the slider is torn down
    // without pointing at the fixture's look-and-feel.
    ~KnobFixture() { slider.setLookAndFeel (nullptr); }

    // The value is set without notification, the slider is painted to an image, and only the
    // centre pixel is read. The default range of -12 to 12 matches the ends listed in the table.
    int frameAt (double value, double minimum = -12.0, double maximum = 12.0)
    {
        slider.setRange (minimum, maximum, 0.0);
        slider.setValue (value, juce::dontSendNotification);
        const auto image = paintComponent (slider);
        return frameShownBy (image.getPixelAt (slider.getWidth() / 2, slider.getHeight() / 2));
    }

    std::unique_ptr<FilmStripKnobLookAndFeel> lookAndFeel;
    juce::Slider slider;
};

class EveryKnobClass : public ::testing::TestWithParam<KnobClass>
{
};

TEST_P (EveryKnobClass, EndsAndTheFirstStepShowTheirFrames)
{
    const auto& knob = GetParam();
    KnobFixture fixture (knob);

    EXPECT_EQ (fixture.lookAndFeel->getLayout().frames, knob.frames);
    EXPECT_EQ (fixture.frameAt (-12.0), knob.atMinimum);
    EXPECT_EQ (fixture.frameAt (12.0), knob.atMaximum);
    // A millionth above the minimum already moves one frame for most classes, because the
    // proportion is rounded up: for A, 1e-6 / 24 * 59 is just above 0, which rounds up to 1.
    EXPECT_EQ (fixture.frameAt (-12.0 + 1.0e-6), knob.firstStepAboveMinimum);
}

// The framework asserts on a range of zero width (in Debug builds) but lets a Release build run on;
// this keeps its expected complaints from failing the test.
class ScopedFrameworkAssertionsIgnored : private juce::Logger
{
public:
    // Becomes the current logger and keeps the previous one for the destructor to restore.
    // logMessage discards everything, so messages routed through the logger during the test are
    // dropped.
    ScopedFrameworkAssertionsIgnored() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ScopedFrameworkAssertionsIgnored() override { juce::Logger::setCurrentLogger (previous); }

private:
    void logMessage (const juce::String&) override {}
    juce::Logger* previous;
};

TEST_P (EveryKnobClass, ZeroWidthRangeShowsStepZero)
{
    const auto& knob = GetParam();
    KnobFixture fixture (knob);
    const ScopedFrameworkAssertionsIgnored zeroWidthRangeComplaints;
    // With the minimum equal to the maximum there is no proportion to take, and the knob is
    // expected to rest on its minimum frame.
    EXPECT_EQ (fixture.frameAt (5.0, 5.0, 5.0), knob.atMinimum);
}

TEST_P (EveryKnobClass, StripWithFewerRowsThanFramesDrawsNothing)
{
    const auto& knob = GetParam();
    // The strip is 8 wide with 1-pixel rows and one row fewer than the class has frames. A strip
    // too short to hold every frame must leave the slider fully transparent.
    KnobFixture fixture (knob, makeFrameStrip (8, 1, knob.frames - 1));
    fixture.slider.setRange (0.0, 1.0, 0.0);
    fixture.slider.setValue (0.7);
    const auto image = paintComponent (fixture.slider);

    // ASSERT stops at the first drawn pixel instead of reporting every pixel of the 40 by 40
    // image.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST_P (EveryKnobClass, NullStripDrawsNothing)
{
    // A null image in place of a strip must also leave every pixel transparent.
    KnobFixture fixture (GetParam(), juce::Image());
    fixture.slider.setRange (0.0, 1.0, 0.0);
    fixture.slider.setValue (0.7);
    const auto image = paintComponent (fixture.slider);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST_P (EveryKnobClass, FrameIsStretchedOverBoundsOfAnotherShapeFromTheSlidersOrigin)
{
    const auto& knob = GetParam();
    KnobFixture fixture (knob, 90, 24);
    fixture.slider.setRange (-12.0, 12.0, 0.0);
    fixture.slider.setValue (12.0);

    // x and y of the call are not consulted: the frame always fills from (0, 0).
    juce::Image image (juce::Image::ARGB, 90, 24, true);
    {
        juce::Graphics g (image);
        // The call passes an x of 30 and a y of 10, yet the frame is expected over the full 90 by
        // 24 image. The corners 2 in and the centre are sampled below.
        fixture.lookAndFeel->drawRotarySlider (g, 30, 10, 90, 24, 0.0f, 0.0f, 1.0f, fixture.slider);
    }

    for (const auto point : { juce::Point<int> (2, 2), juce::Point<int> (87, 2), juce::Point<int> (2, 21),
                              juce::Point<int> (87, 21), juce::Point<int> (45, 12) })
        EXPECT_EQ (frameShownBy (image.getPixelAt (point.x, point.y)), knob.atMaximum) << point.toString();
}

INSTANTIATE_TEST_SUITE_P (Classes, EveryKnobClass, ::testing::ValuesIn (knobClasses),
                          [] (const auto& testParam) { return std::string (testParam.param.name); });

// A linear search by name. It throws rather than returning nothing, so a misspelt class fails the
// test at once.
const KnobClass& knobClass (const char* name)
{
    for (const auto& knob : knobClasses)
        if (juce::String (knob.name) == name)
            return knob;
    throw std::logic_error ("no such knob class");
}

TEST (FilmStripKnobLookAndFeelsTest, MiddleOfTheRangeRoundsItsHalfStepUp)
{
    KnobFixture fixture (knobClass ("A"));
    EXPECT_EQ (fixture.frameAt (0.5, 0.0, 1.0), 30); // ceil (29.5)
}

TEST (FilmStripKnobLookAndFeelsTest, BipolarRingGrowsFromTheCentreToEitherSide)
{
    // BI shows frame 0 at the centre. Above it the frame is ceil(p * 128), so 0.75 gives 96. Below
    // it the frame is 64 minus ceil(p * 128), so 0.25 gives 32 and the minimum gives 64.
    KnobFixture fixture (knobClass ("BI"));
    EXPECT_EQ (fixture.frameAt (0.5, 0.0, 1.0), 0);
    EXPECT_EQ (fixture.frameAt (0.5 + 1.0e-6, 0.0, 1.0), 65);
    EXPECT_EQ (fixture.frameAt (65.0 / 128.0, 0.0, 1.0), 65);
    EXPECT_EQ (fixture.frameAt (0.49, 0.0, 1.0), 1);  // ceil (62.72) = 63
    EXPECT_EQ (fixture.frameAt (0.51, 0.0, 1.0), 66); // ceil (65.28)
    EXPECT_EQ (fixture.frameAt (0.25, 0.0, 1.0), 32);
    EXPECT_EQ (fixture.frameAt (0.75, 0.0, 1.0), 96);
}

TEST (FilmStripKnobLookAndFeelsTest, SelectorsShowOneFramePerWholeValue)
{
    KnobFixture filter (knobClass ("D"));
    EXPECT_EQ (filter.frameAt (0.0, 0.0, 2.0), 0);
    // The middle value 1 of 0 to 2 is half of 59 steps, 29.5, which rounds up to 30.
    EXPECT_EQ (filter.frameAt (1.0, 0.0, 2.0), 30);
    EXPECT_EQ (filter.frameAt (2.0, 0.0, 2.0), 59);

    KnobFixture slider (knobClass ("E"));
    KnobFixture selector (knobClass ("F"));
    // E spans 0 to 4 over frames 0 to 4, and F spans 0 to 6 over frames 0 to 6, so each whole
    // value lands on its own frame: F's value 3 gives 3 / 6 * 6 = 3.
    for (int value = 0; value <= 4; ++value)
        EXPECT_EQ (slider.frameAt (value, 0.0, 4.0), value);
    for (int value = 0; value <= 6; ++value)
        EXPECT_EQ (selector.frameAt (value, 0.0, 6.0), value);
}

TEST (FilmStripKnobLookAndFeelsTest, SkewedRangeStillShowsTheLinearProportion)
{
    KnobFixture fixture (knobClass ("A"));
    fixture.slider.setRange (20.0, 20000.0, 0.0);
    fixture.slider.setSkewFactorFromMidPoint (1000.0);
    fixture.slider.setValue (1000.0, juce::dontSendNotification);
    // This confirms that the skew puts 1000 at mid-travel, so seeing frame 3 proves the
    // look-and-feel ignores the skew.
    ASSERT_NEAR (fixture.slider.valueToProportionOfLength (1000.0), 0.5, 1.0e-9);

    const auto image = paintComponent (fixture.slider);
    // (1000 - 20) / 19980 * 59 = 2.89..., so step 3, far from the skewed position's frame 30.
    EXPECT_EQ (frameShownBy (image.getPixelAt (20, 20)), 3);
}

// Draws a knob into an image as its window would, with or without the mouse over it.
juce::Image paintKnobInWindow (const KnobClass& knob, bool mouseOver)
{
    // The black backdrop lets the test tell a drawn knob from the bare window.
    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } window;

    KnobFixture fixture (knob);
    fixture.slider.setRange (0.0, 1.0, 0.0);
    fixture.slider.setValue (1.0);
    fixture.slider.setTopLeftPosition (20, 20);
    window.addAndMakeVisible (fixture.slider);

    // The window is put on the desktop so the pointer can really be over the slider.
    quillon::test::ScopedDesktopWindow desktopWindow (window, { 200, 200, 80, 80 });
    EXPECT_TRUE (desktopWindow.isShown());

    // Drawn straight into an image, with a brush set beforehand that the knob must leave alone.
    const auto paint = [&] {
        juce::Image image (juce::Image::ARGB, 80, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        // The knob draws at full value into the left 40 by 40 of the image. The brush is set to
        // red beforehand and never reset.
        fixture.lookAndFeel->drawRotarySlider (g, 0, 0, 40, 40, 1.0f, 0.0f, 1.0f, fixture.slider);
        // Because the fill uses whatever brush is current, the right half shows red only if the
        // knob restored it.
        g.fillRect (40, 0, 40, 40);
        return image;
    };

    juce::Image image;
    if (mouseOver)
    {
        // paintWithMouseOver puts the pointer over the slider at (20, 20) and paints while it is
        // there.
        image = quillon::test::paintWithMouseOver (fixture.slider, { 20, 20 }, paint);
    }
    else
    {
        // The pointer is moved onto a corner of the window outside the slider, and the check
        // guards that the hover state is really off.
        quillon::test::moveMouseOnto (window, { 5, 5 });
        EXPECT_FALSE (fixture.slider.isMouseOver (false));
        image = paint();
    }

    window.removeChildComponent (&fixture.slider);
    return image;
}

class HoverHighlight : public ::testing::TestWithParam<KnobClass>
{
};

TEST_P (HoverHighlight, MouseOverTheKnobLightensItsWholeRectangleAndRestoresTheBrush)
{
    QUILLON_REQUIRE_DISPLAY();
    const auto& knob = GetParam();

    const auto plain = paintKnobInWindow (knob, false);
    const auto hovered = paintKnobInWindow (knob, true);

    const auto frame = frameColour (knob.atMaximum);
    EXPECT_EQ (plain.getPixelAt (20, 20), frame);
    // A highlighting class must lay a white wash of alpha 0x33 over the frame, and the others must
    // show the bare frame. A tolerance of 1 absorbs blending rounding. The corner points show that
    // the wash covers the whole rectangle, not just the knob's middle.
    const auto expected = knob.highlightsOnHover ? frame.overlaidWith (juce::Colour (0x33ffffff)) : frame;
    for (const auto point : { juce::Point<int> (1, 1), juce::Point<int> (20, 20), juce::Point<int> (38, 38) })
    {
        const auto pixel = hovered.getPixelAt (point.x, point.y);
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 1) << point.toString();
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 1) << point.toString();
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 1) << point.toString();
    }

    // The brush set before the knob drew is the brush after it.
    EXPECT_EQ (plain.getPixelAt (60, 20), juce::Colours::red);
    EXPECT_EQ (hovered.getPixelAt (60, 20), juce::Colours::red);
}

INSTANTIATE_TEST_SUITE_P (Classes, HoverHighlight, ::testing::ValuesIn (knobClasses),
                          [] (const auto& testParam) { return std::string (testParam.param.name); });

TEST (FilmStripKnobLookAndFeelsTest, HighlightCoversTransparentCornersOfTheFrame)
{
    QUILLON_REQUIRE_DISPLAY();
    // A strip whose frames are transparent: only the highlight can show.
    const auto& knob = knobClass ("Kn");
    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } window;
    // There are 60 fully transparent 8 by 8 frames, so any colour painted can only be the
    // highlight.
    KnobFixture fixture (knob, juce::Image (juce::Image::ARGB, 8, 8 * 60, true));
    window.addAndMakeVisible (fixture.slider);
    quillon::test::ScopedDesktopWindow desktopWindow (window, { 300, 300, 40, 40 });
    const auto image = quillon::test::paintWithMouseOver (fixture.slider, { 5, 5 },
                                                          [&] { return paintComponent (fixture.slider); });
    // On a transparent frame the highlight appears unblended, as exactly 0x33ffffff, even in the
    // corners.
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0x33ffffffu);
    EXPECT_EQ (image.getPixelAt (39, 39).getARGB(), 0x33ffffffu);
    window.removeChildComponent (&fixture.slider);

    // With no strip at all there is no highlight either.
    KnobFixture withoutStrip (knob, juce::Image());
    window.addAndMakeVisible (withoutStrip.slider);
    const auto blank = quillon::test::paintWithMouseOver (withoutStrip.slider, { 6, 6 },
                                                          [&] { return paintComponent (withoutStrip.slider); });
    ASSERT_TRUE (blank.isValid());
    EXPECT_EQ (blank.getPixelAt (20, 20).getAlpha(), 0);
    window.removeChildComponent (&withoutStrip.slider);
}
} // namespace
