/*
 * Drives the editor window's preset and about actions end to end: a button click or a direct call
 * opens a CustomDialogWindow modally, and a ModalDriver given a queue of steps acts on that dialog
 * while it runs. Small factories build the steps, which click a child button by component ID,
 * press a key, type text, or copy the title, message and dialog height into the test's variables.
 * The driver is created before the click or call that opens the dialog. Each test then checks the
 * files under the preset root, the current preset property, or the URLs the window asked to open.
 */
#include "editor/window/ModernDialog.h"
#include "tests/editor/EditorTestFixture.h"

#include <gtest/gtest.h>

using namespace quillon::test;

namespace
{
using DialogStep = ModalDriver<CustomDialogWindow>::Step;

ModernStyledDialog& dialogIn (CustomDialogWindow& window)
{
    return *dynamic_cast<ModernStyledDialog*> (window.getContent());
}

// The button is looked up when the step runs, not when it is built, so the ID only has to exist in
// the dialog then showing; a missing ID fails with the ID named.
DialogStep click (const char* id)
{
    return [id] (CustomDialogWindow& window)
    {
        auto* button = dynamic_cast<juce::Button*> (dialogIn (window).findChildWithID (id));
        ASSERT_NE (button, nullptr) << id;
        button->triggerClick();
    };
}

// The key goes to the window as a whole, so the dialog's own key handling decides what it does,
// such as Return confirming a save.
DialogStep press (int keyCode)
{
    return [keyCode] (CustomDialogWindow& window) { pressKey (window, juce::KeyPress (keyCode)); };
}

DialogStep type (juce::String text)
{
    return [text] (CustomDialogWindow& window) { typeText (window, text); };
}

// Records what the dialog shows before the next step.
DialogStep read (juce::String& title, juce::String& message, int& height)
{
    // Captures by reference, so the variables must outlive the driver; a field whose labelled
    // child is missing is left unchanged.
    return [&title, &message, &height] (CustomDialogWindow& window)
    {
        auto& dialog = dialogIn (window);
        if (auto* label = dynamic_cast<juce::Label*> (dialog.findChildWithID ("title")))
            title = label->getText();
        if (auto* label = dynamic_cast<juce::Label*> (dialog.findChildWithID ("message")))
            message = label->getText();
        // This is the height of the dialog content, not of the window around it.
        height = dialog.getHeight();
    };
}

class EditorActions : public EditorTest
{
protected:
    // A real click on one of the window's buttons; its dialog runs while the steps drive it.
    void clickAndDrive (juce::Button& button, std::deque<DialogStep> steps)
    {
        ModalDriver<CustomDialogWindow> driver (std::move (steps));
        const auto centre = button.getBoundsInParent().getCentre();
        // The centre is in the button's parent coordinates, checked against the editor; the assert
        // fails if another component covers that point, since the mouse events would go to it
        // instead.
        ASSERT_EQ (editor->getComponentAt (centre), &button) << "the button cannot be clicked";
        pressMouseOn (*editor, centre);
        releaseMouseOn (*editor, centre);
        // Waits until no modal component remains, so the dialog and anything it opened have
        // closed.
        runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
        EXPECT_FALSE (driver.timedOut());
    }

    juce::File userPreset (const juce::String& name) const
    {
        return presetRoot().getChildFile ("User").getChildFile (name + ".rcp");
    }

    juce::String currentPresetName() const
    {
        return processor->getValueTreeState()->state.getProperty ("Current_Selected_Preset").toString();
    }
};

// Saves one name twice with different drive values: the bytes must differ and User must hold one
// file, so the second save replaced the first rather than adding one.
TEST_F (EditorActions, SaveWritesTheTypedNameIntoUserAndReplacesASameNamedFile)
{
    QUILLON_REQUIRE_DISPLAY();
    auto& window = openEditor();

    setPlainValue ("driveKnob", 0.3f);
    clickAndDrive (window.getSaveButton(), { type ("Warm Bus"), press (juce::KeyPress::returnKey) });
    ASSERT_TRUE (userPreset ("Warm Bus").existsAsFile());
    juce::MemoryBlock first;
    userPreset ("Warm Bus").loadFileAsData (first);

    setPlainValue ("driveKnob", 0.7f);
    clickAndDrive (window.getSaveButton(), { type ("Warm Bus"), click ("primary") });
    juce::MemoryBlock second;
    userPreset ("Warm Bus").loadFileAsData (second);
    EXPECT_NE (first, second) << "the second save did not replace the file";
    EXPECT_EQ (userPreset ("Warm Bus").getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (EditorActions, SaveWithAnEmptyNameOrCancelledSavesNothing)
{
    QUILLON_REQUIRE_DISPLAY();
    auto& window = openEditor();

    clickAndDrive (window.getSaveButton(), { click ("primary") });
    clickAndDrive (window.getSaveButton(), { type ("Kept Out"), press (juce::KeyPress::escapeKey) });
    clickAndDrive (window.getSaveButton(), { type ("Kept Out"), click ("close") });
    EXPECT_EQ (presetRoot().getChildFile ("User").getNumberOfChildFiles (juce::File::findFiles), 0);
}

// The name goes to the preset bar as typed; one that would leave the preset folder writes nothing.
TEST_F (EditorActions, SaveWritesNothingOutsideThePresetFolder)
{
    QUILLON_REQUIRE_DISPLAY();
    auto& window = openEditor();
    // Counted recursively from the preset root's parent, so a file written beside the root is
    // caught as well.
    const auto filesBefore = presetRoot().getParentDirectory().findChildFiles (juce::File::findFiles, true).size();

    clickAndDrive (window.getSaveButton(), { type ("../../Escaped"), press (juce::KeyPress::returnKey) });
    EXPECT_FALSE (presetRoot().getParentDirectory().getChildFile ("Escaped.rcp").exists());
    EXPECT_FALSE (presetRoot().getParentDirectory().getParentDirectory().getChildFile ("Escaped.rcp").exists());
    EXPECT_EQ (presetRoot().getParentDirectory().findChildFiles (juce::File::findFiles, true).size(), filesBefore);
}

// A host may close the plug-in's window while a dialog is open: the dialog closes with it, and the
// action stops there (nothing is saved, nothing touches the deleted window).
TEST_F (EditorActions, ClosingTheWindowDuringADialogEndsTheDialog)
{
    QUILLON_REQUIRE_DISPLAY();
    auto& window = openEditor();
    const auto desktopWindowsBefore = juce::Desktop::getInstance().getNumComponents();

    // The last step closes the editor while the dialog is still modal.
    clickAndDrive (window.getSaveButton(), { type ("Never Saved"), [this] (CustomDialogWindow&) { closeEditor(); } });

    EXPECT_EQ (editor, nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    // A drop in desktop components shows that the dialog's window went away with the editor.
    EXPECT_LT (juce::Desktop::getInstance().getNumComponents(), desktopWindowsBefore) << "the dialog stayed open";
    EXPECT_FALSE (userPreset ("Never Saved").exists());
}

// The question names no preset, only "this preset"; confirming removes the current preset's file.
TEST_F (EditorActions, DeleteAsksAboutThisPresetAndRemovesTheCurrentPresetsFile)
{
    QUILLON_REQUIRE_DISPLAY();
    auto& window = openEditor();
    // Saving through the preset bar and refreshing makes "Doomed" the current preset, which delete
    // acts on.
    ASSERT_TRUE (window.getPresetBar()->savePreset ("Doomed", "User"));
    window.getPresetBar()->refresh();
    ASSERT_EQ (currentPresetName(), "Doomed");

    juce::String title, message;
    int height = 0;
    // The secondary button cancels, so the file must survive; the read step records the question
    // first.
    clickAndDrive (window.getDeleteButton(), { read (title, message, height), click ("secondary") });
    EXPECT_EQ (title, "Delete Preset");
    EXPECT_EQ (message, "Are you sure you want to delete \"this preset\"?");
    EXPECT_EQ (height, 260);
    EXPECT_TRUE (userPreset ("Doomed").existsAsFile()) << "cancel deleted the preset";

    clickAndDrive (window.getDeleteButton(), { click ("primary") });
    EXPECT_FALSE (userPreset ("Doomed").existsAsFile());
}

// Return activates "Visit Website", which opens the product page; Escape and the close button
// activate nothing but closing.
TEST_F (EditorActions, AboutBoxOpensTheProductPageOnlyFromItsMainButton)
{
    QUILLON_REQUIRE_DISPLAY();
    auto& window = openEditor();
    juce::StringArray opened;
    // Replaces the window's page opener, so nothing is launched and each request is kept as text.
    window.openWebPage = [&] (const juce::URL& url) { opened.add (url.toString (false)); };

    juce::String title, message;
    int height = 0;
    clickAndDrive (window.getInfoButton(), { read (title, message, height), press (juce::KeyPress::escapeKey) });
    clickAndDrive (window.getInfoButton(), { click ("close") });
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_EQ (title, "About Quillon");
    EXPECT_TRUE (message.contains ("Quillon 2.0.0")) << message;
    EXPECT_EQ (height, 260);

    clickAndDrive (window.getInfoButton(), { press (juce::KeyPress::returnKey) });
    EXPECT_EQ (opened, juce::StringArray ("https://brightvale.example/quillon"));
}

TEST_F (EditorActions, ValidatedSaveRefusesNamesWithPathCharacters)
{
    QUILLON_REQUIRE_DISPLAY();
    auto& window = openEditor();
    juce::String title, message;
    int height = 0;

    // Steps span two dialogs in turn: the name entry, then the error box the refused name brings
    // up, which is read and dismissed.
    ModalDriver<CustomDialogWindow> driver ({ type ("a/b"), click ("primary"), read (title, message, height),
                                              click ("primary") });
    window.savePresetValidated();
    EXPECT_FALSE (driver.timedOut());
    EXPECT_EQ (title, "Error");
    EXPECT_TRUE (message.startsWith ("Preset name contains invalid characters.\n"));
    EXPECT_EQ (presetRoot().getChildFile ("User").getNumberOfChildFiles (juce::File::findFiles), 0);

    // A fresh driver for a name without path characters, which is saved.
    ModalDriver<CustomDialogWindow> secondDriver ({ type ("Fine Name"), press (juce::KeyPress::returnKey) });
    window.savePresetValidated();
    EXPECT_TRUE (userPreset ("Fine Name").existsAsFile());
}

TEST_F (EditorActions, RenameDialogChangesNothing)
{
    QUILLON_REQUIRE_DISPLAY();
    auto& window = openEditor();
    const auto filesBefore = presetRoot().findChildFiles (juce::File::findFiles, true).size();
    juce::String title, message;
    int height = 0;

    // The dialog is read before typing; confirming a new name must leave every file and the
    // current preset as they were.
    ModalDriver<CustomDialogWindow> driver ({ read (title, message, height), type ("New"), click ("primary") });
    window.showRenamePresetDialog();
    EXPECT_EQ (title, "Rename Preset");
    // 290, against 260 for the delete and about dialogs.
    EXPECT_EQ (height, 290);
    EXPECT_EQ (presetRoot().findChildFiles (juce::File::findFiles, true).size(), filesBefore);
    EXPECT_EQ (currentPresetName(), "Default");
}
} // namespace
