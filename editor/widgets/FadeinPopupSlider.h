#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// A slider that shows its value in a speech bubble while the mouse holds it: the bubble fades in
// beside the slider on press, follows every value change, and fades out on release. While shown
// the bubble is a child of the slider's top-level component, so the editor's scaling of its
// widgets does not change its size.
class FadeinPopupSlider : public juce::Slider
{
public:
    FadeinPopupSlider();
    explicit FadeinPopupSlider (const juce::String& name);
    FadeinPopupSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition);
    ~FadeinPopupSlider() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    class NumberPopup : public juce::BubbleComponent,
                        public juce::Slider::Listener
    {
    public:
        explicit NumberPopup (FadeinPopupSlider& owner);
        ~NumberPopup() override;

        void getContentSize (int& width, int& height) override;
        void paintContent (juce::Graphics& g, int width, int height) override;
        void sliderValueChanged (juce::Slider* slider) override;

    private:
        juce::ComponentAnimator animator;
        FadeinPopupSlider& owner;

        friend class FadeinPopupSlider;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberPopup)
    };

    const NumberPopup& getPopup() const noexcept { return popup; }

    static constexpr int popupFadeMilliseconds = 200;
    static constexpr int popupRemovalDelayMilliseconds = 200;

private:
    void setUpPopup();

    NumberPopup popup;
    // Counts presses, so a removal scheduled by a release knows whether a newer press has taken the
    // bubble back.
    std::uint64_t pressCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FadeinPopupSlider)
};
