/*
 * Checks that images compiled into the binary load at the sizes the editor's widgets expect, and
 * that a name with no resource gives a null image. Both parameterised suites follow one rule: if a
 * resource is not embedded, the expected result is a null image and the size checks are skipped.
 * Otherwise the image must decode and match the listed dimensions. Knob strips are reached through
 * each look-and-feel's default constructor, which has to find its own strip, while the other
 * images go straight through loadEmbeddedImage.
 */
#include "BinaryData.h"
#include "editor/widgets/EmbeddedImage.h"
#include "editor/widgets/FilmStripKnobLookAndFeels.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

namespace
{
using namespace quillon::ui;

// Asks the generated resource table directly, so a test can tell an absent resource from one that
// is present but fails to decode. numBytes is only an out-parameter here.
bool isEmbedded (const char* resourceName)
{
    int numBytes = 0;
    return BinaryData::getNamedResource (resourceName, numBytes) != nullptr;
}

TEST (EmbeddedImageTest, MissingResourceIsANullImage)
{
    EXPECT_TRUE (loadEmbeddedImage ("no_such_image_png").isNull());
    // An empty name must also come back null rather than match some resource.
    EXPECT_TRUE (loadEmbeddedImage ("").isNull());
}

// Frames in a strip are stacked vertically, so the strip's expected height is frameHeight times
// frames: 60 frames of 64 give 3840.
struct KnobStripLayout
{
    const char* resourceName;
    std::function<std::unique_ptr<FilmStripKnobLookAndFeel>()> make;
    int frames;
    int frameWidth;
    int frameHeight;
};

// Lets gtest name a failing parameter by its resource instead of dumping the struct's bytes.
void PrintTo (const KnobStripLayout& c, std::ostream* out)
{
    *out << c.resourceName;
}

// Wraps the class's default constructor, so each row builds its knob without passing a strip and
// the look-and-feel has to load its own.
template <typename LookAndFeel>
std::function<std::unique_ptr<FilmStripKnobLookAndFeel>()> defaultMade()
{
    return [] { return std::make_unique<LookAndFeel>(); };
}

class KnobStripResource : public ::testing::TestWithParam<KnobStripLayout>
{
};

// Each knob takes its own strip from the embedded images, in the layout its frame rule expects; a
// strip that is not embedded leaves the knob without one (it then draws nothing).
TEST_P (KnobStripResource, DefaultKnobHoldsItsEmbeddedStripInItsLayout)
{
    const auto& layout = GetParam();
    const auto lookAndFeel = layout.make();
    const auto& strip = lookAndFeel->getStripImage();
    // The frame count is checked before the embed check, so it must hold even when the strip is
    // absent.
    EXPECT_EQ (lookAndFeel->getLayout().frames, layout.frames);

    if (! isEmbedded (layout.resourceName))
    {
        EXPECT_TRUE (strip.isNull());
        return;
    }

    ASSERT_TRUE (strip.isValid()) << layout.resourceName << " does not decode";
    EXPECT_EQ (strip.getWidth(), layout.frameWidth);
    // For SliderWhite, 5 frames of 109 give a height of 545.
    EXPECT_EQ (strip.getHeight(), layout.frameHeight * layout.frames);
}

INSTANTIATE_TEST_SUITE_P (
    Knobs, KnobStripResource,
    ::testing::Values (KnobStripLayout { "knob_bidirectional_png", defaultMade<CustomLookAndFeelBI>(), 130, 64, 64 },
                       KnobStripLayout { "knob_reverse_png", defaultMade<CustomLookAndFeelREV>(), 60, 64, 64 },
                       KnobStripLayout { "knob_png", defaultMade<CustomLookAndFeelKn>(), 60, 64, 64 },
                       KnobStripLayout { "BlackKnob_png", defaultMade<CustomLookAndFeelA>(), 60, 194, 214 },
                       KnobStripLayout { "FGainKnob_png", defaultMade<CustomLookAndFeelB>(), 60, 105, 103 },
                       KnobStripLayout { "ExpKnob_png", defaultMade<CustomLookAndFeelC>(), 60, 119, 129 },
                       KnobStripLayout { "LPHP_Knob_png", defaultMade<CustomLookAndFeelD>(), 60, 127, 122 },
                       KnobStripLayout { "SliderWhite_png", defaultMade<CustomLookAndFeelE>(), 5, 324, 109 },
                       KnobStripLayout { "FKnob_png", defaultMade<CustomLookAndFeelF>(), 7, 133, 115 }),
    [] (const auto& testParam) { return std::string (testParam.param.resourceName); });

// The height here is the whole image's, so a strip's row below lists it as frames times frame
// height.
struct ImageSize
{
    const char* resourceName;
    int width;
    int height;
};

void PrintTo (const ImageSize& c, std::ostream* out)
{
    *out << c.resourceName;
}

class OtherImageResource : public ::testing::TestWithParam<ImageSize>
{
};

TEST_P (OtherImageResource, EmbeddedImageHasTheSizeItsWidgetExpects)
{
    const auto& size = GetParam();
    const auto image = loadEmbeddedImage (size.resourceName);
    if (! isEmbedded (size.resourceName))
    {
        EXPECT_TRUE (image.isNull());
        return;
    }
    ASSERT_TRUE (image.isValid()) << size.resourceName << " does not decode";
    EXPECT_EQ (image.getWidth(), size.width);
    EXPECT_EQ (image.getHeight(), size.height);
}

// The VU strip's 60 frames of 241 x 126, the LED strip's 141 of 4 x 140, the clip light and the logo.
INSTANTIATE_TEST_SUITE_P (Widgets, OtherImageResource,
                          ::testing::Values (ImageSize { "VU_Meter_png", 241, 60 * 126 },
                                             ImageSize { "meter_led_png", 4, 141 * 140 },
                                             ImageSize { "clip_led_png", 4, 2 }, ImageSize { "BV_W_Logo_png", 92, 86 }),
                          [] (const auto& testParam) { return std::string (testParam.param.resourceName); });
} // namespace
