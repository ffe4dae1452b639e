#pragma once
// Constants and checks the blocks share.
#include <cmath>
#include <juce_core/juce_core.h>

namespace daw::dsp
{
namespace detail
{
inline constexpr double pi = juce::MathConstants<double>::pi;
inline constexpr double twoPi = 6.283185307179586;
inline constexpr float pif = 3.14159265358979f;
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

/** One stage of a zero-delay-feedback state-variable filter; k = 1/Q. */
struct SvfOut
{
    float low, high;
};

inline SvfOut svfTick (float x, float g, float k, float h, float& s1, float& s2) noexcept
{
    const float hp = (x - (k + g) * s1 - s2) * h;
    const float v1 = g * hp;
    const float bp = v1 + s1;
    s1 = bp + v1;
    const float v2 = g * bp;
    const float lp = v2 + s2;
    s2 = lp + v2;
    return { lp, hp };
}
} // namespace detail
} // namespace daw::dsp
