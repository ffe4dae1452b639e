// The piano roll's rules without a display: the note model on the session's
// time map, note-id translation, stacked notes, a gesture's typed edits
// turned into one batch per clip, quantise and bar snapping, the clipboard,
// gestures.
#include "ViewModels/PianoRoll/PianoRollEdits.h"
#include "ViewModels/PianoRoll/PianoRollGestures.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Start and duration are seconds in the clip's own time. The uid stays empty, so such a note
// stands for one the engine knows only by its id and values; engineNote sets it.
MidiNote note (std::string id, std::int64_t pitch, double start, double duration, std::int64_t velocity = 100, bool onGrid = false)
{
    return MidiNote (std::move (id), pitch, start, duration, velocity, onGrid, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt);
}

/** A note the engine gave its own id. */
MidiNote engineNote (std::int64_t uid, std::int64_t pitch, double start, double duration, std::int64_t velocity = 100, bool onGrid = false)
{
    // std::to_string prints six decimals, so pitch 60 at 1 s with velocity 100 becomes
    // 60_1.000000_100. Two notes with equal values get equal ids here, and only the uid tells them
    // apart.
    auto n = note (std::to_string (pitch) + "_" + std::to_string (start) + "_" + std::to_string (velocity), pitch, start, duration, velocity, onGrid);
    n.uid = uid;
    return n;
}

// Start and length are grid units, 16 to a beat, where note() takes seconds.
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
    // Each tempo entry is a beat and its bpm. The change at beat 4 lies 2 s in, at unit 64; before
    // it a second is 32 units, after it 16.
    return MusicalTimeMap ({ { 0.0, 120.0 }, { 4.0, 60.0 } }, { { 0.0, 3, 4 } });
}
} // namespace

// Units are beats times 16, whatever the tempo: 1 s at 120 bpm is two beats, so 32 units. Both
// ends of a note have to go through the tempo map, as a duration in seconds has no fixed length in
// units.
TEST (PianoRollModel, ClipSecondsBecomeGridUnitsOfTheSessionsTimeMap)
{
    struct Case
    {
        const char* what;
        MusicalTimeMap map;
        double clipStart;
        MidiNote n;
        std::optional<GridSubdivision> grid;
        // Expected values in units, counted from the clip's start.
        double start, length;
    };
    const auto uniform = MusicalTimeMap::uniform (120.0);
    // A sixteenth is 4 units: 15.95 is close enough to be drawn at 16, while 15.85 keeps its
    // place. A note flagged as on the grid is rounded to whole units, not to the chosen grid: 2.5
    // and 3.49 both become 3 although a quarter is 16. Across the tempo change, 1.5 s is beat 3
    // and 2.5 s is beat 4.5, which leaves 24 units, neither the 32 of the first tempo nor the 16
    // of the second.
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
        // One row for each MIDI pitch, 0 to 127, even with a single note.
        EXPECT_EQ (model.height, 128) << c.what;
    }

    const PianoRollTime at120 (uniform, 0.0);
    EXPECT_EQ (toCustomPianoRollModel ({}, 2.0, 8, 1, std::nullopt, at120, 0).length, 64);
    EXPECT_EQ (toCustomPianoRollModel ({}, 1.99, 8, 1, std::nullopt, at120, 0).length, 63) << "truncated";
    // The first 2 s at 120 bpm give four beats, the other 2 s at 60 bpm give two: six beats of 16
    // units.
    EXPECT_EQ (toCustomPianoRollModel ({}, 4.0, 8, 1, std::nullopt, PianoRollTime (tempoChangeIn34(), 0.0), 0).length, 96);
    // Casting a double that is NaN or too big for the integer type is undefined in C++, so both
    // have to be caught before the length is cut to whole units.
    EXPECT_EQ (toCustomPianoRollModel ({}, std::nan (""), 8, 1, std::nullopt, at120, 0).length, 0);
    EXPECT_EQ (toCustomPianoRollModel ({}, 1e300, 8, 1, std::nullopt, at120, 0).length, maximumRollLength);

    const auto clamped = toCustomPianoRollModel ({ note ("a", 60, 0, 1, 200), note ("b", 61, 0, 1, -5), note ("a", 62, 1, 1) }, 4.0, 8, 1,
                                                 std::nullopt, at120, 0);
    ASSERT_EQ (clamped.notes.size(), 2u) << "a repeated id keeps its first note";
    EXPECT_EQ (clamped.notes[0].velocity, 127);
    // The roll shows a negative velocity as 0, whereas a note added through clipEditsFor gets at
    // least 1.
    EXPECT_EQ (clamped.notes[1].velocity, 0);
    EXPECT_EQ (clamped.notes[0].pitch, 60);

    // Seconds back from units through the same map.
    const PianoRollTime changed (tempoChangeIn34(), 0.0);
    // Unit 80 is beat 5: 2 s for the first four beats and 1 s for the next. A duration needs its
    // start as well: 24 units from 48 run to beat 4.5, that is from 1.5 s to 2.5 s.
    EXPECT_NEAR (changed.secondsAt (80.0), 3.0, 1e-9);
    EXPECT_NEAR (changed.durationSeconds (48.0, 24.0), 1.0, 1e-9);
}

TEST (PianoRollModel, StackedIdenticalNotesKeepAnIdEachAndBothShow)
{
    std::vector<MidiNote> notes { note ("60_1.000000_100", 60, 1, 1), note ("60_1.000000_100", 60, 1, 1), note ("62_1.000000_100", 62, 1, 1),
                                  note ("60_1.000000_100", 60, 1, 1) };
    // Runs before the model is built, since the model drops a note whose id it already has and the
    // stack would shrink to one. The first keeps its id, later ones count from #2, and the
    // different note between them does not disturb the count.
    makeNoteIdsUnique (notes);
    EXPECT_EQ (notes[0].id, "60_1.000000_100");
    EXPECT_EQ (notes[1].id, "60_1.000000_100#2");
    EXPECT_EQ (notes[2].id, "62_1.000000_100");
    EXPECT_EQ (notes[3].id, "60_1.000000_100#3");
    const PianoRollTime time (MusicalTimeMap::uniform (120.0), 0.0);
    const auto model = toCustomPianoRollModel (notes, 4.0, 8, 1, std::nullopt, time, 0);
    EXPECT_EQ (model.notes.size(), 4u);

    // Deleting the second of the stack names it, not the first.
    RollEditBatch deleteSecond;
    deleteSecond.removals = { model.notes[1].id };
    // The clip points at the note vector and does not own it, so the vector has to outlive the
    // clip. It must hold the same ids the model was built from, or the removal would find no note.
    const std::vector<PianoRollClip> clip { { "c", 0.0, 4.0, 0, &notes } };
    const auto batch = clipEditsFor (deleteSecond, clip, time, std::nullopt, "c");
    ASSERT_TRUE (batch);
    EXPECT_EQ (batch->at ("c").deletions, (std::vector<NoteRef> { { "60_1.000000_100#2", std::nullopt } }));
    EXPECT_TRUE (batch->at ("c").changes.empty());
    EXPECT_TRUE (batch->at ("c").additions.empty());

    // Notes the engine gave ids are named by them, however alike they are.
    const std::vector<MidiNote> withIds { engineNote (1, 60, 1, 1), engineNote (2, 60, 1, 1) };
    // Both notes carry the id 60_1.000000_100 and makeNoteIdsUnique is not run on them; the roll
    // still shows two, as it takes the shown id from the uid.
    const auto shown = toCustomPianoRollModel (withIds, 4.0, 8, 1, std::nullopt, time, 0);
    ASSERT_EQ (shown.notes.size(), 2u);
    EXPECT_EQ (shown.notes[0].id, "u1");
    EXPECT_EQ (shown.notes[1].id, "u2");
    deleteSecond.removals = { "u2" };
    const auto byId = clipEditsFor (deleteSecond, { { "c", 0.0, 4.0, 0, &withIds } }, time, std::nullopt, "c");
    ASSERT_TRUE (byId);
    ASSERT_EQ (byId->at ("c").deletions.size(), 1u);
    EXPECT_EQ (byId->at ("c").deletions[0].uid, std::optional<std::int64_t> (2));
}

// An id reads as pitch, start and velocity, with an optional # suffix. Its start may count from
// the clip or from the session, and the clip's notes have to tell which: 60_3 matches the note at
// 3 s as it stands, while 64_3 matches none until the clip's 2 s are taken off. Subtracting
// without that check would turn 60_3 into 60_1, which names no note.
TEST (PianoRollIds, OnlyIdsThatReallyCountFromTheSessionStartAreTranslated)
{
    // A clip at 2 s with a note 3 s into it; the engine's own document names it by its session time 5 s.
    const std::vector<MidiNote> clip { note ("60_5.000000_100", 60, 3.0, 0.5), note ("64_1.000000_90", 64, 1.0, 0.5, 90) };
    // A translated id is printed with six decimals and keeps its suffix. An id that cannot be read
    // as pitch, start and velocity comes back exactly as given.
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
    // The first note's stored id says 5 s but its start is 3 s. The answer follows the start, so
    // even the stored id is turned into 60_3.000000_100.
    for (const auto& c : cases)
        EXPECT_EQ (engineNoteIdFor (c.id, clip, 2.0), c.expected) << c.id;
}

// Edits come in as units and leave as seconds. Each case pairs a gesture with the whole batch
// expected from it, so a value sent in excess fails as well as a missing one.
TEST (PianoRollEdits, AGesturesEditsNameOnlyTheNotesItTouchedAndOnlyWhatChanged)
{
    const PianoRollTime time (MusicalTimeMap::uniform (120.0), 0.0); // 32 units a second
    // 0.8 beats (0.4 s): lengths the roll shows rounded to whole units.
    const std::vector<MidiNote> clip { engineNote (1, 60, 0.0, 0.4, 100, true), engineNote (2, 60, 0.0, 0.4, 100, true),
                                       engineNote (3, 64, 2.0, 0.4, 70, true), note ("d", 65, 3.0, 0.5, 90) };
    const std::vector<PianoRollClip> clips { { "c", 0.0, 8.0, 0, &clip } };
    using Change = NoteEditBatch::Change;
    struct Case
    {
        const char* gesture;
        RollEditBatch edits;
        // In a Change the fields after the note are start, length, pitch and velocity; an empty
        // one stands for a value that is not sent.
        NoteEditBatch expected;
    };
    // Takes id and uid as the clip has them; for the last note, index 3, the uid is empty.
    const auto ref = [&clip] (std::size_t i) { return NoteRef { clip[i].id, clip[i].uid }; };
    std::vector<Case> cases;
    {
        Case c { "pencil", {}, {} };
        c.edits.additions = { { 8.0, 4.0, 67, 80 } };
        c.expected.additions = { { 0.25, 0.125, 67, 80 } };
        cases.push_back (c);
    }
    {
        // A move names the start and the pitch: the length stays as the engine has it.
        Case c { "move", {}, {} };
        // 96 units are 3 s. The length of 0.4 s is 12.8 units, shown as 13; sending the shown
        // length back would make it 0.40625 s, so a mere move would lengthen the note.
        c.edits.moves = { { "u3", 96.0, 65 } };
        c.expected.changes = { Change { ref (2), 3.0, std::nullopt, 65, std::nullopt } };
        cases.push_back (c);
    }
    {
        Case c { "resize", {}, {} };
        c.edits.resizes = { { "u2", 24.0 } };
        c.expected.changes = { Change { ref (1), std::nullopt, 0.75, std::nullopt, std::nullopt } };
        cases.push_back (c);
    }
    {
        Case c { "velocity of one of two alike", {}, {} };
        // The first two notes agree in pitch, start, length and velocity, so only the engine's id
        // can point at the second.
        c.edits.velocities = { { "u2", 20 } };
        c.expected.changes = { Change { ref (1), std::nullopt, std::nullopt, std::nullopt, 20 } };
        cases.push_back (c);
    }
    {
        Case c { "Alt copy", {}, {} };
        c.edits.additions = { { 96.0, 13.0, 65, 70 } };
        // Unlike a move, a copy has no engine length to keep, so the shown 13 units are what it
        // gets.
        c.expected.additions = { { 3.0, 13.0 / 32.0, 65, 70 } };
        cases.push_back (c);
    }
    {
        Case c { "delete", {}, {} };
        c.edits.removals = { "u1" };
        c.expected.deletions = { ref (0) };
        cases.push_back (c);
    }
    {
        // A note the engine knows only by its values is named with all of them.
        Case c { "a move of a note without an engine id", {}, {} };
        c.edits.moves = { { "d", 112.0, 65 } };
        // Start and pitch come from the move, with 112 / 32 = 3.5 s; length 0.5 and velocity 90
        // are filled in from the note itself.
        c.expected.changes = { Change { ref (3), 3.5, 0.5, 65, 90 } };
        cases.push_back (c);
    }
    {
        // Out of range: pitches and velocities clamped, a start before the clip at 0.
        Case c { "out of range", {}, {} };
        c.edits.additions = { { -8.0, 16.0, 300, 0 } };
        c.edits.moves = { { "u3", -40.0, -3 } };
        // Only the start is pulled to 0; the length stays 16 units, 0.5 s, and is not cut by the
        // part that lay before the clip. The velocity stops at 1 because MIDI reads a note-on with
        // velocity 0 as a note-off.
        c.expected.additions = { { 0.0, 0.5, 127, 1 } };
        c.expected.changes = { Change { ref (2), 0.0, std::nullopt, 0, std::nullopt } };
        cases.push_back (c);
    }
    for (const auto& c : cases)
    {
        // The empty optional means that no clip has the focus.
        const auto batches = clipEditsFor (c.edits, clips, time, std::nullopt, "c");
        ASSERT_TRUE (batches) << c.gesture;
        ASSERT_EQ (batches->size(), 1u) << c.gesture;
        const auto& b = batches->at ("c");
        EXPECT_EQ (b.deletions, c.expected.deletions) << c.gesture;
        EXPECT_EQ (b.changes, c.expected.changes) << c.gesture;
        // Asserted before the loop, which uses one index for both lists.
        ASSERT_EQ (b.additions.size(), c.expected.additions.size()) << c.gesture;
        for (std::size_t i = 0; i < b.additions.size(); ++i)
        {
            EXPECT_NEAR (b.additions[i].startTime, c.expected.additions[i].startTime, 1e-9) << c.gesture;
            EXPECT_NEAR (b.additions[i].length, c.expected.additions[i].length, 1e-9) << c.gesture;
            EXPECT_EQ (b.additions[i].pitch, c.expected.additions[i].pitch) << c.gesture;
            EXPECT_EQ (b.additions[i].velocity, c.expected.additions[i].velocity) << c.gesture;
        }
    }

    // A note dragged past the clip's end is held inside it.
    RollEditBatch late;
    late.moves = { { "u3", 1000.0, 64 } };
    const auto held = clipEditsFor (late, clips, time, std::nullopt, "c");
    ASSERT_TRUE (held);
    // 1000 units would be 31.25 s in a clip of 8 s. The start has to stay below 8, since a note
    // starting on the end would lie outside the clip.
    EXPECT_LT (*held->at ("c").changes[0].startTime, 8.0);
    EXPECT_GT (*held->at ("c").changes[0].startTime, 7.9);

    // A value that is no number refuses the whole gesture; an id the clip lacks is passed over.
    RollEditBatch bad;
    bad.moves = { { "u3", std::nan (""), 64 } };
    // No result at all marks the refusal; a result without batches, as for the unknown id below,
    // means there was nothing to do.
    EXPECT_FALSE (clipEditsFor (bad, clips, time, std::nullopt, "c"));
    // Were the NaN move left in, it would refuse the gesture by itself and hide whether the
    // infinite length does.
    bad.moves.clear();
    bad.resizes = { { "u1", INFINITY } };
    EXPECT_FALSE (clipEditsFor (bad, clips, time, std::nullopt, "c"));
    RollEditBatch gone;
    gone.removals = { "u99" };
    EXPECT_TRUE (clipEditsFor (gone, clips, time, std::nullopt, "c")->empty());
}

TEST (PianoRollEdits, SeveralClipsTakeTheirOwnNotesAndNewNotesGoWhereTheyBelong)
{
    const std::vector<MidiNote> first { engineNote (1, 60, 0.5, 0.5) }, second { engineNote (1, 62, 0.5, 0.5) };
    const std::vector<PianoRollClip> clips { { "c1", 4.0, 4.0, 0, &first }, { "c2", 10.0, 4.0, 0, &second } };
    // The roll starts with the first clip, 4 s into the session. The note of c2 lies at 10 + 0.5 =
    // 10.5 s of the session, so 6.5 s into the roll, at unit 208.
    const PianoRollTime time (MusicalTimeMap::uniform (120.0), 4.0);
    const auto model = buildMultiClipModel (clips, 14.0, time);
    ASSERT_EQ (model.notes.size(), 2u);
    EXPECT_EQ (model.notes[1].id, "c2::u1") << "the same engine id in two clips stays two notes";
    EXPECT_DOUBLE_EQ (model.notes[1].start, 208.0);
    EXPECT_EQ (model.length, 320);

    RollEditBatch edits;
    edits.moves = { { "c2::u1", 208.0 + 16.0, 63 } };
    // Unit 224 is 7 s into the roll, 11 s in the session and so inside c2, 1 s after its start.
    // Unit 16 is 4.5 s in the session, inside c1.
    edits.additions = { { 208.0 + 16.0, 8.0, 70, 80 }, { 16.0, 8.0, 71, 80 } };
    const auto unfocused = clipEditsFor (edits, clips, time, std::nullopt, "c1");
    ASSERT_TRUE (unfocused);
    const auto& c2 = unfocused->at ("c2");
    ASSERT_EQ (c2.changes.size(), 1u);
    EXPECT_NEAR (*c2.changes[0].startTime, 1.0, 1e-9) << "in the clip's own time";
    EXPECT_EQ (c2.changes[0].note.uid, std::optional<std::int64_t> (1));
    ASSERT_EQ (c2.additions.size(), 1u) << "the clip under the new note";
    EXPECT_NEAR (c2.additions[0].startTime, 1.0, 1e-9);
    ASSERT_EQ (unfocused->at ("c1").additions.size(), 1u);
    EXPECT_TRUE (unfocused->at ("c1").changes.empty());

    const auto focused = clipEditsFor (edits, clips, time, std::string ("c2"), "c1");
    ASSERT_TRUE (focused);
    // This holds even for the note at 4.5 s, though c2 begins only at 10 s.
    EXPECT_EQ (focused->at ("c2").additions.size(), 2u) << "the focused clip takes every new note";
    EXPECT_EQ (focused->count ("c1"), 0u) << "a clip the gesture did not touch gets nothing";
}

TEST (PianoRollQuantize, GridValuesAndBarSnappingFollowTheTimeSignature)
{
    // From a quarter down, the grid is a part of a beat and goes out as text. A whole and a half
    // depend on the bar's length, which the signature sets, so they come as the fraction of a bar
    // that barSnappedStart takes; 0 means no bar snapping.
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
        // Empty stands for a note already on a line, which needs no move.
        std::optional<double> expected;
    };
    const auto in34 = MusicalTimeMap::uniform (120.0, 3, 4), in68 = MusicalTimeMap::uniform (120.0, 6, 8), in44 = MusicalTimeMap::uniform (120.0);
    // Bar lines count from the session's start, and a beat is the signature's lower number: at 120
    // bpm a 6/8 bar has six beats of 0.5 s, so beat 2 goes back to 0 and beat 4 on to 6. With the
    // clip at 1 s, a start of 1.5 s is session beat 5; the nearest bar line is beat 6 at 3 s,
    // which is 2 s in the clip.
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
        // A mismatch has to end the test here, since the comparison below dereferences both
        // values.
        ASSERT_EQ (got.has_value(), c.expected.has_value()) << c.what;
        if (got)
            EXPECT_NEAR (*got, *c.expected, 1e-9) << c.what;
    }

    // Two stacked notes of one pitch and velocity each find their own quantised note.
    const std::vector<MidiNote> recorded { note ("x", 60, 1.1, 0.2, 90), note ("y", 60, 2.6, 0.2, 90), note ("z", 62, 5.0, 0.2, 90) };
    const std::vector<MidiNote> now { note ("x2", 60, 1.0, 0.2, 90), note ("y2", 60, 2.5, 0.2, 90) };
    // The quantised notes carry other ids, so ids cannot link them to the recorded ones: 1.1 s is
    // paired with 1.0 and 2.6 with 2.5. The result has an entry for each recorded note in the same
    // order, empty where nothing fits, as for pitch 62.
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
    // Starts are kept relative to the earliest copied note: 32 becomes 0 and 48 becomes 16. The
    // unselected note at 0 must not count, or the paste would land 32 units after the cursor.
    const auto copied = copyNotes (notes, { "a", "b" });
    ASSERT_EQ (copied.size(), 2u);
    EXPECT_EQ (copied[0], (CopiedNote { 0.0, 8.0, 60, 40 }));
    EXPECT_EQ (copied[1], (CopiedNote { 16.0, 8.0, 64, 90 }));

    // The cursor is in units: 64 gives 2 s, and the second note, 16 units on, gives 2.5 s, still
    // inside the clip of 3 s.
    const auto pasted = pasteAdditions (copied, 64, time, 0.0, 3.0);
    ASSERT_EQ (pasted.size(), 2u);
    EXPECT_EQ (pasted[0], (NoteEditBatch::Addition { 2.0, 0.25, 60, 40 }));
    EXPECT_EQ (pasted[1], (NoteEditBatch::Addition { 2.5, 0.25, 64, 90 }));
    EXPECT_EQ (pasteAdditions (copied, 0, time, 0.0, 3.0)[0].startTime, 0.0) << "the cursor at 0 pastes at the clip's start";
    // From 80 the first note starts at 2.5 s and stays; the second would start at unit 96, exactly
    // 3 s.
    EXPECT_EQ (pasteAdditions (copied, 80, time, 0.0, 3.0).size(), 1u) << "a note starting at the clip's end is left out";

    // The clip in a session whose tempo changes: the spacing stays in beats.
    const PianoRollTime changed (tempoChangeIn34(), 0.0);
    // Unit 64 is where the tempo changes, so the gap of 16 units that took 0.5 s above takes 1 s
    // here. Spacing kept in seconds would shrink it to half a beat.
    const auto later = pasteAdditions (copied, 64, changed, 0.0, 10.0);
    ASSERT_EQ (later.size(), 2u);
    EXPECT_NEAR (later[0].startTime, 2.0, 1e-9);
    EXPECT_NEAR (later[1].startTime, 3.0, 1e-9) << "a beat at 60 bpm";

    // After the paste an older note at the same place is not selected with the new ones.
    const std::vector<MidiNote> before { note ("old", 60, 2.0, 0.25, 40) };
    const std::vector<MidiNote> now { note ("old", 60, 2.0, 0.25, 40), note ("new1", 60, 2.0, 0.25, 40), note ("new2", 64, 2.5, 0.25, 90) };
    // The old note and new1 agree in pitch, start and velocity, so values alone would select both;
    // the list from before the paste rules the old id out.
    EXPECT_EQ (pastedNoteIds (pasted, before, now), (std::set<std::string> { "new1", "new2" }));
}

namespace
{
// Plays the part of the view: the gestures work on this model and selection and hand their results
// back through callbacks that store them here. The callbacks capture this, so a Roll must not be
// copied or moved, or they would go on writing to the first object.
struct Roll
{
    CustomPianoRollModel model;
    std::set<std::string> selection;
    // Kept in order, so the size also shows that a gesture reported nothing.
    std::vector<RollEditBatch> reports;
    std::optional<double> cursor;
    // Numbers new notes temp_1, temp_2 and so on, which lets a test name them beforehand.
    int counter = 0;
    // Declared after the model and the selection because members are built in order of declaration
    // and its constructor is given both.
    PianoRollGestures gestures;

    Roll()
        : gestures (model, selection,
                    PianoRollGestures::Host {
                        [this] (std::vector<CustomPianoRollNote> n) { model.notes = std::move (n); },
                        [this] (const RollEditBatch& edits) { reports.push_back (edits); },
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
        // No drag event comes in between, which is what makes this a tap.
        gestures.mouseDown (at, m);
        gestures.mouseUp (at, m);
    }
    // Goes through the midpoint so that the gesture sees more than one drag event; adding the
    // distance from the press again at each event would end in the wrong place. The modifiers stay
    // the same from press to release.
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
    // x is 54.8 points, or 13.7 units, which belongs to the sixteenth at 12. Rows count down from
    // pitch 127 at the top: y is 807, 807 / 12 falls in row 67, and 127 - 67 is pitch 60.
    r.click ({ 13.7 * 4, (127 - 60) * 12 + 3 });
    ASSERT_EQ (r.model.notes.size(), 1u);
    EXPECT_EQ (r.model.notes[0].start, 12.0);
    EXPECT_EQ (r.model.notes[0].length, 4.0);
    EXPECT_EQ (r.model.notes[0].pitch, 60);
    EXPECT_EQ (r.model.notes[0].velocity, 80);
    ASSERT_EQ (r.reports.size(), 1u);
    EXPECT_EQ (r.reports[0].additions, (std::vector<RollEditBatch::Addition> { { 12.0, 4.0, 60, 80 } })) << "the one note drawn, nothing else";
    EXPECT_TRUE (r.reports[0].moves.empty() && r.reports[0].resizes.empty() && r.reports[0].velocities.empty() && r.reports[0].removals.empty());
    r.gestures.pencilMode = false;

    // An empty rubber band selects nothing and makes no note.
    r.drag ({ 600, 10 }, { 700, 60 });
    EXPECT_EQ (r.model.notes.size(), 1u);
    EXPECT_TRUE (r.selection.empty());
    // Still only the pencil's report, as a selection is no edit.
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
    // The tap is at unit 12.5, yet the cursor goes to 12, where the note starts.
    EXPECT_EQ (r.cursor, 12.0);
    r.drag (onNote, { onNote.x + 128, onNote.y - 12 });
    ASSERT_EQ (r.model.notes.size(), 1u);
    EXPECT_EQ (r.model.notes[0].start, 44.0);
    EXPECT_EQ (r.model.notes[0].pitch, 61);
    // One report for the whole drag, though it had two drag events; the bands and taps before it
    // added none.
    ASSERT_EQ (r.reports.size(), 2u);
    EXPECT_EQ (r.reports[1].moves, (std::vector<RollEditBatch::Move> { { "temp_1", 44.0, 61 } })) << "a move names its start and pitch";

    // Alt held at the end copies: the original stays, a new id at the new place.
    const RollPoint moved { 44 * 4 + 2, (127 - 61) * 12 + 6 };
    // The second modifier is Alt. 64 points are 16 units, so the copy starts at 60.
    r.drag (moved, { moved.x + 64, moved.y }, { false, true });
    ASSERT_EQ (r.model.notes.size(), 2u);
    EXPECT_EQ (r.model.notes[0].start, 44.0);
    EXPECT_EQ (r.model.notes[1].start, 60.0);
    EXPECT_EQ (r.model.notes[1].id, "temp_2");
    ASSERT_EQ (r.reports.size(), 3u);
    EXPECT_EQ (r.reports[2].additions, (std::vector<RollEditBatch::Addition> { { 60.0, 4.0, 61, 80 } })) << "a copy is an addition, the original untouched";
    EXPECT_TRUE (r.reports[2].moves.empty());

    // Resize through the handle: 40 points right from length 4 gives 14, reported once at the end.
    r.gestures.resizeMode = true;
    r.selection = { "temp_2" };
    const auto reportsBefore = r.reports.size();
    // Two points inside the note's right edge: it ends at unit 64, which is 256 points.
    const RollPoint handle { 60 * 4 + 4 * 4 - 2, moved.y };
    // The events are sent one by one instead of through drag(), so that the reports can be checked
    // before the release.
    r.gestures.mouseDown (handle, {});
    r.gestures.mouseDrag ({ handle.x + 20, handle.y }, {});
    r.gestures.mouseDrag ({ handle.x + 40, handle.y }, {});
    EXPECT_EQ (r.reports.size(), reportsBefore) << "not while resizing";
    r.gestures.mouseUp ({ handle.x + 40, handle.y }, {});
    // 14 is no multiple of the sixteenth's 4 units: the length is not snapped here although a
    // subdivision is set.
    EXPECT_EQ (r.model.notes[1].length, 14.0);
    ASSERT_EQ (r.reports.size(), reportsBefore + 1);
    EXPECT_EQ (r.reports.back().resizes, (std::vector<RollEditBatch::Resize> { { "temp_2", 14.0 } }));
    r.gestures.resizeMode = false;

    // Delete removes the selection.
    r.selection = { "temp_1" };
    // The result tells whether the key press removed something, so a second press returns false.
    EXPECT_TRUE (r.gestures.deletePressed());
    ASSERT_EQ (r.model.notes.size(), 1u);
    EXPECT_EQ (r.model.notes[0].id, "temp_2");
    EXPECT_EQ (r.reports.back().removals, (std::vector<std::string> { "temp_1" }));
    EXPECT_FALSE (r.gestures.deletePressed()) << "nothing selected";
}

// A velocity drag runs in three steps: begin takes the selection, the pressed note, the height of
// the press and that of the lane; drag gives the velocity for a new height; end returns the edits.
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
    EXPECT_TRUE (click.end (model).empty()) << "no edit of the note";

    // 40 usable points: 10 points up is 31.5 steps.
    VelocityLaneDrag single;
    single.begin (model, { "b" }, "a", 30, 60);
    // Heights grow downwards, so going from 30 to 20 raises the velocity: 64 + 31.5 = 95.5 comes
    // out as 95. The pressed note is not in the selection, so it changes alone and the selected
    // one stays.
    EXPECT_EQ (single.drag (20), 95);
    const auto changed = single.end (model);
    EXPECT_EQ (changed.velocities, (std::vector<RollEditBatch::Velocity> { { "a", 95 } })) << "the unselected others untouched";
    EXPECT_TRUE (changed.moves.empty() && changed.resizes.empty() && changed.additions.empty() && changed.removals.empty());

    // A group drag clamps each note on its own.
    VelocityLaneDrag group;
    // Here the pressed note belongs to the selection, so the whole selection follows: 100 + 31.5
    // and 120 + 31.5 both stop at 127.
    group.begin (model, { "b", "c" }, "b", 30, 60);
    group.drag (20);
    const auto both = group.end (model);
    EXPECT_EQ (both.velocities, (std::vector<RollEditBatch::Velocity> { { "b", 127 }, { "c", 127 } })) << "a stays 64";
}
