#pragma once

#include "MixerViewModel.h"

namespace korimbale
{

/** A strip view's track before it is given one: no engine track. */
inline Track unassignedStripTrack()
{
    return { 0, {}, TrackType::audio, 1.0f, 0.0f, -1.0f, 1.0f, false, false, false, std::nullopt, 2, -1 };
}

/** The mixer's strips as the views that draw them observe them: a copy of
    the mixer's tracks, master strip and loading flag, following every
    change. A meter tick changes nothing here. */
class MixerTracksViewModel
{
public:
    Signal<> changed;
    Published<std::vector<Track>> tracks { {}, changed };
    Published<std::optional<Track>> masterTrack { std::nullopt, changed };
    Published<bool> isLoading { false, changed };

    /** Follows the mixer (its current values at once); held weakly. */
    void observe (MixerViewModel& mixer);
    MixerViewModel* mixerViewModel() const { return mixer.get(); }

private:
    WeakRef<MixerViewModel> mixer;
    ConnectionBag cancellables;
};

} // namespace korimbale
