#pragma once

#include "editor/presets/ModernPresetSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ProcessorPresetManager;

// The preset bar: the name field with its menus, and every preset-file operation of the editor
// through the processor's preset manager. It keeps no list of its own; each operation scans the
// preset folder again, and a poll keeps the field in step with presets the host loads.
class ModernPresetSelectorWrapper : public juce::Component,
                                    private juce::Timer
{
public:
    // presetManager is the processor's ProcessorPresetManager; it must outlive the bar.
    explicit ModernPresetSelectorWrapper (void* presetManager, std::function<void()> onPresetChangedCallback = nullptr);
    ~ModernPresetSelectorWrapper() override;

    void refresh();
    void resized() override;
    void setParentForDimming (juce::Component* parent);

    // Saves the current state as name + extension in the category's folder ("Factory" is the preset
    // root). A name or category that is empty or could leave the preset folder ("/", "\", "..") is
    // refused; returns whether a preset file was written.
    bool savePreset (const juce::String& name, const juce::String& category = "Factory");
    // Deletes only a file the menu lists: the one the current preset was loaded from or saved to
    // through this bar, else the only listed file of the current name; nothing when that is unclear.
    void deleteCurrentPreset();
    void loadNextPreset();
    void loadPreviousPreset();

    ModernPresetSelector& getSelector() noexcept { return selector; }

private:
    void timerCallback() override;

    void scanPresetDirectory (const juce::File& dir, const juce::String& ext,
                              std::vector<ModernPresetMenu::CategoryItem>& categories, int& globalIndex,
                              int& currentIndex, const juce::String& currentPresetName);
    void collectAllPresets (const juce::File& dir, const juce::String& ext, std::vector<juce::File>& allPresets);
    // The first listed file of a name. Delete no longer uses it (it needs the only one); kept on purpose.
    juce::File findPresetFile (const juce::File& dir, const juce::String& name, const juce::String& ext);
    int getCurrentPresetIndex();
    void loadPresetByIndex (int index);

    ProcessorPresetManager& presetManager() const noexcept;
    juce::String shownName() const;
    std::vector<juce::File> allPresetFiles();
    void loadListedPreset (const juce::File& file);
    void rememberPresetFile (const juce::File& file);
    juce::File currentPresetFile();

    ModernPresetSelector selector;
    void* manager;
    std::function<void()> presetChangedCallback;
    juce::String lastPresetName;
    // The file this bar last loaded or saved, with the tree and preset name it left behind: the name
    // alone cannot tell same-named presets of two categories apart. A restored project replaces the
    // tree, and the file no longer says where the current preset came from.
    struct KnownPreset
    {
        juce::File file;
        juce::ValueTree tree;
        juce::String name;
    };
    KnownPreset knownPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPresetSelectorWrapper)
};
