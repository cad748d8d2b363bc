#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillon::ui
{
// A parameter switch drawn from a strip of two equal frames, off on top and on below. Only the
// toggle state picks the frame: there is no hover, pressed or disabled look and no text. With no
// strip it draws nothing but still toggles.
class Retrotogglebutton : public juce::ToggleButton
{
public:
    using juce::ToggleButton::ToggleButton;
    ~Retrotogglebutton() override;

    juce::Image stripImage;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Retrotogglebutton)
};

// A rounded dark tile, lighter under the mouse and darker while pressed, with a vector icon that
// the subclass draws into the middle half of the tile.
class ModernVectorButton : public juce::Button
{
public:
    explicit ModernVectorButton (const juce::String& name);
    ~ModernVectorButton() override;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Paints the glyph into the icon area, in the colour it chooses.
    virtual void drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea, bool isButtonDown) = 0;

    // White, or the icon's hover colour while the mouse is over the button.
    juce::Colour iconColour (juce::Colour hoverColour) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernVectorButton)
};

// Plus sign: saves a preset.
class ModernSaveButton : public ModernVectorButton
{
public:
    explicit ModernSaveButton (const juce::String& name);
    ~ModernSaveButton() override;

protected:
    void drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea, bool isButtonDown) override;
};

// Minus sign: deletes the current preset.
class ModernDeleteButton : public ModernVectorButton
{
public:
    explicit ModernDeleteButton (const juce::String& name);
    ~ModernDeleteButton() override;

protected:
    void drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea, bool isButtonDown) override;
};

// Open chevron: right for the next preset, left for the previous one.
class ModernNavButton : public ModernVectorButton
{
public:
    ModernNavButton (const juce::String& name, bool isNext);
    ~ModernNavButton() override;

    const bool isNext;

protected:
    void drawIcon (juce::Graphics& g, juce::Rectangle<float> iconArea, bool isButtonDown) override;
};
} // namespace quillon::ui
