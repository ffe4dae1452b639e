#pragma once

#include "TimelineScale.h"

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** One label of the ruler's bar row. */
struct RulerMarker
{
    std::string id;
    std::string label;
    float time = 0.0f;
    bool isBeat = false;
    bool operator== (const RulerMarker&) const = default;
};

/** The ruler's labels, thinned by zoom: bar numbers at least 40 points
    apart, beat numbers from 60 points a beat, minutes-and-seconds labels
    at least 50 points apart. Drawn in viewport coordinates. */
namespace RulerLayout
{
/** The first of 1, 2, 4 ... 32 bars at least 40 points wide; 64 otherwise. */
std::int64_t barLabelStep (float pixelsPerBar) noexcept;
bool showsBeatLabels (float pixelsPerBar, float pixelsPerBeat) noexcept;
std::vector<RulerMarker> markers (const TimelineScale& scale);
/** The first of 1, 2, 5, 10, 15, 30, 60, 120, 300, 600 s at least 50 points wide; 600 otherwise. */
std::int64_t timeLabelStep (float pixelsPerSecond) noexcept;
/** The whole seconds labelled, 5 s either side of the window. */
std::vector<std::int64_t> timeLabels (const TimelineScale& scale);
/** "m:ss", the minutes not folded into hours ("62:05"). */
std::string minutesSeconds (std::int64_t seconds);
/** Viewport x of a marker's label box: content x less the scroll, to the nearest point. */
double markerX (const RulerMarker& marker, const TimelineScale& scale) noexcept;
/** Viewport x of the start marker while any of its 12-point triangle shows. */
std::optional<double> startMarkerX (float startMarker, const TimelineScale& scale) noexcept;
/** Where a bar or beat label's text starts: 2 points after its line, or
    just after the start marker's triangle where the triangle would cover
    the text (bar 1 under a marker at 0). */
double labelTextX (double markerX, double textWidth, std::optional<double> startMarker) noexcept;
} // namespace RulerLayout

} // namespace korimbale
