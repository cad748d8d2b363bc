/*
 * Measures an equaliser stage and its filter sections against analytic responses and checks the
 * stage's block behaviour. The section tests drive one shelf, bell or one-pole filter alone with a
 * unit impulse and compare its measured magnitude at probe frequencies with pre-warped analogue
 * prototypes. The stage tests prepare an Equaliser, call settle so every glide reaches its target,
 * and then inspect output, getters, or an impulse response whose magnitude must equal the product
 * of the enabled sections. They also cover bypass, glide timing and restarts after release,
 * selector table lookups, which states preparation clears, channel limits, stability near Nyquist,
 * and matching bits across block sizes.
 */
#include "engine/equaliser/Equaliser.h"
#include "engine/equaliser/OnePoleFilter.h"
#include "engine/equaliser/StateVariableSection.h"
#include "tests/engine/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using SignalTestHelpers::magnitudeAt;
using SignalTestHelpers::pi;
using SignalTestHelpers::toDecibels;

// Used as the maximum block size in every ProcessSpec, as the length of settle's silence blocks,
// and as the length of most noise buffers.
constexpr int kBlockSize = 512;
// 2^17 = 131072 samples, about 2.97 s at 44.1 kHz, so the slow tails of low-frequency sections are
// captured before the response is cut off.
constexpr size_t kResponseLength = 1 << 17;
// Allowed gap in decibels between a measured and an analytic magnitude at each probe frequency.
constexpr double kResponseToleranceDb = 0.1;
// The sections at unity gain pass the signal analytically; what remains is float rounding.
constexpr float kRoundingTolerance = 1.0e-5f;

// Two channels unless told otherwise; the single-section tests ask for one channel and read only
// channel 0.
juce::dsp::ProcessSpec processSpecFor (double sampleRate, int numChannels = 2)
{
    return { sampleRate, static_cast<juce::uint32> (kBlockSize), static_cast<juce::uint32> (numChannels) };
}

// Half a second of samples rounded down: 22050 at 44.1 kHz, 24000 at 48 kHz, 48000 at 96 kHz. The
// glide tests expect every glide to take exactly this many samples.
int glideLength (double sampleRate) { return static_cast<int> (std::floor (0.5 * sampleRate)); }

// Linear amplitude from decibels: 16 dB gives about 6.31 and 6 dB about 1.995.
float decibelsToGain (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

// ---------------------------------------------------------------------------------------------
// Analogue prototypes through the bilinear transform with pre-warping: a trapezoidal state-variable
// filter tuned with g = tan(pi fc / fs) has exactly the response H(s) at s = j tan(pi f / fs) / g.

std::complex<double> warpedS (double frequency, double sampleRate, double cutoff)
{
    // At f equal to the cutoff the ratio is 1, so the prototype is evaluated at s = j, its
    // normalised corner. As f nears fs / 2 the numerator tangent grows without bound.
    return { 0.0, std::tan (pi * frequency / sampleRate) / std::tan (pi * cutoff / sampleRate) };
}

// Shelf of gain A^2 below fc: H(s) = (s^2 + k A s + A^2) / (s^2 + k s + 1), with the prototype
// tuned to fc * gain^(1/4) so that the midpoint gain A lands on fc.
double lowShelfMagnitude (double frequency, double sampleRate, double cutoff, double q, double gain)
{
    // a is A, the square root of the linear shelf gain. At s = 0 the response is A^2 / 1, the full
    // gain, and as s grows it tends to 1.
    const double a = std::sqrt (gain);
    const double k = 1.0 / q;
    // Scaling s by gain^(1/4) = sqrt(A) puts the point where |H| = A exactly on the cutoff. For a
    // 16 dB boost, gain is about 6.31 and A about 2.51, so the magnitude at the cutoff is about
    // 2.51, or 8 dB.
    const auto s = warpedS (frequency, sampleRate, cutoff) * std::pow (gain, 0.25);
    return std::abs ((s * s + k * a * s + a * a) / (s * s + k * s + 1.0));
}

// Bell of gain A^2 at fc: H(s) = (s^2 + k A s + 1) / (s^2 + (k / A) s + 1).
double bellMagnitude (double frequency, double sampleRate, double centre, double q, double gain)
{
    // At s = j the s^2 + 1 terms cancel and |H| = (k A) / (k / A) = A^2, the full bell gain. At DC
    // and as s grows large it returns to 1.
    const double a = std::sqrt (gain);
    const double k = 1.0 / q;
    const auto s = warpedS (frequency, sampleRate, centre);
    return std::abs ((s * s + k * a * s + 1.0) / (s * s + (k / a) * s + 1.0));
}

double onePoleLowPassMagnitude (double frequency, double sampleRate, double cutoff)
{
    // At the cutoff s = j, so the magnitude is 1 / sqrt(2), about -3 dB, and it falls toward 0 as
    // the frequency approaches Nyquist.
    return std::abs (1.0 / (1.0 + warpedS (frequency, sampleRate, cutoff)));
}

double onePoleHighPassMagnitude (double frequency, double sampleRate, double cutoff)
{
    // The magnitude is 0 at DC, 1 / sqrt(2) at the cutoff and tends to 1 above it.
    const auto s = warpedS (frequency, sampleRate, cutoff);
    return std::abs (s / (1.0 + s));
}

std::vector<double> probeFrequencies (double sampleRate, std::vector<double> extra = {})
{
    // Fixed probes spread from 10 Hz to 20 kHz. The section test adds the section's own frequency
    // through extra.
    std::vector<double> probes { 10.0, 20.0, 50.0, 100.0, 330.0, 1000.0, 3000.0, 6800.0, 12000.0, 16000.0, 20000.0 };
    probes.insert (probes.end(), extra.begin(), extra.end());
    // Drops probes at or above 0.49 of the rate, where the warped s tends to infinity. At 44.1 kHz
    // the limit is about 21609 Hz, so 20 kHz stays in.
    probes.erase (std::remove_if (probes.begin(), probes.end(), [sampleRate] (double f) { return f >= 0.49 * sampleRate; }),
                  probes.end());
    return probes;
}

// ---------------------------------------------------------------------------------------------
EqualiserSettings allSwitchesOff()
{
    // Every switch is set to off while the other fields keep their defaults, so each test enables
    // only the sections it measures.
    EqualiserSettings settings;
    settings.driveOn = false;
    settings.lowHighPassOn = false;
    settings.lowShelfOn = false;
    settings.lowMidOn = false;
    settings.highMidOn = false;
    settings.highBandOn = false;
    return settings;
}

// Runs silence until every glide has reached its target; silence leaves the filter states at 0.
void settle (Equaliser& equaliser, const EqualiserSettings& settings, double sampleRate, int numChannels = 2)
{
    // Silence only: with zero input the filter states stay at zero, so settling changes nothing
    // but the glides.
    juce::AudioBuffer<float> silence (numChannels, kBlockSize);
    // Runs floor(L / 512) + 1 blocks, which is always more than L samples. At 44.1 kHz that is 44
    // blocks, or 22528 samples, against a glide of 22050. The caller must enable at least one
    // section, because process returns false when every section is off and the assertion would
    // fail.
    for (int done = 0; done <= glideLength (sampleRate); done += kBlockSize)
    {
        silence.clear();
        ASSERT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (silence), settings));
    }
}

// Channel 0's response to a unit impulse on both channels; channel 1 must respond identically.
std::vector<float> stageImpulseResponse (Equaliser& equaliser, const EqualiserSettings& settings)
{
    // Both channels get the same impulse, so any channel mismatch shows a per-channel state or
    // coefficient difference.
    juce::AudioBuffer<float> buffer (2, static_cast<int> (kResponseLength));
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    EXPECT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (buffer), settings));

    std::vector<float> response (buffer.getReadPointer (0), buffer.getReadPointer (0) + kResponseLength);
    const std::vector<float> secondChannel (buffer.getReadPointer (1), buffer.getReadPointer (1) + kResponseLength);
    // Exact equality of every sample, not a tolerance.
    EXPECT_EQ (response, secondChannel);
    return response;
}

juce::AudioBuffer<float> noiseBuffer (int numChannels, int numSamples, unsigned seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Each channel's seed is offset by its channel index so the channels carry different
        // noise.
        const auto samples = SignalTestHelpers::noise (static_cast<size_t> (numSamples), seed + static_cast<unsigned> (channel));
        buffer.copyFrom (channel, 0, samples.data(), numSamples);
    }
    return buffer;
}

// expectedSign = -1 compares the output with the negated input, which is the polarity the drive
// switch produces.
float maxDifference (const float* actual, const float* expected, int numSamples, float expectedSign = 1.0f)
{
    float worst = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        worst = std::max (worst, std::abs (actual[i] - expectedSign * expected[i]));
    return worst;
}
} // namespace

// =============================================================================================
// The sections on their own, coefficients held: measured against the analytic response.

enum class SectionKind
{
    lowShelf,
    bell,
    onePoleLowPass,
    onePoleHighPass
};

// One section measured on its own with coefficients held. q and gainDb are only read for shelves
// and bells; the one-pole cases set them to 1 and 0.
struct SectionCase
{
    const char* name;
    SectionKind kind;
    double sampleRate;
    float frequency;
    float q;
    float gainDb;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<< (std::ostream& stream, const SectionCase& c) { return stream << c.name; }

class EqualiserSectionResponseTest : public ::testing::TestWithParam<SectionCase>
{
protected:
    // All three filter types are prepared and tuned for every case, but only the one the kind
    // selects is run, on channel 0, for kResponseLength samples.
    static std::vector<float> impulseResponse (const SectionCase& c)
    {
        const auto processSpec = processSpecFor (c.sampleRate, 1);
        const float gain = decibelsToGain (c.gainDb);
        LowShelfFilter shelf;
        EqBandFilter bell;
        OnePoleFilter onePole;
        shelf.prepare (processSpec);
        bell.prepare (processSpec);
        onePole.prepare (processSpec);
        shelf.setParameters (c.frequency, c.q, gain);
        bell.setParameters (c.frequency, c.q, gain);
        // The one-pole takes pi times the cutoff in hertz, the same pi * f product that warpedS
        // uses.
        onePole.setPiTimesCutoff (juce::MathConstants<float>::pi * c.frequency);

        std::vector<float> response (kResponseLength);
        for (size_t n = 0; n < kResponseLength; ++n)
        {
            const float x = n == 0 ? 1.0f : 0.0f;
            switch (c.kind)
            {
                case SectionKind::lowShelf:        response[n] = shelf.processSample (0, x); break;
                case SectionKind::bell:            response[n] = bell.processSample (0, x); break;
                case SectionKind::onePoleLowPass:  response[n] = onePole.processLowPass (0, x); break;
                case SectionKind::onePoleHighPass: response[n] = onePole.processHighPass (0, x); break;
            }
        }
        return response;
    }

    static double analyticMagnitude (const SectionCase& c, double frequency)
    {
        // Double-precision form of decibelsToGain, so the reference carries no float rounding.
        const double gain = std::pow (10.0, c.gainDb / 20.0);
        switch (c.kind)
        {
            case SectionKind::lowShelf:        return lowShelfMagnitude (frequency, c.sampleRate, c.frequency, c.q, gain);
            case SectionKind::bell:            return bellMagnitude (frequency, c.sampleRate, c.frequency, c.q, gain);
            case SectionKind::onePoleLowPass:  return onePoleLowPassMagnitude (frequency, c.sampleRate, c.frequency);
            case SectionKind::onePoleHighPass: return onePoleHighPassMagnitude (frequency, c.sampleRate, c.frequency);
        }
        // Unreachable for the four enumerators; it only satisfies the compiler's return check.
        return 0.0;
    }
};

TEST_P (EqualiserSectionResponseTest, MeasuredMagnitudeMatchesTheAnalyticResponse)
{
    const auto& c = GetParam();
    const auto response = impulseResponse (c);

    // The section's own frequency is probed too: its corner, shelf midpoint or bell centre.
    for (const double frequency : probeFrequencies (c.sampleRate, { c.frequency }))
    {
        const double measured = toDecibels (magnitudeAt (response, frequency, c.sampleRate));
        const double expected = toDecibels (analyticMagnitude (c, frequency));
        EXPECT_NEAR (measured, expected, kResponseToleranceDb) << "at " << frequency << " Hz";
    }
}

// The name lambda turns each case's name into the test name, so names must be valid identifiers
// and unique.
INSTANTIATE_TEST_SUITE_P (
    Sections, EqualiserSectionResponseTest,
    ::testing::Values (SectionCase { "LowShelfBoost50HzAt44k", SectionKind::lowShelf, 44100.0, 50.0f, 0.3f, 16.0f },
                       SectionCase { "LowShelfCut160HzAt96k", SectionKind::lowShelf, 96000.0, 160.0f, 0.3f, -16.0f },
                       SectionCase { "LowMidBoost110HzAt44k", SectionKind::bell, 44100.0, 110.0f, 0.8f, 10.0f },
                       SectionCase { "HighMidCut3300HzAt48k", SectionKind::bell, 48000.0, 3300.0f, 0.8f, -10.0f },
                       SectionCase { "HighBandBoost8kHzAt44k", SectionKind::bell, 44100.0, 8000.0f, 0.3f, 16.0f },
                       SectionCase { "HighBandCut16kHzAt96k", SectionKind::bell, 96000.0, 16000.0f, 0.3f, -16.0f },
                       SectionCase { "HighPass20HzAt44k", SectionKind::onePoleHighPass, 44100.0, 20.0f, 1.0f, 0.0f },
                       SectionCase { "HighPass110HzAt96k", SectionKind::onePoleHighPass, 96000.0, 110.0f, 1.0f, 0.0f },
                       SectionCase { "LowPass20kHzAt44k", SectionKind::onePoleLowPass, 44100.0, 20000.0f, 1.0f, 0.0f },
                       SectionCase { "LowPass8kHzAt48k", SectionKind::onePoleLowPass, 48000.0, 8000.0f, 1.0f, 0.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// =============================================================================================
// The stage.

TEST (EqualiserTest, AllSwitchesOffLeavesTheBlockUntouchedEvenWithTheDriveOn)
{
    // Uses the default two-channel spec at 44.1 kHz.
    Equaliser equaliser;
    equaliser.prepare (processSpecFor (44100.0));

    auto settings = allSwitchesOff();
    // The drive is on and a shelf gain is set, but with no section on the stage must report
    // nothing done and leave every sample bit for bit, including the drive's sign.
    settings.driveOn = true;
    settings.lowShelfGainDb = 12.0f;

    auto buffer = noiseBuffer (2, kBlockSize, 11);
    const auto original = buffer;
    EXPECT_FALSE (equaliser.process (juce::dsp::AudioBlock<float> (buffer), settings));

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < kBlockSize; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));
}

TEST (EqualiserTest, SkippedBlocksFreezeEveryGlide)
{
    // Checks that blocks the stage skips do not advance any glide.
    const double sampleRate = 44100.0;
    Equaliser equaliser;
    equaliser.prepare (processSpecFor (sampleRate));

    auto on = allSwitchesOff();
    on.lowMidOn = true;
    on.lowMidSelector = 1.0f;
    const auto off = allSwitchesOff();

    // After the first preparation every glide starts at 0.
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();
    ASSERT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (buffer), on));
    // Frequency step per sample for a glide from 0 to 110 Hz: 110 / 22050, about 0.00499 Hz.
    const float step = 110.0f / static_cast<float> (glideLength (sampleRate));
    // After 100 samples from the first preparation the glide has reached 100 steps, about 0.499
    // Hz, showing the glide starts from 0.
    EXPECT_NEAR (equaliser.getLowMidBand().getFrequency(), 100.0f * step, 1.0e-3f);

    // Ten skipped blocks of 100 samples each must leave the glides where they were.
    for (int block = 0; block < 10; ++block)
        EXPECT_FALSE (equaliser.process (juce::dsp::AudioBlock<float> (buffer), off));

    juce::AudioBuffer<float> oneSample (2, 1);
    oneSample.clear();
    ASSERT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (oneSample), on));
    // One more sample gives step 101, not 1101, so the skipped blocks did not count toward the
    // glide.
    EXPECT_NEAR (equaliser.getLowMidBand().getFrequency(), 101.0f * step, 1.0e-3f);
    // The gain glides over the same length from 0 toward 1, reaching 101 / 22050, about 0.00458.
    EXPECT_NEAR (equaliser.getLowMidBand().getGain(), 101.0f / static_cast<float> (glideLength (sampleRate)), 1.0e-5f);
}

// sectionSwitch points at the one bool field the case turns on. The gain fields stay at their
// defaults, which the test expects to be unity.
struct UnityCase
{
    const char* name;
    bool EqualiserSettings::*sectionSwitch;
    bool driveOn;
};

std::ostream& operator<< (std::ostream& stream, const UnityCase& c) { return stream << c.name; }

class EqualiserUnityTest : public ::testing::TestWithParam<UnityCase>
{
};

TEST_P (EqualiserUnityTest, SettledUnityGainsPassTheSignalNegatedOnlyWhileTheDriveIsOn)
{
    const auto& c = GetParam();
    const double sampleRate = 44100.0;
    Equaliser equaliser;
    equaliser.prepare (processSpecFor (sampleRate));

    auto settings = allSwitchesOff();
    // Turns on the single section this case names through the member pointer.
    settings.*c.sectionSwitch = true;
    settings.driveOn = c.driveOn;
    settle (equaliser, settings, sampleRate);

    constexpr int numSamples = 8192;
    auto buffer = noiseBuffer (2, numSamples, 5);
    const auto original = buffer;
    ASSERT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (buffer), settings));

    // With the drive on, the unity-gain stage must output the negated input, and otherwise the
    // input itself, within float rounding.
    const float sign = c.driveOn ? -1.0f : 1.0f;
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LT (maxDifference (buffer.getReadPointer (channel), original.getReadPointer (channel), numSamples, sign),
                   kRoundingTolerance)
            << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P (
    OneSwitchOn, EqualiserUnityTest,
    ::testing::Values (UnityCase { "LowShelfDriveOn", &EqualiserSettings::lowShelfOn, true },
                       UnityCase { "LowShelfDriveOff", &EqualiserSettings::lowShelfOn, false },
                       UnityCase { "LowMidDriveOn", &EqualiserSettings::lowMidOn, true },
                       UnityCase { "LowMidDriveOff", &EqualiserSettings::lowMidOn, false },
                       UnityCase { "HighMidDriveOn", &EqualiserSettings::highMidOn, true },
                       UnityCase { "HighMidDriveOff", &EqualiserSettings::highMidOn, false },
                       UnityCase { "HighBandDriveOn", &EqualiserSettings::highBandOn, true },
                       UnityCase { "HighBandDriveOff", &EqualiserSettings::highBandOn, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Checks both the shelf's table entry and its response shape.
TEST (EqualiserTest, LowShelfAt160HzWithSixteenDecibelsLiftsTheLowsAboutSixTimes)
{
    const double sampleRate = 44100.0;
    Equaliser equaliser;
    equaliser.prepare (processSpecFor (sampleRate));

    auto settings = allSwitchesOff();
    settings.lowShelfOn = true;
    // Selector 2 selects the last low-shelf entry, 160 Hz, with Q 0.3, as the getters confirm.
    settings.lowShelfSelector = 2.0f;
    settings.lowShelfGainDb = 16.0f;
    settle (equaliser, settings, sampleRate);
    EXPECT_FLOAT_EQ (equaliser.getLowShelf().getFrequency(), 160.0f);
    EXPECT_FLOAT_EQ (equaliser.getLowShelf().getQ(), 0.3f);

    const auto response = stageImpulseResponse (equaliser, settings);
    const double lowGain = std::pow (10.0, 16.0 / 20.0); // about 6.31

    // At DC the shelf gives the full boost, about 6.31, within 0.1 percent. At 5 Hz it is still
    // within 1 percent.
    EXPECT_NEAR (magnitudeAt (response, 0.0, sampleRate), lowGain, 1.0e-3 * lowGain);
    EXPECT_NEAR (magnitudeAt (response, 5.0, sampleRate), lowGain, 0.01 * lowGain);
    // The midpoint of the shelf, half the boost in dB, sits on the frequency.
    EXPECT_NEAR (magnitudeAt (response, 160.0, sampleRate), std::sqrt (lowGain), 0.01);
    // Well above the shelf, at 10 kHz, the gain is back to unity.
    EXPECT_NEAR (magnitudeAt (response, 10000.0, sampleRate), 1.0, 0.005);
}

class EqualiserHighBandTest : public ::testing::TestWithParam<double>
{
};

// Distinguishes the high band from a shelf by its return to unity above the centre frequency.
TEST_P (EqualiserHighBandTest, At8kHzIsABellThatReturnsToUnityOnBothSides)
{
    const double sampleRate = GetParam();
    Equaliser equaliser;
    equaliser.prepare (processSpecFor (sampleRate));

    auto settings = allSwitchesOff();
    settings.highBandOn = true;
    // Selector 0 selects 8 kHz with Q 0.3.
    settings.highBandSelector = 0.0f;
    settings.highBandGainDb = 16.0f;
    settle (equaliser, settings, sampleRate);
    EXPECT_FLOAT_EQ (equaliser.getHighBand().getFrequency(), 8000.0f);
    EXPECT_FLOAT_EQ (equaliser.getHighBand().getQ(), 0.3f);

    const auto response = stageImpulseResponse (equaliser, settings);
    const auto levelAt = [&] (double frequency) { return toDecibels (magnitudeAt (response, frequency, sampleRate)); };

    // The full 16 dB boost appears at the centre frequency, and unity within 0.1 dB at 100 Hz.
    EXPECT_NEAR (levelAt (8000.0), 16.0, 0.05);
    EXPECT_NEAR (levelAt (100.0), 0.0, 0.1);
    // A shelf would hold +16 dB up to Nyquist; the bell is back within a decibel of unity.
    EXPECT_NEAR (levelAt (0.49 * sampleRate), 0.0, 1.0);
    // The level falls steadily above the centre: 16 kHz is below 12 kHz, which is below 8 kHz.
    EXPECT_LT (levelAt (16000.0), levelAt (12000.0));
    EXPECT_LT (levelAt (12000.0), levelAt (8000.0));
}

INSTANTIATE_TEST_SUITE_P (SampleRates, EqualiserHighBandTest, ::testing::Values (44100.0, 96000.0));

class EqualiserGlideTest : public ::testing::TestWithParam<double>
{
};

// Checks glide length, shape and landing point, sample by sample.
TEST_P (EqualiserGlideTest, SelectorStepGlidesLinearlyOverHalfASecondOfSamples)
{
    const double sampleRate = GetParam();
    Equaliser equaliser;
    equaliser.prepare (processSpecFor (sampleRate));

    auto settings = allSwitchesOff();
    settings.lowMidOn = true;
    settings.lowMidSelector = 1.0f;
    settle (equaliser, settings, sampleRate);
    // After settling, the frequency sits exactly on 110 Hz, selector 1's entry.
    ASSERT_EQ (equaliser.getLowMidBand().getFrequency(), 110.0f);

    settings.lowMidSelector = 2.0f;
    // At 44.1 kHz there are 22050 steps of 110 / 22050 Hz each, from 110 toward 220 Hz.
    const int steps = glideLength (sampleRate);
    juce::AudioBuffer<float> oneSample (2, 1);
    float previous = 110.0f;
    float worstDeviation = 0.0f;

    // One-sample blocks expose the frequency after every sample. Eight extra samples check that it
    // stays on the target.
    for (int n = 1; n <= steps + 8; ++n)
    {
        oneSample.clear();
        ASSERT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (oneSample), settings));
        const float frequency = equaliser.getLowMidBand().getFrequency();

        // Before the last step the frequency must rise on every sample and must not reach 220
        // early. Its distance from the ideal line is tracked.
        if (n < steps)
        {
            ASSERT_GT (frequency, previous) << "sample " << n;
            ASSERT_NE (frequency, 220.0f) << "arrived early, at sample " << n;
            const float line = 110.0f + 110.0f * static_cast<float> (n) / static_cast<float> (steps);
            worstDeviation = std::max (worstDeviation, std::abs (frequency - line));
        }
        else
        {
            // From sample steps onward the frequency must equal the target exactly, so the glide
            // lands without rounding error.
            ASSERT_EQ (frequency, 220.0f) << "sample " << n;
        }
        previous = frequency;
    }

    // The glide adds a float step per sample; its rounding drifts by a fraction of a hertz.
    EXPECT_LT (worstDeviation, 0.25f);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, EqualiserGlideTest, ::testing::Values (44100.0, 48000.0, 96000.0));

enum class Band
{
    lowShelf,
    lowMid,
    highMid,
    high
};

// selectorSequence is applied in order, with a settle after each value, and the band's final
// frequency and Q are compared exactly.
struct SelectorCase
{
    const char* name;
    Band band;
    std::vector<float> selectorSequence;
    float expectedFrequency;
    float expectedQ;
};

std::ostream& operator<< (std::ostream& stream, const SelectorCase& c) { return stream << c.name; }

class EqualiserSelectorTest : public ::testing::TestWithParam<SelectorCase>
{
};

TEST_P (EqualiserSelectorTest, SelectorsPickTableFrequenciesAndOnlyExactIndicesCount)
{
    const auto& c = GetParam();
    const double sampleRate = 44100.0;
    Equaliser equaliser;
    equaliser.prepare (processSpecFor (sampleRate));

    auto settings = allSwitchesOff();
    for (const float selector : c.selectorSequence)
    {
        switch (c.band)
        {
            case Band::lowShelf: settings.lowShelfOn = true; settings.lowShelfSelector = selector; break;
            case Band::lowMid:   settings.lowMidOn = true;   settings.lowMidSelector = selector; break;
            case Band::highMid:  settings.highMidOn = true;  settings.highMidSelector = selector; break;
            case Band::high:     settings.highBandOn = true; settings.highBandSelector = selector; break;
        }
        settle (equaliser, settings, sampleRate);
    }

    // Reads the current frequency and Q of the band under test in one immediately invoked lambda.
    const auto frequencyAndQ = [&]() -> std::pair<float, float>
    {
        switch (c.band)
        {
            case Band::lowShelf: return { equaliser.getLowShelf().getFrequency(), equaliser.getLowShelf().getQ() };
            case Band::lowMid:   return { equaliser.getLowMidBand().getFrequency(), equaliser.getLowMidBand().getQ() };
            case Band::highMid:  return { equaliser.getHighMidBand().getFrequency(), equaliser.getHighMidBand().getQ() };
            case Band::high:     return { equaliser.getHighBand().getFrequency(), equaliser.getHighBand().getQ() };
        }
        // Unreachable for the four bands; the -1 pair only satisfies the compiler's return check.
        return { -1.0f, -1.0f };
    }();

    // Exact comparison: settle runs past the glide's end, so the glide has landed on the table
    // value.
    EXPECT_EQ (frequencyAndQ.first, c.expectedFrequency);
    EXPECT_EQ (frequencyAndQ.second, c.expectedQ);
}

INSTANTIATE_TEST_SUITE_P (
    Tables, EqualiserSelectorTest,
    ::testing::Values (SelectorCase { "LowShelfFirst", Band::lowShelf, { 0.0f }, 50.0f, 0.3f },
                       SelectorCase { "LowShelfLast", Band::lowShelf, { 2.0f }, 160.0f, 0.3f },
                       SelectorCase { "LowMidFirst", Band::lowMid, { 0.0f }, 60.0f, 0.8f },
                       SelectorCase { "LowMidLast", Band::lowMid, { 6.0f }, 820.0f, 0.8f },
                       SelectorCase { "HighMidFirst", Band::highMid, { 0.0f }, 1200.0f, 0.8f },
                       SelectorCase { "HighMidLast", Band::highMid, { 6.0f }, 8200.0f, 0.8f },
                       SelectorCase { "HighBandFirst", Band::high, { 0.0f }, 8000.0f, 0.3f },
                       SelectorCase { "HighBandLast", Band::high, { 2.0f }, 16000.0f, 0.3f },
                       SelectorCase { "FractionKeepsPrevious", Band::lowMid, { 3.0f, 2.5f }, 330.0f, 0.8f },
                       SelectorCase { "PastTheTableKeepsPrevious", Band::highMid, { 4.0f, 7.0f }, 5600.0f, 0.8f },
                       SelectorCase { "NothingLookedUpYetIsZero", Band::lowShelf, { -1.0f }, 0.0f, 0.3f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (EqualiserTest, AfterReleaseGlidesRestartFromOneAndGainsStayAtUnityUntilTheyMove)
{
    const double sampleRate = 44100.0;
    const auto processSpec = processSpecFor (sampleRate);
    const int steps = glideLength (sampleRate);
    Equaliser equaliser;
    equaliser.prepare (processSpec);

    auto settings = allSwitchesOff();
    settings.lowShelfOn = true;
    settings.lowShelfSelector = 2.0f;
    settings.lowShelfGainDb = 16.0f;
    settle (equaliser, settings, sampleRate);
    ASSERT_FLOAT_EQ (equaliser.getLowShelf().getGain(), decibelsToGain (16.0f));

    // Release then prepare: unlike the first preparation, where glides start at 0, here they
    // restart from 1.
    equaliser.release();
    equaliser.prepare (processSpec);

    juce::AudioBuffer<float> oneSample (2, 1);
    oneSample.clear();
    ASSERT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (oneSample), settings));
    // After one sample the frequency is 1 + 159 / 22050 and Q is 1 - 0.7 / 22050, both on their
    // way from 1 to 160 Hz and Q 0.3.
    EXPECT_NEAR (equaliser.getLowShelf().getFrequency(), 1.0f + 159.0f / static_cast<float> (steps), 1.0e-4f);
    EXPECT_NEAR (equaliser.getLowShelf().getQ(), 1.0f - 0.7f / static_cast<float> (steps), 1.0e-6f);
    // The gain restarts at 1 and does not glide back to the 16 dB value, because the gain setting
    // itself has not changed.
    EXPECT_EQ (equaliser.getLowShelf().getGain(), 1.0f);

    settle (equaliser, settings, sampleRate);
    EXPECT_EQ (equaliser.getLowShelf().getFrequency(), 160.0f);
    EXPECT_EQ (equaliser.getLowShelf().getGain(), 1.0f) << "the gain parameter did not move";

    // Only a change to the gain setting starts a new gain glide, here to about 1.995.
    settings.lowShelfGainDb = 6.0f;
    settle (equaliser, settings, sampleRate);
    EXPECT_EQ (equaliser.getLowShelf().getGain(), decibelsToGain (6.0f));
}

TEST (EqualiserTest, PreparationKeepsTheOnePoleStatesButClearsTheStateVariableSections)
{
    const double sampleRate = 44100.0;
    const auto processSpec = processSpecFor (sampleRate);
    juce::AudioBuffer<float> silence (2, kBlockSize);
    juce::AudioBuffer<float> dc (2, kBlockSize);

    // Settles, feeds one block of DC at 1.0, optionally releases, prepares again, then runs
    // silence. It returns channel 0's peak in that silence, which is nonzero only if some filter
    // state survived the preparation. The dc and silence buffers are reused across calls.
    const auto runDcThenPrepareThenSilence = [&] (Equaliser& equaliser, const EqualiserSettings& settings,
                                                  bool releaseFirst)
    {
        settle (equaliser, settings, sampleRate);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (dc.getWritePointer (channel), 1.0f, kBlockSize);
        EXPECT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (dc), settings));

        if (releaseFirst)
            equaliser.release();
        equaliser.prepare (processSpec);

        silence.clear();
        EXPECT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (silence), settings));
        return silence.getMagnitude (0, kBlockSize);
    };

    auto filters = allSwitchesOff();
    filters.lowHighPassOn = true;
    filters.highPassHz = 110.0f;
    Equaliser withFilters;
    withFilters.prepare (processSpec);
    // prepare alone keeps the one-pole high-pass state, so the charge left by the DC block rings
    // out into the silence.
    EXPECT_GT (runDcThenPrepareThenSilence (withFilters, filters, false), 0.1f) << "high-pass state kept";
    // Release before prepare clears the one-pole states, so the silence stays exactly zero.
    EXPECT_EQ (runDcThenPrepareThenSilence (withFilters, filters, true), 0.0f) << "release clears it";

    auto bell = allSwitchesOff();
    bell.lowMidOn = true;
    bell.lowMidGainDb = 10.0f;
    Equaliser withBell;
    withBell.prepare (processSpec);
    // The state-variable bell is cleared by prepare alone, even without a release.
    EXPECT_EQ (runDcThenPrepareThenSilence (withBell, bell, false), 0.0f) << "bell states cleared";
}

TEST (EqualiserTest, OnlyTheFirstTwoChannelsAreProcessed)
{
    // Covers one channel, where only channel 0 exists, and three channels, where channel 2 must be
    // left alone.
    for (const int numChannels : { 1, 3 })
    {
        SCOPED_TRACE (numChannels);
        const double sampleRate = 48000.0;
        Equaliser equaliser;
        equaliser.prepare (processSpecFor (sampleRate, numChannels));

        auto settings = allSwitchesOff();
        settings.driveOn = true;
        settings.highMidOn = true;
        settle (equaliser, settings, sampleRate, numChannels);

        auto buffer = noiseBuffer (numChannels, kBlockSize, 21);
        const auto original = buffer;
        ASSERT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (buffer), settings));

        // Processed channels come out negated because of the drive, within rounding, with the
        // high-mid band on at its default gain.
        for (int channel = 0; channel < std::min (numChannels, 2); ++channel)
            EXPECT_LT (maxDifference (buffer.getReadPointer (channel), original.getReadPointer (channel), kBlockSize, -1.0f),
                       kRoundingTolerance);
        // Channels past the second must be bitwise untouched.
        for (int channel = 2; channel < numChannels; ++channel)
            EXPECT_EQ (maxDifference (buffer.getReadPointer (channel), original.getReadPointer (channel), kBlockSize), 0.0f);
    }
}

TEST (EqualiserTest, SectionsStayStableWhereTheirFrequenciesReachHalfTheRate)
{
    // At 32 kHz the 16 kHz band and a 20 kHz low-pass sit at or past Nyquist.
    const double sampleRate = 32000.0;
    Equaliser equaliser;
    equaliser.prepare (processSpecFor (sampleRate));

    auto settings = allSwitchesOff();
    settings.highBandOn = true;
    // Selector 2 selects 16 kHz, exactly Nyquist at this rate, where the pre-warp tangent tends to
    // infinity. The 20 kHz low-pass lies past Nyquist.
    settings.highBandSelector = 2.0f;
    settings.highBandGainDb = 16.0f;
    settings.lowHighPassOn = true;
    settings.lowPassHz = 20000.0f;
    settle (equaliser, settings, sampleRate);

    auto buffer = noiseBuffer (2, 4 * kBlockSize, 61);
    ASSERT_TRUE (equaliser.process (juce::dsp::AudioBlock<float> (buffer), settings));
    // Stability is judged by a bound: no output sample of 2048 noise samples may exceed 20 in
    // magnitude.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_LT (std::abs (buffer.getSample (channel, i)), 20.0f) << "channel " << channel << ", sample " << i;
}

// =============================================================================================
// The whole stage, settled: its magnitude is the product of its sections' analytic magnitudes.

struct StageCase
{
    const char* name;
    double sampleRate;
    // Edits a settings object that starts from allSwitchesOff.
    std::function<void (EqualiserSettings&)> configure;
};

std::ostream& operator<< (std::ostream& stream, const StageCase& c) { return stream << c.name; }

class EqualiserStageResponseTest : public ::testing::TestWithParam<StageCase>
{
protected:
    // Multiplies the analytic magnitudes of the enabled sections. Drive only flips the sign, so it
    // does not appear here. Selectors are cast to int to index the equaliser's frequency tables,
    // so the cases use whole-number selectors. Q is fixed at 0.3 for the shelf and high band and
    // 0.8 for the mids, matching the selector tests.
    static double expectedMagnitude (const EqualiserSettings& s, double frequency, double fs)
    {
        double magnitude = 1.0;
        if (s.lowHighPassOn)
            magnitude *= onePoleHighPassMagnitude (frequency, fs, s.highPassHz) * onePoleLowPassMagnitude (frequency, fs, s.lowPassHz);
        if (s.lowShelfOn)
            magnitude *= lowShelfMagnitude (frequency, fs, Equaliser::lowShelfFrequencies[static_cast<int> (s.lowShelfSelector)],
                                            0.3, std::pow (10.0, s.lowShelfGainDb / 20.0));
        if (s.lowMidOn)
            magnitude *= bellMagnitude (frequency, fs, Equaliser::lowMidFrequencies[static_cast<int> (s.lowMidSelector)], 0.8,
                                        std::pow (10.0, s.lowMidGainDb / 20.0));
        if (s.highMidOn)
            magnitude *= bellMagnitude (frequency, fs, Equaliser::highMidFrequencies[static_cast<int> (s.highMidSelector)], 0.8,
                                        std::pow (10.0, s.highMidGainDb / 20.0));
        if (s.highBandOn)
            magnitude *= bellMagnitude (frequency, fs, Equaliser::highBandFrequencies[static_cast<int> (s.highBandSelector)],
                                        0.3, std::pow (10.0, s.highBandGainDb / 20.0));
        return magnitude;
    }
};

TEST_P (EqualiserStageResponseTest, SettledStageMatchesTheProductOfItsSections)
{
    const auto& c = GetParam();
    Equaliser equaliser;
    equaliser.prepare (processSpecFor (c.sampleRate));

    auto settings = allSwitchesOff();
    c.configure (settings);
    settle (equaliser, settings, c.sampleRate);

    const auto response = stageImpulseResponse (equaliser, settings);
    // Only the fixed probes are used; no section frequency is added.
    for (const double frequency : probeFrequencies (c.sampleRate))
    {
        const double measured = toDecibels (magnitudeAt (response, frequency, c.sampleRate));
        const double expected = toDecibels (expectedMagnitude (settings, frequency, c.sampleRate));
        EXPECT_NEAR (measured, expected, kResponseToleranceDb) << "at " << frequency << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Configurations, EqualiserStageResponseTest,
    ::testing::Values (
        StageCase { "FiltersAt20HzAnd20kHzAround44k", 44100.0,
                    [] (EqualiserSettings& s)
                    {
                        s.lowHighPassOn = true;
                        s.highPassHz = 20.0f;
                        s.lowPassHz = 20000.0f;
                    } },
        StageCase { "EverySectionAt44kWithTheDriveOn", 44100.0,
                    [] (EqualiserSettings& s)
                    {
                        s.driveOn = true;
                        // Chained assignment turns every section on. With the drive on, the
                        // response is negated, which leaves its magnitude unchanged.
                        s.lowHighPassOn = s.lowShelfOn = s.lowMidOn = s.highMidOn = s.highBandOn = true;
                        s.highPassHz = 20.0f;
                        s.lowPassHz = 20000.0f;
                        s.lowShelfSelector = 0.0f;
                        s.lowShelfGainDb = 6.0f;
                        s.lowMidSelector = 3.0f;
                        s.lowMidGainDb = -4.0f;
                        s.highMidSelector = 5.0f;
                        s.highMidGainDb = 8.0f;
                        s.highBandSelector = 1.0f;
                        s.highBandGainDb = -6.0f;
                    } },
        StageCase { "EverySectionAt96kWithNarrowFilters", 96000.0,
                    [] (EqualiserSettings& s)
                    {
                        // Every section is on with the drive off. The band edges run from 110 Hz
                        // to 8 kHz and the high band sits at 16 kHz.
                        s.lowHighPassOn = s.lowShelfOn = s.lowMidOn = s.highMidOn = s.highBandOn = true;
                        s.highPassHz = 110.0f;
                        s.lowPassHz = 8000.0f;
                        s.lowShelfSelector = 2.0f;
                        s.lowShelfGainDb = -10.0f;
                        s.lowMidSelector = 6.0f;
                        s.lowMidGainDb = 10.0f;
                        s.highMidSelector = 0.0f;
                        s.highMidGainDb = -10.0f;
                        s.highBandSelector = 2.0f;
                        s.highBandGainDb = 16.0f;
                    } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Sections hold their coefficients while nothing glides and recompute them per sample while
// something does. One-sample blocks recompute for every sample whatever moves, so matching them bit
// for bit shows the held coefficients are exactly the ones each sample would compute: through
// glides that start at a block's start, are retargeted, and end in the middle of a block.
TEST (EqualiserTest, LargeBlocksGiveTheBitsOfOneSampleBlocksThroughGlidesAndRests)
{
    const double sampleRate = 44100.0;
    constexpr int largeBlock = 3000;
    constexpr int numSamples = 15 * largeBlock;

    // The section switches keep their defaults, except lowHighPassOn, which is set explicitly. The
    // gains differ from unity so any mismatch in coefficients would show.
    EqualiserSettings settings;
    settings.lowHighPassOn = true;
    settings.highPassHz = 45.0f;
    settings.lowPassHz = 14000.0f;
    settings.lowShelfGainDb = 6.0f;
    settings.lowMidGainDb = -4.0f;
    settings.highMidGainDb = 3.0f;
    settings.highBandGainDb = -7.0f;

    // Each block's settings: the first glides end at 22050 samples, mid-block; a selector moves at
    // 9000 and a gain at 27000, so the last blocks glide again after a rest.
    const auto settingsForSample = [settings] (int sample)
    {
        auto s = settings;
        // From sample 9000, the fourth large block, the low-mid selector moves to index 4 and
        // starts a new glide.
        if (sample >= 3 * largeBlock)
            s.lowMidSelector = 4.0f;
        // From sample 27000, the tenth block, the high-band gain moves, so gliding resumes after a
        // rest.
        if (sample >= 9 * largeBlock)
            s.highBandGainDb = 2.0f;
        return s;
    };

    Equaliser inLargeBlocks, inSingleSamples;
    inLargeBlocks.prepare (processSpecFor (sampleRate));
    inSingleSamples.prepare (processSpecFor (sampleRate));

    auto large = noiseBuffer (2, numSamples, 11);
    // Both runs start from the same noise, copied sample for sample.
    juce::AudioBuffer<float> single (large);

    // 15 blocks of 3000 samples. The first glides end at sample 22050, which is 1050 samples into
    // the eighth block.
    for (int start = 0; start < numSamples; start += largeBlock)
        ASSERT_TRUE (inLargeBlocks.process (juce::dsp::AudioBlock<float> (large).getSubBlock (static_cast<size_t> (start), largeBlock),
                                            settingsForSample (start)));

    // Each single sample gets the settings of the large block that contains it, by rounding down
    // to a multiple of 3000, so both runs see the same targets at the same samples.
    for (int sample = 0; sample < numSamples; ++sample)
        ASSERT_TRUE (inSingleSamples.process (juce::dsp::AudioBlock<float> (single).getSubBlock (static_cast<size_t> (sample), 1),
                                              settingsForSample (sample - sample % largeBlock)));

    // The outputs must match bit for bit, not within a tolerance.
    for (int channel = 0; channel < 2; ++channel)
        ASSERT_EQ (std::memcmp (large.getReadPointer (channel), single.getReadPointer (channel), numSamples * sizeof (float)), 0)
            << "channel " << channel;

    // The final glide states must also match exactly, showing both runs advanced their glides the
    // same number of steps.
    EXPECT_EQ (inLargeBlocks.getHighBand().getGain(), inSingleSamples.getHighBand().getGain());
    EXPECT_EQ (inLargeBlocks.getLowMidBand().getFrequency(), inSingleSamples.getLowMidBand().getFrequency());
}
