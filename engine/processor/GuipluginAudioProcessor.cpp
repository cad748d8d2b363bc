#include "engine/processor/GuipluginAudioProcessor.h"

#include "editor/window/GuipluginAudioProcessorEditor.h"
#include "engine/mix/MixStage.h"
#include "engine/presets/PresetBox.h"
#include "engine/processor/ParameterIds.h"
#include "engine/processor/SerialisedTreeCheck.h"

#include <algorithm>
#include <cmath>

namespace
{
// A re-preparation on the audio thread runs this much silence through the chain so filters,
// networks and smoothers settle before the host hears the next block.
constexpr int kSilentSamplesAfterRepreparation = 5000;

constexpr double kOutputTrimRampSeconds = 0.1;

// A parameter entry's value that a restore may use: a number, finite as the float it becomes.
bool holdsFiniteNumber (const juce::var& value) noexcept
{
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        return false;
    return std::isfinite (static_cast<float> (value));
}

bool hasEntryFor (const juce::ValueTree& state, const juce::String& parameterId)
{
    for (const auto& entry : state)
        if (entry.getProperty ("id").toString() == parameterId)
            return true;
    return false;
}
} // namespace

GuipluginAudioProcessor::GuipluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (
        *this, nullptr, juce::Identifier (stateType), createParameterLayout());

    // The preset manager writes the "Default" preset from the state, so it comes after the state.
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetFolder(),
                                                              juce::String (presetExtension), stateLock);

    parameterReader = std::make_unique<BlockParameterReader> (*valueTreeState);
}

// The preset manager refers to the value-tree state, so it must go first.
GuipluginAudioProcessor::~GuipluginAudioProcessor()
{
    presetManager.reset();
    valueTreeState.reset();
}

const juce::String GuipluginAudioProcessor::getName() const { return "Quillon"; }

void GuipluginAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const int numChannels = getTotalNumOutputChannels();
    preparedSampleRate = sampleRate;
    const juce::dsp::ProcessSpec processSpec { sampleRate, static_cast<juce::uint32> (maximumBlockSize),
                                               static_cast<juce::uint32> (numChannels) };

    // Filters, the pair for the present parameters, oversamplers, trim and drive gains.
    compressor.prepare (processSpec, parameterReader->read());

    // Filter states and sections, and the twelve glides restarted at their targets.
    equaliser.prepare (processSpec);

    meterFeed.prepare (sampleRate, maximumBlockSize);

    outputTrimGain.prepare (processSpec);
    outputTrimGain.setRampDurationSeconds (kOutputTrimRampSeconds);
    MixStage::prepareGains (mixGains.all(), processSpec);

    dryBuffer.setSize (numChannels, maximumBlockSize, false, false, true);

    // The oversampler's latency in whole samples; the paths without it are delayed by as much.
    latencyDelay.prepare (numChannels, compressor.getOversamplerLatency());
    setLatencySamples (latencyDelay.getDelaySamples());

    // Width glides restarted at their targets, some crossover states cleared, band buffers sized.
    stereoWidth.prepare (processSpec);

    // Still prepared on entry: the host forced a new preparation from the audio callback because a
    // larger block arrived.
    if (isPrepared)
        runSilentBlocks (maximumBlockSize);

    isPrepared = true;
    compressor.startFadeIn();
}

void GuipluginAudioProcessor::runSilentBlocks (int silentBlockSize)
{
    juce::AudioBuffer<float> silence (std::min (getTotalNumInputChannels(), 2), silentBlockSize);
    juce::MidiBuffer noMidi;

    for (int samplesRun = 0; samplesRun < kSilentSamplesAfterRepreparation; samplesRun += silentBlockSize)
    {
        silence.clear();
        processBlock (silence, noMidi);
    }
}

void GuipluginAudioProcessor::releaseResources()
{
    equaliser.release();
    compressor.release();
    meterFeed.release();
    stereoWidth.release();
    latencyDelay.reset();

    isPrepared = false;
}

bool GuipluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return in == out;
}

double GuipluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool GuipluginAudioProcessor::acceptsMidi() const { return false; }
bool GuipluginAudioProcessor::producesMidi() const { return false; }
bool GuipluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* GuipluginAudioProcessor::createEditor()
{
    return new quillon::ui::GuipluginAudioProcessorEditor (*this);
}

bool GuipluginAudioProcessor::hasEditor() const { return true; }

int GuipluginAudioProcessor::getNumPrograms() { return 1; }
int GuipluginAudioProcessor::getCurrentProgram() { return 0; }
void GuipluginAudioProcessor::setCurrentProgram (int) {}
const juce::String GuipluginAudioProcessor::getProgramName (int) { return {}; }
void GuipluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes parameter changes that the state's timer has not copied into the tree yet,
    // so a save right after a change (automation, a knob, a preset save) never loses it.
    juce::MemoryOutputStream stream (destData, false);
    const juce::ScopedLock lock (stateLock);
    valueTreeState->copyState().writeToStream (stream);
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0 || ! isCompleteSerialisedValueTree (data, static_cast<size_t> (sizeInBytes)))
        return;

    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
    if (! tree.isValid())
        return;

    // A parameter keeps its current value unless the loaded state gives it a usable number. Left to
    // itself the value-tree state would reset a parameter the tree does not mention to its default
    // (while it appends the missing entry), reset one whose entry has lost its value, and take NaN
    // from a damaged entry into the audio thread. It matches entries of any type by the text of
    // their id, and so do we.
    for (int index = tree.getNumChildren(); --index >= 0;)
    {
        const auto entry = tree.getChild (index);
        if (valueTreeState->getParameter (entry.getProperty ("id").toString()) != nullptr
            && ! holdsFiniteNumber (entry.getProperty ("value")))
            tree.removeChild (index, nullptr);
    }

    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr || hasEntryFor (tree, withId->paramID))
            continue;

        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", withId->paramID, nullptr);
        entry.setProperty ("value", valueTreeState->getRawParameterValue (withId->paramID)->load(), nullptr);
        tree.appendChild (entry, nullptr);
    }

    const juce::ScopedLock lock (stateLock);
    valueTreeState->replaceState (tree);
}

juce::File GuipluginAudioProcessor::getPresetFolder()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    documents.setReadOnly (false, false);
    return documents.getChildFile ("Brightvale/Presets/QUILLON/");
}

float GuipluginAudioProcessor::taperCurve (double x) noexcept
{
    const auto curve = 0.000265126 + 0.3941142 * x + 1.47376 * x * x - 2.784559 * std::pow (x, 3.0)
                       + 3.744436 * std::pow (x, 4.0) - 1.828593 * std::pow (x, 5.0);
    return static_cast<float> (juce::jlimit (0.0, 1.0, curve));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
