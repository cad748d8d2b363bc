/*
 * Walks the preset folder into a flat, ordered file list and into menu categories numbered from
 * that same order, and looks presets up by name in the list. collectBelow is the one walk both
 * use, so a category's numbers run over its files in the order collectAllPresets yields them.
 * scanPresetDirectory moves the root's own files to the front of the menu while keeping their
 * numbers last. Name lookups match the file name without its extension, case-sensitively.
 */
#include "editor/presets/PresetScan.h"

namespace PresetScan
{
namespace
{
// The menu name given to the root's own files.
const juce::String factoryCategoryName { "Factory" };

// Symbolic links are followed for the categories themselves (a shared folder linked in as a
// category), but not below them, so a link back up the tree cannot make the walk endless.
juce::Array<juce::File> subFoldersToWalk (const juce::File& dir, bool followLinks)
{
    auto folders = sortedSubFolders (dir);
    if (! followLinks)
        folders.removeIf ([] (const juce::File& folder) { return folder.isSymbolicLink(); });
    return folders;
}

// Depth-first, with sub-folders before the folder's own files: root/Bass/Sub/a, root/Bass/b and
// root/c come out as a, b, c. Links are followed only where followLinks is true, and every deeper
// call passes false.
void collectBelow (const juce::File& dir, const juce::String& ext, std::vector<juce::File>& allPresets,
                   bool followLinks)
{
    for (const auto& folder : subFoldersToWalk (dir, followLinks))
        collectBelow (folder, ext, allPresets, false);

    for (const auto& file : sortedPresetFiles (dir, ext))
        allPresets.push_back (file);
}

PresetCategory numberedCategory (const juce::String& name, const std::vector<juce::File>& files, int& globalIndex,
                                 int& currentIndex, const juce::String& currentName)
{
    PresetCategory category;
    category.name = name;
    for (const auto& file : files)
    {
        const auto presetName = file.getFileNameWithoutExtension();
        category.presets.add (presetName);
        // Numbers continue from globalIndex: with globalIndex 3 and two files, the files get 3 and
        // 4, and globalIndex ends at 5.
        category.presetIndices.push_back (globalIndex);
        // A later file of the same name overwrites currentIndex, so the last match wins.
        if (presetName == currentName)
            currentIndex = globalIndex;
        ++globalIndex;
    }
    return category;
}
} // namespace

void sortPresetFiles (juce::Array<juce::File>& files)
{
    // juce::File's own ordering is case-sensitive on some systems; the menus must not depend on that.
    struct UpperCaseOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        }
    } order;
    // true keeps files that compare equal in the order they were found.
    files.sort (order, true);
}

juce::Array<juce::File> sortedSubFolders (const juce::File& dir)
{
    // Only direct children are listed; the recursion lives in collectBelow.
    auto folders = dir.findChildFiles (juce::File::findDirectories, false, "*");
    sortPresetFiles (folders);
    return folders;
}

juce::Array<juce::File> sortedPresetFiles (const juce::File& dir, const juce::String& ext)
{
    // The pattern only matches names that end in ext.
    auto files = dir.findChildFiles (juce::File::findFiles, false, "*" + ext);
    sortPresetFiles (files);
    return files;
}

void collectAllPresets (const juce::File& dir, const juce::String& ext, std::vector<juce::File>& allPresets)
{
    // true at the top, so category folders that are links are walked while links inside them are
    // not.
    collectBelow (dir, ext, allPresets, true);
}

void scanPresetDirectory (const juce::File& dir, const juce::String& ext, std::vector<PresetCategory>& categories,
                          int& globalIndex, int& currentIndex, const juce::String& currentPresetName)
{
    // For example, "Lead*" becomes "Lead".
    const auto currentName = currentPresetName.trimCharactersAtEnd ("*");

    for (const auto& folder : subFoldersToWalk (dir, true))
    {
        std::vector<juce::File> files;
        // Each category gets the whole subtree below its folder, not just its direct files.
        collectBelow (folder, ext, files, false);
        auto category = numberedCategory (folder.getFileNameWithoutExtension(), files, globalIndex, currentIndex,
                                          currentName);
        // A skipped category used up no numbers, so the numbering stays contiguous.
        if (! category.presets.isEmpty())
            categories.push_back (std::move (category));
    }

    // The root's files are numbered after every category, matching collectBelow, which appends
    // them last: with Bass holding 2 files and Pads 1, those get 0 to 2 and the root's two files
    // get 3 and 4, yet Factory is shown first.
    const auto rootFiles = sortedPresetFiles (dir, ext);
    std::vector<juce::File> files (rootFiles.begin(), rootFiles.end());
    auto factory = numberedCategory (factoryCategoryName, files, globalIndex, currentIndex, currentName);
    if (! factory.presets.isEmpty())
        categories.insert (categories.begin(), std::move (factory));
}

juce::File findPresetFile (const juce::File& dir, const juce::String& name, const juce::String& ext)
{
    std::vector<juce::File> allPresets;
    // Rescans the whole tree on every call.
    collectAllPresets (dir, ext, allPresets);
    const auto index = indexOfPreset (allPresets, name);
    return index < 0 ? juce::File() : allPresets[static_cast<size_t> (index)];
}

int indexOfPreset (const std::vector<juce::File>& allPresets, const juce::String& name)
{
    for (size_t i = 0; i < allPresets.size(); ++i)
        if (allPresets[i].getFileNameWithoutExtension() == name)
            return static_cast<int> (i);
    return -1;
}

juce::File onlyPresetNamed (const std::vector<juce::File>& allPresets, const juce::String& name)
{
    juce::File match;
    for (const auto& file : allPresets)
    {
        if (file.getFileNameWithoutExtension() != name)
            continue;
        // A second match ends the search with an empty file.
        if (match != juce::File())
            return {};
        match = file;
    }
    return match;
}

bool isPlainPresetName (const juce::String& name)
{
    // trim makes "   " count as empty; "Pads/Old" and "Pads\Old" are refused, while "a..b" passes,
    // since only an exact "." or ".." is rejected.
    return name.trim().isNotEmpty() && ! name.containsAnyOf ("/\\") && name != "." && name != "..";
}
} // namespace PresetScan
