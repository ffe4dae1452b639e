#pragma once

#include "../Platform/WebSocketClient.h"
#include "AIProvider.h"
#include "AssistantTask.h"
#include "MasterOutputCapture.h"
#include "RealtimeAudioService.h"
#include "ZorviChatService.h"

#include "ZorviEngineBindings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The answer of one agent tool: a flag and a JSON text for the agent. */
struct AgentToolResult
{
    bool success = false;
    std::string resultJSON;
    bool operator== (const AgentToolResult&) const = default;
};

/** The failures of the auto-mix service's own making. */
struct ZorviAutoMixError
{
    static constexpr const char* audioEngineSetupFailed = "Failed to set up audio capture. Please ensure the audio engine is running.";
    static constexpr const char* invalidURL = "Invalid API URL";
    static constexpr const char* invalidResponse = "Invalid response from server";
};

/** The backend agent that mixes the session in short turns ("ticks"): each
    prompt is one exchange over the agent socket, during which the agent
    calls tools. Four it answers itself (listen, get_plugin_parameters,
    transport_control, get_music_context); every other goes to the tool
    executor the conversation installs, with 4.8 s to answer. To listen it
    captures the engine's master output (MasterOutputCapture); a listen in one
    tick sends the last seconds as a WAV file with the next tick's request.

    The conversation owns one, installs its hooks and engine, and registers
    it as the provider "zorvi auto mix". `processPrompt` blocks, off the
    message thread; the tools reach the engine and the hooks on the message
    thread (`Services::mainQueue`), never holding a lock while they wait. */
class ZorviAutoMixService final : public AIProvider
{
public:
    static constexpr const char* providerName = "Zorvi Auto Mix";
    static constexpr const char* modelId = "gpt-4o-audio-preview";
    static constexpr int maxToolCallsPerTick = 32;
    static constexpr double toolTimeoutSeconds = 4.8;
    static constexpr double listenWaitSeconds = 4.5;
    static constexpr double listenWindowSeconds = 4.0;

    struct AutoMixTrackSnapshot
    {
        std::string engineTrackId, name, type;
        /** The fader position 0..1, as the mixer holds it; the tools speak dB. */
        float volume = 0.0f;
        float pan = 0.0f;
        bool isMuted = false, isSoloed = false;
        std::int64_t channelCount = 0;
        float meterLeft = 0.0f, meterRight = 0.0f, peakHoldLeft = 0.0f, peakHoldRight = 0.0f;
        std::vector<std::string> plugins;
        bool operator== (const AutoMixTrackSnapshot&) const = default;
    };

    struct AutoMixSnapshot
    {
        std::vector<AutoMixTrackSnapshot> tracks;
        float masterLeft = 0.0f, masterRight = 0.0f, masterPeakHoldLeft = 0.0f, masterPeakHoldRight = 0.0f;
        std::optional<double> bpm;
        bool operator== (const AutoMixSnapshot&) const = default;
    };

    /** Runs one agent tool on the session and answers once, from any thread.
        `stop` trips when its time is up: a tool that finds it tripped before
        it has changed anything answers none; one that has made its change
        answers what it did. */
    using ToolExecutor = std::function<void (const std::string& toolName, const std::string& argumentsJSON,
                                             std::shared_ptr<const CancellationToken> stop,
                                             std::function<void (std::optional<AgentToolResult>)> answer)>;
    /** The picture of the mix, answered once (none: no mixer). */
    using SnapshotProvider = std::function<void (std::function<void (std::optional<AutoMixSnapshot>)> answer)>;

    struct Services
    {
        /** The signed-in user's access token; none while nobody is signed in. */
        ZorviChatService::AccessToken accessToken;
        /** The agent endpoint (the backend's base with a WebSocket scheme and
            "/korimbale/agent/ws"). */
        std::string agentWebSocketURL;
        /** Makes the tick's connection (none: over Beast, to wss only). */
        WebSocketConnector connect;
        /** The message thread's queue: where the tools run and where the
            tool time limit is timed. It must take posts from any thread. */
        Scheduler* mainQueue = &Scheduler::shared();
    };

    explicit ZorviAutoMixService (Services services);
    ~ZorviAutoMixService() override;

    ZorviAutoMixService (const ZorviAutoMixService&) = delete;
    ZorviAutoMixService& operator= (const ZorviAutoMixService&) = delete;

    //==============================================================================
    // The provider

    std::string name() const override { return providerName; }
    /** Signed in, with a token, now. */
    bool isAvailable() const override;
    /** One tick: the options' system prompt when they carry one (an empty
        one too), else the context's. Fails with the sign-in error before any
        connection when nobody is signed in. A cancelled token, or
        cancelCurrentRequest, closes the connection with 1001. */
    AIResult processPrompt (const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options,
                            std::shared_ptr<const CancellationToken> cancellation = {}) override;
    /** Stops the tick in flight (close 1001), from any thread. */
    void cancelCurrentRequest();

    //==============================================================================
    // Hooks and state (written on the message thread, between ticks)

    ToolExecutor agentToolExecutor;
    SnapshotProvider autoMixContextProvider;
    std::weak_ptr<ZorviEngineBindings> engineInstance;

    /** What the conversation mirrors of the service's own side; nothing
        here assigns them, so they keep their first values. */
    Published<std::optional<std::string>> errorMessage;
    Published<std::optional<ConversationItemText>> newUserMessage;
    Published<std::optional<ConversationItemText>> newAssistantMessage;
    Published<std::optional<ConversationItemText>> updatedAssistantMessage;

    /** Sent as "session_id"; every final answer with a text id replaces it. */
    std::string agentSessionId;

    struct PendingAudio
    {
        std::optional<std::string> base64;
        std::string format = "wav";
        std::string modelId;
    };
    /** What the last listen of a tick captured, for the next tick's request. */
    PendingAudio pendingListenAudio;

    //==============================================================================
    // Capture of the master output

    /** Turns the capture on (once): registers the capture with the engine.
        Message thread. A missing engine is logged and leaves it off. */
    void startAudioCaptureOnly();
    /** Turns it off and takes the closure from the engine, whether it was on
        or not; the kept samples stay. Message thread. */
    void stopAudioCapture();
    /** Empties the kept samples, after the blocks taken in before. */
    void clearAudioBuffer();
    bool isCapturing() const noexcept;
    MasterOutputCapture& capture() noexcept { return *audio; }

    //==============================================================================
    // Tools the service answers itself

    /** The tick's listen: what is captured already, kept as the next
        request's audio. Any thread but the capture's worker. */
    AgentToolResult handleListenToolCall (const std::string& argumentsJSON);
    /** The general agent's listen: starts the capture when it is off, waits
        4.5 s for audio (through the step's queue), reports, and stops a
        capture it started. Message thread. */
    assistant::AssistantTask<AgentToolResult> executeListen (std::string argumentsJSON, assistant::StepContext step);

    /** Message thread (they call the engine). */
    AgentToolResult handleGetPluginParametersToolCall (const std::string& argumentsJSON);
    AgentToolResult handleTransportControlToolCall (const std::string& argumentsJSON);
    /** The music context from a snapshot (none: transport only). */
    AgentToolResult musicContextResult (const std::optional<AutoMixSnapshot>& snapshot);
    /** The transport of the engine the agent listens to: playing, the
        position and the session's length; none without one. Message thread. */
    struct Transport
    {
        bool isPlaying = false;
        float position = 0.0f, duration = 0.0f;
    };
    std::optional<Transport> transport() const;

    /** The tool texts of the service, as sent. */
    static std::string tickLimitText();
    static std::string mustWaitText();

private:
    struct Tick;

    std::shared_ptr<ZorviEngineBindings> engine() const { return engineInstance.lock(); }

    std::variant<std::string, AIError> sendAgentRequest (const std::string& input, const std::string& token, const std::string& systemPrompt,
                                                         const std::shared_ptr<const CancellationToken>& cancellation);
    /** A call within the tick's limit (the exchange answers those past it). */
    AgentToolResult answerToolCall (Tick& tick, const std::string& toolName, const std::string& argumentsJSON);
    AgentToolResult executeToolCallWithTimeout (Tick& tick, const std::string& toolName, const std::string& argumentsJSON);
    AgentToolResult handleGetMusicContextToolCall (Tick& tick);
    /** Runs work on the message thread and waits for it; false when the
        tick ended first. */
    bool onMainThread (Tick& tick, std::function<void()> work);

    Services services;
    std::unique_ptr<MasterOutputCapture> audio;

    /** Guards only the tick in flight and its connection. */
    std::mutex stateLock;
    std::shared_ptr<WebSocketConnection> activeSocket;
    Tick* activeTick = nullptr;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace korimbale
