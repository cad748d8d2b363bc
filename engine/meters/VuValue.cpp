/*
 * Turns the levels before and after the networks into a reading from 0 to 1. exponentFor gives a
 * curve exponent from the trim, the drive and the ratio mode. next compares the output with the
 * input raised to the expected power, maps the excess in dB through that exponent, and blends the
 * result with the previous reading.
 */
#include "engine/meters/VuValue.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kExponentScale = 0.1;
constexpr double kLimitDriveWeight = 5.5;
constexpr double kCompressDriveWeight = 3.0;

constexpr float kLevelFloor = 0.001f;
// The networks' output level grows roughly as the input level to this power.
constexpr double kExpectedCurvePower = 3.2;
constexpr double kDecibelFloor = -100.0;
constexpr double kFullScaleDecibels = 81.0;
} // namespace

float VuValue::exponentFor (float inputTrimGain, float drive, bool limitMode) noexcept
{
    const double weight = limitMode ? kLimitDriveWeight : kCompressDriveWeight;
    // For example, a trim gain of 1 and a drive of 2 in limit mode give 0.1 * (1 + 5.5 * 2) = 1.2.
    return static_cast<float> (kExponentScale * (static_cast<double> (inputTrimGain) + weight * static_cast<double> (drive)));
}

float VuValue::next (float inputLevel, float outputLevel, float exponent, float previous) noexcept
{
    if (std::isnan (inputLevel) || std::isnan (outputLevel))
        return 1.0f;

    const double in = std::max (kLevelFloor, inputLevel);
    const double out = std::max (kLevelFloor, outputLevel);
    // With input 0.5 and output 0.2, 0.5^3.2 is about 0.109, so the ratio is about 1.84, or about
    // 5.3 dB.
    const double ratio = out / std::pow (in, kExpectedCurvePower);
    const double decibels = ratio > 0.0 ? std::max (kDecibelFloor, 20.0 * std::log10 (ratio)) : kDecibelFloor;

    if (decibels < 0.0)
        return 1.0f;

    const float v = std::clamp (static_cast<float> (std::pow (decibels / kFullScaleDecibels, static_cast<double> (exponent))), 0.0f, 1.0f);
    return std::min (1.0f, (1.0f - kSmoothing) * v + kSmoothing * previous);
}
