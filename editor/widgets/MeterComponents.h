#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Shows the frame of a vertical film strip that a level picks, reading the level as it paints and
// repainting 30 times a second once it has a strip. The level is one of the processor's meter
// values, written on the audio thread; it must outlive the component.
class FilmStripComponent : public juce::Component,
                           private juce::Timer
{
public:
    FilmStripComponent (const std::atomic<float>* valueSource, float opacity);
    ~FilmStripComponent() override;

    // Shares the image's pixels; numFrames must be at least 1. Starts (or restarts) the repaints.
    void setImage (juce::Image image, std::uint64_t numFrames);

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    const std::atomic<float>* const valueSource;
    juce::Image stripImage;
    std::uint64_t numFrames = 0;
    const float opacity;
    // The frames a level can pick, cut out of the strip once.
    struct Frame
    {
        juce::Image visiblePart; // the rows that show anything; null when none do
        int width = 0, height = 0;
        int visibleTop = 0; // row of the frame where visiblePart starts
    };
    std::vector<Frame> frames;

    // The frame last shown, resampled to the screen's pixels; top is its first row in those pixels.
    struct RenderedFrame
    {
        juce::Image pixels;
        int index = -1;
        float scale = 0.0f;
        int componentWidth = 0, componentHeight = 0;
        int top = 0;
    };
    RenderedFrame rendered;

    void renderFrame (const Frame& frame, int index, float scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};

// The LED level meter of one channel: the peak and RMS levels as two LED bars drawn over each
// other, and a clip light behind them that a 60 Hz check shows while either level is too hot.
class MeterComponent : public juce::Component,
                       private juce::Timer
{
public:
    // levels[0] is the channel's peak level, levels[1] its RMS level, both linear.
    explicit MeterComponent (const std::atomic<float>* levels);
    // The same meter with other images: the LED strip of ledStripFrames frames and the clip light.
    MeterComponent (const std::atomic<float>* levels, juce::Image ledStrip, juce::Image clipImage);
    ~MeterComponent() override;

    void resized() override;

    static constexpr std::uint64_t ledStripFrames = 141;
    static constexpr double clipPeakThreshold = 0.689582; // about -3.2 dBFS
    static constexpr float clipRmsThreshold = 1.0f;       // full scale

    bool isClipLightShown() const { return clipLight.isVisible(); }

private:
    void timerCallback() override;

    const std::atomic<float>* const levels;
    juce::ImageComponent clipLight;
    FilmStripComponent peakStrip;
    FilmStripComponent rmsStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
