/*
 * Answers mouse questions about markers on a lane from plain numbers, and derives a repeatable hue
 * from a name.
 */
#include "SectionLaneHitTest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace korimbale::SectionLaneHitTest
{

std::optional<std::size_t> markerAt (double x, const std::vector<double>& markerXs) noexcept
{
    // A marker must be nearer than 40, so one at exactly 40 is missed; of two equally near, the
    // earlier wins.
    std::optional<std::size_t> best;
    double bestDistance = 40.0;
    for (std::size_t i = 0; i < markerXs.size(); ++i)
    {
        const auto d = std::abs (x - markerXs[i]);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool isClick (double dx, double dy) noexcept { return std::sqrt (dx * dx + dy * dy) <= 3.0; }

bool isDoubleClick (double secondsSinceLastClick, bool sameMarker) noexcept
{
    return sameMarker && secondsSinceLastClick >= 0.0 && secondsSinceLastClick < 0.35;
}

float hueForName (const std::string& name)
{
    // FNV-1a over the lower-cased bytes.
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : name)
    {
        h ^= (std::uint32_t) std::tolower (c);
        h *= 16777619u;
    }
    // The remainder keeps the hue below 1: 90 gives 0.25.
    return (float) (h % 360u) / 360.0f;
}

} // namespace korimbale::SectionLaneHitTest
