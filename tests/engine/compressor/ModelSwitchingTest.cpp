#include "tests/engine/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using namespace ProcessorTestSupport;

namespace
{
constexpr int kCrossfadeSamples = 512;

// The gain the switch fade puts on one block, on top of the unswitched chain.
struct BlockGain
{
    enum class Kind
    {
        crossfadeFromSilence, // start is the position within the 512-sample crossfade
        constant,
        ramp
    };

    Kind kind;
    float start = 1.0f;
    float end = 1.0f;
    bool highPassAt5Hz = false; // the first block of a new pair

    float at (int i, int numSamples) const
    {
        switch (kind)
        {
            case Kind::crossfadeFromSilence:
            {
                const float position = start + static_cast<float> (i);
                return position < kCrossfadeSamples ? position / kCrossfadeSamples : 1.0f;
            }
            case Kind::constant: return start;
            case Kind::ramp: return start + static_cast<float> (i) * (end - start) / static_cast<float> (numSamples);
        }
        return 1.0f;
    }
};

BlockGain constant (float gain) { return { BlockGain::Kind::constant, gain }; }
BlockGain ramp (float from, float to, bool highPassAt5Hz = false) { return { BlockGain::Kind::ramp, from, to, highPassAt5Hz }; }

std::vector<BlockGain> crossfadeFromSilence (int blockSize)
{
    std::vector<BlockGain> blocks;
    for (int position = 0; position < kCrossfadeSamples; position += blockSize)
        blocks.push_back ({ BlockGain::Kind::crossfadeFromSilence, static_cast<float> (position) });
    return blocks;
}

// Steps 8 to 1: fade out, silent swap block, first block of the new pair (5 Hz high-pass), fade in.
const std::vector<BlockGain> kSwitchSteps = {
    constant (0.25f), constant (0.0669873f), constant (0.0f),  ramp (0.0f, 0.0669873f, true),
    constant (0.25f), constant (0.5f),       constant (0.75f), ramp (0.9330127f, 1.0f),
};
// The steps every preparation leaves to run.
const std::vector<BlockGain> kFadeInAfterPreparation = { constant (0.5f), constant (0.75f), ramp (0.9330127f, 1.0f) };

std::vector<BlockGain> concat (std::initializer_list<std::vector<BlockGain>> parts)
{
    std::vector<BlockGain> all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

using Changes = std::map<int, std::vector<std::pair<const char*, float>>>;

// Runs blocks through the processor (networks off, so only the fade differs from the reference
// chain) and checks each block against the expected fade gains. Changes are made before the block
// of their index; activeSlotAfter gives the left model slot expected active after a block.
void runTimeline (GuipluginAudioProcessor& processor, DriveOffReference& reference, double sampleRate, int blockSize,
                  int firstSample, const std::vector<BlockGain>& expectedGains, const Changes& changes,
                  const std::map<int, int>& activeSlotAfter)
{
    const int numBlocks = static_cast<int> (expectedGains.size()) + 2; // and two untouched blocks
    // A low component makes the 5 Hz high-pass block tell from a 7 Hz one.
    auto signal = sine (2, numBlocks * blockSize, 0.4f, 997.0f, sampleRate, firstSample);
    const auto low = sine (2, numBlocks * blockSize, 0.2f, 23.0f, sampleRate, firstSample);
    for (size_t channel = 0; channel < signal.size(); ++channel)
        for (size_t i = 0; i < signal[channel].size(); ++i)
            signal[channel][i] += low[channel][i];
    // Drive off, so the delay that matches the oversampler's latency, fresh from the preparation.
    auto expected = delayedBy (signal, processor.getLatencySamples());

    for (int block = 0; block < numBlocks; ++block)
    {
        SCOPED_TRACE (testing::Message() << "block " << block);
        const int start = block * blockSize;
        const auto gain = block < static_cast<int> (expectedGains.size()) ? expectedGains[static_cast<size_t> (block)] : constant (1.0f);

        if (const auto change = changes.find (block); change != changes.end())
            for (const auto& [id, value] : change->second)
                setParameter (processor, id, value);

        processInPlace (processor, signal, start, blockSize);

        reference.setHighPassHz (gain.highPassAt5Hz ? 5.0 : 7.0);
        reference.process (expected, start, blockSize);

        for (size_t channel = 0; channel < signal.size(); ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto index = static_cast<size_t> (start + i);
                ASSERT_NEAR (signal[channel][index], gain.at (i, blockSize) * expected[channel][index], 3.0e-5f)
                    << "channel " << channel << ", sample " << i;
            }

        if (const auto slot = activeSlotAfter.find (block); slot != activeSlotAfter.end())
        {
            EXPECT_EQ (processor.getActiveLeftModel(), &processor.getLeftModel (slot->second));
            EXPECT_EQ (processor.getActiveRightModel(), &processor.getRightModel (slot->second));
        }
    }
}

// A processor and its reference, run past the switch that follows construction, then released and
// prepared again so the next switch fades in from the silence of a fresh swap buffer.
struct SettledProcessor
{
    SettledProcessor (double rate, int block) : sampleRate (rate), blockSize (block), reference (rate, block, 2)
    {
        switchEqualiserOff (*processor);
        setParameter (*processor, "DriveButton", 0.0f);
        prepare (*processor, sampleRate, blockSize);

        const int settleSamples = static_cast<int> (0.2 * sampleRate) + 16 * 1024;
        auto signal = sine (2, settleSamples, 0.5f, 997.0f, sampleRate);
        processSignal (*processor, signal, blockSize);
        for (int start = 0; start < settleSamples; start += blockSize)
            reference.process (signal, start, std::min (blockSize, settleSamples - start));

        processor->releaseResources();
        prepare (*processor, sampleRate, blockSize);
        reference.prepare (blockSize, 2);
    }

    double sampleRate;
    int blockSize;
    std::unique_ptr<GuipluginAudioProcessor> processor = makeProcessor();
    DriveOffReference reference;
};
} // namespace

TEST (ModelSwitchingTest, FirstBlocksAfterConstructionFadeInThroughAWholeSwitch)
{
    for (const int blockSize : { 128, 512, 1024 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        auto processor = makeProcessor();
        switchEqualiserOff (*processor);
        setParameter (*processor, "DriveButton", 0.0f);
        prepare (*processor, 44100.0, blockSize);
        DriveOffReference reference (44100.0, blockSize, 2);

        const auto swapBlock = static_cast<int> (crossfadeFromSilence (blockSize).size()) + 2;
        runTimeline (*processor, reference, 44100.0, blockSize, 0, concat ({ crossfadeFromSilence (blockSize), kSwitchSteps }), {},
                     { { 0, 2 }, { swapBlock, 2 } });
    }
}

TEST (ModelSwitchingTest, ChangedSelectionSwapsInTheNewPairAtTheSilentBlock)
{
    struct Case
    {
        const char* what;
        double sampleRate;
        int blockSize;
        const char* parameter;
        float value;
        int oldSlot, newSlot;
    };
    const Case cases[] = {
        { "attack off, blocks of 512", 44100.0, 512, "ATKButton", 0.0f, 2, 12 },
        { "attack off, blocks of 128", 44100.0, 128, "ATKButton", 0.0f, 2, 12 },
        { "attack off, blocks of 1024", 44100.0, 1024, "ATKButton", 0.0f, 2, 12 },
        { "Ultra on at 44.1 kHz", 44100.0, 512, "ultraButton", 1.0f, 2, 42 },
        { "ratio on at 48 kHz", 48000.0, 512, "TYPEButton", 1.0f, 22, 27 },
        { "Ultra at 96 kHz re-selects the same pair and still switches", 96000.0, 512, "ultraButton", 1.0f, 42, 42 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettledProcessor settled (c.sampleRate, c.blockSize);

        const int fadeIn = static_cast<int> (kFadeInAfterPreparation.size());
        const int crossfadeBlocks = static_cast<int> (crossfadeFromSilence (c.blockSize).size());
        const int swapBlock = fadeIn + crossfadeBlocks + 2;
        runTimeline (*settled.processor, settled.reference, c.sampleRate, c.blockSize, 0,
                     concat ({ kFadeInAfterPreparation, crossfadeFromSilence (c.blockSize), kSwitchSteps }),
                     { { fadeIn, { { c.parameter, c.value } } } },
                     { { fadeIn, c.oldSlot }, { swapBlock - 1, c.oldSlot }, { swapBlock, c.newSlot } });
    }
}

TEST (ModelSwitchingTest, SecondChangeDuringASwitchRestartsIt)
{
    SettledProcessor settled (44100.0, 512);
    // Attack off before block 3; drive type 3 two blocks later, while the old pair is fading out.
    const Changes changes = { { 3, { { "ATKButton", 0.0f } } }, { 5, { { "driveTypeKnob", 3.0f } } } };
    const auto expected = concat ({ kFadeInAfterPreparation, crossfadeFromSilence (512), { constant (0.25f) },
                                    crossfadeFromSilence (512), kSwitchSteps });
    // The pair active before the first change plays until the restarted switch swaps in F_R4_C_44.
    runTimeline (*settled.processor, settled.reference, 44100.0, 512, 0, expected, changes,
                 { { 5, 2 }, { 7, 2 }, { 8, 13 } });
}

TEST (ModelSwitchingTest, UnchangedOrUncoveredSelectionStartsNoSwitch)
{
    struct Case
    {
        const char* what;
        double sampleRate;
        const char* parameter;
        float value;
        int activeSlot; // -1: none
    };
    const Case cases[] = {
        { "drive type moved to its current value", 44100.0, "driveTypeKnob", 2.0f, 2 },
        { "attack changed at a rate without a family", 32000.0, "ATKButton", 0.0f, -1 },
        { "Q knobs are not read", 44100.0, "LMQKnob", 0.9f, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettledProcessor settled (c.sampleRate, 512);
        runTimeline (*settled.processor, settled.reference, c.sampleRate, 512, 0,
                     concat ({ kFadeInAfterPreparation, { constant (1.0f), constant (1.0f) } }),
                     { { 3, { { c.parameter, c.value } } } }, {});

        if (c.activeSlot < 0)
            EXPECT_EQ (settled.processor->getActiveLeftModel(), nullptr);
        else
            EXPECT_EQ (settled.processor->getActiveLeftModel(), &settled.processor->getLeftModel (c.activeSlot));
    }
}
