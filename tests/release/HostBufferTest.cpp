// The processor as the formats' wrappers drive it: JUCE's VST3 wrapper and the Standalone hand it
// buffers that refer to the host's memory, its LV2 wrapper a buffer that owns its memory. Nothing
// the plug-in does may depend on which.

#include "engine/mix/MixStage.h"
#include "tests/engine/ProcessorTestSupport.h"
#include "tests/engine/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

using namespace ProcessorTestSupport;

namespace
{
using SignalTestHelpers::rms;

constexpr int kBlockSize = 512;

// The default settings with networks that pass their input, which leaves the drive gain ahead of
// them, so the processed signal is far quieter than the input, as with the shipped networks.
std::unique_ptr<GuipluginAudioProcessor> makePassThroughChain (double sampleRate)
{
    auto processor = makeProcessor();
    const LstmModel passThrough;
    for (int slot = 0; slot < ModelBankLayout::kShippedModels; ++slot)
    {
        processor->getLeftModel (slot) = passThrough;
        processor->getRightModel (slot) = passThrough;
    }
    prepare (*processor, sampleRate, kBlockSize);
    return processor;
}

} // namespace

// A minute of steady noise at -20 dBFS with the default settings, once in buffers that refer to the
// host's memory and once in a buffer that owns its memory: the same output level throughout, the
// level the make-up gives at 0 dB of compensation, without creeping up.
TEST (HostBufferTest, OwningAndReferringBuffersGiveTheSameLevelForAMinute)
{
    constexpr double rate = 44100.0;
    constexpr int seconds = 60;
    constexpr int length = seconds * static_cast<int> (rate);
    const auto input = SignalTestHelpers::noise (static_cast<size_t> (length), 11, 0.17f);
    const auto secondLevels = [] (const std::vector<float>& samples)
    {
        std::vector<double> levels;
        for (int second = 0; second < seconds; ++second)
            levels.push_back (rms (samples, static_cast<size_t> (second * rate), static_cast<size_t> ((second + 1) * rate)));
        return levels;
    };

    std::array<std::vector<double>, 2> levels;
    double drive = 0.0;
    for (const bool owning : { false, true })
    {
        SCOPED_TRACE (owning ? "owning buffer" : "referring buffers");
        auto processor = makePassThroughChain (rate);
        drive = rawParameter (*processor, "driveKnob");
        Channels signal { input, input };
        juce::AudioBuffer<float> owned (2, kBlockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += kBlockSize)
        {
            const int numSamples = std::min (kBlockSize, length - start);
            if (! owning)
            {
                processInPlace (*processor, signal, start, numSamples);
                continue;
            }
            owned.setSize (2, numSamples, false, false, true);
            for (int channel = 0; channel < 2; ++channel)
                owned.copyFrom (channel, 0, signal[static_cast<size_t> (channel)].data() + start, numSamples);
            processor->processBlock (owned, midi);
            for (int channel = 0; channel < 2; ++channel)
                std::copy_n (owned.getReadPointer (channel), numSamples, signal[static_cast<size_t> (channel)].begin() + start);
        }
        levels[owning ? 1 : 0] = secondLevels (signal[0]);
    }

    const double expected = drive * MixStage::makeupGainFor (true, static_cast<float> (drive), 0.0f, rate, false);
    const auto inputLevels = secondLevels (input);
    // The worst second of each comparison, from the second on (the first holds the fade-in).
    std::pair<double, int> apart { 0.0, 0 }, offMakeup { 0.0, 0 };
    for (int second = 1; second < seconds; ++second)
    {
        const auto at = static_cast<size_t> (second);
        const double betweenBuffers = juce::Decibels::gainToDecibels (levels[1][at] / levels[0][at]);
        // The 20 kHz low-pass takes the top of the noise's band: about 0.4 dB.
        const double fromMakeup = juce::Decibels::gainToDecibels (levels[0][at] / inputLevels[at] / expected) + 0.4;
        if (std::abs (betweenBuffers) > std::abs (apart.first))
            apart = { betweenBuffers, second };
        if (std::abs (fromMakeup) > std::abs (offMakeup.first))
            offMakeup = { fromMakeup, second };
    }
    EXPECT_LT (std::abs (apart.first), 0.01) << "owning buffer " << apart.first << " dB louder in second " << apart.second;
    EXPECT_LT (std::abs (offMakeup.first), 0.2) << offMakeup.first << " dB off the make-up in second " << offMakeup.second;
}
