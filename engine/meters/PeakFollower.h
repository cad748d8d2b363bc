#pragma once

// Peak envelope of one channel for the level meters: jumps to a rising input at once and falls
// back exponentially with a 0.1 s time constant.
class PeakFollower
{
public:
    explicit PeakFollower (float sampleRate) noexcept;

    // Re-rates the release and drops the envelope to 0.
    void setSampleRate (float newSampleRate) noexcept;

    // Feeds one sample and returns the new envelope.
    float process (float sample) noexcept;

    // Feeds a block and returns the envelope after it: the same steps as process, sample by sample.
    float processBlock (const float* samples, int numSamples) noexcept;

    float getReleasePole() const noexcept { return releasePole; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }

private:
    void updateRelease() noexcept;

    static constexpr float kReleaseSeconds = 0.1f;

    float sampleRate;
    float envelope = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 0.0f;
    float releasePole = 1.0f;
};
