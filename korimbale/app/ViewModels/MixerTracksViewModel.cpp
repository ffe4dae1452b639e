/*
 * Copies the mixer's track list, master strip and loading flag into this object's own published
 * values, whose changes share a single signal.
 */
#include "MixerTracksViewModel.h"

namespace korimbale
{

void MixerTracksViewModel::observe (MixerViewModel& m)
{
    mixer = m.weakReference();
    cancellables += m.tracks.subscribe ([this] (const std::vector<Track>& list) { tracks = list; });
    cancellables += m.masterTrack.subscribe ([this] (const std::optional<Track>& master) { masterTrack = master; });
    cancellables += m.isLoading.subscribe ([this] (bool loading) { isLoading = loading; });
}

} // namespace korimbale
