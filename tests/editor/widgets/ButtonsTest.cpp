/*
 * Pixel tests for the editor's buttons, painted to images by the shared test helpers.
 * Retrotogglebutton stretches half of a two-frame strip over its whole bounds, and its toggle
 * state picks the half. The modern vector buttons draw a rounded tile with a lower shadow, a faint
 * outline and a plus, minus or chevron icon. Under the mouse the tile lightens and the icon takes
 * the button's own colour. Pressed, the tile darkens, the shadow goes and the icon drops one
 * pixel. Tests that need real mouse events check for a display and put the button in a black
 * window shown on the desktop.
 */
#include "editor/widgets/Buttons.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/TimerTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

namespace
{
using namespace quillon::ui;
using quillon::test::frameColour;
using quillon::test::frameShownBy;
using quillon::test::makeFrameStrip;
using quillon::test::paintComponent;

// An opaque parent that gives the button a place on the desktop so mouse events can reach it.
struct BlackWindow : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// Every pixel of the image shows this frame. The framework's resampler leaves the last row and
// column of a scaled image a little short of opaque; their colour must still be the frame's.
void expectWholeImageShowsFrame (const juce::Image& image, int frame)
{
    const auto expected = frameColour (frame);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Inner pixels must decode exactly to the frame. Edge pixels need only alpha of at
            // least 0xf0 and each channel within 3 of the frame's colour.
            if (x < image.getWidth() - 1 && y < image.getHeight() - 1)
            {
                ASSERT_EQ (frameShownBy (pixel), frame) << "pixel " << x << ", " << y << ": " << pixel.toString();
                continue;
            }
            ASSERT_GE (pixel.getAlpha(), 0xf0) << "pixel " << x << ", " << y;
            ASSERT_NEAR (pixel.getRed(), expected.getRed(), 3) << "pixel " << x << ", " << y;
            ASSERT_NEAR (pixel.getGreen(), expected.getGreen(), 3) << "pixel " << x << ", " << y;
            ASSERT_NEAR (pixel.getBlue(), expected.getBlue(), 3) << "pixel " << x << ", " << y;
        }
}

TEST (RetrotogglebuttonTest, ToggleStatePicksTheHalfOfTheStripStretchedOverTheButton)
{
    Retrotogglebutton button ("DriveButton");
    // The uneven size 37 x 23 makes the half scale differently on each axis. Every pixel must
    // still show the chosen frame and nothing of the other one.
    button.setBounds (0, 0, 37, 23);
    button.stripImage = makeFrameStrip (10, 6, 2);

    expectWholeImageShowsFrame (paintComponent (button), 0);
    button.setToggleState (true, juce::dontSendNotification);
    expectWholeImageShowsFrame (paintComponent (button), 1);
    // The name given to the constructor is also the button's text.
    EXPECT_EQ (button.getButtonText(), "DriveButton");
}

TEST (RetrotogglebuttonTest, OddStripHeightShowsHalvesRoundedDownAndNeverTheLastRow)
{
    // 13 rows: 0..5 off, 6..11 on, and row 12 in a colour of its own that must never show.
    juce::Image strip (juce::Image::ARGB, 10, 13, true);
    {
        juce::Graphics g (strip);
        for (int row = 0; row < 13; ++row)
        {
            // frameColour (200) marks row 12 only, so any trace of it in the painted image fails
            // the frame check.
            g.setColour (frameColour (row < 6 ? 0 : (row < 12 ? 1 : 200)));
            g.fillRect (0, row, 10, 1);
        }
    }

    Retrotogglebutton button;
    // Height 40 stretches each six-row half by more than six times, which would pull the marked
    // row in if it were part of a half.
    button.setBounds (0, 0, 20, 40);
    button.stripImage = strip;
    expectWholeImageShowsFrame (paintComponent (button), 0);
    button.setToggleState (true, juce::dontSendNotification);
    expectWholeImageShowsFrame (paintComponent (button), 1);
}

TEST (RetrotogglebuttonTest, WithoutAStripItIsTransparentButStillToggles)
{
    QUILLON_REQUIRE_DISPLAY();
    BlackWindow window;
    Retrotogglebutton button ("AGButton");
    button.setBounds (10, 10, 30, 30);
    window.addAndMakeVisible (button);
    quillon::test::ScopedDesktopWindow desktopWindow (window, { 100, 100, 60, 60 });
    ASSERT_TRUE (desktopWindow.isShown());

    // With no strip the button paints nothing at all, not even a background.
    const auto image = paintComponent (button);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    quillon::test::pressMouseOn (button, { 15, 15 });
    quillon::test::releaseMouseOn (button, { 15, 15 });
    // Taken after the first click, so the wait below measures from a moment later than the press
    // stamp.
    const auto firstClick = juce::Time::currentTimeMillis();
    EXPECT_TRUE (button.getToggleState());
    // Not a double click: the presses are stamped with this clock, and the next must come more than
    // the double-click time after the first.
    ASSERT_TRUE (quillon::test::runMessageLoopUntil (
        [firstClick] { return juce::Time::currentTimeMillis() - firstClick > juce::MouseEvent::getDoubleClickTimeout(); },
        quillon::test::kWaitDeadlineMilliseconds));
    quillon::test::pressMouseOn (button, { 15, 15 });
    quillon::test::releaseMouseOn (button, { 15, 15 });
    EXPECT_FALSE (button.getToggleState());
    window.removeChildComponent (&button);
}

TEST (RetrotogglebuttonTest, LooksTheSameUnderTheMouse)
{
    QUILLON_REQUIRE_DISPLAY();
    BlackWindow window;
    Retrotogglebutton button;
    button.stripImage = makeFrameStrip (10, 6, 2);
    button.setBounds (10, 10, 30, 30);
    window.addAndMakeVisible (button);
    quillon::test::ScopedDesktopWindow desktopWindow (window, { 100, 100, 60, 60 });
    ASSERT_TRUE (desktopWindow.isShown());

    // The image must still be frame 0: hovering adds no highlight.
    quillon::test::moveMouseOnto (button, { 15, 15 });
    ASSERT_TRUE (button.isOver());
    expectWholeImageShowsFrame (paintComponent (button), 0);
    window.removeChildComponent (&button);
}

// Pixels of a 45 x 45 vector button; the icon area is 22.5 square at (11.25, 11.25).
const juce::Colour tile { 0xff2a2a2a };
// Tile colour while the mouse is over the button.
const juce::Colour hoveredTile { 0xff454545 };
// Tile colour while the button is held down.
const juce::Colour pressedTile { 0xff232323 };

// Icon pixels are opaque and bright. Every tile colour has all channels at 0x45 or below, far
// under 150.
bool showsIcon (juce::Colour pixel)
{
    return pixel.getAlpha() == 255 && juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) > 150;
}

juce::Image paintNormally (ModernVectorButton& button)
{
    button.setBounds (0, 0, 45, 45);
    return paintComponent (button);
}

TEST (ModernVectorButtonTest, TileShadowAndOutline)
{
    ModernSaveButton button ("Save Preset");
    const auto image = paintNormally (button);

    // Mid-left and top-right points lie inside the tile, past the rounded corners and the outline.
    EXPECT_EQ (image.getPixelAt (5, 22), tile);
    EXPECT_EQ (image.getPixelAt (40, 5), tile);
    // The top corners are rounded away; the shadow, 2 lower, shows under the bottom corners only.
    EXPECT_EQ (image.getPixelAt (2, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (42, 1).getAlpha(), 0);
    // Alpha 51 is 0.2 of 255: shadow only, with no tile above it at the bottom corners.
    EXPECT_EQ (image.getPixelAt (2, 43), juce::Colours::black.withAlpha (static_cast<juce::uint8> (51)));
    EXPECT_EQ (image.getPixelAt (42, 43), juce::Colours::black.withAlpha (static_cast<juce::uint8> (51)));
    // A faint white half-pixel line around the edge.
    const auto edge = image.getPixelAt (0, 22);
    // The outline lifts red by more than 5 and less than 20 above the tile's 42.
    EXPECT_GT (edge.getRed(), tile.getRed() + 5);
    EXPECT_LT (edge.getRed(), tile.getRed() + 20);
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (button.getName(), "Save Preset");
}

TEST (ModernVectorButtonTest, PlusMinusAndChevronsFromPixels)
{
    ModernSaveButton save ("Save Preset");
    ModernDeleteButton remove ("Delete Preset");
    ModernNavButton previous ("Previous Preset", false);
    ModernNavButton next ("Next Preset", true);
    EXPECT_FALSE (previous.isNext);
    EXPECT_TRUE (next.isNext);

    const auto plus = paintNormally (save);
    const auto minus = paintNormally (remove);
    const auto left = paintNormally (previous);
    const auto right = paintNormally (next);

    // The bars are 18 long and 2.5 thick about the centre (22.5, 22.5).
    EXPECT_TRUE (showsIcon (plus.getPixelAt (22, 14)));  // vertical bar
    EXPECT_TRUE (showsIcon (plus.getPixelAt (22, 30)));
    EXPECT_TRUE (showsIcon (plus.getPixelAt (14, 22)));  // horizontal bar
    EXPECT_TRUE (showsIcon (plus.getPixelAt (30, 22)));
    EXPECT_EQ (plus.getPixelAt (22, 12), tile);          // bars end at 13.5 and 31.5
    EXPECT_EQ (plus.getPixelAt (12, 22), tile);
    EXPECT_EQ (plus.getPixelAt (15, 15), tile);
    const auto iconWhite = plus.getPixelAt (22, 16);
    // Icon white at 0.9 over tile red 42: 0.9 * 255 + 0.1 * 42 = 233.7, allowed 1.5 either way.
    EXPECT_NEAR (iconWhite.getRed(), 0.9 * 255 + 0.1 * 42, 1.5);

    EXPECT_TRUE (showsIcon (minus.getPixelAt (14, 22)));
    EXPECT_TRUE (showsIcon (minus.getPixelAt (30, 22)));
    // A minus is only the horizontal bar, so points on the plus's vertical bar stay tile.
    EXPECT_EQ (minus.getPixelAt (22, 16), tile);
    EXPECT_EQ (minus.getPixelAt (22, 28), tile);

    // Chevron 10.125 wide and 18 tall: the tip at x 27.56 for next, 17.44 for previous.
    EXPECT_TRUE (showsIcon (right.getPixelAt (27, 22)));
    EXPECT_FALSE (showsIcon (right.getPixelAt (17, 22)));
    EXPECT_TRUE (showsIcon (right.getPixelAt (17, 14)));  // the open ends on the left
    EXPECT_TRUE (showsIcon (right.getPixelAt (17, 30)));
    EXPECT_TRUE (showsIcon (left.getPixelAt (17, 22)));
    EXPECT_FALSE (showsIcon (left.getPixelAt (27, 22)));
    EXPECT_TRUE (showsIcon (left.getPixelAt (27, 14)));
    EXPECT_TRUE (showsIcon (left.getPixelAt (27, 30)));
    // The chevron is 18 tall about y 22.5, spanning 13.5 to 31.5, so rows 10 and 34 are tile.
    EXPECT_EQ (right.getPixelAt (22, 10), tile);
    EXPECT_EQ (left.getPixelAt (22, 34), tile);
}

TEST (ModernVectorButtonTest, IconAreaInsetIsAQuarterOfTheWidthOnBothAxes)
{
    // 100 x 45: inset 25 on every side leaves an area of no height at y 25, so the minus sign is a
    // bar of its full thickness about y 25, and 40 long (0.8 of the 50-wide area) about x 50.
    ModernDeleteButton remove ("Delete Preset");
    remove.setBounds (0, 0, 100, 45);
    const auto image = paintComponent (remove);
    EXPECT_TRUE (showsIcon (image.getPixelAt (50, 25)));
    // A bar 40 long about x 50 spans 30 to 70, and 2.5 thick about y 25 spans 23.75 to 26.25. So x
    // 28, x 72 and y 22 stay tile.
    EXPECT_TRUE (showsIcon (image.getPixelAt (31, 25)));
    EXPECT_TRUE (showsIcon (image.getPixelAt (68, 25)));
    EXPECT_EQ (image.getPixelAt (28, 25), tile);
    EXPECT_EQ (image.getPixelAt (72, 25), tile);
    EXPECT_EQ (image.getPixelAt (50, 22), tile);
}

// `make` builds a fresh button for each case. `iconPixel` lies on the icon at 45 x 45, and
// `hoverColour` is the icon's colour under the mouse.
struct HoverCase
{
    const char* name;
    std::function<std::unique_ptr<ModernVectorButton>()> make;
    juce::Point<int> iconPixel;
    juce::Colour hoverColour;
};

// Gives gtest a printable form, since the std::function member cannot be printed.
void PrintTo (const HoverCase& c, std::ostream* out)
{
    *out << c.name;
}

class VectorButtonUnderTheMouse : public ::testing::TestWithParam<HoverCase>
{
};

TEST_P (VectorButtonUnderTheMouse, HoverBrightensTheTileAndColoursTheIconPressDarkensAndLowersIt)
{
    QUILLON_REQUIRE_DISPLAY();
    const auto& hoverCase = GetParam();
    BlackWindow window;
    auto button = hoverCase.make();
    button->setBounds (10, 10, 45, 45);
    window.addAndMakeVisible (*button);
    quillon::test::ScopedDesktopWindow desktopWindow (window, { 100, 100, 65, 65 });
    ASSERT_TRUE (desktopWindow.isShown());

    const auto icon = hoverCase.iconPixel;
    // Moves the pointer to a window corner outside the button so the first image is the plain
    // state.
    quillon::test::moveMouseOnto (window, { 2, 2 });
    ASSERT_FALSE (button->isMouseOver (false));
    const auto notHovered = paintComponent (*button);
    EXPECT_EQ (notHovered.getPixelAt (5, 22), tile);
    EXPECT_FALSE (notHovered.getPixelAt (icon.x, icon.y) == hoverCase.hoverColour);

    // A point inside the button, clear of the icon. It must not cover the pixels being compared.
    const juce::Point<int> pointer { 40, 40 };
    const auto hovered = quillon::test::paintWithMouseOver (*button, pointer, [&] { return paintComponent (*button); });
    EXPECT_EQ (hovered.getPixelAt (5, 22), hoveredTile);
    EXPECT_EQ (hovered.getPixelAt (icon.x, icon.y), hoverCase.hoverColour);
    EXPECT_EQ (hovered.getPixelAt (2, 43).getAlpha(), 51); // the shadow stays

    bool drawnAsDown = false;
    const auto pressed = quillon::test::paintWithMouseOver (*button, pointer, [&] {
        quillon::test::pressMouseOn (*button, pointer);
        // Read while the button is held, before the release, so the image taken is known to be the
        // down state.
        drawnAsDown = button->isDown();
        auto image = paintComponent (*button);
        quillon::test::releaseMouseOn (*button, pointer);
        return image;
    });
    ASSERT_TRUE (drawnAsDown);
    EXPECT_EQ (pressed.getPixelAt (5, 22), pressedTile);
    EXPECT_EQ (pressed.getPixelAt (2, 43).getAlpha(), 0); // no shadow
    EXPECT_EQ (pressed.getPixelAt (icon.x, icon.y + 1), hoverCase.hoverColour);
    // One pixel lower and not sideways: the whole image of the icon moves by (0, 1).
    for (int y = 12; y < 34; ++y)
        for (int x = 10; x < 35; ++x)
            ASSERT_EQ (showsIcon (hovered.getPixelAt (x, y)), showsIcon (pressed.getPixelAt (x, y + 1)))
                << x << ", " << y;

    window.removeChildComponent (button.get());
}

// Each kind of button has its own hover colour. Each case's iconPixel sits on a bar of that
// button's icon.
INSTANTIATE_TEST_SUITE_P (
    Buttons, VectorButtonUnderTheMouse,
    ::testing::Values (
        HoverCase { "Save", [] { return std::make_unique<ModernSaveButton> ("Save Preset"); }, { 22, 16 },
                    juce::Colour (0xff4caf50) },
        HoverCase { "Delete", [] { return std::make_unique<ModernDeleteButton> ("Delete Preset"); }, { 16, 22 },
                    juce::Colour (0xfff44336) },
        HoverCase { "Next", [] { return std::make_unique<ModernNavButton> ("Next Preset", true); }, { 26, 21 },
                    juce::Colour (0xff2196f3) }),
    [] (const auto& testParam) { return std::string (testParam.param.name); });
} // namespace
