#include "editor/widgets/EmbeddedImage.h"
#include "editor/window/EditorLayout.h"
#include "tests/editor/EditorTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <vector>

using namespace quillon::test;
namespace layout = quillon::ui::layout;
namespace windowsize = quillon::ui::windowsize;

namespace
{
std::vector<std::string> allControlIds()
{
    std::vector<std::string> ids;
    for (const auto& knob : layout::knobs)
        ids.emplace_back (knob.parameterId);
    for (const auto& toggle : layout::switches)
        ids.emplace_back (toggle.parameterId);
    return ids;
}

bool isKnob (const juce::String& id)
{
    return std::any_of (layout::knobs.begin(), layout::knobs.end(), [&] (const auto& k) { return id == k.parameterId; });
}

// The knob's or switch's rectangle as the window shows it.
juce::Rectangle<int> shownBounds (juce::Component& child)
{
    return child.getBoundsInParent();
}

// The centre of the control, or, where something lies over it (the captions over the small
// knobs), the first point of the control that a click reaches.
std::optional<juce::Point<int>> reachablePoint (juce::Component& window, juce::Component& control)
{
    const auto shown = shownBounds (control);
    if (window.getComponentAt (shown.getCentre()) == &control)
        return shown.getCentre();
    for (int y = shown.getY() + 2; y < shown.getBottom() - 2; y += 2)
        for (int x = shown.getX() + 2; x < shown.getRight() - 2; x += 2)
            if (window.getComponentAt (juce::Point<int> (x, y)) == &control)
                return juce::Point<int> (x, y);
    return std::nullopt;
}

void clickAt (juce::Component& target, juce::Point<int> point,
              juce::int64 timeMilliseconds = juce::Time::currentTimeMillis())
{
    pressMouseOn (target, point, timeMilliseconds);
    releaseMouseOn (target, point, timeMilliseconds + 10);
}

bool closeTo (double actual, double expected)
{
    return std::abs (actual - expected) <= 1.0e-4 * (1.0 + std::abs (expected));
}

TEST (EditorLayoutTable, CoversEveryParameterOnce)
{
    GuipluginAudioProcessor processor;
    std::set<std::string> ids;
    for (const auto& id : allControlIds())
    {
        EXPECT_TRUE (ids.insert (id).second) << id << " is in the tables twice";
        EXPECT_NE (processor.getValueTreeState()->getParameter (id), nullptr) << id;
    }
    EXPECT_EQ (ids.size(), static_cast<size_t> (processor.getParameters().size()));
}

//==============================================================================
class ControlAttachment : public EditorTest,
                          public ::testing::WithParamInterface<std::string>
{
};

// Moving the parameter moves its control and moving the control moves the parameter; a knob's
// double-click (a real one where the knob can be seen) returns it to the default.
TEST_P (ControlAttachment, ControlAndParameterMoveTogether)
{
    QUILLON_REQUIRE_DISPLAY();
    const juce::String id (GetParam());
    auto& window = openEditor();
    auto& param = parameter (id);

    if (isKnob (id))
    {
        auto* knob = window.getKnob (id);
        ASSERT_NE (knob, nullptr);

        const float fromHost = param.convertFrom0to1 (0.3f);
        param.setValueNotifyingHost (0.3f);
        runMessageLoopUntil ([&] { return closeTo (knob->getValue(), fromHost); }, kWaitDeadlineMilliseconds);
        EXPECT_NEAR (knob->getValue(), fromHost, 1.0e-4 * (1.0 + std::abs (fromHost))) << "host -> knob";

        const double fromKnob = param.convertFrom0to1 (0.8f);
        knob->setValue (fromKnob, juce::sendNotificationSync);
        EXPECT_NEAR (plainValue (id), fromKnob, 1.0e-4 * (1.0 + std::abs (fromKnob))) << "knob -> host";

        const float defaultValue = param.convertFrom0to1 (param.getDefaultValue());
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled());
        EXPECT_NEAR (knob->getDoubleClickReturnValue(), defaultValue, 1.0e-4 * (1.0 + std::abs (defaultValue)));

        const auto shown = shownBounds (*knob);
        if (window.getLocalBounds().contains (shown))
        {
            // Where the knob shows, a real double-click reaches it and returns it to the default.
            const auto point = reachablePoint (window, *knob);
            ASSERT_TRUE (point.has_value()) << "something covers the whole knob";
            const auto time = juce::Time::currentTimeMillis();
            clickAt (window, *point, time);
            clickAt (window, *point, time + 50);
            runMessageLoopUntil ([&] { return closeTo (plainValue (id), defaultValue); }, kWaitDeadlineMilliseconds);
            EXPECT_NEAR (plainValue (id), defaultValue, 1.0e-4 * (1.0 + std::abs (defaultValue))) << "double-click";
        }
        else
        {
            EXPECT_TRUE (id == "LMQKnob" || id == "HMQKnob") << id << " lies outside the window";
        }
    }
    else
    {
        auto* toggle = window.getSwitch (id);
        ASSERT_NE (toggle, nullptr);
        for (const bool on : { true, false })
        {
            param.setValueNotifyingHost (on ? 1.0f : 0.0f);
            runMessageLoopUntil ([&] { return toggle->getToggleState() == on; }, kWaitDeadlineMilliseconds);
            EXPECT_EQ (toggle->getToggleState(), on) << "host -> switch";
        }

        // A real click where the window shows the switch.
        const auto centre = shownBounds (*toggle).getCentre();
        ASSERT_EQ (window.getComponentAt (centre), toggle) << "something covers the switch's centre";
        clickAt (window, centre);
        runMessageLoopUntil ([&] { return param.getValue() == 1.0f; }, kWaitDeadlineMilliseconds);
        EXPECT_EQ (param.getValue(), 1.0f) << "click -> host";
        clickAt (window, centre);
        runMessageLoopUntil ([&] { return param.getValue() == 0.0f; }, kWaitDeadlineMilliseconds);
        EXPECT_EQ (param.getValue(), 0.0f) << "click -> host";
    }
}

INSTANTIATE_TEST_SUITE_P (AllParameters, ControlAttachment, ::testing::ValuesIn (allControlIds()),
                          [] (const auto& caseInfo) { return caseInfo.param; });

//==============================================================================
// Sizes: the stored scale, as written, and as a damaged or edited file may hold it.
struct StoredSizeCase
{
    const char* name;
    std::optional<const char*> storedText; // none: no settings file
    std::optional<juce::Point<int>> size;  // none: any size within the resizer's limits
};

void PrintTo (const StoredSizeCase& sizeCase, std::ostream* stream)
{
    *stream << sizeCase.name;
}

class StoredWindowSize : public EditorTest,
                         public ::testing::WithParamInterface<StoredSizeCase>
{
};

TEST_P (StoredWindowSize, OpensAtTheStoredScaleOrAUsableOne)
{
    const auto& expected = GetParam();
    if (expected.storedText.has_value())
        storeSizeRatioText (*expected.storedText);

    const auto& window = openEditor (false);
    const juce::Point<int> size { window.getWidth(), window.getHeight() };
    if (expected.size.has_value())
    {
        EXPECT_EQ (size, *expected.size);
    }
    else
    {
        EXPECT_GE (size.x, windowsize::kMinimumWidth);
        EXPECT_GE (size.y, windowsize::kMinimumHeight);
        EXPECT_LE (size.x, windowsize::kDesignWidth);
        EXPECT_LE (size.y, windowsize::kDesignHeight);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Editor, StoredWindowSize,
    ::testing::Values (StoredSizeCase { "NoSettingsFile", std::nullopt, juce::Point<int> (687, 606) },
                       StoredSizeCase { "StoredFloatQuotient", "0.5496000051498413", juce::Point<int> (687, 605) },
                       StoredSizeCase { "Two", "2", juce::Point<int> (2500, 2204) },
                       StoredSizeCase { "BelowResizerLimit", "0.1", juce::Point<int> (125, 110) },
                       StoredSizeCase { "Zero", "0", juce::Point<int> (312, 275) },
                       StoredSizeCase { "Negative", "-0.7", juce::Point<int> (312, 275) },
                       StoredSizeCase { "NotANumberText", "abc", juce::Point<int> (312, 275) },
                       StoredSizeCase { "NaN", "nan", std::nullopt },
                       StoredSizeCase { "Infinite", "inf", std::nullopt },
                       StoredSizeCase { "Huge", "1e300", juce::Point<int> (1250, 1102) }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A first opening stores 687/1250 as a float; the next opening truncates it to 687 x 605, and a
// window closed at the smallest size comes back one pixel narrower, as the stored float says.
TEST_F (EditorTest, ReopensAtTheScaleItWasClosedAt)
{
    EXPECT_EQ (openEditor (false).getBounds().getBottomRight(), juce::Point<int> (687, 606));
    closeEditor();
    auto& reopened = openEditor (false);
    EXPECT_EQ (reopened.getWidth(), 687);
    EXPECT_EQ (reopened.getHeight(), 605);

    reopened.setSize (312, 275);
    closeEditor();
    auto& third = openEditor (false);
    EXPECT_EQ (third.getWidth(), 311);
    EXPECT_EQ (third.getHeight(), 275);
}

// Resizing through the constrainer (the corner resizer's road) keeps 1250:1102 within the limits,
// and every child follows by one scale.
TEST_F (EditorTest, ResizingKeepsTheAspectRatioAndScalesEveryChild)
{
    auto& window = openEditor (false);
    auto* constrainer = window.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    const auto& children = window.getChildren();
    EXPECT_TRUE (std::any_of (children.begin(), children.end(),
                              [] (auto* child) { return dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr; }))
        << "no corner resizer";

    for (auto proposed : { juce::Rectangle<int> (0, 0, 1000, 500), juce::Rectangle<int> (0, 0, 200, 900),
                           juce::Rectangle<int> (0, 0, 3000, 3000), juce::Rectangle<int> (0, 0, 100, 80) })
    {
        constrainer->setBoundsForComponent (&window, proposed, false, false, true, true);
        const auto width = window.getWidth();
        const auto height = window.getHeight();
        EXPECT_GE (width, 312);
        EXPECT_LE (width, 1250);
        EXPECT_GE (height, 275);
        EXPECT_LE (height, 1102);
        EXPECT_NEAR (width * 1102.0 / 1250.0, height, 1.0);

        const float scale = static_cast<float> (width) / 1250.0f;
        auto* drive = window.getKnob ("driveKnob");
        const auto expected = juce::Rectangle<float> (237.0f, 215.0f, 194.0f, 214.0f) * scale;
        // The integer rectangle that encloses the scaled one.
        EXPECT_NEAR (drive->getBoundsInParent().getX(), expected.getX(), 1.0);
        EXPECT_NEAR (drive->getBoundsInParent().getWidth(), expected.getWidth(), 2.0);
        EXPECT_EQ (drive->getTransform(), juce::AffineTransform::scale (scale));
    }
}

//==============================================================================
// The whole window as it paints: the background under everything, each control inside the
// rectangle the design gives it, at the default and the full scale.
class WindowPicture : public EditorTest,
                      public ::testing::WithParamInterface<int>
{
};

TEST_P (WindowPicture, EveryControlPaintsWhereTheDesignPutsIt)
{
    const int width = GetParam();
    // Levels that light the meters and move the VU needle off its rest.
    processor->vuValue = 0.5f;
    processor->peakLevel1 = processor->peakLevel2 = 0.5f;
    processor->rmsLevel1 = processor->rmsLevel2 = 0.3f;
    auto& window = openEditor (false);
    window.setSize (width, width * 1102 / 1250);

    const auto snapshot = [&] { return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f); };
    const auto full = snapshot();
    keepSnapshot (full, "editor-" + juce::String (width));

    // The background shows between the controls: the panel is not a black fill.
    const auto panel = full.getPixelAt (window.getWidth() / 2, window.getHeight() * 640 / 1102);
    EXPECT_GT (panel.getBrightness(), 0.02f) << "the background did not paint";

    for (auto* child : window.getChildren())
    {
        if (! child->isVisible() || ! window.getLocalBounds().intersects (child->getBoundsInParent())
            || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            continue;

        child->setVisible (false);
        const auto without = snapshot();
        child->setVisible (true);

        juce::Rectangle<int> changed;
        for (int y = 0; y < full.getHeight(); ++y)
            for (int x = 0; x < full.getWidth(); ++x)
                if (full.getPixelAt (x, y) != without.getPixelAt (x, y))
                    changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                : changed.getUnion ({ x, y, 1, 1 });

        const auto name = child->getName().isNotEmpty() ? child->getName() : juce::String (typeid (*child).name());
        EXPECT_FALSE (changed.isEmpty()) << name << " paints nothing";
        EXPECT_TRUE (child->getBoundsInParent().expanded (1).contains (changed))
            << name << " paints " << changed.toString() << " outside " << child->getBoundsInParent().toString();
    }
}

INSTANTIATE_TEST_SUITE_P (Editor, WindowPicture, ::testing::Values (687, 1250),
                          [] (const auto& caseInfo) { return "Width" + std::to_string (caseInfo.param); });

// A press inside a caption goes to the caption, not the small knob under it.
TEST_F (EditorTest, CaptionsLieAboveTheSmallKnobs)
{
    auto& window = openEditor (false);
    window.setVisible (true);
    for (const auto& caption : layout::captions)
    {
        const float scale = static_cast<float> (window.getWidth()) / 1250.0f;
        const auto centre = (juce::Rectangle<float> (static_cast<float> (caption.bounds.x), static_cast<float> (caption.bounds.y),
                                                     static_cast<float> (caption.bounds.width),
                                                     static_cast<float> (caption.bounds.height))
                             * scale)
                                .getCentre()
                                .roundToInt();
        auto* label = dynamic_cast<juce::Label*> (window.getComponentAt (centre));
        ASSERT_NE (label, nullptr) << caption.text;
        EXPECT_EQ (label->getText(), caption.text);
    }
}

//==============================================================================
// The panel on scaled displays. The design's captions and scale numbers are fine text: a panel
// resampled twice (to the window's size, then by the display's scale) loses their edges.
struct PanelRegion
{
    const char* name;
    juce::Rectangle<int> design; // in the 1250 x 1102 design, clear of every child
};

const PanelRegion panelRegions[] {
    { "COMPRESSOR", { 172, 110, 145, 28 } },
    { "INPUT / COMPRESS", { 232, 181, 202, 30 } },
    { "QUILLON, NEURAL CHANNEL STRIP", { 520, 115, 220, 75 } },
    { "OUTPUT", { 875, 110, 90, 28 } },
    { "CLIP and the meter scale", { 1025, 262, 55, 135 } },
    { "RECOVERY", { 575, 478, 115, 18 } },
    { "SLOW FAST", { 262, 598, 148, 22 } },
    { "FILTERS to HIGH", { 95, 634, 830, 24 } },
    { "STEREO WIDTH", { 1028, 632, 155, 24 } },
    { "IN OUT MIX", { 920, 80, 180, 22 } },
};

// Mean absolute difference of horizontally and vertically neighbouring pixels, over the three
// colour channels: how much edge the area holds.
double edgeEnergy (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto difference = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue());
    };
    double sum = 0.0;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom() - 1; ++y)
        for (int x = area.getX(); x < area.getRight() - 1; ++x)
        {
            const auto here = pixels.getPixelColour (x, y);
            sum += difference (here, pixels.getPixelColour (x + 1, y)) + difference (here, pixels.getPixelColour (x, y + 1));
            count += 6;
        }
    return count > 0 ? sum / count : 0.0;
}

// Mean absolute difference of two images' colour channels over an area.
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = first.getPixelColour (x, y);
            const auto q = second.getPixelColour (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                   + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * area.getWidth() * area.getHeight());
}

// A design rectangle in a window's coordinates, scaled by windowToImage further: the largest
// whole-pixel rectangle inside it.
juce::Rectangle<int> designToWindow (juce::Rectangle<int> design, int windowWidth, float windowToImage = 1.0f)
{
    const auto shown = design.toFloat() * (static_cast<float> (windowWidth) / 1250.0f * windowToImage);
    return juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (std::ceil (shown.getX())),
                                                     static_cast<int> (std::ceil (shown.getY())),
                                                     static_cast<int> (std::floor (shown.getRight())),
                                                     static_cast<int> (std::floor (shown.getBottom())));
}

juce::Rectangle<int> designRectangle (const layout::DesignBounds& bounds)
{
    return { bounds.x, bounds.y, bounds.width, bounds.height };
}

struct PanelScaleCase
{
    const char* name;
    int width;
    float displayScale;
};

void PrintTo (const PanelScaleCase& panelCase, std::ostream* stream)
{
    *stream << panelCase.name;
}

class PanelOnDisplay : public EditorTest,
                       public ::testing::WithParamInterface<PanelScaleCase>
{
};

// The captions show as sharp as the design resampled once to the screen's pixels, and in the same
// place, on a scaled display as on a plain one. The window paints at another scale just before, so a
// panel kept from that paint would show.
TEST_P (PanelOnDisplay, CaptionsMatchTheDesignResampledOnceToTheScreensPixels)
{
    const auto& panelCase = GetParam();
    auto& window = openEditor (false);
    window.setSize (panelCase.width, panelCase.width * 1102 / 1250);

    for (const auto& region : panelRegions)
        for (auto* child : window.getChildren())
            ASSERT_FALSE (child->isVisible()
                          && child->getBoundsInParent().intersects (designToWindow (region.design, window.getWidth())))
                << region.name << " lies under " << child->getName() << " " << child->getBoundsInParent().toString();

    const auto otherScale = panelCase.displayScale == 1.0f ? 2.0f : 1.0f;
    static_cast<void> (window.createComponentSnapshot (window.getLocalBounds(), true, otherScale));
    const auto shown = window.createComponentSnapshot (window.getLocalBounds(), true, panelCase.displayScale);
    keepSnapshot (shown, juce::String ("panel-") + panelCase.name);
    const auto expected = quillon::ui::loadEmbeddedImage ("QN_Back_png")
                              .rescaled (shown.getWidth(), shown.getHeight(), juce::Graphics::highResamplingQuality);
    ASSERT_TRUE (expected.isValid());

    for (const auto& region : panelRegions)
    {
        const auto area = designToWindow (region.design, window.getWidth(), panelCase.displayScale);
        const auto sharpness = edgeEnergy (shown, area) / edgeEnergy (expected, area);
        const auto difference = meanDifference (shown, expected, area);
        EXPECT_GT (sharpness, 0.95) << region.name << ": edges kept, against the design resampled once";
        EXPECT_LT (difference, 1.0) << region.name << ": mean difference per channel, of 255";
    }
}

// At the full size the window shows the design's own pixels, so only the display's scale resamples it.
INSTANTIATE_TEST_SUITE_P (Editor, PanelOnDisplay,
                          ::testing::Values (PanelScaleCase { "DefaultSizeScale1", 687, 1.0f },
                                             PanelScaleCase { "FullSizeScale1", 1250, 1.0f },
                                             PanelScaleCase { "DefaultSizeScale2", 687, 2.0f },
                                             PanelScaleCase { "FullSizeScale2", 1250, 2.0f }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// Repaints of small areas, as the displays' ticks ask for, on displays of whole and fractional
// scales: at 1.25 and 1.5 a window pixel is not a whole number of screen pixels.
class PanelRepaint : public EditorTest,
                     public ::testing::WithParamInterface<float>
{
protected:
    // The editor painted as its window paints on the display, into an image of the screen's pixels
    // that held the given colour before, clipped to an area of those pixels (none: the whole image).
    juce::Image paintWindow (juce::Colour before, juce::Rectangle<int> clip = {})
    {
        const auto scale = GetParam();
        const auto pixels = (editor->getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
        juce::Image image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), false);
        image.clear (image.getBounds(), before);
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, clip.isEmpty() ? pixels : clip);
        context.addTransform (juce::AffineTransform::scale (scale));
        juce::Graphics g (context);
        editor->paintEntireComponent (g, true);
        return image;
    }
};

// The panel covers every screen pixel of the window, and a repaint of any small area paints the
// same pixels there as a repaint of the whole window: no seams, no one-pixel gaps.
TEST_P (PanelRepaint, SmallAreasPaintWhatTheWholeWindowPaintsThere)
{
    processor->vuValue = 0.5f;
    processor->peakLevel1 = processor->peakLevel2 = 0.5f;
    processor->rmsLevel1 = processor->rmsLevel2 = 0.3f;
    openEditor (false).setSize (687, 605);

    const auto whole = paintWindow (juce::Colours::magenta);
    const auto overGreen = paintWindow (juce::Colours::lime);
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            ASSERT_EQ (whole.getPixelAt (x, y), overGreen.getPixelAt (x, y))
                << "screen pixel " << x << ", " << y << " shows what was there before";

    // Areas of one to five pixels at every phase of the screen's pixels against the window's, the
    // window's corners, and the displays' areas with their rims. Only where the panel shows or a
    // display copies its kept frame: a knob resamples its strip, and the framework's resampler can
    // round a pixel differently when the clip starts elsewhere on the line.
    const auto scale = GetParam();
    std::vector<juce::Rectangle<int>> areas { { 0, 0, 7, 5 },
                                              { whole.getWidth() - 3, whole.getHeight() - 2, 3, 2 },
                                              designToWindow (designRectangle (layout::vuDisplay), 687, scale).expanded (1),
                                              designToWindow (designRectangle (layout::firstMeter), 687, scale).translated (1, 1) };
    const auto caption = designToWindow (panelRegions[1].design, 687, scale).getTopLeft();
    for (int offset = 0; offset < 6; ++offset)
        for (int size = 1; size <= 5; ++size)
            areas.push_back (juce::Rectangle<int> (size, size) + caption + juce::Point<int> (offset, offset));

    for (const auto& area : areas)
    {
        // One area at a time: the window is told the bounds of all it repaints together.
        const auto repainted = paintWindow (juce::Colours::magenta, area);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ASSERT_EQ (repainted.getPixelAt (x, y), whole.getPixelAt (x, y))
                    << "screen pixel " << x << ", " << y << " in the repainted area " << area.toString();
    }
}

INSTANTIATE_TEST_SUITE_P (Editor, PanelRepaint, ::testing::Values (1.0f, 1.25f, 1.5f, 2.0f),
                          [] (const auto& caseInfo)
                          { return "Scale" + juce::String (caseInfo.param).replace (".", "_").toStdString(); });
} // namespace
