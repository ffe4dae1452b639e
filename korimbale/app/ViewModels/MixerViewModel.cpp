#include "MixerViewModel.h"

#include "../Layout/Mixer/ChannelStripLayout.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "../Models/TimelineParser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>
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

std::string hexColour (std::uint32_t argb)
{
    char text[8];
    std::snprintf (text, sizeof (text), "#%02X%02X%02X", (unsigned) ((argb >> 16) & 0xff), (unsigned) ((argb >> 8) & 0xff), (unsigned) (argb & 0xff));
    return text;
}

bool differs (float a, float b) { return std::abs (a - b) > 1.0e-6f; }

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
    deviceCancellables += services.notifications.addObserver (notifications::audioDeviceChanged, [this] (const Notification&) { invalidateIODeviceCache(); });
    setupBindings();
}

MixerViewModel::~MixerViewModel()
{
    // The timer's thread reads this object: it ends before anything else goes.
    meterTimer.reset();
    *alive = false;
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
    if (engineManager == nullptr)
        return;
    cancellables += engineManager->timeline.subscribe ([this] (const std::string& text) { updateTracksFromTimeline (text); });
    cancellables += engineManager->isInitialized.subscribe ([this] (bool ready) {
        if (ready)
        {
            syncMasterVolumeFromEngine();
            syncMasterColourFromEngine();
            if (! tracks->empty())
            {
                syncTrackVolumesWithEngine();
                syncTrackMuteSoloStateWithEngine();
                startMeterUpdates();
            }
            loadIODeviceCache();
        }
        else
        {
            stopMeterUpdates();
            trackRouting.dropDocuments();
            cachedPluginBypassStates.clear();
        }
    });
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
    // A text that is no JSON describes no session: the strips stay as the last good one had them.
    const auto document = json::parse (text);
    if (! document || ! (document->is_object() || document->is_array()))
    {
        log ("The timeline is not JSON: the strips are kept");
        return;
    }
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
        self.trackRouting.pruneShown (valid);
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
            self.syncTrackIOWithEngine();
            self.syncTrackArmedStateWithEngine();
            self.loadIODeviceCache();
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

void MixerViewModel::syncMasterColourFromEngine()
{
    auto e = engine();
    if (e == nullptr || ! masterTrack->has_value())
        return;
    // No alpha: the engine has no colour of its own for the master yet; the strip keeps its own.
    const auto argb = (std::uint32_t) e->getTrackColor ("master");
    if ((argb >> 24) == 0)
        return;
    const auto colour = hexColour (argb);
    if ((*masterTrack.get()).color != colour)
        masterTrack.modify ([&colour] (std::optional<Track>& m) { m->color = colour; });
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

void MixerViewModel::syncTrackIOWithEngine()
{
    if (engine() == nullptr)
        return;
    log ("Synced I/O routing from engine for " + juce::String ((int) tracks->size()) + " tracks");
    services.scheduler.postAfter (0.5, weakSelf.bind ([] (MixerViewModel& self) {
        const auto list = self.tracks.get();
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const auto& t = list[i];
            // A MIDI track that a session left without an input listens to every MIDI input again.
            if (t.type != TrackType::midi || ! self.getInputForTrack ((std::int64_t) i, false).empty())
                continue;
            const auto offered = self.getAvailableInputsForTrack ((std::int64_t) i, false);
            if (std::find (offered.begin(), offered.end(), "All MIDI Ins") != offered.end())
            {
                log ("Restoring 'All MIDI Ins' for MIDI track " + juce::String (t.engineTrackId));
                self.setInputForTrack ((std::int64_t) i, false, "All MIDI Ins");
            }
        }
        log ("Synced I/O routing from engine for " + juce::String ((int) list.size()) + " tracks (after delay)");
    }));
}

//==============================================================================
void MixerViewModel::reportVolume (std::int64_t index, float oldDb, float newDb)
{
    json::OrderedJson properties;
    if (index == -1)
    {
        properties["old_volume_db"] = oldDb;
        properties["new_volume_db"] = newDb;
        services.analytics.track ("master_volume_adjusted", properties);
        return;
    }
    properties["track_index"] = index;
    properties["old_volume_db"] = oldDb;
    properties["new_volume_db"] = newDb;
    properties["method"] = "fader";
    services.analytics.track ("volume_adjusted", properties);
}

void MixerViewModel::reportPan (std::int64_t index, float pan)
{
    json::OrderedJson properties;
    properties["track_index"] = index;
    properties["pan_value"] = (double) pan;
    services.analytics.track ("track_panned", properties);
}

void MixerViewModel::setMasterFader (float volume)
{
    auto e = engine();
    if (e == nullptr)
        return;
    e->setMasterVolume (masterDbForFaderValue (volume));
    const auto held = faderValueForMasterDb (e->getMasterVolume());
    if (masterTrack->has_value())
        masterTrack.modify ([held] (std::optional<Track>& m) { m->volume = held; });
    const auto firstMaster = std::find_if (tracks->begin(), tracks->end(), [] (const Track& t) { return t.type == TrackType::master; });
    if (firstMaster != tracks->end())
    {
        const auto at = (std::size_t) (firstMaster - tracks->begin());
        tracks.modify ([at, held] (std::vector<Track>& list) { list[at].volume = held; });
    }
}

void MixerViewModel::updateTrackVolume (std::int64_t index, float volume)
{
    const bool isMasterStrip = index == -1
                               || (index >= 0 && index < (std::int64_t) tracks->size() && tracks.get()[(std::size_t) index].type == TrackType::master);
    if (! isMasterStrip && (index < 0 || index >= (std::int64_t) tracks->size()))
    {
        log ("Track index " + juce::String (index) + " out of bounds");
        return;
    }
    auto e = engine();
    if (e == nullptr)
    {
        log ("No engine: the fader stays where the engine last had it");
        return;
    }
    const bool inGesture = (volumeGesture && volumeGesture->first == (isMasterStrip ? -1 : index)) || linkedVolumeStarts.count (index) > 0;
    if (isMasterStrip)
    {
        const auto old = masterTrack->has_value() ? (*masterTrack.get()).volume : defaultFaderPosition;
        setMasterFader (volume);
        const auto held = masterTrack->has_value() ? (*masterTrack.get()).volume : old;
        if (! inGesture && differs (held, old))
            reportVolume (-1, masterDbForFaderValue (old), masterDbForFaderValue (held));
        return;
    }
    const auto at = (std::size_t) index;
    const auto strip = tracks.get()[at];
    const auto id = std::to_string (strip.engineTrackId);
    if (volumeGesture && volumeGesture->first == index)
        for (const auto& [other, start] : linkedVolumeStarts)
            if (other < (std::int64_t) tracks->size())
                updateTrackVolume (other, mixerLayout::linkedFaderPosition (tracks.get()[(std::size_t) other].volume, strip.volume, volume));
    e->setVolume (id, volume);
    const auto held = e->getVolume (id);
    if (differs (held, strip.volume))
        tracks.modify ([at, held] (std::vector<Track>& list) { list[at].volume = held; });
    log ("Updated track " + juce::String (index) + " (engineTrackId: " + juce::String (strip.engineTrackId) + ") volume to "
         + juce::String (levelDbForFaderPosition (held), 1) + " dB");
    if (! inGesture && differs (held, strip.volume))
        reportVolume (index, levelDbForFaderPosition (strip.volume), levelDbForFaderPosition (held));
}

void MixerViewModel::beginVolumeGesture (std::int64_t index)
{
    if (index == -1)
        volumeGesture = { -1, masterTrack->has_value() ? (*masterTrack.get()).volume : defaultFaderPosition };
    else if (index >= 0 && index < (std::int64_t) tracks->size())
    {
        const auto& strip = tracks.get()[(std::size_t) index];
        volumeGesture = { strip.type == TrackType::master ? -1 : index, strip.volume };
    }
}

void MixerViewModel::beginVolumeGesture (std::int64_t index, const std::set<std::int64_t>& linked)
{
    beginVolumeGesture (index);
    linkedVolumeStarts.clear();
    if (! volumeGesture || volumeGesture->first != index || linked.size() < 2 || linked.count (index) == 0)
        return;
    for (const auto other : linked)
        if (other != index && other >= 0 && other < (std::int64_t) tracks->size() && tracks.get()[(std::size_t) other].type != TrackType::master)
            linkedVolumeStarts[other] = tracks.get()[(std::size_t) other].volume;
}

void MixerViewModel::endVolumeGesture (std::int64_t index)
{
    if (! volumeGesture)
        return;
    const auto [gestureIndex, start] = *volumeGesture;
    const bool master = gestureIndex == -1;
    if (gestureIndex != index && ! (master && index >= 0))
        return;
    volumeGesture.reset();
    const auto linked = std::exchange (linkedVolumeStarts, {});
    for (const auto& [other, began] : linked)
        if (other < (std::int64_t) tracks->size())
            if (const auto held = tracks.get()[(std::size_t) other].volume; differs (held, began))
                reportVolume (other, levelDbForFaderPosition (began), levelDbForFaderPosition (held));
    float now = start;
    if (master)
        now = masterTrack->has_value() ? (*masterTrack.get()).volume : start;
    else if (gestureIndex < (std::int64_t) tracks->size())
        now = tracks.get()[(std::size_t) gestureIndex].volume;
    if (differs (now, start))
        reportVolume (gestureIndex, levelDbForFaderPosition (start), levelDbForFaderPosition (now));
}

void MixerViewModel::updateTrackPan (std::int64_t index, float pan)
{
    if (index < 0 || index >= (std::int64_t) tracks->size())
        return;
    auto e = engine();
    if (e == nullptr)
        return;
    const auto p = std::isnan (pan) ? 1.0f : std::clamp (pan, -1.0f, 1.0f);
    const auto at = (std::size_t) index;
    const auto strip = tracks.get()[at];
    const auto id = std::to_string (strip.engineTrackId);
    e->setPan (id, p);
    const auto answer = e->getPan (id);
    const auto held = std::isfinite (answer) ? std::clamp (answer, -1.0f, 1.0f) : strip.pan;
    if (differs (held, strip.pan))
        tracks.modify ([at, held] (std::vector<Track>& list) { list[at].pan = held; });
    if (! (panGesture && panGesture->first == index) && differs (held, strip.pan))
        reportPan (index, held);
}

void MixerViewModel::beginPanGesture (std::int64_t index)
{
    if (index >= 0 && index < (std::int64_t) tracks->size())
        panGesture = { index, tracks.get()[(std::size_t) index].pan };
}

void MixerViewModel::endPanGesture (std::int64_t index)
{
    if (! panGesture || panGesture->first != index)
        return;
    const auto start = panGesture->second;
    panGesture.reset();
    if (index < (std::int64_t) tracks->size())
        if (const auto now = tracks.get()[(std::size_t) index].pan; differs (now, start))
            reportPan (index, now);
}

void MixerViewModel::setTrackColorValue (std::int64_t id, std::uint32_t argb)
{
    if (id == -1)
    {
        if (! masterTrack->has_value())
            return;
        auto colour = hexColour (argb);
        // The engine keeps the master's colour with the session; what it then holds is shown.
        if (auto e = engine())
        {
            e->setTrackColor ("master", (int) argb);
            const auto held = (std::uint32_t) e->getTrackColor ("master");
            if ((held >> 24) != 0)
                colour = hexColour (held);
        }
        masterTrack.modify ([&colour] (std::optional<Track>& m) { m->color = colour; });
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

void MixerViewModel::setTrackName (std::int64_t index, const std::string& name)
{
    if (index < 0 || index >= (std::int64_t) tracks->size())
        return;
    auto e = engine();
    if (e == nullptr)
        return;
    const auto at = (std::size_t) index;
    const auto strip = tracks.get()[at];
    const auto id = std::to_string (strip.engineTrackId);
    e->setTrackName (id, name);
    const auto answer = e->getTrackName (id);
    // The engine refuses an empty name; the strip shows the name it holds.
    const auto held = answer && ! answer->empty() ? *answer : strip.name;
    if (held == strip.name)
        return;
    tracks.modify ([at, &held] (std::vector<Track>& list) { list[at].name = held; });
    json::OrderedJson properties;
    properties["old_name"] = strip.name;
    properties["new_name"] = held;
    properties["track_index"] = index;
    services.analytics.track ("track_renamed", properties);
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
    auto e = engine();
    if (e == nullptr)
        return false;
    const auto id = std::to_string (track.engineTrackId);
    const auto read = [&] { return solo ? e->isSoloed (id) : e->isMuted (id); };
    const auto store = [&] (bool value) {
        if ((solo ? track.isSoloed : track.isMuted) != value)
            tracks.modify ([at, value, solo] (std::vector<Track>& list) { (solo ? list[at].isSoloed : list[at].isMuted) = value; });
    };
    // The engine's flag is the state: a strip that lags behind it never turns a
    // wanted state into its opposite.
    if (read() == wanted)
    {
        store (wanted);
        return false;
    }
    if (solo)
        e->soloTrack (id, wanted);
    else
        e->muteTrack (id, wanted);
    const bool held = read();
    store (held);
    if (held != wanted)
    {
        log ("The engine kept track " + utf8 (id) + (solo ? " soloed: " : " muted: ") + (held ? "true" : "false"));
        return false;
    }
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
    auto e = engine();
    if (e == nullptr || index < 0 || index >= (std::int64_t) tracks->size())
        return;
    setTrackMute (index, ! e->isMuted (std::to_string (tracks.get()[(std::size_t) index].engineTrackId)), method);
}

void MixerViewModel::toggleTrackSolo (std::int64_t index, const std::string& method)
{
    auto e = engine();
    if (e == nullptr || index < 0 || index >= (std::int64_t) tracks->size())
        return;
    setTrackSolo (index, ! e->isSoloed (std::to_string (tracks.get()[(std::size_t) index].engineTrackId)), method);
}

void MixerViewModel::toggleTrackArm (std::int64_t engineTrackId, const std::string& method)
{
    auto e = engine();
    if (e == nullptr)
        return;
    auto index = stripIndexForEngineTrackId (engineTrackId);
    if (! index)
    {
        log ("Track not found with engine ID: " + juce::String (engineTrackId));
        return;
    }
    if (tracks.get()[(std::size_t) *index].type == TrackType::master)
        return;
    const auto key = std::to_string (engineTrackId);
    const bool answer = e->armTrack (key);
    log ("armTrack() returned " + juce::String (answer ? "true" : "false") + " for track " + utf8 (key));
    index = stripIndexForEngineTrackId (engineTrackId);
    if (! index)
        return;
    const bool armed = e->isArmed (key);
    log ("Querying armed state for track " + utf8 (key) + ": " + (armed ? "true" : "false"));
    const auto at = (std::size_t) *index;
    const auto track = tracks.get()[at];
    json::OrderedJson properties;
    properties["track_index"] = *index;
    properties["track_type"] = std::string (toText (track.type));
    properties["track_id"] = key;
    properties["method"] = method;
    services.analytics.track (armed ? "track_armed" : "track_unarmed", properties);
    cachedArmedState[key] = armed;
    if (track.isArmed != armed)
        tracks.modify ([at, armed] (std::vector<Track>& list) { list[at].isArmed = armed; });
}

void MixerViewModel::getArmedStateForTrackAsync (std::int64_t engineTrackId, std::function<void (bool)> completion)
{
    auto gone = [completion] {
        if (completion)
            completion (false);
    };
    const auto weak = weakSelf.ref();
    services.scheduler.post ([weak, engineTrackId, completion, gone] {
        auto* self = weak.get();
        auto e = self != nullptr ? self->engine() : nullptr;
        if (e == nullptr)
            return gone();
        const auto key = std::to_string (engineTrackId);
        const bool armed = e->isArmed (key);
        self->cachedArmedState[key] = armed;
        if (const auto index = self->stripIndexForEngineTrackId (engineTrackId))
            if (self->tracks.get()[(std::size_t) *index].isArmed != armed)
                self->tracks.modify ([at = (std::size_t) *index, armed] (std::vector<Track>& list) { list[at].isArmed = armed; });
        log ("Loaded armed state for track " + utf8 (key) + ": " + (armed ? "true" : "false"));
        if (completion)
            completion (armed);
    });
}

//==============================================================================
std::optional<std::pair<std::string, TrackType>> MixerViewModel::routingStrip (std::int64_t trackIndex, bool isMasterTrack, const char* member) const
{
    if (engine() == nullptr)
        return std::nullopt;
    if (isMasterTrack)
        return std::pair { std::string ("master"), TrackType::master };
    if (trackIndex < 0 || trackIndex >= (std::int64_t) tracks->size())
    {
        log ("Invalid trackIndex " + juce::String (trackIndex) + " for " + member + " (tracks.count: " + juce::String ((int) tracks->size()) + ")");
        return std::nullopt;
    }
    const auto& t = tracks.get()[(std::size_t) trackIndex];
    return std::pair { std::to_string (t.engineTrackId), t.type };
}

std::vector<std::string> MixerViewModel::routingKeys() const
{
    std::vector<std::string> keys { "master" };
    for (const auto& t : tracks.get())
        keys.push_back (std::to_string (t.engineTrackId));
    return keys;
}

std::string MixerViewModel::getInputForTrack (std::int64_t i, bool m)
{
    const auto strip = routingStrip (i, m, "getInputForTrack");
    return strip ? trackRouting.shownInput (strip->first) : std::string();
}

std::string MixerViewModel::getOutputForTrack (std::int64_t i, bool m)
{
    const auto strip = routingStrip (i, m, "getOutputForTrack");
    return strip ? trackRouting.shownOutput (strip->first) : std::string();
}

std::vector<std::string> MixerViewModel::getAvailableInputsForTrack (std::int64_t i, bool m)
{
    const auto strip = routingStrip (i, m, "getAvailableInputsForTrack");
    return strip ? trackRouting.inputNames (strip->second) : std::vector<std::string>();
}

std::vector<IOOption> MixerViewModel::getAvailableInputOptionsForTrack (std::int64_t i, bool m)
{
    const auto strip = routingStrip (i, m, "getAvailableInputOptionsForTrack");
    return strip ? trackRouting.inputOptions (strip->second) : std::vector<IOOption>();
}

std::vector<std::string> MixerViewModel::getAvailableOutputsForTrack (std::int64_t i, bool m)
{
    const auto strip = routingStrip (i, m, "getAvailableOutputsForTrack");
    return strip ? trackRouting.outputs (strip->first, strip->second) : std::vector<std::string>();
}

std::vector<std::string> MixerViewModel::getBusList() { return trackRouting.busList(); }

void MixerViewModel::setInputForTrack (std::int64_t i, bool m, const std::string& input)
{
    if (const auto strip = routingStrip (i, m, "setInputForTrack"))
        trackRouting.setInput (strip->first, input);
}

void MixerViewModel::setOutputForTrack (std::int64_t i, bool m, const std::string& output)
{
    if (const auto strip = routingStrip (i, m, "setOutputForTrack"))
        trackRouting.setOutput (strip->first, output);
}

void MixerViewModel::invalidateIODeviceCache()
{
    trackRouting.invalidate();
    cachedPluginBypassStates.clear();
    if (engineManager != nullptr && engineManager->isInitialized.get())
        loadIODeviceCache();
}

void MixerViewModel::loadIODeviceCache()
{
    if (engine() == nullptr)
        return;
    trackRouting.loadDocuments (routingKeys());
    loadPluginBypassStatesCache();
    log ("Loaded IO device cache - inputs: " + juce::String (trackRouting.cachedAvailableInputsRaw ? "cached" : "none") + ", outputs: "
         + juce::String ((int) trackRouting.cachedAvailableOutputsRaw.size()) + " tracks, busses: "
         + juce::String (trackRouting.cachedBusList ? (int) trackRouting.cachedBusList->size() : 0)
         + ", plugin bypass states: " + juce::String ((int) cachedPluginBypassStates.size()));
}

void MixerViewModel::loadPluginBypassStatesCache()
{
    auto e = engine();
    if (e == nullptr)
        return;
    cachedPluginBypassStates.clear();
    for (const auto& key : routingKeys())
    {
        const auto answer = key == "master" ? e->pluginsForMaster() : e->pluginsForTrack (key);
        const auto doc = answer ? json::parse (*answer) : std::nullopt;
        if (! doc || ! doc->is_array())
            continue;
        for (const auto& plugin : *doc)
            if (plugin.is_object())
                if (const auto id = plugin.find ("id"); id != plugin.end() && id->is_string())
                    cachedPluginBypassStates[key + ":" + id->get<std::string>()] = e->isBypassed (key, id->get<std::string>());
    }
}

bool MixerViewModel::getPluginBypassState (const std::string& trackId, const std::string& pluginId)
{
    const auto key = trackId + ":" + pluginId;
    if (const auto it = cachedPluginBypassStates.find (key); it != cachedPluginBypassStates.end())
        return it->second;
    auto e = engine();
    if (e == nullptr)
        return false;
    return cachedPluginBypassStates[key] = e->isBypassed (trackId, pluginId);
}

void MixerViewModel::updatePluginBypassState (const std::string& trackId, const std::string& pluginId, bool isBypassed)
{
    cachedPluginBypassStates[trackId + ":" + pluginId] = isBypassed;
}

//==============================================================================
void MixerViewModel::refreshMeterCache()
{
    meterStore.setCachedMeterState (tracks.get(), isPlaying, engine());
}

std::shared_ptr<void> MixerViewModel::showMeters()
{
    if (meterViewers++ == 0 && engineManager != nullptr && engineManager->isInitialized.get() && ! tracks->empty())
        startMeterUpdates();
    std::weak_ptr<bool> living = alive;
    return std::shared_ptr<void> (nullptr, [this, living] (void*) {
        if (living.expired())
            return;
        if (--meterViewers == 0)
            stopMeterUpdates();
    });
}

void MixerViewModel::startMeterUpdates()
{
    stopMeterUpdates();
    refreshMeterCache();
    // Nothing shows meters: no timer, no engine reads.
    if (! services.meterTimer || meterViewers == 0)
        return;
    // Slower above 8 tracks; the period changes only at the next start.
    meterPeriod = tracks->size() <= 8 ? 1.0 / 30.0 : 0.05;
    lastPollTime.reset();
    meterTimer = services.meterTimer (meterPeriod, [this] {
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
    // The fall is over the time that really passed since the last tick, whatever the timer's period.
    const auto now = services.clock.monotonicSeconds();
    const auto elapsed = lastPollTime ? std::clamp (now - *lastPollTime, 0.0, 0.5) : meterPeriod;
    lastPollTime = now;
    auto snapshot = meterStore.getSnapshot();
    const bool changedAny = meterPolling::poll (snapshot, state, *state.engine, now, elapsed);
    if (changedAny)
        meterStore.updateSnapshot (std::move (snapshot));
    meterStore.setPolling (false);
    if (changedAny && ! state.isUserScrolling)
        services.scheduler.post (weakSelf.bind ([] (MixerViewModel& self) { self.meterUpdateTriggerSubject.emit (++self.meterUpdateTrigger); }));
}

bool MixerViewModel::deleteTrack (std::int64_t engineTrackId)
{
    return engineManager != nullptr && engineManager->deleteTrack (std::to_string (engineTrackId));
}

json::OrderedJson MixerViewModel::engineStripStates() const
{
    json::OrderedJson state;
    auto strips = json::OrderedJson::array();
    if (auto engine = engineManager != nullptr ? engineManager->getEngineInstance() : nullptr)
    {
        for (const auto& t : tracks.get())
        {
            const auto id = std::to_string (t.engineTrackId);
            strips.push_back ({ { "engineTrackId", t.engineTrackId },
                                { "volume", engine->getVolume (id) },
                                { "pan", engine->getPan (id) },
                                { "muted", engine->isMuted (id) },
                                { "soloed", engine->isSoloed (id) },
                                { "armed", engine->isArmed (id) } });
        }
        state["masterVolumeDb"] = engine->getMasterVolume();
    }
    state["strips"] = std::move (strips);
    return state;
}

} // namespace korimbale
