#pragma once

#include "EditViewModel.h"
#include "MeterStore.h"
#include "MixerRouting.h"
#include "TrackStrip.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

/** The mixer of one session window. It owns the window's strip models
    (`strips()`: one `TrackStrip` per timeline track and the master's), the
    one place a track's volume, pan, mute, solo, arm, routing, colour and
    name are kept: the header rows, the channel strips, the master row and
    the assistant all observe them and send their commands to them. `tracks`
    is the list of the timeline's tracks, in timeline order (the order of the
    header rows), rebuilt whenever the engine publishes a timeline; its
    values are the strips' at that moment, and a strip's change (a fader
    drag) is told by the strip alone, never by the list. The index-based
    commands below are the strips' commands addressed by position. The
    meters are polled off the message thread into `meterStore`;
    `meterUpdateTriggerSubject` tells the message thread that new values are
    there.

    Fader values: a track's volume is the engine's own fader position; the
    master's engine speaks decibels, converted through the same fader law,
    so one position means one level on every strip. Every level reported is
    in dB from that law.

    Every command is read back: after the engine was told, the strip shows
    what the engine holds, and an event is reported only for a change the
    engine made. Without an engine nothing changes. */
class MixerViewModel
{
public:
    /** Starts a repeating call of `tick` on a thread of its own, the first
        at once; the timer stops (and waits for a running tick) when the
        handle goes. */
    using MeterTimerFactory = std::function<std::shared_ptr<void> (double periodSeconds, std::function<void()> tick)>;

    struct Services
    {
        Scheduler& scheduler = Scheduler::shared();
        NotificationCenter& notifications = NotificationCenter::shared();
        Analytics& analytics = Analytics::shared();
        const Clock& clock = Clock::shared();
        MeterTimerFactory meterTimer = threadTimer();
    };

    explicit MixerViewModel (ZorviEngineManager* engineManager = nullptr);
    MixerViewModel (ZorviEngineManager* engineManager, Services services);
    ~MixerViewModel();

    MixerViewModel (const MixerViewModel&) = delete;
    MixerViewModel& operator= (const MixerViewModel&) = delete;

    Signal<> changed;
    Published<std::vector<Track>> tracks { {}, changed };
    /** The master's record; a rebuild never replaces it. Its volume and
        colour follow the master strip. */
    Published<std::optional<Track>> masterTrack { masterRecord(), changed };
    /** From the start of a rebuild until its last step on the main queue. */
    Published<bool> isLoading { false, changed };
    /** A strip's or header's name is being typed. */
    Published<bool> isRenamingTrackName { false, changed };

    MeterStore meterStore;
    /** The meter timer's count of published updates; sent on the message thread. */
    std::int64_t meterUpdateTrigger = 0;
    Signal<std::int64_t> meterUpdateTriggerSubject;

    static Track masterRecord();

    /** Stores the manager and follows its timeline, its start-up flag and
        the device changes. */
    void setEngineManager (ZorviEngineManager& manager);
    /** Held weakly; its playing flag is followed (the current value at once). */
    void setEditViewModel (EditViewModel& editViewModel);
    void setSelectedTrackIndices (std::set<std::int64_t> indices) { selectedTrackIndices = std::move (indices); }

    //==============================================================================
    // The strip models.
    TrackStrips& strips() noexcept { return trackStrips; }
    /** The strip of that engine track (-1 the master); null when there is none. */
    std::shared_ptr<TrackStrip> strip (std::int64_t engineTrackId) const;
    /** The strip of the track at `index` of `tracks` (-1 the master). */
    std::shared_ptr<TrackStrip> stripAt (std::int64_t index) const;
    /** `tracks` with every value as its strip now shows it. */
    std::vector<Track> tracksWithStripState() const;
    /** The faders that move with this strip's: the selected strips, when it
        is one of several selected, else the strip alone. */
    StripGroup faderGroup (std::int64_t engineTrackId) const;
    /** A click on the strip at `index`: with `extend` (Shift) it is added to
        or taken from the selection; a click on the only selected strip
        deselects it; any other click selects it alone. The cursor stays. */
    void selectStrip (std::int64_t index, bool extend);
    /** The arrangement is being scrolled: the meters stop bothering the message thread meanwhile. */
    void setIsUserScrollingEditor (bool scrolling);

    /** The fader of the strip at `index` (-1 the master), 0..1; the strip
        then shows the position the engine holds. Inside a gesture the
        event waits for its end. */
    void updateTrackVolume (std::int64_t index, float volume);
    /** The pan of the strip at `index`, kept within -1..1 (NaN is 1), read back. */
    void updateTrackPan (std::int64_t index, float pan);
    /** A fader or pan drag of the strip at `index` (-1 the master): one
        "volume_adjusted" ("master_volume_adjusted", "track_panned") for
        the whole gesture, from the level at its start to the engine's at
        its end, none when the engine's value did not change. */
    void beginVolumeGesture (std::int64_t index);
    /** The same, for a strip that is one of several selected (`linked`,
        strip indices): while the gesture lasts every other selected track
        strip moves with it by the same change, each kept within 0..1 (the
        master is left alone), and each moved strip reports one event at
        the end. */
    void beginVolumeGesture (std::int64_t index, const std::set<std::int64_t>& linked);
    void endVolumeGesture (std::int64_t index);
    void beginPanGesture (std::int64_t index);
    void endPanGesture (std::int64_t index);
    /** The colour of the strip with that `id`; -1 is the master, whose colour
        the engine keeps with the session (and the strip without an engine). */
    void setTrackColorValue (std::int64_t id, std::uint32_t argb);
    /** Renames the strip at `index`; the strip shows the name the engine then holds. */
    void setTrackName (std::int64_t index, const std::string& name);

    /** The position in `tracks` of the strip of that engine track; none when
        the mixer has no strip for it. */
    std::optional<std::int64_t> stripIndexForEngineTrackId (std::int64_t engineTrackId) const;
    /** Puts the strip at `index` into the wanted mute state, judged on the
        engine's own flag: when the engine already holds it only the strip is
        brought in line; otherwise the engine is told, the strip shows what
        it then holds and "track_muted" or "track_unmuted" is reported with
        the method ("ai" or "ui") when the engine took it. True when the
        engine took it. Nothing for the master, a negative index or one
        beyond the list. */
    bool setTrackMute (std::int64_t index, bool muted, const std::string& method);
    /** The same for solo ("track_soloed", "track_unsoloed"). */
    bool setTrackSolo (std::int64_t index, bool soloed, const std::string& method);
    /** The opposite of the engine's mute (solo) state of the strip's track. */
    void toggleTrackMute (std::int64_t index, const std::string& method);
    void toggleTrackSolo (std::int64_t index, const std::string& method);
    /** Toggles the record arm of the strip of that engine track; the
        engine's answer to isArmed is the new state ("track_armed",
        "track_unarmed"). */
    void toggleTrackArm (std::int64_t engineTrackId, const std::string& method);
    /** The engine's armed state of that track, on the main queue; the strip
        takes it. The engine is asked every time: a cached answer would
        overwrite what the engine now holds. */
    void getArmedStateForTrackAsync (std::int64_t engineTrackId, std::function<void (bool)> completion);

    //==============================================================================
    // Routing of the strips: the strip at `trackIndex`, or the master when
    // `isMasterTrack` is set. The track headers use the same model.
    TrackRouting& routing() noexcept { return trackRouting; }
    std::string getInputForTrack (std::int64_t trackIndex, bool isMasterTrack);
    std::string getOutputForTrack (std::int64_t trackIndex, bool isMasterTrack);
    std::vector<std::string> getAvailableInputsForTrack (std::int64_t trackIndex, bool isMasterTrack);
    std::vector<IOOption> getAvailableInputOptionsForTrack (std::int64_t trackIndex, bool isMasterTrack);
    std::vector<std::string> getAvailableOutputsForTrack (std::int64_t trackIndex, bool isMasterTrack);
    std::vector<std::string> getBusList();
    void setInputForTrack (std::int64_t trackIndex, bool isMasterTrack, const std::string& input);
    void setOutputForTrack (std::int64_t trackIndex, bool isMasterTrack, const std::string& output);
    /** The devices changed: device lists, buses, bypass states and the
        shown inputs and outputs are dropped, and read again at once while
        the engine runs. */
    void invalidateIODeviceCache();
    /** Reads the device lists, buses and bypass states of every strip. */
    void loadIODeviceCache();
    /** A plug-in's bypass state, from the cache, else from the engine (then cached). */
    bool getPluginBypassState (const std::string& trackId, const std::string& pluginId);
    void updatePluginBypassState (const std::string& trackId, const std::string& pluginId, bool isBypassed);

    /** The engine facade the mixer works through, if any. */
    ZorviEngineManager* engineManagerOrNull() const noexcept { return engineManager; }
    /** Deletes the track from the engine; false without an engine or when it refused. */
    bool deleteTrack (std::int64_t engineTrackId);
    /** What the engine holds for every strip (volume, pan, muted, soloed,
        armed by engine track id) and the master's level, for the UI tests'
        probe: {"strips": [...], "masterVolumeDb": dB}. */
    json::OrderedJson engineStripStates() const;

    WeakRef<MixerViewModel> weakReference() const { return weakSelf.ref(); }

    /** The master level for a fader position, and back. */
    static float masterDbForFaderValue (float value) noexcept;
    static float faderValueForMasterDb (float db) noexcept;

    /** Starts the meter timer, when something shows meters. */
    void startMeterUpdates();
    void stopMeterUpdates();
    /** One tick of the meter timer (its thread calls it). */
    void pollMeters();
    /** Held by every view that shows this mixer's meters while it shows
        (a mixer page, a header meter, the master row): the timer runs only
        while one is held, the engine is up and there are strips. */
    [[nodiscard]] std::shared_ptr<void> showMeters();
    bool metersShown() const noexcept { return meterViewers > 0; }
    bool isMeterTimerRunning() const noexcept { return meterTimer != nullptr; }

    /** The timer the application uses: a thread that sleeps between ticks. */
    static MeterTimerFactory threadTimer();

    /** Every strip read back from the engine. */
    void syncTrackVolumesWithEngine();
    void syncTrackMuteSoloStateWithEngine();

    /** Bypass flags (true: bypassed) by track id, ":" and plug-in id, as
        someone other than the plug-in slots last set them (the assistant's
        before/after switch of a mix). */
    std::map<std::string, bool> cachedPluginBypassStates;

private:
    void setupBindings();
    void updateTracksFromTimeline (const std::string& timelineText);
    void syncTrackIOWithEngine();
    TrackStrip::Context stripContext();
    void loadPluginBypassStatesCache();
    void refreshMeterCache();
    void updateMeterTimer();
    /** The key and type of a strip for the routing; none (logged) for a bad index. */
    std::optional<std::pair<std::string, TrackType>> routingStrip (std::int64_t trackIndex, bool isMasterTrack, const char* member) const;
    std::vector<std::string> routingKeys() const;
    std::shared_ptr<ZorviEngineBindings> engine() const;

    ZorviEngineManager* engineManager = nullptr;
    Services services;
    WeakRef<EditViewModel> editViewModel;
    std::set<std::int64_t> selectedTrackIndices;
    bool isPlaying = false;
    bool isUserScrollingEditor = false;
    std::map<std::string, bool> cachedArmedState;
    TrackRouting trackRouting { [this] { return engine(); } };
    TrackStrips trackStrips;
    /** The faders of the drag in progress (by index). */
    std::optional<StripGroup> activeGroup;
    Connection masterMirror, listMirror;
    bool rebuilding = false;
    std::shared_ptr<void> meterTimer;
    int meterViewers = 0;
    double meterPeriod = 1.0 / 30.0;
    /** The time of the last poll, for the fall over the time that passed (the poller's thread). */
    std::optional<double> lastPollTime;
    /** Meter values were stored while the arrangement scrolled and not announced yet (the poller's thread). */
    bool unannouncedMeters = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    ConnectionBag cancellables, editCancellables, deviceCancellables;
    WeakSelf<MixerViewModel> weakSelf { *this };
};

} // namespace korimbale
