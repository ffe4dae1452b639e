#pragma once
// The executor's working parts, shared by its source files. A batch holds the
// core strongly for as long as it runs, so the handlers' frames may use it
// after every wait; the view models and the facade it finds again each time.
#include "../Assistant/PublicationAwait.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Utils/Log.h"
#include "ActionExecutor.h"
#include "ActionExecutorPlugins.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"

#include <functional>
#include <set>

namespace korimbale
{

struct ActionExecutor::Core : std::enable_shared_from_this<ActionExecutor::Core>
{
    Core (ZorviEngineManager* m, MixerViewModel* x, EditViewModel* e, Services s);

    Scheduler& scheduler;
    /** The executor's waits: they resume through its scheduler. A batch's
        cancellation is the request's token, looked at between actions. */
    assistant::StepContext steps;
    Analytics& analytics;
    StemSplitService* stems;
    WeakRef<ZorviEngineManager> manager;
    WeakRef<MixerViewModel> mixer;
    WeakRef<EditViewModel> edit;
    const bool hadManager, hadMixer, hadEdit;

    std::map<AIAction::ActionType, FamilyHandler> families;
    std::optional<std::string> lastOperationType;
    std::optional<GeneratedClipMetadata> pendingMidiMetadata;
    std::optional<std::string> pendingMidiMetadataExcludeClipId;
    std::optional<std::int64_t> preferredDravoPresetIndex;
    std::optional<std::string> currentMidiDescription;
    bool running = false;
    /** Where the last range copy ended, in seconds: a paste there continues after the copied clips. */
    std::optional<double> lastRangeCopyEndTime;
    /** Set when the executor goes: a running batch stops at its next action. */
    std::shared_ptr<CancellationToken> ownerGone = std::make_shared<CancellationToken>();
    /** The running batch's request token: long actions look at it after each of their pauses. */
    std::shared_ptr<const CancellationToken> batchCancellation;
    /** True once the request was stopped or the executor went. */
    bool stopRequested() const;

    /** The request's snapshot, and what the handlers read of the live session. */
    using Context = std::optional<SessionContext>;

    //==============================================================================
    std::shared_ptr<ZorviEngineBindings> bridge() const;
    /** The session's tracks as they are now: the edit view model's, else the snapshot's. */
    std::vector<Track> liveTracks (const Context& context) const;
    std::vector<AudioClip> liveClips (const Context& context) const;
    /** Why the view models or the facade an action needs are gone, or none. */
    std::optional<std::string> goneReason() const;

    //==============================================================================
    // Waits (virtual time in tests).
    /** The facade's next timeline publication, or the time-out (false). */
    assistant::AssistantTask<bool> waitForTimelineUpdate (double timeoutSeconds, std::string reason);
    /** The edit view model's next timeline that differs from the one it holds now. */
    assistant::AssistantTask<bool> waitForEditViewModelTimelineUpdate (double timeoutSeconds, std::string reason);
    /** Looks every 10 ms until the condition holds or the time is up. */
    assistant::AssistantTask<bool> waitUntil (std::function<bool()> condition, double timeoutSeconds);

    //==============================================================================
    assistant::AssistantTask<ActionResult> dispatch (AIAction action, const Context& context);

    assistant::AssistantTask<ActionResult> executeMixingOperation (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> setTrackVolume (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> adjustTrackVolume (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> adjustAllTrackVolumes (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> setTrackFlag (AIAction action, const Context& context, bool solo, bool wanted);
    assistant::AssistantTask<ActionResult> setFlagForTracksOfType (AIAction action, const Context& context, TrackType type, bool solo);
    assistant::AssistantTask<ActionResult> panTrack (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> panTracksOfType (AIAction action, const Context& context, TrackType type, float value);

    assistant::AssistantTask<ActionResult> executeTrackOperation (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> createTracks (AIAction action, const Context& context, TrackType type, std::int64_t quantity);
    assistant::AssistantTask<ActionResult> deleteTrack (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> deleteAllTracks (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> setTrackColor (AIAction action, const Context& context);

    assistant::AssistantTask<ActionResult> executeTimelineOperation (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> executeLoopOperation (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> executeTempoOperation (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> executeMarkerOperation (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> executeUndoOperation (AIAction action, const Context& context);

    ActionResult executeMidiOperation (const AIAction& action);
    ActionResult executeAnalysisOperation (const AIAction& action);
    // Clips (ActionExecutorClips.cpp): one entry, the handlers by what they do.
    assistant::AssistantTask<ActionResult> executeClipOperation (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> splitClips (AIAction action, const Context& context, int aim);
    assistant::AssistantTask<ActionResult> takeClips (AIAction action, const Context& context, int verb, int aim);
    assistant::AssistantTask<ActionResult> pasteClips (AIAction action, const Context& context, int aim);
    assistant::AssistantTask<ActionResult> deleteClips (AIAction action, const Context& context, bool allOfTrack);
    /** One clip's stems from the backend, each a new audio track where the clip starts. */
    assistant::AssistantTask<ActionResult> separateStems (AIAction action, const Context& context);
    ActionResult countOrListClips (const AIAction& action, const Context& context, bool listing);
    /** Cuts the clips that cross a range copy's ends, each cut waited for; the failure when one did not take. */
    assistant::AssistantTask<std::optional<std::string>> splitAtRangeEnds (double start, double end, std::optional<std::int64_t> lane);
    /** Lets the edit view model's scheduled lane re-reads run. */
    assistant::AssistantTask<bool> settleClips (double seconds);

    assistant::AssistantTask<ActionResult> executeFamily (AIAction action, const Context& context, AIAction::ActionType type, const char* unavailable);

    //==============================================================================
    // Plug-ins (ActionExecutorPlugins*.cpp)
    /** A plug-in action through an installed family handler, else the executor's own. */
    assistant::AssistantTask<ActionResult> runPluginAction (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> executePluginOperation (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> addPlugin (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> addPluginWithSettings (AIAction action, const Context& context);
    assistant::AssistantTask<ActionResult> getPluginParameters (AIAction action, const Context& context);
    ActionResult removePlugin (const AIAction& action, const Context& context);
    ActionResult listPlugins (const AIAction& action, const Context& context);
    ActionResult selectPlugin (const AIAction& action, const Context& context);
    assistant::AssistantTask<ActionResult> setPluginPreset (AIAction action, const Context& context);
    /** Selects the preset of that name (ignoring case) from the engine's list
        for the plug-in an addition answered (its "pluginName", "trackId" and
        "pluginId"); whether the engine took it. */
    bool applyPresetNamed (const json::Json& added, const std::string& presetName);
    /** The instrument's preset that fits a description of generated notes, or none. */
    std::optional<int> inferBestDravoPresetIndex (const std::string& description, const Context& context);

    /** Where a plug-in action works: the master, or one track. */
    struct PluginTarget
    {
        std::string identifier, engineId, label;
        bool master = false;
        std::optional<Track> track;
    };
    std::optional<PluginTarget> resolvePluginTarget (const std::string& identifier, const Context& context) const;
    /** The names of the engine's catalogue as it is now; the parameter
        definitions of a type whose entry changed are dropped. */
    std::vector<std::string> pluginCatalogue (ZorviEngineBindings& engine);
    std::optional<plugins::Definitions> pluginParameterDefinitions (ZorviEngineBindings& engine, const std::string& pluginName);
    /** Waits through the scheduler for an instance that was not in the chain
        before; its id, or none. */
    assistant::AssistantTask<std::optional<std::string>> locateNewInstance (PluginTarget target, std::set<std::string> before, std::string name);
    assistant::AssistantTask<ActionResult> addNewPluginInstanceWithSettings (AIAction action, PluginTarget target, std::string chosen,
                                                                             std::optional<std::string> settingsJson, std::set<std::string> requestedKeys);

    std::map<std::string, plugins::Definitions> pluginParameterDefinitionsCache;
    std::optional<std::string> lastPluginCatalogueText;

    // Arrangement sections (ActionExecutorArrangement*.cpp).
    assistant::AssistantTask<ActionResult> executeArrangementOperation (AIAction action, const Context& context);

    /** Seconds of a 1-based bar and beat on the ruler (the session's tempo and
        time signatures); none when the session has no usable tempo. */
    std::optional<double> secondsAtBarBeat (std::int64_t bar, double beat) const;
};

//==============================================================================
// Shared helpers of the handlers.
namespace executor
{
ActionResult succeeded (const AIAction& action, std::string message, json::Json details = json::Json::object());
ActionResult failed (const AIAction& action, std::string message, json::Json details = json::Json::object());

std::optional<std::string> text (const json::Json& parameters, const char* key);
/** Any JSON number (a flag is none). */
std::optional<double> real (const json::Json& parameters, const char* key);
/** An integral JSON number within the 64-bit range (9 and 9.0 alike). */
std::optional<std::int64_t> integral (const json::Json& parameters, const char* key);
bool present (const json::Json& parameters, const char* key);

std::string lower (std::string s);
std::string trim (const std::string& s);
/** The shortest form of a number with ".0" on whole ones. */
std::string numberText (double v);
/** "3. Bass": a track with its 1-based position in the list. */
std::string numbered (const Track& track, const std::vector<Track>& tracks);
std::optional<std::size_t> positionOfEngineId (const std::vector<Track>& tracks, std::int64_t engineTrackId);

/** The operation and the keys of an action's parameters: never the values,
        which may be large (thousands of notes) or a person's text. */
juce::String parametersForLog (const json::Json& parameters);

extern const TypeLog log;
} // namespace executor

} // namespace korimbale
