// The processor driven through the call sequences real hosts produce: preparations at changing rates
// and block sizes, a block larger than prepared, a state restore between blocks, and destruction in
// the middle of a model switch. Output stays finite and the meters sane; in Debug any framework
// assertion fails the test.

#include "tests/engine/ProcessorTestSupport.h"
#include "tests/engine/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ProcessorTestSupport;

namespace
{
// Peak and RMS of the chain's output for inputs within full scale and default-ish settings stay
// well below this; it only has to catch a level that ran away.
constexpr float kLevelBound = 8.0f;

// A tone over noise, different on each channel, starting at a given sample so blocks join up.
Channels programmeBlock (int numChannels, int numSamples, double rate, int start, float amplitude = 0.5f)
{
    auto block = sine (numChannels, numSamples, amplitude, 330.0f, rate, start);
    for (size_t channel = 0; channel < block.size(); ++channel)
    {
        const auto noise = SignalTestHelpers::noise (static_cast<size_t> (numSamples),
                                                     static_cast<unsigned> (start) + 11 * static_cast<unsigned> (channel), 0.2f);
        for (size_t i = 0; i < noise.size(); ++i)
            block[channel][i] += noise[i];
    }
    return block;
}

// Processes one block and reports the first fault: a non-finite sample or a meter out of range.
std::string processAndCheck (GuipluginAudioProcessor& processor, int numSamples, double rate, int start)
{
    auto block = programmeBlock (processor.getTotalNumOutputChannels(), numSamples, rate, start);
    processInPlace (processor, block, 0, numSamples);
    if (! allFinite (block))
        return "non-finite output";
    return meterFault (readMeters (processor), kLevelBound);
}
} // namespace

// One processor through preparation, processing and release at every rate a host offers, with
// block sizes from 64 to 4096 and blocks shorter than prepared, in stereo and in mono.
TEST (HostSequenceTest, PrepareProcessReleaseCyclesAtChangingRatesAndBlockSizes)
{
    struct Cycle
    {
        double rate;
        int preparedSize;
        std::vector<int> blocks;
    };
    const std::vector<Cycle> cycles = {
        { 44100.0, 64, { 64, 64, 64, 17, 64, 1, 64 } },
        { 48000.0, 4096, { 4096, 1000, 4096 } },
        { 88200.0, 256, { 256, 256, 255, 256 } },
        { 96000.0, 1024, { 1024, 1024, 3, 1024 } },
        { 192000.0, 2048, { 2048, 2048, 2048 } },
        { 44100.0, 4096, { 4096, 4096 } },
        { 96000.0, 64, { 64, 64, 64, 64 } },
    };

    for (const int numChannels : { 2, 1 })
    {
        auto processor = makeProcessor();
        if (numChannels == 1)
            makeMono (*processor);
        setParameter (*processor, "EXPButton", 1.0f);

        int cycleNumber = 0;
        for (const auto& cycle : cycles)
        {
            SCOPED_TRACE ("channels " + std::to_string (numChannels) + ", cycle " + std::to_string (cycleNumber++)
                          + " at " + std::to_string (cycle.rate) + " Hz");
            // Ultra toggles between cycles, so some preparations start a model switch.
            setParameter (*processor, "ultraButton", cycleNumber % 2 == 0 ? 1.0f : 0.0f);
            prepare (*processor, cycle.rate, cycle.preparedSize);
            int start = 0;
            for (const int size : cycle.blocks)
            {
                ASSERT_EQ (processAndCheck (*processor, size, cycle.rate, start), "") << "block at " << start;
                start += size;
            }
            processor->releaseResources();
        }
    }
}

// The framework's wrappers meet a block larger than prepared by preparing again, from the audio
// callback and without a release; the next blocks at the new size must be sound.
TEST (HostSequenceTest, BlockLargerThanPreparedIsMetByARepreparationWithoutRelease)
{
    for (const bool ultra : { false, true })
    {
        SCOPED_TRACE (ultra ? "Ultra on" : "Ultra off");
        constexpr double rate = 48000.0;
        auto processor = makeProcessor();
        setParameter (*processor, "ultraButton", ultra ? 1.0f : 0.0f);
        prepare (*processor, rate, 128);

        int start = 0;
        for (int block = 0; block < 8; ++block, start += 128)
            ASSERT_EQ (processAndCheck (*processor, 128, rate, start), "");

        prepare (*processor, rate, 3000);
        for (const int size : { 3000, 3000, 128, 2999 })
        {
            ASSERT_EQ (processAndCheck (*processor, size, rate, start), "") << "block of " << size;
            start += size;
        }
        EXPECT_GT (readMeters (*processor).rms1, 0.01f) << "the chain plays again after the repreparation";
    }
}

// A saved state restored between blocks (as a host does on undo or project reload while playing)
// brings back every parameter and the chain keeps producing sound through the model switch it
// causes.
TEST (HostSequenceTest, StateRestoredBetweenBlocksWhileProcessing)
{
    constexpr double rate = 96000.0;
    constexpr int blockSize = 512;
    auto processor = makeProcessor();
    prepare (*processor, rate, blockSize);

    int start = 0;
    auto run = [&] (int blocks)
    {
        for (int block = 0; block < blocks; ++block, start += blockSize)
            ASSERT_EQ (processAndCheck (*processor, blockSize, rate, start), "") << "block at " << start;
    };

    run (6);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    const std::vector<std::pair<const char*, float>> changes = {
        { "driveTypeKnob", 4.0f }, { "TYPEButton", 1.0f }, { "driveKnob", 0.9f }, { "EXPButton", 1.0f },
        { "drymixKnob", 40.0f },   { "LFKnob", 12.0f },    { "ultraButton", 1.0f },
    };
    for (const auto& [id, value] : changes)
        setParameter (*processor, id, value);
    run (6);

    juce::MemoryBlock changed;
    processor->getStateInformation (changed);
    processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    const auto fresh = makeProcessor(); // the state was saved at the defaults
    for (const auto& [id, value] : changes)
        EXPECT_EQ (rawParameter (*processor, id), rawParameter (*fresh, id)) << id << " restored";
    run (12); // the switch back to the restored model

    // Restored twice in a row between two blocks, the second one winning.
    processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    processor->setStateInformation (changed.getData(), static_cast<int> (changed.getSize()));
    for (const auto& [id, value] : changes)
        EXPECT_NEAR (rawParameter (*processor, id), value, 1.0e-3f) << id;
    run (12);
    EXPECT_GT (readMeters (*processor).rms1, 0.01f);
}

// Destroyed, without a release, at each stage of a model switch: in the crossfade that opens it, in
// the fade-out, at the swap, in the fade-in.
TEST (HostSequenceTest, DestroyedWhileAModelSwitchIsUnderWay)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;
    for (const int blocksIntoSwitch : { 0, 1, 3, 4, 5, 7 })
    {
        SCOPED_TRACE ("blocks into the switch: " + std::to_string (blocksIntoSwitch));
        auto processor = makeProcessor();
        prepare (*processor, rate, blockSize);

        int start = 0;
        // Past the switch every first block starts.
        for (int block = 0; block < 12; ++block, start += blockSize)
            ASSERT_EQ (processAndCheck (*processor, blockSize, rate, start), "");

        const auto* before = processor->getActiveLeftModel();
        setParameter (*processor, "driveTypeKnob", 0.0f);
        for (int block = 0; block < blocksIntoSwitch; ++block, start += blockSize)
            ASSERT_EQ (processAndCheck (*processor, blockSize, rate, start), "");

        // At 256 samples a switch opens with two blocks of crossfade and two of fade-out; the pair
        // is swapped in the fifth block.
        if (blocksIntoSwitch > 0 && blocksIntoSwitch < 5)
        {
            EXPECT_EQ (processor->getActiveLeftModel(), before) << "the switch is still under way";
        }
        else if (blocksIntoSwitch >= 5)
        {
            EXPECT_NE (processor->getActiveLeftModel(), before) << "the new pair is in";
        }

        processor.reset();
    }
}
