#pragma once

#include "editor/widgets/FilmStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace quillon::ui
{
// Draws a rotary slider as one frame of a film strip, picked from the slider's linear value
// proportion; everything else about the slider stays the framework's. A null strip draws nothing.
class FilmStripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~FilmStripKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    const juce::Image& getStripImage() const noexcept { return stripImage; }
    const filmstrip::KnobStrip& getLayout() const noexcept { return layout; }

protected:
    FilmStripKnobLookAndFeel (juce::Image strip, filmstrip::KnobStrip layout, bool highlightsOnHover);

private:
    const juce::Image stripImage;
    const filmstrip::KnobStrip layout;
    const bool highlightsOnHover;
    // Every frame cut out of the strip once, so painting allocates nothing of its own.
    std::vector<juce::Image> frames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLookAndFeel)
};

// The editor's nine knobs and selectors. Each default constructor takes its strip from the embedded
// images; the other constructor takes any strip of the same layout.

// Bipolar ring lit from the top, growing to either side; lightens under the mouse.
class CustomLookAndFeelBI : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelBI();
    explicit CustomLookAndFeelBI (juce::Image strip);
    ~CustomLookAndFeelBI() override;
};

// Ring lit from the knob's position to the right end; lightens under the mouse.
class CustomLookAndFeelREV : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelREV();
    explicit CustomLookAndFeelREV (juce::Image strip);
    ~CustomLookAndFeelREV() override;
};

// Ring lit from the left end to the knob's position; lightens under the mouse.
class CustomLookAndFeelKn : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelKn();
    explicit CustomLookAndFeelKn (juce::Image strip);
    ~CustomLookAndFeelKn() override;
};

// Large black pointer knob.
class CustomLookAndFeelA : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelA();
    explicit CustomLookAndFeelA (juce::Image strip);
    ~CustomLookAndFeelA() override;
};

// Equaliser gain knob; the first frame of its strip is never shown.
class CustomLookAndFeelB : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelB();
    explicit CustomLookAndFeelB (juce::Image strip);
    ~CustomLookAndFeelB() override;
};

// Expander knob.
class CustomLookAndFeelC : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelC();
    explicit CustomLookAndFeelC (juce::Image strip);
    ~CustomLookAndFeelC() override;
};

// Low-pass and high-pass knob.
class CustomLookAndFeelD : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelD();
    explicit CustomLookAndFeelD (juce::Image strip);
    ~CustomLookAndFeelD() override;
};

// Horizontal slider of five positions.
class CustomLookAndFeelE : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelE();
    explicit CustomLookAndFeelE (juce::Image strip);
    ~CustomLookAndFeelE() override;
};

// Frequency selector of seven positions.
class CustomLookAndFeelF : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeelF();
    explicit CustomLookAndFeelF (juce::Image strip);
    ~CustomLookAndFeelF() override;
};
} // namespace quillon::ui
