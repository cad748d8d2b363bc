#pragma once

#include "ModernPresetSelector.h"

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
    juce::File findPresetFile (const juce::File& dir, const juce::String& name, const juce::String& ext);
    int getCurrentPresetIndex();
    void loadPresetByIndex (int index);

    ProcessorPresetManager& presetManager() const noexcept;
    juce::String shownName() const;
    std::vector<juce::File> allPresetFiles();

    ModernPresetSelector selector;
    void* manager;
    std::function<void()> presetChangedCallback;
    juce::String lastPresetName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPresetSelectorWrapper)
};
