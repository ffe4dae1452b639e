#pragma once
// Constants and checks the blocks share.
#include <cmath>
#include <juce_core/juce_core.h>

namespace daw::dsp
{
namespace detail
{
inline constexpr double pi = juce::MathConstants<double>::pi;
inline constexpr float sqrt2f = 1.4142135f;
inline bool finite (double v) noexcept { return std::isfinite (v); }

inline int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

/** Cubic (Hermite) interpolation between x0 and x1, t in [0, 1). */
inline float hermite (float xm1, float x0, float x1, float x2, float t) noexcept
{
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}
} // namespace detail
} // namespace daw::dsp
