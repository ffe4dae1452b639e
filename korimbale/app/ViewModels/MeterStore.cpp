#include "MeterStore.h"

#include "ZorviEngineBindings.h"

#include <cmath>
#include <mutex>

namespace korimbale
{

MeterSnapshot MeterStore::getSnapshot() const
{
    std::shared_lock lock (mutex);
    return snapshot;
}

void MeterStore::updateSnapshot (MeterSnapshot s)
{
    std::unique_lock lock (mutex);
    snapshot = std::move (s);
}

bool MeterStore::isPolling() const
{
    std::shared_lock lock (mutex);
    return polling;
}

void MeterStore::setPolling (bool p)
{
    std::unique_lock lock (mutex);
    polling = p;
}

MeterStore::CachedMeterState MeterStore::getCachedMeterState() const
{
    std::shared_lock lock (mutex);
    return { cachedTracks, cachedIsPlaying, cachedEngine.lock(), cachedIsUserScrolling };
}

void MeterStore::setCachedMeterState (std::vector<Track> tracks, bool isPlaying, const std::shared_ptr<ZorviEngineBindings>& engine)
{
    std::unique_lock lock (mutex);
    cachedTracks = std::move (tracks);
    cachedIsPlaying = isPlaying;
    cachedEngine = engine;
}

void MeterStore::setUserScrolling (bool scrolling)
{
    std::unique_lock lock (mutex);
    cachedIsUserScrolling = scrolling;
}

void MeterStore::filterToAllowedTrackIds (const std::set<std::string>& ids)
{
    std::unique_lock lock (mutex);
    for (auto* levels : { &snapshot.left, &snapshot.right, &snapshot.leftPeakHold, &snapshot.rightPeakHold })
        std::erase_if (*levels, [&ids] (const auto& entry) { return ids.count (entry.first) == 0; });
    std::erase_if (snapshot.peakHoldUpdateTimes, [&ids] (const auto& entry) {
        const auto& key = entry.first;
        if (key == "master_left" || key == "master_right")
            return false;
        const auto cut = key.rfind ('_');
        return cut == std::string::npos || ids.count (key.substr (0, cut)) == 0;
    });
}

//==============================================================================
std::array<float, 4> MeterStore::levelsOf (const std::string& key) const
{
    std::shared_lock guard (mutex);
    return { MeterSnapshot::entry (snapshot.left, key), MeterSnapshot::entry (snapshot.right, key),
             MeterSnapshot::entry (snapshot.leftPeakHold, key), MeterSnapshot::entry (snapshot.rightPeakHold, key) };
}

namespace meterPolling
{

float displayLevel (float db) noexcept
{
    if (! (db > noiseFloorDb))
        return 0.0f;
    const auto x = db > -6.0f ? 1.0f : (db + 60.0f) / 54.0f;
    const auto n = std::pow (x, 1.6f);
    return n < minNormalized ? 0.0f : n;
}

float fallFactor (bool isPlaying) noexcept
{
    // A fixed step of a thirtieth of a second, whatever the timer's period.
    return std::exp (-0.033333335f / (isPlaying ? 0.15f : 0.5f));
}

namespace
{
struct Channel
{
    float& level;
    float& peak;
    std::string timeKey;
};

/** Fall, rise, peak raise and peak release of one channel. */
bool step (Channel c, bool peakExists, float reading, float fall, double now, std::map<std::string, double>& times)
{
    bool changed = false;
    if (c.level > 0.0f)
    {
        const auto fallen = c.level * fall;
        const auto next = fallen < decayThreshold ? 0.0f : fallen;
        changed |= next != c.level;
        c.level = next;
    }
    const auto n = displayLevel (reading);
    if (c.level < n)
    {
        c.level = c.level + (n - c.level) * 0.6f;
        changed = true;
    }
    if (c.peak < c.level)
    {
        c.peak = c.level;
        times[c.timeKey] = now;
        changed = true;
    }
    else if (const auto t = times.find (c.timeKey); t != times.end() && now - t->second >= 1.0 && peakExists)
    {
        const auto released = c.peak * 0.95f;
        const auto next = released < decayThreshold ? 0.0f : released;
        if (next != c.peak)
        {
            c.peak = next;
            changed = true;
        }
    }
    return changed;
}

/** A track's entry, written only when it exists or becomes non-zero, so
    silent tracks leave the maps as they were. */
struct Slot
{
    std::map<std::string, float>& map;
    const std::string& key;
    float value = MeterSnapshot::entry (map, key);
    bool existed = map.count (key) > 0;
    void store()
    {
        if (existed || value != 0.0f)
            map[key] = value;
    }
};
} // namespace

bool poll (MeterSnapshot& s, const MeterStore::CachedMeterState& state, ZorviEngineBindings& engine, double now)
{
    const auto fall = fallFactor (state.isPlaying);
    const auto limit = (std::size_t) (state.isPlaying ? maxTracksWhilePlaying : maxTracksWhenStopped);
    bool changed = false;
    for (std::size_t i = 0; i < state.tracks.size() && i < limit; ++i)
    {
        const auto& track = state.tracks[i];
        const auto key = std::to_string (track.engineTrackId);
        const auto leftDb = engine.getLevelMeterValueLeftTrackId (key);
        const auto rightDb = track.channelCount == 1 ? -1000.0f : engine.getLevelMeterValueRightTrackId (key);
        Slot l { s.left, key }, r { s.right, key }, lp { s.leftPeakHold, key }, rp { s.rightPeakHold, key };
        changed |= step ({ l.value, lp.value, key + "_left" }, lp.existed, leftDb, fall, now, s.peakHoldUpdateTimes);
        changed |= step ({ r.value, rp.value, key + "_right" }, rp.existed, rightDb, fall, now, s.peakHoldUpdateTimes);
        for (auto* slot : { &l, &r, &lp, &rp })
            slot->store();
    }
    const auto masterLeftDb = engine.getMasterLevelMeterValueLeft();
    const auto masterRightDb = engine.getMasterLevelMeterValueRight();
    changed |= step ({ s.masterLeft, s.masterLeftPeakHold, "master_left" }, true, masterLeftDb, fall, now, s.peakHoldUpdateTimes);
    changed |= step ({ s.masterRight, s.masterRightPeakHold, "master_right" }, true, masterRightDb, fall, now, s.peakHoldUpdateTimes);
    return changed;
}

} // namespace meterPolling

} // namespace korimbale
