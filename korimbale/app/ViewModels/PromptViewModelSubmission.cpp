// One assistant request, from the composer to the provider's reply: sending
// and cancelling, the routing, the constraints and options, the provider
// call, and the one failure path of every await and the clean-up. The reply
// itself is PromptViewModelReply.cpp, the snapshots PromptViewModelSnapshots.cpp.
#include "PromptViewModelRequest.h"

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
#include <thread>

namespace korimbale
{
using assistant::AssistantTask;
using assistant::lowercased;
using assistant::trimBlanksAndLineBreaks;

using namespace promptrequest;

namespace
{
std::string formatBarsBeats (double seconds, double tempo)
{
    return MusicContextBuilder::formatBarsBeats (std::isfinite (seconds) ? seconds : 0.0, std::isfinite (tempo) ? tempo : 0.0);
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
} // namespace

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
    stepsCarrierId.reset();
    inFlightOriginalPromptText.reset();
    inFlightUserMessageId.reset();
    inFlightOriginalChatTitle.reset();
    auto request = makeRequest();
    request->undoStep = actionExecutor->beginRequest();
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
    // The agent's socket closes at once (1001), whichever provider is current.
    if (const auto agent = agentService())
        agent->cancelCurrentRequest();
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

void PromptViewModel::appendReplyKeepingItsSteps (ConversationMessage reply)
{
    auto history = conversationHistory.get();
    const auto carrier = std::exchange (stepsCarrierId, std::nullopt);
    if (carrier && ! history.empty() && history.back().id == *carrier && history.back().content.empty())
    {
        auto& carrier = history.back();
        reply.id = carrier.id;
        reply.timestamp = carrier.timestamp;
        reply.toolCallSteps = std::move (carrier.toolCallSteps);
        carrier = std::move (reply);
        conversationHistory = std::move (history);
        return;
    }
    appendMessage (std::move (reply));
}

void PromptViewModel::handleToolCallStep (const std::string& label, bool isComplete, bool success)
{
    auto history = conversationHistory.get();
    const auto isAssistant = [] (const ConversationMessage& m) { return m.role == MessageRole::assistant; };
    const auto last = std::find_if (history.rbegin(), history.rend(), isAssistant);
    // The first step of a request goes under that request, not under the
    // reply to the one before it: also of a request that added no bubble of
    // its own (an auto-mix pass, a plug-in choice).
    const bool afterRequest = ! history.empty() && history.back().role == MessageRole::user;
    const bool firstOfRequest = hasRequestInFlight() && ! stepsCarrierId;
    if (last == history.rend() || ((afterRequest || firstOfRequest) && ! isComplete))
    {
        auto m = ConversationMessage::make (MessageRole::assistant, "");
        m.toolCallSteps.push_back ({ juce::Uuid(), label, isComplete, success });
        // Made for the request in flight: its reply fills it.
        if (hasRequestInFlight())
            stepsCarrierId = m.id;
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

    // The auto-mix agent answers the provider "zorvi auto mix" with the engine of now.
    vm->bindAutoMixEngineIfUnset();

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
        const auto agent = vm->agentService();
        const bool agentServiceAvailable = agent != nullptr && agent->isAvailable();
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
                if (step.isCancelled())
                    outcome = cancelled();
                else
                {
                    const bool toNewTrack = vm->shouldDefaultToAudioGenerationWhenNoSelection (text);
                    auto generating = handleAudioGeneration (weak, request, text, toNewTrack ? vm->resolveDefaultAudioProviderName() : std::nullopt,
                                                             toNewTrack);
                    outcome = co_await generating;
                    vm = weak.get();
                    if (vm == nullptr)
                        co_return;
                }
            }
            else if (const auto guidance = agentServiceAvailable ? std::nullopt : vm->unansweredRequestGuidance(); guidance)
            {
                // Nothing can answer it: the person hears at once which
                // providers there are and where a key goes, not an error code.
                line ("PromptViewModel: No provider can answer; the request was not sent (chosen: " + vm->aiService->getPrimaryProvider() + ")");
                vm->appendMessage (ConversationMessage::make (MessageRole::assistant, *guidance));
                vm->syncActiveChatStateFromPublished();
                outcome = done();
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
                        return "Track " + std::to_string (target->first + 1) + " (" + target->second.name + ", " + std::string (toText (target->second.type)) + ")";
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

                // 17. The agent's tool calls and their steps come to this view model.
                if (p.agentFlow && agent != nullptr)
                    vm->installAgentHooks (*agent);

                // 18. The provider call, which a cancel does not wait for.
                std::optional<AIResult> answer;
                if (! step.isCancelled())
                {
                    auto service = vm->aiService;
                    const auto music = p.music;
                    const ContextSystemPrompt contextPrompt = [music] { return music.systemPrompt(); };
                    std::function<void (std::function<void (std::optional<AIResult>)>)> ask;
                    if (agentServiceAvailable)
                        // The exchange waits for tools that run on the message
                        // thread: it always has a thread of its own.
                        ask = [agent, request, prompt = p.modelPrompt, contextPrompt, options] (std::function<void (std::optional<AIResult>)> deliver) {
                            request->wake = [deliver] { deliver (std::nullopt); };
                            std::thread ([agent, request, prompt, contextPrompt, options, deliver] {
                                deliver (askAndParse (*agent, prompt, contextPrompt, options, request->step.cancellation));
                            }).detach();
                        };
                    else
                        ask = [service, request, prompt = p.modelPrompt, contextPrompt, options] (std::function<void (std::optional<AIResult>)> deliver) {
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
                    auto replied = runReply (weak, request, std::make_shared<Prepared> (std::move (p)), std::get<AIResponse> (*answer), promptOverride, text);
                    outcome = co_await replied;
                    vm = weak.get();
                    if (vm == nullptr)
                        co_return;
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
        outcome = failed (e.what(), "Error");
    }

    // The request's changes end here as one undo step.
    request->undoStep.reset();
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
                                                                 { "provider", outcome.provider.value_or (vm->currentProvider.get()) } });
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
