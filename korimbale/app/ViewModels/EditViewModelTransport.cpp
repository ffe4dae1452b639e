// Playhead, cursor, undo and redo, start marker, tempo, grid, and the engine's transport callbacks.
#include "EditViewModel.h"

#include "../Utils/Log.h"

#include <cmath>
#include <mutex>

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");

/** Which view model set the transport callbacks of each bridge object: the
    engine keeps one callback of each kind, so a view model that goes away
    must not remove the callbacks a newer one set. Message thread only. */
struct CallbackOwners
{
    struct Entry
    {
        // Weak, so that this table doesn't keep a bridge alive after its other holders let go.
        std::weak_ptr<ZorviEngineBindings> bridge;
        std::uint64_t owner;
    };
    std::vector<Entry> entries;

    // Drops the earlier entry first, which leaves one entry for each bridge and makes the latest
    // claimant its owner.
    void claim (const std::shared_ptr<ZorviEngineBindings>& bridge, std::uint64_t owner)
    {
        release (bridge);
        entries.push_back ({ bridge, owner });
    }

    // Clears out entries of dead bridges on the way. A bridge nobody has claimed is owned by
    // nobody, so the answer is false.
    bool owns (const std::shared_ptr<ZorviEngineBindings>& bridge, std::uint64_t owner)
    {
        std::erase_if (entries, [] (const Entry& e) { return e.bridge.expired(); });
        for (const auto& e : entries)
            if (e.bridge.lock() == bridge)
                return e.owner == owner;
        return false;
    }

    // Removes the entry whoever owns it; stopPlayheadTimer asks owns before it calls this.
    void release (const std::shared_ptr<ZorviEngineBindings>& bridge)
    {
        std::erase_if (entries, [&bridge] (const Entry& e) { return e.bridge.expired() || e.bridge.lock() == bridge; });
    }

    // One table for all view models, since the question it settles is which of them a bridge
    // belongs to.
    static CallbackOwners& shared()
    {
        static CallbackOwners owners;
        return owners;
    }
};

// Ids start at 1 and are not used twice while the program runs, so a new view model can't be taken
// for one that has gone. The counter is a plain integer without a lock.
std::uint64_t nextCallbackOwnerId()
{
    static std::uint64_t next = 0;
    return ++next;
}
} // namespace

std::uint64_t EditViewModel::newCallbackOwnerId()
{
    return nextCallbackOwnerId();
}

// The engine is looked up when the call runs, not when it is posted. If the view model or the
// engine is gone by then, the call is dropped without a log line.
void EditViewModel::postToEngine (std::function<void (ZorviEngineBindings&)> call)
{
    services.scheduler.post (weakSelf.bind ([call = std::move (call)] (EditViewModel& vm) {
        if (auto bridge = vm.engine())
            call (*bridge);
    }));
}

//==============================================================================
void EditViewModel::seekTo (float time, bool reportSeek)
{
    // Read before the playhead moves, as the seek report needs the place it came from.
    const auto from = transportPart.currentTime();
    // NaN needs its own test because it compares false with everything and would slip past the one
    // for negative times. Both become 0.
    const auto to = (std::isnan (time) || time < 0.0f) ? 0.0f : time;
    transportPart.movePlayhead (to);
    cursorTime = to;
    if (isAutoscrollEnabled.get())
        updateScrollPositionForPlayhead();
    // Playhead and cursor have already moved by now, so seeking works on screen without an engine,
    // but it is not reported.
    if (engine() == nullptr)
        return;
    postToEngine ([to] (ZorviEngineBindings& bridge) { bridge.seek (to); });
    if (reportSeek)
        services.scheduler.post (weakSelf.bind ([from, to] (EditViewModel& vm) { vm.reportSeek (from, to); }));
}

void EditViewModel::reportSeek (float from, float to)
{
    const json::OrderedJson properties { { "from_position", (double) from }, { "to_position", (double) to }, { "method", "click" } };
    services.analytics.track ("cursor_moved", properties);
    services.analytics.track ("playback_seeked", properties);
}

// Playback starts from the cursor. If the engine is more than 0.01 s away from it, it is moved
// there first; smaller differences are ignored.
void EditViewModel::play()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const auto engineTime = bridge->currentTime();
    if (std::abs (engineTime - cursorTime.get()) > 0.01f)
    {
        log ("Play: engine at " + juce::String (engineTime) + ", cursor at " + juce::String (cursorTime.get()) + ", playhead at "
             + juce::String (transportPart.currentTime()) + "; seeking to the cursor first");
        // Brings playhead and cursor into line, but only posts the engine's seek for a later turn.
        // That is why the bridge is also called directly below.
        seekTo (cursorTime.get());
        // The engine must be at the cursor before it starts, not jump there after.
        bridge->seek (cursorTime.get());
    }
    bridge->play();
}

// Returns false both without an engine and when the engine had nothing to undo. In the second case
// the analytics event, the trigger and the refresh still happen.
bool EditViewModel::undo()
{
    log ("Undo requested");
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("Engine not available for undo");
        return false;
    }
    const bool undone = bridge->undo();
    services.analytics.track ("undo_performed", { { "action_type", "unknown" }, { "method", "keyboard" } });
    // A time rather than a flag, so that steps in a row each write a new value for observers to
    // notice.
    undoRedoTrigger = services.clock.absoluteSeconds();
    historyStepped (undone);
    services.scheduler.postAfter (0.05, weakSelf.bind ([] (EditViewModel& vm) { vm.refreshTimeline(); }));
    return undone;
}

// Follows the same steps as undo and keeps the same meaning of the return value.
bool EditViewModel::redo()
{
    log ("Redo requested");
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("Engine not available for redo");
        return false;
    }
    const bool redone = bridge->redo();
    services.analytics.track ("redo_performed", { { "action_type", "unknown" }, { "method", "keyboard" } });
    undoRedoTrigger = services.clock.absoluteSeconds();
    historyStepped (redone);
    services.scheduler.postAfter (0.05, weakSelf.bind ([] (EditViewModel& vm) { vm.refreshTimeline(); }));
    return redone;
}

void EditViewModel::historyStepped (bool stepped)
{
    // A step may add or take away plug-ins (a request's, a dropped one, a
    // removal): every chain shown reads the engine's again, as after any
    // other change of a chain.
    if (stepped && engineManager != nullptr)
        engineManager->triggerPluginRefresh();
}

// Snaps first and clamps afterwards, so a grid point before zero can't come through. The engine
// gets the adjusted time, not the one passed in.
void EditViewModel::setStartMarker (float time)
{
    auto s = snapTimeToGrid (time);
    if (s < 0.0f)
        s = 0.0f;
    startMarker = s;
    if (engine() != nullptr)
        postToEngine ([s] (ZorviEngineBindings& bridge) { bridge.setPlaybackStartMarker (s); });
}

// Shows the new tempo at once, then posts the engine's change. If the engine is gone when the
// posted part runs, only a log line follows.
void EditViewModel::setBpm (float newBpm)
{
    services.analytics.track ("tempo_changed", { { "old_tempo", json::floatForJson (bpm.get()) }, { "new_tempo", json::floatForJson (newBpm) }, { "method", "ui" } });
    // The engine sets the tempo in force at the playhead: shown at once, as
    // the engine will read it back with the timeline.
    transportPart.showTempoAt ((double) currentTimeSubject.get(), newBpm);
    loopPart.forgetLoopDocument();
    // On the message thread, like every engine call, after the current turn.
    services.scheduler.post (weakSelf.bind ([newBpm] (EditViewModel& vm) {
        auto bridge = vm.engine();
        if (bridge == nullptr)
        {
            logLine ("Engine not available for BPM change");
            return;
        }
        bridge->setBpm (newBpm);
        // The timeline is read after the tempo is set, so it already holds the new one. It is
        // published last, once the MIDI tracks are reloaded, so whatever reacts to the timeline
        // finds the fresh notes in place.
        auto text = bridge->getTimeline().value_or (std::string());
        for (const auto& track : vm.tracks.get())
            if (track.type == TrackType::midi)
                vm.services.midiData.loadMidiDataFromEngine (std::to_string (track.engineTrackId), true);
        vm.engineManager->timeline = std::move (text);
    }));
}

float EditViewModel::tempoAtPlayhead() const { return transportPart.tempoAt ((double) currentTimeSubject.get()); }

float EditViewModel::getGridSpacingInSeconds() const { return transportPart.gridStepSecondsAt ((double) currentTimeSubject.get()); }

float EditViewModel::getGridSpacingInSeconds (float at, bool before) const { return transportPart.gridStepSecondsFrom (at, before); }

float EditViewModel::snapTimeToGrid (float time) const { return transportPart.snapTimeToGrid (time); }

// Places the cursor on the grid and settles the lane selection. A plain click on a lane selects
// just that lane, and one outside any lane clears the selection. With addToSelection a lane is
// switched in or out, and without a lane the selection stays as it is.
void EditViewModel::setCursor (float time, std::optional<std::string> trackId, std::optional<std::int64_t> index, bool addToSelection)
{
    const auto t = snapTimeToGrid (time);
    transportPart.placeCursor (t, std::move (trackId), index);

    if (! addToSelection && index)
    {
        selectedTrackIndices = std::set<std::int64_t> { *index };
        hasActiveSelection = true;
        updateSelectionTimesForSelectedTracks();
    }
    else if (! addToSelection)
    {
        hasActiveSelection = false;
        selectedTrackIndices = std::set<std::int64_t>();
    }
    else if (index)
    {
        auto lanes = selectedTrackIndices.get();
        // erase returns 0 when the lane wasn't selected, and it is then added. With lanes 1 and 3
        // selected, lane 3 leaves just 1, while lane 2 gives 1, 2 and 3.
        if (lanes.erase (*index) == 0)
            lanes.insert (*index);
        selectedTrackIndices = lanes;
        if (! lanes.empty())
        {
            hasActiveSelection = true;
            updateSelectionTimesForSelectedTracks();
        }
        else
        {
            hasActiveSelection = false;
            selectionStartTime = 0.0f;
            selectionEndTime = 0.0f;
        }
    }

    // During playback only the cursor moves and the sound goes on undisturbed; when stopped,
    // playhead and engine follow the cursor.
    if (! isPlaying.get())
        seekTo (t);
}

//==============================================================================
void EditViewModel::setupCurrentTimeCallback()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const auto weak = weakReference();
    // The callback only notes the time and requests the work; applyReportedTime then reads the
    // noted value. The requested function holds a plain pointer to the view model, and
    // stopPlayheadTimer cancels it.
    bridge->setCurrentTimeCallback ([weak] (float seconds) {
        if (auto* vm = weak.get())
        {
            vm->transportPart.noteReportedTime (seconds);
            vm->timeReports->request ([vm] { vm->applyReportedTime(); });
        }
    });
    // The change is posted to the scheduler, not made inside the engine's callback. The weak
    // reference is checked in the posted task because the view model can go away between the two.
    bridge->setIsPlayingCallback ([weak, &scheduler = services.scheduler] (bool playing) {
        scheduler.post ([weak, playing] {
            if (auto* vm = weak.get())
                vm->isPlaying = playing;
        });
    });
    bridge->setCurrentBarsBeatsCallback ([weak] (int bar, int beat, int sixteenth) {
        if (auto* vm = weak.get())
        {
            vm->transportPart.noteReportedBarsBeats (bar, beat, sixteenth);
            vm->barsBeatsReports->request ([vm] { vm->applyReportedBarsBeats(); });
        }
    });
    bridge->setIsEnabledClickTrackCallback ([weak, &scheduler = services.scheduler] (bool enabled) {
        scheduler.post ([weak, enabled] {
            if (auto* vm = weak.get())
                vm->isEnabledClickTrack = enabled;
        });
    });
    // Sound files the engine takes in from outside (the sampler's) come
    // into the session through the imports' own way.
    bridge->setSessionSoundDoor ([weak] (const std::string& source, ZorviEngineBindings::SoundTaken taken, ZorviEngineBindings::SoundRefused refused) {
        // If the view model is gone, the engine still gets an answer through refused, so its
        // request isn't left open.
        if (auto* vm = weak.get())
            vm->takeSoundIntoSession (juce::File (utf8 (source)), std::move (taken), std::move (refused));
        else if (refused)
            refused ("the session has closed");
    });
    // What goes wrong with a plug-in as it plays reaches the person, not only the log.
    bridge->setPluginProblemCallback ([weak, &scheduler = services.scheduler] (const std::string& problem) {
        scheduler.post ([weak, problem] {
            if (auto* vm = weak.get())
                vm->notePluginProblem (problem);
        });
    });
    // Replaces any earlier owner of this bridge. An older view model that stops later finds it is
    // no longer the owner and leaves these callbacks in place.
    CallbackOwners::shared().claim (bridge, callbackOwnerId);
    log (juce::CharPointer_UTF8 ("\xe2\x9c\x85 Set up currentTime, isPlaying, currentBars/currentBeats/currentSixteenths, and isEnabledClickTrack callbacks"));
}

void EditViewModel::stopPlayheadTimer()
{
    // Cancelled before the early return, so requested work is dropped even without an engine or
    // when another view model owns the callbacks.
    timeReports->cancel();
    barsBeatsReports->cancel();
    auto bridge = engine();
    if (bridge == nullptr || ! CallbackOwners::shared().owns (bridge, callbackOwnerId))
        return;
    bridge->removeCurrentTimeCallback();
    bridge->removeIsPlayingCallback();
    bridge->removeCurrentBarsBeatsCallback();
    bridge->removeIsEnabledClickTrackCallback();
    bridge->removeSessionSoundDoor();
    bridge->removePluginProblemCallback();
    // Given up last, after the callbacks are removed. A second call then finds no ownership and
    // stops after the cancels.
    CallbackOwners::shared().release (bridge);
}

void EditViewModel::notePluginProblem (const std::string& problem)
{
    log ("Plug-in problem: " + utf8 (problem));
    // Problems pile up, one to a line, while a notice is waiting, so a second problem doesn't hide
    // the first.
    const auto& waiting = pluginNotice.get();
    pluginNotice = waiting ? *waiting + "\n" + problem : problem;
}

void EditViewModel::applyReportedTime()
{
    if (! transportPart.reportedTime())
        return;
    const auto time = *transportPart.reportedTime();
    const auto now = services.clock.monotonicSeconds();
    // Comes before the recording update, which measures the clip's length from the transport's
    // current time.
    transportPart.followPlayhead (time);
    if (isRecording.get() && recordingPart.recordingClipId())
        updateRecordingClipDuration();
    // The start marker is asked for at most every 0.25 s, or every 0.5 s while the person is
    // scrolling, and not with each time report.
    const auto interval = (layoutPart.editScrollInfo().isScrolledByUser || layoutPart.sidebarScrollInfo().isScrolledByUser) ? 0.5 : 0.25;
    if (transportPart.takeStartMarkerPoll (now, interval))
        updateStartMarker();
}

void EditViewModel::applyReportedBarsBeats()
{
    if (const auto& reported = transportPart.reportedBarsBeats())
        transportPart.followBarsBeats ((*reported)[0], (*reported)[1], (*reported)[2]);
}

void EditViewModel::updateStartMarker()
{
    // Assigned only when the engine's marker differs, so repeated polls don't write the same value
    // again.
    if (auto bridge = engine())
        if (const auto marker = bridge->getPlaybackStartMarker(); marker != startMarker.get())
            startMarker = marker;
}

void EditViewModel::updateScrollPositionForPlayhead()
{
    // Keeps the playhead in the middle of the view. At 100 pixels per second and 12 s it sits at
    // 1200; with a viewport of 800 the scroll position becomes 800. Near the start the result
    // would be negative and is held at 0.
    const auto playheadX = transportPart.currentTime() * pixelsPerSecond.get();
    layoutPart.setScrollPosition ((float) std::max ((double) playheadX - 0.5 * timelineViewportWidth.get(), 0.0));
}

void EditViewModel::updateRecordingClipDuration()
{
    const auto& recordingClipId = recordingPart.recordingClipId();
    if (! recordingClipId)
        return;
    const auto position = clipPosition (*recordingClipId);
    if (! position)
        return;
    const auto& clip = clips.get()[*position];
    // The recorded length so far, at least 0.1 s. Taking the larger of this and the present
    // duration means the clip never shrinks, even if the playhead jumps back.
    const auto candidate = std::max (transportPart.currentTime() - recordingStartTime.get(), 0.1f);
    const auto grown = std::max (clip.duration, candidate);
    // Growth of 0.05 s or less is skipped to save changes to the list: from a duration of 2, a
    // length of 2.04 does nothing and 2.06 updates the clip.
    if (! (grown - clip.duration > 0.05f))
        return;
    // Built in full before the modify, because clip refers to the very element that is replaced.
    // The start stays put and only duration and end grow; file path and peaks are left absent.
    AudioClip longer (clip.id, clip.trackId, clip.name, clip.startTime, grown, clip.startTime + grown, std::nullopt, clip.color, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, clip.isDisabled, clip.fadeIn, clip.fadeOut, clip.fadeInType,
                      clip.fadeOutType, std::nullopt, std::nullopt, false);
    clips.modify ([&] (auto& list) { list[*position] = std::move (longer); });
}

// Runs completion once: at the next timeline change, after 1 s if none comes, or immediately
// without an engine manager. Any change of the timeline counts; trackIndex serves only the log
// text.
void EditViewModel::waitForTimelineUpdate (std::int64_t trackIndex, std::function<void()> completion)
{
    if (engineManager == nullptr)
    {
        log ("No engine manager available for timeline update tracking");
        if (completion)
            completion();
        return;
    }
    struct Wait
    {
        bool done = false;
        Connection subscription;
        ScheduledTask timeout;
        std::function<void()> completion;

        void finish (const juce::String& line)
        {
            if (done)
                return;
            // Set before anything else, so that whichever of update and timeout comes second does
            // nothing. Completion runs last, with the subscription already cut, so a timeline
            // change it causes can't lead back here.
            done = true;
            log (line);
            subscription.disconnect();
            timeout.cancel();
            if (auto c = std::exchange (completion, nullptr))
                c();
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->completion = std::move (completion);
    const auto index = juce::String (trackIndex);
    // Held weakly because Wait owns this subscription, and a shared pointer here would have it
    // keep itself alive. The timeout task below holds the shared pointer that keeps Wait going
    // until one of the two fires.
    wait->subscription = engineManager->timeline.onChange ([w = std::weak_ptr<Wait> (wait), index] (const std::string&) {
        if (auto alive = w.lock())
            alive->finish ("Timeline updated for track " + index + ", engine operations complete");
    });
    wait->timeout = services.scheduler.postAfter (1.0, [wait, index] {
        wait->finish ("Timeline update timeout for track " + index + ", proceeding anyway");
    });
}

} // namespace korimbale
