/*
 * Tests MixStage's static make-up gain curve and its dry/wet mix. makeupGainDecibels and
 * makeupGainFor are checked against a table of drives, a high-rate offset and the auto-gain
 * compensation. apply is run through a fixture whose four juce::dsp::Gain members are prepared
 * once in SetUp, and each test first settles their ramps on silence before checking a steady mix
 * or a glide.
 */
#include "engine/mix/MixStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlockSize = 512;
// Enough blocks for the slowest gain ramp (0.3 s) to arrive.
constexpr int kSettleBlocks = 40;

double gainToDb (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

// =============================================================================================
// Make-up curve

struct MakeupCase
{
    float drive;
    bool autoGainOn;
    double expectedDb;
    double expectedGain;
};

std::ostream& operator<< (std::ostream& stream, const MakeupCase& c)
{
    return stream << "drive " << c.drive << (c.autoGainOn ? ", auto-gain on" : ", auto-gain off");
}

class MakeupGainTableTest : public ::testing::TestWithParam<MakeupCase>
{
};

TEST_P (MakeupGainTableTest, MatchesTheTabulatedCurve)
{
    const auto& c = GetParam();
    // Called with zero compensation, 44.1 kHz and ultra off, so only drive and auto-gain shape the
    // value.
    const float db = MixStage::makeupGainDecibels (c.autoGainOn, c.drive, 0.0f, kRate, false);
    const float gain = MixStage::makeupGainFor (c.autoGainOn, c.drive, 0.0f, kRate, false);

    EXPECT_NEAR (db, c.expectedDb, 1.0e-3);
    // The tabulated gains carry four decimals; compare them in dB as well.
    EXPECT_NEAR (gainToDb (gain), gainToDb (c.expectedGain), 1.0e-3);
}

// Drives 0.5782 and 0.5783 bracket a step of about 1.51 dB with auto-gain on, while with it off
// the curve moves by only 0.0015 dB between them.
INSTANTIATE_TEST_SUITE_P (Table, MakeupGainTableTest,
                          ::testing::Values (MakeupCase { 0.1496f, true, 15.8514, 6.2025 },
                                             MakeupCase { 0.5f, true, 5.3706, 1.8558 },
                                             MakeupCase { 0.5782f, true, 4.1084, 1.6048 },
                                             MakeupCase { 0.5783f, true, 5.6205, 1.9100 },
                                             MakeupCase { 1.0f, true, 0.8636, 1.1045 },
                                             MakeupCase { 0.1496f, false, -18.3795, 0.1205 },
                                             MakeupCase { 0.5f, false, -7.8987, 0.4028 },
                                             MakeupCase { 0.5782f, false, -6.6366, 0.4658 },
                                             MakeupCase { 0.5783f, false, -6.6351, 0.4659 },
                                             MakeupCase { 1.0f, false, -1.8781, 0.8056 }));

struct OffsetCase
{
    const char* name;
    double sampleRate;
    bool ultraOn;
    bool autoGainOn;
    double expectedOffsetDb;
};

std::ostream& operator<< (std::ostream& stream, const OffsetCase& c) { return stream << c.name; }

class MakeupGainOffsetTest : public ::testing::TestWithParam<OffsetCase>
{
};

TEST_P (MakeupGainOffsetTest, HighRateOffsetOnlyAtExactly96kHzOrWithUltra)
{
    const auto& c = GetParam();
    // Two drives from different parts of the curve, so the offset must be a constant added in dB.
    for (const float drive : { 0.1496f, 0.8f })
    {
        const float base = MixStage::makeupGainDecibels (c.autoGainOn, drive, 0.0f, 44100.0, false);
        const float withRate = MixStage::makeupGainDecibels (c.autoGainOn, drive, 0.0f, c.sampleRate, c.ultraOn);
        EXPECT_NEAR (withRate - base, c.expectedOffsetDb, 1.0e-5) << "drive " << drive;
    }
}

// The offset appears once at exactly 96000 Hz, with ultra at any rate, and with both together;
// 88.2 and 192 kHz get none, and neither does auto-gain off.
INSTANTIATE_TEST_SUITE_P (
    Rates, MakeupGainOffsetTest,
    ::testing::Values (OffsetCase { "At96k", 96000.0, false, true, 0.543954 },
                       OffsetCase { "UltraAt44k", 44100.0, true, true, 0.543954 },
                       OffsetCase { "UltraAt96kCountsOnce", 96000.0, true, true, 0.543954 },
                       OffsetCase { "At48k", 48000.0, false, true, 0.0 },
                       OffsetCase { "At88k2", 88200.0, false, true, 0.0 },
                       OffsetCase { "At192k", 192000.0, false, true, 0.0 },
                       OffsetCase { "WithoutAutoGainAt96k", 96000.0, true, false, 0.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (MakeupGainTest, CompensationCountsTwiceAndOnlyWithAutoGain)
{
    const float drive = 0.6f;
    // A compensation of 1.5 raises the result by 3 dB and -2 lowers it by 4 dB, so it is added
    // twice; with auto-gain off it has no effect.
    EXPECT_NEAR (MixStage::makeupGainDecibels (true, drive, 1.5f, kRate, false)
                     - MixStage::makeupGainDecibels (true, drive, 0.0f, kRate, false),
                 3.0, 1.0e-5);
    EXPECT_NEAR (MixStage::makeupGainDecibels (true, drive, -2.0f, kRate, false)
                     - MixStage::makeupGainDecibels (true, drive, 0.0f, kRate, false),
                 -4.0, 1.0e-5);
    EXPECT_EQ (MixStage::makeupGainDecibels (false, drive, 1.5f, kRate, false),
               MixStage::makeupGainDecibels (false, drive, 0.0f, kRate, false));
}

// =============================================================================================
// Dry/wet mix

class MixStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Prepared once per test at 44.1 kHz with 512-sample blocks and two channels.
        MixStage::prepareGains (gains(), { kRate, static_cast<juce::uint32> (kBlockSize), 2 });
    }

    // The four gains in the order Gains takes them: mix, output, make-up, dry.
    MixStage::Gains gains() { return { mixGain, outputGain, makeupGain, dryGain }; }

    // Mixes a processed block of constant value wet with a dry block of constant value dry and
    // returns channel 1 of the result (channel 0 is checked to match it).
    std::vector<float> mix (const MixStage::Settings& settings, float wet, float dry, int numSamples = kBlockSize)
    {
        juce::AudioBuffer<float> processed (2, numSamples);
        juce::AudioBuffer<float> dryBuffer (2, numSamples);
        for (int channel = 0; channel < 2; ++channel)
        {
            juce::FloatVectorOperations::fill (processed.getWritePointer (channel), wet, numSamples);
            juce::FloatVectorOperations::fill (dryBuffer.getWritePointer (channel), dry, numSamples);
        }

        // apply writes its result into processed, which is why the output is read back from that
        // buffer.
        MixStage::apply (gains(), settings, juce::dsp::AudioBlock<float> (processed),
                         juce::dsp::AudioBlock<float> (dryBuffer));

        const std::vector<float> first (processed.getReadPointer (0), processed.getReadPointer (0) + numSamples);
        std::vector<float> second (processed.getReadPointer (1), processed.getReadPointer (1) + numSamples);
        EXPECT_EQ (first, second);
        return second;
    }

    // 40 blocks of 512 samples is 20480 samples, past the 13230 a 0.3 s ramp needs at 44.1 kHz.
    void settle (const MixStage::Settings& settings)
    {
        for (int block = 0; block < kSettleBlocks; ++block)
            mix (settings, 0.0f, 0.0f);
    }

    juce::dsp::Gain<float> mixGain, outputGain, makeupGain, dryGain;
};

struct MixCase
{
    const char* name;
    MixStage::Settings settings;
    float expectedWetFactor;
    float expectedDryFactor;
};

std::ostream& operator<< (std::ostream& stream, const MixCase& c) { return stream << c.name; }

class MixStageSettledTest : public MixStageTest, public ::testing::WithParamInterface<MixCase>
{
};

TEST_P (MixStageSettledTest, OutputIsScaledWetPlusScaledDry)
{
    const auto& c = GetParam();
    settle (c.settings);

    constexpr float wet = 0.8f;
    constexpr float dry = 0.3f;
    // Settled first, so every gain is at its target and each sample is a fixed blend.
    for (const float sample : mix (c.settings, wet, dry))
        ASSERT_NEAR (sample, wet * c.expectedWetFactor + dry * c.expectedDryFactor, 1.0e-6f);
}

// In these cases the wet factor is the mix fraction times the second setting, times the third only
// while the drive flag is on, and the dry factor is one minus the mix fraction; HalfAndHalf gives
// 0.5 × 1.5 × 1 = 0.75 and 0.5.
INSTANTIATE_TEST_SUITE_P (
    Settings, MixStageSettledTest,
    ::testing::Values (MixCase { "FullyWetWithMakeup", { 100.0f, 0.5f, 2.0f, true }, 1.0f, 0.0f },
                       MixCase { "FullyWetDriveOffHasNoMakeup", { 100.0f, 0.5f, 2.0f, false }, 0.5f, 0.0f },
                       MixCase { "FullyDry", { 0.0f, 0.5f, 2.0f, true }, 0.0f, 1.0f },
                       MixCase { "HalfAndHalf", { 50.0f, 1.5f, 1.0f, true }, 0.75f, 0.5f },
                       MixCase { "QuarterWetDriveOff", { 25.0f, 2.0f, 3.0f, false }, 0.5f, 0.75f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (MixStageTest, MixMovedFromWetToDryDropsTheWetAtOnceAndGlidesTheDryIn)
{
    const MixStage::Settings wetOnly { 100.0f, 1.0f, 1.0f, true };
    settle (wetOnly);

    const MixStage::Settings dryOnly { 0.0f, 1.0f, 1.0f, true };
    constexpr int numSamples = 8192;
    constexpr float dry = 0.25f;
    // The dry gain is expected to climb linearly from 0 to 1 over this many samples.
    const int rampSteps = static_cast<int> (std::floor (MixStage::dryGainRampSeconds * kRate));
    // A long block, so the whole ramp and its flat end fit in one call; the wet input is 1 but
    // must contribute nothing from the first sample.
    const auto output = mix (dryOnly, 1.0f, dry, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Sample i carries i + 1 steps of the ramp, held at 1 once rampSteps is reached.
        const float dryGainNow = static_cast<float> (std::min (i + 1, rampSteps)) / static_cast<float> (rampSteps);
        // The ramp accumulates a float step per sample; allow for its rounding.
        ASSERT_NEAR (output[static_cast<size_t> (i)], dry * dryGainNow, 5.0e-5f) << "sample " << i;
    }
}

TEST_F (MixStageTest, MakeupGainStandsStillWhileTheDriveIsOff)
{
    settle ({ 100.0f, 1.0f, 1.0f, true });

    // The make-up target is raised to 2 while the drive flag is off; output must stay at exactly
    // 1, so the make-up gain neither jumps nor starts gliding.
    const MixStage::Settings driveOff { 100.0f, 1.0f, 2.0f, false };
    for (int block = 0; block < kSettleBlocks; ++block)
        for (const float sample : mix (driveOff, 1.0f, 0.0f))
            ASSERT_EQ (sample, 1.0f);

    // Back on, the make-up gain starts its glide from where it stood.
    const MixStage::Settings driveOn { 100.0f, 1.0f, 2.0f, true };
    const auto output = mix (driveOn, 1.0f, 0.0f);
    // One step of a glide from 1 toward 2, taken on the first sample.
    const float rampSteps = std::floor (static_cast<float> (MixStage::makeupGainRampSeconds * kRate));
    EXPECT_NEAR (output.front(), 1.0f + 1.0f / rampSteps, 1.0e-6f);
    // After one 512-sample block the glide is still far from 2.
    EXPECT_LT (output.back(), 1.2f);
}
