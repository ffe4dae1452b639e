// The batch: merging, the selection snapshot, one action after the other as
// one undo step each, the MIDI and analysis answers, and the placement of
// generated notes after the batch.
#include "ActionExecutorCore.h"

#include "../Utils/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korimbale
{

namespace executor
{
const TypeLog log ("ActionExecutor: ");

ActionResult succeeded (const AIAction& action, std::string message, json::Json details)
{
    return ActionResult { action, true, std::move (message), std::move (details) };
}

ActionResult failed (const AIAction& action, std::string message, json::Json details)
{
    return ActionResult { action, false, std::move (message), std::move (details) };
}

std::optional<std::string> text (const json::Json& p, const char* key)
{
    if (! p.is_object())
        return std::nullopt;
    const auto it = p.find (key);
    if (it == p.end() || ! it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<double> real (const json::Json& p, const char* key)
{
    if (! p.is_object())
        return std::nullopt;
    const auto it = p.find (key);
    if (it == p.end() || ! it->is_number())
        return std::nullopt;
    return it->get<double>();
}

std::optional<std::int64_t> integral (const json::Json& p, const char* key)
{
    if (! p.is_object())
        return std::nullopt;
    const auto it = p.find (key);
    if (it == p.end() || ! it->is_number())
        return std::nullopt;
    if (it->is_number_integer())
    {
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > (std::uint64_t) std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        return it->get<std::int64_t>();
    }
    const auto d = it->get<double>();
    if (! std::isfinite (d) || d != std::trunc (d) || std::abs (d) >= 9.2e18)
        return std::nullopt;
    return (std::int64_t) d;
}

bool present (const json::Json& p, const char* key) { return p.is_object() && p.contains (key); }

std::string lower (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

std::string trim (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of (" \t\r\n");
    return s.substr (first, last - first + 1);
}

std::string numberText (double v) { return shortestText (v); }

juce::String parametersForLog (const json::Json& parameters)
{
    if (! parameters.is_object())
        return "(no parameters)";
    juce::String out = utf8 (text (parameters, "operation").value_or ("(no operation)"));
    juce::StringArray keys;
    for (const auto& [key, value] : parameters.items())
        keys.add (utf8 (key));
    return out + " (keys: " + keys.joinIntoString (", ") + ")";
}

std::optional<std::size_t> positionOfEngineId (const std::vector<Track>& tracks, std::int64_t engineTrackId)
{
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].engineTrackId == engineTrackId)
            return i;
    return std::nullopt;
}

std::string numbered (const Track& track, const std::vector<Track>& tracks)
{
    const auto at = positionOfEngineId (tracks, track.engineTrackId);
    return (at ? std::to_string (*at + 1) + ". " : std::string()) + track.name;
}
} // namespace executor

using namespace executor;

//==============================================================================
ActionExecutor::Core::Core (ZorviEngineManager* m, MixerViewModel* x, EditViewModel* e, Services s)
    : scheduler (s.scheduler),
      steps (assistant::StepContext::on (s.scheduler)),
      analytics (s.analytics),
      stems (s.stems),
      manager (m != nullptr ? m->weakReference() : WeakRef<ZorviEngineManager>()),
      mixer (x != nullptr ? x->weakReference() : WeakRef<MixerViewModel>()),
      edit (e != nullptr ? e->weakReference() : WeakRef<EditViewModel>()),
      hadManager (m != nullptr),
      hadMixer (x != nullptr),
      hadEdit (e != nullptr)
{
    steps.runOffMessageThread = std::move (s.runOffMessageThread);
}

std::shared_ptr<ZorviEngineBindings> ActionExecutor::Core::bridge() const
{
    auto* m = manager.get();
    if (m == nullptr || ! m->isInitialized.get())
        return nullptr;
    return m->getEngineInstance();
}

std::vector<Track> ActionExecutor::Core::liveTracks (const Context& context) const
{
    if (auto* e = edit.get())
        return e->tracks.get();
    return context ? context->tracks : std::vector<Track>();
}

std::vector<AudioClip> ActionExecutor::Core::liveClips (const Context& context) const
{
    if (auto* e = edit.get())
        return e->clips.get();
    return context ? context->allClips : std::vector<AudioClip>();
}

std::optional<std::string> ActionExecutor::Core::goneReason() const
{
    if ((hadEdit && edit.get() == nullptr) || (hadMixer && mixer.get() == nullptr))
        return "the session window closed";
    if (hadManager && manager.get() == nullptr)
        return "the engine went away";
    return std::nullopt;
}

bool ActionExecutor::Core::stopRequested() const
{
    return ownerGone->isCancelled() || (batchCancellation != nullptr && batchCancellation->isCancelled());
}

std::optional<double> ActionExecutor::Core::secondsAtBarBeat (std::int64_t bar, double beat) const
{
    auto* e = edit.get();
    if (e == nullptr)
        return std::nullopt;
    const auto map = e->timeMap();
    for (const auto& t : map.getTempos())
        if (! (t.bpm > 0.0) || ! std::isfinite (t.bpm))
            return std::nullopt;
    if (! (e->bpm.get() > 0.0f) || ! std::isfinite (e->bpm.get()))
        return std::nullopt;
    const auto seconds = map.secondsAt (map.beatAt ({ bar - 1, beat - 1.0 }));
    if (! std::isfinite (seconds))
        return std::nullopt;
    return seconds;
}

//==============================================================================
// Waits

assistant::AssistantTask<bool> ActionExecutor::Core::waitForTimelineUpdate (double timeoutSeconds, std::string reason)
{
    auto* m = manager.get();
    if (m == nullptr)
    {
        log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x84 Engine manager not available for timeline update wait (")) + utf8 (reason) + ")");
        co_return false;
    }
    log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x84 Starting timeline update wait (")) + utf8 (reason) + ")...");
    // Awaited as a named object: the compiler must not destroy a temporary of
    // the await expression twice.
    auto publication = assistant::nextPublication (steps, m->timeline, timeoutSeconds);
    const bool published = co_await publication;
    if (! published)
        log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x84 Timeline update wait timed out (")) + utf8 (reason) + ", "
             + utf8 (numberText (timeoutSeconds)) + "s), proceeding anyway");
    log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x84 Timeline update wait completed (")) + utf8 (reason) + ")");
    co_return published;
}

assistant::AssistantTask<bool> ActionExecutor::Core::waitForEditViewModelTimelineUpdate (double timeoutSeconds, std::string reason)
{
    auto* e = edit.get();
    if (e == nullptr)
        co_return false;
    const auto baseline = e->timeline.get();
    log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x84 Waiting for editor timeline update (")) + utf8 (reason) + ")...");
    std::function<bool (const std::string&)> differs = [baseline] (const std::string& now) { return now != baseline; };
    auto publication = assistant::nextPublication<std::string> (steps, e->timeline, timeoutSeconds, differs);
    const bool published = co_await publication;
    if (! published)
        log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x84 Editor timeline update wait timed out (")) + utf8 (reason) + ", "
             + utf8 (numberText (timeoutSeconds)) + "s), proceeding anyway");
    log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x84 Editor timeline update wait completed (")) + utf8 (reason) + ")");
    co_return published;
}

assistant::AssistantTask<bool> ActionExecutor::Core::waitUntil (std::function<bool()> condition, double timeoutSeconds)
{
    constexpr double step = 0.01;
    for (double waited = 0.0;; waited += step)
    {
        if (condition())
            co_return true;
        if (waited >= timeoutSeconds)
            co_return false;
        co_await assistant::pause (steps, step);
    }
}

//==============================================================================
// Dispatch

assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeFamily (AIAction action, const Context& context, AIAction::ActionType type, const char* unavailable)
{
    if (const auto it = families.find (type); it != families.end() && it->second)
        co_return co_await it->second (action, context);
    co_return failed (action, unavailable);
}

assistant::AssistantTask<ActionResult> ActionExecutor::Core::dispatch (AIAction action, const Context& context)
{
    using T = AIAction::ActionType;
    switch (action.type)
    {
        case T::timelineOperation:
            co_return co_await executeTimelineOperation (action, context);
        case T::mixingOperation:
            co_return co_await executeMixingOperation (action, context);
        case T::midiOperation:
            co_return executeMidiOperation (action);
        case T::sessionOperation:
            log ("Executing session operation: " + parametersForLog (action.parameters));
            co_return failed (action, "Session operations not yet implemented");
        case T::analysisOperation:
            co_return executeAnalysisOperation (action);
        case T::trackOperation:
            co_return co_await executeTrackOperation (action, context);
        case T::pluginOperation:
            co_return co_await runPluginAction (action, context);
        case T::tempoOperation:
            co_return co_await executeTempoOperation (action, context);
        case T::clipOperation:
            if (families.count (T::clipOperation) != 0)
                co_return co_await executeFamily (action, context, T::clipOperation, "");
            co_return co_await executeClipOperation (action, context);
        case T::loopOperation:
            co_return co_await executeLoopOperation (action, context);
        case T::markerOperation:
            co_return co_await executeMarkerOperation (action, context);
        case T::arrangementOperation:
            co_return co_await executeArrangementOperation (action, context);
        case T::undoOperation:
            co_return co_await executeUndoOperation (action, context);
    }
    co_return failed (action, "Unknown action type");
}

//==============================================================================
// MIDI and analysis

namespace
{
constexpr std::size_t maximumNotes = 10000;
constexpr double maximumClipSeconds = 3600.0;

/** The notes of a "create_midi" action, each checked before the engine
        sees it; the first bad one is named. */
struct CheckedNotes
{
    std::vector<MidiNote> notes;
    std::optional<std::string> refusal;
};

CheckedNotes checkNotes (const json::Json& list)
{
    CheckedNotes out;
    if (list.size() > maximumNotes)
    {
        out.refusal = "Refused the notes: " + std::to_string (list.size()) + " notes, at most " + std::to_string (maximumNotes) + " are taken";
        return out;
    }
    std::size_t n = 0;
    for (const auto& note : list)
    {
        ++n;
        const auto where = "note " + std::to_string (n);
        if (! note.is_object())
        {
            out.refusal = "Refused the notes: " + where + " is not an object";
            return out;
        }
        const auto pitch = integral (note, "pitch");
        const auto velocity = integral (note, "velocity");
        const auto start = real (note, "startTime");
        const auto duration = present (note, "duration") ? real (note, "duration") : std::optional<double> (0.5);
        if (! pitch || *pitch < 0 || *pitch > 127)
        {
            out.refusal = "Refused the notes: " + where + " has no pitch from 0 to 127";
            return out;
        }
        if (! velocity || *velocity < 1 || *velocity > 127)
        {
            out.refusal = "Refused the notes: " + where + " has no velocity from 1 to 127";
            return out;
        }
        if (! start || ! std::isfinite (*start) || *start < 0.0 || *start > maximumClipSeconds)
        {
            out.refusal = "Refused the notes: " + where + " has no start time from 0 to 3600 seconds";
            return out;
        }
        if (! duration || ! std::isfinite (*duration) || *duration <= 0.0 || *duration > maximumClipSeconds)
        {
            out.refusal = "Refused the notes: " + where + " has no duration above 0 and up to 3600 seconds";
            return out;
        }
        out.notes.emplace_back (*pitch, *start, *duration, *velocity);
    }
    return out;
}

std::optional<std::string> checkClipLength (const json::Json& parameters)
{
    if (! present (parameters, "clipLength"))
        return std::nullopt;
    const auto length = real (parameters, "clipLength");
    if (! length || ! std::isfinite (*length) || *length <= 0.0 || *length > maximumClipSeconds)
        return std::string ("Refused the notes: clipLength must be above 0 and at most 3600 seconds");
    return std::nullopt;
}
} // namespace

ActionResult ActionExecutor::Core::executeMidiOperation (const AIAction& action)
{
    log ("Executing MIDI operation: " + parametersForLog (action.parameters));
    const auto op = text (action.parameters, "operation");
    if (! op)
        return failed (action, "Missing operation parameter");
    if (*op != "create_midi")
        return failed (action, "Unknown MIDI operation: " + *op);
    const auto it = action.parameters.find ("midiNotes");
    if (it == action.parameters.end() || ! it->is_array() || it->empty())
        return failed (action, "No MIDI notes data received from AI provider");
    const auto checked = checkNotes (*it);
    if (checked.refusal)
        return failed (action, *checked.refusal);
    if (const auto refusal = checkClipLength (action.parameters))
        return failed (action, *refusal);
    log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5 MIDI notes received (")) + juce::String ((int) checked.notes.size()) + " notes)");
    return succeeded (action, "MIDI notes ready: " + std::to_string (checked.notes.size()) + " notes, placed after the other actions",
                      { { "notesCount", (std::int64_t) checked.notes.size() } });
}

ActionResult ActionExecutor::Core::executeAnalysisOperation (const AIAction& action)
{
    log ("Executing analysis operation: " + parametersForLog (action.parameters));
    const auto op = text (action.parameters, "operation");
    if (! op)
        return failed (action, "Missing operation");
    if (lower (*op) == "get_soundfont_layout")
        return failed (action, "Soundfont layout lookup is no longer supported. Dravo now uses presets with standard GM MIDI note mapping. "
                               "Use set_plugin_preset to select a Dravo preset by index.");
    return failed (action, "Unknown analysis operation: " + *op);
}

//==============================================================================
// The batch

namespace
{
struct SelectionSnapshot
{
    bool hasSelection = false;
    double start = 0.0;
    std::optional<std::int64_t> trackIndex;
};

std::string typeText (AIAction::ActionType type) { return std::string (AIAction::rawValue (type)); }
} // namespace

namespace
{
assistant::AssistantTask<std::vector<ActionResult>> runBatch (std::shared_ptr<ActionExecutor::Core> core, std::vector<AIAction> incoming,
                                                              std::optional<SessionContext> context, std::shared_ptr<const CancellationToken> cancellation)
{
    using T = AIAction::ActionType;
    std::vector<ActionResult> results;
    log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xaf ActionExecutor.executeActions called with ")) + juce::String ((int) incoming.size())
         + " actions");
    if (core->running)
    {
        for (const auto& a : incoming)
            results.push_back (failed (a, "Not run: the actions of an earlier reply are still being applied"));
        co_return results;
    }
    core->running = true;
    core->batchCancellation = cancellation;
    const auto actions = plugins::mergeDuplicatePluginActions (incoming);
    if (actions.size() < incoming.size())
        log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\xa7 Optimized ")) + juce::String ((int) incoming.size()) + " actions down to "
             + juce::String ((int) actions.size()) + " by merging duplicate plugin additions");

    SelectionSnapshot selection;
    if (auto* e = core->edit.get())
    {
        selection.hasSelection = e->hasActiveSelection.get();
        selection.start = (double) e->selectionStartTime.get();
        if (! e->selectedTrackIndices->empty())
            selection.trackIndex = *e->selectedTrackIndices->begin();
    }

    std::optional<std::vector<MidiNote>> pendingNotes;
    std::optional<double> pendingClipLength;
    std::optional<std::string> pendingDescription;
    std::optional<std::string> pluginTrackIdentifier;
    std::optional<std::string> stopReason;

    for (std::size_t i = 0; i < actions.size(); ++i)
    {
        const auto& action = actions[i];
        // Each action starts on a turn of its own: the window stays live
        // through a long reply, and a stop between two actions is seen.
        if (i > 0 && ! stopReason)
            co_await assistant::nextTurn (core->steps);
        if (! stopReason)
        {
            if ((cancellation != nullptr && cancellation->isCancelled()) || core->ownerGone->isCancelled())
                stopReason = "the request was stopped before it";
            else if (const auto gone = core->goneReason())
                stopReason = *gone;
        }
        if (stopReason)
        {
            results.push_back (failed (action, "Not run: " + *stopReason));
            continue;
        }

        const auto op = text (action.parameters, "operation");
        if (action.type != T::undoOperation)
            core->lastOperationType = op;

        // The engine keeps the action's changes together as one undo step,
        // however many turns it takes; an undo is a step of the history itself.
        bool stepOpen = false;
        if (action.type != T::undoOperation)
            if (auto b = core->bridge())
                stepOpen = b->beginUndoStep();

        std::optional<ActionResult> result;
        std::string error;
        try
        {
            result = co_await core->dispatch (action, context);
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        catch (...)
        {
            error = "unknown error";
        }
        if (stepOpen)
            if (auto b = core->bridge())
                b->endUndoStep();

        if (! result)
        {
            result = failed (action, "Failed with an error: " + error + ". What it changed before the error stays; the remaining actions were not run");
            stopReason = "an earlier action failed with an error";
        }
        results.push_back (*result);

        json::OrderedJson properties;
        properties["action_type"] = typeText (action.type);
        properties["action_name"] = op.value_or ("unknown");
        properties["success"] = result->success;
        properties["error_message"] = result->success ? std::string() : result->message;
        core->analytics.track ("ai_action_executed", properties);

        if (action.type == T::midiOperation && op == "create_midi" && result->success)
        {
            const auto checked = checkNotes (action.parameters.at ("midiNotes"));
            pendingNotes = checked.notes;
            pendingClipLength = real (action.parameters, "clipLength");
            pendingDescription = text (action.parameters, "description");
            core->currentMidiDescription = pendingDescription;
            if (const auto preset = integral (action.parameters, "preset_index"))
                core->preferredDravoPresetIndex = preset;
        }
        if (action.type == T::pluginOperation && (op == "add_plugin" || op == "add_plugin_with_settings") && result->success)
            if (const auto id = text (action.parameters, "trackIdentifier"))
                pluginTrackIdentifier = id;
    }

    // Generated notes: one clip on one MIDI track, after everything else.
    auto* e = core->edit.get();
    if (pendingNotes && ! pendingNotes->empty() && ! stopReason && e != nullptr)
    {
        const AIAction placing { T::midiOperation, json::Json { { "operation", "place_midi" } }, 1.0 };
        const auto tracks = e->tracks.get();
        std::optional<std::size_t> target;
        double insertTime = 0.0;
        if (selection.hasSelection && selection.trackIndex && *selection.trackIndex >= 0 && *selection.trackIndex < (std::int64_t) tracks.size()
            && tracks[(std::size_t) *selection.trackIndex].type == TrackType::midi)
        {
            target = (std::size_t) *selection.trackIndex;
            insertTime = selection.start;
        }
        else if (pluginTrackIdentifier)
        {
            if (auto found = ActionExecutor::findTrack (*pluginTrackIdentifier, tracks, e->clips.get()); found && found->type == TrackType::midi)
                target = positionOfEngineId (tracks, found->engineTrackId);
            insertTime = context ? context->cursorPosition : 0.0;
        }
        if (! target)
        {
            log (juce::String (juce::CharPointer_UTF8 ("\xe2\x9a\xa0\xef\xb8\x8f Could not find MIDI track for automatic placement")));
            results.push_back (failed (placing, "The generated notes were not placed: no MIDI track was selected or named. Select a MIDI "
                                                "track and ask again, or drag the MIDI clip onto a track"));
        }
        else
        {
            const auto track = tracks[*target];
            const auto position = std::to_string (*target + 1);
            // The instrument goes on the track the notes go to, named by its
            // place among the tracks as they are now, with the preset asked
            // for, else the one that fits the notes' description.
            {
                const AIAction ensure { T::pluginOperation,
                                        json::Json { { "operation", "add_plugin_with_settings" }, { "trackIdentifier", position }, { "pluginName", "Dravo" } },
                                        1.0 };
                bool stepOpen = false;
                if (auto b = core->bridge())
                    stepOpen = b->beginUndoStep();
                try
                {
                    auto added = co_await core->runPluginAction (ensure, context);
                    if (! added.success)
                        added.message = "The instrument was not set up on track " + numbered (track, tracks) + ": " + added.message;
                    results.push_back (added);
                    auto preset = core->preferredDravoPresetIndex;
                    if (added.success)
                        core->preferredDravoPresetIndex.reset();
                    if (added.success && ! preset && pendingDescription)
                        if (const auto inferred = core->inferBestDravoPresetIndex (*pendingDescription, context))
                            preset = *inferred;
                    const auto pluginId = added.details.is_object() && added.details.contains ("pluginId") && added.details["pluginId"].is_string()
                                              ? std::optional<std::string> (added.details["pluginId"].get<std::string>())
                                              : std::nullopt;
                    if (added.success && preset && pluginId)
                    {
                        const AIAction choose { T::pluginOperation,
                                                json::Json { { "operation", "set_plugin_preset" },
                                                             { "trackIdentifier", position },
                                                             { "pluginId", *pluginId },
                                                             { "presetIndex", *preset } },
                                                1.0 };
                        results.push_back (co_await core->runPluginAction (choose, context));
                    }
                }
                catch (const std::exception& x)
                {
                    log (juce::String (juce::CharPointer_UTF8 ("\xe2\x9a\xa0\xef\xb8\x8f Error ensuring Dravo: ")) + x.what());
                    results.push_back (failed (ensure, "The instrument was not set up on track " + numbered (track, tracks) + ": " + x.what()));
                }
                if (stepOpen)
                    if (auto b = core->bridge())
                        b->endUndoStep();
            }

            e = core->edit.get();
            if (e == nullptr)
                results.push_back (failed (placing, "Not run: the session window closed"));
            else
            {
                bool stepOpen = false;
                if (auto b = core->bridge())
                    stepOpen = b->beginUndoStep();
                if (core->pendingMidiMetadata)
                    e->registerPendingGeneratedMidiClip (*core->pendingMidiMetadata, track.id, insertTime, pendingClipLength,
                                                         core->pendingMidiMetadataExcludeClipId);
                const auto before = e->clips.get();
                const bool loaded = e->loadMidiClipToTrack (*pendingNotes, (std::int64_t) *target, insertTime, pendingClipLength);
                if (loaded)
                    if (auto* m = core->manager.get())
                        m->refreshTimeline();
                const std::function<bool()> isNewClip = [&core, &before, engineId = track.engineTrackId, insertTime] {
                    auto* now = core->edit.get();
                    if (now == nullptr)
                        return true;
                    const auto& list = now->tracks.get();
                    const auto at = positionOfEngineId (list, engineId);
                    if (! at)
                        return false;
                    const auto id = list[*at].id;
                    for (const auto& c : now->clips.get())
                        if (c.trackId == id && std::abs ((double) c.startTime - insertTime) < 0.05
                            && std::none_of (before.begin(), before.end(), [&c] (const AudioClip& b) { return b.id == c.id; }))
                            return true;
                    return false;
                };
                bool seen = false;
                if (loaded)
                {
                    auto waiting = core->waitUntil (isNewClip, 2.0);
                    seen = co_await waiting;
                }
                if (stepOpen)
                    if (auto b = core->bridge())
                        b->endUndoStep();
                if (seen)
                    results.push_back (succeeded (placing,
                                                  "Placed " + std::to_string (pendingNotes->size()) + " notes as one MIDI clip on track "
                                                      + numbered (track, tracks) + " at " + numberText (insertTime) + " s",
                                                  { { "trackName", track.name }, { "trackNumber", (std::int64_t) *target + 1 }, { "insertTime", insertTime }, { "notesCount", (std::int64_t) pendingNotes->size() } }));
                else
                    results.push_back (failed (placing, loaded ? "The engine took the notes but no new clip shows on track " + numbered (track, tracks)
                                                               : "The engine refused the MIDI clip on track " + numbered (track, tracks)
                                                                     + ": no notes were placed"));
            }
        }
    }

    if (! stopReason)
    {
        core->pendingMidiMetadata.reset();
        core->pendingMidiMetadataExcludeClipId.reset();
    }
    core->running = false;
    core->batchCancellation.reset();
    co_return results;
}
} // namespace

//==============================================================================
ActionExecutor::ActionExecutor (ZorviEngineManager* engineManager, MixerViewModel* mixerViewModel, EditViewModel* editViewModel)
    : ActionExecutor (engineManager, mixerViewModel, editViewModel, Services {})
{
}

ActionExecutor::ActionExecutor (ZorviEngineManager* engineManager, MixerViewModel* mixerViewModel, EditViewModel* editViewModel, Services services)
    : core (std::make_shared<Core> (engineManager, mixerViewModel, editViewModel, services))
{
}

ActionExecutor::~ActionExecutor() { core->ownerGone->cancel(); }

assistant::AssistantTask<std::vector<ActionResult>> ActionExecutor::executeActions (std::vector<AIAction> actions, std::optional<SessionContext> context,
                                                                                    std::shared_ptr<const CancellationToken> cancellation)
{
    return runBatch (core, std::move (actions), std::move (context), std::move (cancellation));
}

void ActionExecutor::setPendingMidiMetadata (std::optional<GeneratedClipMetadata> metadata, std::optional<std::string> excludeClipId)
{
    core->pendingMidiMetadata = std::move (metadata);
    core->pendingMidiMetadataExcludeClipId = std::move (excludeClipId);
}

void ActionExecutor::setPreferredDravoPresetIndexForNextMidiGeneration (std::optional<std::int64_t> presetIndex)
{
    core->preferredDravoPresetIndex = presetIndex;
}

void ActionExecutor::setFamilyHandler (AIAction::ActionType type, FamilyHandler handler) { core->families[type] = std::move (handler); }

bool ActionExecutor::isRunning() const noexcept { return core->running; }

std::optional<std::string> ActionExecutor::lastOperationType() const { return core->lastOperationType; }

} // namespace korimbale
