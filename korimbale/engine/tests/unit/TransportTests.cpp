// Transport, loop, click and count-in through the null device.
#include "EngineTestSupport.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
// Joins the gtest base with the engine on the null device. Audio time passes only when a test
// calls runBlocks, so positions can be computed exactly.
struct Transport : ::testing::Test, NullEngineFixture
{
    // Without a playback context the read-outs stay at zero, as the background mode test below
    // shows.
    void SetUp() override { engine->exitBackgroundMode(); } // a playback context on the null device
};
} // namespace

// The beat is rounded to the nearest sixteenth before it is split: 2.9 * 4 = 11.6 becomes 12,
// which is beat 3 and no sixteenths, shown as beat 4. The function is static, so no engine is
// needed.
TEST (ShownBarsBeats, SplitsTheBeatInFourAndCarriesIntoTheNextBeatOrBar)
{
    struct Case
    {
        // Bar and beat go in counted from 0 and come out counted from 1; the sixteenth counts from
        // 0 on both sides.
        int bar;
        double beat;
        int beatsPerBar;
        int wantBar, wantBeat, wantSixteenth;
    };
    // The same beat carries differently by bar length: 2.95 becomes 3.0, which ends a bar of three
    // and gives bar 6, beat 1, but is just beat 4 in a bar of seven.
    const Case cases[] = {
        { 0, 0.0, 4, 1, 1, 0 },
        { 0, 2.5, 4, 1, 3, 2 },
        { 0, 2.9, 4, 1, 4, 0 }, // the carry raises the beat
        { 0, 3.9, 4, 2, 1, 0 }, // and past the bar's last beat, the bar
        { 7, 3.99999, 4, 9, 1, 0 },
        { 4, 2.95, 3, 6, 1, 0 }, // a bar of three
        { 4, 2.95, 7, 5, 4, 0 },
        { 3, 1.25, 4, 4, 2, 1 },
        { 1, 0.125, 4, 2, 1, 1 }, // 0.5 of a sixteenth rounds away from zero
        { 2, 0.74, 4, 3, 1, 3 },
    };
    for (auto& c : cases)
    {
        const auto s = ZorviEngine::toShownBarsBeats (c.bar, c.beat, c.beatsPerBar);
        EXPECT_EQ (s.bar, c.wantBar) << c.bar << " " << c.beat;
        EXPECT_EQ (s.beat, c.wantBeat) << c.bar << " " << c.beat;
        EXPECT_EQ (s.sixteenth, c.wantSixteenth) << c.bar << " " << c.beat;
    }
}

TEST_F (Transport, PlayAdvancesWithTheDeviceAndPauseContinuesWherePaused)
{
    EXPECT_EQ (engine->currentBarsBeats(), R"({"bars":1,"beats":1,"sixteenths":0})");
    EXPECT_FALSE (engine->isPlaying());
    engine->play();
    EXPECT_TRUE (engine->isPlaying());
    runBlocks (100);
    // 100.0 keeps the arithmetic in floating point; the blocks times their size over the rate give
    // the seconds played.
    const double expected = 100.0 * blockSize() / sampleRate();
    EXPECT_NEAR (engine->currentTime(), expected, 1e-4);

    engine->pause();
    EXPECT_FALSE (engine->isPlaying());
    // The device goes on running while paused, and these blocks must not move the playhead.
    runBlocks (10);
    EXPECT_NEAR (engine->currentTime(), expected, 1e-4) << "paused position kept";
    engine->play();
    runBlocks (10);
    EXPECT_NEAR (engine->currentTime(), expected + 10.0 * blockSize() / sampleRate(), 1e-4);

    // At 120 bpm in 4/4 a beat is 0.5 s: the shown position follows.
    engine->stop();
    // 2.875 s are 5.75 beats: one full bar, one beat and three sixteenths, shown as bar 2, beat 2,
    // sixteenth 3.
    daw::getTransport (edit()).setPosition (daw::TimePosition::fromSeconds (2.0 + 0.75 + 0.125));
    // After each setPosition one block runs before the read, so that the playback context has
    // taken up the new position.
    runBlocks (1);
    EXPECT_EQ (engine->currentBarsBeats(), R"({"bars":2,"beats":2,"sixteenths":3})");

    // The playhead just before a downbeat reads that downbeat, in a bar of
    // four and of three, never a beat past the bar's last.
    daw::getTransport (edit()).setPosition (daw::TimePosition::fromSeconds (1.98));
    runBlocks (1);
    // 1.98 s are 3.96 beats, or 15.84 sixteenths, rounded to 16: a full bar of four, so bar 2
    // starts.
    EXPECT_EQ (engine->currentBarsBeats(), R"({"bars":2,"beats":1,"sixteenths":0})");
    daw::getTransport (edit()).setPosition (daw::TimePosition::fromSeconds (0.0));
    runBlocks (1);
    ASSERT_TRUE (engine->setTimeSignature (3, 4));
    daw::getTransport (edit()).setPosition (daw::TimePosition::fromSeconds (2.97));
    runBlocks (1);
    // 2.97 s are 5.94 beats: one bar of three and 2.94 beats, which round up to 3 and carry into
    // bar 3.
    EXPECT_EQ (engine->currentBarsBeats(), R"({"bars":3,"beats":1,"sixteenths":0})");
}

TEST_F (Transport, LoopMarkersInBarsAndBeatsAndProgress)
{
    // The end goes first, because a start at or behind the current end would be refused.
    EXPECT_TRUE (engine->setLoopMarkerEndPosition (4, 0));
    EXPECT_TRUE (engine->setLoopMarkerStartPosition (2, 0));
    EXPECT_EQ (engine->getLoopMarkerPositions(), R"({"loop_end":{"bars":4,"beats":0.0},"loop_start":{"bars":2,"beats":0.0}})");
    const auto loop = daw::getTransport (edit()).getLoopRange();
    // Marker bars count from 0, unlike the shown position: bar 2 is 2 * 4 beats * 0.5 s = 4.0 s.
    EXPECT_DOUBLE_EQ (loop.getStart().inSeconds(), 4.0);
    EXPECT_DOUBLE_EQ (loop.getEnd().inSeconds(), 8.0);

    auto& t = daw::getTransport (edit());
    t.setPosition (daw::TimePosition::fromSeconds (8.0));
    runBlocks (1);
    EXPECT_FLOAT_EQ (engine->progress(), 1.0f) << "at the loop end";
    t.setPosition (daw::TimePosition::fromSeconds (6.0));
    runBlocks (1);
    // (6 - 4) / (8 - 4) = 0.5. The end itself still counts as inside and reads 1, anything behind
    // it reads 0.
    EXPECT_FLOAT_EQ (engine->progress(), 0.5f);
    t.setPosition (daw::TimePosition::fromSeconds (8.01));
    runBlocks (1);
    EXPECT_FLOAT_EQ (engine->progress(), 0.0f) << "just after it";

    // Start stays before end: inverted ranges are refused and change nothing.
    EXPECT_FALSE (engine->setLoopMarkerStartPosition (4, 0));
    EXPECT_FALSE (engine->setLoopMarkerStartPosition (5, 1));
    EXPECT_FALSE (engine->setLoopMarkerEndPosition (2, 0));
    // Bar 1, beat 3 is 7 beats or 3.5 s, before the start at 4.0 s.
    EXPECT_FALSE (engine->setLoopMarkerEndPosition (1, 3));
    EXPECT_DOUBLE_EQ (t.getLoopRange().getStart().inSeconds(), 4.0);
    EXPECT_DOUBLE_EQ (t.getLoopRange().getEnd().inSeconds(), 8.0);

    EXPECT_FALSE (engine->isLoopingEnabled());
    engine->toggleLooping();
    EXPECT_TRUE (engine->isLoopingEnabled());
    // 10 ms before the loop end, so the 20 blocks run across it. Without the wrap the time would
    // go on past 8 s.
    t.setPosition (daw::TimePosition::fromSeconds (7.99));
    engine->play();
    runBlocks (20);
    EXPECT_GE (engine->currentTime(), 4.0f);
    EXPECT_LT (engine->currentTime(), 5.0f) << "wrapped to the loop start";
    engine->toggleLooping();
    EXPECT_FALSE (engine->isLoopingEnabled());
}

TEST_F (Transport, CountInModesFollowTheFirstTimeSignature)
{
    auto modes = nlohmann::json::parse (engine->getCountInModes());
    ASSERT_EQ (modes.size(), 5u);
    // The list is ordered by length and not by mode number, so an index is not a mode: modes[3] is
    // mode 1 and modes[4] is mode 2.
    EXPECT_EQ (engine->getCountInModes(),
               R"([{"mode":0,"name":"none","beats":0},{"mode":4,"name":"oneBeat","beats":1},{"mode":3,"name":"twoBeat","beats":2},{"mode":1,"name":"oneBar","beats":4},{"mode":2,"name":"twoBar","beats":8}])");

    edit().getTempoSequence().getTimeSig (0)->setNumerator (3);
    modes = nlohmann::json::parse (engine->getCountInModes());
    // Only the bar modes follow the numerator: one bar is now 3 beats and two bars are 6.
    EXPECT_EQ (modes[3]["beats"], 3);
    EXPECT_EQ (modes[4]["beats"], 6);

    EXPECT_FALSE (engine->isCountInEnabled());
    // Two bars of the 3/4 set above, hence 6 beats and not 8.
    engine->setCountInMode (2);
    EXPECT_EQ (engine->getCountInNumBeats(), 6);
    EXPECT_TRUE (engine->isCountInEnabled());
    engine->setCountInMode (4);
    EXPECT_EQ (engine->getCountInNumBeats(), 1);
    engine->setCountInMode (7);
    EXPECT_EQ ((int) edit().getCountInMode(), 7) << "passed on unchanged";
}

TEST_F (Transport, ClickAndStartMarkerLiveInTheEdit)
{
    EXPECT_FALSE (engine->isEnabledClickTrack());
    engine->enableClickTrack (true);
    EXPECT_TRUE (engine->isEnabledClickTrack());
    // The switch is a property of the Edit's state, so it belongs to the Edit and not to the
    // engine.
    EXPECT_TRUE ((bool) edit().state.getProperty ("clickTrackEnabled"));
    engine->enableClickTrack (false);
    EXPECT_FALSE (engine->isEnabledClickTrack());

    engine->setPlaybackStartMarker (3.5f);
    EXPECT_FLOAT_EQ (engine->getPlaybackStartMarker(), 3.5f);
}

TEST_F (Transport, BackgroundModeDropsTheContextAndReadOutsTurnNeutral)
{
    // Playing first gives a time above zero, so the zero read after the context is gone is a real
    // change.
    engine->play();
    runBlocks (20);
    EXPECT_GT (engine->currentTime(), 0.0f);
    engine->stop();
    engine->enterBackgroundMode();
    EXPECT_EQ (daw::getCurrentPlaybackContext (edit()), nullptr);
    EXPECT_EQ (engine->currentTime(), 0.0f);
    EXPECT_EQ (engine->progress(), 0.0f);
    // Bar 0 means no position: a real one starts at bar 1, beat 1.
    EXPECT_EQ (engine->currentBarsBeats(), R"({"bars":0,"beats":0,"sixteenths":0})");
    engine->exitBackgroundMode();
    EXPECT_NE (daw::getCurrentPlaybackContext (edit()), nullptr);
}

TEST (TransportWithoutEdit, AnswersNeutralValues)
{
    // Made by hand, because the Transport fixture's SetUp would leave background mode while there
    // still is an Edit.
    NullEngineFixture f;
    f.engine->replaceEdit (nullptr);
    auto& e = *f.engine;
    // These calls have no result to check; the test asks that they return without an Edit to work
    // on.
    e.play();
    e.pause();
    e.stop();
    e.record();
    EXPECT_FALSE (e.isPlaying());
    EXPECT_EQ (e.currentTime(), 0.0f);
    EXPECT_EQ (e.currentBarsBeats(), R"({"bars":0,"beats":0,"sixteenths":0})");
    EXPECT_EQ (e.progress(), 0.0f);
    EXPECT_EQ (e.getCountInModes(), "[]");
    EXPECT_EQ (e.getCountInNumBeats(), 0);
    EXPECT_EQ (e.getLoopMarkerPositions(), "{}");
    EXPECT_FALSE (e.setLoopMarkerStartPosition (1, 0));
    EXPECT_FALSE (e.setLoopMarkerEndPosition (1, 0));
    EXPECT_FALSE (e.isLoopingEnabled());
    EXPECT_FALSE (e.isEnabledClickTrack());
    EXPECT_EQ (e.getPlaybackStartMarker(), 0.0f);
    e.enterBackgroundMode();
    e.exitBackgroundMode();
}
