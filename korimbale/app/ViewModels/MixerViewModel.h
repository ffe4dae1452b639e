#pragma once

#include "EditViewModel.h"
#include "MeterStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

/** The mixer of one session window: a strip per timeline track (`tracks`,
    in timeline order, the order of the header rows) and the master strip,
    rebuilt whenever the engine publishes a timeline and read back from the
    engine (volume, pan, mute, solo, arm); the strip commands change the
    model, report an analytics event and call the engine. The meters are
    polled off the message thread into `meterStore`; `meterUpdateTriggerSubject`
    tells the message thread that new values are there.

    Fader values: a track's volume is the engine's own fader position; the
    master's engine speaks decibels, converted through the same fader law,
    so one position means one level on every strip. Every level reported is
    in dB from that law. */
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
    /** The master strip; a rebuild never touches it. */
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
    /** The arrangement is being scrolled: the meters stop bothering the message thread meanwhile. */
    void setIsUserScrollingEditor (bool scrolling);

    /** The fader of the strip at `index` (-1 the master), 0..1. */
    void updateTrackVolume (std::int64_t index, float volume);
    /** The pan of the strip at `index`, kept within -1..1 (NaN is 1). */
    void updateTrackPan (std::int64_t index, float pan);
    /** The colour of the strip with that `id`; -1 recolours the master strip only. */
    void setTrackColorValue (std::int64_t id, std::uint32_t argb);

    /** The position in `tracks` of the strip of that engine track; none when
        the mixer has no strip for it. */
    std::optional<std::int64_t> stripIndexForEngineTrackId (std::int64_t engineTrackId) const;
    /** Puts the strip at `index` into the wanted mute state, judged on the
        engine's own flag: when the engine already holds it only the strip is
        brought in line; otherwise the engine is told, the strip follows and
        "track_muted" or "track_unmuted" is reported with the method ("ai"
        or "ui"). True when the engine was told. Nothing for the master, a
        negative index or one beyond the list. */
    bool setTrackMute (std::int64_t index, bool muted, const std::string& method);
    /** The same for solo ("track_soloed", "track_unsoloed"). */
    bool setTrackSolo (std::int64_t index, bool soloed, const std::string& method);
    /** The opposite of the engine's mute (solo) state of the strip's track. */
    void toggleTrackMute (std::int64_t index, const std::string& method);
    void toggleTrackSolo (std::int64_t index, const std::string& method);

    WeakRef<MixerViewModel> weakReference() const { return weakSelf.ref(); }

    /** The master level for a fader position, and back. */
    static float masterDbForFaderValue (float value) noexcept;
    static float faderValueForMasterDb (float db) noexcept;

    void startMeterUpdates();
    void stopMeterUpdates();
    /** One tick of the meter timer (its thread calls it). */
    void pollMeters();

    /** The timer the application uses: a thread that sleeps between ticks. */
    static MeterTimerFactory threadTimer();

private:
    void setupBindings();
    void updateTracksFromTimeline (const std::string& timelineText);
    void syncMasterVolumeFromEngine();
    void syncTrackVolumesWithEngine();
    void syncTrackMuteSoloStateWithEngine();
    void syncTrackArmedStateWithEngine();
    void refreshMeterCache();
    std::shared_ptr<ZorviEngineBindings> engine() const;
    // The master strip can be moved by its index -1 or by its row in the strip list; both end here.
    void setMasterFader (float volume, float oldDb, float newDb);
    bool setTrackFlag (std::int64_t index, bool wanted, const std::string& method, bool solo);

    ZorviEngineManager* engineManager = nullptr;
    Services services;
    WeakRef<EditViewModel> editViewModel;
    std::set<std::int64_t> selectedTrackIndices;
    bool isPlaying = false;
    bool isUserScrollingEditor = false;
    std::map<std::string, bool> cachedArmedState;
    std::shared_ptr<void> meterTimer;
    ConnectionBag cancellables, editCancellables;
    WeakSelf<MixerViewModel> weakSelf { *this };
};

} // namespace korimbale
