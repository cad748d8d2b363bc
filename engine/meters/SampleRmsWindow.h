#pragma once

#include <vector>

// Running RMS over the last 300 ms of raw samples (13,230 at 44.1 kHz), fed sample by sample. The
// VU reading compares two of these, one on each side of the networks. The length is fixed at
// construction and deliberately does not follow the prepared rate: the VU ballistics were tuned
// with it.
class SampleRmsWindow
{
public:
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr float kDefaultWindowMs = 300.0f;

    explicit SampleRmsWindow (float sampleRate = kDefaultSampleRate, float windowMs = kDefaultWindowMs);

    void addSamples (const float* samples, int numSamples) noexcept;

    // Not a number while a non-finite sample is inside the window.
    float getRms() const noexcept;

    int getLength() const noexcept { return length; }

private:
    void recomputeSumIfInvalid() noexcept;

    float sampleRate;
    float windowMs;
    int length;
    std::vector<float> ring;
    float runningSum = 0.0f;
    int writeIndex = 0;
};
