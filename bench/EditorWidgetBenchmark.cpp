// Cost of painting the editor's continuously repainted widgets, into an image the size they have
// at the editor's full scale. The VU display and the four meter strips each repaint 30 times a
// second, so one second of meters costs 30 x (VU + 2 meters).
#include "editor/widgets/FilmStripKnobLookAndFeels.h"
#include "editor/widgets/MeterComponents.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace
{
// Builds a film strip of stacked frames, each filled with its own hue and a bar whose height is
// its frame number modulo the frame height; frame 0 stays transparent.
juce::Image makeStrip (int frameWidth, int frameHeight, int frames)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    juce::Graphics g (strip);
    for (int frame = 0; frame < frames; ++frame)
    {
        g.setColour (juce::Colour::fromHSV (static_cast<float> (frame) / static_cast<float> (frames), 0.7f, 0.8f, 1.0f));
        // The bar sits at the bottom of its frame: with height 126, frame 3 fills rows 3 * 126 +
        // 123 to the frame's end, three rows tall.
        g.fillRect (0, frame * frameHeight + (frameHeight - frame % frameHeight), frameWidth, frame % frameHeight);
    }
    return strip;
}

// Paints the component as its window would, each time at another level.
void paintRepeatedly (benchmark::State& state, juce::Component& component, std::atomic<float>* levels,
                      int numLevels)
{
    // One canvas is reused for every iteration, so only painting is timed, not image allocation.
    juce::Image canvas (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (canvas);
    float level = 0.0f;

    for (auto _ : state)
    {
        // The level climbs by 0.013 per iteration and drops back to 0 once past 0.9, about 71
        // distinct values, so successive paints show different frames.
        level = level > 0.9f ? 0.0f : level + 0.013f;
        for (int i = 0; i < numLevels; ++i)
            levels[i].store (level * (i + 1) / numLevels);
        component.paintEntireComponent (g, false);
        // Reading a pixel makes the painted canvas an observed result.
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}

void Paint_VuDisplay (benchmark::State& state)
{
    std::atomic<float> vu { 0.0f };
    FilmStripComponent display (&vu, 1.0f);
    display.setImage (makeStrip (241, 126, 60), 60);
    display.setBounds (0, 0, 241, 126);
    paintRepeatedly (state, display, &vu, 1);
}

void Paint_Meter (benchmark::State& state)
{
    std::atomic<float> levels[2] { { 0.0f }, { 0.0f } };
    juce::Image clip (juce::Image::ARGB, 4, 2, true);
    clip.clear (clip.getBounds(), juce::Colours::red);
    MeterComponent meter (levels, makeStrip (4, 140, 141), clip);
    // The component's bounds, not the 4-pixel strip width, set the canvas size.
    meter.setBounds (0, 0, 29, 300);
    paintRepeatedly (state, meter, levels, 2);
}

void Paint_LargeKnob (benchmark::State& state)
{
    quillon::ui::CustomLookAndFeelA lookAndFeel (makeStrip (194, 214, 60));
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 194, 214);
    knob.setRange (0.0, 1.0, 0.0);

    juce::Image canvas (juce::Image::ARGB, 194, 214, true);
    juce::Graphics g (canvas);
    double value = 0.0;
    for (auto _ : state)
    {
        // The knob's value cycles through 0 to 1 in 0.013 steps.
        value = value > 0.99 ? 0.0 : value + 0.013;
        knob.setValue (value, juce::dontSendNotification);
        knob.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
    // Detaches the look and feel, so the knob holds no pointer to it when the locals are
    // destroyed.
    knob.setLookAndFeel (nullptr);
}
} // namespace

BENCHMARK (Paint_VuDisplay);
BENCHMARK (Paint_Meter);
BENCHMARK (Paint_LargeKnob);

int main (int argc, char** argv)
{
    // Framework initialisation spans every benchmark, which all build components and images.
    const juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    // Exits with 1 on any argument the benchmark library does not recognise.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
