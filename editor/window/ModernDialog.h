#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What a styled dialog shows. A default record is a plain "Dialog" with OK and Cancel.
struct ModernDialogConfig
{
    // Picks the icon glyph; the About box, the preset actions and errors each have their own.
    enum Type : int
    {
        plainDialog = 0, // no icon
        saveDialog = 1,
        deleteDialog = 2,
        warningDialog = 3,
        errorDialog = 4,
        infoDialog = 5
    };

    juce::String title { "Dialog" };
    juce::String message;                       // empty: no message line, 30 px less height
    juce::String primaryButtonText { "OK" };    // the confirm button, always shown
    juce::String secondaryButtonText { "Cancel" }; // empty: no cancel button
    bool showTextInput = false;                 // one-line field, 60 px more height
    juce::String placeholderText;
    juce::String initialText;
    juce::String inputLabelText;                // empty: no caption above the field
    int type = plainDialog;
    // The 30 px an icon takes are reserved whenever this is set, even when the type draws none.
    bool showIcon = true;
};

struct ModernDialogResult
{
    bool confirmed = false;
    juce::String text; // the field's text when the confirm button closed a dialog with a field
};

ModernDialogConfig makeSavePresetDialogConfig (const juce::String& initialText);
ModernDialogConfig makeDeletePresetDialogConfig (const juce::String& presetName);
ModernDialogConfig makeErrorDialogConfig (const juce::String& message);
ModernDialogConfig makeRenamePresetDialogConfig();

// Dims the parent, shows the dialog centred over the parent's window and blocks in a nested modal
// loop until a button, Return or Escape ends it. Without a parent nothing is shown.
ModernDialogResult showModernDialog (juce::Component* parent, ModernDialogConfig config);

// A translucent black layer over the editor while a dialog is open; it swallows clicks.
class DimmedOverlay : public juce::Component
{
public:
    explicit DimmedOverlay (float opacity);
    ~DimmedOverlay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onBackgroundClick;

private:
    float backgroundOpacity;
};

// The circular icon of a dialog; only types 1 to 5 draw a glyph on the dark disc.
class DialogIconComponent : public juce::Component
{
public:
    explicit DialogIconComponent (int iconType);
    ~DialogIconComponent() override;

    void paint (juce::Graphics&) override;

private:
    void drawSaveIcon (juce::Graphics&, float cx, float cy, float width);
    void drawCrossIcon (juce::Graphics&, float cx, float cy, float width);

    int iconType;
};

// The dialog's content: header with title and close button, optional icon, message, captioned
// text field, and the button row.
class ModernStyledDialog : public juce::Component,
                           public juce::Button::Listener
{
public:
    class CloseButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
    };

    class ModernButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        explicit ModernButtonLookAndFeel (bool primary) : isPrimary (primary) {}
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    private:
        [[maybe_unused]] bool isPrimary; // primary and secondary buttons look alike
    };

    // The config must outlive the dialog.
    explicit ModernStyledDialog (ModernDialogConfig& config);
    ~ModernStyledDialog() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

    const ModernDialogResult& getResult() const noexcept { return result; }

    static constexpr int kWidth = 380;
    static constexpr int kHeaderHeight = 50;

private:
    void styleDialogButton (juce::TextButton& button, bool primary);

    ModernDialogConfig& config;
    juce::Label titleLabel, messageLabel, inputLabel;
    juce::TextEditor textInput;
    juce::TextButton primaryButton, secondaryButton, closeButton;
    std::unique_ptr<DialogIconComponent> icon;
    ModernDialogResult result;
    juce::ComponentDragger dragger;
    bool isDraggingWindow = false;
    std::unique_ptr<CloseButtonLookAndFeel> closeButtonLookAndFeel;
    std::unique_ptr<ModernButtonLookAndFeel> primaryButtonLookAndFeel, secondaryButtonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernStyledDialog)
};

// The borderless desktop window that holds one dialog and runs its modal loop.
class CustomDialogWindow : public juce::Component
{
public:
    // Takes ownership of the content.
    CustomDialogWindow (const juce::String& name, juce::Component* content);
    ~CustomDialogWindow() override;

    void centreOnComponent (juce::Component* target, int width, int height);

    juce::Component* getContent() const noexcept { return content.get(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;

private:
    juce::String windowName;
    std::unique_ptr<juce::Component> content;
    juce::ComponentDragger dragger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomDialogWindow)
};
