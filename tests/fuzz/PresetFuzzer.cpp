// Arbitrary bytes as a preset file the user loads (see FuzzedProcessor.h for what is checked after
// each input).

#include "engine/presets/PresetBox.h"
#include "tests/fuzz/FuzzedProcessor.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& fuzzed = FuzzedProcessor::get();
    auto& manager = *fuzzed.getProcessor().getPresetManager();

    // The file always exists, so a chooser would mean the manager lost it.
    static const bool chooserReplaced = [&]
    {
        manager.chooseFile = [] (const ProcessorPresetManager::FileRequest&) -> juce::File
        { FuzzedProcessor::fail ("loading an existing preset file asked the user for a file"); };
        return true;
    }();
    juce::ignoreUnused (chooserReplaced);

    // Written directly: juce::File::replaceWithData deletes the file for an empty input.
    static const auto file = manager.rootDirectory.getChildFile ("Fuzzed" + manager.presetExtension);
    auto* stream = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (stream == nullptr || std::fwrite (data, 1, size, stream) != size || std::fclose (stream) != 0)
        FuzzedProcessor::fail ("could not write the preset file");

    fuzzed.restoreStartingState();
    fuzzed.checkRestore (data, size, [&] { manager.loadPreset (file); });
    return 0;
}
