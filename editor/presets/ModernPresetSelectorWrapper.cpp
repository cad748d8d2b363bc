/*
 * Drives the preset bar's selector from the processor's preset manager, which it reaches through
 * an untyped pointer that is cast back on each use. Every operation rescans the preset folder
 * through PresetScan. The menu numbers and the flat file list used for loading therefore come from
 * the same walk, and they agree as long as the folder does not change between the scan and the
 * click. Loads and saves record the file they touched in knownPreset, so delete can tell
 * same-named presets apart. A timer compares the shown name with the last one seen, so presets
 * loaded elsewhere still refresh the menu.
 */
#include "editor/presets/ModernPresetSelectorWrapper.h"

#include "editor/presets/PresetScan.h"
#include "engine/presets/PresetBox.h"

#include <algorithm>

namespace
{
// The name is polled twice a second, so a preset the host loads shows in the field at most this
// long afterwards.
constexpr int namePollMs = 500;
// Saving to this category writes into the preset root itself rather than into a sub-folder of that
// name.
const juce::String factoryCategory { "Factory" };
} // namespace

ModernPresetSelectorWrapper::ModernPresetSelectorWrapper (void* presetManager, std::function<void()> onPresetChangedCallback)
    : manager (presetManager),
      presetChangedCallback (std::move (onPresetChangedCallback))
{
    addAndMakeVisible (selector);
    selector.onPresetSelected = [this] (int index)
    {
        // Taken before the load so that the refresh below is skipped when the editor's callback
        // has destroyed this bar.
        const juce::Component::SafePointer<ModernPresetSelectorWrapper> safeThis (this);
        loadPresetByIndex (index);
        // A copy: the editor's callback may close the editor, and this bar with it.
        auto changed = presetChangedCallback;
        if (changed)
            changed();
        if (safeThis != nullptr)
            refresh();
    };
    // Fills the menu at once instead of waiting for the first poll; lastPresetName is still empty,
    // so the first tick rescans again unless the shown name is empty too.
    refresh();
    startTimer (namePollMs);
}

ModernPresetSelectorWrapper::~ModernPresetSelectorWrapper()
{
    stopTimer();
}

ProcessorPresetManager& ModernPresetSelectorWrapper::presetManager() const noexcept
{
    // Precondition: manager must point to a ProcessorPresetManager, which the cast cannot check.
    return *static_cast<ProcessorPresetManager*> (manager);
}

juce::String ModernPresetSelectorWrapper::shownName() const
{
    const auto& tree = presetManager().state.state;
    auto name = tree.getProperty (presetManager().PRESET_SELECTED_ID).toString();
    // A missing modified flag reads as false; otherwise "Lead" is shown as "Lead*", and the scan
    // strips the star again when it looks for the current row.
    if (static_cast<bool> (tree.getProperty (presetManager().PRESET_MODIFIED_ID, false)))
        name += "*";
    return name;
}

void ModernPresetSelectorWrapper::refresh()
{
    const auto currentName = shownName();
    std::vector<ModernPresetMenu::CategoryItem> categories;
    // Numbering starts at 0, so each menu entry's number is its file's position in allPresetFiles,
    // which is what loadPresetByIndex indexes.
    int globalIndex = 0;
    // Stays -1 when no listed file carries the shown name, which leaves no row marked.
    int currentIndex = -1;
    scanPresetDirectory (presetManager().rootDirectory, presetManager().presetExtension, categories, globalIndex,
                         currentIndex, currentName);
    selector.setPresetData (categories, currentIndex);
    selector.setCurrentPreset (currentName);
}

void ModernPresetSelectorWrapper::resized()
{
    selector.setBounds (getLocalBounds());
}

void ModernPresetSelectorWrapper::setParentForDimming (juce::Component* parent)
{
    selector.setParentForDimming (parent);
}

void ModernPresetSelectorWrapper::timerCallback()
{
    const auto name = shownName();
    // The comparison includes the "*", so a preset becoming modified, or being saved back, also
    // triggers a rescan.
    if (name != lastPresetName)
    {
        lastPresetName = name;
        refresh();
    }
}

void ModernPresetSelectorWrapper::scanPresetDirectory (const juce::File& dir, const juce::String& ext,
                                                       std::vector<ModernPresetMenu::CategoryItem>& categories,
                                                       int& globalIndex, int& currentIndex,
                                                       const juce::String& currentPresetName)
{
    PresetScan::scanPresetDirectory (dir, ext, categories, globalIndex, currentIndex, currentPresetName);
}

void ModernPresetSelectorWrapper::collectAllPresets (const juce::File& dir, const juce::String& ext,
                                                     std::vector<juce::File>& allPresets)
{
    PresetScan::collectAllPresets (dir, ext, allPresets);
}

juce::File ModernPresetSelectorWrapper::findPresetFile (const juce::File& dir, const juce::String& name,
                                                        const juce::String& ext)
{
    return PresetScan::findPresetFile (dir, name, ext);
}

std::vector<juce::File> ModernPresetSelectorWrapper::allPresetFiles()
{
    std::vector<juce::File> allPresets;
    collectAllPresets (presetManager().rootDirectory, presetManager().presetExtension, allPresets);
    return allPresets;
}

int ModernPresetSelectorWrapper::getCurrentPresetIndex()
{
    const auto name = presetManager().state.state.getProperty (presetManager().PRESET_SELECTED_ID).toString();
    // Reads the name without the modified star; gives -1 when no listed file carries it, and the
    // first in list order when two categories hold the same name.
    return PresetScan::indexOfPreset (allPresetFiles(), name);
}

void ModernPresetSelectorWrapper::loadListedPreset (const juce::File& file)
{
    presetManager().loadPreset (file);
    // Recorded after the load so the tree and name stored are the ones the load left behind.
    rememberPresetFile (file);
}

void ModernPresetSelectorWrapper::rememberPresetFile (const juce::File& file)
{
    const auto& tree = presetManager().state.state;
    // ValueTree's == compares shared objects, so currentPresetFile can later tell whether the
    // state object is still this one, not merely whether its contents match.
    knownPreset = { file, tree, tree.getProperty (presetManager().PRESET_SELECTED_ID).toString() };
}

juce::File ModernPresetSelectorWrapper::currentPresetFile()
{
    const auto& tree = presetManager().state.state;
    const auto name = tree.getProperty (presetManager().PRESET_SELECTED_ID).toString();
    const auto allPresets = allPresetFiles();
    // All three must hold: the same state object, the same preset name, and the file still listed;
    // a renamed preset or a restored project falls through to the name lookup.
    if (knownPreset.tree == tree && knownPreset.name == name
        && std::find (allPresets.begin(), allPresets.end(), knownPreset.file) != allPresets.end())
        return knownPreset.file;
    // Empty when the name is unlisted or ambiguous, e.g. "Bass" in both "Leads" and "Pads".
    return PresetScan::onlyPresetNamed (allPresets, name);
}

void ModernPresetSelectorWrapper::loadPresetByIndex (int index)
{
    const auto allPresets = allPresetFiles();
    // Out-of-range indices, such as -1 or a number from a menu built before files were removed,
    // load nothing.
    if (index >= 0 && index < static_cast<int> (allPresets.size()))
        loadListedPreset (allPresets[static_cast<size_t> (index)]);
}

void ModernPresetSelectorWrapper::loadNextPreset()
{
    const auto allPresets = allPresetFiles();
    if (allPresets.empty())
        return;
    const auto count = allPresets.size();
    // An unknown current preset gives -1 + 1 = 0, so the first file loads; with 5 files, index 4
    // wraps to 0.
    const auto next = static_cast<size_t> (getCurrentPresetIndex() + 1) % count;
    loadListedPreset (allPresets[next]);
    refresh();
}

void ModernPresetSelectorWrapper::loadPreviousPreset()
{
    const auto allPresets = allPresetFiles();
    if (allPresets.empty())
        return;
    const int current = getCurrentPresetIndex();
    // Index 0 or -1 steps to the last file, e.g. 4 of 5; any other index steps one back.
    const int previous = (current < 1 ? static_cast<int> (allPresets.size()) : current) - 1;
    loadListedPreset (allPresets[static_cast<size_t> (previous)]);
    refresh();
}

bool ModernPresetSelectorWrapper::savePreset (const juce::String& name, const juce::String& category)
{
    // Either could name a file outside the preset folder, which saving would replace.
    if (! PresetScan::isPlainPresetName (name) || ! PresetScan::isPlainPresetName (category))
        return false;

    auto& presets = presetManager();
    auto folder = presets.rootDirectory;
    // Any other category becomes a sub-folder of the root, created on demand.
    if (category != factoryCategory)
    {
        folder = presets.rootDirectory.getChildFile (category);
        if (! folder.exists())
            folder.createDirectory();
    }

    // An existing file of that name is replaced.
    const auto file = folder.getChildFile (name + presets.presetExtension);
    presets.savePreset (file);

    // Saved when the file now holds the current state; a failed write leaves an older file there.
    juce::MemoryBlock current, stored;
    presets.processor.getStateInformation (current);
    // This relies on savePreset writing exactly the bytes that getStateInformation returns; any
    // other file content counts as not saved.
    const bool saved = file.loadFileAsData (stored) && stored == current;
    if (saved)
        rememberPresetFile (file);
    // Rescans even when the save fails, since the category folder may have been created.
    refresh();
    return saved;
}

void ModernPresetSelectorWrapper::deleteCurrentPreset()
{
    // An empty File comes back when the current preset is ambiguous or unlisted; existsAsFile is
    // false for it, so nothing is deleted.
    const auto file = currentPresetFile();
    if (! file.existsAsFile())
        return;

    file.deleteFile();
    // Forgets the file so a later delete cannot point at the removed path, then clears the
    // manager's current preset before rescanning.
    knownPreset = {};
    presetManager().clearCurrentPreset();
    refresh();
}
