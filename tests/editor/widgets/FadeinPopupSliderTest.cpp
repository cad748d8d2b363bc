#include "editor/widgets/FadeinPopupSlider.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/TimerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace
{
using quillon::test::DueAfter;
using quillon::test::kWaitDeadlineMilliseconds;
using quillon::test::runMessageLoopUntil;
using quillon::test::runMessageLoopUntilTimersDueWithin;

constexpr int removalDelay = FadeinPopupSlider::popupRemovalDelayMilliseconds;

// Presses go straight to the slider's handlers, as the framework calls them. A press here lasts
// while the message loop runs, and the display's pointer is shared with tests running beside this
// one: an event of theirs reaching this window must not end the press half-way.
juce::MouseEvent leftButtonEvent (juce::Component& component, juce::Point<int> point)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), point.toFloat(),
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
                             &component, now, point.toFloat(), now, 1, false);
}

void pressMouseOn (FadeinPopupSlider& slider, juce::Point<int> point)
{
    slider.mouseDown (leftButtonEvent (slider, point));
}

void releaseMouseOn (FadeinPopupSlider& slider, juce::Point<int> point)
{
    slider.mouseUp (leftButtonEvent (slider, point));
}

// An editor-like window: a panel of widgets drawn at half size, as the editor scales its children,
// with a popup slider on it. Records where it was asked to paint, and how opaque the bubble was then.
struct EditorLikeWindow : juce::Component
{
    EditorLikeWindow()
    {
        slider->setRange (-12.0, 12.0, 0.0);
        slider->setTextValueSuffix (" dB");
        slider->setBounds (100, 100, 120, 120);
        panel.addAndMakeVisible (*slider);
        panel.setBounds (0, 0, 400, 400);
        panel.setTransform (juce::AffineTransform::scale (0.5f));
        addAndMakeVisible (panel);
    }

    ~EditorLikeWindow() override { panel.removeAllChildren(); }

    void paint (juce::Graphics& g) override
    {
        paints.push_back ({ g.getClipBounds(), slider != nullptr ? slider->getPopup().getAlpha() : 0.0f });
        g.fillAll (juce::Colours::darkgrey);
    }

    bool paintedOver (juce::Point<int> point, float leastBubbleAlpha = 0.0f) const
    {
        for (const auto& paint : paints)
            if (paint.area.contains (point) && paint.bubbleAlpha >= leastBubbleAlpha)
                return true;
        return false;
    }

    struct Paint
    {
        juce::Rectangle<int> area;
        float bubbleAlpha;
    };

    juce::Component panel;
    std::unique_ptr<FadeinPopupSlider> slider =
        std::make_unique<FadeinPopupSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    std::vector<Paint> paints;
};

class FadeinPopupSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (quillon::test::haveDisplay()) << "this test needs an X display: run it after . scripts/start-display";
        desktopWindow = std::make_unique<quillon::test::ScopedDesktopWindow> (window, juce::Rectangle<int> (300, 200, 400, 300));
        ASSERT_TRUE (desktopWindow->isShown());
    }

    void TearDown() override { desktopWindow.reset(); }

    const FadeinPopupSlider::NumberPopup& popup() const { return window.slider->getPopup(); }

    EditorLikeWindow window;
    std::unique_ptr<quillon::test::ScopedDesktopWindow> desktopWindow;
    const juce::Point<int> sliderCentre { 60, 60 };
};

TEST_F (FadeinPopupSliderTest, PressShowsTheBubbleUnscaledBesideTheSliderOnTheTopLevelComponent)
{
    EXPECT_EQ (popup().getParentComponent(), nullptr);

    pressMouseOn (*window.slider, sliderCentre);
    EXPECT_EQ (popup().getParentComponent(), &window);
    EXPECT_EQ (window.getIndexOfChildComponent (&popup()), window.getNumChildComponents() - 1);
    EXPECT_TRUE (popup().isVisible());
    EXPECT_EQ (popup().getAlpha(), 0.0f); // fading in from transparent

    // The slider shows at (50, 50, 60, 60) in the window: the bubble (69 x 25 content, 15 around
    // it) sits right of it, its arrow 5 inside the slider's right edge, centred on it vertically.
    EXPECT_EQ (popup().getBounds(), juce::Rectangle<int> (105, 80 - 27, 99, 55));

    EXPECT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() == 1.0f; }, kWaitDeadlineMilliseconds));
    releaseMouseOn (*window.slider, sliderCentre);
}

TEST_F (FadeinPopupSliderTest, BubbleIsDarkWithAWhiteOutlineAndShowsTheValueText)
{
    window.slider->setValue (3.0);
    pressMouseOn (*window.slider, sliderCentre);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() == 1.0f; }, kWaitDeadlineMilliseconds));

    auto& bubble = const_cast<FadeinPopupSlider::NumberPopup&> (popup());
    const auto image = bubble.createComponentSnapshot (bubble.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (20, 27), juce::Colour (0xff2d2d2d)); // inside, left of the text
    // The outline runs around the body, 15 in from the component's edges.
    bool whiteOnTopEdge = false;
    for (int y = 13; y <= 17; ++y)
        whiteOnTopEdge = whiteOnTopEdge || image.getPixelAt (50, y).getBrightness() > 0.6f;
    EXPECT_TRUE (whiteOnTopEdge);
    // whitesmoke text in the middle of the content.
    int textPixels = 0;
    for (int y = 15; y < 40; ++y)
        for (int x = 15; x < 84; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                ++textPixels;
    EXPECT_GT (textPixels, 20);
    releaseMouseOn (*window.slider, sliderCentre);
}

TEST_F (FadeinPopupSliderTest, ValueChangesFromOutsideRepaintTheShownBubbleWithTheNewText)
{
    window.slider->setValue (1.0);
    pressMouseOn (*window.slider, sliderCentre);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() == 1.0f; }, kWaitDeadlineMilliseconds));
    // The fade's last step asked for a repaint too: it must have reached the window before the paints
    // are counted, or it would stand in for the repaint the value change has to ask for.
    const auto centre = popup().getBounds().getCentre();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.paintedOver (centre, 1.0f); }, kWaitDeadlineMilliseconds));

    auto& bubble = const_cast<FadeinPopupSlider::NumberPopup&> (popup());
    const auto before = bubble.createComponentSnapshot (bubble.getLocalBounds());
    window.paints.clear();

    // As the parameter attachment does when the host moves the parameter.
    window.slider->setValue (-7.5, juce::sendNotificationSync);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.paintedOver (centre); }, kWaitDeadlineMilliseconds));

    const auto after = bubble.createComponentSnapshot (bubble.getLocalBounds());
    bool differs = false;
    for (int y = 15; y < 40 && ! differs; ++y)
        for (int x = 15; x < 84 && ! differs; ++x)
            differs = before.getPixelAt (x, y) != after.getPixelAt (x, y);
    EXPECT_TRUE (differs);
    releaseMouseOn (*window.slider, sliderCentre);
}

TEST_F (FadeinPopupSliderTest, ReleaseHidesTheBubbleAndDetachesItAfterAboutTwoHundredMilliseconds)
{
    pressMouseOn (*window.slider, sliderCentre);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() == 1.0f; }, kWaitDeadlineMilliseconds));

    // The removal is a timer's, and a busy machine calls timers late, so the clock cannot time it.
    // Timers it can: one started just before the release with a slightly shorter delay comes first,
    // one started after it with a much longer delay comes after.
    bool attachedJustBefore = false;
    bool detachedLongAfter = false;
    const DueAfter justBefore (removalDelay - 10, [&] { attachedJustBefore = popup().getParentComponent() == &window; });
    releaseMouseOn (*window.slider, sliderCentre);
    const DueAfter longAfter (1000, [&] { detachedLongAfter = popup().getParentComponent() == nullptr; });
    EXPECT_FALSE (popup().isVisible()); // a fading snapshot takes its place
    EXPECT_EQ (popup().getParentComponent(), &window);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return longAfter.hasFired(); }, kWaitDeadlineMilliseconds));
    EXPECT_TRUE (attachedJustBefore) << "detached before " << removalDelay - 10 << " ms";
    EXPECT_TRUE (detachedLongAfter) << "still attached after 1000 ms";

    // The fading snapshot goes too once its fade has run: nothing but the panel is left in the window.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return window.getNumChildComponents() == 1; }, kWaitDeadlineMilliseconds))
        << window.getNumChildComponents() << " children";
}

TEST_F (FadeinPopupSliderTest, SecondPressSoonAfterAReleaseKeepsTheBubble)
{
    pressMouseOn (*window.slider, sliderCentre);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() > 0.0f; }, kWaitDeadlineMilliseconds));

    // The second press comes from a timer started before the release with a shorter delay than the
    // removal's, so it comes before the removal however late the message thread runs.
    const DueAfter secondPress (50, [this] { pressMouseOn (*window.slider, sliderCentre); });
    releaseMouseOn (*window.slider, sliderCentre);
    const DueAfter pastFirstRemoval (2 * removalDelay);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return pastFirstRemoval.hasFired(); }, kWaitDeadlineMilliseconds));
    EXPECT_EQ (popup().getParentComponent(), &window);
    EXPECT_TRUE (popup().isVisible());
    EXPECT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() == 1.0f; }, kWaitDeadlineMilliseconds))
        << "the second fade-in stopped at " << popup().getAlpha();

    releaseMouseOn (*window.slider, sliderCentre);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return popup().getParentComponent() == nullptr; }, kWaitDeadlineMilliseconds));
}

TEST_F (FadeinPopupSliderTest, DestroyingTheSliderSoonAfterAReleaseIsSafe)
{
    pressMouseOn (*window.slider, sliderCentre);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() > 0.0f; }, kWaitDeadlineMilliseconds));

    // Destroyed from a timer that comes before the release's removal, however late.
    int childrenLeft = -1;
    const DueAfter editorCloses (20, [&] {
        window.panel.removeAllChildren();
        window.slider.reset();
        childrenLeft = window.getNumChildComponents();
    });
    releaseMouseOn (*window.slider, sliderCentre);
    const DueAfter pastRemoval (2 * removalDelay);

    // The removal comes due and must not touch the slider.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return pastRemoval.hasFired(); }, kWaitDeadlineMilliseconds));
    EXPECT_EQ (childrenLeft, 1); // the bubble and its snapshot went with it
    EXPECT_EQ (window.getNumChildComponents(), 1);
}

TEST_F (FadeinPopupSliderTest, PendingRemovalOfADestroyedSliderLeavesANewSliderInItsPlaceAlone)
{
    // As when the editor closes and opens again at once: the new slider may get the old one's
    // address, and the old release's removal must not take the new slider's bubble.
    window.panel.removeAllChildren();
    window.slider.reset();

    alignas (FadeinPopupSlider) unsigned char storage[sizeof (FadeinPopupSlider)];
    const auto makeSlider = [&] {
        auto* slider = new (storage) FadeinPopupSlider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider->setBounds (100, 100, 120, 120);
        window.panel.addAndMakeVisible (*slider);
        return slider;
    };

    auto* first = makeSlider();
    pressMouseOn (*first, sliderCentre);
    releaseMouseOn (*first, sliderCentre);
    window.panel.removeChildComponent (first);
    first->~FadeinPopupSlider();

    auto* second = makeSlider();
    ASSERT_EQ (static_cast<void*> (second), static_cast<void*> (first));
    pressMouseOn (*second, sliderCentre);
    ASSERT_TRUE (runMessageLoopUntilTimersDueWithin (2 * removalDelay)); // the first release's removal came due
    EXPECT_EQ (second->getPopup().getParentComponent(), &window);
    EXPECT_TRUE (second->getPopup().isVisible());

    releaseMouseOn (*second, sliderCentre);
    window.panel.removeChildComponent (second);
    second->~FadeinPopupSlider();
    // The second release's removal comes due here, with its slider gone, not in a later test.
    EXPECT_TRUE (runMessageLoopUntilTimersDueWithin (2 * removalDelay));
}

TEST_F (FadeinPopupSliderTest, DestroyingTheSliderWhileHeldTakesTheBubbleAlong)
{
    pressMouseOn (*window.slider, sliderCentre);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() > 0.0f; }, kWaitDeadlineMilliseconds));
    ASSERT_EQ (window.getNumChildComponents(), 2);

    window.panel.removeAllChildren();
    window.slider.reset();
    EXPECT_EQ (window.getNumChildComponents(), 1);
    // Whatever the fade had still to do would have come due by now.
    ASSERT_TRUE (runMessageLoopUntilTimersDueWithin (2 * FadeinPopupSlider::popupFadeMilliseconds));
    EXPECT_EQ (window.getNumChildComponents(), 1);
}

TEST (FadeinPopupSliderAloneTest, SliderWithoutAParentHoldsItsOwnBubble)
{
    QUILLON_REQUIRE_DISPLAY();
    FadeinPopupSlider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0, 0.0);
    quillon::test::ScopedDesktopWindow desktopWindow (slider, { 500, 500, 60, 60 });
    ASSERT_TRUE (desktopWindow.isShown());

    pressMouseOn (slider, { 30, 30 });
    EXPECT_EQ (slider.getPopup().getParentComponent(), &slider);
    releaseMouseOn (slider, { 30, 30 });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return slider.getPopup().getParentComponent() == nullptr; },
                                      kWaitDeadlineMilliseconds));
}
} // namespace
