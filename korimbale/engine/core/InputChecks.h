#pragma once
// The checks a caller's numbers pass before they reach the Edit. A NaN fails
// every comparison, so each check is written to fail it too.
#include <cmath>

namespace zorvi
{
/** Any number but NaN and the infinities. */
inline bool isFiniteNumber (double v) noexcept { return std::isfinite (v); }
inline bool areFiniteNumbers (double a, double b) noexcept { return std::isfinite (a) && std::isfinite (b); }

/** A time or length on the timeline: finite and 0 or more. */
inline bool isTimelineSeconds (double v) noexcept { return std::isfinite (v) && v >= 0.0; }

/** A tempo, rate or length to divide by: finite and above 0. */
inline bool isPositiveNumber (double v) noexcept { return std::isfinite (v) && v > 0.0; }

/** v when it is finite, otherwise fallback. */
template <typename T>
T finiteOr (T v, T fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}
} // namespace zorvi
