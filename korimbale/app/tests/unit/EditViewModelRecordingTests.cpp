// The record command on the fake engine: which track records, what starts
// and stops it, the recordings folder, the input and its channels, the
// placeholder and its live waveform, and the takes counted at the stop.
#include "ViewModels/EditStateSlices.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
// Lanes: 0 audio "A" (engine 4, with a clip), 1 MIDI "M" (engine 5, with a
// clip), 2 aux "X" (engine 6), 3 MIDI "N" (engine 7, empty).
const std::string session = R"({"tracks":[{"track_name":"A","track_id":4,"clips":[{"clip_id":"a","start_time":0,"end_time":1}]},)"
                            R"({"track_name":"M","track_id":5,"tags":["midi"],"clips":[{"clip_id":"m","start_time":0,"end_time":1}]},)"
                            R"({"track_name":"X","track_id":6,"tags":["aux"]},)"
                            R"({"track_name":"N","track_id":7,"tags":["midi"]}]})";

// The fake's answers read these members at call time, so a test can change arming, input, takes or
// peaks in the middle of a recording. ready makes a new view model but leaves the members as they
// are, so table rows must set the ones they depend on.
struct EditViewModelRecording : ::testing::Test, test::EditViewModelFixture
{
    std::set<std::string> armed;
    std::string inputDocument = R"({"waveInput":{"name":"Input 1 + 2","enabled":true,"deviceType":"wave","channels":2},"maxInputs":8})";
    std::string takes = "[]";
    // Handed out from the front, one per poll; once they are used up, the answer is an empty
    // object.
    std::vector<std::string> peakAnswers;
    juce::File sessionFile;

    // Binds a new view model and sets the fake's start and stop answers again, so a refusal set by
    // one table row does not reach the next. Call it before arranging a failure, which it would
    // otherwise undo.
    EditViewModel& ready()
    {
        auto& m = bound (session);
        fake->on.isArmed = [this] (auto id) { return armed.count (std::string (*id)) != 0; };
        fake->on.startMidiRecording = returns (true);
        fake->on.stopMidiRecording = returns (true);
        fake->on.startRecordingInFolder = returns (true);
        fake->on.getInputForTrack = [this] (auto) { return std::optional<std::string> (inputDocument); };
        // The bus entry comes first so that picking an input by position would fail: "Input 1" has
        // to be found by its type.
        fake->on.getAvailableInputsForTrack = returns (std::optional<std::string> (R"([{"name":"None","deviceType":"bus"},{"name":"Input 1","deviceType":"wave"}])"));
        fake->on.getLastRecordingTakes = [this] { return std::optional<std::string> (takes); };
        fake->on.getRecordingPeaks = [this] (auto, int) {
            if (peakAnswers.empty())
                return std::optional<std::string> ("{}");
            auto next = peakAnswers.front();
            peakAnswers.erase (peakAnswers.begin());
            return std::optional<std::string> (next);
        };
        sessionFile = folder.child ("Sessions/Song.dravoedit");
        // The recordings folder follows from this path: Sessions/Song.dravoedit gives
        // Sessions/Song/Recordings.
        m.timelineContent().setSessionURL (sessionFile);
        fake->clearCalls();
        analytics.events.clear();
        return m;
    }

    // Filters the recorded calls by exact method name and keeps the order they came in. The texts
    // hold name and arguments, as in stopMidiRecording(5).
    std::vector<std::string> callsOf (std::initializer_list<const char*> methods) const
    {
        std::vector<std::string> texts;
        for (const auto& c : fake->calls())
            for (const auto* m : methods)
                if (c.method == m)
                    texts.push_back (c.text());
        return texts;
    }

    // The session's own clips have no name in the document, so the name Recording picks out the
    // placeholders.
    std::vector<AudioClip> placeholders (const EditViewModel& m) const
    {
        std::vector<AudioClip> r;
        for (const auto& c : m.clips.get())
            if (c.name == "Recording")
                r.push_back (c);
        return r;
    }

    // Gives the first event of that name, or null. The pointer reaches into the fixture's event
    // list, so use it before more events are added.
    const json::OrderedJson* event (const std::string& name) const
    {
        for (const auto& e : analytics.events)
            if (e.name == name)
                return &e.properties;
        return nullptr;
    }
};
} // namespace

// Takes the rows through a start and a stop. The lane is chosen at the start, the first armed
// audio or MIDI one in lane order, and the stop goes by that choice even when the arming has
// changed since.
TEST_F (EditViewModelRecording, TheFirstArmedAudioOrMidiLaneRecordsAndTheStopEndsWhatWasStarted)
{
    const juce::String recordingsIn = "Sessions/Song/Recordings";
    struct Row
    {
        const char* what;
        std::set<std::string> armedAtStart, armedAtStop;
        std::vector<std::string> startCalls, stopCalls;
        std::int64_t placeholderTrack; // -1: none
    };
    // Audio rows give a bare method name because the folder argument depends on the run; MIDI rows
    // give the whole call. In the last row lane 0 is armed during a MIDI take on engine id 5, and
    // the stop must still be stopMidiRecording(5), not stop().
    const Row rows[] = {
        { "audio alone", { "4" }, { "4" }, { "startRecordingInFolder" }, { "stop()" }, 0 },
        { "audio before MIDI", { "4", "5" }, { "4", "5" }, { "startRecordingInFolder" }, { "stop()" }, 0 },
        { "MIDI before MIDI", { "5", "7" }, { "5", "7" }, { "startMidiRecording(5)" }, { "stopMidiRecording(5)" }, 1 },
        { "the aux is passed over", { "6", "7" }, { "6", "7" }, { "startMidiRecording(7)" }, { "stopMidiRecording(7)" }, 3 },
        { "disarmed while recording audio", { "4" }, {}, { "startRecordingInFolder" }, { "stop()" }, 0 },
        { "disarmed while recording MIDI", { "7" }, {}, { "startMidiRecording(7)" }, { "stopMidiRecording(7)" }, 3 },
        { "an earlier lane armed meanwhile", { "5" }, { "4", "5" }, { "startMidiRecording(5)" }, { "stopMidiRecording(5)" }, 1 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto& m = ready();
        armed = row.armedAtStart;
        // The playhead is moved off 0 so that the placeholder's start can be told from a default.
        m.transport().movePlayhead (3.5f);
        m.toggleRecording();
        ASSERT_TRUE (m.isRecording.get());
        EXPECT_TRUE (m.isPlaying.get());
        EXPECT_FLOAT_EQ (m.recordingStartTime.get(), 3.5f);
        // record is in the list so that a plain record call beside the chosen one would make the
        // count 2.
        auto started = callsOf ({ "startRecordingInFolder", "startMidiRecording", "record" });
        ASSERT_EQ (started.size(), 1u);
        if (row.startCalls[0] == "startRecordingInFolder")
        {
            EXPECT_EQ (started[0].rfind ("startRecordingInFolder(", 0), 0u);
            EXPECT_TRUE (juce::String (started[0]).contains (recordingsIn)) << started[0];
            EXPECT_TRUE (folder.child (recordingsIn).isDirectory());
        }
        else
            EXPECT_EQ (started, row.startCalls);

        // A new placeholder at the playhead, whatever clips the lane holds.
        const auto shown = placeholders (m);
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown[0].trackId, row.placeholderTrack);
        EXPECT_FLOAT_EQ (shown[0].startTime, 3.5f);
        EXPECT_EQ (m.recording().recordingClipId(), shown[0].id);

        // The arming changes under the running recording, before the stop. The calls are cleared
        // too, so the list checked below comes from the stop.
        armed = row.armedAtStop;
        fake->clearCalls();
        m.transport().movePlayhead (5.0f);
        m.toggleRecording();
        EXPECT_FALSE (m.isRecording.get());
        EXPECT_FALSE (m.isPlaying.get());
        EXPECT_EQ (callsOf ({ "stop", "stopMidiRecording" }), row.stopCalls);
        EXPECT_TRUE (placeholders (m).empty());
        EXPECT_FALSE (m.recording().recordingClipId());
        EXPECT_FALSE (m.recording().target());
        queue.advance (0.2);
        EXPECT_TRUE (fake->called ("getTimeline")) << "the recorded clips are read back";
    }
}

TEST_F (EditViewModelRecording, TheLaneTheKeyboardsPlayShowsTheArmTheirRoutingGaveItSoRecordFindsIt)
{
    auto& m = ready();
    // The engine's live input goes to one track at a time and arms it there.
    fake->on.setupVirtualMidiRecording = [this] (auto id) {
        armed = { std::string (*id) };
        return true;
    };
    // Read from the lanes' own flags, not from the fake's armed set; comparing the two shows that
    // the view model took over an arm the engine set by itself.
    const auto shownArmed = [&m] {
        std::set<std::string> r;
        for (const auto& t : m.tracks.get())
            if (t.isArmed)
                r.insert (std::to_string (t.engineTrackId));
        return r;
    };
    // Lane index 1 is the MIDI track with engine id 5. Indices select lanes, while engine ids go
    // out in the calls.
    m.selectedTrackIndices = std::set<std::int64_t> { 1 };
    m.toggleMidiKeyboardMode();
    EXPECT_EQ (armed, (std::set<std::string> { "5" }));
    EXPECT_EQ (shownArmed(), armed) << "the lane shows the arm, so no arm press takes it away again";

    // Record finds it as it is shown.
    m.toggleRecording();
    EXPECT_TRUE (m.isRecording.get());
    EXPECT_EQ (callsOf ({ "startMidiRecording" }), (std::vector<std::string> { "startMidiRecording(5)" }));
    m.toggleRecording();

    // The keys played into another track move the arm with them.
    EXPECT_TRUE (m.routeLiveMidiInput (7));
    EXPECT_EQ (shownArmed(), (std::set<std::string> { "7" }));

    // A refused routing changes nothing shown.
    fake->on.setupVirtualMidiRecording = returns (false);
    EXPECT_FALSE (m.routeLiveMidiInput (5));
    EXPECT_EQ (shownArmed(), (std::set<std::string> { "7" }));
    m.toggleMidiKeyboardMode();
}

TEST_F (EditViewModelRecording, RefusedStartsLeaveTheRecordButtonIdleAndNothingRunning)
{
    struct Row
    {
        const char* what;
        std::function<void (EditViewModel&)> arrange;
    };
    const Row rows[] = {
        { "nothing armed", [this] (EditViewModel&) { armed.clear(); } },
        { "only an aux armed", [this] (EditViewModel&) { armed = { "6" }; } },
        { "the engine refuses MIDI", [this] (EditViewModel&) { armed = { "5" }; fake->on.startMidiRecording = returns (false); } },
        { "the engine refuses audio", [this] (EditViewModel&) { armed = { "4" }; fake->on.startRecordingInFolder = returns (false); } },
        { "the recordings folder can't be made", [this] (EditViewModel& m) {
             armed = { "4" };
             const auto plain = folder.child ("plain");
             // A plain file stands where a folder is needed, so Song/Recordings below it can't be
             // created.
             ASSERT_TRUE (plain.replaceWithText ("x"));
             m.timelineContent().setSessionURL (plain.getChildFile ("Song.dravoedit"));
         } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto& m = ready();
        row.arrange (m);
        m.toggleRecording();
        EXPECT_FALSE (m.isRecording.get());
        EXPECT_FALSE (m.isPlaying.get());
        EXPECT_TRUE (placeholders (m).empty());
        EXPECT_EQ (event ("recording_started"), nullptr);
        // A refused start must not fall back to the plain record call.
        EXPECT_FALSE (fake->called ("record"));
        if (std::string (row.what) == "the recordings folder can't be made")
            EXPECT_FALSE (fake->called ("startRecordingInFolder")) << "the engine is not even asked";
    }
    // The bound view model goes first; the new one has no engine, and toggling it must just leave
    // the flag off.
    vm.reset();
    auto& unbound = makeViewModel();
    unbound.toggleRecording();
    EXPECT_FALSE (unbound.isRecording.get());
}

TEST_F (EditViewModelRecording, TheInputIsChosenWhenTheLaneHasNoneAndThePreviewHasTheInputsOwnChannels)
{
    struct Row
    {
        const char* what;
        std::string inputDocument;
        bool setsInput;
        std::int64_t channels;
    };
    // An input of null makes the view model set the first wave input from the list. The fake goes
    // on answering null, and the channel count is then 1. maxInputs stays at 8 to show that it is
    // not taken for the channel count.
    const Row rows[] = {
        { "a stereo input already set", R"({"waveInput":{"name":"In","deviceType":"wave","channels":2},"maxInputs":8})", false, 2 },
        { "a mono input already set", R"({"waveInput":{"name":"In","deviceType":"wave","channels":1},"maxInputs":8})", false, 1 },
        { "no input: the first wave input is set", R"({"waveInput":null,"maxInputs":8})", true, 1 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto& m = ready();
        armed = { "4" };
        inputDocument = row.inputDocument;
        m.toggleRecording();
        ASSERT_TRUE (m.isRecording.get());
        EXPECT_EQ (callsOf ({ "setInputForTrack" }), row.setsInput ? std::vector<std::string> { "setInputForTrack(4, Input 1)" } : std::vector<std::string> {});
        EXPECT_EQ (m.recording().recordingChannelCount(), row.channels) << "the input's channels, not maxInputs";
        m.toggleRecording();
    }
}

TEST_F (EditViewModelRecording, TheLiveWaveformGrowsFromTheTakesOwnPeaksInStereoWhenTheInputIs)
{
    auto& m = ready();
    armed = { "4" };
    // Peaks come as one list per channel, left first. The first answer holds 2 peaks a channel
    // from index 0, so the next question starts at 2; one more peak makes the next index 3.
    peakAnswers = { R"({"channels":2,"peaks_per_second":46.875,"start_time":0,"from_index":0,"peaks":[[0.5,0.25],[0.1,0.2]]})",
                    R"({"channels":2,"peaks_per_second":46.875,"start_time":0,"from_index":2,"peaks":[[0.75],[0.3]]})" };
    m.toggleRecording();
    EXPECT_FALSE (m.recordingWaveformLeft.get());
    queue.advance (0.1);
    ASSERT_TRUE (m.recordingWaveformLeft.get());
    EXPECT_EQ (*m.recordingWaveformLeft.get(), (std::vector<float> { 0.5f, 0.25f }));
    EXPECT_EQ (*m.recordingWaveformRight.get(), (std::vector<float> { 0.1f, 0.2f }));
    // 1 / 46.875 is about 0.0213 s between peaks, against the 0.05 that holds when no spacing is
    // given.
    EXPECT_DOUBLE_EQ (m.recordingPreviewInterval.get(), 1.0 / 46.875) << "spaced as the take's peaks are";
    queue.advance (0.1);
    EXPECT_EQ (*m.recordingWaveformLeft.get(), (std::vector<float> { 0.5f, 0.25f, 0.75f }));
    EXPECT_EQ (m.recording().nextPeakIndex(), 3);
    const auto asked = callsOf ({ "getRecordingPeaks" });
    ASSERT_GE (asked.size(), 2u);
    EXPECT_EQ (asked[0], "getRecordingPeaks(4, 0)");
    EXPECT_EQ (asked[1], "getRecordingPeaks(4, 2)") << "only what the preview does not have yet";

    m.toggleRecording();
    EXPECT_FALSE (m.recordingWaveformLeft.get()) << "the preview goes with the recording";
    EXPECT_DOUBLE_EQ (m.recordingPreviewInterval.get(), 0.05);
    // Cleared after the stop, so a poll still running would show up in the next second.
    fake->clearCalls();
    queue.advance (1.0);
    EXPECT_FALSE (fake->called ("getRecordingPeaks")) << "no polling after the stop";

    // A mono input: one list.
    inputDocument = R"({"waveInput":{"name":"In","deviceType":"wave","channels":1}})";
    // With one channel the peaks go to recordingWaveformData, and the left list stays unset. This
    // answer gives neither spacing nor index.
    peakAnswers = { R"({"channels":1,"peaks":[[0.4,0.6]]})" };
    m.toggleRecording();
    queue.advance (0.1);
    EXPECT_EQ (m.recordingWaveformData.get(), (std::vector<float> { 0.4f, 0.6f }));
    EXPECT_FALSE (m.recordingWaveformLeft.get());
    EXPECT_DOUBLE_EQ (m.recordingPreviewInterval.get(), 0.05) << "an answer without its spacing keeps the meter's";
    m.toggleRecording();
}

TEST_F (EditViewModelRecording, TheStopCountsTheTakesTheEngineMade)
{
    struct Row
    {
        const char* what;
        std::set<std::string> armedLanes;
        std::string takes;
        std::int64_t clipsCreated;
        const char* trackType;
    };
    // A take counts when it has a clip id: the second row has a take with an empty id, so 0. With
    // takes on engine ids 4 and 5 the count is 2, while the track type is that of the lane the
    // recording was started on, audio.
    const Row rows[] = {
        { "one audio take", { "4" }, R"([{"track_id":"4","kind":"audio","clip_id":"c1","file":"/r/A Take.wav","dropped_frames":0,"dropped_seconds":0,"problem":""}])", 1, "audio" },
        { "nothing arrived", { "4" }, R"([{"track_id":"4","kind":"audio","clip_id":"","file":"","dropped_frames":0,"dropped_seconds":0,"problem":"no audio arrived"}])", 0, "audio" },
        { "audio and MIDI takes of two armed inputs", { "4", "5" }, R"([{"track_id":"4","kind":"audio","clip_id":"c1"},{"track_id":"5","kind":"midi","clip_id":"c2"}])", 2, "audio" },
        { "no notes played", { "7" }, "[]", 0, "midi" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto& m = ready();
        armed = row.armedLanes;
        takes = row.takes;
        m.transport().movePlayhead (1.0f);
        m.toggleRecording();
        // The duration is the playhead's way from 1 to 3 s, not clock time.
        m.transport().movePlayhead (3.0f);
        m.toggleRecording();
        const auto* stopped = event ("recording_stopped");
        ASSERT_NE (stopped, nullptr);
        EXPECT_EQ ((*stopped)["clips_created"], row.clipsCreated);
        EXPECT_EQ ((*stopped)["track_type"], row.trackType);
        EXPECT_DOUBLE_EQ ((*stopped)["duration_seconds"].get<double>(), 2.0);
    }
}

// A wave entry is found behind other types. Unreadable text, an object in place of the list, or a
// wave entry whose name is absent or a number gives no device rather than an error.
TEST_F (EditViewModelRecording, FindingTheWaveInputOfAnInputList)
{
    EXPECT_EQ (EditViewModel::findWaveInputDevice (R"([{"name":"Bus1","deviceType":"bus"},{"name":"In 3","deviceType":"wave"}])"), std::optional<std::string> ("In 3"));
    for (const char* none : { "[]", "{}", "not json", R"([{"deviceType":"wave"}])", R"([{"name":7,"deviceType":"wave"}])", R"([{"name":"M","deviceType":"midi"}])" })
        EXPECT_EQ (EditViewModel::findWaveInputDevice (none), std::nullopt) << none;
}

TEST_F (EditViewModelRecording, TheMidiDeviceListReadsNamesInEveryFormTheEngineGives)
{
    auto& m = ready();
    struct Row
    {
        const char* answer;
        std::vector<std::string> names;
    };
    // Names may come as plain strings, under a devices key or as objects with a name. Entries of
    // another kind, such as numbers, are dropped, and an answer of unknown shape gives an empty
    // list.
    const Row rows[] = {
        { R"(["All MIDI Ins","Keys"])", { "All MIDI Ins", "Keys" } },
        { R"({"devices":["All MIDI Ins","Keys"]})", { "All MIDI Ins", "Keys" } },
        { R"([{"name":"All MIDI Ins","deviceID":"all_midi_in","deviceType":"midi","enabled":true,"isDefault":true},{"name":"Keys","deviceID":"k"}])", { "All MIDI Ins", "Keys" } },
        { "[]", {} },
        { R"([1,2])", {} },
        { "not json", {} },
        { R"({"other":1})", {} },
    };
    for (const auto& row : rows)
    {
        fake->on.getAvailableMidiInputDevices = returns (std::optional<std::string> (row.answer));
        EXPECT_EQ (m.getAvailableMidiInputDevices(), row.names) << row.answer;
    }
    // The fake accepts just Keys being switched on, so the false for switching off shows that the
    // engine's answer is passed through.
    fake->on.enableMidiInputDevice = [] (auto name, bool on) { return *name == "Keys" && on; };
    EXPECT_TRUE (m.enableMidiInputDevice ("Keys", true));
    EXPECT_FALSE (m.enableMidiInputDevice ("Keys", false));
    EXPECT_EQ (fake->lastCall ("enableMidiInputDevice")->args, (std::vector<std::string> { "Keys", "false" }));
    vm.reset();
    EXPECT_TRUE (makeViewModel().getAvailableMidiInputDevices().empty());
}

TEST_F (EditViewModelRecording, TheViewsKnowTheClipTheTakeGrowsInFromTheStart)
{
    auto& m = ready();
    // The slice is attached once, before the first recording, and must follow both takes. Its clip
    // id has to be there as soon as recording starts, since the queue is not advanced between the
    // start and the check.
    RecordingStateViewModel slice;
    slice.observe (m);
    for (const auto* lane : { "4", "7" }) // audio, then MIDI
    {
        SCOPED_TRACE (lane);
        armed = { lane };
        m.toggleRecording();
        ASSERT_TRUE (m.isRecording.get());
        ASSERT_TRUE (m.recording().recordingClipId().has_value());
        EXPECT_EQ (slice.recordingClipId.get(), m.recording().recordingClipId()) << "the lane draws the live waveform into that clip";
        m.toggleRecording();
        // The id must be gone before the second pass, or the MIDI take could be checked against
        // what the audio take left.
        queue.advance (0.2); // the lanes read back from the engine
        EXPECT_FALSE (slice.recordingClipId.get().has_value());
    }
}
