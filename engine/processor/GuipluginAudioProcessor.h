#pragma once

#include "engine/compressor/CompressorStage.h"
#include "engine/equaliser/Equaliser.h"
#include "engine/meters/MeterFeed.h"
#include "engine/mix/AutoGainEstimator.h"
#include "engine/mix/MixStage.h"
#include "engine/mix/StereoWidth.h"
#include "engine/processor/BlockParameters.h"
#include "engine/processor/LatencyDelay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <optional>

class ProcessorPresetManager;

// The plug-in's processor: owns the parameters and their value-tree state, the preset manager,
// the signal chain and the meter values the editor shows.
class GuipluginAudioProcessor : public juce::AudioProcessor,
                                public juce::ValueTree::Listener
{
public:
    GuipluginAudioProcessor();
    ~GuipluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

    juce::AudioProcessorValueTreeState* getValueTreeState() const noexcept { return valueTreeState.get(); }
    ProcessorPresetManager* getPresetManager() const noexcept { return presetManager.get(); }
    void editorClosed() noexcept {} // nothing to do when the editor closes; kept on purpose

    static juce::File getPresetFolder();
    // A knob taper: 0 to about 0, 1 to about 1, limited to [0, 1]. Offered to callers; none uses it yet.
    static float taperCurve (double x) noexcept;
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    static constexpr const char* stateType = "QUILLON";
    static constexpr const char* presetExtension = ".rcp";

    // The bank slot of the model for a selection and sample rate, or none when no model family
    // covers that rate (Ultra off below 48 kHz other than 44.1 kHz).
    // slowAttack is the ATKButton switch: on selects the slow-attack models.
    static std::optional<int> modelIndexFor (bool ultra, float driveType, bool limitMode, bool slowAttack,
                                             double sampleRate) noexcept
    {
        return CompressorStage::modelIndexFor (ultra, driveType, limitMode, slowAttack, sampleRate);
    }

    // The banks and the pair the compressor stage runs, for inspection and for loading test models
    // into slots before audio starts.
    LstmModel& getLeftModel (int slot) noexcept { return compressor.getLeftModel (slot); }
    LstmModel& getRightModel (int slot) noexcept { return compressor.getRightModel (slot); }
    const LstmModel* getActiveLeftModel() const noexcept { return compressor.getActiveLeftModel(); }
    const LstmModel* getActiveRightModel() const noexcept { return compressor.getActiveRightModel(); }

    // The dry signal of the last block as the mix reads it: the input, resampled like the wet
    // path when the networks run oversampled.
    const juce::AudioBuffer<float>& getDryPath() const noexcept { return dryBuffer; }

    // Meter values, written by the audio thread and read by the editor. Each channel's peak value
    // is immediately followed by its RMS value: a meter reads the value after the one it is given.
    std::atomic<float> vuValue { 0.0f };
    std::atomic<float> peakLevel1 { 0.0f };
    std::atomic<float> rmsLevel1 { 0.0f };
    std::atomic<float> peakLevel2 { 0.0f };
    std::atomic<float> rmsLevel2 { 0.0f };

private:
    void runSilentBlocks (int silentBlockSize);

    // Taken around every copy, replacement or root-property write of the tree (never on the audio
    // thread): hosts save state from threads of their own while presets are saved and loaded.
    juce::CriticalSection stateLock;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;
    std::unique_ptr<BlockParameterReader> parameterReader; // made with the state

    // The chain, in the order of one block (the equaliser runs ahead of the compressor stage when
    // PREPOSTButton is off).
    LatencyDelay latencyDelay;
    CompressorStage compressor;
    Equaliser equaliser;
    AutoGainEstimator autoGain;
    MixStage::GainSet mixGains;
    StereoWidth stereoWidth;
    juce::dsp::Gain<float> outputTrimGain;
    MeterFeed meterFeed { vuValue, peakLevel1, rmsLevel1, peakLevel2, rmsLevel2 };

    juce::AudioBuffer<float> dryBuffer;
    bool isPrepared = false;
    double preparedSampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessor)
};
