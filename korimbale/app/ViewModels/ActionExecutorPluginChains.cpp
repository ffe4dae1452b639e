// The plug-in actions on a chain as it is: reading an instance's parameters,
// removing, listing and selecting instances, presets by number and the
// instrument's preset chosen for generated notes.
#include "ActionExecutorPluginChains.h"

#include "../Assistant/MusicContextRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korimbale
{

using namespace executor;

namespace plugins
{
// Reads the chain afresh from the engine on each call. No answer, text that does not parse and
// JSON that is not an array all come back as an empty array, and entries that are not objects are
// dropped, so callers can loop without checks but cannot tell an empty chain from an unreadable
// one.
json::Json chainOf (ZorviEngineBindings& engine, const ActionExecutor::Core::PluginTarget& target)
{
    const auto text = target.master ? engine.pluginsForMaster() : engine.pluginsForTrack (target.engineId);
    auto out = json::Json::array();
    if (! text)
        return out;
    const auto parsed = json::parse (*text);
    if (! parsed || ! parsed->is_array())
        return out;
    for (const auto& e : *parsed)
        if (e.is_object())
            out.push_back (e);
    return out;
}

// Gives the id as text, whatever form the engine used. A non-empty string "id" wins, then an
// integer "id", then a non-empty string "pluginId". For example {"id": 7} gives "7", and {"id":
// "", "pluginId": "p3"} gives "p3". An entry with none of these gives nullopt, and callers must
// handle that.
std::optional<std::string> instanceIdOf (const json::Json& entry)
{
    if (! entry.is_object())
        return std::nullopt;
    if (const auto id = entry.find ("id"); id != entry.end())
    {
        if (id->is_string() && ! id->get<std::string>().empty())
            return id->get<std::string>();
        if (id->is_number_integer())
            return std::to_string (id->get<std::int64_t>());
    }
    if (const auto id = entry.find ("pluginId"); id != entry.end() && id->is_string() && ! id->get<std::string>().empty())
        return id->get<std::string>();
    return std::nullopt;
}

// A missing name, or one that is not a string, becomes the empty string, so a caller that needs a
// real name has to test for empty.
std::string nameOf (const json::Json& entry)
{
    const auto it = entry.find ("name");
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A snapshot for comparing a chain before and after a change. Entries without an id are left out,
// so they can never show up as new or as removed.
std::set<std::string> instanceIds (const json::Json& chain)
{
    std::set<std::string> out;
    for (const auto& e : chain)
        if (const auto id = instanceIdOf (e))
            out.insert (*id);
    return out;
}

// Returns the first entry whose name matches under sameName, or null. The pointer points into the
// caller's chain: keep that object alive, and look the entry up again after assigning a new chain
// to it. Passing a temporary chain would leave the pointer dangling.
const json::Json* entryNamed (const json::Json& chain, const std::string& name)
{
    for (const auto& e : chain)
        if (sameName (nameOf (e), name))
            return &e;
    return nullptr;
}

// Always gives an object: a missing, unparsable or non-object answer becomes {}, so lookups by
// parameter id simply find nothing.
json::Json currentValues (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId)
{
    const auto text = engine.getPluginParametersForTrack (engineId, instanceId);
    if (! text)
        return json::Json::object();
    const auto parsed = json::parse (*text);
    return parsed && parsed->is_object() ? *parsed : json::Json::object();
}

// Sends the values, then reads the instance back, even when the engine refused them, so the result
// shows what the plug-in really holds. held takes just the requested ids that the read-back
// contains: asking for a and b when the engine reports a and c fills held with a alone. mismatched
// comes from comparing the request with the same read-back.
Applied applyValues (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId, const json::OrderedJson& values)
{
    Applied out;
    // Nothing to send counts as accepted, without calling the engine or reading back; the other
    // fields keep their defaults.
    if (values.empty())
    {
        out.accepted = true;
        return out;
    }
    out.accepted = engine.updatePluginParameters (engineId, instanceId, values.dump());
    const auto current = currentValues (engine, engineId, instanceId);
    out.currentValuesJson = current.dump();
    for (const auto& [id, value] : values.items())
        if (const auto it = current.find (id); it != current.end())
            out.held[id] = *it;
    out.mismatched = diffRequestedVsCurrentPluginParameters (values, current);
    return out;
}

// Works out from the instance's saved state which preset it holds. The same answer supplies the
// preset catalogue and the state itself, and both are needed. Nullopt means the preset could not
// be determined, not that none is loaded, so callers must not treat it as a failure to set one.
std::optional<HeldPreset> heldPreset (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId)
{
    const auto answer = engine.getPluginStateInformation (engineId, instanceId);
    if (! answer)
        return std::nullopt;
    const auto catalogue = MusicContextRules::presetCatalogFromStateAnswer (*answer);
    const auto doc = json::parse (*answer);
    if (! catalogue || ! doc || ! doc->is_object() || ! doc->contains ("stateData") || ! (*doc)["stateData"].is_string())
        return std::nullopt;
    const auto data = (*doc)["stateData"].get<std::string>();
    // The state data comes either as plain XML or packed. A '<' anywhere marks it as plain XML;
    // otherwise it is unpacked first.
    const auto xml = data.find ('<') != std::string::npos ? std::optional<std::string> (data) : MusicContextRules::unpackPluginStateXml (data);
    if (! xml)
        return std::nullopt;
    const auto root = juce::XmlDocument::parse (utf8 (*xml));
    if (root == nullptr)
        return std::nullopt;
    // The name may be empty when the catalogue entry has none, but the index is still returned
    // with it.
    const auto nameAt = [&catalogue] (std::size_t i) {
        const auto& e = (*catalogue)[i];
        return e.is_object() && e.contains ("name") && e["name"].is_string() ? e["name"].get<std::string>() : std::string();
    };
    // The program is the instrument's preset parameter (its saved value is
    // the preset's number); the preset it last loaded is beside it.
    for (const auto* param : root->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "preset_index")
        {
            // The value is stored as a floating-point number and is accepted only within 0.001 of
            // a whole number that lies inside the catalogue. 12.0004 gives preset 12, while 12.4
            // rounds to 12 but is 0.4 away and is passed over. A missing value reads as -1 and
            // fails the lower bound. After a rejected value the search goes on to currentPresetId
            // below.
            const auto value = param->getDoubleAttribute ("value", -1.0);
            const auto index = (int) std::lround (value);
            if (index >= 0 && (std::size_t) index < catalogue->size() && std::abs (value - index) < 1.0e-3)
                return HeldPreset { index, nameAt ((std::size_t) index) };
        }
    if (! root->hasAttribute ("currentPresetId"))
        return std::nullopt;
    const auto current = root->getStringAttribute ("currentPresetId").toStdString();
    // Here the preset is known by its id, so its number is its position in the catalogue: an id
    // found on the third entry gives index 2. That keeps both routes returning the same kind of
    // number.
    for (std::size_t i = 0; i < catalogue->size(); ++i)
    {
        const auto& e = (*catalogue)[i];
        if (e.is_object() && e.contains ("id") && e["id"].is_string() && e["id"].get<std::string>() == current)
            return HeldPreset { (int) i, e.contains ("name") && e["name"].is_string() ? e["name"].get<std::string>() : std::string() };
    }
    return std::nullopt;
}

// Lists items for a message: a and b give ["a", "b"], and an empty list gives [].
std::string quoted (const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i > 0 ? ", \"" : "\"") + items[i] + "\"";
    return out + "]";
}

// Three outcomes are possible: neither index nor refusal when the settings ask for no preset (or
// are missing or not an object), an index when the number is usable, or a refusal text when
// preset_index is there but cannot be used. Check refusal before concluding that no preset was
// asked for.
PresetRequest presetRequestIn (const std::optional<std::string>& settingsJson)
{
    PresetRequest out;
    if (! settingsJson)
        return out;
    const auto parsed = json::parse (*settingsJson);
    if (! parsed || ! parsed->is_object())
        return out;
    const json::Json* holder = &*parsed;
    // A preset_index at the top level wins; the one inside "parameters" is looked at only when the
    // top level has none.
    if (! parsed->contains ("preset_index") && parsed->contains ("parameters") && (*parsed)["parameters"].is_object()
        && (*parsed)["parameters"].contains ("preset_index"))
        holder = &(*parsed)["parameters"];
    if (! holder->contains ("preset_index"))
        return out;
    const auto index = integral (*holder, "preset_index");
    // The range is checked on the wide value before the cast to int, since narrowing first could
    // turn a huge number into a valid-looking preset.
    if (! index)
        out.refusal = "Refused preset_index " + (*holder)["preset_index"].dump() + ": it is no preset number";
    else if (*index < 0 || *index > std::numeric_limits<int>::max())
        out.refusal = "Refused preset_index " + std::to_string (*index) + ": it is outside the range of preset numbers";
    else
        out.index = (int) *index;
    // otherKeys tells the caller what else the settings asked for, and is filled even when the
    // number was refused. With a top-level preset_index, a "parameters" object beside it is listed
    // as one key.
    for (const auto& [k, v] : holder->items())
        if (k != "preset_index")
            out.otherKeys.push_back (k);
    // With a nested preset_index, the neighbours of "parameters" count as well: {"parameters":
    // {"preset_index": 4, "cutoff": 1}, "wet": 0.2} gives index 4 and the other keys cutoff and
    // wet.
    if (holder != &*parsed)
        for (const auto& [k, v] : parsed->items())
            if (k != "parameters")
                out.otherKeys.push_back (k);
    return out;
}
} // namespace plugins

using namespace plugins;

//==============================================================================
assistant::AssistantTask<ActionResult> ActionExecutor::Core::getPluginParameters (AIAction action, const Context& context)
{
    // A read that can change the chain: when the plug-in is absent it is added, awaited and then
    // read. The action is held by value so it survives the wait, while context is a reference and
    // is used only before it.
    auto engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Engine not available");
    const auto identifier = text (action.parameters, "trackIdentifier") ? text (action.parameters, "trackIdentifier") : text (action.parameters, "target");
    const auto name = text (action.parameters, "pluginName") ? text (action.parameters, "pluginName") : text (action.parameters, "param1");
    if (! identifier || trim (*identifier).empty())
        co_return failed (action, "Missing trackIdentifier");
    if (! name || trim (*name).empty())
        co_return failed (action, "Missing pluginName");
    const auto requested = remapToBuiltInPlugin (*name);
    const auto target = resolvePluginTarget (*identifier, context);
    if (! target)
        co_return failed (action, "Track '" + *identifier + "' not found");

    // The chain is searched for the requested name first, so an instance already there is used as
    // it is. Only when that fails is the name matched against the catalogue, and the chain
    // searched again under the chosen name.
    auto lookup = requested;
    auto chain = chainOf (*engine, *target);
    const json::Json* entry = entryNamed (chain, lookup);
    if (entry == nullptr)
    {
        const auto matches = findMatchingPlugins (requested, pluginCatalogue (*engine));
        if (const auto chosen = choosePlugin (requested, matches))
            lookup = *chosen;
        entry = entryNamed (chain, lookup);
    }
    std::optional<std::string> added;
    if (entry == nullptr)
    {
        // A read of a plug-in that is not there adds it to read it, and takes
        // it off again when it cannot be read.
        log (juce::String::fromUTF8 ("🔌 get_plugin_parameters: '") + utf8 (lookup) + "' not on " + utf8 (target->label) + ", auto-adding it first");
        // This must be taken before the add. The new instance is recognised as the id that is not
        // in this set, which also works when another instance of the same name is already on the
        // track.
        const auto before = instanceIds (chain);
        const json::Json refusal { { "trackIdentifier", *identifier }, { "trackId", target->engineId }, { "pluginName", requested } };
        if (! engine->addPluginToTrack (target->engineId, lookup))
            co_return failed (action, "Could not add '" + lookup + "' to " + target->label + " to inspect its parameters. Nothing was changed.", refusal);
        auto locating = locateNewInstance (*target, before, lookup);
        added = co_await locating;
        // The engine can go away while the coroutine is suspended, so the pointer from before the
        // wait is not reused.
        engine = bridge();
        if (engine == nullptr)
            co_return failed (action, "The engine went away while " + lookup + " was being read");
        if (auto* m = manager.get())
            m->triggerPluginRefresh();
        chain = chainOf (*engine, *target);
        // Assigning the new chain invalidated any pointer into the old one, so the entry is found
        // again by id. Testing added first matters: two empty optionals compare equal, and without
        // the test an entry lacking an id would match when nothing was located.
        entry = nullptr;
        for (const auto& e : chain)
            if (added && instanceIdOf (e) == added)
                entry = &e;
        if (entry == nullptr)
        {
            // The engine took something that does not show as asked: every
            // instance that was not there before comes off.
            bool removedAll = true;
            // The removal is called before removedAll is consulted, so one failure does not stop
            // the remaining removals. With 1 and 2 there before and 1, 2 and 5 now, only 5 is
            // taken off.
            for (const auto& id : instanceIds (chain))
                if (before.count (id) == 0)
                    removedAll = engine->removePluginFromTrack (target->engineId, id) && removedAll;
            co_return failed (action,
                              "Could not add '" + lookup + "' to " + target->label + " to inspect its parameters."
                                  + (removedAll ? " Nothing was left on the track." : " What the engine added could not all be taken off again."),
                              refusal);
        }
    }
    const auto instance = instanceIdOf (*entry);
    if (! instance)
        co_return failed (action, "Could not resolve pluginId for " + lookup + " on " + target->label);
    const auto current = currentValues (*engine, target->engineId, *instance);
    // Definitions from the engine are preferred. When there are none but the instance reports
    // values, definitions are built from those, so the caller still gets keys it can use.
    auto defs = pluginParameterDefinitions (*engine, nameOf (*entry));
    if (! defs && ! current.empty())
        defs = definitionsFromValues (current);
    const bool any = defs && ! defs->empty();
    // currentParameters is JSON packed as a string, whereas pluginParameters is a real array,
    // empty when there are no definitions.
    json::Json details { { "trackIdentifier", *identifier },
                         { "trackId", target->engineId },
                         { "trackName", target->label },
                         { "pluginName", nameOf (*entry) },
                         { "pluginId", *instance },
                         { "currentParameters", current.dump() },
                         { "pluginParameters", any ? json::Json (*defs) : json::Json::array() },
                         { "nextStepHint", any ? "Now call plugin_operation add_plugin_with_settings using pluginSettings keyed by paramId from pluginParameters or "
                                                 "currentParameters. Do not invent keys."
                                               : "No parameter definitions found. The plugin may not expose adjustable parameters." } };
    // After a successful read the added instance stays on the track, and this flag lets the caller
    // know the chain has changed.
    if (added)
        details["addedToRead"] = true;
    co_return succeeded (action,
                         "Fetched parameters for " + nameOf (*entry) + " on " + target->label
                             + (added ? " (it was not on the track, so it was added there)" : std::string()),
                         details);
}

//==============================================================================
ActionResult ActionExecutor::Core::removePlugin (const AIAction& action, const Context& context)
{
    auto engine = bridge();
    if (engine == nullptr)
    {
        log ("Engine not available for removing plugin");
        return failed (action, "Engine not available");
    }
    const auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
    {
        log ("Remove plugin missing track identifier");
        return failed (action, "Missing track identifier");
    }
    const auto name = text (action.parameters, "pluginName");
    if (! name)
    {
        log ("Remove plugin missing plugin name");
        return failed (action, "Missing plugin name");
    }
    log (juce::String::fromUTF8 ("🔌 Removing plugin '") + utf8 (*name) + "' from track: " + utf8 (*identifier));
    const auto target = resolvePluginTarget (*identifier, context);
    if (! target)
        return failed (action, "Track '" + *identifier + "' not found");

    // One instance: the one whose id was named, else the first of that name.
    const auto chain = chainOf (*engine, *target);
    // pluginName may hold an id or a name. Ids are tried over the whole chain first because a name
    // can be shared by several instances.
    std::optional<std::string> instance;
    for (const auto& e : chain)
        if (! instance && instanceIdOf (e) == *name)
            instance = *name;
    // A matching entry without an id leaves instance empty, which ends in the failure branch
    // below.
    if (! instance)
        if (const auto* e = entryNamed (chain, *name))
            instance = instanceIdOf (*e);
    // The engine closes the removed instance's own editor as it removes it;
    // no other window is touched.
    if (! instance || ! engine->removePluginFromTrack (target->engineId, *instance))
    {
        log (juce::String::fromUTF8 ("❌ Failed to remove plugin '") + utf8 (*name) + "' from track " + utf8 (*identifier));
        return failed (action, "Failed to remove " + *name + " from " + *identifier);
    }
    // The engine's yes is checked against a fresh read of the chain. The refresh comes before that
    // verdict so the display is updated even when the instance turns out to be still there.
    const auto after = instanceIds (chainOf (*engine, *target));
    if (auto* m = manager.get())
        m->triggerPluginRefresh();
    if (after.count (*instance) != 0)
        return failed (action, "The engine answered that it removed " + *name + " from " + target->label + ", but it is still in the chain");
    log (juce::String::fromUTF8 ("✅ Successfully removed plugin '") + utf8 (*name) + "' from " + utf8 (target->label));
    return succeeded (action, "Removed " + *name + " from " + target->label, { { "pluginName", *name }, { "trackIdentifier", *identifier }, { "pluginId", *instance } });
}

ActionResult ActionExecutor::Core::listPlugins (const AIAction& action, const Context& context)
{
    auto engine = bridge();
    if (engine == nullptr)
    {
        log ("Engine not available for listing plugins");
        return failed (action, "Engine not available");
    }
    const auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
    {
        log ("List plugins missing track identifier");
        return failed (action, "Missing track identifier");
    }
    log (juce::String::fromUTF8 ("🔌 Listing plugins for track: ") + utf8 (*identifier));
    const auto target = resolvePluginTarget (*identifier, context);
    if (! target)
        return failed (action, "Track '" + *identifier + "' not found");
    std::vector<std::string> names, ids;
    // The two lists run in parallel: pluginIds[i] belongs to pluginNames[i]. An unnamed entry is
    // left out of both, and a named one without an id gets an empty string, so the positions stay
    // aligned.
    for (const auto& e : chainOf (*engine, *target))
        if (const auto n = nameOf (e); ! n.empty())
        {
            names.push_back (n);
            ids.push_back (instanceIdOf (e).value_or (""));
        }
    std::string listText;
    for (const auto& n : names)
        listText += (listText.empty() ? "" : ", ") + n;
    if (listText.empty())
        listText = "No plugins";
    log (juce::String::fromUTF8 ("✅ Found ") + juce::String ((int) names.size()) + " plugins on " + utf8 (target->label) + ": " + utf8 (listText));
    return succeeded (action, target->label + " has: " + listText, { { "pluginNames", names }, { "pluginIds", ids }, { "trackIdentifier", *identifier } });
}

// Changes nothing in the engine: the result is the ids of every instance with that name, for the
// caller to work with.
ActionResult ActionExecutor::Core::selectPlugin (const AIAction& action, const Context& context)
{
    auto engine = bridge();
    if (engine == nullptr)
    {
        log ("Engine not available for selecting plugin");
        return failed (action, "Engine not available");
    }
    const auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
    {
        log ("Select plugin missing track identifier");
        return failed (action, "Missing track identifier");
    }
    const auto name = text (action.parameters, "pluginName");
    if (! name)
    {
        log ("Select plugin missing plugin name");
        return failed (action, "Missing plugin name");
    }
    log (juce::String::fromUTF8 ("🔌 Selecting plugin '") + utf8 (*name) + "' for track: " + utf8 (*identifier));
    const auto target = resolvePluginTarget (*identifier, context);
    if (! target)
        return failed (action, "Track '" + *identifier + "' not found");
    // The answer is parsed here instead of through chainOf so that a malformed list gets its own
    // error. No answer at all is read as an empty list and ends as "not found".
    const auto answer = target->master ? engine->pluginsForMaster() : engine->pluginsForTrack (target->engineId);
    const auto parsed = json::parse (answer.value_or ("[]"));
    if (! parsed || ! parsed->is_array())
        return failed (action, "Unable to parse plugin list for " + *identifier);
    std::vector<std::string> ids;
    // Kept apart from ids because a matching entry may have no id; the action then still succeeds,
    // with an empty pluginIds.
    bool any = false;
    for (const auto& e : *parsed)
        if (e.is_object() && sameName (nameOf (e), *name))
        {
            any = true;
            if (const auto id = instanceIdOf (e))
                ids.push_back (*id);
        }
    if (! any)
        return failed (action, "Plugin '" + *name + "' not found on " + *identifier,
                       { { "trackIdentifier", *identifier },
                         { "pluginName", *name },
                         { "nextStepHint", "If you need this plugin, call plugin_operation add_plugin with {trackIdentifier, pluginName}. Do NOT use "
                                           "select_plugin to add plugins." } });
    return succeeded (action, "Selected " + *name + " on " + *identifier, { { "trackIdentifier", *identifier }, { "pluginName", *name }, { "pluginIds", ids } });
}

//==============================================================================
assistant::AssistantTask<ActionResult> ActionExecutor::Core::setPluginPreset (AIAction action, const Context& context)
{
    auto engine = bridge();
    if (engine == nullptr)
    {
        log ("Engine not available for setting plugin preset");
        co_return failed (action, "Engine not available");
    }
    const auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
    {
        log ("Set plugin preset missing track identifier");
        co_return failed (action, "Missing track identifier");
    }
    const auto pluginId = text (action.parameters, "pluginId");
    if (! pluginId)
    {
        log ("Set plugin preset missing plugin ID/name");
        co_return failed (action, "Missing plugin ID/name");
    }
    const auto index = integral (action.parameters, "presetIndex");
    if (! index)
    {
        log ("Set plugin preset missing preset index");
        co_return failed (action, "Missing preset index");
    }
    // Checked before the cast below: 4294967296 cut to a 32-bit int would become 0 and quietly
    // select the first preset.
    if (*index < 0 || *index > std::numeric_limits<int>::max())
        co_return failed (action, "Refused preset index " + std::to_string (*index) + ": it is outside the range of preset numbers. Nothing was changed");
    const int n = (int) *index;
    log (juce::String::fromUTF8 ("🎹 Setting preset index ") + juce::String (n) + " for plugin '" + utf8 (*pluginId) + "' on track: " + utf8 (*identifier));
    const auto target = resolvePluginTarget (*identifier, context);
    if (! target)
        co_return failed (action, "Track '" + *identifier + "' not found");

    // An instance added a moment ago may show up in the chain a little later.
    std::optional<std::string> resolved;
    // The chain is read up to three times, with a pause of 0.1 before the second and third reads,
    // and the loop ends as soon as an instance is found.
    for (int attempt = 0; attempt < 3 && ! resolved; ++attempt)
    {
        if (attempt > 0)
        {
            co_await assistant::pause (steps, 0.1);
            // Fetched again after each pause, since the engine may have gone in the meantime.
            engine = bridge();
            if (engine == nullptr)
                co_return failed (action, "Not run: the engine went away");
        }
        const auto chain = chainOf (*engine, *target);
        // The strictest match goes first: exact id, then exact name, then the looser sameName. An
        // instance is therefore never passed over for another that merely has a similar name.
        for (const auto& e : chain)
            if (! resolved && instanceIdOf (e) == *pluginId)
                resolved = *pluginId;
        for (const auto& e : chain)
            if (! resolved && nameOf (e) == *pluginId)
                resolved = instanceIdOf (e);
        if (! resolved)
            if (const auto* e = entryNamed (chain, *pluginId))
                resolved = instanceIdOf (*e);
    }
    // When nothing matched, the text as given goes to the engine, which decides whether it knows
    // it.
    const auto id = resolved.value_or (*pluginId);
    if (! engine->setPluginPreset (target->engineId, id, n))
    {
        log (juce::String::fromUTF8 ("❌ Failed to set preset ") + juce::String (n) + " for plugin '" + utf8 (id) + "' on track " + utf8 (*identifier));
        co_return failed (action, "Failed to set preset for " + id + " on " + *identifier);
    }
    if (auto* m = manager.get())
        m->triggerPluginRefresh();
    json::Json details { { "pluginId", id }, { "presetIndex", n }, { "trackIdentifier", *identifier } };
    std::string named;
    // Reads back what the instrument really holds. If that is unknown, the engine's yes stands and
    // the message carries no preset name. If 5 was asked for and 3 is held, the action fails with
    // both numbers in the details, and the instrument is left as it is.
    if (const auto held = heldPreset (*engine, target->engineId, id))
    {
        details["presetName"] = held->name;
        details["heldPresetIndex"] = held->index;
        if (held->index != n)
            co_return failed (action, "The engine took preset " + std::to_string (n) + " for " + id + " on " + target->label + ", but the instrument holds preset " + std::to_string (held->index) + " (" + held->name + ")",
                              details);
        named = " (" + held->name + ")";
    }
    log (juce::String::fromUTF8 ("✅ Successfully set preset ") + juce::String (n) + " for plugin '" + utf8 (id) + "' on " + utf8 (target->label));
    co_return succeeded (action, "Set preset " + std::to_string (n) + named + " for " + id + " on " + target->label, details);
}

// Collects the presets to choose from, then leaves the choice to inferBestPresetIndex. Nullopt
// comes back at once when there is no engine.
std::optional<int> ActionExecutor::Core::inferBestDravoPresetIndex (const std::string& description, const Context& context)
{
    auto engine = bridge();
    if (engine == nullptr)
        return std::nullopt;
    // Every chain of the session, the master first, until an instrument's
    // state gives its catalogue.
    std::vector<PluginTarget> targets { PluginTarget { "master", "master", "master track", true, std::nullopt } };
    // The engine's numeric track id is turned into text because the chain and state calls take ids
    // as strings.
    for (const auto& t : liveTracks (context))
        targets.push_back (PluginTarget { t.name, std::to_string (t.engineTrackId), t.name, false, t });
    std::vector<PresetEntry> presets;
    for (const auto& target : targets)
    {
        for (const auto& e : chainOf (*engine, target))
        {
            const auto id = instanceIdOf (e);
            // The name is lower-cased and searched for the word anywhere in it, so longer names
            // containing it count too. Entries without an id are skipped because their state
            // cannot be asked for.
            if (! id || lower (nameOf (e)).find ("dravo") == std::string::npos)
                continue;
            if (const auto answer = engine->getPluginStateInformation (target.engineId, *id))
                if (const auto catalogue = MusicContextRules::presetCatalogFromStateAnswer (*answer))
                    presets = presetEntriesFromCatalogue (*catalogue);
            // An instance whose state yields no presets leaves the list empty and the search goes
            // on; the first one that yields some ends it. This break leaves only the current
            // chain, and the same test after the loop leaves the list of targets.
            if (! presets.empty())
                break;
        }
        if (! presets.empty())
            break;
    }
    // With no usable instance in the session, the engine's own preset list is used instead, so a
    // preset can be suggested before the instrument is on any track.
    if (presets.empty())
        if (const auto list = engine->getPluginPresets ("Dravo"))
            presets = presetEntriesFromPresetList (*list);
    return inferBestPresetIndex (description, presets);
}

} // namespace korimbale
