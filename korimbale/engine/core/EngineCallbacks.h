#pragma once
// The callbacks through which the application hears about the engine: the
// meters, the transport, the device, the master audio and the problems of
// plug-ins that play without what failed. Any thread sets
// and reads them (under one mutex, and the readers take copies, so a
// callback never runs under it); the master-audio callback is also published
// to the audio thread, which calls it without a lock.
#include "daw/rt/AudioThreadSlot.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using MasterAudioOutputCallback = std::function<void (const float*, const float*, unsigned int, double)>;
using AudioDeviceChangedCallback = std::function<void()>;
using TrackLevelMeterCallback = std::function<void (const std::string&, float, float, float, float)>;
using MasterLevelMeterCallback = std::function<void (float, float, float, float)>;
using CurrentTimeCallback = std::function<void (float)>;
using CurrentBarsBeatsCallback = std::function<void (int, int, int)>;
using IsPlayingCallback = std::function<void (bool)>;
using IsEnabledClickTrackCallback = std::function<void (bool)>;
using PluginProblemCallback = std::function<void (const std::string&)>;

namespace zorvi
{
class EngineCallbacks
{
public:
    /** One slot a callback; empty when none is set. */
    struct Slots
    {
        MasterAudioOutputCallback masterAudio;
        AudioDeviceChangedCallback deviceChanged;
        MasterLevelMeterCallback masterLevel;
        CurrentTimeCallback currentTime;
        CurrentBarsBeatsCallback barsBeats;
        IsPlayingCallback isPlaying;
        IsEnabledClickTrackCallback click;
        PluginProblemCallback pluginProblem;
    };
    using TrackLevelCallbacks = std::map<std::string, TrackLevelMeterCallback>;

    /** Sets (or, with an empty one, clears) a slot; the master-audio slot
        goes through setMasterAudio. */
    template <typename Callback>
    void set (Callback Slots::*slot, Callback cb)
    {
        std::lock_guard<std::mutex> lock (mutex);
        slots.*slot = std::move (cb);
    }

    /** A copy of the slot, to call outside the lock. */
    template <typename Callback>
    Callback get (Callback Slots::*slot) const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return slots.*slot;
    }

    /** Sets the master-audio callback and hands the audio thread its own
        immutable copy; the one the audio thread may be running is parked
        and freed by collectGarbage later, never under its feet. */
    void setMasterAudio (MasterAudioOutputCallback cb)
    {
        auto holder = std::make_unique<MasterAudioHolder>();
        {
            std::lock_guard<std::mutex> lock (mutex);
            slots.masterAudio = std::move (cb);
            holder->fn = slots.masterAudio;
        }
        masterAudioSlot.set (holder->fn ? std::move (holder) : nullptr);
    }

    /** Audio thread: calls the master-audio callback, if any. */
    void callMasterAudio (const float* left, const float* right, unsigned int numSamples, double sampleRate) noexcept
    {
        daw::AudioThreadSlot<MasterAudioHolder>::ReadScope scope (masterAudioSlot);
        if (scope && scope->fn)
            scope->fn (left, right, numSamples, sampleRate);
    }

    /** Message thread: frees the master-audio callbacks the audio thread
        no longer uses. */
    void collectGarbage() { masterAudioSlot.collectGarbage(); }

    /** Whether a callback needs the device's final output: master audio,
        master level or current time. */
    bool needOutputProcessor() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return slots.masterAudio || slots.masterLevel || slots.currentTime;
    }

    /** Sets the track's level callback; an empty one removes it. */
    void setTrackLevel (const std::string& trackId, TrackLevelMeterCallback cb)
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (cb)
            trackLevels[trackId] = std::move (cb);
        else
            trackLevels.erase (trackId);
    }
    void clearTrackLevels()
    {
        std::lock_guard<std::mutex> lock (mutex);
        trackLevels.clear();
    }
    /** A copy of every track's level callback, to call outside the lock. */
    TrackLevelCallbacks trackLevelCallbacks() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return trackLevels;
    }

private:
    struct MasterAudioHolder
    {
        MasterAudioOutputCallback fn;
    };

    mutable std::mutex mutex;
    Slots slots;
    TrackLevelCallbacks trackLevels;
    daw::AudioThreadSlot<MasterAudioHolder> masterAudioSlot;
};
} // namespace zorvi
