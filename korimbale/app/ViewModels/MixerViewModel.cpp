#include "MixerViewModel.h"

#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "../Models/TimelineParser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace korimbale
{

namespace
{
const TypeLog log ("MixerViewModel: ");

std::string engineIds (const std::vector<Track>& list, bool engine)
{
    std::string text;
    for (const auto& t : list)
        text += (text.empty() ? "" : ", ") + std::to_string (engine ? t.engineTrackId : t.id);
    return "[" + text + "]";
}

void reportMasterVolume (Analytics& analytics, float oldDb, float newDb)
{
    json::OrderedJson properties;
    properties["old_volume_db"] = oldDb;
    properties["new_volume_db"] = newDb;
    analytics.track ("master_volume_adjusted", properties);
}

/** A thread that calls its tick, sleeps the period, and calls it again
    until it is destroyed; destruction waits for a running tick. */
class IntervalThread
{
public:
    IntervalThread (double periodSeconds, std::function<void()> tick)
    {
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (periodSeconds));
        thread = std::thread ([this, period, tick = std::move (tick)] {
            auto next = std::chrono::steady_clock::now();
            for (;;)
            {
                {
                    std::unique_lock lock (mutex);
                    if (wake.wait_until (lock, next, [this] { return stopping; }))
                        return;
                }
                tick();
                next += period;
                if (const auto now = std::chrono::steady_clock::now(); next < now)
                    next = now;
            }
        });
    }

    ~IntervalThread()
    {
        {
            std::lock_guard lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};
} // namespace

Track MixerViewModel::masterRecord()
{
    return Track (-1, "Master", TrackType::master, defaultFaderPosition, 0.0f, 0.5f, 0.5f, false, false, false, std::string ("#E74C3C"), 2, -1);
}

MixerViewModel::MeterTimerFactory MixerViewModel::threadTimer()
{
    return [] (double period, std::function<void()> tick) -> std::shared_ptr<void> { return std::make_shared<IntervalThread> (period, std::move (tick)); };
}

MixerViewModel::MixerViewModel (ZorviEngineManager* manager) : MixerViewModel (manager, Services {}) {}

MixerViewModel::MixerViewModel (ZorviEngineManager* manager, Services s) : engineManager (manager),
                                                                           services (std::move (s))
{
    setupBindings();
}

MixerViewModel::~MixerViewModel()
{
    // The timer's thread reads this object: it ends before anything else goes.
    meterTimer.reset();
}

std::shared_ptr<ZorviEngineBindings> MixerViewModel::engine() const
{
    return engineManager != nullptr ? engineManager->getEngineInstance() : nullptr;
}

float MixerViewModel::masterDbForFaderValue (float value) noexcept { return levelDbForFaderPosition (value); }

float MixerViewModel::faderValueForMasterDb (float db) noexcept { return faderPositionForLevelDb (db); }

//==============================================================================
void MixerViewModel::setEngineManager (ZorviEngineManager& manager)
{
    engineManager = &manager;
    cancellables.clear();
    setupBindings();
}

void MixerViewModel::setupBindings()
{
    if (engineManager != nullptr)
    {
        cancellables += engineManager->timeline.subscribe ([this] (const std::string& text) { updateTracksFromTimeline (text); });
        cancellables += engineManager->isInitialized.subscribe ([this] (bool ready) {
            if (ready)
            {
                syncMasterVolumeFromEngine();
                if (! tracks->empty())
                {
                    syncTrackVolumesWithEngine();
                    syncTrackMuteSoloStateWithEngine();
                    startMeterUpdates();
                }
            }
            else
                stopMeterUpdates();
        });
    }
}

void MixerViewModel::setEditViewModel (EditViewModel& edit)
{
    editViewModel = edit.weakReference();
    editCancellables.clear();
    editCancellables += edit.isPlaying.subscribe ([this] (bool playing) {
        isPlaying = playing;
        refreshMeterCache();
    });
}

void MixerViewModel::setIsUserScrollingEditor (bool scrolling)
{
    isUserScrollingEditor = scrolling;
    meterStore.setUserScrolling (scrolling);
}

//==============================================================================
void MixerViewModel::updateTracksFromTimeline (const std::string& text)
{
    if (text.empty())
        return;
    isLoading = true;
    log ("Updating tracks from timeline data");
    auto parsed = TimelineParser::parseTracks (text);

    const auto& old = tracks.get();
    const bool lengthChanged = old.size() != parsed.size();
    const bool orderChanged = ! lengthChanged && engineIds (old, true) != engineIds (parsed, true);
    if (orderChanged)
    {
        log ("Track order changed - old UI IDs: " + utf8 (engineIds (old, false)) + ", new UI IDs: " + utf8 (engineIds (parsed, false)));
        log ("Track order changed - old engine IDs: " + utf8 (engineIds (old, true)) + ", new engine IDs: " + utf8 (engineIds (parsed, true)));
        stopMeterUpdates();
    }
    tracks = parsed;
    refreshMeterCache();

    services.scheduler.post (weakSelf.bind ([parsed = std::move (parsed), orderChanged, lengthChanged] (MixerViewModel& self) {
        std::set<std::string> valid;
        for (const auto& t : parsed)
            valid.insert (std::to_string (t.engineTrackId));
        self.meterStore.filterToAllowedTrackIds (valid);
        std::erase_if (self.cachedArmedState, [&valid] (const auto& e) { return e.first != "master" && valid.count (e.first) == 0; });
        if (orderChanged || lengthChanged)
        {
            log ("Restarting meter callbacks after track change");
            juce::String list;
            for (std::size_t i = 0; i < self.tracks->size(); ++i)
                list << "[" << (int) i << "] " << utf8 (self.tracks.get()[i].name) << " (engine " << self.tracks.get()[i].engineTrackId << ") ";
            log ("Current tracks after change: " + list.trimEnd());
            self.startMeterUpdates();
            self.syncTrackVolumesWithEngine();
            self.syncTrackMuteSoloStateWithEngine();
            self.syncTrackArmedStateWithEngine();
        }
        else
        {
            self.syncTrackVolumesWithEngine();
            self.syncTrackMuteSoloStateWithEngine();
        }
        self.isLoading = false;
        log ("Updated with " + juce::String ((int) self.tracks->size()) + " tracks");
    }));
}

void MixerViewModel::syncMasterVolumeFromEngine()
{
    auto e = engine();
    if (e == nullptr)
        return;
    const auto db = e->getMasterVolume();
    const auto value = faderValueForMasterDb (db);
    if (masterTrack->has_value())
        masterTrack.modify ([value] (std::optional<Track>& m) { m->volume = value; });
    const auto firstMaster = std::find_if (tracks->begin(), tracks->end(), [] (const Track& t) { return t.type == TrackType::master; });
    if (firstMaster != tracks->end())
    {
        const auto at = firstMaster - tracks->begin();
        tracks.modify ([at, value] (std::vector<Track>& list) { list[(std::size_t) at].volume = value; });
    }
    log ("Synced master track volume: " + juce::String (db, 2) + " dB");
}

void MixerViewModel::syncTrackVolumesWithEngine()
{
    auto e = engine();
    if (e == nullptr)
        return;
    auto list = tracks.get();
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        auto& t = list[i];
        const auto id = std::to_string (t.engineTrackId);
        t.volume = e->getVolume (id);
        const auto pan = e->getPan (id);
        t.pan = std::isfinite (pan) ? std::clamp (pan, -1.0f, 1.0f) : 0.0f;
        log ("Synced track " + utf8 (t.name) + " (ID: " + juce::String (t.id) + ", engineTrackId: " + juce::String (t.engineTrackId) + ", index: "
             + juce::String ((int) i) + ") volume: " + juce::String (levelDbForFaderPosition (t.volume), 1) + " dB");
    }
    if (list.size() == tracks->size())
        tracks = std::move (list);
    syncMasterVolumeFromEngine();
}

void MixerViewModel::syncTrackMuteSoloStateWithEngine()
{
    auto e = engine();
    if (e == nullptr)
        return;
    auto list = tracks.get();
    bool changedAny = false;
    for (auto& t : list)
    {
        const auto id = std::to_string (t.engineTrackId);
        const bool muted = e->isMuted (id), soloed = e->isSoloed (id);
        if (muted != t.isMuted || soloed != t.isSoloed)
        {
            t.isMuted = muted;
            t.isSoloed = soloed;
            changedAny = true;
        }
    }
    if (changedAny)
        tracks = std::move (list);
}

void MixerViewModel::syncTrackArmedStateWithEngine()
{
    auto e = engine();
    if (e == nullptr)
        return;
    auto list = tracks.get();
    bool changedAny = false;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        auto& t = list[i];
        const bool armed = e->isArmed (std::to_string (t.engineTrackId));
        if (armed != t.isArmed)
        {
            t.isArmed = armed;
            changedAny = true;
            log ("Synced armed state for track " + juce::String (t.engineTrackId) + " (index " + juce::String ((int) i) + "): " + (armed ? "true" : "false"));
        }
    }
    log ("Synced armed state from engine for " + juce::String ((int) list.size()) + " tracks");
    if (changedAny)
        tracks = std::move (list);
}

//==============================================================================
void MixerViewModel::setMasterFader (float volume, float oldDb, float newDb)
{
    if (masterTrack->has_value())
        masterTrack.modify ([volume] (std::optional<Track>& m) { m->volume = volume; });
    if (auto e = engine())
    {
        e->setMasterVolume (newDb);
        reportMasterVolume (services.analytics, oldDb, newDb);
    }
}

//==============================================================================
void MixerViewModel::updateTrackVolume (std::int64_t index, float volume)
{
    const auto newDb = masterDbForFaderValue (volume);
    if (index == -1)
    {
        const auto oldDb = masterTrack->has_value() ? masterDbForFaderValue ((*masterTrack.get()).volume) : 0.0f;
        setMasterFader (volume, oldDb, newDb);
        return;
    }
    if (index < 0 || index >= (std::int64_t) tracks->size())
    {
        log ("Track index " + juce::String (index) + " out of bounds");
        return;
    }
    const auto at = (std::size_t) index;
    const auto strip = tracks.get()[at];
    const auto oldDb = levelDbForFaderPosition (strip.volume);
    tracks.modify ([at, volume] (std::vector<Track>& list) { list[at].volume = volume; });
    if (strip.type == TrackType::master)
    {
        setMasterFader (volume, oldDb, newDb);
        return;
    }
    json::OrderedJson properties;
    properties["track_index"] = index;
    properties["old_volume_db"] = oldDb;
    properties["new_volume_db"] = newDb;
    properties["method"] = "fader";
    services.analytics.track ("volume_adjusted", properties);
    if (auto e = engine())
    {
        e->setVolume (std::to_string (strip.engineTrackId), volume);
        log ("Updated track " + juce::String (index) + " (engineTrackId: " + juce::String (strip.engineTrackId) + ") volume to "
             + juce::String (newDb, 1) + " dB");
    }
}

void MixerViewModel::updateTrackPan (std::int64_t index, float pan)
{
    if (index < 0 || index >= (std::int64_t) tracks->size())
        return;
    const auto p = std::isnan (pan) ? 1.0f : std::clamp (pan, -1.0f, 1.0f);
    const auto at = (std::size_t) index;
    tracks.modify ([at, p] (std::vector<Track>& list) { list[at].pan = p; });
    json::OrderedJson properties;
    properties["track_index"] = index;
    properties["pan_value"] = (double) p;
    services.analytics.track ("track_panned", properties);
    if (auto e = engine())
        e->setPan (std::to_string (tracks.get()[at].engineTrackId), p);
}

void MixerViewModel::setTrackColorValue (std::int64_t id, std::uint32_t argb)
{
    if (id == -1)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "#%02X%02X%02X", (unsigned) ((argb >> 16) & 0xff), (unsigned) ((argb >> 8) & 0xff), (unsigned) (argb & 0xff));
        if (masterTrack->has_value())
            masterTrack.modify ([&text] (std::optional<Track>& m) { m->color = std::string (text); });
        return;
    }
    const auto it = std::find_if (tracks->begin(), tracks->end(), [id] (const Track& t) { return t.id == id; });
    if (it == tracks->end())
    {
        log ("Track not found with id: " + juce::String (id));
        return;
    }
    if (auto e = engine())
    {
        e->setTrackColor (std::to_string (it->engineTrackId), (int) argb);
        engineManager->refreshTimeline();
    }
}

std::optional<std::int64_t> MixerViewModel::stripIndexForEngineTrackId (std::int64_t engineTrackId) const
{
    const auto& list = tracks.get();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].engineTrackId == engineTrackId)
            return (std::int64_t) i;
    return std::nullopt;
}

bool MixerViewModel::setTrackFlag (std::int64_t index, bool wanted, const std::string& method, bool solo)
{
    if (index < 0 || index >= (std::int64_t) tracks->size())
        return false;
    const auto at = (std::size_t) index;
    const auto track = tracks.get()[at];
    if (track.type == TrackType::master)
        return false;
    const auto id = std::to_string (track.engineTrackId);
    auto e = engine();
    // The engine's flag is the state: a strip that lags behind it never turns a
    // wanted state into its opposite.
    const bool current = e != nullptr ? (solo ? e->isSoloed (id) : e->isMuted (id)) : (solo ? track.isSoloed : track.isMuted);
    const auto store = [&] (bool value) {
        tracks.modify ([at, value, solo] (std::vector<Track>& list) { (solo ? list[at].isSoloed : list[at].isMuted) = value; });
    };
    if (current == wanted)
    {
        if ((solo ? track.isSoloed : track.isMuted) != wanted)
            store (wanted);
        return false;
    }
    if (e == nullptr)
        return false;
    if (solo)
        e->soloTrack (id, wanted);
    else
        e->muteTrack (id, wanted);
    store (wanted);
    json::OrderedJson properties;
    properties["track_index"] = index;
    properties["track_type"] = std::string (toText (track.type));
    properties["track_id"] = id;
    properties["method"] = method;
    services.analytics.track (solo ? (wanted ? "track_soloed" : "track_unsoloed") : (wanted ? "track_muted" : "track_unmuted"), properties);
    return true;
}

bool MixerViewModel::setTrackMute (std::int64_t index, bool muted, const std::string& method) { return setTrackFlag (index, muted, method, false); }
bool MixerViewModel::setTrackSolo (std::int64_t index, bool soloed, const std::string& method) { return setTrackFlag (index, soloed, method, true); }

void MixerViewModel::toggleTrackMute (std::int64_t index, const std::string& method)
{
    if (index < 0 || index >= (std::int64_t) tracks->size())
        return;
    const auto id = std::to_string (tracks.get()[(std::size_t) index].engineTrackId);
    auto e = engine();
    setTrackMute (index, ! (e != nullptr ? e->isMuted (id) : tracks.get()[(std::size_t) index].isMuted), method);
}

void MixerViewModel::toggleTrackSolo (std::int64_t index, const std::string& method)
{
    if (index < 0 || index >= (std::int64_t) tracks->size())
        return;
    const auto id = std::to_string (tracks.get()[(std::size_t) index].engineTrackId);
    auto e = engine();
    setTrackSolo (index, ! (e != nullptr ? e->isSoloed (id) : tracks.get()[(std::size_t) index].isSoloed), method);
}

//==============================================================================
void MixerViewModel::refreshMeterCache()
{
    meterStore.setCachedMeterState (tracks.get(), isPlaying, engine());
}

void MixerViewModel::startMeterUpdates()
{
    stopMeterUpdates();
    refreshMeterCache();
    if (! services.meterTimer)
        return;
    // Slower above 8 tracks; the period changes only at the next start.
    const auto period = tracks->size() <= 8 ? 1.0 / 30.0 : 0.05;
    meterTimer = services.meterTimer (period, [this] {
        if (meterStore.isPolling())
            return;
        meterStore.setPolling (true);
        pollMeters();
    });
}

void MixerViewModel::stopMeterUpdates()
{
    meterTimer.reset();
    meterStore.setPolling (false);
    log ("Stopped level meter updates");
}

void MixerViewModel::pollMeters()
{
    const auto state = meterStore.getCachedMeterState();
    if (state.tracks.empty() || state.engine == nullptr)
    {
        meterStore.setPolling (false);
        return;
    }
    auto snapshot = meterStore.getSnapshot();
    const bool changedAny = meterPolling::poll (snapshot, state, *state.engine, services.clock.monotonicSeconds());
    if (changedAny)
        meterStore.updateSnapshot (std::move (snapshot));
    meterStore.setPolling (false);
    if (changedAny && ! state.isUserScrolling)
        services.scheduler.post (weakSelf.bind ([] (MixerViewModel& self) { self.meterUpdateTriggerSubject.emit (++self.meterUpdateTrigger); }));
}

} // namespace korimbale
