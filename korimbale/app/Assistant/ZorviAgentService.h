#pragma once

#include "../Platform/HttpClient.h"
#include "../Platform/SettingsStore.h"
#include "../Platform/WebSocketClient.h"
#include "../Utils/Reactive/Scheduler.h"
#include "AIProvider.h"
#include "AgentProtocol.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korimbale
{

/** One model the backend's agent can run. */
struct ZorviModel
{
    std::string id;
    std::string name;
    std::optional<std::string> provider;
    std::optional<std::string> description;

    /** What pickers show: the name when it says more than the id, else the
        last part of a "vendor/model" id, dashes as spaces, capitalised. */
    std::string displayName() const;

    bool operator== (const ZorviModel&) const = default;
};

/** The backend's agent as the assistant's provider. Each prompt opens the
    agent's socket with the signed-in user's token, sends the request and
    answers the agent's tool calls one at a time through the installed tool
    executor, reporting each as a step to the conversation, until the agent's
    final reply; the backend's conversation id is kept for the next prompt.

    `processPrompt` blocks the calling thread (never the message thread): the
    exchange holds no lock while it waits for a tool or for the message
    thread, and `cancelCurrentRequest` closes the socket from any thread. */
class ZorviAgentService final : public AIProvider
{
public:
    static constexpr const char* registryKey = "zorvi agent";
    static constexpr const char* defaultModelId = "gpt-5.1";
    static constexpr const char* modelSetting = "agent_model_id";
    static constexpr int maxToolCalls = 64;

    /** The signed-in user's access token, asked afresh for every request;
        none while nobody is signed in. */
    using AccessToken = std::function<std::optional<std::string>()>;

    /** What a tool run delivers. A tool that found its stop token tripped
        before it changed anything says so; one that went on (its change is
        made) reports what it did. */
    struct ToolRun
    {
        bool success = false;
        std::string resultJSON;
        bool stoppedBeforeChange = false;
    };
    /** Runs one tool call, from any thread; `deliver` takes the answer once,
        from any thread. `stop` trips when the call's time is up or the
        request ends; the tool looks at it before each change. */
    using ToolExecutor = std::function<void (const std::string& toolName, const std::string& argumentsJSON,
                                             std::shared_ptr<const CancellationToken> stop, std::function<void (ToolRun)> deliver)>;
    /** A call's progress, on the message thread: (tool name, label, isComplete, success). */
    using StepCallback = std::function<void (const std::string& toolName, const std::string& label, bool isComplete, bool success)>;

    struct Setup
    {
        /** The backend's base URL (no "/" at its end). */
        std::string baseURL;
        AccessToken accessToken;
        std::shared_ptr<HttpClient> http;
        WebSocketConnector connect;
        EnvUserDefaults* settings = nullptr;
        /** Where the step callback runs (it must take posts from any thread). */
        Scheduler* mainQueue = nullptr;
        agent::WaitClock* clock = nullptr;
        std::chrono::milliseconds modelsTimeout { 60000 };
    };

    explicit ZorviAgentService (Setup setup);

    std::string name() const override { return "Zorvi Agent"; }
    /** Signed in, with a token, now. */
    bool isAvailable() const override;
    AIResult processPrompt (const std::string& prompt,
                            const ContextSystemPrompt& context,
                            const AIOptions& options,
                            std::shared_ptr<const CancellationToken> cancellation = {}) override;

    /** Stops the exchange in flight (close 1001); nothing without one. Any thread. */
    void cancelCurrentRequest();

    // The conversation's hooks and the backend's conversation id, set on
    // the message thread; the exchange copies them when it needs them.
    void setToolExecutor (ToolExecutor executor);
    void setStepCallback (StepCallback callback);
    std::string agentSessionId() const;
    void setAgentSessionId (std::string id);

    /** Remembers the model for later requests and in the setting "agent_model_id". */
    void setSelectedModel (const std::string& id);
    std::optional<std::string> selectedModel() const;

    /** The backend's models, in its order; blocks (off the message thread). */
    std::variant<std::vector<ZorviModel>, AIError> fetchAvailableModels() const;
    static std::variant<std::vector<ZorviModel>, AIError> parseModelsResponse (const std::string& body);

    /** The step label of one tool call. */
    static std::string humanReadableToolLabel (const std::string& toolName, const std::string& argumentsJSON);
    /** 180 s to build a song from a loop or to generate audio, 15 s to
        listen, 60 s for the other long arrangement tools, 4.8 s for every
        other tool (names as sent; the two direct tools in any case). */
    static double timeLimitSeconds (const std::string& toolName);

    static constexpr const char* limitResultJSON = R"({"error":"client_tool_call_limit_reached","message":"Too many tool calls in a single request; stop calling tools and finish.","maxToolCalls":64})";
    static constexpr const char* timeoutResultJSON = R"({"error":"tool_call_timeout","message":"Tool call execution exceeded time limit."})";
    static constexpr const char* executionFailedResultJSON = R"({"error":"tool_call_execution_failed"})";
    static constexpr const char* noExecutorResultJSON = R"({"error":"no_tool_executor_configured"})";
    static constexpr const char* invalidArgumentsResultJSON = R"({"error":"invalid_arguments","message":"arguments_json must hold a JSON object; the tool was not run."})";

private:
    agent::ToolAnswer executeToolCall (const agent::ToolCall& call, const std::function<bool()>& stopped);
    void reportStep (const StepCallback& callback, const std::string& toolName, const std::string& label, bool isComplete, bool success,
                     const std::function<bool()>& stopped);

    Setup setup;
    std::string webSocketURL;
    std::string modelsURL;

    /** Guards the connection in flight only; never held across a wait. */
    mutable std::mutex stateLock;
    std::shared_ptr<WebSocketConnection> activeConnection;
    std::shared_ptr<CancellationToken> activeStop;

    /** Guards the hooks, the session id and the model choice for their copies. */
    mutable std::mutex hooksLock;
    ToolExecutor toolExecutor;
    StepCallback stepCallback;
    std::string sessionId;
    std::optional<std::string> selectedModelId;
};

} // namespace korimbale
