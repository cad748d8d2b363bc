#include "editor/widgets/MeterComponents.h"

#include "editor/widgets/EmbeddedImage.h"
#include "editor/widgets/FilmStrip.h"

namespace filmstrip = quillon::ui::filmstrip;

namespace
{
constexpr int stripRepaintsPerSecond = 30;
constexpr int clipChecksPerSecond = 60;

// Transparent rows kept above and below a frame's visible rows, so the resampler near the cut
// reads the same transparent neighbours it would read in the whole frame, down to a window a
// quarter of the design size.
constexpr int transparentMargin = 2;

// The rows of a frame that hold any visible pixel, with the margin; empty for a frame that is
// transparent throughout.
juce::Range<int> visibleRows (const juce::Image& frame)
{
    const auto height = frame.getHeight();
    if (! frame.hasAlphaChannel())
        return { 0, height };

    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    const auto rowIsVisible = [&pixels] (int y)
    {
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
                return true;
        return false;
    };

    int top = 0;
    while (top < height && ! rowIsVisible (top))
        ++top;
    if (top == height)
        return {};

    int bottom = height;
    while (! rowIsVisible (bottom - 1))
        --bottom;

    return { juce::jmax (0, top - transparentMargin), juce::jmin (height, bottom + transparentMargin) };
}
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
    rendered = {};
    if (stripImage.isValid() && numFrames > 0)
    {
        const auto pickable = juce::jmin (numFrames, static_cast<std::uint64_t> (filmstrip::highestDisplayFrame + 1));
        for (std::uint64_t index = 0; index < pickable; ++index)
        {
            const auto area = filmstrip::displayFrameArea (stripImage.getWidth(), stripImage.getHeight(), numFrames,
                                                           static_cast<int> (index));
            // Only the rows that show something are drawn: an LED bar's unlit rows are
            // transparent, and resampling them 30 times a second was most of an idle meter's cost.
            const auto rows = area.isEmpty() ? juce::Range<int>() : visibleRows (stripImage.getClippedImage (area));
            const auto visiblePart = rows.isEmpty() ? juce::Image()
                                                    : stripImage.getClippedImage (
                                                          area.withTrimmedTop (rows.getStart()).withHeight (rows.getLength()));
            frames.push_back ({ visiblePart, area.getWidth(), area.getHeight(), rows.getStart() });
        }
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
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // A strip with fewer rows than frames, or a frame transparent throughout, has nothing to show.
    if (frame.visiblePart.isNull() || getWidth() <= 0 || getHeight() <= 0 || ! (scale > 0.0f))
        return;

    // The frame is resampled to the screen's pixels only when it or the size changes; the 30 Hz
    // repaints in between copy those pixels.
    if (index != rendered.index || scale != rendered.scale || getWidth() != rendered.componentWidth
        || getHeight() != rendered.componentHeight)
        renderFrame (frame, index, scale);

    // An opacity above 1 (the peak strip's 2) draws fully opaque; the context wants it within 0 to 1.
    g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    // Drawn back at one image pixel per screen pixel: the context copies it instead of resampling.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (rendered.pixels,
                            juce::AffineTransform::translation (0.0f, static_cast<float> (rendered.top)).scaled (1.0f / scale),
                            false);
}

void FilmStripComponent::renderFrame (const Frame& frame, int index, float scale)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    // The whole frame is stretched to the component with no aspect correction; its visible rows
    // land where they would in the whole frame.
    const auto stretch = juce::AffineTransform::translation (0.0f, static_cast<float> (frame.visibleTop))
                             .scaled (width / static_cast<float> (frame.width), height / static_cast<float> (frame.height))
                             .scaled (scale);
    const auto visibleArea = juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (frame.visiblePart.getWidth()),
                                                     static_cast<float> (frame.visiblePart.getHeight()))
                                 .transformedBy (stretch)
                                 .getSmallestIntegerContainer();
    const auto pixelWidth = juce::jmax (1, visibleArea.getRight());
    const auto pixelHeight = juce::jmax (1, visibleArea.getHeight());

    if (rendered.pixels.getWidth() != pixelWidth || rendered.pixels.getHeight() != pixelHeight)
        rendered.pixels = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true, juce::SoftwareImageType());
    else
        rendered.pixels.clear (rendered.pixels.getBounds());

    {
        juce::Graphics canvas (rendered.pixels);
        canvas.drawImageTransformed (frame.visiblePart,
                                     stretch.translated (0.0f, static_cast<float> (-visibleArea.getY())), false);
    }

    rendered.index = index;
    rendered.scale = scale;
    rendered.componentWidth = getWidth();
    rendered.componentHeight = getHeight();
    rendered.top = visibleArea.getY();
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
