// A host's threads at once: an audio thread processes block after block while another thread moves
// every parameter inside change gestures, saves and restores the state (a damaged copy among them)
// and saves and loads presets; meanwhile this, the message thread, runs the message loop, where
// the parameter state's timer copies parameter values into its tree.
//
// Built under ThreadSanitizer (scripts/race-check) this is the race check; every build checks that
// the audio stays finite and the meters sane through it, and that the state still restores after.
// QUILLON_CONCURRENCY_SECONDS sets how long the two threads run at least (default 2); they run on
// until the audio and autosave threads have been seen to run beside them.

#include "engine/presets/PresetBox.h"
#include "engine/processor/GuipluginAudioProcessor.h"
#include "engine/processor/SerialisedTreeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;
constexpr double kDefaultSeconds = 2.0;
constexpr int kMinimumRounds = 3;
constexpr int kMinimumBlocks = 10;
constexpr int kMessageLoopSliceMs = 5;
constexpr float kTestToneHz = 220.0f;
constexpr float kTestToneAmplitude = 0.5f;
// A loud square every few blocks drives the compressor models hard.
constexpr int kLoudBlockInterval = 7;
constexpr float kPowerOnChance = 0.8f;
constexpr int kAutosaveIntervalMs = 1;
// How much longer than its run the control thread waits for the others to have run beside it: a
// machine with every core busy may give a thread its first turn late.
constexpr double kOthersDeadlineSeconds = 60.0;

double runSeconds()
{
    if (const char* text = std::getenv ("QUILLON_CONCURRENCY_SECONDS"))
        return std::max (0.1, std::atof (text));
    return kDefaultSeconds;
}

// The host's side of the notifications, which arrive on whichever thread made the change.
class HostListener : public juce::AudioProcessorListener
{
public:
    std::atomic<int> parameterChanges { 0 };
    std::atomic<int> gesturesBegun { 0 };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gesturesBegun; }
};

std::vector<juce::RangedAudioParameter*> rangedParameters (GuipluginAudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> parameters;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.push_back (ranged);
    return parameters;
}

std::vector<float> rawValues (GuipluginAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : rangedParameters (processor))
        values.push_back (processor.getValueTreeState()->getRawParameterValue (parameter->paramID)->load());
    return values;
}

struct AudioThreadReport
{
    int blocks = 0;
    int blocksWithNonFiniteOutput = 0;
    int blocksWithMetersOutOfRange = 0;
};

void fillTestBlock (juce::AudioBuffer<float>& buffer, int blockIndex)
{
    const bool loud = blockIndex % kLoudBlockInterval == 0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto time = static_cast<float> (blockIndex * kBlockSize + i) / static_cast<float> (kSampleRate);
            const float tone = std::sin (2.0f * juce::MathConstants<float>::pi * kTestToneHz * time);
            buffer.setSample (channel, i, loud ? (tone >= 0.0f ? 1.0f : -1.0f) : kTestToneAmplitude * tone);
        }
}

AudioThreadReport processUntil (GuipluginAudioProcessor& processor, const std::atomic<bool>& stop,
                                std::atomic<int>& blocksSoFar)
{
    AudioThreadReport report;
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), kBlockSize);
    juce::MidiBuffer midi;

    while (! stop.load())
    {
        fillTestBlock (buffer, report.blocks);
        processor.processBlock (buffer, midi);
        ++report.blocks;
        blocksSoFar.store (report.blocks);

        bool finite = true;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < kBlockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (channel, i));
        report.blocksWithNonFiniteOutput += finite ? 0 : 1;

        const float vu = processor.vuValue.load();
        bool metersSane = std::isfinite (vu) && vu >= 0.0f && vu <= 1.0f;
        for (const float level : { processor.peakLevel1.load(), processor.rmsLevel1.load(),
                                   processor.peakLevel2.load(), processor.rmsLevel2.load() })
            metersSane = metersSane && std::isfinite (level) && level >= 0.0f;
        report.blocksWithMetersOutOfRange += metersSane ? 0 : 1;
    }
    return report;
}

// A host saving the project in the background, as some do for autosave and undo history.
int saveUntil (GuipluginAudioProcessor& processor, const std::atomic<bool>& stop, int& tornSaves,
               std::atomic<int>& savesSoFar)
{
    int saves = 0;
    while (! stop.load())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        tornSaves += isCompleteSerialisedValueTree (state.getData(), state.getSize()) ? 0 : 1;
        ++saves;
        savesSoFar.store (saves);
        std::this_thread::sleep_for (std::chrono::milliseconds (kAutosaveIntervalMs));
    }
    return saves;
}

struct ControlThreadReport
{
    int rounds = 0;
    juce::MemoryBlock lastState;
    std::vector<float> lastStateValues;
};

// One round moves every parameter as a host's automation does, then saves and restores the state,
// offers a truncated copy (which must be refused), and saves one preset and loads the other. Rounds
// go on for the given time and until the other threads have run beside them, or have had long
// enough to.
ControlThreadReport controlFor (GuipluginAudioProcessor& processor, double seconds,
                                const std::function<bool()>& othersHaveRun)
{
    ControlThreadReport report;
    auto& manager = *processor.getPresetManager();
    const juce::File presets[] = { manager.rootDirectory.getChildFile ("Concurrent A" + manager.presetExtension),
                                   manager.rootDirectory.getChildFile ("Concurrent B" + manager.presetExtension) };
    const auto parameters = rangedParameters (processor);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
    juce::MemoryBlock previousState;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    const auto othersDeadline = deadline + std::chrono::duration<double> (kOthersDeadlineSeconds);
    const auto goOn = [&]
    {
        const auto now = std::chrono::steady_clock::now();
        return now < deadline || report.rounds < kMinimumRounds || (! othersHaveRun() && now < othersDeadline);
    };
    while (goOn())
    {
        for (auto* parameter : parameters)
        {
            const bool isPower = parameter->paramID == "powerButton";
            const float value = isPower ? (normalised (random) < kPowerOnChance ? 1.0f : 0.0f) : normalised (random);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        report.lastStateValues = rawValues (processor);
        if (! previousState.isEmpty())
            processor.setStateInformation (previousState.getData(), static_cast<int> (previousState.getSize()));
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize() / 2));
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        previousState = state;
        report.lastState = state;

        const auto& saveTo = presets[report.rounds % 2];
        const auto& loadFrom = presets[(report.rounds + 1) % 2];
        manager.savePreset (saveTo);
        if (loadFrom.existsAsFile())
            manager.loadPreset (loadFrom);

        ++report.rounds;
    }
    return report;
}
} // namespace

TEST (ConcurrentHostTest, AudioRunsCleanWhileAnotherThreadMovesParametersStateAndPresets)
{
    GuipluginAudioProcessor processor;
    HostListener host;
    processor.addListener (&host);
    processor.setRateAndBufferSizeDetails (kSampleRate, kBlockSize);
    processor.prepareToPlay (kSampleRate, kBlockSize);

    std::atomic<bool> controlFinished { false };
    AudioThreadReport audioReport;
    ControlThreadReport controlReport;

    int autosaves = 0, tornAutosaves = 0;
    std::atomic<int> blocksSoFar { 0 }, autosavesSoFar { 0 };
    std::thread audioThread ([&] { audioReport = processUntil (processor, controlFinished, blocksSoFar); });
    std::thread autosaveThread ([&] { autosaves = saveUntil (processor, controlFinished, tornAutosaves, autosavesSoFar); });
    std::thread controlThread (
        [&]
        {
            controlReport = controlFor (processor, runSeconds(),
                                        [&] { return blocksSoFar.load() >= kMinimumBlocks && autosavesSoFar.load() > 0; });
            controlFinished.store (true);
        });

    while (! controlFinished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (kMessageLoopSliceMs);

    controlThread.join();
    audioThread.join();
    autosaveThread.join();
    processor.removeListener (&host);
    std::printf ("%d rounds of parameter, state and preset changes beside %d audio blocks\n", controlReport.rounds,
                 audioReport.blocks);

    EXPECT_GE (controlReport.rounds, kMinimumRounds);
    EXPECT_GE (audioReport.blocks, kMinimumBlocks) << "the audio thread hardly ran beside the other";
    EXPECT_EQ (audioReport.blocksWithNonFiniteOutput, 0) << "of " << audioReport.blocks << " blocks";
    EXPECT_EQ (audioReport.blocksWithMetersOutOfRange, 0) << "of " << audioReport.blocks << " blocks";
    EXPECT_GT (host.parameterChanges.load(), 0);
    EXPECT_GT (autosaves, 0);
    EXPECT_EQ (tornAutosaves, 0);
    EXPECT_EQ (host.gesturesBegun.load(), controlReport.rounds * static_cast<int> (rangedParameters (processor).size()));

    // Whatever the threads left behind, the state saved in the last round restores exactly.
    for (auto* parameter : rangedParameters (processor))
        parameter->setValueNotifyingHost (0.5f);
    processor.setStateInformation (controlReport.lastState.getData(), static_cast<int> (controlReport.lastState.getSize()));
    EXPECT_EQ (rawValues (processor), controlReport.lastStateValues);
}
