// The MIDI editor panel's model over the fake bridge: what it shows, the one
// batch an edit sends, zoom around the pointer, and centring only when a clip
// is opened.
#include "ViewModels/PianoRoll/MidiDetailViewModel.h"
#include "ViewModels/UITestProbes.h"
#include "support/EditViewModelFixture.h"
#include "support/PlainMidiNotes.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
/** A MIDI lane (engine track 5) with m1 (0-4 s) and m2 (5-9 s). */
const std::string session = R"({"tracks":[{"track_name":"M","track_id":5,"tags":["midi"],"clips":[)"
                            R"({"clip_id":"m1","start_time":0,"end_time":4},{"clip_id":"m2","start_time":5,"end_time":9}]}]})";

// Builds the document the fake answers for track 5, with m1's notes passed in as a JSON array and
// m2 fixed to one note. Note times count from the start of the timeline, not of the clip: m2
// starts at 5 s, so its note at 5.5 s lies half a second into it.
std::string midiDocument (const std::string& firstClipNotes)
{
    return R"({"trackId":"5","clips":[{"clipId":"m1","startTime":0,"endTime":4,"sourceDuration":4,"notes":)" + firstClipNotes
           + R"(},{"clipId":"m2","startTime":5,"endTime":9,"sourceDuration":4,"notes":[{"noteId":"72_5.500000_90","pitch":72,"velocity":90,"startTime":5.5,"length":0.5}]}]})";
}

// Each id spells the pitch, the start and the velocity. The text has to begin with its bracket,
// since the first test cuts that one character off to put another note in front.
const std::string twoNotes = R"([{"noteId":"60_1.000000_100","pitch":60,"velocity":100,"startTime":1,"length":0.5},)"
                             R"({"noteId":"67_2.000000_80","pitch":67,"velocity":80,"startTime":2,"length":0.5}])";

struct MidiDetailPanel : ::testing::Test, test::EditViewModelFixture
{
    std::unique_ptr<MidiDetailViewModel> panel;
    // The handlers read this member when they are called, so a test changes the engine's notes by
    // assigning it.
    std::string document = midiDocument (twoNotes);

    void SetUp() override
    {
        // Installed before the session is bound and the store gets its manager, so a read started
        // by either already finds the document. The track asked for is ignored.
        fake->on.getMidiDataForTrack = [this] (std::optional<std::string_view>) { return std::optional<std::string> (document); };
        bound (session);
        midiData.setEngineManager (*manager);
    }

    /** The fake answers the plain call too, from the same document. */
    void answerPlainNotes()
    {
        fake->on.getMidiNotesForTrack = [this] (std::optional<std::string_view>) { return test::plainNotesOf (document); };
    }

    // The first id starts the selection and is the clip whose detail opens; the others are added
    // to the selection. At least one id is needed, as ids[0] is read unchecked. A second call
    // replaces the panel, so a reference from an earlier call must not be used after it.
    MidiDetailViewModel& open (std::vector<std::string> ids)
    {
        vm->selectClip (ids[0]);
        for (std::size_t i = 1; i < ids.size(); ++i)
            vm->selectClip (ids[i], true);
        vm->openMidiClipDetail (ids[0]);
        panel = std::make_unique<MidiDetailViewModel> (*vm, midiData, queue);
        // Set before shown(), because opening fits the grid to this width.
        panel->viewportWidth = 600.0;
        panel->shown();
        queue.runPending();
        return *panel;
    }

    // Gives nothing when no batch was sent, and a default Json when the text does not parse. In
    // the recorded call args[0] is the clip and args[1] the batch.
    std::optional<json::Json> lastBatch() const
    {
        const auto call = fake->lastCall ("applyMidiNoteEdits");
        if (! call)
            return std::nullopt;
        return json::parse (call->args[1]).value_or (json::Json());
    }
};
} // namespace

TEST_F (MidiDetailPanel, OpeningAClipShowsItsNotesOnItsTimeLineAndCentresOnce)
{
    auto& p = open ({ "m1" });
    ASSERT_EQ (p.model->notes.size(), 2u);
    // The grid has 32 units to the second here: the note at 1 s starts at 32, and the clip of 4 s
    // is 128 long.
    EXPECT_EQ (p.model->notes[0].start, 32.0);
    EXPECT_EQ (p.model->length, 128);
    EXPECT_FALSE (p.isMultiClip());
    // The middle of 60 and 67 is 63.5, which comes out as 63.
    EXPECT_EQ (p.centerPitch, 63) << "between 60 and 67";
    EXPECT_EQ (p.centerRequest.get(), 1);
    // 128 units times 8/12 is 85.33, and 600 / 85.33 gives 7.03 pixels per grid unit.
    EXPECT_NEAR (p.pixelsPerGridUnit.get(), 600.0 / (128 * 8.0 / 12.0), 1e-9) << "fitted to the viewport";
    ASSERT_FALSE (analytics.events.empty());
    EXPECT_EQ (analytics.events.back().name, "midi_clip_detail_opened");

    // A note drawn with the pencil changes the count; the view does not jump.
    fake->on.applyMidiNoteEdits = returns (true);
    // The addition is start, length, pitch and velocity. Start 16 and length 4 in grid units are
    // the 0.5 s and 0.125 s of the new document note.
    RollEditBatch drawn;
    drawn.additions = { { 16, 4, 40, 80 } };
    // The engine's answer is changed before the edit is applied, so the read that follows the edit
    // finds three notes.
    document = midiDocument (R"([{"noteId":"40_0.500000_80","pitch":40,"velocity":80,"startTime":0.5,"length":0.125},)" + twoNotes.substr (1));
    p.applyEdits (drawn);
    // Moves the queue's time on, so that the delayed read has run before the notes are counted.
    queue.advance (1.0);
    EXPECT_EQ (p.model->notes.size(), 3u) << "the engine's notes, read back";
    EXPECT_EQ (p.centerRequest.get(), 1) << "no re-centre for a change of note count";
    const auto batch = lastBatch();
    ASSERT_TRUE (batch);
    EXPECT_EQ ((*batch)["add"].size(), 1u);
    EXPECT_EQ ((*batch)["add"][0]["velocity"], 80);
    EXPECT_TRUE ((*batch)["change"].empty()) << "the clip's other notes are not sent";
    EXPECT_TRUE ((*batch)["delete"].empty());
    EXPECT_EQ (fake->count ("applyMidiNoteEdits"), 1) << "one step for the whole edit";
}

// The roll reads the plain answer where the bridge gives one, and shows what
// the document shows: the same notes (ids made unique), in the same order.
TEST_F (MidiDetailPanel, TheRollOpenedFromThePlainAnswerShowsTheDocumentsNotes)
{
    // Two notes share one id and differ only in length, which forces the ids to be made unique.
    // The others reach the edges: velocities 1 and 127, pitch 127, and an end at 3.1 + 0.9 = 4 s,
    // where the clip ends. One note also carries the bar and beat fields.
    document = midiDocument (R"([{"noteId":"60_1.000000_100","pitch":60,"velocity":100,"startTime":1,"length":0.5},)"
                             R"({"noteId":"60_1.000000_100","pitch":60,"velocity":100,"startTime":1,"length":0.25},)"
                             R"({"noteId":"67_2.000000_1","pitch":67,"velocity":1,"startTime":2,"length":0.5,"isOnGrid":true,)"
                             R"("startBarsBeats":"2|1|000","endBarsBeats":"2|2|000","startBars":2,"startBeats":1,"startTicks":0,"endBars":2,"endBeats":2,"endTicks":0},)"
                             R"({"noteId":"127_3.100000_127","pitch":127,"velocity":127,"startTime":3.1,"length":0.9}])");
    // The store read the track with the timeline, before the engine's notes were these.
    midiData.clearDataForTrack ("5");
    // A copy, since the second open() destroys the panel that holds these notes. Four come from m1
    // and one from m2.
    const auto fromDocument = open ({ "m1", "m2" }).model->notes;
    const auto dataFromDocument = midiData.getMidiDataForClip ("m1")->notes.get();
    ASSERT_EQ (fromDocument.size(), 5u);
    EXPECT_TRUE (fake->called ("getMidiDataForTrack")) << "without a handler the fake answers none to the plain call, and the document is read";

    // The store is emptied so that the second opening reads again, and the recorded calls are
    // cleared so that the first opening's document read is not counted.
    answerPlainNotes();
    midiData.clearDataForTrack ("5");
    fake->clearCalls();
    const auto fromPlain = open ({ "m1", "m2" }).model->notes;
    EXPECT_TRUE (fake->called ("getMidiNotesForTrack"));
    EXPECT_FALSE (fake->called ("getMidiDataForTrack")) << "the document is not asked for";
    EXPECT_EQ (midiData.getMidiDataForClip ("m1")->notes.get(), dataFromDocument);
    EXPECT_TRUE (fromPlain == fromDocument) << "ids, order, pitches, velocities, times and grid fields";
}

TEST_F (MidiDetailPanel, WheelZoomKeepsTheGridPositionUnderThePointer)
{
    auto& p = open ({ "m1" });
    // These replace the fitted values. With rows 12 high, 128 units at 6 pixels make a grid 768
    // wide.
    p.viewportWidth = 500.0;
    p.noteHeight = 12.0;
    p.pixelsPerGridUnit = 6.0;
    p.horizontalScrollOffset = 0.0;
    // The pointer 300 points into the visible grid, wherever the panel sits in the window.
    p.zoomTime (300.0, 1.0);
    EXPECT_NEAR (p.pixelsPerGridUnit.get(), 6.6, 1e-9);
    // The pointer stands at 300 / 768 = 0.390625 of the grid. One step widens the grid to 128 *
    // 6.6 = 844.8, where that place is at 330, so a scroll of 30 keeps it under the pointer.
    EXPECT_NEAR (p.horizontalScrollOffset.get(), 844.8 * 0.390625 - 300.0, 1e-6);
    // A step multiplies by 1.1, and 46 would become 50.6: the upper limit of 50 holds it, and a
    // further step changes nothing.
    p.pixelsPerGridUnit = 46.0;
    p.zoomTime (0.0, 1.0);
    EXPECT_EQ (p.pixelsPerGridUnit.get(), 50.0);
    p.zoomTime (0.0, 1.0);
    EXPECT_EQ (p.pixelsPerGridUnit.get(), 50.0);
    // The fit is 500 / 128 = 3.906, so one step out from 4 would pass below it. At the fit the
    // whole grid is visible and the scroll returns to 0.
    p.pixelsPerGridUnit = 4.0;
    p.zoomTime (0.0, -1.0);
    EXPECT_NEAR (p.pixelsPerGridUnit.get(), p.minPixelsPerGridUnitToFit(), 1e-9) << "never below the fit";
    EXPECT_EQ (p.horizontalScrollOffset.get(), 0.0);

    // Row height stays between 8 and 50, tried here by zooming outwards from each limit.
    p.noteHeight = 50.0;
    p.zoomRows (1.0);
    EXPECT_EQ (p.noteHeight.get(), 50.0);
    p.noteHeight = 8.0;
    p.zoomRows (-3.0);
    EXPECT_EQ (p.noteHeight.get(), 8.0);
}

TEST_F (MidiDetailPanel, SeveralClipsShareOneTimeLineAndANewNoteGoesToTheFocusedClip)
{
    auto& p = open ({ "m1", "m2" });
    ASSERT_TRUE (p.isMultiClip());
    ASSERT_EQ (p.model->notes.size(), 3u);
    // With several clips open a note's id gets its clip in front, so equal ids in two clips stay
    // apart.
    EXPECT_EQ (p.model->notes[2].id, "m2::72_5.500000_90");
    EXPECT_EQ (p.selectionKey(), "m1,m2");

    vm->focusedMidiClipId = std::string ("m2");
    // The two notes of m1, the clip without the focus.
    EXPECT_EQ (p.dimmedNoteIds().size(), 2u);
    fake->on.applyMidiNoteEdits = returns (true);
    RollEditBatch drawn;
    // Start 8 is 0.25 s on the timeline, 4.75 s before m2 begins. Batch times count from the
    // clip's start, so the note is held at 0 instead of going negative.
    drawn.additions = { { 8, 4, 50, 99 } }; // over m1, but m2 has the focus
    p.applyEdits (drawn);
    ASSERT_EQ (fake->count ("applyMidiNoteEdits"), 1);
    const auto call = fake->lastCall ("applyMidiNoteEdits");
    EXPECT_EQ (call->args[0], "m2");
    const auto batch = json::parse (call->args[1]).value_or (json::Json());
    ASSERT_EQ (batch["add"].size(), 1u);
    EXPECT_EQ (batch["add"][0]["velocity"], 99);
    EXPECT_EQ (batch["add"][0]["startTime"], 0.0) << "before m2's start: held at its start";
}

TEST_F (MidiDetailPanel, QuantisingSeveralClipsSendsEachItsOwnIds)
{
    auto& p = open ({ "m1", "m2" });
    fake->on.quantizeNotes = returns (true);
    p.selectedNoteIds = std::set<std::string> { "m1::60_1.000000_100", "m2::72_5.500000_90" };
    p.gridSubdivision = GridSubdivision::sixteenth;
    p.quantizeSelectedNotes();
    ASSERT_EQ (fake->count ("quantizeNotes"), 2);
    // Collected by clip, so the test does not depend on which clip is sent first.
    std::map<std::string, std::string> idsByClip;
    for (const auto& c : fake->calls())
        if (c.method == "quantizeNotes")
        {
            idsByClip[c.args[0]] = c.args[1];
            EXPECT_EQ (c.args[2], "1/4 beat");
        }
    EXPECT_EQ (idsByClip["m1"], R"(["60_1.000000_100"])");
    // The timeline start 5.5 less the clip's start 5 gives 0.5, and the id is rebuilt with it. The
    // id of m1 keeps its number because that clip starts at 0.
    EXPECT_EQ (idsByClip["m2"], R"(["72_0.500000_90"])") << "the engine's clip time, no composite id";
}

TEST_F (MidiDetailPanel, CopyAndPasteAtTheCursorKeepVelocities)
{
    auto& p = open ({ "m1" });
    fake->on.applyMidiNoteEdits = returns (true);
    // A single open clip has plain ids, without the clip in front.
    p.selectedNoteIds = std::set<std::string> { "67_2.000000_80" };
    p.copySelectedNotes();
    ASSERT_TRUE (p.hasCopiedNotes());
    p.cursorPosition = 96.0; // 3 s at 120 bpm
    ASSERT_TRUE (p.pasteNotesAtCursor());
    const auto batch = lastBatch();
    ASSERT_TRUE (batch);
    ASSERT_EQ ((*batch)["add"].size(), 1u);
    EXPECT_EQ ((*batch)["add"][0]["startTime"], 3.0);
    EXPECT_EQ ((*batch)["add"][0]["velocity"], 80);
    EXPECT_EQ ((*batch)["add"][0]["pitch"], 67);
}

TEST_F (MidiDetailPanel, TheProbeNamesTheOpenedClipAndTheNotesTheEngineHolds)
{
    open ({ "m1" });
    // Not const: the lambda below holds it by reference, so after the second probe the same lambda
    // reads the new values.
    auto values = uitest::midiProbe (*vm, midiData);
    const auto value = [&] (const std::string& key) {
        for (const auto& v : values)
            if (v.id == key)
                return v.text;
        // Tells an entry that is absent from one whose text is empty.
        return std::string ("missing");
    };
    EXPECT_EQ (value ("midi.isMidiDetailOpen"), "1");
    EXPECT_EQ (value ("midi.focusedClipId"), "m1");
    EXPECT_EQ (value ("midi.focusedClipNoteCount"), "2");

    // All clips shown with none focused: the piano roll's first clip.
    open ({ "m1", "m2" });
    // The count stays 2, the notes of m1 alone, although three notes are shown.
    vm->focusedMidiClipId = std::nullopt;
    values = uitest::midiProbe (*vm, midiData);
    EXPECT_EQ (value ("midi.focusedClipId"), "m1");
    EXPECT_EQ (value ("midi.focusedClipNoteCount"), "2");
}
