#pragma once

// The VU display shows how hard the networks compress: it compares the level going into the
// compressor stage with the level coming out.
namespace VuValue
{
// Share of the previous reading kept in each new one.
constexpr float kSmoothing = 0.9f;

// Curve exponent from the input trim (as a gain), the drive and the ratio mode.
float exponentFor (float inputTrimGain, float drive, bool limitMode) noexcept;

// The reading after one block, given the RMS levels before and after the networks, the exponent
// and the previous reading. Reads 1 when the output falls below the input's expected curve or a
// level is not a number.
float next (float inputLevel, float outputLevel, float exponent, float previous) noexcept;
} // namespace VuValue
