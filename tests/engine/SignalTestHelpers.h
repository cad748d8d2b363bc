#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

namespace SignalTestHelpers
{
inline constexpr double pi = 3.14159265358979323846;

// |H(f)| of a filter from its impulse response, by evaluating the discrete-time Fourier
// transform at that one frequency. The response must have decayed within the given samples.
inline double magnitudeAt (const std::vector<float>& impulseResponse, double frequency, double sampleRate)
{
    const double omega = 2.0 * pi * frequency / sampleRate;
    std::complex<double> sum { 0.0, 0.0 };

    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += static_cast<double> (impulseResponse[n]) * std::polar (1.0, -omega * static_cast<double> (n));

    return std::abs (sum);
}

inline double toDecibels (double magnitude) { return 20.0 * std::log10 (magnitude); }

// Root mean square of samples [from, to).
inline double rms (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}

// Uniform noise in [-amplitude, amplitude], repeatable for a seed.
inline std::vector<float> noise (size_t numSamples, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    std::vector<float> samples (numSamples);
    for (auto& sample : samples)
        sample = distribution (generator);
    return samples;
}
} // namespace SignalTestHelpers
