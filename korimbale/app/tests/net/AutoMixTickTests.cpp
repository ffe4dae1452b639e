// One auto-mix tick against a scripted agent server on 127.0.0.1, through
// the real socket: the request, the tool calls with their limit and texts,
// the audio of a listen on the next tick only, the executor's time limit in
// virtual time, the failures, and the stop that closes with 1001.
#include "Assistant/ZorviAutoMixService.h"
#include "support/EngineFixture.h"
#include "support/FakeAgentServer.h"
#include "support/LockedManualScheduler.h"

#include <gtest/gtest.h>

#include <thread>

using namespace korimbale;

namespace
{
using Frames = std::vector<std::string>;

// Builds the envelope that the scripted agent's frames share: a type beside its data. The data
// isn't checked, so a test can pass an array where the service expects an object.
std::string frame (const std::string& type, json::Json data) { return json::write (json::Json { { "type", type }, { "data", std::move (data) } }); }

// The call id is "c" plus n, and the tests match it against the tool_call_id of the answers:
// toolCall (1, "listen") carries "c1" and the arguments "{}". The arguments travel as a string
// holding JSON, not as a nested object.
std::string toolCall (int n, const std::string& name, const std::string& args = "{}")
{
    return frame ("tool_call", { { "tool_call_id", "c" + std::to_string (n) }, { "tool_name", name }, { "arguments_json", args } });
}

std::string final (json::Json data) { return frame ("final", std::move (data)); }

/** What the agent does, changed by the test between ticks. */
struct AgentScript
{
    // Guards answer and refuseWith, which a test changes while the server is already up. Code that
    // touches either field directly has to hold it.
    std::mutex lock;
    // Called once for each frame the client sends, so for the agent_request and again for each
    // tool_result. An empty function leaves the client without a reply.
    std::function<Frames (const json::Json&)> answer;
    // While this is set, each new session is refused with this status and answer isn't consulted.
    // It stays in force until a test resets it.
    std::optional<int> refuseWith;

    // The returned function keeps a pointer to this object, so the AgentScript must outlive the
    // server that runs it.
    test::FakeAgentServer::Script script()
    {
        return [this] (test::FakeAgentServer::Session& s) {
            // A session works on its own copy, taken under the lock. A later set() therefore takes
            // effect from the next connection on, and the lock isn't held while receive() waits
            // for the client.
            std::function<Frames (const json::Json&)> reply;
            {
                std::lock_guard held (lock);
                if (refuseWith)
                    return s.refuse (*refuseWith);
                reply = answer;
            }
            // Runs until receive() yields nothing more. One client frame may bring several frames
            // back or none, and text that doesn't parse reaches the reply as a null value.
            while (const auto text = s.receive())
                for (const auto& f : reply ? reply (json::parse (*text).value_or (json::Json())) : Frames {})
                    s.send (f);
        };
    }

    void set (std::function<Frames (const json::Json&)> a)
    {
        std::lock_guard held (lock);
        answer = std::move (a);
    }
};

/** An agent that calls the named tools one after another, then ends. */
std::function<Frames (const json::Json&)> callsThenFinal (std::vector<std::string> tools, json::Json finalData = { { "output", "done" } })
{
    // Shared between copies of the function, because script() copies it for each session; a plain
    // counter would start again at zero in each copy. The lambda is also const, so it couldn't
    // change a captured number.
    auto next = std::make_shared<std::size_t> (0);
    // Moves on by one tool per client frame. With two tools the request brings c1, the first
    // result brings c2 and the second result brings the final. With no tools the request itself is
    // answered by the final.
    return [tools = std::move (tools), finalData, next] (const json::Json&) -> Frames {
        if (*next < tools.size())
        {
            const auto i = (*next)++;
            return { toolCall ((int) i + 1, tools[i]) };
        }
        return { final (finalData) };
    };
}

// Holds everything one tick needs. Members are destroyed in reverse order, so the service goes
// before the queue it points to, and the server goes before the script its sessions read.
struct AutoMixTick : ::testing::Test
{
    AgentScript agent;
    test::FakeAgentServer server { agent.script() };
    test::LockedManualScheduler queue;
    std::shared_ptr<test::FakeBindings> fake = std::make_shared<test::FakeBindings>();
    std::unique_ptr<ZorviAutoMixService> service;
    std::string url = server.url();
    std::atomic<int> executorCalls { 0 };
    // Ticks that have ended, which is also the number of ended connections that connections()
    // waits for. A tick that never connects has to be taken off again.
    std::size_t ticks = 0;

    void SetUp() override { make(); }

    // Builds a fresh service from the present url, so a test that changes url must call this
    // again. Whatever was set on the previous service, such as its executor or session id, is gone
    // afterwards.
    void make()
    {
        ZorviAutoMixService::Services s;
        s.accessToken = [] { return std::optional<std::string> ("bearer-xyz"); };
        s.agentWebSocketURL = url;
        s.connect = beastWebSocketConnector();
        s.mainQueue = &queue;
        service = std::make_unique<ZorviAutoMixService> (s);
        service->engineInstance = fake;
    }

    void answerAtOnce()
    {
        // Answers within the call itself, so no virtual time passes between the question and the
        // answer. The counter shows which calls got as far as the executor instead of being
        // answered by the service.
        service->agentToolExecutor = [this] (const std::string& tool, const std::string&, auto, auto answer) {
            ++executorCalls;
            answer (AgentToolResult { true, json::write (json::Json { { "ran", tool } }) });
        };
    }

    /** One tick on a thread of its own while this thread runs the main queue. */
    AIResult tick (AIOptions options = {}, std::shared_ptr<CancellationToken> cancel = {}, std::function<void()> meanwhile = {})
    {
        // Written by the worker and read only after join(). The separate atomic flag is what this
        // thread polls, and it's set after the result is in place.
        std::optional<AIResult> result;
        std::atomic<bool> done { false };
        std::thread worker ([&] {
            // Returns only when the tick is over, while the tick may need work done on the main
            // queue. Calling it on the thread that runs the queue would leave that work waiting.
            result = service->processPrompt (
                "Begin auto-mix.", [] { return std::string ("context prompt"); }, options, cancel);
            done = true;
        });
        // Runs on the thread that drives the queue, before the general loop below. A callback that
        // waits for something on the main queue has to run the queue itself.
        if (meanwhile)
            meanwhile();
        if (! queue.runUntil ([&] { return done.load(); }, 0.1, 120.0))
        {
            ADD_FAILURE() << "the tick did not end";
            // The worker must still be joined after a failure, since destroying a joinable
            // std::thread ends the process. So the request is cancelled and the queue kept running
            // until the worker reports done.
            service->cancelCurrentRequest();
            while (! done.load())
                queue.runUntil ([&] { return done.load(); }, 0.1, 1.0);
        }
        worker.join();
        ++ticks;
        return result.value_or (AIError::invalidResponse ("no answer"));
    }

    /** The connections so far, once each has ended. */
    std::vector<test::FakeAgentServer::Recorded> connections()
    {
        // Waits first, because a tick can return before the server has recorded the close code and
        // the last frames.
        EXPECT_TRUE (server.waitForEnded (ticks));
        return server.connections();
    }

    // The connection index counts from zero in the order of the ticks that connected. Frames that
    // don't parse or have another type are passed over, and an index without a connection throws,
    // which fails the test.
    std::vector<json::Json> clientFrames (const std::string& type, std::size_t connection)
    {
        std::vector<json::Json> out;
        // Kept in a local so that the list outlives the loop. Ranging straight over a member
        // reached through the temporary would leave the loop on destroyed data before C++23.
        const auto all = connections();
        for (const auto& text : all.at (connection).received)
            if (auto f = json::parse (text); f && f->value ("type", std::string()) == type)
                out.push_back (*f);
        return out;
    }

    std::vector<json::Json> results (std::size_t connection) { return clientFrames ("tool_result", connection); }
    json::Json request (std::size_t connection) { return clientFrames ("agent_request", connection).at (0)["data"]; }

    // Feeds a steady level of 0.3, with the same buffer passed for both inputs: 2.0 seconds at
    // 16000 Hz make 32000 samples. It has to come before the tick whose listen should find audio.
    void capture (double seconds)
    {
        service->capture().setTaking (true);
        std::vector<float> block ((std::size_t) (seconds * 16000.0), 0.3f);
        service->capture().pushBlock (block.data(), block.data(), (std::uint32_t) block.size(), 16000.0);
        service->capture().flush();
    }
};

// The result is a JSON text inside a JSON string, so it needs a second parse to look at single
// fields.
json::Json resultOf (const json::Json& toolResult) { return json::Json::parse (toolResult["data"]["result_json"].get<std::string>()); }
} // namespace

TEST_F (AutoMixTick, TheRequestTheDeltasAndTheFinal)
{
    // Only the request gets a reply, so the whole exchange is one burst of frames.
    agent.set ([] (const json::Json& f) -> Frames {
        if (f["type"] != "agent_request")
            return {};
        // Between the two deltas stand a text that isn't JSON, a final whose data is an array and
        // a final without data. Had either of those finals ended the tick, "lo" would be missing.
        // The real final has no output, so the message is made of the deltas.
        return { frame ("text_delta", { { "content", "Hel" } }), "not json", frame ("final", json::Json::array()), R"({"type":"final"})",
                 frame ("text_delta", { { "content", "lo" } }), final ({ { "session_id", "s-1" } }) };
    });
    AIOptions options;
    // Set but empty, which differs from not set: the second tick leaves it out and sends the text
    // of the context function instead.
    options.systemPrompt = "";
    const auto r = tick (options);
    // The streamed description is evaluated only when the assertion fails, so this std::get
    // doesn't throw on a good answer.
    ASSERT_TRUE (std::holds_alternative<AIResponse> (r)) << std::get<AIError> (r).description();
    const auto& reply = std::get<AIResponse> (r);
    EXPECT_EQ (reply.message, "Hello") << "frames without an object data are skipped";
    EXPECT_EQ (reply.provider, "zorvi auto mix");
    EXPECT_EQ (reply.model, std::optional<std::string> ("gpt-4o-audio-preview"));
    EXPECT_TRUE (reply.actions.empty());
    EXPECT_EQ (service->agentSessionId, "s-1");

    const auto data = request (0);
    EXPECT_EQ (data["agent_id"], "korimbale");
    EXPECT_EQ (data["input"], "Begin auto-mix.");
    EXPECT_EQ (data["session_id"], "");
    EXPECT_EQ (data["system_prompt"], "") << "an empty system prompt of the options is sent as it is";
    EXPECT_FALSE (data.contains ("model_id"));
    EXPECT_FALSE (data.contains ("audio_data"));
    const auto first = connections().at (0);
    EXPECT_EQ (first.authorization, "Bearer bearer-xyz");
    EXPECT_EQ (first.target, "/korimbale/agent/ws");
    EXPECT_EQ (first.closeCode, 1000);

    // The next tick continues the session; a final without an id keeps it.
    agent.set ([] (const json::Json&) -> Frames { return { final ({ { "output", "" } }) }; });
    // This final does carry an output, an empty one, and no delta came before it.
    EXPECT_EQ (std::get<AIResponse> (tick()).message, "");
    EXPECT_EQ (request (1)["session_id"], "s-1");
    EXPECT_EQ (request (1)["system_prompt"], "context prompt");
    EXPECT_EQ (service->agentSessionId, "s-1");
}

// The limit doesn't end the tick: calls 1 to 32 reach the executor, calls 33 to 40 are each
// answered with the error text, and the agent still gets to send its final.
TEST_F (AutoMixTick, ThirtyTwoCallsRunAndTheRestGetTheLimitText)
{
    answerAtOnce();
    agent.set (callsThenFinal (std::vector<std::string> (40, "mixing_operation")));
    const auto r = tick();
    ASSERT_TRUE (std::holds_alternative<AIResponse> (r));
    EXPECT_EQ (std::get<AIResponse> (r).message, "done");
    EXPECT_EQ (executorCalls.load(), 32);
    const auto answered = results (0);
    ASSERT_EQ (answered.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i)
    {
        SCOPED_TRACE (i + 1);
        EXPECT_EQ (answered[i]["data"]["tool_call_id"], "c" + std::to_string (i + 1));
        // The index is one behind the call number: i = 31 is c32, the last that runs, and i = 32
        // is c33, the first that's turned down.
        EXPECT_EQ (answered[i]["data"]["success"], i < 32);
        if (i >= 32)
            EXPECT_EQ (answered[i]["data"]["result_json"],
                       R"({"error":"client_tool_call_limit_reached","message":"Too many tool calls in a single tick; stop calling tools and wait for the next tick.","maxToolCalls":32})");
    }
}

// Three ticks in a row. The first listens, the second carries the audio in its request, and the
// third shows that the audio was used up.
TEST_F (AutoMixTick, AfterAListenTheTickWaitsAndTheAudioGoesWithTheNextRequestOnly)
{
    answerAtOnce();
    capture (2.0);
    // After the first listen each further call is turned down, whatever its name. That includes
    // "Listen", which would otherwise go to the executor.
    agent.set (callsThenFinal ({ "listen", "get_music_context", "listen", "Listen" }));
    tick();
    const auto answered = results (0);
    ASSERT_EQ (answered.size(), 4u);
    EXPECT_EQ (answered[0]["data"]["success"], true);
    EXPECT_EQ (resultOf (answered[0])["deferred_audio"], true);
    const auto mustWait = R"({"error":"must_wait_after_listen","message":"You already called listen this tick. Audio will be attached on the NEXT tick. Do not call more tools now; wait."})";
    for (std::size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ (answered[i]["data"]["success"], false);
        EXPECT_EQ (answered[i]["data"]["result_json"], mustWait);
    }
    EXPECT_EQ (executorCalls.load(), 0);

    agent.set (callsThenFinal ({ "Listen" }));
    tick();
    EXPECT_EQ (executorCalls.load(), 1) << "a listen in other letters is the executor's";
    agent.set (callsThenFinal ({}));
    tick();
    // Requests are read by tick number once all three ticks are over. The model id comes and goes
    // with the audio.
    EXPECT_FALSE (request (0).contains ("audio_data"));
    const auto withAudio = request (1);
    EXPECT_EQ (withAudio["audio_format"], "wav");
    EXPECT_EQ (withAudio["model_id"], "gpt-4o-audio-preview");
    juce::MemoryOutputStream wav;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (wav, withAudio["audio_data"].get<std::string>()));
    EXPECT_EQ (std::string ((const char*) wav.getData(), 4), "RIFF");
    EXPECT_FALSE (request (2).contains ("audio_data"));
    EXPECT_FALSE (request (2).contains ("model_id"));
}

// Here call 33 breaks both rules at once, and the limit's text is the one sent. Calls 2 to 32 were
// turned down for the wait and still used up the count, so refused calls count as well.
TEST_F (AutoMixTick, TheLimitWinsOverTheWaitAndAListenWithoutAudioStillMarks)
{
    answerAtOnce();
    std::vector<std::string> tools (32, "get_music_context");
    tools.insert (tools.begin(), "listen");
    agent.set (callsThenFinal (tools));
    tick();
    const auto answered = results (0);
    ASSERT_EQ (answered.size(), 33u);
    // Nothing was captured, so the listen fails, yet the next call is already told to wait and the
    // next request has no audio to attach.
    EXPECT_EQ (resultOf (answered[0])["error"], "no_audio_available");
    EXPECT_EQ (resultOf (answered[1])["error"], "must_wait_after_listen");
    EXPECT_EQ (resultOf (answered[32])["error"], "client_tool_call_limit_reached");
    agent.set (callsThenFinal ({}));
    tick();
    EXPECT_FALSE (request (1).contains ("audio_data"));
}

TEST_F (AutoMixTick, TheServicesOwnToolsRunOnTheMainQueueAndTheRestNeedAnExecutor)
{
    fake->on.isPlaying = zorvi::bridge::testing::returns (true);
    std::atomic<bool> providerAsked { false };
    service->autoMixContextProvider = [&] (auto answer) {
        providerAsked = true;
        ZorviAutoMixService::AutoMixSnapshot s;
        s.bpm = 96.0;
        answer (s);
    };
    // The counter sits behind a shared pointer for the same reason as in callsThenFinal: sessions
    // copy the function.
    agent.set ([n = std::make_shared<int> (0)] (const json::Json&) -> Frames {
        switch ((*n)++)
        {
            case 0:
                return { toolCall (1, "transport_control", R"({"operation":"get_state"})") };
            case 1:
                return { toolCall (2, "get_music_context") };
            case 2:
                return { toolCall (3, "set_volume", R"({"trackIdentifier":"1","volumeValue":-6})") };
            default:
                return { final ({ { "output", "ok" } }) };
        }
    });
    tick();
    const auto answered = results (0);
    ASSERT_EQ (answered.size(), 3u);
    EXPECT_EQ (resultOf (answered[0])["isPlaying"], true);
    EXPECT_TRUE (fake->called ("isPlaying")) << "the service read the engine itself";
    EXPECT_EQ (resultOf (answered[1])["bpm"], 96.0);
    EXPECT_TRUE (providerAsked.load());
    // No executor was set on this service, and set_volume isn't one it answers itself. The error
    // goes back as a tool result, so the agent can still end the tick.
    EXPECT_EQ (answered[2]["data"]["result_json"], R"({"error":"No tool executor configured"})");
}

TEST_F (AutoMixTick, AnExecutorToolHasItsTimeInVirtualTime)
{
    // One question to the executor, kept open so that the test can answer it at a chosen virtual
    // time. The token is the one the service trips when the tool's time is up.
    struct Pending
    {
        std::shared_ptr<const CancellationToken> stop;
        std::function<void (std::optional<AgentToolResult>)> answer;
        double askedAt = 0.0;
    };
    std::mutex lock;
    std::vector<Pending> pending;
    service->agentToolExecutor = [&] (const std::string&, const std::string&, auto stop, auto answer) {
        std::lock_guard held (lock);
        pending.push_back ({ stop, answer, queue.now() });
    };
    // Hands out a copy under the lock, so the answer can later be called without holding it.
    const auto first = [&] {
        std::lock_guard held (lock);
        return pending.empty() ? std::optional<Pending>() : std::optional<Pending> (pending.front());
    };

    // The answer time counts in virtual seconds from the moment the executor was asked.
    // seesTheStop says whether the tool heeds a tripped token or delivers its result regardless.
    struct Case
    {
        const char* name;
        double answersAt;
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
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        {
            std::lock_guard held (lock);
            // Without this, first() would return the question of the case before, whose tick has
            // already ended.
            pending.clear();
        }
        agent.set (callsThenFinal ({ "add_plugin" }));
        double answeredAt = -1.0;
        Pending p;
        tick ({}, {}, [&] {
            // A failed ASSERT leaves only this lambda; tick() goes on driving the queue and joins
            // the worker.
            ASSERT_TRUE (queue.runUntil ([&] { return first().has_value(); }, 0.1, 10.0));
            p = *first();
            // The small allowance absorbs floating-point rounding in the subtraction, which could
            // otherwise make a due answer look early.
            ASSERT_TRUE (queue.runUntil ([&] { return queue.now() - p.askedAt >= c.answersAt - 1e-9; }, 0.1, 10.0));
            // No value means the tool stopped without doing anything, and the service reports the
            // time-out. A value given after the limit still counts as the result.
            if (c.seesTheStop && p.stop->isCancelled())
                p.answer (std::nullopt);
            else
                p.answer (AgentToolResult { true, R"({"ran":true})" });
            answeredAt = queue.now();
        });
        // Each case runs one tick, so the case number is also the connection number.
        const auto answered = results (i);
        ASSERT_EQ (answered.size(), 1u);
        EXPECT_EQ (answered[0]["data"]["result_json"], c.expected);
        EXPECT_EQ (answered[0]["data"]["success"], c.success);
        // An answer after 1.0 s comes before the limit and leaves the token untouched; at 6.0 s it
        // has tripped, whether or not the tool looked at it.
        EXPECT_EQ (p.stop->isCancelled(), c.answersAt > ZorviAutoMixService::toolTimeoutSeconds) << "the stop trips at 4.8 s";
        EXPECT_GE (answeredAt - p.askedAt, c.answersAt - 1e-9);
    }
}

TEST_F (AutoMixTick, FailuresMapByTheHandshakeAndErrorFramesAreInvalidResponses)
{
    struct Case
    {
        int refused;
        AIError::Kind kind;
    };
    // The status of a refused handshake picks the kind: 401 and 403 ask for a sign-in, 429 is the
    // rate limit, and 400 and 500 are both network errors.
    for (const auto& c : std::vector<Case> { { 401, AIError::Kind::authenticationRequired },
                                             { 403, AIError::Kind::authenticationRequired },
                                             { 429, AIError::Kind::rateLimitExceeded },
                                             { 400, AIError::Kind::networkError },
                                             { 500, AIError::Kind::networkError } })
    {
        SCOPED_TRACE (c.refused);
        {
            std::lock_guard held (agent.lock);
            agent.refuseWith = c.refused;
        }
        const auto r = tick();
        ASSERT_TRUE (std::holds_alternative<AIError> (r));
        EXPECT_EQ (std::get<AIError> (r).kind(), c.kind) << std::get<AIError> (r).description();
    }
    {
        std::lock_guard held (agent.lock);
        // Has to be cleared before the next part, or the handshake would be refused and no error
        // frame would arrive.
        agent.refuseWith.reset();
    }

    // An error frame is an invalid response whatever its code.
    agent.set ([] (const json::Json&) -> Frames { return { frame ("error", { { "code", "RATE_LIMITED" }, { "message", "slow down" } }) }; });
    const auto error = tick();
    ASSERT_TRUE (std::holds_alternative<AIError> (error));
    // The same condition as a 429 handshake, but told in a frame, so the kind differs. The payload
    // joins code and message, and each has a stand-by word when the data is empty.
    EXPECT_EQ (std::get<AIError> (error).kind(), AIError::Kind::invalidResponse);
    EXPECT_EQ (std::get<AIError> (error).payload(), "RATE_LIMITED: slow down");
    agent.set ([] (const json::Json&) -> Frames { return { frame ("error", json::Json::object()) }; });
    EXPECT_EQ (std::get<AIError> (tick()).payload(), "UNKNOWN: Unknown error");
    agent.set ([] (const json::Json&) -> Frames { return { frame ("error", { { "code", "UNAUTHORIZED" }, { "message", "token expired" } }) }; });
    EXPECT_EQ (std::get<AIError> (tick()).kind(), AIError::Kind::invalidResponse) << "no word of a frame decides the sign-in";
}

TEST_F (AutoMixTick, TheBearerGoesOnlyOverAnEncryptedConnection)
{
    // An unencrypted address, a text that is no address and a scheme that isn't a WebSocket one.
    // Each fails before a connection is opened.
    for (const auto& address : std::vector<std::string> { "ws://agent.example/korimbale/agent/ws", "not a url", "https://agent.example/korimbale/agent/ws" })
    {
        SCOPED_TRACE (address);
        url = address;
        make();
        const auto r = tick();
        ASSERT_TRUE (std::holds_alternative<AIError> (r));
        EXPECT_EQ (std::get<AIError> (r).payload(), "Invalid API URL");
        // tick() counted a connection that was never made, so the count is put back.
        --ticks;
    }
    EXPECT_TRUE (server.connections().empty()) << "no connection, no bearer sent anywhere";
}

TEST_F (AutoMixTick, AStopClosesTheTickWithGoingAway)
{
    // The agent thinks and thinks: the request's stop ends it.
    agent.set ([] (const json::Json&) -> Frames { return { frame ("text_delta", { { "content", "Listening" } }) }; });
    auto cancel = std::make_shared<CancellationToken>();
    const auto r = tick ({}, cancel, [&] {
        // Waits until the agent has received the request, so the stop meets an open connection.
        // The wait is in real time because the socket is real.
        while (server.connections().empty() || server.connections()[0].received.empty())
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        cancel->cancel();
    });
    ASSERT_TRUE (std::holds_alternative<AIError> (r));
    EXPECT_EQ (connections().at (0).closeCode, 1001);

    // The same from another thread through the service, during a slow tool.
    std::atomic<bool> asked { false };
    // Never answers, so the tool call is still open when the stop arrives.
    service->agentToolExecutor = [&asked] (const std::string&, const std::string&, auto, auto) { asked = true; };
    agent.set (callsThenFinal ({ "build_arrangement_from_loop" }));
    const auto stopped = tick ({}, {}, [&] {
        // The queue has to run here for the call to get to the executor.
        queue.runUntil ([&] { return asked.load(); }, 0.1, 3.0);
        // The stop comes from a thread that neither runs the tick nor drives the queue, and it has
        // returned before the queue runs on.
        std::thread ([this] { service->cancelCurrentRequest(); }).join();
    });
    ASSERT_TRUE (std::holds_alternative<AIError> (stopped));
    EXPECT_EQ (connections().at (1).closeCode, 1001);
    EXPECT_TRUE (results (1).empty()) << "a stopped tick answers nothing more";
}
