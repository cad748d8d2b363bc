#include "PresetBox.h"

#include <limits>

namespace
{
constexpr size_t presetWriteBufferBytes = 16384;

juce::File chooseWithNativeDialog (const ProcessorPresetManager::FileRequest& request)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::FileChooser chooser (request.title, request.initialFile, request.pattern, true, false, nullptr);
    const bool confirmed = request.forSaving ? chooser.browseForFileToSave (true)
                                             : chooser.browseForFileToOpen (nullptr);
    return confirmed ? chooser.getResult() : juce::File();
   #else
    juce::ignoreUnused (request);
    return {};
   #endif
}
} // namespace

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& stateToUse,
                                                const juce::File& root, const juce::String& extension,
                                                juce::CriticalSection& treeLockToUse)
    : chooseFile (chooseWithNativeDialog),
      processor (processorToUse),
      state (stateToUse),
      rootDirectory (root),
      presetExtension (extension),
      treeLock (treeLockToUse)
{
    if (! rootDirectory.exists())
        rootDirectory.createDirectory();

    state.state.setProperty (PRESET_SELECTED_ID, "Default", nullptr);
    state.state.setProperty (PRESET_MODIFIED_ID, false, nullptr);

    ensureDefaultPreset();
}

void ProcessorPresetManager::ensureDefaultPreset()
{
    const auto defaultFile = rootDirectory.getChildFile ("Default" + presetExtension);
    if (! defaultFile.existsAsFile())
        savePresetExcludingListener (nullptr, defaultFile);
}

void ProcessorPresetManager::savePreset (juce::File file)
{
    savePresetExcludingListener (nullptr, file);
}

void ProcessorPresetManager::savePresetExcludingListener (juce::ValueTree::Listener* excludedListener, juce::File file)
{
    if (file == juce::File())
    {
        const auto suggestion = rootDirectory.getNonexistentChildFile ("New Preset", presetExtension, true);
        file = chooseFile ({ true, "Choose output file location...", suggestion, "*" + presetExtension });
    }

    juce::var previousName, previousModified;
    juce::MemoryBlock blob;
    {
        const juce::ScopedLock lock (treeLock);
        previousName = state.state.getProperty (PRESET_SELECTED_ID);
        previousModified = state.state.getProperty (PRESET_MODIFIED_ID);

        // The blob carries the new name and the cleared flag, so they are set before it is made.
        setPresetProperties (excludedListener, file.getFileNameWithoutExtension(), false);
        processor.getStateInformation (blob);
    }

    // Written beside the target and moved over it only when complete, so a failed write never
    // loses the preset that was there.
    bool written = false;
    if (file != juce::File() && ! file.isDirectory())
    {
        juce::TemporaryFile temporary (file);
        {
            juce::FileOutputStream stream (temporary.getFile(), presetWriteBufferBytes);
            if (stream.openedOk())
            {
                stream.write (blob.getData(), blob.getSize());
                stream.flush();
                written = stream.getStatus().wasOk();
            }
        }
        // A full disk may take only part of the data and report no error: the file's size tells.
        written = written && temporary.getFile().getSize() == static_cast<juce::int64> (blob.getSize())
                  && temporary.overwriteTargetFileWithTemporary();
    }

    // Nothing was written: the tree must not claim a preset that no file holds.
    if (! written)
        setPresetProperties (excludedListener, previousName, previousModified);
}

void ProcessorPresetManager::loadPreset (juce::File file)
{
    if (! file.exists())
    {
        const auto chosen = chooseFile ({ false, "Choose preset...", rootDirectory, "*" + presetExtension });
        if (chosen != juce::File())
            file = chosen;
    }

    // A folder opens as a stream on some systems but never reaches its end.
    if (! file.existsAsFile())
        return;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return;

    juce::MemoryBlock blob;
    while (! stream.isExhausted())
        if (stream.readIntoMemoryBlock (blob) == 0)
            break;

    if (blob.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return;

    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

void ProcessorPresetManager::setPresetProperties (juce::ValueTree::Listener* excludedListener,
                                                  const juce::var& name, const juce::var& modified)
{
    const juce::ScopedLock lock (treeLock);
    auto apply = [this, excludedListener] (const juce::Identifier& id, const juce::var& value)
    {
        // Restoring a tree that never had the property (one of another type) removes it again.
        if (value.isVoid())
            state.state.removeProperty (id, nullptr);
        else if (excludedListener != nullptr)
            state.state.setPropertyExcludingListener (excludedListener, id, value, nullptr);
        else
            state.state.setProperty (id, value, nullptr);
    };

    apply (PRESET_SELECTED_ID, name);
    apply (PRESET_MODIFIED_ID, modified);
}
