/*
 * Runs the transport's view model against a fake engine and a queue that does its work when told
 * to. A test either makes the transport alone, to see its defaults, or has it wired to the engine
 * manager and edit view model. Engine answers needed at wiring must be set beforehand, because the
 * state is read while the wiring settles. After that, values written to the edit view model's
 * subjects should appear on the transport, and commands should show up in the fake's recorded
 * calls, the analytics events and the log.
 */
#include "ViewModels/TransportViewModel.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
struct Transport : ::testing::Test, test::EditViewModelFixture
{
    // As a member of the derived struct it is destroyed before the base fixture, whose queue and
    // analytics it was given.
    std::unique_ptr<TransportViewModel> transport;

    // The engine plays to an output device unless a test takes it away.
    Transport()
    {
        fake->on.getAudioOutputDevice = [] { return std::optional<std::string> ("Test output"); };
    }

    TransportViewModel& make()
    {
        // A second call destroys the transport made before, so references from an earlier call
        // must not be used afterwards.
        transport = std::make_unique<TransportViewModel> (nullptr, TransportViewModel::Services { queue, analytics });
        return *transport;
    }

    /** Facade, edit view model and transport wired as the window wires them, settled. */
    TransportViewModel& wired()
    {
        bound (R"({"tracks":[]})");
        auto& t = make();
        t.setEngineManager (*manager);
        t.setEditViewModel (*vm);
        // Pending work runs before the events are cleared, so whatever the wiring reports is not
        // counted in a test.
        queue.runPending();
        analytics.events.clear();
        return t;
    }
};
} // namespace

TEST_F (Transport, AFreshTransportStandsStillInFourFour)
{
    auto& t = make();
    EXPECT_FALSE (t.isPlaying);
    EXPECT_EQ (t.timeSignature.get(), "4/4");
    // Bars and beats count from 1, sixteenths from 0.
    EXPECT_EQ (t.currentBar, 1);
    EXPECT_EQ (t.currentBeat, 1);
    EXPECT_EQ (t.currentSixteenths, 0);
    EXPECT_TRUE (t.countInModes->empty());
    EXPECT_FALSE (t.isCountInEnabled);
    EXPECT_FALSE (t.isClickTrackEnabled);
    t.play();
    t.stop();
    t.toggleClickTrack();
    t.setTimeSignature (3, 4);
    // Runs whatever the commands may have queued, so a delayed effect would be caught by the
    // checks below.
    queue.runPending();
    EXPECT_FALSE (t.isPlaying) << "no engine: nothing happens";
    EXPECT_TRUE (analytics.events.empty());
}

TEST_F (Transport, TimeSignatureAnswersAndBeatsPerBar)
{
    // The answer may be a JSON object or plain text such as "6/8". A numerator given as text
    // inside the object is not accepted and leads to 4/4, like any unreadable answer here.
    const std::pair<const char*, const char*> answers[] = { { R"({"numerator":3,"denominator":4})", "3/4" },
                                                            { "6/8", "6/8" },
                                                            { R"({"numerator":"3","denominator":4})", "4/4" },
                                                            { "garbage", "4/4" } };
    for (const auto& [answer, text] : answers)
        EXPECT_EQ (TransportViewModel::timeSignatureText (answer), text) << answer;
    // The count is the number before the first slash, and 4 when that is missing or no number.
    // "44" has no slash, so it gives 4 and not 44.
    const std::pair<const char*, int> beats[] = { { "3/4", 3 }, { "7/8", 7 }, { "/8", 4 }, { "44", 4 }, { "x/4", 4 }, { "12/8", 12 }, { "3//4", 3 } };
    for (const auto& [text, n] : beats)
        EXPECT_EQ (TransportViewModel::parseBeatsPerBar (text), n) << text;
}

TEST_F (Transport, CountInModesAreReadLeniantlyAndOrderedByLength)
{
    // "id" and "numBeats" stand in for "mode" and "beats", and a missing name becomes "Mode". The
    // entry without a number is dropped, so seven entries give six modes.
    const auto modes = TransportViewModel::parseCountInModes (std::string (
        R"([{"mode":0,"name":"none","beats":0},{"mode":4,"name":"oneBeat","beats":1},{"mode":3,"name":"twoBeat","beats":2},)"
        R"({"mode":1,"name":"oneBar","beats":2},{"mode":2,"name":"twoBar","beats":4},{"id":9,"numBeats":3},{"name":"no mode"}])"));
    std::vector<std::string> names;
    for (const auto& m : modes)
        names.push_back (m.name);
    // Two modes have 2 beats: oneBar (mode 1) comes before twoBeat (mode 3) although the input
    // lists them the other way round, so ties do not keep input order.
    EXPECT_EQ (names, (std::vector<std::string> { "none", "oneBeat", "oneBar", "twoBeat", "Mode", "twoBar" }));
    EXPECT_EQ (modes[4], (CountInModeInfo { 9, "Mode", 3 }));
    EXPECT_TRUE (TransportViewModel::parseCountInModes (std::string ("{}")).empty());
    EXPECT_TRUE (TransportViewModel::parseCountInModes (std::nullopt).empty());
}

TEST_F (Transport, TheEngineStateIsReadWhenTheTimelineChanges)
{
    // These answers must be in place before wired(), which is when the transport reads them.
    fake->on.getTimeSignature = returns (std::optional<std::string> (R"({"numerator":3,"denominator":4})"));
    fake->on.isCountInEnabled = returns (true);
    fake->on.getCountInNumBeats = returns (3);
    fake->on.getCountInModes = returns (std::optional<std::string> (R"([{"mode":1,"name":"oneBar","beats":3}])"));
    auto& t = wired();
    EXPECT_EQ (t.timeSignature.get(), "3/4");
    EXPECT_TRUE (t.isCountInEnabled);
    EXPECT_EQ (t.countInNumBeats, 3);
    ASSERT_EQ (t.countInModes->size(), 1u);

    // In 3/4 a reported beat is held to 1 to 3, so 5 reads as 3 and 0 as 1. The bar is held to at
    // least 1 and the sixteenths to at least 0.
    vm->currentBeatsSubject = 5;
    EXPECT_EQ (t.currentBeat, 3);
    vm->currentBeatsSubject = 0;
    EXPECT_EQ (t.currentBeat, 1);
    vm->currentBarsSubject = 0;
    EXPECT_EQ (t.currentBar, 1);
    vm->currentSixteenthsSubject = -1;
    EXPECT_EQ (t.currentSixteenths, 0);
    vm->isEnabledClickTrack = true;
    EXPECT_TRUE (t.isClickTrackEnabled);
    vm->currentTimeSubject = 2.5f;
    EXPECT_FLOAT_EQ (t.currentTime, 2.5f);

    // Must exist before the command, or its log line would be missed.
    test::LogCapture logs;
    t.setCountInMode (2);
    EXPECT_EQ (fake->lastCall ("setCountInMode")->args, (std::vector<std::string> { "2" }));
    EXPECT_TRUE (logs.contains ("TransportViewModel: Count-in mode set to 2"));
}

TEST_F (Transport, PlayAndStopGoThroughTheEditViewModel)
{
    auto& t = wired();
    // The engine's time, 4, differs from the playhead's 1.5 on purpose: the start event has to
    // report 1.5 and the stop event 4.
    fake->on.currentTime = returns (4.0f);
    vm->transport().movePlayhead (1.5f);
    vm->cursorTime = 1.5f;
    t.play();
    EXPECT_TRUE (t.isPlaying);
    EXPECT_GE (fake->count ("play"), 1);
    ASSERT_EQ (analytics.events.back().name, "playback_started");
    EXPECT_DOUBLE_EQ (analytics.events.back().properties["start_position_seconds"].get<double>(), 1.5);
    EXPECT_EQ (analytics.events.back().properties["method"], "button");

    vm->startMarker = 2.0f;
    t.stop();
    // The flag falls at once while the seek waits in the queue, so this check has to come before
    // runPending.
    EXPECT_FALSE (t.isPlaying) << "stopped before the seek runs";
    EXPECT_EQ (fake->count ("stop"), 1);
    queue.runPending();
    EXPECT_FLOAT_EQ (vm->transport().currentTime(), 2.0f) << "back to the start marker";
    // Searched by name, because the event need not be the last one by now.
    const auto stopped = std::find_if (analytics.events.begin(), analytics.events.end(), [] (const auto& e) { return e.name == "playback_stopped"; });
    ASSERT_NE (stopped, analytics.events.end());
    EXPECT_DOUBLE_EQ (stopped->properties["stop_position_seconds"].get<double>(), 4.0);

    // A position given to stop wins over the start marker, still at 2, and moves the marker, the
    // cursor and the playhead together.
    t.stop (0.0f);
    queue.runPending();
    EXPECT_FLOAT_EQ (vm->cursorTime, 0.0f);
    EXPECT_FLOAT_EQ (vm->startMarker, 0.0f);
    EXPECT_FLOAT_EQ (vm->transport().currentTime(), 0.0f);
}

TEST_F (Transport, ClickAndTimeSignatureCommands)
{
    auto& t = wired();
    test::LogCapture logs;
    t.toggleClickTrack();
    // The command asks for the opposite of the present flag: it is false, so "true" is sent.
    EXPECT_EQ (fake->lastCall ("enableClickTrack")->args, (std::vector<std::string> { "true" }));
    EXPECT_FALSE (t.isClickTrackEnabled) << "the engine's report changes the flag, not the command";
    EXPECT_TRUE (logs.contains ("TransportViewModel: Click track toggled to true"));

    // Refuses 0/4, so the first call shows that a failed command leaves the old signature standing
    // and the second that an accepted one is shown at once.
    fake->on.setTimeSignature = [] (int n, int d) { return n >= 1 && d >= 1; };
    t.setTimeSignature (0, 4);
    EXPECT_EQ (t.timeSignature.get(), "4/4");
    EXPECT_TRUE (logs.contains ("TransportViewModel: Failed to set time signature to 0/4"));
    t.setTimeSignature (6, 8);
    EXPECT_EQ (t.timeSignature.get(), "6/8");
}

TEST_F (Transport, ASignatureSetChangesTheBarsThatFollowAndTheBeatsReadThere)
{
    // 4/4 until the playhead at 4 s (beat 8), where 7/8 is set.
    std::string document = R"({"numerator":4,"denominator":4,"signatures":[[0.0,4,4]]})";
    fake->on.getTimeSignature = [&document] { return std::optional<std::string> (document); };
    // Rewrites the text that getTimeSignature returns, as an engine would after the change, so
    // reading back yields the new signature at beat 8.
    fake->on.setTimeSignature = [&document] (int n, int d) {
        document = R"({"numerator":)" + std::to_string (n) + R"(,"denominator":)" + std::to_string (d)
                   + R"(,"signatures":[[0.0,4,4],[8.0,)" + std::to_string (n) + "," + std::to_string (d) + "]]}";
        return true;
    };
    auto& t = wired();
    vm->seekTo (4.0f);
    t.setTimeSignature (7, 8);
    EXPECT_EQ (t.timeSignature.get(), "7/8");
    ASSERT_EQ (vm->musicalTime->getSignatures().size(), 2u) << "read back at once, not at the next timeline";
    // Bars 0 and 1 are in 4/4 and fill beats 0 to 8, and bar 2 takes seven more, so bar 3 starts
    // at beat 15. With beat 8 at 4 s a beat lasts 0.5 s, and 15 * 0.5 = 7.5.
    const auto time = vm->timeMap();
    EXPECT_DOUBLE_EQ (time.secondsAt (time.beatOfBar (3)), 7.5) << "bar 3 (from 0) starts 7 beats after bar 2";

    // The engine's beat within a 7/8 bar is kept, and the signature shown is
    // the one at the playhead; back in 4/4 the beat is held to 4.
    vm->currentTimeSubject = 6.0f;
    // 6 s is beat 12, past the change at beat 8, so the limit is 7 and the 6 is kept.
    vm->currentBeatsSubject = 6;
    EXPECT_EQ (t.currentBeat, 6);
    EXPECT_EQ (t.timeSignature.get(), "7/8");
    vm->currentTimeSubject = 1.0f;
    // 1 s is beat 2, still in 4/4. The time is set before the beat because the limit depends on
    // the signature at the playhead.
    vm->currentBeatsSubject = 5;
    EXPECT_EQ (t.currentBeat, 4);
    EXPECT_EQ (t.timeSignature.get(), "4/4") << "the signature a typed one would replace";
}

TEST_F (Transport, WithoutAnOutputDevicePlaySaysWhyAndDoesNotPretend)
{
    // An empty name, a blank one and no answer at all each count as having no device.
    const std::pair<std::optional<std::string>, bool> answers[] = { { std::string(), false }, { std::string ("  "), false }, { std::nullopt, false }, { std::string ("Built-in Audio"), true } };
    for (const auto& [answer, plays] : answers)
    {
        SCOPED_TRACE (answer ? "\"" + *answer + "\"" : std::string ("no answer"));
        // Copied under a new name because a lambda cannot capture a structured binding directly
        // before C++20.
        fake->on.getAudioOutputDevice = [a = answer] { return a; };
        auto& t = wired();
        // The fake and its call record live on through the rounds, so the difference counts, not
        // the total.
        const auto playsBefore = fake->count ("play");
        t.play();
        EXPECT_EQ (t.isPlaying.get(), plays);
        EXPECT_EQ (fake->count ("play") > playsBefore, plays) << "the engine is asked to play only with somewhere to play to";
        EXPECT_EQ (t.outputProblem.get(), plays ? "" : TransportViewModel::noOutputDeviceText);
        // A refused play must not be reported as playback. This is checked before stop(), which
        // may add an event of its own.
        EXPECT_EQ (analytics.events.empty(), ! plays);
        t.stop();
        queue.runPending();
    }
    // The message names what to start and what to choose.
    const std::string text = TransportViewModel::noOutputDeviceText;
    EXPECT_NE (text.find ("JACK"), std::string::npos);
    EXPECT_NE (text.find ("Settings > Audio"), std::string::npos);

    // A device that opens later: the next check clears the message.
    fake->on.getAudioOutputDevice = [] { return std::optional<std::string>(); };
    auto& t = wired();
    EXPECT_FALSE (t.refreshOutputDevice());
    EXPECT_FALSE (t.outputProblem->empty()) << "known at once, before play is pressed";
    fake->on.getAudioOutputDevice = [] { return std::optional<std::string> ("Built-in Audio"); };
    // The check returns whether there is a device and updates the message in the same step,
    // without play being pressed.
    EXPECT_TRUE (t.refreshOutputDevice());
    EXPECT_TRUE (t.outputProblem->empty());
}
