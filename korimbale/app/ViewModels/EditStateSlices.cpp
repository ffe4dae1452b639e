/*
 * Connects each slice to the edit view model by subscribing to the source properties and assigning
 * what arrives to the slice's own copies. Most values pass straight through mirror, while zoom and
 * scale go through mirrorDistinct. Playback also stamps the time of each position report, which
 * displayTime uses to estimate the playhead between reports. The recording slice pulls its clip id
 * through the weak reference, since there is no property to mirror.
 */
#include "EditStateSlices.h"

#include <algorithm>

namespace korimbale
{

namespace
{
/** Every assignment of the source reaches the mirror, the current value at once. */
template <typename T>
Connection mirror (Published<T>& source, Published<T>& target)
{
    // The handler keeps a reference to the target, so the target must outlive the connection.
    return source.subscribe ([&target] (const T& value) { target = value; });
}

/** The same, but a value equal to the last one forwarded is dropped (the
    first always passes). */
template <typename T>
Connection mirrorDistinct (Published<T>& source, Published<T>& target)
{
    // Compares with the last value forwarded through this connection, not with what the target
    // holds now: 100, 100, 120, 100 arrives as 100, 120, 100. The memory lives in the handler,
    // hence mutable.
    return source.subscribe ([&target, last = std::optional<T>()] (const T& value) mutable {
        if (last && *last == value)
            return;
        last = value;
        target = value;
    });
}
} // namespace

void ClipsViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirror (vm.clips, clips);
    connections += mirror (vm.regeneratingClipIds, regeneratingClipIds);
}

void CursorStateViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirror (vm.cursorTime, cursorTime);
    connections += mirror (vm.cursorTrackId, cursorTrackId);
    connections += mirror (vm.cursorTrackIndex, cursorTrackIndex);
}

void AutomationStateViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirror (vm.trackViewModes, trackViewModes);
    connections += mirror (vm.trackAutomationData, trackAutomationData);
    connections += mirror (vm.trackPluginAutomation, trackPluginAutomation);
    connections += mirror (vm.automationChangeTrigger, automationChangeTrigger);
}

void LoopStateViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirror (vm.loopStartTime, loopStartTime);
    connections += mirror (vm.loopEndTime, loopEndTime);
    connections += mirror (vm.loopStartBars, loopStartBars);
    connections += mirror (vm.loopStartBeats, loopStartBeats);
    connections += mirror (vm.loopEndBars, loopEndBars);
    connections += mirror (vm.loopEndBeats, loopEndBeats);
    connections += mirror (vm.isLoopEnabled, isLoopEnabled);
}

void PlaybackStateViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    // Not a plain mirror: a report must also renew the timestamp, even when it repeats the
    // previous time, or displayTime would measure from an older report.
    connections += vm.currentTimeSubject.subscribe ([this] (const float& t) {
        currentTime = t;
        lastUpdateTimestamp = clock.monotonicSeconds();
    });
    connections += mirror (vm.isPlaying, isPlaying);
    connections += mirror (vm.currentBarsSubject, currentBars);
    connections += mirror (vm.currentBeatsSubject, currentBeats);
    connections += mirror (vm.currentSixteenthsSubject, currentSixteenths);
}

double PlaybackStateViewModel::displayTime() const
{
    if (! isPlaying.get())
        return currentTime.get();
    // The lower bound keeps the playhead from falling behind the report, the upper one stops it
    // running on when reports cease. With a report of 12.0 s stamped at 100.00, a call at 100.04
    // gives 12.04 and one at 100.50 gives 12.1.
    const auto elapsed = std::clamp (clock.monotonicSeconds() - lastUpdateTimestamp, 0.0, 0.1);
    return currentTime.get() + elapsed;
}

void RecordingStateViewModel::observe (EditViewModel& vm)
{
    // Must be set before the subscriptions below: copyClipId runs at once on subscribing and reads
    // the id through this reference.
    editViewModel = vm.weakReference();
    connections += mirror (vm.isRecording, isRecording);
    connections += mirror (vm.recordingStartTime, recordingStartTime);
    // The record command turns isRecording over before it makes the clip
    // the take grows in: the clip's id is read again when the clips change.
    const auto copyClipId = [this] (const auto&) {
        // The comparison matters because clips can change often during a take; without it each
        // change would assign the same id again and redraw the slice's views.
        if (auto* source = editViewModel.get(); source != nullptr && recordingClipId.get() != source->recording().recordingClipId())
            recordingClipId = source->recording().recordingClipId();
    };
    connections += vm.isRecording.subscribe (copyClipId);
    connections += vm.clips.subscribe (copyClipId);
    connections += mirror (vm.recordingWaveformData, recordingWaveformData);
    connections += mirror (vm.recordingWaveformLeft, recordingWaveformLeft);
    connections += mirror (vm.recordingWaveformRight, recordingWaveformRight);
    connections += mirror (vm.recordingPreviewInterval, recordingPreviewInterval);
}

void SectionMarkerStateViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirror (vm.sectionMarkers, markers);
}

void TrackListViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirror (vm.tracks, tracks);
}

void TimelineStateViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirrorDistinct (vm.zoomLevel, zoomLevel);
    connections += mirrorDistinct (vm.pixelsPerSecond, pixelsPerSecond);
    connections += mirror (vm.timelineViewportWidth, timelineViewportWidth);
    connections += mirror (vm.bpm, bpm);
    connections += mirror (vm.gridSubdivision, gridSubdivision);
    connections += mirror (vm.isGridMode, isGridMode);
}

} // namespace korimbale
