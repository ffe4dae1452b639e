/*
 * Drains level clients into atomics that other threads can read, and tells the timer which values
 * moved enough to report. attach takes the clients off their old measurers, puts them on the
 * meters of the current Edit and publishes a new map from track id to slot. After that,
 * readTrackLevels and readMasterLevels move each reading into its atomics, and trackLevel finds
 * the right slot through the published map. A slot number ties together a client, a pair of
 * atomics and a map entry, so these have to change together. registeredClients guards against
 * adding a client twice and must follow each removal.
 */
#include "core/EngineMeters.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <algorithm>
#include <cmath>

namespace zorvi
{
namespace
{
// With enabledOnly false a switched-off meter counts too, which detaching needs: a client may sit
// on a meter that was disabled later. Gives null when the list holds no match.
daw::LevelMeterPlugin* firstLevelMeter (daw::Edit& edit, bool enabledOnly)
{
    for (auto* p : daw::getMasterPluginList (edit).getPlugins())
        if (auto* m = dynamic_cast<daw::LevelMeterPlugin*> (p))
            if (! enabledOnly || m->isEnabled())
                return m;
    return nullptr;
}

// Strictly more than 0.1 dB: a move from -20 to -20.05 is ignored, one from -20 to -20.2 counts.
bool movedAudibly (float a, float b) { return std::abs (a - b) > 0.1f; }
} // namespace

EngineMeters::EngineMeters() : trackClients (std::make_unique<std::array<daw::LevelMeasurer::Client, maxSlots>>())
{
    // The atomics in the arrays have no initialiser of their own, and a zero would read as 0 dB,
    // so each slot is set to silence before anything can read it.
    for (size_t s = 0; s < (size_t) maxSlots; ++s)
        silenceSlot (s);
    // Gives readers an empty map from the start, so a lookup finds no track rather than no map.
    publishSlotMap ({});
}

EngineMeters::~EngineMeters() = default;

//==============================================================================
void EngineMeters::publishSlotMap (std::unordered_map<std::string, int> slots)
{
    // The map is filled before it is handed over and is not changed afterwards, so readers need no
    // lock. A change to the tracks means publishing a whole new map; the replaced one stays until
    // collectGarbage.
    auto m = std::make_unique<SlotMap>();
    m->slots = std::move (slots);
    m->slots.max_load_factor (1.0f);
    slotMap.set (std::move (m));
}

void EngineMeters::collectGarbage() { slotMap.collectGarbage(); }

void EngineMeters::silenceSlot (size_t s) noexcept
{
    trackLevelsL[s].store (-100.0f, std::memory_order_relaxed);
    trackLevelsR[s].store (-100.0f, std::memory_order_relaxed);
}

// Clients are compared by address, which works because they live in one heap array and in a member
// and do not move.
bool EngineMeters::isRegistered (const daw::LevelMeasurer::Client* c) const
{
    return std::find (registeredClients.begin(), registeredClients.end(), c) != registeredClients.end();
}

// A client that is not in the list leaves it unchanged, so callers need not check first.
void EngineMeters::unregister (const daw::LevelMeasurer::Client* c)
{
    registeredClients.erase (std::remove (registeredClients.begin(), registeredClients.end(), c), registeredClients.end());
}

// Null means every track. The client comes off the measurer while meterPlugin still holds the
// plug-in, so the measurer is there to be called.
void EngineMeters::detachTrackMeters (const daw::Track* onlyThisTrack)
{
    for (auto& m : trackMeters)
    {
        if (m.meterPlugin == nullptr || (onlyThisTrack != nullptr && m.track.get() != onlyThisTrack))
            continue;
        if (auto* lm = dynamic_cast<daw::LevelMeterPlugin*> (m.meterPlugin.get()))
            lm->measurer.removeClient ((*trackClients)[(size_t) m.slot]);
        unregister (&(*trackClients)[(size_t) m.slot]);
        // For a single track the entry stays in trackMeters until the next rebuild. Its null
        // plug-in makes readTrackLevels skip the client and keep the slot silent. When all tracks
        // are detached, forgetEdit clears the whole list instead.
        if (onlyThisTrack != nullptr)
        {
            m.meterPlugin = nullptr;
            silenceSlot ((size_t) m.slot);
        }
    }
}

// The client can be on the plug-in and on the playback context at once, since
// reattachMasterWhenSilent adds it to the context without looking at the plug-in. Both are
// therefore tried; a null edit leaves out the context.
void EngineMeters::detachMasterMeter (daw::Edit* edit)
{
    if (auto* lm = dynamic_cast<daw::LevelMeterPlugin*> (masterMeterPlugin.get()))
        lm->measurer.removeClient (masterClient);
    masterMeterPlugin = nullptr;
    if (edit != nullptr)
        if (auto* ctx = daw::getCurrentPlaybackContext (*edit))
            ctx->getMasterLevels().removeClient (masterClient);
    unregister (&masterClient);
}

void EngineMeters::forgetEdit (daw::Edit* edit)
{
    // Detaching has to come before the clear, because the entries hold the plug-in references and
    // slot numbers it works from.
    detachTrackMeters (nullptr);
    trackMeters.clear();
    detachMasterMeter (edit);
    registeredClients.clear();
}

void EngineMeters::clearLevels()
{
    // With the map emptied first, a new lookup by id already answers -100 while the slots are
    // still being overwritten.
    publishSlotMap ({});
    for (size_t s = 0; s < (size_t) maxSlots; ++s)
        silenceSlot (s);
    masterLevelL.store (-100.0f);
    masterLevelR.store (-100.0f);
}

void EngineMeters::trackStructureChanged (daw::Track& track, bool removed)
{
    if (removed)
        detachTrackMeters (&track);
    // Only a flag is set, so several changes between two timer ticks cost one rebuild, and that
    // rebuild numbers the slots afresh.
    needsRebuild = true;
}

//==============================================================================
void EngineMeters::attach (daw::Edit& edit)
{
    // Cleared before the work starts, so a request made while attaching survives to the next tick.
    needsRebuild = false;
    detachEveryClient (edit);
    attachMasterMeter (edit);
    attachTrackMeters (edit);
}

void EngineMeters::detachEveryClient (daw::Edit& edit)
{
    for (auto& m : trackMeters)
        if (m.meterPlugin != nullptr)
        {
            if (auto* lm = dynamic_cast<daw::LevelMeterPlugin*> (m.meterPlugin.get()))
                lm->measurer.removeClient ((*trackClients)[(size_t) m.slot]);
            ZORVI_LOG ("ZorviEngine: Removed level meter client from track " << m.slot);
        }

    // Covers a first meter that is not the one held in masterMeterPlugin; detachMasterMeter then
    // handles the held plug-in and the playback context.
    if (auto* lm = firstLevelMeter (edit, false))
        lm->measurer.removeClient (masterClient);
    detachMasterMeter (&edit);

    // Without this, the isRegistered checks in the attach methods would skip clients that have
    // just been taken off.
    registeredClients.clear();
    ZORVI_LOG (methodPrefix ("initializeLevelMeterClients") << "Cleared existing level meter clients set");

    for (size_t s = 0; s < (size_t) maxSlots; ++s)
        silenceSlot (s);
    masterLevelL.store (-100.0f, std::memory_order_relaxed);
    masterLevelR.store (-100.0f, std::memory_order_relaxed);
    // Removed before it is added, so repeated calls to attach leave the output client on the
    // measurer once.
    outputMeasurer.removeClient (outputClient);
    outputMeasurer.setMode (daw::LevelMeasurer::Mode::RMS);
    outputMeasurer.addClient (outputClient);
    // Going back to the defaults makes the next tick report again whatever differs from them: with
    // the transport running, playingChanged (true) answers true once more.
    resetReportedValues();
}

void EngineMeters::attachMasterMeter (daw::Edit& edit)
{
    auto masterPlugins = daw::getMasterPluginList (edit).getPlugins();
    ZORVI_LOG ("ZorviEngine: Found " << masterPlugins.size() << " master plugins");
    for (auto* p : masterPlugins)
    {
        ZORVI_LOG ("ZorviEngine: Checking master plugin: " << p->getName() << " (type: " << p->getPluginType() << ")");
        auto* lm = dynamic_cast<daw::LevelMeterPlugin*> (p);
        if (lm == nullptr)
            continue;
        ZORVI_LOG ("ZorviEngine: Found LevelMeterPlugin on master track, enabled: " << (lm->isEnabled() ? 1 : 0));
        // A disabled meter is passed over and the search goes on, so a later enabled one can still
        // be used before the playback context is tried.
        if (! lm->isEnabled())
            continue;
        if (isRegistered (&masterClient))
            ZORVI_LOG ("ZorviEngine: Master level meter client already added, skipping");
        else
        {
            lm->measurer.addClient (masterClient);
            // Set only on this path. After the fallback below it stays null, and detachMasterMeter
            // reaches the client through the context.
            masterMeterPlugin = lm;
            registeredClients.push_back (&masterClient);
            ZORVI_LOG ("ZorviEngine: Added master level meter client via master plugin list");
        }
        return;
    }

    ZORVI_LOG ("ZorviEngine: No enabled LevelMeterPlugin found on master track - trying playback context fallback");
    auto* ctx = daw::getCurrentPlaybackContext (edit);
    if (ctx == nullptr)
    {
        ZORVI_LOG ("ZorviEngine: Playback context is also null - master levels may not work");
        return;
    }
    if (isRegistered (&masterClient))
        ZORVI_LOG ("ZorviEngine: Master level meter client already added to playback context, skipping");
    else
    {
        ctx->getMasterLevels().addClient (masterClient);
        registeredClients.push_back (&masterClient);
        ZORVI_LOG ("ZorviEngine: Added master level meter client via playback context fallback");
    }
}

void EngineMeters::attachTrackMeters (daw::Edit& edit)
{
    const auto prefix = methodPrefix ("initializeLevelMeterClients");
    const auto tracks = daw::getAudioTracks (edit);
    ZORVI_LOG (prefix << "Found " << tracks.size() << " audio tracks");
    std::unordered_map<std::string, int> slots;
    slots.reserve ((size_t) tracks.size());
    std::vector<CachedTrackMeter> meters;
    int added = 0;
    // A track's slot is its index here. Tracks from index 400 on get no slot and no map entry, so
    // trackLevel answers -100 for them.
    for (int s = 0; s < tracks.size() && s < maxSlots; ++s)
    {
        auto* t = tracks.getUnchecked (s);
        const auto id = idText (*t);
        slots[id] = s;
        const char* type = isAuxTrack (*t) ? "AUX" : "REGULAR";
        ZORVI_LOG (prefix << "Processing " << type << " track " << s << " - " << t->getName());
        auto* lm = daw::getLevelMeterPlugin (*t);
        auto& client = (*trackClients)[(size_t) s];
        if (lm == nullptr)
            ZORVI_LOG ("ZorviEngine: No level meter plugin found for " << type << " track " << s);
        else if (isRegistered (&client))
            ZORVI_LOG ("ZorviEngine: Level meter client already added for " << type << " track " << s << ", skipping");
        else
        {
            // The same client serves whichever track has this index after a rebuild, so it is
            // reset before it goes on another measurer.
            client.reset();
            lm->measurer.addClient (client);
            registeredClients.push_back (&client);
            ++added;
            ZORVI_LOG ("ZorviEngine: Added level meter client for " << type << " track " << s);
        }
        // Added even when the track has no meter; the null plug-in then makes readTrackLevels hold
        // the slot at silence.
        meters.push_back ({ s, id, t, lm });
    }

    const auto used = (int) meters.size();
    // The slots were silenced in detachEveryClient, so a reader that gets the new map sees -100
    // until the first reading, not the level of the slot's former track.
    publishSlotMap (std::move (slots));
    ZORVI_LOG (prefix << "Processed " << used << " tracks, added " << added << " new level meter clients");
    trackMeters = std::move (meters);
}

//==============================================================================
void EngineMeters::readTrackLevels (const std::map<std::string, TrackCallback>& callbacks)
{
    for (auto& m : trackMeters)
    {
        const auto s = (size_t) m.slot;
        auto* audioTrack = dynamic_cast<daw::AudioTrack*> (m.track.get());
        // The slot is forced to silence here, so when the track is heard again its first reading
        // is compared with -100: a level of -20 then counts as a move.
        if (m.meterPlugin == nullptr || ! m.meterPlugin->isEnabled() || audioTrack == nullptr || audioTrack->isMuted (false))
        {
            silenceSlot (s);
            continue;
        }
        auto& client = (*trackClients)[s];
        // Reading also clears the client, so each value covers the time since the last tick and
        // must be taken once per tick.
        const float l = client.getAndClearAudioLevel (0).dB;
        const float r = client.getAndClearAudioLevel (1).dB;
        const float oldL = trackLevelsL[s].load (std::memory_order_relaxed);
        const float oldR = trackLevelsR[s].load (std::memory_order_relaxed);
        trackLevelsL[s].store (l, std::memory_order_relaxed);
        trackLevelsR[s].store (r, std::memory_order_relaxed);
        auto it = callbacks.find (m.trackId);
        // The comparison is with the previous reading, whether or not that one was reported. The
        // last two arguments are the levels less 3 dB, floored at -100: -10 gives -13, and -99
        // gives -100.
        if (it != callbacks.end() && it->second && (movedAudibly (l, oldL) || movedAudibly (r, oldR)))
            it->second (m.trackId, l, r, std::max (l - 3.0f, -100.0f), std::max (r - 3.0f, -100.0f));
    }
}

bool EngineMeters::MasterReading::changed() const noexcept { return movedAudibly (left, oldLeft) || movedAudibly (right, oldRight); }

// exchange stores the new level and hands back the old one in a single step, which is what
// changed() later compares.
EngineMeters::MasterReading EngineMeters::readMasterLevels()
{
    MasterReading m;
    m.left = masterClient.getAndClearAudioLevel (0).dB;
    m.right = masterClient.getAndClearAudioLevel (1).dB;
    m.oldLeft = masterLevelL.exchange (m.left, std::memory_order_relaxed);
    m.oldRight = masterLevelR.exchange (m.right, std::memory_order_relaxed);
    return m;
}

std::pair<float, float> EngineMeters::takeOutputLevels()
{
    return { outputClient.getAndClearAudioLevel (0).dB, outputClient.getAndClearAudioLevel (1).dB };
}

void EngineMeters::reattachMasterWhenSilent (daw::Edit& edit, const MasterReading& m)
{
    // -100 is matched exactly, so a reading of -99.9 on either side already prevents it. With no
    // playback context the flag stays false and the next tick tries again; once set, it holds for
    // the life of this object.
    if (masterReattached || m.left != -100.0f || m.right != -100.0f)
        return;
    if (auto* ctx = daw::getCurrentPlaybackContext (edit))
    {
        // Never added twice to the same measurer.
        if (! ctx->getMasterLevels().hasClient (masterClient))
            ctx->getMasterLevels().addClient (masterClient);
        masterReattached = true;
        ZORVI_LOG ("ZorviEngine: Re-initialized master level meter client in timer callback");
    }
}

// The stored time moves only when a change is reported, so small steps add up: from 2.0, a
// position of 2.0005 is quiet and 2.0015 is reported.
bool EngineMeters::positionChanged (float seconds)
{
    if (std::abs (seconds - reportedTime) <= 0.001f)
        return false;
    reportedTime = seconds;
    return true;
}

bool EngineMeters::barsBeatsChanged (float code)
{
    // Codes are whole numbers, so half a step is enough to tell neighbours such as 30203 and 30204
    // apart.
    if (std::abs (code - reportedBarsBeatsCode) <= 0.5f)
        return false;
    reportedBarsBeatsCode = code;
    return true;
}

bool EngineMeters::playingChanged (bool playing)
{
    if (playing == reportedPlaying)
        return false;
    reportedPlaying = playing;
    return true;
}

bool EngineMeters::clickChanged (bool click)
{
    if (click == reportedClick)
        return false;
    reportedClick = click;
    return true;
}

void EngineMeters::resetReportedValues()
{
    reportedTime = 0.0f;
    reportedBarsBeatsCode = 0.0f;
    reportedPlaying = false;
    reportedClick = false;
}

//==============================================================================
std::pair<float, float> EngineMeters::trackLevel (const char* trackId)
{
    if (isEmptyText (trackId))
        return { -100.0f, -100.0f };
    // The scope keeps the map in use during the lookup, so collectGarbage on the message thread
    // cannot free it meanwhile.
    daw::AudioThreadSlot<SlotMap>::ReadScope scope (slotMap);
    if (! scope)
        return { -100.0f, -100.0f };
    auto it = scope->slots.find (trackId);
    if (it == scope->slots.end() || it->second < 0 || it->second >= maxSlots)
        return { -100.0f, -100.0f };
    // The two sides are separate relaxed loads, so a pair read during a tick may mix the old left
    // with the new right.
    return { trackLevelsL[(size_t) it->second].load (std::memory_order_relaxed),
             trackLevelsR[(size_t) it->second].load (std::memory_order_relaxed) };
}

std::pair<float, float> EngineMeters::masterLevel() const noexcept
{
    return { masterLevelL.load (std::memory_order_relaxed), masterLevelR.load (std::memory_order_relaxed) };
}

// Feeds outputClient, which takeOutputLevels drains on the timer. An empty block is skipped.
void EngineMeters::measureOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumSamples() > 0)
        outputMeasurer.processBuffer (buffer, 0, buffer.getNumSamples());
}
} // namespace zorvi
