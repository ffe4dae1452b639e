// The grid, the ruler's labels, the loop and section-marker rows, the
// empty stretches of a lane and the edge autoscroll: the geometry the
// timeline's views draw and hit-test with.
#include "Models/AudioClip.h"
#include "Layout/Editor/AutoscrollMath.h"
#include "Layout/Editor/EmptySpaceBuilder.h"
#include "Layout/Editor/GridLineLayout.h"
#include "Layout/Editor/LoopLaneGeometry.h"
#include "Layout/Editor/RulerLayout.h"
#include "Layout/Editor/SectionLaneHitTest.h"
#include "Layout/Editor/WaveformPeaks.h"
#include "Layout/Editor/WheelButtons.h"
#include "Layout/Editor/ZoomKeys.h"
#include "Layout/Transport/TransportRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace korimbale;

namespace
{
// A scale of constant tempo. With 100 points a second and the defaults, a beat is 50 points and a
// bar 200, which many of the numbers below rest on. The viewport keeps its default width.
TimelineScale scale (float pps, float bpm = 120.0f, double offset = 0.0, int beatsPerBar = 4)
{
    TimelineScale s;
    s.pixelsPerSecond = pps;
    s.time = MusicalTimeMap::uniform (bpm, beatsPerBar);
    // The offset is in points, not seconds: 1000 at 100 points a second is scrolled by 10 s.
    s.scrollOffset = offset;
    return s;
}

bool contains (const std::vector<float>& v, float t)
{
    // Times are computed in single precision, so a match within 0.0001 s counts as the same line.
    return std::any_of (v.begin(), v.end(), [t] (float x) { return std::abs (x - t) < 1.0e-4f; });
}

AudioClip clip (float start, float duration, std::int64_t track = 0)
{
    // The id comes from the start alone, so two clips with the same start would share it. The end
    // is passed as start plus duration to keep the three times consistent.
    return AudioClip ("c" + std::to_string (start), track, "clip", start, duration, start + duration, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 0.0, 0.0, 1, 1, std::nullopt, std::nullopt, false);
}
} // namespace

TEST (GridLineLayout, SubdivisionStepIsTheFirstAtLeast25PointsWide)
{
    struct Case
    {
        // A step fits when this times the step reaches 25, the limit included: 200 * 0.125 is
        // exactly 25, while 199 * 0.125 is 24.9 and moves on to 0.25. At 12.4 even two beats are
        // only 24.8 points, so there is no step.
        float pixelsPerBeat;
        std::optional<float> step;
    } cases[] = { { 200.0f, 0.125f }, { 199.0f, 0.25f }, { 100.0f, 0.25f }, { 50.0f, 0.5f }, { 25.0f, 1.0f }, { 12.5f, 2.0f }, { 12.4f, std::nullopt } };
    for (const auto& c : cases)
        EXPECT_EQ (GridLineLayout::subdivisionStepBeats (c.pixelsPerBeat), c.step) << c.pixelsPerBeat;
}

TEST (GridLineLayout, BarStepThinsBy30_15And8Points)
{
    struct Case
    {
        // The limits belong to the finer step: 30 still draws all bars, 29.9 every second one.
        // Eight is the largest step, even at 0.5 points a bar, where the lines stand 4 points
        // apart.
        float pixelsPerBar;
        std::int64_t step;
    } cases[] = { { 200.0f, 1 }, { 30.0f, 1 }, { 29.9f, 2 }, { 15.0f, 2 }, { 14.9f, 4 }, { 8.0f, 4 }, { 7.9f, 8 }, { 0.5f, 8 } };
    for (const auto& c : cases)
        EXPECT_EQ (GridLineLayout::barStep (c.pixelsPerBar), c.step) << c.pixelsPerBar;
}

TEST (GridLineLayout, AtATypicalZoomHalfBeatLinesLeaveOutTheBarLines)
{
    // A beat is 50 points here, so the step is half a beat, or 0.25 s.
    const auto s = scale (100.0f);
    const auto times = GridLineLayout::subdivisionTimes (s);
    ASSERT_FALSE (times.empty());
    EXPECT_NEAR (times.front(), 0.25f, 1.0e-5f);
    EXPECT_TRUE (contains (times, 0.5f));
    EXPECT_TRUE (contains (times, 1.75f));
    // A bar is 2 s, so these times are bar lines. They must not come back as subdivisions too,
    // since the bars have their own list.
    for (const float bar : { 2.0f, 4.0f, 6.0f, 8.0f })
        EXPECT_FALSE (contains (times, bar)) << bar;
    const auto bars = GridLineLayout::barNumbers (s);
    EXPECT_EQ (bars.front(), 1);
    EXPECT_EQ (bars[1], 2);
    EXPECT_EQ (GridLineLayout::barLineX (2, s), 200.0);
}

TEST (GridLineLayout, FarOutOnlyEveryEighthBarAndNoSubdivisions)
{
    // A beat is half a point, so even two beats fall far short of 25. A bar is 2 points, which
    // gives the step of 8 and the bars 1, 9 and 17.
    const auto s = scale (1.0f);
    EXPECT_TRUE (GridLineLayout::subdivisionTimes (s).empty());
    const auto bars = GridLineLayout::barNumbers (s);
    ASSERT_GE (bars.size(), 3u);
    EXPECT_EQ (bars[0], 1);
    EXPECT_EQ (bars[1], 9);
    EXPECT_EQ (bars[2], 17);
}

TEST (GridLineLayout, ScrolledTheFirstBarLineIsOneBarBeforeTheEdgeAndNeverBarZero)
{
    // 1000 points are 10 s, where bar 6 starts, so the list begins with bar 5. At 50 points the
    // edge is inside bar 1, and the bar before it would be 0, so the list begins with 1.
    EXPECT_EQ (GridLineLayout::barNumbers (scale (100.0f, 120.0f, 1000.0)).front(), 5);
    EXPECT_EQ (GridLineLayout::barNumbers (scale (100.0f, 120.0f, 50.0)).front(), 1);
}

TEST (GridLineLayout, BarsFollowTheTimeSignature)
{
    // 3/4 at 120: a bar is 1.5 s, so 1.5 s is a bar line and 1.0 s is not.
    const auto s = scale (100.0f, 120.0f, 0.0, 3);
    const auto times = GridLineLayout::subdivisionTimes (s);
    EXPECT_FALSE (contains (times, 1.5f));
    EXPECT_TRUE (contains (times, 1.0f));
    EXPECT_EQ (GridLineLayout::barLineX (2, s), 150.0);
}

TEST (GridLineLayout, LongSessionsStayOnTheBeat)
{
    // Two hours in: the lines still fall on half beats.
    const auto s = scale (100.0f, 120.0f, 7200.0 * 100.0);
    // Multiples of 0.25 are exact in single precision, but values near 7200 are about 0.0005
    // apart. A time just under a line leaves a remainder near 0.25 and fails, so only an error
    // upward of up to 0.002 passes.
    for (const auto t : GridLineLayout::subdivisionTimes (s))
        EXPECT_NEAR (std::fmod (t, 0.25f), 0.0f, 2.0e-3f) << t;
}

TEST (GridLineLayout, AStretchHasTheLinesTheWindowDrawsThereWhereverTheWindowIs)
{
    // What a clip that keeps the grid under it is given: the window's lines
    // over its stretch, also for a stretch the window has not reached yet.
    const auto within = [] (std::vector<int> xs, int from, int to) {
        std::erase_if (xs, [from, to] (int x) { return x < from || x >= to; });
        return xs;
    };
    struct Case
    {
        float pps;
        int beatsPerBar, from, to;
    };
    // The one-point stretch 250 to 251 tests that rule: in 3/4 the half beats are 25 points apart,
    // so 250 is a subdivision, and it is no multiple of the 150-point bar.
    for (const auto& c : { Case { 100.0f, 4, 100, 500 }, Case { 100.0f, 3, 250, 251 }, Case { 20.0f, 4, 0, 900 }, Case { 300.0f, 4, 4800, 5300 },
                           Case { 1.0f, 4, 40, 700 }, Case { 100.0f, 4, 30000, 30400 } })
    {
        SCOPED_TRACE (testing::Message() << c.pps << " px/s, " << c.from << ".." << c.to);
        // This scale stays unscrolled, so a stretch such as 30000 to 30400 lies far outside its
        // window.
        const auto far = scale (c.pps, 120.0f, 0.0, c.beatsPerBar);
        // This one is scrolled to 200 points before the stretch, or to 0 where that would be
        // negative, so that the window shows the stretch.
        const auto there = scale (c.pps, 120.0f, std::max (0, c.from - 200), c.beatsPerBar);
        const auto window = GridLineLayout::linesOfWindow (there);
        const auto stretch = GridLineLayout::linesBetween (far, c.from, c.to);
        EXPECT_EQ (stretch.subdivisions, within (window.subdivisions, c.from, c.to));
        EXPECT_EQ (stretch.bars, within (window.bars, c.from, c.to));
    }
    // A stretch without width and a scale of zero both give no lines.
    EXPECT_EQ (GridLineLayout::linesBetween (scale (100.0f), 500, 500), GridLineLayout::Lines {});
    EXPECT_EQ (GridLineLayout::linesBetween (scale (0.0f), 0, 500), GridLineLayout::Lines {});
    // An ordinary stretch does have bars; without this check the two comparisons with an empty
    // result could pass for the wrong reason.
    EXPECT_FALSE (GridLineLayout::linesBetween (scale (100.0f), 0, 500).bars.empty());
}

TEST (GridLineLayout, NothingForAScaleOrTempoThatCannotBeDrawn)
{
    // NaN needs its own case because comparisons such as pps <= 0 are false for it. An infinite
    // tempo would make a beat zero seconds long.
    for (const auto& s : { scale (0.0f), scale (-1.0f), scale (100.0f, 0.0f), scale (NAN), scale (100.0f, INFINITY) })
    {
        EXPECT_TRUE (GridLineLayout::subdivisionTimes (s).empty());
        EXPECT_TRUE (GridLineLayout::barNumbers (s).empty());
        EXPECT_TRUE (RulerLayout::markers (s).empty());
        EXPECT_TRUE (RulerLayout::timeLabels (s).empty());
    }
}

TEST (RulerLayout, LabelStepsThinByZoom)
{
    struct Case
    {
        // A bar of 40 points (20 a second) still has a label on each bar, one of 38 points on
        // every second bar. At 0.01 even 64 bars are only 1.28 points and 600 s only 6 points, so
        // these are the largest steps. Beat labels need more than 50 points a beat: they are off
        // at 50 and on at 75.
        float pps;
        std::int64_t barStep, timeStep;
        bool beats;
    } cases[] = {
        { 100.0f, 1, 1, false },
        { 150.0f, 1, 1, true },
        { 20.0f, 1, 5, false },
        { 19.0f, 2, 5, false },
        { 2.0f, 16, 30, false },
        { 0.01f, 64, 600, false },
    };
    for (const auto& c : cases)
    {
        const auto s = scale (c.pps);
        EXPECT_EQ (RulerLayout::barLabelStep (s.pixelsPerBar()), c.barStep) << c.pps;
        EXPECT_EQ (RulerLayout::timeLabelStep (c.pps), c.timeStep) << c.pps;
        EXPECT_EQ (RulerLayout::showsBeatLabels (s.pixelsPerBar(), s.pixelsPerBeat()), c.beats) << c.pps;
    }
}

TEST (RulerLayout, MarkersCarryBarAndBeatLabels)
{
    const auto markers = RulerLayout::markers (scale (150.0f));
    ASSERT_GE (markers.size(), 5u);
    EXPECT_EQ (markers[0], (RulerMarker { "bar-1", "1", 0.0f, false }));
    // The first beat of a bar has no marker of its own, since the bar's label stands there. So
    // index 1 is beat 2, and four markers make up a 4/4 bar.
    EXPECT_EQ (markers[1], (RulerMarker { "beat-1-2", "1.2", 0.5f, true }));
    EXPECT_EQ (markers[3].label, "1.4");
    EXPECT_EQ (markers[4], (RulerMarker { "bar-2", "2", 2.0f, false }));

    // A bar is 38 points wide here, so every second bar is labelled and 3 follows 1.
    const auto thinned = RulerLayout::markers (scale (19.0f));
    EXPECT_EQ (thinned[0].label, "1");
    EXPECT_EQ (thinned[1].label, "3");
    // In 6/8 a bar has six beat labels.
    const auto sixEight = RulerLayout::markers (scale (150.0f, 120.0f, 0.0, 6));
    // Six markers to a bar: indices 0 to 5 are bar 1, and index 6 is the label of bar 2.
    EXPECT_EQ (sixEight[5].label, "1.6");
    EXPECT_EQ (sixEight[6].label, "2");
}

TEST (RulerLayout, ALabelUnderTheStartMarkersTriangleMovesPastIt)
{
    // A label of 6 points' text at its line's x, the triangle 12 points wide around the marker.
    const struct
    {
        const char* what;
        // The text normally starts 2 points right of its line. The triangle reaches 6 points past
        // the marker, and text that it meets starts one point further on: with the marker at 97
        // that is 97 + 6 + 1 = 104. At 95 the triangle ends at 101, short of the text at 102. At
        // 115 it begins at 109, past the text's end at 108.
        double line;
        std::optional<double> marker;
        double x;
    } cases[] = {
        { "no marker in view", 0.0, std::nullopt, 2.0 },
        { "bar 1 with the marker at 0", 0.0, 0.0, 7.0 },
        { "the marker just before the text", 100.0, 95.0, 102.0 },
        { "the marker's triangle reaching into the text", 100.0, 97.0, 104.0 },
        { "the marker past the text", 100.0, 115.0, 102.0 },
        { "the marker on a later bar", 0.0, 200.0, 2.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (RulerLayout::labelTextX (c.line, 6.0, c.marker), c.x) << c.what;
}

TEST (RulerLayout, TimeLabelsAndTheirText)
{
    const auto labels = RulerLayout::timeLabels (scale (100.0f));
    EXPECT_EQ (labels.front(), 0);
    EXPECT_EQ (labels[1], 1);
    // At 19 points a second the labels are 5 s apart, so the second one is 5.
    EXPECT_EQ (RulerLayout::timeLabels (scale (19.0f))[1], 5);
    struct Case
    {
        // Minutes are not carried over into hours: 3725 s is 62 * 60 + 5 and reads 62:05.
        std::int64_t s;
        const char* text;
    } cases[] = { { 0, "0:00" }, { 75, "1:15" }, { 600, "10:00" }, { 3725, "62:05" } };
    for (const auto& c : cases)
        EXPECT_EQ (RulerLayout::minutesSeconds (c.s), c.text);
}

TEST (RulerLayout, StartMarkerShowsWhileAnyOfItsTriangleDoes)
{
    // Scrolled by 100 points, which is 1 s, so 1.5 s is shown at 150 - 100 = 50.
    const auto s = scale (100.0f, 120.0f, 100.0);
    EXPECT_EQ (RulerLayout::startMarkerX (1.5f, s), 50.0);
    EXPECT_TRUE (RulerLayout::startMarkerX (0.89f, s).has_value());   // 11 points left of the edge
    EXPECT_FALSE (RulerLayout::startMarkerX (0.88f, s).has_value());  // 12 points left
    // 11.12 s is at 1112 - 100 = 1012, which is 12 points past a viewport 1000 points wide. The
    // limit is the same on both sides.
    EXPECT_FALSE (RulerLayout::startMarkerX (11.12f, s).has_value()); // 12 past the right edge
}

TEST (LoopLaneGeometry, HitZonesTakeTheStartFirst)
{
    using P = LoopLaneGeometry::Part;
    struct Case
    {
        // An edge's zone reaches 10 points outside the loop and 30 inside: 90 to 130 for the
        // start, 370 to 410 for the end. The body begins 40 points in, so 135 hits nothing. In a
        // loop from 100 to 120 both zones cover 115 and the start wins. In one from 100 to 135 the
        // point 133 is past the start's zone and still gets the end.
        double x, y, startX, endX;
        P part;
    } cases[] = {
        { 90, 9, 100, 400, P::start },
        { 130, 9, 100, 400, P::start },
        { 135, 9, 100, 400, P::none },
        { 140, 9, 100, 400, P::body },
        { 360, 9, 100, 400, P::body },
        { 370, 9, 100, 400, P::end },
        { 410, 9, 100, 400, P::end },
        { 411, 9, 100, 400, P::none },
        { 89, 9, 100, 400, P::none },
        { 200, 19, 100, 400, P::none },
        { 200, -1, 100, 400, P::none },
        { 115, 9, 100, 120, P::start },
        { 133, 9, 100, 135, P::end },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LoopLaneGeometry::hitZone (c.x, c.y, c.startX, c.endX), c.part) << c.x;
}

TEST (LoopLaneGeometry, DragsHonourTheSnapKeepOrderAndAMinimumLength)
{
    using P = LoopLaneGeometry::Part;
    // The snap is handed in as a function, so the drag can be tested with a simple grid of half
    // seconds.
    const auto halfSecond = [] (float t) { return 0.5f * std::round (t / 0.5f); };
    const LoopLaneGeometry::Range loop { 10.0f, 20.0f };
    struct Case
    {
        P part;
        // Offsets are in points at 100 a second: 60 moves the start to 10.6 s, which snaps to
        // 10.5. An end dragged by -2000 would land at 0 and is held at 10 + 0.5. The body keeps
        // its length of 10 s, also when it is stopped at 0.
        double offset;
        LoopLaneGeometry::Range result;
    } cases[] = {
        { P::start, 40.0, { 10.5f, 20.0f } }, // 10.4 s to the half-second grid
        { P::start, 60.0, { 10.5f, 20.0f } },
        { P::start, 2000.0, { 19.5f, 20.0f } }, // never past the end less the minimum
        { P::start, -5000.0, { 0.0f, 20.0f } },
        { P::end, -2000.0, { 10.0f, 10.5f } },
        { P::end, 110.0, { 10.0f, 21.0f } },
        { P::body, 130.0, { 11.5f, 21.5f } },
        { P::body, -5000.0, { 0.0f, 10.0f } },
        { P::none, 300.0, { 10.0f, 20.0f } },
    };
    for (const auto& c : cases)
    {
        const auto r = LoopLaneGeometry::dragged (c.part, c.offset, loop, 100.0f, halfSecond, 0.5f);
        EXPECT_FLOAT_EQ (r.start, c.result.start) << c.offset;
        EXPECT_FLOAT_EQ (r.end, c.result.end) << c.offset;
    }
    // No scale: nothing moves.
    EXPECT_EQ (LoopLaneGeometry::dragged (P::start, 50.0, loop, 0.0f, halfSecond, 0.5f), loop);
}

TEST (LoopLaneGeometry, NearestBeatThroughTheTimeSignature)
{
    struct Case
    {
        // Rounds to the closest beat and counts bars and beats from 0. At 120 bpm 10.49 s is beat
        // 20.98, so beat 21: bar 5, beat 1 in 4/4, and bar 7, beat 0 in 3/4. At 90 bpm 9 s is beat
        // 13.5, which rounds up to 14. Negative times give the first beat.
        float seconds, bpm;
        int perBar;
        LoopLaneGeometry::BeatPosition position;
    } cases[] = {
        { 10.0f, 120.0f, 4, { 5, 0 } },
        { 10.5f, 120.0f, 4, { 5, 1 } },
        { 10.49f, 120.0f, 4, { 5, 1 } },
        { 10.2f, 120.0f, 4, { 5, 0 } },
        { 10.5f, 120.0f, 3, { 7, 0 } },
        { 0.0f, 120.0f, 4, { 0, 0 } },
        { -3.0f, 120.0f, 4, { 0, 0 } },
        { 9.0f, 90.0f, 4, { 3, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LoopLaneGeometry::nearestBeat (c.seconds, MusicalTimeMap::uniform (c.bpm, c.perBar)), c.position) << c.seconds << " " << c.perBar;
}

TEST (LoopLaneGeometry, ADraggedBoundaryLandsOnTheBeatItWasLetGoIn)
{
    // 120 bpm: a beat is 0.5 s. Bars and beats count from 0.
    struct Case
    {
        // Unlike nearestBeat, this rounds down: 10.49 s is beat 20.98 and stays in beat 20, which
        // is bar 5, beat 0.
        float seconds, bpm;
        int perBar;
        LoopLaneGeometry::BeatPosition position;
    } cases[] = {
        { 10.0f, 120.0f, 4, { 5, 0 } },
        { 10.4f, 120.0f, 4, { 5, 0 } }, // a 40-point drag from 10 s at 100 points a second stays in its beat
        { 10.49f, 120.0f, 4, { 5, 0 } },
        { 10.5f, 120.0f, 4, { 5, 1 } }, // 60 points: the next beat
        { 4.4f, 120.0f, 4, { 2, 0 } },
        { 4.5f, 120.0f, 4, { 2, 1 } },
        { 10.5f, 120.0f, 3, { 7, 0 } },
        { 9.0f, 90.0f, 4, { 3, 1 } }, // beat 13.5: the second beat of the fourth bar
        { 0.0f, 120.0f, 4, { 0, 0 } },
        { -3.0f, 120.0f, 4, { 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LoopLaneGeometry::beatContaining (c.seconds, MusicalTimeMap::uniform (c.bpm, c.perBar)), c.position) << c.seconds << " " << c.perBar;
    // A time a rounding error short of a beat (a start plus a length in
    // single precision) is on that beat, not in the one before.
    const auto time = MusicalTimeMap::uniform (123.0f, 4);
    for (int beat = 1; beat < 64; ++beat)
    {
        // The casts to float matter: they produce the rounding error that beatContaining has to
        // absorb. In double precision the loop would test much less.
        const auto start = (float) time.secondsAt ((double) beat - 1.0);
        const auto length = (float) (time.secondsAt ((double) beat) - (double) start);
        const auto p = LoopLaneGeometry::beatContaining (start + length, time);
        // Bar and beat are joined into one running number to compare: beat 13 is bar 3, beat 1,
        // and 3 * 4 + 1 is 13.
        EXPECT_EQ (p.bars * 4 + p.beats, beat) << beat;
    }
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the beat is
    // computed; the answer is a default position.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (LoopLaneGeometry::beatContaining (nan, time), (LoopLaneGeometry::BeatPosition {}));
}

TEST (SectionLaneHitTest, NearestMarkerWithin40Points)
{
    struct Case
    {
        // The distance must be under 40: 61 is 39 away from the marker and hits, 60 is exactly 40
        // away and misses. Of two markers in reach the closer one wins, and at 115, which is 15
        // from both, the first does. The result is an index into the list.
        double x;
        std::vector<double> markers;
        std::optional<std::size_t> hit;
    } cases[] = {
        { 61.0, { 100.0 }, 0 },
        { 60.0, { 100.0 }, std::nullopt },
        { 140.0, { 100.0 }, std::nullopt },
        { 112.0, { 100.0, 130.0 }, 0 },
        { 118.0, { 100.0, 130.0 }, 1 },
        { 115.0, { 100.0, 130.0 }, 0 },
        { 0.0, {}, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SectionLaneHitTest::markerAt (c.x, c.markers), c.hit) << c.x;
}

TEST (SectionLaneHitTest, ClicksDoubleClicksAndColours)
{
    EXPECT_TRUE (SectionLaneHitTest::isClick (2.0, 2.0));
    // Both moves add up to 4 over the two axes, so the sum cannot be what decides: the straight
    // distance is about 2.8 for the click and 3.2 for this one.
    EXPECT_FALSE (SectionLaneHitTest::isClick (3.0, 1.0));
    EXPECT_TRUE (SectionLaneHitTest::isDoubleClick (0.3, true));
    EXPECT_FALSE (SectionLaneHitTest::isDoubleClick (0.4, true));
    // A short pause is not enough by itself; the flag has to be true as well.
    EXPECT_FALSE (SectionLaneHitTest::isDoubleClick (0.3, false));
    // The hue depends on the name without its letter case, so writing a name in capitals does not
    // change the section's colour.
    EXPECT_EQ (SectionLaneHitTest::hueForName ("Chorus"), SectionLaneHitTest::hueForName ("CHORUS"));
    EXPECT_NE (SectionLaneHitTest::hueForName ("Chorus"), SectionLaneHitTest::hueForName ("Verse"));
    const auto hue = SectionLaneHitTest::hueForName ("Bridge");
    EXPECT_GE (hue, 0.0f);
    // The upper end is left out, because a hue goes round in a circle and 1 would be the same
    // colour as 0.
    EXPECT_LT (hue, 1.0f);
}

TEST (EmptySpaceBuilder, StretchesCoverTheWholeLaneFromTheLatestEnd)
{
    struct Case
    {
        const char* what;
        std::vector<AudioClip> clips;
        // The lane ends at 120 s or at this time, whichever is later. A clip that runs past that
        // end leaves no stretch after it, as the clip from 100 to 130 shows with 0 here.
        double laneEnd;
        // Pairs of start and end. With clips 0 to 30 and 5 to 10, the next stretch starts at 30,
        // the latest end so far. Measured from the end of the previous clip it would start at 10
        // and cover the long clip.
        std::vector<std::pair<double, double>> stretches;
    } cases[] = {
        { "an empty lane", {}, 0.0, { { 0.0, 120.0 } } },
        { "an empty lane of a long session", {}, 600.0, { { 0.0, 600.0 } } },
        { "gaps of 0.1 s or less are none", { clip (0, 10), clip (10.05f, 9.95f) }, 0.0, { { 20.0, 120.0 } } },
        { "a gap between clips", { clip (0, 10), clip (12, 8) }, 0.0, { { 10.0, 12.0 }, { 20.0, 120.0 } } },
        { "space before the first clip", { clip (5, 5) }, 0.0, { { 0.0, 5.0 }, { 10.0, 120.0 } } },
        { "a clip past 120 s", { clip (100, 30) }, 0.0, { { 0.0, 100.0 } } },
        { "a clip past 120 s in a longer lane", { clip (100, 30) }, 200.0, { { 0.0, 100.0 }, { 130.0, 200.0 } } },
        { "overlapping clips leave no stretch over a clip", { clip (0, 30), clip (5, 5), clip (40, 5) }, 0.0, { { 30.0, 40.0 }, { 45.0, 120.0 } } },
        { "unsorted clips", { clip (50, 10), clip (0, 10) }, 0.0, { { 10.0, 50.0 }, { 60.0, 120.0 } } },
    };
    for (const auto& c : cases)
    {
        // The clips are all on track 0, so the 3 checked below can only come from this argument.
        const auto built = EmptySpaceBuilder::build (c.clips, 3, c.laneEnd);
        ASSERT_EQ (built.size(), c.stretches.size()) << c.what;
        for (std::size_t i = 0; i < built.size(); ++i)
        {
            EXPECT_NEAR (built[i].startTime, c.stretches[i].first, 1.0e-5) << c.what;
            // The built stretch holds a duration where the table holds an end, hence the sum.
            EXPECT_NEAR (built[i].startTime + built[i].duration, c.stretches[i].second, 1.0e-5) << c.what;
            EXPECT_EQ (built[i].trackId, 3);
        }
    }
    // The id is made from the track and the stretch's times, so building the same lane again gives
    // the same id.
    EXPECT_EQ (EmptySpaceBuilder::build ({}, 3, 0.0).front().id, "empty_3_0.0_120.0");
}

TEST (AutoscrollMath, DirectionSpeedAndTheScrollLimits)
{
    // The zone at each edge is 36 points wide, its inner limit left out: 35 scrolls left, 36 does
    // not, and 765 is 35 points from the right edge of 800.
    EXPECT_EQ (AutoscrollMath::direction (35.0, 800.0), -1);
    EXPECT_EQ (AutoscrollMath::direction (36.0, 800.0), 0);
    EXPECT_EQ (AutoscrollMath::direction (765.0, 800.0), 1);
    EXPECT_EQ (AutoscrollMath::direction (400.0, 800.0), 0);
    // The speed grows evenly from 450 at the inner limit to 2000 at the edge. At 35 the pointer is
    // one point into the zone, which adds 1550 / 36.
    EXPECT_NEAR (AutoscrollMath::speed (-1, 35.0, 800.0), 450.0 + 1550.0 / 36.0, 1.0e-9);
    EXPECT_EQ (AutoscrollMath::speed (-1, 0.0, 800.0), 2000.0);
    // A pointer past the edge gets no more than the 2000 of the edge itself.
    EXPECT_EQ (AutoscrollMath::speed (1, 900.0, 800.0), 2000.0);
    // One step is a sixtieth of a second: at 2000 points a second it moves the offset from 100 to
    // about 133.3.
    EXPECT_NEAR (*AutoscrollMath::step (1, 100.0, 800.0, 800.0, 5000.0), 100.0 + 2000.0 / 60.0, 1.0e-9);
    // A full step from 10 would end near -23, so it stops at 0. Once the offset is at its limit
    // there is no step at all. On the right that limit is the content less the viewport, 5000 -
    // 800 = 4200.
    EXPECT_EQ (*AutoscrollMath::step (-1, 10.0, 0.0, 800.0, 5000.0), 0.0);
    EXPECT_FALSE (AutoscrollMath::step (-1, 0.0, 0.0, 800.0, 5000.0).has_value());
    EXPECT_FALSE (AutoscrollMath::step (1, 4200.0, 799.0, 800.0, 5000.0).has_value());
    EXPECT_FALSE (AutoscrollMath::step (0, 100.0, 400.0, 800.0, 5000.0).has_value());
    // 1100 is taken as a place in the content, and less the scroll offset of 1000 it is 100. 50
    // stays as it is: less 1000 it would be far outside the viewport.
    EXPECT_EQ (AutoscrollMath::resolveViewportX (1100.0, 1000.0, 800.0), 100.0);
    EXPECT_EQ (AutoscrollMath::resolveViewportX (50.0, 1000.0, 800.0), 50.0);
}

TEST (WaveformPeaks, ReducedToThePixelsShownKeepingEachBucketsPeak)
{
    const std::vector<float> peaks { 0.1f, 0.9f, 0.2f, 0.3f, 0.8f, 0.0f };
    // Three buckets of two peaks each keep their larger value, so a short loud peak is not
    // averaged away. With more points than peaks the list comes back as it is and is not
    // stretched.
    EXPECT_EQ (WaveformPeaks::forWidth (peaks, 3), (std::vector<float> { 0.9f, 0.3f, 0.8f }));
    EXPECT_EQ (WaveformPeaks::forWidth (peaks, 100), peaks);
    EXPECT_TRUE (WaveformPeaks::forWidth (peaks, 0).empty());
    // Two peaks give four points: the upper edge from left to right, then the lower edge back, so
    // the points go round the shape. The centre is at 25 and a full peak reaches 20 from it, to 5
    // above and 45 below. The last point belongs to the first peak again.
    const auto outline = WaveformPeaks::outline ({ 1.0f, 0.0f }, 0.0f, 0.0f, 100.0f, 50.0f);
    ASSERT_EQ (outline.size(), 4u);
    EXPECT_FLOAT_EQ (outline[0].y, 5.0f); // 40 % of the height above the centre
    EXPECT_FLOAT_EQ (outline[1].x, 50.0f);
    EXPECT_FLOAT_EQ (outline[3].y, 45.0f);
    EXPECT_TRUE (WaveformPeaks::outline ({}, 0, 0, 10, 10).empty());
}

namespace
{
/** 4/4 for two bars, 3/4 from beat 8 and 7/8 from beat 14; 120 bpm until beat
    11, then 60. Bars start (from 0) at beats 0, 4, 8, 11, 14, 21, 28, at
    0, 2, 4, 5.5, 8.5, 15.5, 22.5 s. */
MusicalTimeMap changingSession()
{
    // Tempo and signature changes are both placed by beat, not by seconds. The tempo change at
    // beat 11 falls on a bar line inside the 3/4 stretch, so tempo and signature change at
    // different bars.
    return MusicalTimeMap ({ { 0.0, 120.0 }, { 11.0, 60.0 } }, { { 0.0, 4, 4 }, { 8.0, 3, 4 }, { 14.0, 7, 8 } });
}

float markerTime (const std::vector<RulerMarker>& markers, const std::string& id)
{
    for (const auto& m : markers)
        if (m.id == id)
            return m.time;
    // A time before the session's start stands for a marker that was not found; the check for the
    // missing fourth beat relies on it.
    return -1.0f;
}
} // namespace

TEST (MusicalTime, RulerLabelsAndGridLinesFollowTempoAndTimeSignatureChanges)
{
    auto s = scale (150.0f);
    s.time = changingSession();
    // At 150 points a second this shows about 26 s, enough for bar 6 at 15.5 s. A width of 1000
    // would end before 7 s.
    s.viewportWidth = 4000.0;
    const auto markers = RulerLayout::markers (s);
    struct Label
    {
        // Bar 4 starts at 5.5 s, just where the tempo drops to 60, so its second beat comes a
        // whole second later, at 6.5. Beat 7 of bar 5 is six such beats after 8.5 s, at 14.5.
        const char* id;
        float seconds;
    } labels[] = {
        { "bar-2", 2.0f },
        { "bar-3", 4.0f },
        { "beat-3-3", 5.0f },
        { "bar-4", 5.5f },
        { "beat-4-2", 6.5f },
        { "bar-5", 8.5f },
        { "beat-5-7", 14.5f },
        { "bar-6", 15.5f },
        { "beat-2-4", 3.5f },
    };
    for (const auto& l : labels)
        EXPECT_FLOAT_EQ (markerTime (markers, l.id), l.seconds) << l.id;
    EXPECT_EQ (markerTime (markers, "beat-3-4"), -1.0f) << "a bar of 3/4 has no fourth beat";

    // The places are the bars' start times 150 times over: bar 4 at 5.5 s is at 825, bar 5 at 8.5
    // s is at 1275.
    for (const auto& [bar, x] : std::vector<std::pair<std::int64_t, double>> { { 3, 600.0 }, { 4, 825.0 }, { 5, 1275.0 }, { 6, 2325.0 } })
        EXPECT_EQ (GridLineLayout::barLineX (bar, s), x) << bar;
    const auto lines = GridLineLayout::subdivisionTimes (s);
    EXPECT_TRUE (contains (lines, 5.25f)) << "a half beat at 120 inside the 3/4 bar";
    EXPECT_TRUE (contains (lines, 6.0f)) << "a half beat at 60";
    EXPECT_FALSE (contains (lines, 5.5f)) << "the 3/4 bar line is a bar line";
    EXPECT_FALSE (contains (lines, 8.5f)) << "so is the 7/8 one";

    // Scrolled into the 7/8 bars, the bars shown are counted through every change.
    auto far = scale (150.0f, 120.0f, 150.0 * 16.0);
    far.time = changingSession();
    EXPECT_EQ (GridLineLayout::barNumbers (far).front(), 5);
}

TEST (MusicalTime, LoopBeatsAndThePositionFollowTheChanges)
{
    const auto time = changingSession();
    struct Case
    {
        float seconds;
        // This position counts bars and beats from 0, the one below from 1, with the sixteenths
        // from 0. At 3.9 s the beat is 7.8: the nearest is beat 8, which opens bar 2 counted from
        // 0, while the position is still in bar 2 counted from 1, beat 4, sixteenth 3.
        LoopLaneGeometry::BeatPosition nearest;
        TransportRules::Position position;
    } cases[] = {
        { 0.0f, { 0, 0 }, { 1, 1, 0 } },
        { 3.9f, { 2, 0 }, { 2, 4, 3 } },
        { 4.6f, { 2, 1 }, { 3, 2, 0 } },
        { 5.5f, { 3, 0 }, { 4, 1, 0 } },
        { 7.25f, { 3, 2 }, { 4, 2, 3 } },
        { 8.5f, { 4, 0 }, { 5, 1, 0 } },
        { 15.0f, { 5, 0 }, { 5, 7, 2 } },
        { 16.4f, { 5, 1 }, { 6, 1, 3 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (LoopLaneGeometry::nearestBeat (c.seconds, time), c.nearest) << c.seconds;
        EXPECT_EQ (TransportRules::positionAt (c.seconds, time), c.position) << c.seconds;
        // Typed back, the position lands at the start of the sixteenth the time is in.
        const auto back = TransportRules::secondsFor (c.position, time);
        EXPECT_LE (back, c.seconds + 1.0e-4f) << c.seconds;
        // The longest sixteenth in this session is a quarter of a second, at 60 bpm, so the way
        // back loses less than that.
        EXPECT_GT (back, c.seconds - 0.25f) << c.seconds;
    }
    struct Typed
    {
        // Bar 4, beat 3, sixteenth 2 is 5.5 s plus two beats of 1 s plus two sixteenths of 0.25 s,
        // so 8.0 s.
        TransportRules::Position position;
        float seconds;
    } typed[] = {
        { { 5, 1, 0 }, 8.5f },
        { { 4, 3, 2 }, 8.0f },
        { { 4, 9, 0 }, 7.5f } /* beat 9 of a 3/4 bar is its last */,
        { { 6, 1, 0 }, 15.5f },
        { { 5, 7, 0 }, 14.5f },
    };
    for (const auto& t : typed)
        EXPECT_FLOAT_EQ (TransportRules::secondsFor (t.position, time), t.seconds) << t.position.bar << "." << t.position.beat;
    // Beats lie at 5.0 and 5.5 s before the tempo change and at 5.5 and 6.5 s after it, so both
    // times round up, each by its own tempo.
    EXPECT_FLOAT_EQ (LoopLaneGeometry::nearestBeatTime (5.4f, time), 5.5f);
    EXPECT_FLOAT_EQ (LoopLaneGeometry::nearestBeatTime (6.4f, time), 6.5f);
}

TEST (SectionLaneHitTest, AMarkerAPersonAddsGetsAFreeNameAndRunsToTheNextMarker)
{
    EXPECT_EQ (SectionLaneHitTest::newMarkerName ({}), "Section 1");
    // The lowest free number is taken, not the count of names plus one: 1 and 3 are in use, so the
    // new marker fills the gap.
    EXPECT_EQ (SectionLaneHitTest::newMarkerName ({ "Section 1", "Chorus", "Section 3" }), "Section 2");
    EXPECT_EQ (SectionLaneHitTest::newMarkerName ({ "section 1" }), "Section 1") << "another letter case is another name";

    const struct
    {
        double start;
        std::vector<double> starts;
        // A new marker lasts until the nearest start after its own: from 2 to 6 is 4 s, and the
        // start at 0 is passed over. With no later start the default length is used, and 8 s where
        // that default is zero or NaN.
        double defaultLength, length;
    } cases[] = {
        { 0.0, {}, 8.0, 8.0 },
        { 2.0, { 0.0, 6.0, 20.0 }, 8.0, 4.0 },
        { 2.0, { 2.0 }, 8.0, 8.0 },  // a marker at the same start does not end it
        { 2.0, { 2.05 }, 8.0, 0.1 }, // never shorter than 0.1 s
        { 0.0, {}, 0.0, 8.0 },       // no tempo: 8 s
        { 0.0, {}, std::nan (""), 8.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (SectionLaneHitTest::newMarkerLength (c.start, c.starts, c.defaultLength), c.length) << c.start;
}

TEST (WheelButtons, SixAndSevenAreTheHorizontalWheel)
{
    // X11 reports wheel turns as button presses. Buttons 6 and 7 give the same amount with
    // opposite signs.
    EXPECT_FLOAT_EQ (*WheelButtons::horizontalDelta (6), 50.0f / 256.0f) << "left: toward the start, as a positive deltaX";
    EXPECT_FLOAT_EQ (*WheelButtons::horizontalDelta (7), -50.0f / 256.0f);
    // 4 and 5 are the vertical wheel in X11, so they must give nothing here, as must the ordinary
    // buttons and numbers that are no button.
    for (const int other : { 1, 2, 3, 4, 5, 8, 9, 0, -1 })
        EXPECT_FALSE (WheelButtons::horizontalDelta (other).has_value()) << other;
}

TEST (ZoomKeys, TheKeypadsMinusZoomsOutAsTheMainMinusDoes)
{
    // The keypad's codes are handed to direction as arguments, so the rule can be tested without
    // asking the platform for them.
    constexpr int padAdd = 0x100ab, padSubtract = 0x100ad;
    EXPECT_EQ (ZoomKeys::direction ('=', U'=', padAdd, padSubtract), 1);
    EXPECT_EQ (ZoomKeys::direction ('+', U'+', padAdd, padSubtract), 1);
    EXPECT_EQ (ZoomKeys::direction ('-', U'-', padAdd, padSubtract), -1);
    // The keypad's minus as X11 delivers it: the soft hyphen's code, typing "-".
    EXPECT_EQ (ZoomKeys::direction (0xad, U'-', padAdd, padSubtract), -1);
    // With no typed character the key code alone has to be enough, for the soft hyphen's code as
    // for the two keypad codes.
    EXPECT_EQ (ZoomKeys::direction (0xad, 0, padAdd, padSubtract), -1);
    EXPECT_EQ (ZoomKeys::direction (padSubtract, 0, padAdd, padSubtract), -1);
    EXPECT_EQ (ZoomKeys::direction (padAdd, 0, padAdd, padSubtract), 1);
    // The underscore shares a key with the minus on many keyboards and still must not zoom. The
    // last entry, 0, stands for neither a key nor a character.
    for (const int other : { (int) 'a', (int) '0', (int) '_', 0x20, 0 })
        EXPECT_EQ (ZoomKeys::direction (other, (char32_t) other, padAdd, padSubtract), 0) << other;
}
