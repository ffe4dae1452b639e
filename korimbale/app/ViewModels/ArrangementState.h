#pragma once

#include "EditStateSlices.h"
#include "MixerViewModel.h"
#include "ScrollStateViewModel.h"
#include "SelectionContextManager.h"
#include "TrackLayoutViewModel.h"

namespace korimbale
{

/** The per-window objects behind the arrangement: the state slices, the
    scroll states, the lane heights and the selection context of one
    session window, over its edit view model. The window owns one, for its
    whole life, and starts it observing once the edit view model has its
    engine. */
class ArrangementState
{
public:
    explicit ArrangementState (EditViewModel& editViewModel, const Clock& clock = Clock::shared())
        : editViewModel (editViewModel),
          playbackState (clock)
    {
    }

    /** Binds every slice to the edit view model (once). */
    void observe()
    {
        if (observing)
            return;
        observing = true;
        playbackState.observe (editViewModel);
        timelineState.observe (editViewModel);
        trackList.observe (editViewModel);
        loopState.observe (editViewModel);
        sectionMarkerState.observe (editViewModel);
        recordingState.observe (editViewModel);
        clipsState.observe (editViewModel);
        cursorState.observe (editViewModel);
        automationState.observe (editViewModel);
        selectionState.observe (editViewModel);
        scrollState.observe (editViewModel);
        trackLayout->observe (editViewModel);
    }

    EditViewModel& editViewModel;
    PlaybackStateViewModel playbackState;
    TimelineStateViewModel timelineState;
    TrackListViewModel trackList;
    LoopStateViewModel loopState;
    SectionMarkerStateViewModel sectionMarkerState;
    RecordingStateViewModel recordingState;
    ClipsViewModel clipsState;
    CursorStateViewModel cursorState;
    AutomationStateViewModel automationState;
    SelectionStateViewModel selectionState;
    ScrollStateViewModel scrollState;
    const std::shared_ptr<TrackLayoutViewModel> trackLayout = std::make_shared<TrackLayoutViewModel>();
    SelectionContextManager selectionManager;

    /** Mirrors the window's mixer: its master track (the pinned master
        lane and header row show it) and its renaming flag; the master row
        sends its fader through it. Once. */
    void observe (MixerViewModel& mixer)
    {
        if (mixerViewModel != nullptr)
            return;
        mixerViewModel = &mixer;
        mixerConnections += mixer.masterTrack.subscribe ([this] (const std::optional<Track>& master) { masterTrack = master; });
        mixerConnections += mixer.isRenamingTrackName.subscribe ([this] (bool renaming) { isRenamingTrackName = renaming; });
        mixerConnections += isRenamingTrackName.onChange ([this] (bool renaming) {
            if (mixerViewModel->isRenamingTrackName.get() != renaming)
                mixerViewModel->isRenamingTrackName = renaming;
        });
    }

    /** The mixer's master track, when the window has a mixer: the pinned
        master lane and header row show it. */
    Published<std::optional<Track>> masterTrack { std::nullopt };
    /** A track name is being edited (a header or a channel strip): the
        arrangement's keys stand aside. */
    Published<bool> isRenamingTrackName { false };
    /** The window's mixer, once observed. */
    MixerViewModel* mixerViewModel = nullptr;

private:
    bool observing = false;
    ConnectionBag mixerConnections;
};

} // namespace korimbale
