/*
 * Mirrors the mixer's rename flag into a published flag of this object's own.
 */
#include "MixerUIStateViewModel.h"

namespace korimbale
{

void MixerUIStateViewModel::observe (MixerViewModel& m)
{
    mixer = m.weakReference();
    cancellables += m.isRenamingTrackName.subscribe ([this] (bool renaming) { isRenamingTrackName = renaming; });
}

} // namespace korimbale
