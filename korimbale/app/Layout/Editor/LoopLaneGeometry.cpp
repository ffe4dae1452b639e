/*
 * Maps presses on the loop row to a part of the range, drags to a new range in seconds, and times
 * to whole beats of the session's time map. The Part that hitZone returns is what dragged takes to
 * decide which edge moves. Nothing is stored between calls.
 */
#include "LoopLaneGeometry.h"

#include <algorithm>
#include <cmath>

namespace korimbale::LoopLaneGeometry
{

Part hitZone (double x, double y, double startX, double endX) noexcept
{
    if (y < 0.0 || y > 18.0)
        return Part::none;
    // For a range from x 100 to 200, the start takes 90 to 130, the end 170 to 210 and the body
    // 140 to 160, with nothing between them. A range under 80 points wide has no body zone.
    if (x >= startX - 10.0 && x <= startX + 30.0)
        return Part::start;
    if (x >= endX - 30.0 && x <= endX + 10.0)
        return Part::end;
    if (x >= startX + 40.0 && x <= endX - 40.0)
        return Part::body;
    return Part::none;
}

Range dragged (Part part, double offsetPixels, Range r, float pps, const std::function<float (float)>& snap, float minimumLength)
{
    // The negated comparison also catches a NaN zoom.
    if (! (pps > 0.0f) || ! std::isfinite (offsetPixels))
        return r;
    const auto dt = (float) (offsetPixels / (double) pps);
    // Clamped on both sides of the call, so snap never receives a negative time and cannot push an
    // edge below 0.
    const auto place = [&] (float t) { return std::max (0.0f, snap (std::max (0.0f, t))); };
    const auto length = std::max (r.end - r.start, minimumLength);
    switch (part)
    {
        case Part::start:
            // The inner maximum keeps the clamp's upper bound from falling below its lower bound
            // when the end lies nearer to 0 than minimumLength.
            return { std::clamp (place (r.start + dt), 0.0f, std::max (0.0f, r.end - minimumLength)), r.end };
        case Part::end:
            return { r.start, std::max (place (r.end + dt), r.start + minimumLength) };
        case Part::body:
        {
            // Only the start is snapped; the end follows by the length, so it may stand off the
            // grid.
            const auto start = place (r.start + dt);
            return { start, start + length };
        }
        case Part::none:
            break;
    }
    return r;
}

BeatPosition nearestBeat (float seconds, const MusicalTimeMap& time) noexcept
{
    if (! std::isfinite (seconds) || seconds <= 0.0f || ! time.isDrawable())
        return {};
    // At a steady 120 bpm, 10.4 s is 20.8 beats: rounding gives beat 21 here, where beatContaining
    // gives 20.
    const auto total = std::round (time.beatsAt (seconds));
    if (! (total >= 0.0) || total > 2.0e9)
        return {};
    const auto position = time.barBeatAt (total);
    return { position.bar, (std::int64_t) std::llround (position.beat) };
}

BeatPosition beatContaining (float seconds, const MusicalTimeMap& time) noexcept
{
    if (! std::isfinite (seconds) || seconds <= 0.0f || ! time.isDrawable())
        return {};
    // A time in single precision computed from a beat's own time (a range
    // start plus a length) may fall a hair short of it.
    const auto total = std::floor (time.beatsAt (seconds) + 1.0e-4);
    if (! (total >= 0.0) || total > 2.0e9)
        return {};
    const auto position = time.barBeatAt (total);
    return { position.bar, (std::int64_t) std::llround (position.beat) };
}

float nearestBeatTime (float seconds, const MusicalTimeMap& time) noexcept
{
    if (! std::isfinite (seconds) || ! time.isDrawable())
        return seconds;
    return (float) time.secondsAt (std::round (time.beatsAt (seconds)));
}

} // namespace korimbale::LoopLaneGeometry
