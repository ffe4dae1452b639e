#pragma once

#include "MixerViewModel.h"

namespace korimbale
{

/** The meters as the views that draw them observe them: the mixer's meter
    counter, and a copy of the meter values of that tick (replaced before the
    counter moves, so an observer woken by it reads that tick's values). */
class MixerMeterStateViewModel
{
public:
    Signal<> changed;
    Published<std::int64_t> meterUpdateTrigger { 0, changed };
    /** The values of the current tick; not published. */
    MeterSnapshot cachedSnapshot;

    /** Follows the mixer's meter ticks (an earlier mixer's are dropped); held weakly. */
    void observe (MixerViewModel& mixer);
    MixerViewModel* mixerViewModel() const { return mixer.get(); }

    /** A track's left, right, left peak and right peak, 0..1 (0 where missing);
        the master's for a master track. */
    std::array<float, 4> levelsOf (const Track& track) const;

private:
    WeakRef<MixerViewModel> mixer;
    ConnectionBag cancellables;
};

} // namespace korimbale
