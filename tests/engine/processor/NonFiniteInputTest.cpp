// Non-finite samples from the host (NaN, +Inf, -Inf) are heard as silence by the chain and never
// reach a filter, network or meter state; with the power off the host's block passes untouched,
// only delayed by the latency.

#include "tests/engine/ProcessorTestSupport.h"
#include "tests/engine/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using namespace ProcessorTestSupport;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kBlocks = 14;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Settings = std::vector<std::pair<const char*, float>>;

std::unique_ptr<GuipluginAudioProcessor> makePrepared (const Settings& settings, int numChannels)
{
    auto processor = makeProcessor();
    if (numChannels == 1)
        makeMono (*processor);
    for (const auto& [id, value] : settings)
        setParameter (*processor, id, value);
    prepare (*processor, kRate, kBlockSize);
    return processor;
}

Channels programme (int numChannels)
{
    auto signal = sine (numChannels, kBlocks * kBlockSize, 0.5f, 440.0f, kRate);
    for (size_t channel = 0; channel < signal.size(); ++channel)
    {
        const auto noise = SignalTestHelpers::noise (signal[channel].size(), 5 + static_cast<unsigned> (channel), 0.1f);
        for (size_t i = 0; i < noise.size(); ++i)
            signal[channel][i] += noise[i];
    }
    return signal;
}

struct Damage
{
    size_t channel, sample;
    float value;
};

// A lone NaN, an Inf burst across a block boundary, a NaN as a block's first sample and -Inf as
// its last, and a whole block of NaN, on the first channel or the last.
std::vector<Damage> damage (int numChannels)
{
    const size_t last = static_cast<size_t> (numChannels - 1);
    std::vector<Damage> where { { 0, 4 * kBlockSize + 100, kNaN } };
    for (size_t i = 5 * kBlockSize - 20; i < 5 * kBlockSize + 44; ++i)
        where.push_back ({ 0, i, kInf });
    where.push_back ({ last, 6 * kBlockSize, kNaN });
    where.push_back ({ last, 7 * kBlockSize - 1, -kInf });
    where.push_back ({ last, 7 * kBlockSize + 3, -kInf });
    for (size_t i = 9 * kBlockSize; i < 10 * kBlockSize; ++i)
        where.push_back ({ last, i, kNaN });
    return where;
}

Channels damaged (Channels signal)
{
    for (const auto& d : damage (static_cast<int> (signal.size())))
        signal[d.channel][d.sample] = d.value;
    return signal;
}

Channels zeroedWhereDamaged (Channels signal)
{
    for (const auto& d : damage (static_cast<int> (signal.size())))
        signal[d.channel][d.sample] = 0.0f;
    return signal;
}

// Block by block, failing at the first block whose meters are not sane.
Channels processCheckingMeters (GuipluginAudioProcessor& processor, Channels signal)
{
    const int length = static_cast<int> (signal.front().size());
    for (int start = 0; start < length; start += kBlockSize)
    {
        processInPlace (processor, signal, start, std::min (kBlockSize, length - start));
        // Loose: the bound only has to catch a level that ran away, not the chain's exact gain.
        EXPECT_EQ (meterFault (readMeters (processor), 8.0f), "") << "after the block at " << start;
    }
    return signal;
}
} // namespace

TEST (NonFiniteInputTest, NonFiniteSamplesAreProcessedExactlyAsSilence)
{
    struct Case
    {
        const char* what;
        Settings settings;
        int numChannels;
    };
    const std::vector<Case> cases = {
        { "defaults, stereo", {}, 2 },
        { "Ultra on", { { "ultraButton", 1.0f } }, 2 },
        { "width on", { { "EXPButton", 1.0f }, { "expLKnob", 0.9f }, { "expHKnob", 0.1f } }, 2 },
        { "equaliser ahead of the drive stage, drive up",
          { { "PREPOSTButton", 0.0f }, { "driveKnob", 0.8f }, { "LPHPButton", 1.0f } }, 2 },
        { "defaults, mono", {}, 1 },
        { "Ultra on, mono", { { "ultraButton", 1.0f } }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto clean = programme (c.numChannels);
        const auto input = damaged (clean);
        ASSERT_FALSE (allFinite (input));

        auto mended = makePrepared (c.settings, c.numChannels);
        auto reference = makePrepared (c.settings, c.numChannels);
        const auto output = processCheckingMeters (*mended, input);
        const auto expected = processCheckingMeters (*reference, zeroedWhereDamaged (clean));

        ASSERT_TRUE (allFinite (output));
        // The chain is not silent after the damage, so a state left poisoned could not hide.
        float largestAfterDamage = 0.0f;
        for (size_t i = 11 * kBlockSize; i < expected[0].size(); ++i)
            largestAfterDamage = std::max (largestAfterDamage, std::abs (expected[0][i]));
        EXPECT_GT (largestAfterDamage, 0.01f);

        for (size_t channel = 0; channel < output.size(); ++channel)
            for (size_t i = 0; i < output[channel].size(); ++i)
                ASSERT_EQ (output[channel][i], expected[channel][i]) << "channel " << channel << ", sample " << i;
    }
}

// The bypass hands the host's block back as it came, non-finite samples included, only delayed by
// the latency. What the delay still holds when the power comes back is guarded like any input: the
// chain then runs exactly as a twin's whose bypassed block had silence in their place.
TEST (NonFiniteInputTest, PowerOffPassesTheBlockUntouchedAndLeavesNoTrace)
{
    const auto clean = programme (2);
    auto processor = makePrepared ({}, 2);
    auto twin = makePrepared ({}, 2);
    const auto latency = static_cast<size_t> (processor->getLatencySamples());
    ASSERT_GT (latency, 10u);

    auto before = clean;
    for (auto& channel : before)
        channel.resize (4 * kBlockSize);
    processSignal (*processor, before, kBlockSize);
    processSignal (*twin, before, kBlockSize);

    // One sample the bypass hands out, two that are still delayed when the power comes back.
    const Damage damaged[] = { { 0, 7, kNaN }, { 0, kBlockSize - 5, kNaN }, { 1, kBlockSize - 9, -kInf } };
    Channels bypassed (2, std::vector<float> (kBlockSize, 0.25f));
    auto silenced = bypassed;
    for (const auto& d : damaged)
    {
        bypassed[d.channel][d.sample] = d.value;
        silenced[d.channel][d.sample] = 0.0f;
    }
    const auto sent = bypassed;
    for (auto* bypassing : { processor.get(), twin.get() })
        setParameter (*bypassing, "powerButton", 0.0f);
    processInPlace (*processor, bypassed, 0, kBlockSize);
    processInPlace (*twin, silenced, 0, kBlockSize);
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < kBlockSize; ++i)
        {
            const float expected = i < latency ? before[channel][before[channel].size() - latency + i] : sent[channel][i - latency];
            if (std::isnan (expected))
                ASSERT_TRUE (std::isnan (bypassed[channel][i]));
            else
                ASSERT_EQ (bypassed[channel][i], expected) << "channel " << channel << ", sample " << i;
        }
    EXPECT_TRUE (std::isnan (bypassed[0][7 + latency]));
    EXPECT_EQ (meterFault (readMeters (*processor), 0.0f), "") << "the bypass rests the level meters at 0";

    for (auto* bypassing : { processor.get(), twin.get() })
        setParameter (*bypassing, "powerButton", 1.0f);
    auto after = clean;
    for (auto& channel : after)
        channel.erase (channel.begin(), channel.begin() + 4 * kBlockSize);
    const auto output = processCheckingMeters (*processor, after);
    const auto expected = processSignal (*twin, after, kBlockSize);
    ASSERT_TRUE (allFinite (output));
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < output[channel].size(); ++i)
            ASSERT_EQ (output[channel][i], expected[channel][i]) << "channel " << channel << ", sample " << i;
}
