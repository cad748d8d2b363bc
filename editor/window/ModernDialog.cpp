/*
 * Shows a modal dialog over a plug-in window. showModernDialog dims the parent with an overlay,
 * wraps a ModernStyledDialog built from a config in its own desktop window, centres it on the
 * parent's top-level window and blocks in a modal loop. The loop ends on a button, on Return or
 * Escape, or when the parent is deleted. The dialog records its outcome in a result that
 * showModernDialog copies out before destroying the overlay and the window. The config helpers
 * fill in the save, delete, error and rename prompts. CustomDialogWindow owns the dialog and lets
 * the user drag it.
 */
#include "editor/window/ModernDialog.h"

namespace
{
constexpr float kOverlayOpacity = 0.6f;
// Dialog height is this base plus 30 for an icon, 30 for a message and 60 for a text field. The
// save prompt, with a field but no icon or message, comes to 260.
constexpr int kBaseHeight = 200;
constexpr int kIconExtraHeight = 30;
constexpr int kMessageExtraHeight = 30;
constexpr int kTextInputExtraHeight = 60;
constexpr int kIconSize = 60;
constexpr int kContentInset = 40;
// The bottom 103 pixels hold the buttons: a 15-pixel gap, then a 40-pixel row.
constexpr int kButtonStripHeight = 103;
constexpr int kButtonRowHeight = 40;
constexpr int kButtonGap = 15;

// Used as the button fill colours so that only the look-and-feel drawing shows.
const juce::Colour kTransparent { 0x00000000 };

// Ends the dialog's modal loop when the component it dims is deleted.
struct ParentWatcher : juce::ComponentListener
{
    explicit ParentWatcher (juce::Component& dialogWindow) : window (dialogWindow) {}
    void componentBeingDeleted (juce::Component&) override { window.exitModalState (0); }
    juce::Component& window;
};
} // namespace

// The only helper here that turns the icon off; the others keep whatever showIcon the config
// starts with.
ModernDialogConfig makeSavePresetDialogConfig (const juce::String& initialText)
{
    ModernDialogConfig config;
    config.type = ModernDialogConfig::saveDialog;
    config.title = "Save Preset";
    config.showTextInput = true;
    config.inputLabelText = "NAME: (Location : User Folder / Category)";
    config.placeholderText = "Enter preset name...";
    config.initialText = initialText;
    config.primaryButtonText = "SAVE";
    config.secondaryButtonText = "CANCEL";
    config.showIcon = false;
    return config;
}

// The name is quoted into the message exactly as given.
ModernDialogConfig makeDeletePresetDialogConfig (const juce::String& presetName)
{
    ModernDialogConfig config;
    config.type = ModernDialogConfig::deleteDialog;
    config.title = "Delete Preset";
    config.message = "Are you sure you want to delete \"" + presetName + "\"?";
    config.primaryButtonText = "DELETE";
    config.secondaryButtonText = "CANCEL";
    return config;
}

ModernDialogConfig makeErrorDialogConfig (const juce::String& message)
{
    ModernDialogConfig config;
    config.type = ModernDialogConfig::errorDialog;
    config.title = "Error";
    config.message = message;
    config.primaryButtonText = "OK";
    // With no secondary text the dialog builds only one button, and Escape falls through to the
    // close button.
    config.secondaryButtonText = {};
    return config;
}

// type is left at the config's starting value.
ModernDialogConfig makeRenamePresetDialogConfig()
{
    ModernDialogConfig config;
    config.title = "Rename Preset";
    config.showTextInput = true;
    config.inputLabelText = "New name:";
    config.initialText = "Current Preset Name";
    config.placeholderText = "Enter new name...";
    config.primaryButtonText = "Rename";
    config.secondaryButtonText = "Cancel";
    return config;
}

// Returns a default-constructed result without showing anything when parent is null. Otherwise it
// blocks until the dialog ends its modal loop.
ModernDialogResult showModernDialog (juce::Component* parent, ModernDialogConfig config)
{
    if (parent == nullptr)
        return {};

    // Owned here and added as a child of parent, so it dims the plug-in window until it is reset
    // at the end.
    auto overlay = std::make_unique<DimmedOverlay> (kOverlayOpacity);
    overlay->setBounds (parent->getLocalBounds());
    parent->addAndMakeVisible (*overlay);

    // Allocated with new because the window takes ownership and deletes it. The pointer therefore
    // stays valid until window.reset.
    auto* dialog = new ModernStyledDialog (config);
    auto window = std::make_unique<CustomDialogWindow> (juce::String(), dialog);

    auto* topLevel = parent->getTopLevelComponent();
    // Centres on the host's window when the plug-in is on the desktop; otherwise centres on the
    // screen.
    if (topLevel != nullptr && topLevel->isOnDesktop())
        window->centreOnComponent (topLevel, window->getWidth(), window->getHeight());
    else
        window->centreWithSize (window->getWidth(), window->getHeight());

    // Appears as a separate temporary desktop window with a shadow, kept on top so the host window
    // cannot cover it.
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
    window->setVisible (true);
    window->setAlwaysOnTop (true);
    window->toFront (true);
    window->grabKeyboardFocus();
    dialog->grabKeyboardFocus();

    // A name prompt starts with its field focused and its text selected, so typing replaces it.
    // Focus can only go to a component on the screen, so this comes after the window shows.
    if (auto* field = dynamic_cast<juce::TextEditor*> (dialog->findChildWithID ("textInput"));
        config.showTextInput && field != nullptr)
    {
        field->grabKeyboardFocus();
        field->selectAll();
    }

    // A host may close the plug-in's window while the dialog is open: the dialog goes with it.
    ParentWatcher watcher (*window);
    // The parent may be deleted inside the loop. After that its listener list is gone and must not
    // be touched, which the safe pointer detects.
    juce::Component::SafePointer<juce::Component> watchedParent (parent);
    parent->addComponentListener (&watcher);

    window->runModalLoop();

    if (watchedParent != nullptr)
        watchedParent->removeComponentListener (&watcher);

    // The result is copied before window.reset deletes the dialog that holds it. The overlay is
    // removed first, then the window.
    const auto result = dialog->getResult();
    overlay.reset();
    window.reset();
    return result;
}

//==============================================================================
DimmedOverlay::DimmedOverlay (float opacity) : backgroundOpacity (opacity)
{
    // Catches clicks on the dimmed area so the controls beneath it get none. Always-on-top keeps
    // it above the parent's other children.
    setInterceptsMouseClicks (true, false);
    setAlwaysOnTop (true);
}

DimmedOverlay::~DimmedOverlay() = default;

// showModernDialog sets no handler, so there a background click is simply swallowed.
void DimmedOverlay::mouseDown (const juce::MouseEvent&)
{
    if (onBackgroundClick)
        onBackgroundClick();
}

void DimmedOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (backgroundOpacity));
}

//==============================================================================
DialogIconComponent::DialogIconComponent (int type) : iconType (type) {}

DialogIconComponent::~DialogIconComponent() = default;

void DialogIconComponent::paint (juce::Graphics& g)
{
    // A dark disc inset 10 pixels, with a glyph sized from the disc width. The dialog's 60-pixel
    // icon gives a 40-pixel disc.
    const auto disc = getLocalBounds().toFloat().reduced (10.0f);
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillEllipse (disc);

    const float w = disc.getWidth();
    const float cx = disc.getCentreX();
    const float cy = disc.getCentreY();

    switch (iconType)
    {
        case ModernDialogConfig::saveDialog:
            g.setColour (juce::Colour (0xffcccccc));
            drawSaveIcon (g, cx, cy, w);
            break;
        case ModernDialogConfig::deleteDialog:
            g.setColour (juce::Colour (0xfff0f0f0));
            drawCrossIcon (g, cx, cy, w);
            break;
        case ModernDialogConfig::warningDialog:
        case ModernDialogConfig::errorDialog:
        {
            // Warning and error share the same rounded square with an exclamation bar and dot;
            // only the grey differs.
            g.setColour (juce::Colour (iconType == ModernDialogConfig::warningDialog ? 0xffe0e0e0 : 0xfff0f0f0));
            const float inset = 0.15f * w;
            g.drawRoundedRectangle (disc.reduced (inset, inset), 6.0f, 2.5f);
            const float s = 0.7f * w;
            g.fillRoundedRectangle (cx - 2.5f, cy - 0.25f * s, 5.0f, 0.35f * s, 2.5f);
            g.fillEllipse (cx - 3.0f, cy + 0.15f * s, 6.0f, 6.0f);
            break;
        }
        case ModernDialogConfig::infoDialog:
        {
            g.setColour (juce::Colour (0xffd0d0d0));
            const float inset = 0.15f * w;
            g.drawEllipse (disc.reduced (inset), 2.5f);
            g.fillEllipse (cx - 3.0f, cy - 0.2f * w, 6.0f, 6.0f);
            g.fillRoundedRectangle (cx - 2.5f, cy - 0.05f * w, 5.0f, 0.25f * w, 2.5f);
            break;
        }
        default:
            break; // the dark disc only
    }
}

// A downward arrow (a shaft and a triangle) above a small box outline, all measured from 40% of
// the disc width.
void DialogIconComponent::drawSaveIcon (juce::Graphics& g, float cx, float cy, float width)
{
    const float s = 0.4f * width;
    juce::Path arrow;
    arrow.addRectangle (cx - 0.08f * s, cy - 0.5f * s, 0.16f * s, 0.6f * s);
    arrow.addTriangle (cx - 0.25f * s, cy, cx, cy + 0.25f * s, cx + 0.25f * s, cy);
    g.fillPath (arrow);
    g.drawRect (juce::Rectangle<float> (cx - 0.4f * s, cy + 0.15f * s, 0.8f * s, 0.35f * s), 2.5f);
}

void DialogIconComponent::drawCrossIcon (juce::Graphics& g, float cx, float cy, float width)
{
    // Half the X's extent: for a 40-pixel disc, 40 × 0.45 × 0.7 × 0.5 = 6.3, so the X is 12.6
    // pixels across.
    const float a = width * 0.45f * 0.7f * 0.5f;
    juce::Path cross;
    cross.startNewSubPath (cx - a, cy - a);
    cross.lineTo (cx + a, cy + a);
    cross.startNewSubPath (cx + a, cy - a);
    cross.lineTo (cx - a, cy + a);
    g.strokePath (cross, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

//==============================================================================
void ModernStyledDialog::CloseButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&,
                                                                        const juce::Colour&, bool, bool)
{
}

// Draws an X instead of text, lighter while hovered. A 30-pixel button gives a half-extent of 30 ×
// 0.5 × 0.6 × 0.5 = 4.5.
void ModernStyledDialog::CloseButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                  bool, bool)
{
    g.setColour (juce::Colour (button.isMouseOver() ? 0xff999999 : 0xff666666));
    const auto bounds = button.getLocalBounds().toFloat();
    const float cx = bounds.getCentreX();
    const float cy = bounds.getCentreY();
    const float a = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f * 0.6f * 0.5f;
    juce::Path cross;
    cross.startNewSubPath (cx - a, cy - a);
    cross.lineTo (cx + a, cy + a);
    cross.startNewSubPath (cx + a, cy - a);
    cross.lineTo (cx - a, cy + a);
    g.strokePath (cross, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

// The colour argument is ignored. The outline is always drawn; the fill appears only when hovered
// or pressed, and is darker when pressed.
void ModernStyledDialog::ModernButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                         const juce::Colour&, bool highlighted,
                                                                         bool down)
{
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    constexpr float corner = 10.0f;
    if (down || highlighted)
    {
        g.setColour (juce::Colour (down ? 0xffe0e0e0 : 0xfff0f0f0));
        g.fillRoundedRectangle (area, corner);
    }
    g.setColour (juce::Colour (0xffb0b0b0));
    g.drawRoundedRectangle (area, corner, 2.0f);
}

void ModernStyledDialog::ModernButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                   bool highlighted, bool down)
{
    const juce::Font font (14.0f);
    g.setFont (font);
    // Dark text over the light fill when hovered or pressed, grey text on the bare outline
    // otherwise.
    g.setColour (juce::Colour (highlighted || down ? 0xff0a0a0a : 0xffb0b0b0));

    // The framework's own text-button placement, at this font.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // Example for a 40 x 200 button: yIndent = min(4, 12) = 4, cornerSize = 20, fontHeight = 8, so
    // each side indent is min(8, 12) = 8.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth,
                          button.getHeight() - yIndent * 2, juce::Justification::centred, 2);
}

//==============================================================================
ModernStyledDialog::ModernStyledDialog (ModernDialogConfig& dialogConfig) : config (dialogConfig)
{
    // config is held by reference, so the caller's config must outlive the dialog, as
    // showModernDialog's by-value parameter does. The component IDs let children be found by name;
    // showModernDialog looks up the one set to textInput.
    titleLabel.setComponentID ("title");
    titleLabel.setText (config.title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (20.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff0f0f0));
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    closeButton.setComponentID ("close");
    closeButton.setButtonText ({});
    closeButton.setColour (juce::TextButton::buttonColourId, kTransparent);
    closeButton.setColour (juce::TextButton::buttonOnColourId, kTransparent);
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff666666));
    closeButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff999999));
    closeButton.addListener (this);
    // Owned by the dialog; the destructor detaches it from the button before it is freed.
    closeButtonLookAndFeel = std::make_unique<CloseButtonLookAndFeel>();
    closeButton.setLookAndFeel (closeButtonLookAndFeel.get());
    addAndMakeVisible (closeButton);

    // No icon for plainDialog or when showIcon is off.
    if (config.showIcon && config.type != ModernDialogConfig::plainDialog)
    {
        icon = std::make_unique<DialogIconComponent> (config.type);
        icon->setComponentID ("icon");
        addAndMakeVisible (*icon);
    }

    // Left hidden when the message is empty; resized tests isVisible to decide whether to lay it
    // out.
    if (config.message.isNotEmpty())
    {
        messageLabel.setComponentID ("message");
        messageLabel.setText (config.message, juce::dontSendNotification);
        messageLabel.setFont (juce::Font (16.0f));
        messageLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb0b0b0));
        messageLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (messageLabel);
    }

    if (config.showTextInput)
    {
        if (config.inputLabelText.isNotEmpty())
        {
            inputLabel.setComponentID ("inputLabel");
            inputLabel.setText (config.inputLabelText, juce::dontSendNotification);
            inputLabel.setFont (juce::Font (16.0f));
            inputLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
            addAndMakeVisible (inputLabel);
        }

        textInput.setComponentID ("textInput");
        textInput.setText (config.initialText, juce::sendNotification);
        textInput.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0a0a0a));
        textInput.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe0e0e0));
        textInput.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2a2a2a));
        textInput.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff404040));
        textInput.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff404040));
        textInput.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffffffff));
        textInput.setFont (juce::Font (15.0f));
        textInput.setTextToShowWhenEmpty (config.placeholderText, juce::Colour (0xff505050));
        // Return and Escape typed into the name field reach the dialog, so a typed name is
        // confirmed with Return and dropped with Escape, as in every other name prompt.
        textInput.setEscapeAndReturnKeysConsumed (false);
        addAndMakeVisible (textInput);
    }

    // Always present, so Return always has a button to trigger.
    primaryButton.setComponentID ("primary");
    primaryButton.setButtonText (config.primaryButtonText);
    styleDialogButton (primaryButton, true);
    primaryButton.addListener (this);
    addAndMakeVisible (primaryButton);

    if (config.secondaryButtonText.isNotEmpty())
    {
        secondaryButton.setComponentID ("secondary");
        secondaryButton.setButtonText (config.secondaryButtonText);
        styleDialogButton (secondaryButton, false);
        secondaryButton.addListener (this);
        addAndMakeVisible (secondaryButton);
    }

    // The height must match what resized stacks up, or the button strip overlaps the content.
    int height = kBaseHeight;
    if (config.showIcon)
        height += kIconExtraHeight;
    if (config.message.isNotEmpty())
        height += kMessageExtraHeight;
    if (config.showTextInput)
        height += kTextInputExtraHeight;
    setSize (kWidth, height);

    // The dialog takes the keyboard focus once its window is on the screen (parentHierarchyChanged,
    // showModernDialog); before that the framework cannot give it any.
    setWantsKeyboardFocus (true);
    // Made visible here because the window adds it as content and sizes itself from it.
    setVisible (true);
    setOpaque (true);
}

// Releases look-and-feels and listeners before the members go, so no button is left pointing at a
// freed look-and-feel or at this listener.
ModernStyledDialog::~ModernStyledDialog()
{
    closeButton.setLookAndFeel (nullptr);
    primaryButton.setLookAndFeel (nullptr);
    secondaryButton.setLookAndFeel (nullptr);
    closeButton.removeListener (this);
    primaryButton.removeListener (this);
    secondaryButton.removeListener (this);
}

// Sets transparent fills and a fresh ModernButtonLookAndFeel, kept in the slot for primary or
// secondary, so calling it again replaces the earlier one.
void ModernStyledDialog::styleDialogButton (juce::TextButton& button, bool primary)
{
    button.setColour (juce::TextButton::buttonColourId, kTransparent);
    button.setColour (juce::TextButton::buttonOnColourId, kTransparent);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffb0b0b0));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0a0a0a));
    auto& slot = primary ? primaryButtonLookAndFeel : secondaryButtonLookAndFeel;
    // The button lets go of the old look-and-feel before it is destroyed.
    auto newLookAndFeel = std::make_unique<ModernButtonLookAndFeel> (primary);
    button.setLookAndFeel (newLookAndFeel.get());
    slot = std::move (newLookAndFeel);
}

// Stacks from the top: the header, a 20-pixel gap, then a column inset 40 on each side holding
// icon, message and field. The buttons are laid out separately from the bottom edge.
void ModernStyledDialog::resized()
{
    auto bounds = getLocalBounds();
    const int width = getWidth();

    auto header = bounds.removeFromTop (kHeaderHeight);
    titleLabel.setBounds (header.reduced (15, 10));
    closeButton.setBounds (header.removeFromRight (50).reduced (10));

    bounds.removeFromTop (20);
    auto column = bounds.reduced (kContentInset, 0);

    if (icon != nullptr)
    {
        const auto strip = column.removeFromTop (10);
        // Centred horizontally at 40 + (width − 80 − 60) / 2, and starting 25 pixels above its
        // 10-pixel strip, so it rises into the gap under the header.
        icon->setBounds (kContentInset + (width - 2 * kContentInset - kIconSize) / 2, strip.getY() - 25,
                         kIconSize, kIconSize);
        column.removeFromTop (10);
    }

    if (messageLabel.isVisible())
    {
        // Four lines of the message font plus 10; a 16-pixel font gives 74 pixels.
        messageLabel.setBounds (column.removeFromTop (static_cast<int> (messageLabel.getFont().getHeight()) * 4 + 10));
        column.removeFromTop (15);
    }

    if (textInput.isVisible())
    {
        if (inputLabel.isVisible())
        {
            inputLabel.setBounds (column.removeFromTop (38));
            column.removeFromTop (5);
        }
        textInput.setBounds (column.removeFromTop (35));
    }

    auto buttonStrip = getLocalBounds().removeFromBottom (kButtonStripHeight);
    buttonStrip.removeFromTop (15);
    auto row = buttonStrip.removeFromTop (kButtonRowHeight).reduced (kContentInset, 0);
    if (secondaryButton.isVisible())
    {
        // Secondary on the left gets the rounded-down half. A 320-wide row gives secondary 152, a
        // 15 gap, and primary 153.
        secondaryButton.setBounds (row.removeFromLeft ((row.getWidth() - kButtonGap) / 2));
        row.removeFromLeft (kButtonGap);
    }
    primaryButton.setBounds (row);
}

void ModernStyledDialog::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    g.fillAll (juce::Colour (0xff1c1c1c));
    g.setColour (juce::Colour (0xff383838));
    g.fillRect (0.0f, 0.0f, width, 45.0f);
    g.setColour (juce::Colour (0xff1a1a1a));
    g.drawLine (0.0f, 45.0f, width, 45.0f, 3.0f);
    g.setColour (juce::Colour (0xff0e0e0e));
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 3.0f, 1.0f);
}

bool ModernStyledDialog::keyPressed (const juce::KeyPress& key)
{
    // Compared as key codes, which fail when a modifier is held: Return or Escape with a modifier
    // does nothing.
    if (key == juce::KeyPress::returnKey)
    {
        primaryButton.triggerClick();
        return true;
    }
    // Escape cancels through the secondary button when there is one, otherwise through the close
    // button; both leave confirmed false.
    if (key == juce::KeyPress::escapeKey)
    {
        (secondaryButton.isVisible() ? secondaryButton : closeButton).triggerClick();
        return true;
    }
    return false;
}

void ModernStyledDialog::mouseDown (const juce::MouseEvent& event)
{
    // Without this flag a drag that starts in the body would move the window by a stale offset.
    isDraggingWindow = event.y < kHeaderHeight && event.x < getWidth() - 50 && getTopLevelComponent() != nullptr;
    if (isDraggingWindow)
        dragger.startDraggingComponent (getTopLevelComponent(), event);
}

// Moves the top-level component, which is the CustomDialogWindow on the desktop.
void ModernStyledDialog::mouseDrag (const juce::MouseEvent& event)
{
    if (auto* window = getTopLevelComponent(); window != nullptr && isDraggingWindow)
        dragger.dragComponent (window, event, nullptr);
}

void ModernStyledDialog::parentHierarchyChanged()
{
    // Runs whenever the dialog's hierarchy changes, but acts only once the dialog is actually on
    // screen.
    if (! isShowing())
        return;

    grabKeyboardFocus();
    if (config.showTextInput)
    {
        // The window manager may hand the focus around while the window appears; take it back
        // for the field once things have settled.
        juce::Component::SafePointer<ModernStyledDialog> self (this);
        // The safe pointer drops the callback if the dialog was deleted during the 50 ms wait.
        juce::Timer::callAfterDelay (50, [self]
        {
            if (self != nullptr && self->textInput.isShowing())
            {
                self->textInput.grabKeyboardFocus();
                self->textInput.selectAll();
            }
        });
    }
}

// Primary sets confirmed and, for prompts, copies the field's text. Secondary and close set
// confirmed to false. Either path ends the enclosing window's modal loop; other buttons are
// ignored.
void ModernStyledDialog::buttonClicked (juce::Button* button)
{
    if (button == &primaryButton)
    {
        result.confirmed = true;
        if (config.showTextInput)
            result.text = textInput.getText();
    }
    else if (button == &secondaryButton || button == &closeButton)
    {
        result.confirmed = false;
    }
    else
    {
        return;
    }

    // The exit code is not used; showModernDialog reads the outcome through getResult.
    if (auto* window = findParentComponentOfClass<CustomDialogWindow>())
        window->exitModalState (0);
}

//==============================================================================
CustomDialogWindow::CustomDialogWindow (const juce::String& name, juce::Component* contentToOwn)
    : windowName (name)
{
    setOpaque (false);
    // Takes ownership of the content and sizes itself to it. Null content leaves an empty window.
    if (contentToOwn != nullptr)
    {
        addAndMakeVisible (contentToOwn);
        content.reset (contentToOwn);
        setSize (contentToOwn->getWidth(), contentToOwn->getHeight());
    }
}

CustomDialogWindow::~CustomDialogWindow() = default;

// Uses the target's screen centre, converted into this window's parent coordinates when it has a
// parent. Non-positive sizes keep the current size. For example, an 800 x 600 target at (100, 50)
// centres on (500, 350), which puts a 400 x 260 window at (300, 220).
void CustomDialogWindow::centreOnComponent (juce::Component* target, int width, int height)
{
    if (target == nullptr)
        return;

    const auto screenBounds = target->getScreenBounds();
    const juce::Point<int> centre { screenBounds.getX() + screenBounds.getWidth() / 2,
                                    screenBounds.getY() + screenBounds.getHeight() / 2 };
    if (width > 0 && height > 0)
        setSize (width, height);

    if (auto* parent = getParentComponent())
        setCentrePosition (parent->getLocalPoint (nullptr, centre));
    else
        setBounds (centre.x - getWidth() / 2, centre.y - getHeight() / 2, getWidth(), getHeight());
}

void CustomDialogWindow::mouseDown (const juce::MouseEvent& event)
{
    // Only the left button starts a drag.
    if (event.mods.isLeftButtonDown())
        dragger.startDraggingComponent (this, event);
}

void CustomDialogWindow::mouseDrag (const juce::MouseEvent& event)
{
    dragger.dragComponent (this, event, nullptr);
}

// The content always fills the whole window.
void CustomDialogWindow::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}
