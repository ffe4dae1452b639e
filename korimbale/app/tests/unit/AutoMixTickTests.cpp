// One auto-mix tick against a scripted agent: the request, the tool calls
// with their limits and texts, the audio of a listen on the next tick, the
// time limit of the executor's tools in virtual time, the failures and the
// stop.
#include "Assistant/ZorviAutoMixService.h"
#include "support/EngineFixture.h"
#include "support/LockedManualScheduler.h"
#include "support/ScriptedAgentSocket.h"

#include <gtest/gtest.h>

#include <thread>

using namespace korimbale;
using test::AgentScript;

namespace
{
using Frames = std::vector<std::string>;

// Gives call n the id "c" plus n, so toolCall (1, "listen") carries "c1". The arguments travel as
// a string that holds JSON, not as a nested object.
std::string toolCall (int n, const std::string& name, const std::string& args = "{}")
{
    return AgentScript::frame ("tool_call", { { "tool_call_id", "c" + std::to_string (n) }, { "tool_name", name }, { "arguments_json", args } });
}

std::string final (json::Json data) { return AgentScript::frame ("final", std::move (data)); }

/** An agent that calls the named tools one after another, then ends. */
std::function<Frames (const json::Json&)> callsThenFinal (std::vector<std::string> tools, json::Json finalData = { { "output", "done" } })
{
    // The position sits behind a shared_ptr because std::function copies its target: a copy of the
    // closure goes on from the same place instead of starting the list again.
    auto next = std::make_shared<std::size_t> (0);
    return [tools = std::move (tools), finalData, next] (const json::Json&) -> Frames {
        // One call is handed out per invocation, whatever frame came in. With two tools the
        // request gets c1, the first result gets c2 and the second result gets the final; with an
        // empty list the request gets the final at once.
        if (*next < tools.size())
        {
            const auto i = (*next)++;
            return { toolCall ((int) i + 1, tools[i]) };
        }
        return { final (finalData) };
    };
}

// Runs a real service against a scripted socket, a fake engine and a clock that the test moves by
// hand. The request runs on a worker thread while the test thread drives the queue. The service is
// declared after the script, the queue and the fake, so it is destroyed before them.
struct AutoMixTickTest : ::testing::Test
{
    std::shared_ptr<AgentScript> script = std::make_shared<AgentScript>();
    // The service keeps the address of this queue, so the queue has to outlive it.
    test::LockedManualScheduler queue;
    std::shared_ptr<test::FakeBindings> fake = std::make_shared<test::FakeBindings>();
    std::unique_ptr<ZorviAutoMixService> service;
    std::string url = "wss://agent.example/korimbale/agent/ws";
    // Counts the calls that reach the executor set by answerAtOnce; the executors that single
    // tests install do not touch it.
    int executorCalls = 0;

    void SetUp() override { make(); }

    // Replaces the service with a new one built from the present url. The url is read here, so a
    // test that changes it has to call this again. The new service starts without the executor and
    // the session of the old one, while the script and the fake engine carry on.
    void make()
    {
        ZorviAutoMixService::Services s;
        s.accessToken = [] { return std::optional<std::string> ("bearer-xyz"); };
        s.agentWebSocketURL = url;
        s.connect = test::ScriptedAgentSocket::factory (script);
        s.mainQueue = &queue;
        service = std::make_unique<ZorviAutoMixService> (s);
        service->engineInstance = fake;
    }

    /** An executor that answers at once. */
    void answerAtOnce()
    {
        // Answers inside the call itself, so such a tool needs no virtual time. The executor
        // belongs to the present service and has to be set again after make().
        service->agentToolExecutor = [this] (const std::string& tool, const std::string&, auto, auto answer) {
            ++executorCalls;
            answer (AgentToolResult { true, json::write (json::Json { { "ran", tool } }) });
        };
    }

    // Runs one request to its end and returns its result. `meanwhile` runs on the test thread
    // while the worker is inside processPrompt and before the general pumping starts, so a test
    // can move the clock itself, answer a tool or stop the request at a chosen moment.
    AIResult tick (AIOptions options = {}, std::shared_ptr<CancellationToken> cancel = {}, std::function<void()> meanwhile = {})
    {
        // The worker writes the result and then sets the flag; this thread reads the result after
        // the join. That order is why the flag alone has to be atomic.
        std::optional<AIResult> result;
        std::atomic<bool> done { false };
        std::thread worker ([&] {
            result = service->processPrompt (
                "Begin auto-mix.", [] { return std::string ("context prompt"); }, options, cancel);
            done = true;
        });
        if (meanwhile)
            meanwhile();
        // Moves virtual time in steps of 0.1 s, up to 120 s, until the worker is through.
        if (! queue.runUntil ([&] { return done.load(); }, 0.1, 120.0))
        {
            ADD_FAILURE() << "the tick did not end";
            // Destroying a thread that is still joinable terminates the whole test program. A
            // stuck tick is therefore cancelled and the queue pumped on until the worker returns,
            // so that one failure stays one failure.
            service->cancelCurrentRequest();
            while (! done.load())
                queue.runUntil ([&] { return done.load(); }, 0.1, 1.0);
        }
        worker.join();
        return result.value_or (AIError::invalidResponse ("no answer"));
    }

    // The answers in the order the agent received them. They pile up over several ticks until a
    // test clears script->received.
    std::vector<json::Json> results() { return script->framesOfType ("tool_result"); }

    // Puts a constant level on both channels at 16 kHz, without playing anything: 2.0 seconds make
    // 32000 samples.
    void capture (double seconds)
    {
        service->capture().setTaking (true);
        std::vector<float> block ((std::size_t) (seconds * 16000.0), 0.3f);
        service->capture().pushBlock (block.data(), block.data(), (std::uint32_t) block.size(), 16000.0);
        service->capture().flush();
    }
};
} // namespace

TEST_F (AutoMixTickTest, TheRequestTheDeltasAndTheFinal)
{
    script->answer = [] (const json::Json& f) -> Frames {
        // The agent speaks once, on the request, and stays silent on whatever else it receives.
        if (f["type"] != "agent_request")
            return {};
        // Two broken finals stand between the two halves of the text. Had either of them ended the
        // tick, the message would be "Hel" and the session id would still be empty.
        return { AgentScript::frame ("text_delta", { { "content", "Hel" } }), "not json", AgentScript::frame ("final", json::Json::array()),
                 R"({"type":"final"})", AgentScript::frame ("text_delta", { { "content", "lo" } }), final ({ { "session_id", "s-1" } }) };
    };
    AIOptions options;
    // An empty string is not the same as no value: it is sent as given, and the context closure is
    // not used in its place. The second tick leaves the option unset and gets "context prompt".
    options.systemPrompt = "";
    const auto r = tick (options);
    ASSERT_TRUE (std::holds_alternative<AIResponse> (r));
    const auto& reply = std::get<AIResponse> (r);
    EXPECT_EQ (reply.message, "Hello") << "frames without an object data are skipped";
    EXPECT_EQ (reply.provider, "zorvi auto mix");
    // The reply names this model although the request carried no model_id, as checked below.
    EXPECT_EQ (reply.model, std::optional<std::string> ("gpt-4o-audio-preview"));
    EXPECT_TRUE (reply.actions.empty());
    EXPECT_EQ (service->agentSessionId, "s-1");

    const auto requests = script->framesOfType ("agent_request");
    ASSERT_EQ (requests.size(), 1u);
    const auto& data = requests[0]["data"];
    EXPECT_EQ (data["agent_id"], "korimbale");
    EXPECT_EQ (data["input"], "Begin auto-mix.");
    EXPECT_EQ (data["session_id"], "");
    EXPECT_EQ (data["system_prompt"], "") << "an empty system prompt of the options is sent as it is";
    EXPECT_FALSE (data.contains ("model_id"));
    EXPECT_FALSE (data.contains ("audio_data"));
    EXPECT_EQ (script->bearers, (std::vector<std::string> { "bearer-xyz" }));
    // 1000 is the WebSocket code for a normal closure, and there is one close for the one tick.
    EXPECT_EQ (script->codes(), (std::vector<int> { 1000 }));

    // The next tick continues the session; a final without an id keeps it.
    script->answer = [] (const json::Json&) -> Frames { return { final ({ { "output", "" } }) }; };
    const auto second = tick();
    EXPECT_EQ (std::get<AIResponse> (second).message, "");
    // The frames of both ticks are still in the script, so index 1 is the second request.
    EXPECT_EQ (script->framesOfType ("agent_request")[1]["data"]["session_id"], "s-1");
    EXPECT_EQ (script->framesOfType ("agent_request")[1]["data"]["system_prompt"], "context prompt");
    EXPECT_EQ (service->agentSessionId, "s-1");
}

TEST_F (AutoMixTickTest, ThirtyTwoCallsRunAndTheRestGetTheLimitText)
{
    answerAtOnce();
    // Calls past the limit still get an answer. This agent moves on when a result arrives, so an
    // unanswered call would keep it from its final and the tick from "done".
    script->answer = callsThenFinal (std::vector<std::string> (40, "mixing_operation"));
    const auto r = tick();
    ASSERT_TRUE (std::holds_alternative<AIResponse> (r));
    EXPECT_EQ (std::get<AIResponse> (r).message, "done");
    EXPECT_EQ (executorCalls, 32);
    const auto answered = results();
    ASSERT_EQ (answered.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i)
    {
        SCOPED_TRACE (i + 1);
        EXPECT_EQ (answered[i]["data"]["tool_call_id"], "c" + std::to_string (i + 1));
        // The index counts from zero and the ids from one: index 31 is c32, the last call that
        // runs, and index 32 is c33, the first that is refused.
        if (i < 32)
            EXPECT_EQ (answered[i]["data"]["success"], true);
        else
        {
            EXPECT_EQ (answered[i]["data"]["success"], false);
            EXPECT_EQ (answered[i]["data"]["result_json"],
                       R"({"error":"client_tool_call_limit_reached","message":"Too many tool calls in a single tick; stop calling tools and wait for the next tick.","maxToolCalls":32})");
        }
    }
}

TEST_F (AutoMixTickTest, AfterAListenTheTickWaitsAndTheAudioGoesWithTheNextRequestOnly)
{
    answerAtOnce();
    capture (2.0);
    // The first listen is taken; the three calls after it are refused, the second listen and the
    // unknown "Listen" among them. None of the four reaches the executor.
    script->answer = callsThenFinal ({ "listen", "get_music_context", "listen", "Listen" });
    tick();
    auto answered = results();
    ASSERT_EQ (answered.size(), 4u);
    EXPECT_EQ (answered[0]["data"]["success"], true);
    // result_json is a string with JSON inside, so its fields can be read after a second parse.
    EXPECT_EQ (json::Json::parse (answered[0]["data"]["result_json"].get<std::string>())["deferred_audio"], true);
    const auto mustWait = R"({"error":"must_wait_after_listen","message":"You already called listen this tick. Audio will be attached on the NEXT tick. Do not call more tools now; wait."})";
    for (std::size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ (answered[i]["data"]["success"], false);
        EXPECT_EQ (answered[i]["data"]["result_json"], mustWait);
    }
    EXPECT_EQ (executorCalls, 0);

    // The wait holds for one tick. Here a tool call runs again, while the request of this same
    // tick carries the audio kept from the first.
    script->answer = callsThenFinal ({ "Listen" });
    tick();
    EXPECT_EQ (executorCalls, 1) << "a listen in other letters is the executor's";
    script->answer = callsThenFinal ({});
    tick();
    const auto requests = script->framesOfType ("agent_request");
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_FALSE (requests[0]["data"].contains ("audio_data"));
    const auto& withAudio = requests[1]["data"];
    EXPECT_EQ (withAudio["audio_format"], "wav");
    // The model is named along with the audio; the requests before and after this one have neither
    // field.
    EXPECT_EQ (withAudio["model_id"], "gpt-4o-audio-preview");
    juce::MemoryOutputStream wav;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (wav, withAudio["audio_data"].get<std::string>()));
    EXPECT_EQ (std::string ((const char*) wav.getData(), 4), "RIFF");
    EXPECT_FALSE (requests[2]["data"].contains ("audio_data"));
    EXPECT_FALSE (requests[2]["data"].contains ("model_id"));
}

TEST_F (AutoMixTickTest, TheLimitWinsOverTheWaitAndAListenWithoutAudioStillMarks)
{
    answerAtOnce();
    std::vector<std::string> tools (32, "get_music_context");
    // The listen becomes call 1 and the 32 others become calls 2 to 33. Refused calls count too,
    // so call 33 breaks both rules at once and shows which text is chosen.
    tools.insert (tools.begin(), "listen");
    script->answer = callsThenFinal (tools);
    tick();
    const auto answered = results();
    ASSERT_EQ (answered.size(), 33u);
    EXPECT_EQ (json::Json::parse (answered[0]["data"]["result_json"].get<std::string>())["error"], "no_audio_available");
    EXPECT_EQ (json::Json::parse (answered[1]["data"]["result_json"].get<std::string>())["error"], "must_wait_after_listen");
    EXPECT_EQ (json::Json::parse (answered[32]["data"]["result_json"].get<std::string>())["error"], "client_tool_call_limit_reached");
    script->answer = callsThenFinal ({});
    tick();
    // The failed listen left no audio behind, yet it made the later calls of its tick wait.
    EXPECT_FALSE (script->framesOfType ("agent_request").back()["data"].contains ("audio_data"));
}

TEST_F (AutoMixTickTest, TheServicesOwnToolsRunOnTheMainQueueAndTheRestNeedAnExecutor)
{
    fake->on.isPlaying = zorvi::bridge::testing::returns (true);
    bool providerOnMain = false;
    service->autoMixContextProvider = [&] (auto answer) {
        providerOnMain = true;
        ZorviAutoMixService::AutoMixSnapshot s;
        s.bpm = 96.0;
        answer (s);
    };
    // No executor is set here. The first two tools are answered by the service, and set_volume
    // shows what a tool gets that has to be passed on. The calls carry "{}", which is why
    // transport_control misses its operation.
    script->answer = callsThenFinal ({ "transport_control", "get_music_context", "set_volume" });
    tick();
    const auto answered = results();
    ASSERT_EQ (answered.size(), 3u);
    EXPECT_EQ (json::Json::parse (answered[0]["data"]["result_json"].get<std::string>())["error"], "missing_operation")
        << "the service's own tool read the arguments";
    EXPECT_EQ (json::Json::parse (answered[1]["data"]["result_json"].get<std::string>())["bpm"], 96.0);
    EXPECT_TRUE (providerOnMain);
    EXPECT_EQ (answered[2]["data"]["result_json"], R"({"error":"No tool executor configured"})");
}

TEST_F (AutoMixTickTest, AnExecutorToolHasItsTimeInVirtualTime)
{
    // Keeps the stop token and the answer callback after the executor has returned, so the test
    // can play a slow tool and answer when it chooses.
    struct Pending
    {
        std::shared_ptr<const CancellationToken> stop;
        std::function<void (std::optional<AgentToolResult>)> answer;
    };
    std::vector<Pending> pending;
    double askedAt = -1.0;
    service->agentToolExecutor = [&] (const std::string&, const std::string&, auto stop, auto answer) {
        // Virtual time runs on from case to case, so the times are measured from the moment of
        // asking and not from zero.
        askedAt = queue.now();
        pending.push_back ({ stop, answer });
    };

    struct Case
    {
        const char* name;
        // Virtual seconds between the asking and the answer.
        double answersAt;
        // Whether the tool gives up once its stop has tripped; a tool that gives up answers with
        // nullopt.
        bool seesTheStop;
        std::string expected;
        bool success;
    };
    const std::vector<Case> cases {
        { "answers in time", 1.0, false, R"({"ran":true})", true },
        // Told to stop before it changed anything: the time-out.
        { "stops when told", 6.0, true, R"({"error":"Tool execution timed out"})", false },
        // It had made its change when the time ran out: what it did is the answer.
        { "finishes late", 6.0, false, R"({"ran":true})", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pending.clear();
        // Without this, results() would also hold the answers of the earlier cases. The script is
        // set anew as well, because its list of tools has been used up.
        script->received.clear();
        script->answer = callsThenFinal ({ "add_plugin" });
        double answeredAt = -1.0;
        tick ({}, {}, [&] {
            // A failed assertion in here leaves the lambda but not tick(), which still pumps the
            // request to its end and joins the worker.
            ASSERT_TRUE (queue.runUntil ([&] { return ! pending.empty(); }, 0.1, 10.0));
            // The small slack takes up the rounding of many added 0.1 s steps, which could
            // otherwise cost one step more.
            ASSERT_TRUE (queue.runUntil ([&] { return queue.now() - askedAt >= c.answersAt - 1e-9; }, 0.1, 10.0));
            const auto p = pending.front();
            if (c.seesTheStop && p.stop->isCancelled())
                p.answer (std::nullopt);
            else
                p.answer (AgentToolResult { true, R"({"ran":true})" });
            answeredAt = queue.now();
        });
        const auto answered = results();
        ASSERT_EQ (answered.size(), 1u);
        EXPECT_EQ (answered[0]["data"]["result_json"], c.expected);
        EXPECT_EQ (answered[0]["data"]["success"], c.success);
        // 1.0 s lies before the limit, 6.0 s behind it. The stop has therefore tripped in both
        // late cases, and what decides between them is the tool's own answer: nothing becomes the
        // time-out, a result is passed on as it is.
        EXPECT_EQ (pending.front().stop->isCancelled(), c.answersAt > ZorviAutoMixService::toolTimeoutSeconds) << "the stop trips at 4.8 s";
        EXPECT_GE (answeredAt - askedAt, c.answersAt - 1e-9);
    }
}

TEST_F (AutoMixTickTest, FailuresMapByTheHandshakeNeverByTheirWords)
{
    struct Case
    {
        std::optional<int> refused;
        AIError::Kind kind;
    };
    for (const auto& c : std::vector<Case> { { 401, AIError::Kind::authenticationRequired },
                                             { 403, AIError::Kind::authenticationRequired },
                                             { 429, AIError::Kind::rateLimitExceeded },
                                             { 500, AIError::Kind::networkError } })
    {
        SCOPED_TRACE (*c.refused);
        // The refusal stays in force for later ticks until it is reset, which has to happen before
        // the cases below that need a connection.
        script->refuseWith = c.refused;
        const auto r = tick();
        ASSERT_TRUE (std::holds_alternative<AIError> (r));
        EXPECT_EQ (std::get<AIError> (r).kind(), c.kind);
    }
    script->refuseWith.reset();

    // A dropped connection whose text holds "400" is no rate limit.
    script->dropAfterRequest = true;
    script->dropMessage = "read failed: error 14000 (stream truncated)";
    const auto dropped = tick();
    ASSERT_TRUE (std::holds_alternative<AIError> (dropped));
    EXPECT_EQ (std::get<AIError> (dropped).kind(), AIError::Kind::networkError);
    // The text of the failure is kept for the reader although it has no say in the kind.
    EXPECT_NE (std::get<AIError> (dropped).description().find ("14000"), std::string::npos);
    script->dropAfterRequest = false;

    // An error frame is an invalid response whatever its code.
    script->answer = [] (const json::Json&) -> Frames {
        return { AgentScript::frame ("error", { { "code", "RATE_LIMITED" }, { "message", "slow down" } }) };
    };
    const auto error = tick();
    ASSERT_TRUE (std::holds_alternative<AIError> (error));
    EXPECT_EQ (std::get<AIError> (error).kind(), AIError::Kind::invalidResponse);
    // The payload joins code and message with a colon. The empty error frame below shows the words
    // used when both are absent.
    EXPECT_EQ (std::get<AIError> (error).payload(), "RATE_LIMITED: slow down");
    script->answer = [] (const json::Json&) -> Frames { return { AgentScript::frame ("error", json::Json::object()) }; };
    EXPECT_EQ (std::get<AIError> (tick()).payload(), "UNKNOWN: Unknown error");
}

TEST_F (AutoMixTickTest, TheBearerGoesOnlyOverAnEncryptedConnection)
{
    // Plain ws is accepted for the loopback address and refused for a remote host; text that is no
    // address and an address with the https scheme are refused too.
    for (const auto& [address, connects] : std::vector<std::pair<std::string, bool>> { { "ws://agent.example/korimbale/agent/ws", false },
                                                                                       { "ws://127.0.0.1:8123/korimbale/agent/ws", true },
                                                                                       { "not a url", false },
                                                                                       { "https://agent.example/korimbale/agent/ws", false } })
    {
        SCOPED_TRACE (address);
        url = address;
        make();
        // The script collects bearers over the cases, so it is emptied to let the check below
        // speak for this address alone.
        script->bearers.clear();
        script->answer = callsThenFinal ({});
        const auto r = tick();
        EXPECT_EQ (std::holds_alternative<AIResponse> (r), connects);
        EXPECT_EQ (script->bearers.empty(), ! connects);
    }
}

TEST_F (AutoMixTickTest, AStopClosesTheTickWithGoingAway)
{
    // The agent thinks and thinks: the request's stop ends it.
    script->answer = [] (const json::Json&) -> Frames { return { AgentScript::frame ("text_delta", { { "content", "Listening" } }) }; };
    auto cancel = std::make_shared<CancellationToken>();
    const auto r = tick ({}, cancel, [&] {
        // Waits until the request has arrived, so the stop meets a tick that is under way and not
        // one that has yet to connect.
        queue.runUntil ([&] { return ! script->framesOfType ("agent_request").empty(); }, 0.1, 5.0);
        cancel->cancel();
    });
    ASSERT_TRUE (std::holds_alternative<AIError> (r));
    // 1001 is the WebSocket code for "going away", where a finished tick closes with 1000.
    EXPECT_EQ (script->codes(), (std::vector<int> { 1001 }));

    // The same from another thread through the service, during a slow tool.
    script->closeCodes.clear();
    script->received.clear();
    std::atomic<bool> executorAsked { false };
    // Takes the call and drops the answer callback, so the tool stays open until the stop. The
    // flag is atomic because the test thread polls it.
    service->agentToolExecutor = [&executorAsked] (const std::string&, const std::string&, auto, auto) { executorAsked = true; };
    script->answer = callsThenFinal ({ "build_arrangement_from_loop" });
    const auto stopped = tick ({}, {}, [&] {
        queue.runUntil ([&] { return executorAsked.load(); }, 0.1, 5.0);
        // Joined at once, so the cancel call has returned before the pumping goes on.
        std::thread ([this] { service->cancelCurrentRequest(); }).join();
    });
    ASSERT_TRUE (std::holds_alternative<AIError> (stopped));
    EXPECT_EQ (script->codes(), (std::vector<int> { 1001 }));
    EXPECT_TRUE (results().empty()) << "a stopped tick answers nothing more";
}
