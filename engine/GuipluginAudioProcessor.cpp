#include "GuipluginAudioProcessor.h"

#include "GuipluginAudioProcessorEditor.h"
#include "MixStage.h"
#include "ParameterIds.h"
#include "PresetBox.h"
#include "SerialisedTreeCheck.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kDcHighPassHz = 7.0;
// The model switch lowers the DC high-pass for the first block of the new pair, which may start
// with an offset the 7 Hz design would ring on.
constexpr double kSwitchDcHighPassHz = 5.0;
constexpr double kLowPassHz = 20000.0;
// Where 20 kHz is at or above half the rate the design would be unstable; the filter then sits
// just below half the rate instead.
constexpr double kLowRateLowPassFraction = 0.45;

constexpr double kVuRestRampSeconds = 0.001;
constexpr double kTrimAndDriveRampSeconds = 0.1;
constexpr int kMeterWindowMs = 300;

// Two-times oversampling of the networks at base rates; above this they run at the host rate.
constexpr double kHighestOversampledRate = 48000.0;
constexpr size_t kTwoTimesOversampling = 1;
constexpr size_t kNoOversampling = 0;

// A re-preparation on the audio thread runs this much silence through the chain so filters,
// networks and smoothers settle before the host hears the next block.
constexpr int kSilentSamplesAfterRepreparation = 5000;

// Steps of the model switch fade that run after every preparation: the audio fades back in.
constexpr int kFadeInStepsAfterPreparation = 3;

double lowPassCutoffFor (double sampleRate) noexcept
{
    return kLowPassHz < 0.5 * sampleRate ? kLowPassHz : kLowRateLowPassFraction * sampleRate;
}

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
    leftModels = std::make_unique<ModelBank>();
    rightModels = std::make_unique<ModelBank>();
    modelSwitchCounter.store (0);
    // The first call picks the kernels for this CPU; made here, the audio thread only reads the choice.
    LstmKernels::activeKernels();
    loadModels();

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (
        *this, nullptr, juce::Identifier (stateType), createParameterLayout());

    // The preset manager writes the "Default" preset from the state, so it comes after the state.
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetFolder(),
                                                              juce::String (presetExtension), stateLock);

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

void GuipluginAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    const int numChannels = getTotalNumOutputChannels();
    preparedSampleRate = sampleRate;

    // The per-channel filters share their duplicator's coefficient object: it is written, not replaced.
    dcHighPassDesign = Coefficients::makeHighPass (sampleRate, kDcHighPassHz);
    dcHighPassSwitchDesign = Coefficients::makeHighPass (sampleRate, kSwitchDcHighPassHz);
    *dcHighPass.state = *dcHighPassDesign;
    *lowPass20k.state = *Coefficients::makeLowPass (sampleRate, lowPassCutoffFor (sampleRate));

    const juce::dsp::ProcessSpec processSpec { sampleRate, static_cast<juce::uint32> (maximumBlockSize),
                                        static_cast<juce::uint32> (numChannels) };
    dcHighPass.prepare (processSpec);
    lowPass20k.prepare (processSpec);

    // Only the first preparation starts the rest reading below 1: the smoother starts at 0.
    vuRestSmoother.reset (sampleRate, kVuRestRampSeconds);
    vuRestSmoother.setTargetValue (1.0f);
    vuValue.store (vuRestSmoother.getNextValue());

    swapBuffer.setSize (numChannels, maximumBlockSize, false, false, true);
    swapBuffer.clear();

    const auto driveType = static_cast<float> (static_cast<int> (driveTypeKnob->load()));
    if (const auto slot = modelIndexFor (ultraButton->load() != 0.0f, driveType, TYPEButton->load() != 0.0f,
                                         ATKButton->load() != 0.0f, sampleRate))
        selectModel (static_cast<unsigned> (*slot), true);

    const auto oversamplingOrder = sampleRate <= kHighestOversampledRate ? kTwoTimesOversampling : kNoOversampling;
    for (auto* oversampler : { &wetOversampler, &dryOversampler })
    {
        *oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            static_cast<size_t> (numChannels), oversamplingOrder,
            juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        (*oversampler)->initProcessing (static_cast<size_t> (maximumBlockSize));
    }

    // Filter states and sections, and the twelve glides restarted at their targets.
    equaliser.prepare (processSpec);

    for (auto& window : rmsWindows)
        window.prepare (static_cast<float> (sampleRate), static_cast<float> (maximumBlockSize), kMeterWindowMs);

    for (auto& follower : peakFollowers)
    {
        if (follower == nullptr)
            follower = std::make_unique<PeakFollower> (static_cast<float> (sampleRate));
        else
            follower->setSampleRate (static_cast<float> (sampleRate));
    }

    for (auto* gain : { &inputTrimGain, &driveGain, &outputTrimGain })
    {
        gain->prepare (processSpec);
        gain->setRampDurationSeconds (kTrimAndDriveRampSeconds);
    }
    MixStage::prepareGains ({ mixGain, outputGain, makeupGain, dryGain }, processSpec);

    dryBuffer.setSize (numChannels, maximumBlockSize, false, false, true);

    for (auto* model : { activeLeftModel, activeRightModel })
        if (model != nullptr)
            model->reset();

    // The oversampler's latency in whole samples; the paths without it are delayed by as much.
    latencyDelay.prepare (numChannels, static_cast<int> (wetOversampler->getLatencyInSamples()));
    setLatencySamples (latencyDelay.getDelaySamples());

    // Width glides restarted at their targets, some crossover states cleared, band buffers sized.
    stereoWidth.prepare (processSpec);

    // Still prepared on entry: the host forced a new preparation from the audio callback because a
    // larger block arrived.
    if (isPrepared)
        runSilentBlocks (maximumBlockSize);

    isPrepared = true;
    modelSwitchCounter.store (kFadeInStepsAfterPreparation);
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

    dcHighPass.reset();
    lowPass20k.reset();

    for (auto* model : { activeLeftModel, activeRightModel })
        if (model != nullptr)
            model->reset();

    vuRestSmoother.setTargetValue (1.0f);
    vuValue.store (vuRestSmoother.getTargetValue());

    stereoWidth.release();
    latencyDelay.reset();

    isPrepared = false;
}

void GuipluginAudioProcessor::copyCoefficients (const juce::dsp::IIR::Coefficients<float>& source,
                                                juce::dsp::IIR::Coefficients<float>& destination) noexcept
{
    // Element by element: assigning the array would allocate on the audio thread.
    const auto count = std::min (source.coefficients.size(), destination.coefficients.size());
    std::copy_n (source.coefficients.begin(), count, destination.coefficients.begin());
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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
