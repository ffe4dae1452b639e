// The backend agent over its socket, against a scripted server on
// 127.0.0.1: the handshake and its refusals, the frames both ways, tool
// calls with their limits and checks, the close codes, the backend's
// conversation id, certificates for both the socket and libcurl, and the
// models list.
#include "Assistant/ZorviAgentService.h"
#include "Platform/WebSocketClient.h"
#include "support/FakeAgentServer.h"
#include "support/FakeHttpServer.h"
#include "support/ScriptedAgentConnection.h"
#include "support/LogCapture.h"
#include "support/VirtualWaitClock.h"

#include <gtest/gtest.h>

#include <future>

using namespace korimbale;
using namespace std::chrono_literals;
using Session = test::FakeAgentServer::Session;

namespace
{
// Drives the agent service through whole exchanges, with a script playing the other end. A test
// hands Agent a script that the fake server runs for each connection; ask() sends one prompt and
// blocks until the result, and ended() waits for the connections to close before their record is
// read. Tests that act in the middle of an exchange run the prompt on a second thread and use
// promises to know how far it has come. Time limits are reached by moving a virtual clock, and the
// models list is fetched over HTTP from a fake server of its own.
const std::string bearer = "agent-access-TOKEN-SECRET";

/** Runs every posted task at once, on the posting thread. */
class ImmediateScheduler final : public Scheduler
{
public:
    void post (Task task) override { task(); }
    // The delay is ignored and the returned handle is empty, as nothing is left to cancel. A task
    // that posted itself again here would recurse without end.
    ScheduledTask postAfter (double, Task task) override
    {
        task();
        return {};
    }
};

// Text that does not parse becomes a default Json, so a comparison with an expected object fails
// instead of reading an empty optional.
json::Json parsed (const std::string& text)
{
    return json::parse (text).value_or (json::Json());
}

// The envelope shared by both directions: a type beside a data object.
std::string frame (const std::string& type, const json::Json& data)
{
    return json::write (json::Json { { "type", type }, { "data", data } });
}

// The arguments travel as text inside the JSON, not as a nested object, which lets a test send
// arguments that are not JSON at all.
std::string toolCall (const std::string& id, const std::string& name, const std::string& arguments)
{
    return frame ("tool_call", { { "tool_call_id", id }, { "tool_name", name }, { "arguments_json", arguments } });
}

// With no argument the data is an empty object, which still makes a well-formed frame that ends
// the exchange.
std::string final (const json::Json& data = json::Json::object())
{
    return frame ("final", data);
}

/** The data of a tool_result frame the client sent. */
json::Json resultData (const std::string& sent)
{
    // A wrong type is reported but does not stop the test; missing data becomes an empty object,
    // so the caller's own checks fail by value.
    const auto f = parsed (sent);
    EXPECT_EQ (f.value ("type", ""), "tool_result") << sent;
    return f.value ("data", json::Json::object());
}

// One report from the step callback. A call gives two of them, a start with isComplete false and
// an end with isComplete true; success is already true in the start report and tells something in
// the end report alone.
struct Step
{
    std::string tool, label;
    bool isComplete, success;
    bool operator== (const Step&) const = default;
};

// One service wired to one scripted server, with what it reported and ran kept for the test to
// compare.
struct Agent
{
    explicit Agent (test::FakeAgentServer::Script script, std::optional<test::FakeAgentServer::Certificate> certificate = std::nullopt,
                    std::string authorityFile = {})
        : server (std::move (script), std::move (certificate))
    {
        ZorviAgentService::Setup setup;
        setup.baseURL = server.baseURL();
        // Read through the member at the time of the call, so a test can sign the user out after
        // construction by resetting token.
        setup.accessToken = [this] { return token; };
        setup.http = CurlHttpClient::shared();
        setup.connect = beastWebSocketConnector (std::move (authorityFile));
        setup.settings = &settings;
        setup.mainQueue = &queue;
        setup.clock = &clock;
        service = std::make_unique<ZorviAgentService> (setup);
        service->setStepCallback ([this] (const std::string& tool, const std::string& label, bool complete, bool success) {
            // The callback may come from the thread that runs the prompt, so the list is guarded.
            std::lock_guard held (lock);
            steps.push_back ({ tool, label, complete, success });
        });
    }

    /** An executor that answers at once with `answer` and records its calls. */
    void answerWith (ZorviAgentService::ToolRun answer)
    {
        // The lock is released before deliver is called: deliver goes back into the service, and a
        // step reported from there takes the same mutex, which would deadlock if it were still
        // held.
        service->setToolExecutor ([this, answer] (const std::string& name, const std::string& arguments, auto, auto deliver) {
            {
                std::lock_guard held (lock);
                calls.emplace_back (name, arguments);
            }
            deliver (answer);
        });
    }

    // Blocks the calling thread until the exchange has ended. The prompt is fixed because the
    // expected request spells it out, and the closure supplies the context's system prompt for
    // requests whose options bring none.
    AIResult ask (const AIOptions& options = {}, std::shared_ptr<const CancellationToken> cancellation = {})
    {
        return service->processPrompt (
            "Make the drums punchier", [] { return std::string ("CONTEXT PROMPT"); }, options, std::move (cancellation));
    }

    // The count is of all connections since the server started, not of new ones: after four
    // prompts and one more it is 5. The wait is needed because the server notes a close on its own
    // side, which may be after ask() has returned.
    std::vector<test::FakeAgentServer::Recorded> ended (std::size_t count)
    {
        EXPECT_TRUE (server.waitForEnded (count));
        return server.connections();
    }

    std::size_t callCount()
    {
        std::lock_guard held (lock);
        return calls.size();
    }

    test::FakeAgentServer server;
    std::optional<std::string> token = bearer;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "tests.example" };
    ImmediateScheduler queue;
    // Stands still until a test moves it, so no time limit of the service trips by itself on a
    // slow machine.
    test::VirtualWaitClock clock;
    // Declared after the server, settings, queue and clock, so it is destroyed before these
    // objects that it uses.
    std::unique_ptr<ZorviAgentService> service;
    // Guards steps and calls, which may be filled from another thread than the test's.
    std::mutex lock;
    std::vector<Step> steps;
    std::vector<std::pair<std::string, std::string>> calls;
};

// The reference points into the given result, or to an empty static reply after a failure. A
// caller that keeps it must keep the result too; with a temporary it is good just to the end of
// the full expression.
const AIResponse& reply (const AIResult& result)
{
    static const AIResponse none;
    EXPECT_TRUE (std::holds_alternative<AIResponse> (result)) << (std::holds_alternative<AIError> (result) ? std::get<AIError> (result).description() : "");
    return std::holds_alternative<AIResponse> (result) ? std::get<AIResponse> (result) : none;
}

// Returned by value, so it may be kept after a temporary result is gone. A success is reported as
// a failure of the test and gives a placeholder error.
AIError error (const AIResult& result)
{
    EXPECT_TRUE (std::holds_alternative<AIError> (result));
    return std::holds_alternative<AIError> (result) ? std::get<AIError> (result) : AIError::invalidResponse ("none");
}
} // namespace

TEST (AgentSocket, SendsTheRequestWithTheBearerAndReadsTheFinalReply)
{
    // The final frame has no output text, so the reply has to be joined from the two pieces, "Hel"
    // and "lo". The tool output's result is JSON written as text and is expected back as an
    // object.
    Agent agent ([] (Session& s) {
        s.receive();
        s.send (frame ("text_delta", { { "content", "Hel" } }));
        s.send (frame ("text_delta", { { "content", "lo" } }));
        s.send (final ({ { "session_id", "backend-7" },
                         { "tool_outputs", { { { "toolName", "generate_audio" }, { "result", R"({"audio_url":"https://x.invalid/a.wav"})" } } } } }));
    });
    test::LogCapture log;
    AIOptions options;
    options.systemPrompt = "SYSTEM";
    const auto result = agent.ask (options);
    const auto& r = reply (result);
    EXPECT_EQ (r.message, "Hello");
    EXPECT_EQ (r.provider, "zorvi agent");
    EXPECT_EQ (r.model, "gpt-5.1");
    EXPECT_EQ (r.confidence, 1.0);
    EXPECT_TRUE (r.actions.empty());
    ASSERT_EQ (r.toolOutputs.size(), 1u);
    EXPECT_EQ (r.toolOutputs[0].toolName, "generate_audio");
    EXPECT_EQ (r.toolOutputs[0].result.value ("audio_url", ""), "https://x.invalid/a.wav");
    EXPECT_EQ (agent.service->agentSessionId(), "backend-7");

    const auto connections = agent.ended (1);
    ASSERT_EQ (connections.size(), 1u);
    EXPECT_EQ (connections[0].target, "/korimbale/agent/ws");
    EXPECT_EQ (connections[0].authorization, "Bearer " + bearer);
    EXPECT_TRUE (connections[0].userAgent.empty());
    EXPECT_EQ (connections[0].closeCode, 1000);
    ASSERT_EQ (connections[0].received.size(), 1u);
    // Compared as parsed JSON, so the order of keys does not matter. The session id is empty
    // because no final frame has given one yet, and the model is the default as neither an option
    // nor a setting names another.
    EXPECT_EQ (parsed (connections[0].received[0]),
               parsed (R"({"type":"agent_request","data":{"agent_id":"korimbale","input":"Make the drums punchier","session_id":"",
                           "model_id":"gpt-5.1","system_prompt":"SYSTEM"}})"));
    // The bearer contains the word looked for, so a token written to the log would be found.
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
}

TEST (AgentSocket, TheModelAndSystemPromptComeFromOptionsChoiceSettingOrDefault)
{
    // Filled on the server's side by each connection in turn and compared after ended (3), when
    // all three are over.
    std::vector<std::string> models;
    Agent agent ([&] (Session& s) {
        const auto request = parsed (s.receive().value_or ("{}"));
        // The suffix marks a request that carried a system prompt, so one text shows both facts.
        models.push_back (request["data"].value ("model_id", "?") + (request["data"].contains ("system_prompt") ? "+system" : ""));
        s.send (final ({ { "output", "ok" } }));
    });
    agent.settings.set (ZorviAgentService::modelSetting, SettingValue (std::string ("openai/gpt-5.1")));
    agent.ask();
    // The choice outranks the setting written above and is itself written to that setting.
    agent.service->setSelectedModel ("googleai/gemini-2.0-flash");
    agent.ask();
    AIOptions options;
    // A model in the options wins for this one request. It is not stored: the setting checked at
    // the end still holds the earlier choice.
    options.model = "named/model";
    agent.ask (options);
    agent.ended (3);
    // Without a system prompt of its own the context's goes.
    EXPECT_EQ (models, (std::vector<std::string> { "openai/gpt-5.1+system", "googleai/gemini-2.0-flash+system", "named/model+system" }));
    EXPECT_EQ (agent.settings.string (ZorviAgentService::modelSetting), "googleai/gemini-2.0-flash");
}

TEST (AgentSocket, TheSessionIdOfAFinalGoesWithTheNextRequest)
{
    // What the four finals do in turn: the first sets "s-1", the number leaves it, the empty text
    // clears it, and the last has no id. Each effect is seen in the request after it.
    const std::vector<json::Json> finals { { { "session_id", "s-1" } }, { { "session_id", 42 } }, { { "session_id", "" } }, json::Json::object() };
    std::vector<std::string> sent;
    std::size_t turn = 0;
    Agent agent ([&] (Session& s) {
        sent.push_back (parsed (s.receive().value_or ("{}"))["data"].value ("session_id", "?"));
        // The index stops at the last entry, so the fifth request, made after the id is restored,
        // also gets a final without an id.
        s.send (final (finals[std::min (turn++, finals.size() - 1)]));
    });
    for (int i = 0; i < 4; ++i)
        agent.ask();
    agent.ended (4);
    // A number keeps the id; an empty text clears it.
    EXPECT_EQ (sent, (std::vector<std::string> { "", "s-1", "s-1", "" }));
    // An id set from outside is sent just like one learned from a final.
    agent.service->setAgentSessionId ("restored");
    agent.ask();
    agent.ended (5);
    EXPECT_EQ (sent.back(), "restored");
}

TEST (AgentSocket, RefusedHandshakesAreMappedByTheirStatus)
{
    struct Row
    {
        int status;
        AIError::Kind kind;
    };
    for (const Row row : { Row { 401, AIError::Kind::authenticationRequired }, Row { 403, AIError::Kind::authenticationRequired },
                           Row { 429, AIError::Kind::rateLimitExceeded }, Row { 500, AIError::Kind::networkError } })
    {
        // Refused before the upgrade to a socket, so the status is all the client has to go by.
        Agent agent ([&] (Session& s) { s.refuse (row.status); });
        const auto e = error (agent.ask());
        EXPECT_EQ (e.kind(), row.kind) << row.status;
        // This status has no kind of its own, so the number must survive in the message.
        if (row.status == 500)
            EXPECT_NE (e.description().find ("HTTP 500"), std::string::npos) << e.description();
    }
}

TEST (AgentSocket, ErrorFramesAreMappedByCodeAndWords)
{
    struct Row
    {
        json::Json data;
        AIError expected;
    };
    // Code and words are both looked at: "E1" says nothing, but "Token Expired" still means
    // signing in again, and "RATE_LIMITED" is enough without a message. Otherwise the two are
    // joined as "code: message", with "UNKNOWN" and "Unknown error" filling in for what is absent.
    const std::vector<Row> rows {
        { { { "code", "FORBIDDEN" }, { "message", "no" } }, AIError::authenticationRequired() },
        { { { "code", "E1" }, { "message", "Your Token Expired" } }, AIError::authenticationRequired() },
        { { { "message", "Rate limit hit" } }, AIError::rateLimitExceeded() },
        { { { "code", "RATE_LIMITED" } }, AIError::rateLimitExceeded() },
        // A 400 is no rate limit, whatever digits the text holds.
        { { { "code", "BAD" }, { "message", "status 400 from model" } }, AIError::invalidResponse ("BAD: status 400 from model") },
        { json::Json::object(), AIError::invalidResponse ("UNKNOWN: Unknown error") },
    };
    for (const auto& row : rows)
    {
        Agent agent ([&] (Session& s) {
            s.receive();
            s.send (frame ("error", row.data));
        });
        EXPECT_EQ (error (agent.ask()), row.expected) << row.data.dump();
        // An error frame is a regular end of the conversation, so the client closes with the
        // normal code.
        EXPECT_EQ (agent.ended (1)[0].closeCode, 1000);
    }
}

TEST (AgentSocket, FramesOfOtherShapesAreSkippedAndBinaryTextIsRead)
{
    // The odd frames come before the useful one. Had a final without a data object been accepted,
    // the exchange would have ended with no text; had the unknown kind been read, its "no" could
    // show. The first binary message is not valid UTF-8 and is passed over, while the second is
    // read like a text frame.
    Agent agent ([] (Session& s) {
        s.receive();
        s.send ("not json");
        s.send ("[1,2]");
        s.send (R"({"type":"final"})");
        s.send (R"({"type":"final","data":"text"})");
        s.send (R"({"type":7,"data":{}})");
        s.send (frame ("unknown_kind", { { "output", "no" } }));
        s.sendBinary ("\xff\xfe");
        s.sendBinary (frame ("text_delta", { { "content", "from binary" } }));
        s.send (final());
    });
    EXPECT_EQ (reply (agent.ask()).message, "from binary");
}

TEST (AgentSocket, ToolCallsRunOneAtATimeWithTheirStepsAndAnswers)
{
    // The script waits for each answer before it goes on, so the record holds the request at index
    // 0 and the tool answers from index 1.
    Agent agent ([] (Session& s) {
        s.receive();
        s.send (toolCall ("c1", "mixing_operation", R"({"operation":"set_volume","volumeValue":-6,"trackIdentifier":"Drums"})"));
        s.receive();
        s.send (frame ("tool_call", { { "tool_name", "list_markers" } }));
        s.receive();
        s.send (final ({ { "output", "" } }));
    });
    agent.answerWith ({ true, R"({"success":true,"message":"Set"})" });
    const auto result = agent.ask();
    EXPECT_EQ (reply (result).message, "");
    const auto connection = agent.ended (1)[0];
    ASSERT_EQ (connection.received.size(), 3u);
    // The executor's JSON goes back as text within the frame, character for character, which is
    // why its quotes are escaped here.
    EXPECT_EQ (resultData (connection.received[1]),
               parsed (R"({"tool_call_id":"c1","success":true,"result_json":"{\"success\":true,\"message\":\"Set\"}"})"));
    // A call without an id is answered with an empty one, and runs with "{}".
    EXPECT_EQ (resultData (connection.received[2]).value ("tool_call_id", "?"), "");
    ASSERT_EQ (agent.calls.size(), 2u);
    EXPECT_EQ (agent.calls[1], std::make_pair (std::string ("list_markers"), std::string ("{}")));
    // The label is built from the arguments' volume and track, joined by an em dash in UTF-8. The
    // second tool has no arguments, so its label comes from its name alone.
    const std::string volume = "Set Volume to -6 dB \xE2\x80\x94 Track Drums";
    EXPECT_EQ (agent.steps, (std::vector<Step> { { "mixing_operation", volume, false, true }, { "mixing_operation", volume, true, true }, { "list_markers", "List Markers", false, true }, { "list_markers", "List Markers", true, true } }));
}

TEST (AgentSocket, ArgumentsThatAreNoObjectAndAMissingExecutorAreAnsweredWithoutRunning)
{
    // Two arrays, one of them 70 levels deep, a text, a number and something that is not JSON: the
    // first check is for an object, not merely for text that parses.
    const std::vector<std::string> arguments { "[1,2]", "not json", "\"text\"", "7", std::string (70, '[') + std::string (70, ']') };
    Agent agent ([&] (Session& s) {
        s.receive();
        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            s.send (toolCall ("c" + std::to_string (i), "mixing_operation", arguments[i]));
            s.receive();
        }
        s.send (final());
    });
    // An executor is in place, so the count of 0 below means that the calls were turned away
    // before reaching it.
    agent.answerWith ({ true, "{}" });
    reply (agent.ask());
    EXPECT_EQ (agent.callCount(), 0u);
    const auto connection = agent.ended (1)[0];
    ASSERT_EQ (connection.received.size(), arguments.size() + 1);
    // Index 0 is the request, so the answer at i belongs to the arguments at i - 1.
    for (std::size_t i = 1; i < connection.received.size(); ++i)
    {
        const auto data = resultData (connection.received[i]);
        EXPECT_EQ (data.value ("success", true), false);
        EXPECT_EQ (data.value ("result_json", ""), ZorviAgentService::invalidArgumentsResultJSON) << arguments[i - 1];
    }
    // The step still shows, and fails.
    ASSERT_EQ (agent.steps.size(), 2 * arguments.size());
    // Index 0 is the start of the first call and index 1 its end.
    EXPECT_FALSE (agent.steps[1].success);

    // No executor is set on this one. Its arguments are a valid object, so the answer can be put
    // down to the missing executor.
    Agent bare ([] (Session& s) {
        s.receive();
        s.send (toolCall ("c1", "listen", "{}"));
        s.receive();
        s.send (final());
    });
    reply (bare.ask());
    EXPECT_EQ (resultData (bare.ended (1)[0].received[1]).value ("result_json", ""), ZorviAgentService::noExecutorResultJSON);
    EXPECT_EQ (bare.steps, (std::vector<Step> { { "listen", "Listen", false, true }, { "listen", "Listen", true, false } }));
}

TEST (AgentSocket, TheSixtyFifthCallOfAnExchangeAndEveryLaterOneGetTheLimitAnswer)
{
    Agent agent ([] (Session& s) {
        s.receive();
        // Two calls more than the 64 allowed, to show that the refusal holds for later ones and
        // not just for the first past the limit.
        for (int i = 1; i <= 66; ++i)
        {
            s.send (toolCall ("c" + std::to_string (i), "get_music_context", "{}"));
            s.receive();
        }
        s.send (final ({ { "output", "done" } }));
    });
    agent.answerWith ({ true, R"({"ok":true})" });
    EXPECT_EQ (reply (agent.ask()).message, "done");
    EXPECT_EQ (agent.callCount(), 64u);
    const auto connection = agent.ended (1)[0];
    // The request and 66 answers make 67 messages, so the answer to call n stands at index n.
    // Number 64 is the last that runs.
    ASSERT_EQ (connection.received.size(), 67u);
    EXPECT_EQ (resultData (connection.received[64]).value ("result_json", ""), R"({"ok":true})");
    for (int call : { 65, 66 })
    {
        const auto data = resultData (connection.received[(std::size_t) call]);
        EXPECT_EQ (data.value ("tool_call_id", ""), "c" + std::to_string (call));
        EXPECT_EQ (data.value ("success", true), false);
        EXPECT_EQ (data.value ("result_json", ""), ZorviAgentService::limitResultJSON);
    }
    // Calls past the limit show no step.
    EXPECT_EQ (agent.steps.size(), 128u);
    // The next prompt counts from 0 again.
    agent.ask();
    // The script sends 66 calls again and 64 of them run, which with the first 64 makes 128. A
    // count carried over from the first prompt would have left it at 64.
    EXPECT_EQ (agent.callCount(), 128u);
}

TEST (AgentSocket, ASlowToolIsStoppedAtItsLimitInVirtualTime)
{
    struct Row
    {
        std::string tool;
        // In seconds of the virtual clock.
        double limit;
        /** What the tool delivers once its stop trips: it stopped in time, or its change was made. */
        bool changeMade;
        std::string expected;
    };
    // The same tool name has 60 seconds in lower case and 4.8 in capitals, so the longer limits
    // are found by the exact spelling. The last row delivers its change after the limit and must
    // keep its own answer.
    const std::vector<Row> rows {
        { "mixing_operation", 4.8, false, ZorviAgentService::timeoutResultJSON },
        { "FILL_ARRANGEMENT", 4.8, false, ZorviAgentService::timeoutResultJSON },
        { "fill_arrangement", 60.0, false, ZorviAgentService::timeoutResultJSON },
        { "build_arrangement_from_loop", 180.0, true, R"({"success":true,"message":"Built"})" },
    };
    for (const auto& row : rows)
    {
        Agent agent ([&] (Session& s) {
            s.receive();
            s.send (toolCall ("slow", row.tool, "{}"));
            s.receive();
            s.send (final());
        });
        // Brings the stop token and the answering function from the executor to this thread. The
        // executor returns without answering, which leaves the call open until the test delivers.
        std::promise<std::pair<std::shared_ptr<const CancellationToken>, std::function<void (ZorviAgentService::ToolRun)>>> started;
        agent.service->setToolExecutor ([&] (auto, auto, auto stop, auto deliver) { started.set_value ({ stop, deliver }); });
        auto asked = std::async (std::launch::async, [&] { return agent.ask(); });
        auto [stop, deliver] = started.get_future().get();
        // The clock may be moved once the service is waiting on it; moved earlier, the limit might
        // be counted from the later time.
        while (agent.clock.waits() == 0)
            std::this_thread::sleep_for (1ms);
        // A tenth of a second short, so 4.7 for a limit of 4.8. The short real sleep gives a stop
        // that came too early the chance to show.
        agent.clock.setTo (row.limit - 0.1);
        std::this_thread::sleep_for (20ms);
        EXPECT_FALSE (stop->isCancelled()) << row.tool;
        agent.clock.setTo (row.limit);
        // The stop is set on another thread, so it is polled, for at least a second of real time
        // before giving up.
        for (int i = 0; i < 1000 && ! stop->isCancelled(); ++i)
            std::this_thread::sleep_for (1ms);
        EXPECT_TRUE (stop->isCancelled()) << row.tool;
        // The answer waits for the tool itself.
        EXPECT_EQ (asked.wait_for (20ms), std::future_status::timeout);
        // A tool that stopped in time is answered with the time-out text in place of its own "{}".
        // One that had made its change is reported as a success, however late, so the agent is
        // told what really happened.
        deliver (row.changeMade ? ZorviAgentService::ToolRun { true, row.expected } : ZorviAgentService::ToolRun { false, "{}", true });
        reply (asked.get());
        const auto data = resultData (agent.ended (1)[0].received[1]);
        EXPECT_EQ (data.value ("result_json", ""), row.expected) << row.tool;
        EXPECT_EQ (data.value ("success", false), row.changeMade);
    }
}

TEST (AgentSocket, AStopFromAnotherThreadClosesWith1001)
{
    // The two ways to stop, by the service's own method and by the caller's token, must end alike.
    for (const bool byToken : { false, true })
    {
        // Tells this thread that the request has arrived. It is declared before the agent because
        // the server's script uses it.
        std::promise<void> asked;
        Agent agent ([&] (Session& s) {
            s.receive();
            asked.set_value();
            s.send (frame ("text_delta", { { "content", "thinking" } }));
            // No final: the client is reading when it is stopped.
        });
        auto token = std::make_shared<CancellationToken>();
        auto answer = std::async (std::launch::async, [&] { return agent.ask ({}, token); });
        asked.get_future().wait();
        // A short while for the client to take the piece of text and go back to reading, the state
        // in which it is to be stopped.
        std::this_thread::sleep_for (20ms);
        if (byToken)
            token->cancel();
        else
            agent.service->cancelCurrentRequest();
        EXPECT_EQ (error (answer.get()), AIError::networkError ("The request was cancelled"));
        // 1001, "going away", tells the agent of a stop, where an exchange that ran to its end
        // closes with 1000.
        EXPECT_EQ (agent.ended (1)[0].closeCode, 1001) << byToken;
    }
    // With nothing in flight a stop does nothing.
    Agent idle ([] (Session&) {});
    idle.service->cancelCurrentRequest();
    EXPECT_TRUE (idle.server.connections().empty());
}

TEST (AgentSocket, AMessageOverTheLimitEndsTheExchange)
{
    Agent agent ([] (Session& s) {
        s.receive();
        // The text alone is 16 bytes over the limit, before the envelope around it is counted.
        s.send (frame ("text_delta", { { "content", std::string (agent::maximumFrameBytes + 16, 'x') } }));
        // The agent writes on until the client has gone, as a busy agent
        // does: the client's close reaches it while it writes, every time.
        // Bounded, so a client that never goes fails the test instead of
        // hanging it.
        for (int i = 0; i < 20000 && s.send (final()); ++i)
            std::this_thread::sleep_for (2ms);
    });
    const auto e = error (agent.ask());
    EXPECT_EQ (e.kind(), AIError::Kind::networkError);
    EXPECT_NE (e.description().find ("larger than 8 MB"), std::string::npos) << e.description();
    // The client says why it went (message too big).
    EXPECT_EQ (agent.ended (1)[0].closeCode, 1009);
}

TEST (AgentSocket, AnAgentThatNeverFinishesIsEndedWithAMessageSayingWhy)
{
    struct Row
    {
        std::string name;
        /** One step of what the agent does after the request; false once the client has gone. */
        std::function<bool (Session&)> step;
        /** Whether the deadlines end it (the test moves the virtual time), or the frames themselves. */
        bool timed;
        std::string said;
        std::size_t toolRuns = 0;
    };
    // A short pause after each send, so that the agent does not flood the socket while virtual
    // time moves on. It passes on whether the client is still there.
    const auto paced = [] (bool sent) {
        std::this_thread::sleep_for (2ms);
        return sent;
    };
    // 200 KB a piece: two make 400 KB and fit, and the third brings 600 KB, past the 512 KB
    // allowed.
    const auto bigDelta = frame ("text_delta", { { "content", std::string (200 * 1024, 'x') } });
    // The timed rows all do something that does not count as progress, so the idle limit must run
    // through pings, empty messages, unknown frames and fragments alike. The untimed rows make
    // progress on each step and are ended by an amount instead.
    const std::vector<Row> rows {
        { "text without end", [&] (Session& s) { return s.send (bigDelta); }, false, "grew past the 512 KB a reply may have, so the request was ended" },
        { "nothing at all", [] (Session& s) { return s.receive().has_value(); }, true, "sent nothing the request could use for 60 seconds" },
        { "only pings", [&] (Session& s) { return paced (s.ping()); }, true, "sent nothing the request could use for 60 seconds" },
        { "only empty messages", [&] (Session& s) { return paced (s.send ("")); }, true, "sent nothing the request could use for 60 seconds" },
        { "only unknown frames", [&] (Session& s) { return paced (s.send (frame ("thinking", { { "content", "..." } }))); }, true,
          "sent nothing the request could use for 60 seconds" },
        { "only empty text", [&] (Session& s) { return paced (s.send (frame ("text_delta", { { "content", "" } }))); }, true,
          "sent nothing the request could use for 60 seconds" },
        { "a message that never ends", [&] (Session& s) { return paced (s.sendFragment ("", false)); }, true,
          "sent nothing the request could use for 60 seconds" },
        { "tool calls without end",
          [] (Session& s) { return s.send (toolCall ("c", "get_music_context", "{}")) && s.receive().has_value(); },
          false,
          "kept calling tools after the 64 calls a request may make, so the request was ended; what its 64 tool calls did before that stays in the session",
          64 },
    };
    for (const auto& row : rows)
    {
        std::promise<void> asked;
        Agent agent ([&] (Session& s) {
            s.receive();
            asked.set_value();
            // Bounded, so a client that never ends fails the test instead of hanging it.
            for (int i = 0; i < 20000 && row.step (s); ++i)
            {
            }
        });
        agent.answerWith ({ true, R"({"ok":true})" });
        auto answer = std::async (std::launch::async, [&] { return agent.ask(); });
        asked.get_future().wait();
        bool ended = false;
        // Up to 4000 steps of 0.05 s make 200 virtual seconds, well past the 60. The small steps,
        // with a real millisecond after each, let the client's thread keep up with the clock.
        if (row.timed)
            for (int i = 0; i < 4000 && ! ended; ++i)
            {
                agent.clock.advance (0.05);
                ended = answer.wait_for (1ms) == std::future_status::ready;
            }
        else
            ended = answer.wait_for (30s) == std::future_status::ready;
        EXPECT_TRUE (ended) << row.name;
        // Without this a request that did not end would block the get() below for good.
        if (! ended)
            agent.service->cancelCurrentRequest();
        const auto e = error (answer.get());
        EXPECT_NE (e.description().find (row.said), std::string::npos) << row.name << ": " << e.description();
        if (row.timed)
            EXPECT_GE (agent.clock.now(), 60.0) << row.name;
        EXPECT_EQ (agent.callCount(), row.toolRuns) << row.name;
        // The request, 64 results and 4 limit answers make 69 messages; the agent is given those
        // refusals as a chance to finish before the request is ended.
        if (row.toolRuns > 0)
            // The calls past the limit were told so before the request ended.
            EXPECT_EQ (agent.ended (1)[0].received.size(), 1 + row.toolRuns + 4) << row.name;
    }
}

TEST (AgentSocket, AnAgentThatKeepsTalkingIsEndedAfterItsTimeInAll)
{
    // No socket here: the test pushes frames straight into the connection, so it can tell when the
    // client has begun its next read.
    test::ScriptedAgentConnections made;
    test::VirtualWaitClock clock;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "tests.example" };
    ImmediateScheduler queue;
    ZorviAgentService::Setup setup;
    // An https address, as an unencrypted one to another host would be refused. Nothing is
    // contacted, since the connector is the scripted one.
    setup.baseURL = "https://backend.example.org";
    setup.accessToken = [] { return std::optional<std::string> (bearer); };
    setup.connect = made.connector();
    setup.settings = &settings;
    setup.mainQueue = &queue;
    setup.clock = &clock;
    ZorviAgentService service (setup);
    auto answer = std::async (std::launch::async, [&] { return service.processPrompt ("Keep talking", {}, {}); });
    // The connection exists and its first read has begun before any time passes.
    while (made.last() == nullptr || made.last()->readsBegun() == 0)
        std::this_thread::sleep_for (1ms);
    const auto connection = made.last();
    // A piece of text every 30 s: never idle, but never done.
    int pieces = 0;
    for (; pieces < 100 && answer.wait_for (0s) != std::future_status::ready; ++pieces)
    {
        // Time moves only while the client waits for the next piece.
        connection->push (frame ("text_delta", { { "content", "." } }));
        // One read had begun before the first piece, and taking a piece leads to the next read. So
        // after piece 0 there are 2, after piece 1 there are 3, and the clock is moved once the
        // piece has been used.
        for (int i = 0; i < 5000 && connection->readsBegun() < (std::size_t) pieces + 2; ++i)
            std::this_thread::sleep_for (1ms);
        clock.advance (30.0);
        // Gives the client a moment to notice the new time before the loop looks again.
        answer.wait_for (5ms);
    }
    const auto e = error (answer.get());
    EXPECT_NE (e.description().find ("the agent took more than 15 minutes in all, so the request was ended; nothing in the session was changed"),
               std::string::npos)
        << e.description();
    // 15 minutes are 900 s, or 30 pieces at 30 s each. The margin allows for the end being noticed
    // a step early or late.
    EXPECT_GE (pieces, 29);
    EXPECT_LE (pieces, 32);
    // The agent was still answering, so it is closed in the normal way.
    EXPECT_EQ (connection->closedWith(), 1000);
}

TEST (AgentSocket, AStopEndsTheExchangeAtOnceWhenTheAgentNeverAnswersTheClose)
{
    std::promise<void> asked, released;
    // The server's script waits on this until the test has measured how quickly the client
    // returned.
    auto release = released.get_future().share();
    Agent agent ([&] (Session& s) {
        s.receive();
        s.send (frame ("text_delta", { { "content", "thinking" } }));
        asked.set_value();
        // Reads nothing more: the client's close is never answered.
        release.wait();
    });
    auto answer = std::async (std::launch::async, [&] { return agent.ask(); });
    asked.get_future().wait();
    agent.service->cancelCurrentRequest();
    // The agent would keep a waiting client for the 30 s of the socket's time-out.
    const auto ended = answer.wait_for (10s) == std::future_status::ready;
    EXPECT_TRUE (ended);
    // Set before the agent is destroyed, since its script is still waiting and could not end
    // otherwise.
    released.set_value();
    EXPECT_EQ (error (answer.get()), AIError::networkError ("The request was cancelled"));
}

TEST (AgentSocket, AToolThatThrowsEndsTheRequestNotTheProgram)
{
    Agent agent ([] (Session& s) {
        s.receive();
        s.send (toolCall ("c1", "mixing_operation", "{}"));
        s.receive();
        s.send (final());
    });
    // Throws in place of delivering an answer. The exception must be caught within the exchange,
    // and its text is kept in the error that ask() returns.
    agent.service->setToolExecutor ([] (auto, auto, auto, auto) -> void { throw std::runtime_error ("tool exploded"); });
    const auto e = error (agent.ask());
    EXPECT_EQ (e, AIError::invalidResponse ("the exchange with the agent failed (tool exploded)"));
}

TEST (AgentSocket, NobodySignedInOrAnAddressThatIsNotSecureOpensNoConnection)
{
    // The script is there for the server's sake; without a token the prompt is refused before a
    // connection is made.
    Agent agent ([] (Session& s) { s.receive(); });
    agent.token.reset();
    EXPECT_EQ (error (agent.ask()), AIError::authenticationRequired());
    EXPECT_FALSE (agent.service->isAvailable());

    // An unencrypted address on another host, a scheme that is not HTTP even though it is local,
    // and a host name that merely begins like the loopback address. The last fails if the host is
    // compared by prefix.
    for (const std::string base : { "http://backend.example.invalid", "ftp://127.0.0.1", "http://127.0.0.1.example.invalid" })
    {
        InMemorySettingsStore store;
        EnvUserDefaults settings { store, "x" };
        int made = 0;
        ZorviAgentService::Setup setup;
        setup.baseURL = base;
        setup.accessToken = [] { return std::optional<std::string> (bearer); };
        setup.settings = &settings;
        setup.connect = [&] (const WebSocketOptions& o) {
            // Counts first and then connects for real, so an attempt shows in the count whether or
            // not it would succeed.
            ++made;
            return beastWebSocketConnector() (o);
        };
        ZorviAgentService service (setup);
        EXPECT_EQ (error (service.processPrompt ("hi", {}, {})), AIError::networkError ("Invalid URL")) << base;
        EXPECT_EQ (made, 0) << base;
    }
    // Unencrypted sockets are permitted to this machine alone, by IPv4, IPv6 or name. Encrypted
    // ones may go to other hosts and ports, but not with a user name in the address, an empty host
    // or port 0, and https is not a socket scheme.
    for (const auto& [url, permitted] : std::vector<std::pair<std::string, bool>> {
             { "wss://api.example.org/korimbale/agent/ws", true },
             { "wss://api.example.org:8443/x?y=1", true },
             { "ws://127.0.0.1:9000/x", true },
             { "ws://[::1]:9000/x", true },
             { "ws://localhost/x", true },
             { "ws://api.example.org/x", false },
             { "wss://user@api.example.org/x", false },
             { "wss:///x", false },
             { "wss://api.example.org:0/x", false },
             { "https://api.example.org/x", false } })
        EXPECT_EQ (isPermittedWebSocketURL (url), permitted) << url;
}

TEST (AgentCertificates, OnlyAPeerTheTrustedAuthoritySignedForThatHostIsAccepted)
{
    test::TestCertificates ca;
    ASSERT_TRUE (ca.made()) << "the openssl command could not make the test certificates";
    struct Row
    {
        const char* name;
        test::FakeAgentServer::Certificate certificate;
        bool accepted;
    };
    // Trusted and wrong host differ in the name certified, and self-signed lacks the authority, so
    // both parts of the check are needed to pass the table.
    for (const auto& row : { Row { "trusted", ca.server(), true }, Row { "self-signed", ca.selfSigned(), false }, Row { "wrong host", ca.wrongHost(), false } })
    {
        // The socket through Beast.
        Agent agent (
            [] (Session& s) {
                s.receive();
                s.send (final ({ { "output", "secure" } }));
            },
            row.certificate, ca.authorityFile());
        const auto result = agent.ask();
        if (row.accepted)
            EXPECT_EQ (reply (result).message, "secure");
        else
        {
            EXPECT_EQ (error (result).kind(), AIError::Kind::networkError) << row.name;
            EXPECT_NE (error (result).description().find ("certificate"), std::string::npos) << error (result).description();
        }
        // Seen from the server's side: a client that refuses the certificate breaks off during the
        // TLS handshake, before any request or bearer is sent.
        EXPECT_EQ (agent.ended (1)[0].tlsFailed, ! row.accepted) << row.name;

        // The same peer through libcurl.
        test::FakeAgentServer https ([] (Session& s) { s.respond (200, R"({"models":[]})"); }, row.certificate);
        // The HTTP client is given the same authority file as the socket, so both must judge the
        // same peer alike.
        CurlHttpClient curl (ca.authorityFile());
        HttpRequest request;
        request.url = https.baseURL() + "/korimbale/models";
        request.timeout = 5s;
        const auto answer = curl.send (request);
        EXPECT_EQ (std::holds_alternative<HttpResponse> (answer), row.accepted)
            << row.name << ": " << (std::holds_alternative<HttpFailure> (answer) ? std::get<HttpFailure> (answer).description : "");
        // The second condition keeps a connection that failed unexpectedly from throwing in
        // std::get; the check above has already reported it.
        if (row.accepted && std::holds_alternative<HttpResponse> (answer))
        {
            EXPECT_EQ (std::get<HttpResponse> (answer).status, 200);
        }
    }
    // Without the test's authority even its properly signed peer is refused.
    Agent untrusted (
        [] (Session& s) {
            s.receive();
            s.send (final());
        },
        ca.server());
    // This agent was built without an authority file, so the signature that passed above has
    // nothing here to vouch for it.
    EXPECT_EQ (error (untrusted.ask()).kind(), AIError::Kind::networkError);
}

TEST (AgentModels, TheListIsReadFromTheBackendWithTheBearer)
{
    test::FakeHttpServer backend;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "x" };
    // The connector, queue and clock are left unset, as fetching the list opens no socket and is
    // called directly.
    ZorviAgentService::Setup setup;
    setup.baseURL = backend.baseURL();
    std::optional<std::string> token = bearer;
    // Captured by reference, so that resetting the token below signs the user out for the next
    // fetch.
    setup.accessToken = [&] { return token; };
    setup.http = CurlHttpClient::shared();
    setup.settings = &settings;
    setup.modelsTimeout = 5s;
    ZorviAgentService service (setup);

    // Entries need a text under "ID", so the one with a lower-case key and the one with a number
    // are dropped. A provider that is not text costs just the provider, and the entry stays.
    backend.reply ("GET", "/korimbale/models",
                   { 200, R"({"models":[{"ID":"googleai/gemini-2.0-flash","provider":"google"},{"ID":"gpt-5.1","name":"gpt-5.1"},
                                        {"ID":"openai/gpt-5.1","name":""},{"ID":"openai/gpt-4o-mini"},{"id":"skipped"},{"ID":7},
                                        {"ID":"x/y","name":"Named","provider":3}]})" });
    test::LogCapture log;
    const auto fetched = service.fetchAvailableModels();
    ASSERT_TRUE ((std::holds_alternative<std::vector<ZorviModel>> (fetched)));
    const auto& models = std::get<std::vector<ZorviModel>> (fetched);
    std::vector<std::string> shown;
    for (const auto& m : models)
        shown.push_back (m.id + "=" + m.displayName() + (m.provider ? "@" + *m.provider : ""));
    // A name that is not empty is shown as it is. Otherwise one is made from the id: the part
    // before the slash goes, hyphens become spaces and letters at or after the start of a word are
    // raised, so "openai/gpt-4o-mini" gives "Gpt 4O Mini".
    EXPECT_EQ (shown, (std::vector<std::string> { "googleai/gemini-2.0-flash=Gemini 2.0 Flash@google", "gpt-5.1=gpt-5.1", "openai/gpt-5.1=Gpt 5.1",
                                                  "openai/gpt-4o-mini=Gpt 4O Mini", "x/y=Named" }));
    const auto requests = backend.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("Authorization"), "Bearer " + bearer);

    backend.reply ("GET", "/korimbale/models", { 401, R"({"error":"person@example.org is not allowed"})" });
    // Just the status reaches the error. The body names a person, and the log check below makes
    // sure that neither it nor the token was written down.
    EXPECT_EQ ((std::get<AIError> (service.fetchAvailableModels())), AIError::networkError ("HTTP 401"));
    for (const auto& line : log.lines())
    {
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
        EXPECT_EQ (line.find ("person@"), std::string::npos) << line;
    }
    token.reset();
    EXPECT_EQ ((std::get<AIError> (service.fetchAvailableModels())), AIError::authenticationRequired());
    // The two earlier fetches; without a token the third sent nothing.
    EXPECT_EQ (backend.requests().size(), 2u);
}
