// The auto-mix provider's entry, its capture of the master output and its
// two listen tools; the local tools and the tick are in files of their own.
#include "ZorviAutoMixService.h"

#include "../Utils/Log.h"
#include "ListenAnalysis.h"

#include <juce_core/juce_core.h>

namespace korimbale
{
namespace
{
const TypeLog log ("ZorviAutoMixService: ");

std::string written (const json::OrderedJson& value)
{
    return json::write (value);
}

std::string errorText (const char* error, const char* message)
{
    return written (json::OrderedJson { { "error", error }, { "message", message } });
}

// The tick's listen only reads what is already captured, so its text asks for another try; the
// agent's listen has waited for audio by then, so its text points at playback.
constexpr const char* tooLittleForTick = "Not enough audio captured yet. Wait a moment and try again.";
constexpr const char* tooLittleForAgent = "Not enough audio captured. Ensure playback is active and try again.";
} // namespace

// Whatever the caller left null or empty gets a default here, so later code uses the queue and the
// connector without checking them.
ZorviAutoMixService::ZorviAutoMixService (Services s) : services (std::move (s)),
                                                        audio (std::make_unique<MasterOutputCapture>())
{
    if (services.mainQueue == nullptr)
        services.mainQueue = &Scheduler::shared();
    if (! services.connect)
        services.connect = beastWebSocketConnector();
}

ZorviAutoMixService::~ZorviAutoMixService()
{
    *alive = false;
    cancelCurrentRequest();
    // The engine must not call into a capture that is gone.
    if (isCapturing())
        stopAudioCapture();
}

bool ZorviAutoMixService::isAvailable() const
{
    // An empty std::function throws when called, so it is tested before the token is asked for.
    if (! services.accessToken)
        return false;
    const auto token = services.accessToken();
    return token.has_value() && ! token->empty();
}

AIResult ZorviAutoMixService::processPrompt (const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options,
                                             std::shared_ptr<const CancellationToken> cancellation)
{
    // The token is asked for once per tick, and that copy serves the whole exchange. A missing or
    // empty one ends the prompt before the pending audio or the socket is touched.
    const auto token = services.accessToken ? services.accessToken() : std::nullopt;
    if (! token || token->empty())
        return AIError::authenticationRequired();
    const double start = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // A system prompt that is set but empty still wins: the agent gets "" and the context is not
    // called.
    const std::string systemPrompt = options.systemPrompt ? *options.systemPrompt : (context ? context() : std::string());
    // Blocks until the exchange ends, with the agent's tool calls answered inside it, so the
    // processing time below includes the tools' time.
    auto tick = sendAgentRequest (prompt, *token, systemPrompt, cancellation);
    if (const auto* error = std::get_if<AIError> (&tick))
        return *error;
    AIResponse response;
    response.message = std::get<std::string> (std::move (tick));
    response.confidence = 1.0;
    response.processingTime = juce::Time::getMillisecondCounterHiRes() / 1000.0 - start;
    response.provider = "zorvi auto mix";
    // The constant is reported for every tick, though the request itself names a model only when
    // it carries audio.
    response.model = modelId;
    return response;
}

//==============================================================================
bool ZorviAutoMixService::isCapturing() const noexcept { return audio->isTaking(); }

void ZorviAutoMixService::startAudioCaptureOnly()
{
    if (isCapturing())
        return;
    // The shared pointer keeps the engine alive while the callback is registered.
    const auto bridge = engine();
    if (bridge == nullptr)
    {
        log (juce::String ("Failed to setup audio capture: ") + ZorviAutoMixError::audioEngineSetupFailed);
        return;
    }
    // Taking is turned on before the engine gets the closure, so the first block delivered finds
    // the capture on.
    audio->setTaking (true);
    bridge->setMasterAudioOutputCallback (audio->audioCallback());
    log ("Audio capture set up with engine callback");
    log ("Audio capture started (agent-driven mode)");
}

void ZorviAutoMixService::stopAudioCapture()
{
    // The reverse of the start: taking goes off first, then the engine loses the closure, and the
    // converter is dropped last. With the engine already gone there is no closure to take back.
    audio->setTaking (false);
    if (const auto bridge = engine())
        bridge->setMasterAudioOutputCallback ({});
    audio->dropConverter();
    log ("Audio capture stopped");
}

void ZorviAutoMixService::clearAudioBuffer() { audio->clear(); }

namespace
{
/** The master's own figures (loudness, peaks, octaves), read from both
    channels at the device's rate, beside the 16 kHz report. */
void putMasterFigures (json::OrderedJson& result, const std::optional<listen::StereoWindow>& master)
{
    // Without a master window the key is left out rather than written as null.
    if (master)
        result["master"] = listen::masterFigures (*master);
}
} // namespace

//==============================================================================
AgentToolResult ZorviAutoMixService::handleListenToolCall (const std::string&)
{
    const auto samples = audio->recentSamples (listenWindowSeconds);
    // Returning here leaves pendingListenAudio as it was. The tick is already marked as listened,
    // so another listen can only succeed in a later tick.
    if (! samples)
        return { false, errorText ("no_audio_available", tooLittleForTick) };
    const auto master = audio->recentMasterFrames (listenWindowSeconds);
    const auto wav = MasterOutputCapture::createWAVData (*samples);
    // A set base64 is what makes sendAgentRequest attach audio, and it resets it once used. A full
    // window is 4 s of 16 kHz mono at 2 bytes, 128,000 bytes before the header, or about 171,000
    // characters in base64.
    pendingListenAudio.base64 = juce::Base64::toBase64 (wav.data(), wav.size()).toStdString();
    pendingListenAudio.format = "wav";
    pendingListenAudio.modelId = modelId;
    json::OrderedJson result;
    result["deferred_audio"] = true;
    result["message"] = "Captured audio; it will be attached as real audio input on the next tick.";
    result["duration_seconds"] = listenWindowSeconds;
    result["sample_rate"] = (int) MasterOutputCapture::targetSampleRate;
    result["channels"] = 1;
    result["encoding"] = "pcm16";
    result["audio_bytes"] = wav.size();
    result["features"] = listen::computeListenAudioFeatures (*samples, MasterOutputCapture::targetSampleRate);
    putMasterFigures (result, master);
    return { true, written (result) };
}

assistant::AssistantTask<AgentToolResult> ZorviAutoMixService::executeListen (std::string, assistant::StepContext step)
{
    // The service may be destroyed during the pause, so this is taken before it and checked after
    // it, ahead of any use of a member.
    const std::weak_ptr<bool> stillHere = alive;
    // Remembered now because the start below changes the answer; a capture that was already
    // running is read at once and left on.
    const bool wasCapturing = isCapturing();
    if (! wasCapturing)
    {
        startAudioCaptureOnly();
        // The 4.5 s wait outlasts the 4 s window, leaving half a second for the first blocks to
        // arrive. It also runs when the start found no engine.
        auto wait = assistant::pause (step, listenWaitSeconds);
        co_await wait;
        if (stillHere.expired())
            co_return AgentToolResult { false, json::write (json::OrderedJson { { "error", "Tool executor unavailable" } }) };
    }
    // Both windows are read before the clean-up below, which empties the buffer.
    const auto samples = audio->recentSamples (listenWindowSeconds);
    const auto master = audio->recentMasterFrames (listenWindowSeconds);
    if (! wasCapturing)
    {
        // A capture this listen started ends with it, and its audio with it.
        stopAudioCapture();
        // Stopping keeps the samples, so they are cleared separately.
        clearAudioBuffer();
        log ("Audio capture stopped (agent-driven mode)");
    }
    // Checked only after the clean-up, so a listen without audio does not leave its own capture
    // running.
    if (! samples)
        co_return AgentToolResult { false, errorText ("no_audio_available", tooLittleForAgent) };
    // The WAV is built only for its byte count: this listen returns figures and leaves
    // pendingListenAudio alone.
    const auto wav = MasterOutputCapture::createWAVData (*samples);
    json::OrderedJson result;
    result["message"] = "Audio captured and analyzed.";
    result["duration_seconds"] = listenWindowSeconds;
    result["sample_rate"] = (int) MasterOutputCapture::targetSampleRate;
    result["channels"] = 1;
    result["audio_bytes"] = wav.size();
    result["features"] = listen::computeListenAudioFeatures (*samples, MasterOutputCapture::targetSampleRate);
    putMasterFigures (result, master);
    co_return AgentToolResult { true, written (result) };
}

// The exchange sends this for calls past the limit. The number comes from the constant that also
// sets the limit, so the two agree.
std::string ZorviAutoMixService::tickLimitText()
{
    return written (json::OrderedJson { { "error", "client_tool_call_limit_reached" },
                                        { "message", "Too many tool calls in a single tick; stop calling tools and wait for the next tick." },
                                        { "maxToolCalls", maxToolCallsPerTick } });
}

// The answer to every further tool call once a tick has listened, whichever tool it names; none of
// them is run.
std::string ZorviAutoMixService::mustWaitText()
{
    return errorText ("must_wait_after_listen",
                      "You already called listen this tick. Audio will be attached on the NEXT tick. Do not call more tools now; wait.");
}

} // namespace korimbale
