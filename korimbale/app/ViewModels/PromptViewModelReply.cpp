// A request's reply: the agent's reply kept to its MIDI, the reply's actions
// through the executor, the text rebuilt from what they did, the generated
// notes, and then the mix continuation or the finish.
#include "PromptViewModelRequest.h"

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
using namespace promptrequest;

namespace
{
// Turns a provider's answer into a message in the conversation. The answer is stored, searched for
// a MIDI payload and run through the action executor, and the displayed text is built from the
// results. The path then splits: another mix pass through runSubmission, or a finish with new
// suggestions and an engine refresh. The view model is held weakly and looked up again after each
// co_await, because it can go away while the coroutine is suspended; the coroutine then ends with
// gone(). Cancellation is read from the request's step between the stages.
std::string removeAll (std::string text, const std::string& what)
{
    return assistant::replaceAll (std::move (text), what, "");
}
} // namespace

// The arguments are taken by value, so the coroutine frame owns them across every suspension; step
// and p are references into objects that the two shared pointers keep alive. When promptOverride
// is set, promptText is left as it is instead of being cleared.
AssistantTask<Outcome> PromptViewModel::runReply (WeakRef<PromptViewModel> weak, std::shared_ptr<Request> request,
                                                  std::shared_ptr<Prepared> prepared, AIResponse answer,
                                                  std::optional<std::string> promptOverride, std::string text)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return gone();
    auto& step = request->step;
    auto& p = *prepared;
    const EditViewModel* edit = vm->editViewModel.get();
    Outcome outcome;
    bool continues = false;
    std::vector<ActionResult> results;
    // Declared outside the try block so that the general handler can still report whether actions
    // had succeeded before the failure.
    bool anySucceeded = false;
    try
    {
        // Reply handling: 2. 3.
        const double elapsed = juce::Time::getMillisecondCounterHiRes() / 1000.0 - p.startTime;
        // The action lines of every reply run, the agent's too: a reply that
        // says what it changes changes it, and the text is rebuilt from what
        // the engine did.
        const auto parsed = answer;
        // The continuation marker is the agent's word, whatever the text
        // becomes once it is rebuilt from the results.
        const bool replyAsksToContinue = parsed.message.find (continuationMarker) != std::string::npos;
        // 4. The backend's conversation goes on in this tab, and after a restart.
        if (p.agentFlow)
        {
            // Audio the backend made on its own side is downloaded and placed.
            if (! parsed.toolOutputs.empty())
            {
                line ("PromptViewModel: the agent's reply lists " + std::to_string (parsed.toolOutputs.size()) + " tool outputs of its own");
                auto outputs = handleAgentToolOutputsIfNeeded (weak, parsed.toolOutputs, text, step.cancellation);
                co_await outputs;
                vm = weak.get();
                if (vm == nullptr)
                    co_return gone();
                edit = vm->editViewModel.get();
            }
            if (const auto agent = vm->agentService())
            {
                const auto id = agent->agentSessionId();
                auto threads = vm->chatThreads.get();
                for (auto& t : threads)
                    if (t.id == vm->activeChatId.get())
                    {
                        t.agentSessionId = id;
                        // Publishing moves from the very list the loop is walking, so t must not
                        // be used after this line and the break below has to stay.
                        vm->chatThreads = std::move (threads);
                        vm->saveChatSessionId (id);
                        break;
                    }
            }
        }
        // 5. 6.
        vm->lastResponse = parsed;
        // Sent before the actions run: action_count is what the reply asked for, not what
        // succeeded. The elapsed time is in seconds, so 1.5 is reported as 1500 ms.
        vm->services.analytics.track ("ai_response_received", { { "mode", vm->mode.get() },
                                                                { "response_length", (std::int64_t) assistant::characterCount (parsed.message) },
                                                                { "response_time_ms", (std::int64_t) (elapsed * 1000.0) },
                                                                { "has_actions", ! parsed.actions.empty() },
                                                                { "action_count", (std::int64_t) parsed.actions.size() },
                                                                { "provider", parsed.provider } });
        // 7. The MIDI payload.
        const AIAction* midiAction = nullptr;
        // The first create_midi action wins and later ones give no payload here. The order of the
        // tests matters: the parameters must be an object before they are searched, and the
        // operation a string before it is read as one. The pointer kept stays valid because parsed
        // is const and lives as long as the try block.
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
        // All or nothing: a single element that is not an object rejects the whole list. An empty
        // array passes and gives an empty list, which still counts as present, so the search of
        // the message text below is then skipped.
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
            // A length that is not a finite number counts as absent, and is worked out from the
            // notes further down when there are any dictionaries to read.
            if (params.contains ("clipLength") && params["clipLength"].is_number() && std::isfinite (params["clipLength"].get<double>()))
                clipLength = params["clipLength"].get<double>();
            // The action's own midiNotes come first; the notes written in the message text are a
            // fallback, parsed under a depth limit and used only if the document is an object with
            // a "notes" list.
            if (! noteDictionaries)
                if (const auto payload = extractMidiNotesJsonString (parsed.message))
                    if (const auto document = json::parse (*payload, AIResponseParser::maximumJsonDepth))
                        if (document->is_object() && document->contains ("notes"))
                            noteDictionaries = listOfDictionaries ((*document)["notes"]);
            std::optional<std::string> generationContext;
            const auto contextLines = buildMidiGenerationContext (
                p.session, p.selectionRange ? std::optional<double> (p.selectionRange->first) : std::nullopt,
                p.selectionRange ? std::optional<double> (p.selectionRange->second) : std::nullopt);
            // With no context lines the context stays absent rather than becoming an empty string.
            if (! contextLines.empty())
                generationContext = assistant::joinLines (contextLines, ", ");
            // The metadata records clipLength as the action gave it. The length derived from the
            // notes or taken from the selection is set later and does not reach it.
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
            // Handed over before the actions run, and also when there is no MIDI action, in which
            // case an empty metadata value is passed.
            executor->setPendingMidiMetadata (metadata, std::nullopt);
            if (! parsed.actions.empty())
            {
                auto run = executor->executeActions (parsed.actions, p.session, step.cancellation);
                results = co_await run;
            }
            vm = weak.get();
            if (vm == nullptr)
                co_return gone();
            // Worked out before the cancel test, so a request cancelled during its actions still
            // reports that some of them took effect. With no results it is false.
            anySucceeded = std::any_of (results.begin(), results.end(), [] (const ActionResult& r) { return r.success; });
            if (step.isCancelled())
                outcome = cancelled (anySucceeded);
            else
            {
                // 11. The text of what happened.
                // The agent did its work through its tool calls, so a reply of
                // its own with no actions left is not "not understood".
                const auto modified = p.agentFlow && results.empty() ? parsed : modifyResponseBasedOnResults (parsed, results, text);
                // Action lines are stripped after the text is rebuilt, so both the agent's
                // untouched reply and a rebuilt one lose them before display.
                auto display = stripActionLines (modified.message);
                // 12. The MIDI summary and colour come with the generation flows: none yet.
                if (p.agentFlow)
                    display = redactURLsForDisplay (display);
                // 14. Plug-in options of the first result.
                std::optional<std::vector<PluginOption>> pluginOptions;
                // Options are taken from the first result alone; a later result that carries some
                // is not looked at.
                if (! results.empty() && results.front().details.is_object() && results.front().details.contains ("pluginOptions"))
                {
                    const auto& list = results.front().details["pluginOptions"];
                    if (list.is_array())
                    {
                        std::vector<PluginOption> options;
                        // One entry that cannot be decoded drops the whole list, so the message
                        // holds either every option or none. An empty array still gives a list,
                        // with nothing in it.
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
                    // The list exists from here on even if no dictionary can be read. Unlike the
                    // plug-in options, a bad note is skipped and the others are kept.
                    notes.emplace();
                    for (const auto& d : *noteDictionaries)
                        if (auto n = noteFromDictionary (d))
                            notes->push_back (*n);
                    double bars = 0.0;
                    if (! clipLength)
                    {
                        // The length is the latest end of any note, not the end of the last one
                        // listed. Notes at 0.5 lasting 1.0 and at 2.0 lasting 0.5 end at 1.5 and
                        // 2.5, so the clip is 2.5 long. With no notes, or no end above zero, it is
                        // 4.0.
                        double latest = 0.0;
                        for (const auto& n : *notes)
                            latest = std::max (latest, n.startTime + n.duration);
                        clipLength = ! notes->empty() && latest > 0.0 ? latest : 4.0;
                    }
                    else
                    {
                        const double tempo = edit != nullptr ? (double) edit->bpm.get() : 120.0;
                        // 60 / tempo is one beat in seconds, and four beats make the bar. At 120 a
                        // bar lasts 0.5 * 4 = 2 seconds, so a clip of 8 seconds counts as 4 bars.
                        bars = *clipLength / (60.0 / tempo * 4.0);
                    }
                    // Reported before the selection clamp below, so the note count is that of the
                    // notes as generated.
                    vm->services.analytics.track ("ai_midi_generated", { { "note_count", (std::int64_t) notes->size() },
                                                                         { "duration_bars", bars },
                                                                         { "model", answer.provider },
                                                                         { "generation_time_ms", (std::int64_t) (elapsed * 1000.0) } });
                }
                // 16. Clamped to the selection in MIDI mode.
                edit = vm->editViewModel.get();
                // Applies to a selection with some width: equal start and end times fail the
                // strict comparison, which keeps a zero length from reaching the clamp.
                if (lowercased (vm->mode.get()) == "midi" && edit != nullptr && edit->hasActiveSelection.get()
                    && edit->selectionStartTime.get() < edit->selectionEndTime.get())
                {
                    const double length = (double) (edit->selectionEndTime.get() - edit->selectionStartTime.get());
                    if (notes)
                        notes = clampNotes (*notes, length);
                    // The selection overrides any length found so far, even when there are no
                    // notes. A selection from 8 to 12 makes the clip 4 long, whatever the action
                    // asked for.
                    clipLength = length;
                    line ("\xF0\x9F\x8E\xB5 MIDI clamped to selection duration: " + printed ("%g", length) + "s");
                }
                // 17. 18. The continuation marker.
                const bool hasMarker = display.find (continuationMarker) != std::string::npos;
                // Either sign is enough: the marker may survive in the rebuilt text, or may have
                // been in the agent's original message and been lost in the rebuild. Replies from
                // outside the agent flow never continue.
                if (p.agentFlow && (hasMarker || replyAsksToContinue))
                {
                    // The count is compared before it is raised. With a maximum of 3, counts 0, 1
                    // and 2 each start another pass and 3 ends the mix; without this limit an
                    // agent that keeps sending the marker would keep the mix going.
                    if (vm->mixContinuationCount < maxMixContinuations)
                        continues = true;
                    else
                        line ("PromptViewModel: Hit max mix continuations (" + std::to_string (maxMixContinuations) + ") \xE2\x80\x94 forcing completion");
                }
                // Removed whether or not the mix continues, so the marker does not show in the
                // message.
                if (hasMarker)
                    display = trimBlanksAndLineBreaks (removeAll (display, continuationMarker));
                // 19. The mix's volumes before and after.
                bool mixingComplete = false;
                if (! vm->autoMixPlugins.empty())
                {
                    // Taken only while no earlier volumes are held. Later passes of the same mix
                    // find the map filled and leave it, so the comparison reaches back to the
                    // levels before the first pass and not to those between passes.
                    if (vm->autoMixPreVolumes.empty() && ! p.capturedVolumes.empty())
                        vm->autoMixPreVolumes = p.capturedVolumes;
                    // Left until the last pass, since the levels in between are not the finished
                    // mix.
                    if (! continues && ! vm->autoMixPreVolumes.empty())
                    {
                        if (const auto engine = vm->engineInstance())
                        {
                            // Cleared first so that no track of an earlier comparison lingers. The
                            // loop then fills in exactly the ids of the map of earlier volumes, so
                            // every track compared has a level on both sides.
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
                // Added before the pause and the nested pass, so the messages of successive passes
                // stand in the conversation in the order they were made.
                vm->appendReplyKeepingItsSteps (std::move (reply));

                if (continues)
                {
                    // 21. The next pass of the mix, nested in this request.
                    ++vm->mixContinuationCount;
                    line ("PromptViewModel: Agent signaled [CONTINUE_MIX] \xE2\x80\x94 auto-continuing (pass " + std::to_string (vm->mixContinuationCount)
                          + "/" + std::to_string (maxMixContinuations) + ")");
                    // The field is cleared only for a request that came without an override. The
                    // next pass is started with one.
                    if (! promptOverride)
                        vm->promptText = std::string();
                    // Half a second between passes. The view model may go away or the request be
                    // cancelled in that time, so both are tested before going on.
                    auto rest = assistant::pause (step, 0.5);
                    co_await rest;
                    vm = weak.get();
                    if (vm == nullptr)
                        co_return gone();
                    // A cancel during the pause stops the chain here, and the outcome still tells
                    // whether this pass had changed anything.
                    if (step.isCancelled())
                        outcome = cancelled (anySucceeded);
                    else
                    {
                        // The same request object is passed on, so the nested pass shares its
                        // step. This pass waits for it to return and then ends as done, without
                        // reading the nested outcome.
                        auto next = runSubmission (weak, request, std::string (continuationPrompt), false);
                        co_await next;
                        vm = weak.get();
                        if (vm == nullptr)
                            co_return gone();
                        outcome = done();
                    }
                }
                else
                {
                    // 22. Finished: new suggestions, and the engine wait on its own.
                    vm->suggestions = generateSuggestions (p.session);
                    if (! promptOverride)
                        vm->promptText = std::string();
                    // A reply that was text alone, or whose actions all failed, has changed
                    // nothing through the executor, so neither the engine wait nor the timeline
                    // refresh is started for it.
                    if (anySucceeded && ! step.isCancelled())
                    {
                        vm->startEngineWait();
                        // The engine publishes no timeline of its own for a
                        // level or a mute: read back what the actions changed,
                        // so the arrangement shows what the engine holds now.
                        if (vm->engineManager != nullptr)
                            vm->engineManager->refreshTimeline();
                    }
                    outcome = done();
                }
            }
        }
    }
    catch (const RequestCancelled&)
    {
        // Stands ahead of the general handler so that a cancel thrown by an awaited step ends as a
        // cancelled request and not as an error message.
        outcome = cancelled();
    }
    catch (const std::exception& e)
    {
        // The flag is true only if the throw came after the results were counted; a failure before
        // or during the actions reports false.
        outcome = failed (e.what(), "Error", anySucceeded);
    }
    co_return outcome;
}

} // namespace korimbale
