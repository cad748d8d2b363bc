#pragma once

#include "AutoGainEstimator.h"
#include "Equaliser.h"
#include "LatencyDelay.h"
#include "ModelBank.h"
#include "PeakFollower.h"
#include "RmsWindow.h"
#include "SampleRmsWindow.h"
#include "StereoWidth.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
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
    void editorClosed() noexcept {}

    static juce::File getPresetFolder();
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    static constexpr const char* stateType = "QUILLON";
    static constexpr const char* presetExtension = ".rcp";

    // The bank slot of the model for a selection and sample rate, or none when no model family
    // covers that rate (Ultra off below 48 kHz other than 44.1 kHz).
    static std::optional<int> modelIndexFor (bool ultra, float driveType, bool limitMode, bool attackOn,
                                             double sampleRate) noexcept;

    // The banks and the pair the compressor stage runs, for inspection and for loading test models
    // into slots before audio starts.
    LstmModel& getLeftModel (int slot) noexcept { return (*leftModels)[static_cast<size_t> (slot)]; }
    LstmModel& getRightModel (int slot) noexcept { return (*rightModels)[static_cast<size_t> (slot)]; }
    const LstmModel* getActiveLeftModel() const noexcept { return activeLeftModel; }
    const LstmModel* getActiveRightModel() const noexcept { return activeRightModel; }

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
    using Biquad = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    // Model banks and switching (ModelSwitching.cpp).
    void loadModels();
    void selectModel (unsigned slot, bool immediate);
    void checkModelChange (bool ultra, float driveType, bool limitMode, bool attackOn, double sampleRate);
    void applyModelSwitchFade (juce::AudioBuffer<float>& buffer, float drive);
    void warmUpModels (LstmModel* left, LstmModel* right, float conditioning) noexcept;
    void runActiveModels (juce::dsp::AudioBlock<float> block, float drive) noexcept;

    // Block processing (BlockProcessor.cpp).
    void processDriveStage (juce::AudioBuffer<float>& buffer, bool driveOn, bool ultra, float drive,
                            float inputTrimDecibels);
    void updateVuValue (float inputLevel, float outputLevel);
    void feedMeters (const juce::AudioBuffer<float>& buffer);
    void runSilentBlocks (int silentBlockSize);

    static void copyCoefficients (const juce::dsp::IIR::Coefficients<float>& source,
                                  juce::dsp::IIR::Coefficients<float>& destination) noexcept;

    // Both banks are allocated once, at construction: 200 models' states (the weights are shared
    // blocks on the heap) are too large for an object that might be constructed on a stack, and the
    // audio thread only ever moves pointers.
    std::unique_ptr<ModelBank> leftModels;
    std::unique_ptr<ModelBank> rightModels;
    // Holds the embedded models, and with them their weights, for other instances to share.
    std::array<std::shared_ptr<const LstmModel>, ModelBankLayout::kShippedModels> embeddedModels;

    // Model selection; the atomics are stored only by the engine itself.
    bool modelIsConditioned = false;
    std::atomic<int> modelSwitchCounter { 0 };
    std::atomic<bool> modelChangePending { true }; // the first block re-selects and fades in
    std::atomic<bool> lastUltra { false };
    std::atomic<int> lastDriveType { 0 };
    std::atomic<bool> lastRatio { false };
    std::atomic<bool> lastAttack { false };
    bool hasModel = false;

    // Taken around every copy, replacement or root-property write of the tree (never on the audio
    // thread): hosts save state from threads of their own while presets are saved and loaded.
    juce::CriticalSection stateLock;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    // Level meters of the first two channels; the followers exist from the first preparation on.
    static constexpr int kMeteredChannels = 2;
    std::array<std::unique_ptr<PeakFollower>, kMeteredChannels> peakFollowers;
    std::array<RmsWindow, kMeteredChannels> rmsWindows;

    LstmModel* activeLeftModel = nullptr;
    LstmModel* activeRightModel = nullptr;
    LstmModel* targetLeftModel = nullptr;
    LstmModel* targetRightModel = nullptr;

    Biquad dcHighPass;
    Biquad lowPass20k;
    // Designs the model switch moves the DC high-pass between, made at preparation so the audio
    // thread only copies coefficient values.
    juce::dsp::IIR::Coefficients<float>::Ptr dcHighPassDesign;
    juce::dsp::IIR::Coefficients<float>::Ptr dcHighPassSwitchDesign;

    juce::dsp::Gain<float> driveGain;
    juce::dsp::Gain<float> inputTrimGain;
    juce::dsp::Gain<float> outputTrimGain;
    juce::dsp::Gain<float> dryGain;
    juce::dsp::Gain<float> mixGain;
    juce::dsp::Gain<float> outputGain;
    juce::dsp::Gain<float> makeupGain;

    Equaliser equaliser;

    std::unique_ptr<juce::dsp::Oversampling<float>> wetOversampler;
    std::unique_ptr<juce::dsp::Oversampling<float>> dryOversampler;
    LatencyDelay latencyDelay;
    bool isPrepared = false;
    double preparedSampleRate = 0.0;
    juce::AudioBuffer<float> dryBuffer;
    juce::SmoothedValue<float> vuRestSmoother; // the VU reading while the power is off
    float vuExponent = 2.0f;

    StereoWidth stereoWidth;
    AutoGainEstimator autoGain;

    // Model switch fade.
    juce::AudioBuffer<float> swapBuffer;
    bool switchCrossfadePending = false;
    int switchCrossfadePosition = 0;
    static constexpr int kWarmUpChannels = 2;
    static constexpr int kWarmUpSamples = 128;
    juce::AudioBuffer<float> warmUpBuffer { kWarmUpChannels, kWarmUpSamples };

    // Levels on both sides of the networks, for the VU reading.
    SampleRmsWindow vuInputWindow;
    SampleRmsWindow vuOutputWindow;

    // The value-tree state's own atomics, looked up once so the audio thread never searches.
    std::atomic<float>* outtrimKnob = nullptr;
    std::atomic<float>* intrimKnob = nullptr;
    std::atomic<float>* drymixKnob = nullptr;
    std::atomic<float>* driveKnob = nullptr;
    std::atomic<float>* driveTypeKnob = nullptr;
    std::atomic<float>* lpKnob = nullptr;
    std::atomic<float>* hpKnob = nullptr;
    std::atomic<float>* LFKnob = nullptr;
    std::atomic<float>* HFKnob = nullptr;
    std::atomic<float>* LFFreqKnob = nullptr;
    std::atomic<float>* HFFreqKnob = nullptr;
    std::atomic<float>* LMFreqKnob = nullptr;
    std::atomic<float>* HMFreqKnob = nullptr;
    std::atomic<float>* HMQKnob = nullptr;
    std::atomic<float>* LMQKnob = nullptr;
    std::atomic<float>* LMKnob = nullptr;
    std::atomic<float>* HMKnob = nullptr;
    std::atomic<float>* powerButton = nullptr;
    std::atomic<float>* ultraButton = nullptr;
    std::atomic<float>* DriveButton = nullptr;
    std::atomic<float>* LPHPButton = nullptr;
    std::atomic<float>* EXPButton = nullptr;
    std::atomic<float>* LFButton = nullptr;
    std::atomic<float>* HFButton = nullptr;
    std::atomic<float>* LMButton = nullptr;
    std::atomic<float>* HMButton = nullptr;
    std::atomic<float>* expLKnob = nullptr;
    std::atomic<float>* expHKnob = nullptr;
    std::atomic<float>* TYPEButton = nullptr;
    std::atomic<float>* ATKButton = nullptr;
    std::atomic<float>* AGButton = nullptr;
    std::atomic<float>* PREPOSTButton = nullptr;
    std::atomic<float>* outPKnob = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessor)
};
