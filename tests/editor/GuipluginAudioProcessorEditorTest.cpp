#include "EditorLayout.h"
#include "EditorTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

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

void clickAt (juce::Component& target, juce::Point<int> point)
{
    pressMouseOn (target, point);
    releaseMouseOn (target, point);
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
        runMessageLoopFor (20);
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
            clickAt (window, *point);
            clickAt (window, *point);
            runMessageLoopFor (20);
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
            runMessageLoopFor (20);
            EXPECT_EQ (toggle->getToggleState(), on) << "host -> switch";
        }

        // A real click where the window shows the switch.
        const auto centre = shownBounds (*toggle).getCentre();
        ASSERT_EQ (window.getComponentAt (centre), toggle) << "something covers the switch's centre";
        clickAt (window, centre);
        runMessageLoopFor (20);
        EXPECT_EQ (param.getValue(), 1.0f) << "click -> host";
        clickAt (window, centre);
        runMessageLoopFor (20);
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
} // namespace
