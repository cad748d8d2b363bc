/*
 * Loads a VST3 bundle's first plug-in: checks the bundle is a directory, asks the framework's VST3
 * format for the types it holds, then instantiates one. Each early failure sets error and returns
 * null.
 */
#include "tests/host/PluginLoading.h"

std::unique_ptr<juce::AudioPluginInstance> loadVst3Plugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                          juce::String& error)
{
    if (! bundle.isDirectory())
    {
        error = "no VST3 bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "the framework's VST3 hosting finds no plug-in in " + bundle.getFullPathName();
        return nullptr;
    }

    // Only the first type found is instantiated; any others in the bundle are ignored.
    return format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);
}
