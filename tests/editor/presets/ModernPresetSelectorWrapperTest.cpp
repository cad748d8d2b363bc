/*
 * Tests the preset bar against a real preset folder: stepping with wrap-around, deleting the
 * current preset's file, saving into categories, refusing names that would leave the folder, and
 * loading by menu index. Each test starts from PresetBarTest's five presets, each saved with its
 * own drive value, so the drive read after a load tells which file was read. Tests set the
 * selected name and modified flag straight on the state tree, as a host restoring a project would.
 * Some cases use real file-system effects: a symbolic link, and a child process killed in the
 * middle of a write by a file-size limit.
 */
#include "editor/presets/ModernPresetSelectorWrapper.h"
#include "editor/presets/PresetScan.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// Flat order: Drums/Kick, Drums/Snare, User/Mine, Bright, Default (drive is at least 0.1496).
class PresetBarTest : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        PresetFolderTest::SetUp();
        // writePreset sets the drive parameter before saving, so after SetUp the processor's drive
        // is 0.5, the value written last.
        writePreset ("Drums/Kick", 0.25f);
        writePreset ("Drums/Snare", 0.2f);
        writePreset ("User/Mine", 0.3f);
        writePreset ("Bright", 0.4f);
        writePreset ("Default", 0.5f);
    }

    std::unique_ptr<ModernPresetSelectorWrapper> makeBar (std::function<void()> onChange = nullptr) const
    {
        // onChange may be null; only the menu-choice test counts calls to it.
        return std::make_unique<ModernPresetSelectorWrapper> (manager, std::move (onChange));
    }

    // Everything below the documents folder, to show that nothing was written outside the presets.
    static juce::StringArray everythingInDocuments()
    {
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        juce::StringArray paths;
        // Recursive and including folders. Each size is appended so that a file rewritten with
        // other content also differs.
        for (const auto& entry : juce::RangedDirectoryIterator (documents, true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (documents) + " " + juce::String (entry.getFileSize()));
        // Sorted so that two listings compare equal whatever order the iterator gave.
        paths.sort (false);
        return paths;
    }
};

struct StepCase
{
    // The name put into the tree before the step; expected and expectedDrive name the file the
    // step should load.
    const char* current;
    bool forward;
    const char* expected;
    float expectedDrive;
};

std::ostream& operator<< (std::ostream& stream, const StepCase& c)
{
    return stream << (c.forward ? "next" : "previous") << " from \"" << c.current << "\"";
}

class PresetBarStepTest : public PresetBarTest, public ::testing::WithParamInterface<StepCase>
{
};

std::string stepCaseName (const ::testing::TestParamInfo<StepCase>& param)
{
    // Cases are named by index, since preset names may be empty or hold spaces, which test names
    // cannot.
    return "Case" + std::to_string (param.index);
}
} // namespace

TEST_P (PresetBarStepTest, NextAndPreviousWalkTheFlatListAndWrap)
{
    const auto& step = GetParam();
    auto bar = makeBar();
    // Only the tree's name is set; nothing is loaded, so the step must find its place in the list
    // by name alone.
    setSelectedName (step.current);

    if (step.forward)
        bar->loadNextPreset();
    else
        bar->loadPreviousPreset();

    EXPECT_EQ (selectedName(), step.expected);
    EXPECT_FLOAT_EQ (drive(), step.expectedDrive);
    // The shown name must change within the step itself, not at the bar's later poll.
    EXPECT_EQ (bar->getSelector().getCurrentPresetName(), step.expected) << "refreshed at once";
}

// An empty or unknown current name starts from an end of the list: next gives the first preset,
// previous the last.
INSTANTIATE_TEST_SUITE_P (
    Stepping, PresetBarStepTest,
    ::testing::Values (StepCase { "Default", true, "Kick", 0.25f },   // last wraps to first
                       StepCase { "Kick", true, "Snare", 0.2f },
                       StepCase { "Mine", true, "Bright", 0.4f },
                       StepCase { "Kick", false, "Default", 0.5f },  // first wraps to last
                       StepCase { "Bright", false, "Mine", 0.3f },
                       StepCase { "", true, "Kick", 0.25f },          // no current preset
                       StepCase { "", false, "Default", 0.5f },
                       StepCase { "Moved Away", true, "Kick", 0.25f },
                       StepCase { "Moved Away", false, "Default", 0.5f }),
    stepCaseName);

TEST_F (PresetBarTest, SameNameInUserAndRootStepsFromTheUserFile)
{
    // Bright now names two files. Starting from the User one (index 2), next is Mine (3) and
    // previous is Snare (1).
    writePreset ("User/Bright", 0.6f); // flat: Kick, Snare, User/Bright, Mine, Bright, Default
    auto bar = makeBar();
    setSelectedName ("Bright");
    bar->loadNextPreset();
    EXPECT_EQ (selectedName(), "Mine");
    setSelectedName ("Bright");
    bar->loadPreviousPreset();
    EXPECT_EQ (selectedName(), "Snare");
}

TEST_F (PresetBarTest, StepsDoNothingInAnEmptyFolder)
{
    // With the folder gone the list is empty, and a step must keep the name rather than clear it.
    root.deleteRecursively();
    auto bar = makeBar();
    setSelectedName ("Kept");
    bar->loadNextPreset();
    bar->loadPreviousPreset();
    EXPECT_EQ (selectedName(), "Kept");
}

TEST_F (PresetBarTest, DeleteRemovesTheCurrentPresetsFileAndForgetsIt)
{
    auto bar = makeBar();
    // The shown name, selected name and modified flag are all set, so the delete must clear each
    // of them.
    bar->getSelector().setCurrentPreset ("stale");
    setSelectedName ("Snare");
    tree().setProperty (manager->PRESET_MODIFIED_ID, true, nullptr);

    bar->deleteCurrentPreset();

    EXPECT_FALSE (root.getChildFile ("Drums/Snare.rcp").exists());
    // Only the current preset's file goes; its neighbour in the same category stays.
    EXPECT_TRUE (root.getChildFile ("Drums/Kick.rcp").existsAsFile());
    EXPECT_EQ (selectedName(), "");
    EXPECT_FALSE (modifiedFlag());
    EXPECT_EQ (bar->getSelector().getCurrentPresetName(), "");
}

TEST_F (PresetBarTest, DeleteOfASharedNameRemovesOnlyTheFileTheCurrentPresetCameFrom)
{
    // Flat order: Kick, Snare, "Mine Own"/Warm, User/Mine, User/Warm, Bright, Default.
    const juce::String ownWarm = "Mine Own/Warm", userWarm = "User/Warm";
    auto bar = makeBar();
    const auto fileOf = [this] (const juce::String& path) { return root.getChildFile (path + ".rcp"); };
    // Round-trips the state as a host reopening a project does, so a name arrives with no record
    // of the file it came from.
    const auto restoreProjectNamed = [this] (const juce::String& name)
    {
        setSelectedName (name);
        juce::MemoryBlock project;
        processor->getStateInformation (project);
        processor->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    };

    struct Case
    {
        const char* what;
        std::function<void()> makeCurrent;
        // Compared by address with ownWarm and userWarm, to pick out the file that must disappear.
        const juce::String* deleted; // nullptr: nothing may go
    };
    // Zero-based menu indices in the flat order: 2 is "Mine Own"/Warm and 4 is User/Warm. Next
    // from Mine (3) also reaches 4.
    const Case cases[] = {
        { "loaded by menu index, the second", [&] { bar->getSelector().onPresetSelected (4); }, &userWarm },
        { "loaded by menu index, the first", [&] { bar->getSelector().onPresetSelected (2); }, &ownWarm },
        { "stepped to with next", [&] { setSelectedName ("Mine"); bar->loadNextPreset(); }, &userWarm },
        { "saved through the bar", [&] { EXPECT_TRUE (bar->savePreset ("Warm", "User")); }, &userWarm },
        { "the name came with a project", [&] { restoreProjectNamed ("Warm"); }, nullptr },
        { "loaded, then a project with the same name", [&]
          {
              bar->getSelector().onPresetSelected (4);
              restoreProjectNamed ("Warm");
          },
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both files are rewritten each round, since an earlier case deleted one. Restoring Bright
        // drops any record of which Warm file is current.
        writePreset (ownWarm, 0.71f);
        writePreset (userWarm, 0.72f);
        restoreProjectNamed ("Bright");
        c.makeCurrent();
        // ASSERT ends the loop if a case failed to make Warm current, since the delete check would
        // mean nothing.
        ASSERT_EQ (selectedName(), "Warm");

        bar->deleteCurrentPreset();

        EXPECT_EQ (fileOf (ownWarm).existsAsFile(), c.deleted != &ownWarm);
        EXPECT_EQ (fileOf (userWarm).existsAsFile(), c.deleted != &userWarm);
        EXPECT_EQ (selectedName(), juce::String (c.deleted != nullptr ? "" : "Warm"));
    }

    // A project that names a preset only one file carries: that file is the one to delete.
    bar->getSelector().onPresetSelected (4);
    restoreProjectNamed ("Snare");
    bar->deleteCurrentPreset();
    EXPECT_FALSE (root.getChildFile ("Drums/Snare.rcp").exists());
    EXPECT_TRUE (fileOf (userWarm).existsAsFile());
}

TEST_F (PresetBarTest, DeleteNeverReachesThroughALinkInsideACategory)
{
    const auto outside = root.getParentDirectory().getChildFile ("Elsewhere");
    ASSERT_TRUE (outside.createDirectory());
    for (const auto* name : { "Ghost.rcp", "Kick.rcp" })
        ASSERT_TRUE (outside.getChildFile (name).replaceWithText ("not a preset of ours"));
    // Drums/Linked points outside the preset root, at a folder holding a Ghost and a Kick of its
    // own.
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("Drums/Linked").getFullPathName().toRawUTF8()), 0);
    auto bar = makeBar();

    setSelectedName ("Ghost");
    // Ghost exists only behind the link, so nothing is deleted and the name is kept.
    bar->deleteCurrentPreset();
    EXPECT_TRUE (outside.getChildFile ("Ghost.rcp").existsAsFile()) << "the menu never lists it";
    EXPECT_EQ (selectedName(), "Ghost");

    setSelectedName ("Kick");
    bar->deleteCurrentPreset();
    EXPECT_FALSE (root.getChildFile ("Drums/Kick.rcp").exists()) << "the one listed Kick";
    EXPECT_TRUE (outside.getChildFile ("Kick.rcp").existsAsFile());
}

TEST_F (PresetBarTest, SaveCutOffMidwayLeavesNothingTheMenuLists)
{
    const auto category = root.getChildFile ("Late");
    ASSERT_TRUE (category.createDirectory());
    const auto listed = [this]
    {
        std::vector<juce::String> paths;
        std::vector<juce::File> files;
        // Relative paths of what the menu scan finds, to compare before and after the cut-off
        // save.
        PresetScan::collectAllPresets (root, manager->presetExtension, files);
        for (const auto& file : files)
            paths.push_back (file.getRelativePathFrom (root));
        return paths;
    };
    const auto before = listed();

    // The save dies at its first write, as on a crash or power loss, in a child process that shares
    // this one's folders; the file it had opened stays behind.
    const auto saveThatDiesAtItsFirstWrite = [this, &category]
    {
        // A file-size limit of 0 makes the first write raise SIGXFSZ, which kills the child once
        // its handler is reset to the default. The core limit of 0 keeps it from leaving a core
        // file.
        const rlimit noCore { 0, 0 }, noRoom { 0, 0 };
        setrlimit (RLIMIT_CORE, &noCore);
        setrlimit (RLIMIT_FSIZE, &noRoom);
        std::signal (SIGXFSZ, SIG_DFL);
        manager->savePreset (category.getChildFile ("Warm.rcp"));
        // Reached only if the save wrote nothing; exiting normally then fails the expectation of
        // death by signal.
        std::exit (0);
    };
    // The "fast" style forks without re-running the program, so the child uses this fixture's
    // manager and folders.
    GTEST_FLAG_SET (death_test_style, "fast");
    EXPECT_EXIT (saveThatDiesAtItsFirstWrite(), ::testing::KilledBySignal (SIGXFSZ), "");

    const auto leftovers = category.findChildFiles (juce::File::findFiles, false, "*");
    // Exactly one file is left, and it lacks the preset extension, so the save wrote under another
    // name, which the scan skips.
    ASSERT_EQ (leftovers.size(), 1) << "the cut-off save left its file";
    EXPECT_FALSE (leftovers[0].hasFileExtension (manager->presetExtension)) << leftovers[0].getFileName();

    auto bar = makeBar();
    EXPECT_EQ (listed(), before);
    setSelectedName (leftovers[0].getFileNameWithoutExtension());
    bar->deleteCurrentPreset();
    // Only listed presets may be deleted, even when the selected name matches the leftover's base
    // name.
    EXPECT_TRUE (leftovers[0].existsAsFile()) << "not a preset the bar may touch";

    // A save that completes leaves only the preset.
    EXPECT_TRUE (bar->savePreset ("Warm", "Late"));
    // Two files: the leftover and the new Warm.rcp, of which only the latter has the preset
    // extension.
    EXPECT_EQ (category.findChildFiles (juce::File::findFiles, false, "*").size(), 2);
    EXPECT_EQ (category.findChildFiles (juce::File::findFiles, false, "*.rcp").size(), 1);
}

TEST_F (PresetBarTest, DeleteOfANameWithoutFileChangesNothing)
{
    auto bar = makeBar();
    // An unknown name, an empty one, and the name of a category folder; none may remove anything
    // or clear the selection.
    for (const auto* name : { "Moved Away", "", "Drums" })
    {
        SCOPED_TRACE (name);
        setSelectedName (name);
        bar->deleteCurrentPreset();
        EXPECT_EQ (selectedName(), name);
    }
    // All five presets from SetUp are still there.
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, true, "*.rcp").size(), 5);
    EXPECT_TRUE (root.getChildFile ("Drums").isDirectory());
}

TEST_F (PresetBarTest, SaveIntoUserCreatesTheFolderAndReplacesASameNamedFile)
{
    // User is removed first, so the save itself must create the folder.
    root.getChildFile ("User").deleteRecursively();
    auto bar = makeBar();

    setDrive (0.7f);
    EXPECT_TRUE (bar->savePreset ("Crunch", "User"));
    const auto file = root.getChildFile ("User/Crunch.rcp");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (selectedName(), "Crunch");
    EXPECT_EQ (bar->getSelector().getCurrentPresetName(), "Crunch");

    setDrive (0.9f);
    EXPECT_TRUE (bar->savePreset ("Crunch", "User"));
    setDrive (0.0f);
    // Drive is reset to 0.0 first, so reading 0.9 shows that the second save replaced the file's
    // content.
    manager->loadPreset (file);
    EXPECT_FLOAT_EQ (drive(), 0.9f);
    EXPECT_EQ (root.getChildFile ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    EXPECT_TRUE (bar->savePreset ("Root Level"));
    EXPECT_TRUE (root.getChildFile ("Root Level.rcp").existsAsFile()) << "\"Factory\" is the preset root";
    // The category match is case-sensitive: lowercase "factory" is taken as a sub-folder.
    EXPECT_TRUE (bar->savePreset ("Lower", "factory"));
    EXPECT_TRUE (root.getChildFile ("factory/Lower.rcp").existsAsFile()) << "any other text names a sub-folder";
}

TEST_F (PresetBarTest, SaveThatCannotWriteReportsFailure)
{
    auto bar = makeBar();
    // A file stands where the category folder would go, and a folder stands where User/Taken.rcp
    // would go. Neither save can write, and a failed save keeps the selected name.
    ASSERT_TRUE (root.getChildFile ("Blocked").replaceWithText ("a file where a category folder would be"));
    ASSERT_TRUE (root.getChildFile ("User/Taken.rcp").createDirectory());
    setSelectedName ("Bright");

    EXPECT_FALSE (bar->savePreset ("Anything", "Blocked"));
    EXPECT_FALSE (bar->savePreset ("Taken", "User"));
    EXPECT_EQ (selectedName(), "Bright");
    EXPECT_TRUE (root.getChildFile ("User/Taken.rcp").isDirectory());
}

TEST_F (PresetBarTest, NamesThatCouldLeaveThePresetFolderAreRefused)
{
    auto bar = makeBar();
    const auto presetsParent = root.getParentDirectory();
    const auto outsider = presetsParent.getChildFile ("Evil.rcp");
    ASSERT_TRUE (outsider.replaceWithText ("keep me"));
    const auto before = everythingInDocuments();
    setSelectedName ("Bright");

    // Parent references, either kind of separator in the name or the category, blank names, an
    // absolute path and an empty category; each must be refused.
    const std::pair<const char*, const char*> attempts[] = {
        { "../Evil", "Factory" },    { "..", "Factory" },      { "../../Evil", "User" }, { "a/b", "User" },
        { "..\\Evil", "Factory" },   { "a\\b", "User" },       { "Evil", ".." },         { "Evil", "../.." },
        { "Evil", "User/../.." },    { "Evil", "a\\b" },       { "", "User" },           { "   ", "User" },
        { "/tmp/Evil", "Factory" },  { "Fine", "" },
    };
    for (const auto& [name, category] : attempts)
    {
        SCOPED_TRACE (std::string (name) + " in " + category);
        EXPECT_FALSE (bar->savePreset (name, category));
        EXPECT_EQ (selectedName(), "Bright");
    }

    // Everything under the documents folder is unchanged, so no refused save wrote anywhere.
    EXPECT_EQ (everythingInDocuments(), before);
    EXPECT_EQ (outsider.loadFileAsString(), "keep me");
}

TEST_F (PresetBarTest, ShownNameCarriesTheModifiedStarAndFollowsTheTreeAtTheNextPoll)
{
    auto bar = makeBar();
    // Shown as Default right after construction.
    EXPECT_EQ (bar->getSelector().getCurrentPresetName(), "Default");

    // A host restoring a project changes the tree behind the bar's back.
    setSelectedName ("Bright");
    tree().setProperty (manager->PRESET_MODIFIED_ID, true, nullptr);
    // A change made only in the tree is not yet shown; the bar picks it up at its next poll and
    // appends "*" for the modified flag.
    EXPECT_EQ (bar->getSelector().getCurrentPresetName(), "Default");
    EXPECT_TRUE (quillon::test::runMessageLoopUntil ([&bar] { return bar->getSelector().getCurrentPresetName() == "Bright*"; }))
        << "shows " << bar->getSelector().getCurrentPresetName();
}

TEST_F (PresetBarTest, MenuChoiceLoadsTheFileAtThatPositionAndTellsTheEditor)
{
    int changes = 0;
    auto bar = makeBar ([&changes] { ++changes; });

    // Index 2 in the flat order is User/Mine, saved with drive 0.3.
    bar->getSelector().onPresetSelected (2);
    EXPECT_EQ (selectedName(), "Mine");
    EXPECT_FLOAT_EQ (drive(), 0.3f);
    // The editor is told once per load.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (bar->getSelector().getCurrentPresetName(), "Mine");

    bar->getSelector().onPresetSelected (99);
    EXPECT_EQ (selectedName(), "Mine") << "an index past the list loads nothing";
}

TEST_F (PresetBarTest, EveryMenuEntryBelowDeeperFoldersLoadsTheFileItShows)
{
    writePreset ("Drums/Old/Kick", 0.61f);
    writePreset ("Drums/Acoustic/Deep/Tom", 0.62f);
    writePreset ("Keys/Vintage/Piano", 0.63f);
    writePreset ("Keys/Piano", 0.64f);

    auto bar = makeBar();
    std::vector<PresetCategory> categories;
    int count = 0, current = -1;
    // The scan groups presets by category, and presetIndices gives each entry's index in the flat
    // menu.
    PresetScan::scanPresetDirectory (root, manager->presetExtension, categories, count, current, {});

    int checked = 0;
    for (const auto& category : categories)
    {
        for (int i = 0; i < category.presets.size(); ++i)
        {
            SCOPED_TRACE ((category.name + "/" + category.presets[i]).toStdString());
            bar->getSelector().onPresetSelected (category.presetIndices[static_cast<size_t> (i)]);
            EXPECT_EQ (selectedName(), category.presets[i]);

            // Same-named files in one category are told apart by the drive each was saved with.
            const auto shown = PresetScan::findPresetFile (root.getChildFile (category.name == "Factory" ? "" : category.name),
                                                           category.presets[i], manager->presetExtension);
            // The file must be found in the category's folder, where "Factory" stands for the
            // preset root.
            ASSERT_TRUE (shown.existsAsFile());
            ++checked;
        }
    }
    // The five presets from SetUp plus the four written here: every file shows in some category.
    EXPECT_EQ (checked, 9);

    // The two "Kick" entries of "Drums" load different files.
    const auto& drums = categories[1];
    // Both Kick files sit under Drums, one of them a folder deeper. Their drives are sorted, so
    // the order of the entries does not matter.
    ASSERT_EQ (drums.name, "Drums");
    std::vector<float> kickDrives;
    for (int i = 0; i < drums.presets.size(); ++i)
    {
        if (drums.presets[i] == "Kick")
        {
            bar->getSelector().onPresetSelected (drums.presetIndices[static_cast<size_t> (i)]);
            kickDrives.push_back (drive());
        }
    }
    std::sort (kickDrives.begin(), kickDrives.end());
    ASSERT_EQ (kickDrives.size(), 2u);
    EXPECT_FLOAT_EQ (kickDrives[0], 0.25f);
    EXPECT_FLOAT_EQ (kickDrives[1], 0.61f);
}
