/*
 * Chooses a bank slot for the drive type, ratio mode, attack, Ultra and sample rate, notices each
 * block whether that selection changed, and carries out the switch. selectModelFor runs once a
 * block and calls selectModel, which either swaps the pair at once or arms a countdown of eight
 * steps. applySwitchFade then performs one step per block: it finishes any pending crossfade
 * first, fades the old pair out, swaps in a warmed-up new pair during a silent block and fades
 * back in. runActiveModels runs whichever pair is active on the networks' block.
 */
#include "engine/compressor/CompressorStage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kBaseRate44 = 44100.0;
constexpr double kBaseRate48 = 48000.0;
constexpr int kFamily44 = 0;
constexpr int kFamily48 = 1;
constexpr int kFamily96 = 2;

// A switch: a crossfade from the block copied at the previous swap, then eight steps that fade
// the old pair out, swap in the warmed-up new pair in a silent block and fade back in.
constexpr int kCrossfadeSamples = 512;
// One crossfade step of 1/512 per sample carried across blocks.
constexpr float kCrossfadeStep = 1.0f / static_cast<float> (kCrossfadeSamples);
constexpr int kSwitchSteps = 8;
// The counter counts down from 8: steps 8 and 7 fade out, 6 silences and swaps, 5 restores the
// high-pass and starts rising, and 1 ends at unity gain.
constexpr int kSwapStep = 6;
constexpr int kRestoreHighPassStep = 5;
constexpr int kLastStep = 1;
constexpr float kPi = 3.1415927f;

// Raised-cosine gain of a fade step: falling over steps 8 and 7, rising over steps 5 to 1.
float fadeGain (int step) noexcept
{
    // Falling: step 8 gives (cos(4π/6) + 1) / 2 = 0.25 and step 7 about 0.067. Rising: step 5
    // about 0.067, 4 gives 0.25, 3 gives 0.5, 2 gives 0.75 and 1 about 0.933.
    if (step > kSwapStep)
        return (std::cos (static_cast<float> (12 - step) / 6.0f * kPi) + 1.0f) * 0.5f;

    return (1.0f - std::cos (static_cast<float> (6 - step) / 6.0f * kPi)) * 0.5f;
}

// A quiet 100 Hz sine that settles a model's recurrent state before it is heard. The numerator is
// 200 pi as it rounds to single precision.
constexpr double kWarmUpAngleNumerator = 628.3185424804688;
constexpr float kWarmUpAmplitude = 0.001f;
constexpr int kWarmUpPasses = 5;
constexpr float kWarmUpFeedbackGain = 0.5f;
} // namespace

// Slots whose file is not embedded keep their default models in both banks.
void CompressorStage::loadModels()
{
    embeddedModels = EmbeddedModelStore::allModels();
    for (int slot = 0; slot < ModelBankLayout::kShippedModels; ++slot)
    {
        const auto& embedded = embeddedModels[static_cast<size_t> (slot)];
        if (embedded == nullptr)
            continue;

        // Copies share the weights, so the pair runs both channels in one pass over them.
        (*leftModels)[static_cast<size_t> (slot)] = *embedded;
        (*rightModels)[static_cast<size_t> (slot)] = *embedded;
    }
}

std::optional<int> CompressorStage::modelIndexFor (bool ultra, float driveType, bool limitMode, bool slowAttack,
                                                   double sampleRate) noexcept
{
    // Ultra, or any rate above 48 kHz, uses the 96 family. With Ultra off, 44.1 and 48 kHz pick
    // their own families, and a rate such as 32 kHz has no model.
    int family = kFamily96;
    if (! ultra && sampleRate <= kBaseRate48)
    {
        if (sampleRate == kBaseRate44)
            family = kFamily44;
        else if (sampleRate == kBaseRate48)
            family = kFamily48;
        else
            return std::nullopt;
    }

    // With Ultra off at 48 kHz, fast attack, compress mode and drive type 2.0: 20 + 10 + 0 + 2 =
    // slot 32, "F_R3_C_48".
    const int offset = family * ModelBankLayout::kSlotsPerFamily + (slowAttack ? 0 : ModelBankLayout::kFastAttackOffset)
                       + (limitMode ? ModelBankLayout::kLimitOffset : 0);
    const float slot = static_cast<float> (offset) + driveType;

    // Truncated like the stepped parameter it comes from; anything outside the bank is no slot.
    if (! (slot > -1.0f && slot < static_cast<float> (ModelBankLayout::kSlots)))
        return std::nullopt;

    return static_cast<int> (slot);
}

void CompressorStage::selectModel (unsigned slot, bool immediate)
{
    if (slot >= static_cast<unsigned> (ModelBankLayout::kSlots))
        return;

    targetLeftModel = &(*leftModels)[slot];
    targetRightModel = &(*rightModels)[slot];

    if (immediate)
    {
        // Zeroing the counter means applySwitchFade runs no fade steps for an immediate selection.
        modelSwitchCounter.store (0);
        activeLeftModel = targetLeftModel;
        activeRightModel = targetRightModel;
        // A model with more than one input takes the drive as its conditioning input.
        modelIsConditioned = activeLeftModel->getInputSize() > 1;
    }
    else
    {
        // The old pair keeps playing until the swap step.
        if (hasModel && activeLeftModel != nullptr)
        {
            switchCrossfadePending = true;
            switchCrossfadePosition = 0;
        }
        // While a crossfade is pending, applySwitchFade returns before reading this counter, so
        // the eight steps begin only once the crossfade has finished.
        modelSwitchCounter.store (kSwitchSteps);
    }

    hasModel = true;
}

void CompressorStage::selectModelFor (const BlockParameters& parameters)
{
    const bool ultra = parameters.ultra;
    const float driveType = parameters.driveType;
    const bool limitMode = parameters.limitMode;
    const bool slowAttack = parameters.slowAttack;

    // exchange stores the new setting and returns the previous one for comparison.
    if (lastUltra.exchange (ultra) != ultra)
        modelChangePending.store (true);

    if (driveType != static_cast<float> (lastDriveType.load()))
    {
        modelChangePending.store (true);
        // Stored truncated, the same way modelIndexFor truncates the slot.
        lastDriveType.store (static_cast<int> (driveType));
    }

    if (lastRatio.exchange (limitMode) != limitMode)
        modelChangePending.store (true);

    if (lastAttack.exchange (slowAttack) != slowAttack)
        modelChangePending.store (true);

    // A change that finds no model for this rate is dropped; the current pair stays.
    if (modelChangePending.exchange (false))
        if (const auto slot = modelIndexFor (ultra, driveType, limitMode, slowAttack, preparedSampleRate))
            selectModel (static_cast<unsigned> (*slot), false);
}

void CompressorStage::applySwitchFade (juce::AudioBuffer<float>& buffer, float drive) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // Blends the block saved at the last swap into the output: at position 256, t = 0.5 and both
    // get equal weight.
    if (switchCrossfadePending)
    {
        const int length = std::min ({ kCrossfadeSamples - switchCrossfadePosition, numSamples, swapBuffer.getNumSamples() });
        const int numChannels = std::min (buffer.getNumChannels(), swapBuffer.getNumChannels());

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = buffer.getWritePointer (channel);
            const auto* previous = swapBuffer.getReadPointer (channel);
            for (int i = 0; i < length; ++i)
            {
                const float t = static_cast<float> (switchCrossfadePosition + i) * kCrossfadeStep;
                out[i] = t * out[i] + (1.0f - t) * previous[i];
            }
        }

        switchCrossfadePosition += length;
        if (switchCrossfadePosition >= kCrossfadeSamples)
        {
            switchCrossfadePending = false;
            switchCrossfadePosition = 0;
        }
        // No fade step advances in a block spent on the crossfade.
        return;
    }

    const int step = modelSwitchCounter.load();
    if (step <= 0)
        return;

    // The block at this step is saved for the next switch's crossfade and then silenced, so the
    // swap and warm-up are never heard.
    if (step == kSwapStep)
    {
        const int numChannels = std::min (buffer.getNumChannels(), swapBuffer.getNumChannels());
        const int length = std::min (numSamples, swapBuffer.getNumSamples());
        for (int channel = 0; channel < numChannels; ++channel)
            swapBuffer.copyFrom (channel, 0, buffer, channel, 0, length);

        buffer.clear();

        if (targetLeftModel != nullptr && targetRightModel != nullptr)
        {
            // Warmed up while the outgoing pair's conditioning mode still applies.
            warmUpModels (targetLeftModel, targetRightModel, drive);
            activeLeftModel = targetLeftModel;
            activeRightModel = targetRightModel;
            modelIsConditioned = activeLeftModel->getInputSize() > 1;
            // The DC high-pass runs on the switch design from the swap until step 5.
            copyCoefficients (*dcHighPassSwitchDesign, *dcHighPass.state);
        }
    }
    else if (step == kRestoreHighPassStep)
    {
        copyCoefficients (*dcHighPassDesign, *dcHighPass.state);
        buffer.applyGainRamp (0, numSamples, 0.0f, fadeGain (step));
    }
    else if (step == kLastStep)
    {
        buffer.applyGainRamp (0, numSamples, fadeGain (step), 1.0f);
    }
    else
    {
        buffer.applyGain (fadeGain (step));
    }

    // One step per block; step 1 leaves the counter at 0, which ends the switch.
    modelSwitchCounter.fetch_add (-1);
}

void CompressorStage::warmUpModels (LstmModel* left, LstmModel* right, float conditioning) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    // At 48 kHz this is about 0.0131 rad a sample, so the 128 samples cover about a quarter of a
    // 100 Hz cycle.
    const auto angleStep = static_cast<float> (kWarmUpAngleNumerator / preparedSampleRate);
    for (int channel = 0; channel < kWarmUpChannels; ++channel)
    {
        auto* samples = warmUpBuffer.getWritePointer (channel);
        for (int k = 0; k < kWarmUpSamples; ++k)
            samples[k] = kWarmUpAmplitude * std::sin (static_cast<float> (k) * angleStep);
    }

    // From the second pass on each model hears its own halved output.
    static_assert (kWarmUpChannels == 2, "one channel per model of the pair");
    // The sine is written once; each pass processes the buffer in place, so later passes feed the
    // previous pass's output.
    for (int pass = 0; pass < kWarmUpPasses; ++pass)
    {
        auto* leftSamples = warmUpBuffer.getWritePointer (0);
        auto* rightSamples = warmUpBuffer.getWritePointer (1);
        if (modelIsConditioned)
            LstmModel::processConditionedPair (*left, *right, leftSamples, rightSamples, conditioning, leftSamples,
                                               rightSamples, kWarmUpSamples);
        else
            LstmModel::processPair (*left, *right, leftSamples, rightSamples, leftSamples, rightSamples, kWarmUpSamples);
        warmUpBuffer.applyGain (kWarmUpFeedbackGain);
    }
}

void CompressorStage::runActiveModels (juce::dsp::AudioBlock<float> block, float drive) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    LstmModel* models[] = { activeLeftModel, activeRightModel };
    // At most two channels go through the models, one per model of the pair.
    const auto numChannels = std::min (block.getNumChannels(), std::size (models));

    // Both channels in one pass over the weights; further channels pass unchanged.
    if (numChannels == 2)
    {
        auto* leftSamples = block.getChannelPointer (0);
        auto* rightSamples = block.getChannelPointer (1);
        if (modelIsConditioned)
            LstmModel::processConditionedPair (*activeLeftModel, *activeRightModel, leftSamples, rightSamples, drive,
                                               leftSamples, rightSamples, numSamples);
        else
            LstmModel::processPair (*activeLeftModel, *activeRightModel, leftSamples, rightSamples, leftSamples,
                                    rightSamples, numSamples);
        return;
    }

    // With a single channel only the left model runs.
    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = block.getChannelPointer (channel);
        if (modelIsConditioned)
            models[channel]->processConditioned (samples, drive, samples, numSamples);
        else
            models[channel]->process (samples, samples, numSamples);
    }
}
