/*
 * Drives the edit view model's transport: seeking, playing, recording, undo, tempo, grid and loop
 * positions. A test calls the view model or fires a callback of the fake engine, then lets the
 * queue run and compares the state with the recorded engine calls. Many engine calls wait for a
 * later turn, so runPending or advance must come before they can be seen, and clearCalls before
 * the step under test keeps earlier calls out. The later tests give the engine a tempo curve or
 * time signatures and check that seconds, beats and bars are converted through the changes.
 */
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
// Lane 0 is A with engine id 4 and the clip "r" from 2 to 2.1 s; lane 1 is the MIDI track M with
// engine id 5. Lane positions and engine ids differ on purpose of telling them apart in the
// checks.
const std::string session = R"({"tracks":[{"track_name":"A","track_id":4,"clips":[{"clip_id":"r","start_time":2,"end_time":2.1}]},)"
                            R"({"track_name":"M","track_id":5,"tags":["midi"]}]})";

struct EditViewModelTransport : ::testing::Test, test::EditViewModelFixture
{
    // Keeps the order in which the engine was called, whatever the order of the names passed in,
    // so a test can check sequence as well as presence.
    std::vector<std::string> engineCalls (std::initializer_list<const char*> methods) const
    {
        std::vector<std::string> texts;
        for (const auto& c : fake->calls())
            for (const auto* m : methods)
                if (c.method == m)
                    texts.push_back (c.text());
        return texts;
    }
};
} // namespace

TEST_F (EditViewModelTransport, SeekingMovesPlayheadAndCursorAndTheEngineFollowsOnTheNextTurn)
{
    auto& m = bound (session);
    fake->clearCalls();
    analytics.events.clear();
    // Gives the seek a known place to leave from; it is the from_position of 1.5 in the event
    // below.
    m.transport().movePlayhead (1.5f);
    std::vector<float> streamed;
    auto c = m.currentTimeSubject.onChange ([&] (float t) { streamed.push_back (t); });
    // A negative time is clamped to 0 before it reaches the playhead, the cursor, the subscribers
    // and the engine, so all four agree.
    m.seekTo (-3.0f);
    EXPECT_FLOAT_EQ (m.transport().currentTime(), 0.0f);
    EXPECT_FLOAT_EQ (m.cursorTime, 0.0f);
    EXPECT_EQ (streamed, (std::vector<float> { 0.0f }));
    EXPECT_FALSE (fake->called ("seek"));
    queue.runPending();
    EXPECT_EQ (engineCalls ({ "seek" }), (std::vector<std::string> { "seek(0)" }));
    ASSERT_EQ (analytics.events.size(), 2u);
    EXPECT_EQ (analytics.events[0].name, "cursor_moved");
    EXPECT_EQ (analytics.events[1].name, "playback_seeked");
    EXPECT_EQ (json::write (analytics.events[1].properties), R"({"from_position":1.5,"to_position":0.0,"method":"click"})");

    // Without an engine the seek still scrolls: 12 s at 100 pixels a second is pixel 1200, and a
    // scroll position of 700 puts it 500 pixels from the left edge. Nothing is queued, as there is
    // no engine to tell.
    auto& unbound = makeViewModel();
    unbound.isAutoscrollEnabled = true;
    unbound.pixelsPerSecond = 100.0f;
    unbound.seekTo (12.0f);
    EXPECT_FLOAT_EQ (unbound.layout().scrollPosition(), 700.0f);
    EXPECT_EQ (queue.pendingCount(), 0u);
}

TEST_F (EditViewModelTransport, PlaySeeksTheEngineToTheCursorBeforeItStarts)
{
    auto& m = bound (session);
    m.cursorTime = 5.0f;
    // The engine's own position is compared with the cursor first. A difference of 0.005 s counts
    // as being there and saves a seek, while 0.02 s calls for one.
    for (const float engineTime : { 5.005f, 5.02f })
    {
        fake->clearCalls();
        fake->on.currentTime = returns (engineTime);
        m.play();
        queue.runPending();
        const auto calls = engineCalls ({ "seek", "play" });
        if (engineTime < 5.01f)
            EXPECT_EQ (calls, (std::vector<std::string> { "play()" }));
        else
            EXPECT_EQ (calls.front() + " " + calls[1], "seek(5) play()") << "the engine starts from the cursor";
    }
    // With the bound model gone, a model that has no engine must get through play as well; the
    // check is that it returns.
    vm.reset();
    makeViewModel().play();
}

TEST_F (EditViewModelTransport, GridStepsAndSnapping)
{
    auto& m = makeViewModel();
    struct Row
    {
        GridSubdivision grid;
        float bpm, time, snapped, step;
    };
    // Snapping divides by the step and rounds. At 120 bpm a quarter is 0.5 s, so 0.25 is exactly
    // half a step and goes up, 0.24 goes down, and -0.3 would round to -0.5 but is held at 0. At
    // 90 bpm a whole note is 4 times 0.6667 s, and 3.0 is 1.125 of those, so it snaps to the
    // first.
    const Row rows[] = {
        { GridSubdivision::quarter, 120, 0.26f, 0.5f, 0.5f },
        { GridSubdivision::quarter, 120, 0.25f, 0.5f, 0.5f },
        { GridSubdivision::quarter, 120, -0.3f, 0.0f, 0.5f },
        { GridSubdivision::quarter, 120, 0.24f, 0.0f, 0.5f },
        { GridSubdivision::whole, 90, 3.0f, 2.6666667f, 2.6666667f },
        { GridSubdivision::thirtySecond, 120, 0.1f, 0.125f, 0.0625f },
    };
    for (const auto& row : rows)
    {
        m.gridSubdivision = row.grid;
        m.bpm = row.bpm;
        EXPECT_NEAR (m.getGridSpacingInSeconds(), row.step, 1e-5);
        EXPECT_NEAR (m.snapTimeToGrid (row.time), row.snapped, 1e-5) << row.time;
    }
    // With the grid off the time passes through unchanged, and even the clamp at 0 does not apply.
    m.isGridMode = false;
    EXPECT_FLOAT_EQ (m.snapTimeToGrid (-1.0f), -1.0f);
}

TEST_F (EditViewModelTransport, TheCursorSelectsLanesAndItsTrackTextIsTheLanePosition)
{
    auto& m = bound (session);
    // The time is snapped first: 1.2 s is 2.4 steps of 0.5 s, so the cursor lands on 1.0.
    m.setCursor (1.2f, "4", 1);
    EXPECT_FLOAT_EQ (m.cursorTime, 1.0f);
    EXPECT_EQ (m.cursorTrackId.get(), "1") << "the lane's position, not the engine id the caller passed";
    EXPECT_EQ (m.cursorTrackIndex.get(), 1);
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 1 }));
    EXPECT_FLOAT_EQ (m.selectionStartTime, 1.0f);
    EXPECT_FLOAT_EQ (m.transport().currentTime(), 1.0f) << "stopped: the playhead follows";

    // The last argument adds to the selection, and adding a lane that is already in takes it out.
    // The lanes go from {1} to {0, 1}, then to {1}, then to none, and emptying them also ends the
    // active selection and resets its end time.
    m.setCursor (2.0f, std::nullopt, 0, true);
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 0, 1 }));
    m.setCursor (2.0f, std::nullopt, 0, true);
    m.setCursor (2.0f, std::nullopt, 1, true);
    EXPECT_TRUE (m.selectedTrackIndices->empty());
    EXPECT_FALSE (m.hasActiveSelection.get());
    EXPECT_FLOAT_EQ (m.selectionEndTime, 0.0f);

    m.selectedTrackIndices = std::set<std::int64_t> { 1 };
    // With no lane index there is no position to write, so the caller's track text is kept as it
    // came.
    m.setCursor (3.0f, "x", std::nullopt, true);
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 1 })) << "adding without a lane leaves the lanes";
    EXPECT_EQ (m.cursorTrackId.get(), "x");
    // Without adding, a cursor set on no lane clears the lanes.
    m.setCursor (3.0f, std::nullopt, std::nullopt);
    EXPECT_TRUE (m.selectedTrackIndices->empty());

    // The seeks queued by the earlier calls are let out before the list is cleared; otherwise they
    // would be mistaken for a seek made while playing.
    queue.runPending();
    fake->clearCalls();
    // During playback the cursor moves alone: the playhead stays at 3.0 and the engine gets no
    // seek that would interrupt what is heard.
    m.isPlaying = true;
    m.setCursor (4.0f, std::nullopt, 0);
    queue.runPending();
    EXPECT_FLOAT_EQ (m.transport().currentTime(), 3.0f);
    EXPECT_FALSE (fake->called ("seek"));
}

TEST_F (EditViewModelTransport, UndoAndRedoReachTheEngineAndRefreshShortlyAfter)
{
    auto& unbound = makeViewModel();
    test::LogCapture log;
    // Kept to show that an undo with no engine is logged but neither changes the trigger nor
    // reports an event.
    const auto trigger = unbound.undoRedoTrigger.get();
    unbound.undo();
    EXPECT_TRUE (log.contains ("EditViewModel: Undo requested"));
    EXPECT_TRUE (log.contains ("EditViewModel: Engine not available for undo"));
    EXPECT_EQ (unbound.undoRedoTrigger.get(), trigger);
    EXPECT_TRUE (analytics.events.empty());

    auto& m = bound (session);
    fake->clearCalls();
    // The trigger takes the queue's clock as its value, so moving the clock to 10 s makes the new
    // value recognisable.
    queue.advance (10.0);
    // Redo comes in as a notification here, not as a direct call, which covers the view model's
    // subscription too.
    centre.post (notifications::performRedo);
    queue.runPending();
    EXPECT_TRUE (fake->called ("redo"));
    EXPECT_DOUBLE_EQ (m.undoRedoTrigger.get(), 10.0);
    EXPECT_EQ (analytics.events.back().name, "redo_performed");
    EXPECT_EQ (json::write (analytics.events.back().properties), R"({"action_type":"unknown","method":"keyboard"})");
    EXPECT_FALSE (fake->called ("getTimeline"));
    queue.advance (0.05);
    EXPECT_TRUE (fake->called ("getTimeline"));
}

TEST_F (EditViewModelTransport, StartMarkerAndTempoGoToTheEngineOnTheMessageThread)
{
    auto& m = bound (session);
    midiData.setEngineManager (*manager);
    fake->clearCalls();
    // The marker is snapped like the cursor: 0.7 s is 1.4 steps of 0.5 s and becomes 0.5, and the
    // engine gets the snapped value.
    m.setStartMarker (0.7f);
    EXPECT_FLOAT_EQ (m.startMarker, 0.5f);
    queue.runPending();
    EXPECT_EQ (engineCalls ({ "setPlaybackStartMarker" }), (std::vector<std::string> { "setPlaybackStartMarker(0.5)" }));

    analytics.events.clear();
    // Gives the model a loop document to forget, since a tempo change has to drop the last loop
    // data.
    m.loopAndMarkers().takeLoopDocument ("{}");
    const std::string slower = R"({"tracks":[{"track_name":"A","track_id":4}]})";
    fake->on.getTimeline = returns (std::optional<std::string> (slower));
    // The view model's own tempo changes at once, while the engine is told on the next turn and
    // its timeline is read after that. Reading it before setBpm had run would bring back the
    // positions of the old tempo.
    m.setBpm (90.0f);
    EXPECT_FLOAT_EQ (m.bpm, 90.0f);
    EXPECT_FALSE (m.loopAndMarkers().lastLoopData());
    EXPECT_EQ (json::write (analytics.events[0].properties), R"({"old_tempo":120.0,"new_tempo":90.0,"method":"ui"})");
    EXPECT_FALSE (fake->called ("setBpm")) << "not from the caller's turn";
    queue.runPending();
    // The MIDI notes of engine track 5 are asked for after the timeline, although the new document
    // holds track 4 alone.
    EXPECT_EQ (engineCalls ({ "setBpm", "getTimeline", "getMidiDataForTrack" }),
               (std::vector<std::string> { "setBpm(90)", "getTimeline()", "getMidiDataForTrack(5)" }));
    EXPECT_EQ (manager->timeline.get(), slower);
    EXPECT_EQ (m.tracks->size(), 1u);
}

TEST_F (EditViewModelTransport, ThrottledReportsAlwaysDeliverTheirLastValue)
{
    auto& m = bound (session);
    ASSERT_TRUE (fake->callbacks.currentTime);
    std::vector<float> times;
    auto c = m.currentTimeSubject.onChange ([&] (float t) { times.push_back (t); });

    fake->callbacks.currentTime (1.0f);
    queue.runPending();
    // 0.02 s is less than the 1/30 s between deliveries, so 1.02 is held back. At 0.025 s the
    // value 1.025 takes its place, and 1.02 is never delivered.
    queue.advance (0.02);
    fake->callbacks.currentTime (1.02f);
    queue.advance (0.005);
    fake->callbacks.currentTime (1.025f);
    queue.runPending();
    EXPECT_EQ (times, (std::vector<float> { 1.0f })) << "at most every 1/30 s";
    queue.advance (0.1);
    EXPECT_EQ (times, (std::vector<float> { 1.0f, 1.025f })) << "the transport stopped: the last time still arrives";
    EXPECT_FLOAT_EQ (m.transport().currentTime(), 1.025f);

    // Bars and beats are throttled as well. The first report passes; the second comes with no time
    // gone by on the clock, so beat 4 shows up after the advance.
    fake->callbacks.currentBarsBeats (2, 3, 1);
    queue.runPending();
    fake->callbacks.currentBarsBeats (2, 4, 0);
    queue.runPending();
    EXPECT_EQ (m.transport().currentBeats(), 3);
    queue.advance (0.05);
    EXPECT_EQ (m.transport().currentBars(), 2);
    EXPECT_EQ (m.transport().currentBeats(), 4);
    EXPECT_EQ (m.transport().currentSixteenths(), 0);

    // The two on and off states arrive on the next queue turn with no advance of the clock.
    fake->callbacks.isPlaying (true);
    fake->callbacks.isEnabledClickTrack (true);
    queue.runPending();
    EXPECT_TRUE (m.isPlaying.get());
    EXPECT_TRUE (m.isEnabledClickTrack.get());
}

TEST_F (EditViewModelTransport, TheTimeReportGrowsTheRecordingClipAndPollsTheStartMarker)
{
    auto& m = bound (session);
    fake->on.getPlaybackStartMarker = returns (3.0f);
    // Recording is set up by hand instead of through toggleRecording, so the time reports are the
    // one thing that changes the clip.
    m.isRecording = true;
    m.recording().setRecordingClipId ("r");
    m.recordingStartTime = 2.0f;
    // The report is 0.04 s after the recording began, which is below the least length, so the clip
    // keeps its 0.1 s.
    fake->callbacks.currentTime (2.04f);
    queue.runPending();
    EXPECT_NEAR (m.clips.get()[0].duration, 0.1f, 1e-6) << "0.1 s at least, and only steps of more than 0.05 s";
    EXPECT_FLOAT_EQ (m.startMarker, 0.0f) << "polled at most every 0.25 s";
    // Moves the clock past the 0.25 s between polls of the start marker. The next report, at 3.0,
    // then both lengthens the clip to 3.0 - 2.0 = 1 s and fetches the marker.
    queue.advance (0.3);
    fake->callbacks.currentTime (3.0f);
    queue.runPending();
    EXPECT_FLOAT_EQ (m.clips.get()[0].duration, 1.0f);
    EXPECT_FLOAT_EQ (m.clips.get()[0].endTime, 3.0f);
    EXPECT_FALSE (m.clips.get()[0].filePath);
    EXPECT_FLOAT_EQ (m.startMarker, 3.0f);
}

TEST_F (EditViewModelTransport, APluginProblemTheEngineTellsBecomesTheWindowsNoticeUntilShown)
{
    auto& m = bound (session);
    ASSERT_TRUE (fake->callbacks.pluginProblem) << "the engine has somewhere to tell it";
    const std::string first = "Plug-in \"Latency Reporter\" on track \"Drums\" reports a latency of 300000 samples, more than the 4 s "
                              "(192000 samples at 48000 Hz) that is compensated: it plays without compensation";
    const std::string second = "Plug-in \"Latency Reporter\" on the master track reports a latency that is no number: it plays without compensation";
    fake->callbacks.pluginProblem (first);
    queue.runPending();
    EXPECT_EQ (m.pluginNotice.get(), std::optional (first));
    // One that comes before the notice was shown joins it, a line of its own.
    fake->callbacks.pluginProblem (second);
    queue.runPending();
    EXPECT_EQ (m.pluginNotice.get(), std::optional (first + "\n" + second));
    // Dismissing empties the notice, so a later problem starts a new one and is not joined to the
    // lines already read.
    m.dismissPluginNotice();
    EXPECT_FALSE (m.pluginNotice->has_value());
    fake->callbacks.pluginProblem (second);
    queue.runPending();
    EXPECT_EQ (m.pluginNotice.get(), std::optional (second));

    // The window that goes takes its ear with it.
    vm.reset();
    EXPECT_TRUE (fake->called ("removePluginProblemCallback"));
    EXPECT_FALSE (fake->callbacks.pluginProblem);
}

TEST_F (EditViewModelTransport, TeardownRemovesOnlyTheCallbacksThisViewModelSet)
{
    bound (session);
    // Taking the first model out of vm keeps it alive while makeViewModel fills vm again, so two
    // models share one engine. The second one's callbacks replace those of the first.
    auto first = std::move (vm);
    auto& second = makeViewModel();
    second.setEngineManager (*manager);
    queue.runPending();
    ASSERT_TRUE (fake->callbacks.currentTime);
    fake->clearCalls();

    // The callbacks now in the engine belong to the second model. If the first removed them on its
    // way out, the window still open would stop following the playhead.
    first.reset();
    EXPECT_FALSE (fake->called ("removeCurrentTimeCallback"));
    fake->callbacks.currentTime (4.0f);
    queue.runPending();
    EXPECT_FLOAT_EQ (second.transport().currentTime(), 4.0f) << "the newer window still follows the playhead";

    // The second model owns the callbacks, so its end removes the four listed here, leaving no
    // callback into a destroyed object.
    vm.reset();
    EXPECT_EQ (engineCalls ({ "removeCurrentTimeCallback", "removeIsPlayingCallback", "removeCurrentBarsBeatsCallback", "removeIsEnabledClickTrackCallback" }).size(), 4u);
    EXPECT_FALSE (fake->callbacks.currentTime);
    EXPECT_FALSE (fake->callbacks.isPlaying);
}

TEST_F (EditViewModelTransport, WaitingForTheTimelineEndsOnceAtTheNextTimelineOrAfterOneSecond)
{
    int unboundCalls = 0;
    // With no engine no timeline can come, so the continuation runs at once and its caller is not
    // left waiting.
    makeViewModel().waitForTimelineUpdate (0, [&] { ++unboundCalls; });
    EXPECT_EQ (unboundCalls, 1);

    auto& m = bound (session);
    int calls = 0;
    test::LogCapture log;
    m.waitForTimelineUpdate (3, [&] { ++calls; });
    // The clock stops just short of the limit at 0.99 s, then passes it at 1.01 s.
    queue.advance (0.99);
    EXPECT_EQ (calls, 0);
    queue.advance (0.02);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (log.contains ("EditViewModel: Timeline update timeout for track 3, proceeding anyway"));

    m.waitForTimelineUpdate (2, [&] { ++calls; });
    // The timeline ends the second wait. Advancing past its timeout and assigning another timeline
    // must not run the continuation again, so the count stays at 2.
    manager->timeline = session;
    queue.advance (2.0);
    manager->timeline = session;
    EXPECT_EQ (calls, 2);
    EXPECT_TRUE (log.contains ("EditViewModel: Timeline updated for track 2, engine operations complete"));
}

TEST_F (EditViewModelTransport, RecordingIsStartedAndEndedByTheEditViewModel)
{
    auto& m = bound (session);
    // Recording needs an armed lane: the MIDI lane M (engine 5).
    fake->on.isArmed = [] (auto id) { return *id == "5"; };
    fake->on.startMidiRecording = returns (true);
    fake->on.stopMidiRecording = returns (true);
    fake->clearCalls();
    // Starting to record also starts playback, and the second toggle ends both. The start and stop
    // calls carry the engine id 5 and not the lane position 1.
    m.toggleRecording();
    EXPECT_TRUE (m.isRecording.get());
    EXPECT_TRUE (m.isPlaying.get());
    EXPECT_EQ (engineCalls ({ "startMidiRecording", "stopMidiRecording" }), (std::vector<std::string> { "startMidiRecording(5)" }));
    m.toggleRecording();
    EXPECT_FALSE (m.isRecording.get());
    EXPECT_FALSE (m.isPlaying.get());
    EXPECT_EQ (engineCalls ({ "startMidiRecording", "stopMidiRecording" }), (std::vector<std::string> { "startMidiRecording(5)", "stopMidiRecording(5)" }));
    // The read back is delayed after the stop, so the clock has to move before getTimeline can be
    // seen.
    queue.advance (0.2);
    EXPECT_TRUE (fake->called ("getTimeline")) << "the recorded clips are read back";

    auto& unbound = makeViewModel();
    unbound.toggleRecording();
    EXPECT_FALSE (unbound.isRecording.get());
}

TEST_F (EditViewModelTransport, ConversionsFollowTheEnginesTempoChanges)
{
    // 120 bpm for two bars (4 s), then 60 bpm.
    fake->on.getBpmCurve = returns (std::optional<std::string> ("[[0.0,120.0,0.0],[8.0,60.0,0.0]]"));
    fake->on.setLoopMarkerStartPosition = returns (true);
    auto& m = bound (session);
    ASSERT_FALSE (m.musicalTime->hasOneTempo());

    // The grid snaps to beats through the change: 4.6 s is beat 8.6, the nearest beat 9 is at 5 s.
    EXPECT_FLOAT_EQ (m.snapTimeToGrid (4.6f), 5.0f);
    // Before the change a beat is 0.5 s: 1.3 s is beat 2.6, and beat 3 is at 1.5 s.
    EXPECT_FLOAT_EQ (m.snapTimeToGrid (1.3f), 1.5f);
    // Loop and marker positions: bar 2, beat 1 (from 0) is beat 9.
    m.setLoopMarkerStartPosition (2, 1);
    EXPECT_FLOAT_EQ (m.loopStartTime.get(), 5.0f);
    m.pixelsPerSecond = 100.0f;
    // Pixel 650 is 6.5 s, that is 2.5 s past the change and so beat 10.5. Bar 2 starts at beat 8,
    // and the part beat is cut off, which leaves beat 2.
    EXPECT_EQ (m.convertPixelPositionToBarsBeats (650.0), (EditViewModel::BarsBeats { 2, 2 }));

    // One tempo again: the plain conversion, and a new tempo is known at once.
    fake->on.getBpmCurve = returns (std::optional<std::string> ("[[0.0,120.0,0.0]]"));
    // The added space makes the text differ from the session already taken while its content stays
    // the same.
    publish (session + " "); // a new timeline, read with the engine's curve
    EXPECT_TRUE (m.musicalTime->hasOneTempo());
    EXPECT_FLOAT_EQ (m.snapTimeToGrid (4.6f), 4.5f);
    m.setBpm (60.0f);
    // The queue has not run since setBpm, so this map was made by the view model and not read back
    // from the engine.
    EXPECT_EQ (m.musicalTime.get(), MusicalTimeMap::uniform (60.0));
}

TEST_F (EditViewModelTransport, ConversionsFollowTheEnginesTimeSignatureChanges)
{
    // 4/4, 3/4 from beat 8, 7/8 from beat 14, and 60 bpm from beat 11:
    // bars (from 0) start at 0, 2, 4, 5.5, 8.5 and 15.5 s.
    fake->on.getBpmCurve = returns (std::optional<std::string> ("[[0.0,120.0,0.0],[11.0,60.0,0.0]]"));
    fake->on.getTimeSignature = returns (std::optional<std::string> (
        R"({"numerator":4,"denominator":4,"signatures":[[0.0,4,4],[8.0,3,4],[14.0,7,8]]})"));
    fake->on.setLoopMarkerStartPosition = returns (true);
    fake->on.setLoopMarkerEndPosition = returns (true);
    auto& m = bound (session);
    ASSERT_EQ (m.musicalTime->getSignatures().size(), 3u);

    struct Snap
    {
        GridSubdivision grid;
        float time, snapped;
    } snaps[] = {
        { GridSubdivision::whole, 4.6f, 4.0f }, // bar 2, the first of 3/4, starts at 4 s
        { GridSubdivision::whole, 5.1f, 5.5f }, // a whole-note step ends at the next bar line
        { GridSubdivision::half, 5.1f, 5.0f },
        { GridSubdivision::quarter, 7.3f, 7.5f },
        { GridSubdivision::whole, 9.5f, 8.5f },
        { GridSubdivision::whole, 12.6f, 12.5f }, // four beats into the 7/8 bar
    };
    for (const auto& s : snaps)
    {
        m.gridSubdivision = s.grid;
        EXPECT_FLOAT_EQ (m.snapTimeToGrid (s.time), s.snapped) << s.time;
    }

    struct Loop
    {
        std::int64_t bars, beats;
        float seconds;
    } loops[] = { { 2, 0, 4.0f }, { 3, 2, 7.5f }, { 4, 0, 8.5f }, { 5, 0, 15.5f }, { 4, 6, 14.5f } };
    for (const auto& l : loops)
    {
        m.setLoopMarkerEndPosition (l.bars, l.beats);
        EXPECT_FLOAT_EQ (m.loopEndTime.get(), l.seconds) << l.bars << ":" << l.beats;
        fake->clearCalls();
        // Sends the same place back as seconds through the start marker, so the engine must get
        // the bar and beat the loop began with. The two directions of the conversion have to
        // agree.
        m.setLoopMarkerStartTime (l.seconds);
        EXPECT_EQ (fake->calls().back().text(),
                   "setLoopMarkerStartPosition(" + std::to_string (l.bars) + ", " + std::to_string (l.beats) + ")");
    }
    m.pixelsPerSecond = 100.0f;
    EXPECT_EQ (m.convertPixelPositionToBarsBeats (1000.0), (EditViewModel::BarsBeats { 4, 1 })) << "10 s: beat 15.5";
    // 5 s is beat 10, which is exactly beat 2 of bar 2; a position on a beat must not fall back to
    // the one before.
    EXPECT_EQ (m.convertPixelPositionToBarsBeats (500.0), (EditViewModel::BarsBeats { 2, 2 }));
}

TEST_F (EditViewModelTransport, GridStepsAndNudgesFollowTheTempoWhereTheyAreUsed)
{
    // 120 bpm until beat 8 (4 s), then 60.
    fake->on.getBpmCurve = returns (std::optional<std::string> ("[[0.0,120.0,0.0],[8.0,60.0,0.0]]"));
    fake->on.moveClip = returns (true);
    auto& m = bound (session);
    m.gridSubdivision = GridSubdivision::quarter;
    struct Case
    {
        float at;
        bool before;
        float step;
    } cases[] = { { 1.0f, false, 0.5f }, { 3.75f, false, 0.75f }, { 4.0f, false, 1.0f }, { 4.0f, true, 0.5f }, { 6.0f, true, 1.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (m.getGridSpacingInSeconds (c.at, c.before), c.step) << c.at << (c.before ? " back" : "");
    // Without a position: the tempo at the playhead.
    EXPECT_FLOAT_EQ (m.getGridSpacingInSeconds(), 0.5f);
    m.seekTo (6.0f);
    EXPECT_FLOAT_EQ (m.getGridSpacingInSeconds(), 1.0f);

    // A clip nudged right moves a beat at the tempo it stands in, left back over the change.
    const auto nudged = [&] (float start, EditViewModel::NudgeDirection direction) {
        auto clip = m.clips->front();
        clip.startTime = start;
        m.selectedClip = clip;
        fake->clearCalls();
        EXPECT_TRUE (m.nudgeSelectedClip (direction));
        for (const auto& c : fake->calls())
            if (c.method == "moveClip")
                return std::stod (c.args.at (1));
        return -1.0;
    };
    EXPECT_NEAR (nudged (4.5f, EditViewModel::NudgeDirection::right), 5.5, 1e-5);
    EXPECT_NEAR (nudged (1.0f, EditViewModel::NudgeDirection::right), 1.5, 1e-5);
    // 4.2 s is beat 8.2, and a beat earlier is 7.2, at 3.6 s. A step taken from the tempo at the
    // clip alone would give 3.2.
    EXPECT_NEAR (nudged (4.2f, EditViewModel::NudgeDirection::left), 3.6, 1e-5) << "0.2 s at 60 and 0.4 s at 120 make one beat";
}

TEST_F (EditViewModelTransport, ATypedTempoIsTheOneInForceAtThePlayhead)
{
    // 120 bpm until beat 8 (4 s), then 60: the engine sets the tempo at its playhead.
    fake->on.getBpmCurve = returns (std::optional<std::string> ("[[0.0,120.0,0.0],[8.0,60.0,0.0]]"));
    fake->on.getBpm = returns (120.0f);
    auto& m = bound (session);
    EXPECT_FLOAT_EQ (m.tempoAtPlayhead(), 120.0f);
    m.seekTo (6.0f);
    EXPECT_FLOAT_EQ (m.tempoAtPlayhead(), 60.0f) << "what the tempo box shows there";

    // The playhead is at 6 s, so the stretch from beat 8 takes the new tempo and the one before it
    // keeps 120.
    m.setBpm (90.0f);
    EXPECT_FLOAT_EQ (m.tempoAtPlayhead(), 90.0f) << "the tempo typed is shown at once";
    EXPECT_FLOAT_EQ (m.bpm.get(), 120.0f) << "the session's first tempo is unchanged";
    EXPECT_DOUBLE_EQ (m.musicalTime->bpmAt (1.0), 120.0);
    queue.runPending();
    EXPECT_TRUE (fake->called ("setBpm"));

    // At 1 s the playhead stands in the first stretch, so here the same call does change the
    // session's own tempo.
    m.seekTo (1.0f);
    m.setBpm (100.0f);
    EXPECT_FLOAT_EQ (m.bpm.get(), 100.0f) << "before the change it is the first tempo";
    EXPECT_FLOAT_EQ (m.tempoAtPlayhead(), 100.0f);
}
