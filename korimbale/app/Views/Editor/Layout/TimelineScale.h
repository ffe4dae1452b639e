#pragma once

#include <cmath>
#include <cstdint>

#include "../../../Models/TempoMap.h"

namespace korimbale
{

/** What the timeline's grid and ruler are drawn from: the scale, the tempo,
    the session's beats per bar and the visible stretch. A bar has as many
    beats as the time signature's numerator. */
struct TimelineScale
{
    float pixelsPerSecond = 100.0f;
    float bpm = 120.0f;
    int beatsPerBar = 4;
    double viewportWidth = 1000.0;
    double scrollOffset = 0.0;
    /** The session's tempo changes; none or one tempo: `bpm` throughout. */
    const TempoMap* tempo = nullptr;

    bool followsTempoChanges() const noexcept { return tempo != nullptr && ! tempo->isConstant(); }
    /** Seconds of a beat counted from the session's start, and back. */
    double secondsAtBeat (double beat) const noexcept { return followsTempoChanges() ? tempo->secondsAt (beat) : beat / (double) beatsPerSecond(); }
    double beatAtSeconds (double seconds) const noexcept { return followsTempoChanges() ? tempo->beatsAt (seconds) : seconds * (double) beatsPerSecond(); }

    /** A positive, finite scale and tempo and at least one beat per bar:
        the layouts draw nothing otherwise. */
    bool isDrawable() const noexcept
    {
        return std::isfinite (pixelsPerSecond) && pixelsPerSecond > 0.0f && std::isfinite (bpm) && bpm > 0.0f && beatsPerBar >= 1
               && std::isfinite (scrollOffset) && std::isfinite (viewportWidth);
    }
    float beatsPerSecond() const noexcept { return bpm / 60.0f; }
    float pixelsPerBeat() const noexcept { return pixelsPerSecond / beatsPerSecond(); }
    float secondsPerBar() const noexcept { return (float) beatsPerBar / beatsPerSecond(); }
    float pixelsPerBar() const noexcept { return pixelsPerSecond * secondsPerBar(); }
    /** The time at the left edge of the visible lanes. */
    float visibleStart() const noexcept { return (float) scrollOffset / pixelsPerSecond; }
    /** The drawing window: at least 1000 points. */
    float windowSeconds() const noexcept { return (float) std::max (viewportWidth, 1000.0) / pixelsPerSecond; }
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
