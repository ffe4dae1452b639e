#pragma once

#include "TimelineScale.h"

#include <optional>
#include <vector>

namespace korimbale
{

/** The vertical grid behind the lanes: bar lines and fainter lines between
    them, thinned so that lines never crowd closer than 25 points (between
    subdivisions) or 8 points (bar lines, every 1, 2, 4 or 8 bars). */
namespace GridLineLayout
{
/** The first of 1/8, 1/4, 1/2, 1 and 2 beats at least 25 points wide;
        none when even 2 beats are narrower. */
std::optional<float> subdivisionStepBeats (float pixelsPerBeat) noexcept;
/** Every bar from 30 points a bar, every 2nd from 15, every 4th from 8, else every 8th. */
std::int64_t barStep (float pixelsPerBar) noexcept;
/** The subdivision lines' times, 5 s either side of the window, leaving out bar lines. */
std::vector<float> subdivisionTimes (const TimelineScale& scale);
/** The bars (from 1) whose line is drawn. */
std::vector<std::int64_t> barNumbers (const TimelineScale& scale);
/** Content x of a time, and of a bar's line, to the nearest point. */
double lineX (float time, const TimelineScale& scale) noexcept;
double barLineX (std::int64_t bar, const TimelineScale& scale) noexcept;

/** Where the lines stand, in content x: what the grid draws, and what a view
    that keeps the grid under it in an image compares to see it moved. */
struct Lines
{
    std::vector<int> subdivisions, bars;
    bool operator== (const Lines&) const = default;
};
/** The lines of the window of `scale` (as `subdivisionTimes` and `barNumbers`). */
Lines linesOfWindow (const TimelineScale& scale);
/** The lines whose x is in [fromX, toX), thinned as in the window of `scale`:
    the stretch need not be in the window. */
Lines linesBetween (const TimelineScale& scale, int fromX, int toX);
} // namespace GridLineLayout

} // namespace korimbale
