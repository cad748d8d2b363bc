#include "engine/meters/PeakFollower.h"

#include <cmath>

PeakFollower::PeakFollower (float rate) noexcept : sampleRate (rate)
{
    updateRelease();
}

void PeakFollower::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    attackCoefficient = 1.0f;
    updateRelease();
}

float PeakFollower::process (float sample) noexcept
{
    const float magnitude = std::abs (sample);
    // A not-a-number on either side takes the release branch, as any comparison with it fails.
    const float coefficient = magnitude > envelope ? attackCoefficient : releaseCoefficient;
    envelope = (magnitude - envelope) * coefficient + envelope;
    return envelope;
}

float PeakFollower::processBlock (const float* samples, int numSamples) noexcept
{
    // The envelope in a register rather than a member: one chain of dependent steps, no stores.
    float value = envelope;
    for (int i = 0; i < numSamples; ++i)
    {
        const float magnitude = std::abs (samples[i]);
        const float coefficient = magnitude > value ? attackCoefficient : releaseCoefficient;
        value = (magnitude - value) * coefficient + value;
    }
    envelope = value;
    return envelope;
}

void PeakFollower::updateRelease() noexcept
{
    releasePole = std::exp (-1.0f / (sampleRate * kReleaseSeconds));
    releaseCoefficient = 1.0f - releasePole;
}
