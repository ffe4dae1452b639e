#pragma once

#include "../Assistant/AIModels.h"
#include "../Assistant/AssistantTask.h"
#include "../Models/SessionMetadata.h"
#include "../Platform/Analytics.h"
#include "../Utils/Reactive/Scheduler.h"

#include <cstdint>
#include <functional>
#include <map>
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

    Every action goes through the command a person's gesture would call (the
    edit view model, the mixer, the engine facade), is read back from the
    engine, and forms one undo step of its own. Actions run one after the
    other, each in short steps on the message thread; the waits between
    them go through the scheduler. The view models and the facade are held
    weakly: when one goes, the actions that remain answer "Not run".

    A family handler installed with setFamilyHandler() takes the place of
    the executor's own handlers of that family (the clip and plug-in
    actions); the arrangement family has only such a handler. */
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

    void setPendingMidiMetadata (std::optional<GeneratedClipMetadata> metadata, std::optional<std::string> excludeClipId);
    void setPreferredDravoPresetIndexForNextMidiGeneration (std::optional<std::int64_t> presetIndex);
    /** For "clip_operation" and "plugin_operation" (the families that come
        with their own handlers). */
    void setFamilyHandler (AIAction::ActionType type, FamilyHandler handler);
    bool isRunning() const noexcept;
    /** The "operation" of the last action started that was not an undo. */
    std::optional<std::string> lastOperationType() const;

    //==============================================================================
    // The rules the handlers share, as plain functions.

    /** A track named loosely (a 1-based position, an engine id, a name or a
        piece of one, "track 3", a clip's name) among the tracks, in order. */
    static std::optional<Track> findTrack (const std::string& identifier, const std::vector<Track>& tracks,
                                           const std::vector<AudioClip>& clips);
    /** A kind of track named by a word ("midi tracks", "audio", "aux bus"). */
    static std::optional<TrackType> getTrackType (const std::string& identifier);

    /** The one track a destructive action may name: a 1-based position, a
        name equal to one track's (any case), or a piece of exactly one
        track's name. Otherwise the candidates it could mean (none when it
        names nothing). */
    struct StrictMatch
    {
        std::optional<Track> track;
        std::vector<Track> candidates;
    };
    static StrictMatch findTrackStrictly (const std::string& identifier, const std::vector<Track>& tracks);

    /** A pan from a direction word or number and an optional percentage, not
        yet limited to -1..1; none for a percentage that is not a usable
        number ("nan%", "1e30%") or a direction number that is not finite. */
    static std::optional<float> calculatePanValue (const std::string& direction, const std::optional<std::string>& amount);
    static std::string formatPanValue (float pan);
    /** An ARGB word from a colour value: a number, "#RRGGBB", "#AARRGGBB",
        "0x..." or a colour name. */
    static std::optional<std::uint32_t> parseARGBColorValue (const json::Json* value);

    /** Levels in messages: one decimal ("-6.0"). */
    static std::string levelText (float db);

    struct Core;

private:
    std::shared_ptr<Core> core;
};

} // namespace korimbale
