/*
 * Paints the preset bar's buttons: a toggle that shows one of two image frames, and a family of
 * rounded vector tiles. ModernVectorButton::paintButton draws the tile, its drop shadow and its
 * outline, works out a centred icon area and passes it to the subclass's drawIcon. Each drawIcon
 * picks its colour through iconColour, so a glyph takes its own hover colour only while the mouse
 * is over that button. The plus and minus glyphs are built from fillBar bars, and the chevron is a
 * stroked path, all at the shared stroke width.
 */
#include "editor/widgets/Buttons.h"

namespace quillon::ui
{
namespace
{
const juce::Colour tileColour { 0xff2a2a2a };
constexpr float tileCornerSize = 8.0f;
constexpr float iconStrokeWidth = 2.5f;

const juce::Colour saveHoverColour { 0xff4caf50 };
const juce::Colour deleteHoverColour { 0xfff44336 };
const juce::Colour navigationHoverColour { 0xff2196f3 };

// A bar of the plus and minus signs: 2.5 thick with fully rounded ends.
void fillBar (juce::Graphics& g, float left, float top, float width, float height)
{
    // The corner radius is half the bar's thickness, 1.25, which turns each short end into a
    // semicircle.
    g.fillRoundedRectangle (left, top, width, height, iconStrokeWidth * 0.5f);
}
} // namespace

Retrotogglebutton::~Retrotogglebutton() = default;

void Retrotogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    if (stripImage.isNull())
        return;

    // Integer halving: a strip 41 rows tall gives two 20-row frames, rows 0 to 19 for off and 20
    // to 39 for on, and its last row is never drawn.
    const auto frameHeight = stripImage.getHeight() / 2;
    const auto sourceTop = getToggleState() ? frameHeight : 0;

    // A one-row strip has no frames to show.
    if (frameHeight <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return;

    // The chosen frame is stretched over the whole button, with no aspect correction.
    g.drawImage (stripImage, 0, 0, getWidth(), getHeight(), 0, sourceTop, stripImage.getWidth(), frameHeight, false);
}

ModernVectorButton::ModernVectorButton (const juce::String& name) : juce::Button (name)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ModernVectorButton::~ModernVectorButton() = default;

juce::Colour ModernVectorButton::iconColour (juce::Colour hoverColour) const
{
    // Passing false means the button's children do not count; away from hover the icon is white at
    // 90% opacity.
    return isMouseOver (false) ? hoverColour : juce::Colours::white.withAlpha (0.9f);
}

void ModernVectorButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();
    auto colour = tileColour;

    if (shouldDrawButtonAsDown)
    {
        // Pressed, the tile only darkens: there is no hover brightening and no shadow.
        colour = colour.darker (0.2f);
    }
    else
    {
        // The framework's highlighted flag is not used: hover is the mouse over this button itself.
        if (isMouseOver (false))
            colour = colour.brighter (0.15f);

        // Clipped to the component, only its lower corners show under the tile.
        g.setColour (juce::Colours::black.withAlpha (0.2f));
        g.fillRoundedRectangle (bounds.translated (0.0f, 2.0f), tileCornerSize);
    }

    g.setColour (colour);
    g.fillRoundedRectangle (bounds, tileCornerSize);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // Inset by half a pixel so the hairline outline stays inside the component.
    g.drawRoundedRectangle (bounds.reduced (0.5f), tileCornerSize, 0.5f);

    // Both insets are a quarter of the width, so a wide button gets a flat icon area.
    const auto inset = bounds.getWidth() * 0.25f;
    // Example: a 40 by 24 button gets an inset of 10 and a 20 by 4 icon area at (10, 10); a 40 by
    // 16 button would give a height of -4, which jmax turns into 0.
    auto iconArea = juce::Rectangle<float> (bounds.getX() + inset, bounds.getY() + inset,
                                            juce::jmax (0.0f, bounds.getWidth() - 2.0f * inset),
                                            juce::jmax (0.0f, bounds.getHeight() - 2.0f * inset));

    if (shouldDrawButtonAsDown)
        iconArea.translate (0.0f, 1.0f);

    drawIcon (g, iconArea, shouldDrawButtonAsDown);
}

ModernSaveButton::ModernSaveButton (const juce::String& name) : ModernVectorButton (name) {}
ModernSaveButton::~ModernSaveButton() = default;

void ModernSaveButton::drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea, bool)
{
    const auto centre = iconArea.getCentre();
    // Both bars take their length from the width alone: a 20-wide area gives 16, so the vertical
    // bar runs from centre.y - 8 to centre.y + 8 even when the area is flatter than that.
    const auto length = iconArea.getWidth() * 0.8f;
    const auto halfStroke = iconStrokeWidth * 0.5f;

    g.setColour (iconColour (saveHoverColour));
    fillBar (g, centre.x - halfStroke, centre.y - length * 0.5f, iconStrokeWidth, length);
    fillBar (g, centre.x - length * 0.5f, centre.y - halfStroke, length, iconStrokeWidth);
}

ModernDeleteButton::ModernDeleteButton (const juce::String& name) : ModernVectorButton (name) {}
ModernDeleteButton::~ModernDeleteButton() = default;

void ModernDeleteButton::drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea, bool)
{
    const auto centre = iconArea.getCentre();
    const auto length = iconArea.getWidth() * 0.8f;

    g.setColour (iconColour (deleteHoverColour));
    // Only the horizontal bar of the plus sign, at the same length.
    fillBar (g, centre.x - length * 0.5f, centre.y - iconStrokeWidth * 0.5f, length, iconStrokeWidth);
}

ModernNavButton::ModernNavButton (const juce::String& name, bool pointsToNext)
    : ModernVectorButton (name), isNext (pointsToNext)
{
}

ModernNavButton::~ModernNavButton() = default;

void ModernNavButton::drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea, bool)
{
    const auto centre = iconArea.getCentre();
    // The chevron spans 45% of the area's width and 80% of its height: a 20 by 20 area gives half
    // sizes of 4.5 and 8, so a next chevron opens at centre.x - 4.5 and points at centre.x + 4.5.
    const auto halfWidth = iconArea.getWidth() * 0.45f * 0.5f;
    const auto halfHeight = iconArea.getHeight() * 0.8f * 0.5f;
    // The open side of the chevron faces away from where it points.
    const auto openSideX = isNext ? centre.x - halfWidth : centre.x + halfWidth;
    const auto tipX = isNext ? centre.x + halfWidth : centre.x - halfWidth;

    juce::Path chevron;
    chevron.startNewSubPath (openSideX, centre.y - halfHeight);
    chevron.lineTo (tipX, centre.y);
    chevron.lineTo (openSideX, centre.y + halfHeight);

    g.setColour (iconColour (navigationHoverColour));
    // Curved joints and rounded caps soften the tip and the two open ends.
    g.strokePath (chevron, juce::PathStrokeType (iconStrokeWidth, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}
} // namespace quillon::ui
