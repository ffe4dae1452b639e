/*
 * Exercises the MIDI data manager against a fake engine whose JSON answers the tests write
 * themselves. Track documents fill a table of clip entries keyed by engine clip id, and UI clip
 * ids are resolved to those entries by their times. Live note events take a second path:
 * loadLiveMidiNotes pairs note-ons with note-offs, across calls if need be, and
 * addLiveMidiNotesToClip merges the result into an entry. Some notifications and entry renewals
 * wait on the shared queue, so a test must call runPending before it can see them. Tests that need
 * the engine call connect first.
 */
#include "Managers/MidiDataManager.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
struct MidiData : ::testing::Test, test::EngineManagerFixture
{
    // The queue comes from a base class, and bases are built before members, so it exists when the
    // manager is constructed.
    std::unique_ptr<MidiDataManager> midi = std::make_unique<MidiDataManager> (queue);

    // Drains the work that starting leaves on the queue before the manager is attached, so that
    // later checks of pendingCount and of notices see only what the test itself caused.
    void connect()
    {
        start();
        queue.runPending();
        midi->setEngineManager (*manager);
    }

    // Replaces the answer for all following calls, whichever track is asked for; the fake goes on
    // counting calls, which is how the tests tell a new read from a skipped one.
    void engineAnswers (const std::string& trackDocument) { fake->on.getMidiDataForTrack = returns (std::optional<std::string> (trackDocument)); }
    void liveEvents (const std::string& list) { fake->on.getLiveMidiNotes = returns (std::optional<std::string> (list)); }

    // Takes a length but writes an end time: start 4 and length 2 give endTime 6. Times of notes
    // passed in are on the same timeline as the clip's start, not relative to it.
    static std::string clipDoc (const std::string& id, double start, double length, const std::string& notes = "[]")
    {
        return R"({"clipId":")" + id + R"(","startTime":)" + std::to_string (start) + R"(,"endTime":)" + std::to_string (start + length)
               + R"(,"sourceDuration":)" + std::to_string (length) + R"(,"notes":)" + notes + "}";
    }
    static std::string trackDoc (const std::string& clips) { return R"({"trackId":"1","clips":[)" + clips + "]}"; }

    static std::string noteOn (int pitch, double time, int velocity, int channel = 1)
    {
        return R"({"pitch":)" + std::to_string (pitch) + R"(,"velocity":)" + std::to_string (velocity) + R"(,"startTime":)" + std::to_string (time)
               + R"(,"startBeat":0,"isNoteOn":true,"channel":)" + std::to_string (channel) + "}";
    }
    // Pitch and channel are what tie this event to an earlier note-on; the velocity is always 0.
    static std::string noteOff (int pitch, double time, int channel = 1)
    {
        return R"({"pitch":)" + std::to_string (pitch) + R"(,"velocity":0,"startTime":)" + std::to_string (time)
               + R"(,"startBeat":0,"isNoteOn":false,"channel":)" + std::to_string (channel) + "}";
    }
};
} // namespace

TEST_F (MidiData, AskingForAClipMakesOneEntryAndAGivenDurationSetsItsLength)
{
    int tableChanges = 0;
    auto c = midi->clipData.onChange ([&] (const MidiDataManager::ClipTable&) { ++tableChanges; });
    const auto first = midi->getMidiDataForClip ("c", 4.0);
    EXPECT_EQ (tableChanges, 1);
    EXPECT_DOUBLE_EQ (first->clipLength, 4.0);
    // Asking again without a duration returns the same object, leaves its length at 4 and does not
    // report a table change.
    EXPECT_EQ (midi->getMidiDataForClip ("c"), first);
    EXPECT_DOUBLE_EQ (first->clipLength, 4.0);
    EXPECT_EQ (tableChanges, 1);
    // An id that was never matched to an engine clip resolves to itself.
    EXPECT_EQ (midi->resolvedEngineClipId ("c"), "c");
}

TEST_F (MidiData, WithoutAnEngineManagerReadsLogAndChangeNothing)
{
    test::LogCapture log;
    midi->loadMidiDataFromEngine ("1");
    EXPECT_TRUE (log.contains ("MidiDataManager: No engine available to load MIDI data"));
    EXPECT_TRUE (midi->loadLiveMidiNotes ("1", 0.0).empty());
    EXPECT_TRUE (log.contains ("MidiDataManager: No engine available to load live MIDI notes"));
    EXPECT_TRUE (midi->clipData->empty());
}

TEST_F (MidiData, ALoadFillsTheTableByEngineIdAndNotifiesOnALaterTurn)
{
    connect();
    // The clip starts at 2.0 and the note at 2.5, so the stored note starts at 0.5, relative to
    // its clip.
    engineAnswers (trackDoc (clipDoc ("e1", 2.0, 4.0, R"([{"noteId":"n","pitch":64,"startTime":2.5,"length":0.5,"velocity":90}])")));
    int notices = 0;
    auto c = midi->changed.connect ([&] { ++notices; });
    midi->loadMidiDataFromEngine ("1");
    const auto data = midi->clipData->at ("e1");
    ASSERT_EQ (data->notes->size(), 1u);
    EXPECT_DOUBLE_EQ (data->notes.get()[0].startTime, 0.5);
    EXPECT_DOUBLE_EQ (data->clipLength, 4.0);
    // The load itself may already have notified, so only the one further notice from the queued
    // turn is counted.
    const auto noticesBefore = notices;
    queue.runPending();
    EXPECT_EQ (notices, noticesBefore + 1);
}

TEST_F (MidiData, ALoadedTrackIsAskedForAgainOnlyWhenForcedClearedOrFailed)
{
    connect();
    engineAnswers (trackDoc (clipDoc ("e1", 0, 4)));
    midi->loadMidiDataFromEngine ("1");
    midi->loadMidiDataFromEngine ("1");
    EXPECT_EQ (fake->count ("getMidiDataForTrack"), 1);
    midi->loadMidiDataFromEngine ("1", true);
    EXPECT_EQ (fake->count ("getMidiDataForTrack"), 2);
    midi->clearDataForTrack ("1");
    midi->loadMidiDataFromEngine ("1");
    EXPECT_EQ (fake->count ("getMidiDataForTrack"), 3);

    // An empty object is valid JSON but no track document. Both loads of track 2 therefore reach
    // the engine, taking the count from 3 to 5.
    engineAnswers ("{}");
    test::LogCapture log;
    midi->loadMidiDataFromEngine ("2");
    midi->loadMidiDataFromEngine ("2");
    EXPECT_EQ (fake->count ("getMidiDataForTrack"), 5) << "a document that failed to decode marks nothing loaded";
    EXPECT_TRUE (log.contains ("MidiDataManager: Failed to decode MIDI data: "));
    EXPECT_TRUE (log.contains ("MidiDataManager: Raw JSON response: {}"));
}

TEST_F (MidiData, AClipWithoutAnIdIsLeftOutWhileTheTrackStillLoads)
{
    connect();
    // The first clip has no clipId and the second is complete, so one bad entry must cost neither
    // its neighbour nor the track's loaded mark.
    engineAnswers (trackDoc (R"({"startTime":0,"endTime":2},)" + clipDoc ("e2", 4, 2)));
    test::LogCapture log;
    midi->loadMidiDataFromEngine ("1");
    EXPECT_EQ (midi->clipData->size(), 1u);
    EXPECT_EQ (midi->clipData->count ("e2"), 1u);
    EXPECT_TRUE (log.contains ("Skipped 1 clip(s) of track 1 without a usable clip id"));
    midi->loadMidiDataFromEngine ("1");
    EXPECT_EQ (fake->count ("getMidiDataForTrack"), 1) << "marked as loaded";
}

TEST_F (MidiData, UiClipIdsResolveByStartWithinAHundredthAndLengthWithinAHundredth)
{
    connect();
    // Listed with e2 first on purpose for the log check below, which expects the ids in sorted
    // order.
    engineAnswers (trackDoc (clipDoc ("e2", 4.0, 4.0) + "," + clipDoc ("e1", 0.0, 4.0)));
    struct Row
    {
        std::string uiClipId;
        std::optional<double> start, length;
        std::string resolved;
    };
    // u1 is 0.005 from e2's start and u2 is 0.004 from e1's length, both within 0.01. u3 misses by
    // 0.02, and u4 has the right start but a length off by 1. u5 gives no times, and with two
    // clips loaded there is nothing to choose by.
    const Row rows[] = {
        { "u1", 4.005, std::nullopt, "e2" },
        { "u2", 0.0, 4.004, "e1" },
        { "u3", 4.02, std::nullopt, "u3" },
        { "u4", 0.0, 3.0, "u4" },
        { "u5", std::nullopt, std::nullopt, "u5" },
    };
    for (const auto& row : rows)
    {
        test::LogCapture log;
        midi->loadMidiDataForClipFromEngine (row.uiClipId, "1", false, row.start, row.length);
        EXPECT_EQ (midi->resolvedEngineClipId (row.uiClipId), row.resolved) << row.uiClipId;
        // A row that resolves to its own id is one without a match, which must be logged as a
        // warning instead of a resolution.
        if (row.resolved == row.uiClipId)
            EXPECT_TRUE (log.contains ("MidiDataManager: Warning - clip " + row.uiClipId
                                       + " not found after loading track 1. Loaded engine clipIds: [\"e1\", \"e2\"]"));
        else
            EXPECT_TRUE (log.contains ("MidiDataManager: Resolved UI clipId " + row.uiClipId + " → engine clipId " + row.resolved));
    }
    const auto before = midi->clipData->size();
    EXPECT_EQ (midi->getMidiDataForClip ("u1"), midi->clipData->at ("e2")) << "a resolved UI id finds the engine's entry";
    EXPECT_EQ (midi->clipData->size(), before);
}

// Mended: with one clip loaded, any UI clip id took it, whatever its times.
TEST_F (MidiData, ASingleLoadedClipIsTakenOnlyWhenItsTimesMatchOrNoneAreGiven)
{
    connect();
    engineAnswers (trackDoc (clipDoc ("only", 0.0, 4.0)));
    // Being the only candidate is not enough once times are given: 8.0 is nowhere near the clip's
    // start of 0.0.
    midi->loadMidiDataForClipFromEngine ("other", "1", false, 8.0, 4.0);
    EXPECT_EQ (midi->resolvedEngineClipId ("other"), "other");
    midi->loadMidiDataForClipFromEngine ("same", "1", false, 0.0, 4.0);
    EXPECT_EQ (midi->resolvedEngineClipId ("same"), "only");
    midi->loadMidiDataForClipFromEngine ("untimed", "1");
    EXPECT_EQ (midi->resolvedEngineClipId ("untimed"), "only");
}

// Mended: the store kept the previous session's clips and loaded tracks, so
// a track of the next session with the same id showed the old notes.
TEST_F (MidiData, LoadsAcrossASessionSwitchShowTheNewSessionsNotes)
{
    connect();
    engineAnswers (trackDoc (clipDoc ("1", 0.0, 4.0, R"([{"noteId":"old","pitch":60,"startTime":0,"length":1}])")));
    // Fills all that a session switch has to drop: the table entry, the mapping from ui-1 to 1 and
    // the mark that track 1 is loaded.
    midi->loadMidiDataForClipFromEngine ("ui-1", "1", false, 0.0, 4.0);
    ASSERT_EQ (midi->getMidiDataForClip ("1")->notes.get()[0].id, "old");

    fake->on.newSession = returns (true);
    ASSERT_TRUE (manager->newSession());
    // Checked without running the queue, so the clearing has to happen inside newSession and not
    // on a later turn.
    EXPECT_TRUE (midi->clipData->empty()) << "emptied at once, before any read of the new session";
    EXPECT_TRUE (midi->clipIdToEngineId().empty());

    engineAnswers (trackDoc (clipDoc ("1", 0.0, 2.0, R"([{"noteId":"new","pitch":72,"startTime":0,"length":1}])")));
    const auto asked = fake->count ("getMidiDataForTrack");
    // Not forced, so the engine is asked only if the loaded mark went away with the old session.
    midi->loadMidiDataFromEngine ("1");
    EXPECT_EQ (fake->count ("getMidiDataForTrack"), asked + 1) << "the engine is asked again";
    ASSERT_EQ (midi->clipData->at ("1")->notes->size(), 1u);
    EXPECT_EQ (midi->clipData->at ("1")->notes.get()[0].id, "new");

    const auto session = folder.child ("S.dravoedit");
    session.replaceWithText ("<EDIT/>");
    fake->on.loadEdit = returns (true);
    ASSERT_TRUE (manager->loadSessionFromURL (session));
    EXPECT_TRUE (midi->clipData->empty());
    fake->on.loadEdit = returns (false);
    // Added after the successful load emptied the table, to show that the failed load below leaves
    // it alone.
    midi->getMidiDataForClip ("kept");
    EXPECT_FALSE (manager->loadSessionFromURL (session));
    EXPECT_EQ (midi->clipData->count ("kept"), 1u) << "a load that failed changes no session";
}

TEST_F (MidiData, AddedNotesAreTemporaryAndTheEntryIsRenewedOnALaterTurn)
{
    connect();
    const auto data = midi->getMidiDataForClip ("c");
    int notices = 0;
    auto c = midi->changed.connect ([&] { ++notices; });
    midi->addNoteToClip ("c", 60, 1.0, 0.5, 100);
    ASSERT_EQ (data->notes->size(), 1u);
    // With a start position of 0, rfind can match only at the beginning, so this tests for the
    // prefix.
    EXPECT_EQ (data->notes.get()[0].id.rfind ("temp_", 0), 0u);
    const auto noticesAfterAdd = notices;
    queue.runPending();
    EXPECT_GT (notices, noticesAfterAdd);
    // The note went into the old object at once; the queued turn then puts a different object with
    // equal notes into the table. Code that holds on to an entry across turns may hold one the
    // table no longer has.
    EXPECT_NE (midi->clipData->at ("c"), data) << "a new object with the same notes";
    EXPECT_EQ (midi->clipData->at ("c")->notes.get(), data->notes.get());
}

TEST_F (MidiData, LiveNotesInOneBatchGetTheirLengthAtOnce)
{
    connect();
    liveEvents ("[" + noteOn (60, 10.25, 90) + "," + noteOff (60, 10.75) + "]");
    const auto notes = midi->loadLiveMidiNotes ("1", 10.0);
    ASSERT_EQ (notes.size(), 1u);
    // The id is made of pitch, engine time and velocity. It keeps the engine's 10.25, while
    // startTime is relative to the recording start of 10.0.
    EXPECT_EQ (notes[0].id, "60_10.25_90");
    EXPECT_DOUBLE_EQ (notes[0].startTime, 0.25);
    EXPECT_DOUBLE_EQ (notes[0].duration, 0.5);
    EXPECT_EQ (notes[0].velocity, 90);
}

TEST_F (MidiData, LiveNotesAcrossTwoBatchesFirstShowATenthThenTheirLengthInPlace)
{
    connect();
    const auto clip = midi->getMidiDataForClip ("rec");

    liveEvents ("[" + noteOn (60, 10.25, 90) + "]");
    const auto first = midi->loadLiveMidiNotes ("1", 10.0);
    ASSERT_EQ (first.size(), 1u);
    // A note still held has no length yet, so it is reported with 0.1 until its note-off arrives.
    EXPECT_DOUBLE_EQ (first[0].duration, 0.1);
    midi->addLiveMidiNotesToClip ("rec", first);

    // This batch holds no note-on; the manager must remember the earlier one and return it under
    // the same id, now lasting 10.75 - 10.25 = 0.5. The merge relies on that id to find the note
    // already in the clip.
    liveEvents ("[" + noteOff (60, 10.75) + "]");
    const auto second = midi->loadLiveMidiNotes ("1", 10.0);
    ASSERT_EQ (second.size(), 1u);
    EXPECT_EQ (second[0].id, first[0].id);
    EXPECT_DOUBLE_EQ (second[0].duration, 0.5);
    midi->addLiveMidiNotesToClip ("rec", second);

    ASSERT_EQ (clip->notes->size(), 1u) << "updated in place, not added";
    EXPECT_DOUBLE_EQ (clip->notes.get()[0].duration, 0.5);
}

TEST_F (MidiData, LiveNoteEdgeCases)
{
    // Waiting notes carry over from one call to the next, so each case uses a pitch of its own.
    connect();
    // A note-off a millisecond later lasts at least a hundredth.
    liveEvents ("[" + noteOn (61, 1.0, 80) + "," + noteOff (61, 1.001) + "]");
    EXPECT_DOUBLE_EQ (midi->loadLiveMidiNotes ("1", 0.0)[0].duration, 0.01);

    // Two note-ons of one key: both reported, only the second waits.
    liveEvents ("[" + noteOn (62, 1.0, 80) + "," + noteOn (62, 1.5, 81) + "," + noteOff (62, 2.0) + "]");
    const auto both = midi->loadLiveMidiNotes ("1", 0.0);
    ASSERT_EQ (both.size(), 2u);
    EXPECT_DOUBLE_EQ (both[0].duration, 0.1);
    // The note-off at 2.0 closes the note-on at 1.5, while the one at 1.0 keeps the provisional
    // 0.1.
    EXPECT_DOUBLE_EQ (both[1].duration, 0.5);

    // Another channel is another key; a start before the recording is 0;
    // a velocity above 127 is capped.
    liveEvents ("[" + noteOn (63, 0.5, 200, 2) + "," + noteOff (63, 1.0, 1) + "]");
    const auto other = midi->loadLiveMidiNotes ("1", 1.0);
    ASSERT_EQ (other.size(), 1u);
    EXPECT_DOUBLE_EQ (other[0].startTime, 0.0);
    EXPECT_EQ (other[0].velocity, 127);
    EXPECT_DOUBLE_EQ (other[0].duration, 0.1) << "still sounding";
    // The note on channel 2 is still waiting here. Once forgotten, its note-off at 2.0 has nothing
    // to complete and yields no note.
    midi->clearActiveNotes();
    liveEvents ("[" + noteOff (63, 2.0, 2) + "]");
    EXPECT_TRUE (midi->loadLiveMidiNotes ("1", 1.0).empty());

    test::LogCapture log;
    // An empty list, blank text and a padded empty list all mean no events and must not log
    // anything, unlike the incomplete event further down.
    for (const auto* quiet : { "[]", "  \n", " [] " })
    {
        liveEvents (quiet);
        EXPECT_TRUE (midi->loadLiveMidiNotes ("1", 0.0).empty());
    }
    EXPECT_TRUE (log.lines().empty());
    liveEvents (R"([{"pitch":60}])");
    EXPECT_TRUE (midi->loadLiveMidiNotes ("1", 0.0).empty());
    EXPECT_TRUE (log.contains ("MidiDataManager: Failed to decode live MIDI notes: "));
}

TEST_F (MidiData, MergingNothingNewChangesNothingAndDefersNothing)
{
    connect();
    midi->addLiveMidiNotesToClip ("never", {});
    // An empty merge must not create an entry for a clip nobody has seen.
    EXPECT_EQ (midi->clipData->count ("never"), 0u);
    EXPECT_EQ (queue.pendingCount(), 0u);

    const MidiNote note ("60_1.0_90", 60, 1.0, 0.5, 90, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt);
    midi->addLiveMidiNotesToClip ("rec", { note });
    // Finishes whatever the first merge deferred, so that the final pendingCount speaks for the
    // second merge alone. The entry is fetched again afterwards because a queued turn can replace
    // it.
    queue.runPending();
    int noteChanges = 0;
    auto c = midi->getMidiDataForClip ("rec")->notes.onChange ([&] (const std::vector<MidiNote>&) { ++noteChanges; });
    midi->addLiveMidiNotesToClip ("rec", { note });
    EXPECT_EQ (noteChanges, 0);
    EXPECT_EQ (queue.pendingCount(), 0u);
}
