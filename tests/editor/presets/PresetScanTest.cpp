/*
 * Tests the preset scan by building a fresh folder of files for each test and comparing two views
 * of it. scanPresetDirectory gives the categorised menu, its count and the index of the current
 * preset. collectAllPresets gives the flat list used for stepping. A menu entry's presetIndices
 * value is its position in that flat list, so the tests check both views together. Root files form
 * a "Factory" category that is listed first but numbered after every sub-folder file.
 */
#include "editor/presets/PresetScan.h"

#include <gtest/gtest.h>

#include <numeric>

#include <unistd.h>

namespace
{
// Passed as the extension to every scan; paths written out literally in the tests must use the
// same ".rcp".
const juce::String ext { ".rcp" };

// A preset folder of its own for every test, removed afterwards.
class PresetScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A name that does not exist yet, so each test starts from an empty folder even when an
        // earlier run left one behind.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillon-scan", "");
        ASSERT_TRUE (root.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    // Creates any missing parent folders first. A failed ASSERT here leaves only this helper, not
    // the calling test.
    void touch (const juce::String& relativePath) const
    {
        const auto file = root.getChildFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // Writes the relative path as the content so the file is not empty; only its name and
        // place matter to the scan.
        ASSERT_TRUE (file.replaceWithText (relativePath));
    }

    // Holds the scan's three outputs. The -1 and 0 defaults are what a test reads if the scan
    // leaves a field unset.
    struct Scan
    {
        std::vector<PresetCategory> categories;
        int currentIndex = -1;
        int count = 0;
    };

    Scan scan (const juce::String& current = {}) const
    {
        Scan result;
        // The scan takes count before currentIndex; `current` is the preset name to look up, empty
        // when none is current.
        PresetScan::scanPresetDirectory (root, ext, result.categories, result.count, result.currentIndex, current);
        return result;
    }

    std::vector<juce::File> flatList() const
    {
        std::vector<juce::File> files;
        PresetScan::collectAllPresets (root, ext, files);
        return files;
    }

    // Paths relative to root, so the expected flat order can be written as short literals.
    std::vector<juce::String> flatRelativePaths() const
    {
        std::vector<juce::String> paths;
        for (const auto& file : flatList())
            paths.push_back (file.getRelativePathFrom (root));
        return paths;
    }

    static std::vector<juce::String> names (const PresetCategory& category)
    {
        // Copies the category's preset names into a vector so EXPECT_EQ can compare them with a
        // vector literal.
        return { category.presets.begin(), category.presets.end() };
    }

    static std::vector<juce::String> categoryNames (const Scan& s)
    {
        std::vector<juce::String> result;
        for (const auto& category : s.categories)
            result.push_back (category.name);
        return result;
    }

    juce::File root;
};

// `files` are root preset names without extension; `expected` is the order they must have in the
// Factory category.
struct SortCase
{
    const char* what;
    std::vector<const char*> files;
    std::vector<const char*> expected;
};

// Lets gtest print the case's description instead of raw bytes when a case fails.
std::ostream& operator<< (std::ostream& stream, const SortCase& c)
{
    return stream << c.what;
}

// Names cases by position, because the descriptions contain blanks that are not allowed in test
// names.
std::string sortCaseName (const ::testing::TestParamInfo<SortCase>& param)
{
    return "Case" + std::to_string (param.index);
}

class PresetScanSortTest : public PresetScanTest, public ::testing::WithParamInterface<SortCase>
{
};
} // namespace

TEST_P (PresetScanSortTest, RootPresetsFollowTheUpperCasedPathOrder)
{
    for (const auto* name : GetParam().files)
        touch (juce::String (name) + ext);

    // With only root files there is a single Factory category, and the flat list holds the same
    // files in the same order. So the indices must be 0, 1, 2 and so on.
    const auto result = scan();
    ASSERT_EQ (result.categories.size(), 1u);
    EXPECT_EQ (result.categories[0].name, "Factory");
    const std::vector<juce::String> expected (GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ (names (result.categories[0]), expected);
    std::vector<int> numbers (expected.size());
    std::iota (numbers.begin(), numbers.end(), 0);
    EXPECT_EQ (result.categories[0].presetIndices, numbers);
}

// Worked orders, comparing upper-cased file names. "BASS 2.RCP" comes before "BASS.RCP" because a
// blank comes before '.'. "PRESET 10" comes before "PRESET 2" because '1' comes before '2'.
// "_INIT" comes after "ZETA" because '_' comes after 'Z'.
INSTANTIATE_TEST_SUITE_P (
    SortRule, PresetScanSortTest,
    ::testing::Values (SortCase { "a blank sorts before the dot of the extension", { "Bass", "Bass 2" }, { "Bass 2", "Bass" } },
                       SortCase { "digits compare as characters", { "Preset 2", "Preset 10" }, { "Preset 10", "Preset 2" } },
                       SortCase { "underscore after the upper-cased letters", { "_Init", "Zeta", "alpha" }, { "alpha", "Zeta", "_Init" } },
                       SortCase { "case is ignored", { "Gamma", "beta" }, { "beta", "Gamma" } }),
    sortCaseName);

TEST_F (PresetScanTest, FactoryIsListedFirstButNumberedLast)
{
    touch ("User/Mine.rcp");
    touch ("Drums/Kick.rcp");
    touch ("Drums/Snare.rcp");
    touch ("Default.rcp");
    touch ("Bright.rcp");

    // The flat list is Drums/Kick 0, Drums/Snare 1, User/Mine 2, Bright 3, Default 4. So Factory,
    // listed first, holds {3, 4}, and "Default" is current at 4.
    const auto result = scan ("Default");
    EXPECT_EQ (categoryNames (result), (std::vector<juce::String> { "Factory", "Drums", "User" }));
    EXPECT_EQ (result.categories[0].presetIndices, (std::vector<int> { 3, 4 }));
    EXPECT_EQ (result.categories[1].presetIndices, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (result.categories[2].presetIndices, (std::vector<int> { 2 }));
    EXPECT_EQ (result.count, 5);
    EXPECT_EQ (result.currentIndex, 4);

    EXPECT_EQ (flatRelativePaths(), (std::vector<juce::String> { "Drums/Kick.rcp", "Drums/Snare.rcp", "User/Mine.rcp",
                                                                  "Bright.rcp", "Default.rcp" }));
}

TEST_F (PresetScanTest, FolderNamesEmptyFoldersAndForeignFiles)
{
    // The dotted folder shows as "Drums". A category needs at least one .rcp file, so the empty
    // folder, the folder holding only folders, the .txt folder and the root .png add nothing.
    touch ("Drums.Old/Kick.rcp");
    ASSERT_TRUE (root.getChildFile ("Empty").createDirectory());
    ASSERT_TRUE (root.getChildFile ("OnlyFolders/Inner").createDirectory());
    touch ("Notes/readme.txt");
    touch ("cover.png");

    const auto result = scan();
    EXPECT_EQ (categoryNames (result), (std::vector<juce::String> { "Drums" })) << "no Factory without root presets";
    EXPECT_EQ (names (result.categories[0]), (std::vector<juce::String> { "Kick" }));
    EXPECT_EQ (result.currentIndex, -1);

    // Recreates root empty for the next check.
    root.deleteRecursively();
    root.createDirectory();
    EXPECT_TRUE (scan().categories.empty());
    EXPECT_TRUE (flatList().empty());

    // Root now does not exist; TearDown deletes it again.
    root.deleteRecursively();
    EXPECT_TRUE (scan().categories.empty()) << "a missing folder scans as empty";
}

TEST_F (PresetScanTest, SubFolderNamedFactoryIsASecondFactoryAtItsSortedPlace)
{
    // Flat order is Bass/Sub 0, Factory/Old 1, Zone/Wide 2, Root 3. The sub-folder named Factory
    // keeps its sorted place and its own index, apart from the root Factory.
    touch ("Factory/Old.rcp");
    touch ("Bass/Sub.rcp");
    touch ("Zone/Wide.rcp");
    touch ("Root.rcp");

    const auto result = scan();
    EXPECT_EQ (categoryNames (result), (std::vector<juce::String> { "Factory", "Bass", "Factory", "Zone" }));
    EXPECT_EQ (names (result.categories[0]), (std::vector<juce::String> { "Root" }));
    EXPECT_EQ (names (result.categories[2]), (std::vector<juce::String> { "Old" }));
    EXPECT_EQ (result.categories[2].presetIndices, (std::vector<int> { 1 }));
}

TEST_F (PresetScanTest, SameNameInUserAndRootMarksTheRootFileButStepsFromTheUserFile)
{
    touch ("User/Lead.rcp");
    touch ("Lead.rcp");

    // The scan matches "Lead*" to the root file, numbered 1 after User/Lead 0. indexOfPreset takes
    // only the exact name: "Lead" finds the first flat entry and "Lead*" finds none.
    const auto result = scan ("Lead*");
    EXPECT_EQ (result.currentIndex, 1) << "the menu marks the root's file, numbered last";
    EXPECT_EQ (PresetScan::indexOfPreset (flatList(), "Lead"), 0) << "stepping starts from the User file";
    EXPECT_EQ (PresetScan::indexOfPreset (flatList(), "Lead*"), -1);
}

TEST_F (PresetScanTest, EntriesBelowDeeperFoldersAreNumberedByTheFileTheyShow)
{
    // Files in deeper folders appear under their top-level folder's category.
    touch ("Drums/Snare.rcp");
    touch ("Drums/Old/Kick.rcp");
    touch ("Drums/Acoustic/Deep/Tom.rcp");
    touch ("Drums/Acoustic/Room.rcp");
    touch ("Keys/Piano.rcp");
    touch ("Keys/Vintage/Piano.rcp");
    touch ("Init.rcp");

    const auto flat = flatList();
    const auto result = scan();
    ASSERT_EQ (result.count, static_cast<int> (flat.size()));

    std::vector<int> seen;
    for (const auto& category : result.categories)
    {
        // For every menu entry, its index must name a flat-list file with the same name. That file
        // must sit at any depth below the category's folder, with root for Factory.
        ASSERT_EQ (category.presets.size(), static_cast<int> (category.presetIndices.size()));
        for (int i = 0; i < category.presets.size(); ++i)
        {
            const int index = category.presetIndices[static_cast<size_t> (i)];
            ASSERT_TRUE (juce::isPositiveAndBelow (index, static_cast<int> (flat.size())));
            const auto& file = flat[static_cast<size_t> (index)];
            EXPECT_EQ (file.getFileNameWithoutExtension(), category.presets[i]);
            const auto folder = category.name == "Factory" ? root : root.getChildFile (category.name);
            EXPECT_TRUE (file.isAChildOf (folder)) << file.getFullPathName();
            seen.push_back (index);
        }
    }
    std::sort (seen.begin(), seen.end());
    EXPECT_EQ (seen, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 })) << "every file once, none twice";

    // At each level, sub-folders come before files. That is why Keys/Vintage/Piano precedes
    // Keys/Piano, and Drums/Old/Kick precedes Drums/Snare.
    EXPECT_EQ (flatRelativePaths(),
               (std::vector<juce::String> { "Drums/Acoustic/Deep/Tom.rcp", "Drums/Acoustic/Room.rcp", "Drums/Old/Kick.rcp",
                                            "Drums/Snare.rcp", "Keys/Vintage/Piano.rcp", "Keys/Piano.rcp", "Init.rcp" }));
}

TEST_F (PresetScanTest, LinkBackUpTheTreeIsNotFollowed)
{
    touch ("Drums/Kick.rcp");
    touch ("Init.rcp");
    // Drums/Loop points back to root. A count of 2 shows that neither the flat list nor the scan
    // descends into it.
    ASSERT_EQ (symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("Drums/Loop").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (flatRelativePaths(), (std::vector<juce::String> { "Drums/Kick.rcp", "Init.rcp" }));
    EXPECT_EQ (scan().count, 2);
}

TEST_F (PresetScanTest, FindPresetFileSearchesEveryDepth)
{
    touch ("Drums/Acoustic/Tom.rcp");
    touch ("Init.rcp");

    // Found at any depth. The name must match exactly in case, and an empty name gives the default
    // File.
    EXPECT_EQ (PresetScan::findPresetFile (root, "Tom", ext), root.getChildFile ("Drums/Acoustic/Tom.rcp"));
    EXPECT_EQ (PresetScan::findPresetFile (root, "Init", ext), root.getChildFile ("Init.rcp"));
    EXPECT_EQ (PresetScan::findPresetFile (root, "tom", ext), juce::File()) << "names are case-sensitive";
    EXPECT_EQ (PresetScan::findPresetFile (root, "", ext), juce::File());
}

TEST (PresetNameSafety, OnlyPlainNamesArePlainPresetNames)
{
    // CharPointer_UTF8 makes the accented literal read as UTF-8. Dots inside or at the start of a
    // name are allowed.
    for (const auto* name : { "Lead", "My..Preset", "..Init", "Bass 2", "Ünïcode" })
        EXPECT_TRUE (PresetScan::isPlainPresetName (juce::CharPointer_UTF8 (name))) << name;
    // Rejected: empty, blank-only, "." and "..", either kind of separator, and an absolute path.
    for (const auto* name : { "", "   ", ".", "..", "a/b", "../Evil", "..\\Evil", "a\\b", "/abs" })
        EXPECT_FALSE (PresetScan::isPlainPresetName (name)) << name;
}
