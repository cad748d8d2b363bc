// QuillonHost: loads the built plug-in through the framework's plug-in hosting and checks what
// only a host can see.
//
//   QuillonHost allocations [options]   allocations in the audio path, the wrapper's included
//   QuillonHost editor [options]        the editor in a window, opened and closed while audio runs
//
// Every command loads this build's VST3 bundle unless given --plugin PATH. Add a command as a
// function in HostCommands.h and a row in the table below.

#include "tests/TemporaryHome.h"
#include "tests/host/HostCommands.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <functional>

namespace
{
struct Command
{
    const char* name;
    const char* summary;
    std::function<int (const juce::StringArray&)> run;
};

const Command commands[] = {
    { "allocations", "process blocks on a processing thread and count its allocations after warm-up",
      HostCommands::allocations },
    { "editor", "open and close the editor in a window 20 times while audio runs; check its size and picture",
      HostCommands::editor },
};

int usage()
{
    std::fprintf (stderr, "usage: QuillonHost COMMAND [options]\ncommands:\n");
    for (const auto& command : commands)
        std::fprintf (stderr, "  %-12s %s\n", command.name, command.summary);
    std::fprintf (stderr, "the plug-in loaded unless --plugin PATH is given: %s\n",
                  HostCommands::builtVst3().getFullPathName().toRawUTF8());
    return 2;
}
} // namespace

// The binary sits in Quillon.vst3/Contents/<architecture>/.
juce::File HostCommands::builtVst3()
{
    return juce::File (QUILLON_BUILT_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    juce::StringArray arguments;
    for (int i = 2; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    for (const auto& command : commands)
        if (juce::String (argv[1]) == command.name)
        {
            const TemporaryHome home ("quillon-host-home");
            const juce::ScopedJuceInitialiser_GUI framework;
            return command.run (arguments);
        }

    std::fprintf (stderr, "QuillonHost: unknown command '%s'\n", argv[1]);
    return usage();
}
