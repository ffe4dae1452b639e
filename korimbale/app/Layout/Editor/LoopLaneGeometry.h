#pragma once

#include <cstdint>
#include <functional>

#include "../../Models/MusicalTimeMap.h"

namespace korimbale
{

/** The loop row of the ruler: which part of the range a press takes, and
    where a drag leaves the range. Positions are viewport x in points. */
namespace LoopLaneGeometry
{
enum class Part
{
    none,
    start,
    end,
    body
};

/** Within the 18-point row: 10 points outside to 30 inside each handle,
        the body from 40 points inside either end; the start wins where the
        handles overlap. */
Part hitZone (double x, double y, double startX, double endX) noexcept;

/** A horizontal movement of 3 points or less is a click. */
constexpr double clickThreshold = 3.0;

struct Range
{
    float start = 0.0f, end = 0.0f;
    bool operator== (const Range&) const = default;
};

/** The range after dragging `part` by `offsetPixels`. `snap` places a
        time where the range may stand (the grid while it is on, the pointer
        itself otherwise). The start stays at or after 0 and at least
        `minimumLength` before the end; a body drag keeps the length. */
Range dragged (Part part, double offsetPixels, Range range, float pixelsPerSecond, const std::function<float (float)>& snap,
               float minimumLength);

/** A time as the engine's loop markers take it: whole bars and the whole
        beat within the bar, counted from 0, the nearest beat. */
struct BeatPosition
{
    std::int64_t bars = 0, beats = 0;
    bool operator== (const BeatPosition&) const = default;
};
/** Through the session's tempo and time-signature changes. */
BeatPosition nearestBeat (float seconds, const MusicalTimeMap&) noexcept;
/** The beat a time lies in, where a dragged loop boundary lands: the whole
        beat at or before it (10.4 s at 120 bpm is the beat at 10 s). A time a
        rounding error short of a beat counts as on it. 0 for a time at or
        before 0. */
BeatPosition beatContaining (float seconds, const MusicalTimeMap&) noexcept;
/** The time of the nearest whole beat. */
float nearestBeatTime (float seconds, const MusicalTimeMap&) noexcept;
} // namespace LoopLaneGeometry

} // namespace korimbale
