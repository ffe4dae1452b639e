#pragma once

#include "../Assistant/AIModels.h"
#include "../Assistant/AssistantTask.h"
#include "../Models/SessionMetadata.h"
#include "../Platform/Analytics.h"
#include "../Utils/Reactive/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

class EditViewModel;
class MixerViewModel;
class StemSplitService;
class ZorviEngineManager;

/** Applies the actions of one assistant reply (or one agent tool call) to the
    open session and answers one result per action, saying what the engine
    holds afterwards.

    Each action is read into its typed parameters by the one table of actions
    (which refuses, with the reason, what it cannot use), then runs through
    its family's handler, which calls the command a person's gesture would
    call (the edit view model, the mixer, the engine facade) and reads the
    engine back. The whole batch, the instrument step and the placement of
    generated notes included, is one step of the engine's undo history.
    Actions run one after the other, each in short steps on the message
    thread; the waits between them go through the scheduler. The view models
    and the facade are held weakly: when one goes, the actions that remain
    answer "Not run".

    A family handler installed with setFamilyHandler() takes the place of
    the executor's own handlers of that family, before the table reads the
    action (a seam for tests of the batch itself). */
class ActionExecutor
{
public:
    struct Services
    {
        Scheduler& scheduler = Scheduler::shared();
        Analytics& analytics = Analytics::shared();
        /** The stem separation's client; none: the program's. */
        StemSplitService* stems = nullptr;
        /** Where blocking work (the backend's requests) runs: a thread of its
            own unless a test runs it in place. */
        std::function<void (Task)> runOffMessageThread {};
    };

    /** A family's handler: the action, the request's snapshot (may be absent). */
    using FamilyHandler = std::function<assistant::AssistantTask<ActionResult> (AIAction, std::optional<SessionContext>)>;

    ActionExecutor (ZorviEngineManager* engineManager, MixerViewModel* mixerViewModel, EditViewModel* editViewModel);
    ActionExecutor (ZorviEngineManager* engineManager, MixerViewModel* mixerViewModel, EditViewModel* editViewModel, Services services);
    /** Cancels a batch that is still running: its remaining actions answer "Not run". */
    ~ActionExecutor();

    ActionExecutor (const ActionExecutor&) = delete;
    ActionExecutor& operator= (const ActionExecutor&) = delete;

    /** One result per action after merging plug-in additions, in order, then
        the results of the instrument step and of placing generated notes.
        One batch at a time: while one runs, another answers "Not run" for
        each of its actions. Never throws: a handler's error ends the batch
        with a result that names it, and the rest answer "Not run".
        `cancellation` is the request's token (its StepContext's): once
        cancelled, the actions not yet started answer "Not run". */
    assistant::AssistantTask<std::vector<ActionResult>> executeActions (std::vector<AIAction> actions, std::optional<SessionContext> context,
                                                                        std::shared_ptr<const CancellationToken> cancellation = nullptr);

    /** A stem separation run as work of its own, beside the batches: its
        upload and split take minutes, and every other batch runs meanwhile.
        `cancellation` is the separation's own: cancelled, or the executor
        gone (its session closed), the separation ends at its next step, and
        one stopped before its tracks were added adds nothing. Its tracks
        land as an undo step of their own, once no request of the assistant
        holds the step. One result; never throws. */
    assistant::AssistantTask<ActionResult> separateStemsOnItsOwn (AIAction action, std::optional<SessionContext> context,
                                                                  std::shared_ptr<CancellationToken> cancellation);

    /** One request's undo step over several batches (the tool calls of an
        agent's reply): while the answer lives, every batch shares it, and the
        request is one step of the engine's history. Without one, each batch
        is a step of its own. */
    class RequestStep;
    std::shared_ptr<RequestStep> beginRequest();
    /** Opens the request's engine transaction now, so the changes a flow makes
        itself through the view models (a generated clip it places) are part
        of the request's one undo step. */
    static void openUndoStep (RequestStep& step);

    void setPendingMidiMetadata (std::optional<GeneratedClipMetadata> metadata, std::optional<std::string> excludeClipId);
    void setPreferredDravoPresetIndexForNextMidiGeneration (std::optional<std::int64_t> presetIndex);
    /** For tests of the batch: a family's actions go to this handler unread. */
    void setFamilyHandler (AIAction::ActionType type, FamilyHandler handler);
    bool isRunning() const noexcept;
    /** A request holds the undo step (or waits for it): the engine keeps one
        step open at a time, so whatever changes meanwhile joins that step. */
    bool holdsRequestStep() const noexcept;
    /** The "operation" of the last action started that was not an undo. */
    std::optional<std::string> lastOperationType() const;

    struct Core;

private:
    std::shared_ptr<Core> core;
};

} // namespace korimbale
