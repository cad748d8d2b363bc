#include "MeterComponents.h"

#include "EmbeddedImage.h"
#include "FilmStrip.h"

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

void FilmStripComponent::setImage (juce::Image image, std::uint64_t frames)
{
    jassert (frames >= 1);
    stripImage = std::move (image);
    numFrames = frames;
    startTimerHz (stripRepaintsPerSecond);
}

void FilmStripComponent::timerCallback()
{
    repaint();
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    if (stripImage.isNull() || numFrames == 0)
        return;

    const auto value = valueSource->load (std::memory_order_relaxed);
    const auto index = quillon::ui::filmstrip::displayFrameIndex (value, numFrames);
    const auto source = quillon::ui::filmstrip::displayFrameArea (stripImage.getWidth(), stripImage.getHeight(),
                                                                  numFrames, index);

    if (source.isEmpty() || getWidth() <= 0 || getHeight() <= 0)
        return;

    // Above 1 draws fully opaque; the peak strip relies on that.
    g.setOpacity (opacity);
    g.drawImage (stripImage, 0, 0, getWidth(), getHeight(), source.getX(), source.getY(), source.getWidth(),
                 source.getHeight(), false);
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
