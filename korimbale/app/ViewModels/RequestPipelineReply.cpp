// A request's reply: the agent's reply kept to its MIDI, the reply's actions
// through the executor, the text rebuilt from what they did, the generated
// notes, and then the mix continuation or the finish.
#include "RequestPipelineRequest.h"

#include "../Assistant/AIResponseParser.h"
#include "../Assistant/Actions/ActionTable.h"
#include "../Assistant/AssistantText.h"
#include "../Assistant/PublicationAwait.h"
#include "../Assistant/UnicodeText.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "EditViewModel.h"
#include "ConversationTextRules.h"
#include "MidiReplySummary.h"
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
using namespace promptrequest;

namespace
{
const TypeLog mixLog ("ZorviAutoMixService: ");

std::string removeAll (std::string text, const std::string& what)
{
    return assistant::replaceAll (std::move (text), what, "");
}

std::optional<std::vector<json::Json>> listOfDictionaries (const json::Json& v)
{
    if (! v.is_array() || ! std::all_of (v.begin(), v.end(), [] (const json::Json& e) { return e.is_object(); }))
        return std::nullopt;
    return std::vector<json::Json> (v.begin(), v.end());
}

const AIAction* createMidiAction (const AIResponse& reply)
{
    for (const auto& a : reply.actions)
        if (a.type == AIAction::ActionType::midiOperation && a.parameters.is_object() && a.parameters.contains ("operation")
            && a.parameters["operation"].is_string() && a.parameters["operation"].get<std::string>() == actions::words::createMidi)
            return &a;
    return nullptr;
}

/** A "create_midi" described by the prompt sent (the parser's description
    of notes that came without one) is described by `words` instead. */
void describeByRequest (AIResponse& reply, const std::string& sent, const std::string& words)
{
    for (auto& a : reply.actions)
        if (a.type == AIAction::ActionType::midiOperation && a.parameters.is_object() && a.parameters.contains ("operation")
            && a.parameters["operation"] == std::string (actions::words::createMidi) && a.parameters.contains ("description") && a.parameters["description"] == sent)
            a.parameters["description"] = words;
}

/** The action's own notes, else those of the reply's notes block. */
MidiPayload midiPayloadOf (const AIAction& action, const std::string& message)
{
    MidiPayload midi;
    const auto& params = action.parameters;
    if (params.contains ("description") && params["description"].is_string())
        midi.description = params["description"].get<std::string>();
    if (params.contains ("midiNotes"))
        midi.noteDictionaries = listOfDictionaries (params["midiNotes"]);
    if (params.contains ("clipLength") && params["clipLength"].is_number() && std::isfinite (params["clipLength"].get<double>()))
        midi.clipLength = params["clipLength"].get<double>();
    if (! midi.noteDictionaries)
        if (const auto payload = ConversationTextRules::extractMidiNotesJsonString (message))
            if (const auto document = json::parse (*payload, AIResponseParser::maximumJsonDepth))
                if (document->is_object() && document->contains ("notes"))
                    midi.noteDictionaries = listOfDictionaries ((*document)["notes"]);
    return midi;
}

/** What a generated clip remembers of the request that made it, for its regenerate command. */
GeneratedClipMetadata midiMetadataOf (const Prepared& p)
{
    std::optional<std::string> generationContext;
    const auto contextLines = ConversationTextRules::buildMidiGenerationContext (
        p.session, p.selectionRange ? std::optional<double> (p.selectionRange->first) : std::nullopt,
        p.selectionRange ? std::optional<double> (p.selectionRange->second) : std::nullopt);
    if (! contextLines.empty())
        generationContext = assistant::joinLines (contextLines, ", ");
    return GeneratedClipMetadata (p.modelPrompt, generationContext, p.answer->provider, p.midi->clipLength,
                                  Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0), p.text, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt);
}

/** The plug-in options of the first result, when every one of them reads. */
std::optional<std::vector<PluginOption>> pluginOptionsOf (const std::vector<ActionResult>& results)
{
    if (results.empty() || ! results.front().details.is_object() || ! results.front().details.contains ("pluginOptions"))
        return std::nullopt;
    const auto& list = results.front().details["pluginOptions"];
    if (! list.is_array())
        return std::nullopt;
    std::vector<PluginOption> options;
    for (const auto& o : list)
    {
        auto decoded = PluginOption::fromJson (o);
        if (! decoded)
            return std::nullopt;
        options.push_back (std::move (decoded).value());
    }
    return options;
}
} // namespace

AssistantTask<RequestPipeline::StageEnd> RequestPipeline::applyStage (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request)
{
    auto& p = request->pass;
    std::optional<GeneratedClipMetadata> metadata;
    // Notes without a description of their own are described by the
    // person's words, never by the constraints the request added to them.
    describeByRequest (*p.answer, p.modelPrompt, p.text);
    if (const auto* action = createMidiAction (*p.answer))
    {
        p.midi = midiPayloadOf (*action, p.answer->message);
        metadata = midiMetadataOf (p);
    }
    auto executor = weak.get()->actionExecutor;
    executor->setPendingMidiMetadata (metadata, std::nullopt);
    if (! p.answer->actions.empty())
    {
        auto run = executor->executeActions (p.answer->actions, p.session, request->step.cancellation);
        p.results = co_await run;
    }
    p.sessionChanged = std::any_of (p.results.begin(), p.results.end(), [] (const ActionResult& r) { return r.success; });
    co_return std::nullopt;
}

AssistantTask<Outcome> RequestPipeline::reportStage (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request)
{
    auto* pipeline = weak.get();
    const auto& p = request->pass;
    const auto& parsed = *p.answer;
    // The agent did its work through its tool calls, so a reply of its own
    // with no actions left is not "not understood".
    const auto modified = p.agentFlow && p.results.empty() ? parsed : ConversationTextRules::modifyResponseBasedOnResults (parsed, p.results, p.text);
    auto display = ConversationTextRules::stripActionLines (modified.message);
    if (p.agentFlow)
        display = ConversationTextRules::redactURLsForDisplay (display);
    // The person hears of every take of the agent's own that did not land.
    if (! p.outputNotes.empty())
        display += (display.empty() ? "" : "\n\n") + assistant::joinLines (p.outputNotes, "\n");
    bool mixingComplete = false;
    const bool continues = pipeline->settleMixPass (p, display, mixingComplete);
    // A finished mix leaves no track soloed that the agent soloed.
    if (mixingComplete && ! continues)
    {
        auto releasing = pipeline->releaseSolos (p.soloedBefore);
        co_await releasing;
        pipeline = weak.get();
        if (pipeline == nullptr)
            co_return gone();
    }

    auto reply = ConversationMessage::make (ConversationMessage::MessageRole::assistant, display);
    reply.pluginOptions = pluginOptionsOf (p.results);
    auto [notes, clipLength] = pipeline->generatedNotes (p);
    reply.midiNotes = std::move (notes);
    reply.midiClipLength = clipLength;
    reply.midiDescription = p.midi ? p.midi->description : std::nullopt;
    reply.isMixingComplete = mixingComplete;
    // A reply that placed notes says so in words of its own, in the track's colour.
    const EditViewModel* edit = pipeline->bound.edit.get();
    midireply::applyToReply (reply, p.midi && p.midi->noteDictionaries.has_value(), p.text, p.results,
                             edit != nullptr ? edit->tracks.get() : std::vector<Track>());
    pipeline->appendReplyKeepingItsSteps (std::move (reply));

    if (continues)
    {
        auto next = continueMix (weak, request);
        co_return co_await next;
    }
    pipeline->finishPass (*request);
    co_return done();
}
std::pair<std::optional<std::vector<MidiNote>>, std::optional<double>> RequestPipeline::generatedNotes (const Prepared& p)
{
    std::optional<std::vector<MidiNote>> notes;
    std::optional<double> clipLength = p.midi ? p.midi->clipLength : std::nullopt;
    const EditViewModel* edit = bound.edit.get();
    if (p.midi && p.midi->noteDictionaries)
    {
        notes.emplace();
        for (const auto& d : *p.midi->noteDictionaries)
            if (auto n = ConversationTextRules::noteFromDictionary (d))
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
        services.analytics.track ("ai_midi_generated", { { "note_count", (std::int64_t) notes->size() },
                                                         { "duration_bars", bars },
                                                         { "model", p.answer->provider },
                                                         { "generation_time_ms", (std::int64_t) (p.answeredAfter * 1000.0) } });
    }
    // In MIDI mode the clip is the selection's length, and so are its notes.
    if (lowercased (surface.requestMode()) == "midi" && edit != nullptr && edit->hasActiveSelection.get() && edit->selectionStartTime.get() < edit->selectionEndTime.get())
    {
        const double length = (double) (edit->selectionEndTime.get() - edit->selectionStartTime.get());
        if (notes)
            notes = ConversationTextRules::clampNotes (*notes, length);
        clipLength = length;
        line ("\xF0\x9F\x8E\xB5 MIDI clamped to selection duration: " + printed ("%g", length) + "s");
    }
    return { std::move (notes), clipLength };
}

bool RequestPipeline::settleMixPass (const Prepared& p, std::string& display, bool& mixingComplete)
{
    // The continuation marker is the agent's word, whatever the text
    // became once it was rebuilt from the results.
    const bool replyAsksToContinue = p.answer->message.find (continuationMarker) != std::string::npos;
    const bool hasMarker = display.find (continuationMarker) != std::string::npos;
    bool continues = false;
    if (p.agentFlow && (hasMarker || replyAsksToContinue))
    {
        if (inFlight.mixContinuations < maxMixContinuations)
            continues = true;
        else
            line ("PromptViewModel: Hit max mix continuations (" + std::to_string (maxMixContinuations) + ") \xE2\x80\x94 forcing completion");
    }
    if (hasMarker)
        display = trimBlanksAndLineBreaks (removeAll (display, continuationMarker));
    // The mix's volumes before and after, for its before/after switch.
    if (! comparison.plugins().empty())
    {
        comparison.keepBeforeIfNone (p.capturedVolumes);
        if (! continues && ! comparison.before().empty())
        {
            if (const auto engine = engineAccess.instance())
            {
                comparison.readAfter (*engine);
                inFlight.mixContinuations = 0;
            }
            mixingComplete = true;
        }
    }
    return continues;
}

AssistantTask<Outcome> RequestPipeline::continueMix (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request)
{
    auto* pipeline = weak.get();
    // The next pass of the mix, nested in this request.
    ++pipeline->inFlight.mixContinuations;
    line ("PromptViewModel: Agent signaled [CONTINUE_MIX] \xE2\x80\x94 auto-continuing (pass " + std::to_string (pipeline->inFlight.mixContinuations) + "/"
          + std::to_string (maxMixContinuations) + ")");
    if (! request->pass.promptOverride)
        pipeline->surface.setComposerText (std::string());
    // Each pass starts from the mix, not from the solos of the one before.
    {
        auto releasing = pipeline->releaseSolos (request->pass.soloedBefore);
        co_await releasing;
        if (weak.get() == nullptr)
            co_return gone();
    }
    auto rest = assistant::pause (request->step, 0.5);
    co_await rest;
    if (weak.get() == nullptr)
        co_return gone();
    if (request->step.isCancelled())
        co_return cancelled (request->pass.sessionChanged);
    auto next = runSubmission (weak, request, std::string (continuationPrompt), false);
    co_await next;
    co_return weak.get() == nullptr ? gone() : done();
}

void RequestPipeline::finishPass (const Request& request)
{
    const auto& p = request.pass;
    // Finished: new suggestions, and the engine wait on its own.
    surface.showSuggestions (ConversationTextRules::generateSuggestions (p.session));
    if (! p.promptOverride)
        surface.setComposerText (std::string());
    if (p.sessionChanged && ! request.step.isCancelled())
    {
        startEngineWait();
        // The engine publishes no timeline of its own for a level or a
        // mute: read back what the actions changed, so the arrangement
        // shows what the engine holds now.
        engineAccess.refreshTimeline();
    }
}

AssistantTask<void> RequestPipeline::releaseSolos (std::set<std::int64_t> keep)
{
    const auto context = buildCurrentSessionContext();
    // Each track by its place in the list, counted from 1, as every action names a track.
    std::vector<std::pair<std::size_t, Track>> soloed;
    for (std::size_t i = 0; i < context.tracks.size(); ++i)
        if (context.tracks[i].isSoloed && keep.count (context.tracks[i].engineTrackId) == 0)
            soloed.emplace_back (i + 1, context.tracks[i]);
    if (soloed.empty())
        co_return;
    mixLog ("Unsoloing " + juce::String ((int) soloed.size()) + " track(s) after auto-mix");
    auto executor = actionExecutor;
    const auto step = assistant::StepContext::on (services.scheduler);
    for (const auto& [position, t] : soloed)
    {
        AIAction action { AIAction::ActionType::pluginOperation,
                          json::Json { { "operation", std::string (actions::words::unsoloTrack) }, { "trackIdentifier", std::to_string (position) } }, 1.0 };
        try
        {
            auto run = executor->executeActions ({ action }, context, step.cancellation);
            co_await run;
        }
        catch (const std::exception& e)
        {
            mixLog ("Could not release the solo of track " + juce::String (t.engineTrackId) + ": " + juce::String (e.what()));
        }
    }
}

} // namespace korimbale
