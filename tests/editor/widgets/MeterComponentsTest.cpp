#include "editor/widgets/EmbeddedImage.h"
#include "editor/widgets/FilmStrip.h"
#include "editor/widgets/MeterComponents.h"
#include "engine/processor/GuipluginAudioProcessor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/TimerTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace
{
using quillon::test::frameShownBy;
using quillon::test::kWaitDeadlineMilliseconds;
using quillon::test::makeFrameStrip;
using quillon::test::paintComponent;
using quillon::test::runMessageLoopUntil;
using quillon::test::runMessageLoopUntilTimersDueWithin;

// The clip light's check runs at least this often.
constexpr int clipCheckMilliseconds = 60;

int frameShownByStrip (std::uint64_t frames, float value)
{
    std::atomic<float> level { value };
    FilmStripComponent strip (&level, 1.0f);
    strip.setBounds (0, 0, 20, 20);
    strip.setImage (makeFrameStrip (6, 6, static_cast<int> (frames)), frames);
    return frameShownBy (paintComponent (strip).getPixelAt (10, 10));
}

TEST (FilmStripComponentTest, LevelPicksTheFrame)
{
    EXPECT_EQ (frameShownByStrip (60, 0.0f), 0);
    EXPECT_EQ (frameShownByStrip (60, -3.0f), 0);
    EXPECT_EQ (frameShownByStrip (60, 0.5f), 30);
    EXPECT_EQ (frameShownByStrip (60, 1.0f), 59);
    EXPECT_EQ (frameShownByStrip (141, 0.1f), 14);
    EXPECT_EQ (frameShownByStrip (141, 0.5f), 60);
    EXPECT_EQ (frameShownByStrip (141, 1.0f), 60);
}

TEST (FilmStripComponentTest, LevelThatIsNoNumberOrTooLargeForAFrameShowsFrameZero)
{
    EXPECT_EQ (frameShownByStrip (141, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (frameShownByStrip (60, std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ (frameShownByStrip (60, 1.0e30f), 0);
}

TEST (FilmStripComponentTest, FrameIsStretchedOverTheComponentAtItsOpacity)
{
    std::atomic<float> level { 0.5f };
    const auto frame = quillon::test::frameColour (30);

    for (const auto opacity : { 0.5f, 1.0f, 2.0f })
    {
        FilmStripComponent strip (&level, opacity);
        strip.setBounds (0, 0, 50, 13);
        strip.setImage (makeFrameStrip (4, 4, 60), 60);
        const auto image = paintComponent (strip);
        const auto expectedAlpha = juce::jmin (1.0f, opacity) * 255.0f;
        for (const auto point : { juce::Point<int> (1, 1), juce::Point<int> (48, 11), juce::Point<int> (25, 6) })
        {
            const auto pixel = image.getPixelAt (point.x, point.y);
            EXPECT_NEAR (pixel.getAlpha(), expectedAlpha, 1.5f) << opacity << " at " << point.toString();
            EXPECT_NEAR (pixel.getRed(), frame.getRed(), 2) << opacity << " at " << point.toString();
        }
    }
}

TEST (FilmStripComponentTest, WithoutAStripItPaintsNothing)
{
    std::atomic<float> level { 0.5f };
    FilmStripComponent strip (&level, 1.0f);
    strip.setBounds (0, 0, 20, 20);
    EXPECT_EQ (paintComponent (strip).getPixelAt (10, 10).getAlpha(), 0);
}

// The largest difference of one channel between two images of one size, as stored (premultiplied):
// a faint edge pixel one step apart there reads as far apart once divided by its alpha.
int largestChannelDifference (const juce::Image& first, const juce::Image& second)
{
    const juce::Image::BitmapData a (first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (second, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int channel = 0; channel < 4; ++channel)
                largest = juce::jmax (largest, std::abs (a.getPixelPointer (x, y)[channel] - b.getPixelPointer (x, y)[channel]));
    return largest;
}

// Paints into an image of the component's size at a window scale, as a scaled window does.
template <typename Painter>
juce::Image paintAtScale (float scale, int width, int height, Painter&& painter)
{
    juce::Image image (juce::Image::ARGB, static_cast<int> (std::ceil (static_cast<float> (width) * scale)),
                       static_cast<int> (std::ceil (static_cast<float> (height) * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    painter (g);
    return image;
}

// The strip keeps the shown frame resampled to the screen's pixels between repaints. Whatever it
// keeps, the picture must be the frame stretched over the component as drawn directly, for every
// level, size and window scale in turn, on one component so that a kept frame that is stale shows.
TEST (FilmStripComponentTest, ShowsTheFrameStretchedAsDrawnDirectlyWhateverTheLevelSizeAndScale)
{
    struct Strip
    {
        const char* resource;
        std::uint64_t frames;
        int width, height;
        float opacity;
    };
    for (const auto& strip : { Strip { "VU_Meter_png", 60, 241, 126, 1.0f }, Strip { "meter_led_png", 141, 29, 300, 2.0f } })
    {
        const auto image = quillon::ui::loadEmbeddedImage (strip.resource);
        ASSERT_TRUE (image.isValid()) << strip.resource;
        std::atomic<float> level { 0.0f };
        FilmStripComponent component (&level, strip.opacity);
        component.setImage (image, strip.frames);

        // Each step changes the scale or the width, not both; the last level of a step is the first
        // of the next, so a new size or scale alone has to be noticed. The same level twice in a row
        // paints from what was kept.
        for (const auto& [scale, extraWidth] : { std::pair { 0.55f, 0 }, { 0.55f, 3 }, { 1.0f, 3 }, { 1.0f, 0 }, { 0.25f, 0 }, { 0.25f, 3 }, { 1.37f, 3 }, { 1.37f, 0 }, { 2.0f, 0 }, { 2.0f, 3 } })
        {
            const auto width = strip.width + extraWidth;
            component.setSize (width, strip.height);
            for (const auto value : { 0.3f, 0.3f, 0.0f, 0.31f, 0.9f, 0.05f, 0.3f })
            {
                level = value;
                const auto shown = paintAtScale (scale, width, strip.height,
                                                 [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
                const auto area = quillon::ui::filmstrip::displayFrameArea (
                    image.getWidth(), image.getHeight(), strip.frames,
                    quillon::ui::filmstrip::displayFrameIndex (value, strip.frames));
                const auto drawFrame = [&] (juce::Graphics& g)
                {
                    g.setOpacity (juce::jmin (1.0f, strip.opacity));
                    g.drawImage (image, 0, 0, width, strip.height, area.getX(), area.getY(), area.getWidth(),
                                 area.getHeight());
                };
                const auto expected = paintAtScale (scale, width, strip.height, drawFrame);
                EXPECT_LE (largestChannelDifference (shown, expected), 2)
                    << strip.resource << " at scale " << scale << ", width " << width << ", level " << value;
            }
        }
    }
}

TEST (FilmStripComponentTest, ANewStripReplacesTheFrameShownAtTheSameLevelAndSize)
{
    std::atomic<float> level { 0.5f };
    FilmStripComponent strip (&level, 1.0f);
    strip.setBounds (0, 0, 20, 20);
    strip.setImage (makeFrameStrip (6, 6, 60), 60);
    ASSERT_EQ (frameShownBy (paintComponent (strip).getPixelAt (10, 10)), 30);

    juce::Image green (juce::Image::ARGB, 6, 6 * 60, true);
    juce::Graphics (green).fillAll (juce::Colours::green);
    strip.setImage (green, 60);
    EXPECT_EQ (paintComponent (strip).getPixelAt (10, 10), juce::Colours::green);
}

// Counts how often the framework paints it, and how often it asks to be repainted: a request
// reaches the component's cached image, when it has one, as it is made.
struct CountedFilmStrip : FilmStripComponent
{
    CountedFilmStrip (const std::atomic<float>* source, float drawingOpacity) : FilmStripComponent (source, drawingOpacity)
    {
        setCachedComponentImage (new RequestCounter (*this));
        repaintRequests = 0;
    }

    // The counter refers to this strip, and the component's own teardown may still ask for a repaint.
    ~CountedFilmStrip() override { setCachedComponentImage (nullptr); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        FilmStripComponent::paint (g);
    }

    int paints = 0;
    int repaintRequests = 0;

private:
    // Caches nothing: paints as if there were no cached image.
    struct RequestCounter : juce::CachedComponentImage
    {
        explicit RequestCounter (CountedFilmStrip& counted) : strip (counted) {}
        void paint (juce::Graphics& g) override { strip.paintEntireComponent (g, false); }
        bool invalidateAll() override
        {
            ++strip.repaintRequests;
            return true;
        }
        bool invalidate (const juce::Rectangle<int>&) override
        {
            ++strip.repaintRequests;
            return true;
        }
        void releaseResources() override {}
        CountedFilmStrip& strip;
    };
};

// Ticks at a rate for a number of ticks, and reads a count at the last. The one timer thread calls
// it and the component's timer alike, so a busy machine that delays the one delays the other: what
// the count does per tick does not depend on the load, unlike what it does per second.
class Ticker : private juce::Timer
{
public:
    Ticker (int ticksPerSecond, int ticksToRun, std::function<int()> countToRead)
        : remaining (ticksToRun), read (std::move (countToRead))
    {
        startTimerHz (ticksPerSecond);
    }

    ~Ticker() override { stopTimer(); }

    bool isDone() const noexcept { return remaining == 0; }
    int countAtLastTick() const noexcept { return countRead; }

private:
    void timerCallback() override
    {
        if (--remaining == 0)
        {
            stopTimer();
            countRead = read();
        }
    }

    int remaining;
    std::function<int()> read;
    int countRead = -1;
};

TEST (FilmStripComponentTest, RepaintsThirtyTimesASecondOnlyOnceItHasAStrip)
{
    QUILLON_REQUIRE_DISPLAY();
    std::atomic<float> level { 0.5f };
    CountedFilmStrip strip (&level, 1.0f);
    quillon::test::ScopedDesktopWindow window (strip, { 400, 400, 40, 40 });
    ASSERT_TRUE (window.isShown());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return strip.paints > 0; }, kWaitDeadlineMilliseconds))
        << "the window never painted";

    // Other windows on the shared display may uncover this one and have it painted once or twice;
    // a repaint timer would ask for about 15 repaints in half a second's ticks.
    strip.paints = 0;
    strip.repaintRequests = 0;
    {
        const Ticker halfASecond (30, 15, [&] { return strip.paints; });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return halfASecond.isDone(); }, kWaitDeadlineMilliseconds));
        EXPECT_LE (halfASecond.countAtLastTick(), 2);
        EXPECT_LE (strip.repaintRequests, 2);
    }

    strip.setImage (makeFrameStrip (4, 4, 60), 60);
    strip.paints = 0;
    strip.repaintRequests = 0;
    // 30 a second: counted in a second's ticks of a timer at that rate, started beside the strip's.
    const Ticker aSecond (30, 30, [&] { return strip.repaintRequests; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return aSecond.isDone(); }, kWaitDeadlineMilliseconds));
    EXPECT_GE (aSecond.countAtLastTick(), 20);
    EXPECT_LE (aSecond.countAtLastTick(), 33);
    // Every paint was asked for, but for the odd one of an uncovered window; a loaded machine may
    // paint several requests at once.
    EXPECT_LE (strip.paints, strip.repaintRequests + 2);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return strip.paints >= 20; }, kWaitDeadlineMilliseconds))
        << "the requests did not reach the window: " << strip.paints << " paints";
}

// A 141-frame LED strip of 4 x 140 frames: frame k lit k rows from the bottom, transparent above.
const juce::Colour ledColour { 0xff20e040 };
const juce::Colour clipColour { 0xffff0000 };

juce::Image makeLedStrip()
{
    juce::Image strip (juce::Image::ARGB, 4, 140 * 141, true);
    juce::Graphics g (strip);
    g.setColour (ledColour);
    for (int frame = 0; frame < 141; ++frame)
        g.fillRect (0, frame * 140 + (140 - frame), 4, frame);
    return strip;
}

juce::Image makeClipImage()
{
    juce::Image image (juce::Image::ARGB, 4, 2, true);
    image.clear (image.getBounds(), clipColour);
    return image;
}

struct ClipCase
{
    float peak;
    float rms;
    bool shown;
};

void PrintTo (const ClipCase& c, std::ostream* out)
{
    *out << "peak " << c.peak << ", rms " << c.rms;
}

class ClipLight : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P (ClipLight, ShowsWhilePeakOrRmsIsStrictlyAboveItsThreshold)
{
    const auto& c = GetParam();
    std::atomic<float> levels[2] { { 0.0f }, { 0.0f } };
    MeterComponent meter (levels, makeLedStrip(), makeClipImage());
    meter.setBounds (0, 0, 29, 300);
    EXPECT_TRUE (meter.isClipLightShown()); // until the first check

    levels[0] = c.peak;
    levels[1] = c.rms;
    ASSERT_TRUE (runMessageLoopUntilTimersDueWithin (clipCheckMilliseconds));
    EXPECT_EQ (meter.isClipLightShown(), c.shown) << "peak " << c.peak << ", rms " << c.rms;

    levels[0] = 0.0f;
    levels[1] = 0.0f;
    ASSERT_TRUE (runMessageLoopUntilTimersDueWithin (clipCheckMilliseconds));
    EXPECT_FALSE (meter.isClipLightShown());
}

INSTANTIATE_TEST_SUITE_P (
    Thresholds, ClipLight,
    ::testing::Values (ClipCase { 0.0f, 0.0f, false }, ClipCase { 0.689582f, 1.0f, false }, // both at: hidden
                       ClipCase { std::nextafter (0.689582f, 1.0f), 0.0f, true },
                       ClipCase { 0.0f, std::nextafter (1.0f, 2.0f), true }, ClipCase { 0.7f, 0.3f, true },
                       ClipCase { 0.5f, 1.01f, true }, ClipCase { 1.0f, 0.5f, true }));

TEST (MeterComponentTest, BarsStopAtFrame60AndTheClipLightSitsJustAboveThem)
{
    std::atomic<float> levels[2] { { 0.9f }, { 0.1f } };
    MeterComponent meter (levels, makeLedStrip(), makeClipImage());
    meter.setBounds (0, 0, 29, 300);
    ASSERT_TRUE (runMessageLoopUntilTimersDueWithin (clipCheckMilliseconds));
    ASSERT_TRUE (meter.isClipLightShown());

    const auto image = paintComponent (meter);
    // The peak's frame 60 covers 60 of 140 rows: from y 171.4 down. The RMS bar in front is lower
    // and its unlit rows let the peak bar through.
    EXPECT_EQ (image.getPixelAt (14, 173), ledColour);
    EXPECT_EQ (image.getPixelAt (14, 298), ledColour);
    // The clip light: 29 x 14.5 centred in a 29 x 300 box shifted by (2, 14): y 156.75 to 171.25.
    EXPECT_EQ (image.getPixelAt (14, 160), clipColour);
    EXPECT_EQ (image.getPixelAt (14, 169), clipColour);
    EXPECT_EQ (image.getPixelAt (14, 155).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 164).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (27, 164), clipColour);
    EXPECT_EQ (image.getPixelAt (14, 100).getAlpha(), 0);

    // Below the cap both bars follow their own frames; the taller one shows.
    levels[0] = 0.2f; // frame 28
    levels[1] = 0.1f; // frame 14
    ASSERT_TRUE (runMessageLoopUntilTimersDueWithin (clipCheckMilliseconds));
    const auto lower = paintComponent (meter);
    EXPECT_FALSE (meter.isClipLightShown());
    const auto top = 300.0f - 28.0f * 300.0f / 140.0f; // 240
    EXPECT_EQ (lower.getPixelAt (14, static_cast<int> (top) + 2), ledColour);
    EXPECT_EQ (lower.getPixelAt (14, static_cast<int> (top) - 2).getAlpha(), 0);
}

TEST (MeterComponentTest, ReadsTheProcessorsPeakAndTheRmsLevelStoredAfterIt)
{
    // The editor hands each meter the address of a channel's peak level; the RMS level must be the
    // value right after it.
    GuipluginAudioProcessor processor;
    EXPECT_EQ (&processor.peakLevel1 + 1, &processor.rmsLevel1);
    EXPECT_EQ (&processor.peakLevel2 + 1, &processor.rmsLevel2);

    MeterComponent first (&processor.peakLevel1, makeLedStrip(), makeClipImage());
    MeterComponent second (&processor.peakLevel2, makeLedStrip(), makeClipImage());
    processor.rmsLevel1 = 1.5f;
    ASSERT_TRUE (runMessageLoopUntilTimersDueWithin (clipCheckMilliseconds));
    EXPECT_TRUE (first.isClipLightShown());
    EXPECT_FALSE (second.isClipLightShown());

    processor.rmsLevel1 = 0.0f;
    processor.rmsLevel2 = 1.5f;
    ASSERT_TRUE (runMessageLoopUntilTimersDueWithin (clipCheckMilliseconds));
    EXPECT_FALSE (first.isClipLightShown());
    EXPECT_TRUE (second.isClipLightShown());
}
} // namespace
