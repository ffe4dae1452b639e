/*
 * Checks cutting clips at a time or over a range. A split changes the model's clip list at once
 * and leaves the engine call waiting in the queue; when the queue runs, the engine is asked and
 * the lane is read again, which either brings in the engine's clip ids or undoes the cut. The
 * tests therefore look at the list first, set what the fake engine will answer, run the queue and
 * look again. Waveform peaks and MIDI notes are divided along with the clip.
 */
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
/** Lane 0 (engine 4): clip a 1-9 s with a 100-peak waveform; lane 1 (engine 5, MIDI): m 0-10 s; lane 2 (engine 6): c 0-10 s. */
std::string session()
{
    std::string peaks = "[";
    for (int i = 0; i < 100; ++i)
        peaks += (i > 0 ? "," : "") + std::to_string (i);
    peaks += "]";
    return R"({"tracks":[{"track_name":"A","track_id":4,"clips":[{"clip_id":"a","start_time":1,"end_time":9,"fade_in":0.5,"fade_in_type":2,)"
           R"("fade_out":0.25,"fade_out_type":3,"waveform":)"
           + peaks + R"(}]},{"track_name":"M","track_id":5,"tags":["midi"],"clips":[{"clip_id":"m","start_time":0,"end_time":10}]},)"
           + R"({"track_name":"C","track_id":6,"clips":[{"clip_id":"c","start_time":0,"end_time":10}]}]})";
}

struct EditViewModelSplit : ::testing::Test, test::EditViewModelFixture
{
    // Takes the lane index, not the engine's track id, so lane 2 is engine track 6. The end is
    // computed from start plus duration, so a split that updated endTime but not duration would
    // show here.
    std::vector<std::string> lane (std::int64_t trackId) const
    {
        std::vector<std::string> spans;
        for (const auto& c : vm->clips.get())
            if (c.trackId == trackId)
                spans.push_back (juce::String (c.startTime).toStdString() + "-" + juce::String (c.startTime + c.duration).toStdString());
        return spans;
    }
};
} // namespace

TEST_F (EditViewModelSplit, OneClipSplitsAtOnceAndTheEnginesAnswerConfirmsOrRestores)
{
    auto& m = bound (session());
    analytics.events.clear();
    fake->clearCalls();
    m.splitClip ("a", 4.0f);
    ASSERT_EQ (m.clips->size(), 4u);
    // The right piece is inserted straight after the left one. Both references point into the clip
    // list, so they are used only before the queue runs and the lane is read again.
    const auto& left = m.clips.get()[0];
    const auto& right = m.clips.get()[1];
    EXPECT_EQ (left.id, "a");
    EXPECT_FLOAT_EQ (left.duration, 3.0f);
    EXPECT_FLOAT_EQ (left.endTime, 4.0f);
    EXPECT_DOUBLE_EQ (left.fadeIn, 0.5);
    // The right piece has a provisional id, made of the old id, "_split_" and 36 more characters,
    // until the engine supplies its own.
    EXPECT_EQ (right.id.rfind ("a_split_", 0), 0u);
    EXPECT_EQ (right.id.size(), std::string ("a_split_").size() + 36);
    EXPECT_FLOAT_EQ (right.startTime, 4.0f);
    EXPECT_FLOAT_EQ (right.duration, 5.0f);
    // The cut edge has no fade: the right piece loses the fade-in and its type goes back to 1,
    // while the fade-out stays with the piece that holds the original end.
    EXPECT_DOUBLE_EQ (right.fadeIn, 0.0);
    EXPECT_EQ (right.fadeInType, 1);
    EXPECT_DOUBLE_EQ (right.fadeOut, 0.25);
    EXPECT_EQ (right.fadeOutType, 3);
    EXPECT_FALSE (right.isSelected);
    EXPECT_EQ (left.waveformData->size() + right.waveformData->size(), 100u);
    EXPECT_EQ (left.waveformData->size(), 38u) << "fraction 3/8 of 100 peaks, rounded";
    EXPECT_EQ (analytics.events.size(), 1u);
    EXPECT_FALSE (fake->called ("splitClip"));

    // Confirmed: the lane re-read carries the engine's ids.
    fake->on.splitClip = returns (true);
    // The answers have to be in place before the queue runs, because that is when the engine is
    // asked to split and the lane is read.
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (
        R"({"track_id":4,"clips":[{"clip_id":"a","start_time":1,"end_time":4},{"clip_id":"e7","start_time":4,"end_time":9}]})"));
    queue.runPending();
    EXPECT_EQ (fake->lastCall ("splitClip")->args, (std::vector<std::string> { "a", "3" })) << "the time from the clip's start";
    EXPECT_EQ (m.clips.get()[1].id, "e7");

    // Refused: the lane comes back uncut.
    fake->on.splitClip = returns (false);
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (R"({"track_id":6,"clips":[{"clip_id":"c","start_time":0,"end_time":10}]})"));
    // The cut shows before the engine has answered, so a refusal has to be undone. Reading the
    // lane again does that, with the engine's clip replacing both pieces.
    m.splitClip ("c", 5.0f);
    EXPECT_EQ (lane (2), (std::vector<std::string> { "0-5", "5-10" }));
    queue.runPending();
    EXPECT_EQ (lane (2), (std::vector<std::string> { "0-10" }));
}

TEST_F (EditViewModelSplit, ATimeAtEitherEdgeIsRefusedAndCountsNoSplit)
{
    auto& m = bound (session());
    analytics.events.clear();
    test::LogCapture log;
    // The time must lie strictly between 1 and 9. NaN compares false with everything, so the check
    // has to require "inside"; one that only rejected times at or beyond the edges would let NaN
    // through.
    for (const float edge : { 1.0f, 9.0f, 0.5f, NAN })
        m.splitClip ("a", edge);
    m.splitClip ("nope", 2.0f);
    EXPECT_EQ (m.clips->size(), 3u);
    EXPECT_TRUE (analytics.events.empty());
    EXPECT_TRUE (log.contains ("SplitClip: Split time 9 is not within clip range (1 to 9)"));
    EXPECT_TRUE (log.contains ("SplitClip: clip not found with id nope"));
    queue.runPending();
    EXPECT_FALSE (fake->called ("splitClip"));
}

TEST_F (EditViewModelSplit, WaveformsAreSlicedAtTheFraction)
{
    auto& m = bound (R"({"tracks":[{"track_name":"A","track_id":4,"clips":[{"clip_id":"w","start_time":0,"end_time":1000,"waveform":[7],)"
                     R"("waveform_left":[1,2,3,4,5,6,7,8,9,10]}]}]})");
    // The left count is the cut's fraction of the peaks, rounded, but each side keeps at least
    // one. At 999 of 1000 s, 9.99 rounds to 10 and is held at 9; at 0.5 s, 0.005 rounds to 0 and
    // is raised to 1. The one-peak waveform cannot serve both sides, so the left keeps it and the
    // right gets an empty one, while a channel that was absent stays absent.
    const std::pair<float, std::size_t> cuts[] = { { 999.0f, 9 }, { 300.0f, 3 }, { 0.5f, 1 } };
    for (const auto& [at, leftCount] : cuts)
    {
        // Publishing again restores the uncut clip, so each row cuts 0 to 1000 s and not the piece
        // left by the row before.
        publish (R"({"tracks":[{"track_name":"A","track_id":4,"clips":[{"clip_id":"w","start_time":0,"end_time":1000,"waveform":[7],)"
                 R"("waveform_left":[1,2,3,4,5,6,7,8,9,10]}]}]})");
        m.splitClip ("w", at);
        EXPECT_EQ (m.clips.get()[0].waveformLeft->size(), leftCount) << at;
        EXPECT_EQ (m.clips.get()[1].waveformLeft->size(), 10 - leftCount) << at;
        EXPECT_EQ (m.clips.get()[0].waveformData->size(), 1u);
        EXPECT_TRUE (m.clips.get()[1].waveformData->empty());
        EXPECT_FALSE (m.clips.get()[1].waveformRight);
    }
}

TEST_F (EditViewModelSplit, MidiNotesArePartitionedWhereTheySound)
{
    auto& m = bound (session());
    midiData.setEngineManager (*manager);
    // The split trims this same object, so the left notes can be read through data afterwards
    // without fetching them again.
    auto data = midiData.getMidiDataForClip ("m", 10.0);
    // A note belongs to the side its start falls on. With the cut at 3, the one at 2.9 stays left
    // although it sounds until 4.9, and the one at exactly 3.0 goes right, where its start becomes
    // 3 - 3 = 0.
    data->notes = std::vector<MidiNote> { MidiNote (60, 0.0, 1.0, 100), MidiNote (62, 2.9, 2.0, 100), MidiNote (64, 3.0, 1.0, 100) };
    m.splitClip ("m", 3.0f);
    EXPECT_EQ (data->notes->size(), 2u);
    EXPECT_DOUBLE_EQ (data->notes.get()[1].duration, 2.0) << "a note across the cut stays whole";
    const auto rightId = m.clips.get()[2].id;
    // The right notes are stored under the provisional clip id, with a length of 10 - 3 = 7.
    const auto right = midiData.clipData->at (rightId);
    ASSERT_EQ (right->notes->size(), 1u);
    EXPECT_DOUBLE_EQ (right->notes.get()[0].startTime, 0.0);
    EXPECT_EQ (right->notes.get()[0].pitch, 64);
    EXPECT_DOUBLE_EQ (right->clipLength, 7.0);
    fake->clearCalls();
    queue.runPending();
    EXPECT_EQ (fake->lastCall ("getMidiDataForTrack")->args, (std::vector<std::string> { "5" }));
}

TEST_F (EditViewModelSplit, BatchAndRangeSplitsCutStrictlyInsideAndReReadTheirLanes)
{
    auto& m = bound (session());
    fake->on.splitClip = returns (true);
    test::LogCapture log;
    m.splitClipAtTime (1.0f, 0);
    m.splitClipAtTime (9.0f, 0);
    EXPECT_EQ (m.clips->size(), 3u) << "a clip starting or ending at the time is not cut";
    EXPECT_TRUE (log.contains ("SplitClipAtTime: no clips found to split on track 0 at time 9"));
    m.splitAllClipsAtTime (5.0f);
    EXPECT_EQ (lane (0), (std::vector<std::string> { "1-5", "5-9" }));
    EXPECT_EQ (lane (1), (std::vector<std::string> { "0-5", "5-10" }));
    fake->clearCalls();
    queue.advance (0.1);
    EXPECT_EQ (fake->count ("splitClip"), 3);
    EXPECT_EQ (fake->count ("getTimelineForTrack"), 3 + 3) << "each split's lane, then the batch's lanes after the cuts";

    // A range over one clip: the start cut at once, the end cut once the timeline has been read again.
    publish (session());
    // The lane as the engine would report it after the first cut. The same clips go into the full
    // timeline below, so both reads agree that the right piece is now c2.
    const std::string cutLane = R"({"track_id":6,"clips":[{"clip_id":"c","start_time":0,"end_time":2},{"clip_id":"c2","start_time":2,"end_time":10}]})";
    m.splitClipRange (2.0f, 6.0f, 2);
    EXPECT_EQ (lane (2), (std::vector<std::string> { "0-2", "2-10" }));
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (cutLane));
    fake->on.getTimeline = returns (std::optional<std::string> (R"({"tracks":[{"track_name":"A","track_id":4},{"track_name":"M","track_id":5},)"
                                                                R"({"track_name":"C","track_id":6,"clips":)"
                                                                + json::Json::parse (cutLane)["clips"].dump() + "}]}"));
    queue.runPending();
    // Three calls from the batch above plus the start cut; the end cut is still waiting for the
    // timeline.
    EXPECT_EQ (fake->count ("splitClip"), 4);
    manager->refreshTimeline();
    queue.runPending();
    // The end cut goes to c2, an id known only once the engine has answered the first cut. Its
    // time is relative to that piece: 6 - 2 = 4.
    EXPECT_EQ (fake->lastCall ("splitClip")->args, (std::vector<std::string> { "c2", "4" })) << "the clip that covers the end by then";

    publish (session());
    // Both ends lie outside c (0-10), so covering a whole clip cuts nothing.
    m.splitClipRange (0.0f, 20.0f, 2);
    EXPECT_EQ (lane (2), (std::vector<std::string> { "0-10" }));
    m.splitClipRange (20.0f, 30.0f, 2);
    EXPECT_TRUE (log.contains ("SplitClipRangeOnTrack: no clips found to split on track 2 from 20 to 30"));
    // Time 0 is before a and exactly on the start of c, so neither gets a start cut. With no first
    // cut to wait for, the end cut at 6 shows at once.
    m.splitAllClipsRange (0.0f, 6.0f);
    EXPECT_EQ (lane (0), (std::vector<std::string> { "1-6", "6-9" })) << "only the end cut";
    EXPECT_EQ (lane (2), (std::vector<std::string> { "0-6", "6-10" }));
}
