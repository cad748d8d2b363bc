#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon::ui
{
// Turns a text button into the maker's logo: no text, no background, the logo dimmed by the
// button's state. A logo that does not decode leaves a clickable button that draws nothing.
class WebsiteButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    WebsiteButtonLookAndFeel();
    explicit WebsiteButtonLookAndFeel (juce::Image logo);
    ~WebsiteButtonLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    const juce::Image logoImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebsiteButtonLookAndFeel)
};

// Tooltips as a black box with large near-white text, placed above and to the right of the mouse
// unless that would leave the area.
class ModernTooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ModernTooltipLookAndFeel();
    ~ModernTooltipLookAndFeel() override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> mousePosition,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // Box size and placement for a tip measured as textWidth pixels wide in the tooltip font.
    static juce::Rectangle<int> tooltipBoundsForTextWidth (int textWidth, juce::Point<int> mousePosition,
                                                           juce::Rectangle<int> parentArea);

    static juce::Font tooltipFont();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernTooltipLookAndFeel)
};
} // namespace quillon::ui
