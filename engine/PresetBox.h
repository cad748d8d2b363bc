#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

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

    void savePreset (juce::File file);
    void savePresetExcludingListener (juce::ValueTree::Listener* excludedListener, juce::File file);
    void loadPreset (juce::File file);
    void ensureDefaultPreset();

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
