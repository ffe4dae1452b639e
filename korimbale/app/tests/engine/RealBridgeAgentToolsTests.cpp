// The agent's direct tools on the real engine's null device, the backend's
// generation and its storage faked on 127.0.0.1: the session context, the
// transport and a level read back from the engine; generated audio placed on
// the selected track; a call given up on mid-generation placing nothing; the
// agent's own audio downloaded and placed once, and a refused download
// leaving no file and the address free.
#include "Assistant/ZorviGenerateAudioService.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/EditViewModel.h"
#include "Platform/WebSocketClient.h"
#include "support/EncodedAudio.h"
#include "support/FakeAgentServer.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{
constexpr const char* generatePath = "/korimbale/generate/audio";

// Text that does not parse comes back as a default Json rather than an empty optional, so the
// tests check what the document holds instead of whether it could be read.
json::Json parsed (const std::string& text) { return json::parse (text).value_or (json::Json()); }

// Gives each test a session with two tracks whose positions the tests rely on: 0 is the audio
// track "Guitar", 1 the MIDI track "Keys". The HTTP server, the engine, the view model and the
// prompt come from the base fixture; this one adds the audio provider pointed at that server and
// the sound it answers with.
struct RealBridgeAgentTools : test::RealBridgePromptFixture
{
    // The encoded sine as raw bytes, used as the body of the server's replies. The same sound
    // stays on disk as answer.mp3 in the test's folder, which some tests load directly as a clip.
    std::string mp3;

    void SetUp() override
    {
        audioProviders = { std::make_shared<ZorviGenerateAudioService> (
            server.baseURL() + generatePath,
            [] { return std::optional<std::string> ("TOKEN"); }, CurlHttpClient::shared(),
            std::chrono::seconds (20)) };
        startPrompt();
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newMidiTrack());
        // The tracks are named by position next, so both have to be in the view model first.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2; }));
        engine->setTrackName (id (0), "Guitar");
        engine->setTrackName (id (1), "Keys");
        manager->refreshTimeline();
        // The count of two was already true before the renaming, so the wait also looks for the
        // new name; on the count alone it would return at once, perhaps with the old names still
        // in place.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && vm->tracks.get()[0].name == "Guitar"; }));
        connectPrompt();

        const auto encoded = folder.child ("answer.mp3");
        // Four seconds is longer than the 2 s selection used further down, so a clip cut to the
        // selection can be told from one placed whole.
        ASSERT_EQ (test::encodeSine (encoded, "mp3", "libmp3lame", 44100, 1, 4.0), "");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (encoded.loadFileAsData (bytes));
        // The size is passed along because encoded audio may contain zero bytes; built from the
        // pointer alone, the string would end at the first of them.
        mp3 = std::string ((const char*) bytes.getData(), bytes.getSize());
    }

    // Runs one tool to its end: starts the task, pumps messages until the answer arrives, then
    // settles so the caller can read the engine and the view model straight away. A test that must
    // act while the tool is still working cannot use this and starts the task itself.
    ZorviAgentService::ToolRun call (const std::string& tool, const std::string& arguments, std::shared_ptr<const CancellationToken> stop = {})
    {
        std::optional<ZorviAgentService::ToolRun> answer;
        prompt->executeAgentToolCall (tool, arguments, std::move (stop)).start ([&] (auto a) { answer = a; });
        // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. When
        // no answer comes, the failure is recorded under the tool's name and the caller gets a
        // default ToolRun.
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return answer.has_value(); })) << tool;
        settle();
        return answer.value_or (ZorviAgentService::ToolRun {});
    }

    // Finds the clips of the track at a position by comparing track ids, since clips carry an id
    // and not a position. The position must be below the number of tracks. The result is a copy,
    // so it has to be asked for again after an edit.
    std::vector<AudioClip> clipsOn (std::int64_t trackPosition) const
    {
        std::vector<AudioClip> out;
        for (const auto& c : vm->clips.get())
            if (c.trackId == vm->tracks.get()[(std::size_t) trackPosition].id)
                out.push_back (c);
        return out;
    }

    // Selects a time range in seconds on track 0. A selection is made of four values, the track
    // set, the active flag, the start and the end, and they are set together before messages are
    // pumped, so that work posted by the changes runs before the next tool call.
    void selectGuitar (float start, float end)
    {
        vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
        vm->hasActiveSelection = true;
        vm->selectionStartTime = start;
        vm->selectionEndTime = end;
        test::pumpMessagesFor (50);
    }
};
} // namespace

// Each answer is compared with the engine's own state read after the call, so the test fails when
// the tool reports what it was asked for and the engine holds something else.
TEST_F (RealBridgeAgentTools, TheTransportToolAnswersTheTransportAsTheEngineHoldsItAfterTheCall)
{
    // A 4 s clip gives a seek somewhere to go.
    const auto take = folder.child ("answer.mp3");
    ASSERT_TRUE (vm->loadAudioFileToTrack (take, 0, 0.0f, std::nullopt));
    settle();
    // The tempo is checked twice below, against the engine and against 97 itself, so the test does
    // not pass if the tool and the engine merely agree on some other tempo.
    engine->setBpm (97.0f);
    // Toggling flips the state, so it is done only when looping is off; an engine already looping
    // would otherwise be switched out of it.
    if (! engine->isLoopingEnabled())
        engine->toggleLooping();
    // Read once, before the calls: the comparisons below then also show that seeking, playing and
    // stopping leave the loop's bars where they were.
    const auto loopMarkers = parsed (engine->getLoopMarkerPositions().value_or ("{}"));

    for (const auto* arguments : { R"({"operation":"seek","position":1.5})", R"({"operation":"play"})", R"({"operation":"stop"})", R"({"operation":"get_state"})" })
    {
        SCOPED_TRACE (arguments);
        const auto run = call ("transport_control", arguments);
        ASSERT_TRUE (run.success) << run.resultJSON;
        const auto answer = parsed (run.resultJSON);
        EXPECT_EQ (answer["isPlaying"], engine->isPlaying());
        EXPECT_NEAR (answer["position"].get<double>(), engine->currentTime(), 0.05);
        EXPECT_NEAR (answer["tempo"].get<double>(), engine->getBpm(), 1.0e-3);
        EXPECT_NEAR (answer["tempo"].get<double>(), 97.0, 1.0e-3);
        EXPECT_EQ (answer["loop"]["enabled"], engine->isLoopingEnabled());
        EXPECT_EQ (answer["loop"]["start"]["bars"], loopMarkers["loop_start"]["bars"]);
        EXPECT_EQ (answer["loop"]["end"]["bars"], loopMarkers["loop_end"]["bars"]);
    }
    // Inside the loop the position is only compared with the engine, which would also hold if
    // neither had moved. Here it is held against the 1.5 s that was asked for, and the transport
    // must still be stopped after the seek.
    const auto seek = parsed (call ("transport_control", R"({"operation":"seek","position":1.5})").resultJSON);
    EXPECT_NEAR (seek["position"].get<double>(), 1.5, 0.05) << "the engine went where it was sent";
    EXPECT_FALSE (engine->isPlaying());
}

TEST_F (RealBridgeAgentTools, TheSessionTheTransportAndALevelAreReadBackFromTheEngine)
{
    // The tool name comes with capitals and a trailing newline, and further down with a leading
    // space; both spellings must reach the same tools as the plain names.
    const auto context = call ("Get_Session_Context\n", "{}");
    ASSERT_TRUE (context.success) << context.resultJSON;
    const auto document = parsed (context.resultJSON);
    ASSERT_TRUE (document.contains ("transport")) << context.resultJSON;
    EXPECT_EQ (document["transport"]["isPlaying"], false);

    const auto play = call (" Transport_Control", R"({"operation":"play"})");
    ASSERT_TRUE (play.success) << play.resultJSON;
    EXPECT_EQ (parsed (play.resultJSON)["isPlaying"], engine->isPlaying());
    EXPECT_TRUE (engine->isPlaying());
    // The context said false before playing and must say true now, so it has to be read anew for
    // each call and not kept from the first one.
    EXPECT_EQ (parsed (call ("get_session_context", "{}").resultJSON)["transport"]["isPlaying"], true);
    const auto stop = call ("transport_control", R"({"operation":"stop"})");
    ASSERT_TRUE (stop.success) << stop.resultJSON;
    EXPECT_FALSE (engine->isPlaying());
    EXPECT_EQ (parsed (stop.resultJSON)["isPlaying"], false);

    const auto level = call ("mixing_operation", R"({"operation":"set_volume","trackIdentifier":"Guitar","volumeValue":-12})");
    ASSERT_TRUE (level.success) << level.resultJSON;
    // The engine holds the volume as a fader position, not in dB, so it is converted before the
    // comparison: the -12 that was sent must come back between -12.05 and -11.95.
    EXPECT_NEAR (levelDbForFaderPosition (engine->getVolume (id (0))), -12.0f, 0.05f);

    const auto music = call ("get_music_context", "{}");
    ASSERT_TRUE (music.success) << music.resultJSON;
    const auto tracks = parsed (music.resultJSON)["tracks"];
    // Stops the test before the first element is read from an empty list.
    ASSERT_GE (tracks.size(), 1u) << music.resultJSON;
    EXPECT_NEAR (tracks[0]["volume"].get<double>(), -12.0, 0.1) << "levels in dB as the engine holds them";
}

TEST_F (RealBridgeAgentTools, TheSessionContextMarksTheMidiClipsAndOnlyThem)
{
    ASSERT_TRUE (vm->loadAudioFileToTrack (folder.child ("answer.mp3"), 0, 0.0f, std::nullopt));
    ASSERT_TRUE (vm->loadMidiClipToTrack ({ { 48, 0.0, 0.5, 100 } }, 1, 2.0, 4.0));
    manager->refreshTimeline();
    settle();
    // One audio clip on the Guitar and one MIDI clip on the Keys. With exactly these two, each
    // branch of the loop below is taken once.
    ASSERT_EQ (vm->clips->size(), 2u);
    const auto context = call ("get_session_context", "{}");
    ASSERT_TRUE (context.success) << context.resultJSON;
    const auto clips = parsed (context.resultJSON)["clips"];
    ASSERT_EQ (clips.size(), 2u) << context.resultJSON;
    for (const auto& c : clips)
    {
        const bool onKeys = c["trackId"] == vm->tracks.get()[1].id;
        // The null default makes a missing field compare unequal to true, so a MIDI clip without
        // the mark fails here with its contents printed.
        if (onKeys)
            EXPECT_EQ (c.value ("isMidi", json::Json()), true) << c.dump();
        else
            EXPECT_FALSE (c.contains ("isMidi")) << "an audio clip has no isMidi at all: " << c.dump();
    }
}

TEST_F (RealBridgeAgentTools, GeneratedAudioLandsOnTheSelectedTrackAndAStoppedCallPlacesNothing)
{
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg" });
    // From 2 to 4 s on the Guitar, which gives the expected insert time of 2.0 and a clip of 4 - 2
    // = 2 s, out of an answer that is 4 s long.
    selectGuitar (2.0f, 4.0f);
    const auto generated = call ("generate_audio", R"({"prompt":"warm guitar chords","duration_seconds":2})");
    ASSERT_TRUE (generated.success) << generated.resultJSON;
    const auto details = parsed (generated.resultJSON)["details"];
    EXPECT_EQ (details["provider"], "zorvigenerate");
    EXPECT_EQ (details["inserted_on_new_track"], false);
    EXPECT_EQ (details["insert_track_index"], 0);
    EXPECT_EQ (details["insert_time"], 2.0);
    const auto fileName = details["audio_file_path"].get<std::string>();
    EXPECT_EQ (fileName.find ('/'), std::string::npos) << "the file's name, not the person's folders: " << fileName;
    auto placed = clipsOn (0);
    // The count comes first because the checks below read element 0.
    ASSERT_EQ (placed.size(), 1u);
    EXPECT_NEAR (placed[0].startTime, 2.0f, 0.01f);
    EXPECT_NEAR (placed[0].duration, 2.0f, 0.05f) << "cut to the selection";

    // The agent gives up while the backend still works: the request is
    // stopped and nothing lands after the answer went out.
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg", 2000ms });
    // Taken before the call so that the wait below can tell when the new request has reached the
    // server. Cancelling earlier could stop a call that never got as far as the backend, which is
    // a different case.
    const auto requestsBefore = server.requests().size();
    const auto stop = std::make_shared<CancellationToken>();
    std::optional<ZorviAgentService::ToolRun> late;
    // Started by hand, because call() returns only once the answer is in and would leave no moment
    // for cancelling.
    prompt->executeAgentToolCall ("generate_audio", R"({"prompt":"another guitar"})", stop).start ([&] (auto a) { late = a; });
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return server.requests().size() > requestsBefore; }));
    stop->cancel();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return late.has_value(); }));
    EXPECT_TRUE (late->stoppedBeforeChange) << late->resultJSON;
    // Longer than the 2000 ms the server holds its reply back, so audio that still came through
    // after the cancel would have had time to land before the clips are counted again.
    test::pumpMessagesFor (2500);
    settle();
    EXPECT_EQ (clipsOn (0).size(), 1u);
    EXPECT_EQ (vm->tracks->size(), 2u);
}

// Three lengths are in play and must not be mixed up: the selection's 4.125 - 1 = 3.125 s, the
// whole 3 s sent to the backend, and the 8 s it returns. Both the tool's answer and the clip have
// to follow the first.
TEST_F (RealBridgeAgentTools, ABackendTakeLongerThanItsRangeIsPlacedAsLongAsTheToolResultSays)
{
    // 3.125 s asks for 3 s, which the backend reports having made; it answers 8 s.
    const auto encoded = folder.child ("long.mp3");
    ASSERT_EQ (test::encodeSine (encoded, "mp3", "libmp3lame", 44100, 1, 8.0), "");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (encoded.loadFileAsData (bytes));
    server.reply ("POST", generatePath, { 200, std::string ((const char*) bytes.getData(), bytes.getSize()), "audio/mpeg" });
    selectGuitar (1.0f, 4.125f);
    const auto generated = call ("generate_audio", R"({"prompt":"warm guitar chords"})");
    ASSERT_TRUE (generated.success) << generated.resultJSON;
    const auto details = parsed (generated.resultJSON)["details"];
    // An exact comparison works here because 1, 4.125 and 3.125 are all exactly representable in
    // binary floating point.
    EXPECT_EQ (details["duration_seconds"], 3.125);
    // The generation request is the last one the server received, so its body is at the back of
    // the list.
    EXPECT_EQ (parsed (server.requests().back().body).value ("duration_sec", 0), 3) << server.requests().back().body;
    const auto placed = clipsOn (0);
    ASSERT_EQ (placed.size(), 1u);
    EXPECT_NEAR (placed[0].startTime, 1.0f, 0.01f);
    // The tolerance of 0.002 s is far below the 0.125 s between the selection and the requested
    // length, so a clip of 3 s would fail as surely as one of 8 s.
    EXPECT_NEAR (placed[0].duration, details["duration_seconds"].get<float>(), 2.0e-3f) << "the clip is as long as the tool says";
}

TEST_F (RealBridgeAgentTools, TheAgentsOwnAudioIsDownloadedAndPlacedOnceAndARefusedOneLeavesNothing)
{
    // This address has no file extension, so its name alone does not tell that the content is an
    // mp3.
    server.reply ("GET", "/store/take", { 200, mp3, "audio/mpeg" });
    server.reply ("GET", "/store/missing.mp3", { 404, "<html>no</html>", "text/html" });
    // The tool name is padded and capitalised on purpose: the outputs placed below show that it is
    // still recognised.
    const auto output = [this] (const std::string& url) {
        return AIToolOutput { " Generate_Audio ", { { "success", true }, { "audio_url", url } } };
    };
    // Hands over one reply's outputs and waits until they are dealt with, so each call stands for
    // one finished reply and the clips can be counted right after it.
    const auto handle = [this] (std::vector<AIToolOutput> outputs) {
        bool done = false;
        prompt->handleAgentToolOutputs (std::move (outputs), "bright synth stab").start ([&] (auto) { done = true; });
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return done; }));
        settle();
    };

    // Refused: another scheme, plain http to another machine, an error page.
    const auto tracksBefore = vm->tracks->size();
    // All three go in one reply, so the counts below cover every refusal at once: no track added
    // and no clip placed.
    handle ({ output ("file:///etc/hostname"), output ("http://example.invalid/a.mp3"), output (server.baseURL() + "/store/missing.mp3") });
    EXPECT_EQ (vm->tracks->size(), tracksBefore);
    EXPECT_EQ (vm->clips->size(), 0u);

    // The same address twice in one reply, then again in a later one: one clip.
    const auto url = server.baseURL() + "/store/take";
    // The address appears three times, the last under another tool's name, and still gives one new
    // track with one clip.
    handle ({ output (url), output (url), AIToolOutput { "listen", { { "success", true }, { "audio_url", url } } } });
    EXPECT_EQ (vm->tracks->size(), tracksBefore + 1);
    ASSERT_EQ (vm->clips->size(), 1u);
    // A separate reply with the same address: what has been placed is remembered from one reply to
    // the next, so the count stays at 1.
    handle ({ output (url) });
    EXPECT_EQ (vm->clips->size(), 1u);

    // A refused address was left free: once it answers, it is placed.
    server.reply ("GET", "/store/missing.mp3", { 200, mp3, "audio/mpeg" });
    // The same address that answered 404 above. Had the refused attempt used it up, the count
    // would stay at 1 instead of reaching 2.
    handle ({ output (server.baseURL() + "/store/missing.mp3") });
    EXPECT_EQ (vm->clips->size(), 2u);
}

namespace
{
// Builds the envelope the scripted agents speak in, a type beside its data. Both the tool calls
// and the closing "final" message are sent this way.
std::string agentFrame (const std::string& type, const json::Json& data) { return json::write (json::Json { { "type", type }, { "data", data } }); }
} // namespace

// The whole run over the socket: a scripted agent on 127.0.0.1, reached by
// the program's own WebSocket client, calls the tools one after another and
// ends with audio of its own; each answer it hears is what the engine holds.
TEST_F (RealBridgeAgentTools, AScriptedAgentOverTheSocketRunsTheToolsOnTheSession)
{
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg" });
    server.reply ("GET", "/store/agent-take.mp3", { 200, mp3, "audio/mpeg" });
    const auto storeURL = server.baseURL() + "/store/agent-take.mp3";
    // Guards results: the script blocks on its socket while the test body pumps messages, so the
    // two run on different threads.
    std::mutex lock;
    std::vector<json::Json> results;
    // The script takes the opening message, then sends one call at a time and blocks until its
    // answer is back, so the tools run strictly in the listed order. A receive that yields nothing
    // ends the script early, which shows up below as fewer than five results.
    test::FakeAgentServer agentServer ([&] (test::FakeAgentServer::Session& s) {
        if (! s.receive())
            return;
        // The checks at the end address the results by their place in this list: 0 the context, 1
        // play, 2 stop, 3 the level, 4 the generated audio. A change of order here has to be
        // followed there.
        const std::vector<std::pair<std::string, json::Json>> calls {
            { "get_session_context", json::Json::object() },
            { "transport_control", { { "operation", "play" } } },
            { "transport_control", { { "operation", "stop" } } },
            { "mixing_operation", { { "operation", "set_volume" }, { "trackIdentifier", "Guitar" }, { "volumeValue", -9 } } },
            { "generate_audio", { { "prompt", "soft pad" }, { "insert", "new_track" } } },
        };
        for (std::size_t i = 0; i < calls.size(); ++i)
        {
            // The ids run from c0 to c4, and the arguments travel as JSON text inside the frame
            // rather than as a nested object.
            s.send (agentFrame ("tool_call", { { "tool_call_id", "c" + std::to_string (i) }, { "tool_name", calls[i].first }, { "arguments_json", json::write (calls[i].second) } }));
            const auto answer = s.receive();
            if (! answer)
                return;
            // Locked only after the answer has arrived, so the lock is never held during the
            // blocking receive.
            std::lock_guard held (lock);
            results.push_back (parsed (*answer)["data"]);
        }
        // Besides its text, the closing message carries an audio address of the agent's own. That
        // makes a second piece of audio, apart from the one the generate_audio call produced.
        s.send (agentFrame ("final", { { "session_id", "agent-1" },
                                       { "output", "Mixed and added a pad." },
                                       { "tool_outputs", json::Json::array ({ { { "tool_name", "generate_audio" },
                                                                                { "result", { { "success", true }, { "audio_url", storeURL } } } } }) } }));
        // Keeps the script in its session after the final message until the other side sends
        // something or the connection ends.
        s.receive();
    });
    // The conversation's agent is the one on that socket.
    prompt.reset();
    // The prompt gets a factory for its AI service. The agent made there connects to the scripted
    // server through the real WebSocket connector, while the audio providers are still the
    // fixture's, so generate_audio goes on reaching the fake HTTP server.
    PromptViewModel::Services services { Scheduler::shared(), analytics, settings, [&]() -> std::unique_ptr<AIService> {
                                            ZorviAgentService::Setup setup;
                                            setup.baseURL = agentServer.baseURL();
                                            setup.accessToken = [] { return std::optional<std::string> ("TOKEN"); };
                                            setup.http = CurlHttpClient::shared();
                                            setup.connect = beastWebSocketConnector();
                                            setup.settings = &settings;
                                            setup.mainQueue = &Scheduler::shared();
                                            auto agent = std::make_shared<ZorviAgentService> (setup);
                                            return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { agent }, audioProviders, settings);
                                        } };
    prompt = std::make_unique<PromptViewModel> (services, nullptr, nullptr, std::nullopt, nullptr);
    // The new prompt has to be connected just as SetUp connected the one it replaces.
    connectPrompt();
    const auto tracksBefore = vm->tracks->size();

    prompt->promptText = std::string ("mix it and add a pad");
    prompt->sendOrStopPrompt();
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }, 60000));
    settle();

    std::lock_guard held (lock);
    // Stops the test before the indexed reads below if the script broke off early.
    ASSERT_EQ (results.size(), 5u);
    // An answer may carry its result under "result_json" or "result"; the first is preferred, and
    // with neither an empty object is read. The value is itself JSON text, hence the second parse.
    const auto resultOf = [&] (std::size_t i) { return parsed (results[i].value ("result_json", results[i].value ("result", std::string ("{}")))); };
    EXPECT_TRUE (resultOf (0).contains ("transport")) << results[0].dump();
    EXPECT_EQ (resultOf (1)["isPlaying"], true) << results[1].dump();
    EXPECT_EQ (resultOf (2)["isPlaying"], false) << results[2].dump();
    EXPECT_FALSE (engine->isPlaying());
    EXPECT_EQ (resultOf (3)["success"], true) << results[3].dump();
    EXPECT_NEAR (levelDbForFaderPosition (engine->getVolume (id (0))), -9.0f, 0.05f);
    EXPECT_EQ (resultOf (4)["details"]["inserted_on_new_track"], true) << results[4].dump();
    // The generated clip on a new track and the agent's own audio on another: placed once each.
    EXPECT_EQ (vm->tracks->size(), tracksBefore + 2);
    EXPECT_EQ (vm->clips->size(), 2u);
}

// Typed requests the agent answers with a mix: the solo it sets to listen
// (an exclusive one) is released before its next pass and when the mix is
// done; a solo of the person's that the agent left alone stays.
TEST_F (RealBridgeAgentTools, TheSolosAnAgentsMixSetAreReleasedBeforeItsNextPassAndWhenItIsDone)
{
    std::mutex lock;
    std::vector<json::Json> heard;
    // Counts the agent's connections. Each pass of a mix opens a new one, so the number tells the
    // script which pass it is playing; it is guarded by the same lock as heard.
    int sessions = 0;
    using Calls = std::vector<std::pair<std::string, json::Json>>;
    test::FakeAgentServer agentServer ([&] (test::FakeAgentServer::Session& s) {
        if (! s.receive())
            return;
        int n = 0;
        {
            std::lock_guard held (lock);
            // The number is copied under the lock, so the rest of the script can use its own
            // without holding it.
            n = ++sessions;
        }
        // The first request's two passes, then a second request of one pass.
        const Calls calls = n == 1   ? Calls { { "plugin_operation", { { "operation", "add_plugin" }, { "trackIdentifier", "Guitar" }, { "pluginName", "Reverb" } } },
                                             { "mixing_operation", { { "operation", "solo_track" }, { "trackIdentifier", "Guitar" } } } }
                            : n == 2 ? Calls { { "get_music_context", json::Json::object() } }
                                     : Calls { { "plugin_operation", { { "operation", "add_plugin" }, { "trackIdentifier", "Guitar" }, { "pluginName", "Delay" } } } };
        for (std::size_t i = 0; i < calls.size(); ++i)
        {
            // The ids name the session and the call, such as s1c0 and s1c1 for the first pass and
            // s2c0 for the second, so none repeats between passes.
            s.send (agentFrame ("tool_call", { { "tool_call_id", "s" + std::to_string (n) + "c" + std::to_string (i) }, { "tool_name", calls[i].first }, { "arguments_json", json::write (calls[i].second) } }));
            const auto answer = s.receive();
            if (! answer)
                return;
            std::lock_guard held (lock);
            heard.push_back (parsed (*answer)["data"]);
        }
        // The marker in the first pass's text is what brings on a second pass without another
        // typed request. The later passes leave it out, and the run ends there.
        s.send (agentFrame ("final", { { "session_id", "agent-1" }, { "output", n == 1 ? "The guitar has its reverb. [CONTINUE_MIX]" : "The mix is done." } }));
        s.receive();
    });
    prompt.reset();
    PromptViewModel::Services services { Scheduler::shared(), analytics, settings, [&]() -> std::unique_ptr<AIService> {
                                            ZorviAgentService::Setup setup;
                                            setup.baseURL = agentServer.baseURL();
                                            setup.accessToken = [] { return std::optional<std::string> ("TOKEN"); };
                                            setup.http = CurlHttpClient::shared();
                                            setup.connect = beastWebSocketConnector();
                                            setup.settings = &settings;
                                            setup.mainQueue = &Scheduler::shared();
                                            auto agent = std::make_shared<ZorviAgentService> (setup);
                                            return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { agent }, audioProviders, settings);
                                        } };
    prompt = std::make_unique<PromptViewModel> (services, nullptr, nullptr, std::nullopt, nullptr);
    connectPrompt();
    // Types one request and waits for its whole run, further passes included. A failed ASSERT in
    // here leaves only this lambda, not the test around it.
    const auto request = [this] (const std::string& text) {
        prompt->promptText = text;
        prompt->sendOrStopPrompt();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }, 60000));
        settle();
    };

    request ("mix the guitar");
    {
        // The lock is confined to this block: the script needs it to count its next session and
        // store its answers, so holding it into the second request would leave the agent stuck.
        std::lock_guard held (lock);
        ASSERT_EQ (sessions, 2);
        // Two answers from the first pass and one from the second, which puts the music context
        // read at the start of the second pass at index 2.
        ASSERT_EQ (heard.size(), 3u);
        const auto music = parsed (heard[2].value ("result_json", heard[2].value ("result", std::string ("{}"))));
        // Without this flag the loop would pass unnoticed if the answer listed no track called
        // Guitar.
        bool guitarSeen = false;
        for (const auto& t : music.value ("tracks", json::Json::array()))
            if (t.value ("name", std::string()) == "Guitar")
            {
                guitarSeen = true;
                EXPECT_EQ (t["isSoloed"], false) << "the next pass starts with the agent's solo released: " << music.dump();
            }
        EXPECT_TRUE (guitarSeen) << music.dump();
    }
    // The context above showed the release between the passes; this asks the engine itself once
    // the whole mix is over.
    EXPECT_FALSE (engine->isSoloed (id (0))) << "the mix ended with the guitar still soloed";

    // The person listens to the keys alone; the agent's next mix sets no solo.
    engine->soloTrack (id (1), true);
    settle();
    request ("now a delay on the guitar");
    // The second request adds a single session to the two before it, as its closing text asks for
    // no further pass.
    EXPECT_EQ (sessions, 3);
    EXPECT_TRUE (engine->isSoloed (id (1))) << "the person's own solo was released";
    // Proof that the third pass really worked on the session: if its tool had not run, the solo
    // left in place would say nothing about how a mix ends.
    EXPECT_NE (json::parse (engine->pluginsForTrack (id (0)).value_or ("[]"))->dump().find ("Delay"), std::string::npos);
}
