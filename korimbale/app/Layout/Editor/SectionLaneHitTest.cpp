/*
 * Decides which section marker a press means, tells clicks and double clicks apart from other
 * presses, and derives a marker's hue, name and length.
 */
#include "SectionLaneHitTest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace korimbale::SectionLaneHitTest
{

std::optional<std::size_t> markerAt (double x, const std::vector<double>& markerXs) noexcept
{
    std::optional<std::size_t> best;
    // Starting at the reach limit lets one strict comparison do two jobs: a marker exactly 40
    // points away is refused, and on a tie the earlier one stays.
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
    // Read as unsigned because std::tolower is undefined for negative values other than EOF, which
    // bytes of non-ASCII text can be as plain char.
    for (const unsigned char c : name)
    {
        h ^= (std::uint32_t) std::tolower (c);
        h *= 16777619u;
    }
    return (float) (h % 360u) / 360.0f;
}

std::string newMarkerName (const std::vector<std::string>& existingNames)
{
    // Fills gaps in the numbering: with "Section 1" and "Section 3" taken, the result is "Section
    // 2".
    for (int n = 1;; ++n)
    {
        auto name = "Section " + std::to_string (n);
        if (std::find (existingNames.begin(), existingNames.end(), name) == existingNames.end())
            return name;
    }
}

double newMarkerLength (double start, const std::vector<double>& markerStarts, double defaultLength) noexcept
{
    auto length = std::isfinite (defaultLength) && defaultLength > 0.0 ? defaultLength : 8.0;
    for (const auto s : markerStarts)
        if (std::isfinite (s) && s > start)
            length = std::min (length, s - start);
    // From 10 with a marker at 13 the length is 3, but with one at 10.05 it is raised to 0.1 and
    // runs past that marker.
    return std::max (length, 0.1);
}

} // namespace korimbale::SectionLaneHitTest
