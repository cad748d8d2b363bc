#include "tests/fuzz/FuzzedProcessor.h"

#include "engine/processor/SerialisedTreeCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 64;
constexpr int kBlocksPerCheck = 2;
constexpr float kTestToneHz = 997.0f;
constexpr float kTestToneAmplitude = 0.5f;

// A framework assertion is a fault the fuzzer must report, not a line in a log.
class AssertionAbortingLogger : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            FuzzedProcessor::fail (message);
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
    }
};

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// The only entries that may move a parameter: a number that is finite as a float.
bool holdsFiniteNumber (const juce::var& value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        return false;
    return std::isfinite (static_cast<float> (value));
}

// The starting position of each parameter: away from its default, so that a reset shows, except
// the power and drive switches, which stay on so the whole chain runs.
float startingNormalisedValue (const juce::RangedAudioParameter& parameter, int index)
{
    if (parameter.paramID == "powerButton" || parameter.paramID == "DriveButton")
        return 1.0f;

    const float defaultValue = parameter.getDefaultValue();
    if (parameter.isBoolean())
        return defaultValue > 0.5f ? 0.0f : 1.0f;

    // Spread over the ranges, and far enough from the default that snapping to a step cannot land on it.
    const float spread = 0.15f + 0.07f * static_cast<float> (index % 11);
    return std::abs (spread - defaultValue) < 0.25f ? std::fmod (spread + 0.5f, 1.0f) : spread;
}
} // namespace

FuzzedProcessor& FuzzedProcessor::get()
{
    // libFuzzer leaves through exit(). The processor and the framework must be gone before the
    // framework's own statics are destroyed, which an exit handler registered after they were made
    // ensures (a static FuzzedProcessor would be destroyed after them).
    static FuzzedProcessor* instance = nullptr;
    if (instance == nullptr)
    {
        instance = new FuzzedProcessor();
        std::atexit ([] { delete instance; });
    }
    return *instance;
}

FuzzedProcessor::~FuzzedProcessor()
{
    processor.reset();
    framework.reset();
    juce::Logger::setCurrentLogger (nullptr);
}

FuzzedProcessor::FuzzedProcessor()
    : home ("quillon-fuzz-home")
{
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    logger = std::make_unique<AssertionAbortingLogger>();
    juce::Logger::setCurrentLogger (logger.get());

    processor = std::make_unique<GuipluginAudioProcessor>();
    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.push_back (ranged);

    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (startingNormalisedValue (*parameters[i], static_cast<int> (i)));

    processor->setRateAndBufferSizeDetails (kSampleRate, kBlockSize);
    processor->prepareToPlay (kSampleRate, kBlockSize);

    startingState = currentState();
    startingValues = parameterValues();

    testBlock.setSize (processor->getTotalNumOutputChannels(), kBlockSize);
}

void FuzzedProcessor::fail (const juce::String& message)
{
    std::fprintf (stderr, "\n==== fuzz check failed: %s\n", message.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

std::vector<float> FuzzedProcessor::parameterValues() const
{
    std::vector<float> values;
    values.reserve (parameters.size());
    for (auto* parameter : parameters)
        values.push_back (processor->getValueTreeState()->getRawParameterValue (parameter->paramID)->load());
    return values;
}

juce::MemoryBlock FuzzedProcessor::currentState() const
{
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    return blob;
}

void FuzzedProcessor::restoreStartingState()
{
    processor->setStateInformation (startingState.getData(), static_cast<int> (startingState.getSize()));
    if (! sameBits (parameterValues(), startingValues))
        fail ("the starting state did not restore");

    // Filter and network states start afresh too, so a failing input fails again when replayed alone.
    processor->releaseResources();
    processor->prepareToPlay (kSampleRate, kBlockSize);
}

void FuzzedProcessor::checkRestore (const uint8_t* data, size_t size, const std::function<void()>& restore)
{
    const auto valuesBefore = parameterValues();
    const auto stateBefore = currentState();

    restore();

    if (isCompleteSerialisedValueTree (data, size))
    {
        checkAcceptedTree (data, size, valuesBefore);
    }
    else
    {
        const auto valuesAfter = parameterValues();
        for (size_t i = 0; i < parameters.size(); ++i)
            if (std::memcmp (&valuesAfter[i], &valuesBefore[i], sizeof (float)) != 0)
                fail ("rejected data moved " + parameters[i]->paramID + " from " + juce::String (valuesBefore[i])
                      + " to " + juce::String (valuesAfter[i]));
        if (currentState() != stateBefore)
            fail ("rejected data changed the state");
    }

    checkEveryValueInRange();
    checkProcessing();
}

void FuzzedProcessor::checkAcceptedTree (const uint8_t* data, size_t size, const std::vector<float>& before) const
{
    // The check and the framework's reader must agree on where the tree ends, or the processor
    // would load a different tree from the one that was checked.
    juce::MemoryInputStream stream (data, size, false);
    const auto tree = juce::ValueTree::readFromStream (stream);
    if (! tree.isValid())
        fail ("accepted data that the framework reads as no tree");
    for (auto position = static_cast<size_t> (stream.getPosition()); position < size; ++position)
        if (data[position] != 0)
            fail ("the framework's reader stopped at byte " + juce::String (stream.getPosition()) + " of "
                  + juce::String (size) + ", before the end of the accepted tree");

    const auto after = parameterValues();
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        bool givenANumber = false;
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == parameters[i]->paramID && holdsFiniteNumber (child.getProperty ("value")))
                givenANumber = true;

        if (! givenANumber && std::memcmp (&after[i], &before[i], sizeof (float)) != 0)
            fail ("a tree that gives " + parameters[i]->paramID + " no number moved it from " + juce::String (before[i])
                  + " to " + juce::String (after[i]));
    }
}

void FuzzedProcessor::checkEveryValueInRange() const
{
    const auto values = parameterValues();
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& range = parameters[i]->getNormalisableRange();
        if (! (std::isfinite (values[i]) && values[i] >= range.start && values[i] <= range.end))
            fail (parameters[i]->paramID + " is " + juce::String (values[i]) + ", outside ["
                  + juce::String (range.start) + ", " + juce::String (range.end) + "]");
    }
}

void FuzzedProcessor::checkProcessing()
{
    juce::MidiBuffer midi;
    for (int block = 0; block < kBlocksPerCheck; ++block)
    {
        for (int channel = 0; channel < testBlock.getNumChannels(); ++channel)
            for (int i = 0; i < kBlockSize; ++i)
                testBlock.setSample (channel, i, kTestToneAmplitude * std::sin (2.0f * juce::MathConstants<float>::pi * kTestToneHz
                                                                                * static_cast<float> (block * kBlockSize + i)
                                                                                / static_cast<float> (kSampleRate)));

        processor->processBlock (testBlock, midi);

        for (int channel = 0; channel < testBlock.getNumChannels(); ++channel)
            for (int i = 0; i < kBlockSize; ++i)
                if (! std::isfinite (testBlock.getSample (channel, i)))
                    fail ("non-finite output in channel " + juce::String (channel) + " at sample " + juce::String (i));
    }

    const float vu = processor->vuValue.load();
    if (! (std::isfinite (vu) && vu >= 0.0f && vu <= 1.0f))
        fail ("VU value " + juce::String (vu));
    for (const float level : { processor->peakLevel1.load(), processor->rmsLevel1.load(), processor->peakLevel2.load(),
                               processor->rmsLevel2.load() })
        if (! (std::isfinite (level) && level >= 0.0f))
            fail ("meter level " + juce::String (level));
}
