#include "engine/meters/SampleRmsWindow.h"

#include <cmath>

namespace
{
constexpr float kMillisecondsPerSecond = 1000.0f;
}

SampleRmsWindow::SampleRmsWindow (float rate, float lengthMs)
    : sampleRate (rate),
      windowMs (lengthMs),
      length (static_cast<int> (sampleRate * windowMs / kMillisecondsPerSecond)),
      ring (static_cast<std::size_t> (length > 0 ? length : 0), 0.0f)
{
}

void SampleRmsWindow::addSamples (const float* samples, int numSamples) noexcept
{
    if (length <= 0)
        return;

    // The sum and the index in locals, and a wrap instead of a division: the loop is one chain of
    // float additions per sample, which is all it must be.
    float sum = runningSum;
    int index = writeIndex;
    float* slots = ring.data();
    for (int i = 0; i < numSamples; ++i)
    {
        float& slot = slots[index];
        sum -= slot * slot;
        slot = samples[i];
        sum += slot * slot;
        if (++index == length)
            index = 0;
    }
    runningSum = sum;
    writeIndex = index;

    recomputeSumIfInvalid();
}

float SampleRmsWindow::getRms() const noexcept
{
    if (length <= 0)
        return 0.0f;

    return std::sqrt (runningSum / static_cast<float> (length));
}

// A running float sum of squares picks up rounding errors: near silence it can drift below zero,
// and after one non-finite sample it would stay not-a-number for ever. Summing the ring afresh
// fixes both, and costs a pass over the ring only when the sum has gone wrong.
void SampleRmsWindow::recomputeSumIfInvalid() noexcept
{
    if (runningSum >= 0.0f && std::isfinite (runningSum))
        return;

    float sum = 0.0f;
    for (const float sample : ring)
        sum += sample * sample;

    runningSum = sum;
}
