#pragma once

#include "engine/compressor/HalfBandOversampler.h"
#include "engine/compressor/ModelBank.h"
#include "engine/meters/SampleRmsWindow.h"
#include "engine/processor/BlockParameters.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

// The compressor stage: input trim and drive, the pair of networks (oversampled two times with
// Ultra at base rates), a DC high-pass and a 20 kHz low-pass; the model banks and which pair
// runs; the switch from one pair to another (ModelSwitching.cpp); and the levels on both sides of
// the networks that the VU reading compares.
class CompressorStage
{
public:
    // Allocates both banks and fills their shipped slots from the embedded models.
    CompressorStage();

    // The bank slot of the model for a selection and sample rate, or none when no model family
    // covers that rate (Ultra off below 48 kHz other than 44.1 kHz).
    static std::optional<int> modelIndexFor (bool ultra, float driveType, bool limitMode, bool slowAttack,
                                             double sampleRate) noexcept;

    // Designs the filters for the rate, selects the pair for the parameters at once, makes the
    // oversamplers and prepares the gains. Allocates.
    void prepare (const juce::dsp::ProcessSpec& processSpec, const BlockParameters& parameters);

    // Zeroes the filter states and the active pair's recurrent states.
    void release() noexcept;

    // The oversampler's latency in samples (it exists from the first preparation on).
    int getOversamplerLatency() const noexcept;

    // After every preparation the audio fades back in over the last steps of a switch.
    void startFadeIn() noexcept;

    // Starts a switch when the model selection changed since the last block.
    void selectModelFor (const BlockParameters& parameters);

    // The levels on both sides of the networks, for the VU reading.
    struct Levels
    {
        float input = 0.0f;
        float output = 0.0f;
    };

    // Trims, drives and compresses the block in place. With Ultra the dry block goes through the
    // same resampling filters, so it stays aligned with the wet path in the mix. Allocates nothing.
    Levels process (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& dryBuffer,
                    const BlockParameters& parameters) noexcept;

    // The switch's crossfade and fade steps, on the block at the end of the chain's first part.
    void applySwitchFade (juce::AudioBuffer<float>& buffer, float drive) noexcept;

    LstmModel& getLeftModel (int slot) noexcept { return (*leftModels)[static_cast<size_t> (slot)]; }
    LstmModel& getRightModel (int slot) noexcept { return (*rightModels)[static_cast<size_t> (slot)]; }
    const LstmModel* getActiveLeftModel() const noexcept { return activeLeftModel; }
    const LstmModel* getActiveRightModel() const noexcept { return activeRightModel; }

private:
    using Biquad = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    // Model banks and switching (ModelSwitching.cpp).
    void loadModels();
    void selectModel (unsigned slot, bool immediate);
    void warmUpModels (LstmModel* left, LstmModel* right, float conditioning) noexcept;
    void runActiveModels (juce::dsp::AudioBlock<float> block, float drive) noexcept;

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

    juce::dsp::Gain<float> inputTrimGain;
    juce::dsp::Gain<float> driveGain;

    // Only at base rates: above them Ultra runs the networks at the host rate.
    HalfBandOversampler wetOversampler;
    HalfBandOversampler dryOversampler;
    bool oversampling = false;
    double preparedSampleRate = 0.0;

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
};
