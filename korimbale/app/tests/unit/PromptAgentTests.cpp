// The conversation with the backend agent, over the fake bridge in virtual
// time: a scripted agent (in process, no socket) calls tools that the real
// executor runs on the session, with their steps in the conversation; its
// final reply carries the backend's conversation id into the tab; its action
// lines run through the executor as any provider's do; an error, a slow reply stopped,
// arguments that are refused, and the agent's models.
#include "Assistant/AgentToolMapping.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/MixerViewModel.h"
#include "ViewModels/PromptViewModel.h"
#include "support/PromptViewModelFixture.h"
#include "support/FakeHttpServer.h"
#include "support/ScriptedAgentConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{

// Text that does not parse gives a default Json value, so a malformed frame shows up as a failed
// comparison further on and not as an error here.
json::Json parsed (const std::string& text)
{
    return json::parse (text).value_or (json::Json());
}

// The envelope used by the scripted agent's messages: a type and a data object, written as one
// text.
std::string frame (const std::string& type, const json::Json& data)
{
    return json::write (json::Json { { "type", type }, { "data", data } });
}

// The arguments are written to text first and then placed in the frame as a string, so they are
// encoded twice. The receiver has to parse arguments_json separately.
std::string toolCall (const std::string& id, const std::string& name, const json::Json& arguments)
{
    return frame ("tool_call", { { "tool_call_id", id }, { "tool_name", name }, { "arguments_json", json::write (arguments) } });
}

// Connects a real ZorviAgentService to scripted sockets and a local HTTP server, then hands it to
// the prompt. Work meant for the main thread goes through queue, whose time the tests advance,
// while the blocking exchange runs on real threads. A test therefore has to pump the queue and
// wait for those threads as well.
struct PromptAgent : ::testing::Test, test::PromptViewModelFixture
{
    test::ScriptedAgentConnections agentSockets;
    test::FakeHttpServer backend;
    std::optional<std::string> token = std::string ("TOKEN");
    // Filled in by the factory in SetUp and shared with the AIService, so a test inspects the same
    // object the prompt talks to. It stays null until the factory has run.
    std::shared_ptr<ZorviAgentService> agent;

    // Thread ids are added by the runner's threads and looked up by the test's thread, hence the
    // lock around both.
    struct Threads
    {
        std::mutex lock;
        std::set<std::thread::id> ids;
        void add (std::thread::id id)
        {
            std::lock_guard held (lock);
            ids.insert (id);
        }
        bool has (std::thread::id id)
        {
            std::lock_guard held (lock);
            return ids.count (id) != 0;
        }
    };
    // Held by shared pointer because the threads are detached: one that outlives the fixture still
    // has a valid object to write to.
    std::shared_ptr<Threads> runnerThreads = std::make_shared<Threads>();

    void SetUp() override
    {
        bindTwoTracksAndMixer();

        // The prompt gets a factory instead of a finished service. The lambda captures the
        // fixture, so the fixture's members must outlive the prompt.
        PromptViewModel::Services services { queue, analytics, settings, [this]() -> std::unique_ptr<AIService> {
                                                ZorviAgentService::Setup setup;
                                                setup.baseURL = backend.baseURL();
                                                // Reads the member at the moment of the call, so a
                                                // token changed by a test takes effect without
                                                // building the service again.
                                                setup.accessToken = [this] { return token; };
                                                setup.http = CurlHttpClient::shared();
                                                setup.connect = agentSockets.connector();
                                                setup.settings = &settings;
                                                setup.mainQueue = &queue;
                                                agent = std::make_shared<ZorviAgentService> (setup);
                                                return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { agent },
                                                                                    std::vector<std::shared_ptr<AudioProvider>> {}, settings, queue);
                                            } };
        // Every blocking job of a request runs on a thread this runner makes,
        // and the runner remembers which threads those are.
        services.runOffMessageThread = [made = runnerThreads] (Task t) {
            // The id is recorded before the job starts. Anything the job causes can then be
            // matched to its thread without a race on the set.
            std::thread ([made, t = std::move (t)] {
                made->add (std::this_thread::get_id());
                t();
            }).detach();
        };
        makePrompt (std::move (services));
    }

    // TearDown runs before the members are destroyed, so the sockets, the server and the token
    // still exist while the prompt is let go.
    void TearDown() override { releasePrompt(); }

    void finish() { finishRequest(); }

    // sendOrStopPrompt is a toggle: it sends when idle and stops when a request is running. Call
    // this after the previous request has finished, or it stops that request instead of sending
    // the text.
    void send (const std::string& text)
    {
        prompt->promptText = text;
        prompt->sendOrStopPrompt();
    }

    // Flattens the history to one line per message for whole-list comparison. Any role other than
    // user is shown as assistant.
    std::vector<std::string> contents() const
    {
        std::vector<std::string> out;
        for (const auto& m : prompt->conversationHistory.get())
            out.push_back ((m.role == ConversationMessage::MessageRole::user ? "user: " : "assistant: ") + m.content);
        return out;
    }

    // volumes holds fader positions, not decibels, so the value passes through the fader law
    // before tests compare it.
    float db (const std::string& id) { return levelDbForFaderPosition (volumes[id]); }

    /** The request frame's data of the connection `n`. */
    json::Json requestOf (std::size_t n)
    {
        // The lock guards the list of connections while it is read. at() throws when the
        // connection or its first frame does not exist, so a request that was not sent fails the
        // test clearly.
        std::lock_guard held (agentSockets.lock);
        return parsed (agentSockets.made.at (n)->sent().at (0))["data"];
    }
};
} // namespace

// Follows one request through its whole path: prompt, socket, tool call, executor, tool result,
// final reply and action line. It then sends three more requests to check which conversation id
// goes with which tab.
TEST_F (PromptAgent, ToolCallsChangeTheSessionWithStepsAndTheReplysActionLinesRunToo)
{
    ASSERT_NE (agent, nullptr);
    EXPECT_EQ (prompt->agentService(), agent);
    const float before = db ("11");
    // Runs for frames the client sends. The agent_request is answered with a tool call, and the
    // result carrying the id c1 is answered with the final reply, so the final text cannot arrive
    // before the tool has reported back.
    agentSockets.script = [] (const std::string& sent, test::ScriptedAgentConnection& c) {
        const auto f = parsed (sent);
        if (f["type"] == "agent_request")
            c.push (toolCall ("c1", "mixing_operation", { { "operation", "adjust_volume" }, { "trackIdentifier", "Drums" }, { "adjustmentType", "increase" }, { "adjustmentValue", 3 } }));
        else if (f["data"]["tool_call_id"] == "c1")
            c.push (frame ("final", { { "session_id", "backend-9" },
                                      { "output", "Turning the drums down to -6 dB.\nACTION: mixing_operation|set_volume|1|-6" } }));
    };
    // The first level set is the tool call's, the last the action line's.
    std::vector<float> levelsSet;
    // Records each level and also stores it, so later reads see the change. Without the store, the
    // second change and the reply's figure would rest on the old level.
    fake->on.setVolume = [this, &levelsSet] (auto id, auto v) {
        levelsSet.push_back (levelDbForFaderPosition (v));
        volumes[id ? std::string (*id) : std::string()] = v;
    };
    send ("turn up the drums by 3 dB");
    finish();

    // The tool call went through the executor, once; then the final reply's
    // action line ran as well, and the reply says what the engine holds.
    ASSERT_FALSE (levelsSet.empty());
    // Compares the first level set with the level before the request, since the action line
    // overwrites it afterwards. The tolerance allows for the conversion from decibels to a fader
    // position and back.
    EXPECT_NEAR (levelsSet.front() - before, 3.0f, 0.05f);
    EXPECT_NEAR (db ("11"), -6.0f, 0.05f);
    const auto connection = agentSockets.last();
    ASSERT_NE (connection, nullptr);
    const auto sent = connection->sent();
    // Exactly two frames go out: the request and one tool result. A third would mean that a call
    // was answered twice.
    ASSERT_EQ (sent.size(), 2u);
    const auto result = parsed (sent[1])["data"];
    EXPECT_EQ (result["success"], true);
    // result_json is text inside the frame and needs its own parse. The outer success belongs to
    // the tool call's frame, the inner one to the executor's result.
    EXPECT_EQ (parsed (result["result_json"].get<std::string>())["success"], true) << result.dump();
    // 1000 is the WebSocket code for a normal closure.
    EXPECT_EQ (connection->closedWith(), 1000);

    const auto request = requestOf (0);
    EXPECT_EQ (request["agent_id"], "korimbale");
    EXPECT_EQ (request["input"], "turn up the drums by 3 dB");
    // An empty id asks the backend for a new conversation.
    EXPECT_EQ (request["session_id"], "");
    EXPECT_NE (request["system_prompt"].get<std::string>().find ("## Tool use (agent provider)"), std::string::npos);
    EXPECT_EQ (agentSockets.options.at (0).headers, (HttpHeaders { { "Authorization", "Bearer TOKEN" } }));

    const auto& history = prompt->conversationHistory.get();
    ASSERT_EQ (history.size(), 2u);
    // The agent wrote -6 dB, while the message must contain -6.0 dB, so this figure comes from the
    // executed action and not from the agent's sentence. The ACTION line itself is removed from
    // the visible text.
    EXPECT_NE (history[1].content.find ("-6.0 dB"), std::string::npos) << history[1].content;
    EXPECT_EQ (history[1].content.find ("ACTION"), std::string::npos) << history[1].content;
    ASSERT_EQ (history[1].toolCallSteps.size(), 1u) << "the reply carries the steps of its request";
    EXPECT_EQ (history[1].toolCallSteps[0].label, "Adjust Volume \xE2\x80\x94 Track Drums");
    EXPECT_TRUE (history[1].toolCallSteps[0].isComplete);
    EXPECT_TRUE (history[1].toolCallSteps[0].success);

    // The backend's conversation goes on in this tab, is kept for the
    // session, and a new tab starts a new one.
    EXPECT_EQ (prompt->chatThreads.get().front().agentSessionId, "backend-9");
    // The ids are stored under the prefix followed by the session's name, here Song, which keeps
    // different sessions apart.
    EXPECT_EQ (settings.stringArray (std::string (PromptViewModel::chatSessionIdsKeyPrefix) + "Song"), (std::vector<std::string> { "backend-9" }));
    // This reply carries no session_id. The tab must keep backend-9 regardless, which the last
    // request of the test confirms.
    agentSockets.script = [] (const std::string& sent, test::ScriptedAgentConnection& c) {
        if (parsed (sent)["type"] == "agent_request")
            c.push (frame ("final", { { "output", "Fine." } }));
    };
    send ("and the bass?");
    finish();
    // Each request opens its own connection, so index 1 is the second request. Continuity comes
    // from the id sent along, not from an open socket.
    EXPECT_EQ (requestOf (1)["session_id"], "backend-9");
    prompt->startNewChat();
    send ("a new song");
    finish();
    EXPECT_EQ (requestOf (2)["session_id"], "");
    // The first tab is still at the front after a new chat was started, so this id leads back to
    // the one that holds backend-9.
    const auto first = prompt->chatThreads.get().front().id;
    prompt->switchToChat (first);
    send ("back to the first");
    finish();
    EXPECT_EQ (requestOf (3)["session_id"], "backend-9");
}

// The code RATE_LIMITED selects the wording shown to the user; the backend's own text, slow down,
// does not appear. The user's message stays in the history ahead of the error.
TEST_F (PromptAgent, AnErrorFrameBecomesTheErrorMessageAndNothingIsLost)
{
    agentSockets.script = [] (const std::string& sent, test::ScriptedAgentConnection& c) {
        if (parsed (sent)["type"] == "agent_request")
            c.push (frame ("error", { { "code", "RATE_LIMITED" }, { "message", "slow down" } }));
    };
    send ("make it louder");
    finish();
    EXPECT_EQ (contents(), (std::vector<std::string> { "user: make it louder", "assistant: Error: Rate limit exceeded. Please try again later." }));
    EXPECT_FALSE (prompt->isProcessing.get());
}

TEST_F (PromptAgent, StoppingASlowReplyClosesTheSocketAndRollsBack)
{
    // The script sends nothing back, which leaves the request waiting until it is stopped.
    agentSockets.script = [] (const std::string&, test::ScriptedAgentConnection&) {};
    send ("take your time");
    // The deadline uses the real clock, because the socket work happens on a real thread and
    // advancing the queue's time does not hurry it.
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Waits for a sent frame as well as a connection. Stopping earlier would test a request that
    // had not reached the agent yet.
    while (agentSockets.last() == nullptr || agentSockets.last()->sent().empty())
    {
        ASSERT_LT (std::chrono::steady_clock::now(), until);
        queue.advance (0.01);
        std::this_thread::sleep_for (1ms);
    }
    EXPECT_TRUE (prompt->isProcessing.get());
    // The same call that sent the prompt now stops it, because a request is being processed.
    prompt->sendOrStopPrompt();
    // Checked before finish(), so the close has to happen within the stop itself. 1001 is the
    // WebSocket code for going away.
    EXPECT_EQ (agentSockets.last()->closedWith(), 1001);
    finish();
    EXPECT_TRUE (prompt->conversationHistory->empty());
    // Rolling back removes the user's message from the history and puts its text into the input
    // again, ready to be edited or resent.
    EXPECT_EQ (prompt->promptText.get(), "take your time");
    EXPECT_FALSE (prompt->isProcessing.get());
}

// Calls the prompt's tool entry point directly, without an agent, and checks both the error text
// and the unchanged level. A refused call still has to be answered, since an agent would otherwise
// wait for its result.
TEST_F (PromptAgent, CallsThatCannotRunAreAnsweredWithoutTouchingTheSession)
{
    struct Row
    {
        std::string tool;
        json::Json arguments;
        std::string error;
    };
    // The first two rows have a known tool with a value of the wrong shape: an object as the
    // volume and an array as the track. A leading space makes mixing_operation unknown, whereas
    // Generate_Audio is recognised despite its capitals, space and newline.
    const std::vector<Row> rows {
        { "mixing_operation", { { "operation", "set_volume" }, { "trackIdentifier", "Drums" }, { "volumeValue", { { "db", -30 } } } }, "invalid_arguments" },
        { "mixing_operation", { { "operation", "set_volume" }, { "trackIdentifier", { 1, 2 } }, { "volumeValue", -30 } }, "invalid_arguments" },
        { "delete_everything", { { "operation", "now" } }, "Unsupported tool_call" },
        { " mixing_operation", { { "operation", "set_volume" } }, "Unsupported tool_call" },
        // No audio provider is registered: said before the arguments are read.
        { "generate_audio", json::Json::object(), "no_audio_providers_available" },
        { " Generate_Audio\n", { { "prompt", "pad" } }, "no_audio_providers_available" },
        { "transport_control", json::Json::object(), "missing_operation" },
        { "Transport_Control", { { "operation", "rewind" } }, "unknown_operation" },
    };
    const float before = db ("11");
    for (const auto& row : rows)
    {
        std::optional<ZorviAgentService::ToolRun> answer;
        // The callback writes into a local by reference, so settle has to let the task deliver
        // before the row ends.
        prompt->executeAgentToolCall (row.tool, json::write (row.arguments)).start ([&] (auto a) { answer = a; });
        settle (0.5);
        ASSERT_TRUE (answer.has_value()) << row.tool;
        EXPECT_FALSE (answer->success) << row.tool;
        EXPECT_EQ (parsed (answer->resultJSON)["error"], row.error) << answer->resultJSON;
    }
    // Compared exactly, without a tolerance: a level written again, even to nearly the same value,
    // would count as touching the session.
    EXPECT_EQ (db ("11"), before);

    // A numeric operation is mapped into an action, so the executor answers
    // it as it answers the same action line: refused, nothing changed.
    std::optional<ZorviAgentService::ToolRun> numeric;
    prompt->executeAgentToolCall ("mixing_operation", R"({"operation":7,"trackIdentifier":"Drums","volumeValue":-30})").start ([&] (auto a) { numeric = a; });
    settle();
    ASSERT_TRUE (numeric.has_value());
    EXPECT_FALSE (numeric->success);
    const auto numericResult = parsed (numeric->resultJSON);
    EXPECT_EQ (numericResult["success"], false) << numeric->resultJSON;
    // The number 7 passes the argument check but is not accepted as an operation name, so the
    // executor reports the operation as missing.
    EXPECT_EQ (numericResult["message"], "Missing operation parameter") << numeric->resultJSON;
    EXPECT_EQ (db ("11"), before);

    // A call whose time ran out before it started changes nothing and says so.
    auto stop = std::make_shared<CancellationToken>();
    // Cancelled before the call is made, so the task finds the token already set when it starts.
    stop->cancel();
    std::optional<ZorviAgentService::ToolRun> late;
    prompt->executeAgentToolCall ("mixing_operation", R"({"operation":"set_volume","trackIdentifier":"Drums","volumeValue":-30})", stop)
        .start ([&] (auto a) { late = a; });
    settle (0.5);
    ASSERT_TRUE (late.has_value());
    EXPECT_TRUE (late->stoppedBeforeChange);
    EXPECT_EQ (db ("11"), before);

    // A tool the agent calls directly runs where it is installed.
    prompt->setDirectAgentTool ("listen", [] (const std::string& arguments, auto deliver) { deliver ({ true, "{\"heard\":" + arguments + "}" }); });
    std::optional<ZorviAgentService::ToolRun> heard;
    // Registered as listen and called as Listen with a newline, so the name is normalised before
    // the lookup. The handler receives the arguments as raw text and its result JSON comes back
    // unchanged.
    prompt->executeAgentToolCall ("Listen\n", "{}").start ([&] (auto a) { heard = a; });
    settle (0.5);
    ASSERT_TRUE (heard.has_value());
    EXPECT_EQ (heard->resultJSON, R"({"heard":{}})");
}

TEST_F (PromptAgent, TheAgentsModelsLoadOnceAndTheChoiceIsKept)
{
    backend.reply ("GET", "/korimbale/models", { 200, R"({"models":[{"ID":"openai/gpt-5.1"},{"ID":"googleai/gemini-2.0-flash","name":"Gemini"}]})" });
    prompt->onPromptPanelShown();
    // The flag is set within the call itself. That is what lets the next line meet a load already
    // under way.
    EXPECT_TRUE (prompt->isLoadingZorviModels.get());
    // A second load during the first must not send another request; the count of one at the end of
    // the loading part covers this call too.
    prompt->loadZorviModels();
    const auto until = std::chrono::steady_clock::now() + 5s;
    // The reply arrives on a real thread and is delivered through the queue, so the loop
    // alternates between advancing the queue and a short real sleep. The deadline ends the wait,
    // and the size check below then reports the failure.
    while (prompt->isLoadingZorviModels.get() && std::chrono::steady_clock::now() < until)
    {
        queue.advance (0.01);
        std::this_thread::sleep_for (1ms);
    }
    ASSERT_EQ (prompt->zorviModels->size(), 2u);
    EXPECT_EQ (prompt->zorviModels.get()[1].displayName(), "Gemini");
    prompt->onPromptPanelShown();
    settle (0.5);
    EXPECT_EQ (backend.requests().size(), 1u) << "a second showing loads nothing";

    // One choice has to reach three places: the value the panel shows, the service that makes the
    // requests and the stored setting.
    prompt->setZorviModel ("googleai/gemini-2.0-flash");
    EXPECT_EQ (prompt->selectedZorviModelId.get(), "googleai/gemini-2.0-flash");
    EXPECT_EQ (agent->selectedModel(), "googleai/gemini-2.0-flash");
    EXPECT_EQ (settings.string (ZorviAgentService::modelSetting), "googleai/gemini-2.0-flash");
}

// Checks how loosely named tool arguments become the executor's own parameters. The agent's
// original keys stay in the result next to the mapped ones, so the expected objects contain both.
TEST (AgentToolMapping, EachToolCallBecomesOneActionOfTheExecutor)
{
    struct Row
    {
        std::string tool, arguments;
        // No family means the call must not map to an action at all; parameters is then ignored.
        std::optional<std::string> family;
        std::string parameters;
    };
    // A relative change of -3 becomes a decrease of 3, as the sign moves into adjustmentType, and
    // an absolute adjust_volume turns into set_volume. Bars are cut to whole numbers, so 3.9 gives
    // 3. An empty operation falls back to action. A tool such as create_arrangement imposes its
    // own operation over the one given, and list_markers works even with unreadable arguments. A
    // mixing_operation that names no operation yields no action.
    const std::vector<Row> rows {
        { "mixing_operation", R"({"action":"adjust_volume","track":"Drums","direction":"relative","db":-3})", "mixing_operation",
          R"({"operation":"adjust_volume","trackIdentifier":"Drums","adjustmentType":"decrease","adjustmentValue":3,"action":"adjust_volume","track":"Drums","direction":"relative","db":-3})" },
        { "mixing_operation", R"({"operation":"adjust_volume","track_id":"2","adjustment_type":"absolute","volume_db":-6})", "mixing_operation",
          R"({"operation":"set_volume","trackIdentifier":"2","volumeValue":-6,"track_id":"2","adjustment_type":"absolute","adjustmentType":"absolute","volume_db":-6})" },
        { "mixing_operation", R"({"operation":"adjust_volume","direction":"change","db":0})", "mixing_operation",
          R"({"operation":"adjust_volume","adjustmentType":"decrease","adjustmentValue":0.0,"direction":"change","db":0})" },
        { "Tempo_Operation", R"({"action":"SET","bpm":128})", "tempo_operation", R"({"operation":"set_tempo","tempoValue":128,"action":"SET","bpm":128})" },
        { "repeat_section", R"({"section_name":"Chorus","count":2.0})", "arrangement_operation",
          R"({"operation":"repeat_section","sectionName":"Chorus","repeatCount":2,"section_name":"Chorus","count":2.0})" },
        { "list_markers", "not json", "marker_operation", R"({"operation":"list_markers"})" },
        { "create_arrangement", R"({"operation":"something else"})", "marker_operation", R"({"operation":"create_arrangement"})" },
        { "edit_marker", R"({"section_name":"A","name":"B"})", "marker_operation",
          R"({"operation":"edit_marker","sectionName":"A","markerName":"B","section_name":"A","name":"B"})" },
        { "clip_operation", R"({"operation":"paste_clip_at_time","paste_time":12.5,"track_identifier":"Keys"})", "clip_operation",
          R"({"operation":"paste_clip_at_time","trackIdentifier":"Keys","paste_time":12.5,"pasteTimeValue":12.5,"track_identifier":"Keys"})" },
        { "get_plugin_parameters", R"({"trackIdentifier":"Vocals","pluginName":"Reverb"})", "plugin_operation",
          R"({"operation":"get_plugin_parameters","trackIdentifier":"Vocals","pluginName":"Reverb"})" },
        { "plugin_operation", R"({"operation":"add_plugin","settings_json":"{\"mix\":0.5}"})", "plugin_operation",
          R"({"operation":"add_plugin","pluginSettings":{"mix":0.5},"settings_json":"{\"mix\":0.5}"})" },
        { "timeline_operation", R"({"operation":"","action":"mute_track","barValue":3.9})", "timeline_operation",
          R"({"operation":"mute_track","barValue":3,"action":"mute_track"})" },
        { "timeline_operation", R"({"operation":"x","bar":3.9})", "timeline_operation", R"({"operation":"x","barValue":3,"bar":3.9})" },
        { "MARKER_OPERATION", R"({"operation":"add_marker"})", "marker_operation", R"({"operation":"add_marker"})" },
        { " marker_operation", R"({"operation":"add_marker"})", std::nullopt, "" },
        { "set_volume", R"({"operation":"set_volume"})", std::nullopt, "" },
        { "mixing_operation", R"({"track":"Drums"})", std::nullopt, "" },
        { "get_plugin_parameters", "[]", std::nullopt, "" },
    };
    for (const auto& row : rows)
    {
        const auto action = mapAgentToolCallToAIAction (row.tool, row.arguments);
        // Checks for presence before the value is used; the rows that expect no action then skip
        // the comparisons.
        ASSERT_EQ (action.has_value(), row.family.has_value()) << row.tool << " " << row.arguments;
        if (! action)
            continue;
        EXPECT_EQ (AIAction::rawValue (action->type), *row.family) << row.tool;
        // Whole objects are compared, so an extra or missing key fails the row just as a wrong
        // value does.
        EXPECT_EQ (action->parameters, parsed (row.parameters)) << row.tool << " " << row.arguments << "\n"
                                                                << action->parameters.dump();
        EXPECT_EQ (action->confidence, 1.0);
    }
}

// The script runs on the thread that sends the request, so the id it records shows where the
// exchange took place.
TEST_F (PromptAgent, TheAgentsExchangeRunsOnTheInjectedRunner)
{
    std::mutex lock;
    std::optional<std::thread::id> askedFrom;
    agentSockets.script = [&] (const std::string& sent, test::ScriptedAgentConnection& c) {
        if (parsed (sent)["type"] == "agent_request")
        {
            {
                // The inner block releases the lock before the reply is pushed, so the push does
                // not run while the lock is held.
                std::lock_guard held (lock);
                askedFrom = std::this_thread::get_id();
            }
            c.push (frame ("final", { { "session_id", "backend-2" }, { "output", "The drums sit well." } }));
        }
    };
    send ("how do the drums sound?");
    finish();

    std::lock_guard held (lock);
    ASSERT_TRUE (askedFrom.has_value()) << "the agent was asked";
    // The test's own thread plays the message thread here, because it is the one that sends and
    // pumps the queue.
    EXPECT_NE (*askedFrom, std::this_thread::get_id()) << "never on the message thread";
    EXPECT_TRUE (runnerThreads->has (*askedFrom)) << "the exchange ran on a thread of the injected runner";
    ASSERT_FALSE (prompt->conversationHistory->empty());
    EXPECT_EQ (prompt->conversationHistory->back().content, "The drums sit well.");
}

TEST_F (PromptAgent, AfterFillingTheArrangementTheNextStepNamesTheSessionsOwnSections)
{
    // Replaces the arrangement handler with one that simply reports success, so the test needs no
    // clips and looks just at the hint added to a successful result.
    prompt->executor().setFamilyHandler (AIAction::ActionType::arrangementOperation, [] (AIAction, std::optional<SessionContext>) -> assistant::AssistantTask<ActionResult> {
        ActionResult r;
        r.success = true;
        r.message = "Filled";
        co_return r;
    });
    const auto nextStep = [this] {
        std::optional<ZorviAgentService::ToolRun> answer;
        prompt->executeAgentToolCall ("fill_arrangement", R"({"sectionName":"Intro"})").start ([&] (auto a) { answer = a; });
        settle();
        EXPECT_TRUE (answer.has_value());
        // A missing answer or next_step gives an empty string, which makes the searches below fail
        // with a plain message.
        return answer ? parsed (answer->resultJSON).value ("next_step", std::string()) : std::string();
    };
    // Without section markers the hint stays general and names no section.
    const auto none = nextStep();
    EXPECT_NE (none.find ("Disable specific tracks in the sections that need variation."), std::string::npos) << none;

    // Two markers share the name Drop and one name contains quotes. The hint must list Drop once
    // and bring the quotes through the JSON intact.
    vm->sectionMarkers = std::vector<SectionMarker> { SectionMarker ("m1", 1, "Opening \"A\"", 0, 8, 8, 1, 0), SectionMarker ("m2", 2, "Drop", 8, 16, 8, 3, 0),
                                                      SectionMarker ("m3", 3, "Drop", 16, 24, 8, 5, 0) };
    const auto named = nextStep();
    EXPECT_NE (named.find ("Disable specific tracks in the sections of this session: Opening \"A\", Drop. Execute all disable_clips_in_section calls now."),
               std::string::npos)
        << named;
    // A section name that this session does not have must not turn up in the hint.
    EXPECT_EQ (named.find ("Verses"), std::string::npos);
}
