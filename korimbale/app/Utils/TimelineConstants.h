/*
 * Stacks the ruler's rows, each row's top derived from the heights above it.
 */
#pragma once

namespace korimbale
{

/** The ruler's rows, top to bottom, in points. */
struct TimelineConstants
{
    static constexpr double rulerHeight = 68.0;
    static constexpr double barNumbersRowHeight = 18.0;
    static constexpr double timeMarkersRowHeight = 14.0;
    static constexpr double sectionMarkersRowHeight = 18.0;
    static constexpr double sectionMarkersRowY = barNumbersRowHeight + timeMarkersRowHeight;
    static constexpr double loopControlRowHeight = 18.0;
    static constexpr double loopControlRowY = sectionMarkersRowY + sectionMarkersRowHeight;

    // 18 + 14 = 32, 32 + 18 = 50 and 50 + 18 = 68: changing a row's height without the ruler's
    // stops the build.
    static_assert (loopControlRowY + loopControlRowHeight == rulerHeight);
};

} // namespace korimbale
