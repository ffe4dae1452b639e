// The piano roll's rules without a display: the note model on the session's
// time map, note-id translation, stacked notes, the diff that turns a roll
// report into one batch, quantise and bar snapping, the clipboard, gestures.
#include "ViewModels/PianoRoll/PianoRollEdits.h"
#include "ViewModels/PianoRoll/PianoRollGestures.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
MidiNote note (std::string id, std::int64_t pitch, double start, double duration, std::int64_t velocity = 100, bool onGrid = false)
{
    return MidiNote (std::move (id), pitch, start, duration, velocity, onGrid, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt);
}

CustomPianoRollNote rollNote (std::string id, double start, double length, std::int64_t pitch, std::int64_t velocity = 100)
{
    CustomPianoRollNote n;
    n.id = std::move (id);
    n.start = start;
    n.length = length;
    n.pitch = pitch;
    n.velocity = velocity;
    return n;
}

// 120 bpm for four beats, then 60 bpm; 3/4 throughout.
MusicalTimeMap tempoChangeIn34()
{
    return MusicalTimeMap ({ { 0.0, 120.0 }, { 4.0, 60.0 } }, { { 0.0, 3, 4 } });
}
} // namespace

TEST (PianoRollModel, ClipSecondsBecomeGridUnitsOfTheSessionsTimeMap)
{
    struct Case
    {
        const char* what;
        MusicalTimeMap map;
        double clipStart;
        MidiNote n;
        std::optional<GridSubdivision> grid;
        double start, length;
    };
    const auto uniform = MusicalTimeMap::uniform (120.0);
    const Case cases[] = {
        { "1 s at 120 bpm", uniform, 0.0, note ("a", 60, 1.0, 0.25), std::nullopt, 32.0, 8.0 },
        { "near a sixteenth snaps", uniform, 0.0, note ("a", 60, 15.95 / 32.0, 0.25), GridSubdivision::sixteenth, 16.0, 8.0 },
        { "not near enough stays", uniform, 0.0, note ("a", 60, 15.85 / 32.0, 0.25), GridSubdivision::sixteenth, 15.85, 8.0 },
        { "no grid, no snap", uniform, 0.0, note ("a", 60, 15.95 / 32.0, 0.25), std::nullopt, 15.95, 8.0 },
        { "on the grid rounds both", uniform, 0.0, note ("a", 60, 2.5 / 32.0, 3.49 / 32.0, 100, true), GridSubdivision::quarter, 3.0, 3.0 },
        // Beat 5 lies 3 s in: four beats at 120, one at 60; a beat at 60 lasts 1 s.
        { "after the tempo change", tempoChangeIn34(), 0.0, note ("a", 60, 3.0, 1.0), std::nullopt, 80.0, 16.0 },
        { "a note across the change", tempoChangeIn34(), 0.0, note ("a", 60, 1.5, 1.0), std::nullopt, 48.0, 24.0 },
        // A clip starting on the change: its own time counts from beat 4.
        { "a clip after the change", tempoChangeIn34(), 2.0, note ("a", 60, 1.0, 0.5), std::nullopt, 16.0, 8.0 },
    };
    for (const auto& c : cases)
    {
        const auto model = toCustomPianoRollModel ({ c.n }, 4.0, 8, 1, c.grid, PianoRollTime (c.map, c.clipStart), 0xff112233);
        ASSERT_EQ (model.notes.size(), 1u) << c.what;
        EXPECT_NEAR (model.notes[0].start, c.start, 1e-9) << c.what;
        EXPECT_NEAR (model.notes[0].length, c.length, 1e-9) << c.what;
        EXPECT_EQ (model.notes[0].color, 0xff112233u) << c.what;
        EXPECT_EQ (model.height, 128) << c.what;
    }

    const PianoRollTime at120 (uniform, 0.0);
    EXPECT_EQ (toCustomPianoRollModel ({}, 2.0, 8, 1, std::nullopt, at120, 0).length, 64);
    EXPECT_EQ (toCustomPianoRollModel ({}, 1.99, 8, 1, std::nullopt, at120, 0).length, 63) << "truncated";
    EXPECT_EQ (toCustomPianoRollModel ({}, 4.0, 8, 1, std::nullopt, PianoRollTime (tempoChangeIn34(), 0.0), 0).length, 96);
    EXPECT_EQ (toCustomPianoRollModel ({}, std::nan (""), 8, 1, std::nullopt, at120, 0).length, 0);
    EXPECT_EQ (toCustomPianoRollModel ({}, 1e300, 8, 1, std::nullopt, at120, 0).length, maximumRollLength);

    const auto clamped = toCustomPianoRollModel ({ note ("a", 60, 0, 1, 200), note ("b", 61, 0, 1, -5), note ("a", 62, 1, 1) }, 4.0, 8, 1,
                                                 std::nullopt, at120, 0);
    ASSERT_EQ (clamped.notes.size(), 2u) << "a repeated id keeps its first note";
    EXPECT_EQ (clamped.notes[0].velocity, 127);
    EXPECT_EQ (clamped.notes[1].velocity, 0);
    EXPECT_EQ (clamped.notes[0].pitch, 60);

    // Seconds back from units through the same map.
    const PianoRollTime changed (tempoChangeIn34(), 0.0);
    EXPECT_NEAR (changed.secondsAt (80.0), 3.0, 1e-9);
    EXPECT_NEAR (changed.durationSeconds (48.0, 24.0), 1.0, 1e-9);
}

TEST (PianoRollModel, StackedIdenticalNotesKeepAnIdEachAndBothShow)
{
    std::vector<MidiNote> notes { note ("60_1.000000_100", 60, 1, 1), note ("60_1.000000_100", 60, 1, 1), note ("62_1.000000_100", 62, 1, 1),
                                  note ("60_1.000000_100", 60, 1, 1) };
    makeNoteIdsUnique (notes);
    EXPECT_EQ (notes[0].id, "60_1.000000_100");
    EXPECT_EQ (notes[1].id, "60_1.000000_100#2");
    EXPECT_EQ (notes[2].id, "62_1.000000_100");
    EXPECT_EQ (notes[3].id, "60_1.000000_100#3");
    const PianoRollTime time (MusicalTimeMap::uniform (120.0), 0.0);
    const auto model = toCustomPianoRollModel (notes, 4.0, 8, 1, std::nullopt, time, 0);
    EXPECT_EQ (model.notes.size(), 4u);

    // Deleting the second of the stack names it, not the first.
    auto report = model.notes;
    report.erase (report.begin() + 1);
    const auto batch = diffClipNotes (notes, report, time, 0.0, 4.0);
    ASSERT_TRUE (batch);
    EXPECT_EQ (batch->deletions, (std::vector<std::string> { "60_1.000000_100#2" }));
    EXPECT_TRUE (batch->changes.empty());
    EXPECT_TRUE (batch->additions.empty());
}

TEST (PianoRollIds, OnlyIdsThatReallyCountFromTheSessionStartAreTranslated)
{
    // A clip at 2 s with a note 3 s into it; the engine's own document names it by its session time 5 s.
    const std::vector<MidiNote> clip { note ("60_5.000000_100", 60, 3.0, 0.5), note ("64_1.000000_90", 64, 1.0, 0.5, 90) };
    struct Case
    {
        const char* id;
        const char* expected;
    } const cases[] = {
        { "60_3.000000_100", "60_3.000000_100" }, // clip time: kept, not sent as 1 s
        { "60_3.0_100", "60_3.000000_100" },
        { "60_5.000000_100", "60_3.000000_100" }, // the clip's own id of the note
        { "60_5.0_100", "60_3.000000_100" },      // session time, as the clip's notes show
        { "64_3.000000_90", "64_1.000000_90" },   // session time of the other note
        { "64_1.000000_90", "64_1.000000_90" },
        { "60_9.000000_100", "60_9.000000_100" }, // no note either way: as given
        { "60_3.0_100#2", "60_3.000000_100#2" },
        { "60_1.0", "60_1.0" },
        { "60_x_100", "60_x_100" },
        { "temp_1234", "temp_1234" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (engineNoteIdFor (c.id, clip, 2.0), c.expected) << c.id;
}

TEST (PianoRollDiff, OneReportDeletesAddsAndChangesTogether)
{
    const PianoRollTime time (MusicalTimeMap::uniform (120.0), 0.0); // 32 units a second
    const std::vector<MidiNote> clip { note ("a", 60, 0.0, 0.5), note ("b", 62, 1.0, 0.5), note ("c", 64, 2.0, 0.5, 70) };

    // Deleted b, moved c two beats later, drew a new note: the counts are equal, everything applies.
    const std::vector<CustomPianoRollNote> report { rollNote ("a", 0, 16, 60), rollNote ("c", 64 + 32, 16, 64, 70),
                                                    rollNote ("temp_x", 8, 4, 67, 33) };
    const auto batch = diffClipNotes (clip, report, time, 0.0, 8.0);
    ASSERT_TRUE (batch);
    EXPECT_EQ (batch->deletions, (std::vector<std::string> { "b" }));
    ASSERT_EQ (batch->changes.size(), 1u);
    EXPECT_EQ (batch->changes[0], (NoteEditBatch::Change { "c", 3.0, 0.5, 64, 70 }));
    ASSERT_EQ (batch->additions.size(), 1u);
    EXPECT_EQ (batch->additions[0], (NoteEditBatch::Addition { 0.25, 0.125, 67, 33 })) << "the velocity of a copy or paste is kept";

    // Fewer notes, and a pitch change among them: both apply.
    const auto shorter = diffClipNotes (clip, { rollNote ("a", 0, 16, 61), rollNote ("b", 32, 16, 62) }, time, 0.0, 8.0);
    ASSERT_TRUE (shorter);
    EXPECT_EQ (shorter->deletions, (std::vector<std::string> { "c" }));
    ASSERT_EQ (shorter->changes.size(), 1u);
    EXPECT_EQ (shorter->changes[0].pitch, 61);
    EXPECT_EQ (shorter->changes[0].startTime, 0.0) << "an unmoved start is the old one exactly";

    // The notes as they are: nothing. Moves within 0.1 unit keep the old times exactly.
    const auto same = diffClipNotes (clip, { rollNote ("a", 0.05, 16, 60), rollNote ("b", 32, 16.05, 62), rollNote ("c", 64, 16, 64, 70) }, time, 0.0, 8.0);
    ASSERT_TRUE (same);
    EXPECT_TRUE (same->empty());

    // A velocity change alone; a resize alone.
    const auto velocity = diffClipNotes (clip, { rollNote ("a", 0, 16, 60, 20), rollNote ("b", 32, 24, 62), rollNote ("c", 64, 16, 64, 70) }, time, 0.0, 8.0);
    ASSERT_TRUE (velocity);
    ASSERT_EQ (velocity->changes.size(), 2u);
    EXPECT_EQ (velocity->changes[0], (NoteEditBatch::Change { "a", 0.0, 0.5, 60, 20 }));
    EXPECT_EQ (velocity->changes[1], (NoteEditBatch::Change { "b", 1.0, 0.75, 62, 100 }));

    // Out of range: pitches and velocities clamped, a start before the clip at 0, past its end held inside.
    const auto bounded = diffClipNotes ({}, { rollNote ("temp_1", -8, 16, 300, 0), rollNote ("temp_2", 1000, 16, -3, 500) }, time, 0.0, 8.0);
    ASSERT_TRUE (bounded);
    ASSERT_EQ (bounded->additions.size(), 2u);
    EXPECT_EQ (bounded->additions[0], (NoteEditBatch::Addition { 0.0, 0.5, 127, 1 }));
    EXPECT_EQ (bounded->additions[1].pitch, 0);
    EXPECT_EQ (bounded->additions[1].velocity, 127);
    EXPECT_LT (bounded->additions[1].startTime, 8.0);
    EXPECT_GT (bounded->additions[1].startTime, 7.9);

    // A value that is no number refuses the whole report.
    EXPECT_FALSE (diffClipNotes (clip, { rollNote ("a", std::nan (""), 16, 60), rollNote ("temp_y", 0, 4, 60) }, time, 0.0, 8.0));
    EXPECT_FALSE (diffClipNotes (clip, { rollNote ("a", 0, INFINITY, 60) }, time, 0.0, 8.0));
}

TEST (PianoRollDiff, SeveralClipsSplitByIdAndNewNotesGoWhereTheyBelong)
{
    const std::vector<MidiNote> first { note ("n1", 60, 0.5, 0.5) }, second { note ("n2", 62, 0.5, 0.5) };
    const std::vector<PianoRollClip> clips { { "c1", 4.0, 4.0, 0, &first }, { "c2", 10.0, 4.0, 0, &second } };
    const PianoRollTime time (MusicalTimeMap::uniform (120.0), 4.0);
    const auto model = buildMultiClipModel (clips, 14.0, time);
    ASSERT_EQ (model.notes.size(), 2u);
    EXPECT_EQ (model.notes[1].id, "c2::n2");
    EXPECT_DOUBLE_EQ (model.notes[1].start, 208.0);
    EXPECT_EQ (model.length, 320);

    auto report = model.notes;
    report.push_back (rollNote ("temp_late", 208 + 16, 8, 70)); // drawn over the second clip
    report.push_back (rollNote ("temp_early", 16, 8, 71));      // drawn over the first

    const auto unfocused = splitMultiClipReport (report, clips, time, std::nullopt, "c1");
    ASSERT_EQ (unfocused.at ("c2").size(), 2u);
    EXPECT_EQ (unfocused.at ("c2")[0].id, "n2");
    EXPECT_EQ (unfocused.at ("c2")[1].id, "temp_late") << "the clip under the note";
    ASSERT_EQ (unfocused.at ("c1").size(), 2u);
    EXPECT_EQ (unfocused.at ("c1")[1].id, "temp_early");

    const auto focused = splitMultiClipReport (report, clips, time, std::string ("c2"), "c1");
    EXPECT_EQ (focused.at ("c2").size(), 3u) << "the focused clip takes every new note";
    EXPECT_EQ (focused.at ("c1").size(), 1u);

    // The second clip's note and the new one applied to it in its own time.
    const auto batch = diffClipNotes (second, unfocused.at ("c2"), time, 10.0, 4.0);
    ASSERT_TRUE (batch);
    EXPECT_TRUE (batch->changes.empty());
    ASSERT_EQ (batch->additions.size(), 1u);
    EXPECT_NEAR (batch->additions[0].startTime, 1.0, 1e-9);

    // Deleting every note of one clip empties that clip only.
    const auto emptied = splitMultiClipReport ({ model.notes[0] }, clips, time, std::nullopt, "c1");
    EXPECT_TRUE (emptied.at ("c2").empty());
    EXPECT_EQ (emptied.at ("c1").size(), 1u);
}

TEST (PianoRollQuantize, GridValuesAndBarSnappingFollowTheTimeSignature)
{
    EXPECT_EQ (quantizeRequestFor (GridSubdivision::quarter).beatDivision, "1 beat");
    EXPECT_EQ (quantizeRequestFor (GridSubdivision::eighth).beatDivision, "1/2 beat");
    EXPECT_EQ (quantizeRequestFor (GridSubdivision::sixteenth).beatDivision, "1/4 beat");
    EXPECT_EQ (quantizeRequestFor (GridSubdivision::thirtySecond).beatDivision, "1/8 beat");
    EXPECT_EQ (quantizeRequestFor (GridSubdivision::whole).barFraction, 1.0);
    EXPECT_EQ (quantizeRequestFor (GridSubdivision::half).barFraction, 0.5);
    EXPECT_EQ (quantizeRequestFor (GridSubdivision::quarter).barFraction, 0.0);

    struct Case
    {
        const char* what;
        MusicalTimeMap map;
        double clipStart, start, fraction;
        std::optional<double> expected;
    };
    const auto in34 = MusicalTimeMap::uniform (120.0, 3, 4), in68 = MusicalTimeMap::uniform (120.0, 6, 8), in44 = MusicalTimeMap::uniform (120.0);
    const Case cases[] = {
        { "4/4 whole: beat 5 to beat 4", in44, 0.0, 2.5, 1.0, 2.0 },
        { "4/4 whole: beat 6 ties, goes later", in44, 0.0, 3.0, 1.0, 4.0 },
        { "4/4 half: beat 3 to beat 4", in44, 0.0, 1.5, 0.5, 2.0 },
        { "4/4 half: on a line already", in44, 0.0, 1.0, 0.5, std::nullopt },
        { "3/4 whole: beat 2 to the bar at beat 3", in34, 0.0, 1.0, 1.0, 1.5 },
        { "3/4 whole: beat 4 back to beat 3", in34, 0.0, 2.0, 1.0, 1.5 },
        { "3/4 half: beat 1 to beat 1.5", in34, 0.0, 0.5, 0.5, 0.75 },
        { "6/8 whole: beat 2 to the bar line 0", in68, 0.0, 1.0, 1.0, 0.0 },
        { "6/8 whole: beat 4 to beat 6", in68, 0.0, 2.0, 1.0, 3.0 },
        { "6/8 half: beat 2 to beat 3", in68, 0.0, 1.0, 0.5, 1.5 },
        { "3/4, a clip at 1 s: session bars, clip time back", in34, 1.0, 1.5, 1.0, 2.0 },
        { "3/4 with a tempo change: beat 4.2 to beat 3", tempoChangeIn34(), 0.0, 2.2, 1.0, 1.5 },
    };
    for (const auto& c : cases)
    {
        const auto got = barSnappedStart (c.map, c.clipStart, c.start, c.fraction);
        ASSERT_EQ (got.has_value(), c.expected.has_value()) << c.what;
        if (got)
            EXPECT_NEAR (*got, *c.expected, 1e-9) << c.what;
    }

    // Two stacked notes of one pitch and velocity each find their own quantised note.
    const std::vector<MidiNote> recorded { note ("x", 60, 1.1, 0.2, 90), note ("y", 60, 2.6, 0.2, 90), note ("z", 62, 5.0, 0.2, 90) };
    const std::vector<MidiNote> now { note ("x2", 60, 1.0, 0.2, 90), note ("y2", 60, 2.5, 0.2, 90) };
    const auto found = findQuantizedNotes (recorded, now, in44, 0.0);
    ASSERT_EQ (found.size(), 3u);
    ASSERT_TRUE (found[0] && found[1]);
    EXPECT_EQ (found[0]->id, "x2");
    EXPECT_EQ (found[1]->id, "y2");
    EXPECT_FALSE (found[2]);
}

TEST (PianoRollClipboard, PasteLandsAtTheCursorWithVelocitiesAndSelectsOnlyThePastedNotes)
{
    const PianoRollTime time (MusicalTimeMap::uniform (120.0), 0.0);
    const std::vector<CustomPianoRollNote> notes { rollNote ("a", 32, 8, 60, 40), rollNote ("b", 48, 8, 64, 90), rollNote ("c", 0, 8, 67) };
    const auto copied = copyNotes (notes, { "a", "b" });
    ASSERT_EQ (copied.size(), 2u);
    EXPECT_EQ (copied[0], (CopiedNote { 0.0, 8.0, 60, 40 }));
    EXPECT_EQ (copied[1], (CopiedNote { 16.0, 8.0, 64, 90 }));

    const auto pasted = pasteAdditions (copied, 64, time, 0.0, 3.0);
    ASSERT_EQ (pasted.size(), 2u);
    EXPECT_EQ (pasted[0], (NoteEditBatch::Addition { 2.0, 0.25, 60, 40 }));
    EXPECT_EQ (pasted[1], (NoteEditBatch::Addition { 2.5, 0.25, 64, 90 }));
    EXPECT_EQ (pasteAdditions (copied, 0, time, 0.0, 3.0)[0].startTime, 0.0) << "the cursor at 0 pastes at the clip's start";
    EXPECT_EQ (pasteAdditions (copied, 80, time, 0.0, 3.0).size(), 1u) << "a note starting at the clip's end is left out";

    // The clip in a session whose tempo changes: the spacing stays in beats.
    const PianoRollTime changed (tempoChangeIn34(), 0.0);
    const auto later = pasteAdditions (copied, 64, changed, 0.0, 10.0);
    ASSERT_EQ (later.size(), 2u);
    EXPECT_NEAR (later[0].startTime, 2.0, 1e-9);
    EXPECT_NEAR (later[1].startTime, 3.0, 1e-9) << "a beat at 60 bpm";

    // After the paste an older note at the same place is not selected with the new ones.
    const std::vector<MidiNote> before { note ("old", 60, 2.0, 0.25, 40) };
    const std::vector<MidiNote> now { note ("old", 60, 2.0, 0.25, 40), note ("new1", 60, 2.0, 0.25, 40), note ("new2", 64, 2.5, 0.25, 90) };
    EXPECT_EQ (pastedNoteIds (pasted, before, now), (std::set<std::string> { "new1", "new2" }));
}

namespace
{
struct Roll
{
    CustomPianoRollModel model;
    std::set<std::string> selection;
    std::vector<std::vector<CustomPianoRollNote>> reports;
    std::optional<double> cursor;
    int counter = 0;
    PianoRollGestures gestures;

    Roll()
        : gestures (model, selection,
                    PianoRollGestures::Host {
                        [this] (std::vector<CustomPianoRollNote> n) { model.notes = std::move (n); },
                        [this] (const std::vector<CustomPianoRollNote>& n) { reports.push_back (n); },
                        [this] (double u) { cursor = u; },
                        {},
                        {},
                        [this] { return "temp_" + std::to_string (++counter); },
                    })
    {
        model.length = 256;
        // 4 points a unit, rows 12 high.
        gestures.geometry.pointsPerUnit = 4.0;
        gestures.geometry.rowHeight = 12.0;
    }

    void click (RollPoint at, PianoRollGestures::Modifiers m = {})
    {
        gestures.mouseDown (at, m);
        gestures.mouseUp (at, m);
    }
    void drag (RollPoint from, RollPoint to, PianoRollGestures::Modifiers m = {})
    {
        gestures.mouseDown (from, m);
        gestures.mouseDrag ({ (from.x + to.x) / 2, (from.y + to.y) / 2 }, m);
        gestures.mouseDrag (to, m);
        gestures.mouseUp (to, m);
    }
};
} // namespace

TEST (PianoRollGestures, TapsBandsPencilMovesCopiesResizesAndDelete)
{
    Roll r;
    // Pencil at g = 13.7 with sixteenths: a note at 12, four long, at the row's pitch.
    r.gestures.pencilMode = true;
    r.gestures.subdivision = GridSubdivision::sixteenth;
    r.click ({ 13.7 * 4, (127 - 60) * 12 + 3 });
    ASSERT_EQ (r.model.notes.size(), 1u);
    EXPECT_EQ (r.model.notes[0].start, 12.0);
    EXPECT_EQ (r.model.notes[0].length, 4.0);
    EXPECT_EQ (r.model.notes[0].pitch, 60);
    EXPECT_EQ (r.model.notes[0].velocity, 80);
    EXPECT_EQ (r.reports.size(), 1u);
    r.gestures.pencilMode = false;

    // An empty rubber band selects nothing and makes no note.
    r.drag ({ 600, 10 }, { 700, 60 });
    EXPECT_EQ (r.model.notes.size(), 1u);
    EXPECT_TRUE (r.selection.empty());
    EXPECT_EQ (r.reports.size(), 1u);

    // A band over the note selects it; a click on empty space clears and moves the cursor.
    r.drag ({ 40, (127 - 61) * 12.0 }, { 60, (127 - 59) * 12.0 });
    EXPECT_EQ (r.selection, (std::set<std::string> { "temp_1" }));
    r.click ({ 400, 5 });
    EXPECT_TRUE (r.selection.empty());
    EXPECT_EQ (r.cursor, 100.0);

    // A tap selects; a drag of two beats (32 units = 128 points) and a row up moves.
    const RollPoint onNote { 12 * 4 + 2, (127 - 60) * 12 + 6 };
    r.click (onNote);
    EXPECT_EQ (r.selection, (std::set<std::string> { "temp_1" }));
    EXPECT_EQ (r.cursor, 12.0);
    r.drag (onNote, { onNote.x + 128, onNote.y - 12 });
    ASSERT_EQ (r.model.notes.size(), 1u);
    EXPECT_EQ (r.model.notes[0].start, 44.0);
    EXPECT_EQ (r.model.notes[0].pitch, 61);
    EXPECT_EQ (r.reports.size(), 2u);

    // Alt held at the end copies: the original stays, a new id at the new place.
    const RollPoint moved { 44 * 4 + 2, (127 - 61) * 12 + 6 };
    r.drag (moved, { moved.x + 64, moved.y }, { false, true });
    ASSERT_EQ (r.model.notes.size(), 2u);
    EXPECT_EQ (r.model.notes[0].start, 44.0);
    EXPECT_EQ (r.model.notes[1].start, 60.0);
    EXPECT_EQ (r.model.notes[1].id, "temp_2");

    // Resize through the handle: 40 points right from length 4 gives 14, reported once at the end.
    r.gestures.resizeMode = true;
    r.selection = { "temp_2" };
    const auto reportsBefore = r.reports.size();
    const RollPoint handle { 60 * 4 + 4 * 4 - 2, moved.y };
    r.gestures.mouseDown (handle, {});
    r.gestures.mouseDrag ({ handle.x + 20, handle.y }, {});
    r.gestures.mouseDrag ({ handle.x + 40, handle.y }, {});
    EXPECT_EQ (r.reports.size(), reportsBefore) << "not while resizing";
    r.gestures.mouseUp ({ handle.x + 40, handle.y }, {});
    EXPECT_EQ (r.model.notes[1].length, 14.0);
    EXPECT_EQ (r.reports.size(), reportsBefore + 1);
    r.gestures.resizeMode = false;

    // Delete removes the selection.
    r.selection = { "temp_1" };
    EXPECT_TRUE (r.gestures.deletePressed());
    ASSERT_EQ (r.model.notes.size(), 1u);
    EXPECT_EQ (r.model.notes[0].id, "temp_2");
    EXPECT_FALSE (r.gestures.deletePressed()) << "nothing selected";
}

TEST (PianoRollGestures, AVelocityClickWithoutAMoveChangesNothing)
{
    CustomPianoRollModel model;
    auto a = rollNote ("a", 0, 4, 60, 64);
    a.isOnGrid = true;
    a.startBars = 1;
    model.notes = { a, rollNote ("b", 8, 4, 62, 100), rollNote ("c", 16, 4, 64, 120) };

    VelocityLaneDrag click;
    click.begin (model, {}, "a", 30, 60);
    EXPECT_EQ (click.drag (30), 64);
    EXPECT_FALSE (click.end (model)) << "no report and no rewrite of the note";

    // 40 usable points: 10 points up is 31.5 steps.
    VelocityLaneDrag single;
    single.begin (model, { "b" }, "a", 30, 60);
    EXPECT_EQ (single.drag (20), 95);
    const auto changed = single.end (model);
    ASSERT_TRUE (changed);
    EXPECT_EQ ((*changed)[0].velocity, 95);
    EXPECT_FALSE ((*changed)[0].isOnGrid);
    EXPECT_EQ ((*changed)[1], model.notes[1]) << "the unselected others untouched";

    // A group drag clamps each note on its own.
    VelocityLaneDrag group;
    group.begin (model, { "b", "c" }, "b", 30, 60);
    group.drag (20);
    const auto both = group.end (model);
    ASSERT_TRUE (both);
    EXPECT_EQ ((*both)[1].velocity, 127);
    EXPECT_EQ ((*both)[2].velocity, 127);
    EXPECT_EQ ((*both)[0].velocity, 64);
}
