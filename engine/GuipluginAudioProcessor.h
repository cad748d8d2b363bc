#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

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

    // Meter values, written by the audio thread and read by the editor. Each channel's peak value
    // is immediately followed by its RMS value: a meter reads the value after the one it is given.
    std::atomic<float> vuValue { 0.0f };
    std::atomic<float> peakLevel1 { 0.0f };
    std::atomic<float> rmsLevel1 { 0.0f };
    std::atomic<float> peakLevel2 { 0.0f };
    std::atomic<float> rmsLevel2 { 0.0f };

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    bool isPrepared = false;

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
