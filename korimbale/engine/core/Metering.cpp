// Meter slots, the 50 ms timer and the callback slots.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <algorithm>
#include <cmath>

//==============================================================================
/** Sees the device's final output on the audio thread: hands it to the
    master-audio callback and meters it. */
class ZorviEngine::MasterAudioCallbackProcessor final : public daw::GlobalOutputProcessor
{
public:
    explicit MasterAudioCallbackProcessor (ZorviEngine* e) : owner (e) {}

    juce::String getName() const { return "MasterAudioCallbackProcessor"; }
    void prepareToPlay (double rate, int) override { sampleRate.store (rate); }

    void processOutput (juce::AudioBuffer<float>& buffer, double) noexcept override
    {
        if (owner == nullptr || buffer.getNumChannels() < 2)
            return;
        owner->processMasterOutput (buffer, sampleRate.load());
    }

    std::atomic<double> sampleRate { 44100.0 };

private:
    ZorviEngine* const owner;
};

void ZorviEngine::processMasterOutput (juce::AudioBuffer<float>& buffer, double rate) noexcept
{
    {
        // The callback is an immutable value published through the slot; the
        // message thread frees a replaced one only when no block is using it.
        daw::AudioThreadSlot<MasterAudioCallbackHolder>::ReadScope scope (masterAudioSlot);
        if (scope && scope->fn)
            scope->fn (buffer.getReadPointer (0), buffer.getReadPointer (1), (unsigned int) buffer.getNumSamples(), rate);
    }
    if (buffer.getNumSamples() > 0)
        outputLevelMeasurer.processBuffer (buffer, 0, buffer.getNumSamples());
}

//==============================================================================
namespace
{
bool contains (const std::vector<const daw::LevelMeasurer::Client*>& v, const daw::LevelMeasurer::Client* c)
{
    return std::find (v.begin(), v.end(), c) != v.end();
}

daw::LevelMeterPlugin* firstLevelMeter (daw::Edit& edit, bool enabledOnly)
{
    for (auto* p : daw::getMasterPluginList (edit).getPlugins())
        if (auto* m = dynamic_cast<daw::LevelMeterPlugin*> (p))
            if (! enabledOnly || m->isEnabled())
                return m;
    return nullptr;
}
} // namespace

void ZorviEngine::publishSlotMap (std::unordered_map<std::string, int> slots)
{
    auto m = std::make_unique<SlotMap>();
    m->slots = std::move (slots);
    m->slots.max_load_factor (1.0f);
    meterSlotMap.set (std::move (m));
}

void ZorviEngine::detachTrackMeters (const daw::Track* onlyThisTrack)
{
    for (auto& m : cachedTrackMeters)
    {
        if (m.meterPlugin == nullptr || (onlyThisTrack != nullptr && m.track.get() != onlyThisTrack))
            continue;
        if (auto* lm = dynamic_cast<daw::LevelMeterPlugin*> (m.meterPlugin.get()))
            lm->measurer.removeClient ((*trackMeterClients)[(size_t) m.slot]);
        auto& reg = registeredMeterClients;
        reg.erase (std::remove (reg.begin(), reg.end(), &(*trackMeterClients)[(size_t) m.slot]), reg.end());
        if (onlyThisTrack != nullptr)
        {
            m.meterPlugin = nullptr;
            lastTrackLevelsL[(size_t) m.slot].store (-100.0f, std::memory_order_relaxed);
            lastTrackLevelsR[(size_t) m.slot].store (-100.0f, std::memory_order_relaxed);
        }
    }
}

void ZorviEngine::detachMasterMeter()
{
    if (auto* lm = dynamic_cast<daw::LevelMeterPlugin*> (masterMeterPlugin.get()))
        lm->measurer.removeClient (masterMeterClient);
    masterMeterPlugin = nullptr;
    if (auto* edit = getEdit())
        if (auto* ctx = daw::getCurrentPlaybackContext (*edit))
            ctx->getMasterLevels().removeClient (masterMeterClient);
    auto& reg = registeredMeterClients;
    reg.erase (std::remove (reg.begin(), reg.end(), &masterMeterClient), reg.end());
}

void ZorviEngine::trackStructureChanged (daw::Track& track, bool removed)
{
    // Detach at once: the track's plug-ins may go before the next rebuild.
    if (removed)
        detachTrackMeters (&track);
    clearPathCaches();
    metersNeedRebuild = true;
}

void ZorviEngine::resetChangeMemory()
{
    lastReportedTime = 0.0f;
    lastBarsBeatsCode = 0.0f;
    lastPlayingState = false;
    lastClickState = false;
}

void ZorviEngine::initializeLevelMeterClients()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (engineWrapper == nullptr || edit == nullptr)
    {
        ZORVI_LOG ("ZorviEngine: initializeLevelMeterClients() - Engine or edit not ready");
        return;
    }
    metersNeedRebuild = false;

    for (auto& m : cachedTrackMeters)
        if (m.meterPlugin != nullptr)
        {
            if (auto* lm = dynamic_cast<daw::LevelMeterPlugin*> (m.meterPlugin.get()))
                lm->measurer.removeClient ((*trackMeterClients)[(size_t) m.slot]);
            ZORVI_LOG ("ZorviEngine: Removed level meter client from track " << m.slot);
        }

    if (auto* lm = firstLevelMeter (*edit, false))
        lm->measurer.removeClient (masterMeterClient);
    detachMasterMeter();

    registeredMeterClients.clear();
    ZORVI_LOG ("ZorviEngine: initializeLevelMeterClients() - Cleared existing level meter clients set");

    for (int s = 0; s < maxMeterSlots; ++s)
    {
        lastTrackLevelsL[(size_t) s].store (-100.0f, std::memory_order_relaxed);
        lastTrackLevelsR[(size_t) s].store (-100.0f, std::memory_order_relaxed);
    }
    lastMasterLevelL.store (-100.0f, std::memory_order_relaxed);
    lastMasterLevelR.store (-100.0f, std::memory_order_relaxed);
    outputLevelMeasurer.removeClient (outputMeterClient);
    outputLevelMeasurer.setMode (daw::LevelMeasurer::Mode::RMS);
    outputLevelMeasurer.addClient (outputMeterClient);
    resetChangeMemory();

    auto masterPlugins = daw::getMasterPluginList (*edit).getPlugins();
    ZORVI_LOG ("ZorviEngine: Found " << masterPlugins.size() << " master plugins");
    bool foundEnabledMeter = false;
    for (auto* p : masterPlugins)
    {
        ZORVI_LOG ("ZorviEngine: Checking master plugin: " << p->getName() << " (type: " << p->getPluginType() << ")");
        if (auto* lm = dynamic_cast<daw::LevelMeterPlugin*> (p))
        {
            ZORVI_LOG ("ZorviEngine: Found LevelMeterPlugin on master track, enabled: " << (lm->isEnabled() ? 1 : 0));
            if (lm->isEnabled())
            {
                if (contains (registeredMeterClients, &masterMeterClient))
                    ZORVI_LOG ("ZorviEngine: Master level meter client already added, skipping");
                else
                {
                    lm->measurer.addClient (masterMeterClient);
                    masterMeterPlugin = lm;
                    registeredMeterClients.push_back (&masterMeterClient);
                    ZORVI_LOG ("ZorviEngine: Added master level meter client via master plugin list");
                }
                foundEnabledMeter = true;
                break;
            }
        }
    }
    if (! foundEnabledMeter)
    {
        ZORVI_LOG ("ZorviEngine: No enabled LevelMeterPlugin found on master track - trying playback context fallback");
        if (auto* ctx = daw::getCurrentPlaybackContext (*edit))
        {
            if (contains (registeredMeterClients, &masterMeterClient))
                ZORVI_LOG ("ZorviEngine: Master level meter client already added to playback context, skipping");
            else
            {
                ctx->getMasterLevels().addClient (masterMeterClient);
                registeredMeterClients.push_back (&masterMeterClient);
                ZORVI_LOG ("ZorviEngine: Added master level meter client via playback context fallback");
            }
        }
        else
            ZORVI_LOG ("ZorviEngine: Playback context is also null - master levels may not work");
    }

    const auto tracks = daw::getAudioTracks (*edit);
    ZORVI_LOG ("ZorviEngine: initializeLevelMeterClients() - Found " << tracks.size() << " audio tracks");
    std::unordered_map<std::string, int> slots;
    slots.reserve ((size_t) tracks.size());
    std::vector<CachedTrackMeter> meters;
    int added = 0;
    for (int s = 0; s < tracks.size() && s < maxMeterSlots; ++s)
    {
        auto* t = tracks.getUnchecked (s);
        const auto id = zorvi::idText (*t);
        slots[id] = s;
        const char* type = zorvi::isAuxTrack (*t) ? "AUX" : "REGULAR";
        ZORVI_LOG ("ZorviEngine: initializeLevelMeterClients() - Processing " << type << " track " << s << " - " << t->getName());
        auto* lm = daw::getLevelMeterPlugin (*t);
        auto& client = (*trackMeterClients)[(size_t) s];
        if (lm != nullptr)
        {
            if (contains (registeredMeterClients, &client))
                ZORVI_LOG ("ZorviEngine: Level meter client already added for " << type << " track " << s << ", skipping");
            else
            {
                client.reset();
                lm->measurer.addClient (client);
                registeredMeterClients.push_back (&client);
                ++added;
                ZORVI_LOG ("ZorviEngine: Added level meter client for " << type << " track " << s);
            }
        }
        else
            ZORVI_LOG ("ZorviEngine: No level meter plugin found for " << type << " track " << s);
        meters.push_back ({ s, id, t, lm });
    }

    const auto used = (int) meters.size();
    publishSlotMap (std::move (slots));
    ZORVI_LOG ("ZorviEngine: initializeLevelMeterClients() - Processed " << used << " tracks, added " << added
                                                                         << " new level meter clients");
    cachedTrackMeters = std::move (meters);
    numCachedTrackMeters = (int) cachedTrackMeters.size();
}

std::pair<float, float> ZorviEngine::getLevelMeterValue (const char* trackId)
{
    if (zorvi::isEmptyText (trackId))
        return { -100.0f, -100.0f };
    daw::AudioThreadSlot<SlotMap>::ReadScope scope (meterSlotMap);
    if (! scope)
        return { -100.0f, -100.0f };
    auto it = scope->slots.find (trackId);
    if (it == scope->slots.end() || it->second < 0 || it->second >= maxMeterSlots)
        return { -100.0f, -100.0f };
    return { lastTrackLevelsL[(size_t) it->second].load (std::memory_order_relaxed),
             lastTrackLevelsR[(size_t) it->second].load (std::memory_order_relaxed) };
}

std::pair<float, float> ZorviEngine::getMasterLevelMeterValue() const noexcept
{
    return { lastMasterLevelL.load (std::memory_order_relaxed), lastMasterLevelR.load (std::memory_order_relaxed) };
}

//==============================================================================
void ZorviEngine::timerCallback()
{
    auto* edit = getEdit();
    if (engineWrapper == nullptr || edit == nullptr)
        return;

    meterSlotMap.collectGarbage();
    masterAudioSlot.collectGarbage();
    if (metersNeedRebuild)
        initializeLevelMeterClients();

    std::map<std::string, TrackLevelMeterCallback> trackCallbacks;
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        trackCallbacks = trackLevelCallbacks;
    }

    for (auto& m : cachedTrackMeters)
    {
        const auto s = (size_t) m.slot;
        auto* audioTrack = dynamic_cast<daw::AudioTrack*> (m.track.get());
        if (m.meterPlugin == nullptr || ! m.meterPlugin->isEnabled() || audioTrack == nullptr || audioTrack->isMuted (false))
        {
            lastTrackLevelsL[s].store (-100.0f, std::memory_order_relaxed);
            lastTrackLevelsR[s].store (-100.0f, std::memory_order_relaxed);
            continue;
        }
        auto& client = (*trackMeterClients)[s];
        const float l = client.getAndClearAudioLevel (0).dB;
        const float r = client.getAndClearAudioLevel (1).dB;
        const float oldL = lastTrackLevelsL[s].load (std::memory_order_relaxed);
        const float oldR = lastTrackLevelsR[s].load (std::memory_order_relaxed);
        lastTrackLevelsL[s].store (l, std::memory_order_relaxed);
        lastTrackLevelsR[s].store (r, std::memory_order_relaxed);
        auto it = trackCallbacks.find (m.trackId);
        if (it != trackCallbacks.end() && it->second && (std::abs (l - oldL) > 0.1f || std::abs (r - oldR) > 0.1f))
            it->second (m.trackId, l, r, std::max (l - 3.0f, -100.0f), std::max (r - 3.0f, -100.0f));
    }

    const float masterL = masterMeterClient.getAndClearAudioLevel (0).dB;
    const float masterR = masterMeterClient.getAndClearAudioLevel (1).dB;
    const float oldMasterL = lastMasterLevelL.exchange (masterL, std::memory_order_relaxed);
    const float oldMasterR = lastMasterLevelR.exchange (masterR, std::memory_order_relaxed);

    MasterLevelMeterCallback masterCb;
    CurrentTimeCallback timeCb;
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        masterCb = masterLevelCallback;
        timeCb = currentTimeCallback;
    }
    if (masterCb)
    {
        const float outL = outputMeterClient.getAndClearAudioLevel (0).dB;
        const float outR = outputMeterClient.getAndClearAudioLevel (1).dB;
        if (std::abs (masterL - oldMasterL) > 0.1f || std::abs (masterR - oldMasterR) > 0.1f)
            masterCb (masterL, masterR, outL, outR);
    }

    if (timeCb)
    {
        auto* ctx = daw::getCurrentPlaybackContext (*edit);
        const float pos = ctx != nullptr ? (float) ctx->getPosition().inSeconds() : 0.0f;
        if (std::abs (pos - lastReportedTime) > 0.001f)
        {
            lastReportedTime = pos;
            timeCb (pos);
        }
    }

    invokeCurrentBarsBeatsCallback();
    invokeIsPlayingCallback();
    invokeIsEnabledClickTrackCallback();

    if (! masterReattached && masterL == -100.0f && masterR == -100.0f)
        if (auto* ctx = daw::getCurrentPlaybackContext (*edit))
        {
            // Never added twice to the same measurer.
            if (! ctx->getMasterLevels().hasClient (masterMeterClient))
                ctx->getMasterLevels().addClient (masterMeterClient);
            masterReattached = true;
            ZORVI_LOG ("ZorviEngine: Re-initialized master level meter client in timer callback");
        }
}

void ZorviEngine::invokeCurrentBarsBeatsCallback()
{
    CurrentBarsBeatsCallback cb;
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        cb = barsBeatsCallback;
    }
    auto* edit = getEdit();
    if (! cb || edit == nullptr)
        return;
    auto* ctx = daw::getCurrentPlaybackContext (*edit);
    if (ctx == nullptr)
        return;
    const auto bb = edit->getTempoSequence().toBarsAndBeats (ctx->getPosition());
    const auto s = toShownBarsBeats (bb.bars, bb.beats);
    const float code = (float) s.bar * 10000.0f + (float) s.beat * 100.0f + (float) s.sixteenth;
    if (std::abs (code - lastBarsBeatsCode) > 0.5f)
    {
        lastBarsBeatsCode = code;
        cb (s.bar, s.beat, s.sixteenth);
    }
}

void ZorviEngine::invokeIsPlayingCallback()
{
    IsPlayingCallback cb;
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        cb = isPlayingCallback;
    }
    auto* edit = getEdit();
    if (! cb || edit == nullptr)
        return;
    const bool playing = daw::getTransport (*edit).isPlaying();
    if (playing != lastPlayingState)
    {
        lastPlayingState = playing;
        cb (playing);
    }
}

void ZorviEngine::invokeIsEnabledClickTrackCallback()
{
    IsEnabledClickTrackCallback cb;
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        cb = clickCallback;
    }
    auto* edit = getEdit();
    if (! cb || edit == nullptr)
        return;
    const bool click = edit->clickTrackEnabled.get();
    if (click != lastClickState)
    {
        lastClickState = click;
        cb (click);
    }
}

//==============================================================================
void ZorviEngine::ensureMasterCallbackProcessor()
{
    if (engineWrapper == nullptr)
        return;
    bool needed;
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        needed = masterAudioCallback || masterLevelCallback || currentTimeCallback;
    }
    auto& dm = *getDeviceManager();
    if (needed)
    {
        if (dm.getGlobalOutputAudioProcessor() != nullptr)
            return;
        auto p = std::make_unique<MasterAudioCallbackProcessor> (this);
        dm.setGlobalOutputAudioProcessor (std::move (p));
        ZORVI_LOG ("ZorviEngine: ensureMasterCallbackProcessor() - Created and added callback processor to DeviceManager");
    }
    else if (dm.getGlobalOutputAudioProcessor() != nullptr)
    {
        dm.setGlobalOutputAudioProcessor (nullptr);
        ZORVI_LOG ("ZorviEngine: ensureMasterCallbackProcessor() - Removed callback processor from DeviceManager");
    }
}

void ZorviEngine::setMasterAudioOutputCallback (MasterAudioOutputCallback cb)
{
    ZORVI_TRACE();
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        masterAudioCallback = std::move (cb);
    }
    // The audio thread gets its own immutable copy; the one it may be running
    // is parked and freed here later, never under its feet.
    auto holder = std::make_unique<MasterAudioCallbackHolder>();
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        holder->fn = masterAudioCallback;
    }
    masterAudioSlot.set (holder->fn ? std::move (holder) : nullptr);
    ZORVI_LOG ("ZorviEngine: setMasterAudioOutputCallback() - Callback set");
    ensureMasterCallbackProcessor();
}

void ZorviEngine::removeMasterAudioOutputCallback()
{
    ZORVI_TRACE();
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        masterAudioCallback = nullptr;
    }
    masterAudioSlot.set (nullptr);
    ZORVI_LOG ("ZorviEngine: removeMasterAudioOutputCallback() - Callback removed");
    ensureMasterCallbackProcessor();
}

void ZorviEngine::setAudioDeviceChangedCallback (AudioDeviceChangedCallback cb)
{
    ZORVI_TRACE();
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        deviceChangedCallback = std::move (cb);
    }
    ZORVI_LOG ("ZorviEngine: setAudioDeviceChangedCallback() - Callback set");
}

void ZorviEngine::removeAudioDeviceChangedCallback()
{
    ZORVI_TRACE();
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        deviceChangedCallback = nullptr;
    }
    ZORVI_LOG ("ZorviEngine: removeAudioDeviceChangedCallback() - Callback removed");
}

void ZorviEngine::setTrackLevelMeterCallback (const std::string& trackId, TrackLevelMeterCallback cb)
{
    ZORVI_TRACE();
    const bool set = (bool) cb;
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        if (set)
            trackLevelCallbacks[trackId] = std::move (cb);
        else
            trackLevelCallbacks.erase (trackId);
    }
    if (set)
        ZORVI_LOG ("ZorviEngine: setTrackLevelMeterCallback() - Callback registered for track: " << juce::String (trackId));
    else
        ZORVI_LOG ("ZorviEngine: setTrackLevelMeterCallback() - Callback removed for track: " << juce::String (trackId));
}

void ZorviEngine::removeTrackLevelMeterCallback (const std::string& trackId)
{
    ZORVI_TRACE();
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        trackLevelCallbacks.erase (trackId);
    }
    ZORVI_LOG ("ZorviEngine: removeTrackLevelMeterCallback() - Callback removed for track: " << juce::String (trackId));
}

void ZorviEngine::removeAllTrackLevelMeterCallbacks()
{
    ZORVI_TRACE();
    {
        std::lock_guard<std::mutex> lock (callbackMutex);
        trackLevelCallbacks.clear();
    }
    ZORVI_LOG ("ZorviEngine: removeAllTrackLevelMeterCallbacks() - All callbacks removed");
}

#define ZORVI_CALLBACK_SETTERS(Name, member, Type)                       \
    void ZorviEngine::set##Name (Type cb)                                \
    {                                                                    \
        ZORVI_TRACE();                                                   \
        {                                                                \
            std::lock_guard<std::mutex> lock (callbackMutex);            \
            member = std::move (cb);                                     \
        }                                                                \
        ZORVI_LOG ("ZorviEngine: set" #Name "() - Callback set");        \
        ensureMasterCallbackProcessor();                                 \
    }                                                                    \
    void ZorviEngine::remove##Name()                                     \
    {                                                                    \
        ZORVI_TRACE();                                                   \
        {                                                                \
            std::lock_guard<std::mutex> lock (callbackMutex);            \
            member = nullptr;                                            \
        }                                                                \
        ZORVI_LOG ("ZorviEngine: remove" #Name "() - Callback removed"); \
        ensureMasterCallbackProcessor();                                 \
    }

ZORVI_CALLBACK_SETTERS (MasterLevelMeterCallback, masterLevelCallback, MasterLevelMeterCallback)
ZORVI_CALLBACK_SETTERS (CurrentTimeCallback, currentTimeCallback, CurrentTimeCallback)
ZORVI_CALLBACK_SETTERS (CurrentBarsBeatsCallback, barsBeatsCallback, CurrentBarsBeatsCallback)
ZORVI_CALLBACK_SETTERS (IsPlayingCallback, isPlayingCallback, IsPlayingCallback)
ZORVI_CALLBACK_SETTERS (IsEnabledClickTrackCallback, clickCallback, IsEnabledClickTrackCallback)
