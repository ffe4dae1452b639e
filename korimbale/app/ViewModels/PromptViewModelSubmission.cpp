// One assistant request, from the composer to the reply in the conversation:
// sending and cancelling, the session snapshots, the routing, the provider
// call, the reply's actions through the executor, the text rebuilt from what
// they did, the mix continuation and the one failure path of every await.
#include "PromptViewModel.h"

#include "../Assistant/AIResponseParser.h"
#include "../Assistant/AssistantText.h"
#include "../Assistant/PublicationAwait.h"
#include "../Assistant/UnicodeText.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"

#include "ZorviEngineBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korimbale
{
using assistant::AssistantTask;
using assistant::lowercased;
using assistant::trimBlanksAndLineBreaks;

namespace
{
const TypeLog log ("PromptViewModel: ");

void line (const std::string& text)
{
    logLine (juce::String::fromUTF8 (text.c_str()));
}

std::string printed (const char* format, double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, value);
    return buffer;
}

std::string formatBarsBeats (double seconds, double tempo)
{
    return MusicContextBuilder::formatBarsBeats (std::isfinite (seconds) ? seconds : 0.0, std::isfinite (tempo) ? tempo : 0.0);
}

std::string trackTypeName (TrackType type)
{
    switch (type)
    {
        case TrackType::audio:
            return "audio";
        case TrackType::midi:
            return "midi";
        case TrackType::stem:
            return "stem";
        case TrackType::aux:
            return "aux";
        case TrackType::master:
            return "master";
    }
    return "audio";
}

const char* const agentToolUseBlock =
    "\n## Tool use (agent provider)\n- You may call tools repeatedly (tool -> tool_result -> next tool).\n- Prefer non-destructive tools before "
    "destructive ones.\n- If you generate audio, use the `generate_audio` tool (do NOT output base64 audio).\n- If you generate MIDI, include "
    "`MIDI_NOTES:` JSON in your response (do NOT call tools for MIDI unless explicitly asked).\n- CRITICAL: `MIDI_NOTES` MUST be STRICT JSON. Do "
    "NOT include comments, trailing commas, or arithmetic like `4.0 + 1.0`. All numeric fields must be plain numbers.\n\n## MIDI note mapping\n- "
    "Dravo presets use standard GM MIDI note mapping for drums (kick=36, snare=38, hi-hat=42, etc.).\n- Select a Dravo preset from the available "
    "presets list that matches the desired instrument.";

const char* const providerOnlyToolUseBlock =
    "\n## Tool use (agent provider only)\n- You may call tools repeatedly to complete the request (tool -> tool_result -> next tool).\n- Prefer "
    "verifying state with non-destructive tools (e.g. list/select) before destructive operations.\n- If you are unsure, ask a clarifying question "
    "OR call a read-only tool to inspect state.\n- When finished, provide a concise summary of what you did.";

/** How a request's body ended. */
struct Outcome
{
    enum class Kind
    {
        /** Nothing was started (blank text, the view model gone). */
        none,
        done,
        cancelled,
        failed
    };
    Kind kind = Kind::done;
    std::string description;
    std::string errorType;
    /** The session may hold changes of this request (the engine wait follows a failure too). */
    bool sessionMayHaveChanged = false;
};

Outcome failed (std::string description, std::string type, bool changed = false)
{
    return { Outcome::Kind::failed, std::move (description), std::move (type), changed };
}

Outcome cancelled (bool changed = false)
{
    return { Outcome::Kind::cancelled, {}, {}, changed };
}

Outcome done()
{
    return { Outcome::Kind::done, {}, {}, false };
}

/** Ends a request's body where it finds its cancellation. */
struct RequestCancelled
{
};

std::string removeAll (std::string text, const std::string& what)
{
    return assistant::replaceAll (std::move (text), what, "");
}
} // namespace

/** The running request: its steps' context (queue and token) and the wake-up
    of the await that cancellation must not wait for. */
struct PromptViewModel::Request
{
    assistant::StepContext step;
    std::function<void()> wake;

    void cancel()
    {
        step.cancel();
        if (auto w = std::exchange (wake, nullptr))
            step.scheduler->post (std::move (w));
    }
};

/** One music-context build and those waiting for it. */
struct PromptViewModel::ContextBuild
{
    assistant::StepContext step;
    MusicContextBuildConfig config;
    bool finished = false;
    std::vector<std::function<void()>> waiters;

    void finish()
    {
        finished = true;
        for (auto& w : std::exchange (waiters, {}))
            w();
    }
};

PromptViewModel::~PromptViewModel()
{
    // Closing the window ends the request: its steps find the view model gone.
    if (inFlightPromptTask != nullptr)
        inFlightPromptTask->cancel();
    if (contextBuildTask != nullptr)
        contextBuildTask->step.cancel();
}

std::shared_ptr<PromptViewModel::Request> PromptViewModel::makeRequest() const
{
    auto request = std::make_shared<Request>();
    request->step = assistant::StepContext::on (services.scheduler);
    request->step.runOffMessageThread = services.runOffMessageThread;
    return request;
}

//==============================================================================
void PromptViewModel::sendOrStopPrompt()
{
    if (isProcessing.get())
    {
        cancelCurrentPrompt();
        return;
    }
    startSubmission (std::nullopt, true);
}

void PromptViewModel::sendPrompt (const std::string& text, bool addUserMessage)
{
    if (isProcessing.get())
    {
        cancelCurrentPrompt();
        return;
    }
    const auto trimmed = trimBlanksAndLineBreaks (text);
    if (trimmed.empty())
        return;
    startSubmission (trimmed, addUserMessage);
}

void PromptViewModel::startSubmission (std::optional<std::string> promptOverride, bool addUserMessage)
{
    if (inFlightPromptTask != nullptr)
        inFlightPromptTask->cancel();
    // What a cancelled earlier request recorded belongs to it, not to this one.
    inFlightOriginalPromptText.reset();
    inFlightUserMessageId.reset();
    inFlightOriginalChatTitle.reset();
    auto request = makeRequest();
    inFlightPromptTask = request;
    runSubmission (weakSelf.ref(), request, std::move (promptOverride), addUserMessage).start();
}

AssistantTask<void> PromptViewModel::submitPrompt (std::optional<std::string> promptOverride, bool addUserMessage)
{
    auto request = inFlightPromptTask != nullptr ? inFlightPromptTask : makeRequest();
    return runSubmission (weakSelf.ref(), request, std::move (promptOverride), addUserMessage);
}

void PromptViewModel::markPluginOptionSelected (const juce::Uuid& messageId, const juce::Uuid& optionId)
{
    auto history = conversationHistory.get();
    for (auto& m : history)
        if (m.id == messageId)
        {
            m.selectedPluginOptionId = optionId;
            conversationHistory = std::move (history);
            syncActiveChatStateFromPublished();
            return;
        }
}

void PromptViewModel::cancelCurrentPrompt()
{
    if (auto request = std::exchange (inFlightPromptTask, nullptr))
        request->cancel();
    // The agent's connection would close here; no agent provider is registered yet.
    endAutoMixRunOnCancel();
    rollbackCancelledPromptUI();
    isProcessing = false;
}

void PromptViewModel::rollbackCancelledPromptUI()
{
    if (inFlightOriginalPromptText && ! inFlightOriginalPromptText->empty())
        promptText = *inFlightOriginalPromptText;
    if (inFlightOriginalChatTitle)
    {
        auto threads = chatThreads.get();
        for (auto& t : threads)
            if (t.id == activeChatId.get())
            {
                if (t.title != *inFlightOriginalChatTitle)
                {
                    t.title = *inFlightOriginalChatTitle;
                    chatThreads = std::move (threads);
                }
                break;
            }
    }
    if (inFlightUserMessageId)
    {
        auto history = conversationHistory.get();
        const auto found = std::find_if (history.begin(), history.end(), [&] (const ConversationMessage& m) { return m.id == *inFlightUserMessageId; });
        if (found != history.end())
        {
            history.erase (found, history.end());
            conversationHistory = std::move (history);
            syncActiveChatStateFromPublished();
        }
    }
}

void PromptViewModel::maybeUpdateActiveChatTitle (const std::string& prompt)
{
    auto threads = chatThreads.get();
    for (auto& t : threads)
        if (t.id == activeChatId.get())
        {
            const auto title = trimBlanksAndLineBreaks (t.title);
            if (! title.empty() && lowercased (title) != "new chat")
                return;
            const auto derived = deriveChatTitle (prompt);
            if (! derived)
                return;
            t.title = *derived;
            chatThreads = std::move (threads);
            return;
        }
}

void PromptViewModel::appendMessage (ConversationMessage message)
{
    auto history = conversationHistory.get();
    history.push_back (std::move (message));
    conversationHistory = std::move (history);
}

void PromptViewModel::handleToolCallStep (const std::string& label, bool isComplete, bool success)
{
    auto history = conversationHistory.get();
    const auto isAssistant = [] (const ConversationMessage& m) { return m.role == MessageRole::assistant; };
    const auto last = std::find_if (history.rbegin(), history.rend(), isAssistant);
    if (last == history.rend())
    {
        auto m = ConversationMessage::make (MessageRole::assistant, "");
        m.toolCallSteps.push_back ({ juce::Uuid(), label, isComplete, success });
        history.push_back (std::move (m));
    }
    else if (! isComplete)
        last->toolCallSteps.push_back ({ juce::Uuid(), label, false, true });
    else
    {
        bool completed = false;
        for (auto m = history.rbegin(); m != history.rend() && ! completed; ++m)
        {
            if (! isAssistant (*m))
                continue;
            for (auto s = m->toolCallSteps.rbegin(); s != m->toolCallSteps.rend(); ++s)
                if (s->label == label && ! s->isComplete)
                {
                    s->isComplete = true;
                    s->success = success;
                    completed = true;
                    break;
                }
        }
        if (! completed)
            last->toolCallSteps.push_back ({ juce::Uuid(), label, true, success });
    }
    conversationHistory = std::move (history);
    syncActiveChatStateFromPublished();
}

//==============================================================================
std::shared_ptr<ZorviEngineBindings> PromptViewModel::engineInstance() const
{
    return engineManager != nullptr ? engineManager->getEngineInstance() : nullptr;
}

SessionContext PromptViewModel::buildCurrentSessionContext() const
{
    SessionContext c;
    if (mixerViewModel != nullptr)
    {
        c.tracks = mixerViewModel->tracks.get();
        c.masterTrack = mixerViewModel->masterTrack.get();
    }
    log ("Building session context with " + juce::String ((int) c.tracks.size()) + " tracks");
    if (transportViewModel != nullptr)
    {
        c.isPlaying = transportViewModel->isPlaying.get();
        c.currentTime = (double) transportViewModel->currentTime.get();
    }
    c.isRecording = false;
    const auto* edit = editViewModel.get();
    // The session's own tempo: a generated clip records it and the
    // suggestions offer it plus 10.
    c.tempo = edit != nullptr ? (double) edit->bpm.get() : 120.0;
    auto& settings = services.settings;
    c.userPreferences.preferredGenre = settings.string ("preferred_genre");
    c.userPreferences.mixingStyle = settings.string ("mixing_style");
    c.userPreferences.autoSaveEnabled = settings.flag ("auto_save_enabled").value_or (false);
    c.userPreferences.defaultTempo = settings.number ("default_tempo").value_or (0.0);
    if (edit != nullptr)
    {
        c.selectedTrackIndices = edit->selectedTrackIndices.get();
        c.cursorTrackIndex = edit->cursorTrackIndex.get();
        c.cursorPosition = (double) edit->cursorTime.get();
        c.allClips = edit->clips.get();
        for (const auto& clip : c.allClips)
            if (clip.isSelected)
                c.selectedClips.push_back (clip);
    }
    return c;
}

AssistantTask<void> PromptViewModel::buildMusicContext (bool skipExpensiveOperations, bool includePluginInfo)
{
    return awaitContextBuild (weakSelf.ref(), makeRequest(), { skipExpensiveOperations, includePluginInfo });
}

AssistantTask<void> PromptViewModel::awaitContextBuild (WeakRef<PromptViewModel> weak, std::shared_ptr<Request> request, MusicContextBuildConfig config)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;
    std::shared_ptr<ContextBuild> build;
    if (vm->isBuildingContext.get() && vm->contextBuildTask != nullptr && ! vm->contextBuildTask->finished)
    {
        if (vm->inFlightContextBuildConfig && vm->inFlightContextBuildConfig->serves (config))
        {
            log ("Context build already in progress (sufficient), awaiting...");
            build = vm->contextBuildTask;
        }
        else
            log ("Context build in progress (insufficient), cancelling + rebuilding...");
    }
    if (build == nullptr)
    {
        if (vm->contextBuildTask != nullptr)
            vm->contextBuildTask->step.cancel();
        build = std::make_shared<ContextBuild>();
        build->step = assistant::StepContext::on (vm->services.scheduler);
        build->step.runOffMessageThread = vm->services.runOffMessageThread;
        build->config = config;
        vm->inFlightContextBuildConfig = config;
        vm->contextBuildTask = build;
        runContextBuild (weak, build).start();
    }
    if (build->finished)
        co_return;
    // The request waits for the build, or for its own cancellation.
    auto wait = [build, request] (std::function<void (bool)> deliver) {
        build->waiters.push_back ([deliver] { deliver (true); });
        request->wake = [deliver] { deliver (false); };
    };
    auto awaited = assistant::completion<bool> (request->step, wait);
    co_await awaited;
    request->wake = nullptr;
}

AssistantTask<void> PromptViewModel::runContextBuild (WeakRef<PromptViewModel> weak, std::shared_ptr<ContextBuild> build)
{
    auto* vm = weak.get();
    if (vm == nullptr)
    {
        build->finish();
        co_return;
    }
    const auto config = build->config;
    vm->isBuildingContext = true;
    vm->errorMessage = std::nullopt;
    log (config.skipExpensiveOperations ? "Starting to build music context (skipping expensive operations)..." : "Starting to build music context...");
    std::optional<std::string> error;
    std::optional<MusicContext> music;
    SessionContext session;
    try
    {
        session = vm->buildCurrentSessionContext();
        if (! build->step.isCancelled())
        {
            auto builder = *vm->contextBuilder;
            auto task = builder.buildContext (session, config.skipExpensiveOperations, config.includePluginInfo, build->step);
            music = co_await task;
        }
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    vm = weak.get();
    if (vm == nullptr)
    {
        build->finish();
        co_return;
    }
    if (error)
    {
        vm->errorMessage = "Failed to build context: " + *error;
        line ("PromptViewModel: \xE2\x9D\x8C Error building context: " + *error);
    }
    else if (build->step.isCancelled() || ! music)
        log ("Context build was cancelled");
    else
    {
        line ("PromptViewModel: \xE2\x9C\x85 Built music context with " + std::to_string (music->availablePlugins.size()) + " plugins and "
              + std::to_string (music->pluginParameters.size()) + " plugin parameter sets");
        vm->musicContext = *music;
        vm->currentContext = session;
    }
    vm->isBuildingContext = false;
    vm->inFlightContextBuildConfig.reset();
    log ("Finished building context");
    build->finish();
}

AssistantTask<void> PromptViewModel::waitForEngineCompletion()
{
    if (engineManager == nullptr)
    {
        log ("No engine manager available for completion tracking");
        return []() -> AssistantTask<void> { co_return; }();
    }
    return [] (Published<std::string>& timeline, Scheduler& queue) -> AssistantTask<void> {
        auto publication = assistant::nextPublication (timeline, queue, engineCompletionTimeoutSeconds);
        const bool published = co_await publication;
        log (published ? "Timeline updated, engine operations complete" : "Engine completion wait timed out; continuing");
    }(engineManager->timeline, services.scheduler);
}

void PromptViewModel::startEngineWait()
{
    // The request does not wait for the engine; this runs on its own.
    auto wait = waitForEngineCompletion();
    std::move (wait).start();
}

//==============================================================================
namespace
{
/** What the reply stage needs of the request stage. */
struct Prepared
{
    std::string modelPrompt;
    bool agentFlow = false;
    std::map<std::string, float> capturedVolumes;
    std::optional<std::pair<double, double>> selectionRange;
    SessionContext session;
    MusicContext music;
    double startTime = 0.0;
};
} // namespace

AssistantTask<void> PromptViewModel::runSubmission (WeakRef<PromptViewModel> weak, std::shared_ptr<Request> request,
                                                    std::optional<std::string> promptOverride, bool addUserMessage)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;
    auto& step = request->step;

    // 1. The text; a blank one does nothing at all.
    const std::string text = promptOverride ? *promptOverride : vm->promptText.get();
    if (trimBlanksAndLineBreaks (text).empty())
    {
        if (vm->inFlightPromptTask == request)
            vm->inFlightPromptTask = nullptr;
        co_return;
    }

    // 2. The composer's text and the thread's title, for a cancel to put back.
    if (! promptOverride)
    {
        vm->inFlightOriginalPromptText = text;
        for (const auto& t : vm->chatThreads.get())
            if (t.id == vm->activeChatId.get())
            {
                vm->inFlightOriginalChatTitle = t.title;
                break;
            }
        vm->promptText = std::string();
    }

    Outcome outcome;
    Prepared p;
    bool continues = false;
    std::vector<ActionResult> results;
    bool anySucceeded = false;
    try
    {
        // 3. 4. 5.
        p.modelPrompt = text;
        vm->errorMessage = std::nullopt;
        vm->isProcessing = true;
        // Only the request's length leaves the program with the event: its
        // words are the person's own.
        vm->services.analytics.track ("ai_prompt_sent", { { "mode", vm->mode.get() },
                                                          { "prompt_length", (std::int64_t) assistant::characterCount (text) },
                                                          { "has_attachments", false },
                                                          { "is_streaming", vm->isRealtimeStreaming.get() } });
        if (addUserMessage)
        {
            // A request the person sends starts its own count of mix passes:
            // the cap holds within one mix, not for the rest of the chat.
            vm->mixContinuationCount = 0;
            auto message = ConversationMessage::make (MessageRole::user, text);
            message.selectionContextLabel = vm->makeSelectionContextLabelForMessage();
            vm->inFlightUserMessageId = message.id;
            vm->appendMessage (std::move (message));
            vm->syncActiveChatStateFromPublished();
            vm->maybeUpdateActiveChatTitle (text);
        }

        // 6. No agent provider is registered yet: only the provider choice can make the agent flow.
        const bool agentServiceAvailable = false;
        p.agentFlow = agentServiceAvailable || lowercased (trimBlanksAndLineBreaks (vm->currentProvider.get())) == "zorvi agent";

        // 7. The volumes before an agent mix.
        if (p.agentFlow && vm->autoMixPreVolumes.empty() && vm->mixerViewModel != nullptr)
            if (const auto engine = vm->engineInstance())
                for (const auto& t : vm->mixerViewModel->tracks.get())
                {
                    const auto id = std::to_string (t.engineTrackId);
                    p.capturedVolumes[id] = engine->getVolume (id);
                }

        // 8.
        if (step.isCancelled())
            outcome = cancelled();
        else
        {
            // 9. Routing.
            if (! agentServiceAvailable && (vm->shouldDefaultToAudioGenerationWhenNoSelection (text) || vm->isAudioMode.get()))
            {
                auto build = awaitContextBuild (weak, request, { false, false });
                co_await build;
                vm = weak.get();
                if (vm == nullptr)
                    co_return;
                // Audio generation comes with the generation flows.
                outcome = step.isCancelled() ? cancelled() : failed ("Audio generation is not built yet.", "AIError");
            }
            else
            {
                const bool generation = vm->isGenerationRequest (text);
                const bool generationOrAnalysis = generation || isSessionAnalysisRequest (text);
                const bool includePluginInfo = isPluginAdjustmentRequest (text) || (generation && lowercased (vm->mode.get()) == "midi");
                {
                    auto build = awaitContextBuild (weak, request, { ! generationOrAnalysis, includePluginInfo });
                    co_await build;
                }
                vm = weak.get();
                if (vm == nullptr)
                    co_return;
                if (step.isCancelled())
                    throw RequestCancelled();

                // 10. The session snapshot.
                p.session = vm->currentContext.get() ? *vm->currentContext.get() : vm->buildCurrentSessionContext();

                // 11. The selected range.
                const auto* edit = vm->editViewModel.get();
                if (generation && (lowercased (vm->mode.get()) == "midi" || p.agentFlow) && edit != nullptr && edit->hasActiveSelection.get()
                    && edit->selectionEndTime.get() > edit->selectionStartTime.get())
                {
                    const float start = edit->selectionStartTime.get(), end = edit->selectionEndTime.get(), tempo = edit->bpm.get();
                    const auto seconds = printed ("%.2f", (double) (end - start));
                    const auto bars = printed ("%.2f", (double) ((end - start) / (60.0f / tempo * 4.0f)));
                    const auto tempoWhole = std::to_string (std::isfinite (tempo) ? (long long) tempo : 0LL);
                    const auto startPosition = formatBarsBeats (start, tempo), endPosition = formatBarsBeats (end, tempo);
                    const auto& selected = edit->selectedTrackIndices.get();
                    const auto& tracks = edit->tracks.get();
                    std::optional<std::pair<std::int64_t, Track>> target;
                    if (! selected.empty())
                    {
                        const auto index = *selected.begin();
                        if (index >= 0 && index < (std::int64_t) tracks.size())
                            target.emplace (index, tracks[(std::size_t) index]);
                    }
                    std::string instructions;
                    const auto label = [&] {
                        return "Track " + std::to_string (target->first + 1) + " (" + target->second.name + ", " + trackTypeName (target->second.type) + ")";
                    };
                    if (target && target->second.type == TrackType::audio)
                        instructions = "- The selection is on " + label()
                                       + ".\n- You MUST generate AUDIO for this request and insert it into the selection range (call `generate_audio` with "
                                         "insert=\"selection\"). Do NOT output MIDI_NOTES.\n- The generated audio MUST be EXACTLY "
                                       + seconds + " seconds long.";
                    else if (target && target->second.type == TrackType::midi)
                        instructions = "- The selection is on " + label()
                                       + ".\n- You MUST generate MIDI for this request. Do NOT call `generate_audio` unless the user explicitly asked for "
                                         "audio.\n- In your MIDI_NOTES JSON, you MUST set \"clipLength\" to EXACTLY "
                                       + seconds + " (seconds).\n- Every note MUST satisfy: startTime >= 0 and (startTime + duration) <= clipLength.";
                    else
                        instructions = "- If you choose MIDI generation: you MUST generate a MIDI clip that is EXACTLY this duration.\n- In your MIDI_NOTES "
                                       "JSON, you MUST set \"clipLength\" to EXACTLY "
                                       + seconds
                                       + " (seconds).\n- Every note MUST satisfy: startTime >= 0 and (startTime + duration) <= clipLength.\n- If you choose "
                                         "audio generation: generate/insert audio that fits this exact duration (trim if needed) and starts at the "
                                         "selection start.";
                    const auto rangeLine = "- The user has selected a time range in the DAW: " + startPosition + " \xE2\x86\x92 " + endPosition
                                           + " (duration: " + seconds + "s \xE2\x89\x88 " + bars + " bars at " + tempoWhole + " BPM).\n";
                    if (p.agentFlow)
                        p.modelPrompt += "\nConstraints (SELECTION RANGE - STRICT):\n" + rangeLine + instructions;
                    else
                        p.modelPrompt += "\nConstraints (MIDI RANGE - STRICT):\n" + rangeLine
                                         + "- You MUST generate a MIDI clip that is EXACTLY this duration.\n- In your MIDI_NOTES JSON, you MUST set "
                                           "\"clipLength\" to EXACTLY "
                                         + seconds
                                         + " (seconds).\n- Every note MUST satisfy: startTime >= 0 and (startTime + duration) <= clipLength.\n- Do NOT "
                                           "output any notes outside this range. If you need space, use silence/rests (no notes), not a longer clip.";
                    p.selectionRange.emplace ((double) start, (double) end);
                }

                // 12. A key or scale the person asked for.
                if (const auto requested = MusicContextRules::extractUserRequestedKeyOrScale (text))
                    if (lowercased (vm->mode.get()) == "midi" || lowercased (text).find ("midi") != std::string::npos)
                        p.modelPrompt += "\nConstraints (KEY/SCALE OVERRIDE - STRICT):\n- The user explicitly requested: " + *requested
                                         + ".\n- You MUST follow the user's requested key/mode/scale exactly.\n- If the session key or detected chord "
                                           "progression conflicts, IGNORE the session context and follow the user's request.";

                // 13. The music snapshot.
                if (vm->musicContext.get())
                    p.music = *vm->musicContext.get();
                else
                {
                    auto builder = *vm->contextBuilder;
                    auto task = builder.buildContext (p.session, ! generationOrAnalysis, includePluginInfo, step);
                    auto built = co_await task;
                    vm = weak.get();
                    if (vm == nullptr)
                        co_return;
                    if (! built)
                        throw std::runtime_error ("The session could not be read.");
                    p.music = *built;
                }

                // 14. 15. Options.
                p.startTime = juce::Time::getMillisecondCounterHiRes() / 1000.0;
                AIOptions options;
                if (p.agentFlow)
                {
                    options.systemPrompt = vm->buildAgentSystemPrompt (p.music) + agentToolUseBlock;
                    options.temperature = 0.3;
                }
                else if (generation || isSessionAnalysisRequest (text))
                    options.temperature = 0.7;
                else
                {
                    options.systemPrompt = buildActionSystemPrompt (p.music);
                    if (lowercased (trimBlanksAndLineBreaks (vm->currentProvider.get())) == "zorvi agent")
                        *options.systemPrompt += providerOnlyToolUseBlock;
                    options.temperature = 0.3;
                }

                // 18. The provider call, which a cancel does not wait for.
                std::optional<AIResult> answer;
                if (! step.isCancelled())
                {
                    auto service = vm->aiService;
                    const auto music = p.music;
                    const ContextSystemPrompt contextPrompt = [music] { return music.systemPrompt(); };
                    auto ask = [service, request, prompt = p.modelPrompt, contextPrompt, options] (std::function<void (std::optional<AIResult>)> deliver) {
                        request->wake = [deliver] { deliver (std::nullopt); };
                        service->processPrompt (
                            prompt, contextPrompt, options, [deliver] (const AIResult& r) { deliver (r); }, request->step.cancellation);
                    };
                    auto call = assistant::completion<std::optional<AIResult>> (step, ask);
                    answer = co_await call;
                    request->wake = nullptr;
                }
                vm = weak.get();
                if (vm == nullptr)
                    co_return;

                if (step.isCancelled() || ! answer)
                    outcome = cancelled();
                else if (const auto* error = std::get_if<AIError> (&*answer))
                    outcome = failed (error->description(), "AIError");
                else
                {
                    // Reply handling: 2. 3.
                    const double elapsed = juce::Time::getMillisecondCounterHiRes() / 1000.0 - p.startTime;
                    auto parsed = std::get<AIResponse> (*answer);
                    if (p.agentFlow)
                    {
                        // The agent changes the session through its tool calls; action
                        // lines it writes as well are shown stripped, never run (each
                        // change would happen twice). Only its MIDI payload is placed.
                        std::vector<AIAction> midiOnly;
                        for (const auto& a : parsed.actions)
                            if (a.type == AIAction::ActionType::midiOperation && a.parameters.value ("operation", std::string()) == "create_midi")
                            {
                                midiOnly.push_back (a);
                                break;
                            }
                        parsed.actions = std::move (midiOnly);
                    }
                    // 5. 6.
                    vm->lastResponse = parsed;
                    vm->services.analytics.track ("ai_response_received", { { "mode", vm->mode.get() },
                                                                            { "response_length", (std::int64_t) assistant::characterCount (parsed.message) },
                                                                            { "response_time_ms", (std::int64_t) (elapsed * 1000.0) },
                                                                            { "has_actions", ! parsed.actions.empty() },
                                                                            { "action_count", (std::int64_t) parsed.actions.size() },
                                                                            { "provider", parsed.provider } });
                    // 7. The MIDI payload.
                    const AIAction* midiAction = nullptr;
                    for (const auto& a : parsed.actions)
                        if (a.type == AIAction::ActionType::midiOperation && a.parameters.is_object() && a.parameters.contains ("operation")
                            && a.parameters["operation"].is_string() && a.parameters["operation"].get<std::string>() == "create_midi")
                        {
                            midiAction = &a;
                            break;
                        }
                    std::optional<std::string> midiDescription;
                    std::optional<std::vector<json::Json>> noteDictionaries;
                    std::optional<double> clipLength;
                    const auto listOfDictionaries = [] (const json::Json& v) -> std::optional<std::vector<json::Json>> {
                        if (! v.is_array() || ! std::all_of (v.begin(), v.end(), [] (const json::Json& e) { return e.is_object(); }))
                            return std::nullopt;
                        return std::vector<json::Json> (v.begin(), v.end());
                    };
                    std::optional<GeneratedClipMetadata> metadata;
                    if (midiAction != nullptr)
                    {
                        const auto& params = midiAction->parameters;
                        if (params.contains ("description") && params["description"].is_string())
                            midiDescription = params["description"].get<std::string>();
                        if (params.contains ("midiNotes"))
                            noteDictionaries = listOfDictionaries (params["midiNotes"]);
                        if (params.contains ("clipLength") && params["clipLength"].is_number() && std::isfinite (params["clipLength"].get<double>()))
                            clipLength = params["clipLength"].get<double>();
                        if (! noteDictionaries)
                            if (const auto payload = extractMidiNotesJsonString (parsed.message))
                                if (const auto document = json::parse (*payload, AIResponseParser::maximumJsonDepth))
                                    if (document->is_object() && document->contains ("notes"))
                                        noteDictionaries = listOfDictionaries ((*document)["notes"]);
                        std::optional<std::string> generationContext;
                        const auto contextLines = buildMidiGenerationContext (
                            p.session, p.selectionRange ? std::optional<double> (p.selectionRange->first) : std::nullopt,
                            p.selectionRange ? std::optional<double> (p.selectionRange->second) : std::nullopt);
                        if (! contextLines.empty())
                            generationContext = assistant::joinLines (contextLines, ", ");
                        metadata.emplace (p.modelPrompt, generationContext, parsed.provider, clipLength,
                                          Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0), text, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt);
                    }

                    // 8. 9. The actions.
                    if (step.isCancelled())
                        outcome = cancelled();
                    else
                    {
                        auto executor = vm->actionExecutor;
                        executor->setPendingMidiMetadata (metadata, std::nullopt);
                        if (! parsed.actions.empty())
                        {
                            auto run = executor->executeActions (parsed.actions, p.session, step.cancellation);
                            results = co_await run;
                        }
                        vm = weak.get();
                        if (vm == nullptr)
                            co_return;
                        anySucceeded = std::any_of (results.begin(), results.end(), [] (const ActionResult& r) { return r.success; });
                        if (step.isCancelled())
                            outcome = cancelled (anySucceeded);
                        else
                        {
                            // 11. The text of what happened.
                            const auto modified = modifyResponseBasedOnResults (parsed, results, text);
                            auto display = stripActionLines (modified.message);
                            // 12. The MIDI summary and colour come with the generation flows: none yet.
                            if (p.agentFlow)
                                display = redactURLsForDisplay (display);
                            // 14. Plug-in options of the first result.
                            std::optional<std::vector<PluginOption>> pluginOptions;
                            if (! results.empty() && results.front().details.is_object() && results.front().details.contains ("pluginOptions"))
                            {
                                const auto& list = results.front().details["pluginOptions"];
                                if (list.is_array())
                                {
                                    std::vector<PluginOption> options;
                                    bool all = true;
                                    for (const auto& o : list)
                                    {
                                        auto decoded = PluginOption::fromJson (o);
                                        if (! decoded)
                                        {
                                            all = false;
                                            break;
                                        }
                                        options.push_back (std::move (decoded).value());
                                    }
                                    if (all)
                                        pluginOptions = std::move (options);
                                }
                            }
                            // 15. The notes.
                            std::optional<std::vector<MidiNote>> notes;
                            if (noteDictionaries)
                            {
                                notes.emplace();
                                for (const auto& d : *noteDictionaries)
                                    if (auto n = noteFromDictionary (d))
                                        notes->push_back (*n);
                                double bars = 0.0;
                                if (! clipLength)
                                {
                                    double latest = 0.0;
                                    for (const auto& n : *notes)
                                        latest = std::max (latest, n.startTime + n.duration);
                                    clipLength = ! notes->empty() && latest > 0.0 ? latest : 4.0;
                                }
                                else
                                {
                                    const double tempo = edit != nullptr ? (double) edit->bpm.get() : 120.0;
                                    bars = *clipLength / (60.0 / tempo * 4.0);
                                }
                                vm->services.analytics.track ("ai_midi_generated", { { "note_count", (std::int64_t) notes->size() },
                                                                                     { "duration_bars", bars },
                                                                                     { "model", std::get<AIResponse> (*answer).provider },
                                                                                     { "generation_time_ms", (std::int64_t) (elapsed * 1000.0) } });
                            }
                            // 16. Clamped to the selection in MIDI mode.
                            edit = vm->editViewModel.get();
                            if (lowercased (vm->mode.get()) == "midi" && edit != nullptr && edit->hasActiveSelection.get()
                                && edit->selectionStartTime.get() < edit->selectionEndTime.get())
                            {
                                const double length = (double) (edit->selectionEndTime.get() - edit->selectionStartTime.get());
                                if (notes)
                                    notes = clampNotes (*notes, length);
                                clipLength = length;
                                line ("\xF0\x9F\x8E\xB5 MIDI clamped to selection duration: " + printed ("%g", length) + "s");
                            }
                            // 17. 18. The continuation marker.
                            const bool hasMarker = display.find (continuationMarker) != std::string::npos;
                            if (p.agentFlow && hasMarker)
                            {
                                if (vm->mixContinuationCount < maxMixContinuations)
                                    continues = true;
                                else
                                    line ("PromptViewModel: Hit max mix continuations (" + std::to_string (maxMixContinuations) + ") \xE2\x80\x94 forcing completion");
                            }
                            if (hasMarker)
                                display = trimBlanksAndLineBreaks (removeAll (display, continuationMarker));
                            // 19. The mix's volumes before and after.
                            bool mixingComplete = false;
                            if (! vm->autoMixPlugins.empty())
                            {
                                if (vm->autoMixPreVolumes.empty() && ! p.capturedVolumes.empty())
                                    vm->autoMixPreVolumes = p.capturedVolumes;
                                if (! continues && ! vm->autoMixPreVolumes.empty())
                                {
                                    if (const auto engine = vm->engineInstance())
                                    {
                                        vm->autoMixPostVolumes.clear();
                                        for (const auto& [id, before] : vm->autoMixPreVolumes)
                                            vm->autoMixPostVolumes[id] = engine->getVolume (id);
                                        vm->mixContinuationCount = 0;
                                    }
                                    mixingComplete = true;
                                }
                            }
                            // 20. The reply.
                            auto reply = ConversationMessage::make (MessageRole::assistant, display);
                            reply.pluginOptions = pluginOptions;
                            reply.midiNotes = notes;
                            reply.midiClipLength = clipLength;
                            reply.midiDescription = midiDescription;
                            reply.isMixingComplete = mixingComplete;
                            vm->appendMessage (std::move (reply));

                            if (continues)
                            {
                                // 21. The next pass of the mix, nested in this request.
                                ++vm->mixContinuationCount;
                                line ("PromptViewModel: Agent signaled [CONTINUE_MIX] \xE2\x80\x94 auto-continuing (pass " + std::to_string (vm->mixContinuationCount)
                                      + "/" + std::to_string (maxMixContinuations) + ")");
                                if (! promptOverride)
                                    vm->promptText = std::string();
                                auto rest = assistant::pause (step, 0.5);
                                co_await rest;
                                vm = weak.get();
                                if (vm == nullptr)
                                    co_return;
                                if (step.isCancelled())
                                    outcome = cancelled (anySucceeded);
                                else
                                {
                                    auto next = runSubmission (weak, request, std::string (continuationPrompt), false);
                                    co_await next;
                                    vm = weak.get();
                                    if (vm == nullptr)
                                        co_return;
                                    outcome = done();
                                }
                            }
                            else
                            {
                                // 22. Finished: new suggestions, and the engine wait on its own.
                                vm->suggestions = generateSuggestions (p.session);
                                if (! promptOverride)
                                    vm->promptText = std::string();
                                if (anySucceeded && ! step.isCancelled())
                                    vm->startEngineWait();
                                outcome = done();
                            }
                        }
                    }
                }
            }
        }
    }
    catch (const RequestCancelled&)
    {
        outcome = cancelled();
    }
    catch (const std::exception& e)
    {
        outcome = failed (e.what(), "Error", anySucceeded);
    }

    vm = weak.get();
    if (vm == nullptr)
        co_return;
    // A request that a newer one replaced leaves the panel to it.
    const bool current = vm->inFlightPromptTask == nullptr || vm->inFlightPromptTask == request;
    if (current)
    {
        if (outcome.kind == Outcome::Kind::cancelled)
            vm->rollbackCancelledPromptUI();
        else if (outcome.kind == Outcome::Kind::failed && ! step.isCancelled())
        {
            line ("AI Error: " + outcome.description);
            vm->services.analytics.track ("ai_error_occurred", { { "error_type", outcome.errorType },
                                                                 { "error_message", outcome.description },
                                                                 { "mode", vm->mode.get() },
                                                                 { "provider", vm->currentProvider.get() } });
            vm->appendMessage (ConversationMessage::make (MessageRole::assistant, "Error: " + outcome.description));
            vm->syncActiveChatStateFromPublished();
        }
        if ((outcome.kind == Outcome::Kind::cancelled || outcome.kind == Outcome::Kind::failed) && outcome.sessionMayHaveChanged && ! step.isCancelled())
            vm->startEngineWait();
        // 19. The clean-up.
        if (! vm->isRealtimeStreaming.get())
            vm->isProcessing = false;
        vm->inFlightPromptTask = nullptr;
        vm->inFlightOriginalPromptText.reset();
        vm->inFlightUserMessageId.reset();
        vm->inFlightOriginalChatTitle.reset();
    }
}

} // namespace korimbale
