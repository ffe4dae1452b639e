// The auto-mix service's own state, its capture through the bridge, and the
// tools it answers from the engine, against the fake bridge.
#include "Assistant/ZorviAutoMixService.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"
#include "Utils/FaderLaw.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korimbale;
using FakeBindings = zorvi::bridge::testing::FakeZorviEngineBindings;

namespace
{
// Calls the service's tool handlers directly on the test thread, with no agent in between. What
// the engine answers is set per test in the functions of fake->on, and what it was asked is read
// back from the fake's record of calls. Time passes when a test advances the queue.
struct AutoMixToolsTest : ::testing::Test
{
    // The service asks for the token through a closure over this field, so a test signs out by
    // resetting it and needs no new service.
    std::optional<std::string> token = std::string ("token-1");
    ManualScheduler queue;
    // The fixture owns the fake engine. Resetting service->engineInstance therefore plays a
    // missing engine while the fake itself lives on.
    std::shared_ptr<FakeBindings> fake = std::make_shared<FakeBindings>();
    std::unique_ptr<ZorviAutoMixService> service;

    void SetUp() override
    {
        ZorviAutoMixService::Services s;
        s.accessToken = [this] { return token; };
        s.agentWebSocketURL = "wss://agent.example/korimbale/agent/ws";
        s.mainQueue = &queue;
        // Counts the attempts and gives no connection, so a test can show that a request ended
        // before it tried to connect.
        s.connect = [this] (const WebSocketOptions&) -> std::shared_ptr<WebSocketConnection> {
            ++connections;
            return nullptr;
        };
        service = std::make_unique<ZorviAutoMixService> (s);
        service->engineInstance = fake;
    }

    // Runs one handler with the arguments written as JSON text and checks two things for its
    // caller: the success flag and that the answer is JSON at all. An answer that does not parse
    // is recorded as a failure and comes back as an empty value.
    json::Json call (AgentToolResult (ZorviAutoMixService::*tool) (const std::string&), const json::Json& args, bool expectSuccess = true)
    {
        // unique_ptr has no ->* operator, so the call through the member pointer needs the raw
        // pointer.
        const auto r = (service.get()->*tool) (json::write (args));
        EXPECT_EQ (r.success, expectSuccess) << r.resultJSON;
        const auto parsed = json::parse (r.resultJSON);
        EXPECT_TRUE (parsed.has_value()) << "not JSON: " << r.resultJSON;
        return parsed.value_or (json::Json());
    }

    json::Json parameters (const json::Json& args, bool expectSuccess = true)
    {
        return call (&ZorviAutoMixService::handleGetPluginParametersToolCall, args, expectSuccess);
    }
    json::Json transport (const json::Json& args, bool expectSuccess = true)
    {
        return call (&ZorviAutoMixService::handleTransportControlToolCall, args, expectSuccess);
    }

    /** The session's clips end at `end` seconds (none: no clip). */
    void sessionEndsAt (std::optional<double> end)
    {
        // One clip from 1 s to `end` on one track. 10.0 is written as 10.000000, which is still a
        // valid JSON number.
        std::string clips = end ? R"([{"clip_id":"a","start_time":1,"end_time":)" + std::to_string (*end) + "}]" : "[]";
        fake->on.getTimeline = [clips] { return std::string (R"({"tracks":[{"track_name":"Gtr","track_id":4,"clips":)") + clips + "}]}"; };
    }

    /** A transport the fake keeps as an engine would: what play, pause and
        seek change is what isPlaying and currentTime answer afterwards. With
        `deaf`, the engine takes none of it. */
    struct Transport
    {
        bool playing = false;
        // 3.5, like 5.25 further down, has an exact float value, so it can be compared with a
        // double without a tolerance.
        float position = 3.5f;
        bool deaf = false;
    };
    std::shared_ptr<Transport> keepTransport()
    {
        // The functions below hold the state by shared pointer, and the caller gets the same
        // object back. A test can thus change it behind the service's back, as an engine that
        // plays on would.
        auto t = std::make_shared<Transport>();
        // A normal engine ends up playing; a deaf one keeps what it had, playing or not.
        fake->on.play = [t] { t->playing = t->playing || ! t->deaf; };
        // The mirror of play: the result is false on a normal engine and unchanged on a deaf one.
        fake->on.pause = [t] { t->playing = t->playing && t->deaf; };
        fake->on.seek = [t] (float to) { t->position = t->deaf ? t->position : to; };
        fake->on.isPlaying = [t] { return t->playing; };
        fake->on.currentTime = [t] { return t->position; };
        fake->on.getBpm = zorvi::bridge::testing::returns (96.0f);
        fake->on.isLoopingEnabled = zorvi::bridge::testing::returns (true);
        // The markers come as JSON text with loop_end and loop_start; the tool gives them back
        // under "end" and "start" beside the loop's switch.
        fake->on.getLoopMarkerPositions = zorvi::bridge::testing::returns (
            std::optional<std::string> (R"({"loop_end":{"bars":4,"beats":0.0},"loop_start":{"bars":2,"beats":0.5}})"));
        return t;
    }

    int connections = 0;
};

// Three kinds of entry: a built-in one, one with a text id and one whose id is the number 7.
const char* const chainWithPlate = R"([{"id":"v","name":"Volume & Pan"},{"id":"p9","name":"Plate Reverb","type":"lv2"},{"id":7,"name":"Comp"}])";
} // namespace

TEST_F (AutoMixToolsTest, AFreshServiceAndItsEntry)
{
    // Has a queue and nothing else, in contrast to the fixture's service, so the checks show the
    // values the service itself starts with.
    ZorviAutoMixService::Services s;
    s.mainQueue = &queue;
    ZorviAutoMixService fresh (s);
    EXPECT_EQ (fresh.name(), "Zorvi Auto Mix");
    EXPECT_TRUE (fresh.agentSessionId.empty());
    EXPECT_FALSE (fresh.pendingListenAudio.base64.has_value());
    EXPECT_EQ (fresh.pendingListenAudio.format, "wav");
    EXPECT_FALSE (fresh.isCapturing());
    EXPECT_FALSE ((bool) fresh.agentToolExecutor);
    EXPECT_FALSE ((bool) fresh.autoMixContextProvider);
    EXPECT_EQ (fresh.engineInstance.lock(), nullptr);
    EXPECT_FALSE (fresh.isAvailable()) << "no one to ask for a token";

    EXPECT_TRUE (service->isAvailable());
    token.reset();
    EXPECT_FALSE (service->isAvailable());
    // Called on the test thread without touching the queue: with no token the error comes back
    // before anything would have to be waited for.
    const auto result = service->processPrompt ("Begin auto-mix.", [] { return std::string ("ctx"); }, {});
    ASSERT_TRUE (std::holds_alternative<AIError> (result));
    EXPECT_EQ (std::get<AIError> (result).kind(), AIError::Kind::authenticationRequired);
    EXPECT_EQ (connections, 0) << "signed out: no connection at all";
}

//==============================================================================
TEST_F (AutoMixToolsTest, PluginParametersFindTheEntryByItsRules)
{
    fake->on.pluginsForTrack = [] (auto) { return std::optional<std::string> (chainWithPlate); };
    fake->on.pluginsForMaster = [] { return std::optional<std::string> (R"([{"id":"m1","name":"Limiter"}])"); };
    // The keys are deliberately out of order, which tells the text passed on unchanged from the
    // sorted list made out of it.
    fake->on.getPluginParametersForTrack = [] (auto, auto) { return std::optional<std::string> (R"({"b":0.5,"a":1})"); };
    // Describes one plug-in and answers "{}" for the rest, so Comp takes the path without
    // descriptions.
    fake->on.getPluginParameters = [] (auto name) -> std::optional<std::string> {
        if (std::string (*name) == "Plate Reverb")
            return R"({"pluginName":"Plate Reverb","parameters":[{"name":"Mix","paramId":3,"minValue":0,"maxValue":1,"defaultValue":0.3},)"
                   R"({"name":"Shape","paramId":"shape","values":["plate","hall"],"defaultValue":"plate"}]})";
        return "{}";
    };

    struct Case
    {
        const char* track;
        const char* plugin;
        const char* foundName;
        const char* foundId;
    };
    // Letter case does not matter, and either name may contain the other: "reverb" lies within
    // "Plate Reverb", and "Plate Reverb Large" contains it. The identifier MASTER leads to the
    // master's own chain.
    for (const auto& c : std::vector<Case> { { "4", "reverb", "Plate Reverb", "p9" },
                                             { "4", "Plate Reverb Large", "Plate Reverb", "p9" },
                                             { "4", "PLATE reverb", "Plate Reverb", "p9" },
                                             { "4", "comp", "Comp", "7" },
                                             { "MASTER", "limiter", "Limiter", "m1" } })
    {
        SCOPED_TRACE (std::string (c.track) + " " + c.plugin);
        const auto r = parameters ({ { "trackIdentifier", c.track }, { "pluginName", c.plugin } });
        EXPECT_EQ (r["pluginName"], c.foundName);
        EXPECT_EQ (r["pluginId"], c.foundId) << "an id number is sent as its text";
        EXPECT_EQ (r["trackIdentifier"], c.track);
        EXPECT_EQ (r["currentValues"], R"({"b":0.5,"a":1})") << "the engine's text as a string, not a nested object";
    }
    // One of the five cases names the master; the others have to stay with the track's chain.
    EXPECT_EQ (fake->count ("pluginsForMaster"), 1);

    const auto plate = parameters ({ { "trackIdentifier", "4" }, { "pluginName", "reverb" } });
    // The definitions are rewritten for the agent: the id 3 becomes "3", minValue and maxValue
    // become min and max, and the default value is left out.
    EXPECT_EQ (plate["parameterDefinitions"],
               (json::Json::parse (R"([{"paramId":"3","name":"Mix","min":0,"max":1},{"paramId":"shape","name":"Shape","values":["plate","hall"]}])")))
        << "a setting of words is given with its words";
    // Without descriptions: one per current value, keys in ascending order.
    const auto comp = parameters ({ { "trackIdentifier", "4" }, { "pluginName", "Comp" } });
    EXPECT_EQ (comp["parameterDefinitions"],
               (json::Json::parse (R"([{"paramId":"a","name":"a","currentValue":1},{"paramId":"b","name":"b","currentValue":0.5}])")));
    // A read that finds its plug-in leaves the chain alone; the adding belongs to the case where
    // the search fails.
    EXPECT_EQ (fake->count ("addPluginToTrack"), 0);
}

TEST_F (AutoMixToolsTest, PluginParametersFailuresComeInOrderAsWrittenJSON)
{
    EXPECT_EQ (parameters (json::Json::parse (R"({"pluginName":"x"})"), false)["error"], "missing_trackIdentifier");
    // An empty name counts as a missing one.
    EXPECT_EQ (parameters ({ { "trackIdentifier", "4" }, { "pluginName", "" } }, false)["error"], "missing_pluginName");
    // Called directly, because the helper writes its arguments as JSON and could not send broken
    // text.
    const auto broken = service->handleGetPluginParametersToolCall ("{not json");
    EXPECT_EQ (broken.resultJSON, R"({"error":"invalid_arguments","message":"Could not parse arguments JSON."})");
    // This text is valid JSON but no object, and it gets the same answer as text that does not
    // parse.
    EXPECT_EQ (service->handleGetPluginParametersToolCall ("[1,2]").resultJSON, broken.resultJSON);

    // A name with quotes and a line break stays inside its string.
    const std::string odd = "Tr\"ack\n9";
    // An object where a list is expected counts as no plug-ins.
    fake->on.pluginsForTrack = [] (auto) { return std::optional<std::string> (R"({"not":"a list"})"); };
    const auto noList = parameters ({ { "trackIdentifier", odd }, { "pluginName", "EQ" } }, false);
    EXPECT_EQ (noList["error"], "no_plugins");
    // The comparison is made after parsing, so it holds if the quote and the line break were
    // escaped when the message was written.
    EXPECT_EQ (noList["message"], "No plugins found on track " + odd + ".");

    service->engineInstance.reset();
    EXPECT_EQ (parameters ({ { "trackIdentifier", "4" }, { "pluginName", "EQ" } }, false)["error"], "engine_unavailable");
    // The argument checks come before the engine's.
    EXPECT_EQ (parameters ({ { "pluginName", "EQ" } }, false)["error"], "missing_trackIdentifier");
}

TEST_F (AutoMixToolsTest, APlugInTheReadAddedStaysOnlyWhenItCanBeDescribed)
{
    // Stands for the engine's chain. The functions below change it through a reference, so the
    // handler's second look at the chain sees what its own add or removal did.
    std::string chain = R"([{"id":"v","name":"Volume & Pan"}])";
    fake->on.pluginsForTrack = [&chain] (auto) { return std::optional<std::string> (chain); };
    fake->on.removePluginFromTrack = [&chain] (auto, auto) {
        chain = R"([{"id":"v","name":"Volume & Pan"}])";
        return true;
    };

    // Added, found, described: it stays.
    fake->on.addPluginToTrack = [&chain] (auto, auto name) {
        // Appends an entry under the requested name with the id n1, which the search after the add
        // then finds.
        chain = R"([{"id":"v","name":"Volume & Pan"},{"id":"n1","name":")" + std::string (*name) + R"("}])";
        return true;
    };
    const auto found = parameters ({ { "trackIdentifier", "4" }, { "pluginName", "Delay" } });
    EXPECT_EQ (found["pluginId"], "n1");
    EXPECT_EQ (fake->count ("removePluginFromTrack"), 0);

    // Added under another name that the search does not find: taken off again.
    chain = R"([{"id":"v","name":"Volume & Pan"}])";
    // The add succeeds, but "Chorus" and "Something Else" do not contain one another, so the
    // search fails a second time.
    fake->on.addPluginToTrack = [&chain] (auto, auto) {
        chain = R"([{"id":"v","name":"Volume & Pan"},{"id":"n2","name":"Something Else"}])";
        return true;
    };
    const auto missing = parameters ({ { "trackIdentifier", "4" }, { "pluginName", "Chorus" } }, false);
    EXPECT_EQ (missing["error"], "plugin_not_found");
    EXPECT_EQ (missing["message"], "Plugin 'Chorus' not found on track 4. Use add_plugin_with_settings instead.");
    // The list offered to the agent does not name the entry that was added and taken off again.
    EXPECT_EQ (missing["availablePlugins"], (json::Json::array ({ "Volume & Pan" })));
    ASSERT_EQ (fake->count ("removePluginFromTrack"), 1);
    // The removal names n2, the id of the entry that was new in the chain, although the search by
    // the requested name had failed.
    EXPECT_EQ (fake->lastCall ("removePluginFromTrack")->args, (std::vector<std::string> { "4", "n2" }));

    // Added and found, but with no id to read it by: taken off again.
    chain = R"([{"id":"v","name":"Volume & Pan"}])";
    fake->on.addPluginToTrack = [&chain] (auto, auto) {
        chain = R"([{"id":"v","name":"Volume & Pan"},{"name":"Flanger"}])";
        return true;
    };
    EXPECT_EQ (parameters ({ { "trackIdentifier", "4" }, { "pluginName", "Flanger" } }, false)["error"], "no_plugin_id");
    // The count runs over the whole test: one removal from the case before and one from this.
    EXPECT_EQ (fake->count ("removePluginFromTrack"), 2);

    // The engine refuses the add: nothing to take back.
    fake->on.addPluginToTrack = zorvi::bridge::testing::returns (false);
    EXPECT_EQ (parameters ({ { "trackIdentifier", "4" }, { "pluginName", "Phaser" } }, false)["error"], "plugin_not_found");
    // Still two: a plug-in that was not added must not lead to a removal, which could hit an entry
    // the user put there.
    EXPECT_EQ (fake->count ("removePluginFromTrack"), 2);
}

//==============================================================================
TEST_F (AutoMixToolsTest, SeeksAreClampedToTheSessionNotTheLoop)
{
    // Set apart from the end of the clips on purpose: clamped to 2.0, the targets 4.5 and 7.25
    // would both come out as 2.0.
    fake->on.duration = zorvi::bridge::testing::returns (2.0f); // a short loop range
    const auto engineTransport = keepTransport();
    engineTransport->playing = true;
    sessionEndsAt (10.0);
    struct Case
    {
        json::Json position;
        float target;
    };
    // With clips up to 10 s, 12 is pulled back to 10 and -3 is raised to 0, while 4.5 and 7.25
    // pass unchanged.
    for (const auto& c : std::vector<Case> { { 12, 10.0f }, { -3, 0.0f }, { 4.5, 4.5f }, { 7.25f, 7.25f } })
    {
        SCOPED_TRACE (c.position.dump());
        const auto r = transport ({ { "operation", "seek" }, { "position", c.position } });
        // The fake records its arguments as text, so the expected number is put through the same
        // formatting.
        EXPECT_EQ (fake->lastCall ("seek")->args, (std::vector<std::string> { zorvi::bridge::testing::ArgumentText::number (c.target) }));
        EXPECT_DOUBLE_EQ (r["position"].get<double>(), (double) c.target);
        EXPECT_DOUBLE_EQ (r["duration"].get<double>(), 10.0);
        EXPECT_EQ (r["isPlaying"], true);
    }
    sessionEndsAt (std::nullopt);
    // Without clips the session ends at 0, so a wish for 5 is clamped to 0 and still succeeds.
    EXPECT_EQ (transport ({ { "operation", "seek" }, { "position", 5 } })["position"], 0.0) << "an empty session has nowhere to go";
    // A number written as a string is not converted; the position counts as missing.
    EXPECT_EQ (transport ({ { "operation", "seek" }, { "position", "5" } }, false)["error"], "missing_position");
}

TEST_F (AutoMixToolsTest, TransportOperations)
{
    const auto engineTransport = keepTransport();
    sessionEndsAt (8.0);
    const json::Json loop { { "enabled", true }, { "start", { { "bars", 2 }, { "beats", 0.5 } } }, { "end", { { "bars", 4 }, { "beats", 0.0 } } } };
    const auto play = transport ({ { "operation", "play" } });
    // The whole object is compared, so a field added to the answer makes this fail as surely as a
    // wrong value.
    EXPECT_EQ (play, (json::Json { { "operation", "play" }, { "isPlaying", true }, { "position", 3.5 }, { "duration", 8.0 }, { "tempo", 96.0 }, { "loop", loop } }));
    EXPECT_TRUE (fake->called ("play"));

    // Moved between two calls, so the next answer has to read the engine again; a position
    // remembered from play would give 3.5.
    engineTransport->position = 5.25f; // it played on
    const auto stop = transport ({ { "operation", "stop" } });
    EXPECT_EQ (stop, (json::Json { { "operation", "stop" }, { "isPlaying", false }, { "position", 5.25 }, { "duration", 8.0 }, { "tempo", 96.0 }, { "loop", loop } }));
    EXPECT_TRUE (fake->called ("pause")) << "the playhead stays where it was heard";
    // The tool's "stop" reaches the engine as pause. The engine's own stop has to stay uncalled,
    // or the playhead might not remain at 5.25.
    EXPECT_FALSE (fake->called ("stop"));

    EXPECT_EQ (transport ({ { "operation", "get_state" } })["position"], 5.25);
    // Operation names are matched with their letter case: "play" works and "Play" is unknown. The
    // text names the word that was sent and lists the valid ones.
    const auto unknown = service->handleTransportControlToolCall (R"({"operation":"Play"})");
    EXPECT_FALSE (unknown.success);
    EXPECT_EQ (unknown.resultJSON, R"({"error":"unknown_operation","message":"Unknown operation 'Play'. Use: play, stop, seek, get_state."})");
    EXPECT_EQ (transport (json::Json::object(), false)["error"], "missing_operation");
}

TEST_F (AutoMixToolsTest, TheTransportAnswerIsWhatTheEngineHoldsNotWhatWasAsked)
{
    // An engine that takes none of the calls: every answer says so.
    const auto engineTransport = keepTransport();
    // From here on play, pause and seek are called but change nothing, so an answer built from the
    // request would differ from one read from the engine.
    engineTransport->deaf = true;
    sessionEndsAt (8.0);
    const struct
    {
        json::Json arguments;
        bool playing;
        double position;
    } rows[] = {
        { { { "operation", "play" } }, false, 3.5 },
        { { { "operation", "seek" }, { "position", 6 } }, false, 3.5 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.arguments.dump());
        // The seek to 6 lies within the session of 8 s, so clamping cannot explain a position that
        // stays at 3.5.
        const auto r = transport (row.arguments);
        EXPECT_EQ (r["isPlaying"], row.playing);
        EXPECT_EQ (r["position"], row.position);
    }
    // Set directly, because a deaf engine would not start through play.
    engineTransport->playing = true;
    EXPECT_EQ (transport ({ { "operation", "stop" } })["isPlaying"], true) << "a stop the engine did not take";

    // Without loop markers the loop is only its switch.
    fake->on.isLoopingEnabled = zorvi::bridge::testing::returns (false);
    // An empty object stands for absent markers; the answer then has neither "start" nor "end".
    fake->on.getLoopMarkerPositions = zorvi::bridge::testing::returns (std::optional<std::string> ("{}"));
    EXPECT_EQ (transport ({ { "operation", "get_state" } })["loop"], (json::Json { { "enabled", false } }));
}

//==============================================================================
TEST_F (AutoMixToolsTest, TheMusicContextInDecibelsAndRounded)
{
    sessionEndsAt (30.0);
    ZorviAutoMixService::AutoMixSnapshot snapshot;
    snapshot.bpm = 123.5;
    snapshot.masterLeft = 0.12345f;
    // Six tracks more than the answer takes: of 30 it lists 24.
    for (int i = 0; i < 30; ++i)
    {
        ZorviAutoMixService::AutoMixTrackSnapshot t;
        t.engineTrackId = std::to_string (100 + i);
        t.name = "T" + std::to_string (i);
        t.type = "audio";
        t.volume = 0.5f;
        // The values have more digits than the answer keeps, so the rounding shows: pan goes from
        // -0.256 to -0.26 with two decimals, and the meters go from -12.34567 to -12.346 and from
        // 0.12345 to 0.123 with three.
        t.pan = -0.256f;
        t.meterLeft = -12.34567f;
        if (i == 1)
            t.plugins = { "EQ", "Comp" };
        snapshot.tracks.push_back (t);
    }
    const auto r = service->musicContextResult (snapshot);
    ASSERT_TRUE (r.success);
    const auto j = json::Json::parse (r.resultJSON);
    ASSERT_EQ (j["tracks"].size(), 24u);
    const auto& first = j["tracks"][0];
    // The expected value comes from the same fader law with one decimal. The next check stands
    // apart from that law: a position of 0.5 passed on as it is would not be below -5.
    EXPECT_DOUBLE_EQ (first["volume"].get<double>(), std::strtod (juce::String (levelDbForFaderPosition (0.5f), 1).toRawUTF8(), nullptr));
    EXPECT_LT (first["volume"].get<double>(), -5.0) << "a fader at 0.5 is well below 0 dB, never the position itself";
    EXPECT_DOUBLE_EQ (first["pan"].get<double>(), -0.26);
    EXPECT_DOUBLE_EQ (first["meterLeft"].get<double>(), -12.346);
    EXPECT_EQ (first["plugins"], "NONE");
    EXPECT_EQ (j["tracks"][1]["plugins"], "EQ, Comp");
    // The snapshot did not set a channel count, so the field is left out and not sent as zero or
    // null.
    EXPECT_FALSE (first.contains ("channelCount"));
    EXPECT_DOUBLE_EQ (j["bpm"].get<double>(), 123.5);
    EXPECT_DOUBLE_EQ (j["master"]["meterLeft"].get<double>(), 0.123);
    // The length comes from the clips in the engine's timeline; nothing in the snapshot holds it.
    EXPECT_EQ (j["transport"]["duration"], 30.0);

    // No snapshot is still a valid answer: an empty track list, with the fields that would need a
    // snapshot left out.
    const auto bare = json::Json::parse (service->musicContextResult (std::nullopt).resultJSON);
    EXPECT_TRUE (bare["tracks"].empty());
    EXPECT_FALSE (bare.contains ("bpm"));
    EXPECT_FALSE (bare.contains ("master"));
}

//==============================================================================
TEST_F (AutoMixToolsTest, CaptureRegistersOnceAndStopAlwaysUnregisters)
{
    test::LogCapture log;
    service->startAudioCaptureOnly();
    // The second start finds a capture running and does nothing: one registration with the engine
    // and one log line for the two calls.
    service->startAudioCaptureOnly();
    EXPECT_TRUE (service->isCapturing());
    EXPECT_EQ (fake->count ("setMasterAudioOutputCallback"), 1);
    EXPECT_EQ (log.countContaining ("ZorviAutoMixService: Audio capture started (agent-driven mode)"), 1u);
    ASSERT_TRUE ((bool) fake->callbacks.masterAudioOutput);

    // Blocks through the closure the engine holds reach the buffer.
    std::vector<float> block (16000, 0.25f);
    // Calls the function as the engine would, with one second of sound: 16000 frames at 16000 Hz.
    fake->callbacks.masterAudioOutput (block.data(), block.data(), 16000, 16000.0);
    service->capture().flush();
    EXPECT_GT (service->capture().keptSampleCount(), 8000u);

    service->stopAudioCapture();
    EXPECT_FALSE (service->isCapturing());
    EXPECT_FALSE ((bool) fake->callbacks.masterAudioOutput);
    const auto kept = service->capture().keptSampleCount();
    EXPECT_GT (kept, 0u) << "stopping keeps the buffer";
    // Stopping does not depend on a running capture. It goes through again and logs again, hence
    // the count of two.
    service->stopAudioCapture();
    EXPECT_EQ (log.countContaining ("ZorviAutoMixService: Audio capture stopped"), 2u);

    // Without an engine the start fails into the log and the service stays not capturing; the
    // caller gets no error back.
    service->engineInstance.reset();
    service->startAudioCaptureOnly();
    EXPECT_FALSE (service->isCapturing());
    EXPECT_TRUE (log.contains ("ZorviAutoMixService: Failed to setup audio capture: Failed to set up audio capture. Please ensure the audio engine is running."));
}

TEST_F (AutoMixToolsTest, TheTicksListenKeepsTheAudioForTheNextRequest)
{
    service->capture().setTaking (true);
    // 4800 samples at 16 kHz are 0.3 s, too little for a listen. The 32000 that follow add 2 s to
    // them, and then it succeeds.
    std::vector<float> block (4800, 0.1f);
    service->capture().pushBlock (block.data(), block.data(), 4800, 16000.0);
    const auto tooLittle = service->handleListenToolCall ("{}");
    EXPECT_FALSE (tooLittle.success);
    EXPECT_EQ (tooLittle.resultJSON, R"({"error":"no_audio_available","message":"Not enough audio captured yet. Wait a moment and try again."})");
    // A listen that fails must leave nothing waiting, or the next request would carry audio the
    // agent was told it did not get.
    EXPECT_FALSE (service->pendingListenAudio.base64.has_value());

    std::vector<float> more (32000, 0.1f);
    service->capture().pushBlock (more.data(), more.data(), 32000, 16000.0);
    // The argument is not even JSON, and the listen still succeeds.
    const auto heard = service->handleListenToolCall ("ignored");
    ASSERT_TRUE (heard.success) << heard.resultJSON;
    const auto j = json::Json::parse (heard.resultJSON);
    EXPECT_EQ (j["deferred_audio"], true);
    EXPECT_EQ (j["duration_seconds"], 4.0);
    EXPECT_EQ (j["sample_rate"], 16000);
    EXPECT_EQ (j["encoding"], "pcm16");
    ASSERT_TRUE (service->pendingListenAudio.base64.has_value());
    juce::MemoryOutputStream wav;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (wav, *service->pendingListenAudio.base64));
    // audio_bytes is the size of the decoded WAV data with its header, not the length of the
    // base64 text.
    EXPECT_EQ ((std::size_t) wav.getDataSize(), j["audio_bytes"].get<std::size_t>());
    EXPECT_EQ (std::string ((const char*) wav.getData(), 4), "RIFF");
    // The model is kept beside the audio, ready for the request that will carry both.
    EXPECT_EQ (service->pendingListenAudio.modelId, "gpt-4o-audio-preview");
    // The features state a rate of their own, 8000 Hz, next to the 16000 Hz given for the audio.
    EXPECT_EQ (j["features"]["sample_rate_hz"], 8000);
}

TEST_F (AutoMixToolsTest, TheAgentsListenWaitsOnlyForACaptureItStarted)
{
    // Returns right after the start without moving the clock, so a value means the answer came at
    // once. The callback writes to a local of this helper, which therefore suits only a listen
    // that answers within start().
    auto run = [this] {
        std::optional<AgentToolResult> out;
        service->executeListen ("{}", assistant::StepContext::on (queue)).start ([&out] (AgentToolResult r) { out = r; });
        return out;
    };

    // A capture that runs (an auto-mix) is answered at once and left running.
    service->startAudioCaptureOnly();
    std::vector<float> block (16000, 0.2f);
    fake->callbacks.masterAudioOutput (block.data(), block.data(), 16000, 16000.0);
    auto now = run();
    ASSERT_TRUE (now.has_value());
    EXPECT_TRUE (now->success);
    EXPECT_EQ (json::Json::parse (now->resultJSON)["message"], "Audio captured and analyzed.");
    // The capture was not started by this listen, so it is neither stopped nor emptied; the
    // running auto-mix still needs it.
    EXPECT_TRUE (service->isCapturing());
    EXPECT_GT (service->capture().keptSampleCount(), 0u);

    // None runs: it starts one, waits 4.5 s, and leaves nothing behind.
    service->stopAudioCapture();
    // Stopping keeps the samples, so they have to be cleared separately for the next part to begin
    // with an empty buffer.
    service->clearAudioBuffer();
    std::optional<AgentToolResult> later;
    service->executeListen ("{}", assistant::StepContext::on (queue)).start ([&later] (AgentToolResult r) { later = r; });
    EXPECT_TRUE (service->isCapturing());
    ASSERT_TRUE ((bool) fake->callbacks.masterAudioOutput);
    std::vector<float> second (48000, 0.2f);
    // The sound arrives during the wait, through the function the listen itself has registered:
    // one second, this time at 48 kHz.
    fake->callbacks.masterAudioOutput (second.data(), second.data(), 48000, 48000.0);
    // 4.4 s is just short of the wait, and the 0.1 s after it completes the 4.5 s. The two steps
    // pin the moment of the answer from both sides.
    queue.advance (4.4);
    EXPECT_FALSE (later.has_value());
    queue.advance (0.1);
    ASSERT_TRUE (later.has_value());
    EXPECT_TRUE (later->success) << later->resultJSON;
    EXPECT_FALSE (service->isCapturing());
    // The buffer is emptied along with the stop, so a later listen does not begin with this sound.
    EXPECT_EQ (service->capture().keptSampleCount(), 0u);

    // Nothing plays: the agent hears why.
    std::optional<AgentToolResult> silent;
    service->executeListen ("{}", assistant::StepContext::on (queue)).start ([&silent] (AgentToolResult r) { silent = r; });
    // No block was pushed during this wait, so its end finds too little audio. The text speaks of
    // playback, unlike the one the tick's listen gives, which asks to wait a moment.
    queue.advance (4.5);
    ASSERT_TRUE (silent.has_value());
    EXPECT_EQ (silent->resultJSON, R"({"error":"no_audio_available","message":"Not enough audio captured. Ensure playback is active and try again."})");
}
