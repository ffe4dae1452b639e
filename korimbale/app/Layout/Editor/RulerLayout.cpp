/*
 * Chooses the bar, beat and time labels the ruler shows at the current zoom and places them in
 * viewport x. markers and timeLabels list what belongs to the window plus a margin, and markerX
 * and startMarkerX turn times into positions by taking off the scroll. labelTextX works on such
 * positions to keep a text clear of the start marker's triangle.
 */
#include "RulerLayout.h"

#include <cmath>
#include <cstdio>

namespace korimbale::RulerLayout
{

std::int64_t barLabelStep (float pixelsPerBar) noexcept
{
    // At 12 points a bar, steps 1 and 2 give 12 and 24 points, so 4 is taken at 48.
    for (const std::int64_t step : { 1, 2, 4, 8, 16, 32 })
        if (pixelsPerBar * (float) step >= 40.0f)
            return step;
    return 64;
}

bool showsBeatLabels (float pixelsPerBar, float pixelsPerBeat) noexcept { return pixelsPerBar >= 40.0f && pixelsPerBeat >= 60.0f; }

std::vector<RulerMarker> markers (const TimelineScale& s)
{
    std::vector<RulerMarker> list;
    if (! s.isDrawable())
        return list;
    const auto w = visibleBars (s, barLabelStep (s.pixelsPerBar()));
    // Beat labels need 40 points a bar, the same limit at which barLabelStep returns 1, so they
    // appear only while every bar is numbered. Changing one limit alone could leave beats labelled
    // under some bars and not others.
    const bool beats = showsBeatLabels (s.pixelsPerBar(), s.pixelsPerBeat());
    const auto windowEnd = (double) s.visibleStart() + s.windowSeconds();
    for (auto n = w.first; n <= w.last; n += w.step)
    {
        const auto barText = std::to_string (n);
        const auto firstBeat = s.time.beatOfBar (n - 1);
        const auto barTime = (float) s.secondsAtBeat (firstBeat);
        list.push_back ({ "bar-" + barText, barText, barTime, false });
        if (! beats)
            continue;
        // A bar cut short by the next time signature has fewer beats.
        const auto count = (std::int64_t) std::llround (s.time.beatsInBar (n - 1));
        // Beat 1 already carries the bar's label, so counting starts at 2, one beat after the bar
        // line; in bar 3 it reads "3.2".
        for (std::int64_t j = 2; j <= count; ++j)
        {
            const auto t = s.secondsAtBeat (firstBeat + (double) (j - 1));
            // Leaves only the beat loop: the bars past the window's end are still listed.
            if (t > windowEnd)
                break;
            list.push_back ({ "beat-" + barText + "-" + std::to_string (j), barText + "." + std::to_string (j), (float) t, true });
        }
    }
    return list;
}

std::int64_t timeLabelStep (float pixelsPerSecond) noexcept
{
    for (const std::int64_t step : { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600 })
        if (pixelsPerSecond * (float) step >= 50.0f)
            return step;
    return 600;
}

std::vector<std::int64_t> timeLabels (const TimelineScale& s)
{
    std::vector<std::int64_t> list;
    if (! s.isDrawable())
        return list;
    const auto step = timeLabelStep (s.pixelsPerSecond);
    // Whole multiples of the step keep the labels on the same seconds while scrolling: a window
    // starting at 47 s with a step of 15 begins at 42 / 15 * 15 = 30.
    const auto first = (std::max<std::int64_t> ((std::int64_t) s.visibleStart() - 5, 0) / step) * step;
    const auto last = (std::int64_t) (s.windowSeconds() + s.visibleStart()) + 5;
    for (auto t = first; t <= last; t += step)
        list.push_back (t);
    return list;
}

std::string minutesSeconds (std::int64_t seconds)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%lld:%02lld", (long long) (seconds / 60), (long long) (seconds % 60));
    return text;
}

double markerX (const RulerMarker& m, const TimelineScale& s) noexcept
{
    // The scroll comes off before rounding, so its fraction counts: 100.4 less 0.6 gives 100.
    return roundHalfAwayFromZero ((double) (m.time * s.pixelsPerSecond) - s.scrollOffset);
}

std::optional<double> startMarkerX (float startMarker, const TimelineScale& s) noexcept
{
    const auto x = roundHalfAwayFromZero ((double) (startMarker * s.pixelsPerSecond) - s.scrollOffset);
    if (x > -12.0 && x < s.viewportWidth + 12.0)
        return x;
    return std::nullopt;
}

double labelTextX (double markerX, double textWidth, std::optional<double> startMarker) noexcept
{
    const auto x = markerX + 2.0;
    if (! startMarker)
        return x;
    // With the marker and the label's line both at 0, the triangle spans -6 to 6 and the text
    // moves from 2 to 7.
    const auto triangleLeft = *startMarker - 6.0, triangleRight = *startMarker + 6.0;
    const bool covered = triangleRight > x && triangleLeft < x + textWidth;
    return covered ? triangleRight + 1.0 : x;
}

} // namespace korimbale::RulerLayout
