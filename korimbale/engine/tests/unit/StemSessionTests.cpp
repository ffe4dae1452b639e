// Stem-session tempo, playback rate, playhead and loop.
#include "EditingTestSupport.h"

#include "editing/EngineHelpers.h"

#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zorvi::test;

namespace
{
// Each test starts at rate 1 and 120 bpm, the tempo that the rates below are measured against. tmp
// is declared before engine so that the folder outlives the engine that uses it.
struct StemFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession());
        engine->setBpm (120.0f);
        ASSERT_DOUBLE_EQ (firstBpm(), 120.0);
    }
    double firstBpm() { return engine->getEdit()->getTempoSequence().getTempos().front()->getBpm(); }
    daw::TransportControl& transport() { return daw::getTransport (*engine->getEdit()); }
};
} // namespace

// Each rate applies to the tempo at rate 1 and not to the tempo of the moment: 0.5 after 2 gives
// 120 * 0.5 = 60, where halving the current 240 would give 120.
TEST_F (StemFixture, RatesComposeAgainstRateOne)
{
    struct Step
    {
        float rate;
        double bpm;
    };
    for (auto s : { Step { 2.0f, 240.0 }, Step { 0.5f, 60.0 }, Step { 1.0f, 120.0 }, Step { 1.25f, 150.0 } })
    {
        engine->setPlaybackRate (s.rate);
        EXPECT_NEAR (firstBpm(), s.bpm, 1e-3) << s.rate;
        EXPECT_FLOAT_EQ (engine->getPlaybackRate(), s.rate);
    }
}

TEST_F (StemFixture, RatesAndTemposThatAreNotPositiveChangeNothing)
{
    // A rate other than 1, so that falling back to 1 would be noticed as well as taking the bad
    // value.
    engine->setPlaybackRate (2.0f);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Infinity is greater than zero, so a check for a positive value alone is not enough to refuse
    // it.
    for (float bad : { 0.0f, -1.0f, nan, std::numeric_limits<float>::infinity() })
    {
        engine->setPlaybackRate (bad);
        EXPECT_FLOAT_EQ (engine->getPlaybackRate(), 2.0f) << bad;
        EXPECT_NEAR (firstBpm(), 240.0, 1e-3) << bad;
        engine->setBpm (bad);
        EXPECT_NEAR (firstBpm(), 240.0, 1e-3) << bad;
    }
    engine->setPlaybackRate (1.0f);
    EXPECT_NEAR (firstBpm(), 120.0, 1e-3) << "a refused rate does not spoil the next one";
}

TEST_F (StemFixture, SeekClampsToTheStart)
{
    engine->seek (2.5f);
    EXPECT_NEAR (transport().getPosition().inSeconds(), 2.5, 1e-6);
    engine->seek (-3.0f);
    EXPECT_EQ (transport().getPosition().inSeconds(), 0.0);
    engine->seek (1.0f);
    // NaN goes to the start like a negative time; the seek to 1 s before it makes sure the 0 is
    // not left over.
    engine->seek (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (transport().getPosition().inSeconds(), 0.0);
}

TEST_F (StemFixture, LoopFollowsTheVocalClip)
{
    const auto before = transport().getLoopRange();
    engine->setupLoop(); // no clip on the vocal track yet
    EXPECT_EQ (transport().getLoopRange(), before);
    EXPECT_FALSE (transport().looping.get());

    auto* vocals = EngineHelpers::getOrInsertAudioTrackAt (*engine->getEdit(), 0);
    ASSERT_NE (vocals, nullptr);
    // A MIDI clip is enough here, since setupLoop needs no audio to set the loop: 3 s of length
    // from 1 s.
    ASSERT_NE (vocals->insertMIDIClip (daw::TimeRange (daw::TimePosition::fromSeconds (1.0), daw::TimeDuration::fromSeconds (3.0))), nullptr);
    engine->stemSession().loopStartBeat = 2.0; // 1 s at 120 bpm
    engine->setupLoop();
    EXPECT_TRUE (transport().looping.get());
    EXPECT_NEAR (transport().getLoopRange().getStart().inSeconds(), 1.0, 1e-6);
    EXPECT_NEAR (transport().getLoopRange().getLength().inSeconds(), 3.0, 1e-6);
}
