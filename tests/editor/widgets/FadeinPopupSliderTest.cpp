#include "editor/widgets/FadeinPopupSlider.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace
{
using quillon::test::runMessageLoopFor;
using quillon::test::runMessageLoopUntil;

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
// with a popup slider on it. Records where it was asked to paint.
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
        paintedAreas.push_back (g.getClipBounds());
        g.fillAll (juce::Colours::darkgrey);
    }

    bool paintedOver (juce::Point<int> point) const
    {
        for (const auto& area : paintedAreas)
            if (area.contains (point))
                return true;
        return false;
    }

    juce::Component panel;
    std::unique_ptr<FadeinPopupSlider> slider =
        std::make_unique<FadeinPopupSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    std::vector<juce::Rectangle<int>> paintedAreas;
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

    EXPECT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() == 1.0f; }, 1000));
    releaseMouseOn (*window.slider, sliderCentre);
}

TEST_F (FadeinPopupSliderTest, BubbleIsDarkWithAWhiteOutlineAndShowsTheValueText)
{
    window.slider->setValue (3.0);
    pressMouseOn (*window.slider, sliderCentre);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() == 1.0f; }, 1000));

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
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popup().getAlpha() == 1.0f; }, 1000));
    runMessageLoopFor (50);

    auto& bubble = const_cast<FadeinPopupSlider::NumberPopup&> (popup());
    const auto before = bubble.createComponentSnapshot (bubble.getLocalBounds());
    window.paintedAreas.clear();

    // As the parameter attachment does when the host moves the parameter.
    window.slider->setValue (-7.5, juce::sendNotificationSync);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return window.paintedOver (popup().getBounds().getCentre()); }, 1000));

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
    runMessageLoopFor (250);

    releaseMouseOn (*window.slider, sliderCentre);
    const auto released = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (popup().isVisible()); // a fading snapshot takes its place
    EXPECT_EQ (popup().getParentComponent(), &window);

    ASSERT_TRUE (runMessageLoopUntil ([this] { return popup().getParentComponent() == nullptr; }, 2000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - released;
    EXPECT_GE (elapsed, 190.0);
    EXPECT_LT (elapsed, 1000.0);

    // The fading snapshot is gone too: nothing but the panel is left in the window.
    runMessageLoopFor (100);
    EXPECT_EQ (window.getNumChildComponents(), 1);
}

TEST_F (FadeinPopupSliderTest, SecondPressSoonAfterAReleaseKeepsTheBubble)
{
    pressMouseOn (*window.slider, sliderCentre);
    runMessageLoopFor (50);
    releaseMouseOn (*window.slider, sliderCentre);
    runMessageLoopFor (50);
    pressMouseOn (*window.slider, sliderCentre);

    runMessageLoopFor (400); // well past the first release's removal
    EXPECT_EQ (popup().getParentComponent(), &window);
    EXPECT_TRUE (popup().isVisible());
    EXPECT_EQ (popup().getAlpha(), 1.0f);

    releaseMouseOn (*window.slider, sliderCentre);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return popup().getParentComponent() == nullptr; }, 2000));
}

TEST_F (FadeinPopupSliderTest, DestroyingTheSliderSoonAfterAReleaseIsSafe)
{
    pressMouseOn (*window.slider, sliderCentre);
    runMessageLoopFor (50);
    releaseMouseOn (*window.slider, sliderCentre);
    runMessageLoopFor (20);

    window.panel.removeAllChildren();
    window.slider.reset(); // as when the editor closes
    EXPECT_EQ (window.getNumChildComponents(), 1); // the bubble and its snapshot went with it

    runMessageLoopFor (400); // the removal comes due and must not touch the slider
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
    runMessageLoopFor (400);
    EXPECT_EQ (second->getPopup().getParentComponent(), &window);
    EXPECT_TRUE (second->getPopup().isVisible());

    releaseMouseOn (*second, sliderCentre);
    window.panel.removeChildComponent (second);
    second->~FadeinPopupSlider();
    runMessageLoopFor (300);
}

TEST_F (FadeinPopupSliderTest, DestroyingTheSliderWhileHeldTakesTheBubbleAlong)
{
    pressMouseOn (*window.slider, sliderCentre);
    runMessageLoopFor (50); // still fading in
    ASSERT_EQ (window.getNumChildComponents(), 2);

    window.panel.removeAllChildren();
    window.slider.reset();
    EXPECT_EQ (window.getNumChildComponents(), 1);
    runMessageLoopFor (300);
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
    EXPECT_TRUE (runMessageLoopUntil ([&] { return slider.getPopup().getParentComponent() == nullptr; }, 2000));
}
} // namespace
