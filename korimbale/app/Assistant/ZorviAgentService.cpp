#include "ZorviAgentService.h"

#include "Actions/ActionTable.h"

#include "../Config/APIConfig.h"
#include "../Utils/Log.h"
#include "AssistantText.h"
#include "BackgroundWork.h"
#include "UnicodeText.h"
#include "ZorviChatService.h"

#include <chrono>
#include <condition_variable>
#include <limits>

namespace korimbale
{
namespace
{
void log (const std::string& line)
{
    logLine (utf8 ("ZorviAgent: " + line));
}

constexpr double forever = std::numeric_limits<double>::infinity();

/** The first answer a tool or the message thread gives, or, when every copy
    of the deliverer is gone unanswered, the fallback: a hook that drops its
    answer never leaves the exchange waiting. */
template <typename T>
struct OneAnswer
{
    std::mutex lock;
    std::condition_variable wake;
    std::optional<T> value;

    void give (T v)
    {
        {
            std::lock_guard held (lock);
            if (value)
                return;
            value = std::move (v);
        }
        wake.notify_all();
    }

    /** A deliverer that answers `fallback` when it is dropped unanswered. */
    std::function<void (T)> deliverer (std::shared_ptr<OneAnswer> self, T fallback)
    {
        struct Guard
        {
            std::shared_ptr<OneAnswer> answer;
            T fallback;
            bool given = false;
            ~Guard()
            {
                if (! given)
                    answer->give (std::move (fallback));
            }
        };
        // Made in place: a copy going out of scope would answer at once.
        auto guard = std::make_shared<Guard>();
        guard->answer = std::move (self);
        guard->fallback = std::move (fallback);
        return [guard] (T v) {
            guard->given = true;
            guard->answer->give (std::move (v));
        };
    }
};
} // namespace

ZorviAgentService::ZorviAgentService (Setup s)
    : setup (std::move (s))
{
    if (setup.settings == nullptr)
        setup.settings = &EnvUserDefaults::shared();
    if (setup.mainQueue == nullptr)
        setup.mainQueue = &Scheduler::shared();
    if (setup.clock == nullptr)
        setup.clock = &agent::WaitClock::steady();
    if (! setup.connect)
        setup.connect = beastWebSocketConnector();
    webSocketURL = APIConfig::webSocketURLFor (setup.baseURL);
    modelsURL = setup.baseURL + APIConfig::pathPrefix + "/models";
}

bool ZorviAgentService::isAvailable() const
{
    const auto token = setup.accessToken ? setup.accessToken() : std::nullopt;
    return token && ! token->empty();
}

void ZorviAgentService::setToolExecutor (ToolExecutor executor)
{
    std::lock_guard held (hooksLock);
    toolExecutor = std::move (executor);
}

void ZorviAgentService::setStepCallback (StepCallback callback)
{
    std::lock_guard held (hooksLock);
    stepCallback = std::move (callback);
}

std::string ZorviAgentService::agentSessionId() const
{
    std::lock_guard held (hooksLock);
    return sessionId;
}

void ZorviAgentService::setAgentSessionId (std::string id)
{
    std::lock_guard held (hooksLock);
    sessionId = std::move (id);
}

void ZorviAgentService::setSelectedModel (const std::string& id)
{
    {
        std::lock_guard held (hooksLock);
        selectedModelId = id;
    }
    setup.settings->set (modelSetting, SettingValue (id));
    log ("Selected model: " + id);
}

std::optional<std::string> ZorviAgentService::selectedModel() const
{
    std::lock_guard held (hooksLock);
    return selectedModelId;
}

void ZorviAgentService::cancelCurrentRequest()
{
    std::shared_ptr<WebSocketConnection> connection;
    std::shared_ptr<CancellationToken> stop;
    {
        std::lock_guard held (stateLock);
        connection = std::exchange (activeConnection, nullptr);
        stop = std::exchange (activeStop, nullptr);
    }
    if (stop != nullptr)
        stop->cancel();
    if (connection != nullptr)
        connection->closeFromAnyThread (1001);
}

double ZorviAgentService::timeLimitSeconds (const std::string& toolName)
{
    // The two direct tools run for their name in any case, so their limit
    // does too: a generation takes as long as a song from a loop, a listen
    // waits for seconds of audio and then measures them.
    const auto direct = assistant::lowercased (assistant::trimBlanksAndLineBreaks (toolName));
    if (direct == "generate_audio")
        return 180.0;
    if (direct == "listen")
        return 15.0;
    // An action's own tool has the time its entry gives it; the sections' tool all of a section's.
    if (const auto limit = actions::toolTimeLimit (toolName))
        return *limit;
    if (toolName == AIAction::rawValue (AIAction::ActionType::arrangementOperation))
        return 60.0;
    return 4.8;
}

AIResult ZorviAgentService::processPrompt (const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options,
                                           std::shared_ptr<const CancellationToken> cancellation)
{
    const auto token = setup.accessToken ? setup.accessToken() : std::nullopt;
    if (! token || token->empty())
        return AIError::authenticationRequired();
    const auto started = std::chrono::steady_clock::now();
    const auto systemPrompt = options.systemPrompt ? options.systemPrompt : (context ? std::optional<std::string> (context()) : std::nullopt);
    auto modelId = options.model ? options.model : selectedModel();
    if (! modelId)
        modelId = setup.settings->string (modelSetting);
    const auto model = modelId.value_or (defaultModelId);

    // The token goes only to the configured backend over wss (ws only on this machine).
    if (! isPermittedWebSocketURL (webSocketURL) || ! mayCarryBearer (setup.baseURL))
        return AIError::networkError ("Invalid URL");

    // The exchange's own stop: the user's stop (`cancelCurrentRequest`) or
    // the caller's token trips it; the socket closes itself on the latter.
    const auto stop = std::make_shared<CancellationToken>();
    const auto stopped = [stop, cancellation] { return stop->isCancelled() || (cancellation != nullptr && cancellation->isCancelled()); };
    WebSocketOptions socketOptions;
    socketOptions.url = webSocketURL;
    socketOptions.headers = { { "Authorization", "Bearer " + *token } };
    socketOptions.maximumMessageBytes = agent::maximumFrameBytes;
    socketOptions.cancellation = cancellation;
    const auto connection = setup.connect (socketOptions);
    {
        std::lock_guard held (stateLock);
        activeConnection = connection;
        activeStop = stop;
    }
    const auto cleanUp = [&] {
        // A stop the exchange saw first still closes as going away, and
        // without waiting for the agent's answer.
        if (stopped())
            connection->closeFromAnyThread (1001);
        connection->close (stopped() ? 1001 : 1000);
        std::lock_guard held (stateLock);
        if (activeConnection == connection)
        {
            activeConnection = nullptr;
            activeStop = nullptr;
        }
    };
    const auto cancelledError = [] { return AIError::networkError ("The request was cancelled"); };

    if (stopped())
    {
        cleanUp();
        return cancelledError();
    }
    if (auto failed = connection->connect())
    {
        cleanUp();
        return stopped() ? cancelledError() : agent::errorForFailure (*failed);
    }

    json::OrderedJson data;
    data["agent_id"] = "korimbale";
    data["input"] = prompt;
    data["session_id"] = agentSessionId();
    data["model_id"] = model;
    if (systemPrompt)
        data["system_prompt"] = *systemPrompt;

    agent::ExchangeRules rules;
    rules.maxToolCalls = maxToolCalls;
    rules.limitResultJSON = limitResultJSON;
    rules.clock = setup.clock;
    rules.runTool = [this, &stopped] (const agent::ToolCall& call, int) { return executeToolCall (call, stopped); };
    const auto outcome = agent::runExchange (*connection, agent::writeFrame ("agent_request", data), rules, stopped);
    cleanUp();

    if (std::holds_alternative<agent::ExchangeCancelled> (outcome) || stopped())
        return cancelledError();
    if (const auto* error = std::get_if<AIError> (&outcome))
        return *error;
    const auto& final = std::get<agent::ExchangeFinal> (outcome);
    if (const auto id = agent::sessionIdOf (final.frame))
        setAgentSessionId (*id);

    AIResponse response;
    response.message = agent::outputOf (final.frame, final.accumulated);
    response.confidence = 1.0;
    response.processingTime = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    response.provider = registryKey;
    response.model = model;
    response.toolOutputs = agent::toolOutputsOf (final.frame);
    return response;
}

void ZorviAgentService::reportStep (const StepCallback& callback, const std::string& toolName, const std::string& label, bool isComplete, bool success,
                                    const std::function<bool()>& stopped)
{
    if (! callback)
        return;
    auto answer = std::make_shared<OneAnswer<bool>>();
    auto ran = answer->deliverer (answer, false);
    setup.mainQueue->post ([callback, toolName, label, isComplete, success, ran] {
        callback (toolName, label, isComplete, success);
        ran (true);
    });
    ran = nullptr;
    std::unique_lock held (answer->lock);
    setup.clock->waitUntil (held, answer->wake, forever, [&] { return answer->value.has_value() || stopped(); });
}

agent::ToolAnswer ZorviAgentService::executeToolCall (const agent::ToolCall& call, const std::function<bool()>& stopped)
{
    const auto label = humanReadableToolLabel (call.toolName, call.argumentsJSON);
    StepCallback callback;
    ToolExecutor executor;
    {
        std::lock_guard held (hooksLock);
        callback = stepCallback;
        executor = toolExecutor;
    }
    reportStep (callback, call.toolName, label, false, true, stopped);

    ToolRun run;
    if (! agent::argumentsObject (call.argumentsJSON))
        // Arguments from outside that are no object never reach a tool.
        run = { false, invalidArgumentsResultJSON };
    else if (! executor)
        run = { false, noExecutorResultJSON };
    else
    {
        auto answer = std::make_shared<OneAnswer<ToolRun>>();
        const auto stop = std::make_shared<CancellationToken>();
        const auto deadline = setup.clock->now() + timeLimitSeconds (call.toolName);
        executor (call.toolName, call.argumentsJSON, stop, answer->deliverer (answer, ToolRun { false, executionFailedResultJSON }));
        // The tool may run work of its own on the workers: this one waits
        // for it without holding a worker's place.
        const assistant::WaitingForOtherWork waiting;
        std::unique_lock held (answer->lock);
        const auto answered = [&] { return answer->value.has_value() || stopped(); };
        if (! setup.clock->waitUntil (held, answer->wake, deadline, answered))
        {
            // Past its time: the tool stops before its next change; one it
            // has already made is reported as it went.
            stop->cancel();
            setup.clock->waitUntil (held, answer->wake, forever, answered);
            if (answer->value && ! answer->value->stoppedBeforeChange)
                run = *answer->value;
            else
                run = { false, timeoutResultJSON };
        }
        else if (answer->value)
            run = *answer->value;
        if (stopped())
        {
            stop->cancel();
            run = { false, executionFailedResultJSON };
        }
    }
    {
        std::lock_guard held (hooksLock);
        callback = stepCallback;
    }
    reportStep (callback, call.toolName, label, true, run.success, stopped);
    return { run.success, run.resultJSON };
}

} // namespace korimbale
