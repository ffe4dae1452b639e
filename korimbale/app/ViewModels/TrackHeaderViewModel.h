#pragma once

#include "../Models/AvailablePluginInfo.h"
#include "../Utils/FaderLaw.h"
#include "EditViewModel.h"
#include "MixerRouting.h"
#include "TrackStrip.h"

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** What a track header changes about its track: mute, solo and arm, volume
    and pan, name and colour, input and output, duplicate and delete, a
    dropped plug-in and the lane's curve. Every call is addressed by the
    track's engine id (the master by -1). The mixer controls are the
    commands of the track's strip model, the window's mixer's (the one the
    channel strips use), so the header, the strip and the assistant show one
    state; without a mixer (a header shown alone) the header keeps strips of
    its own over the edit view model's tracks. */
class ArrangementState;
class MixerViewModel;

class TrackHeaderViewModel
{
public:
    explicit TrackHeaderViewModel (EditViewModel& editViewModel, Scheduler& scheduler = Scheduler::shared());

    /** The window's arrangement state: the master row's track is its
        master track, and the master's fader and colour go to its mixer. */
    void attach (ArrangementState& state) noexcept { arrangement = &state; }

    /** The track of the header row at `index`: the edit view model's track
        at that position, the master track for -1; null when there is none. */
    const Track* trackAt (std::int64_t index) const;
    /** Calls `listener` after every change of the row's track list (the
        master track for -1). */
    Connection onTrackChanged (std::int64_t index, std::function<void()> listener);
    /** The window's mixer, when it has one. */
    MixerViewModel* mixer() const noexcept;
    /** Told the engine's plug-in change count each time plug-ins of the
        session change (nothing before the engine is bound). */
    Connection onPluginsChanged (std::function<void (std::int64_t trigger)> listener);

    static constexpr std::int64_t masterId = -1;
    /** The id the engine takes: the decimal engine id, "master" for the master. */
    static std::string engineId (std::int64_t engineTrackId);

    bool toggleMute (std::int64_t engineTrackId);
    bool toggleSolo (std::int64_t engineTrackId);
    bool toggleArm (std::int64_t engineTrackId);
    /** The strip model of the track (-1 the master); null when there is none. */
    std::shared_ptr<TrackStrip> strip (std::int64_t engineTrackId) const;
    /** Calls `listener` with the track's strip state now and after every
        change, following the track to a new strip when the list is rebuilt. */
    Connection observeStrip (std::int64_t engineTrackId, std::function<void (const StripState&)> listener);

    /** The three flags as the track's strip holds them, none without an engine. */
    struct Flags
    {
        bool muted = false, soloed = false, armed = false;
        bool operator== (const Flags&) const = default;
    };
    std::optional<Flags> flags (std::int64_t engineTrackId) const;

    /** A fader position 0..1 (kept in range) and a pan -1..1. */
    void setVolume (std::int64_t engineTrackId, float volume);
    void setPan (std::int64_t engineTrackId, float pan);
    /** A volume (pan) drag of the header: one event for the whole drag. */
    void beginVolumeDrag (std::int64_t engineTrackId);
    void endVolumeDrag (std::int64_t engineTrackId);
    void beginPanDrag (std::int64_t engineTrackId);
    void endPanDrag (std::int64_t engineTrackId);
    /** Back to the engine's default level, 0 dB. */
    void resetVolume (std::int64_t engineTrackId) { setVolume (engineTrackId, defaultFaderPosition); }
    void resetPan (std::int64_t engineTrackId) { setPan (engineTrackId, 0.0f); }

    /** Trimmed; an empty or unchanged name changes nothing. */
    bool rename (std::int64_t engineTrackId, const std::string& name);
    void setColour (std::int64_t engineTrackId, std::uint32_t argb);

    /** Routing choices, from the engine's device lists. */
    struct Option
    {
        std::string label;
        std::string selector;
        bool operator== (const Option&) const = default;
    };
    std::vector<Option> availableInputs (std::int64_t engineTrackId) const;
    std::vector<std::string> availableOutputs (std::int64_t engineTrackId) const;
    std::vector<std::string> buses() const;
    /** The input and output as the track's strip shows them, "" for none. */
    std::string currentInput (std::int64_t engineTrackId) const;
    std::string currentOutput (std::int64_t engineTrackId) const;
    /** A bus name routes the bus in; anything else goes to the engine, "" clears. */
    void setInput (std::int64_t engineTrackId, const std::string& input);
    /** A bus name routes the track to the bus; "None" gives the track back
        its default output and noOutput disconnects it (heard nowhere, also
        not in a render); the header then shows the output the engine
        reports, noOutput for a disconnected one. */
    void setOutput (std::int64_t engineTrackId, const std::string& output);
    static constexpr const char* noOutput = TrackRouting::noOutput;

    /** The copy's engine id, selected once the track list shows it. */
    std::optional<std::string> duplicate (std::int64_t engineTrackId);
    bool remove (std::int64_t engineTrackId);
    /** Adds the dragged plug-in by its catalogue identifier (by its name
        only when the item carries no identifier), so a plug-in of the same
        name by another maker or in another format is never taken for it. */
    bool addPlugin (std::int64_t engineTrackId, const PluginDragItem& plugin);
    /** The names of the track's plug-ins in chain order, as the engine lists
        them (its own volume and level plug-ins are not listed). */
    std::vector<std::string> pluginNames (std::int64_t engineTrackId) const;

    /** One plug-in of a track's chain as its header shows it. */
    struct ChainSlot
    {
        std::string id, name;
        bool bypassed = false;
        bool operator== (const ChainSlot&) const = default;
    };
    /** The track's plug-in chain in order, as the engine lists it (the
        master's for masterId), with each plug-in's bypass state. */
    std::vector<ChainSlot> pluginChain (std::int64_t engineTrackId) const;
    /** The engine's list of plug-ins read as a chain: objects with a text
        "name" (not the "__EMPTY_SLOT__" placeholder), the id from "id" (a
        number or a text) or else the name. Anything else is no chain. */
    static std::vector<ChainSlot> parseChain (const std::optional<std::string>& document);
    /** Bypasses an active plug-in or enables a bypassed one; false when the engine refused. */
    bool togglePluginBypass (std::int64_t engineTrackId, const ChainSlot& slot);
    /** Closes the plug-in's editor window first, then removes it. */
    bool removePlugin (std::int64_t engineTrackId, const ChainSlot& slot);
    /** Moves the plug-in to `newIndex` of the track's chain (the engine
        keeps the instance, so an open editor stays with it); false when
        the engine refused. */
    bool movePlugin (std::int64_t engineTrackId, const ChainSlot& slot, int newIndex);
    /** Asks the engine for the editor window of that instance, by its id:
        two plug-ins of one name each open their own. Nothing while an
        auto-mix runs; false then, or without an engine. */
    bool showPluginEditor (std::int64_t engineTrackId, const ChainSlot& slot);
    void hidePluginEditor (std::int64_t engineTrackId, const ChainSlot& slot);
    /** The plug-ins the engine can host, for the add menu. */
    std::vector<AvailablePluginInfo> availablePlugins() const;
    /** The program's one catalogue cache, read from the window's engine (empty without one). */
    std::vector<AvailablePluginInfo> pluginCatalogue() const;
    /** Tells after every change of a chain (any track's, from any view). */
    Connection onPluginsChanged (std::function<void()> listener);

    /** Loads the lane's volume or pan curve (nothing to load for the
        waveform mode, which drops both); a curve the lane shows is kept
        while the engine briefly answers an empty one. */
    void loadAutomationData (std::int64_t engineTrackId, TrackViewMode mode);

    /** A channel or device name as shown: "In "/"Out " spelled out, bare
        channel numbers ("1+2") prefixed with "Input " or "Output ". */
    static std::string displayLabel (const std::string& name, bool isInput);

private:
    std::shared_ptr<ZorviEngineBindings> bridge() const;
    /** The window's mixer's routing (one model for the header's and the mixer's menus), else one of its own. */
    TrackRouting& routingModel() const;
    const Track* track (std::int64_t engineTrackId) const;
    /** The track's position in the track list (as the analytics count it), -1 for the master or none. */
    std::int64_t trackPosition (std::int64_t engineTrackId) const;
    /** The mixer's strips, else the header's own, brought up to the edit view model's tracks. */
    TrackStrips& stripModels() const;

    EditViewModel& vm;
    Scheduler& scheduler;
    ArrangementState* arrangement = nullptr;
    mutable TrackRouting ownRouting { [this] { return bridge(); } };
    mutable std::unique_ptr<TrackStrips> ownStrips;
    mutable std::uint64_t ownStripsVersion = ~std::uint64_t (0);
};

} // namespace korimbale
