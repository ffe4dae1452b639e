#pragma once
// The engine's meters: a client on each audio track's level meter (one slot
// per track, in Edit order, up to maxSlots), one on the master's meter and
// one on the device's final output; the last levels read, in dB (-100 for
// silence), and the map from track id to slot that other threads read
// through a slot of their own. The engine's 50 ms timer reads them.
#include "daw/rt/AudioThreadSlot.h"
#include "daw/plugins/LevelMeasurer.h"
#include "daw/plugins/Plugin.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace daw
{
class Edit;
class Track;
} // namespace daw

namespace zorvi
{
class EngineMeters
{
public:
    static constexpr int maxSlots = 400;
    using TrackCallback = std::function<void (const std::string&, float, float, float, float)>;

    EngineMeters();
    ~EngineMeters();

    //==============================================================================
    // Message thread.

    /** Takes every client off its measurer, then puts one on the master's
        first enabled meter (or the playback context's master levels) and one
        on each audio track's meter, and publishes the slot map. */
    void attach (daw::Edit&);
    /** The Edit's measurers are about to go: takes the clients off without
        touching them again. */
    void forgetEdit (daw::Edit*);
    /** Silence on every slot and the master, and no track mapped. */
    void clearLevels();
    /** A track came or went (also by undo): a track that went is detached at
        once, since its plug-ins may go before the next rebuild. */
    void trackStructureChanged (daw::Track&, bool removed);
    /** Takes the master client off whatever it is on. */
    void detachMasterMeter (daw::Edit*);
    void requestRebuild() noexcept { needsRebuild = true; }
    bool rebuildRequested() const noexcept { return needsRebuild; }
    /** Frees published values no reader uses any more. */
    void collectGarbage();

    /** Reads each track's client into its slot and calls the track's callback
        when a level moved by more than 0.1 dB. */
    void readTrackLevels (const std::map<std::string, TrackCallback>&);

    struct MasterReading
    {
        float left, right, oldLeft, oldRight;
        bool changed() const noexcept;
    };
    MasterReading readMasterLevels();
    std::pair<float, float> takeOutputLevels();
    /** While the master reads silence, puts its client on the playback
        context's master levels, once. */
    void reattachMasterWhenSilent (daw::Edit&, const MasterReading&);

    // What the timer last reported; each answers whether the value moved
    // enough to report again, and keeps it when it did.
    bool positionChanged (float seconds);
    bool barsBeatsChanged (float code);
    bool playingChanged (bool);
    bool clickChanged (bool);
    void resetReportedValues();

    //==============================================================================
    // Any thread.
    std::pair<float, float> trackLevel (const char* trackId);
    std::pair<float, float> masterLevel() const noexcept;

    //==============================================================================
    // Audio thread: meters the device's final output.
    void measureOutput (const juce::AudioBuffer<float>&) noexcept;

private:
    struct CachedTrackMeter
    {
        int slot = 0;
        std::string trackId;
        juce::ReferenceCountedObjectPtr<daw::Track> track;
        // Held counted: the client is detached from this plug-in's measurer
        // before the plug-in can go, even when its track is deleted.
        daw::Plugin::Ptr meterPlugin;
    };
    struct SlotMap
    {
        std::unordered_map<std::string, int> slots;
    };

    void publishSlotMap (std::unordered_map<std::string, int>);
    void detachTrackMeters (const daw::Track* onlyThisTrack);
    void detachEveryClient (daw::Edit&);
    void attachMasterMeter (daw::Edit&);
    void attachTrackMeters (daw::Edit&);
    void silenceSlot (size_t) noexcept;
    bool isRegistered (const daw::LevelMeasurer::Client*) const;
    void unregister (const daw::LevelMeasurer::Client*);

    daw::AudioThreadSlot<SlotMap> slotMap;
    std::array<std::atomic<float>, maxSlots> trackLevelsL, trackLevelsR;
    std::atomic<float> masterLevelL { -100.0f }, masterLevelR { -100.0f };
    std::unique_ptr<std::array<daw::LevelMeasurer::Client, maxSlots>> trackClients;
    daw::LevelMeasurer::Client masterClient;
    daw::LevelMeasurer outputMeasurer;
    daw::LevelMeasurer::Client outputClient;
    // The master meter plug-in the master client is on, held so it can
    // always be taken off.
    daw::Plugin::Ptr masterMeterPlugin;
    std::vector<const daw::LevelMeasurer::Client*> registeredClients;
    std::vector<CachedTrackMeter> trackMeters;
    bool masterReattached = false;
    bool needsRebuild = false;

    float reportedTime = 0.0f;
    float reportedBarsBeatsCode = 0.0f;
    bool reportedPlaying = false;
    bool reportedClick = false;
};
} // namespace zorvi
