#pragma once

#include "editor/presets/ModernPresetSelectorWrapper.h"
#include "editor/widgets/Buttons.h"
#include "editor/widgets/FadeinPopupSlider.h"
#include "editor/widgets/FilmStripKnobLookAndFeels.h"
#include "editor/widgets/LogoAndTooltipLookAndFeels.h"
#include "editor/widgets/MeterComponents.h"
#include "editor/window/EditorLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class GuipluginAudioProcessor;

namespace quillon::ui
{
// The plug-in window: a 1250 x 1102 bitmap design scaled as a whole to the window's width, with
// every knob and switch attached to its parameter, the VU display and meters, the preset bar and
// its buttons, and the About box. The scale is kept in a settings file between openings.
class GuipluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit GuipluginAudioProcessorEditor (GuipluginAudioProcessor& owner);
    ~GuipluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The Info, save and delete buttons' actions; each runs a modal dialog.
    void showAboutDialog();
    void savePresetClicked();
    void deletePresetClicked();

    // Offered for scripting and later use; no control calls them.
    juce::RangedAudioParameter* findParameter (const juce::String& parameterId);
    void showRenamePresetDialog();
    void savePresetValidated();
    void loadNextPreset();
    void loadPreviousPreset();

    // The controls by parameter ID, and the other children, for the window's tests and tools.
    juce::Slider* getKnob (const juce::String& parameterId) const;
    juce::Button* getSwitch (const juce::String& parameterId) const;
    ModernPresetSelectorWrapper* getPresetBar() const noexcept { return presetBar.get(); }
    juce::Button& getInfoButton() noexcept { return infoButton; }
    juce::Button& getSaveButton() noexcept { return saveButton; }
    juce::Button& getDeleteButton() noexcept { return deleteButton; }

    // Opens the About box's product page; tests put something harmless in its place.
    std::function<void (const juce::URL&)> openWebPage = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    static constexpr const char* productPage = "https://brightvale.example/quillon";

private:
    using SafeEditor = juce::Component::SafePointer<GuipluginAudioProcessorEditor>;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void createKnobs();
    void createSwitches();
    void createCaptions();
    juce::LookAndFeel& lookAndFeelFor (layout::KnobLook look) noexcept;
    void storeScale();

    GuipluginAudioProcessor& pluginProcessor;
    juce::Image backgroundImage;
    juce::Image scaledBackground; // the panel in the screen's pixels, made when their number changes
    std::unique_ptr<ModernPresetSelectorWrapper> presetBar;

    CustomLookAndFeelBI bipolarRingLook;
    CustomLookAndFeelREV reverseRingLook;
    CustomLookAndFeelKn ringLook;
    CustomLookAndFeelA blackKnobLook;
    CustomLookAndFeelB gainKnobLook;
    CustomLookAndFeelC widthKnobLook;
    CustomLookAndFeelD filterKnobLook;
    CustomLookAndFeelE recoverySliderLook;
    CustomLookAndFeelF frequencySelectorLook;
    ModernTooltipLookAndFeel tooltipLookAndFeel;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };

    std::array<juce::Label, 3> captionLabels;
    juce::TextButton infoButton;
    WebsiteButtonLookAndFeel websiteButtonLookAndFeel;

    // In the order of the switch table (EditorLayout.h).
    std::array<std::unique_ptr<Retrotogglebutton>, 13> switches;
    ModernSaveButton saveButton { "Save Preset" };
    ModernDeleteButton deleteButton { "Delete Preset" };
    ModernNavButton previousButton { "Previous Preset", false };
    ModernNavButton nextButton { "Next Preset", true };

    // In the order of the knob table (EditorLayout.h).
    std::array<std::unique_ptr<juce::Slider>, 20> knobs;
    std::array<std::unique_ptr<ButtonAttachment>, 13> switchAttachments;
    std::array<std::unique_ptr<SliderAttachment>, 20> knobAttachments;

    FilmStripComponent vuDisplay;
    MeterComponent firstMeter;
    MeterComponent secondMeter;

    juce::ApplicationProperties appProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessorEditor)
};
} // namespace quillon::ui
