#pragma once
// The callback methods and the render completion. Each closure is kept in a
// cell of its own (CallbackCell.h), so that a replaced or removed closure is
// never called again once the set or remove call has returned, even by a
// copy the engine still holds. The render completion is the one report that
// changes threads in the bridge: it always arrives on the message thread,
// once, after the render call returned.
#include "EngineBindings.h"

#include "CallbackCell.h"

namespace zorvi::bridge
{
namespace detail
{
// Holds the application's render completion for as long as the engine holds
// any copy of the completion callable. It is delivered once: when the engine
// reports, or with false when the engine lets go of every copy without
// reporting (a render that never started, or an engine that went first).
class RenderCompletionState
{
public:
    RenderCompletionState (ZorviEngineBindings::RenderCompletion c, MainQueue q) : closure (std::move (c)),
                                                                                   queue (std::move (q)) {}
    ~RenderCompletionState() { deliver (false); }

    void deliver (bool success) noexcept
    {
        if (delivered.exchange (true))
            return;
        if (! closure)
            return;
        logLine ("ZorviEngineBindings: renderMix completion closure is valid");
        try
        {
            auto task = [c = std::move (closure), success] { c (success); };
            if (! queue || ! queue (task))
            {
                logLine ("ZorviEngineBindings: renderMix completion could not be posted; delivered here");
                task();
            }
        }
        catch (...)
        {
        }
    }

private:
    ZorviEngineBindings::RenderCompletion closure;
    MainQueue queue;
    std::atomic<bool> delivered { false };
};
} // namespace detail

template <typename Engine>
auto BasicEngineBindings<Engine>::retireAllCallbacks() noexcept -> void
{
    retireCell (std::exchange (masterAudioCell, nullptr));
    retireCell (std::exchange (deviceChangedCell, nullptr));
    for (auto& [id, cell] : trackLevelCells)
        retireCell (cell);
    trackLevelCells.clear();
    retireCell (std::exchange (masterLevelCell, nullptr));
    retireCell (std::exchange (currentTimeCell, nullptr));
    retireCell (std::exchange (barsBeatsCell, nullptr));
    retireCell (std::exchange (isPlayingCell, nullptr));
    retireCell (std::exchange (clickCell, nullptr));
    retireCell (std::exchange (soundDoorCell, nullptr));
    retireCell (std::exchange (pluginProblemCell, nullptr));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setMasterAudioOutputCallback (MasterAudioOutputCallback callback) noexcept -> void
{
    if (! callback)
        return removeMasterAudioOutputCallback();
    ZORVI_BRIDGE_DO (setMasterAudioOutputCallback, {
        auto cell = makeCell (std::move (callback));
        e.setMasterAudioOutputCallback ([cell] (const float* l, const float* r, unsigned int frames, double rate) {
            cell->call (l, r, (std::uint32_t) frames, rate);
        });
        retireCell (std::exchange (masterAudioCell, cell));
    });
}

template <typename Engine>
auto BasicEngineBindings<Engine>::removeMasterAudioOutputCallback() noexcept -> void
{
    ZORVI_BRIDGE_DO (removeMasterAudioOutputCallback, e.removeMasterAudioOutputCallback());
    retireCell (std::exchange (masterAudioCell, nullptr));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setAudioDeviceChangedCallback (AudioDeviceChangedCallback callback) noexcept -> void
{
    if (! callback)
        return removeAudioDeviceChangedCallback();
    ZORVI_BRIDGE_DO (setAudioDeviceChangedCallback, {
        auto cell = makeCell (std::move (callback));
        e.setAudioDeviceChangedCallback ([cell] { cell->call(); });
        retireCell (std::exchange (deviceChangedCell, cell));
    });
}

template <typename Engine>
auto BasicEngineBindings<Engine>::removeAudioDeviceChangedCallback() noexcept -> void
{
    ZORVI_BRIDGE_DO (removeAudioDeviceChangedCallback, e.removeAudioDeviceChangedCallback());
    retireCell (std::exchange (deviceChangedCell, nullptr));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setTrackLevelMeterCallback (Text trackId, TrackLevelMeterCallback callback) noexcept -> void
{
    if (! trackId)
        return; // an absent track id changes nothing
    if (! callback)
        return removeTrackLevelMeterCallback (trackId);
    ZORVI_BRIDGE_DO (setTrackLevelMeterCallback, {
        const std::string id (*trackId);
        auto cell = makeCell (std::move (callback));
        e.setTrackLevelMeterCallback (id, [cell] (const std::string& engineId, float l, float r, float lowL, float lowR) {
            cell->call (std::string (engineId), l, r, lowL, lowR);
        });
        auto& slot = trackLevelCells[id];
        retireCell (std::exchange (slot, cell));
    });
}

template <typename Engine>
auto BasicEngineBindings<Engine>::removeTrackLevelMeterCallback (Text trackId) noexcept -> void
{
    if (! trackId)
        return;
    ZORVI_BRIDGE_DO (removeTrackLevelMeterCallback, {
        const std::string id (*trackId);
        e.removeTrackLevelMeterCallback (id);
        if (auto it = trackLevelCells.find (id); it != trackLevelCells.end())
        {
            retireCell (it->second);
            trackLevelCells.erase (it);
        }
    });
}

template <typename Engine>
auto BasicEngineBindings<Engine>::removeAllTrackLevelMeterCallbacks() noexcept -> void
{
    ZORVI_BRIDGE_DO (removeAllTrackLevelMeterCallbacks, e.removeAllTrackLevelMeterCallbacks());
    for (auto& [id, cell] : trackLevelCells)
        retireCell (cell);
    trackLevelCells.clear();
}

// The five timer slots and the plug-in problems' differ only in their closure's signature.
#define ZORVI_BRIDGE_TIMER_SLOT(Name, Cell, Params, Args)                      \
    template <typename Engine>                                                 \
    auto BasicEngineBindings<Engine>::set##Name (Name callback) noexcept->void \
    {                                                                          \
        if (! callback)                                                        \
            return remove##Name();                                             \
        ZORVI_BRIDGE_DO (set##Name, {                                          \
            auto cell = makeCell (std::move (callback));                       \
            e.set##Name ([cell] Params { cell->call Args; });                  \
            retireCell (std::exchange (Cell, cell));                           \
        });                                                                    \
    }                                                                          \
    template <typename Engine>                                                 \
    auto BasicEngineBindings<Engine>::remove##Name() noexcept->void            \
    {                                                                          \
        ZORVI_BRIDGE_DO (remove##Name, e.remove##Name());                      \
        retireCell (std::exchange (Cell, nullptr));                            \
    }

ZORVI_BRIDGE_TIMER_SLOT (MasterLevelMeterCallback, masterLevelCell, (float l, float r, float rmsL, float rmsR), (l, r, rmsL, rmsR))
ZORVI_BRIDGE_TIMER_SLOT (CurrentTimeCallback, currentTimeCell, (float seconds), (seconds))
ZORVI_BRIDGE_TIMER_SLOT (CurrentBarsBeatsCallback, barsBeatsCell, (int bar, int beat, int sixteenth), (bar, beat, sixteenth))
ZORVI_BRIDGE_TIMER_SLOT (IsPlayingCallback, isPlayingCell, (bool playing), (playing))
ZORVI_BRIDGE_TIMER_SLOT (IsEnabledClickTrackCallback, clickCell, (bool enabled), (enabled))
ZORVI_BRIDGE_TIMER_SLOT (PluginProblemCallback, pluginProblemCell, (const std::string& problem), (std::string (problem)))
#undef ZORVI_BRIDGE_TIMER_SLOT

template <typename Engine>
auto BasicEngineBindings<Engine>::setSessionSoundDoor (SessionSoundDoor door) noexcept -> void
{
    if (! door)
        return removeSessionSoundDoor();
    ZORVI_BRIDGE_DO (setSessionSoundDoor, {
        auto cell = makeCell (std::move (door));
        e.setSessionSoundDoor ([cell] (const juce::File& source, zorvi::SoundKept kept, zorvi::SoundRefused refused) {
            // The application's answers reach the engine as a bridge call
            // does: as UTF-8 texts, and nothing the engine throws leaves it.
            SoundTaken taken = [kept = std::move (kept)] (const std::string& path) -> std::string {
                try
                {
                    return kept (juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()))).toStdString();
                }
                catch (...)
                {
                    return "the engine could not take it";
                }
            };
            SoundRefused told = [refused = std::move (refused)] (const std::string& why) {
                try
                {
                    refused (juce::String::fromUTF8 (why.data(), (int) why.size()));
                }
                catch (...)
                {
                }
            };
            cell->call (source.getFullPathName().toStdString(), std::move (taken), std::move (told));
        });
        retireCell (std::exchange (soundDoorCell, cell));
    });
}

template <typename Engine>
auto BasicEngineBindings<Engine>::removeSessionSoundDoor() noexcept -> void
{
    ZORVI_BRIDGE_DO (removeSessionSoundDoor, e.removeSessionSoundDoor());
    retireCell (std::exchange (soundDoorCell, nullptr));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::renderMixWithFileName (Text fileName, Text fileExtension, Text directory, RenderCompletion callback) noexcept -> bool
{
    std::shared_ptr<detail::RenderCompletionState> state;
    try
    {
        state = std::make_shared<detail::RenderCompletionState> (std::move (callback), mainQueue);
    }
    catch (...)
    {
        return false;
    }
    // The engine always gets a callable: with an absent closure the render
    // still runs, and nothing is called at its end.
    bool started = false;
    ZORVI_BRIDGE_DO (renderMixWithFileName, {
        started = e.renderMix (in (fileName), in (fileExtension), in (directory), [state] (bool ok) { state->deliver (ok); });
    });
    // When the engine kept no copy (an immediate failure that it did not
    // report), the last reference goes here, and the completion is posted
    // with false.
    return started;
}
} // namespace zorvi::bridge
