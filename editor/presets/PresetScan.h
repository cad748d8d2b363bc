#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One preset category of the menu: the presets of one folder below the preset root (or of the
// root itself, "Factory"), in display order, each with its position in the flat preset list.
struct PresetCategory
{
    juce::String name;
    juce::StringArray presets;
    std::vector<int> presetIndices;
};

// Turns the preset folder into what the preset bar shows and loads. Pure file work, no components,
// so that the numbering rules can be tested on folders alone.
//
// The flat list is depth-first from the root: each sub-folder (sorted) with everything below it,
// then the folder's own preset files (sorted). A category is a direct sub-folder of the root and
// lists every preset below it in that same order, so a menu entry's number is always the position
// of the file it shows, however deep that file lies.
namespace PresetScan
{
// Sorts as the preset menus do: full paths compared character by character after upper-casing,
// the first difference deciding by code point ("Bass 2" before "Bass", "_Init" after "Zeta").
void sortPresetFiles (juce::Array<juce::File>& files);

juce::Array<juce::File> sortedSubFolders (const juce::File& dir);
juce::Array<juce::File> sortedPresetFiles (const juce::File& dir, const juce::String& ext);

// Appends the flat list below dir to allPresets.
void collectAllPresets (const juce::File& dir, const juce::String& ext, std::vector<juce::File>& allPresets);

// Fills categories from the root: one per non-empty sub-folder in sorted order, then "Factory"
// (the root's own files) inserted at the front although it is numbered last. globalIndex counts
// on from its value; currentIndex becomes the number of the last entry named currentPresetName
// (a trailing "*" ignored).
void scanPresetDirectory (const juce::File& dir, const juce::String& ext, std::vector<PresetCategory>& categories,
                          int& globalIndex, int& currentIndex, const juce::String& currentPresetName);

// The first file of the flat list below dir with that name, or an empty file. Only what the menus
// list is searched: a link inside a category could lead anywhere on the disk.
juce::File findPresetFile (const juce::File& dir, const juce::String& name, const juce::String& ext);

// Position of the first file of the list with that name, -1 when there is none.
int indexOfPreset (const std::vector<juce::File>& allPresets, const juce::String& name);

// The file of the list with that name when it is the only one; an empty file when none or several
// carry it, as the name alone cannot tell same-named presets of two categories apart.
juce::File onlyPresetNamed (const std::vector<juce::File>& allPresets, const juce::String& name);

// A preset or category name that names exactly one entry directly inside a folder: not empty, no
// path separator of any platform, not "." or "..". Anything else could reach outside the preset
// folder, so savers refuse it.
bool isPlainPresetName (const juce::String& name);
} // namespace PresetScan
