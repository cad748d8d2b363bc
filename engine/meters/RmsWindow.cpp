/*
 * Keeps a ring of squared per-block values: prepare sizes and clears it, push overwrites the
 * oldest slot in turn, and getRms averages the whole ring. Slots that have not been written yet
 * still count in the mean, so the level rises towards its true value until the ring has filled
 * once.
 */
#include "engine/meters/RmsWindow.h"

#include <cmath>

namespace
{
constexpr float kMillisecondsPerSecond = 1000.0f;
}

void RmsWindow::prepare (float sampleRate, float blockSize, int windowMs)
{
    // Single precision on purpose: the slot counts the meters were tuned with depend on it.
    const float numerator = static_cast<float> (windowMs) * sampleRate;
    const float denominator = blockSize * kMillisecondsPerSecond;
    const float slots = numerator / denominator;

    const bool fitsOneBlock = std::isfinite (slots) && slots >= 1.0f;
    // At 44.1 kHz, with 512-sample blocks and a 300 ms window, the slot count is 13,230,000 /
    // 512,000 = 25.84, which is truncated to 25 slots.
    squares.assign (fitsOneBlock ? static_cast<std::size_t> (slots) : 0, 0.0f);
    writeIndex = 0;
}

void RmsWindow::push (float value) noexcept
{
    if (squares.empty())
        return;

    squares[writeIndex] = value * value;
    writeIndex = (writeIndex + 1) % squares.size();
}

float RmsWindow::getRms() const noexcept
{
    if (squares.empty())
        return 0.0f;

    float sum = 0.0f;
    for (const float square : squares)
        sum += square;

    return std::sqrt (sum / static_cast<float> (squares.size()));
}
