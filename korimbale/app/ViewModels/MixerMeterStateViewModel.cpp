/*
 * Copies the mixer's meter values at each tick it signals and hands them out per track, so drawing
 * code reads one steady copy instead of the shared store.
 */
#include "MixerMeterStateViewModel.h"

#include <algorithm>

namespace korimbale
{

void MixerMeterStateViewModel::observe (MixerViewModel& m)
{
    mixer = m.weakReference();
    // Without this, observing a second time would leave two handlers answering the ticks.
    cancellables.clear();
    cachedSnapshot = m.meterStore.getSnapshot();
    meterUpdateTrigger = m.meterUpdateTrigger;
    cancellables += m.meterUpdateTriggerSubject.connect ([this] (std::int64_t value) {
        auto* source = mixer.get();
        if (source == nullptr)
            return;
        cachedSnapshot = source->meterStore.getSnapshot();
        meterUpdateTrigger = value;
    });
}

std::array<float, 4> MixerMeterStateViewModel::levelsOf (const Track& track) const
{
    const auto& s = cachedSnapshot;
    std::array<float, 4> levels;
    if (track.type == TrackType::master)
        levels = { s.masterLeft, s.masterRight, s.masterLeftPeakHold, s.masterRightPeakHold };
    else
    {
        const auto key = std::to_string (track.engineTrackId);
        levels = { MeterSnapshot::entry (s.left, key), MeterSnapshot::entry (s.right, key), MeterSnapshot::entry (s.leftPeakHold, key),
                   MeterSnapshot::entry (s.rightPeakHold, key) };
    }
    // Keeps the bars inside their range should a stored level lie outside 0..1.
    for (auto& v : levels)
        v = std::clamp (v, 0.0f, 1.0f);
    return levels;
}

} // namespace korimbale
