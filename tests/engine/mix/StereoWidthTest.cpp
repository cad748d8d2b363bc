/*
 * Tests StereoWidth, which splits a stereo block at 300 Hz and 3 kHz with first-order crossovers,
 * scales the side of the low and high bands by their widths and sums the three bands back. A
 * double-precision ReferenceStage built from ReferenceFirstOrder sections gives the expected
 * output. Both start from zero filter states, which is why widths are settled on silence before
 * comparing. Further tests cover the linear width glides and when they step, mono blocks, the
 * state kept across release and prepare, and the static applyStereoWidth.
 */
#include "engine/mix/StereoWidth.h"
#include "tests/engine/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using SignalTestHelpers::pi;

constexpr int kBlockSize = 512;
constexpr int kSignalLength = 4096;
constexpr double kDesignRate = 44100.0;
// Float filters against double references, three bands summed.
constexpr double kTolerance = 2.0e-5;

using StereoSignal = std::array<std::vector<float>, 2>;
using StereoReference = std::array<std::vector<double>, 2>;

juce::dsp::ProcessSpec processSpecFor (double sampleRate, int numChannels = 2)
{
    return { sampleRate, static_cast<juce::uint32> (kBlockSize), static_cast<juce::uint32> (numChannels) };
}

// Half a second of samples, 22050 at 44.1 kHz; the tests expect a width k steps into its glide
// from 0 to be k over this count of its target.
int glideLength (double sampleRate) { return static_cast<int> (std::floor (0.5 * sampleRate)); }

// First-order sections from the bilinear transform with pre-warping at the design rate:
// low-pass n (1 + z^-1) / ((n + 1) + (n - 1) z^-1), high-pass (1 - z^-1) / (same), n = tan(pi fc / 44100).
class ReferenceFirstOrder
{
public:
    // Normalised by (n + 1) so the leading denominator term is 1; b0 equals b1, which gives unity
    // gain at DC.
    static ReferenceFirstOrder lowPass (double cutoff)
    {
        const double n = std::tan (pi * cutoff / kDesignRate);
        return { n / (n + 1.0), n / (n + 1.0), (n - 1.0) / (n + 1.0) };
    }

    // b1 = -b0 puts a zero at DC; with the low-pass of the same cutoff the two numerators add up
    // to the shared denominator, so the two outputs sum to the input.
    static ReferenceFirstOrder highPass (double cutoff)
    {
        const double n = std::tan (pi * cutoff / kDesignRate);
        return { 1.0 / (n + 1.0), -1.0 / (n + 1.0), (n - 1.0) / (n + 1.0) };
    }

    // Direct form: y = b0 x + b1 x[n-1] - a1 y[n-1], keeping one input and one output of memory.
    double process (double x)
    {
        const double y = b0 * x + b1 * previousInput - a1 * previousOutput;
        previousInput = x;
        previousOutput = y;
        return y;
    }

    void reset() { previousInput = previousOutput = 0.0; }

private:
    ReferenceFirstOrder (double b0In, double b1In, double a1In) : b0 (b0In), b1 (b1In), a1 (a1In) {}

    double b0, b1, a1;
    double previousInput = 0.0;
    double previousOutput = 0.0;
};

// The stage as a listener would describe it: bands at 300 Hz and 3 kHz; each outer band's side
// scaled by twice its width, L' = (L + R) / 2 + w (L - R); the three bands summed.
class ReferenceStage
{
public:
    StereoReference process (const StereoSignal& input, double lowWidth, double highWidth)
    {
        // Sized from the left channel; the right channel must be at least as long.
        StereoReference output { std::vector<double> (input[0].size()), std::vector<double> (input[0].size()) };

        for (size_t i = 0; i < input[0].size(); ++i)
        {
            std::array<double, 2> low {}, middle {}, high {};
            for (size_t ch = 0; ch < 2; ++ch)
            {
                const double x = input[ch][i];
                low[ch] = lowBand[ch].process (x);
                // The middle band is the 3 kHz low-pass followed by the 300 Hz high-pass, each
                // channel with its own filter states.
                middle[ch] = middleHighPass[ch].process (middleLowPass[ch].process (x));
                high[ch] = highBand[ch].process (x);
            }

            // Side is L - R, not halved, so a width of 0.5 gives L and R back unchanged: 0.5(L +
            // R) + 0.5(L - R) = L; a width of 0 makes the band mono and 1 doubles its side.
            const double lowMid = 0.5 * (low[0] + low[1]);
            const double lowSide = low[0] - low[1];
            const double highMid = 0.5 * (high[0] + high[1]);
            const double highSide = high[0] - high[1];
            output[0][i] = lowMid + lowWidth * lowSide + middle[0] + highMid + highWidth * highSide;
            output[1][i] = lowMid - lowWidth * lowSide + middle[1] + highMid - highWidth * highSide;
        }
        return output;
    }

    // Matches a stage whose outer crossovers were cleared while its middle band filters keep their
    // state.
    void resetOuterBands()
    {
        for (auto& filter : lowBand)
            filter.reset();
        for (auto& filter : highBand)
            filter.reset();
    }

private:
    std::array<ReferenceFirstOrder, 2> lowBand { ReferenceFirstOrder::lowPass (300.0), ReferenceFirstOrder::lowPass (300.0) };
    std::array<ReferenceFirstOrder, 2> middleLowPass { ReferenceFirstOrder::lowPass (3000.0), ReferenceFirstOrder::lowPass (3000.0) };
    std::array<ReferenceFirstOrder, 2> middleHighPass { ReferenceFirstOrder::highPass (300.0), ReferenceFirstOrder::highPass (300.0) };
    std::array<ReferenceFirstOrder, 2> highBand { ReferenceFirstOrder::highPass (3000.0), ReferenceFirstOrder::highPass (3000.0) };
};

// Different content on the two channels in every band: a shared 80 Hz tone with a phase offset
// plus independent noise.
StereoSignal testSignal (double sampleRate, int numSamples = kSignalLength)
{
    StereoSignal signal { SignalTestHelpers::noise (static_cast<size_t> (numSamples), 31, 0.3f),
                          SignalTestHelpers::noise (static_cast<size_t> (numSamples), 32, 0.3f) };
    for (int i = 0; i < numSamples; ++i)
    {
        // 80 Hz falls in the low band, and the one-radian offset on the right channel gives that
        // band a side signal.
        const double phase = 2.0 * pi * 80.0 * i / sampleRate;
        signal[0][static_cast<size_t> (i)] += static_cast<float> (0.5 * std::sin (phase));
        signal[1][static_cast<size_t> (i)] += static_cast<float> (0.5 * std::sin (phase + 1.0));
    }
    return signal;
}

StereoSignal silence (int numSamples) { return { std::vector<float> (static_cast<size_t> (numSamples)), std::vector<float> (static_cast<size_t> (numSamples)) }; }

// Runs the signal through the stage in blocks of at most kBlockSize.
StereoSignal processInBlocks (StereoWidth& stage, StereoSignal signal, int blockSize = kBlockSize)
{
    // The signal is taken by value and processed in place through pointers into that copy, so the
    // caller's signal stays intact and the processed copy is returned.
    const int numSamples = static_cast<int> (signal[0].size());
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block is shorter when the length is not a multiple of blockSize.
        const int length = std::min (blockSize, numSamples - start);
        float* channels[] = { signal[0].data() + start, signal[1].data() + start };
        stage.process (juce::dsp::AudioBlock<float> (channels, 2, static_cast<size_t> (length)));
    }
    return signal;
}

// Brings both widths to their targets on silence, which leaves the crossover states at 0.
void settleWidths (StereoWidth& stage, float lowWidth, float highWidth)
{
    stage.setWidthTargets (lowWidth, highWidth);
    // Stops once both widths match exactly, or after 200 blocks; from 0, each 512-sample stereo
    // block moves a glide 1025 steps, so the 48000 steps at 96 kHz take 47 blocks.
    for (int block = 0; block < 200 && (stage.getLowWidth() != lowWidth || stage.getHighWidth() != highWidth); ++block)
        processInBlocks (stage, silence (kBlockSize));
    ASSERT_EQ (stage.getLowWidth(), lowWidth);
    ASSERT_EQ (stage.getHighWidth(), highWidth);
}

// Largest absolute sample error over both channels, float output against double reference.
double maxDifference (const StereoSignal& actual, const StereoReference& expected)
{
    double worst = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < actual[ch].size(); ++i)
            worst = std::max (worst, std::abs (actual[ch][i] - expected[ch][i]));
    return worst;
}
} // namespace

struct WidthCase
{
    const char* name;
    double sampleRate;
    float lowWidth;
    float highWidth;
};

std::ostream& operator<< (std::ostream& stream, const WidthCase& c) { return stream << c.name; }

class StereoWidthBandsTest : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P (StereoWidthBandsTest, OutputIsTheSumOfTheBandsWithTheOuterBandsWidened)
{
    const auto& c = GetParam();
    StereoWidth stage;
    stage.prepare (processSpecFor (c.sampleRate));
    // Settling on silence keeps the crossover states at zero, matching the fresh reference.
    settleWidths (stage, c.lowWidth, c.highWidth);

    const auto input = testSignal (c.sampleRate);
    const auto output = processInBlocks (stage, input);

    // The crossovers keep their 44.1 kHz design at every rate.
    ReferenceStage reference;
    const auto expected = reference.process (input, c.lowWidth, c.highWidth);
    EXPECT_LT (maxDifference (output, expected), kTolerance);
}

// Each band is moved on its own at 44.1 or 48 kHz, and both are moved together at 96 kHz.
INSTANTIATE_TEST_SUITE_P (
    Widths, StereoWidthBandsTest,
    ::testing::Values (WidthCase { "NeutralAt44k", 44100.0, 0.5f, 0.5f },
                       WidthCase { "LowBandMonoAt44k", 44100.0, 0.0f, 0.5f },
                       WidthCase { "LowBandSideDoubledAt44k", 44100.0, 1.0f, 0.5f },
                       WidthCase { "HighBandMonoAt48k", 48000.0, 0.5f, 0.0f },
                       WidthCase { "BothMovedAt96k", 96000.0, 0.25f, 1.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (StereoWidthTest, NeutralWidthsColourTheSignal)
{
    StereoWidth stage;
    stage.prepare (processSpecFor (44100.0));
    // A width of 0.5 leaves each band's channels as they are, so any difference comes from the
    // bands not summing back to the input.
    settleWidths (stage, 0.5f, 0.5f);

    const auto input = testSignal (44100.0);
    const auto output = processInBlocks (stage, input);

    float worst = 0.0f;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[ch].size(); ++i)
            worst = std::max (worst, std::abs (output[ch][i] - input[ch][i]));
    // Far above rounding: first-order bands do not sum back to the input.
    EXPECT_GT (worst, 0.01f);
}

TEST (StereoWidthTest, WidthTakesOneStepBeforeEachBlockAndOnePerSampleAndChannelAfterIt)
{
    const double sampleRate = 44100.0;
    // 22050 steps at 44.1 kHz; a width k steps into its glide is k / 22050 of its target.
    const auto steps = static_cast<float> (glideLength (sampleRate));
    StereoWidth stage;
    stage.prepare (processSpecFor (sampleRate));
    ASSERT_EQ (stage.getLowWidth(), 0.0f) << "a fresh stage starts its glides at 0";

    // The glides start at 0 here, so the first block uses 1/22050 and 0.8/22050.
    stage.setWidthTargets (1.0f, 0.8f);
    const auto input = testSignal (sampleRate, kBlockSize);
    const auto output = processInBlocks (stage, input);

    // The whole first block uses the widths after a single step.
    ReferenceStage reference;
    EXPECT_LT (maxDifference (output, reference.process (input, 1.0f / steps, 0.8f / steps)), kTolerance);
    // After the first block: one step before it and one per sample on each of its two channels, 1
    // + 2 × 512 = 1025 steps.
    EXPECT_NEAR (stage.getLowWidth(), (1 + 2 * kBlockSize) / steps, 1.0e-5f);
    EXPECT_NEAR (stage.getHighWidth(), 0.8f * (1 + 2 * kBlockSize) / steps, 1.0e-5f);

    processInBlocks (stage, silence (256), 256);
    // A 256-sample block adds 1 + 2 × 256 = 513 steps, 1538 in all.
    EXPECT_NEAR (stage.getLowWidth(), (2 + 2 * kBlockSize + 2 * 256) / steps, 1.0e-5f);
}

TEST (StereoWidthTest, MonoBlocksAreSkippedAndTheGlidesWait)
{
    StereoWidth stage;
    stage.prepare (processSpecFor (44100.0, 1));
    stage.setWidthTargets (1.0f, 1.0f);

    auto samples = SignalTestHelpers::noise (kBlockSize, 41);
    const auto original = samples;
    float* channels[] = { samples.data() };
    // A one-channel block: its samples must come back untouched and neither width may step.
    stage.process (juce::dsp::AudioBlock<float> (channels, 1, kBlockSize));

    EXPECT_EQ (samples, original);
    EXPECT_EQ (stage.getLowWidth(), 0.0f);
    EXPECT_EQ (stage.getHighWidth(), 0.0f);
}

TEST (StereoWidthTest, ReleaseClearsTheOuterCrossoversWhileTheMiddleBandRingsOn)
{
    const double sampleRate = 44100.0;
    const auto processSpec = processSpecFor (sampleRate);
    StereoWidth stage;
    stage.prepare (processSpec);
    settleWidths (stage, 0.5f, 0.5f);

    ReferenceStage reference;
    const auto input = testSignal (sampleRate, 2048);
    ASSERT_LT (maxDifference (processInBlocks (stage, input), reference.process (input, 0.5, 0.5)), kTolerance);

    // After release and prepare the widths read 1 rather than the 0.5 they were settled at, and
    // only the outer crossovers restart from zero.
    stage.release();
    stage.prepare (processSpec);
    EXPECT_EQ (stage.getLowWidth(), 1.0f);
    EXPECT_EQ (stage.getHighWidth(), 1.0f);

    // Only the outer bands are cleared in the reference, so its middle band still holds its state
    // from the 2048 input samples.
    reference.resetOuterBands();
    const auto output = processInBlocks (stage, silence (kBlockSize));
    const auto expected = reference.process (silence (kBlockSize), 1.0, 1.0);
    EXPECT_LT (maxDifference (output, expected), kTolerance);

    float loudest = 0.0f;
    for (const auto& channel : output)
        for (const float sample : channel)
            loudest = std::max (loudest, std::abs (sample));
    // The middle band is still ringing from the earlier signal, so silence in does not give
    // silence out.
    EXPECT_GT (loudest, 1.0e-3f) << "the middle band's filters keep their states";
}

class ApplyStereoWidthTest : public ::testing::TestWithParam<std::pair<float, float>>
{
};

TEST_P (ApplyStereoWidthTest, ScalesTheSideOfTheFirstTwoChannels)
{
    // Each pair is the width passed and the width expected to take effect: values below 0 act as 0
    // and values above 1 act as 1.
    const auto [width, effectiveWidth] = GetParam();
    constexpr int numSamples = 64;
    std::array<std::vector<float>, 3> channels { SignalTestHelpers::noise (numSamples, 51),
                                                 SignalTestHelpers::noise (numSamples, 52),
                                                 SignalTestHelpers::noise (numSamples, 53) };
    const auto original = channels;
    float* pointers[] = { channels[0].data(), channels[1].data(), channels[2].data() };

    // Three channels, of which only the first two form the stereo pair; the third must come out
    // unchanged.
    StereoWidth::applyStereoWidth (juce::dsp::AudioBlock<float> (pointers, 3, numSamples), width);

    for (size_t i = 0; i < numSamples; ++i)
    {
        const float left = original[0][i];
        const float right = original[1][i];
        const float mid = 0.5f * (left + right);
        const float side = left - right;
        // The same mid/side rule as the reference stage, using the clamped width.
        EXPECT_NEAR (channels[0][i], mid + effectiveWidth * side, 1.0e-6f);
        EXPECT_NEAR (channels[1][i], mid - effectiveWidth * side, 1.0e-6f);
    }
    EXPECT_EQ (channels[2], original[2]);
}

INSTANTIATE_TEST_SUITE_P (Widths, ApplyStereoWidthTest,
                          ::testing::Values (std::pair { 0.0f, 0.0f }, std::pair { 0.25f, 0.25f },
                                             std::pair { 0.5f, 0.5f }, std::pair { 1.0f, 1.0f },
                                             std::pair { -0.5f, 0.0f }, std::pair { 1.5f, 1.0f }));
