/*
 * Works out which bar numbers and beat subdivisions the visible stretch of the timeline needs and
 * at which x they fall. barStep() thins the bar labels and visibleBars() turns that step into a
 * range, which barNumbers() lists. subdivisionTimes() gives seconds instead, and lineX() or
 * barLineX() turns a time or a bar into whole pixels. Nothing is stored: the result follows from
 * the TimelineScale passed in.
 */
#include "GridLineLayout.h"

#include <algorithm>

namespace korimbale
{

BarWindow visibleBars (const TimelineScale& s, std::int64_t step)
{
    BarWindow w;
    w.step = std::max<std::int64_t> (step, 1);
    const auto secondsPerBar = s.secondsPerBar();
    auto firstBar = (std::int64_t) (s.visibleStart() / secondsPerBar);
    auto lastBar = (std::int64_t) ((s.windowSeconds() + s.visibleStart()) / secondsPerBar);
    // With tempo changes bars differ in seconds, so the edges are converted to beats first.
    if (s.followsTempoChanges())
    {
        firstBar = (std::int64_t) (s.beatAtSeconds (s.visibleStart()) / s.beatsPerBar);
        lastBar = (std::int64_t) (s.beatAtSeconds ((double) s.windowSeconds() + s.visibleStart()) / s.beatsPerBar);
    }
    // Aligned to the step so labels keep their bars while scrolling: firstBar 10 at step 4 gives 9
    // / 4 = 2, 2 * 4 + 1 = bar 9, in the series 1, 5, 9.
    w.first = std::max<std::int64_t> ((std::max<std::int64_t> (firstBar - 1, 0) / w.step) * w.step + 1, 1);
    w.last = lastBar + 3;
    return w;
}

namespace GridLineLayout
{
std::optional<float> subdivisionStepBeats (float pixelsPerBeat) noexcept
{
    // The finest step at least 25 pixels wide wins: 50 pixels per beat gives half beats, and below
    // 12.5 not even two beats fit.
    for (const float step : { 0.125f, 0.25f, 0.5f, 1.0f, 2.0f })
        if (pixelsPerBeat * step >= 25.0f)
            return step;
    return std::nullopt;
}

std::int64_t barStep (float pixelsPerBar) noexcept
{
    if (pixelsPerBar >= 30.0f)
        return 1;
    if (pixelsPerBar >= 15.0f)
        return 2;
    if (pixelsPerBar >= 8.0f)
        return 4;
    return 8;
}

std::vector<float> subdivisionTimes (const TimelineScale& s)
{
    std::vector<float> times;
    if (! s.isDrawable())
        return times;
    const auto step = subdivisionStepBeats (s.pixelsPerBeat());
    if (! step)
        return times;
    const auto bps = s.beatsPerSecond();
    const auto stepSeconds = *step / bps;
    const auto from = std::max (s.visibleStart() - 5.0f, 0.0f);
    const auto to = s.windowSeconds() + s.visibleStart() + 5.0f;
    const auto beatsPerBar = (float) s.beatsPerBar;
    if (s.followsTempoChanges())
    {
        // Beat by beat through the tempo changes, each step counted from the session's start.
        const auto firstBeat = s.beatAtSeconds (from), lastBeat = s.beatAtSeconds (to);
        for (auto i = (std::int64_t) std::floor (firstBeat / *step) + 1;; ++i)
        {
            const auto beat = (double) *step * (double) i;
            if (beat > lastBeat)
                break;
            const auto intoBar = std::fmod (beat, (double) s.beatsPerBar);
            if (std::abs (intoBar) < 0.01 || std::abs (intoBar - s.beatsPerBar) < 0.01)
                continue;
            times.push_back ((float) s.secondsAtBeat (beat));
        }
        return times;
    }
    // Counted from the step index rather than summed, so long sessions do
    // not drift off the beat.
    for (auto i = (std::int64_t) std::floor (from / stepSeconds) + 1;; ++i)
    {
        const auto t = stepSeconds * (float) i;
        if (t > to)
            break;
        const auto beat = bps * t;
        const auto intoBar = std::fmod (beat, beatsPerBar);
        // Bar lines are left out here. Both ends are tested because rounding can leave a bar's
        // start just short, such as 3.999 of 4.
        if (std::abs (intoBar) < 0.01f || std::abs (intoBar - beatsPerBar) < 0.01f)
            continue;
        times.push_back (t);
    }
    return times;
}

std::vector<std::int64_t> barNumbers (const TimelineScale& s)
{
    std::vector<std::int64_t> bars;
    if (! s.isDrawable())
        return bars;
    // visibleBars() keeps the step at 1 or more, which this loop needs to end.
    const auto w = visibleBars (s, barStep (s.pixelsPerBar()));
    for (auto b = w.first; b <= w.last; b += w.step)
        bars.push_back (b);
    return bars;
}

double lineX (float time, const TimelineScale& s) noexcept { return roundHalfAwayFromZero ((double) (time * s.pixelsPerSecond)); }

double barLineX (std::int64_t bar, const TimelineScale& s) noexcept
{
    if (s.followsTempoChanges())
        return roundHalfAwayFromZero (s.secondsAtBeat ((double) (bar - 1) * s.beatsPerBar) * s.pixelsPerSecond);
    // Bars count from 1: at 120 bpm, 4 beats and 100 pixels per second, bar 3 is at 400.
    return roundHalfAwayFromZero ((double) ((float) (bar - 1) * s.secondsPerBar() * s.pixelsPerSecond));
}
} // namespace GridLineLayout

} // namespace korimbale
