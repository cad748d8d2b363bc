#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the first plug-in of a VST3 bundle through the framework's VST3 hosting, as a host would.
// Call on the message thread. Returns nothing and fills error when the bundle holds no plug-in or
// it cannot be instantiated.
std::unique_ptr<juce::AudioPluginInstance> loadVst3Plugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                          juce::String& error);
