/*
 * Draws the website logo button and the editor's tooltips. The logo look paints no text and no
 * fill, only the embedded logo, at an opacity picked from the button's pressed and hovered states.
 * The tooltip look sizes its box from the tip's measured width in a fixed 25-pixel font and places
 * it next to the mouse inside the parent area. drawTooltip then lays the text out in that box with
 * the same margins, so both functions depend on the shared constants below.
 */
#include "editor/widgets/LogoAndTooltipLookAndFeels.h"

#include "editor/widgets/EmbeddedImage.h"

namespace quillon::ui
{
namespace
{
constexpr float logoOpacityPressed = 0.6f;
constexpr float logoOpacityHovered = 1.0f;
constexpr float logoOpacityResting = 0.7f;

constexpr float tooltipFontHeight = 25.0f;
constexpr int widestTooltipLine = 552;
constexpr int narrowestTooltipText = 152;
constexpr int tooltipHorizontalMargin = 24;
constexpr int tooltipVerticalMargin = 16;
constexpr int gapToMouse = 15;
constexpr int insetFromLeftEdge = 5;
constexpr int maximumTooltipLines = 5;
} // namespace

WebsiteButtonLookAndFeel::WebsiteButtonLookAndFeel() : WebsiteButtonLookAndFeel (loadEmbeddedImage ("BV_W_Logo_png")) {}

WebsiteButtonLookAndFeel::WebsiteButtonLookAndFeel (juce::Image logo) : logoImage (std::move (logo)) {}

WebsiteButtonLookAndFeel::~WebsiteButtonLookAndFeel() = default;

void WebsiteButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (logoImage.isNull())
        return;

    // Pressed is checked first, so a held button under the mouse draws at 0.6, not 1.0.
    const auto opacity = shouldDrawButtonAsDown          ? logoOpacityPressed
                         : shouldDrawButtonAsHighlighted ? logoOpacityHovered
                                                         : logoOpacityResting;

    // The saved state restores the context's opacity when the function returns, so later drawing
    // on g is not dimmed.
    const juce::Graphics::ScopedSaveState savedState (g);
    g.setOpacity (opacity);
    // Shrunk to fit with its aspect ratio kept, never enlarged, centred.
    g.drawImageWithin (logoImage, 0, 0, button.getWidth(), button.getHeight(),
                       juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, false);
}

// Left empty so the button shows no caption over the logo.
void WebsiteButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}

ModernTooltipLookAndFeel::ModernTooltipLookAndFeel() = default;
ModernTooltipLookAndFeel::~ModernTooltipLookAndFeel() = default;

juce::Font ModernTooltipLookAndFeel::tooltipFont()
{
    return juce::Font (tooltipFontHeight, juce::Font::plain);
}

juce::Rectangle<int> ModernTooltipLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                                 juce::Point<int> mousePosition,
                                                                 juce::Rectangle<int> parentArea)
{
    return tooltipBoundsForTextWidth (tooltipFont().getStringWidth (tipText), mousePosition, parentArea);
}

juce::Rectangle<int> ModernTooltipLookAndFeel::tooltipBoundsForTextWidth (int textWidth, juce::Point<int> mousePosition,
                                                                          juce::Rectangle<int> parentArea)
{
    const auto lineHeight = tooltipFontHeight;
    int boxTextWidth = 0;
    int boxTextHeight = 0;

    // Example: a 300-pixel tip stays on one line, giving a text area of 300 x 25; a 100-pixel tip
    // is widened to the 152 minimum.
    if (textWidth <= widestTooltipLine)
    {
        boxTextWidth = juce::jmax (textWidth, narrowestTooltipText);
        boxTextHeight = static_cast<int> (lineHeight);
    }
    else
    {
        // A line count from the measured width; word wrapping may need more, which drawTooltip's
        // fitted text then squashes.
        const auto lines = textWidth / widestTooltipLine + 1;
        boxTextWidth = widestTooltipLine;
        boxTextHeight = static_cast<int> (static_cast<float> (lines) * lineHeight);
    }

    const auto boxWidth = boxTextWidth + 2 * tooltipHorizontalMargin;
    const auto boxHeight = boxTextHeight + 2 * tooltipVerticalMargin;

    // The box goes 15 pixels right of the mouse, flips to the left when it would pass the right
    // edge, and is pinned 5 pixels inside the left edge when the flip passes that edge too.
    auto x = mousePosition.x + gapToMouse;
    if (x + boxWidth > parentArea.getRight())
        x = mousePosition.x - gapToMouse - boxWidth;
    if (x < parentArea.getX())
        x = parentArea.getX() + insetFromLeftEdge;

    // The box goes above the mouse by default and moves below it when its top would leave the
    // area.
    auto y = mousePosition.y - gapToMouse - boxHeight;
    if (y < parentArea.getY())
        y = mousePosition.y + gapToMouse;

    return { x, y, boxWidth, boxHeight };
}

void ModernTooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (juce::Colours::black);
    g.fillRect (juce::Rectangle<int> (0, 0, width, height).toFloat());

    g.setColour (juce::Colours::white.withAlpha (0.95f));
    g.setFont (tooltipFont());
    // The text area is the box minus the margins that tooltipBoundsForTextWidth added, clamped at
    // zero, and holds at most five lines.
    g.drawFittedText (text,
                      { tooltipHorizontalMargin, tooltipVerticalMargin,
                        juce::jmax (0, width - 2 * tooltipHorizontalMargin),
                        juce::jmax (0, height - 2 * tooltipVerticalMargin) },
                      juce::Justification::centredLeft, maximumTooltipLines, 0.0f);
}
} // namespace quillon::ui
