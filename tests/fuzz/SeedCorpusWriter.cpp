// Writes the fuzz targets' seed corpus: real state blobs and preset files at several parameter
// settings, each with truncated, zero-padded and bit-flipped variants, and two with a damaged
// entry. Deterministic, so a regenerated corpus differs only where the processor's output did.
//
//   QuillonFuzzSeedCorpus <corpus folder>     (writes <folder>/state and <folder>/preset)

#include "engine/presets/PresetBox.h"
#include "tests/fuzz/FuzzedProcessor.h"

#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr int kBitFlipVariants = 4;
constexpr int kMaximumBitsFlipped = 3;
constexpr size_t kPaddingBytes = 16;
constexpr unsigned kRandomSeed = 20261212;

using Setting = std::function<void (GuipluginAudioProcessor&)>;

void setParameter (GuipluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void setEveryParameter (GuipluginAudioProcessor& processor, float normalisedValue)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (normalisedValue);
}

// The settings the seeds are made at: the defaults, both ends of every range, and two a user might
// store (one of them running the oversampled limit models with every equaliser band boosted).
const std::vector<std::pair<const char*, Setting>>& settings()
{
    static const std::vector<std::pair<const char*, Setting>> all = {
        { "Default", [] (GuipluginAudioProcessor&) {} },
        { "Every Maximum", [] (GuipluginAudioProcessor& p) { setEveryParameter (p, 1.0f); } },
        { "Every Minimum", [] (GuipluginAudioProcessor& p) { setEveryParameter (p, 0.0f); } },
        { "Vocal Glue",
          [] (GuipluginAudioProcessor& p)
          {
              setParameter (p, "driveKnob", 0.42f);
              setParameter (p, "drymixKnob", 35.0f);
              setParameter (p, "hpKnob", 80.0f);
              setParameter (p, "HMKnob", 2.5f);
              setParameter (p, "LPHPButton", 1.0f);
          } },
        { "Ultra Limit",
          [] (GuipluginAudioProcessor& p)
          {
              setParameter (p, "ultraButton", 1.0f);
              setParameter (p, "TYPEButton", 1.0f);
              setParameter (p, "driveTypeKnob", 4.0f);
              setParameter (p, "driveKnob", 0.9f);
              setParameter (p, "EXPButton", 1.0f);
              for (const auto* id : { "LFKnob", "HFKnob", "LMKnob", "HMKnob" })
                  setParameter (p, id, 6.0f);
          } },
    };
    return all;
}

juce::MemoryBlock stateAt (const Setting& setting)
{
    GuipluginAudioProcessor processor;
    setting (processor);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// A preset file as the user's "save" writes it, which names the preset after the file.
juce::MemoryBlock presetFileAt (const char* name, const Setting& setting)
{
    GuipluginAudioProcessor processor;
    setting (processor);
    auto& manager = *processor.getPresetManager();
    const auto file = manager.rootDirectory.getChildFile (juce::String (name) + manager.presetExtension);
    manager.savePreset (file);
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        FuzzedProcessor::fail ("could not read back " + file.getFullPathName());
    return bytes;
}

void write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        FuzzedProcessor::fail ("could not write " + file.getFullPathName());
}

void writeWithVariants (const juce::File& folder, const juce::String& name, const juce::String& extension,
                        const juce::MemoryBlock& bytes, std::mt19937& random)
{
    write (folder.getChildFile (name + extension), bytes);

    const auto size = bytes.getSize();
    for (const auto cut : { size / 3, size / 2, size - 1 })
        write (folder.getChildFile (name + "-cut-" + juce::String (cut) + extension), juce::MemoryBlock (bytes.getData(), cut));

    auto padded = bytes;
    padded.ensureSize (size + kPaddingBytes, true);
    write (folder.getChildFile (name + "-padded" + extension), padded);

    for (int variant = 0; variant < kBitFlipVariants; ++variant)
    {
        auto flipped = bytes;
        const int bits = 1 + variant % kMaximumBitsFlipped;
        for (int bit = 0; bit < bits; ++bit)
            flipped[static_cast<int> (random() % size)] ^= static_cast<char> (1u << (random() % 8));
        write (folder.getChildFile (name + "-flipped-" + juce::String (variant + 1) + extension), flipped);
    }
}

// A good state whose drive entry is damaged in one of the ways that once moved the parameter
// (to its default when the value was lost, to NaN when the value was NaN).
juce::MemoryBlock withDamagedDriveEntry (const juce::MemoryBlock& blob, const juce::var& value)
{
    auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    auto entry = tree.getChildWithProperty ("id", "driveKnob");
    if (value.isVoid())
        entry.removeProperty ("value", nullptr);
    else
        entry.setProperty ("value", value, nullptr);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

void writeDamagedEntries (const juce::File& folder, const juce::String& extension, const juce::MemoryBlock& blob)
{
    write (folder.getChildFile ("drive-value-lost" + extension), withDamagedDriveEntry (blob, {}));
    write (folder.getChildFile ("drive-value-nan" + extension),
           withDamagedDriveEntry (blob, std::numeric_limits<double>::quiet_NaN()));
}

juce::String fileNameFor (const char* settingName)
{
    return juce::String (settingName).toLowerCase().replaceCharacter (' ', '-');
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    // Sets up the temporary HOME and the framework; its own starting state is a seed as well.
    auto& fuzzed = FuzzedProcessor::get();

    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto stateFolder = root.getChildFile ("state");
    const auto presetFolder = root.getChildFile ("preset");
    for (const auto& folder : { stateFolder, presetFolder })
        if (! folder.createDirectory())
            FuzzedProcessor::fail ("could not create " + folder.getFullPathName());

    std::mt19937 random (kRandomSeed);
    writeWithVariants (stateFolder, "fuzz-start", ".bin", fuzzed.getStartingState(), random);
    for (const auto& [name, setting] : settings())
    {
        writeWithVariants (stateFolder, fileNameFor (name), ".bin", stateAt (setting), random);
        writeWithVariants (presetFolder, fileNameFor (name), ".rcp", presetFileAt (name, setting), random);
    }
    writeDamagedEntries (stateFolder, ".bin", stateAt ([] (GuipluginAudioProcessor&) {}));
    writeDamagedEntries (presetFolder, ".rcp", presetFileAt ("Default", [] (GuipluginAudioProcessor&) {}));

    std::printf ("wrote %d state seeds to %s and %d preset seeds to %s\n",
                 stateFolder.getNumberOfChildFiles (juce::File::findFiles), stateFolder.getFullPathName().toRawUTF8(),
                 presetFolder.getNumberOfChildFiles (juce::File::findFiles), presetFolder.getFullPathName().toRawUTF8());
    return 0;
}
