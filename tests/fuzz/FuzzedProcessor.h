#pragma once

#include "engine/processor/GuipluginAudioProcessor.h"
#include "tests/TemporaryHome.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The processor a fuzz target hands its inputs to, set up once per process as a host would have
// it: a temporary HOME (the preset manager writes there), the framework initialised with its
// assertions made fatal, and a prepared stereo processor whose parameters sit away from their
// defaults (all but the power and drive switches, which stay on), so a parameter reset by bad data
// shows as a change.
//
// Every check aborts with a message on failure, which libFuzzer records as a crash together with
// the input that caused it.
class FuzzedProcessor
{
public:
    // Made on first use; lives until the process exits.
    static FuzzedProcessor& get();

    GuipluginAudioProcessor& getProcessor() noexcept { return *processor; }

    // Puts the starting parameters back, so every input starts from the same state.
    void restoreStartingState();

    // Calls `restore`, which hands `data` to the processor (as a host's state or as a preset
    // file), then checks:
    //  - data that is not a complete serialised tree changed no parameter and nothing else in
    //    the state;
    //  - data that is one is read by the framework as exactly that tree, and every parameter that
    //    no entry of it gives a finite number keeps its value;
    //  - every parameter value is finite and within its range;
    //  - the processor still turns a test signal into finite output and sane meter values.
    void checkRestore (const uint8_t* data, size_t size, const std::function<void()>& restore);

    // The state blob the processor holds at its starting parameters.
    const juce::MemoryBlock& getStartingState() const noexcept { return startingState; }

    // Writes a message to stderr and aborts.
    [[noreturn]] static void fail (const juce::String& message);

    ~FuzzedProcessor();

    FuzzedProcessor (const FuzzedProcessor&) = delete;
    FuzzedProcessor& operator= (const FuzzedProcessor&) = delete;

private:
    FuzzedProcessor();

    std::vector<float> parameterValues() const;
    juce::MemoryBlock currentState() const;
    void checkAcceptedTree (const uint8_t* data, size_t size, const std::vector<float>& before) const;
    void checkEveryValueInRange() const;
    void checkProcessing();

    // Made first and gone last: the framework and the processor must never see the real HOME.
    TemporaryHome home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<juce::Logger> logger;
    std::unique_ptr<GuipluginAudioProcessor> processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    juce::MemoryBlock startingState;
    std::vector<float> startingValues;
    juce::AudioBuffer<float> testBlock;
};
