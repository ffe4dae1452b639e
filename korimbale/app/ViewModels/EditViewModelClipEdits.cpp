// One clip changed in place: switched off and on, faded, trimmed, moved, nudged.
#include "EditViewModel.h"

#include "../Utils/Log.h"
#include "../Utils/NumberText.h"

#include <cmath>

namespace korimbale
{

namespace
{
// Changes one clip, found by its id, both in the local clip list and in the engine. Switching off
// and fading write the list first and post the engine call for later, so the screen answers at
// once. Resizing and moving ask the engine first and touch the list only after it reports success,
// then re-read the lanes concerned 0.1 s later. The deferred work fetches the engine and looks up
// clip positions again when it runs, since either may have changed by then.
const TypeLog log ("EditViewModel: ");
const TypeLog resizeLog ("ResizeClip: ");
const TypeLog moveLog ("MoveClip: ");
const TypeLog moveToTrackLog ("MoveClipToTrack: ");

juce::String result (bool ok)
{
    return ok ? "success" : "failed";
}

} // namespace

// Runs change on the stored clip, then derives endTime from start and duration, so a change that
// sets endTime itself is overwritten. A clip starting at 2 with a duration of 3 ends at 5. An
// unknown id leaves the list untouched, without a log line.
template <typename Change>
void EditViewModel::replaceClip (const std::string& clipId, Change change)
{
    const auto position = clipPosition (clipId);
    if (! position)
        return;
    clips.modify ([&] (auto& list) {
        auto& clip = list[*position];
        change (clip);
        clip.endTime = clip.startTime + clip.duration;
    });
}

// The flag is in the list before this returns; the engine hears of it from the posted task. The
// lane is re-read only if the engine accepted the change.
void EditViewModel::setClipDisabled (const std::string& clipId, bool disabled)
{
    replaceClip (clipId, [disabled] (AudioClip& c) { c.isDisabled = disabled; });
    if (engine() == nullptr)
        return;
    services.scheduler.post (weakSelf.bind ([clipId, disabled] (EditViewModel& vm) {
        auto bridge = vm.engine();
        if (bridge == nullptr || ! bridge->setClipDisabled (clipId, disabled))
            return;
        // The position is looked up anew because the list may have changed since the task was
        // posted; an index captured earlier could point at another clip.
        if (const auto position = vm.clipPosition (clipId))
            vm.updateTimelineForTrack (vm.clips.get()[*position].trackId);
    }));
}

// Does for many clips what setClipDisabled does for one, but with a single posted task and one
// refresh per lane. Ids that are not in the list are passed over locally.
void EditViewModel::setClipsDisabledBatch (const std::vector<std::string>& clipIds, bool disabled)
{
    if (clipIds.empty())
        return;
    std::set<std::int64_t> touched;
    for (const auto& id : clipIds)
        if (const auto position = clipPosition (id))
        {
            // A set, so clips on lanes 1, 1 and 3 lead to two refreshes, not three. The lanes are
            // noted now, while the clips are known to be in the list.
            touched.insert (clips.get()[*position].trackId);
            replaceClip (id, [disabled] (AudioClip& c) { c.isDisabled = disabled; });
        }
    if (engine() == nullptr)
        return;
    services.scheduler.post (weakSelf.bind ([clipIds, disabled, touched] (EditViewModel& vm) {
        if (auto bridge = vm.engine())
            for (const auto& id : clipIds)
                (void) bridge->setClipDisabled (id, disabled);
        // Outside the engine check: the lanes are refreshed whatever the engine answered to the
        // single calls.
        for (const auto lane : touched)
            vm.updateTimelineForTrack (lane);
    }));
}

// Reads the flag from the local list, not from the engine. As setClipDisabled writes that list
// before it returns, two toggles in a row bring the clip back to where it was, even if the engine
// has not yet run either.
void EditViewModel::toggleClipDisabled (const std::string& clipId)
{
    const auto position = clipPosition (clipId);
    if (! position)
    {
        log ("Clip not found with id " + utf8 (clipId));
        return;
    }
    setClipDisabled (clipId, ! clips.get()[*position].isDisabled);
}

// Shared last step of the four fade setters: call runs later, with the engine fetched at that
// moment, and its answer is only logged. resultText is kept as a bare pointer, so it must outlive
// the task; the setters pass string literals.
void EditViewModel::sendFade (const std::string& clipId, const char* resultText, std::function<bool (ZorviEngineBindings&)> call)
{
    juce::ignoreUnused (clipId);
    services.scheduler.post (weakSelf.bind ([resultText, call = std::move (call)] (EditViewModel& vm) {
        if (auto bridge = vm.engine())
            logLine (juce::String (resultText) + result (call (*bridge)));
    }));
}

// The list is written first and the engine call is posted after it. The value goes to both as
// given, with no check here against the clip's duration.
void EditViewModel::setClipFadeIn (const std::string& clipId, double fadeIn)
{
    log ("Setting clip " + utf8 (clipId) + " fadeIn=" + juce::String (fadeIn));
    replaceClip (clipId, [fadeIn] (AudioClip& c) { c.fadeIn = fadeIn; });
    log ("Optimistically updated clip " + utf8 (clipId) + " fadeIn to " + juce::String (fadeIn));
    sendFade (clipId, "SetClipFadeIn result: ", [clipId, fadeIn] (ZorviEngineBindings& b) { return b.setClipFadeIn (clipId, fadeIn); });
}

void EditViewModel::setClipFadeOut (const std::string& clipId, double fadeOut)
{
    log ("Setting clip " + utf8 (clipId) + " fadeOut=" + juce::String (fadeOut));
    replaceClip (clipId, [fadeOut] (AudioClip& c) { c.fadeOut = fadeOut; });
    log ("Optimistically updated clip " + utf8 (clipId) + " fadeOut to " + juce::String (fadeOut));
    sendFade (clipId, "SetClipFadeOut result: ", [clipId, fadeOut] (ZorviEngineBindings& b) { return b.setClipFadeOut (clipId, fadeOut); });
}

// Takes the same path as the fade lengths. The type is handed on as a plain number, unchecked
// here, and must mean the same to the list and to the engine.
void EditViewModel::setClipFadeInType (const std::string& clipId, int fadeType)
{
    log ("Setting clip " + utf8 (clipId) + " fadeInType=" + juce::String (fadeType));
    replaceClip (clipId, [fadeType] (AudioClip& c) { c.fadeInType = fadeType; });
    sendFade (clipId, "SetClipFadeInType result: ", [clipId, fadeType] (ZorviEngineBindings& b) { return b.setClipFadeInType (clipId, fadeType); });
}

void EditViewModel::setClipFadeOutType (const std::string& clipId, int fadeType)
{
    log ("Setting clip " + utf8 (clipId) + " fadeOutType=" + juce::String (fadeType));
    replaceClip (clipId, [fadeType] (AudioClip& c) { c.fadeOutType = fadeType; });
    sendFade (clipId, "SetClipFadeOutType result: ", [clipId, fadeType] (ZorviEngineBindings& b) { return b.setClipFadeOutType (clipId, fadeType); });
}

// Calls the engine directly, so the caller learns its answer; a refusal leaves the local clip and
// notes as they were. After success the held MIDI notes are shifted, the local clip is resized,
// and the lane's MIDI data is cleared and loaded again a moment later.
bool EditViewModel::resizeClip (const std::string& clipId, float newStartTime, float newEndTime)
{
    const auto position = clipPosition (clipId);
    if (! position)
    {
        resizeLog ("clip not found with id " + utf8 (clipId));
        return false;
    }
    // A copy, not a reference: the old start and duration are still needed for the analytics and
    // the note shift after the clip has changed.
    const auto c = clips.get()[*position];
    // Written as a negation so that a NaN time is refused too, since it compares false. Equal
    // times are refused as well: 4 to 4 is not a clip.
    if (! (newStartTime < newEndTime))
    {
        resizeLog ("Invalid times - end must be greater than start");
        return false;
    }
    auto bridge = engine();
    if (bridge == nullptr)
    {
        resizeLog ("Engine not available");
        return false;
    }
    const bool ok = bridge->resizeClip (clipId, (double) newStartTime, (double) newEndTime);
    resizeLog ("ResizeClip result: " + result (ok));
    if (! ok)
        return false;
    services.analytics.track ("clip_resized", { { "clip_id", clipId },
                                                { "old_start", (double) c.startTime },
                                                { "new_start", (double) newStartTime },
                                                { "old_end", (double) (c.startTime + c.duration) },
                                                { "new_end", (double) newEndTime } });

    // Notes are timed from the clip's start, so only a moved start calls for a shift. Dragging the
    // right edge leaves their times as they are.
    const auto* track = trackAt (c.trackId);
    const auto held = services.midiData.clipData->find (clipId);
    if (track != nullptr && track->type == TrackType::midi && newStartTime != c.startTime && held != services.midiData.clipData->end())
    {
        // The engine's offset follows the start, so the notes keep sounding where
        // they did and nothing is sent for them; the held copy, timed from the
        // clip's start, moves by -d until the lane's notes are read again.
        const auto shift = (double) newStartTime - (double) c.startTime;
        const auto notes = held->second->notes.get();
        resizeLog ("Shifting " + juce::String ((int) notes.size()) + " MIDI notes to preserve absolute positions");
        std::vector<MidiNote> kept;
        for (const auto& note : notes)
        {
            auto moved = note;
            // With the start moved from 2 to 3 the shift is 1: a note at 1.5 goes to 0.5, and one
            // at 0.4 would go to -0.6 and is dropped. With the start moved from 2 to 1 the shift
            // is -1, and the note at 0.4 goes to 1.4.
            moved.startTime = note.startTime - shift;
            if (moved.startTime < 0.0)
                continue; // trimmed off: before the clip's new start
            kept.push_back (std::move (moved));
        }
        // The notes are in place before the signal goes out, so a listener that reads them on the
        // signal finds the shifted ones.
        held->second->notes = std::move (kept);
        services.midiData.changed.emit();
    }
    applyOptimisticResize (clipId, newStartTime, newEndTime);
    // The resize itself has succeeded by now. Without a track there is no engine id to reload MIDI
    // data under, so only that part is left out.
    if (track == nullptr)
        return true;
    // MIDI data is asked for by the engine's track id as text, the timeline by the view model's
    // own track id; the delayed task needs both.
    const auto engineTrackId = std::to_string (track->engineTrackId);
    services.midiData.clearDataForTrack (engineTrackId);
    // The MIDI store is the view model's: a view model gone meanwhile (its
    // session closed) may have taken its store with it.
    services.scheduler.postAfter (0.1, [weak = weakReference(), lane = c.trackId, engineTrackId] {
        auto* vm = weak.get();
        if (vm == nullptr)
            return;
        vm->updateTimelineForTrack (lane);
        vm->services.midiData.loadMidiDataFromEngine (engineTrackId, true);
    });
    return true;
}

// Works on a copy of the clip and stores it in one go, so the list is changed once with start,
// duration and end already in agreement.
void EditViewModel::applyOptimisticResize (const std::string& clipId, float newStartTime, float newEndTime)
{
    const auto position = clipPosition (clipId);
    if (! position)
        return;
    auto clip = clips.get()[*position];
    const auto duration = std::max (newEndTime - newStartTime, 0.0f);
    clip.startTime = newStartTime;
    clip.duration = duration;
    clip.endTime = duration + newStartTime;
    // The selection is measured from the clip's start and must stay within its length. Shortening
    // a clip from 8 to 5 turns a selection of 2 to 7 into 2 to 5; an edge that is not set stays
    // unset.
    for (auto* edge : { &clip.selectionStart, &clip.selectionEnd })
        if (*edge)
            *edge = std::clamp (**edge, 0.0f, duration);
    clips.modify ([&] (auto& list) { list[*position] = clip; });
    // selectedClip holds a copy of its own, which would keep the old bounds if only the list were
    // changed.
    if (selectedClip.get() && selectedClip.get()->id == clipId)
        selectedClip = clip;
}

// Moves a clip along its own track. A start of exactly 0 is allowed, anything below is refused
// before the engine is asked.
bool EditViewModel::moveClip (const std::string& clipId, float newStartTime)
{
    const auto position = clipPosition (clipId);
    if (! position)
    {
        moveLog ("clip not found with id " + utf8 (clipId));
        return false;
    }
    if (newStartTime < 0.0f)
    {
        moveLog ("Invalid time - start must be >= 0");
        return false;
    }
    auto bridge = engine();
    if (bridge == nullptr)
    {
        moveLog ("Engine not available");
        return false;
    }
    // Copied before the move, so the analytics report the old start as from_position.
    const auto c = clips.get()[*position];
    const bool ok = bridge->moveClip (clipId, (double) newStartTime);
    moveLog ("MoveClip result: " + result (ok));
    if (! ok)
        return false;
    services.analytics.track ("clip_moved", { { "clip_id", clipId },
                                              { "from_position", (double) c.startTime },
                                              { "to_position", (double) newStartTime },
                                              { "from_track_index", c.trackId },
                                              { "to_track_index", c.trackId } });
    applyOptimisticMove (clipId, std::nullopt, newStartTime);
    services.scheduler.postAfter (0.1, weakSelf.bind ([clipId, lane = c.trackId] (EditViewModel& vm) {
        vm.updateTimelineForTrack (lane);
        // Taken after the lane update, so selectedClip gets the clip as the list has it then. The
        // moved clip becomes the selected one whichever was selected before; if it is gone from
        // the list, the selection is left alone.
        if (const auto p = vm.clipPosition (clipId))
            vm.selectedClip = vm.clips.get()[*p];
    }));
    return true;
}

// trackId is the engine's track id as text, while the clip list and the timeline updates use the
// view model's track ids. Both kinds appear below and must not be mixed.
bool EditViewModel::moveClipToTrack (const std::string& clipId, const std::string& trackId, double time)
{
    const auto position = clipPosition (clipId);
    if (! position)
    {
        moveToTrackLog ("clip not found with id " + utf8 (clipId));
        return false;
    }
    if (time < 0.0)
    {
        moveToTrackLog ("Invalid time - start must be >= 0");
        return false;
    }
    auto bridge = engine();
    if (bridge == nullptr)
    {
        moveToTrackLog ("Engine not available");
        return false;
    }
    // Noted before the move, because the lane the clip leaves has to be refreshed as well as the
    // one it lands on.
    const auto source = clips.get()[*position].trackId;
    const bool ok = bridge->moveClipToTrack (clipId, trackId, time);
    moveToTrackLog ("MoveClipToTrack result: " + result (ok));
    if (! ok)
        return false;
    // Translates the engine's id back: if the track with engine id 1007 has the local id 2, the
    // text "1007" gives 2.
    std::optional<std::int64_t> target;
    for (const auto& t : tracks.get())
        if (std::to_string (t.engineTrackId) == trackId)
        {
            target = t.id;
            break;
        }
    // The engine has moved the clip either way. If no local track matches, there is no lane to
    // show it on, so the clip stays put locally until the full refresh.
    if (target)
    {
        applyOptimisticMove (clipId, *target, (float) time);
        services.scheduler.postAfter (0.1, weakSelf.bind ([source, target] (EditViewModel& vm) {
            vm.updateTimelineForTrack (source);
            vm.updateTimelineForTrack (*target);
        }));
    }
    else
        services.scheduler.postAfter (0.1, weakSelf.bind ([source] (EditViewModel& vm) {
            vm.updateTimelineForTrack (source);
            vm.refreshTimeline();
        }));
    return true;
}

// Works out a new start and leaves the rest to moveClip, with its checks, its analytics and its
// refresh. Outside grid mode the step is 0.01 s.
bool EditViewModel::nudgeSelectedClip (NudgeDirection direction)
{
    if (! selectedClip.get())
    {
        logLine ("NudgeClip: No clip selected");
        return false;
    }
    const auto& clip = *selectedClip.get();
    const bool right = direction == NudgeDirection::right;
    // A grid step at the clip, through the tempo changes on the way.
    const auto step = isGridMode.get() ? getGridSpacingInSeconds (clip.startTime, ! right) : 0.01f;
    // Held at 0 because moveClip refuses negative starts: a clip at 0.004 nudged left by 0.01
    // lands at 0 instead of staying where it is.
    const auto start = right ? clip.startTime + step : std::max (clip.startTime - step, 0.0f);
    return moveClip (clip.id, start);
}

} // namespace korimbale
