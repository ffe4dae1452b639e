// The track helpers of the stem operations: audio tracks by index, emptying a
// track, and where stem material starts.
#include "EditingTestSupport.h"

#include "editing/EngineHelpers.h"

#include <gtest/gtest.h>

using namespace zorvi::test;

namespace
{
// The member order matters: makeNullEngine takes tmp.dir, so the folder is built before the engine
// and is removed only after the engine is gone. edit() dereferences getEdit(), so it may be called
// only while a session is open.
struct HelperFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    void SetUp() override { ASSERT_TRUE (engine->newSession()); }
    daw::Edit& edit() { return *engine->getEdit(); }
};
} // namespace

TEST_F (HelperFixture, AudioTrackByIndexAppendsOnlyWhatIsMissing)
{
    // The count is read first, so the test does not depend on how many tracks a new session starts
    // with.
    const int before = (int) daw::getAudioTracks (edit()).size();
    auto* appended = EngineHelpers::getOrInsertAudioTrackAt (edit(), before);
    ASSERT_NE (appended, nullptr);
    ASSERT_EQ ((int) daw::getAudioTracks (edit()).size(), before + 1) << "exactly one appended";
    EXPECT_EQ (daw::getAudioTracks (edit())[before], appended);

    EXPECT_EQ (EngineHelpers::getOrInsertAudioTrackAt (edit(), before), appended) << "an existing index appends nothing";
    EXPECT_EQ ((int) daw::getAudioTracks (edit()).size(), before + 1);

    // With before + 1 tracks present, index before + 3 needs three more, which gives before + 4 in
    // all.
    auto* far = EngineHelpers::getOrInsertAudioTrackAt (edit(), before + 3);
    ASSERT_NE (far, nullptr);
    EXPECT_EQ ((int) daw::getAudioTracks (edit()).size(), before + 4);

    // A negative index gives null and leaves the track count as it was.
    EXPECT_EQ (EngineHelpers::getOrInsertAudioTrackAt (edit(), -1), nullptr);
    EXPECT_EQ ((int) daw::getAudioTracks (edit()).size(), before + 4);
}

TEST_F (HelperFixture, RemoveAllClipsEmptiesOnlyThatTrack)
{
    auto* a = EngineHelpers::getOrInsertAudioTrackAt (edit(), 0);
    auto* b = EngineHelpers::getOrInsertAudioTrackAt (edit(), 1);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EngineHelpers::removeAllClips (*a); // no clips: nothing happens
    EXPECT_EQ (a->getClips().size(), 0);
    // The clips start at 0, 1 and 2 s and last 0.5 s, so none overlap.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE (a->insertMIDIClip (daw::TimeRange (daw::TimePosition::fromSeconds (i), daw::TimeDuration::fromSeconds (0.5))), nullptr);
    ASSERT_NE (b->insertMIDIClip (daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (1.0))), nullptr);
    ASSERT_EQ (a->getClips().size(), 3);
    EngineHelpers::removeAllClips (*a);
    EXPECT_EQ (a->getClips().size(), 0);
    EXPECT_EQ (b->getClips().size(), 1);
}

TEST_F (HelperFixture, LoopStartTimeFollowsTheTempo)
{
    EXPECT_EQ (engine->loopStartTime().inSeconds(), 0.0) << "beat 0";
    engine->stemSession().loopStartBeat = 4.0;
    // The expected time comes from the Edit's own tempo sequence, not a constant; at 120 bpm beat
    // 4 would be 2 s.
    const auto expected = edit().getTempoSequence().toTime (daw::BeatPosition::fromBeats (4.0)).inSeconds();
    EXPECT_GT (expected, 0.0);
    EXPECT_DOUBLE_EQ (engine->loopStartTime().inSeconds(), expected);
    engine->destroySession();
    EXPECT_EQ (engine->loopStartTime().inSeconds(), 0.0) << "no Edit: the fallback";
}
