// The stages of one assistant request before its reply: the words are
// classified and routed, the session is snapshotted, the constraint blocks
// and options are added, and the provider or the backend agent is asked off
// the message thread. The reply's stages are RequestPipelineReply.cpp.
#include "RequestPipelineRequest.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"
#include "AgentRun.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"
#include "ConversationTextRules.h"
#include "PromptRequestConstraints.h"
#include "../Assistant/ConversationPrompts.h"

#include "ZorviEngineBindings.h"

namespace korimbale
{
using assistant::AssistantTask;
using assistant::lowercased;
using assistant::trimBlanksAndLineBreaks;
using namespace promptrequest;

namespace
{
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

bool choseTheAgent (const std::string& provider)
{
    return lowercased (trimBlanksAndLineBreaks (provider)) == "zorvi agent";
}

/** Where a stage stops: the pipeline went, or the request was cancelled (keeping what its actions changed). */
template <typename Request>
std::optional<Outcome> boundary (const WeakRef<RequestPipeline>& weak, const Request& request)
{
    if (weak.get() == nullptr)
        return gone();
    if (request.step.isCancelled())
        return cancelled (request.pass.sessionChanged);
    return std::nullopt;
}

/** The selected range of a generation request, when it has one, on the
    ruler of the request's music snapshot. */
std::optional<requestconstraints::SelectionRange> selectedRange (const EditViewModel* edit, const MusicalTimeMap& ruler)
{
    if (edit == nullptr || ! edit->hasActiveSelection.get() || ! (edit->selectionEndTime.get() > edit->selectionStartTime.get()))
        return std::nullopt;
    requestconstraints::SelectionRange range { edit->selectionStartTime.get(), edit->selectionEndTime.get(), edit->bpm.get(), std::nullopt, ruler };
    const auto& selected = edit->selectedTrackIndices.get();
    const auto& tracks = edit->tracks.get();
    if (! selected.empty())
    {
        const auto index = *selected.begin();
        if (index >= 0 && index < (std::int64_t) tracks.size())
            range.track = requestconstraints::SelectionRange::Track { index, tracks[(std::size_t) index].name, tracks[(std::size_t) index].type };
    }
    return range;
}
} // namespace

AssistantTask<Outcome> RequestPipeline::runStages (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request)
{
    using Stage = AssistantTask<StageEnd> (*) (WeakRef<RequestPipeline>, std::shared_ptr<Request>);
    try
    {
        for (const Stage stage : { &RequestPipeline::prepareStage, &RequestPipeline::constrainStage, &RequestPipeline::askStage,
                                   &RequestPipeline::applyStage })
        {
            if (const auto stop = boundary (weak, *request))
                co_return *stop;
            auto running = stage (weak, request);
            if (const auto end = co_await running)
                co_return *end;
        }
        if (const auto stop = boundary (weak, *request))
            co_return *stop;
        auto reporting = reportStage (weak, request);
        co_return co_await reporting;
    }
    catch (const RequestCancelled&)
    {
        co_return cancelled();
    }
    catch (const std::exception& e)
    {
        co_return failed (e.what(), "Error", request->pass.sessionChanged);
    }
}

AssistantTask<RequestPipeline::StageEnd> RequestPipeline::prepareStage (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request)
{
    auto* pipeline = weak.get();
    auto& p = request->pass;
    // No agent provider is registered yet: only the provider choice can make the agent flow.
    p.agent = pipeline->agent();
    p.agentAnswers = p.agent != nullptr && p.agent->isAvailable();
    p.agentFlow = p.agentAnswers || choseTheAgent (pipeline->surface.chosenProvider());
    // The volumes before an agent mix, for its before/after switch.
    if (p.agentFlow && pipeline->bound.mixer != nullptr)
    {
        std::vector<std::int64_t> strips;
        for (const auto& t : pipeline->bound.mixer->tracks.get())
            strips.push_back (t.engineTrackId);
        if (pipeline->comparison.before().empty())
            p.capturedVolumes = pipeline->engineAccess.volumes (strips);
        // The solos before it: the ones the agent sets are released when its
        // mix ends or goes on, these stay.
        p.soloedBefore = pipeline->engineAccess.soloed (strips);
    }
    if (const auto stop = boundary (weak, *request))
        co_return stop;

    if (! p.agentAnswers && (pipeline->surface.asksForAudioWithNoSelection (p.text) || pipeline->surface.audioModeChosen()))
    {
        auto build = awaitContextBuild (weak, request, { false, false });
        co_await build;
        if (const auto stop = boundary (weak, *request))
            co_return stop;
        pipeline = weak.get();
        const bool toNewTrack = pipeline->surface.asksForAudioWithNoSelection (p.text);
        auto generating = handleAudioGeneration (weak, request, p.text, toNewTrack ? pipeline->surface.defaultAudioProvider() : std::nullopt, toNewTrack);
        co_return co_await generating;
    }
    if (const auto guidance = p.agentAnswers ? std::nullopt : pipeline->surface.unansweredRequestGuidance())
    {
        // Nothing can answer it: the person hears at once which providers
        // there are and where a key goes, not an error code.
        line ("PromptViewModel: No provider can answer; the request was not sent (chosen: " + pipeline->aiService->getPrimaryProvider() + ")");
        pipeline->appendMessage (ConversationMessage::make (ConversationMessage::MessageRole::assistant, *guidance));
        pipeline->surface.conversationChanged();
        co_return done();
    }
    p.generation = pipeline->isGenerationRequest (p.text);
    p.generationOrAnalysis = p.generation || ConversationTextRules::isSessionAnalysisRequest (p.text);
    // The plug-ins, the settings each takes and the instrument's presets go
    // with every request that may place notes, change an instrument or set
    // a plug-in, so a preset is chosen by name and a setting (a filter's
    // mode) by its own words from the lists the model was given.
    p.includePluginInfo = ConversationTextRules::mayChangeInstrument (p.text, p.generation) || lowercased (pipeline->surface.requestMode()) == "midi"
                          || ConversationTextRules::mayNeedPluginSettings (p.text, pipeline->engineAccess.installedPluginNames());
    auto build = awaitContextBuild (weak, request, { ! p.generationOrAnalysis, p.includePluginInfo });
    co_await build;
    if (const auto stop = boundary (weak, *request))
        co_return stop;
    pipeline = weak.get();
    const auto shownSession = pipeline->surface.shownSessionContext();
    p.session = shownSession ? *shownSession : pipeline->buildCurrentSessionContext();
    auto music = musicSnapshot (weak, request);
    co_return co_await music;
}

AssistantTask<RequestPipeline::StageEnd> RequestPipeline::musicSnapshot (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request)
{
    auto* pipeline = weak.get();
    auto& p = request->pass;
    if (const auto shown = pipeline->surface.shownMusicContext())
    {
        p.music = *shown;
        co_return std::nullopt;
    }
    auto builder = *pipeline->builder;
    auto task = builder.buildContext (p.session, ! p.generationOrAnalysis, p.includePluginInfo, request->step);
    auto built = co_await task;
    if (weak.get() == nullptr)
        co_return gone();
    if (! built)
        throw std::runtime_error ("The session could not be read.");
    p.music = *built;
    co_return std::nullopt;
}

AssistantTask<RequestPipeline::StageEnd> RequestPipeline::constrainStage (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request)
{
    auto* pipeline = weak.get();
    auto& p = request->pass;
    const auto mode = pipeline->surface.requestMode();
    if (p.generation && (lowercased (mode) == "midi" || p.agentFlow))
        if (const auto range = selectedRange (pipeline->bound.edit.get(), p.music.timeMap))
        {
            p.modelPrompt += requestconstraints::selectionRangeBlock (*range, p.agentFlow);
            p.selectionRange.emplace ((double) range->start, (double) range->end);
        }
    if (const auto block = requestconstraints::keyOrScaleBlock (p.text, mode))
        p.modelPrompt += *block;

    p.startTime = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    p.options = {};
    if (p.agentFlow)
    {
        p.options.systemPrompt = pipeline->surface.agentSystemPrompt (p.music) + agentToolUseBlock;
        p.options.temperature = 0.3;
    }
    else if (p.generationOrAnalysis)
        p.options.temperature = 0.7;
    else
    {
        p.options.systemPrompt = assistant::actionSystemPrompt (p.music);
        if (choseTheAgent (pipeline->surface.chosenProvider()))
            *p.options.systemPrompt += providerOnlyToolUseBlock;
        p.options.temperature = 0.3;
    }
    co_return std::nullopt;
}

AssistantTask<RequestPipeline::StageEnd> RequestPipeline::askStage (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request)
{
    auto* pipeline = weak.get();
    const auto& p = request->pass;
    // The agent's tool calls and their steps come to the pipeline's agent run.
    if (p.agentFlow && p.agent != nullptr)
        pipeline->agentSide->installHooks (*p.agent);

    using Answer = std::optional<AIResult>;
    const auto music = p.music;
    const ContextSystemPrompt contextPrompt = [music] { return music.systemPrompt(); };
    std::function<void (std::function<void (Answer)>)> ask;
    if (p.agentAnswers)
        // The exchange waits for tools that run on the message thread, so it
        // never runs there: it goes to the injected runner as every other
        // blocking step of the request does.
        ask = [agent = p.agent, request, prompt = p.modelPrompt, contextPrompt, options = p.options] (std::function<void (Answer)> deliver) {
            request->wake = [deliver] { deliver (std::nullopt); };
            assistant::startOnWorker (request->step, [agent, prompt, contextPrompt, options, deliver, token = request->step.cancellation] {
                deliver (askAndParse (*agent, prompt, contextPrompt, options, token));
            });
        };
    else
        ask = [service = pipeline->aiService, request, prompt = p.modelPrompt, contextPrompt, options = p.options] (std::function<void (Answer)> deliver) {
            request->wake = [deliver] { deliver (std::nullopt); };
            service->processPrompt (
                prompt, contextPrompt, options, [deliver] (const AIResult& r) { deliver (r); }, request->step.cancellation);
        };
    // A cancel does not wait for the provider: its wake-up ends the await.
    auto call = assistant::completion<Answer> (request->step, ask);
    const auto answer = co_await call;
    request->wake = nullptr;
    if (const auto stop = boundary (weak, *request))
        co_return stop;
    if (! answer)
        co_return cancelled();
    if (const auto* error = std::get_if<AIError> (&*answer))
        co_return failed (error->description(), "AIError");
    request->pass.answer = std::get<AIResponse> (*answer);
    request->pass.answeredAfter = juce::Time::getMillisecondCounterHiRes() / 1000.0 - request->pass.startTime;
    weak.get()->recordAnswer (*request);
    // Audio the backend made on its own side is downloaded and placed.
    if (const auto& outputs = request->pass.answer->toolOutputs; request->pass.agentFlow && ! outputs.empty())
    {
        auto placing = weak.get()->agentSide->placeOutputs (outputs, request->pass.text, request->step.cancellation);
        request->pass.outputNotes = co_await placing;
        if (const auto stop = boundary (weak, *request))
            co_return stop;
    }
    co_return std::nullopt;
}

bool RequestPipeline::isGenerationRequest (const std::string& words) const
{
    return ConversationTextRules::isGenerationRequest (words, surface.requestMode(), surface.audioModeChosen());
}

void RequestPipeline::recordAnswer (const Request& request)
{
    const auto& p = request.pass;
    const auto& parsed = *p.answer;
    // The backend's conversation goes on in this tab, and after a restart.
    if (p.agentFlow)
    {
        // Its own audio is placed by the ask stage, once this is recorded.
        if (! parsed.toolOutputs.empty())
            line ("PromptViewModel: the agent's reply lists " + std::to_string (parsed.toolOutputs.size()) + " tool outputs of its own");
        if (const auto found = agent())
            surface.agentConversationContinues (found->agentSessionId());
    }
    surface.showResponse (parsed);
    services.analytics.track ("ai_response_received", { { "mode", surface.requestMode() },
                                                        { "response_length", (std::int64_t) assistant::characterCount (parsed.message) },
                                                        { "response_time_ms", (std::int64_t) (p.answeredAfter * 1000.0) },
                                                        { "has_actions", ! parsed.actions.empty() },
                                                        { "action_count", (std::int64_t) parsed.actions.size() },
                                                        { "provider", parsed.provider } });
}

} // namespace korimbale
