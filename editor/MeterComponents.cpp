#include "MeterComponents.h"

#include "EmbeddedImage.h"
#include "FilmStrip.h"

namespace filmstrip = quillon::ui::filmstrip;

namespace
{
constexpr int stripRepaintsPerSecond = 30;
constexpr int clipChecksPerSecond = 60;
} // namespace

FilmStripComponent::FilmStripComponent (const std::atomic<float>* source, float drawingOpacity)
    : valueSource (source), opacity (drawingOpacity)
{
}

FilmStripComponent::~FilmStripComponent() = default;

void FilmStripComponent::setImage (juce::Image image, std::uint64_t frameCount)
{
    jassert (frameCount >= 1);
    stripImage = std::move (image);
    numFrames = frameCount;

    frames.clear();
    if (stripImage.isValid() && numFrames > 0)
    {
        const auto pickable = juce::jmin (numFrames, static_cast<std::uint64_t> (filmstrip::highestDisplayFrame + 1));
        for (std::uint64_t index = 0; index < pickable; ++index)
            frames.push_back (stripImage.getClippedImage (filmstrip::displayFrameArea (
                stripImage.getWidth(), stripImage.getHeight(), numFrames, static_cast<int> (index))));
    }

    startTimerHz (stripRepaintsPerSecond);
}

void FilmStripComponent::timerCallback()
{
    repaint();
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    if (frames.empty())
        return;

    const auto index = filmstrip::displayFrameIndex (valueSource->load (std::memory_order_relaxed), numFrames);
    const auto& frame = frames[static_cast<std::size_t> (index)];

    // A strip with fewer rows than frames has nothing to show.
    if (frame.isNull() || getWidth() <= 0 || getHeight() <= 0)
        return;

    // The frame is stretched to the component with no aspect correction.
    const auto stretch = juce::AffineTransform::scale (
        static_cast<float> (getWidth()) / static_cast<float> (frame.getWidth()),
        static_cast<float> (getHeight()) / static_cast<float> (frame.getHeight()));
    // An opacity above 1 (the peak strip's 2) draws fully opaque; the context wants it within 0 to 1.
    g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    g.drawImageTransformed (frame, stretch, false);
}

MeterComponent::MeterComponent (const std::atomic<float>* meterLevels)
    : MeterComponent (meterLevels, quillon::ui::loadEmbeddedImage ("meter_led_png"),
                      quillon::ui::loadEmbeddedImage ("clip_led_png"))
{
}

MeterComponent::MeterComponent (const std::atomic<float>* meterLevels, juce::Image ledStrip, juce::Image clipImage)
    : levels (meterLevels), clipLight (juce::String()), peakStrip (&meterLevels[0], 2.0f), rmsStrip (&meterLevels[1], 1.0f)
{
    clipLight.setImage (clipImage);
    addAndMakeVisible (clipLight);

    peakStrip.setImage (ledStrip, ledStripFrames);
    rmsStrip.setImage (ledStrip, ledStripFrames);

    // In front of the clip light, the RMS bar in front of the peak bar; the unlit rows are
    // transparent, so the taller bar shows.
    addAndMakeVisible (peakStrip);
    addAndMakeVisible (rmsStrip);

    startTimerHz (clipChecksPerSecond);
}

MeterComponent::~MeterComponent() = default;

void MeterComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // Shifted right and down, clipped by the meter: the light sits just above the highest bar.
    clipLight.setBounds (2, 14, width, height);
    peakStrip.setBounds (0, 0, width, height);
    rmsStrip.setBounds (0, 0, width, height);
}

void MeterComponent::timerCallback()
{
    const auto peak = static_cast<double> (levels[0].load (std::memory_order_relaxed));
    const auto rms = levels[1].load (std::memory_order_relaxed);
    clipLight.setVisible (peak > clipPeakThreshold || rms > clipRmsThreshold);
}
