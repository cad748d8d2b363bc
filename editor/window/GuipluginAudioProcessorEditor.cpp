/*
 * Builds the plug-in window from the layout tables. The constructor creates the knobs, switches
 * and captions in table order and attaches each control to its parameter in the processor's
 * value-tree state. It then restores the saved window scale and sizes the window. resized places
 * every child at its design bounds under one scale transform taken from the window width, and
 * saves that ratio on each call. paint draws the background panel from a copy kept at the screen's
 * physical pixel size. The preset buttons forward to the preset bar; the save, delete and About
 * actions run modal dialogs and then check through a safe pointer that the editor survived them.
 */
#include "editor/window/GuipluginAudioProcessorEditor.h"

#include "editor/widgets/EmbeddedImage.h"
#include "editor/window/EditorWindowSize.h"
#include "editor/window/ModernDialog.h"
#include "engine/processor/GuipluginAudioProcessor.h"

namespace quillon::ui
{
namespace
{
// Hover time before a tooltip shows; it is applied to the tooltip window in the constructor.
constexpr int kTooltipDelayMilliseconds = 1000;
constexpr float kCaptionFontHeight = 22.0f;
constexpr float kCaptionKerning = 0.06f;
// Category given with every preset saved from this window, by both savePresetClicked and
// savePresetValidated.
constexpr const char* kUserCategory = "User";

// The captions' face: the platform's default sans-serif, bold and slightly spaced.
juce::Font makeLabelFont()
{
    juce::Font font (juce::Font::getDefaultTypefaceForFont (juce::Font()));
    font.setHeight (kCaptionFontHeight);
    font.setStyleFlags (juce::Font::bold);
    font.setExtraKerningFactor (kCaptionKerning);
    return font;
}

// Linear search of a layout table by parameter ID. The returned position is also the index into
// the parallel knobs or switches array, and -1 means no entry matched. With duplicate IDs the
// first entry wins.
template <typename Table>
int indexOf (const Table& table, const juce::String& parameterId)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (parameterId == table[i].parameterId)
            return static_cast<int> (i);
    return -1;
}

// The bounds stay in unscaled design coordinates and the shared transform scales about the
// parent's origin, so position and size both follow the window. At ratio 0.5, for example, a 100 x
// 40 box at (200, 80) shows as 50 x 20 at (100, 40).
void place (juce::Component& component, const layout::DesignBounds& bounds, const juce::AffineTransform& scale)
{
    component.setBounds (bounds.x, bounds.y, bounds.width, bounds.height);
    component.setTransform (scale);
}
} // namespace

// The VU display and the two meters get pointers into the processor's level values, which they
// read while the editor exists.
GuipluginAudioProcessorEditor::GuipluginAudioProcessorEditor (GuipluginAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      pluginProcessor (owner),
      backgroundImage (loadEmbeddedImage ("QN_Back_png")),
      vuDisplay (&owner.vuValue, 1.0f),
      firstMeter (&owner.peakLevel1),
      secondMeter (&owner.peakLevel2)
{
    tooltipWindow.setMillisecondsBeforeTipAppears (kTooltipDelayMilliseconds);
    // The destructor sets this back to null before the look-and-feel member is destroyed.
    tooltipWindow.setLookAndFeel (&tooltipLookAndFeel);

    infoButton.setLookAndFeel (&websiteButtonLookAndFeel);
    infoButton.setTooltip ("Info");
    infoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Captures this; the destructor clears onClick so the lambda cannot run on a dead editor.
    infoButton.onClick = [this] { showAboutDialog(); };
    addAndMakeVisible (infoButton);

    // The refresh callback reaches the bar through the member pointer. The null check covers any
    // call made before make_unique's result is assigned or after the destructor resets presetBar.
    presetBar = std::make_unique<ModernPresetSelectorWrapper> (pluginProcessor.getPresetManager(), [this]
    {
        if (presetBar != nullptr)
            presetBar->refresh();
    });
    presetBar->setParentForDimming (this);
    addAndMakeVisible (*presetBar);

    const auto vuStrip = loadEmbeddedImage ("VU_Meter_png");

    // Must run before the attachment loop below, which needs the knobs to exist; createSwitches at
    // the later call has the same requirement.
    createKnobs();

    // If the VU strip fails to load, the display gets no image but is still added and placed.
    if (vuStrip.isValid())
        vuDisplay.setImage (vuStrip, layout::kVuFrames);
    addAndMakeVisible (vuDisplay);
    addAndMakeVisible (firstMeter);
    addAndMakeVisible (secondMeter);

    saveButton.onClick = [this] { savePresetClicked(); };
    saveButton.setTooltip ("Save Preset");
    addAndMakeVisible (saveButton);
    deleteButton.onClick = [this] { deletePresetClicked(); };
    deleteButton.setTooltip ("Delete Preset");
    addAndMakeVisible (deleteButton);
    previousButton.onClick = [this]
    {
        if (presetBar != nullptr)
            presetBar->loadPreviousPreset();
    };
    previousButton.setTooltip ("Last Preset");
    addAndMakeVisible (previousButton);
    nextButton.onClick = [this]
    {
        if (presetBar != nullptr)
            presetBar->loadNextPreset();
    };
    nextButton.setTooltip ("Next Preset");
    addAndMakeVisible (nextButton);

    createSwitches();

    // Each attachment moves its control to the parameter's value, sets the control's range and
    // text conversions, and makes a double-click (or alt-click) return it to the default.
    auto& state = *pluginProcessor.getValueTreeState();
    // The switches and knobs arrays run parallel to the layout tables, so index i pairs each
    // control with its entry's parameter ID. Knob slots left empty get no attachment.
    for (size_t i = 0; i < layout::switches.size(); ++i)
        switchAttachments[i] = std::make_unique<ButtonAttachment> (state, layout::switches[i].parameterId, *switches[i]);
    for (size_t i = 0; i < layout::knobs.size(); ++i)
        if (knobs[i] != nullptr)
            knobAttachments[i] = std::make_unique<SliderAttachment> (state, layout::knobs[i].parameterId, *knobs[i]);

    createCaptions();

    // Storage must be configured before settingsFile can return the file that is read a few lines
    // below.
    appProperties.setStorageParameters (windowsize::settingsOptions());
    windowsize::applyResizeLimits (*getConstrainer());

    // Falls back to the default ratio when there is no settings file or no saved key. usableRatio
    // then adjusts the value before it sets the window size.
    double ratio = windowsize::kDefaultRatio;
    if (auto* settings = windowsize::settingsFile (appProperties))
        ratio = settings->getDoubleValue (windowsize::kSizeRatioKey, windowsize::kDefaultRatio);
    ratio = windowsize::usableRatio (ratio);

    // The panel covers the whole window, so nothing behind it needs painting.
    setOpaque (true);
    // A resizable window with a corner resizer, bounded by the limits applied to the constrainer
    // above.
    setResizable (true, true);
    const auto size = windowsize::sizeForRatio (ratio);
    setSize (size.x, size.y);

    presetBar->refresh();
}

// Teardown order matters. Callbacks are cleared first, attachments are released while their
// controls and the state still exist, then the preset bar goes and the scale is saved.
// Look-and-feel pointers are cleared last: websiteButtonLookAndFeel, for one, is declared after
// infoButton and so would be destroyed before it.
GuipluginAudioProcessorEditor::~GuipluginAudioProcessorEditor()
{
    infoButton.onClick = nullptr;
    saveButton.onClick = nullptr;
    deleteButton.onClick = nullptr;
    previousButton.onClick = nullptr;
    nextButton.onClick = nullptr;

    for (auto& attachment : switchAttachments)
        attachment.reset();
    for (auto& attachment : knobAttachments)
        attachment.reset();

    presetBar.reset();
    // Records the size the window had when it closed, so the next editor opens at that scale.
    storeScale();

    tooltipWindow.setLookAndFeel (nullptr);
    infoButton.setLookAndFeel (nullptr);
    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->setLookAndFeel (nullptr);

    pluginProcessor.editorClosed();
}

// Builds one slider per knob-table entry. Popup entries get a FadeinPopupSlider with the entry's
// value suffix. Other entries get a rotary slider named from the table, which drags horizontally
// only for plainHorizontal. Every knob gets the look-and-feel picked by lookAndFeelFor, plus a
// tooltip when the entry has one.
void GuipluginAudioProcessorEditor::createKnobs()
{
    for (size_t i = 0; i < layout::knobs.size(); ++i)
    {
        const auto& entry = layout::knobs[i];
        auto& look = lookAndFeelFor (entry.look);

        if (entry.kind == layout::KnobKind::popup)
        {
            knobs[i] = std::make_unique<FadeinPopupSlider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
            addAndMakeVisible (*knobs[i]);
            knobs[i]->setLookAndFeel (&look);
            knobs[i]->setTextValueSuffix (entry.suffix);
        }
        else
        {
            knobs[i] = std::make_unique<juce::Slider> (entry.componentName);
            addAndMakeVisible (*knobs[i]);
            knobs[i]->setSliderStyle (entry.kind == layout::KnobKind::plainHorizontal ? juce::Slider::RotaryHorizontalDrag
                                                                                     : juce::Slider::RotaryVerticalDrag);
            knobs[i]->setTextBoxStyle (juce::Slider::NoTextBox, false, 150, 100);
            knobs[i]->setLookAndFeel (&look);
        }

        if (entry.tooltip != nullptr)
            knobs[i]->setTooltip (entry.tooltip);
    }
}

void GuipluginAudioProcessorEditor::createSwitches()
{
    for (size_t i = 0; i < layout::switches.size(); ++i)
    {
        const auto& entry = layout::switches[i];
        // The parameter ID is the switch's text and component name.
        switches[i] = std::make_unique<Retrotogglebutton> (entry.parameterId);
        if (entry.tooltip != nullptr)
            switches[i]->setTooltip (entry.tooltip);

        // A strip that fails to load leaves the button's existing stripImage untouched.
        const auto strip = loadEmbeddedImage (entry.stripImage);
        if (strip.isValid())
            switches[i]->stripImage = strip;
        addAndMakeVisible (*switches[i]);
    }
}

void GuipluginAudioProcessorEditor::createCaptions()
{
    // The font is built once and copied into each label.
    const auto font = makeLabelFont();
    for (size_t i = 0; i < layout::captions.size(); ++i)
    {
        auto& caption = captionLabels[i];
        caption.setText (layout::captions[i].text, juce::dontSendNotification);
        caption.setFont (font);
        caption.setJustificationType (juce::Justification::centred);
        caption.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (caption);
    }
}

// Maps each look in the knob table to the member object it names. frequencySelector, and any value
// outside the listed cases, falls through to frequencySelectorLook, so a reference is always
// returned.
juce::LookAndFeel& GuipluginAudioProcessorEditor::lookAndFeelFor (layout::KnobLook look) noexcept
{
    switch (look)
    {
        case layout::KnobLook::bipolarRing: return bipolarRingLook;
        case layout::KnobLook::reverseRing: return reverseRingLook;
        case layout::KnobLook::ring: return ringLook;
        case layout::KnobLook::blackKnob: return blackKnobLook;
        case layout::KnobLook::gainKnob: return gainKnobLook;
        case layout::KnobLook::widthKnob: return widthKnobLook;
        case layout::KnobLook::filterKnob: return filterKnobLook;
        case layout::KnobLook::recoverySlider: return recoverySliderLook;
        case layout::KnobLook::frequencySelector: break;
    }
    return frequencySelectorLook;
}

// Writes the ratio derived from the current width, not the ratio loaded at start. Does nothing
// when no settings file is available.
void GuipluginAudioProcessorEditor::storeScale()
{
    if (auto* settings = windowsize::settingsFile (appProperties))
        settings->setValue (windowsize::kSizeRatioKey,
                            juce::var (static_cast<double> (windowsize::ratioForWidth (getWidth()))));
}

void GuipluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Physical pixels per logical pixel in this context, for example 2 on a doubled display. The
    // negated test also rejects NaN, because any comparison with NaN is false.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! backgroundImage.isValid() || ! (scale > 0.0f))
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    // The panel is resampled once, straight to the screen's pixels, and again only when their
    // number changes (a new window size or display scale): the displays repaint their corners of
    // the window 30 to 60 times a second, and a copy at the window's size would be enlarged again,
    // and softened, on a scaled display.
    const auto pixels = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
    // Example: a 625 x 551 window at scale 2 needs a 1250 x 1102 copy. jmax keeps the rescale from
    // getting a zero size, and converting to RGB drops the alpha the opaque panel never needs.
    if (scaledBackground.getWidth() != pixels.getWidth() || scaledBackground.getHeight() != pixels.getHeight())
        scaledBackground = backgroundImage
                               .rescaled (juce::jmax (1, pixels.getWidth()), juce::jmax (1, pixels.getHeight()),
                                          juce::Graphics::highResamplingQuality)
                               .convertedToFormat (juce::Image::RGB);

    // Only the part being repainted: the context clips a whole-window image line by line. The
    // pixels that enclose the clip cover every screen pixel it reaches, at any scale.
    const auto area = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer().getIntersection (
        scaledBackground.getBounds());
    // Empty when the clip lies wholly outside the cached copy.
    if (area.isEmpty())
        return;

    // At one image pixel per screen pixel the context copies the pixels instead of resampling them;
    // opaque whatever colour the parent left in the context.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The sub-image is moved to its pixel position and scaled by 1/scale back to logical units. At
    // scale 2, an area starting at pixel (200, 100) lands at logical (100, 50).
    g.drawImageTransformed (scaledBackground.getClippedImage (area),
                            juce::AffineTransform::translation (area.getPosition().toFloat()).scaled (1.0f / scale),
                            false);
}

void GuipluginAudioProcessorEditor::resized()
{
    // Saves on every resize, so the settings file follows each drag of the corner resizer.
    storeScale();

    // Every child works in design coordinates; one transform scales the whole window.
    const auto scale = juce::AffineTransform::scale (windowsize::ratioForWidth (getWidth()));

    // Knob slots may be empty and are skipped. Switches are placed unchecked because
    // createSwitches fills every table index.
    for (size_t i = 0; i < layout::knobs.size(); ++i)
        if (knobs[i] != nullptr)
            place (*knobs[i], layout::knobs[i].bounds, scale);
    for (size_t i = 0; i < layout::switches.size(); ++i)
        place (*switches[i], layout::switches[i].bounds, scale);
    for (size_t i = 0; i < layout::captions.size(); ++i)
        place (captionLabels[i], layout::captions[i].bounds, scale);

    place (infoButton, layout::infoButton, scale);
    if (presetBar != nullptr)
        place (*presetBar, layout::presetBar, scale);
    place (previousButton, layout::previousButton, scale);
    place (nextButton, layout::nextButton, scale);
    place (saveButton, layout::saveButton, scale);
    place (deleteButton, layout::deleteButton, scale);
    place (firstMeter, layout::firstMeter, scale);
    place (secondMeter, layout::secondMeter, scale);
    place (vuDisplay, layout::vuDisplay, scale);
}

// Returns null both for an ID missing from the knob table and for an entry whose slot holds no
// slider.
juce::Slider* GuipluginAudioProcessorEditor::getKnob (const juce::String& parameterId) const
{
    const auto index = indexOf (layout::knobs, parameterId);
    return index < 0 ? nullptr : knobs[static_cast<size_t> (index)].get();
}

juce::Button* GuipluginAudioProcessorEditor::getSwitch (const juce::String& parameterId) const
{
    const auto index = indexOf (layout::switches, parameterId);
    return index < 0 ? nullptr : switches[static_cast<size_t> (index)].get();
}

//==============================================================================
// Actions. Each dialog runs a nested modal loop, inside which the host may close the window and
// delete the editor; an action goes on only while the editor still exists.

void GuipluginAudioProcessorEditor::savePresetClicked()
{
    const SafeEditor self (this);
    // Opens with an empty name field; the typed text is used only when the dialog is confirmed
    // with a non-empty name.
    const auto result = showModernDialog (this, makeSavePresetDialogConfig ({}));
    if (self == nullptr)
        return;
    // The name goes on as typed; the preset bar refuses names that would leave the preset folder.
    if (result.confirmed && result.text.isNotEmpty() && presetBar != nullptr)
        presetBar->savePreset (result.text, kUserCategory);
}

void GuipluginAudioProcessorEditor::deletePresetClicked()
{
    const SafeEditor self (this);
    const auto result = showModernDialog (this, makeDeletePresetDialogConfig ("this preset"));
    if (self == nullptr)
        return;
    if (result.confirmed && presetBar != nullptr)
        presetBar->deleteCurrentPreset();
}

// The primary button opens the product page through openWebPage, which is skipped when that
// function is empty. OK and close just return.
void GuipluginAudioProcessorEditor::showAboutDialog()
{
    ModernDialogConfig config;
    config.type = ModernDialogConfig::infoDialog;
    config.title = "About Quillon";
    config.message = juce::String ("Quillon ") + JucePlugin_VersionString
                     + "\nNeural channel strip\nMade by the Brightvale audio team";
    config.primaryButtonText = "Visit Website";
    config.secondaryButtonText = "OK";

    const SafeEditor self (this);
    const auto result = showModernDialog (this, config);
    if (self == nullptr)
        return;
    if (result.confirmed && openWebPage)
        openWebPage (juce::URL (productPage));
}

juce::RangedAudioParameter* GuipluginAudioProcessorEditor::findParameter (const juce::String& parameterId)
{
    return pluginProcessor.getValueTreeState()->getParameter (parameterId);
}

void GuipluginAudioProcessorEditor::showRenamePresetDialog()
{
    showModernDialog (this, makeRenamePresetDialogConfig());
}

// Works like savePresetClicked, but any of the listed path or wildcard characters brings up an
// error dialog and nothing is saved. For example, Bass/Lead is refused and Bass Lead is saved.
void GuipluginAudioProcessorEditor::savePresetValidated()
{
    const SafeEditor self (this);
    const auto result = showModernDialog (this, makeSavePresetDialogConfig ({}));
    // Nothing is saved if the editor was deleted, the dialog was cancelled, the name was left
    // empty or there is no preset bar.
    if (self == nullptr || ! result.confirmed || result.text.isEmpty() || presetBar == nullptr)
        return;

    if (result.text.containsAnyOf ("/\\:*?\"<>|"))
    {
        showModernDialog (this, makeErrorDialogConfig ("Preset name contains invalid characters.\n"
                                                       "Please use only letters, numbers, spaces, and basic "
                                                       "punctuation."));
        return;
    }
    presetBar->savePreset (result.text, kUserCategory);
}

// Forwards to the preset bar, doing nothing when the bar is absent.
void GuipluginAudioProcessorEditor::loadNextPreset()
{
    if (presetBar != nullptr)
        presetBar->loadNextPreset();
}

void GuipluginAudioProcessorEditor::loadPreviousPreset()
{
    if (presetBar != nullptr)
        presetBar->loadPreviousPreset();
}
} // namespace quillon::ui
