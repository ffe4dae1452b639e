// The rules of a clip on a lane, without a display: colours, the body's
// zones and clicks, header moves, edge trims, fades, ghosts and the
// recording envelope.
#include "Layout/Editor/ClipRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korimbale;
using namespace korimbale::clipview;

namespace
{
// The end is worked out from start and duration, so the three agree. Clips are unselected unless
// told otherwise, which the drop cases rely on.
AudioClip clip (std::string id, std::int64_t trackId, float start, float duration, bool selected = false)
{
    return AudioClip (std::move (id), trackId, "clip", start, duration, start + duration, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 0.0, 0.0, 1, 1, std::nullopt, std::nullopt, selected);
}

// The tests number tracks from 0 in list order, so an id equals the lane's index here. Do not take
// that for a rule of the code under test.
Track track (std::int64_t id, TrackType type)
{
    return Track (id, "T" + std::to_string (id), type, 0.37f, 0.0f, 0.0f, 0.0f, false, false, false, std::nullopt, 2, 100 + id);
}

/** A quarter-second grid, halves away from zero, never below 0. */
const Snap quarter = [] (float t) { return std::max (0.0f, std::round (t * 4.0f) / 4.0f); };

std::vector<std::string> ids (const std::vector<AudioClip>& clips)
{
    std::vector<std::string> out;
    for (const auto& c : clips)
        out.push_back (c.id);
    return out;
}
} // namespace

TEST (ClipRules, ColourTextsReadSixOrEightDigitsAndFallBackTrackThenClipThenDefault)
{
    // Surrounding blanks and a single leading "#" are accepted; seven or nine digits, a second "#"
    // and letters beyond F are not. With eight digits the last two are the alpha, which moves to
    // the front: "#3A86E080" becomes 0x803a86e0. Six digits are opaque.
    const struct
    {
        std::optional<std::string> text;
        std::optional<std::uint32_t> argb;
    } cases[] = {
        { "#3A86E0", 0xff3a86e0u },
        { "3a86e0", 0xff3a86e0u },
        { "  #3a86e0\n", 0xff3a86e0u },
        { "#3A86E080", 0x803a86e0u },
        { "#3A86E", std::nullopt },
        { "##3A86E0", std::nullopt },
        { "#GGGGGG", std::nullopt },
        { std::nullopt, std::nullopt },
        { "", std::nullopt },
        { "#3A86E0801", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (colourFromHex (c.text), c.argb) << c.text.value_or ("<none>");

    // The first argument is the track's colour and the second the clip's. An unreadable text
    // counts as absent, so "bad" hands over to the clip.
    EXPECT_EQ (bodyColour ("#112233", "#445566"), 0xff112233u);
    EXPECT_EQ (bodyColour ("bad", "#445566"), 0xff445566u);
    EXPECT_EQ (bodyColour (std::nullopt, std::nullopt), 0xff737373u); // grey 0.45
    // With neither colour readable the header falls back to a colour of its own, not to the grey
    // of the body.
    EXPECT_EQ (headerColour (std::nullopt, "zz"), 0xffff9500u);
}

TEST (ClipRules, TheBodyActsAwayFromEdgesHeaderBandAndTheRegenerateCorner)
{
    // 0.1 s at 100 points a second would be 10 points; the width is raised to 20 so that a very
    // short clip can still be seen and hit.
    EXPECT_FLOAT_EQ (drawnWidth (0.1f, 100.0f), 20.0f);
    EXPECT_FLOAT_EQ (drawnWidth (2.0f, 100.0f), 200.0f);
    EXPECT_FLOAT_EQ (timeAtX (250.0, 100.0f), 2.5f);
    // A scale of 0 gives time 0 instead of a division by zero.
    EXPECT_FLOAT_EQ (timeAtX (250.0, 0.0f), 0.0f);

    // On a 200-point clip the body runs from x 8 to 192, both included, and starts at y 38, below
    // the header band. The lower right corner is taken out for generated clips only: (180, 80)
    // fails with the flag and passes without it. At width 20 the same margins leave 8 to 12, so 10
    // passes and 13 does not.
    const struct
    {
        float x, y, width, height;
        bool generated, passes;
    } cases[] = {
        { 100, 60, 200, 100, false, true },
        { 7.9f, 60, 200, 100, false, false },
        { 8, 60, 200, 100, false, true },
        { 192, 60, 200, 100, false, true },
        { 192.1f, 60, 200, 100, false, false },
        { 100, 18, 200, 100, false, false },
        { 100, 37.9f, 200, 100, false, false },
        { 100, 38, 200, 100, false, true },
        { 180, 80, 200, 100, true, false },
        { 180, 80, 200, 100, false, true },
        { 171, 80, 200, 100, true, true },
        { 180, 72, 200, 100, true, true },
        // A clip drawn 20 points wide has no body between its edge zones but its middle.
        { 10, 60, 20, 100, false, true },
        { 13, 60, 20, 100, false, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (passesBodyZones (c.x, c.y, c.width, c.height, c.generated), c.passes) << c.x << "," << c.y << " in " << c.width;

    EXPECT_EQ (accessibilityValue (true, true), "selected,disabled");
    EXPECT_EQ (accessibilityValue (false, false), "unselected,enabled");
}

TEST (ClipRules, ClicksWithin035SecondsMakeADoubleClickAndAThirdStartsOver)
{
    ClickTimer timer;
    EXPECT_FALSE (timer.click (10.0));
    EXPECT_TRUE (timer.click (10.3));
    // Only 0.2 s after the click before, yet not a double click: the pair at 10.3 used up both
    // clicks, so this one starts a new count.
    EXPECT_FALSE (timer.click (10.5));
    // 0.4 s after 10.5 is too late for a pair, but the click counts as a new first one, and 11.2,
    // 0.3 s later, completes it.
    EXPECT_FALSE (timer.click (10.9));
    EXPECT_TRUE (timer.click (11.2));

    // The header wins over the edges, so (3, 5) moves the clip and does not trim it. Lower down,
    // the trim zone has not begun at y 30 but has at y 50. On a clip 200 wide, x 195 is in the
    // right zone and 191 is still body.
    const struct
    {
        float x, y;
        PressTarget target;
    } presses[] = {
        { 50, 5, PressTarget::header },
        { 3, 5, PressTarget::header },
        { 3, 30, PressTarget::body },
        { 3, 50, PressTarget::leftTrim },
        { 195, 80, PressTarget::rightTrim },
        { 191, 80, PressTarget::body },
        { 100, 80, PressTarget::body },
    };
    for (const auto& p : presses)
        EXPECT_EQ (pressTarget (p.x, p.y, 200.0f, 100.0f), p.target) << p.x << "," << p.y;
}

TEST (ClipRules, TheHeaderDragFollowsSnappedPositionsAndTheDropNeverGoesBelowZero)
{
    // Clip at 1 s at 100 points a second: the offset follows the grid's positions.
    EXPECT_FLOAT_EQ (headerDragOffset (100.0f, 12.0f, 100.0f, false, quarter), 12.0f);
    // The clip would land at 1.12 s, which snaps to 1.0, so it is not drawn moved at all. One
    // point more gives 1.13 s, which snaps to 1.25, and the offset jumps to 25. It is the position
    // that snaps, not the distance dragged.
    EXPECT_FLOAT_EQ (headerDragOffset (100.0f, 12.0f, 100.0f, true, quarter), 0.0f);
    EXPECT_FLOAT_EQ (headerDragOffset (100.0f, 13.0f, 100.0f, true, quarter), 25.0f);
    // 300 points to the left would be -2 s. The grid stops at 0, so the offset ends at -100, the
    // clip's own distance from the start.
    EXPECT_FLOAT_EQ (headerDragOffset (100.0f, -300.0f, 100.0f, true, quarter), -100.0f);

    // 100 + 230 points at 100 a second is 3.3 s, or 3.25 on the grid. With the grid off the snap
    // function and its floor at 0 play no part, so the drop has to stop at 0 itself. A scale of 0
    // or below gives 0, as no time can be worked out from it.
    const struct
    {
        double start, translation;
        float pps;
        bool grid;
        float time;
    } drops[] = { { 100, 230, 100, false, 3.3f }, { 100, 230, 100, true, 3.25f }, { 100, -500, 100, false, 0.0f }, { 100, -500, 100, true, 0.0f }, { 100, 230, 0, true, 0.0f }, { 100, 230, -5, false, 0.0f } };
    for (const auto& d : drops)
        EXPECT_FLOAT_EQ (dropStartTime (d.start, d.translation, d.pps, d.grid, quarter), d.time) << d.translation << " grid " << d.grid;
}

TEST (ClipRules, OnlyLanesOfTheSameClipKindTakeAClip)
{
    const std::vector<Track> tracks { track (0, TrackType::audio), track (1, TrackType::audio), track (2, TrackType::midi),
                                      track (3, TrackType::stem), track (4, TrackType::stem), track (5, TrackType::aux),
                                      track (6, TrackType::master) };
    // index is the lane under the pointer and from the clip's own track. Audio goes to audio and
    // stem to stem; aux refuses even a clip that claims to come from it. No lane, an index outside
    // the list and a source track that does not exist (42) are refused as well.
    const struct
    {
        std::optional<std::int64_t> index;
        std::int64_t from;
        std::optional<std::int64_t> accepted;
    } cases[] = {
        { 1, 0, 1 },
        { 0, 0, 0 },
        { 2, 0, std::nullopt },
        { 5, 0, std::nullopt },
        { 6, 0, std::nullopt },
        { 4, 3, 4 },
        { 0, 3, std::nullopt },
        { 5, 5, std::nullopt },
        { std::nullopt, 0, std::nullopt },
        { -1, 0, std::nullopt },
        { 7, 0, std::nullopt },
        { 1, 42, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (acceptedTarget (c.index, tracks, c.from), c.accepted) << c.index.value_or (-99) << " from " << c.from;

    // Neutral means there is nothing to judge: no lane under the pointer, the clip's own lane, or
    // an index that names no lane, such as 99. Refused is kept for a real lane of the wrong kind.
    EXPECT_EQ (ghostTint (std::nullopt, 0, tracks), GhostTint::neutral);
    EXPECT_EQ (ghostTint (0, 0, tracks), GhostTint::neutral);
    EXPECT_EQ (ghostTint (1, 0, tracks), GhostTint::accepted);
    EXPECT_EQ (ghostTint (4, 3, tracks), GhostTint::accepted);
    EXPECT_EQ (ghostTint (0, 2, tracks), GhostTint::refused);
    EXPECT_EQ (ghostTint (5, 0, tracks), GhostTint::refused);
    EXPECT_EQ (ghostTint (99, 0, tracks), GhostTint::neutral);
    // The ghost is always drawn on some lane: an index outside the list goes to the nearest end,
    // so 99 becomes 6 among seven tracks and -3 becomes 0. With no target it stays on the clip's
    // own lane.
    EXPECT_EQ (ghostLane (99, 0, tracks.size()), 6);
    EXPECT_EQ (ghostLane (-3, 0, tracks.size()), 0);
    EXPECT_EQ (ghostLane (std::nullopt, 2, tracks.size()), 2);
    EXPECT_EQ (ghostLane (3, 0, 1), 0);
}

TEST (ClipRules, TheDropMovesCopiesOrMovesTheGroupAsTheSelectionAndOptionSay)
{
    const auto a = clip ("a", 0, 1.0f, 2.0f), b = clip ("b", 1, 4.0f, 1.0f, true), c = clip ("c", 1, 6.0f, 1.0f, true);
    const auto aSelected = clip ("a", 0, 1.0f, 2.0f, true);
    // Without option, the group moves only if the dragged clip is itself selected together with
    // others; otherwise the selection is left alone. With option, a selection of two others is
    // copied along with the dragged clip, while a single other selected clip is not.
    const struct
    {
        const char* what;
        std::vector<AudioClip> clips;
        std::optional<std::int64_t> target;
        bool option;
        DropPlan::Kind kind;
        std::vector<std::string> moved;
    } cases[] = {
        { "alone in time", { a }, std::nullopt, false, DropPlan::Kind::moveInTime, { "a" } },
        { "over its own lane", { a }, 0, false, DropPlan::Kind::moveInTime, { "a" } },
        { "to another lane", { a }, 1, false, DropPlan::Kind::moveToTrack, { "a" } },
        { "a selection without it", { a, b, c }, 1, false, DropPlan::Kind::moveToTrack, { "a" } },
        { "a selection of it alone", { aSelected, clip ("b", 1, 4, 1) }, std::nullopt, false, DropPlan::Kind::moveInTime, { "a" } },
        { "a selection with it", { aSelected, b, c }, 1, false, DropPlan::Kind::groupMove, { "a", "b", "c" } },
        { "option with nothing selected", { a }, 1, true, DropPlan::Kind::copy, { "a" } },
        { "option over another selection", { a, b, c }, 1, true, DropPlan::Kind::copy, { "a", "b", "c" } },
        { "option over one other selected", { a, b }, 1, true, DropPlan::Kind::copy, { "a" } },
    };
    for (const auto& k : cases)
    {
        // The dragged clip is the first of the list, so a new case must put it there.
        const auto plan = planDrop (k.clips.front(), k.clips, k.target, 3.0f, k.option);
        EXPECT_EQ (plan.kind, k.kind) << k.what;
        EXPECT_EQ (ids (plan.clips), k.moved) << k.what;
        // The clip starts at 1 s and is dropped at 3 s, so the offset is 2 whatever the kind of
        // drop. A group can then keep its spacing by applying one offset to its clips.
        EXPECT_FLOAT_EQ (plan.timeOffset, 2.0f) << k.what;
        // The dragged clip sits on lane 0, so its offset equals the target's index, and no target
        // means no change of lane.
        EXPECT_EQ (plan.trackOffset, k.target.value_or (0)) << k.what;
    }
}

TEST (ClipRules, TrimsKeepAMinimumLengthStayWithinTheSourceAndSnapOnlyTheMovingEdge)
{
    // The clip runs from 2 to 6 s. On the right, the source limit comes before the grid: a length
    // of 7 is cut to 4.1, and the end at 6.1 snaps to 6.0, leaving 4.0. On the left, the minimum
    // length comes after the grid: 5.95 snaps to 6.0, which would leave nothing, so the start goes
    // back to 5.9, off the grid.
    const struct
    {
        const char* what;
        Edge edge;
        std::optional<float> source;
        float delta;
        bool grid;
        Trim result;
    } cases[] = {
        { "right longer", Edge::right, std::nullopt, 1.0f, false, { 2.0f, 5.0f } },
        { "right past the start", Edge::right, std::nullopt, -10.0f, false, { 2.0f, 0.1f } },
        { "right beyond the source", Edge::right, 5.0f, 3.0f, false, { 2.0f, 5.0f } },
        { "right, source 0 is no limit", Edge::right, 0.0f, 3.0f, false, { 2.0f, 7.0f } },
        { "right snapped after the limit", Edge::right, 4.1f, 3.0f, true, { 2.0f, 4.0f } },
        { "right without movement, snapped", Edge::right, std::nullopt, 0.13f, true, { 2.0f, 4.25f } },
        { "left shorter", Edge::left, std::nullopt, 1.0f, false, { 3.0f, 3.0f } },
        { "left past the end stops before it", Edge::left, std::nullopt, 5.0f, false, { 5.9f, 0.1f } },
        { "left far past the end, within a source", Edge::left, 4.0f, 40.0f, false, { 5.9f, 0.1f } },
        { "left past the end, snapped back before it", Edge::left, std::nullopt, 3.95f, true, { 5.9f, 0.1f } },
        { "left before zero", Edge::left, std::nullopt, -5.0f, false, { 0.0f, 6.0f } },
        { "left beyond the source", Edge::left, 5.0f, -2.0f, false, { 1.0f, 5.0f } },
        { "left snapped", Edge::left, std::nullopt, 0.4f, true, { 2.5f, 3.5f } },
    };
    for (const auto& c : cases)
    {
        // In the left cases start and duration add up to 6 again, so the end stays put: with a
        // source of 5 s, a start pulled towards 0 stops at 1.
        const auto t = trim (c.edge, 2.0f, 4.0f, c.source, c.delta, c.grid, quarter);
        // Compared with a tolerance, because differences such as 6 - 5.9 are not exact in float.
        EXPECT_NEAR (t.startTime, c.result.startTime, 1e-5) << c.what;
        EXPECT_NEAR (t.duration, c.result.duration, 1e-5) << c.what;
    }
}

TEST (ClipRules, FadeCurvesFollowTheirTypesAndFadeOutsMirrorFadeIns)
{
    // Type 1 is a straight line, 2 starts slowly, 3 starts fast and 4 does both around its middle.
    // Type numbers without a curve of their own, such as 0 and 9, act as type 1, so an unknown
    // value still gives a usable fade.
    const struct
    {
        std::int64_t type;
        double t, in;
    } gains[] = { { 1, 0.5, 0.5 }, { 1, 0.25, 0.25 }, { 2, 0.5, 0.25 }, { 3, 0.5, 0.75 }, { 4, 0.5, 0.5 }, { 4, 0.25, 0.125 }, { 4, 0.75, 0.875 }, { 9, 0.3, 0.3 }, { 0, 0.3, 0.3 } };
    for (const auto& g : gains)
    {
        EXPECT_NEAR (fadeGain (g.type, false, g.t), g.in, 1e-12) << g.type << " at " << g.t;
        // A fade-out at 1 - t must equal the fade-in at t: type 4 gives 0.125 a quarter of the way
        // into a fade-in and a quarter before the end of a fade-out.
        EXPECT_NEAR (fadeGain (g.type, true, 1.0 - g.t), g.in, 1e-12) << g.type << " out at " << 1.0 - g.t;
    }
    // Type 2 at its midpoint draws gain 0.25 in both directions: y = 0.75 h.
    const auto in = fadeCurvePoints (false, 100.0, 80.0, 2, 400.0);
    const auto out = fadeCurvePoints (true, 100.0, 80.0, 2, 400.0);
    // Fifty steps make 51 points, so index 25 is the exact middle. The assertion guards the
    // indexing below.
    ASSERT_EQ (in.size(), 51u);
    EXPECT_EQ (in[25], (Point { 50.0, 60.0 }));
    // The fade-out takes up the last 100 points of the 400, from 300 on, so its middle is at 350.
    // Points are in the clip's coordinates, not the fade's own, with y growing downwards from full
    // gain at 0.
    EXPECT_EQ (out[25], (Point { 350.0, 60.0 }));
    EXPECT_EQ (in.front(), (Point { 0.0, 80.0 }));
    EXPECT_EQ (out.back(), (Point { 400.0, 80.0 }));
    EXPECT_DOUBLE_EQ (fadeWidth (400.0, 1.0, 4.0), 100.0);
    // A clip without length has no scale to work with, so the width is 0 and not the result of a
    // division by zero.
    EXPECT_DOUBLE_EQ (fadeWidth (400.0, 1.0, 0.0), 0.0);
}

TEST (ClipRules, FadeHandlesStayWithinTheClipAndLeaveRoomForTheOtherFade)
{
    // A 4 s clip 400 points wide with 0.5 s in and 1 s out.
    const struct
    {
        bool out;
        double initial, translation, other, value;
    } drags[] = {
        { false, 0.5, 200.0, 1.0, 2.5 },
        { false, 0.5, 400.0, 1.0, 3.0 },
        { false, 0.5, -400.0, 1.0, 0.0 },
        { false, 0.5, 0.0, 1.0, 0.5 },
        { true, 1.0, 100.0, 0.5, 0.0 },
        { true, 1.0, 800.0, 0.5, 0.0 },
        { true, 1.0, -100.0, 0.5, 2.0 },
        { true, 1.0, -800.0, 0.5, 3.5 },
    };
    for (const auto& d : drags)
        EXPECT_DOUBLE_EQ (fadeDragValue (d.out, d.initial, d.translation, 400.0, 4.0, d.other), d.value) << d.out << " by " << d.translation;
    // Neither degenerate clip may divide by zero. Without duration there is room for no fade, so
    // the value is 0; without width the movement means nothing, so the fade keeps its 0.5.
    EXPECT_DOUBLE_EQ (fadeDragValue (false, 0.5, 100.0, 400.0, 0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ (fadeDragValue (false, 0.5, 100.0, 0.0, 4.0, 0.0), 0.5);

    // The handle's centre keeps 5 points, half its size, from both ends, so a fade of 0 can still
    // be grabbed: the range is 5 to 395.
    EXPECT_DOUBLE_EQ (fadeHandleX (false, 0.0, 400.0, 4.0), 5.0);
    EXPECT_DOUBLE_EQ (fadeHandleX (true, 0.0, 400.0, 4.0), 395.0);
    EXPECT_DOUBLE_EQ (fadeHandleX (false, 1.0, 400.0, 4.0), 100.0);
    EXPECT_DOUBLE_EQ (fadeHandleX (true, 1.0, 400.0, 4.0), 300.0);
    EXPECT_DOUBLE_EQ (fadeHandleX (false, 4.0, 400.0, 4.0), 395.0);
    // A clip 8 points wide cannot hold the 10-point handle, and the limits cross (5 from the left,
    // 3 from the right). The left one wins.
    EXPECT_DOUBLE_EQ (fadeHandleX (false, 1.0, 8.0, 4.0), 5.0);
}

TEST (ClipRules, OverlapsOnALaneAreFoundWhateverTheClipsOrder)
{
    EXPECT_TRUE (overlaps ({}).empty());
    EXPECT_TRUE (overlaps ({ clip ("a", 0, 0.0f, 2.0f), clip ("b", 0, 2.0f, 2.0f) }).empty()) << "touching is not overlapping";
    // Given in reverse order: 3 to 7 and 0 to 4 share 3 to 4.
    EXPECT_EQ (overlaps ({ clip ("b", 0, 3.0f, 4.0f), clip ("a", 0, 0.0f, 4.0f) }), (std::vector<TimeSpan> { { 3.0f, 4.0f } }));
    // One long clip under two short ones, which touch: one span from 1 to 5.
    EXPECT_EQ (overlaps ({ clip ("long", 0, 0.0f, 10.0f), clip ("x", 0, 1.0f, 2.0f), clip ("y", 0, 3.0f, 2.0f) }), (std::vector<TimeSpan> { { 1.0f, 5.0f } }));
    // A clip inside another, then a separate overlap later.
    EXPECT_EQ (overlaps ({ clip ("a", 0, 0.0f, 4.0f), clip ("in", 0, 1.0f, 1.0f), clip ("c", 0, 8.0f, 2.0f), clip ("d", 0, 9.0f, 3.0f) }),
               (std::vector<TimeSpan> { { 1.0f, 2.0f }, { 9.0f, 10.0f } }));
}

TEST (ClipRules, FadeHandlesThatMeetSitSideBySideSoBothCanBeReached)
{
    // Handles at least 10 apart stay where they are. Closer or crossed ones are placed 5 to either
    // side of their midpoint: 210 and 190 meet at 200 and become 195 and 205, fade-in on the left
    // again. At a clip's end the pair is pushed inwards as a whole: 5 and 5 would give 0 and 10,
    // and become 5 and 15.
    const struct
    {
        const char* what;
        double in, out, width;
        std::pair<double, double> centres;
    } cases[] = {
        { "apart: where their fades end", 100.0, 300.0, 400.0, { 100.0, 300.0 } },
        { "exactly a handle apart", 195.0, 205.0, 400.0, { 195.0, 205.0 } },
        { "the fades meet in the middle", 200.0, 200.0, 400.0, { 195.0, 205.0 } },
        { "the fade-out passed the fade-in", 210.0, 190.0, 400.0, { 195.0, 205.0 } },
        { "meeting at the left edge", 5.0, 5.0, 400.0, { 5.0, 15.0 } },
        { "meeting at the right edge", 395.0, 395.0, 400.0, { 385.0, 395.0 } },
    };
    for (const auto& c : cases)
    {
        const auto [in, out] = separatedFadeHandles (c.in, c.out, c.width);
        EXPECT_DOUBLE_EQ (in, c.centres.first) << c.what;
        EXPECT_DOUBLE_EQ (out, c.centres.second) << c.what;
        // The gap is checked against the constant, not the number 10, so the rule still holds if
        // the handle size is changed.
        EXPECT_GE (out - in, (double) fadeHandleSize) << c.what << ": the squares never overlap";
    }
}

TEST (ClipRules, TheRecordingEnvelopeSpreadsValuesByTimeAndReachesFortyPercentOfItsBand)
{
    // Without a second argument a value stands for 0.05 s, so 50 points a second give 2.5 points.
    // The spacing follows the zoom, which keeps the envelope in step with the timeline.
    EXPECT_FLOAT_EQ (recordingSpacing (50.0f), 2.5f);
    EXPECT_FLOAT_EQ (recordingSpacing (200.0f), 10.0f);
    EXPECT_FLOAT_EQ (recordingSpacing (93.75f, 1.0 / 46.875), 2.0f) << "a take's peaks at their own spacing";
    // No values give no points, so a caller must expect an empty outline when a recording has just
    // begun.
    EXPECT_TRUE (recordingEnvelope ({}, 5.0f, 100.0, 50.0).empty());
    // All levels 1 in a band 100 high centred at 50: from 10 to 90.
    const auto mono = recordingEnvelope ({ 1.0f, 1.0f, 0.5f }, 5.0f, 100.0, 50.0);
    // The outline runs along the top from left to right and back along the bottom, so it can be
    // closed and filled as one shape. The level 0.5 at x 10 reaches half of 40, from 30 to 70.
    const std::vector<Point> expected { { 0, 10 }, { 5, 10 }, { 10, 30 }, { 10, 70 }, { 5, 90 }, { 0, 90 } };
    EXPECT_EQ (mono, expected);
    // The top stereo channel of an area 100 high: band 50 centred at 25, 5 to 45; the bottom 55 to 95.
    const auto top = recordingEnvelope ({ 1.0f }, 5.0f, 50.0, 25.0);
    const auto bottom = recordingEnvelope ({ 1.0f }, 5.0f, 50.0, 75.0);
    // Two fifths of a 50-point band is 20, so the channel spans 25 - 20 to 25 + 20 and leaves a
    // gap to the one below. A single value gives two points at x 0, a line without width.
    EXPECT_EQ (top, (std::vector<Point> { { 0, 5 }, { 0, 45 } }));
    EXPECT_EQ (bottom, (std::vector<Point> { { 0, 55 }, { 0, 95 } }));
}
