#pragma once

#include "EditViewModel.h"

namespace korimbale
{

/** Views that observe one of these are redrawn only when its slice of the
    edit view model is assigned, not on every change of the whole object.
    Each mirrors the edit view model's properties of the same names, every
    assignment included; the edit view model is held weakly. Connected once,
    for the slice's life. */
class ClipsViewModel
{
public:
    Signal<> changed;
    Published<std::vector<AudioClip>> clips { {}, changed };
    Published<std::set<std::string>> regeneratingClipIds { {}, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

class CursorStateViewModel
{
public:
    Signal<> changed;
    Published<float> cursorTime { 0.0f, changed };
    Published<std::optional<std::string>> cursorTrackId { std::nullopt, changed };
    Published<std::optional<std::int64_t>> cursorTrackIndex { std::nullopt, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

class AutomationStateViewModel
{
public:
    Signal<> changed;
    Published<std::map<std::int64_t, TrackViewMode>> trackViewModes { {}, changed };
    Published<std::map<std::string, std::string>> trackAutomationData { {}, changed };
    Published<std::map<std::int64_t, std::optional<TrackPluginAutomation>>> trackPluginAutomation { {}, changed };
    Published<std::int64_t> automationChangeTrigger { 0, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

/** The loop range. */
class LoopStateViewModel
{
public:
    Signal<> changed;
    Published<float> loopStartTime { 10.0f, changed };
    Published<float> loopEndTime { 20.0f, changed };
    Published<std::int64_t> loopStartBars { 0, changed };
    Published<float> loopStartBeats { 0.0f, changed };
    Published<std::int64_t> loopEndBars { 0, changed };
    Published<float> loopEndBeats { 0.0f, changed };
    Published<bool> isLoopEnabled { false, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

/** The transport position: the hot path while playing. Readers extrapolate
    between reports from `lastUpdateTimestamp` instead of this slice
    publishing more often. */
class PlaybackStateViewModel
{
public:
    explicit PlaybackStateViewModel (const Clock& clock = Clock::shared()) : clock (clock) {}

    Signal<> changed;
    Published<float> currentTime { 0.0f, changed };
    Published<bool> isPlaying { false, changed };
    Published<std::int64_t> currentBars { 1, changed };
    Published<std::int64_t> currentBeats { 1, changed };
    Published<std::int64_t> currentSixteenths { 0, changed };
    /** The monotonic clock's reading at the last time report. */
    double lastUpdateTimestamp = 0.0;

    void observe (EditViewModel& editViewModel);

    /** Where the playhead stands now: while playing, the last report plus
        the time since it (at most 0.1 s); while stopped, the report. */
    double displayTime() const;

private:
    const Clock& clock;
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

/** A recording in progress and its live waveform. */
class RecordingStateViewModel
{
public:
    Signal<> changed;
    Published<bool> isRecording { false, changed };
    Published<float> recordingStartTime { 0.0f, changed };
    /** Copied at each delivery of `isRecording`: the edit view model does not publish it. */
    Published<std::optional<std::string>> recordingClipId { std::nullopt, changed };
    Published<std::vector<float>> recordingWaveformData { {}, changed };
    Published<std::optional<std::vector<float>>> recordingWaveformLeft { std::nullopt, changed };
    Published<std::optional<std::vector<float>>> recordingWaveformRight { std::nullopt, changed };
    Published<double> recordingPreviewInterval { EditRecording::meterPreviewInterval, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

class SectionMarkerStateViewModel
{
public:
    Signal<> changed;
    Published<std::vector<SectionMarker>> markers { {}, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

class TrackListViewModel
{
public:
    Signal<> changed;
    Published<std::vector<Track>> tracks { {}, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

/** Zoom, tempo and grid. Repeated zoom and scale values are dropped, so
    the many views that depend on them do not redraw for an unchanged one. */
class TimelineStateViewModel
{
public:
    Signal<> changed;
    Published<float> zoomLevel { 2.0f, changed };
    Published<float> pixelsPerSecond { 100.0f, changed };
    Published<double> timelineViewportWidth { 1000.0, changed };
    Published<float> bpm { 120.0f, changed };
    Published<GridSubdivision> gridSubdivision { GridSubdivision::quarter, changed };
    Published<bool> isGridMode { true, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

} // namespace korimbale
