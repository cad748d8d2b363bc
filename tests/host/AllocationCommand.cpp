// allocations: the plug-in, loaded through the framework's VST3 hosting, processes blocks of noise
// on a thread of their own as a host's audio thread would; after a warm-up every malloc, free and
// relative made on that thread is counted. A real-time audio path makes none. The count covers
// the whole path from the host's call: the framework's hosting side, the plug-in's VST3 wrapper
// and the plug-in's own processing.

#include "tests/host/AllocationCounter.h"
#include "tests/host/HostCommands.h"
#include "tests/host/PluginLoading.h"

#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
struct Options
{
    // Defaults used for any flag not given; with 400 blocks and a warm-up of 50, the last 350
    // blocks are counted.
    juce::File plugin = HostCommands::builtVst3();
    double sampleRate = 48000.0;
    int blockSize = 512;
    int blocks = 400;
    int warmUpBlocks = 50;
};

// Reads the arguments as name and value pairs; an unknown name, or a name with no value after it,
// rejects the whole line.
bool parse (const juce::StringArray& arguments, Options& options)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& name = arguments[i];
        if (i + 1 >= arguments.size())
            return false;
        const auto value = arguments[++i];
        if (name == "--plugin")
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (name == "--rate")
            options.sampleRate = value.getDoubleValue();
        else if (name == "--block")
            options.blockSize = value.getIntValue();
        else if (name == "--blocks")
            options.blocks = value.getIntValue();
        else if (name == "--warm-up")
            options.warmUpBlocks = value.getIntValue();
        else
            return false;
    }
    // A non-numeric value reads as 0, so a bad --block or --rate fails here; requiring blocks
    // above warm-up keeps the counted number at one or more, which the per-block average below
    // divides by.
    return options.sampleRate > 0.0 && options.blockSize > 0 && options.warmUpBlocks >= 0
           && options.blocks > options.warmUpBlocks;
}

// Written only by the processing thread and read only after it has been joined.
struct Outcome
{
    bool counterWorks = false;
    AllocationCounter::Counts counts;
    float outputRms = 0.0f;
};

// The processing thread's work. Everything it needs is made before it starts.
void processBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                    const Options& options, Outcome& outcome)
{
    // The counter must see this thread's own allocation, and nothing once that is read.
    AllocationCounter::countOnThisThread (true);
    // Counting is on only around this one pair, so a counter that works must report exactly one
    // allocation and one free.
    AllocationCounter::allocateAndFreeOnce();
    AllocationCounter::countOnThisThread (false);
    const auto selfCheck = AllocationCounter::countsOfThisThread();
    outcome.counterWorks = selfCheck.allocations == 1 && selfCheck.frees == 1;

    // A fixed seed gives every run the same noise; with the linear congruential step below, noise
    // >> 8 is 0 to 16777215, over 8388608 is 0 to 2, so each sample lies within ±0.2.
    std::uint32_t noise = 12345u;
    for (int block = 0; block < options.blocks; ++block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                samples[i] = 0.2f * (static_cast<float> (noise >> 8) / 8388608.0f - 1.0f);
            }
        }

        // Counting starts right before the warm-up block's processBlock call, so blocks
        // warmUpBlocks to blocks - 1 are counted, blocks - warmUpBlocks in all.
        if (block == options.warmUpBlocks)
            AllocationCounter::countOnThisThread (true);
        plugin.processBlock (buffer, midi);
        // Empties the MIDI buffer so each block starts with no events.
        midi.clear();
    }
    AllocationCounter::countOnThisThread (false);

    const auto after = AllocationCounter::countsOfThisThread();
    // The thread-local totals still hold the self-check pair, so it is subtracted: totals of 1
    // allocation and 1 free give 0 and 0.
    outcome.counts = { after.allocations - selfCheck.allocations, after.frees - selfCheck.frees };
    // processBlock works in place, so this is the level of channel 0 of the last block the plug-in
    // produced.
    outcome.outputRms = buffer.getRMSLevel (0, 0, buffer.getNumSamples());
}
} // namespace

int HostCommands::allocations (const juce::StringArray& arguments)
{
    Options options;
    if (! parse (arguments, options))
    {
        std::fprintf (stderr, "usage: QuillonHost allocations [--plugin PATH] [--rate HZ] [--block SAMPLES] "
                              "[--blocks N] [--warm-up N]   (blocks > warm-up)\n");
        return 2;
    }

    juce::String error;
    // On failure, error holds the reason.
    auto plugin = loadVst3Plugin (options.plugin, options.sampleRate, options.blockSize, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "allocations: FAILED: %s\n", error.toRawUTF8());
        return 1;
    }

    // Buses are enabled before the channel count is read below, since that count depends on them.
    plugin->enableAllBuses();
    plugin->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    plugin->prepareToPlay (options.sampleRate, options.blockSize);

    // One buffer serves as both input and output, so it needs the larger of the two channel
    // counts.
    const int channels = std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;
    // Storage is reserved here, on the main thread, where it is not counted.
    midi.ensureSize (2048);

    Outcome outcome;
    // A fresh thread has its own zeroed counters, so nothing the main thread allocates is counted;
    // everything it captures by reference outlives it because it is joined at once.
    std::thread processing ([&] { processBlocks (*plugin, buffer, midi, options, outcome); });
    processing.join();

    plugin->releaseResources();
    // The name is read before the instance is destroyed on the next line.
    const auto name = plugin->getName();
    plugin.reset();

    const int counted = options.blocks - options.warmUpBlocks;
    std::printf ("allocations: %s (%s), %d channels, %d blocks of %d samples at %.0f Hz on a processing thread; "
                 "in the last %d: %llu allocations, %llu frees (output %.1f dBFS RMS)\n",
                 name.toRawUTF8(), options.plugin.getFullPathName().toRawUTF8(), channels, options.blocks,
                 options.blockSize, options.sampleRate, counted,
                 static_cast<unsigned long long> (outcome.counts.allocations),
                 static_cast<unsigned long long> (outcome.counts.frees),
                 static_cast<double> (juce::Decibels::gainToDecibels (outcome.outputRms)));

    // Without a working counter, zero counts prove nothing, so this is checked first.
    if (! outcome.counterWorks)
    {
        std::fprintf (stderr, "allocations: FAILED: the counter did not see an allocation made on the processing thread\n");
        return 1;
    }
    // Written as a negation so that a NaN level fails as well.
    if (! (outcome.outputRms > 0.0f && std::isfinite (outcome.outputRms)))
    {
        std::fprintf (stderr, "allocations: FAILED: the plug-in produced no audio\n");
        return 1;
    }
    if (outcome.counts.allocations != 0 || outcome.counts.frees != 0)
    {
        std::fprintf (stderr, "allocations: FAILED: the audio path allocates (%.2f allocations per block)\n",
                      static_cast<double> (outcome.counts.allocations) / counted);
        return 1;
    }
    std::printf ("allocations: passed, nothing allocated or freed on the processing thread after warm-up\n");
    return 0;
}
