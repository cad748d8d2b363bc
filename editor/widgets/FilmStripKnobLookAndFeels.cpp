/*
 * Draws knobs and sliders as frames cut from embedded film strips. FilmStripKnobLookAndFeel slices
 * its strip into frames once, in the constructor. drawRotarySlider then maps the slider's value to
 * a frame through the filmstrip arithmetic and stretches that frame over the control. For styles
 * that ask for it, it also lays a veil over the control while hovered. Each CustomLookAndFeel
 * class pairs one KnobStyle entry with this base: its default constructor loads the entry's
 * embedded strip, and its second constructor takes any strip image and uses the same layout.
 */
#include "editor/widgets/FilmStripKnobLookAndFeels.h"

#include "editor/widgets/EmbeddedImage.h"

namespace quillon::ui
{
namespace
{
using filmstrip::StepToFrame;

// Ties an embedded resource name to its strip layout and to whether it lightens on hover.
struct KnobStyle
{
    const char* resourceName;
    filmstrip::KnobStrip layout;
    bool highlightsOnHover;
};

// Strip, frame count, steps and step-to-frame rule of each knob. The ring strips use one step
// fewer than their last frame, so that frame is never shown.
constexpr KnobStyle bipolarRing { "knob_bidirectional_png", { 130, 128, StepToFrame::bipolar }, true };
// Example for a ring with 60 frames and 58 steps: a value at the maximum gives step 58 and frame
// 58, so frame 59 never shows; the minimum gives frame 0.
constexpr KnobStyle reverseRing { "knob_reverse_png", { 60, 58, StepToFrame::same }, true };
constexpr KnobStyle ring { "knob_png", { 60, 58, StepToFrame::same }, true };
constexpr KnobStyle blackKnob { "BlackKnob_png", { 60, 59, StepToFrame::same }, false };
// With plusOne and 58 steps, the strip shows frames 1 to 59 and leaves frame 0 unused.
constexpr KnobStyle gainKnob { "FGainKnob_png", { 60, 58, StepToFrame::plusOne }, false };
constexpr KnobStyle expanderKnob { "ExpKnob_png", { 60, 59, StepToFrame::same }, false };
constexpr KnobStyle filterKnob { "LPHP_Knob_png", { 60, 59, StepToFrame::same }, false };
// Five frames and four steps: halfway gives ceil (0.5 * 4) = 2, so frame 2, and any value just
// above the minimum already gives step 1.
constexpr KnobStyle horizontalSlider { "SliderWhite_png", { 5, 4, StepToFrame::same }, false };
constexpr KnobStyle frequencySelector { "FKnob_png", { 7, 6, StepToFrame::same }, false };

// Translucent white laid over the whole control while it is hovered.
const juce::Colour hoverHighlight = juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x33));
} // namespace

FilmStripKnobLookAndFeel::FilmStripKnobLookAndFeel (juce::Image strip, filmstrip::KnobStrip stripLayout,
                                                    bool highlightsWhenHovered)
    : stripImage (std::move (strip)), layout (stripLayout), highlightsOnHover (highlightsWhenHovered)
{
    // With no strip, the frame list stays empty and drawRotarySlider returns before using it.
    if (stripImage.isNull())
        return;

    // Slices once here rather than on every paint: a 3600-row strip with 60 frames gives 60-row
    // frames, with frame 5 starting at row 300.
    for (int frame = 0; frame < layout.frames; ++frame)
        frames.push_back (stripImage.getClippedImage (
            filmstrip::knobFrameArea (stripImage.getWidth(), stripImage.getHeight(), layout.frames, frame)));
}

FilmStripKnobLookAndFeel::~FilmStripKnobLookAndFeel() = default;

void FilmStripKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float,
                                                 float, juce::Slider& slider)
{
    if (stripImage.isNull())
        return;

    // Bipolar example (128 steps, centre 64): step 64 gives frame 0, step 10 gives frame 54, and
    // step 100 gives frame 100.
    const auto frameIndex = filmstrip::frameForValue (layout, slider.getValue(), slider.getMinimum(),
                                                      slider.getMaximum());

    // A frame index below zero or past the sliced list draws nothing.
    if (frameIndex < 0 || frameIndex >= static_cast<int> (frames.size()))
        return;

    const auto& frame = frames[static_cast<std::size_t> (frameIndex)];

    // A strip with fewer rows than frames has nothing to show.
    if (frame.isNull() || width <= 0 || height <= 0)
        return;

    const auto mouseOver = highlightsOnHover && slider.isMouseOver (false);
    // Restores the colour set for the highlight once drawing ends.
    const juce::Graphics::ScopedSaveState savedState (g);

    // From the slider's own origin, not the x and y passed in: the frame fills the whole control,
    // stretched with no aspect correction.
    const auto stretch = juce::AffineTransform::scale (
        static_cast<float> (width) / static_cast<float> (frame.getWidth()),
        static_cast<float> (height) / static_cast<float> (frame.getHeight()));
    // Example: a 30 by 40 frame on a 60 by 60 control is scaled by 2 across and 1.5 down.
    g.drawImageTransformed (frame, stretch, false);

    if (mouseOver)
    {
        g.setColour (hoverHighlight);
        // The veil covers the whole control, including any transparent parts of the frame.
        g.fillRect (0, 0, width, height);
    }
}

// Loads the style's embedded strip and delegates; a missing resource gives a null image, so the
// knob draws nothing.
CustomLookAndFeelBI::CustomLookAndFeelBI() : CustomLookAndFeelBI (loadEmbeddedImage (bipolarRing.resourceName)) {}
// Takes any strip image and slices it with this style's layout.
CustomLookAndFeelBI::CustomLookAndFeelBI (juce::Image strip)
    : FilmStripKnobLookAndFeel (std::move (strip), bipolarRing.layout, bipolarRing.highlightsOnHover)
{
}
CustomLookAndFeelBI::~CustomLookAndFeelBI() = default;

CustomLookAndFeelREV::CustomLookAndFeelREV() : CustomLookAndFeelREV (loadEmbeddedImage (reverseRing.resourceName)) {}
CustomLookAndFeelREV::CustomLookAndFeelREV (juce::Image strip)
    : FilmStripKnobLookAndFeel (std::move (strip), reverseRing.layout, reverseRing.highlightsOnHover)
{
}
CustomLookAndFeelREV::~CustomLookAndFeelREV() = default;

CustomLookAndFeelKn::CustomLookAndFeelKn() : CustomLookAndFeelKn (loadEmbeddedImage (ring.resourceName)) {}
CustomLookAndFeelKn::CustomLookAndFeelKn (juce::Image strip)
    : FilmStripKnobLookAndFeel (std::move (strip), ring.layout, ring.highlightsOnHover)
{
}
CustomLookAndFeelKn::~CustomLookAndFeelKn() = default;

CustomLookAndFeelA::CustomLookAndFeelA() : CustomLookAndFeelA (loadEmbeddedImage (blackKnob.resourceName)) {}
CustomLookAndFeelA::CustomLookAndFeelA (juce::Image strip)
    : FilmStripKnobLookAndFeel (std::move (strip), blackKnob.layout, blackKnob.highlightsOnHover)
{
}
CustomLookAndFeelA::~CustomLookAndFeelA() = default;

CustomLookAndFeelB::CustomLookAndFeelB() : CustomLookAndFeelB (loadEmbeddedImage (gainKnob.resourceName)) {}
CustomLookAndFeelB::CustomLookAndFeelB (juce::Image strip)
    : FilmStripKnobLookAndFeel (std::move (strip), gainKnob.layout, gainKnob.highlightsOnHover)
{
}
CustomLookAndFeelB::~CustomLookAndFeelB() = default;

CustomLookAndFeelC::CustomLookAndFeelC() : CustomLookAndFeelC (loadEmbeddedImage (expanderKnob.resourceName)) {}
CustomLookAndFeelC::CustomLookAndFeelC (juce::Image strip)
    : FilmStripKnobLookAndFeel (std::move (strip), expanderKnob.layout, expanderKnob.highlightsOnHover)
{
}
CustomLookAndFeelC::~CustomLookAndFeelC() = default;

CustomLookAndFeelD::CustomLookAndFeelD() : CustomLookAndFeelD (loadEmbeddedImage (filterKnob.resourceName)) {}
CustomLookAndFeelD::CustomLookAndFeelD (juce::Image strip)
    : FilmStripKnobLookAndFeel (std::move (strip), filterKnob.layout, filterKnob.highlightsOnHover)
{
}
CustomLookAndFeelD::~CustomLookAndFeelD() = default;

CustomLookAndFeelE::CustomLookAndFeelE() : CustomLookAndFeelE (loadEmbeddedImage (horizontalSlider.resourceName)) {}
CustomLookAndFeelE::CustomLookAndFeelE (juce::Image strip)
    : FilmStripKnobLookAndFeel (std::move (strip), horizontalSlider.layout, horizontalSlider.highlightsOnHover)
{
}
CustomLookAndFeelE::~CustomLookAndFeelE() = default;

CustomLookAndFeelF::CustomLookAndFeelF() : CustomLookAndFeelF (loadEmbeddedImage (frequencySelector.resourceName)) {}
CustomLookAndFeelF::CustomLookAndFeelF (juce::Image strip)
    : FilmStripKnobLookAndFeel (std::move (strip), frequencySelector.layout, frequencySelector.highlightsOnHover)
{
}
CustomLookAndFeelF::~CustomLookAndFeelF() = default;
} // namespace quillon::ui
