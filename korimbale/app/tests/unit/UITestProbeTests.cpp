/*
 * Opens small sessions through the edit view model fixture and checks the id and text pairs that
 * the uitest probe functions return, as well as the uitest actions that stand for buttons. A
 * session's JSON goes through bound() into the view model, the slices copy from it, and the probes
 * turn the result into strings. Actions run the other way: they call the edit view model, whose
 * engine calls end in callbacks on the fake. Delayed work runs only when a test advances the
 * queue, so the order of action, advance and check matters.
 */
#include "ViewModels/EditStateSlices.h"
#include "ViewModels/UITestProbes.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
/** Lane 0 (engine 7) audio with B (5-6 s) and C (2-3 s); lane 1 (engine 8) MIDI with A (0-4 s). */
const std::string session = R"({"tracks":[{"track_name":"Audio","track_id":7,"clips":[{"clip_id":"B","start_time":5,"end_time":6},)"
                            R"({"clip_id":"C","start_time":2,"end_time":3}]},{"track_name":"Keys","track_id":8,"tags":["midi"],"clips":[)"
                            R"({"clip_id":"A","start_time":0,"end_time":4}]}]})";
// With no tracks there is neither a clip nor a lane to read, so each probe has to fall back to its
// nothing value.
const std::string empty = R"({"tracks":[]})";

// Adds to the shared fixture the two slices that the clip and recording probes read. As members of
// the derived struct they are destroyed before the fixture's own members, so they go before the
// edit view model they observe.
struct UITestProbes : ::testing::Test, test::EditViewModelFixture
{
    TimelineStateViewModel timelineState;
    RecordingStateViewModel recordingState;

    // Binds the session first, since the slices need an edit view model to observe, then hands the
    // engine manager to the MIDI store. Running the pending queue last lets work posted during
    // these steps finish before a test reads anything.
    EditViewModel& open (const std::string& timeline)
    {
        auto& m = bound (timeline);
        midiData.setEngineManager (*manager);
        timelineState.observe (m);
        recordingState.observe (m);
        queue.runPending();
        return m;
    }

    // Runs the four probes and merges their lists into one map, so a test can look up a value by
    // id whichever probe gave it. Pinned ids are not remembered between calls: without the
    // argument the pinned values are those of an empty list. Looking up an id that no probe wrote
    // gives an empty text, which fails against an expected number.
    std::map<std::string, std::string> values (const std::vector<std::string>& pinned = {}, double offset = 0)
    {
        std::map<std::string, std::string> all;
        for (const auto& list : { uitest::clipProbe (*vm, timelineState, offset, pinned), uitest::engineProbe (vm->tracks.get(), false),
                                  uitest::midiProbe (*vm, midiData), uitest::recordingProbe (recordingState) })
            for (const auto& v : list)
                all[v.id] = v.text;
        return all;
    }
};
} // namespace

// The casts choose the integer form, because a plain int converts equally well to a 64-bit integer
// and to a double. Doubles have six fixed decimals, so 0.1f, which widens to about 0.1000000015,
// still reads 0.100000.
TEST (UITestProbeText, IntegersAndDoublesAreWrittenAsTheProbesShowThem)
{
    EXPECT_EQ (uitest::probeText ((std::int64_t) 0), "0");
    EXPECT_EQ (uitest::probeText ((std::int64_t) -42), "-42");
    EXPECT_EQ (uitest::probeText ((std::int64_t) 1234567), "1234567") << "no grouping";
    EXPECT_EQ (uitest::probeText (1.5), "1.500000");
    EXPECT_EQ (uitest::probeText (-1.0), "-1.000000");
    EXPECT_EQ (uitest::probeText ((double) 0.1f), "0.100000") << "a float widened, six decimals";
}

TEST (UITestProbeText, TheVisibleBarMarkersFollowZoomScrollAndWidth)
{
    // At 120 BPM a bar of four beats lasts 2 s, which is 200 points at 100 points per second. A
    // width of 1000 spans five bars and 8 are expected; 2000 spans ten and 13 are expected, so
    // three bars come on top. At 30 points per second 1000 points span 16 whole bars, so bars 0 to
    // 18 count, and every second one of them gives 10.
    const struct
    {
        // Both are floats, so the table can hold a NaN and a scale as small as 1e-30, for which
        // the count must be 0 instead of a conversion of a value no integer can hold.
        float pps, bpm;
        double width, offset;
        std::int64_t expected;
    } cases[] = {
        { 100, 120, 1000, 0, 8 },    // the initial zoom
        { 30, 120, 1000, 0, 10 },    // 60 points a bar: every second bar
        { 10, 120, 1000, 0, 14 },    // 20 points a bar: every fourth
        { 100, 120, 1000, 1000, 9 }, // scrolled by five bars
        { 100, 120, 400, 0, 8 },     // narrower than 1000 counts as 1000
        { 100, 120, 2000, 0, 13 },
        { 100, 60, 1000, 0, 5 },
        { 0, 120, 1000, 0, 0 }, // no zoom: nothing finite to count
        { 100, 0, 1000, 0, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 120, 1000, 0, 0 },
        { 1e-30f, 120, 1000, 0, 0 }, // bars beyond any integer
    };
    for (const auto& c : cases)
        EXPECT_EQ (uitest::visibleBarMarkerCount (c.pps, c.bpm, c.width, c.offset), c.expected) << c.pps << " pps, " << c.bpm << " BPM, " << c.width << " wide, at " << c.offset;
}

// Absent times and note counts read -1, so they cannot be confused with a clip at 0 s or a clip
// without notes. Absent ids are empty texts and plain counts are 0.
TEST_F (UITestProbes, AnEmptySessionShowsEveryValueAtItsNothingValue)
{
    open (empty);
    // Comparing whole vectors fixes the order of the values as well as their texts, so adding a
    // probe value or moving one means changing this list too.
    const std::vector<uitest::ProbeValue> expected {
        { "engine.totalClipCount", "0" },
        { "engine.selectedClipCount", "0" },
        { "engine.disabledClipCount", "0" },
        { "engine.selectedClipStartTime", "-1.000000" },
        { "engine.selectedClipDuration", "-1.000000" },
        { "engine.selectedClipFadeIn", "-1.000000" },
        { "engine.selectedClipFadeOut", "-1.000000" },
        { "engine.selectedClip0StartTime", "-1.000000" },
        { "engine.selectedClip1StartTime", "-1.000000" },
        { "engine.selectedClip0Id", "" },
        { "engine.selectedClip1Id", "" },
        { "engine.pinnedClip0Id", "" },
        { "engine.pinnedClip1Id", "" },
        { "engine.pinnedClip0StartTime", "-1.000000" },
        { "engine.pinnedClip1StartTime", "-1.000000" },
        { "editor.timelinePixelsPerSecond", "100.000000" },
        { "editor.timelineScrollOffset", "0.000000" },
        { "editor.visibleBarMarkerCount", "8" },
        { "editor.startMarkerTime", "0.000000" },
    };
    EXPECT_EQ (uitest::clipProbe (*vm, timelineState, 0, {}), expected);
    // With no tracks at all the total is still 1 when the second argument is true, while the audio
    // and MIDI counts stay 0. The helper values() passes false, which gives the plain total.
    EXPECT_EQ (uitest::engineProbe ({}, true),
               (std::vector<uitest::ProbeValue> { { "engine.audioTrackCount", "0" }, { "engine.midiTrackCount", "0" }, { "engine.totalTrackCount", "1" } }));
    EXPECT_EQ (uitest::midiProbe (*vm, midiData), (std::vector<uitest::ProbeValue> {
                                                      { "midi.isMidiDetailOpen", "0" },
                                                      { "midi.focusedClipId", "" },
                                                      { "midi.resolvedEngineClipId", "" },
                                                      { "midi.clipIdWasResolved", "0" },
                                                      { "midi.focusedClipNoteCount", "-1" },
                                                      { "midi.midiTrackCount", "0" },
                                                      { "midi.selectedMidiClipCount", "0" },
                                                      { "midi.firstMidiClipId", "" },
                                                      { "midi.firstMidiClipNoteCount", "-1" },
                                                  }));
    // The recording flag is written as true or false, unlike the MIDI flags above, which are 0 or
    // 1.
    EXPECT_EQ (uitest::recordingProbe (recordingState),
               (std::vector<uitest::ProbeValue> { { "recording.isRecording", "false" }, { "recording.waveformSampleCount", "0" }, { "recording.clipId", "" } }));
    // The lists have 19, 3, 9 and 3 values, 34 together. The map would merge equal ids, so this
    // size also shows that no two probes share one.
    EXPECT_EQ (values().size(), 34u);
}

// Two orders meet here. Pinning goes by track and then by start time, which gives C and B, while
// the single selected clip values follow the order of the clips in the session, where B is listed
// before C.
TEST_F (UITestProbes, SelectingTheFirstTwoClipsPinsThemInTrackThenTimeOrder)
{
    auto& m = open (session);
    // A on lane 1 at 0 s, C and B on lane 0: C (2 s) comes before B (5 s), then A.
    const auto pinned = uitest::selectFirstTwoClips (m);
    // An assertion that ends the test, because the next lines dereference the optional.
    ASSERT_TRUE (pinned.has_value());
    EXPECT_EQ (*pinned, (std::vector<std::string> { "C", "B" }));
    auto v = values (*pinned);
    EXPECT_EQ (v["engine.selectedClipCount"], "2");
    EXPECT_EQ (v["engine.selectedClip0Id"], "C");
    EXPECT_EQ (v["engine.selectedClip1Id"], "B");
    EXPECT_EQ (v["engine.selectedClip0StartTime"], "2.000000");
    EXPECT_EQ (v["engine.selectedClip1StartTime"], "5.000000");
    EXPECT_EQ (v["engine.selectedClipStartTime"], "5.000000") << "the first selected in clip order is B";
    EXPECT_EQ (v["engine.selectedClipDuration"], "1.000000");
    EXPECT_EQ (v["engine.pinnedClip0StartTime"], "2.000000");
    EXPECT_EQ (v["engine.audioTrackCount"], "1");
    EXPECT_EQ (v["engine.midiTrackCount"], "1");
    EXPECT_EQ (v["engine.totalTrackCount"], "2");
    EXPECT_EQ (v["midi.firstMidiClipId"], "A");
    EXPECT_EQ (v["midi.selectedMidiClipCount"], "0");

    // A pinned clip that is gone keeps its id on show; its time is -1.
    publish (R"({"tracks":[{"track_name":"Audio","track_id":7,"clips":[{"clip_id":"B","start_time":5,"end_time":6}]}]})");
    v = values (*pinned);
    EXPECT_EQ (v["engine.pinnedClip0Id"], "C");
    EXPECT_EQ (v["engine.pinnedClip0StartTime"], "-1.000000");
    EXPECT_EQ (v["engine.pinnedClip1StartTime"], "5.000000");

    // One clip is not enough: nothing changes.
    m.deselectAllClips();
    // Only B is left in the session after the publish above, so there is no second clip to pick
    // and the result is empty.
    EXPECT_FALSE (uitest::selectFirstTwoClips (m).has_value());
    EXPECT_EQ (values()["engine.selectedClipCount"], "0");
}

// Follows add and delete from the uitest action to the engine callback, first without a focused
// clip and then with one. The callbacks write each call as a text, so one comparison covers clip,
// start, length and pitch.
TEST_F (UITestProbes, TheMidiButtonsDriveTheEngineThroughTheEditViewModel)
{
    auto& m = open (session);
    std::vector<std::string> added, deleted;
    // The callback gets its texts as pointers and copies them into strings at once, so the
    // recorded calls do not depend on how long the engine's texts live. Returning true reports
    // success to the caller.
    fake->on.addMidiNote = [&] (ZorviEngineBindings::Text clip, double start, double length, int pitch) {
        added.push_back (std::string (*clip) + " " + uitest::probeText (start) + " " + uitest::probeText (length) + " " + std::to_string (pitch));
        return true;
    };
    fake->on.deleteMidiNote = [&] (ZorviEngineBindings::Text clip, ZorviEngineBindings::Text note) {
        deleted.push_back (std::string (*clip) + " " + std::string (*note));
        return true;
    };

    // Without a focused clip the first MIDI clip is the target: no notes yet,
    // so the note goes at 0.1 s, one beat (0.5 s at 120 BPM) long.
    uitest::deleteFirstNoteFromFocusedClip (m, midiData, queue);
    EXPECT_TRUE (deleted.empty()) << "no note to delete";
    uitest::addTestNoteToFocusedClip (m, midiData, queue);
    // The parts are clip A, start 0.1 s, length 0.5 s and pitch 67.
    ASSERT_EQ (added, (std::vector<std::string> { "A 0.100000 0.500000 67" }));
    EXPECT_EQ (values()["midi.firstMidiClipNoteCount"], "1") << "the store holds the added note";

    // A focused clip whose last note ends at 3.5 s: the next one at 3.6 s.
    midiData.getMidiDataForClip ("A")->notes = { MidiNote ("60_3.000000_0", 60, 3.0, 0.5, 100, false, {}, {}, {}, {}, {}, {}, {}, {}) };
    uitest::selectFirstMidiClipAndOpenDetail (m, midiData);
    auto v = values();
    EXPECT_EQ (v["midi.isMidiDetailOpen"], "1");
    EXPECT_EQ (v["midi.focusedClipId"], "A");
    EXPECT_EQ (v["midi.resolvedEngineClipId"], "A") << "no mapping: the id itself";
    EXPECT_EQ (v["midi.clipIdWasResolved"], "0");
    EXPECT_EQ (v["midi.selectedMidiClipCount"], "1");
    EXPECT_TRUE (fake->called ("getMidiDataForTrack")) << "opening loads the clip's notes";
    // Opening the detail has just asked the engine for notes, so the known note is put back. The
    // start expected next depends on it: 3.0 + 0.5 is the end at 3.5 s, and 0.1 s later is 3.6 s.
    midiData.getMidiDataForClip ("A")->notes = { MidiNote ("60_3.000000_0", 60, 3.0, 0.5, 100, false, {}, {}, {}, {}, {}, {}, {}, {}) };
    uitest::addTestNoteToFocusedClip (m, midiData, queue);
    EXPECT_EQ (added.back(), "A 3.600000 0.500000 67");
    uitest::deleteFirstNoteFromFocusedClip (m, midiData, queue);
    // The first note goes, the one at 3.0 s, not the one just added at 3.6 s.
    EXPECT_EQ (deleted, (std::vector<std::string> { "A 60_3.000000_0" }));
    // Counted after both edits and before the queue moves, so the increase comes from the delayed
    // reload and not from the load made on opening.
    const auto loadsBefore = fake->count ("getMidiDataForTrack");
    queue.advance (0.25);
    EXPECT_GT (fake->count ("getMidiDataForTrack"), loadsBefore) << "the clip is reloaded a moment after an edit";
    EXPECT_EQ (analytics.events.back().name, "midi_note_deleted");
}

// The action asks for a new track at once and adds the clip later from a queued step, which picks
// its track when it runs.
TEST_F (UITestProbes, TheTestClipGoesOnTheLastMidiTrackASecondLater)
{
    auto& m = open (session);
    // Reports success without publishing a new track, so the session still has engine track 8 as
    // its only MIDI track when the second is over.
    fake->on.newMidiTrack = [] { return true; };
    std::vector<std::pair<std::string, std::string>> clips;
    fake->on.addMidiClipToTrack = [&] (ZorviEngineBindings::Text track, double, ZorviEngineBindings::Text notes) {
        clips.emplace_back (std::string (*track), std::string (*notes));
        return true;
    };
    uitest::createMidiTrackWithTestClip (m, midiData, queue);
    EXPECT_EQ (fake->count ("newMidiTrack"), 1);
    // The two advances stop at 0.9 s and 1.1 s, one on each side of the one second delay.
    queue.advance (0.9);
    EXPECT_TRUE (clips.empty());
    queue.advance (0.2);
    ASSERT_EQ (clips.size(), 1u);
    EXPECT_EQ (clips[0].first, "8") << "the MIDI track there is, the new one not having appeared";
    // The length covers the whole note text, while only its first line is compared below. A change
    // to any later note that alters the length shows up here.
    EXPECT_EQ (clips[0].second.size(), 295u);
    const std::string firstLine = "[\n    {\"pitch\": 60, \"startBeat\": 0.0, \"lengthBeats\": 1.0, \"velocity\": 100},\n";
    EXPECT_EQ (clips[0].second.substr (0, firstLine.size()), firstLine);
    const auto loads = fake->count ("getMidiDataForTrack");
    queue.advance (0.6);
    EXPECT_GT (fake->count ("getMidiDataForTrack"), loads);

    // Without an engine nothing is asked.
    EditViewModel alone (viewModelServices());
    // The count stays at the 1 from the first call, so a view model that was not bound to an
    // engine returns before asking for a track.
    uitest::createMidiTrackWithTestClip (alone, midiData, queue);
    EXPECT_EQ (fake->count ("newMidiTrack"), 1);
}
