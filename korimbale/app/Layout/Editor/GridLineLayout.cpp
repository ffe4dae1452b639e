/*
 * Works out which bar and subdivision lines a window or a stretch of pixels needs, and where they
 * stand in content x. The zoom picks the step sizes, then times and bar numbers are listed for a
 * range somewhat wider than asked, and lineX and barLineX round them to points. linesOfWindow
 * keeps the surplus lines, while linesBetween filters them by x. Bar numbers count from 1 here,
 * but the time map counts bars from 0.
 */
#include "GridLineLayout.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

namespace
{
BarWindow barsBetween (const TimelineScale& s, std::int64_t step, double from, double to)
{
    BarWindow w;
    // A step below 1 would divide by zero here or keep the callers' loops from advancing.
    w.step = std::max<std::int64_t> (step, 1);
    // Bars from 0 at the stretch's edges, counted through the time signatures.
    const auto firstBar = s.time.barBeatAt (s.beatAtSeconds (from)).bar;
    const auto lastBar = s.time.barBeatAt (s.beatAtSeconds (to)).bar;
    // Rounds down to one more than a multiple of the step, so the same bars carry lines however
    // far the view is scrolled. With a step of 4 and bar 10 (from 0) at the edge, 9 / 4 * 4 + 1
    // gives bar 9, from the series 1, 5, 9.
    w.first = std::max<std::int64_t> ((std::max<std::int64_t> (firstBar - 1, 0) / w.step) * w.step + 1, 1);
    // Bar lastBar from 0 is number lastBar + 1, so this reaches two bars past the edge.
    w.last = lastBar + 3;
    return w;
}
} // namespace

BarWindow visibleBars (const TimelineScale& s, std::int64_t step)
{
    return barsBetween (s, step, s.visibleStart(), (double) s.windowSeconds() + s.visibleStart());
}

namespace GridLineLayout
{
std::optional<float> subdivisionStepBeats (float pixelsPerBeat) noexcept
{
    // Runs from finest to coarsest, so the first fit is the densest grid allowed: at 100 points a
    // beat, 1/8 gives 12.5 and fails, 1/4 gives 25 and is taken.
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

namespace
{
std::vector<float> subdivisionTimesBetween (const TimelineScale& s, float from, float to)
{
    std::vector<float> times;
    if (! s.isDrawable())
        return times;
    const auto step = subdivisionStepBeats (s.pixelsPerBeat());
    if (! step)
        return times;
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
} // namespace

std::vector<float> subdivisionTimes (const TimelineScale& s)
{
    return subdivisionTimesBetween (s, std::max (s.visibleStart() - 5.0f, 0.0f), s.windowSeconds() + s.visibleStart() + 5.0f);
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

Lines linesOfWindow (const TimelineScale& s)
{
    Lines lines;
    for (const auto t : subdivisionTimes (s))
        lines.subdivisions.push_back ((int) lineX (t, s));
    for (const auto b : barNumbers (s))
        lines.bars.push_back ((int) barLineX (b, s));
    return lines;
}

Lines linesBetween (const TimelineScale& s, int fromX, int toX)
{
    Lines lines;
    if (! s.isDrawable() || toX <= fromX)
        return lines;
    // A pixel either side: a line rounds to the nearest point.
    const auto from = std::max (((double) fromX - 1.0) / (double) s.pixelsPerSecond, 0.0);
    const auto to = ((double) toX + 1.0) / (double) s.pixelsPerSecond;
    // Half-open, so neighbouring stretches such as [0, 100) and [100, 200) yield a line at x 100
    // once, in the second.
    const auto inside = [fromX, toX] (double x) { return x >= (double) fromX && x < (double) toX; };
    for (const auto t : subdivisionTimesBetween (s, (float) from, (float) to))
        if (const auto x = lineX (t, s); inside (x))
            lines.subdivisions.push_back ((int) x);
    const auto w = barsBetween (s, barStep (s.pixelsPerBar()), from, to);
    for (auto b = w.first; b <= w.last; b += w.step)
        if (const auto x = barLineX (b, s); inside (x))
            lines.bars.push_back ((int) x);
    return lines;
}

double barLineX (std::int64_t bar, const TimelineScale& s) noexcept
{
    return roundHalfAwayFromZero (s.secondsAtBeat (s.time.beatOfBar (bar - 1)) * (double) s.pixelsPerSecond);
}
} // namespace GridLineLayout

} // namespace korimbale
