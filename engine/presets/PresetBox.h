#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class PresetBox;

// Saves the processor's whole state as preset files and loads them back, and keeps the current
// preset's name and a modified flag on the root of the parameter tree, so both travel with host
// projects and preset files.
class ProcessorPresetManager
{
public:
    // Asks the user for a file. An empty result means the user cancelled.
    struct FileRequest
    {
        bool forSaving;
        juce::String title;
        juce::File initialFile;
        juce::String pattern;
    };
    using FileChooserFunction = std::function<juce::File (const FileRequest&)>;

    // treeLock is the processor's, taken by its state save and restore as well.
    ProcessorPresetManager (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state,
                            const juce::File& rootDirectory, const juce::String& presetExtension,
                            juce::CriticalSection& treeLock);

    // A file given by the caller must lie inside rootDirectory, or nothing is written or replaced:
    // a preset name with path separators or ".." must not reach the rest of the disk. A file the
    // user picks in the chooser may lie anywhere.
    void savePreset (juce::File file);
    void savePresetExcludingListener (juce::ValueTree::Listener* excludedListener, juce::File file);
    void loadPreset (juce::File file);
    // As loadPreset; afterwards the box (if any) binds its values to the replaced tree.
    void loadPresetForBox (juce::File file, PresetBox* box);
    // Loads entry index of presetFiles; -1 does nothing, any other index outside the list asks the user.
    void loadPresetAt (int index, PresetBox* box);
    void ensureDefaultPreset();
    // After the current preset's file was deleted: no current preset, nothing modified.
    void clearCurrentPreset();

    // The native chooser by default; tests and headless hosts put their own in its place.
    FileChooserFunction chooseFile;

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    const juce::Identifier PRESET_MODIFIED_ID { "Preset_Has_Been_Modified" };
    const juce::Identifier PRESET_SELECTED_ID { "Current_Selected_Preset" };
    juce::Array<juce::File> presetFiles; // nothing fills or reads it; kept on purpose
    juce::File rootDirectory;
    juce::String presetExtension;

private:
    juce::CriticalSection& treeLock;

    void setPresetProperties (juce::ValueTree::Listener* excludedListener, const juce::var& name,
                              const juce::var& modified);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};

// A plain combo box over the preset folder: sub-folders as sub-menus, presets in natural order,
// and the modified flag set by any change of the parameter tree while it exists. No window places
// it; the editor uses its preset bar instead.
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& manager);
    ~PresetBox() override;

    // Binds the two values to the tree's preset properties again; a load replaces the tree.
    void bindValues();
    void refresh();
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder);
    void saveCurrentPreset();
    void deleteSelectedPreset();
    void selectNextPreset();
    void selectPreviousPreset();
    void presetChosen();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    ProcessorPresetManager& presetManager;
    bool isLoading = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String presetFileExtension;
    juce::Value presetModifiedValue;
    juce::Value selectedPresetValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};

// Deletes the file when it exists as a file; returns whether it did.
bool deletePresetFile (juce::File file);
