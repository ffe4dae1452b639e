#pragma once
// What every action handler reaches the session through: the view models and
// the facade (held weakly: a closed window leaves the actions that remain
// unrun), the bridge, the waits in the executor's virtual time, the ruler's
// bars and beats, and the one resolver of tracks and markers with the texts
// of its refusals.
#include "../../Assistant/AIModels.h"
#include "../../Assistant/Actions/ActionParams.h"
#include "../../Assistant/Actions/ActionRules.h"
#include "../../Assistant/Actions/ActionTable.h"
#include "../../Assistant/AssistantTask.h"
#include "../../Engine/ZorviEngineManager.h"
#include "../../Platform/Analytics.h"
#include "../../Utils/Log.h"
#include "../../Utils/Reactive/Scheduler.h"
#include "../EditViewModel.h"
#include "../MixerViewModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korimbale
{
class StemSplitService;
}

namespace korimbale::actions
{

/** A track the request named, or the answer that refuses it: the question
    when the name fits more than one, the tracks there are otherwise. */
struct TrackLookup
{
    std::optional<Track> track;
    std::string refusal;
    json::Json details = json::Json::object();

    /** The refusal with what was not done after it; a question ("Which
        track: A or B?") stays a question, asked alone. */
    std::string refusalWith (const std::string& consequence) const
    {
        return details.contains ("pendingSelection") ? refusal : refusal + consequence;
    }
};

struct MarkerLookup
{
    std::optional<SectionMarker> marker;
    std::string refusal;
    json::Json details = json::Json::object();
};

class ActionSession
{
public:
    struct Services
    {
        Scheduler& scheduler;
        Analytics& analytics;
        StemSplitService* stems = nullptr;
        std::function<void (Task)> runOffMessageThread {};
    };

    ActionSession (ZorviEngineManager* manager, MixerViewModel* mixer, EditViewModel* edit, Services services);

    using Context = std::optional<SessionContext>;

    EditViewModel* edit() const { return editVM.get(); }
    MixerViewModel* mixer() const { return mixerVM.get(); }
    ZorviEngineManager* manager() const { return facade.get(); }
    /** The bridge of an initialised engine, else none. */
    std::shared_ptr<ZorviEngineBindings> bridge() const;
    Analytics& analytics() const { return analyticsService; }
    StemSplitService* stems() const { return stemService; }
    const assistant::StepContext& steps() const { return stepContext; }
    Scheduler& scheduler() const { return queue; }

    /** The session's tracks as they are now: the edit view model's, else the snapshot's. */
    std::vector<Track> liveTracks (const Context& context) const;
    std::vector<AudioClip> liveClips (const Context& context) const;
    /** Why the view models or the facade an action needs are gone, or none. */
    std::optional<std::string> goneReason() const;

    //==============================================================================
    // Resolution

    /** One track among the tracks as they are now (and their clips, whose
        names name their tracks too). */
    TrackLookup track (const TrackRef& ref, const Context& context) const;
    static TrackLookup trackAmong (const TrackRef& ref, const std::vector<Track>& tracks, const std::vector<AudioClip>& clips = {});
    /** One section marker by its id, its name or its place in the list. */
    MarkerLookup marker (const MarkerRef& ref) const;
    static MarkerLookup markerAmong (const MarkerRef& ref, const std::vector<SectionMarker>& markers);

    /** Seconds of a 1-based bar and beat on the ruler (the session's tempo and
        time signatures); none when the session has no usable tempo. */
    std::optional<double> secondsAtBarBeat (std::int64_t bar, double beat) const;

    //==============================================================================
    // Waits (virtual time in tests)

    /** The facade's next timeline publication, or the time-out (false). */
    assistant::AssistantTask<bool> waitForTimelineUpdate (double timeoutSeconds, std::string reason);
    /** The edit view model's next timeline that differs from the one it holds now. */
    assistant::AssistantTask<bool> waitForEditViewModelTimelineUpdate (double timeoutSeconds, std::string reason);
    /** Looks every 10 ms until the condition holds or the time is up. */
    assistant::AssistantTask<bool> waitUntil (std::function<bool()> condition, double timeoutSeconds);
    /** Lets the edit view model's scheduled lane re-reads run; false once the window closed. */
    assistant::AssistantTask<bool> settleClips (double seconds);

    /** The request a batch runs for: long actions look at it after each pause. */
    void setRequest (std::shared_ptr<const CancellationToken> token) { request = std::move (token); }
    std::shared_ptr<const CancellationToken> requestToken() const { return request; }
    /** True once the request was stopped or the executor went. */
    bool stopRequested() const;
    /** Set when the executor goes: a running batch stops at its next action. */
    void ownerGone() { gone->cancel(); }
    bool ownerIsGone() const { return gone->isCancelled(); }

private:
    Scheduler& queue;
    assistant::StepContext stepContext;
    Analytics& analyticsService;
    StemSplitService* stemService;
    WeakRef<ZorviEngineManager> facade;
    WeakRef<MixerViewModel> mixerVM;
    WeakRef<EditViewModel> editVM;
    const bool hadManager, hadMixer, hadEdit;
    std::shared_ptr<CancellationToken> gone = std::make_shared<CancellationToken>();
    std::shared_ptr<const CancellationToken> request;
};

//==============================================================================
/** The texts every handler writes with. */
ActionResult succeeded (const AIAction& action, std::string message, json::Json details = json::Json::object());
ActionResult failed (const AIAction& action, std::string message, json::Json details = json::Json::object());

/** The shortest form of a number with ".0" on whole ones. A value that a
    32-bit float holds exactly (what the engine's parameters, times and
    levels hold) reads as that float: 0.8, not 0.800000011920929. */
std::string numberText (double v);
/** "3. Bass": a track with its 1-based position in the list. */
std::string numbered (const Track& track, const std::vector<Track>& tracks);
std::optional<std::size_t> positionOfEngineId (const std::vector<Track>& tracks, std::int64_t engineTrackId);
/** The operation and the keys of an action's parameters: never the values,
    which may be large (thousands of notes) or a person's text. */
juce::String parametersForLog (const json::Json& parameters);

extern const TypeLog log;

} // namespace korimbale::actions
