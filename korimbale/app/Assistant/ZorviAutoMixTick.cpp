// One auto-mix tick: the request over the agent socket, the agent's tool
// calls answered one at a time (the service's own tools, or the executor
// within its time limit), until the final or the error frame.
#include "ZorviAutoMixService.h"

#include "../Utils/Log.h"
#include "ZorviChatService.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace korimbale
{
namespace
{
/** A frame bigger than any the agent sends is refused before it is parsed. */
constexpr std::size_t maximumFrameBytes = std::size_t (16) << 20;
constexpr int maximumFrameDepth = 64;
constexpr auto waitSlice = std::chrono::milliseconds (20);

std::string errorOnly (const char* error)
{
    return json::write (json::OrderedJson { { "error", error } });
}

std::string textIn (const json::Json& data, const char* key, std::string fallback)
{
    const auto found = data.find (key);
    return found != data.end() && found->is_string() ? found->get<std::string>() : fallback;
}

/** The handshake's own answer decides, never the words of a failure. */
AIError mappedFailure (const AgentSocketError& e)
{
    if (e.handshakeStatus == 401 || e.handshakeStatus == 403)
        return AIError::authenticationRequired();
    if (e.handshakeStatus == 429)
        return AIError::rateLimitExceeded();
    return AIError::networkError (e.what());
}

bool isWebSocketURL (const std::string& url)
{
    const auto schemeEnd = url.find ("://");
    if (schemeEnd == std::string::npos)
        return false;
    const auto scheme = url.substr (0, schemeEnd);
    const auto rest = url.substr (schemeEnd + 3);
    const auto hostEnd = rest.find_first_of ("/?#");
    const auto host = rest.substr (0, hostEnd);
    if ((scheme != "ws" && scheme != "wss") || host.empty() || host.find_first_of (" @") != std::string::npos)
        return false;
    return true;
}

/** Where the bearer may go: wss, or ws to this machine only. */
bool maySendBearerTo (const std::string& url)
{
    if (url.rfind ("wss://", 0) == 0)
        return true;
    return mayCarryBearer ("http://" + url.substr (std::string ("ws://").size()));
}
} // namespace

/** What one tick holds while it runs. */
struct ZorviAutoMixService::Tick
{
    std::shared_ptr<AgentSocket> socket;
    std::shared_ptr<const CancellationToken> cancellation;
    std::atomic<bool> stopped { false };
    int calls = 0;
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
    std::shared_ptr<AgentSocket> socket;
    {
        std::lock_guard<std::mutex> lock (stateLock);
        socket = std::exchange (activeSocket, nullptr);
        if (auto* tick = std::exchange (activeTick, nullptr))
            tick->stopped = true;
    }
    if (socket != nullptr)
        socket->close (1001);
}

std::variant<std::string, AIError> ZorviAutoMixService::sendAgentRequest (const std::string& input, const std::string& token,
                                                                          const std::string& systemPrompt,
                                                                          const std::shared_ptr<const CancellationToken>& cancellation)
{
    const auto& url = services.agentWebSocketURL;
    if (! isWebSocketURL (url))
        return AIError::networkError (ZorviAutoMixError::invalidURL);
    if (! maySendBearerTo (url))
        return AIError::networkError ("The agent connection is not encrypted (wss), so the sign-in token is not sent over it.");
    if (! services.connect)
        return AIError::networkError ("No agent connection is available.");

    Tick tick;
    tick.cancellation = cancellation;
    try
    {
        tick.socket = services.connect (url, token);
    }
    catch (const AgentSocketError& e)
    {
        return mappedFailure (e);
    }
    catch (const std::exception& e)
    {
        return AIError::networkError (e.what());
    }
    if (tick.socket == nullptr)
        return AIError::networkError ("The agent connection could not be opened.");
    {
        std::lock_guard<std::mutex> lock (stateLock);
        activeSocket = tick.socket;
        activeTick = &tick;
    }

    // A stop of the request closes the connection at once, whatever the
    // tick waits for.
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool ended = false;
    std::thread watch ([&] {
        std::unique_lock<std::mutex> lock (watchMutex);
        while (! ended)
        {
            if (cancellation != nullptr && cancellation->isCancelled())
            {
                tick.stopped = true;
                tick.socket->close (1001);
                return;
            }
            watchWake.wait_for (lock, waitSlice);
        }
    });

    std::variant<std::string, AIError> outcome = AIError::networkError ("The agent closed the connection without an answer.");
    try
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
        tick.socket->sendText (json::write (json::OrderedJson { { "type", "agent_request" }, { "data", std::move (data) } }));

        std::string reply;
        for (;;)
        {
            const auto text = tick.socket->read();
            if (tick.isStopped())
                throw AgentSocketError ("The request was stopped.", std::nullopt, true);
            if (text.size() > maximumFrameBytes)
            {
                outcome = AIError::invalidResponse ("The agent sent a frame larger than " + std::to_string (maximumFrameBytes >> 20) + " MB.");
                break;
            }
            const auto frame = json::parse (text, maximumFrameDepth);
            if (! frame || ! frame->is_object() || ! frame->contains ("type") || ! (*frame)["type"].is_string() || ! frame->contains ("data")
                || ! (*frame)["data"].is_object())
                continue;
            const auto type = (*frame)["type"].get<std::string>();
            const auto& body = (*frame)["data"];
            if (type == "text_delta")
                reply += textIn (body, "content", {});
            else if (type == "tool_call")
            {
                const auto callId = textIn (body, "tool_call_id", {});
                const auto answer = answerToolCall (tick, textIn (body, "tool_name", {}), textIn (body, "arguments_json", "{}"));
                if (tick.isStopped())
                    throw AgentSocketError ("The request was stopped.", std::nullopt, true);
                json::OrderedJson result { { "tool_call_id", callId }, { "success", answer.success }, { "result_json", answer.resultJSON } };
                tick.socket->sendText (json::write (json::OrderedJson { { "type", "tool_result" }, { "data", std::move (result) } }));
            }
            else if (type == "final")
            {
                if (body.contains ("session_id") && body["session_id"].is_string())
                    agentSessionId = body["session_id"].get<std::string>();
                outcome = body.contains ("output") && body["output"].is_string() ? body["output"].get<std::string>() : reply;
                break;
            }
            else if (type == "error")
            {
                outcome = AIError::invalidResponse (textIn (body, "code", "UNKNOWN") + ": " + textIn (body, "message", "Unknown error"));
                break;
            }
        }
    }
    catch (const AgentSocketError& e)
    {
        outcome = tick.isStopped() || e.closedHere ? AIError::networkError ("The request was stopped.") : mappedFailure (e);
    }
    catch (const std::exception& e)
    {
        outcome = AIError::networkError (e.what());
    }

    {
        std::lock_guard<std::mutex> lock (watchMutex);
        ended = true;
    }
    watchWake.notify_all();
    watch.join();
    if (! tick.stopped)
        tick.socket->close (1000);
    {
        std::lock_guard<std::mutex> lock (stateLock);
        if (activeSocket == tick.socket)
            activeSocket = nullptr;
        if (activeTick == &tick)
            activeTick = nullptr;
    }
    return outcome;
}

AgentToolResult ZorviAutoMixService::answerToolCall (Tick& tick, const std::string& toolName, const std::string& argumentsJSON)
{
    ++tick.calls;
    if (tick.calls > maxToolCallsPerTick)
        return { false, tickLimitText() };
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
    if (toolName == "get_plugin_parameters")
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
