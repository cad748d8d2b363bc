/*
 * Decodes each embedded editor image from its BinaryData bytes, checks that it has the expected
 * size and whole frames, and then measures what individual frames show from their pixels. A Strip
 * wraps one decoded image and its read-only bitmap and addresses pixels by frame index, and every
 * measurement helper reads through it. Parameterised suites cover sizes, pointer knobs, ring knobs
 * and two-state switches. Each of their case tables pairs an image with its expected frame count
 * and shape. Single tests check the LED bar, clip light, recovery slider and VU needle.
 */
#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The editor's images are decoded here the way the editor decodes them, and each strip's frames are
// measured from their pixels: what a knob points at, how much of a ring is lit, how many LED rows
// are lit, where the VU needle stands.

namespace
{
juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

// One decoded strip with its frames stacked from top to bottom.
class Strip
{
public:
    Strip (const char* data, int size, int frameCount)
        : image (decode (data, size)), frames (frameCount)
    {
    }

    bool isValid() const { return image.isValid(); }
    int width() const { return image.getWidth(); }
    // Integer division. For VU_Meter, a 7560-pixel-tall image over 60 frames gives 126.
    int frameHeight() const { return image.getHeight() / frames; }

    // Premultiplied pixel of frame f.
    juce::PixelARGB pixel (int f, int x, int y) const
    {
        // Frame f starts at row f * frameHeight, so x and y are relative to that frame's top-left
        // corner.
        return bitmap->getPixelColour (x, f * frameHeight() + y).getPixelARGB();
    }

private:
    // Declared before bitmap so it is already decoded when bitmap's default initialiser runs.
    // Moving bitmap above it would build the bitmap from an empty image.
    juce::Image image;
    int frames;
    // only a decoded image has pixels to read; the tests stop at isValid() otherwise
    std::unique_ptr<juce::Image::BitmapData> bitmap =
        image.isValid() ? std::make_unique<juce::Image::BitmapData> (image, juce::Image::BitmapData::readOnly) : nullptr;
};

// How coloured a premultiplied pixel is. The knob bodies, ring tracks and caps are neutral greys;
// pointers and lit rings are the only coloured parts.
int chroma (juce::PixelARGB p)
{
    // Spread between the largest and smallest channel. A pure grey (120,120,120) gives 0, while
    // (200,60,50) gives 150.
    const int r = p.getRed(), g = p.getGreen(), b = p.getBlue();
    return std::max ({ r, g, b }) - std::min ({ r, g, b });
}

// Pixels whose chroma is above this count as coloured in every measurement below.
constexpr int colouredThreshold = 40;

double degreesClockwiseFromUp (double dx, double dy)
{
    // Screen y grows downward, so -dy makes "up" positive. Straight up gives 0, right gives 90,
    // left gives -90, and straight down gives ±180.
    return std::atan2 (dx, -dy) * 180.0 / juce::MathConstants<double>::pi;
}

// The angle a pointer knob's frame shows: from the centre of the opaque body to the centre of the
// coloured pointer.
double pointerAngle (const Strip& strip, int f)
{
    // The body centroid uses only fully opaque pixels. The pointer centroid weights each clearly
    // coloured, mostly opaque pixel by its chroma, so strongly coloured pixels count more than
    // faint ones.
    double bodyX = 0, bodyY = 0, bodyN = 0, markX = 0, markY = 0, markN = 0;
    for (int y = 0; y < strip.frameHeight(); ++y)
        for (int x = 0; x < strip.width(); ++x)
        {
            const auto p = strip.pixel (f, x, y);
            if (p.getAlpha() == 255)
            {
                bodyX += x;
                bodyY += y;
                bodyN += 1;
            }
            if (p.getAlpha() > 128 && chroma (p) > colouredThreshold)
            {
                const double w = chroma (p);
                markX += w * x;
                markY += w * y;
                markN += w;
            }
        }
    // NaN marks a frame with no opaque body or no coloured pointer; the pointer test reports it as
    // a failure.
    if (bodyN == 0 || markN == 0)
        return std::nan ("");
    return degreesClockwiseFromUp (markX / markN - bodyX / bodyN, markY / markN - bodyY / bodyN);
}

// How much of a ring frame is lit: the summed colour of its clearly coloured pixels.
double litAmount (const Strip& strip, int f)
{
    // Sums chroma rather than counting pixels, so either more coloured pixels or stronger colour
    // raises the amount. A frame with nothing above the threshold gives exactly 0.
    double amount = 0;
    for (int y = 0; y < strip.frameHeight(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if (const int c = chroma (strip.pixel (f, x, y)); c > colouredThreshold)
                amount += c;
    return amount;
}

template <typename Case>
std::string caseName (const ::testing::TestParamInfo<Case>& caseInfo)
{
    // gtest uses the returned string as the test-name suffix, so each case name must be a valid
    // identifier fragment such as "LPHP_Knob".
    return caseInfo.param.name;
}

// Expands to two initialisers, so IMAGE (knob_png) becomes BinaryData::knob_png,
// BinaryData::knob_pngSize and fills both the data and size fields.
#define IMAGE(name) BinaryData::name, BinaryData::name##Size

struct ImageCase
{
    const char* name;
    const char* data;
    int size;
    // Expected decoded width, per-frame height and frame count. The decoded height must equal
    // frameHeight × frames.
    int width, frameHeight, frames;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo (const ImageCase& c, std::ostream* os) { *os << c.name; }

// meter_led has 141 frames of 140 rows because frame k lights k rows, from none up to all 140.
const ImageCase imageCases[] = {
    { "QN_Back", IMAGE (QN_Back_png), 1250, 1102, 1 },
    { "VU_Meter", IMAGE (VU_Meter_png), 241, 126, 60 },
    { "Led_onOff", IMAGE (Led_onOff_png), 55, 46, 2 },
    { "prepostswitch", IMAGE (prepostswitch_png), 100, 23, 2 },
    { "SwitchOnOff", IMAGE (SwitchOnOff_png), 100, 87, 2 },
    { "ultrX", IMAGE (ultrX_png), 100, 87, 2 },
    { "Switch", IMAGE (Switch_png), 156, 93, 2 },
    { "Power_swf", IMAGE (Power_swf_png), 139, 139, 2 },
    { "knob_bidirectional", IMAGE (knob_bidirectional_png), 64, 64, 130 },
    { "knob_reverse", IMAGE (knob_reverse_png), 64, 64, 60 },
    { "knob", IMAGE (knob_png), 64, 64, 60 },
    { "BlackKnob", IMAGE (BlackKnob_png), 194, 214, 60 },
    { "FGainKnob", IMAGE (FGainKnob_png), 105, 103, 60 },
    { "ExpKnob", IMAGE (ExpKnob_png), 119, 129, 60 },
    { "LPHP_Knob", IMAGE (LPHP_Knob_png), 127, 122, 60 },
    { "SliderWhite", IMAGE (SliderWhite_png), 324, 109, 5 },
    { "FKnob", IMAGE (FKnob_png), 133, 115, 7 },
    { "BV_W_Logo", IMAGE (BV_W_Logo_png), 92, 86, 1 },
    { "meter_led", IMAGE (meter_led_png), 4, 140, 141 },
    { "clip_led", IMAGE (clip_led_png), 4, 2, 1 },
};

class EmbeddedImage : public ::testing::TestWithParam<ImageCase>
{
};

TEST_P (EmbeddedImage, DecodesToItsPixelSizeWithWholeFrames)
{
    const auto& c = GetParam();
    const auto image = decode (c.data, c.size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), c.width);
    EXPECT_EQ (image.getHeight(), c.frameHeight * c.frames);
}

INSTANTIATE_TEST_SUITE_P (EmbeddedImagesTest, EmbeddedImage, ::testing::ValuesIn (imageCases), caseName<ImageCase>);

// ---------------------------------------------------------------------------------------------
struct PointerCase
{
    const char* name;
    const char* data;
    int size;
    int frames;
    double firstAngle, middleAngle, lastAngle; // degrees clockwise from straight up
    // Frame compared against middleAngle; for the 7-frame FKnob that is frame 3.
    int middleFrame;
};

void PrintTo (const PointerCase& c, std::ostream* os) { *os << c.name; }

// Every knob sweeps symmetrically about straight up: for example, BlackKnob goes from -135 to 135
// degrees with frame 30 pointing up.
const PointerCase pointerCases[] = {
    { "BlackKnob", IMAGE (BlackKnob_png), 60, -135.0, 0.0, 135.0, 30 },
    { "FGainKnob", IMAGE (FGainKnob_png), 60, -135.0, 0.0, 135.0, 30 },
    { "ExpKnob", IMAGE (ExpKnob_png), 60, -135.0, 0.0, 135.0, 30 },
    { "LPHP_Knob", IMAGE (LPHP_Knob_png), 60, -60.0, 0.0, 60.0, 30 },
    { "FKnob", IMAGE (FKnob_png), 7, -90.0, 0.0, 90.0, 3 },
};

class PointerKnobStrip : public ::testing::TestWithParam<PointerCase>
{
};

TEST_P (PointerKnobStrip, PointerTurnsClockwiseFrameByFrameOverItsRange)
{
    const auto& c = GetParam();
    const Strip strip (c.data, c.size, c.frames);
    ASSERT_TRUE (strip.isValid());

    std::vector<double> angles;
    for (int f = 0; f < c.frames; ++f)
        angles.push_back (pointerAngle (strip, f));

    // Every frame must show a pointer before any ordering is checked, so NaN never reaches the
    // comparisons below.
    for (int f = 0; f < c.frames; ++f)
        ASSERT_FALSE (std::isnan (angles[(size_t) f])) << "frame " << f << " shows no pointer";
    // Strictly increasing angles mean the pointer turns clockwise at every step. A sweep through
    // straight down would wrap from +180 to -180 and fail here.
    for (int f = 1; f < c.frames; ++f)
        EXPECT_GT (angles[(size_t) f], angles[(size_t) f - 1]) << "frame " << f;

    // Each of the three checked frames may sit up to 6 degrees from its listed angle.
    constexpr double tolerance = 6.0;
    EXPECT_NEAR (angles.front(), c.firstAngle, tolerance);
    EXPECT_NEAR (angles[(size_t) c.middleFrame], c.middleAngle, tolerance);
    EXPECT_NEAR (angles.back(), c.lastAngle, tolerance);
}

INSTANTIATE_TEST_SUITE_P (EmbeddedImagesTest, PointerKnobStrip, ::testing::ValuesIn (pointerCases), caseName<PointerCase>);

// ---------------------------------------------------------------------------------------------
struct RingCase
{
    const char* name;
    const char* data;
    int size;
    int frames;
    // Frames whose lit amount must be exactly zero.
    std::vector<int> unlit;
    std::vector<std::pair<int, int>> growing;   // the lit area grows from the first frame to the second
    std::vector<std::pair<int, int>> shrinking; // and shrinks
};

void PrintTo (const RingCase& c, std::ostream* os) { *os << c.name; }

// reverse starts lit and dims over frames 0..58 until frame 59 is dark. bidirectional is dark at
// frame 0 and at its centre frame 65, and grows separately over frames 1..64 and 66..129.
const RingCase ringCases[] = {
    { "bidirectional", IMAGE (knob_bidirectional_png), 130, { 0, 65 }, { { 1, 64 }, { 66, 129 } }, {} },
    { "clockwise", IMAGE (knob_png), 60, { 0 }, { { 1, 58 } }, {} },
    { "reverse", IMAGE (knob_reverse_png), 60, { 59 }, {}, { { 0, 58 } } },
};

class RingKnobStrip : public ::testing::TestWithParam<RingCase>
{
};

TEST_P (RingKnobStrip, LitArcGrowsFromUnlitFrames)
{
    const auto& c = GetParam();
    const Strip strip (c.data, c.size, c.frames);
    ASSERT_TRUE (strip.isValid());

    std::vector<double> lit;
    for (int f = 0; f < c.frames; ++f)
        lit.push_back (litAmount (strip, f));

    for (int f : c.unlit)
        EXPECT_EQ (lit[(size_t) f], 0.0) << "frame " << f << " should be unlit";
    for (auto [from, to] : c.growing)
        for (int f = from; f <= to; ++f)
            EXPECT_GT (lit[(size_t) f], f == from ? 0.0 : lit[(size_t) f - 1]) << "frame " << f;
    for (auto [from, to] : c.shrinking)
        for (int f = from + 1; f <= to; ++f)
            EXPECT_LT (lit[(size_t) f], lit[(size_t) f - 1]) << "frame " << f;
}

TEST (EmbeddedImagesTest, BidirectionalRingLightsLeftThenRightOfTheTop)
{
    const Strip strip (IMAGE (knob_bidirectional_png), 130);
    ASSERT_TRUE (strip.isValid());

    // Which half of the ring holds the lit pixels: frames 1..64 grow anticlockwise (left of the
    // top), frames 66..129 clockwise (right of it).
    const auto litSide = [&] (int f)
    {
        double left = 0, right = 0;
        for (int y = 0; y < strip.frameHeight(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                if (chroma (strip.pixel (f, x, y)) > colouredThreshold)
                    (x < strip.width() / 2 ? left : right) += 1;
        return std::make_pair (left, right);
    };
    for (int f : { 8, 32, 64 })
    {
        const auto [left, right] = litSide (f);
        // left > 4 × right means fewer than a fifth of the coloured pixels may lie on the other
        // side of the centre line.
        EXPECT_GT (left, 4 * right) << "frame " << f;
    }
    for (int f : { 73, 97, 129 })
    {
        const auto [left, right] = litSide (f);
        EXPECT_GT (right, 4 * left) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P (EmbeddedImagesTest, RingKnobStrip, ::testing::ValuesIn (ringCases), caseName<RingCase>);

// ---------------------------------------------------------------------------------------------
TEST (EmbeddedImagesTest, LedBarFrameLightsExactlyThatManyRowsFromTheBottom)
{
    const Strip strip (IMAGE (meter_led_png), 141);
    ASSERT_TRUE (strip.isValid());
    // 141 frames over the decoded height must give exactly 140 rows per frame, matching the 140
    // used in the loops below.
    ASSERT_EQ (strip.frameHeight(), 140);

    for (int k = 0; k < 141; ++k)
    {
        int litRows = 0;
        for (int y = 0; y < 140; ++y)
        {
            // Frame k should have its bottom k rows lit: rows 137..139 for k = 3, none for k = 0,
            // and all 140 for k = 140.
            const bool shouldBeLit = y >= 140 - k;
            for (int x = 0; x < strip.width(); ++x)
            {
                const auto alpha = strip.pixel (k, x, y).getAlpha();
                if (shouldBeLit)
                    ASSERT_EQ (alpha, 255) << "frame " << k << " row " << y << ": a lit row is solid";
                else
                    ASSERT_EQ (alpha, 0) << "frame " << k << " row " << y << ": above the bar is clear";
            }
            litRows += shouldBeLit ? 1 : 0;
        }
        EXPECT_EQ (litRows, k);
    }
}

TEST (EmbeddedImagesTest, ClipLightIsSolidRed)
{
    const Strip strip (IMAGE (clip_led_png), 1);
    ASSERT_TRUE (strip.isValid());
    for (int y = 0; y < strip.frameHeight(); ++y)
        for (int x = 0; x < strip.width(); ++x)
        {
            const auto p = strip.pixel (0, x, y);
            EXPECT_EQ (p.getAlpha(), 255);
            // Strongly red with little green or blue, checked on every pixel of the single frame.
            EXPECT_GT (p.getRed(), 180);
            EXPECT_LT (p.getGreen(), 80);
            EXPECT_LT (p.getBlue(), 80);
        }
}

// ---------------------------------------------------------------------------------------------
struct SwitchCase
{
    const char* name;
    const char* data;
    int size;
};

void PrintTo (const SwitchCase& c, std::ostream* os) { *os << c.name; }

const SwitchCase switchCases[] = {
    { "Led_onOff", IMAGE (Led_onOff_png) },   { "prepostswitch", IMAGE (prepostswitch_png) },
    { "SwitchOnOff", IMAGE (SwitchOnOff_png) }, { "ultrX", IMAGE (ultrX_png) },
    { "Switch", IMAGE (Switch_png) },         { "Power_swf", IMAGE (Power_swf_png) },
};

class SwitchStrip : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P (SwitchStrip, OffAndOnFramesVisiblyDiffer)
{
    const auto& c = GetParam();
    // Two frames per strip: frame 0 and frame 1 are the two switch states being compared.
    const Strip strip (c.data, c.size, 2);
    ASSERT_TRUE (strip.isValid());

    int differing = 0;
    for (int y = 0; y < strip.frameHeight(); ++y)
        for (int x = 0; x < strip.width(); ++x)
        {
            const auto a = strip.pixel (0, x, y), b = strip.pixel (1, x, y);
            // Sum of the four absolute channel differences, from 0 to 1020. A pixel counts as
            // changed when this exceeds 48.
            const int d = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                          + std::abs (a.getBlue() - b.getBlue()) + std::abs (a.getAlpha() - b.getAlpha());
            // For the 139-square Power_swf frame, the bar below is 139*139*3/100 = 579 changed
            // pixels after integer division.
            differing += d > 48 ? 1 : 0;
        }
    // at least 3 % of the frame changes, so the state reads at a glance even at the smallest scale
    EXPECT_GT (differing, strip.width() * strip.frameHeight() * 3 / 100);
}

INSTANTIATE_TEST_SUITE_P (EmbeddedImagesTest, SwitchStrip, ::testing::ValuesIn (switchCases), caseName<SwitchCase>);

// ---------------------------------------------------------------------------------------------
TEST (EmbeddedImagesTest, RecoverySliderThumbStepsFromLeftToRight)
{
    const Strip strip (IMAGE (SliderWhite_png), 5);
    ASSERT_TRUE (strip.isValid());

    double previous = 0;
    for (int f = 0; f < 5; ++f)
    {
        // Centroid of the fully opaque pixels, taken as the thumb's horizontal position.
        double sumX = 0, n = 0;
        for (int y = 0; y < strip.frameHeight(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                if (strip.pixel (f, x, y).getAlpha() == 255)
                {
                    sumX += x;
                    n += 1;
                }
        ASSERT_GT (n, 0) << "frame " << f;
        const double centre = sumX / n;
        if (f > 0)
        {
            // Each step must move the centroid right by more than an eighth of the width, which is
            // 40.5 px for the 324-wide strip.
            EXPECT_GT (centre, previous + strip.width() / 8.0) << "frame " << f;
        }
        previous = centre;
    }
    // The last frame's centroid must lie past three quarters of the width, 243 px for this strip.
    EXPECT_GT (previous, strip.width() * 0.75);
}

TEST (EmbeddedImagesTest, VuNeedleSwingsFromTheLeftEndToTheRightEnd)
{
    const Strip strip (IMAGE (VU_Meter_png), 60);
    ASSERT_TRUE (strip.isValid());
    const int w = strip.width(), h = strip.frameHeight();

    // The face is the same in every frame; the per-pixel median over the frames is the face without
    // a needle, so what differs from it in a frame is that frame's needle and its shadow.
    std::vector<int> face ((size_t) (w * h));
    // Scratch buffer, refilled for each pixel with that pixel's 60 frame values.
    std::vector<int> values (60);
    const auto grey = [&] (int f, int x, int y)
    {
        const auto p = strip.pixel (f, x, y);
        // Brightness as the channel sum, from 0 to 765.
        return p.getRed() + p.getGreen() + p.getBlue();
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            for (int f = 0; f < 60; ++f)
                values[(size_t) f] = grey (f, x, y);
            // nth_element places the 31st smallest of the 60 values at index 30 without sorting
            // the rest.
            std::nth_element (values.begin(), values.begin() + 30, values.end());
            face[(size_t) (y * w + x)] = values[30];
        }

    // The needle's direction from the second moments of the differing pixels.
    const auto needleAngle = [&] (int f)
    {
        double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::abs (grey (f, x, y) - face[(size_t) (y * w + x)]) > 90)
                {
                    n += 1;
                    sx += x;
                    sy += y;
                    sxx += (double) x * x;
                    syy += (double) y * y;
                    sxy += (double) x * y;
                }
        // Fewer than 20 differing pixels gives NaN, which the caller treats as a frame without a
        // needle.
        if (n < 20)
            return std::nan ("");
        const double mx = sx / n, my = sy / n;
        // Covariance of the differing pixels' positions. theta is the direction of its principal
        // axis, the line along which those pixels spread most.
        const double cxx = sxx / n - mx * mx, cyy = syy / n - my * my, cxy = sxy / n - mx * my;
        const double theta = 0.5 * std::atan2 (2 * cxy, cxx - cyy);
        // cos and sin give a unit vector along that axis, but its sign is arbitrary.
        double dx = std::cos (theta), dy = std::sin (theta);
        if (dy > 0) // the end that points up the face
        {
            dx = -dx;
            dy = -dy;
        }
        // After the flip dy ≤ 0, so the result lies between -90 and 90 degrees.
        return degreesClockwiseFromUp (dx, dy);
    };

    // Starts below any possible angle so that frame 0 always passes the increasing check.
    double previous = -1000;
    for (int f = 0; f < 60; ++f)
    {
        const double angle = needleAngle (f);
        ASSERT_FALSE (std::isnan (angle)) << "frame " << f << " shows no needle";
        // Each frame's needle must stand clockwise of the previous frame's, so the needle moves
        // left to right over the 60 frames.
        EXPECT_GT (angle, previous) << "frame " << f;
        previous = angle;
        if (f == 0)
        {
            EXPECT_LT (angle, -30.0) << "frame 0 is the far left";
        }
    }
    EXPECT_GT (previous, 30.0) << "frame 59, the rest position, is at the right end";
}

#undef IMAGE
} // namespace
