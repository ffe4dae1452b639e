// The batch: merging, the snapshots of the request's start, each action read
// by the table and run by its family's handler, the whole request as one
// undo step, and the placement of generated notes after the batch.
#include "ActionExecutor.h"

#include "../Assistant/Actions/ActionTable.h"
#include "Actions/ClipActionsParts.h"
#include "Actions/MarkerActions.h"
#include "Actions/MidiActions.h"
#include "Actions/MixingActions.h"
#include "Actions/PluginActions.h"
#include "Actions/SectionSteps.h"
#include "Actions/TrackActions.h"
#include "Actions/TransportActions.h"

#include <algorithm>
#include <deque>
#include <map>

namespace korimbale
{

using namespace actions;

// State that outlives the ActionExecutor object when it has to. The batch and separation
// coroutines and each RequestStep hold a shared_ptr to it, so work that is suspended when the
// executor is destroyed still finds its session here and learns from goneReason() that it must
// stop.
struct ActionExecutor::Core
{
    Core (ZorviEngineManager* m, MixerViewModel* x, EditViewModel* e, Services s)
        : session (m, x, e, ActionSession::Services { s.scheduler, s.analytics, s.stems, std::move (s.runOffMessageThread) })
    {
    }

    ActionSession session;
    PluginActions plugins;
    ClipActions clips;
    MidiActions midi;
    // Replacement handlers by action type, looked up before the built-in dispatch. An entry
    // holding an empty function counts as absent in runOne.
    std::map<AIAction::ActionType, FamilyHandler> families;
    // Written by runBatch just before an action runs, so an action that then fails still counts.
    // An undo leaves the earlier value in place; another action without a string "operation"
    // resets it to none.
    std::optional<std::string> lastOperationType;
    // True from the start of an accepted batch to its end, across every wait in between. A stem
    // separation does not set it, which is why batches can run beside one.
    bool running = false;
    /** The undo step of the request that spans batches, while it lives. */
    UndoStepScope* requestStep = nullptr;
    /** Requests begun while another held the step, oldest first: each takes
        it over in turn when the one before ends. */
    std::deque<UndoStepScope*> waitingSteps;
    /** The tokens of the stem separations running beside the batches: the
        executor's end cancels them. */
    std::vector<std::weak_ptr<CancellationToken>> separations;

    /** No batch runs and no request holds the undo step (or waits for it). */
    bool holdsNothing() const noexcept { return ! running && requestStep == nullptr && waitingSteps.empty(); }

    /** Every kind of action to its family's handler. */
    struct Dispatch
    {
        // None of the operators below is a coroutine: each hands back the task its family made.
        // The temporary visitor may therefore be gone before that task is awaited, while the core
        // and the run it refers to live on in the caller.
        Core& core;
        ActionRun& run;

        actions::Task<ActionResult> operator() (SetVolume p) { return mixing::perform (p, run); }
        actions::Task<ActionResult> operator() (AdjustVolume p) { return mixing::perform (p, run); }
        actions::Task<ActionResult> operator() (AdjustAllVolumes p) { return mixing::perform (p, run); }
        actions::Task<ActionResult> operator() (SetTrackSwitch p) { return mixing::perform (p, run); }
        actions::Task<ActionResult> operator() (Pan p) { return mixing::perform (p, run); }
        actions::Task<ActionResult> operator() (AddPlugin p) { return core.plugins.perform (p, run); }
        actions::Task<ActionResult> operator() (AddEffect p) { return core.plugins.perform (p, run); }
        actions::Task<ActionResult> operator() (GetPluginParameters p) { return core.plugins.perform (p, run); }
        actions::Task<ActionResult> operator() (PluginOnTrack p) { return core.plugins.perform (p, run); }
        actions::Task<ActionResult> operator() (ListPlugins p) { return core.plugins.perform (p, run); }
        actions::Task<ActionResult> operator() (SetPluginPreset p) { return core.plugins.perform (p, run); }
        actions::Task<ActionResult> operator() (CreateTracks p) { return tracks::perform (p, run); }
        actions::Task<ActionResult> operator() (DeleteTrack p) { return tracks::perform (p, run); }
        actions::Task<ActionResult> operator() (DeleteTracksOfKind p) { return tracks::perform (p, run); }
        actions::Task<ActionResult> operator() (RenameTrack p) { return tracks::perform (p, run); }
        actions::Task<ActionResult> operator() (SetTrackColour p) { return tracks::perform (p, run); }
        actions::Task<ActionResult> operator() (SetCursor p) { return transport::perform (p, run); }
        actions::Task<ActionResult> operator() (SetLooping p) { return transport::perform (p, run); }
        actions::Task<ActionResult> operator() (SetLoopEdge p) { return transport::perform (p, run); }
        actions::Task<ActionResult> operator() (SetLoopRange p) { return transport::perform (p, run); }
        actions::Task<ActionResult> operator() (SetTempo p) { return transport::perform (p, run); }
        actions::Task<ActionResult> operator() (TempoQuery p) { return transport::perform (p, run); }
        actions::Task<ActionResult> operator() (StepHistory p) { return transport::perform (p, run); }
        actions::Task<ActionResult> operator() (AddMarker p) { return markers::perform (p, run); }
        actions::Task<ActionResult> operator() (EditMarker p) { return markers::perform (p, run); }
        actions::Task<ActionResult> operator() (RemoveMarker p) { return markers::perform (p, run); }
        actions::Task<ActionResult> operator() (ListMarkers p) { return markers::perform (p, run); }
        actions::Task<ActionResult> operator() (CreateArrangement p) { return markers::perform (p, run); }
        actions::Task<ActionResult> operator() (CreateMidi p) { return core.midi.perform (p, run); }
        actions::Task<ActionResult> operator() (RetiredQuery p) { return core.midi.perform (p, run); }
        actions::Task<ActionResult> operator() (SessionRequest p) { return core.midi.perform (p, run); }
        actions::Task<ActionResult> operator() (ClipAction p) { return core.clips.perform (p, run); }
        actions::Task<ActionResult> operator() (DeleteClips p) { return core.clips.perform (p, run); }
        actions::Task<ActionResult> operator() (CountClips p) { return core.clips.perform (p, run); }
        actions::Task<ActionResult> operator() (SeparateStems p) { return core.clips.perform (p, run); }
        actions::Task<ActionResult> operator() (SectionAction p) { return arrangementActions::perform (p, run); }
        actions::Task<ActionResult> operator() (BuildFromLoop p) { return arrangementActions::perform (p, run); }
    };

    /** One action: read by the table, run by its handler inside the
        request's undo step (a move through the history outside it). */
    actions::Task<ActionResult> runOne (const AIAction& action, ActionRun& run)
    {
        // One run serves the whole batch, so the current action is replaced here before anything
        // else happens.
        run.action = action;
        // A replacement handler gets the raw action: no decoding, no check for mixer or engine,
        // and no noteWhatItDid() afterwards. The undo step is opened for it whatever the action's
        // type is.
        if (const auto it = families.find (action.type); it != families.end() && it->second)
        {
            run.undo.open();
            co_return co_await it->second (action, run.context);
        }
        // Yields either the typed parameters with their table entry, or a refusal. The parameters
        // stay in this frame across the await below because noteWhatItDid() reads them once the
        // handler is done.
        const auto decoded = decodeAction (action);
        if (! decoded.ok())
        {
            log ("Refused " + parametersForLog (action.parameters) + ": " + utf8 (decoded.refusal));
            co_return failed (action, decoded.refusal);
        }
        // An undo or redo has to act on recorded history, so the step is closed first. In the
        // sequence volume, undo, volume, the first change is closed off as a step before the undo
        // runs, and the third action opens the step again.
        if (std::holds_alternative<StepHistory> (*decoded.params))
            run.undo.close();
        else
            run.undo.open();
        // The message doubles as the test: a non-null pointer means the handler must not start,
        // and its text goes into the failed result.
        if (const auto* missing = missingFor (*decoded.entry))
        {
            log ("Refused " + parametersForLog (action.parameters) + ": " + missing);
            co_return failed (action, missing);
        }
        auto running = std::visit (Dispatch { *this, run }, *decoded.params);
        auto result = co_await running;
        // Failed actions leave no trace for the note placement; what an earlier success recorded
        // stays as it was.
        if (result.success)
            noteWhatItDid (*decoded.params, result, run);
        co_return result;
    }

    /** What the entry cannot run without that is not there now: the mixer,
        then the engine; none when its handler may run. */
    const char* missingFor (const ActionEntry& entry) const
    {
        // A null message in the entry means that the action does not need that part. When mixer
        // and engine are both needed and both gone, the mixer's message is the one returned.
        if (entry.withoutMixer != nullptr && session.mixer() == nullptr)
            return entry.withoutMixer;
        if (entry.withoutEngine != nullptr && session.bridge() == nullptr)
            return entry.withoutEngine;
        return nullptr;
    }

    /** What the placement of generated notes after the batch reads of an action. */
    void noteWhatItDid (const ActionParams& params, const ActionResult& result, ActionRun& run)
    {
        // Resolves the reference again after the action has run. A reference that no longer finds
        // a track gives no id, and the callers then record nothing.
        const auto engineIdOf = [&run] (const TrackRef& ref) -> std::optional<std::int64_t> {
            if (auto lookup = run.track (ref); lookup.track)
                return lookup.track->engineTrackId;
            return std::nullopt;
        };
        // Looks for the word anywhere in the lower-cased name, so "Dravo" and "My DRAVO 2" both
        // match.
        const auto isInstrument = [] (const std::string& name) { return lower (name).find ("dravo") != std::string::npos; };
        if (const auto* add = std::get_if<AddPlugin> (&params))
        {
            // Set for any plug-in added, so the last successful addition wins. The track counts as
            // having its instrument chosen only when the plug-in's name matches and the addition
            // carried settings.
            run.pluginTrack = add->track.text;
            if (isInstrument (add->plugin.text) && add->settings)
                if (const auto id = engineIdOf (add->track))
                    run.instrumentChosen.insert (*id);
        }
        else if (const auto* preset = std::get_if<SetPluginPreset> (&params))
        {
            // Success is not enough here: the result must also name a preset in its details before
            // the track counts as having its instrument chosen.
            if (const auto id = engineIdOf (preset->track); id && result.details.contains ("presetName"))
                run.instrumentChosen.insert (*id);
        }
        else if (std::holds_alternative<SetCursor> (params))
            run.cursorMoved = true;
    }
};

namespace
{
/** The selection and the soloed tracks as they are when the request begins. */
void takeSnapshots (ActionRun& run)
{
    // Without an edit view model the selection keeps its defaults.
    if (auto* e = run.session.edit())
    {
        run.selection.hasSelection = e->hasActiveSelection.get();
        // Of several selected tracks, only the first in the container is kept.
        run.selection.start = (double) e->selectionStartTime.get();
        if (! e->selectedTrackIndices->empty())
            run.selection.trackIndex = *e->selectedTrackIndices->begin();
    }
    // The engine is asked by the id as text, while the set keeps the number. Without an engine the
    // set stays empty.
    if (auto engine = run.session.bridge())
        for (const auto& t : run.tracks())
            if (engine->isSoloed (std::to_string (t.engineTrackId)))
                run.soloedBefore.insert (t.engineTrackId);
}

// Sends one analytics event per action that was handed to a handler or refused by the table. An
// operation that is missing or not a string, such as {"operation": 5}, is reported as "unknown",
// and a successful action carries an empty error message.
void reportAction (Analytics& analytics, const AIAction& action, const ActionResult& result)
{
    json::OrderedJson properties;
    properties["action_type"] = std::string (AIAction::rawValue (action.type));
    properties["action_name"] = action.parameters.is_object() && action.parameters.contains ("operation") && action.parameters["operation"].is_string()
                                    ? action.parameters["operation"].get<std::string>()
                                    : std::string ("unknown");
    properties["success"] = result.success;
    properties["error_message"] = result.success ? std::string() : result.message;
    analytics.track ("ai_action_executed", properties);
}

// Runs one batch from start to end. The parameters are taken by value because the coroutine can
// outlive its caller, and the shared_ptr keeps the state alive through every wait. The results are
// one per merged action in order, followed by those of the note placement.
actions::Task<std::vector<ActionResult>> runBatch (std::shared_ptr<ActionExecutor::Core> core, std::vector<AIAction> incoming, std::optional<SessionContext> context,
                                                   std::shared_ptr<const CancellationToken> cancellation)
{
    std::vector<ActionResult> results;
    log (juce::String::fromUTF8 ("🎯 ActionExecutor.executeActions called with ") + juce::String ((int) incoming.size()) + " actions");
    // A batch can be asked for while another is suspended in one of its waits. It is turned away
    // before it touches the session's request or the undo step, with one failure per incoming
    // action, unmerged: three actions give three results.
    if (core->running)
    {
        for (const auto& a : incoming)
            results.push_back (failed (a, "Not run: the actions of an earlier reply are still being applied"));
        // The record set for this batch goes with it, never to the running one or a later one.
        core->midi.clearPendingMetadata();
        co_return results;
    }
    // Set before the first wait, so a call that arrives while this batch is suspended sees it. No
    // path leaves the function between here and the reset at the end; an early return added in
    // between would leave the flag set and make every later batch answer "Not run".
    core->running = true;
    core->session.setRequest (cancellation);
    // From here on the merged list counts. Five incoming actions merged down to four give four
    // results, so a result's index need not match the index in the incoming list.
    const auto actions = plugins::mergeDuplicatePluginActions (incoming);
    if (actions.size() < incoming.size())
        log (juce::String::fromUTF8 ("🔧 Optimized ") + juce::String ((int) incoming.size()) + " actions down to " + juce::String ((int) actions.size())
             + " by merging duplicate plugin additions");

    // Created in every case, but the run is given the request's step when one is held, and this
    // one then stays unopened. The choice is made once: a request that begins while the batch is
    // running does not change the step this batch writes to.
    UndoStepScope batchStep (core->session);
    ActionRun run (core->session, std::move (context), core->requestStep != nullptr ? *core->requestStep : batchStep);
    run.cancellation = cancellation;
    // Taken before the first action, since the actions themselves may change the selection or the
    // solo switches.
    takeSnapshots (run);
    // Fetched before the first wait, so a record set while this batch is suspended cannot replace
    // the one it started with.
    run.midiRecord = core->midi.takePendingMetadata();
    // Once set it stays, and each remaining action is answered with the same reason. If the second
    // of four actions throws, the results are one normal answer, one error and two "Not run".
    std::optional<std::string> stopReason;
    for (std::size_t i = 0; i < actions.size(); ++i)
    {
        const auto& action = actions[i];
        // Each action starts on a turn of its own: the window stays live
        // through a long reply, and a stop between two actions is seen.
        if (i > 0 && ! stopReason)
            co_await assistant::nextTurn (core->session.steps());
        // Checked after the turn above, because a stop or a closed session may arrive during it. A
        // stop request takes precedence over a session that has gone.
        if (! stopReason && core->session.stopRequested())
            stopReason = "the request was stopped before it";
        if (! stopReason)
            stopReason = core->session.goneReason();
        // Skipped actions still get a result, so that the count stays one per action, but they are
        // neither reported to analytics nor recorded as the last operation.
        if (stopReason)
        {
            results.push_back (failed (action, "Not run: " + *stopReason));
            continue;
        }
        if (action.type != AIAction::ActionType::undoOperation)
            core->lastOperationType = action.parameters.is_object() && action.parameters.contains ("operation") && action.parameters["operation"].is_string()
                                          ? std::optional<std::string> (action.parameters["operation"].get<std::string>())
                                          : std::nullopt;
        // Still empty after the try block means that the handler threw. A handler that returns a
        // failed result fills it, and the batch then goes on with the next action.
        std::optional<ActionResult> result;
        std::string error;
        try
        {
            result = co_await core->runOne (action, run);
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        catch (...)
        {
            error = "unknown error";
        }
        // Only a thrown error ends the batch. Changes made before it are not rolled back, which
        // the message tells the reader.
        if (! result)
        {
            result = failed (action, "Failed with an error: " + error + ". What it changed before the error stays; the remaining actions were not run");
            stopReason = "an earlier action failed with an error";
        }
        results.push_back (*result);
        reportAction (core->session.analytics(), action, *result);
    }

    // Generated notes: one clip on one MIDI track, after everything else,
    // in the same undo step.
    if (run.notes && ! run.notes->notes.empty() && ! stopReason && core->session.edit() != nullptr)
    {
        // The step may be closed at this point, for example after an undo as the last action, so
        // it is opened again before the clip is made.
        run.undo.open();
        auto placing = core->midi.placeNotes (run, core->plugins);
        auto placed = co_await placing;
        for (auto& r : placed)
            results.push_back (std::move (r));
    }
    // Closes the batch's own step. A request's step stays open for the batches that follow and is
    // closed by its RequestStep.
    batchStep.close();
    core->running = false;
    // Drops the token, so the session does not go on consulting a finished request's cancellation.
    core->session.setRequest (nullptr);
    co_return results;
}
// Does not go through runOne: replacement handlers and the mixer and engine checks made there do
// not apply, and the running flag is neither read nor set at the start.
actions::Task<ActionResult> runSeparation (std::shared_ptr<ActionExecutor::Core> core, AIAction action, std::optional<SessionContext> context,
                                           std::shared_ptr<CancellationToken> cancellation)
{
    // Expired tokens of finished separations are removed first, so the list does not grow with
    // each call. The new entry is weak and lives as long as someone, this frame included, holds
    // the token; through it the executor's destructor can cancel the work.
    auto& list = core->separations;
    list.erase (std::remove_if (list.begin(), list.end(), [] (const auto& w) { return w.expired(); }), list.end());
    list.push_back (cancellation);

    const auto decoded = decodeAction (action);
    if (! decoded.ok())
    {
        log ("Refused " + parametersForLog (action.parameters) + ": " + utf8 (decoded.refusal));
        co_return failed (action, decoded.refusal);
    }
    // Any other kind of action is refused here, since the steps below bypass the batch's ordering.
    const auto* stems = std::get_if<SeparateStems> (&*decoded.params);
    if (stems == nullptr)
        co_return failed (action, "Not run: only a stem separation runs beside the other actions");
    if (const auto gone = core->session.goneReason())
        co_return failed (action, "Not run: " + *gone);

    // Its own undo step, never the one a batch or a request holds meanwhile.
    UndoStepScope own (core->session);
    ActionRun run (core->session, std::move (context), own);
    run.action = action;
    run.cancellation = cancellation;
    std::weak_ptr<ActionExecutor::Core> weakCore = core;
    // Answers for the moment it is called, so the work has to ask when it is ready to add tracks
    // and not once at the start. If the core is gone the answer is no.
    run.mayLandAlone = [weakCore] {
        const auto c = weakCore.lock();
        return c != nullptr && c->holdsNothing();
    };
    std::optional<ActionResult> result;
    std::string error;
    try
    {
        auto separating = core->clips.perform (*stems, run);
        result = co_await separating;
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    // Closed on success and after a caught error alike, before the outcome is reported.
    own.close();
    if (! result)
        result = failed (action, "Failed with an error: " + error);
    reportAction (core->session.analytics(), action, *result);
    co_return *result;
}
} // namespace

//==============================================================================
class ActionExecutor::RequestStep
{
public:
    // The address of the step is stored in the core, so the object must stay where it was built;
    // beginRequest() makes it on the heap and hands out shared ownership.
    explicit RequestStep (std::shared_ptr<Core> c) : core (std::move (c)),
                                                     step (core->session)
    {
        if (core->requestStep == nullptr)
            core->requestStep = &step;
        else
            core->waitingSteps.push_back (&step);
    }

    ~RequestStep()
    {
        // A request may end while it is still waiting, so its pointer is removed first and cannot
        // be promoted later. With A holding and B and C waiting, the end of B leaves C in the
        // queue, and the end of A then makes C the holder.
        auto& waiting = core->waitingSteps;
        waiting.erase (std::remove (waiting.begin(), waiting.end(), &step), waiting.end());
        // Closed before the hand-over, so this step does not stay open beside the next holder's.
        // The hand-over itself opens nothing.
        step.close();
        if (core->requestStep == &step)
        {
            core->requestStep = waiting.empty() ? nullptr : waiting.front();
            if (! waiting.empty())
                waiting.pop_front();
        }
    }

    void open() { step.open(); }

private:
    // Must be declared before the step: members are built in this order, and the step's
    // initializer already reads the session through it.
    std::shared_ptr<Core> core;
    UndoStepScope step;
};

void ActionExecutor::openUndoStep (RequestStep& s) { s.open(); }

// The answer also owns the core, so a request may end after the executor has been destroyed.
std::shared_ptr<ActionExecutor::RequestStep> ActionExecutor::beginRequest() { return std::make_shared<RequestStep> (core); }

//==============================================================================
ActionExecutor::ActionExecutor (ZorviEngineManager* engineManager, MixerViewModel* mixerViewModel, EditViewModel* editViewModel)
    : ActionExecutor (engineManager, mixerViewModel, editViewModel, Services {})
{
}

ActionExecutor::ActionExecutor (ZorviEngineManager* engineManager, MixerViewModel* mixerViewModel, EditViewModel* editViewModel, Services services)
    : core (std::make_shared<Core> (engineManager, mixerViewModel, editViewModel, std::move (services)))
{
}

ActionExecutor::~ActionExecutor()
{
    // Marks the session as gone first, so a suspended batch finds a reason to stop before its next
    // action. Separations are cancelled through their tokens as well, as their long work would
    // otherwise go on until its next look at the session.
    core->session.ownerGone();
    for (const auto& w : core->separations)
        if (const auto token = w.lock())
            token->cancel();
}

assistant::AssistantTask<std::vector<ActionResult>> ActionExecutor::executeActions (std::vector<AIAction> actions, std::optional<SessionContext> context,
                                                                                    std::shared_ptr<const CancellationToken> cancellation)
{
    return runBatch (core, std::move (actions), std::move (context), std::move (cancellation));
}

assistant::AssistantTask<ActionResult> ActionExecutor::separateStemsOnItsOwn (AIAction action, std::optional<SessionContext> context,
                                                                              std::shared_ptr<CancellationToken> cancellation)
{
    // A token is made when the caller has none, so that the executor's destructor still has
    // something to cancel.
    if (cancellation == nullptr)
        cancellation = std::make_shared<CancellationToken>();
    return runSeparation (core, std::move (action), std::move (context), std::move (cancellation));
}

void ActionExecutor::setPendingMidiMetadata (std::optional<GeneratedClipMetadata> metadata, std::optional<std::string> excludeClipId)
{
    // Waits in the core for the next batch. A batch turned away because another is running
    // discards it.
    core->midi.setPendingMetadata (std::move (metadata), std::move (excludeClipId));
}

void ActionExecutor::setPreferredDravoPresetIndexForNextMidiGeneration (std::optional<std::int64_t> presetIndex)
{
    core->midi.setPreferredPresetIndex (presetIndex);
}

// Replaces an earlier handler for the type; an empty one brings back the built-in dispatch.
void ActionExecutor::setFamilyHandler (AIAction::ActionType type, FamilyHandler handler) { core->families[type] = std::move (handler); }

bool ActionExecutor::isRunning() const noexcept { return core->running; }

// Asks about requests alone: a batch running without one makes isRunning() true but not this.
bool ActionExecutor::holdsRequestStep() const noexcept { return core->requestStep != nullptr || ! core->waitingSteps.empty(); }

std::optional<std::string> ActionExecutor::lastOperationType() const { return core->lastOperationType; }

} // namespace korimbale
