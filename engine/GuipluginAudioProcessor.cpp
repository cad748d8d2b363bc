#include "GuipluginAudioProcessor.h"

#include "ParameterIds.h"
#include "PresetBox.h"
#include "SerialisedTreeCheck.h"

GuipluginAudioProcessor::GuipluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (
        *this, nullptr, juce::Identifier (stateType), createParameterLayout());

    // The preset manager writes the "Default" preset from the state, so it comes after the state.
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetFolder(),
                                                              juce::String (presetExtension));

    auto& parameters = *valueTreeState;
    outtrimKnob = parameters.getRawParameterValue (ParameterIds::outtrimKnob);
    intrimKnob = parameters.getRawParameterValue (ParameterIds::intrimKnob);
    drymixKnob = parameters.getRawParameterValue (ParameterIds::drymixKnob);
    driveKnob = parameters.getRawParameterValue (ParameterIds::driveKnob);
    outPKnob = parameters.getRawParameterValue (ParameterIds::outPKnob);
    driveTypeKnob = parameters.getRawParameterValue (ParameterIds::driveTypeKnob);
    lpKnob = parameters.getRawParameterValue (ParameterIds::lpKnob);
    hpKnob = parameters.getRawParameterValue (ParameterIds::hpKnob);
    LFKnob = parameters.getRawParameterValue (ParameterIds::LFKnob);
    HFKnob = parameters.getRawParameterValue (ParameterIds::HFKnob);
    LFFreqKnob = parameters.getRawParameterValue (ParameterIds::LFFreqKnob);
    HFFreqKnob = parameters.getRawParameterValue (ParameterIds::HFFreqKnob);
    LMFreqKnob = parameters.getRawParameterValue (ParameterIds::LMFreqKnob);
    HMFreqKnob = parameters.getRawParameterValue (ParameterIds::HMFreqKnob);
    HMQKnob = parameters.getRawParameterValue (ParameterIds::HMQKnob);
    LMQKnob = parameters.getRawParameterValue (ParameterIds::LMQKnob);
    LMKnob = parameters.getRawParameterValue (ParameterIds::LMKnob);
    HMKnob = parameters.getRawParameterValue (ParameterIds::HMKnob);
    powerButton = parameters.getRawParameterValue (ParameterIds::powerButton);
    ultraButton = parameters.getRawParameterValue (ParameterIds::ultraButton);
    DriveButton = parameters.getRawParameterValue (ParameterIds::DriveButton);
    LPHPButton = parameters.getRawParameterValue (ParameterIds::LPHPButton);
    LFButton = parameters.getRawParameterValue (ParameterIds::LFButton);
    HFButton = parameters.getRawParameterValue (ParameterIds::HFButton);
    LMButton = parameters.getRawParameterValue (ParameterIds::LMButton);
    HMButton = parameters.getRawParameterValue (ParameterIds::HMButton);
    EXPButton = parameters.getRawParameterValue (ParameterIds::EXPButton);
    TYPEButton = parameters.getRawParameterValue (ParameterIds::TYPEButton);
    ATKButton = parameters.getRawParameterValue (ParameterIds::ATKButton);
    AGButton = parameters.getRawParameterValue (ParameterIds::AGButton);
    PREPOSTButton = parameters.getRawParameterValue (ParameterIds::PREPOSTButton);
    expLKnob = parameters.getRawParameterValue (ParameterIds::expLKnob);
    expHKnob = parameters.getRawParameterValue (ParameterIds::expHKnob);
}

// The preset manager refers to the value-tree state, so it must go first.
GuipluginAudioProcessor::~GuipluginAudioProcessor()
{
    presetManager.reset();
    valueTreeState.reset();
}

const juce::String GuipluginAudioProcessor::getName() const { return "Quillon"; }

void GuipluginAudioProcessor::prepareToPlay (double, int)
{
    isPrepared = true;
}

void GuipluginAudioProcessor::releaseResources()
{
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

void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // The signal chain is not built yet: the block passes through unchanged.
}

double GuipluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool GuipluginAudioProcessor::acceptsMidi() const { return false; }
bool GuipluginAudioProcessor::producesMidi() const { return false; }
bool GuipluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* GuipluginAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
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
    valueTreeState->copyState().writeToStream (stream);
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0 || ! isCompleteSerialisedValueTree (data, static_cast<size_t> (sizeInBytes)))
        return;

    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
    if (! tree.isValid())
        return;

    // A parameter the loaded state does not mention keeps its current value; left to itself the
    // value-tree state would reset it to its default while it appends the missing entry.
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr || tree.getChildWithProperty ("id", withId->paramID).isValid())
            continue;

        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", withId->paramID, nullptr);
        entry.setProperty ("value", valueTreeState->getRawParameterValue (withId->paramID)->load(), nullptr);
        tree.appendChild (entry, nullptr);
    }

    valueTreeState->replaceState (tree);
}

juce::File GuipluginAudioProcessor::getPresetFolder()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    documents.setReadOnly (false, false);
    return documents.getChildFile ("Brightvale/Presets/QUILLON/");
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
