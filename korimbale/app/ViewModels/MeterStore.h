#pragma once

#include "../Models/Track.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

class ZorviEngineBindings;

namespace korimbale
{

/** The levels the meters show, 0..1 for display, per engine track id text
    ("7") and for the master; a missing entry reads as 0. The peak times
    are keyed by the id and "_left" or "_right" ("master_left" for the
    master), in seconds of a monotonic clock. */
struct MeterSnapshot
{
    std::map<std::string, float> left, right, leftPeakHold, rightPeakHold;
    float masterLeft = 0.0f, masterRight = 0.0f, masterLeftPeakHold = 0.0f, masterRightPeakHold = 0.0f;
    std::map<std::string, double> peakHoldUpdateTimes;

    static float entry (const std::map<std::string, float>& levels, const std::string& key)
    {
        const auto it = levels.find (key);
        return it == levels.end() ? 0.0f : it->second;
    }
    bool operator== (const MeterSnapshot&) const = default;
};

/** The meters' values and what the poller needs to read them, shared
    between the message thread and the meter timer's thread: reads may
    overlap, every write excludes all others. It holds the engine weakly. */
class MeterStore
{
public:
    struct CachedMeterState
    {
        std::vector<Track> tracks;
        bool isPlaying = false;
        std::shared_ptr<ZorviEngineBindings> engine;
        bool isUserScrolling = false;
    };

    MeterSnapshot getSnapshot() const;
    /** A track's left, right, left peak and right peak (0 where missing),
        without copying the snapshot. */
    std::array<float, 4> levelsOf (const std::string& trackKey) const;
    void updateSnapshot (MeterSnapshot snapshot);

    bool isPolling() const;
    void setPolling (bool polling);

    CachedMeterState getCachedMeterState() const;
    /** Leaves the scrolling flag as it is. */
    void setCachedMeterState (std::vector<Track> tracks, bool isPlaying, const std::shared_ptr<ZorviEngineBindings>& engine);
    void setUserScrolling (bool scrolling);

    /** Keeps the levels of the given ids only, and their peak times (and
        the master's); the master's levels stay. */
    void filterToAllowedTrackIds (const std::set<std::string>& ids);

private:
    mutable std::shared_mutex mutex;
    MeterSnapshot snapshot;
    bool polling = false;
    std::vector<Track> cachedTracks;
    bool cachedIsPlaying = false;
    std::weak_ptr<ZorviEngineBindings> cachedEngine;
    bool cachedIsUserScrolling = false;
};

/** The meters' ballistics, one tick at a time. */
namespace meterPolling
{
constexpr float decayThreshold = 0.01f;
constexpr float noiseFloorDb = -60.0f;
constexpr float minNormalized = 0.02f;
/** The tick the ballistics are stated for: a fall or release over any
    other time is that of as many such ticks as fit in it. */
constexpr double nominalTickSeconds = 1.0 / 30.0;

/** A reading in dB as a bar's height (0..1): the fader law's position of
    that level, the law of the dB scale printed beside the mixer's meters
    (+6 dB at the top, 0 dB at exp(-0.3)); nothing at or below -60 dB. */
float displayLevel (float levelDb) noexcept;
/** The level a bar of that height stands for, in dB (-100 for none). */
float levelDbForDisplay (float height) noexcept;
/** What a level keeps of itself over `elapsedSeconds`: exp(-t / tau),
    tau 0.15 s while playing and 0.5 s while stopped. */
float fallFactor (bool isPlaying, double elapsedSeconds = nominalTickSeconds) noexcept;
/** What a released peak keeps of itself over `elapsedSeconds`: 0.95 a nominal tick. */
float releaseFactor (double elapsedSeconds) noexcept;

/** One tick over the snapshot: every track's and the master's level falls
    over the time that passed (a steady fall in dB: 40 dB a second while
    stopped, about 133 while playing), rises to its reading at once, raises
    or releases its peak (held a second, then 0.95 a nominal tick). All levels are read in one engine call. `now` is
    the tick's time, `elapsedSeconds` the time since the last tick. True
    when anything changed. */
bool poll (MeterSnapshot& snapshot, const MeterStore::CachedMeterState& state, ZorviEngineBindings& engine, double now,
           double elapsedSeconds = nominalTickSeconds);
} // namespace meterPolling

} // namespace korimbale
