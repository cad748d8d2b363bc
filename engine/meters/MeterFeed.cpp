/*
 * Writes meter readings into five atomic floats owned elsewhere: a VU value and a peak and an RMS
 * level for each of two channels. prepare must run before feedLevels, because it creates the peak
 * followers that feedLevels dereferences and it sizes the RMS windows. setVuCurve sets the
 * exponent that updateVu then applies. release and showBypass steer the VU reading toward 1
 * through a smoother.
 */
#include "engine/meters/MeterFeed.h"

#include "engine/meters/VuValue.h"

namespace
{
// The VU rest ramp takes 1 ms.
constexpr double kVuRestRampSeconds = 0.001;
// Length of the RMS averaging window.
constexpr int kMeterWindowMs = 300;
} // namespace

MeterFeed::MeterFeed (std::atomic<float>& vu, std::atomic<float>& peakLevel1, std::atomic<float>& rmsLevel1,
                      std::atomic<float>& peakLevel2, std::atomic<float>& rmsLevel2) noexcept
    : vuValue (vu),
      peakLevels { &peakLevel1, &peakLevel2 },
      rmsLevels { &rmsLevel1, &rmsLevel2 }
{
}

void MeterFeed::prepare (double sampleRate, int maximumBlockSize)
{
    // Only the first preparation starts the rest reading below 1: the smoother starts at 0.
    vuRestSmoother.reset (sampleRate, kVuRestRampSeconds);
    vuRestSmoother.setTargetValue (1.0f);
    // getNextValue advances the smoother one step, so the stored reading is the first step of the
    // ramp.
    vuValue.store (vuRestSmoother.getNextValue());

    for (auto& window : rmsWindows)
        window.prepare (static_cast<float> (sampleRate), static_cast<float> (maximumBlockSize), kMeterWindowMs);

    for (auto& follower : peakFollowers)
    {
        // Created once; later preparations only re-rate them, which also drops their envelopes to
        // 0.
        if (follower == nullptr)
            follower = std::make_unique<PeakFollower> (static_cast<float> (sampleRate));
        else
            follower->setSampleRate (static_cast<float> (sampleRate));
    }
}

void MeterFeed::release() noexcept
{
    vuRestSmoother.setTargetValue (1.0f);
    // Stores the target itself, skipping the ramp.
    vuValue.store (vuRestSmoother.getTargetValue());
}

void MeterFeed::showBypass() noexcept
{
    vuRestSmoother.setTargetValue (1.0f);
    // Advances one step per call, so the reading eases only as often as this runs.
    vuValue.store (vuRestSmoother.getNextValue());
    for (int channel = 0; channel < kMeteredChannels; ++channel)
    {
        rmsLevels[static_cast<size_t> (channel)]->store (0.0f);
        peakLevels[static_cast<size_t> (channel)]->store (0.0f);
    }
}

void MeterFeed::setVuCurve (float inputTrimDb, float drive, bool limitMode) noexcept
{
    vuExponent = VuValue::exponentFor (juce::Decibels::decibelsToGain (inputTrimDb), drive, limitMode);
}

void MeterFeed::updateVu (float inputLevel, float outputLevel) noexcept
{
    vuValue.store (VuValue::next (inputLevel, outputLevel, vuExponent, vuValue.load()));
}

void MeterFeed::feedLevels (const juce::AudioBuffer<float>& buffer, int secondChannel) noexcept
{
    // Without channels, channel 0 could not be read.
    if (buffer.getNumChannels() == 0)
        return;

    const int numSamples = buffer.getNumSamples();
    // A mono caller passes 0, so both meters read the same channel.
    const int channels[kMeteredChannels] = { 0, secondChannel };

    for (size_t meter = 0; meter < kMeteredChannels; ++meter)
    {
        // The RMS window is pushed even for an empty block.
        rmsWindows[meter].push (buffer.getRMSLevel (channels[meter], 0, numSamples));
        rmsLevels[meter]->store (rmsWindows[meter].getRms());
    }

    // The editor reads the levels between blocks, so the envelope at the end of the block is the
    // one it needs: stored once, not once a sample.
    if (numSamples == 0)
        return;

    for (size_t meter = 0; meter < kMeteredChannels; ++meter)
    {
        const float* samples = buffer.getReadPointer (channels[meter]);
        // Relies on prepare having created both followers.
        peakLevels[meter]->store (peakFollowers[meter]->processBlock (samples, numSamples));
    }
}
