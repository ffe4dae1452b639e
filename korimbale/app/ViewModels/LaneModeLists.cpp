/*
 * Reads the track's plug-ins, their parameters and their curves from the engine as JSON text,
 * keeping the entries that have the expected shape. The parameter load and the scan for curves
 * both walk lists read earlier, so loadPlugins has to run before a scan can find anything. The two
 * select methods leave those lists alone: they write the lane's mode, plug-in target and curve
 * text into the shared edit view model, under this track's id.
 */
#include "LaneModeLists.h"

#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "../Utils/NumberText.h"
#include "AutomationLaneController.h"

namespace korimbale
{

namespace
{
const TypeLog log ("TrackSidebarControlsView: ");

// Absent text stays an absent document, so callers test one optional before they look at the
// shape.
std::optional<json::Json> parsed (const std::optional<std::string>& text)
{
    return text ? json::parse (*text) : std::nullopt;
}
} // namespace

LaneModeLists::LaneModeLists (EditViewModel& e, std::int64_t id) : vm (e),
                                                                   engineTrackId (id) {}

void LaneModeLists::loadPlugins()
{
    // The local shared pointer keeps hold of the engine through both reads, the plug-ins and then
    // their parameters.
    std::shared_ptr<ZorviEngineBindings> engine;
    if (vm.engineFacade() != nullptr && vm.engineFacade()->isInitialized.get())
        engine = vm.engineFacade()->getEngineInstance();
    if (engine == nullptr)
    {
        log ("No engine available to list the track's plug-ins");
        plugins.clear();
        pluginParameters.clear();
        return;
    }
    // The list is built aside and assigned at the end, so an answer that is not an array still
    // replaces the old plug-ins, with an empty list.
    std::vector<PluginInfo> list;
    if (const auto doc = parsed (engine->pluginsForTrack (std::to_string (engineTrackId))); doc && doc->is_array())
        for (const auto& item : *doc)
        {
            if (! item.is_object())
                continue;
            const auto name = item.find ("name");
            if (name == item.end() || ! name->is_string())
                continue;
            // The name stands in when no usable id follows: { "name": "Delay", "id": 7 } gets the
            // id "7", while a missing or null id gives "Delay".
            std::string id = name->get<std::string>();
            if (const auto idValue = item.find ("id"); idValue != item.end())
            {
                // Integers are tested first because is_number() also holds for them; only
                // fractional values take the shortestText road.
                if (idValue->is_number_integer())
                    id = std::to_string (idValue->get<std::int64_t>());
                else if (idValue->is_number())
                    id = shortestText (idValue->get<double>());
                else if (idValue->is_string())
                    id = idValue->get<std::string>();
            }
            list.push_back ({ id, name->get<std::string>() });
        }
    plugins = list;
    log ("Loaded " + juce::String ((int) plugins.size()) + " plug-ins");
    loadPluginParameters (list, *engine);
}

// The engine is asked by plug-in name and the answer is kept by name, so instances with the same
// name share one entry. A plug-in whose answer has no "parameters" array gets no entry, while an
// empty array gives an empty one; lookups must allow for both.
void LaneModeLists::loadPluginParameters (const std::vector<PluginInfo>& list, ZorviEngineBindings& engine)
{
    std::map<std::string, std::vector<PluginParameter>> map;
    for (const auto& plugin : list)
    {
        const auto doc = parsed (engine.getPluginParameters (plugin.name));
        if (! doc || ! doc->is_object())
            continue;
        const auto params = doc->find ("parameters");
        if (params == doc->end() || ! params->is_array())
            continue;
        std::vector<PluginParameter> parameters;
        for (const auto& p : *params)
        {
            if (! p.is_object())
                continue;
            // Both texts are required: the name is what curves are asked for by, and paramId also
            // fills the parameter's id.
            const auto name = p.find ("name"), paramId = p.find ("paramId");
            if (name == p.end() || paramId == p.end() || ! name->is_string() || ! paramId->is_string())
                continue;
            // A setting of a few words (a filter's mode) has no lane: nothing automates it.
            if (p.contains ("values"))
                continue;
            // A bound that is missing or not a number takes the fallback, so a parameter without
            // any bounds runs from 0 to 1 with 0.5 as its default.
            const auto number = [&p] (const char* key, double fallback) {
                const auto it = p.find (key);
                return it != p.end() && it->is_number() && ! it->is_boolean() ? it->get<double>() : fallback;
            };
            parameters.push_back ({ paramId->get<std::string>(), name->get<std::string>(), paramId->get<std::string>(), number ("minValue", 0.0),
                                    number ("maxValue", 1.0), number ("defaultValue", 0.5) });
        }
        map[plugin.name] = parameters;
    }
    pluginParameters = map;
}

// Asks the engine once for each listed parameter, so the cost grows with the plug-ins and their
// parameters. The result describes the lists as last loaded.
void LaneModeLists::scanForParametersWithAutomation()
{
    auto engine = vm.engineFacade() != nullptr ? vm.engineFacade()->getEngineInstance() : nullptr;
    if (engine == nullptr)
    {
        parametersWithAutomation.clear();
        return;
    }
    std::vector<AutomatedParameter> found;
    for (const auto& plugin : plugins)
    {
        const auto list = pluginParameters.find (plugin.name);
        if (list == pluginParameters.end())
            continue;
        for (const auto& parameter : list->second)
        {
            const auto answer = engine->getAutomationCurveData (std::to_string (engineTrackId), parameter.name, plugin.name);
            // An absent answer counts as no curve, like the two empty texts. The text is compared,
            // not parsed.
            if (answer && ! answer->empty() && *answer != "[]")
                found.push_back ({ plugin.name, plugin.id, parameter.name, parameter.paramId });
        }
    }
    parametersWithAutomation = found;
    log ("Found " + juce::String ((int) found.size()) + " automated parameters");
}

// Mode and target are written before the engine is looked for, which is why the choice survives a
// false return. In that case the curve text already stored for the parameter, if there is one,
// stays as it was.
bool LaneModeLists::selectPluginParameter (const PluginInfo& plugin, const PluginParameter& parameter)
{
    // The mode is volume for a plug-in parameter too; the target entry written next is what tells
    // the two apart.
    vm.trackViewModes.modify ([&] (auto& modes) { modes[engineTrackId] = TrackViewMode::volume; });
    vm.trackPluginAutomation.modify ([&] (auto& targets) {
        targets[engineTrackId] = TrackPluginAutomation { plugin.name, plugin.id, parameter.name, parameter.paramId, parameter.minValue, parameter.maxValue };
    });
    auto engine = vm.engineFacade() != nullptr ? vm.engineFacade()->getEngineInstance() : nullptr;
    if (engine == nullptr)
    {
        log ("No engine to read the parameter's curve from");
        return false;
    }
    const auto answer = engine->getAutomationCurveData (std::to_string (engineTrackId), parameter.name, plugin.name);
    const auto key = AutomationLaneController::pluginCurveKey (engineTrackId, plugin.name, parameter.name);
    vm.trackAutomationData.modify ([&] (auto& data) { data[key] = answer.value_or ("[]"); });
    return true;
}

// Undoes what selectPluginParameter stored for this track, then sets the mode; entries of other
// tracks stay.
void LaneModeLists::selectTrackMode (TrackViewMode mode)
{
    vm.trackPluginAutomation.modify ([&] (auto& targets) { targets.erase (engineTrackId); });
    vm.trackViewModes.modify ([&] (auto& modes) { modes[engineTrackId] = mode; });
    // The colon belongs to the prefix: without it track 1 would also match the keys of track 12.
    const auto prefix = std::to_string (engineTrackId) + ":";
    vm.trackAutomationData.modify ([&] (auto& data) {
        for (auto it = data.begin(); it != data.end();)
        {
            const auto& key = it->first;
            // A key with this prefix and exactly two colons counts as a plug-in curve: for track
            // 12, "12:Delay:Mix" is dropped and "12:volume" stays.
            const bool pluginCurve = key.rfind (prefix, 0) == 0 && std::count (key.begin(), key.end(), ':') == 2;
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
            // has no increment in its header.
            it = pluginCurve ? data.erase (it) : std::next (it);
        }
    });
}

} // namespace korimbale
