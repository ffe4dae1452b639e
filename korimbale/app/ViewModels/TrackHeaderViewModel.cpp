/*
 * Lets a track header read and change one track's level, pan, flags, name, colour, routing and
 * plug-in chain. Level, pan, flag and name changes go through a TrackStrip, which comes from the
 * mixer when the arrangement has one and otherwise from a set built here. Plug-in calls go
 * straight to the engine, and a successful change to the chain then raises the facade's refresh
 * trigger so that listeners read it again. Two numberings are in use: engine track ids, with
 * masterId for the master, and positions in the track list, with -1 for the master. Without an
 * engine the routing and chain queries come back empty.
 */
#include "TrackHeaderViewModel.h"

#include "../Assistant/AssistantText.h"
#include "../Platform/Analytics.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "ArrangementState.h"
#include "AutomationLaneController.h"
#include "LibraryBrowserModel.h"
#include "MixerViewModel.h"
#include "../Utils/FaderLaw.h"

#include <algorithm>
#include <cctype>

#include "../Utils/NumberText.h"

namespace korimbale
{

namespace
{
const TypeLog log ("TrackHeaderViewModel: ");

// Waits for a track to appear in the list by posting itself again with a higher attempt number.
// The weak reference allows the edit view model to go away between two tries, which ends the
// search. The queue is captured by reference, so it must outlive the pending task.
void selectWhenListed (WeakRef<EditViewModel> weak, Scheduler& queue, std::int64_t engineTrackId, int attempt)
{
    queue.postAfter (0.05, [weak, &queue, engineTrackId, attempt] {
        auto* model = weak.get();
        if (model == nullptr)
            return;
        const auto& list = model->tracks.get();
        for (std::size_t j = 0; j < list.size(); ++j)
            if (list[j].engineTrackId == engineTrackId)
            {
                model->deselectAllClips();
                // The cursor takes the list position, not the engine id: engine track 1012 found
                // at index 3 is passed as "3" and 3. The cursor's time stays as it is.
                model->setCursor (model->cursorTime.get(), std::to_string (j), (std::int64_t) j, false);
                return;
            }
        if (attempt < 10)
            selectWhenListed (weak, queue, engineTrackId, attempt + 1);
    });
}
} // namespace

TrackHeaderViewModel::TrackHeaderViewModel (EditViewModel& e, Scheduler& s) : vm (e),
                                                                              scheduler (s) {}

std::string TrackHeaderViewModel::engineId (std::int64_t id) { return id == masterId ? std::string ("master") : std::to_string (id); }

// Null when there is no facade or the facade has no engine. It is fetched on each call and not
// stored, so callers test each result before using it.
std::shared_ptr<ZorviEngineBindings> TrackHeaderViewModel::bridge() const
{
    return vm.engineFacade() != nullptr ? vm.engineFacade()->getEngineInstance() : nullptr;
}

// Takes a list position, not an engine id; -1 is the master, and a position past the end gives
// null. The pointer leads into the value held now, so do not keep it across a change of the track
// list or the master.
const Track* TrackHeaderViewModel::trackAt (std::int64_t index) const
{
    if (index == -1)
        return arrangement != nullptr && arrangement->masterTrack->has_value() ? &*arrangement->masterTrack.get() : nullptr;
    const auto& list = vm.tracks.get();
    return index >= 0 && index < (std::int64_t) list.size() ? &list[(std::size_t) index] : nullptr;
}

// For a list position the listener hears changes of the whole track list, not just of that one
// track. Position -1 without an arrangement ends up on the track list too.
Connection TrackHeaderViewModel::onTrackChanged (std::int64_t index, std::function<void()> listener)
{
    if (index == -1 && arrangement != nullptr)
        return arrangement->masterTrack.onChange ([listener = std::move (listener)] (const auto&) { listener(); });
    return vm.tracks.onChange ([listener = std::move (listener)] (const auto&) { listener(); });
}

MixerViewModel* TrackHeaderViewModel::mixer() const noexcept { return arrangement != nullptr ? arrangement->mixerViewModel : nullptr; }

// Without a facade the connection is empty and the listener is not called, even if a facade comes
// later; the caller has to connect again.
Connection TrackHeaderViewModel::onPluginsChanged (std::function<void (std::int64_t trigger)> listener)
{
    auto* facade = vm.engineFacade();
    if (facade == nullptr)
        return {};
    return facade->pluginChangeTrigger.onChange ([listener = std::move (listener)] (const std::int64_t& trigger) { listener (trigger); });
}

// The answer -1 covers both the master and an id that is not listed, so it cannot tell the two
// apart.
std::int64_t TrackHeaderViewModel::trackPosition (std::int64_t id) const
{
    const auto& list = vm.tracks.get();
    const auto it = std::find_if (list.begin(), list.end(), [id] (const Track& t) { return t.engineTrackId == id; });
    return id == masterId || it == list.end() ? -1 : (std::int64_t) (it - list.begin());
}

const Track* TrackHeaderViewModel::track (std::int64_t id) const
{
    if (id == masterId)
        return trackAt (-1);
    const auto& list = vm.tracks.get();
    const auto it = std::find_if (list.begin(), list.end(), [id] (const Track& t) { return t.engineTrackId == id; });
    return it == list.end() ? nullptr : &*it;
}

// Gives the mixer's strips when there is a mixer, so header and mixer work on the same objects.
// Otherwise it builds a set on first use and brings it up to date whenever it is asked for, which
// is why the members it changes are written from a const method.
TrackStrips& TrackHeaderViewModel::stripModels() const
{
    if (auto* m = mixer())
        return m->strips();
    if (ownStrips == nullptr)
    {
        // These callbacks capture this object, while strips are handed out as shared pointers. A
        // strip of this set must not use them once the header's view model is gone.
        TrackStrip::Context c;
        c.engine = [this] { return bridge(); };
        c.routing = &ownRouting;
        c.analytics = &Analytics::shared();
        c.positionOf = [this] (std::int64_t id) { return trackPosition (id); };
        c.displayColour = [this] (std::int64_t id) -> std::optional<std::string> {
            const auto* t = track (id);
            return t != nullptr ? t->color : std::nullopt;
        };
        c.timelineChanged = [this] { vm.refreshTimeline(); };
        ownStrips = std::make_unique<TrackStrips> (std::move (c));
    }
    if (ownStripsVersion != vm.tracks.version())
    {
        // Stored before update(), so a call that comes back here during the update finds equal
        // versions and does not start a second one.
        ownStripsVersion = vm.tracks.version();
        ownStrips->update (vm.tracks.get());
    }
    return *ownStrips;
}

std::shared_ptr<TrackStrip> TrackHeaderViewModel::strip (std::int64_t id) const { return stripModels().find (id); }

// Follows an id rather than one strip object: when the id gets another strip, or loses it, the
// state subscription moves along. The returned connection owns the binding and with it the list
// subscriptions.
Connection TrackHeaderViewModel::observeStrip (std::int64_t id, std::function<void (const StripState&)> listener)
{
    struct Binding
    {
        std::shared_ptr<TrackStrip> strip;
        Connection onState, onList, onTracks;
    };
    auto binding = std::make_shared<Binding>();
    // The binding stores connections whose callbacks contain bind. A shared pointer in there would
    // make the binding own itself, and it would not be freed.
    std::weak_ptr<Binding> weak = binding;
    auto bind = [this, id, weak, listener] {
        auto b = weak.lock();
        if (b == nullptr)
            return;
        auto now = strip (id);
        // Any list change runs bind, mostly with this id's strip unchanged; the subscription in
        // place is then kept.
        if (now == b->strip)
            return;
        b->strip = now;
        b->onState = now != nullptr ? now->state.subscribe (listener) : Connection {};
    };
    binding->onList = stripModels().listChanged.connect (bind);
    // The header's own strips follow the edit view model's tracks.
    if (mixer() == nullptr)
        binding->onTracks = vm.tracks.onChange ([bind] (const auto&) { bind(); });
    // Makes the first subscription, since the connections above act only on later changes.
    bind();
    return Connection ([binding] { binding->onState.disconnect(); });
}

// No value means the flags are unknown (the master, no engine or no strip), which a caller can
// tell from three flags that are off.
std::optional<TrackHeaderViewModel::Flags> TrackHeaderViewModel::flags (std::int64_t id) const
{
    if (bridge() == nullptr || id == masterId)
        return std::nullopt;
    const auto s = strip (id);
    if (s == nullptr)
        return std::nullopt;
    return Flags { s->get().muted, s->get().soloed, s->get().armed };
}

// True means that the toggle was handed to a strip, not that the engine confirmed it. The master
// is refused, as it is for solo and arm below.
bool TrackHeaderViewModel::toggleMute (std::int64_t id)
{
    auto s = id == masterId || bridge() == nullptr ? nullptr : strip (id);
    if (s == nullptr)
        return false;
    s->toggleMute ("ui");
    return true;
}

bool TrackHeaderViewModel::toggleSolo (std::int64_t id)
{
    auto s = id == masterId || bridge() == nullptr ? nullptr : strip (id);
    if (s == nullptr)
        return false;
    s->toggleSolo ("ui");
    return true;
}

bool TrackHeaderViewModel::toggleArm (std::int64_t id)
{
    auto s = id == masterId || bridge() == nullptr ? nullptr : strip (id);
    if (s == nullptr)
        return false;
    s->toggleArm ("ui");
    return true;
}

void TrackHeaderViewModel::setVolume (std::int64_t id, float volume)
{
    // std::clamp lets NaN through, so values that are not finite are replaced first. 1.4 becomes
    // 1, while NaN and infinity both become 0, so a bad value falls silent rather than loud.
    const auto v = std::isfinite (volume) ? std::clamp (volume, 0.0f, 1.0f) : 0.0f;
    if (auto s = strip (id))
        s->setVolume (StripLevel::position (v));
    // The lane's volume curve shows the new level.
    vm.automationChangeTrigger = vm.automationChangeTrigger.get() + 1;
}

void TrackHeaderViewModel::setPan (std::int64_t id, float pan)
{
    // An infinite pan becomes 0, the middle, and not a hard side. The master's pan is not changed,
    // though the trigger below is still raised.
    const auto p = std::isfinite (pan) ? std::clamp (pan, -1.0f, 1.0f) : 0.0f;
    if (auto s = id == masterId ? nullptr : strip (id))
        s->setPan (p);
    vm.automationChangeTrigger = vm.automationChangeTrigger.get() + 1;
}

// Begin and end bracket the setVolume() calls of one drag, and the pan pair does the same for
// setPan(). Each call looks the strip up again, so it does nothing when the track has no strip any
// more.
void TrackHeaderViewModel::beginVolumeDrag (std::int64_t id)
{
    if (auto s = strip (id))
        s->beginVolumeGesture();
}

void TrackHeaderViewModel::endVolumeDrag (std::int64_t id)
{
    if (auto s = strip (id))
        s->endVolumeGesture();
}

void TrackHeaderViewModel::beginPanDrag (std::int64_t id)
{
    if (auto s = strip (id))
        s->beginPanGesture();
}

void TrackHeaderViewModel::endPanDrag (std::int64_t id)
{
    if (auto s = strip (id))
        s->endPanGesture();
}

// False means that nothing was sent on. On a strip named "Bass", the input " Bass " is trimmed to
// the same name and refused, as is a name made of blanks only.
bool TrackHeaderViewModel::rename (std::int64_t id, const std::string& name)
{
    const auto newName = assistant::trimBlanksAndLineBreaks (name);
    auto s = id == masterId || bridge() == nullptr ? nullptr : strip (id);
    // The master strip's name is its own, not the engine's.
    if (newName.empty() || s == nullptr || s->get().name == newName)
        return false;
    // The strip then shows the name the engine holds.
    s->rename (newName);
    return true;
}

void TrackHeaderViewModel::setColour (std::int64_t id, std::uint32_t argb)
{
    if (id == masterId)
    {
        // The mixer knows the master as position -1. Without a mixer the master's colour is not
        // changed.
        if (auto* m = mixer())
            m->setTrackColorValue (-1, argb);
        return;
    }
    if (auto s = bridge() != nullptr ? strip (id) : nullptr)
        s->setColour (argb);
}

std::string TrackHeaderViewModel::displayLabel (const std::string& raw, bool isInput)
{
    return routing::normalizeIOChannelLabel (raw, isInput ? IOFetchDirection::input : IOFetchDirection::output);
}

TrackRouting& TrackHeaderViewModel::routingModel() const
{
    if (auto* m = mixer())
        return m->routing();
    // Without a mixer the header reads the engine's lists afresh each time.
    ownRouting.dropDocuments();
    return ownRouting;
}

std::vector<TrackHeaderViewModel::Option> TrackHeaderViewModel::availableInputs (std::int64_t id) const
{
    std::vector<Option> options;
    const auto* t = track (id);
    // The master row offers no routing of its own.
    if (bridge() == nullptr || t == nullptr || id == masterId)
        return options;
    for (auto& o : routingModel().inputOptions (t->type))
        options.push_back ({ std::move (o.label), std::move (o.selector) });
    return options;
}

std::vector<std::string> TrackHeaderViewModel::buses() const
{
    if (bridge() == nullptr)
        return {};
    return routingModel().busList();
}

std::vector<std::string> TrackHeaderViewModel::availableOutputs (std::int64_t id) const
{
    const auto* t = track (id);
    if (bridge() == nullptr || t == nullptr || id == masterId)
        return {};
    return routingModel().outputs (engineId (id), t->type);
}

std::string TrackHeaderViewModel::currentInput (std::int64_t id) const
{
    if (bridge() == nullptr || id == masterId)
        return {};
    // Read from the engine through the mixer's routing model, and shown by
    // the track's strip: the header and the channel strip show one label.
    auto shown = routingModel().shownInput (engineId (id), false);
    // Although const, this query also hands the label it read to the strip. Only the input was
    // read, so no output is given; currentOutput() does the reverse.
    if (const auto s = strip (id))
        s->noteRouting (shown, std::nullopt);
    return shown;
}

std::string TrackHeaderViewModel::currentOutput (std::int64_t id) const
{
    if (bridge() == nullptr || id == masterId)
        return {};
    auto shown = routingModel().shownOutput (engineId (id), false);
    if (const auto s = strip (id))
        s->noteRouting (std::nullopt, shown);
    return shown;
}

void TrackHeaderViewModel::setInput (std::int64_t id, const std::string& input)
{
    if (auto s = bridge() == nullptr || id == masterId ? nullptr : strip (id))
        s->setInput (input);
}

void TrackHeaderViewModel::setOutput (std::int64_t id, const std::string& output)
{
    // "None" is the default output; "No Output" is the engine's own word for none at all.
    if (auto s = bridge() == nullptr || id == masterId ? nullptr : strip (id))
        s->setOutput (output);
}

std::optional<std::string> TrackHeaderViewModel::duplicate (std::int64_t id)
{
    if (vm.engineFacade() == nullptr || id == masterId)
        return std::nullopt;
    auto copy = vm.engineFacade()->duplicateTrack (engineId (id));
    if (! copy)
        return std::nullopt;
    const auto newId = parseInteger (*copy);
    // The copy exists by now, so an id that is not an integer is still returned and only the
    // selection is skipped.
    if (! newId)
        return copy;
    // Select the copy once the track list shows it: up to ten tries 0.05 s apart.
    selectWhenListed (vm.weakReference(), scheduler, *newId, 1);
    return copy;
}

bool TrackHeaderViewModel::remove (std::int64_t id)
{
    if (vm.engineFacade() == nullptr || id == masterId)
        return false;
    if (! vm.engineFacade()->deleteTrack (engineId (id)))
        return false;
    // Done only after the engine has deleted the track, so a refused delete leaves the clip
    // selection alone.
    vm.deselectAllClips();
    return true;
}

bool TrackHeaderViewModel::addPlugin (std::int64_t id, const PluginDragItem& plugin)
{
    auto engine = bridge();
    // The id is preferred and the name is the fallback: an empty id with the name "Reverb" asks
    // the engine for "Reverb". With both empty there is nothing to ask for.
    const auto& request = plugin.pluginId.empty() ? plugin.pluginName : plugin.pluginId;
    if (engine == nullptr || request.empty())
        return false;
    if (! engine->addPluginToTrack (engineId (id), request))
        return false;
    vm.engineFacade()->triggerPluginRefresh();
    return true;
}

// A missing document, one that does not parse and one that is not an array all give an empty
// chain. Entries without a text name and empty slots are skipped, so positions can shift: in a
// document holding A, an empty slot and B, B is third there but second in the result.
std::vector<TrackHeaderViewModel::ChainSlot> TrackHeaderViewModel::parseChain (const std::optional<std::string>& document)
{
    std::vector<ChainSlot> chain;
    const auto doc = document ? json::parse (*document) : std::nullopt;
    if (! doc || ! doc->is_array())
        return chain;
    for (const auto& item : *doc)
    {
        if (! item.is_object())
            continue;
        const auto name = item.find ("name");
        if (name == item.end() || ! name->is_string() || name->get<std::string>() == "__EMPTY_SLOT__")
            continue;
        ChainSlot slot;
        slot.name = name->get<std::string>();
        // The name stands in for a missing id. An integer 7 becomes "7" and a text is taken as it
        // is, while an id of another kind, such as null or a boolean, leaves the name in place.
        slot.id = slot.name;
        if (const auto idValue = item.find ("id"); idValue != item.end())
        {
            if (idValue->is_number_integer())
                slot.id = std::to_string (idValue->get<std::int64_t>());
            else if (idValue->is_number())
                slot.id = shortestText (idValue->get<double>());
            else if (idValue->is_string())
                slot.id = idValue->get<std::string>();
        }
        chain.push_back (std::move (slot));
    }
    return chain;
}

std::vector<TrackHeaderViewModel::ChainSlot> TrackHeaderViewModel::pluginChain (std::int64_t id) const
{
    auto engine = bridge();
    if (engine == nullptr)
        return {};
    const auto trackId = engineId (id);
    auto chain = parseChain (id == masterId ? engine->pluginsForMaster() : engine->pluginsForTrack (trackId));
    // parseChain() leaves the bypass state unset, so the engine is asked for it once per slot, by
    // the slot's id.
    for (auto& slot : chain)
        slot.bypassed = engine->isBypassed (trackId, slot.id);
    return chain;
}

bool TrackHeaderViewModel::togglePluginBypass (std::int64_t id, const ChainSlot& slot)
{
    auto engine = bridge();
    if (engine == nullptr)
        return false;
    const auto trackId = engineId (id);
    // The direction comes from the slot passed in, not from the engine. A slot read before the
    // last change would ask for the state that already holds, so pass one from a fresh
    // pluginChain().
    const bool done = slot.bypassed ? engine->enablePlugin (trackId, slot.id) : engine->bypassPlugin (trackId, slot.id);
    if (auto* facade = vm.engineFacade(); done && facade != nullptr)
        facade->triggerPluginRefresh();
    return done;
}

bool TrackHeaderViewModel::removePlugin (std::int64_t id, const ChainSlot& slot)
{
    auto engine = bridge();
    if (engine == nullptr)
        return false;
    // No editor may outlive its plug-in: its window goes first.
    engine->hidePluginUIForTrackById (engineId (id), slot.id);
    if (! engine->removePluginFromTrack (engineId (id), slot.id))
        return false;
    // Reported only once the engine has removed the plug-in. For the master, track_index is -1.
    Analytics::shared().track ("plugin_removed", { { "plugin_name", slot.name }, { "track_index", trackPosition (id) } });
    if (auto* facade = vm.engineFacade())
        facade->triggerPluginRefresh();
    return true;
}

// Only a negative index is refused here; the upper end is left to the engine. A refused move
// raises no refresh.
bool TrackHeaderViewModel::movePlugin (std::int64_t id, const ChainSlot& slot, int newIndex)
{
    auto engine = bridge();
    if (engine == nullptr || newIndex < 0 || ! engine->movePlugin (engineId (id), slot.id, newIndex))
        return false;
    if (auto* facade = vm.engineFacade())
        facade->triggerPluginRefresh();
    return true;
}

bool TrackHeaderViewModel::showPluginEditor (std::int64_t id, const ChainSlot& slot)
{
    auto engine = bridge();
    if (engine == nullptr)
        return false;
    // Checked before the engine call, so no editor opens during an auto-mix and no opening is
    // counted.
    if (auto* facade = vm.engineFacade(); facade != nullptr && facade->isAutoMixActive.get())
    {
        log ("Skipping showPluginUI for '" + slot.name + "' because auto-mix is active");
        return false;
    }
    engine->showPluginUIForTrackById (engineId (id), slot.id);
    Analytics::shared().track ("plugin_opened", { { "plugin_name", slot.name }, { "track_index", trackPosition (id) } });
    return true;
}

void TrackHeaderViewModel::hidePluginEditor (std::int64_t id, const ChainSlot& slot)
{
    if (auto engine = bridge())
        engine->hidePluginUIForTrackById (engineId (id), slot.id);
}

std::vector<AvailablePluginInfo> TrackHeaderViewModel::availablePlugins() const
{
    auto* facade = vm.engineFacade();
    if (facade == nullptr)
        return {};
    // The cached text comes first because it needs neither an engine nor a new query.
    if (const auto& cached = facade->cachedAvailablePluginsJSON())
        return AvailablePluginInfo::parseCatalogue (*cached);
    auto engine = bridge();
    const auto answer = engine != nullptr ? engine->getAvailablePlugins() : std::nullopt;
    return answer ? AvailablePluginInfo::parseCatalogue (*answer) : std::vector<AvailablePluginInfo> {};
}

std::vector<AvailablePluginInfo> TrackHeaderViewModel::pluginCatalogue() const
{
    auto* facade = vm.engineFacade();
    return facade != nullptr ? AvailablePluginCache::shared().load (*facade) : std::vector<AvailablePluginInfo> {};
}

Connection TrackHeaderViewModel::onPluginsChanged (std::function<void()> listener)
{
    return onPluginsChanged ([listener = std::move (listener)] (std::int64_t) { listener(); });
}

// Reads names without the bypass state: for five plug-ins this is one engine query, where
// pluginChain() makes six.
std::vector<std::string> TrackHeaderViewModel::pluginNames (std::int64_t id) const
{
    auto engine = bridge();
    if (engine == nullptr)
        return {};
    std::vector<std::string> names;
    for (auto& slot : parseChain (id == masterId ? engine->pluginsForMaster() : engine->pluginsForTrack (engineId (id))))
        names.push_back (std::move (slot.name));
    return names;
}

// The waveform view drops both stored curves of the track. The volume and pan views fetch their
// own curve from the engine and leave the other one as it is.
void TrackHeaderViewModel::loadAutomationData (std::int64_t id, TrackViewMode mode)
{
    const auto volumeKey = AutomationLaneController::trackCurveKey (id, TrackViewMode::volume);
    const auto panKey = AutomationLaneController::trackCurveKey (id, TrackViewMode::pan);
    if (mode == TrackViewMode::waveform)
    {
        vm.trackAutomationData.modify ([&] (auto& data) {
            data.erase (volumeKey);
            data.erase (panKey);
        });
        return;
    }
    auto engine = bridge();
    if (engine == nullptr)
    {
        log ("No engine to read the lane's curve from");
        return;
    }
    const auto key = mode == TrackViewMode::volume ? volumeKey : panKey;
    const auto answer = engine->getAutomationCurveData (std::to_string (id), mode == TrackViewMode::volume ? "Volume" : "Pan", "VolPan");
    const auto stored = vm.trackAutomationData->find (key);
    // Worked out before modify(), while the iterator still belongs to the unchanged map. An empty
    // text and "[]" both count as no curve.
    const bool substantial = stored != vm.trackAutomationData->end() && ! stored->second.empty() && stored->second != "[]";
    // A curve with points replaces what is stored. An answer of "[]" is stored only when no real
    // curve is there, so it does not wipe one out. No answer at all keeps a real curve and erases
    // an empty entry.
    vm.trackAutomationData.modify ([&] (auto& data) {
        if (answer && ! answer->empty() && *answer != "[]")
            data[key] = *answer;
        else if (answer && ! substantial)
            data[key] = *answer;
        else if (! answer && ! substantial)
            data.erase (key);
    });
}

} // namespace korimbale
