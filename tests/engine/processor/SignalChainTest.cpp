// The whole chain driven through processBlock as a host drives it: the dry/wet mix and its make-up
// gain, the stereo width stage's wiring, the order of equaliser and drive stage, the auto-gain
// estimate in host operation, and a golden recording of the chain's sound.

#include "engine/equaliser/Equaliser.h"
#include "engine/mix/MixStage.h"
#include "tests/engine/ProcessorTestSupport.h"
#include "tests/engine/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace ProcessorTestSupport;

namespace
{
using SignalTestHelpers::rms;

constexpr int kBlockSize = 512;

using Settings = std::vector<std::pair<const char*, float>>;

enum class Networks
{
    test,       // the LSTM test fixture: a real, non-linear network
    passThrough // empty models, which pass their input unchanged
};

const LstmModel& testNetwork()
{
    static const LstmModel model = []
    {
        LstmModel loaded;
        EXPECT_TRUE (loaded.loadFromJson (fixtureText ("lstm_model_input1.json")));
        return loaded;
    }();
    return model;
}

// Every shipped slot of both banks gets the same network, so what a test hears never depends on
// the shipped model files, which may be replaced.
void loadEverySlot (GuipluginAudioProcessor& processor, Networks networks)
{
    const LstmModel empty;
    const LstmModel& model = networks == Networks::test ? testNetwork() : empty;
    for (int slot = 0; slot < ModelBankLayout::kShippedModels; ++slot)
    {
        processor.getLeftModel (slot) = model;
        processor.getRightModel (slot) = model;
    }
}

std::unique_ptr<GuipluginAudioProcessor> makeChain (const Settings& settings, double sampleRate,
                                                    Networks networks = Networks::test, int numChannels = 2)
{
    auto processor = makeProcessor();
    if (numChannels == 1)
    {
        const auto mono = juce::AudioChannelSet::mono();
        EXPECT_TRUE (processor->setBusesLayout ({ { mono }, { mono } }));
    }
    loadEverySlot (*processor, networks);
    for (const auto& [id, value] : settings)
        setParameter (*processor, id, value);
    prepare (*processor, sampleRate, kBlockSize);
    return processor;
}

// Runs past the switch that follows construction, then releases and prepares again: every gain
// then stands at its target, and only the three fade-in steps of a preparation remain on the
// processed part.
std::unique_ptr<GuipluginAudioProcessor> makeSettledChain (const Settings& settings, double sampleRate,
                                                           Networks networks = Networks::test, int numChannels = 2)
{
    auto processor = makeChain (settings, sampleRate, networks, numChannels);
    processSignal (*processor, sine (numChannels, 16 * kBlockSize, 0.5f, 997.0f, sampleRate), kBlockSize);
    processor->releaseResources();
    prepare (*processor, sampleRate, kBlockSize);
    return processor;
}

Settings with (Settings settings, const Settings& more)
{
    settings.insert (settings.end(), more.begin(), more.end());
    return settings;
}

const Settings kEqualiserOff = { { "LPHPButton", 0.0f }, { "LFButton", 0.0f }, { "HFButton", 0.0f },
                                 { "LMButton", 0.0f },   { "HMButton", 0.0f } };

// A tone on each channel over independent noise, so every band carries side signal.
Channels programme (int numSamples, double sampleRate)
{
    auto signal = sine (2, numSamples, 0.4f, 220.0f, sampleRate);
    const auto upper = sine (1, numSamples, 0.2f, 3300.0f, sampleRate);
    for (size_t channel = 0; channel < 2; ++channel)
    {
        const auto noise = SignalTestHelpers::noise (static_cast<size_t> (numSamples), 71 + static_cast<unsigned> (channel), 0.15f);
        for (size_t i = 0; i < noise.size(); ++i)
            signal[channel][i] = (channel == 0 ? signal[channel][i] : upper[0][i]) + noise[i];
    }
    return signal;
}

// The input through a two-times up- and down-sampling like the processor's, with nothing between.
Channels resampledTwice (Channels signal, double sampleRate)
{
    juce::dsp::Oversampling<float> oversampler (signal.size(), sampleRate <= 48000.0 ? 1 : 0,
                                                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    oversampler.initProcessing (static_cast<size_t> (kBlockSize));
    const int length = static_cast<int> (signal.front().size());
    for (int start = 0; start < length; start += kBlockSize)
    {
        std::vector<float*> pointers;
        for (auto& channel : signal)
            pointers.push_back (channel.data() + start);
        juce::dsp::AudioBlock<float> block (pointers.data(), signal.size(), static_cast<size_t> (std::min (kBlockSize, length - start)));
        oversampler.processSamplesUp (block);
        oversampler.processSamplesDown (block);
    }
    return signal;
}

float largestDifference (const Channels& a, const Channels& b)
{
    float largest = 0.0f;
    for (size_t channel = 0; channel < a.size(); ++channel)
        for (size_t i = 0; i < a[channel].size(); ++i)
            largest = std::max (largest, std::abs (a[channel][i] - b[channel][i]));
    return largest;
}

} // namespace

// =============================================================================================
// Mix and make-up

// Against a twin at mix 100 (the processed part W alone) the output is mix × output × W plus
// (1 − mix) × the dry signal, which is the input, or with Ultra the input through the same
// resampling filters as the networks.
TEST (SignalChainTest, SettledMixIsTheScaledProcessedPartPlusTheScaledDrySignal)
{
    struct Case
    {
        const char* what;
        bool ultra;
        float mix, outputLevel;
    };
    const Case cases[] = {
        { "mix 100, output 0: nothing of the dry signal", false, 100.0f, 0.0f },
        { "mix 0: the dry signal alone", false, 0.0f, 1.0f },
        { "mix 0 whatever the output level", false, 0.0f, 2.0f },
        { "mix 50", false, 50.0f, 1.0f },
        { "mix 30, output 0.5", false, 30.0f, 0.5f },
        { "Ultra, mix 0: the dry signal resampled", true, 0.0f, 1.0f },
        { "Ultra, mix 30, output 1.5", true, 30.0f, 1.5f },
    };
    constexpr double rate = 44100.0;
    const auto input = programme (10 * kBlockSize, rate);
    const auto ultraSetting = [] (bool ultra) { return Settings { { "ultraButton", ultra ? 1.0f : 0.0f } }; };
    std::array<Channels, 2> wetWithUltra;
    for (const bool ultra : { false, true })
        wetWithUltra[ultra ? 1 : 0] = processSignal (*makeSettledChain (ultraSetting (ultra), rate), input, kBlockSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto mixed = makeSettledChain (with (ultraSetting (c.ultra), { { "drymixKnob", c.mix }, { "outPKnob", c.outputLevel } }), rate);
        const float mix = rawParameter (*mixed, "drymixKnob") / 100.0f;
        const float outputLevel = rawParameter (*mixed, "outPKnob");

        const auto& wet = wetWithUltra[c.ultra ? 1 : 0];
        const auto output = processSignal (*mixed, input, kBlockSize);
        const auto dry = c.ultra ? resampledTwice (input, rate) : delayedBy (input, mixed->getLatencySamples());
        ASSERT_GT (largestDifference (wet, dry), 0.1f) << "the networks must make the two parts differ";

        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < input[channel].size(); ++i)
                ASSERT_NEAR (output[channel][i], mix * outputLevel * wet[channel][i] + (1.0f - mix) * dry[channel][i], 2.0e-6f)
                    << "channel " << channel << ", sample " << i;
    }
}

// The mix gain has no ramp: a moved mix knob scales the processed part fully from the first sample
// of the next block, while the dry part glides linearly over 0.1 s.
TEST (SignalChainTest, MovedMixChangesTheProcessedPartAtOnceAndGlidesTheDryPart)
{
    struct Case
    {
        const char* what;
        double sampleRate;
        float from, to;
    };
    const Case cases[] = {
        { "100 to 0 at 44.1 kHz", 44100.0, 100.0f, 0.0f },
        { "0 to 100 at 44.1 kHz", 44100.0, 0.0f, 100.0f },
        { "80 to 30 at 96 kHz", 96000.0, 80.0f, 30.0f },
    };
    constexpr int changeBlock = 4;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int glideSamples = static_cast<int> (std::floor (MixStage::dryGainRampSeconds * c.sampleRate));
        const int numBlocks = changeBlock + glideSamples / kBlockSize + 3;
        const auto input = programme (numBlocks * kBlockSize, c.sampleRate);

        auto wetOnly = makeSettledChain ({}, c.sampleRate);
        auto mixed = makeSettledChain ({ { "drymixKnob", c.from } }, c.sampleRate);
        const float before = rawParameter (*mixed, "drymixKnob") / 100.0f;
        const auto wet = processSignal (*wetOnly, input, kBlockSize);
        const auto dry = delayedBy (input, mixed->getLatencySamples());

        auto output = input;
        for (int block = 0; block < numBlocks; ++block)
        {
            if (block == changeBlock)
                setParameter (*mixed, "drymixKnob", c.to);
            processInPlace (*mixed, output, block * kBlockSize, kBlockSize);
        }
        const float after = rawParameter (*mixed, "drymixKnob") / 100.0f;

        float largestWetChange = 0.0f;
        for (size_t channel = 0; channel < 2; ++channel)
            for (int n = 0; n < numBlocks * kBlockSize; ++n)
            {
                const auto i = static_cast<size_t> (n);
                const int sinceChange = n - changeBlock * kBlockSize;
                float mix = before;
                float dryGain = 1.0f - before;
                if (sinceChange >= 0)
                {
                    mix = after;
                    const float progress = static_cast<float> (std::min (sinceChange + 1, glideSamples)) / static_cast<float> (glideSamples);
                    dryGain = (1.0f - before) + progress * (before - after);
                    if (sinceChange < kBlockSize)
                        largestWetChange = std::max (largestWetChange, std::abs ((after - before) * wet[channel][i]));
                }
                // The dry glide adds a float step per sample; allow for its rounding.
                ASSERT_NEAR (output[channel][i], mix * wet[channel][i] + dryGain * dry[channel][i],
                             1.0e-6f + 2.0e-4f * std::abs (dry[channel][i]))
                    << "channel " << channel << ", sample " << i << " (" << sinceChange << " after the change)";
            }
        // Far beyond the tolerance: a ramped processed part would have failed above.
        EXPECT_GT (largestWetChange, 0.1f);
    }
}

// With the drive switched off the make-up gain is neither applied nor needed: settings that would
// put make-ups 34 dB apart give the same output, at the level of the input.
TEST (SignalChainTest, DriveOffAppliesNoMakeupGain)
{
    const Settings variants[] = {
        { { "AGButton", 1.0f }, { "driveKnob", 0.1496f } },                           // +15.9 dB
        { { "AGButton", 0.0f }, { "driveKnob", 0.1496f } },                           // -18.4 dB
        { { "AGButton", 1.0f }, { "driveKnob", 0.5783f } },                           // +5.6 dB
    };
    constexpr double rate = 44100.0;
    const auto input = sine (2, 24 * kBlockSize, 0.5f, 1000.0f, rate);

    std::vector<Channels> outputs;
    for (const auto& variant : variants)
    {
        auto processor = makeSettledChain (with ({ { "DriveButton", 0.0f } }, variant), rate);
        outputs.push_back (processSignal (*processor, input, kBlockSize));
    }

    for (size_t v = 1; v < outputs.size(); ++v)
        EXPECT_EQ (outputs[v], outputs[0]) << "variant " << v;

    // Past the fade-in; the equaliser sits at unity and the two fixed filters pass 1 kHz.
    const size_t from = 4 * kBlockSize;
    for (size_t channel = 0; channel < 2; ++channel)
        EXPECT_NEAR (rms (outputs[0][channel], from, input[channel].size()) / rms (input[channel], from, input[channel].size()), 1.0, 0.01);
}

// With Ultra the dry signal passes the same resampling filters as the processed signal. With
// networks that pass their input, the two parts of a mix of 50 are then the same signal and add
// coherently; a dry signal that skipped the resampling arrives early and would not.
TEST (SignalChainTest, UltraDelaysTheDrySignalLikeTheProcessedSignal)
{
    constexpr double rate = 44100.0;
    constexpr int numBlocks = 24;
    const Settings common = with (kEqualiserOff, { { "ultraButton", 1.0f } });
    auto wetOnly = makeSettledChain (common, rate, Networks::passThrough);
    auto dryOnly = makeSettledChain (with (common, { { "drymixKnob", 0.0f } }), rate, Networks::passThrough);
    auto half = makeSettledChain (with (common, { { "drymixKnob", 50.0f } }), rate, Networks::passThrough);
    ASSERT_GT (half->getLatencySamples(), 0);

    // Forty tones between 60 Hz and 8 kHz: broadband, so a shift of a few samples decorrelates it.
    Channels input (2, std::vector<float> (numBlocks * kBlockSize));
    std::mt19937 generator (5);
    std::uniform_real_distribution<double> frequencies (60.0, 8000.0), phases (0.0, 2.0 * SignalTestHelpers::pi);
    for (int tone = 0; tone < 40; ++tone)
    {
        const double frequency = frequencies (generator);
        for (auto& channel : input)
        {
            const double phase = phases (generator);
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] += static_cast<float> (0.03 * std::sin (2.0 * SignalTestHelpers::pi * frequency * static_cast<double> (i) / rate + phase));
        }
    }

    const auto wet = processSignal (*wetOnly, input, kBlockSize);
    const auto dry = processSignal (*dryOnly, input, kBlockSize);
    const auto output = processSignal (*half, input, kBlockSize);

    // rms(a + b) / (rms a + rms b): 1 for two copies of one signal at any levels, about 0.7 for
    // unrelated signals of equal level.
    const size_t from = 8 * kBlockSize;
    const auto coherence = [from] (const std::vector<float>& a, const std::vector<float>& b)
    {
        std::vector<float> sum (a.size());
        for (size_t i = 0; i < a.size(); ++i)
            sum[i] = a[i] + b[i];
        return rms (sum, from, sum.size()) / (rms (a, from, a.size()) + rms (b, from, b.size()));
    };

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (testing::Message() << "channel " << channel);
        for (size_t i = 0; i < output[channel].size(); ++i)
            ASSERT_NEAR (output[channel][i], 0.5f * wet[channel][i] + 0.5f * dry[channel][i], 1.0e-6f) << "sample " << i;

        EXPECT_GT (coherence (wet[channel], dry[channel]), 0.98);
        EXPECT_LT (coherence (wet[channel], input[channel]), 0.9) << "an unresampled dry signal would pass the check";
    }
}

// The estimator compares the processed block with itself, so the compensation stays at 0 dB however
// far the processed level is from the input's, and it does whether the host's buffer refers to the
// host's memory (VST3, Standalone) or owns its own (LV2).
TEST (SignalChainTest, AutoGainCompensationStaysAtZeroInHostOperation)
{
    constexpr double rate = 44100.0;
    // The estimator updates every 200 blocks whatever their size. Short blocks, each one period of
    // the tone, so that every block has the same level.
    constexpr int blockSize = 64;
    constexpr int numBlocks = 3 * 200 + 80; // three updates, then the make-up's glide after the last
    constexpr float drive = 0.1496f;        // 16.5 dB between the input and the processed part
    const auto block = sine (2, blockSize, 0.5f, static_cast<float> (rate / blockSize), rate);
    const double inputLevel = rms (block[0], 0, blockSize);

    // Past the settling of the fade-in and the DC high-pass, and before the estimator's first update.
    constexpr int firstMeasuredBlock = 150;

    // Level ratio of the output to the input in that block and in the last.
    const auto firstAndLastGain = [&] (bool hostBuffers)
    {
        auto processor = makeSettledChain (kEqualiserOff, rate, Networks::passThrough);
        std::pair<double, double> gains;
        auto signal = block;
        for (int b = 0; b < numBlocks; ++b)
        {
            signal = block;
            if (hostBuffers)
            {
                processInPlace (*processor, signal, 0, blockSize);
            }
            else
            {
                juce::AudioBuffer<float> owning (2, blockSize);
                for (int channel = 0; channel < 2; ++channel)
                    owning.copyFrom (channel, 0, signal[static_cast<size_t> (channel)].data(), blockSize);
                juce::MidiBuffer midi;
                processor->processBlock (owning, midi);
                for (int channel = 0; channel < 2; ++channel)
                    std::copy_n (owning.getReadPointer (channel), blockSize, signal[static_cast<size_t> (channel)].begin());
            }
            if (b == firstMeasuredBlock)
                gains.first = rms (signal[0], 0, blockSize) / inputLevel;
        }
        gains.second = rms (signal[0], 0, blockSize) / inputLevel;
        return gains;
    };

    const auto [first, last] = firstAndLastGain (true);
    const double expected = drive * MixStage::makeupGainFor (true, drive, 0.0f, rate, false);
    EXPECT_NEAR (first, expected, 1.0e-3 * expected);
    EXPECT_NEAR (last, first, 1.0e-5 * first);

    const auto [ownFirst, ownLast] = firstAndLastGain (false);
    EXPECT_EQ (ownFirst, first);
    EXPECT_EQ (ownLast, last);
}

// =============================================================================================
// Equaliser and width wiring

// In pre order the equaliser runs ahead of the whole drive stage: the chain with its equaliser
// off, fed with the input already equalised by a separate equaliser, gives the same output. In
// post order, with networks this non-linear, it does not.
TEST (SignalChainTest, PreOrderEqualisesAheadOfTheDriveStage)
{
    constexpr double rate = 44100.0;
    const Settings sound = { { "driveKnob", 1.0f }, { "intrimKnob", 6.0f }, { "LFKnob", 12.0f }, { "LFFreqKnob", 0.0f },
                             { "HMKnob", -8.0f }, { "LPHPButton", 1.0f }, { "hpKnob", 80.0f } };
    auto pre = makeChain (with (sound, { { "PREPOSTButton", 0.0f } }), rate);
    auto post = makeChain (with (sound, { { "PREPOSTButton", 1.0f } }), rate);
    auto withoutEqualiser = makeChain (with (sound, kEqualiserOff), rate);

    const auto on = [&pre] (const char* id) { return rawParameter (*pre, id) != 0.0f; };
    EqualiserSettings settings;
    settings.driveOn = on ("DriveButton");
    settings.lowHighPassOn = on ("LPHPButton");
    settings.lowShelfOn = on ("LFButton");
    settings.lowMidOn = on ("LMButton");
    settings.highMidOn = on ("HMButton");
    settings.highBandOn = on ("HFButton");
    settings.highPassHz = rawParameter (*pre, "hpKnob");
    settings.lowPassHz = rawParameter (*pre, "lpKnob");
    settings.lowShelfGainDb = rawParameter (*pre, "LFKnob");
    settings.lowMidGainDb = rawParameter (*pre, "LMKnob");
    settings.highMidGainDb = rawParameter (*pre, "HMKnob");
    settings.highBandGainDb = rawParameter (*pre, "HFKnob");
    settings.lowShelfSelector = rawParameter (*pre, "LFFreqKnob");
    settings.lowMidSelector = rawParameter (*pre, "LMFreqKnob");
    settings.highMidSelector = rawParameter (*pre, "HMFreqKnob");
    settings.highBandSelector = rawParameter (*pre, "HFFreqKnob");

    constexpr int numBlocks = 40;
    auto input = programme (numBlocks * kBlockSize, rate);
    const auto low = sine (2, numBlocks * kBlockSize, 0.3f, 45.0f, rate);
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < input[channel].size(); ++i)
            input[channel][i] += low[channel][i];

    // The chains delay their input by the latency ahead of everything else; the separate equaliser
    // hears it delayed alike, and the chain without one is handed the result that much earlier,
    // since it delays it again (the equaliser's output for the leading silence is silence).
    const int latency = pre->getLatencySamples();
    Equaliser equaliser;
    equaliser.prepare ({ rate, static_cast<juce::uint32> (kBlockSize), 2 });
    auto equalised = delayedBy (input, latency);
    for (int start = 0; start < numBlocks * kBlockSize; start += kBlockSize)
    {
        float* channels[] = { equalised[0].data() + start, equalised[1].data() + start };
        ASSERT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (channels, 2, kBlockSize), settings));
    }
    for (auto& channel : equalised)
    {
        channel.erase (channel.begin(), channel.begin() + latency);
        channel.resize (input.front().size(), 0.0f);
    }

    const auto expected = processSignal (*withoutEqualiser, equalised, kBlockSize);
    const auto preOutput = processSignal (*pre, input, kBlockSize);
    const auto postOutput = processSignal (*post, input, kBlockSize);

    EXPECT_LE (largestDifference (preOutput, expected), 1.0e-6f);
    EXPECT_GT (largestDifference (postOutput, expected), 0.05f);
}

// The equaliser's Qs are fixed: its bandwidth knobs change nothing, even with both mid bells cut
// and boosted.
TEST (SignalChainTest, BandwidthKnobsChangeNothing)
{
    constexpr double rate = 44100.0;
    const Settings bells = { { "LMKnob", 8.0f }, { "HMKnob", -8.0f } };
    auto reference = makeChain (bells, rate);
    auto moved = makeChain (with (bells, { { "LMQKnob", 0.1f }, { "HMQKnob", 1.0f } }), rate);
    auto flat = makeChain ({}, rate);

    constexpr int numBlocks = 30;
    auto input = programme (numBlocks * kBlockSize, rate);
    auto movedOutput = input;
    for (int block = 0; block < numBlocks; ++block)
    {
        if (block == numBlocks / 2)
        {
            setParameter (*moved, "LMQKnob", 0.9f);
            setParameter (*moved, "HMQKnob", 0.2f);
        }
        processInPlace (*moved, movedOutput, block * kBlockSize, kBlockSize);
    }
    const auto referenceOutput = processSignal (*reference, input, kBlockSize);

    EXPECT_EQ (movedOutput, referenceOutput);
    EXPECT_GT (largestDifference (referenceOutput, processSignal (*flat, input, kBlockSize)), 0.05f) << "the bells must be heard";
}

// The width knobs give the width stage its targets only in blocks where the equaliser runs: with all
// five equaliser switches off a moved knob changes nothing until a switch is on again, and after
// that block the widths keep gliding to the values given there.
TEST (SignalChainTest, WidthKnobsTakeEffectOnlyInBlocksWhereTheEqualiserRuns)
{
    constexpr double rate = 44100.0;
    constexpr int movedBlock = 4;
    constexpr int equaliserBlock = 10;
    constexpr int lateMoveBlock = 12;
    constexpr int numBlocks = 32;
    const Settings widthOnEqualiserOff = with (kEqualiserOff, { { "EXPButton", 1.0f } });
    auto moved = makeChain (widthOnEqualiserOff, rate);
    auto unmoved = makeChain (widthOnEqualiserOff, rate);

    const auto input = programme (numBlocks * kBlockSize, rate);
    auto movedOutput = input;
    auto unmovedOutput = input;
    std::vector<double> differences;
    for (int block = 0; block < numBlocks; ++block)
    {
        if (block == movedBlock)
        {
            setParameter (*moved, "expLKnob", 0.0f);
            setParameter (*moved, "expHKnob", 1.0f);
        }
        if (block == equaliserBlock || block == equaliserBlock + 1)
            for (auto* processor : { moved.get(), unmoved.get() })
                setParameter (*processor, "LMButton", block == equaliserBlock ? 1.0f : 0.0f);
        if (block == lateMoveBlock)
        {
            // Equaliser off again: the unmoved twin keeps gliding to the neutral widths.
            setParameter (*unmoved, "expLKnob", 0.0f);
            setParameter (*unmoved, "expHKnob", 1.0f);
        }

        processInPlace (*moved, movedOutput, block * kBlockSize, kBlockSize);
        processInPlace (*unmoved, unmovedOutput, block * kBlockSize, kBlockSize);

        const auto start = static_cast<size_t> (block * kBlockSize);
        std::vector<float> difference;
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = start; i < start + kBlockSize; ++i)
                difference.push_back (movedOutput[channel][i] - unmovedOutput[channel][i]);
        differences.push_back (rms (difference, 0, difference.size()));
    }

    for (int block = 0; block < equaliserBlock; ++block)
        EXPECT_EQ (differences[static_cast<size_t> (block)], 0.0) << "block " << block;
    EXPECT_GT (differences[equaliserBlock], 0.0);
    // About twenty times further apart once the glides are through.
    EXPECT_GT (differences.back(), 10.0 * differences[equaliserBlock + 1]);
}

// A mono processor has no width stage, whatever its switch and knobs say.
TEST (SignalChainTest, MonoLayoutSkipsTheWidthStage)
{
    constexpr double rate = 44100.0;
    const Settings extremeWidths = { { "expLKnob", 0.0f }, { "expHKnob", 1.0f } };
    for (const int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << numChannels << " channels");
        auto widthOn = makeChain (with (extremeWidths, { { "EXPButton", 1.0f } }), rate, Networks::test, numChannels);
        auto widthOff = makeChain (extremeWidths, rate, Networks::test, numChannels);

        auto input = programme (40 * kBlockSize, rate);
        input.resize (static_cast<size_t> (numChannels));
        const auto on = processSignal (*widthOn, input, kBlockSize);
        const auto off = processSignal (*widthOff, input, kBlockSize);

        if (numChannels == 1)
            EXPECT_EQ (on, off);
        else
            EXPECT_GT (largestDifference (on, off), 0.05f);
    }
}

// =============================================================================================
// Golden recording of the whole chain

namespace
{
constexpr double kGoldenSeconds = 0.8;
constexpr float kGoldenTolerance = 1.0e-5f;
// Host blocks of varying size, none larger than the prepared size.
constexpr int kGoldenBlockSizes[] = { 512, 512, 300, 512, 77, 512 };
constexpr char kGoldenMagic[8] = { 'Q', 'G', 'O', 'L', 'D', 'F', '3', '2' };
constexpr std::uint32_t kGoldenVersion = 1;

struct GoldenCase
{
    const char* name;
    double sampleRate;
    Settings settings;
};

std::ostream& operator<< (std::ostream& stream, const GoldenCase& c) { return stream << c.name; }

// Every switch and knob away from its default, Ultra on and the equaliser ahead of the drive stage.
const Settings kGoldenCustomSettings = {
    { "ultraButton", 1.0f },  { "PREPOSTButton", 0.0f }, { "driveKnob", 0.72f },    { "driveTypeKnob", 3.0f },
    { "TYPEButton", 1.0f },   { "ATKButton", 0.0f },     { "AGButton", 0.0f },      { "intrimKnob", 3.0f },
    { "outtrimKnob", -2.5f }, { "drymixKnob", 70.0f },   { "outPKnob", 1.25f },     { "LPHPButton", 1.0f },
    { "hpKnob", 65.0f },      { "lpKnob", 14000.0f },    { "LFButton", 1.0f },      { "LFKnob", 5.5f },
    { "LFFreqKnob", 0.0f },   { "LMButton", 1.0f },      { "LMKnob", -4.0f },       { "LMFreqKnob", 3.0f },
    { "HMButton", 1.0f },     { "HMKnob", 3.0f },        { "HMFreqKnob", 5.0f },    { "HFButton", 1.0f },
    { "HFKnob", -6.0f },      { "HFFreqKnob", 1.0f },    { "EXPButton", 1.0f },     { "expLKnob", 0.2f },
    { "expHKnob", 0.8f },
};

// A fixed generator with a fixed mapping to floats: the input must not depend on the standard
// library's distributions.
class Xorshift32
{
public:
    explicit Xorshift32 (std::uint32_t seed) : state (seed) {}

    // Uniform in [-1, 1), exactly representable.
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }

private:
    std::uint32_t state;
};

// Tones on each channel, two bursts of independent noise and a level step up at 0.4 s that drives
// the networks harder.
Channels goldenInput (double sampleRate)
{
    const auto numSamples = static_cast<size_t> (std::lround (kGoldenSeconds * sampleRate));
    struct Tone
    {
        double amplitude, frequency, phase;
    };
    const std::array<std::array<Tone, 3>, 2> tones { { { { { 0.30, 110.0, 0.0 }, { 0.12, 1234.0, 0.0 }, { 0.05, 7000.0, 0.0 } } },
                                                       { { { 0.25, 165.0, 0.7 }, { 0.15, 2500.0, 0.0 }, { 0.04, 9500.0, 1.3 } } } } };
    Channels signal (2, std::vector<float> (numSamples));
    for (size_t channel = 0; channel < 2; ++channel)
    {
        Xorshift32 noise (0x9E3779B9u + static_cast<std::uint32_t> (channel));
        for (size_t i = 0; i < numSamples; ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            double x = 0.0;
            for (const auto& tone : tones[channel])
                x += tone.amplitude * std::sin (2.0 * SignalTestHelpers::pi * tone.frequency * t + tone.phase);
            const float burst = noise.next();
            if ((t >= 0.15 && t < 0.25) || (t >= 0.55 && t < 0.60))
                x += 0.35 * static_cast<double> (burst);
            signal[channel][i] = static_cast<float> ((t < 0.4 ? 0.5 : 1.6) * x);
        }
    }
    return signal;
}

Channels processGolden (GuipluginAudioProcessor& processor, Channels signal)
{
    const int length = static_cast<int> (signal.front().size());
    size_t next = 0;
    for (int start = 0; start < length;)
    {
        const int numSamples = std::min (kGoldenBlockSizes[next++ % std::size (kGoldenBlockSizes)], length - start);
        processInPlace (processor, signal, start, numSamples);
        start += numSamples;
    }
    return signal;
}

std::string goldenPath (const std::string& name)
{
    return std::string (QUILLON_TEST_FIXTURES_DIR) + "/golden/" + name + ".f32";
}

void appendLittleEndian (std::string& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<char> ((value >> shift) & 0xffu));
}

std::uint32_t readLittleEndian (const std::string& bytes, size_t offset)
{
    std::uint32_t value = 0;
    for (int b = 0; b < 4; ++b)
        value |= static_cast<std::uint32_t> (static_cast<unsigned char> (bytes[offset + static_cast<size_t> (b)])) << (8 * b);
    return value;
}

// Header: magic, version, sample rate in Hz, channels, samples per channel; then each channel's
// samples in turn as little-endian float32.
void writeGolden (const std::string& path, double sampleRate, const Channels& channels)
{
    std::string bytes (kGoldenMagic, sizeof (kGoldenMagic));
    appendLittleEndian (bytes, kGoldenVersion);
    appendLittleEndian (bytes, static_cast<std::uint32_t> (sampleRate));
    appendLittleEndian (bytes, static_cast<std::uint32_t> (channels.size()));
    appendLittleEndian (bytes, static_cast<std::uint32_t> (channels.front().size()));
    for (const auto& channel : channels)
        for (const float sample : channel)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &sample, sizeof (bits));
            appendLittleEndian (bytes, bits);
        }

    std::filesystem::create_directories (std::filesystem::path (path).parent_path());
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    ASSERT_TRUE (file.good()) << "could not write " << path;
}

// Empty when the file is missing or does not match the expected rate and shape.
Channels readGolden (const std::string& path, double sampleRate, size_t numChannels, size_t numSamples, std::string& problem)
{
    const auto bytes = readFile (path);
    constexpr size_t headerSize = sizeof (kGoldenMagic) + 4 * sizeof (std::uint32_t);
    if (bytes.size() < headerSize || bytes.compare (0, sizeof (kGoldenMagic), kGoldenMagic, sizeof (kGoldenMagic)) != 0)
    {
        problem = "missing or not a golden file";
        return {};
    }
    const size_t at = sizeof (kGoldenMagic);
    if (readLittleEndian (bytes, at) != kGoldenVersion || readLittleEndian (bytes, at + 4) != static_cast<std::uint32_t> (sampleRate)
        || readLittleEndian (bytes, at + 8) != numChannels || readLittleEndian (bytes, at + 12) != numSamples
        || bytes.size() != headerSize + numChannels * numSamples * sizeof (float))
    {
        problem = "its version, rate or shape does not match this test";
        return {};
    }

    Channels channels (numChannels, std::vector<float> (numSamples));
    size_t offset = headerSize;
    for (auto& channel : channels)
        for (auto& sample : channel)
        {
            const std::uint32_t bits = readLittleEndian (bytes, offset);
            std::memcpy (&sample, &bits, sizeof (sample));
            offset += sizeof (bits);
        }
    return channels;
}

bool regenerationRequested()
{
    const char* flag = std::getenv ("QUILLON_REGENERATE_GOLDEN");
    return flag != nullptr && std::string (flag) == "1";
}
} // namespace

class SignalChainGoldenTest : public ::testing::TestWithParam<GoldenCase>
{
};

// A fresh instance with the test network in every slot, so the recording pins the chain's sound and
// not the shipped models. Regenerate only deliberately (tests/fixtures/golden/README.md).
TEST_P (SignalChainGoldenTest, OutputMatchesTheRecording)
{
    const auto& c = GetParam();
    auto processor = makeChain (c.settings, c.sampleRate);
    const auto input = goldenInput (c.sampleRate);
    const auto output = processGolden (*processor, input);
    ASSERT_GT (largestDifference (output, input), 0.1f);

    const auto path = goldenPath (c.name);
    if (regenerationRequested())
    {
        writeGolden (path, c.sampleRate, output);
        GTEST_SKIP() << "wrote " << path << "; run again without QUILLON_REGENERATE_GOLDEN to check it";
    }

    std::string problem;
    const auto expected = readGolden (path, c.sampleRate, output.size(), output.front().size(), problem);
    ASSERT_FALSE (expected.empty()) << path << ": " << problem << " (see tests/fixtures/golden/README.md)";

    float largestError = 0.0f;
    size_t worstChannel = 0, worstSample = 0, samplesOutside = 0;
    for (size_t channel = 0; channel < output.size(); ++channel)
        for (size_t i = 0; i < output[channel].size(); ++i)
        {
            const float difference = std::abs (output[channel][i] - expected[channel][i]);
            // A NaN counts as the largest error there is.
            const float error = std::isnan (difference) ? std::numeric_limits<float>::infinity() : difference;
            if (error > kGoldenTolerance)
                ++samplesOutside;
            if (error > largestError)
            {
                largestError = error;
                worstChannel = channel;
                worstSample = i;
            }
        }

    EXPECT_EQ (samplesOutside, 0u) << "largest error " << largestError << " at channel " << worstChannel << ", sample "
                                   << worstSample << " (" << static_cast<double> (worstSample) / c.sampleRate
                                   << " s): got " << output[worstChannel][worstSample] << ", recorded "
                                   << expected[worstChannel][worstSample] << "; " << samplesOutside
                                   << " samples beyond " << kGoldenTolerance;
}

INSTANTIATE_TEST_SUITE_P (Chain, SignalChainGoldenTest,
                          ::testing::Values (GoldenCase { "defaults_44100", 44100.0, {} },
                                             GoldenCase { "defaults_96000", 96000.0, {} },
                                             GoldenCase { "custom_44100", 44100.0, kGoldenCustomSettings },
                                             GoldenCase { "custom_96000", 96000.0, kGoldenCustomSettings }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
