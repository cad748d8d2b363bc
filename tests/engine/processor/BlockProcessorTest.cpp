#include "engine/mix/MixStage.h"
#include "tests/engine/ProcessorTestSupport.h"
#include "tests/engine/SignalTestHelpers.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace ProcessorTestSupport;

namespace
{
// Runs a processor with the networks off past the switch that follows construction and the 0.1 s
// gain ramps, then releases and prepares it again, so the next blocks start from fresh filters,
// models and oversamplers with settled gains, and only the three fade-in steps of a preparation.
void settle (GuipluginAudioProcessor& processor, double sampleRate, int blockSize)
{
    prepare (processor, sampleRate, blockSize);
    const int channels = processor.getTotalNumInputChannels();
    processSignal (processor, sine (channels, 16 * 1024, 0.5f, 997.0f, sampleRate), blockSize);
    processor.releaseResources();
    prepare (processor, sampleRate, blockSize);
}

// Gain of the three fade-in steps that follow every preparation, then 1.
float fadeInGain (int block, int i, int blockSize)
{
    switch (block)
    {
        case 0: return 0.5f;
        case 1: return 0.75f;
        case 2: return 0.9330127f + static_cast<float> (i) * (1.0f - 0.9330127f) / static_cast<float> (blockSize);
        default: return 1.0f;
    }
}

float rms (const std::vector<float>& samples, size_t from)
{
    return static_cast<float> (SignalTestHelpers::rms (samples, from, samples.size()));
}

// The compressor stage with a network per channel, built from the framework's parts and fresh
// models: drive gain, networks (oversampled two times when asked), DC high-pass, 20 kHz low-pass.
Channels expectedWithNetworks (const std::string& modelText, double sampleRate, bool oversampled, float drive,
                               Channels signal, int blockSize)
{
    using Biquad = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    const auto numChannels = signal.size();
    const juce::dsp::ProcessSpec processSpec { sampleRate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (numChannels) };

    // Without a model text the models stay empty and pass audio through.
    std::array<std::unique_ptr<LstmModel>, 2> models { std::make_unique<LstmModel>(), std::make_unique<LstmModel>() };
    if (! modelText.empty())
        for (auto& model : models)
            model->loadFromJson (modelText);

    juce::dsp::Oversampling<float> oversampler (numChannels, sampleRate <= 48000.0 ? 1 : 0,
                                                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    oversampler.initProcessing (static_cast<size_t> (blockSize));
    Biquad highPass (juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 7.0));
    Biquad lowPass (juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 20000.0));
    highPass.prepare (processSpec);
    lowPass.prepare (processSpec);

    const int length = static_cast<int> (signal.front().size());
    for (int start = 0; start < length; start += blockSize)
    {
        std::vector<float*> pointers;
        for (auto& channel : signal)
            pointers.push_back (channel.data() + start);
        juce::dsp::AudioBlock<float> block (pointers.data(), numChannels, static_cast<size_t> (blockSize));
        block.multiplyBy (drive);

        auto networkBlock = oversampled ? oversampler.processSamplesUp (block) : block;
        for (size_t channel = 0; channel < numChannels; ++channel)
            models[channel]->process (networkBlock.getChannelPointer (channel), networkBlock.getChannelPointer (channel),
                                      static_cast<int> (networkBlock.getNumSamples()));
        if (oversampled)
            oversampler.processSamplesDown (block);

        highPass.process (juce::dsp::ProcessContextReplacing<float> (block));
        lowPass.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    return signal;
}
} // namespace

// Bypassed, the block comes out as it went in, only delayed by the latency the processed signal has
// too, so that switching the power never shifts the track.
TEST (BlockProcessorTest, PowerOffPassesTheBlockUntouchedAndZeroesTheLevelMeters)
{
    auto processor = makeProcessor();
    prepare (*processor, 44100.0, 256);
    const int latency = processor->getLatencySamples();
    ASSERT_GT (latency, 0);
    auto input = sine (2, 4096 + 256, 0.7f, 1234.0f, 44100.0);
    auto output = input;
    for (int start = 0; start < 4096; start += 256)
        processInPlace (*processor, output, start, 256);
    ASSERT_GT (processor->peakLevel1.load(), 0.0f);
    ASSERT_GT (processor->rmsLevel2.load(), 0.0f);

    setParameter (*processor, "powerButton", 0.0f);
    input[1][4096 + 17] = std::numeric_limits<float>::quiet_NaN(); // nothing, not even a guard, touches it
    output[1][4096 + 17] = input[1][4096 + 17];
    processInPlace (*processor, output, 4096, 256);
    for (size_t channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (output[channel].data() + 4096, input[channel].data() + 4096 - latency, 256 * sizeof (float)), 0)
            << "channel " << channel;
    for (const auto* meter : { &processor->peakLevel1, &processor->rmsLevel1, &processor->peakLevel2, &processor->rmsLevel2 })
        EXPECT_EQ (meter->load(), 0.0f);
}

TEST (BlockProcessorTest, PowerOffVuReadingEasesToOneAfterTheFirstPreparationOnly)
{
    auto processor = makeProcessor();
    setParameter (*processor, "powerButton", 0.0f);
    prepare (*processor, 44100.0, 64);
    auto block = sine (2, 64, 0.5f, 440.0f, 44100.0);

    for (int step = 2; step <= 44; ++step)
    {
        processInPlace (*processor, block, 0, 64);
        ASSERT_NEAR (processor->vuValue.load(), static_cast<float> (step) / 44.0f, 1.0e-5f) << "block " << step - 1;
    }
    processInPlace (*processor, block, 0, 64);
    EXPECT_EQ (processor->vuValue.load(), 1.0f);

    processor->releaseResources();
    prepare (*processor, 44100.0, 64);
    processInPlace (*processor, block, 0, 64);
    EXPECT_EQ (processor->vuValue.load(), 1.0f);
}

// With the drive switch off the stage is the input trim, the DC high-pass and the 20 kHz low-pass,
// then the output trim.
TEST (BlockProcessorTest, DriveOffChainIsTrimsAndTheTwoFilters)
{
    struct Case
    {
        float inputTrimDb, outputTrimDb, amplitude;
    };
    const Case cases[] = { { 0.0f, 0.0f, 0.5f }, { -12.0f, 0.0f, 0.5f }, { 6.0f, -3.5f, 0.3f }, { 0.0f, 0.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "trims " << c.inputTrimDb << " / " << c.outputTrimDb << " dB, amplitude " << c.amplitude);
        auto processor = makeProcessor();
        switchEqualiserOff (*processor);
        setParameter (*processor, "DriveButton", 0.0f);
        setParameter (*processor, "intrimKnob", c.inputTrimDb);
        setParameter (*processor, "outtrimKnob", c.outputTrimDb);
        prepare (*processor, 44100.0, 512);
        DriveOffReference reference (44100.0, 512, 2);

        auto input = sine (2, 30 * 512, c.amplitude, 997.0f, 44100.0);
        for (auto& sample : input[1])
            sample *= 0.5f;
        const auto output = processSignal (*processor, input, 512);
        auto expected = delayedBy (input, processor->getLatencySamples());
        for (int start = 0; start < 30 * 512; start += 512)
        {
            // Block 4 is the first of the pair swapped in by that switch, high-passed at 5 Hz.
            reference.setHighPassHz (start == 4 * 512 ? 5.0 : 7.0);
            reference.process (expected, start, 512, c.inputTrimDb, c.outputTrimDb);
        }

        // After the switch that follows construction (crossfade and eight steps) the two agree.
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 10 * 512; i < expected[channel].size(); ++i)
                ASSERT_NEAR (output[channel][i], expected[channel][i], 1.0e-6f) << "channel " << channel << ", sample " << i;
    }

    EXPECT_FLOAT_EQ (juce::Decibels::decibelsToGain (-12.0f), 0.25118864f);
}

// The networks run per channel, channel 0 through the left bank and channel 1 through the right,
// oversampled two times in Ultra mode at base rates, with the drive gain in front of them.
TEST (BlockProcessorTest, DriveOnRunsTheActivePairOnEachChannel)
{
    struct Case
    {
        const char* what;
        double sampleRate;
        int channels;
        bool ultra;
        int slot;
        bool oversampled;
    };
    const Case cases[] = {
        { "stereo at 44.1 kHz", 44100.0, 2, false, 2, false },
        { "stereo Ultra at 44.1 kHz: networks at 88.2 kHz", 44100.0, 2, true, 42, true },
        { "stereo Ultra at 96 kHz: no oversampling", 96000.0, 2, true, 42, false },
        { "mono at 48 kHz: left bank only", 48000.0, 1, false, 22, false },
        { "mono Ultra at 48 kHz", 48000.0, 1, true, 42, true },
    };
    const auto modelText = fixtureText ("lstm_model_input1.json");
    ASSERT_FALSE (modelText.empty());
    constexpr int blockSize = 256;
    constexpr float drive = 0.6f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        if (c.channels == 1)
        {
            const auto mono = juce::AudioChannelSet::mono();
            ASSERT_TRUE (processor->setBusesLayout ({ { mono }, { mono } }));
        }
        // Mono: the right bank's slot stays empty, so running it would pass the audio through.
        ASSERT_TRUE (processor->getLeftModel (c.slot).loadFromJson (modelText));
        if (c.channels == 2)
        {
            ASSERT_TRUE (processor->getRightModel (c.slot).loadFromJson (modelText));
        }
        switchEqualiserOff (*processor);
        setParameter (*processor, "driveKnob", drive);
        setParameter (*processor, "ultraButton", c.ultra ? 1.0f : 0.0f);
        settle (*processor, c.sampleRate, blockSize);
        // Settled: the make-up gain that follows the drive has reached its target.
        const float makeup = MixStage::makeupGainFor (true, drive, 0.0f, c.sampleRate, c.ultra);
        ASSERT_EQ (processor->getActiveLeftModel(), &processor->getLeftModel (c.slot));

        auto input = sine (c.channels, 12 * blockSize, 0.4f, 330.0f, c.sampleRate);
        if (c.channels == 2)
            for (auto& sample : input[1])
                sample *= -0.3f;
        const auto output = processSignal (*processor, input, blockSize);
        // Without the oversampler the input is delayed by as much as the oversampler would delay it.
        const auto aligned = delayedBy (input, c.oversampled ? 0 : processor->getLatencySamples());
        const auto expected = expectedWithNetworks (modelText, c.sampleRate, c.oversampled, drive, aligned, blockSize);
        const auto withoutNetworks = expectedWithNetworks ({}, c.sampleRate, c.oversampled, drive, aligned, blockSize);

        for (size_t channel = 0; channel < input.size(); ++channel)
        {
            float largestNetworkEffect = 0.0f;
            for (size_t i = 0; i < expected[channel].size(); ++i)
                largestNetworkEffect = std::max (largestNetworkEffect, std::abs (expected[channel][i] - withoutNetworks[channel][i]));
            ASSERT_GT (largestNetworkEffect, 0.01f);

            for (int i = 0; i < 12 * blockSize; ++i)
            {
                const auto index = static_cast<size_t> (i);
                ASSERT_NEAR (output[channel][index], makeup * fadeInGain (i / blockSize, i % blockSize, blockSize) * expected[channel][index], 2.0e-5f * makeup)
                    << "channel " << channel << ", sample " << i;
            }
        }
    }
}

TEST (BlockProcessorTest, ShippedNetworkCompressesLoudInput)
{
    int numBytes = 0;
    ASSERT_NE (BinaryData::getNamedResource ("S_R3_C_44_json", numBytes), nullptr);

    // Quiet and loud sines at full drive; the networks' polarity is inverted until the equaliser
    // turns it back, so levels are compared, not samples.
    auto gainFor = [] (float amplitude)
    {
        auto processor = makeProcessor();
        setParameter (*processor, "driveKnob", 1.0f);
        settle (*processor, 44100.0, 512);
        const auto input = sine (2, 88200, amplitude, 200.0f, 44100.0);
        const auto output = processSignal (*processor, input, 512);
        EXPECT_NE (output, input);
        return rms (output[0], 44100) / rms (input[0], 44100);
    };

    const float quietGain = gainFor (0.03f);
    const float loudGain = gainFor (1.0f);
    EXPECT_GT (quietGain, 0.5f);
    EXPECT_LT (juce::Decibels::gainToDecibels (loudGain), juce::Decibels::gainToDecibels (quietGain) - 6.0f);
}

TEST (BlockProcessorTest, MonoLayoutMetersItsOneChannelTwice)
{
    auto processor = makeProcessor();
    const auto mono = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor->setBusesLayout ({ { mono }, { mono } }));
    setParameter (*processor, "DriveButton", 0.0f);
    prepare (*processor, 44100.0, 512);
    processSignal (*processor, sine (1, 44100, 0.5f, 440.0f, 44100.0), 512);

    EXPECT_NEAR (processor->peakLevel1.load(), 0.5f, 0.01f);
    EXPECT_NEAR (processor->rmsLevel1.load(), 0.5f / std::sqrt (2.0f), 0.01f);
    EXPECT_EQ (processor->peakLevel2.load(), processor->peakLevel1.load());
    EXPECT_EQ (processor->rmsLevel2.load(), processor->rmsLevel1.load());
}

TEST (BlockProcessorTest, MetersFollowEachChannelsPeakAndRms)
{
    auto processor = makeProcessor();
    setParameter (*processor, "DriveButton", 0.0f);
    prepare (*processor, 44100.0, 441);
    auto input = sine (2, 44100, 0.8f, 1000.0f, 44100.0);
    for (auto& sample : input[1])
        sample *= 0.25f;
    processSignal (*processor, input, 441);

    // The last 300 ms are past the fade; the 20 kHz low-pass leaves 1 kHz alone.
    EXPECT_NEAR (processor->peakLevel1.load(), 0.8f, 0.01f);
    EXPECT_NEAR (processor->peakLevel2.load(), 0.2f, 0.0025f);
    EXPECT_NEAR (processor->rmsLevel1.load(), 0.8f / std::sqrt (2.0f), 0.005f);
    EXPECT_NEAR (processor->rmsLevel2.load(), 0.2f / std::sqrt (2.0f), 0.00125f);
}

TEST (BlockProcessorTest, VuReadingComparesTheLevelsAroundTheNetworks)
{
    struct Case
    {
        const char* what;
        float amplitude;
        float expected; // after two seconds of the sine
    };
    // Networks off, so both levels are the sine's RMS (amplitude / sqrt 2), exponent 0.1 × (1 + 3 × 0.1496).
    const float exponent = 0.1f * (1.0f + 3.0f * 0.1496f);
    const Case cases[] = {
        { "silence: full reading", 0.0f, 1.0f },
        { "equal levels of 0.5", 0.70710678f, std::pow (static_cast<float> (20.0 * std::log10 (std::pow (0.5, -2.2)) / 81.0), exponent) },
        { "levels of 2: output under the input's curve", 2.8284271f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        setParameter (*processor, "DriveButton", 0.0f);
        prepare (*processor, 44100.0, 512);
        auto signal = sine (2, 2 * 44100, c.amplitude, 997.0f, 44100.0);
        processSignal (*processor, signal, 512);
        EXPECT_NEAR (processor->vuValue.load(), c.expected, 1.0e-3f);
    }

    // Silence lifts the reading by a tenth of the remaining distance per block. (Networks off: a
    // network answers silence with its biases.)
    auto processor = makeProcessor();
    setParameter (*processor, "DriveButton", 0.0f);
    prepare (*processor, 44100.0, 512);
    auto silence = sine (2, 512, 0.0f, 997.0f, 44100.0);
    float expected = processor->vuValue.load();
    for (int block = 0; block < 20; ++block)
    {
        processInPlace (*processor, silence, 0, 512);
        expected = 0.1f + 0.9f * expected;
        ASSERT_NEAR (processor->vuValue.load(), expected, 1.0e-6f) << "block " << block;
    }
}
