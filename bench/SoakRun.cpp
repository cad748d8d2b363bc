// A long run of the whole chain at 96 kHz, offline and as fast as the machine goes: varied audio
// (noise bursts, silence, full-scale square waves, sweeps), every parameter automated every block
// from a seeded generator, a model change every few seconds, block sizes varying up to the
// prepared size.
//
//   SoakRun [seconds of audio, default 10] [seed, default 1]
//
// Checks, after every block:
//  - every output sample is finite;
//  - the VU value is finite and within [0, 1];
//  - the peak and RMS meters are finite, not negative, and no larger than the largest output
//    magnitude since preparation (a peak follower and an RMS window can never exceed it). For an
//    output limited to full scale that bound is 1; the chain's output is not so limited (input and
//    output trims, the equaliser's boosts, the output level and the make-up reach well above unity
//    gain, and the filters overshoot on full-scale squares), so the bound is the output's own peak,
//    which the summary prints;
//  - the VU value does not stick: within every window of kVuWindowSeconds of powered processing it
//    takes more than one value.
// Prints one summary line and exits 1 on any violation (the first few are printed as they occur).

#include "engine/processor/GuipluginAudioProcessor.h"
#include "tests/TemporaryHome.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 96000.0;
constexpr int kMaxBlockSize = 1024;
constexpr int kChannels = 2;
constexpr double kModelChangeSeconds = 3.0;
constexpr double kVuWindowSeconds = 4.0;
constexpr int kMaxReportedViolations = 10;
constexpr float kPi = 3.14159265358979f;
// Rounding in the followers and windows (single-precision sums) may land a hair above the peak.
constexpr float kMeterTolerance = 1.0e-4f;

struct Knob
{
    const char* id;
    float low, high;
};

// Continuous parameters, random-walked every block with an occasional jump.
const Knob kKnobs[] = {
    { "intrimKnob", -12.0f, 12.0f },   { "outtrimKnob", -12.0f, 12.0f }, { "drymixKnob", 0.0f, 100.0f },
    { "driveKnob", 0.1496f, 1.0f },    { "outPKnob", 0.0f, 2.0f },       { "lpKnob", 8000.0f, 20000.0f },
    { "hpKnob", 20.0f, 110.0f },       { "LFKnob", -16.0f, 16.0f },      { "HFKnob", -16.0f, 16.0f },
    { "LMKnob", -10.0f, 10.0f },       { "HMKnob", -10.0f, 10.0f },      { "LMQKnob", 0.1f, 1.0f },
    { "HMQKnob", 0.1f, 1.0f },         { "expLKnob", 0.0f, 1.0f },       { "expHKnob", 0.0f, 1.0f },
    { "LFFreqKnob", 0.0f, 2.0f },      { "HFFreqKnob", 0.0f, 2.0f },     { "LMFreqKnob", 0.0f, 6.0f },
    { "HMFreqKnob", 0.0f, 6.0f },
};

// Switches flipped now and then; the power rarely, so most of the run is processed.
const char* const kSwitches[] = { "DriveButton", "LPHPButton", "HFButton", "EXPButton", "LFButton",
                                  "HMButton",    "LMButton",   "AGButton", "PREPOSTButton" };

// Parameters that select the model pair: changed together every kModelChangeSeconds.
const Knob kModelSelectors[] = { { "driveTypeKnob", 0.0f, 4.0f }, { "ultraButton", 0.0f, 1.0f },
                                 { "TYPEButton", 0.0f, 1.0f },    { "ATKButton", 0.0f, 1.0f } };

void setParameter (GuipluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState()->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float getParameter (GuipluginAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState()->getRawParameterValue (id)->load();
}

// Programme material in segments of 0.1 to 2 s, every sample within full scale.
class Programme
{
public:
    explicit Programme (std::mt19937& rng) : random (rng) {}

    void fill (std::vector<std::vector<float>>& channels, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (remaining-- <= 0)
                startSegment();

            for (int channel = 0; channel < kChannels; ++channel)
                channels[static_cast<size_t> (channel)][static_cast<size_t> (i)] = std::clamp (next (channel), -1.0f, 1.0f);
            ++position;
        }
    }

    int kindsPlayed() const noexcept { return static_cast<int> (std::count (played.begin(), played.end(), true)); }

private:
    enum Kind { noiseBurst, silence, square, sweep, kinds };

    void startSegment()
    {
        kind = static_cast<Kind> (std::uniform_int_distribution<int> (0, kinds - 1) (random));
        played[static_cast<size_t> (kind)] = true;
        remaining = std::uniform_int_distribution<int> (static_cast<int> (0.1 * kSampleRate), static_cast<int> (2.0 * kSampleRate)) (random);
        length = remaining + 1;
        position = 0;
        amplitude = std::uniform_real_distribution<float> (0.05f, 1.0f) (random);
        frequency = std::exp (std::uniform_real_distribution<float> (std::log (20.0f), std::log (8000.0f)) (random));
        phase = { 0.0f, 0.0f };
    }

    float next (int channel)
    {
        const float t = static_cast<float> (position) / static_cast<float> (kSampleRate);
        switch (kind)
        {
            case noiseBurst:
            {
                // Bursts of 20 ms on, 30 ms off, the channels independent.
                const bool on = std::fmod (t, 0.05f) < 0.02f;
                return on ? amplitude * std::uniform_real_distribution<float> (-1.0f, 1.0f) (random) : 0.0f;
            }
            case square:
            {
                // Full scale, the right channel a little detuned.
                const float f = frequency * (channel == 0 ? 1.0f : 1.01f);
                return std::fmod (t * f, 1.0f) < 0.5f ? 1.0f : -1.0f;
            }
            case sweep:
            {
                // Exponential, 20 Hz to 20 kHz over the segment.
                const float fraction = static_cast<float> (position) / static_cast<float> (length);
                const float f = 20.0f * std::pow (1000.0f, fraction);
                auto& p = phase[static_cast<size_t> (channel)];
                p = std::fmod (p + 2.0f * kPi * f / static_cast<float> (kSampleRate), 2.0f * kPi);
                return amplitude * std::sin (p);
            }
            case silence:
            case kinds:
                break;
        }
        return 0.0f;
    }

    std::mt19937& random;
    Kind kind = silence;
    int remaining = 0;
    int length = 1;
    long position = 0;
    float amplitude = 0.0f;
    float frequency = 100.0f;
    std::array<float, kChannels> phase {};
    std::array<bool, kinds> played {};
};

struct Violations
{
    long count = 0;

    void report (double atSeconds, const std::string& what)
    {
        if (++count <= kMaxReportedViolations)
            std::fprintf (stderr, "SoakRun: at %.3f s: %s\n", atSeconds, what.c_str());
    }
};
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 10.0;
    const unsigned seed = argc > 2 ? static_cast<unsigned> (std::strtoul (argv[2], nullptr, 10)) : 1u;
    if (! (seconds > 0.0))
    {
        std::fprintf (stderr, "usage: SoakRun [seconds > 0] [seed]\n");
        return 2;
    }

    std::mt19937 random (seed);
    auto uniform = [&random] (float low, float high) { return std::uniform_real_distribution<float> (low, high) (random); };

    const TemporaryHome home ("quillon-soak-home");
    // The processor's parameter state runs timers, which need the framework's message machinery.
    const juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<GuipluginAudioProcessor>();
    processor->setRateAndBufferSizeDetails (kSampleRate, kMaxBlockSize);
    processor->prepareToPlay (kSampleRate, kMaxBlockSize);

    std::vector<std::vector<float>> channels (kChannels, std::vector<float> (kMaxBlockSize));
    std::vector<float*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data());
    juce::MidiBuffer midi;
    Programme programme (random);
    Violations violations;

    const auto totalSamples = static_cast<long> (seconds * kSampleRate);
    const auto modelChangeSamples = static_cast<long> (kModelChangeSeconds * kSampleRate);
    const auto vuWindowSamples = static_cast<long> (kVuWindowSeconds * kSampleRate);

    long processed = 0;
    long blocks = 0;
    long nextModelChange = modelChangeSamples;
    int modelChanges = 0;
    float largestOutput = 0.0f;
    float largestPeakMeter = 0.0f;
    float largestRmsMeter = 0.0f;
    float vuLow = 1.0f, vuHigh = 0.0f;

    // The VU window counts powered samples only: with the power off the reading rests by design.
    long vuWindowPowered = 0;
    float vuWindowFirst = -1.0f;
    bool vuWindowMoved = false;
    long vuWindowsChecked = 0;

    const auto started = std::chrono::steady_clock::now();
    while (processed < totalSamples)
    {
        const int numSamples = static_cast<int> (std::min<long> (totalSamples - processed,
                                                                 std::uniform_int_distribution<int> (32, kMaxBlockSize) (random)));
        const double atSeconds = static_cast<double> (processed) / kSampleRate;

        // Automation: every knob moves a little, one in twenty jumps anywhere in its range.
        for (const auto& knob : kKnobs)
        {
            const float span = knob.high - knob.low;
            const float value = uniform (0.0f, 1.0f) < 0.05f ? uniform (knob.low, knob.high)
                                                              : std::clamp (getParameter (*processor, knob.id) + uniform (-0.02f, 0.02f) * span, knob.low, knob.high);
            setParameter (*processor, knob.id, value);
        }
        for (const auto* id : kSwitches)
            if (uniform (0.0f, 1.0f) < 0.01f)
                setParameter (*processor, id, getParameter (*processor, id) != 0.0f ? 0.0f : 1.0f);
        const bool powerOn = uniform (0.0f, 1.0f) >= 0.005f;
        setParameter (*processor, "powerButton", powerOn ? 1.0f : 0.0f);

        if (processed >= nextModelChange)
        {
            for (const auto& selector : kModelSelectors)
                setParameter (*processor, selector.id, std::round (uniform (selector.low, selector.high)));
            // Drive on, so the new pair is heard.
            setParameter (*processor, "DriveButton", 1.0f);
            nextModelChange += modelChangeSamples;
            ++modelChanges;
        }

        programme.fill (channels, numSamples);
        juce::AudioBuffer<float> buffer (pointers.data(), kChannels, numSamples);
        processor->processBlock (buffer, midi);

        bool finite = true;
        for (const auto& channel : channels)
            for (int i = 0; i < numSamples; ++i)
            {
                const float sample = channel[static_cast<size_t> (i)];
                finite = finite && std::isfinite (sample);
                largestOutput = std::max (largestOutput, std::abs (sample));
            }
        if (! finite)
            violations.report (atSeconds, "non-finite output");

        const float vu = processor->vuValue.load();
        if (! (std::isfinite (vu) && vu >= 0.0f && vu <= 1.0f))
            violations.report (atSeconds, "VU value " + std::to_string (vu) + " outside [0, 1]");
        vuLow = std::min (vuLow, vu);
        vuHigh = std::max (vuHigh, vu);

        const float meterBound = largestOutput * (1.0f + kMeterTolerance) + kMeterTolerance;
        const float peaks[] = { processor->peakLevel1.load(), processor->peakLevel2.load() };
        const float rmses[] = { processor->rmsLevel1.load(), processor->rmsLevel2.load() };
        for (const float level : { peaks[0], peaks[1], rmses[0], rmses[1] })
            if (! (std::isfinite (level) && level >= 0.0f && level <= meterBound))
                violations.report (atSeconds, "meter value " + std::to_string (level) + " outside [0, "
                                                  + std::to_string (meterBound) + "]");
        largestPeakMeter = std::max ({ largestPeakMeter, peaks[0], peaks[1] });
        largestRmsMeter = std::max ({ largestRmsMeter, rmses[0], rmses[1] });

        if (powerOn)
        {
            if (vuWindowFirst < 0.0f)
                vuWindowFirst = vu;
            vuWindowMoved = vuWindowMoved || vu != vuWindowFirst;
            vuWindowPowered += numSamples;
            if (vuWindowPowered >= vuWindowSamples)
            {
                if (! vuWindowMoved)
                    violations.report (atSeconds, "VU value stuck at " + std::to_string (vuWindowFirst) + " for "
                                                      + std::to_string (kVuWindowSeconds) + " s");
                ++vuWindowsChecked;
                vuWindowPowered = 0;
                vuWindowFirst = -1.0f;
                vuWindowMoved = false;
            }
        }

        processed += numSamples;
        ++blocks;
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    std::printf ("SoakRun: %s: %.1f s of audio at %.0f Hz in %.1f s (%.1f x real time), seed %u, %ld blocks, "
                 "%d model changes, %d of 4 signal kinds; largest output %.3f, peak meter %.3f, RMS meter %.3f; "
                 "VU %.3f to %.3f over %ld windows of %.0f s; %ld violations\n",
                 violations.count == 0 ? "PASS" : "FAIL", static_cast<double> (processed) / kSampleRate, kSampleRate,
                 elapsed, static_cast<double> (processed) / kSampleRate / std::max (elapsed, 1.0e-9), seed, blocks,
                 modelChanges, programme.kindsPlayed(), static_cast<double> (largestOutput),
                 static_cast<double> (largestPeakMeter), static_cast<double> (largestRmsMeter), static_cast<double> (vuLow),
                 static_cast<double> (vuHigh), vuWindowsChecked, kVuWindowSeconds, violations.count);

    processor->releaseResources();
    return violations.count == 0 ? 0 : 1;
}
