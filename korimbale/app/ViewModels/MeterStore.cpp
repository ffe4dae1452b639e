#include "MeterStore.h"

#include "../Utils/FaderLaw.h"
#include "ZorviEngineBindings.h"

#include <algorithm>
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
    // The printed scale beside every meter is the fader's: a level stands
    // where the fader law puts it, so the bar of a level tops out on its tick.
    return faderPositionForLevelDb (db);
}

float levelDbForDisplay (float height) noexcept { return height > 0.0f ? levelDbForFaderPosition (height) : -100.0f; }

float fallFactor (bool isPlaying, double elapsed) noexcept
{
    if (! (elapsed > 0.0))
        return 1.0f;
    return (float) std::exp (-elapsed / (isPlaying ? 0.15 : 0.5));
}

float releaseFactor (double elapsed) noexcept
{
    if (! (elapsed > 0.0))
        return 1.0f;
    return (float) std::pow (0.95, elapsed / nominalTickSeconds);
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
bool step (Channel c, bool peakExists, float reading, float fall, double elapsed, double now, std::map<std::string, double>& times)
{
    bool changed = false;
    if (c.level > 0.0f)
    {
        const auto fallen = c.level * fall;
        const auto next = fallen < decayThreshold ? 0.0f : fallen;
        changed |= next != c.level;
        c.level = next;
    }
    // A bar rises to its reading at once and never settles short of it; it
    // falls only by the release above.
    const auto n = displayLevel (reading);
    if (c.level < n)
    {
        c.level = n;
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
        // A peak is held for a second; it falls only over the time that passed after that.
        const auto released = c.peak * releaseFactor (std::min (elapsed, now - t->second - 1.0));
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

bool poll (MeterSnapshot& s, const MeterStore::CachedMeterState& state, ZorviEngineBindings& engine, double now, double elapsed)
{
    const auto fall = fallFactor (state.isPlaying, elapsed);
    ZorviEngineBindings::Texts ids;
    ids.reserve (state.tracks.size());
    for (const auto& track : state.tracks)
        ids.push_back (std::to_string (track.engineTrackId));
    // Every track and the master in one call: a large session is read whole each tick.
    const auto levels = engine.getAllLevelMeterValues (ids);
    const auto reading = [&levels] (const std::string& key) {
        const auto it = levels.find (key);
        return it == levels.end() ? ZorviEngineBindings::LevelPair { -100.0f, -100.0f } : it->second;
    };
    bool changed = false;
    for (std::size_t i = 0; i < state.tracks.size(); ++i)
    {
        const auto& key = ids[i];
        const auto db = reading (key);
        const auto leftDb = db[0];
        const auto rightDb = state.tracks[i].channelCount == 1 ? -1000.0f : db[1];
        Slot l { s.left, key }, r { s.right, key }, lp { s.leftPeakHold, key }, rp { s.rightPeakHold, key };
        changed |= step ({ l.value, lp.value, key + "_left" }, lp.existed, leftDb, fall, elapsed, now, s.peakHoldUpdateTimes);
        changed |= step ({ r.value, rp.value, key + "_right" }, rp.existed, rightDb, fall, elapsed, now, s.peakHoldUpdateTimes);
        for (auto* slot : { &l, &r, &lp, &rp })
            slot->store();
    }
    const auto master = reading ("master");
    changed |= step ({ s.masterLeft, s.masterLeftPeakHold, "master_left" }, true, master[0], fall, elapsed, now, s.peakHoldUpdateTimes);
    changed |= step ({ s.masterRight, s.masterRightPeakHold, "master_right" }, true, master[1], fall, elapsed, now, s.peakHoldUpdateTimes);
    return changed;
}

} // namespace meterPolling

} // namespace korimbale
