// One auto-mix tick: the request over the agent socket, the agent's tool
// calls answered one at a time (the service's own tools, or the executor
// within its time limit), until the final or the error frame.
#include "ZorviAutoMixService.h"

#include "../Utils/Log.h"
#include "Actions/ActionTable.h"
#include "AgentProtocol.h"
#include "BackgroundWork.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace korimbale
{
namespace
{
constexpr auto waitSlice = std::chrono::milliseconds (20);

std::string errorOnly (const char* error)
{
    return json::write (json::OrderedJson { { "error", error } });
}
} // namespace

/** What one tick holds while it runs. */
struct ZorviAutoMixService::Tick
{
    std::shared_ptr<WebSocketConnection> socket;
    std::shared_ptr<const CancellationToken> cancellation;
    std::atomic<bool> stopped { false };
    bool listened = false;

    bool isStopped() const noexcept { return stopped.load() || (cancellation != nullptr && cancellation->isCancelled()); }
};

namespace
{
/** A value handed from the message thread to the waiting tick. */
template <typename T>
struct Handover
{
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;

    void put (T v)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (value)
                return;
            value.emplace (std::move (v));
        }
        ready.notify_all();
    }

    /** The value, or none when the stop came first. */
    template <typename Stopped>
    std::optional<T> await (Stopped stopped)
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! value)
        {
            if (stopped())
                return std::nullopt;
            ready.wait_for (lock, waitSlice);
        }
        return value;
    }
};
} // namespace

bool ZorviAutoMixService::onMainThread (Tick& tick, std::function<void()> work)
{
    auto done = std::make_shared<Handover<bool>>();
    const std::weak_ptr<bool> stillHere = alive;
    services.mainQueue->post ([done, stillHere, work = std::move (work)] {
        if (! stillHere.expired())
            work();
        done->put (true);
    });
    return done->await ([&tick] { return tick.isStopped(); }).has_value();
}

void ZorviAutoMixService::cancelCurrentRequest()
{
    std::shared_ptr<WebSocketConnection> socket;
    {
        std::lock_guard<std::mutex> lock (stateLock);
        socket = std::exchange (activeSocket, nullptr);
        if (auto* tick = std::exchange (activeTick, nullptr))
            tick->stopped = true;
    }
    if (socket != nullptr)
        socket->closeFromAnyThread (1001);
}

std::variant<std::string, AIError> ZorviAutoMixService::sendAgentRequest (const std::string& input, const std::string& token,
                                                                          const std::string& systemPrompt,
                                                                          const std::shared_ptr<const CancellationToken>& cancellation)
{
    // The bearer goes only over wss (ws only on this machine).
    const auto& url = services.agentWebSocketURL;
    if (! isPermittedWebSocketURL (url))
        return AIError::networkError (ZorviAutoMixError::invalidURL);

    Tick tick;
    tick.cancellation = cancellation;
    WebSocketOptions options;
    options.url = url;
    options.headers = { { "Authorization", "Bearer " + token } };
    options.maximumMessageBytes = agent::maximumFrameBytes;
    // A stop of the request closes the connection (1001) whatever the tick waits for.
    options.cancellation = cancellation;
    tick.socket = services.connect (options);
    if (tick.socket == nullptr)
        return AIError::networkError ("The agent connection could not be opened.");
    {
        std::lock_guard<std::mutex> lock (stateLock);
        activeSocket = tick.socket;
        activeTick = &tick;
    }
    const auto stopped = [&tick] { return tick.isStopped(); };
    const auto stoppedError = [] { return AIError::networkError ("The request was stopped."); };

    std::variant<std::string, AIError> result = stoppedError();
    if (auto failed = tick.socket->connect())
        result = stopped() ? stoppedError() : agent::errorForFailure (*failed);
    else if (! stopped())
    {
        json::OrderedJson data;
        data["agent_id"] = "korimbale";
        data["input"] = input;
        data["session_id"] = agentSessionId;
        data["system_prompt"] = systemPrompt;
        if (pendingListenAudio.base64)
        {
            data["audio_data"] = *pendingListenAudio.base64;
            data["audio_format"] = pendingListenAudio.format;
            data["model_id"] = pendingListenAudio.modelId.empty() ? std::string (modelId) : pendingListenAudio.modelId;
            // The audio goes out with exactly one request.
            pendingListenAudio.base64.reset();
            pendingListenAudio.modelId.clear();
        }
        agent::ExchangeRules rules;
        rules.maxToolCalls = maxToolCallsPerTick;
        rules.limitResultJSON = tickLimitText();
        rules.limitCounts = "tick";
        // A tick tells an agent past its limit to wait for the next tick for
        // as many calls again before it gives up on it.
        rules.callsAnsweredPastTheLimit = maxToolCallsPerTick;
        rules.runTool = [this, &tick] (const agent::ToolCall& call, int) {
            const auto answer = answerToolCall (tick, call.toolName, call.argumentsJSON);
            return agent::ToolAnswer { answer.success, answer.resultJSON };
        };
        // Whatever its code, an error frame ends the tick as a reply the
        // assistant could not use; the sign-in and the rate limit are the
        // handshake's to say.
        rules.errorFor = [] (const agent::ErrorFrame& frame) { return AIError::invalidResponse (frame.code + ": " + frame.message); };
        const auto outcome = agent::runExchange (*tick.socket, agent::writeFrame ("agent_request", data), rules, stopped);
        if (const auto* final = std::get_if<agent::ExchangeFinal> (&outcome); final != nullptr && ! stopped())
        {
            if (const auto id = agent::sessionIdOf (final->frame))
                agentSessionId = *id;
            result = agent::outputOf (final->frame, final->accumulated);
        }
        else if (const auto* error = std::get_if<AIError> (&outcome); error != nullptr && ! stopped())
            result = *error;
    }

    // A stop the exchange saw before the socket's own watch did still ends
    // the tick as going away, and without waiting for the agent's answer.
    if (stopped())
        tick.socket->closeFromAnyThread (1001);
    tick.socket->close (stopped() ? 1001 : 1000);
    {
        std::lock_guard<std::mutex> lock (stateLock);
        if (activeSocket == tick.socket)
            activeSocket = nullptr;
        if (activeTick == &tick)
            activeTick = nullptr;
    }
    return result;
}

AgentToolResult ZorviAutoMixService::answerToolCall (Tick& tick, const std::string& toolName, const std::string& argumentsJSON)
{
    if (tick.listened)
        return { false, mustWaitText() };
    if (toolName == "listen")
    {
        tick.listened = true;
        return handleListenToolCall (argumentsJSON);
    }
    // The service's own tools read and move the engine: on the message thread.
    auto local = [&] (AgentToolResult (ZorviAutoMixService::*tool) (const std::string&)) {
        auto result = std::make_shared<AgentToolResult> (AgentToolResult { false, errorOnly ("Tool execution failed") });
        onMainThread (tick, [this, result, tool, argumentsJSON] { *result = (this->*tool) (argumentsJSON); });
        return *result;
    };
    if (toolName == actions::words::getPluginParameters)
        return local (&ZorviAutoMixService::handleGetPluginParametersToolCall);
    if (toolName == "transport_control")
        return local (&ZorviAutoMixService::handleTransportControlToolCall);
    if (toolName == "get_music_context")
        return handleGetMusicContextToolCall (tick);
    return executeToolCallWithTimeout (tick, toolName, argumentsJSON);
}

AgentToolResult ZorviAutoMixService::handleGetMusicContextToolCall (Tick& tick)
{
    auto snapshot = std::make_shared<Handover<std::optional<AutoMixSnapshot>>>();
    // The hooks are the message thread's: read there.
    onMainThread (tick, [this, snapshot] {
        if (auto provider = autoMixContextProvider)
            provider ([snapshot] (std::optional<AutoMixSnapshot> s) { snapshot->put (std::move (s)); });
        else
            snapshot->put (std::nullopt);
    });
    const auto picture = snapshot->await ([&tick] { return tick.isStopped(); });
    auto result = std::make_shared<AgentToolResult> (AgentToolResult { false, errorOnly ("Tool execution failed") });
    onMainThread (tick, [this, result, picture] { *result = musicContextResult (picture.value_or (std::nullopt)); });
    return *result;
}

AgentToolResult ZorviAutoMixService::executeToolCallWithTimeout (Tick& tick, const std::string& toolName, const std::string& argumentsJSON)
{
    auto answer = std::make_shared<Handover<std::optional<AgentToolResult>>>();
    auto timeUp = std::make_shared<std::atomic<bool>> (false);
    auto stop = std::make_shared<CancellationToken>();
    const std::weak_ptr<bool> stillHere = alive;
    services.mainQueue->post ([this, stillHere, toolName, argumentsJSON, stop, answer] {
        // The hooks are the message thread's: read there.
        auto executor = stillHere.expired() ? ToolExecutor() : agentToolExecutor;
        if (! executor)
        {
            answer->put (AgentToolResult { false, errorOnly (stillHere.expired() ? "Tool executor unavailable" : "No tool executor configured") });
            return;
        }
        executor (toolName, argumentsJSON, stop, [answer] (std::optional<AgentToolResult> r) { answer->put (std::move (r)); });
    });
    const auto timer = services.mainQueue->postAfter (toolTimeoutSeconds, [timeUp, answer] {
        timeUp->store (true);
        answer->ready.notify_all();
    });

    // The tool may run work of its own on the workers: the tick waits for
    // it without holding a worker's place.
    const assistant::WaitingForOtherWork waiting;
    auto first = answer->await ([&] { return tick.isStopped() || timeUp->load(); });
    timer.cancel();
    if (! first)
    {
        // Out of time: the tool is told to stop, and the tick waits for it,
        // so that whatever it still does is what the agent hears.
        stop->cancel();
        first = answer->await ([&] { return tick.isStopped(); });
    }
    if (! first)
        return { false, errorOnly ("Tool execution timed out") };
    if (! first->has_value())
        return { false, errorOnly (stop->isCancelled() ? "Tool execution timed out" : "Tool execution failed") };
    return { (*first)->success, (*first)->resultJSON };
}

} // namespace korimbale
