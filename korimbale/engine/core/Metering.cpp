// The 50 ms timer that reports meters and transport state, and the callback
// slots it reports through; the meters themselves are core/EngineMeters.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineMeters.h"
#include "core/EngineLog.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <algorithm>
#include <cmath>

using Slots = zorvi::EngineCallbacks::Slots;

//==============================================================================
/** Sees the device's final output on the audio thread: hands it to the
    master-audio callback and meters it. */
class ZorviEngine::MasterAudioCallbackProcessor final : public daw::GlobalOutputProcessor
{
public:
    // The engine is held by plain pointer and not owned, so it has to outlive this processor.
    explicit MasterAudioCallbackProcessor (ZorviEngine* e) : owner (e) {}

    juce::String getName() const { return "MasterAudioCallbackProcessor"; }
    void prepareToPlay (double rate, int) override { sampleRate.store (rate); }

    // Fewer than two channels means neither callback nor metering, because processMasterOutput
    // reads channels 0 and 1 without checking.
    void processOutput (juce::AudioBuffer<float>& buffer, double) noexcept override
    {
        if (owner == nullptr || buffer.getNumChannels() < 2)
            return;
        owner->processMasterOutput (buffer, sampleRate.load());
    }

    // Atomic because the rate may be set on another thread than the one that runs the blocks;
    // 44100 stands until prepareToPlay is called.
    std::atomic<double> sampleRate { 44100.0 };

private:
    ZorviEngine* const owner;
};

// Runs inside the audio block, so nothing here may block or throw. The callback's time is part of
// the block's time.
void ZorviEngine::processMasterOutput (juce::AudioBuffer<float>& buffer, double rate) noexcept
{
    // The callback is an immutable value published to this thread; the
    // message thread frees a replaced one only when no block is using it.
    callbacks.callMasterAudio (buffer.getReadPointer (0), buffer.getReadPointer (1), (unsigned int) buffer.getNumSamples(), rate);
    // This is the one place the output is metered, so output levels exist only while the processor
    // is installed.
    meters->measureOutput (buffer);
}

//==============================================================================
void ZorviEngine::trackStructureChanged (daw::Track& track, bool removed)
{
    // The meters go first: on removal the client must leave the track's plug-in at once. The path
    // caches are dropped for added and removed tracks alike.
    meters->trackStructureChanged (track, removed);
    clearPathCaches();
}

// Returning early leaves a pending rebuild request set, since attach is what clears it, and a
// later tick can try again.
void ZorviEngine::initializeLevelMeterClients()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (engineWrapper == nullptr || edit == nullptr)
    {
        ZORVI_LOG (zorvi::methodPrefix ("initializeLevelMeterClients") << "Engine or edit not ready");
        return;
    }
    meters->attach (*edit);
}

// Reads the value stored by the last timer tick, so asking often does not disturb the meters. An
// empty or unknown id gives -100 on both sides.
std::pair<float, float> ZorviEngine::getLevelMeterValue (const char* trackId) { return meters->trackLevel (trackId); }

std::pair<float, float> ZorviEngine::getMasterLevelMeterValue() const noexcept { return meters->masterLevel(); }

//==============================================================================
void ZorviEngine::timerCallback() { reportMeters(); }

// One tick: free what is no longer used, rebuild if asked, read the levels, report what changed.
// The order matters, as each step relies on the one before.
void ZorviEngine::reportMeters()
{
    auto* edit = getEdit();
    if (engineWrapper == nullptr || edit == nullptr)
        return;

    // Replaced values are freed here, which keeps deallocation off the audio thread.
    meters->collectGarbage();
    callbacks.collectGarbage();
    // Done before reading, so the levels below go to slots that match the current tracks.
    if (meters->rebuildRequested())
        initializeLevelMeterClients();

    meters->readTrackLevels (callbacks.trackLevelCallbacks());

    // Read on each tick even with no callback set, because getMasterLevelMeterValue and the
    // reattach step below depend on it.
    const auto master = meters->readMasterLevels();
    const auto masterCb = callbacks.get (&Slots::masterLevel);
    const auto timeCb = callbacks.get (&Slots::currentTime);
    if (masterCb)
    {
        // Taken even when the master did not change, so an old peak is not kept back for a later
        // report. A change in the output levels alone does not trigger the callback.
        const auto out = meters->takeOutputLevels();
        if (master.changed())
            masterCb (master.left, master.right, out.first, out.second);
    }

    if (timeCb)
    {
        auto* ctx = daw::getCurrentPlaybackContext (*edit);
        // Without a playback context the position counts as 0, so losing the context is reported
        // as a jump back to the start.
        const float pos = ctx != nullptr ? (float) ctx->getPosition().inSeconds() : 0.0f;
        if (meters->positionChanged (pos))
            timeCb (pos);
    }

    invokeCurrentBarsBeatsCallback();
    invokeIsPlayingCallback();
    invokeIsEnabledClickTrackCallback();

    // Uses the reading taken earlier in this tick; a client added here shows its first level on a
    // later one.
    meters->reattachMasterWhenSilent (*edit, master);
}

void ZorviEngine::invokeCurrentBarsBeatsCallback()
{
    const auto cb = callbacks.get (&Slots::barsBeats);
    auto* edit = getEdit();
    if (! cb || edit == nullptr)
        return;
    auto* ctx = daw::getCurrentPlaybackContext (*edit);
    // Unlike the time report, this one stays quiet without a playback context and keeps the last
    // code.
    if (ctx == nullptr)
        return;
    const auto& tempo = edit->getTempoSequence();
    const auto bb = tempo.toBarsAndBeats (ctx->getPosition());
    const auto s = toShownBarsBeats (bb.bars, bb.beats, tempo.getTimeSigAt (ctx->getPosition()).getNumerator());
    // Packs the position into one number to compare: bar 3, beat 2, sixteenth 4 gives 30204. Beat
    // and sixteenth must stay below 100 or they would run into the next field.
    const float code = (float) s.bar * 10000.0f + (float) s.beat * 100.0f + (float) s.sixteenth;
    if (meters->barsBeatsChanged (code))
        cb (s.bar, s.beat, s.sixteenth);
}

// Asks the transport directly, so it needs no playback context. While no callback is set the
// stored state is left alone, and a new callback first hears of a state that differs from it.
void ZorviEngine::invokeIsPlayingCallback()
{
    const auto cb = callbacks.get (&Slots::isPlaying);
    auto* edit = getEdit();
    if (! cb || edit == nullptr)
        return;
    const bool playing = daw::getTransport (*edit).isPlaying();
    if (meters->playingChanged (playing))
        cb (playing);
}

void ZorviEngine::invokeIsEnabledClickTrackCallback()
{
    const auto cb = callbacks.get (&Slots::click);
    auto* edit = getEdit();
    if (! cb || edit == nullptr)
        return;
    // The Edit's property is polled, so a change made by any route is picked up on the next tick.
    const bool click = edit->clickTrackEnabled.get();
    if (meters->clickChanged (click))
        cb (click);
}

//==============================================================================
void ZorviEngine::ensureMasterCallbackProcessor()
{
    // Brings the device manager in line with the callbacks now set. Calling it again with nothing
    // changed does nothing, so each setter can call it freely.
    const auto prefix = zorvi::methodPrefix ("ensureMasterCallbackProcessor");
    if (engineWrapper == nullptr)
        return;
    const bool needed = callbacks.needOutputProcessor();
    auto& dm = *getDeviceManager();
    if (needed)
    {
        // A processor already in place is kept: it looks the callbacks up through the engine and
        // need not be replaced when one of them changes.
        if (dm.getGlobalOutputAudioProcessor() != nullptr)
            return;
        auto p = std::make_unique<MasterAudioCallbackProcessor> (this);
        dm.setGlobalOutputAudioProcessor (std::move (p));
        ZORVI_LOG (prefix << "Created and added callback processor to DeviceManager");
    }
    else if (dm.getGlobalOutputAudioProcessor() != nullptr)
    {
        dm.setGlobalOutputAudioProcessor (nullptr);
        ZORVI_LOG (prefix << "Removed callback processor from DeviceManager");
    }
}

void ZorviEngine::setMasterAudioOutputCallback (MasterAudioOutputCallback cb)
{
    ZORVI_TRACE();
    // The callback is stored before the processor is installed, as needOutputProcessor decides
    // from what is stored, and the first block then finds it in place.
    callbacks.setMasterAudio (std::move (cb));
    ZORVI_LOG ("ZorviEngine: setMasterAudioOutputCallback() - Callback set");
    ensureMasterCallbackProcessor();
}

void ZorviEngine::removeMasterAudioOutputCallback()
{
    ZORVI_TRACE();
    // The callback is cleared first, then the processor goes unless another callback still needs
    // it.
    callbacks.setMasterAudio (nullptr);
    ZORVI_LOG ("ZorviEngine: removeMasterAudioOutputCallback() - Callback removed");
    ensureMasterCallbackProcessor();
}

void ZorviEngine::setAudioDeviceChangedCallback (AudioDeviceChangedCallback cb)
{
    ZORVI_TRACE();
    // Leaves the output processor as it is; this pair of methods does not call
    // ensureMasterCallbackProcessor.
    callbacks.set (&Slots::deviceChanged, std::move (cb));
    ZORVI_LOG ("ZorviEngine: setAudioDeviceChangedCallback() - Callback set");
}

void ZorviEngine::removeAudioDeviceChangedCallback()
{
    ZORVI_TRACE();
    callbacks.set (&Slots::deviceChanged, AudioDeviceChangedCallback());
    ZORVI_LOG ("ZorviEngine: removeAudioDeviceChangedCallback() - Callback removed");
}

void ZorviEngine::setTrackLevelMeterCallback (const std::string& trackId, TrackLevelMeterCallback cb)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setTrackLevelMeterCallback");
    // Noted before the move, since cb cannot be relied on afterwards. An empty cb counts as a
    // removal, as the log line shows.
    const bool set = (bool) cb;
    callbacks.setTrackLevel (trackId, std::move (cb));
    if (set)
        ZORVI_LOG (prefix << "Callback registered for track: " << juce::String (trackId));
    else
        ZORVI_LOG (prefix << "Callback removed for track: " << juce::String (trackId));
}

void ZorviEngine::removeTrackLevelMeterCallback (const std::string& trackId)
{
    ZORVI_TRACE();
    callbacks.setTrackLevel (trackId, nullptr);
    ZORVI_LOG ("ZorviEngine: removeTrackLevelMeterCallback() - Callback removed for track: " << juce::String (trackId));
}

void ZorviEngine::removeAllTrackLevelMeterCallbacks()
{
    ZORVI_TRACE();
    callbacks.clearTrackLevels();
    ZORVI_LOG ("ZorviEngine: removeAllTrackLevelMeterCallbacks() - All callbacks removed");
}

// Writes a set and a remove method for one callback slot: Name is pasted into the method names and
// quoted in the log text, so IsPlayingCallback gives setIsPlayingCallback and
// removeIsPlayingCallback. Both end by checking whether the output processor is still needed. A
// comment inside the macro must not break the trailing backslashes.
#define ZORVI_CALLBACK_SETTERS(Name, slot, Type)                                \
    void ZorviEngine::set##Name (Type cb)                                       \
    {                                                                           \
        ZORVI_TRACE();                                                          \
        callbacks.set (&Slots::slot, std::move (cb));                           \
        ZORVI_LOG (zorvi::methodPrefix ("set" #Name) << "Callback set");        \
        ensureMasterCallbackProcessor();                                        \
    }                                                                           \
    void ZorviEngine::remove##Name()                                            \
    {                                                                           \
        ZORVI_TRACE();                                                          \
        callbacks.set (&Slots::slot, Type());                                   \
        ZORVI_LOG (zorvi::methodPrefix ("remove" #Name) << "Callback removed"); \
        ensureMasterCallbackProcessor();                                        \
    }

// Type has to match the slot's own type, because removal stores a default-made Type, which is an
// empty callback.
ZORVI_CALLBACK_SETTERS (MasterLevelMeterCallback, masterLevel, MasterLevelMeterCallback)
ZORVI_CALLBACK_SETTERS (CurrentTimeCallback, currentTime, CurrentTimeCallback)
ZORVI_CALLBACK_SETTERS (CurrentBarsBeatsCallback, barsBeats, CurrentBarsBeatsCallback)
ZORVI_CALLBACK_SETTERS (IsPlayingCallback, isPlaying, IsPlayingCallback)
ZORVI_CALLBACK_SETTERS (IsEnabledClickTrackCallback, click, IsEnabledClickTrackCallback)
