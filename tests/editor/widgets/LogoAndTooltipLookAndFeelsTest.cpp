/*
 * Checks two look-and-feels by painting into off-screen images and reading pixels back. The
 * website button's look-and-feel takes a logo image and draws it centred, shrunk to fit but never
 * enlarged, at an opacity set by the highlighted and pressed states, with no background or text.
 * The tooltip look-and-feel is checked three ways: through its static bounds function, which takes
 * a text width, mouse point and area; through getTooltipBounds and drawTooltip; and through a
 * desktop TooltipWindow, which must take its bounds and painting from it.
 */
#include "editor/widgets/LogoAndTooltipLookAndFeels.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using namespace quillon::ui;
using quillon::test::paintComponent;

// Opaque, so any pixel the logo covers reads alpha 255 at full opacity, and its blue channel can
// be compared with this one.
const juce::Colour logoColour { 0xff3080c0 };

// A logo of one colour, so every pixel it covers has a known colour and alpha.
juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// Calls the look-and-feel directly rather than through the button's paint, so the highlighted and
// down states can be set without mouse input; red is passed as the background colour and would
// show wherever a background was drawn.
juce::Image drawLogoButton (WebsiteButtonLookAndFeel& lookAndFeel, juce::TextButton& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
    lookAndFeel.drawButtonText (g, button, highlighted, down);
    return image;
}

// Pixel (32, 32) lies inside the fitted logo, so its alpha is the opacity times 255: 0.7 at rest,
// 1.0 highlighted, and 0.6 whenever down, highlighted or not.
TEST (WebsiteButtonLookAndFeelTest, LogoOpacityFollowsTheButtonState)
{
    WebsiteButtonLookAndFeel lookAndFeel (solidImage (92, 86, logoColour));
    juce::TextButton button ("Info");
    button.setBounds (0, 0, 65, 65);

    struct Case
    {
        bool highlighted, down;
        float opacity;
    };
    for (const auto& c : { Case { false, false, 0.7f }, Case { true, false, 1.0f }, Case { false, true, 0.6f },
                           Case { true, true, 0.6f } })
    {
        const auto pixel = drawLogoButton (lookAndFeel, button, c.highlighted, c.down).getPixelAt (32, 32);
        EXPECT_NEAR (pixel.getAlpha(), c.opacity * 255.0f, 2.0f) << c.highlighted << c.down;
        // Blue is checked too, so a pixel with the right alpha but the wrong colour still fails.
        EXPECT_NEAR (pixel.getBlue(), logoColour.getBlue(), 2);
    }
}

// One scale serves both axes, the smaller of 65/92 and 65/86, so the aspect ratio holds: 86 × 65 /
// 92 = 60.8 rows.
TEST (WebsiteButtonLookAndFeelTest, LargeLogoShrinksToFitCentredAndSmallLogoKeepsItsSize)
{
    juce::TextButton button ("Info");
    button.setBounds (0, 0, 65, 65);

    // 92 x 86 into 65 x 65: 65 x 60.8, from y 2.1 to 62.9.
    WebsiteButtonLookAndFeel large (solidImage (92, 86, logoColour));
    const auto shrunk = drawLogoButton (large, button, true, false);
    // Rows 1 and 63 fall outside the span from 2.1 to 62.9, and row 3 falls inside it.
    EXPECT_EQ (shrunk.getPixelAt (32, 1).getAlpha(), 0);
    EXPECT_EQ (shrunk.getPixelAt (32, 63).getAlpha(), 0);
    EXPECT_EQ (shrunk.getPixelAt (32, 3).getAlpha(), 255);
    EXPECT_GE (shrunk.getPixelAt (0, 32).getAlpha(), 250); // edge columns: the resampler leaves them just short
    EXPECT_GE (shrunk.getPixelAt (64, 32).getAlpha(), 250);

    // 20 x 10 is not enlarged: it covers x 22.5 to 42.5 and y 27.5 to 37.5.
    WebsiteButtonLookAndFeel small (solidImage (20, 10, logoColour));
    const auto kept = drawLogoButton (small, button, true, false);
    EXPECT_EQ (kept.getPixelAt (23, 28).getAlpha(), 255);
    EXPECT_EQ (kept.getPixelAt (41, 36).getAlpha(), 255);
    // Columns 21 and 43 and rows 26 and 38 lie just outside the unscaled 20 x 10 logo.
    EXPECT_EQ (kept.getPixelAt (21, 32).getAlpha(), 0);
    EXPECT_EQ (kept.getPixelAt (43, 32).getAlpha(), 0);
    EXPECT_EQ (kept.getPixelAt (32, 26).getAlpha(), 0);
    EXPECT_EQ (kept.getPixelAt (32, 38).getAlpha(), 0);
}

// Painted through the button itself, so any text or background the look-and-feel drew would leave
// a visible pixel; with an empty image, every pixel must stay transparent.
TEST (WebsiteButtonLookAndFeelTest, ButtonShowsNoTextAndNoBackgroundAndNothingWithoutALogo)
{
    WebsiteButtonLookAndFeel withoutLogo { juce::Image() };
    juce::TextButton button ("Info");
    button.setButtonText ("Info");
    button.setBounds (0, 0, 65, 65);
    button.setLookAndFeel (&withoutLogo);
    const auto image = paintComponent (button);
    button.setLookAndFeel (nullptr);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

struct TooltipCase
{
    int textWidth;
    int boxWidth;
    int boxHeight;
};

void PrintTo (const TooltipCase& c, std::ostream* out)
{
    *out << "text width " << c.textWidth;
}

class TooltipBoxSize : public ::testing::TestWithParam<TooltipCase>
{
};

// The table pins the box at its boundaries: 200 wide up to 152 of text, then text plus 48 up to
// 600 wide; at 600 the height steps from 57 to 82 between 552 and 553, and to 107 at 1104.
TEST_P (TooltipBoxSize, TextWidthGivesTheBox)
{
    const auto& c = GetParam();
    const auto box = ModernTooltipLookAndFeel::tooltipBoundsForTextWidth (c.textWidth, { 1000, 500 },
                                                                          { 0, 0, 1920, 1200 });
    EXPECT_EQ (box.getWidth(), c.boxWidth);
    EXPECT_EQ (box.getHeight(), c.boxHeight);
    // Well inside the area: 15 right of and 15 above the mouse.
    EXPECT_EQ (box.getBottomLeft(), juce::Point<int> (1015, 485));
}

INSTANTIATE_TEST_SUITE_P (Widths, TooltipBoxSize,
                          ::testing::Values (TooltipCase { 0, 200, 57 }, TooltipCase { 152, 200, 57 },
                                             TooltipCase { 400, 448, 57 }, TooltipCase { 552, 600, 57 },
                                             TooltipCase { 553, 600, 82 }, TooltipCase { 1103, 600, 82 },
                                             TooltipCase { 1104, 600, 107 }));

TEST (ModernTooltipLookAndFeelTest, BoxFlipsAtTheRightAndTopEdgesAndIsPushedInAtTheLeft)
{
    const juce::Rectangle<int> area { 100, 50, 1000, 800 }; // right edge 1100

    // Fits exactly on the right: 900 + 15 + 200 = 1115 > 1100 flips, 885 + 15 + 200 = 1100 does not.
    EXPECT_EQ (ModernTooltipLookAndFeel::tooltipBoundsForTextWidth (100, { 885, 400 }, area).getX(), 900);
    const auto flipped = ModernTooltipLookAndFeel::tooltipBoundsForTextWidth (100, { 900, 400 }, area);
    EXPECT_EQ (flipped.getRight(), 900 - 15);

    // Top: a 57-high box needs 72 rows above the mouse.
    EXPECT_EQ (ModernTooltipLookAndFeel::tooltipBoundsForTextWidth (100, { 500, 122 }, area).getY(), 50);
    // With only 71 rows above, 121 − 15 − 57 = 49 would lie above the area's top at 50, so the box
    // drops 15 rows below the mouse.
    EXPECT_EQ (ModernTooltipLookAndFeel::tooltipBoundsForTextWidth (100, { 500, 121 }, area).getY(), 121 + 15);

    // Flipped left past the left edge: 5 inside it, now under the mouse; the right edge is not
    // checked again.
    const auto pushedIn = ModernTooltipLookAndFeel::tooltipBoundsForTextWidth (1000, { 300, 400 }, { 100, 50, 500, 800 });
    // 1000 of text gives a 600-wide box; flipped left it would start at 300 − 15 − 600 = −315, so
    // it is placed 5 inside the left edge at 100.
    EXPECT_EQ (pushedIn.getX(), 105);
    EXPECT_EQ (pushedIn.getWidth(), 600);
    EXPECT_GT (pushedIn.getRight(), 600);
}

// The asserts keep the measured width in the one-line range, so the expected box is the text width
// plus 48, by 57.
TEST (ModernTooltipLookAndFeelTest, BoundsOfATipComeFromItsWidthInTheTooltipFont)
{
    ModernTooltipLookAndFeel lookAndFeel;
    const juce::String tip ("High Quality Mode : Oversampled Model");
    const auto width = juce::Font (25.0f, juce::Font::plain).getStringWidth (tip);
    ASSERT_GT (width, 152);
    ASSERT_LE (width, 552);
    const auto box = lookAndFeel.getTooltipBounds (tip, { 1000, 500 }, { 0, 0, 1920, 1200 });
    EXPECT_EQ (box, juce::Rectangle<int> (1015, 500 - 15 - 57, width + 48, 57));
}

TEST (ModernTooltipLookAndFeelTest, DrawsABlackBoxWithWhiteTextInsideItsMargins)
{
    ModernTooltipLookAndFeel lookAndFeel;
    const juce::String tip ("Plugin On | Bypass Switch");
    const auto box = lookAndFeel.getTooltipBounds (tip, { 1000, 500 }, { 0, 0, 1920, 1200 });

    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, tip, box.getWidth(), box.getHeight());
    }

    // Opaque black everywhere, square corners included; text only inside the 24 x 16 margins.
    int textPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            ASSERT_EQ (pixel.getAlpha(), 255) << x << ", " << y;
            if (pixel.getBrightness() > 0.5f)
            {
                ++textPixels;
                EXPECT_TRUE (juce::Rectangle<int> (24, 16, box.getWidth() - 48, box.getHeight() - 32).contains (x, y))
                    << x << ", " << y;
            }
        }
    // Requiring over 100 bright pixels stops an empty box from passing the margin check.
    EXPECT_GT (textPixels, 100);
    // Left-justified: the text starts at the left margin.
    bool inkInFirstColumns = false;
    for (int y = 16; y < box.getHeight() - 16; ++y)
        for (int x = 24; x < 30; ++x)
            inkInFirstColumns = inkInFirstColumns || image.getPixelAt (x, y).getBrightness() > 0.5f;
    EXPECT_TRUE (inkInFirstColumns);
}
} // namespace

namespace
{
TEST (ModernTooltipLookAndFeelTest, DesktopTooltipWindowTakesItsBoundsAndPaintFromTheLookAndFeel)
{
    QUILLON_REQUIRE_DISPLAY();
    const juce::String tip ("Plugin On | Bypass Switch");
    ModernTooltipLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow (nullptr, 1000); // a desktop window, as the editor makes it
    tooltipWindow.setLookAndFeel (&lookAndFeel);

    // Shown at a given point rather than from the pointer, which tests beside this one share.
    const auto& display = *juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // The centre fits above and right of the mouse; 20 rows below the top forces the box below the
    // mouse; 40 short of the right edge forces it to flip left.
    for (const auto mouse : { display.userArea.getCentre(), display.userArea.getTopLeft() + juce::Point<int> (40, 20),
                              display.userArea.getTopRight() + juce::Point<int> (-40, 300) })
    {
        tooltipWindow.displayTip (mouse, tip);
        EXPECT_TRUE (tooltipWindow.isOnDesktop());
        EXPECT_EQ (tooltipWindow.getBounds(), lookAndFeel.getTooltipBounds (tip, mouse, display.userArea))
            << mouse.toString();

        const auto image = tooltipWindow.createComponentSnapshot (tooltipWindow.getLocalBounds());
        // Near the corner, a pixel is black only if the window painted with drawTooltip's fill.
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::black);
        // Hidden before the next point, so each displayTip starts from a closed tip.
        tooltipWindow.hideTip();
    }

    tooltipWindow.setLookAndFeel (nullptr);
}
} // namespace
