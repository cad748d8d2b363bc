#pragma once

// The three taps of one sample through a trapezoidal (topology-preserving) state-variable filter,
// shared by the low shelf and the bells. The coefficients come from the owning section:
// a1 = 1 / (1 + g (g + damping)), a2 = g a1, a3 = g a2, a4 = a1 (damping + g).
struct TrapezoidalSvfTaps
{
    float low;
    float band;
    float high;
};

inline TrapezoidalSvfTaps tickTrapezoidalSvf (float x, float& s1, float& s2,
                                              float a1, float a2, float a3, float a4) noexcept
{
    const float t = x - s2;
    const float band = a1 * s1 + a2 * t;
    const float low = s2 + a2 * s1 + a3 * t;
    const float high = a1 * t - a4 * s1;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return { low, band, high };
}
