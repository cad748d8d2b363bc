/*
 * Checks the preset combo box against a folder of presets built in SetUp: how folders and presets
 * are listed and ordered, the text shown for modified or unknown presets, how parameter changes,
 * loads, saves and deletes set the selected-name and modified properties, and how next and
 * previous stepping wraps. The fixture swaps the manager's file chooser for a lambda that records
 * each request and returns chooserAnswer, so no dialog opens and a test can check whether a
 * chooser was asked at all. Some effects land only on the message loop, so tests pump deferred
 * calls or timers before they check.
 */
#include "tests/editor/PresetTestSupport.h"
#include "tests/editor/WindowTestSupport.h"
#include "tests/editor/TimerTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using quillon::test::runDeferredCalls;
using quillon::test::runMessageLoopUntil;

// The value-tree state copies changed parameters into its tree on a timer of its own, every 20 to
// 500 ms; once every timer due within that has run, a change it would have made is there.
bool runTheStateTimer()
{
    // Callers assert on the result, so a loop that could not run the due timers stops the test
    // instead of passing a check too early.
    return quillon::test::runMessageLoopUntilTimersDueWithin (500);
}

// Root: Default, "Preset 2", "Preset 10", a folder "Odd.rcp", "Drums/Kick" and an empty "Empty".
class PresetBoxTest : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        // Written out of display order, so the order the box shows cannot come from the order the
        // files were created in.
        writePreset ("Preset 10", 0.3f);
        writePreset ("Preset 2", 0.25f);
        writePreset ("Drums/Kick", 0.35f);
        writePreset ("Default", 0.2f);
        // A folder that carries the preset extension; the tests expect it listed as an item "Odd"
        // and not as a sub-menu.
        ASSERT_TRUE (root.getChildFile ("Odd.rcp").createDirectory());
        // An empty folder still gets a sub-menu but adds no file to the manager's list.
        ASSERT_TRUE (root.getChildFile ("Empty").createDirectory());
        manager->chooseFile = [this] (const ProcessorPresetManager::FileRequest& request)
        {
            requests.push_back (request);
            return chooserAnswer;
        };
    }

    // Walks the flat item indices, so items inside sub-menus appear where their sub-menu stands.
    std::vector<juce::String> itemTexts (const PresetBox& box) const
    {
        std::vector<juce::String> texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.push_back (box.getItemText (i));
        return texts;
    }

    // Relative paths keep the expectations free of where the test root lies.
    std::vector<juce::String> listedFiles() const
    {
        std::vector<juce::String> paths;
        for (const auto& file : manager->presetFiles)
            paths.push_back (file.getRelativePathFrom (root));
        return paths;
    }

    // Stays a default juce::File unless a test sets it, and that is what the chooser lambda
    // returns.
    juce::File chooserAnswer;
    std::vector<ProcessorPresetManager::FileRequest> requests;
};
} // namespace

TEST_F (PresetBoxTest, ListsFoldersAsSubMenusAndPresetsInNaturalOrder)
{
    PresetBox box (*manager);

    // Every item, sub-menus entered where they stand, matches the manager's file list.
    EXPECT_EQ (itemTexts (box), (std::vector<juce::String> { "Kick", "Odd", "Default", "Preset 2", "Preset 10" }));
    // The two lists line up index for index; loadPresetAt relies on that, e.g. index 3 is "Preset
    // 2" in both.
    EXPECT_EQ (listedFiles(), (std::vector<juce::String> { "Drums/Kick.rcp", "Odd.rcp", "Default.rcp", "Preset 2.rcp",
                                                            "Preset 10.rcp" }));

    std::vector<juce::String> subMenus;
    // MenuItemIterator does not recurse by default, so only top-level entries are seen here.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().subMenu != nullptr)
            subMenus.push_back (it.getItem().text);
    EXPECT_EQ (subMenus, (std::vector<juce::String> { "Drums", "Empty" }));

    EXPECT_EQ (box.getText(), "Default");
    // "Default" follows "Kick" and "Odd", so its index is 2.
    EXPECT_EQ (box.getSelectedItemIndex(), 2);

    // A second refresh numbers from 1 again.
    box.refresh();
    // Item IDs start at 1 and refreshing rebuilds the file list rather than appending to it, so
    // the count stays 5.
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (manager->presetFiles.size(), 5);
}

TEST_F (PresetBoxTest, ModifiedPresetShowsAStarAndAnUnknownNameAStarAlone)
{
    PresetBox box (*manager);
    tree().setProperty (manager->PRESET_MODIFIED_ID, true, nullptr);
    box.refresh();
    EXPECT_EQ (box.getText(), "Default*");

    // The modified flag is still set from above; with no item matching the name, the text is the
    // star alone.
    setSelectedName ("Nowhere");
    box.refresh();
    EXPECT_EQ (box.getText(), "*");
}

TEST_F (PresetBoxTest, ParameterChangesMarkThePresetModifiedUntilALoadOrSave)
{
    PresetBox box (*manager);
    ASSERT_FALSE (modifiedFlag());

    setDrive (0.8f);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return modifiedFlag(); })) << "the state's timer copies the parameter into the tree";

    // Choosing "Preset 2" loads it; nothing the load changes marks it modified.
    box.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (selectedName(), "Preset 2");
    EXPECT_FLOAT_EQ (drive(), 0.25f);
    // Waiting out the state's whole timer window shows that no late copy from the load sets the
    // flag.
    ASSERT_TRUE (runTheStateTimer());
    EXPECT_FALSE (modifiedFlag());

    // The box follows the tree that the load put in place.
    setDrive (0.9f);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return modifiedFlag(); }));
    box.refresh();
    EXPECT_EQ (box.getText(), "Preset 2*");

    // Saving asks the chooser once, and this answer becomes the saved file and the new selected
    // name.
    chooserAnswer = root.getChildFile ("Saved.rcp");
    box.saveCurrentPreset();
    EXPECT_FALSE (modifiedFlag());
    EXPECT_EQ (selectedName(), "Saved");
    EXPECT_EQ (box.getText(), "Saved");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_TRUE (requests[0].forSaving);
    ASSERT_TRUE (runTheStateTimer());
    EXPECT_FALSE (modifiedFlag());
}

TEST_F (PresetBoxTest, NextAndPreviousWrapAndStartFromNothing)
{
    PresetBox box (*manager);
    const auto step = [&box, this] (bool forward)
    {
        if (forward)
            box.selectNextPreset();
        else
            box.selectPreviousPreset();
        runDeferredCalls(); // the selection notifies asynchronously
        return selectedName();
    };

    // Index -1 clears the selection; no notification is sent, so nothing loads.
    box.setSelectedItemIndex (-1, juce::dontSendNotification);
    // Nothing selected goes to the first item; previous on the first wraps to the last, next on
    // the last wraps back to the first.
    EXPECT_EQ (step (true), "Kick") << "next with nothing selected";
    EXPECT_EQ (step (false), "Preset 10") << "previous on the first item";
    EXPECT_EQ (step (true), "Kick") << "next on the last item";
    box.setSelectedItemIndex (-1, juce::dontSendNotification);
    EXPECT_EQ (step (false), "Preset 10") << "previous with nothing selected";
    EXPECT_EQ (step (false), "Preset 2");
}

TEST_F (PresetBoxTest, NextInAnEmptyFolderSelectsNothing)
{
    // Emptying the root leaves the box with no items, so stepping has nothing to select.
    root.deleteRecursively();
    root.createDirectory();
    PresetBox box (*manager);
    box.selectNextPreset();
    box.selectPreviousPreset();
    runDeferredCalls();
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_TRUE (requests.empty());
}

TEST_F (PresetBoxTest, DeleteRemovesTheSelectedFileAndLoadsNothing)
{
    PresetBox box (*manager);
    // Index 4 is "Preset 10", the last item.
    box.setSelectedItemIndex (4, juce::sendNotificationSync);
    ASSERT_EQ (selectedName(), "Preset 10");
    setDrive (0.7f);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return modifiedFlag(); }));

    box.deleteSelectedPreset();
    EXPECT_FALSE (root.getChildFile ("Preset 10.rcp").exists());
    EXPECT_EQ (selectedName(), "");
    EXPECT_FALSE (modifiedFlag());
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_FLOAT_EQ (drive(), 0.7f) << "nothing was loaded";
    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_TRUE (requests.empty());

    box.deleteSelectedPreset();
    // Only files count, recursively: Kick, Default and Preset 2; the "Odd.rcp" folder is not
    // matched.
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, true, "*.rcp").size(), 3) << "nothing selected: nothing deleted";
}

TEST_F (PresetBoxTest, LoadPresetAtIgnoresMinusOneAndAsksBeyondTheList)
{
    PresetBox box (*manager);
    manager->loadPresetAt (-1, &box);
    EXPECT_TRUE (requests.empty());

    // Index 1 is the "Odd.rcp" folder; it exists, so no chooser is asked, nothing loads and the
    // name stays "Default".
    manager->loadPresetAt (1, &box);
    EXPECT_TRUE (requests.empty()) << "a folder exists, so no chooser; it loads nothing";
    EXPECT_EQ (selectedName(), "Default");

    manager->loadPresetAt (3, &box);
    EXPECT_EQ (selectedName(), "Preset 2");

    // Index 5 lies past the last index, 4, and -2 is below -1; each asks the chooser, whose empty
    // answer leaves "Preset 2" selected.
    manager->loadPresetAt (5, &box);
    manager->loadPresetAt (-2, &box);
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_FALSE (requests[0].forSaving);
    EXPECT_EQ (selectedName(), "Preset 2");

    // Only the first delete of a file succeeds, and a folder is never deleted through it.
    EXPECT_TRUE (deletePresetFile (root.getChildFile ("Preset 2.rcp")));
    EXPECT_FALSE (deletePresetFile (root.getChildFile ("Preset 2.rcp")));
    EXPECT_FALSE (deletePresetFile (root.getChildFile ("Odd.rcp")));
}
