// The delay a host measures against the latency the plug-in reports: equal, within a sample, in
// every state of Ultra, Drive and Power, and across changes of them while audio runs.

#include "tests/engine/ProcessorTestSupport.h"
#include "tests/engine/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <vector>

using namespace ProcessorTestSupport;

namespace
{
constexpr int kBlockSize = 512;
constexpr int kLongestLag = 256;
constexpr float kNoiseAmplitude = 0.17f; // about -20 dBFS RMS

struct Mode
{
    bool ultra, drive, power;
};

std::ostream& operator<< (std::ostream& stream, const Mode& m)
{
    return stream << "Ultra " << (m.ultra ? "on" : "off") << ", Drive " << (m.drive ? "on" : "off") << ", Power "
                  << (m.power ? "on" : "off");
}

void setMode (GuipluginAudioProcessor& processor, const Mode& mode)
{
    setParameter (processor, "ultraButton", mode.ultra ? 1.0f : 0.0f);
    setParameter (processor, "DriveButton", mode.drive ? 1.0f : 0.0f);
    setParameter (processor, "powerButton", mode.power ? 1.0f : 0.0f);
}

// Networks that pass their input and no equaliser section: what remains of the chain is what
// delays the signal (the resampling, or the delay that matches it) and the fixed DC high-pass and
// 20 kHz low-pass, which every mode but bypass runs alike.
std::unique_ptr<GuipluginAudioProcessor> makeAligningChain (const Mode& mode, double sampleRate)
{
    auto processor = makeProcessor();
    const LstmModel passThrough;
    for (int slot = 0; slot < ModelBankLayout::kShippedModels; ++slot)
    {
        processor->getLeftModel (slot) = passThrough;
        processor->getRightModel (slot) = passThrough;
    }
    switchEqualiserOff (*processor);
    setMode (*processor, mode);
    prepare (*processor, sampleRate, kBlockSize);
    return processor;
}

Channels noiseSignal (int numSamples)
{
    Channels signal;
    for (unsigned channel = 0; channel < 2; ++channel)
        signal.push_back (SignalTestHelpers::noise (static_cast<size_t> (numSamples), 31 + channel, kNoiseAmplitude));
    return signal;
}

// What the output is compared with: the input through the fixed filters, or with the power off the
// input itself. The low-pass's phase (about half a sample at 44.1 kHz, one at 96 kHz, at low
// frequencies) is the same in every mode and belongs to the sound, not to the latency.
Channels alignmentReference (const Channels& input, double sampleRate, bool powerOn)
{
    if (! powerOn)
        return input;

    DriveOffReference filters (sampleRate, kBlockSize, 2);
    auto reference = input;
    const int length = static_cast<int> (input.front().size());
    for (int start = 0; start < length; start += kBlockSize)
        filters.process (reference, start, std::min (kBlockSize, length - start));
    return reference;
}

struct Delay
{
    double samples;     // the peak of the cross-correlation, refined between lags by a parabola
    double correlation; // normalised, at the best whole lag
};

// The delay of output against input over [from, to) of the output, found by cross-correlation.
Delay measureDelay (const std::vector<float>& input, const std::vector<float>& output, int from, int to)
{
    const auto energy = [from, to] (const std::vector<float>& samples, int shift)
    {
        double sum = 0.0;
        for (int i = from - shift; i < to - shift; ++i)
            sum += static_cast<double> (samples[static_cast<size_t> (i)]) * samples[static_cast<size_t> (i)];
        return sum;
    };

    std::vector<double> byLag (kLongestLag + 1);
    for (int lag = 0; lag <= kLongestLag; ++lag)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += static_cast<double> (output[static_cast<size_t> (i)]) * input[static_cast<size_t> (i - lag)];
        byLag[static_cast<size_t> (lag)] = sum;
    }

    int best = 0;
    for (int lag = 1; lag <= kLongestLag; ++lag)
        if (std::abs (byLag[static_cast<size_t> (lag)]) > std::abs (byLag[static_cast<size_t> (best)]))
            best = lag;

    double refined = best;
    if (best > 0 && best < kLongestLag)
    {
        const double left = std::abs (byLag[static_cast<size_t> (best - 1)]);
        const double centre = std::abs (byLag[static_cast<size_t> (best)]);
        const double right = std::abs (byLag[static_cast<size_t> (best + 1)]);
        const double curvature = left - 2.0 * centre + right;
        if (curvature < 0.0)
            refined += 0.5 * (left - right) / curvature;
    }
    return { refined, std::abs (byLag[static_cast<size_t> (best)]) / std::sqrt (energy (output, 0) * energy (input, best)) };
}

// The oversampler's own delay, fractional: the delay of the one path that runs through it.
double resamplingDelay (double sampleRate)
{
    juce::dsp::Oversampling<float> oversampler (2, sampleRate <= 48000.0 ? 1 : 0,
                                                juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    return static_cast<double> (oversampler.getLatencyInSamples());
}

double expectedDelay (const Mode& mode, double sampleRate, int reported)
{
    return mode.power && mode.ultra && mode.drive ? resamplingDelay (sampleRate) : static_cast<double> (reported);
}

struct LatencyCase
{
    double sampleRate;
    Mode mode;
};

std::ostream& operator<< (std::ostream& stream, const LatencyCase& c)
{
    return stream << c.sampleRate << " Hz, " << c.mode;
}

std::vector<LatencyCase> everyRateAndMode()
{
    std::vector<LatencyCase> cases;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool ultra : { false, true })
            for (const bool drive : { false, true })
                for (const bool power : { false, true })
                    cases.push_back ({ rate, { ultra, drive, power } });
    return cases;
}

class LatencyTest : public ::testing::TestWithParam<LatencyCase>
{
};
} // namespace

TEST_P (LatencyTest, MeasuredDelayIsTheReportedLatency)
{
    const auto& c = GetParam();
    auto processor = makeAligningChain (c.mode, c.sampleRate);
    const int reported = processor->getLatencySamples();
    EXPECT_EQ (reported, static_cast<int> (resamplingDelay (c.sampleRate)))
        << "the same latency whatever the mode: the oversampler's in whole samples";

    const int length = static_cast<int> (c.sampleRate);
    const auto input = noiseSignal (length);
    const auto output = processSignal (*processor, input, kBlockSize);
    const auto reference = alignmentReference (input, c.sampleRate, c.mode.power);

    // The second half second: past the fade-in of the first blocks and the output gain's glide.
    for (size_t channel = 0; channel < 2; ++channel)
    {
        const auto delay = measureDelay (reference[channel], output[channel], length / 2, length);
        SCOPED_TRACE (testing::Message() << "channel " << channel << ": measured " << delay.samples << ", reported " << reported);
        EXPECT_GT (delay.correlation, 0.9);
        EXPECT_LT (std::abs (delay.samples - reported), 1.0);
        // What is left is the oversampler's fraction of a sample, on its own path only.
        EXPECT_NEAR (delay.samples, expectedDelay (c.mode, c.sampleRate, reported), 0.05);
    }
    EXPECT_EQ (processor->getLatencySamples(), reported);
}

INSTANTIATE_TEST_SUITE_P (EveryRateAndMode, LatencyTest, ::testing::ValuesIn (everyRateAndMode()));

// A host's own bypass delays the block like the power switch: its output is the input delayed by
// the latency, going on from the processed blocks before it without a gap or a repeat, and the
// processed blocks after it go on from it.
TEST (LatencyTest, HostBypassIsDelayedByTheLatency)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        auto processor = makeAligningChain ({ false, true, true }, rate);
        auto twin = makeAligningChain ({ false, true, true }, rate);
        const int latency = processor->getLatencySamples();
        const auto input = noiseSignal (12 * kBlockSize);
        auto output = input;
        auto twinOutput = input;

        // Blocks 4 to 7 bypassed by the host, by the power switch in the twin.
        for (int block = 0; block < 12; ++block)
        {
            const bool bypassed = block >= 4 && block < 8;
            setParameter (*twin, "powerButton", bypassed ? 0.0f : 1.0f);
            processInPlace (*twin, twinOutput, block * kBlockSize, kBlockSize);
            if (! bypassed)
            {
                processInPlace (*processor, output, block * kBlockSize, kBlockSize);
                continue;
            }
            float* channels[] = { output[0].data() + block * kBlockSize, output[1].data() + block * kBlockSize };
            juce::AudioBuffer<float> buffer (channels, 2, kBlockSize);
            juce::MidiBuffer midi;
            processor->processBlockBypassed (buffer, midi);
        }

        for (size_t channel = 0; channel < 2; ++channel)
        {
            for (int i = 4 * kBlockSize; i < 8 * kBlockSize; ++i)
                ASSERT_EQ (output[channel][static_cast<size_t> (i)], input[channel][static_cast<size_t> (i - latency)])
                    << "channel " << channel << ", sample " << i;
            EXPECT_EQ (output[channel], twinOutput[channel]) << "channel " << channel;
        }
    }
}

class LatencyWhilePlayingTest : public ::testing::TestWithParam<double>
{
};

// Switches moved while audio runs: the reported latency never changes and every stretch between
// two moves is delayed by it.
TEST_P (LatencyWhilePlayingTest, SwitchesMovedWhilePlayingKeepTheDelay)
{
    const Mode sequence[] = {
        { false, true, true }, { true, true, true }, { true, false, true }, { true, true, true },
        { true, true, false }, { false, true, false }, { false, true, true }, { false, false, true },
        { true, true, true },  { false, true, true },
    };
    constexpr int blocksPerMode = 24; // the longest model switch takes nine blocks
    constexpr int numBlocks = blocksPerMode * static_cast<int> (std::size (sequence));

    const double rate = GetParam();
    auto processor = makeAligningChain (sequence[0], rate);
    const int reported = processor->getLatencySamples();
    const auto input = noiseSignal (numBlocks * kBlockSize);
    const auto filtered = alignmentReference (input, rate, true);
    auto output = input;

    for (int block = 0; block < numBlocks; ++block)
    {
        if (block % blocksPerMode == 0)
            setMode (*processor, sequence[block / blocksPerMode]);
        processInPlace (*processor, output, block * kBlockSize, kBlockSize);
        ASSERT_EQ (processor->getLatencySamples(), reported) << "block " << block;
    }

    for (int m = 1; m < static_cast<int> (std::size (sequence)); ++m)
    {
        const auto& mode = sequence[m];
        SCOPED_TRACE (testing::Message() << "stretch " << m << ": " << mode);
        // The second half of the stretch: past the fade of a model switch.
        const int from = (m * blocksPerMode + blocksPerMode / 2) * kBlockSize;
        const int to = (m + 1) * blocksPerMode * kBlockSize;
        for (size_t channel = 0; channel < 2; ++channel)
        {
            const auto& reference = mode.power ? filtered : input;
            const auto delay = measureDelay (reference[channel], output[channel], from, to);
            EXPECT_GT (delay.correlation, 0.9);
            EXPECT_LT (std::abs (delay.samples - reported), 1.0) << "measured " << delay.samples;
            EXPECT_NEAR (delay.samples, expectedDelay (mode, rate, reported), 0.05);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryRate, LatencyWhilePlayingTest, ::testing::Values (44100.0, 48000.0, 96000.0));
