/*
 * Shows the value bubble on press and hides it on release. Each constructor forwards to a Slider
 * constructor and then calls setUpPopup, which styles the bubble and registers it as a listener so
 * that every value change repaints it. mouseDown attaches the bubble to the top-level component
 * and fades it in. mouseUp fades it out and schedules its removal, which a newer press cancels
 * through pressCount.
 */
#include "editor/widgets/FadeinPopupSlider.h"

namespace
{
const juce::Colour bubbleBackground { 45, 45, 45 };
constexpr int contentWidth = 69;
constexpr int contentHeight = 25;
constexpr int distanceFromSlider = 15;
constexpr int arrowLength = 10;
} // namespace

FadeinPopupSlider::FadeinPopupSlider() : popup (*this)
{
    setUpPopup();
}

FadeinPopupSlider::FadeinPopupSlider (const juce::String& name) : juce::Slider (name), popup (*this)
{
    setUpPopup();
}

FadeinPopupSlider::FadeinPopupSlider (juce::Slider::SliderStyle style,
                                      juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition), popup (*this)
{
    setUpPopup();
}

FadeinPopupSlider::~FadeinPopupSlider() = default;

void FadeinPopupSlider::setUpPopup()
{
    popup.setColour (juce::BubbleComponent::backgroundColourId, bubbleBackground);
    popup.setColour (juce::BubbleComponent::outlineColourId, juce::Colours::white);
    // The bubble may only sit to the right of the slider.
    popup.setAllowedPlacement (juce::BubbleComponent::right);
    // Undone by the bubble's own destructor.
    addListener (&popup);
}

void FadeinPopupSlider::mouseDown (const juce::MouseEvent& event)
{
    juce::Slider::mouseDown (event);

    // A removal still pending from an earlier release must leave this press's bubble alone.
    ++pressCount;

    auto* topLevel = getTopLevelComponent();
    topLevel->addChildComponent (popup);
    popup.toFront (false);
    // Placed relative to the slider, 15 pixels away from it, with a 10-pixel arrow.
    popup.setPosition (this, distanceFromSlider, arrowLength);
    popup.animator.fadeIn (&popup, popupFadeMilliseconds);
}

void FadeinPopupSlider::mouseDrag (const juce::MouseEvent& event)
{
    juce::Slider::mouseDrag (event);
}

void FadeinPopupSlider::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);

    // The removal delay equals the fade time, so the bubble is taken out just as the fade ends.
    popup.animator.fadeOut (&popup, popupFadeMilliseconds);

    // The slider may be gone (its window closed) before the removal runs.
    juce::Component::SafePointer<FadeinPopupSlider> safeThis (this);
    // Example: a release after press 3 captures 3; if press 4 comes within 200 ms, the count no
    // longer matches and the bubble stays.
    const auto releasedAfterPress = pressCount;
    juce::Timer::callAfterDelay (popupRemovalDelayMilliseconds, [safeThis, releasedAfterPress] {
        if (auto* slider = safeThis.getComponent())
            if (slider->pressCount == releasedAfterPress)
                slider->getTopLevelComponent()->removeChildComponent (&slider->popup);
    });
}

FadeinPopupSlider::NumberPopup::NumberPopup (FadeinPopupSlider& sliderToShow) : owner (sliderToShow) {}

FadeinPopupSlider::NumberPopup::~NumberPopup()
{
    // Members are destroyed before base classes, so the owner's Slider part still exists here.
    owner.removeListener (this);
}

void FadeinPopupSlider::NumberPopup::getContentSize (int& width, int& height)
{
    width = contentWidth;
    height = contentHeight;
}

void FadeinPopupSlider::NumberPopup::paintContent (juce::Graphics& g, int width, int height)
{
    // Uses the slider's own value-to-text conversion, so the bubble matches the slider's
    // formatting.
    const auto text = owner.getTextFromValue (owner.getValue());
    g.setColour (juce::Colours::whitesmoke);
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1, 0.0f);
}

void FadeinPopupSlider::NumberPopup::sliderValueChanged (juce::Slider*)
{
    repaint();
}
