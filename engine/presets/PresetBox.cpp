/*
 * Manages preset files under a root folder together with their selected-name and modified
 * properties, and shows them in a combo box. ProcessorPresetManager saves the processor state
 * through a temporary sibling file that replaces the target only after a full write. It also loads
 * a chosen file into the processor and sets both properties under the shared tree lock. PresetBox
 * builds its menu from the folder tree and fills the manager's presetFiles in the same order as
 * its items, so a selected index maps to a file. It listens to the tree to mark the preset as
 * modified when any other property changes.
 */
#include "engine/presets/PresetBox.h"

#include <limits>

namespace
{
constexpr size_t presetWriteBufferBytes = 16384;

// Where a save writes before it replaces the preset: beside it, so the final rename stays within one
// folder, but hidden and without the preset extension, so that a save cut off by a crash or power
// loss never leaves a file the preset menus list. Random, as two hosts may save the same preset.
juce::File temporaryFileFor (const juce::File& preset)
{
    // getNonexistentSibling picks another name if the random one is already taken.
    return preset.getSiblingFile ("." + preset.getFileName() + "."
                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".saving")
        .getNonexistentSibling (false);
}

juce::File chooseWithNativeDialog (const ProcessorPresetManager::FileRequest& request)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    // The dialog is modal and blocks until it is confirmed or cancelled. The true passed when
    // saving asks before replacing an existing file.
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

    // Writes the current state as the Default preset when that file is missing; the save sets the
    // same name and flag again.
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
    // An empty file means the user is asked, with an unused New Preset name in the root folder as
    // the suggestion. A given file outside the root folder is refused without any change to the
    // tree.
    if (file == juce::File())
    {
        const auto suggestion = rootDirectory.getNonexistentChildFile ("New Preset", presetExtension, true);
        file = chooseFile ({ true, "Choose output file location...", suggestion, "*" + presetExtension });
    }
    else if (! file.isAChildOf (rootDirectory))
    {
        return;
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
    // A cancelled dialog returns an empty file, which skips the write and restores the old
    // properties below.
    if (file != juce::File() && ! file.isDirectory())
    {
        // TemporaryFile removes its file when it goes out of scope unless the move has already
        // happened.
        juce::TemporaryFile temporary (file, temporaryFileFor (file));
        {
            // The inner scope closes the stream before the size check and the move.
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
    loadPresetForBox (file, nullptr);
}

void ProcessorPresetManager::loadPresetAt (int index, PresetBox* box)
{
    // An index of -1 means nothing is selected. Other out-of-range indexes become an empty file,
    // which opens the dialog in loadPresetForBox.
    if (index == -1)
        return;
    loadPresetForBox (juce::isPositiveAndBelow (index, presetFiles.size()) ? presetFiles.getReference (index) : juce::File(),
                      box);
}

void ProcessorPresetManager::clearCurrentPreset()
{
    setPresetProperties (nullptr, juce::String(), false);
}

void ProcessorPresetManager::loadPresetForBox (juce::File file, PresetBox* box)
{
    // A missing file, including the empty one, opens the dialog. A cancel leaves the file as it
    // was, and the existsAsFile check below then stops the load.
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
    // The file is read in chunks until its end; a read of 0 bytes before the end stops the loop
    // instead of repeating it.
    while (! stream.isExhausted())
        if (stream.readIntoMemoryBlock (blob) == 0)
            break;

    // setStateInformation takes an int size, so a larger file is not loaded.
    if (blob.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return;

    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    // Rebinds the box's Values to the tree's properties after the processor has taken the new
    // state.
    if (box != nullptr)
        box->bindValues();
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

PresetBox::PresetBox (ProcessorPresetManager& manager)
    : juce::ComboBox (juce::String()),
      presetManager (manager),
      presetDirectory (manager.rootDirectory),
      presetFileExtension (manager.presetExtension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");
    onChange = [this] { presetChosen(); };
    bindValues();
    presetManager.state.state.addListener (this);
    // The listener is added after the Values are bound, and refresh fills the menu and presetFiles
    // before any item can be selected.
    refresh();
}

PresetBox::~PresetBox()
{
    presetManager.state.state.removeListener (this);
}

void PresetBox::bindValues()
{
    auto& tree = presetManager.state.state;
    // The true makes writes through these Values reach the tree at once rather than later on the
    // message loop.
    selectedPresetValue.referTo (tree.getPropertyAsValue (presetManager.PRESET_SELECTED_ID, nullptr, true));
    presetModifiedValue.referTo (tree.getPropertyAsValue (presetManager.PRESET_MODIFIED_ID, nullptr, true));
}

void PresetBox::refresh()
{
    // presetFiles is cleared and refilled together with the menu, in the same depth-first order in
    // which the menu lists its items, so indexes stay in step.
    presetManager.presetFiles.clear();
    clear();

    populateMenu (*getRootMenu(), presetDirectory);
    nextItemId = 1;

    // setText selects the item whose text matches the stored name. With the modified flag set, the
    // text is shown again with a trailing asterisk.
    setText (selectedPresetValue.toString(), juce::dontSendNotification);
    if (static_cast<bool> (presetModifiedValue.getValue()))
        setText (getItemText (getSelectedItemIndex()) + "*", juce::dontSendNotification);
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    juce::Array<juce::File> files, folders;
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        if (entry.hasFileExtension (presetFileExtension))
            files.add (entry);
        else if (entry.isDirectory())
            folders.add (entry);
    }

    // Natural order sorts Preset 2 before Preset 10.
    juce::File::NaturalFileComparator naturalOrder { true };
    folders.sort (naturalOrder);
    files.sort (naturalOrder);

    for (const auto& subFolder : folders)
    {
        juce::PopupMenu subMenu;
        populateMenu (subMenu, subFolder);
        menu.addSubMenu (subFolder.getFileNameWithoutExtension(), subMenu, true);
    }

    for (const auto& file : files)
    {
        menu.addItem (nextItemId++, file.getFileNameWithoutExtension(), true, false);
        presetManager.presetFiles.add (file);
    }
}

void PresetBox::presetChosen()
{
    // isLoading stays set during the load so that tree changes made by the load do not mark the
    // preset as modified. Restoring the old value rather than clearing it keeps nested calls
    // right.
    const bool wasLoading = isLoading;
    isLoading = true;
    const int index = getSelectedItemIndex();
    if (index != -1)
        presetManager.loadPresetForBox (juce::isPositiveAndBelow (index, presetManager.presetFiles.size())
                                            ? presetManager.presetFiles.getReference (index)
                                            : juce::File(),
                                        this);
    isLoading = wasLoading;
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (isLoading)
        return;
    // Any other property change sets the flag once. The two preset properties are skipped, so
    // saving and selecting a preset do not mark it as modified.
    if (property != presetManager.PRESET_SELECTED_ID && property != presetManager.PRESET_MODIFIED_ID
        && ! static_cast<bool> (presetModifiedValue.getValue()))
        presetModifiedValue = true;
}

void PresetBox::saveCurrentPreset()
{
    // Passing this keeps the box from being called for the save's own property changes, and
    // refresh then lists the new file.
    presetManager.savePresetExcludingListener (this, juce::File());
    refresh();
}

void PresetBox::deleteSelectedPreset()
{
    const int index = getSelectedItemIndex();
    if (! juce::isPositiveAndBelow (index, presetManager.presetFiles.size()))
        return;
    const auto file = presetManager.presetFiles.getReference (index);
    if (! file.existsAsFile())
        return;

    // The properties are cleared before refresh, so it shows no name and no asterisk. The
    // deselection after it reaches presetChosen with -1, which loads nothing.
    file.deleteFile();
    presetModifiedValue = false;
    selectedPresetValue = juce::String();
    refresh();
    setSelectedItemIndex (-1, juce::sendNotificationSync);
}

void PresetBox::selectNextPreset()
{
    const int count = getNumItems();
    if (count == 0)
        return;
    // Wraps from the last item to the first, and with nothing selected (-1) it starts at item 0.
    // The asynchronous notification loads the preset through presetChosen later.
    setSelectedItemIndex ((getSelectedItemIndex() + 1) % count, juce::sendNotificationAsync);
}

void PresetBox::selectPreviousPreset()
{
    int index = getSelectedItemIndex();
    // From the first item, or with nothing selected, it wraps to the last item.
    if (index <= 0)
        index = getNumItems();
    setSelectedItemIndex (index - 1, juce::sendNotificationAsync);
}

bool deletePresetFile (juce::File file)
{
    if (! file.existsAsFile())
        return false;
    file.deleteFile();
    return true;
}
