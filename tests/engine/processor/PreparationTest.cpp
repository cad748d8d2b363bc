/*
 * Checks what preparing and releasing a processor does to its visible state: the VU reading, the
 * reported latency, which left and right model pair is active, the silent blocks a re-preparation
 * runs ahead of real audio, and that a released processor passes audio through untouched. Every
 * test builds fresh processors with makeProcessor and drives them through prepare,
 * releaseResources and processSignal from the shared test support, so the order of those calls is
 * what each case exercises.
 */
#include "tests/engine/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ProcessorTestSupport;

TEST (PreparationTest, VuReadingRestsBelowOneOnlyAfterTheFirstPreparation)
{
    auto processor = makeProcessor();
    // A processor that has never been prepared reads exactly zero.
    EXPECT_EQ (processor->vuValue.load(), 0.0f);

    prepare (*processor, 44100.0, 512);
    EXPECT_FLOAT_EQ (processor->vuValue.load(), 1.0f / 44.0f);

    // Release raises the reading to exactly 1, and the later preparation at 48 kHz leaves it
    // there, so the value below one appears only after the first preparation.
    processor->releaseResources();
    EXPECT_EQ (processor->vuValue.load(), 1.0f);

    prepare (*processor, 48000.0, 512);
    EXPECT_EQ (processor->vuValue.load(), 1.0f);
}

TEST (PreparationTest, ReportsTheOversamplersLatencyAtBaseRatesOnly)
{
    // Two channels, one stage (a factor of two), half-band equiripple FIR in its high-quality
    // form, without integer latency: the cast to int gives the latency the processor must report
    // at 44.1 and 48 kHz.
    juce::dsp::Oversampling<float> twoTimes (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    const auto oversamplerLatency = static_cast<int> (twoTimes.getLatencyInSamples());
    ASSERT_GT (oversamplerLatency, 0);

    struct Case
    {
        double sampleRate;
        int latency;
    };
    // Rates above 48 kHz expect no latency, and the outer loop runs every rate with Ultra off and
    // on, so the reported latency depends on the rate alone.
    const Case cases[] = { { 44100.0, oversamplerLatency }, { 48000.0, oversamplerLatency }, { 96000.0, 0 }, { 88200.0, 0 } };
    for (const bool ultra : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, Ultra " << ultra);
            auto processor = makeProcessor();
            setParameter (*processor, "ultraButton", ultra ? 1.0f : 0.0f);
            prepare (*processor, c.sampleRate, 512);
            EXPECT_EQ (processor->getLatencySamples(), c.latency);
        }
}

TEST (PreparationTest, SelectsThePairForThePreparedRateAtOnce)
{
    struct Case
    {
        const char* what;
        double firstRate;
        double secondRate;
        int activeSlot; // after the second preparation; -1: none
    };
    // Slot 2 serves 44.1 kHz, 22 serves 48 kHz and 42 the 96 kHz family; 32 kHz keeps whatever
    // pair a previous preparation chose and chooses none on its own.
    const Case cases[] = {
        { "44.1 kHz defaults: S_R3_C_44", 44100.0, 44100.0, 2 },
        { "48 kHz after 44.1 kHz: S_R3_C_48", 44100.0, 48000.0, 22 },
        { "88.2 kHz takes the 96 kHz family", 44100.0, 88200.0, 42 },
        { "32 kHz keeps the pair of 44.1 kHz", 44100.0, 32000.0, 2 },
        { "32 kHz alone selects nothing", 32000.0, 32000.0, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        // Before any preparation no pair is active.
        EXPECT_EQ (processor->getActiveLeftModel(), nullptr);

        prepare (*processor, c.firstRate, 512);
        // Releasing between the two preparations makes the second a fresh one, and the check
        // follows it directly with no block processed, so the selection has to happen inside
        // prepare.
        processor->releaseResources();
        prepare (*processor, c.secondRate, 512);

        if (c.activeSlot < 0)
        {
            EXPECT_EQ (processor->getActiveLeftModel(), nullptr);
            EXPECT_EQ (processor->getActiveRightModel(), nullptr);
        }
        else
        {
            EXPECT_EQ (processor->getActiveLeftModel(), &processor->getLeftModel (c.activeSlot));
            EXPECT_EQ (processor->getActiveRightModel(), &processor->getRightModel (c.activeSlot));
        }
    }
}

// The silent blocks of a re-preparation are made visible by a gain ramp they advance: the output
// trim is moved just before preparing, so its 0.1 s ramp (9,600 samples at 96 kHz) starts in the
// first block that runs, silent or not. A reference processor without the move gives the chain.
TEST (PreparationTest, RepreparationForLargerBlocksRunsThreeSilentBlocksFirst)
{
    struct Case
    {
        const char* what;
        bool releasedFirst;
        int samplesAlreadyRun;
    };
    // With a block of 2048, three silent blocks advance the moved ramp by 6144 samples before the
    // first real sample.
    const Case cases[] = {
        { "still prepared: ceil(5000 / 2048) = 3 silent blocks", false, 3 * 2048 },
        { "released first: no silent block", true, 0 },
    };
    constexpr double rate = 96000.0;
    const float newTrim = juce::Decibels::decibelsToGain (-6.0f);
    constexpr float rampSteps = 9600.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto moved = makeProcessor();
        auto reference = makeProcessor();
        auto warmUp = sine (2, 40 * 1024, 0.5f, 997.0f, rate);

        for (auto* processor : { moved.get(), reference.get() })
        {
            setParameter (*processor, "DriveButton", 0.0f);
            prepare (*processor, rate, 1024);
            processSignal (*processor, warmUp, 1024);
        }

        // Only the moved processor changes its trim, so the ratio of the two outputs is the ramp's
        // gain alone.
        setParameter (*moved, "outtrimKnob", -6.0f);
        for (auto* processor : { moved.get(), reference.get() })
        {
            if (c.releasedFirst)
                processor->releaseResources();
            prepare (*processor, rate, 2048);
        }

        const auto input = sine (2, 2048, 0.5f, 997.0f, rate, 40 * 1024);
        const auto movedOut = processSignal (*moved, input, 2048);
        const auto referenceOut = processSignal (*reference, input, 2048);

        int compared = 0;
        for (int i = 0; i < 2048; ++i)
        {
            const auto index = static_cast<size_t> (i);
            // Near-zero reference samples would make the ratio unreliable, so they are skipped.
            if (std::abs (referenceOut[0][index]) < 0.05f)
                continue;
            const float step = static_cast<float> (c.samplesAlreadyRun + i + 1);
            // The gain moves linearly from 1 to about 0.501 over 9600 steps; in the still-prepared
            // case sample 0 is step 6145, giving 0.640 × (0.501 − 1) + 1 ≈ 0.681, while after a
            // release it is step 1, about 0.99995.
            const float expectedGain = std::min (1.0f, step / rampSteps) * (newTrim - 1.0f) + 1.0f;
            ASSERT_NEAR (movedOut[0][index] / referenceOut[0][index], expectedGain, 1.0e-3f) << "sample " << i;
            ++compared;
        }
        // Requires enough samples above the threshold that the comparison cannot pass vacuously.
        EXPECT_GT (compared, 1000);
    }
}

TEST (PreparationTest, ReleasedProcessorLeavesBlocksAndMetersUntouched)
{
    auto processor = makeProcessor();
    prepare (*processor, 44100.0, 512);
    processSignal (*processor, sine (2, 8192, 0.5f, 440.0f, 44100.0), 512);
    const float peakBefore = processor->peakLevel1.load();
    const float rmsBefore = processor->rmsLevel2.load();
    // The meters must have moved while prepared; otherwise unchanged values after the release
    // would prove nothing.
    ASSERT_GT (peakBefore, 0.0f);

    processor->releaseResources();
    const auto input = sine (2, 2048, 0.8f, 1000.0f, 44100.0);
    // After release the output equals the input exactly, the peak and RMS meters keep their
    // earlier values and the VU shows 1.
    EXPECT_EQ (processSignal (*processor, input, 512), input);
    EXPECT_EQ (processor->peakLevel1.load(), peakBefore);
    EXPECT_EQ (processor->rmsLevel2.load(), rmsBefore);
    EXPECT_EQ (processor->vuValue.load(), 1.0f);
}
