#pragma once

#include "MixerViewModel.h"

namespace korimbale
{

/** The mixer's rename flag as the views that depend on it observe it. */
class MixerUIStateViewModel
{
public:
    Signal<> changed;
    Published<bool> isRenamingTrackName { false, changed };

    /** Follows the mixer (its current value at once); held weakly. */
    void observe (MixerViewModel& mixer);

private:
    WeakRef<MixerViewModel> mixer;
    ConnectionBag cancellables;
};

} // namespace korimbale
