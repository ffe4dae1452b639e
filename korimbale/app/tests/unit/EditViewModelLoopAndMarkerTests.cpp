/*
 * Checks the edit view model's loop range, loop switch and section markers against a fake engine.
 * Loop positions go to the engine as bars and beats but are held locally in seconds, so the
 * expected numbers rest on the tempo and beats per bar the fake reports. Several tests let the
 * fake read a captured document or flag, then change that variable to imitate the engine's state
 * moving on; the view model takes it up at a publish, a refresh or the next queue turn.
 */
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
struct EditViewModelLoopAndMarkers : ::testing::Test, test::EditViewModelFixture
{
    // The answers are set before bound so that the view model has the meter and 120 bpm from the
    // start. The calls and events of binding are then cleared, which leaves a test with its own.
    EditViewModel& withEngine (const char* timeSignature = R"({"numerator":4,"denominator":4})")
    {
        fake->on.getTimeSignature = returns (std::optional<std::string> (timeSignature));
        fake->on.getBpm = returns (120.0f);
        fake->on.setLoopMarkerStartPosition = returns (true);
        fake->on.setLoopMarkerEndPosition = returns (true);
        auto& m = bound (R"({"tracks":[]})");
        fake->clearCalls();
        analytics.events.clear();
        return m;
    }

    std::vector<std::string> loopCalls() const
    {
        std::vector<std::string> texts;
        for (const auto& c : fake->calls())
            if (c.method == "setLoopMarkerStartPosition" || c.method == "setLoopMarkerEndPosition")
                texts.push_back (c.text());
        return texts;
    }
};
} // namespace

TEST_F (EditViewModelLoopAndMarkers, LoopEndsByBarsAndBeatsOrBySeconds)
{
    auto& m = withEngine();
    // The loop otherwise starts at 10 s, which is after the 9 s end set next.
    m.loopStartTime = 0.0f;
    // 4 bars of 4 plus 2 make 18 beats, or 9 s at 0.5 s a beat.
    m.setLoopMarkerEndPosition (4, 2);
    EXPECT_FLOAT_EQ (m.loopEndTime, 9.0f);
    EXPECT_TRUE (analytics.events.empty()) << "no event while the loop starts at 0";
    m.setLoopMarkerStartPosition (1, 0);
    EXPECT_FLOAT_EQ (m.loopStartTime, 2.0f);
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (json::write (analytics.events[0].properties), R"({"start_position":2.0,"end_position":9.0,"duration_seconds":7.0})");

    // 2.3 s is 4.6 beats, sent as bar 1, beat 0 with the fraction dropped. At 90 bpm it is 3.45
    // beats, still inside bar 0.
    m.setLoopMarkerStartTime (2.3f);
    EXPECT_EQ (loopCalls().back(), "setLoopMarkerStartPosition(1, 0)");
    EXPECT_FLOAT_EQ (m.loopStartTime, 2.3f) << "the requested seconds until the next sync";
    m.bpm = 90.0f;
    m.setLoopMarkerStartTime (2.3f);
    EXPECT_EQ (loopCalls().back(), "setLoopMarkerStartPosition(0, 3)");

    fake->on.setLoopMarkerEndPosition = returns (false);
    m.setLoopMarkerEndPosition (8, 0);
    EXPECT_FLOAT_EQ (m.loopEndTime, 9.0f) << "a refusal changes nothing";
}

TEST_F (EditViewModelLoopAndMarkers, ConversionsUseTheSessionsBeatsPerBar)
{
    auto& m = withEngine (R"({"numerator":3,"denominator":4})");
    EXPECT_EQ (m.timeMap().beatsPerBarAt (0.0), 3);
    m.setLoopMarkerEndPosition (2, 1);
    EXPECT_FLOAT_EQ (m.loopEndTime, 3.5f) << "(2 x 3 + 1) beats at 120";
    m.setLoopMarkerStartTime (2.0f);
    EXPECT_EQ (loopCalls().back(), "setLoopMarkerStartPosition(1, 1)");
    // At 100 pixels a second 550 is 5.5 s, or 11 beats: three bars of 3 and 2 beats over.
    EXPECT_EQ (m.convertPixelPositionToBarsBeats (550.0), (EditViewModel::BarsBeats { 3, 2 }));
    EXPECT_EQ (m.convertPixelPositionToBarsBeats (-20.0), (EditViewModel::BarsBeats { 0, 0 }));
    m.pixelsPerSecond = 0.0f;
    EXPECT_EQ (m.convertPixelPositionToBarsBeats (550.0), (EditViewModel::BarsBeats { 0, 0 })) << "no scale: no position";
    EXPECT_EQ (makeViewModel().timeMap().beatsPerBarAt (0.0), 4);
}

TEST_F (EditViewModelLoopAndMarkers, ARangeIsOrderedAndSentSoTheEngineNeverSeesItInverted)
{
    auto& m = withEngine();
    // The loop stands at 10 to 20 s; 24 to 30 s must move its end first.
    m.setLoopRange (30.0f, 24.0f);
    EXPECT_EQ (loopCalls(), (std::vector<std::string> { "setLoopMarkerEndPosition(15, 0)", "setLoopMarkerStartPosition(12, 0)" }));
    EXPECT_FLOAT_EQ (m.loopStartTime, 24.0f);
    EXPECT_FLOAT_EQ (m.loopEndTime, 30.0f);
    fake->clearCalls();
    // Now the loop moves down from 24 to 30 s, so the start goes first: an end of 8 would fall
    // before the old start at 24.
    m.setLoopRange (8.0f, 4.0f);
    EXPECT_EQ (loopCalls(), (std::vector<std::string> { "setLoopMarkerStartPosition(2, 0)", "setLoopMarkerEndPosition(4, 0)" }));
    EXPECT_TRUE (m.loopStartTime.get() < m.loopEndTime.get());
}

TEST_F (EditViewModelLoopAndMarkers, TheLoopSyncReadsEachDocumentOnceAndKeepsFractionalBeats)
{
    auto& m = withEngine();
    float engineBpm = 120.0f;
    fake->on.getBpm = [&engineBpm] { return engineBpm; };
    fake->on.setBpm = [&engineBpm] (float b) { engineBpm = b; };
    // The start is 2 x 4 + 1.5 = 9.5 beats, 4.75 s. The end's beats come as text and still count:
    // 18 beats, 9 s.
    std::string doc = R"({"loop_start":{"bars":2,"beats":1.5},"loop_end":{"bars":4,"beats":"2"}})";
    fake->on.getLoopMarkerPositions = [&doc] { return std::optional<std::string> (doc); };
    publish (R"({"tracks":[]})");
    EXPECT_FLOAT_EQ (m.loopStartBeats, 1.5f);
    EXPECT_FLOAT_EQ (m.loopStartTime, 4.75f);
    EXPECT_FLOAT_EQ (m.loopEndTime, 9.0f);

    m.loopStartTime = 1.0f;
    publish (R"({"tracks":[]})");
    EXPECT_FLOAT_EQ (m.loopStartTime, 1.0f) << "the same document is not applied twice";
    m.setBpm (60.0f);
    queue.runPending();
    EXPECT_FLOAT_EQ (m.loopStartTime, 9.5f) << "after a tempo change the same document is read at the new tempo";

    test::LogCapture log;
    // Without beats the start is refused and keeps 9.5 s, but the end reads as beat 0: 3 x 4 = 12
    // beats, 12 s at 60 bpm.
    doc = R"({"loop_start":{"bars":1},"loop_end":{"bars":3}})";
    publish (R"({"tracks":[]})");
    EXPECT_TRUE (log.contains ("Loop Start - Failed to parse or missing data"));
    EXPECT_FLOAT_EQ (m.loopStartTime, 9.5f);
    EXPECT_FLOAT_EQ (m.loopEndBeats, 0.0f);
    EXPECT_FLOAT_EQ (m.loopEndTime, 12.0f);
    doc = "nope";
    publish (R"({"tracks":[]})");
    EXPECT_TRUE (log.contains ("updateLoopMarkers: Failed to parse JSON from: nope"));
}

TEST_F (EditViewModelLoopAndMarkers, LoopingIsSwitchedAndReadBackOnTheNextTurn)
{
    bool looping = false;
    auto& m = withEngine();
    fake->on.isLoopingEnabled = [&looping] { return looping; };
    fake->on.toggleLooping = [&looping] { looping = ! looping; };
    m.toggleLooping();
    EXPECT_FALSE (m.isLoopEnabled.get());
    queue.runPending();
    EXPECT_TRUE (m.isLoopEnabled.get());
    EXPECT_EQ (analytics.events.back().name, "loop_enabled");
    m.enableLoop();
    queue.runPending();
    EXPECT_TRUE (looping) << "already on: not toggled off";
    m.disableLoop();
    queue.runPending();
    EXPECT_FALSE (looping);
    EXPECT_FALSE (m.isLoopEnabled.get());
    // Without a session the engine stays off whatever is toggled.
    fake->on.toggleLooping = [] {};
    // The flag is set on locally while the engine is off; the read-back on the next turn corrects
    // it, and the event follows the engine's state.
    m.isLoopEnabled = true;
    m.toggleLooping();
    queue.runPending();
    EXPECT_FALSE (m.isLoopEnabled.get());
    EXPECT_EQ (analytics.events.back().name, "loop_disabled");
}

TEST_F (EditViewModelLoopAndMarkers, MarkersAreReadFromTheEnginesDocumentAndChangedThroughIt)
{
    auto& m = withEngine();
    // m1 gets its end from 0 + 8; m2 keeps its own 12.5 rather than 8 + 4. m3 has no name and m4
    // gives its position as text, so both are left out. Without a markerID the number is 0.
    std::string doc = R"([{"clipId":"m1","name":"Verse","position":0,"length":8,"markerID":3,"bars":0,"beats":1.5},)"
                      R"({"clipId":"m2","name":"Chorus","position":8,"length":4,"end":12.5},{"clipId":"m3","position":1,"length":1},)"
                      R"({"clipId":"m4","name":"x","position":"1","length":1}])";
    fake->on.getMarkers = [&doc] { return std::optional<std::string> (doc); };
    m.refreshSectionMarkers();
    ASSERT_EQ (m.sectionMarkers->size(), 2u);
    EXPECT_EQ (m.sectionMarkers.get()[0], SectionMarker ("m1", 3, "Verse", 0, 8, 8, 0, 1.5));
    EXPECT_EQ (m.sectionMarkers.get()[1], SectionMarker ("m2", 0, "Chorus", 8, 12.5, 4, 0, 0));

    // The document is emptied before the refusal, so a refresh at that point would show as a lost
    // marker.
    doc = "[]";
    fake->on.removeMarker = returns (false);
    EXPECT_FALSE (m.removeSectionMarker ("m1"));
    EXPECT_EQ (m.sectionMarkers->size(), 2u) << "no refresh after a refusal";
    fake->on.removeMarker = returns (true);
    EXPECT_TRUE (m.removeSectionMarker ("m1"));
    EXPECT_TRUE (m.sectionMarkers->empty());

    // The list is empty before and after the add, so counting publications is what shows that the
    // document was read again.
    int publications = 0;
    auto c = m.sectionMarkers.onChange ([&] (const auto&) { ++publications; });
    fake->on.addMarker = returns (std::optional<std::string> ("m9"));
    EXPECT_EQ (m.addSectionMarker ("Bridge", 4, 2), "m9");
    EXPECT_EQ (publications, 1) << "the unchanged document is read again after a change";
    fake->on.editMarker = returns (true);
    EXPECT_TRUE (m.editSectionMarker ("m9", "", 5, 0));
    EXPECT_EQ (fake->lastCall ("editMarker")->args, (std::vector<std::string> { "m9", "", "5", "0" }));

    doc = "{}";
    m.loopAndMarkers().forgetMarkersDocument();
    m.refreshSectionMarkers();
    EXPECT_TRUE (m.sectionMarkers->empty());

    auto& unbound = makeViewModel();
    EXPECT_EQ (unbound.addSectionMarker ("x", 0, 1), std::nullopt);
    EXPECT_FALSE (unbound.removeSectionMarker ("x"));
    EXPECT_FALSE (unbound.isLoopingEnabled());
}
