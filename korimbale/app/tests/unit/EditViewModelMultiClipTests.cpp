/*
 * Checks moving and copying several clips at once by a time and lane offset. The view model sends
 * engine calls clip by clip, shows the expected result right away, and re-reads the touched lanes
 * shortly after, which replaces the provisional state. The tests look at the clips before and
 * after the queue advances to tell these two states apart.
 */
#include "support/EditViewModelFixture.h"

#include "Utils/Uuid.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
/** Lanes 0-2 audio (engine 10-12), lane 3 MIDI (engine 13). */
const std::string session = R"({"tracks":[{"track_name":"A","track_id":10,"clips":[{"clip_id":"a","start_time":0.5,"end_time":2.5}]},)"
                            R"({"track_name":"B","track_id":11,"clips":[{"clip_id":"b","start_time":4,"end_time":6}]},)"
                            R"({"track_name":"C","track_id":12,"clips":[{"clip_id":"c","start_time":1,"end_time":2}]},)"
                            R"({"track_name":"M","track_id":13,"tags":["midi"]}]})";

struct EditViewModelMultiClip : ::testing::Test, test::EditViewModelFixture
{
    // Returns a copy, so a clip held by a test keeps its old times while the list changes. An
    // unknown id throws and fails the test.
    AudioClip byId (const std::string& id) const
    {
        for (const auto& c : vm->clips.get())
            if (c.id == id)
                return c;
        throw std::runtime_error (id);
    }
};
} // namespace

TEST_F (EditViewModelMultiClip, AGroupMovesAcrossLanesWithProvisionalPlacesUntilTheLanesAreReRead)
{
    auto& m = bound (session);
    fake->on.moveClip = returns (true);
    fake->on.moveClipToTrack = returns (true);
    m.selectClip ("a");
    fake->clearCalls();
    test::LogCapture log;
    // With -2 s and one lane down, a (0.5 to 2.5) would start at -1.5 and is held at 0 with its 2
    // s length; b goes from 4 to 2. The skipped c does not turn the result false.
    EXPECT_TRUE (m.moveClipsRelative ({ byId ("a"), byId ("b"), byId ("c") }, -2.0f, 1));
    EXPECT_EQ (fake->lastCall ("moveClipToTrack")->args, (std::vector<std::string> { "b", "12", "2" }));
    EXPECT_EQ (fake->calls().front().text(), "moveClipToTrack(a, 11, 0)") << "a start before 0 lands at 0";
    EXPECT_TRUE (log.contains ("EditViewModel: Skipping move of clip c due to incompatible track type audio -> midi"));
    EXPECT_EQ (byId ("a").trackId, 1);
    EXPECT_FLOAT_EQ (byId ("a").startTime, 0.0f);
    EXPECT_FLOAT_EQ (byId ("a").endTime, 2.0f);
    EXPECT_EQ (m.selectedClip.get()->trackId, 1) << "the selected clip follows";
    EXPECT_EQ (byId ("c").trackId, 2);
    queue.advance (0.1);
    EXPECT_TRUE (fake->called ("getTimeline")) << "three lanes touched: the whole timeline";
    EXPECT_FALSE (fake->called ("getTimelineForTrack"));

    fake->clearCalls();
    // The re-read has put b back at 4 s, as the fake's document is unchanged, hence 5.5. With one
    // lane touched, that lane alone is read.
    EXPECT_TRUE (m.moveClipsRelative ({ byId ("b") }, 1.5f, 0));
    EXPECT_EQ (fake->lastCall ("moveClip")->args, (std::vector<std::string> { "b", "5.5" }));
    queue.advance (0.1);
    EXPECT_EQ (fake->lastCall ("getTimelineForTrack")->args, (std::vector<std::string> { "11" }));

    // A refusal moves nothing locally; lanes outside the list are skipped.
    fake->on.moveClip = returns (false);
    const auto before = byId ("b");
    EXPECT_FALSE (m.moveClipsRelative ({ byId ("b") }, 1.0f, 0));
    EXPECT_FLOAT_EQ (byId ("b").startTime, before.startTime);
    EXPECT_FALSE (m.moveClipsRelative ({ byId ("b") }, 1.0f, 9));
    EXPECT_TRUE (log.contains ("EditViewModel: Target track 10 out of range for clip b"));
    EXPECT_FALSE (m.moveClipsRelative ({}, 1.0f, 0));
    EXPECT_FALSE (makeViewModel().moveClipsRelative ({ before }, 1.0f, 0));
}

TEST_F (EditViewModelMultiClip, AGroupCopyShowsProvisionalClipsThatTheLaneReReadReplaces)
{
    auto& m = bound (session);
    fake->on.copyClip = returns (true);
    // Unlike a move, a paste is not held at 0: a goes out at -0.5 and the fake refuses it, while b
    // still succeeds.
    fake->on.pasteClip = [] (ZorviEngineBindings::Text, ZorviEngineBindings::Text, double at) { return at >= 0.0; };
    test::LogCapture log;
    EXPECT_TRUE (m.copyAndPasteClipsRelative ({ byId ("a"), byId ("b") }, -1.0f, 1));
    EXPECT_TRUE (log.contains ("EditViewModel: Failed to paste clip a"));
    ASSERT_EQ (m.clips->size(), 4u);
    // This refers into the current list, so it is read before the lane re-read below replaces the
    // clips.
    const auto& copy = m.clips.get().back();
    EXPECT_EQ (copy.id.rfind ("__optimistic__:", 0), 0u);
    // 15 is the length of the prefix; what follows it must be a UUID.
    EXPECT_TRUE (canonicalUuidText (copy.id.substr (15)));
    EXPECT_EQ (copy.trackId, 2);
    EXPECT_FLOAT_EQ (copy.startTime, 3.0f);
    EXPECT_FLOAT_EQ (copy.endTime, 5.0f);
    EXPECT_EQ (fake->lastCall ("pasteClip")->args, (std::vector<std::string> { "b", "12", "3" }));

    // The lane's answer holds the pasted clip under the engine's own id, e9, at the same 3 to 5 s.
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (
        R"({"track_id":12,"clips":[{"clip_id":"c","start_time":1,"end_time":2},{"clip_id":"e9","start_time":3,"end_time":5}]})"));
    queue.advance (0.05);
    for (const auto& clip : m.clips.get())
        EXPECT_NE (clip.id.rfind ("__optimistic__:", 0), 0u) << "gone after the lane re-read";
    EXPECT_EQ (byId ("e9").trackId, 2);

    fake->on.copyClip = returns (false);
    EXPECT_FALSE (m.copyAndPasteClipsRelative ({ byId ("a") }, 1.0f, 0));
    EXPECT_TRUE (log.contains ("EditViewModel: Failed to copy clip a"));
}
