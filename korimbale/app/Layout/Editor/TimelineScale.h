#pragma once

#include <cmath>
#include <algorithm>
#include <cstdint>

#include "../../Models/MusicalTimeMap.h"

namespace korimbale
{

/** What the timeline's grid and ruler are drawn from: the scale, the
    session's musical time (tempo and time-signature changes) and the visible
    stretch. The zoom thresholds take the tightest bars and beats of the
    visible window, so labels and lines never crowd anywhere in it. */
struct TimelineScale
{
    float pixelsPerSecond = 100.0f;
    MusicalTimeMap time;
    double viewportWidth = 1000.0;
    double scrollOffset = 0.0;

    double secondsAtBeat (double beat) const noexcept { return time.secondsAt (beat); }
    double beatAtSeconds (double seconds) const noexcept { return time.beatsAt (seconds); }

    /** A positive, finite scale and tempo: the layouts draw nothing otherwise. */
    bool isDrawable() const noexcept
    {
        return std::isfinite (pixelsPerSecond) && pixelsPerSecond > 0.0f && time.isDrawable() && std::isfinite (scrollOffset)
               && std::isfinite (viewportWidth);
    }
    /** The time at the left edge of the visible lanes. */
    float visibleStart() const noexcept { return (float) scrollOffset / pixelsPerSecond; }
    /** The drawing window: at least 1000 points. */
    float windowSeconds() const noexcept { return (float) std::max (viewportWidth, 1000.0) / pixelsPerSecond; }
    /** Beats per second at the fastest tempo of the window. */
    float beatsPerSecond() const noexcept
    {
        return (float) time.highestBpmBetween (visibleStart(), (double) visibleStart() + windowSeconds()) / 60.0f;
    }
    float pixelsPerBeat() const noexcept { return pixelsPerSecond / beatsPerSecond(); }
    /** Of the shortest time signature of the window, at its fastest tempo. */
    float pixelsPerBar() const noexcept
    {
        const auto from = beatAtSeconds (visibleStart()), to = beatAtSeconds ((double) visibleStart() + windowSeconds());
        return pixelsPerSecond * ((float) time.fewestBeatsPerBarBetween (from, to) / beatsPerSecond());
    }
};

/** The nearest whole number, halves away from zero. */
inline double roundHalfAwayFromZero (double v) noexcept { return std::round (v); }

/** The first and last bar (from 1) of the visible window at a label step:
    from one step before the left edge to 3 bars past the right one. */
struct BarWindow
{
    std::int64_t first = 1, last = 0, step = 1;
};
BarWindow visibleBars (const TimelineScale& scale, std::int64_t step);

} // namespace korimbale
