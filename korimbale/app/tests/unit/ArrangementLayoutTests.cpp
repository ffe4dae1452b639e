/*
 * Checks the arithmetic behind the arrangement view: lane heights, cursor, row reordering, drag
 * ghosts, key commands, wheel and scroll ranges. The functions are called with plain numbers and
 * small structs, without a view, and most tests run a table of inputs and expected results.
 * Several results feed each other, as when a row's top plus the drag distance gives the landing
 * row, which then gives the destination and the indicator edge. Lanes and rows are stacked with a
 * gap of 2 throughout, and that gap explains many of the expected sums.
 */
#include "Models/TimelineParser.h"
#include "Layout/Editor/ArrangementLayout.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace korimbale::arrangement;

namespace
{
// The end is derived from start and duration so the three cannot disagree. Tests vary only the
// arguments taken here; the rest are fixed fillers.
AudioClip clip (std::string id, std::int64_t trackId, float start, float duration, bool selected)
{
    return AudioClip (std::move (id), trackId, "clip", start, duration, start + duration, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 0.0, 0.0, 1, 1, std::nullopt, std::nullopt, selected);
}
} // namespace

TEST (ArrangementLayout, TrackHeightsClampAndTheLanesScrollOnlyWhenTallerThanTheView)
{
    // Heights are held between 28 and 600, both ends included, and a negative request ends at 28
    // like any other small one.
    const struct
    {
        double asked, clamped;
    } clamps[] = { { 100.0, 100.0 }, { 700.0, 600.0 }, { 10.0, 28.0 }, { 28.0, 28.0 }, { 600.0, 600.0 }, { -5.0, 28.0 } };
    for (const auto& c : clamps)
        EXPECT_DOUBLE_EQ (clampTrackHeight (c.asked), c.clamped) << c.asked;

    // The 68 above the first lane counts even without lanes. Gaps lie only between lanes: three
    // heights summing to 260 add two gaps, 4 in all.
    EXPECT_DOUBLE_EQ (totalLaneContentHeight ({}), 68.0);
    EXPECT_DOUBLE_EQ (totalLaneContentHeight ({ 100.0, 60.0, 100.0 }), 68.0 + 260.0 + 4.0);

    // Half a point of shortfall still counts as fitting: 68 in 67.5 does not scroll, 68 in 67.4
    // does.
    const struct
    {
        double total, viewport;
        bool disabled;
    } scrolls[] = { { 68.0, 67.5, true }, { 68.0, 67.4, false }, { 332.0, 331.5, true }, { 332.0, 331.49, false }, { 332.0, 1000.0, true } };
    for (const auto& s : scrolls)
        EXPECT_EQ (shouldDisableVerticalScroll (s.total, s.viewport), s.disabled) << s.total << " in " << s.viewport;
}

TEST (ArrangementLayout, RulerClickNamesTheTimeUnderThePointerAcrossTheScroll)
{
    // Pointer and scroll offset add up before the scale divides them: (10 + 190) / 100 is 2
    // seconds. A scale of 0 must be caught before that division.
    EXPECT_FLOAT_EQ (rulerClickTime (10.0, 190.0, 100.0f), 2.0f);
    EXPECT_FLOAT_EQ (rulerClickTime (50.0, 0.0, 200.0f), 0.25f);
    EXPECT_FLOAT_EQ (rulerClickTime (10.0, 190.0, 0.0f), 0.0f) << "no scale seeks to 0";
}

TEST (ArrangementLayout, CursorSpansTheSelectedLanesOrStandsOnTheCursorLane)
{
    // With neither a range nor a cursor lane there is nothing to draw on, hence no span. Selected
    // lanes may come in any order; { 3, 1 } becomes 1 to 3.
    EXPECT_EQ (cursorLanes (false, {}, std::nullopt), std::nullopt);
    EXPECT_EQ (cursorLanes (true, {}, 2), (LaneSpan { 2, 2 })) << "a range with no lanes: the cursor lane";
    EXPECT_EQ (cursorLanes (true, { 3, 1 }, 0), (LaneSpan { 1, 3 }));
    EXPECT_EQ (cursorLanes (false, { 3, 1 }, 0), (LaneSpan { 0, 0 })) << "selected lanes count only with a range";
    EXPECT_FLOAT_EQ (cursorDisplayTime (true, 4.0f, 1.0f), 4.0f);
    EXPECT_FLOAT_EQ (cursorDisplayTime (false, 4.0f, 1.0f), 1.0f);

    // With gaps of 2 these lanes start 0, 102, 164 and 246 below the 68, and one past the end
    // starts at 348. Lanes 3 to 5 cover the real 100, two assumed lanes of 100 and two gaps, 304.
    // Lane 6 also starts at 348, as the missing lanes before it are not added up.
    const std::vector<double> heights { 100.0, 60.0, 80.0, 100.0 };
    const struct
    {
        float time;
        LaneSpan lanes;
        double x, y, height;
    } lines[] = {
        { 0.125f, { 0, 0 }, 13.0, 68.0, 100.0 },                            // 12.5 rounds away from zero
        { 1.0f, { 1, 3 }, 100.0, 68.0 + 102.0, 60.0 + 80.0 + 100.0 + 4.0 }, // lanes between count, with their gaps
        { 0.0f, { 3, 5 }, 0.0, 68.0 + 246.0, 100.0 + 200.0 + 4.0 },         // lanes beyond the list count 100
        { 0.0f, { 6, 6 }, 0.0, 68.0 + 348.0, 100.0 },                       // beyond the last lane: one gap below it
    };
    for (const auto& l : lines)
    {
        const auto line = cursorLine (l.time, 100.0f, l.lanes, heights);
        EXPECT_DOUBLE_EQ (line.x, l.x);
        EXPECT_DOUBLE_EQ (line.y, l.y);
        EXPECT_DOUBLE_EQ (line.height, l.height);
    }

    EXPECT_DOUBLE_EQ (cursorMarkerX (0.125f, 100.0f, 20.0), -8.0) << "-7.5 rounds away from zero";
    // The marker may hang over either edge by less than 12: in a view of 800 it shows for x
    // strictly between -12 and 812.
    const struct
    {
        double x;
        bool shown;
    } marks[] = { { -12.0, false }, { -11.0, true }, { 812.0, false }, { 811.0, true }, { 400.0, true } };
    for (const auto& m : marks)
        EXPECT_EQ (isCursorMarkerVisible (m.x, 800.0), m.shown) << m.x;
}

TEST (ArrangementLayout, ReorderLandsOnTheRowUnderTheDraggedRowsTopEdge)
{
    // Row 1 starts at 102, the height of row 0 plus the gap.
    const std::vector<double> rows { 100.0, 60.0 };
    EXPECT_DOUBLE_EQ (rowTop (rows, 0), 0.0);
    EXPECT_DOUBLE_EQ (rowTop (rows, 1), 102.0);

    const struct
    {
        std::int64_t dragged;
        double translation;
        std::int64_t dropIndex, destination;
        DropEdge edgeOnDrop;
    } drags[] = {
        { 0, 110.0, 1, 1, DropEdge::bottom },  // y 110: row 1, indicator at its bottom edge
        { 1, -50.0, 0, 0, DropEdge::top },     // y 52: row 0, indicator at its top edge
        { 0, 30.0, 0, 0, DropEdge::none },     // stays on itself: no indicator, no move
        { 0, 5000.0, 1, 1, DropEdge::bottom }, // far below: the last row
        { 1, -500.0, 0, 0, DropEdge::top },    // above the list: row 0
    };
    for (const auto& d : drags)
    {
        // The landing row is found from where the dragged row's top edge ends up, not from the
        // pointer. Row 1 starts at 102, so moving it by -50 puts the edge at 52, inside row 0.
        const auto landing = indexForY (rows, rowTop (rows, d.dragged) + d.translation);
        EXPECT_EQ (landing, d.dropIndex) << d.translation;
        EXPECT_EQ (reorderDestination (d.dragged, landing, 2), d.destination);
        // The landing row is passed both as the row being drawn and as the drop row, so this asks
        // for the edge shown on the drop row itself. Moving down marks its bottom, moving up its
        // top.
        EXPECT_EQ (dropIndicatorEdge (landing, d.dragged, landing), d.edgeOnDrop);
    }
    EXPECT_EQ (indexForY ({ 100.0 }, 900.0), 0) << "one row: every y lands on 0";
    EXPECT_EQ (indexForY ({}, 10.0), 0);
    EXPECT_EQ (dropIndicatorEdge (1, std::nullopt, 1), DropEdge::none) << "no drag, no indicator";
    EXPECT_EQ (dropIndicatorEdge (2, 0, 1), DropEdge::none) << "only on the drop row";
    // Index 7 in a list of three is cut to the last index, 2.
    EXPECT_EQ (reorderDestination (0, 7, 3), 2) << "held within the list";
}

TEST (ArrangementLayout, GhostsFollowTheDraggedClipAloneOrAsAGroup)
{
    // Track C carries no colour. The expectations below are written with t1 and t2, so they do not
    // depend on the actual id values.
    const auto tracks = TimelineParser::parseTracks (
        R"({"tracks":[{"track_name":"A","id":1,"track_id":10,"color":"#FF0000"},{"track_name":"B","id":2,"track_id":11,"color":"#00FF00"},{"track_name":"C","id":3,"track_id":12}]})");
    ASSERT_EQ (tracks.size(), 3u);
    const auto t1 = tracks[0].id, t2 = tracks[1].id;

    // Only differences matter for the group: 300 - 200 moves every ghost 100 points, and t2 - t1
    // shifts every lane id.
    DragPreviewData d;
    d.clipId = "b";
    d.dragStartPosition = 200.0;
    d.previewX = 300.0; // one second to the right at 100 points per second
    d.clipTrackId = t1;
    d.targetTrackId = t2; // one lane down
    d.headerHeight = 18.0;

    // Three selected clips, the dragged one among them: three ghosts, all moved alike.
    std::vector<AudioClip> clips { clip ("a", t1, 0.0f, 1.0f, true), clip ("b", t1, 2.0f, 1.0f, true), clip ("c", t2, 4.0f, 2.0f, true),
                                   clip ("z", 99, 9.0f, 1.0f, true) };
    auto ghosts = dragGhosts (d, clips, 100.0f, tracks, false);
    ASSERT_EQ (ghosts.size(), 4u);
    // Each x is start times 100 plus the shift of 100: "c" starts at 4 seconds, so 400 + 100 is
    // 500, and its 2 seconds make it 200 wide. The lane shift is plain addition on the id, so "z"
    // on the unknown track 99 still gets a target.
    const struct
    {
        const char* id;
        double x, width;
        std::int64_t lane;
        std::optional<std::string> colour;
    } expected[] = { { "a", 100.0, 100.0, t1 + (t2 - t1), tracks[0].color },
                     { "b", 300.0, 100.0, t2, tracks[0].color },
                     { "c", 500.0, 200.0, t2 + (t2 - t1), tracks[1].color },
                     { "z", 1000.0, 100.0, 99 + (t2 - t1), std::nullopt } }; // its track is gone: no lane colour
    // Compared by index, so the ghosts must also keep the order of the clip list.
    for (std::size_t i = 0; i < ghosts.size(); ++i)
    {
        EXPECT_EQ (ghosts[i].clipId, expected[i].id);
        EXPECT_DOUBLE_EQ (ghosts[i].previewX, expected[i].x);
        EXPECT_DOUBLE_EQ (ghosts[i].width, expected[i].width);
        EXPECT_EQ (ghosts[i].targetTrackId, expected[i].lane);
        EXPECT_EQ (ghosts[i].trackColorString, expected[i].colour);
        EXPECT_DOUBLE_EQ (ghosts[i].headerHeight, 18.0);
    }

    // An unselected clip dragged past a selection of two: its own ghost only,
    // and with Alt the selection moves with it (its ghost included).
    std::vector<AudioClip> others { clip ("a", t1, 0.0f, 1.0f, true), clip ("b", t1, 2.0f, 1.0f, false), clip ("c", t2, 4.0f, 2.0f, true) };
    ghosts = dragGhosts (d, others, 100.0f, tracks, false);
    ASSERT_EQ (ghosts.size(), 1u);
    EXPECT_EQ (ghosts[0], d) << "the published value, unchanged";
    // The last argument stands for Alt. The dragged clip joins the two selected ones in list
    // order, which is why "b" is at index 1, and its x still equals previewX.
    ghosts = dragGhosts (d, others, 100.0f, tracks, true);
    ASSERT_EQ (ghosts.size(), 3u);
    EXPECT_EQ (ghosts[1].clipId, "b");
    EXPECT_DOUBLE_EQ (ghosts[1].previewX, 300.0);

    // One selected clip is no group.
    EXPECT_EQ (dragGhosts (d, { clip ("b", t1, 2.0f, 1.0f, true) }, 100.0f, tracks, true).size(), 1u);
}

TEST (ArrangementLayout, KeyCommandsStandAsideForRenamesThePromptAndMissingSelections)
{
    using C = ArrangementCommand;
    const C all[] = { C::split, C::nudgeLeft, C::nudgeRight, C::duplicate, C::toggleEnabled, C::deleteClip };
    // A context in which all six commands are accepted; the cases below change one flag at a time,
    // so a refusal can only come from that flag.
    KeyCommandContext ready;
    ready.hasSelectedClip = true;
    ready.commandHeld = true;
    for (auto command : all)
    {
        EXPECT_TRUE (acceptsKeyCommand (command, ready));
        // Pointers to members let one loop switch on each blocking flag by itself; any single one
        // must refuse every command.
        for (auto blocker : { &KeyCommandContext::isRenamingTrackName, &KeyCommandContext::isPromptTextEditorFocused, &KeyCommandContext::contextIsPrompt })
        {
            auto blocked = ready;
            blocked.*blocker = true;
            EXPECT_FALSE (acceptsKeyCommand (command, blocked)) << (int) command;
        }
    }
    // Of the commands tried without a selection, only the two nudges are refused, although the
    // command key is still held.
    auto noSelection = ready;
    noSelection.hasSelectedClip = false;
    EXPECT_FALSE (acceptsKeyCommand (C::nudgeLeft, noSelection));
    EXPECT_FALSE (acceptsKeyCommand (C::nudgeRight, noSelection));
    EXPECT_TRUE (acceptsKeyCommand (C::split, noSelection)) << "split works on the clip under the cursor";
    EXPECT_TRUE (acceptsKeyCommand (C::toggleEnabled, noSelection));
    // Duplicate needs the command key as well as a selection; split ignores the key.
    auto plainD = ready;
    plainD.commandHeld = false;
    EXPECT_FALSE (acceptsKeyCommand (C::duplicate, plainD));
    EXPECT_TRUE (acceptsKeyCommand (C::split, plainD));
}

TEST (ArrangementLayout, WheelZoomsWithCtrlScrollsMostlyHorizontalMovesAndPassesTheRest)
{
    using K = WheelAction::Kind;
    // Ctrl zooms by 1.1 for a positive dy and by 1 / 1.1 otherwise, zero included, so one step in
    // and one step out cancel. Scrolling adds dx to the offset and holds the sum between 0 and
    // content minus view: 20 - 50 ends at 0, and 980 + 50 ends at 1000. Equal dx and dy pass,
    // since horizontal must be the larger.
    const struct
    {
        double dx, dy;
        bool ctrl, alt, shift;
        double offset;
        K kind;
        double value;
    } cases[] = {
        { 0.0, 1.0, true, false, false, 0.0, K::zoom, 1.1 },
        { 0.0, -1.0, true, false, false, 0.0, K::zoom, 1.0 / 1.1 },
        { 0.0, 0.0, true, false, false, 0.0, K::zoom, 1.0 / 1.1 },
        { 0.0, 1.0, true, true, false, 0.0, K::pass, 0.0 },     // Ctrl+Alt: a plain, vertical wheel event
        { 5.0, 5.0, false, false, false, 100.0, K::pass, 0.0 }, // not mostly horizontal
        { 5.0, 1.0, false, false, false, 100.0, K::scroll, 105.0 },
        { 5.0, 1.0, false, false, true, 100.0, K::scroll, 95.0 }, // Shift reverses
        { -50.0, 0.0, false, false, false, 20.0, K::scroll, 0.0 },
        { 50.0, 0.0, false, false, false, 980.0, K::scroll, 1000.0 }, // content 2000, view 1000
    };
    for (const auto& c : cases)
    {
        const auto a = wheelAction (c.dx, c.dy, c.ctrl, c.alt, c.shift, c.offset, 2000.0, 1000.0);
        EXPECT_EQ (a.kind, c.kind) << c.dx << "," << c.dy;
        // Only the value that belongs to the action's kind is checked; a passed event is judged by
        // its kind alone.
        if (c.kind == K::zoom)
        {
            EXPECT_NEAR (a.zoomFactor, c.value, 1e-6);
        }
        if (c.kind == K::scroll)
        {
            EXPECT_DOUBLE_EQ (a.scrollX, c.value);
        }
    }
    // Content of 500 in a view of 1000 would give an upper limit of -500, so the limit itself must
    // not fall below 0.
    EXPECT_DOUBLE_EQ (wheelAction (30.0, 0.0, false, false, false, 0.0, 500.0, 1000.0).scrollX, 0.0) << "narrow content stays at 0";
}

TEST (ArrangementLayout, DropAreaIsAtLeastTheMasterRowPlusTwo)
{
    // Without a height the master row counts as 28, which gives 28 + 2.
    EXPECT_DOUBLE_EQ (dropAreaHeight (40.0), 42.0);
    EXPECT_DOUBLE_EQ (dropAreaHeight (std::nullopt), 30.0);
}

TEST (ArrangementLayout, TheLanesScrollAsFarAsTheHeaderColumnBesideThem)
{
    // Ten rows of 100 and their gaps, the add-track row, the drop area of a
    // 28-point master row.
    const std::vector<double> ten (10, 100.0);
    // Unlike the lanes, each header row brings its own gap, the last one included: ten rows take
    // 1020, and with 44 and 30 the column is 1094.
    EXPECT_DOUBLE_EQ (headerColumnContentHeight (ten, 30.0), 10 * 102.0 + 44.0 + 30.0);
    EXPECT_DOUBLE_EQ (headerColumnContentHeight (ten, std::nullopt), 10 * 102.0 + 44.0) << "no drop area without a master track";
    // Worked in whole points: 40.4 with its gap counts 42, 60.6 with its gap 63, and the drop area
    // of 29.5 counts 30, giving 179 with the 44.
    EXPECT_DOUBLE_EQ (headerColumnContentHeight ({ 40.4, 60.6 }, 29.5), 42.0 + 63.0 + 44.0 + 30.0) << "each row's place rounded, as laid out";
    EXPECT_DOUBLE_EQ (headerColumnContentHeight ({}, 30.0), 74.0);

    // A column of 1094 in a view of 600 scrolls 494; lanes of 1018 in a view
    // of 564 (the master lane and the scroll bar under them) then take 1058,
    // so both stop at the same offset and every lane stays level with its row.
    const double column = headerColumnContentHeight (ten, 30.0), columnView = 600.0;
    const double lanes = 10 * 100.0 + 9 * 2.0, lanesView = 600.0 - 28.0 - 8.0;
    const double height = lanesContentHeight (lanes, lanesView, column - columnView);
    // Content minus view is how far an area scrolls, so this equality is what keeps lanes and
    // headers level at the end: 1058 - 564 and 1094 - 600 are both 494.
    EXPECT_DOUBLE_EQ (height - lanesView, column - columnView);
    struct Case
    {
        double lanes, view, columnRange, expected;
        const char* what;
    };
    // The result is the larger of the lanes and the view plus the column's range, with a negative
    // range taken as 0. For 500 in 564 with range 40 that is 604; for 2000 with range 100 the sum
    // is only 664, so the lanes win.
    const Case cases[] = {
        { 1018.0, 564.0, 494.0, 1058.0, "the column's room below its rows" },
        { 300.0, 564.0, 0.0, 564.0, "both fit: the view, as high as it shows" },
        { 500.0, 564.0, 40.0, 604.0, "the lanes fit and the column scrolls: they follow it" },
        { 1018.0, 564.0, -20.0, 1018.0, "no range below nothing" },
        { 2000.0, 564.0, 100.0, 2000.0, "never less than the lanes" },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (lanesContentHeight (c.lanes, c.view, c.columnRange), c.expected) << c.what;
}
