#pragma once

#include <juce_core/juce_core.h>

// The commands of QuillonHost. Each takes its own arguments (after the command's name), runs on
// the message thread with the framework initialised, prints what it found and returns the
// program's exit code: 0 when its check passed, 1 when it failed, 2 for a usage error.
namespace HostCommands
{
// The VST3 bundle a command loads unless it is given --plugin: this build's.
juce::File builtVst3();

// allocations: counts the allocations of the plug-in's audio path on a processing thread.
int allocations (const juce::StringArray& arguments);

// editor: opens and closes the editor in a real window while audio runs; checks its size and picture.
int editor (const juce::StringArray& arguments);
} // namespace HostCommands
