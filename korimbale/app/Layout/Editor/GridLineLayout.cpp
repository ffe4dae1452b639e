#include "GridLineLayout.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

BarWindow visibleBars (const TimelineScale& s, std::int64_t step)
{
    BarWindow w;
    w.step = std::max<std::int64_t> (step, 1);
    // Bars from 0 at the window's edges, counted through the time signatures.
    const auto firstBar = s.time.barBeatAt (s.beatAtSeconds (s.visibleStart())).bar;
    const auto lastBar = s.time.barBeatAt (s.beatAtSeconds ((double) s.windowSeconds() + s.visibleStart())).bar;
    w.first = std::max<std::int64_t> ((std::max<std::int64_t> (firstBar - 1, 0) / w.step) * w.step + 1, 1);
    w.last = lastBar + 3;
    return w;
}

namespace GridLineLayout
{
std::optional<float> subdivisionStepBeats (float pixelsPerBeat) noexcept
{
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
    const auto from = std::max (s.visibleStart() - 5.0f, 0.0f);
    const auto to = s.windowSeconds() + s.visibleStart() + 5.0f;
    const auto firstBeat = s.beatAtSeconds (from), lastBeat = s.beatAtSeconds (to);
    // Steps counted from each bar line (as the snap grid is), each beat from
    // the bar's start rather than summed, so long sessions do not drift off
    // the beat; the lines on bar lines are the bar lines'.
    for (auto bar = s.time.barBeatAt (firstBeat).bar;; ++bar)
    {
        const auto barStart = s.time.beatOfBar (bar);
        if (barStart > lastBeat)
            break;
        const auto barEnd = s.time.beatOfBar (bar + 1);
        for (std::int64_t k = 1;; ++k)
        {
            const auto beat = barStart + (double) *step * (double) k;
            if (beat > lastBeat || beat > barEnd - 0.01)
                break;
            if (beat > firstBeat)
                times.push_back ((float) s.secondsAtBeat (beat));
        }
    }
    return times;
}

std::vector<std::int64_t> barNumbers (const TimelineScale& s)
{
    std::vector<std::int64_t> bars;
    if (! s.isDrawable())
        return bars;
    const auto w = visibleBars (s, barStep (s.pixelsPerBar()));
    for (auto b = w.first; b <= w.last; b += w.step)
        bars.push_back (b);
    return bars;
}

double lineX (float time, const TimelineScale& s) noexcept { return roundHalfAwayFromZero ((double) (time * s.pixelsPerSecond)); }

double barLineX (std::int64_t bar, const TimelineScale& s) noexcept
{
    return roundHalfAwayFromZero (s.secondsAtBeat (s.time.beatOfBar (bar - 1)) * (double) s.pixelsPerSecond);
}
} // namespace GridLineLayout

} // namespace korimbale
