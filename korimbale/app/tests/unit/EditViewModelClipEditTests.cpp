/*
 * Checks how clip edits divide between the view model's own list and the engine. Switching a clip
 * off and fades change the list first and reach the engine on a later queue turn, while moves and
 * resizes ask the engine first and change the list once it agrees. The tests bind the same
 * session, set the fake engine's answers, edit, then run the queue before looking at deferred
 * calls. Later steps build on earlier ones, so the session is published again where fresh
 * positions are needed.
 */
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
/** Lane 0 audio (engine 4): a (1-9 s) and b (0.005-1); lane 1 MIDI (engine 5): m (2-10 s). */
const std::string session = R"({"tracks":[{"track_name":"A","track_id":4,"clips":[{"clip_id":"a","start_time":1,"end_time":9},)"
                            R"({"clip_id":"b","start_time":0.005,"end_time":1}]},{"track_name":"M","track_id":5,"tags":["midi"],)"
                            R"("clips":[{"clip_id":"m","start_time":2,"end_time":10}]}]})";

struct EditViewModelClipEdits : ::testing::Test, test::EditViewModelFixture
{
    // The reference points into the view model's list, so read it within one expression and don't
    // keep it across an edit. An unknown id throws, which fails the test instead of comparing some
    // default clip.
    const AudioClip& clip (const std::string& id) const
    {
        for (const auto& c : vm->clips.get())
            if (c.id == id)
                return c;
        throw std::runtime_error (id);
    }
};
} // namespace

TEST_F (EditViewModelClipEdits, SwitchingAndFadesShowAtOnceAndTheEngineFollowsOnTheNextTurn)
{
    auto& m = bound (session);
    fake->on.setClipDisabled = returns (true);
    fake->clearCalls();
    m.toggleClipDisabled ("a");
    EXPECT_TRUE (clip ("a").isDisabled);
    EXPECT_FALSE (fake->called ("setClipDisabled"));
    queue.runPending();
    EXPECT_EQ (fake->lastCall ("setClipDisabled")->args, (std::vector<std::string> { "a", "true" }));
    // Lane 0 is re-read by its engine id 4, not by its index.
    EXPECT_EQ (fake->lastCall ("getTimelineForTrack")->args, (std::vector<std::string> { "4" }));

    publish (session);
    fake->clearCalls();
    // "a" lies on engine track 4 and "m" on 5, while "zz" has no lane: three switch calls, but two
    // re-reads.
    m.setClipsDisabledBatch ({ "a", "zz", "m" }, true);
    queue.runPending();
    EXPECT_EQ (fake->count ("setClipDisabled"), 3) << "unknown ids are sent too";
    EXPECT_EQ (fake->count ("getTimelineForTrack"), 2) << "each touched lane once, after all the engine calls";

    publish (session);
    fake->on.setClipFadeIn = returns (false);
    test::LogCapture log;
    // The engine will refuse this fade in, yet the value stays in the list: the refusal is logged,
    // not rolled back.
    m.setClipFadeIn ("m", 2.5);
    m.setClipFadeOutType ("a", 4);
    EXPECT_DOUBLE_EQ (clip ("m").fadeIn, 2.5);
    EXPECT_EQ (clip ("a").fadeOutType, 4);
    queue.runPending();
    EXPECT_TRUE (log.contains ("SetClipFadeIn result: failed"));
    // An unknown id is logged during the call itself, with no queue turn in between.
    m.toggleClipDisabled ("nope");
    EXPECT_TRUE (log.contains ("EditViewModel: Clip not found with id nope"));
}

TEST_F (EditViewModelClipEdits, MovesWaitForTheEngineAndSelectTheMovedClip)
{
    auto& m = bound (session);
    // A negative start is turned down before the engine is asked.
    EXPECT_FALSE (m.moveClip ("a", -1.0f));
    EXPECT_FALSE (fake->called ("moveClip"));
    // The fake has no answer set for moveClip yet, which counts as a refusal, so the clip stays at
    // 1 s.
    EXPECT_FALSE (m.moveClip ("a", 3.0f)) << "the engine refuses";
    EXPECT_FLOAT_EQ (clip ("a").startTime, 1.0f);

    fake->on.moveClip = returns (true);
    m.selectClip ("b");
    analytics.events.clear();
    EXPECT_TRUE (m.moveClip ("a", 0.0f));
    EXPECT_FLOAT_EQ (clip ("a").startTime, 0.0f);
    EXPECT_EQ (json::write (analytics.events[0].properties),
               R"({"clip_id":"a","from_position":1.0,"to_position":0.0,"from_track_index":0,"to_track_index":0})");
    // The moved clip takes the selection from "b" only after deferred work has run.
    queue.advance (0.1);
    EXPECT_EQ (m.selectedClip.get()->id, "a");

    // Nudges: a grid step, or 0.01 s without the grid, never below 0.
    publish (session);
    m.selectClip ("b");
    m.isGridMode = false;
    // "b" starts at 0.005 s, so a step of 0.01 s left would give -0.005 s; the engine is sent 0
    // instead.
    EXPECT_TRUE (m.nudgeSelectedClip (EditViewModel::NudgeDirection::left));
    EXPECT_EQ (fake->lastCall ("moveClip")->args, (std::vector<std::string> { "b", "0" }));
    m.isGridMode = true;
    m.selectClip ("a");
    // At 120 BPM a quarter-note step is 60 / 120 = 0.5 s, so "a" goes from 1 s to 1.5 s.
    EXPECT_TRUE (m.nudgeSelectedClip (EditViewModel::NudgeDirection::right));
    EXPECT_EQ (fake->lastCall ("moveClip")->args, (std::vector<std::string> { "a", "1.5" }));
    m.deselectAllClips();
    test::LogCapture log;
    EXPECT_FALSE (m.nudgeSelectedClip (EditViewModel::NudgeDirection::right));
    EXPECT_TRUE (log.contains ("NudgeClip: No clip selected"));

    // To another lane: known target lanes are re-read, an unknown one re-reads everything.
    fake->on.moveClipToTrack = returns (true);
    // Lets the re-reads left over from the nudges finish, or they would be counted with those of
    // the lane change below.
    queue.advance (0.1);
    fake->clearCalls();
    EXPECT_TRUE (m.moveClipToTrack ("a", "5", 2.0));
    // The target was given as the engine id "5", but the clip stores the lane's index, 1.
    EXPECT_EQ (clip ("a").trackId, 1);
    queue.advance (0.1);
    EXPECT_EQ (fake->count ("getTimelineForTrack"), 2);
    fake->clearCalls();
    EXPECT_TRUE (m.moveClipToTrack ("m", "77", 2.0));
    queue.advance (0.1);
    EXPECT_TRUE (fake->called ("getTimeline"));
}

TEST_F (EditViewModelClipEdits, TrimmingAMidiClipsStartKeepsItsNotesWhereTheySound)
{
    auto& m = bound (session);
    midiData.setEngineManager (*manager);
    // 8.0 is the clip's length, 10 - 2 s.
    auto data = midiData.getMidiDataForClip ("m", 8.0);
    // Notes timed from the clip's start at 2 s: they sound at 2.5 s, 4 s and 7 s.
    data->notes = std::vector<MidiNote> { MidiNote ("60_0.5_0", 60, 0.5, 0.5, 100, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt),
                                          MidiNote (62, 2.0, 1.0, 90), MidiNote (64, 5.0, 1.0, 80) };
    EXPECT_FALSE (m.resizeClip ("m", 4.0f, 4.0f));
    fake->on.resizeClip = returns (true);
    fake->on.editMidiNote = returns (true);
    EXPECT_TRUE (m.resizeClip ("m", 3.0f, 10.0f));
    EXPECT_EQ (fake->lastCall ("resizeClip")->args, (std::vector<std::string> { "m", "3", "10" }));
    // The engine moves the clip's offset with its start, which keeps every
    // note where it sounds: one engine change, one undo step, no note edits
    // (which would move the notes a second time).
    EXPECT_FALSE (fake->called ("editMidiNote"));
    ASSERT_EQ (data->notes->size(), 2u) << "the note before the new start is trimmed off";
    // The start moved 1 s later, so the times from it shrink by 1: 2.0 becomes 1.0 and 5.0 becomes
    // 4.0, still sounding at 4 s and 7 s. The note at 0.5 would land at -0.5 and is dropped.
    EXPECT_DOUBLE_EQ (data->notes.get()[0].startTime, 1.0);
    EXPECT_DOUBLE_EQ (data->notes.get()[1].startTime, 4.0);
    EXPECT_FLOAT_EQ (clip ("m").startTime, 3.0f);
    EXPECT_FLOAT_EQ (clip ("m").duration, 7.0f);

    // Only the end: no note edits.
    fake->clearCalls();
    EXPECT_TRUE (m.resizeClip ("m", 3.0f, 9.0f));
    EXPECT_FALSE (fake->called ("editMidiNote"));
    queue.advance (0.1);
    EXPECT_EQ (fake->lastCall ("getMidiDataForTrack")->args, (std::vector<std::string> { "5" })) << "the lane's MIDI reloaded";
}
