#pragma once
// Gain shapes of clip fades. The numbers are the fade types stored on clips:
// 1 linear, 2 convex, 3 concave, 4 S-curve. Any other value plays linear,
// so an unexpected stored number never silences a clip.
#include <algorithm>
#include <cmath>
#include <numbers>

namespace daw
{

// Gain of a fade-in at x in [0, 1] (0 = start of the fade, 1 = full level).
// A fade-out uses the same shape mirrored: fadeCurveGain(type, 1 - x).
inline float fadeCurveGain(int type, double x) noexcept
{
    x = std::clamp(x, 0.0, 1.0);
    constexpr double halfPi = std::numbers::pi / 2.0;
    switch (type)
    {
        case 2: return (float) std::sin(x * halfPi);               // convex: rises quickly, eases in at the top
        case 3: return (float) (1.0 - std::cos(x * halfPi));       // concave: starts slowly
        case 4: return (float) (0.5 - 0.5 * std::cos(x * std::numbers::pi)); // S-curve
        default: return (float) x;                                  // 1, linear
    }
}

} // namespace daw
