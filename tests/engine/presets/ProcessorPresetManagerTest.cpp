/*
 * Drives the preset manager through a real processor whose preset folder lives under the user's
 * documents folder. SetUp removes the whole "Brightvale" tree, so each test starts with no folder
 * and constructing a processor rebuilds it along with Default.rcp. The tests cover the default
 * preset, save and load round trips, failing or cancelled saves and loads that must leave files
 * and properties as they were, and refusal to write outside the preset folder unless the chooser
 * picked the file. The file chooser is replaced by a scripted lambda that logs each request and
 * returns a set answer, so no dialog opens.
 */
#include "engine/presets/PresetBox.h"
#include "engine/processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File presetRoot()
{
    return documentsFolder().getChildFile ("Brightvale/Presets/QUILLON");
}

// Reads the file as a binary ValueTree; bytes that do not parse give an invalid tree, which the
// tests check with isValid.
juce::ValueTree treeInFile (const juce::File& file)
{
    juce::MemoryBlock blob;
    file.loadFileAsData (blob);
    return juce::ValueTree::readFromData (blob.getData(), blob.getSize());
}

float paramInTree (const juce::ValueTree& tree, const char* id)
{
    return static_cast<float> (tree.getChildWithProperty ("id", id).getProperty ("value"));
}

class ProcessorPresetManagerTest : public ::testing::Test
{
protected:
    // Deleting the whole tree keeps one test's presets and default file from leaking into the
    // next.
    void SetUp() override { documentsFolder().getChildFile ("Brightvale").deleteRecursively(); }

    static void setParameter (GuipluginAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState()->getParameter (id);
        // The parameter takes a normalised 0 to 1 value, so the real value is converted first; the
        // round trip back explains the tolerances used in later checks.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    static float parameter (GuipluginAudioProcessor& processor, const char* id)
    {
        // Reads the parameter in its own units, not normalised.
        return processor.getValueTreeState()->getRawParameterValue (id)->load();
    }

    static juce::String selectedName (GuipluginAudioProcessor& processor)
    {
        return processor.getValueTreeState()->state.getProperty ("Current_Selected_Preset").toString();
    }

    static bool modifiedFlag (GuipluginAudioProcessor& processor)
    {
        return processor.getValueTreeState()->state.getProperty ("Preset_Has_Been_Modified");
    }

    // Records what a chooser was asked and answers as a user would.
    struct ScriptedChooser
    {
        juce::File answer;
        std::vector<ProcessorPresetManager::FileRequest> requests;
    };

    // The lambda captures the script by reference, so the script must outlive every call the
    // manager makes to it.
    static void scriptChooser (ProcessorPresetManager& manager, ScriptedChooser& script)
    {
        manager.chooseFile = [&script] (const ProcessorPresetManager::FileRequest& request)
        {
            script.requests.push_back (request);
            return script.answer;
        };
    }
};
} // namespace

TEST_F (ProcessorPresetManagerTest, FirstConstructionCreatesFolderAndDefaultPresetWithDefaults)
{
    // Holds only because SetUp removed the folder, so this construction is the first.
    ASSERT_FALSE (documentsFolder().getChildFile ("Brightvale").exists());
    GuipluginAudioProcessor processor;

    const auto defaultFile = presetRoot().getChildFile ("Default.rcp");
    ASSERT_TRUE (defaultFile.existsAsFile());
    const auto tree = treeInFile (defaultFile);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "QUILLON");
    EXPECT_EQ (tree.getProperty ("Current_Selected_Preset").toString(), "Default");
    EXPECT_FALSE (static_cast<bool> (tree.getProperty ("Preset_Has_Been_Modified")));
    EXPECT_FLOAT_EQ (paramInTree (tree, "driveKnob"), 0.1496f);
    EXPECT_FLOAT_EQ (paramInTree (tree, "drymixKnob"), 100.0f);

    EXPECT_EQ (selectedName (processor), "Default");
    EXPECT_FALSE (modifiedFlag (processor));
}

TEST_F (ProcessorPresetManagerTest, ExistingDefaultPresetIsLeftUntouched)
{
    presetRoot().createDirectory();
    const auto defaultFile = presetRoot().getChildFile ("Default.rcp");
    // Bytes that are no preset at all: the constructor looks only at whether the file exists, not
    // at what it holds.
    ASSERT_TRUE (defaultFile.replaceWithText ("someone else's bytes"));

    GuipluginAudioProcessor processor;
    EXPECT_EQ (defaultFile.loadFileAsString(), "someone else's bytes");

    defaultFile.deleteFile();
    // With the file gone, a new processor writes a fresh default again.
    GuipluginAudioProcessor another;
    EXPECT_TRUE (treeInFile (defaultFile).isValid());
}

TEST_F (ProcessorPresetManagerTest, SaveThenLoadRestoresParametersAndName)
{
    GuipluginAudioProcessor processor;
    auto& manager = *processor.getPresetManager();
    const auto file = presetRoot().getChildFile ("User/Punchy.rcp");
    // The subfolder is made first; the failure test further down shows that a save does not create
    // missing folders.
    file.getParentDirectory().createDirectory();

    setParameter (processor, "driveKnob", 0.8f);
    setParameter (processor, "TYPEButton", 1.0f);
    manager.savePreset (file);

    // The stored name comes from the file name without its extension.
    EXPECT_EQ (selectedName (processor), "Punchy");
    EXPECT_FALSE (modifiedFlag (processor));
    const auto stored = treeInFile (file);
    EXPECT_EQ (stored.getProperty ("Current_Selected_Preset").toString(), "Punchy");
    EXPECT_NEAR (paramInTree (stored, "driveKnob"), 0.8f, 1e-6f);

    // Byte for byte the host state blob.
    juce::MemoryBlock blob, fileBytes;
    processor.getStateInformation (blob);
    file.loadFileAsData (fileBytes);
    // A preset file is exactly the state blob the host would store, so either can be read as the
    // other.
    EXPECT_EQ (fileBytes, blob);

    GuipluginAudioProcessor other;
    other.getPresetManager()->loadPreset (file);
    EXPECT_NEAR (parameter (other, "driveKnob"), 0.8f, 1e-6f);
    EXPECT_EQ (parameter (other, "TYPEButton"), 1.0f);
    EXPECT_EQ (selectedName (other), "Punchy");
}

TEST_F (ProcessorPresetManagerTest, SavingOverAnExistingPresetReplacesItsWholeContent)
{
    GuipluginAudioProcessor processor;
    const auto file = presetRoot().getChildFile ("Bus.rcp");
    // About 120,000 characters, far longer than the state blob, so a save that kept the old tail
    // would fail the byte comparison.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old content ", 10000)));

    processor.getPresetManager()->savePreset (file);

    juce::MemoryBlock blob, fileBytes;
    processor.getStateInformation (blob);
    file.loadFileAsData (fileBytes);
    EXPECT_EQ (fileBytes, blob);
    // Default.rcp and Bus.rcp are the only files left.
    EXPECT_EQ (presetRoot().getNumberOfChildFiles (juce::File::findFiles), 2) << "no temporary file left behind";
}

TEST_F (ProcessorPresetManagerTest, RenamedFileStillCarriesItsStoredName)
{
    GuipluginAudioProcessor processor;
    const auto original = presetRoot().getChildFile ("Original.rcp");
    processor.getPresetManager()->savePreset (original);
    const auto renamed = presetRoot().getChildFile ("Renamed.rcp");
    // Loading takes the name stored inside the file, not the name on disk.
    ASSERT_TRUE (original.moveFileTo (renamed));

    GuipluginAudioProcessor other;
    other.getPresetManager()->loadPreset (renamed);
    EXPECT_EQ (selectedName (other), "Original");
}

TEST_F (ProcessorPresetManagerTest, UnreadableOrEmptyPresetsChangeNothing)
{
    GuipluginAudioProcessor processor;
    auto& manager = *processor.getPresetManager();
    ScriptedChooser chooser;
    scriptChooser (manager, chooser);
    setParameter (processor, "outPKnob", 1.5f);

    const auto empty = presetRoot().getChildFile ("Empty.rcp");
    empty.create();
    const auto text = presetRoot().getChildFile ("Text.rcp");
    text.replaceWithText ("not a preset");
    const auto missing = presetRoot().getChildFile ("Missing.rcp");

    juce::MemoryBlock before;
    processor.getStateInformation (before);

    // An empty file, text, a missing file and a folder; each load must leave the state blob byte
    // for byte as it was.
    for (const auto& file : { empty, text, missing, presetRoot() })
    {
        SCOPED_TRACE (file.getFullPathName().toStdString());
        manager.loadPreset (file);
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        EXPECT_EQ (after, before);
    }

    // Only the missing file made the user choose, starting in the preset folder.
    ASSERT_EQ (chooser.requests.size(), 1u);
    EXPECT_FALSE (chooser.requests[0].forSaving);
    EXPECT_EQ (chooser.requests[0].title, "Choose preset...");
    // The chooser starts in the preset folder itself.
    EXPECT_EQ (chooser.requests[0].initialFile, presetRoot());
    EXPECT_EQ (chooser.requests[0].pattern, "*.rcp");
}

TEST_F (ProcessorPresetManagerTest, MissingFileLoadsWhatTheUserChooses)
{
    GuipluginAudioProcessor processor;
    const auto chosen = presetRoot().getChildFile ("Chosen.rcp");
    setParameter (processor, "hpKnob", 90.0f);
    processor.getPresetManager()->savePreset (chosen);

    GuipluginAudioProcessor other;
    // The chooser answers with the saved file, so the load of a missing name falls through to it.
    ScriptedChooser chooser { chosen, {} };
    scriptChooser (*other.getPresetManager(), chooser);
    other.getPresetManager()->loadPreset (presetRoot().getChildFile ("Gone.rcp"));
    EXPECT_NEAR (parameter (other, "hpKnob"), 90.0f, 1e-4f);
    EXPECT_EQ (selectedName (other), "Chosen");
}

TEST_F (ProcessorPresetManagerTest, FailedOrCancelledSaveKeepsOldFileAndPresetProperties)
{
    GuipluginAudioProcessor processor;
    auto& manager = *processor.getPresetManager();
    auto& tree = processor.getValueTreeState()->state;
    // Set by hand so the failing saves can be seen to leave both properties alone.
    tree.setProperty (manager.PRESET_SELECTED_ID, "Current", nullptr);
    tree.setProperty (manager.PRESET_MODIFIED_ID, true, nullptr);

    // A file where a folder should be: nothing can be written below it.
    const auto blocker = presetRoot().getChildFile ("Blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file"));

    ScriptedChooser cancelled;
    scriptChooser (manager, cancelled);

    struct Case
    {
        const char* what;
        juce::File file;
    };
    // Only the empty file asks the chooser; the other three fail on the path they are given.
    const Case cases[] = {
        { "cancelled chooser", juce::File() },
        { "folder that does not exist", presetRoot().getChildFile ("Nowhere/Deep/X.rcp") },
        { "a file in place of the folder", blocker.getChildFile ("X.rcp") },
        { "a folder in place of a file", presetRoot() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager.savePreset (c.file);
        EXPECT_EQ (selectedName (processor), "Current");
        EXPECT_TRUE (modifiedFlag (processor));
    }

    EXPECT_EQ (cancelled.requests.size(), 1u);
    EXPECT_TRUE (cancelled.requests[0].forSaving);
    EXPECT_EQ (cancelled.requests[0].title, "Choose output file location...");
    // A save with no file suggests "New Preset.rcp" inside the preset folder.
    EXPECT_EQ (cancelled.requests[0].initialFile, presetRoot().getChildFile ("New Preset.rcp"));

    // The failed save created none of the missing folders.
    EXPECT_FALSE (presetRoot().getChildFile ("Nowhere").exists());
    EXPECT_EQ (blocker.loadFileAsString(), "a file");
}

TEST_F (ProcessorPresetManagerTest, FailedWriteKeepsThePresetThatWasThere)
{
    // Permissions do not stop root, so this case needs an ordinary user.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root";

    GuipluginAudioProcessor processor;
    const auto lockedFolder = presetRoot().getChildFile ("Locked");
    lockedFolder.createDirectory();
    const auto preset = lockedFolder.getChildFile ("Keep.rcp");
    ASSERT_TRUE (preset.replaceWithText ("precious"));
    // A read-only folder makes the save fail while the old file can still be read afterwards.
    ASSERT_TRUE (lockedFolder.setReadOnly (true));

    processor.getPresetManager()->savePreset (preset);

    // Made writable again before the checks so the folder can be cleared by the next SetUp.
    lockedFolder.setReadOnly (false);
    EXPECT_EQ (preset.loadFileAsString(), "precious");
    EXPECT_EQ (selectedName (processor), "Default");
}

TEST_F (ProcessorPresetManagerTest, ChosenSaveTargetIsWritten)
{
    GuipluginAudioProcessor processor;
    auto& manager = *processor.getPresetManager();
    ScriptedChooser chooser { presetRoot().getChildFile ("Picked.rcp"), {} };
    scriptChooser (manager, chooser);

    // An empty file sends the save to the chooser.
    manager.savePreset (juce::File());
    EXPECT_TRUE (presetRoot().getChildFile ("Picked.rcp").existsAsFile());
    EXPECT_EQ (selectedName (processor), "Picked");
}

TEST_F (ProcessorPresetManagerTest, GivenFilesOutsideThePresetFolderAreNeitherWrittenNorReplaced)
{
    GuipluginAudioProcessor processor;
    auto& manager = *processor.getPresetManager();
    const auto outsider = presetRoot().getParentDirectory().getChildFile ("Evil.rcp");
    ASSERT_TRUE (outsider.replaceWithText ("keep me"));

    // What a preset name with separators or ".." turns into once joined to a folder.
    const juce::File escapes[] = {
        presetRoot().getChildFile ("../Evil.rcp"),
        presetRoot().getChildFile ("User/../../Evil.rcp"),
        presetRoot().getChildFile ("../Fresh.rcp"),
        juce::File (presetRoot().getFullPathName() + "-sibling/X.rcp"),
        presetRoot(),
    };
    // Both save calls must refuse every path here; none may change the selected name.
    for (const auto& file : escapes)
    {
        SCOPED_TRACE (file.getFullPathName().toStdString());
        manager.savePreset (file);
        manager.savePresetExcludingListener (nullptr, file);
        EXPECT_EQ (selectedName (processor), "Default");
    }

    EXPECT_EQ (outsider.loadFileAsString(), "keep me");
    EXPECT_FALSE (presetRoot().getParentDirectory().getChildFile ("Fresh.rcp").exists());
    // The sibling path starts with the preset folder's full name but lies outside it, so a plain
    // string prefix check would let it through.
    EXPECT_FALSE (juce::File (presetRoot().getFullPathName() + "-sibling").exists());

    // A file the user picks in the chooser is the user's own choice, wherever it lies.
    const auto picked = documentsFolder().getChildFile ("Picked Elsewhere.rcp");
    ScriptedChooser chooser { picked, {} };
    scriptChooser (manager, chooser);
    // The same empty file goes through the chooser, whose pick is written even though it lies
    // outside the preset folder.
    manager.savePreset (juce::File());
    EXPECT_TRUE (picked.existsAsFile());
}
