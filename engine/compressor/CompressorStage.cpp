#include "engine/compressor/CompressorStage.h"

#include "engine/lstm/LstmKernels.h"

#include <algorithm>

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

constexpr double kTrimAndDriveRampSeconds = 0.1;

// Two-times oversampling of the networks at base rates; above this they run at the host rate.
constexpr double kHighestOversampledRate = 48000.0;

// Steps of the model switch fade that run after every preparation: the audio fades back in.
constexpr int kFadeInStepsAfterPreparation = 3;

double lowPassCutoffFor (double sampleRate) noexcept
{
    return kLowPassHz < 0.5 * sampleRate ? kLowPassHz : kLowRateLowPassFraction * sampleRate;
}
} // namespace

CompressorStage::CompressorStage()
{
    leftModels = std::make_unique<ModelBank>();
    rightModels = std::make_unique<ModelBank>();
    // The first call picks the kernels for this CPU; made here, the audio thread only reads the choice.
    LstmKernels::activeKernels();
    loadModels();
}

void CompressorStage::prepare (const juce::dsp::ProcessSpec& processSpec, const BlockParameters& parameters)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    const double sampleRate = processSpec.sampleRate;
    const auto numChannels = static_cast<int> (processSpec.numChannels);
    const auto maximumBlockSize = static_cast<int> (processSpec.maximumBlockSize);
    preparedSampleRate = sampleRate;

    // The per-channel filters share their duplicator's coefficient object: it is written, not replaced.
    dcHighPassDesign = Coefficients::makeHighPass (sampleRate, kDcHighPassHz);
    dcHighPassSwitchDesign = Coefficients::makeHighPass (sampleRate, kSwitchDcHighPassHz);
    *dcHighPass.state = *dcHighPassDesign;
    *lowPass20k.state = *Coefficients::makeLowPass (sampleRate, lowPassCutoffFor (sampleRate));
    dcHighPass.prepare (processSpec);
    lowPass20k.prepare (processSpec);

    swapBuffer.setSize (numChannels, maximumBlockSize, false, false, true);
    swapBuffer.clear();

    const auto driveType = static_cast<float> (static_cast<int> (parameters.driveType));
    if (const auto slot = modelIndexFor (parameters.ultra, driveType, parameters.limitMode, parameters.slowAttack,
                                         sampleRate))
        selectModel (static_cast<unsigned> (*slot), true);

    oversampling = sampleRate <= kHighestOversampledRate;
    for (auto* oversampler : { &wetOversampler, &dryOversampler })
        oversampler->prepare (numChannels, maximumBlockSize);

    for (auto* gain : { &inputTrimGain, &driveGain })
    {
        gain->prepare (processSpec);
        gain->setRampDurationSeconds (kTrimAndDriveRampSeconds);
    }

    for (auto* model : { activeLeftModel, activeRightModel })
        if (model != nullptr)
            model->reset();
}

void CompressorStage::release() noexcept
{
    dcHighPass.reset();
    lowPass20k.reset();

    for (auto* model : { activeLeftModel, activeRightModel })
        if (model != nullptr)
            model->reset();
}

int CompressorStage::getOversamplerLatency() const noexcept
{
    return oversampling ? static_cast<int> (wetOversampler.getLatencyInSamples()) : 0;
}

void CompressorStage::startFadeIn() noexcept
{
    modelSwitchCounter.store (kFadeInStepsAfterPreparation);
}

CompressorStage::Levels CompressorStage::process (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& dryBuffer,
                                                  const BlockParameters& parameters) noexcept
{
    const int numSamples = buffer.getNumSamples();
    juce::dsp::AudioBlock<float> block (buffer);
    const juce::dsp::ProcessContextReplacing<float> context (block);
    const float drive = parameters.drive;

    inputTrimGain.setGainLinear (juce::Decibels::decibelsToGain (parameters.inputTrimDb));
    driveGain.setGainLinear (parameters.driveOn ? drive : 1.0f);
    inputTrimGain.process (context);
    driveGain.process (context);

    Levels levels;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        vuInputWindow.addSamples (buffer.getReadPointer (channel), numSamples);
    levels.input = vuInputWindow.getRms();

    if (parameters.driveOn)
    {
        const bool pairActive = hasModel && activeLeftModel != nullptr && activeRightModel != nullptr;

        if (parameters.ultra && oversampling)
        {
            // The dry path goes through the same resampling filters so that it stays aligned
            // with the wet path when the two are mixed.
            juce::dsp::AudioBlock<float> dryBlock (dryBuffer);
            auto oversampled = wetOversampler.processSamplesUp (block);
            dryOversampler.processSamplesUp (dryBlock);

            if (pairActive)
                runActiveModels (oversampled, drive);

            wetOversampler.processSamplesDown (block);
            dryOversampler.processSamplesDown (dryBlock);
        }
        else if (pairActive)
        {
            runActiveModels (block, drive);
        }
    }

    dcHighPass.process (context);
    lowPass20k.process (context);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        vuOutputWindow.addSamples (buffer.getReadPointer (channel), numSamples);
    levels.output = vuOutputWindow.getRms();
    return levels;
}

void CompressorStage::copyCoefficients (const juce::dsp::IIR::Coefficients<float>& source,
                                        juce::dsp::IIR::Coefficients<float>& destination) noexcept
{
    // Element by element: assigning the array would allocate on the audio thread.
    const auto count = std::min (source.coefficients.size(), destination.coefficients.size());
    std::copy_n (source.coefficients.begin(), count, destination.coefficients.begin());
}
