// The plug-in actions on a chain as it is: reading an instance's parameters,
// removing, listing and selecting instances, presets by number and the
// instrument's preset chosen for generated notes.
#include "PluginActions.h"

#include "../../Assistant/Actions/NameResolver.h"
#include "../../Assistant/MusicContextRules.h"
#include "../../Utils/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korimbale
{

namespace plugins
{
using actions::lower;

namespace
{
// Reads a field as an exact 64-bit whole number. A missing key, a non-number, a fraction or a
// value too large gives none, so the caller can refuse it instead of working with a rounded
// number.
std::optional<std::int64_t> integral (const json::Json& p, const char* key)
{
    // The key is checked first because p is const: subscripting cannot create a missing entry
    // there.
    if (! p.is_object() || ! p.contains (key) || ! p[key].is_number())
        return std::nullopt;
    const auto& v = p[key];
    // An unsigned value above the signed maximum is turned away before the conversion, which would
    // otherwise wrap it to a negative number.
    if (v.is_number_integer())
        return v.is_number_unsigned() && v.get<std::uint64_t>() > (std::uint64_t) std::numeric_limits<std::int64_t>::max() ? std::nullopt
                                                                                                                           : std::optional<std::int64_t> (v.get<std::int64_t>());
    const auto d = v.get<double>();
    // The bound lies just under 2^63 (about 9.223e18), so the cast below stays in range; casting a
    // larger double would be undefined. With these tests 12.0 gives 12, while 12.5 and NaN give
    // none.
    if (! std::isfinite (d) || d != std::trunc (d) || std::abs (d) >= 9.2e18)
        return std::nullopt;
    return (std::int64_t) d;
}
} // namespace

// Turns a track reference into the address the engine calls use, or into a finished failure answer
// that the caller returns unchanged. The rest of an action can then treat the master and ordinary
// tracks alike.
std::variant<PluginTarget, ActionResult> targetOf (const actions::TrackRef& ref, actions::ActionRun& run)
{
    // The master is recognised before the track lookup, whatever the case or outer spaces, so "
    // Master " means the master chain even if a track carries that name.
    if (lower (actions::trim (ref.text)) == "master")
        return PluginTarget { ref.text, "master", "master track", true, std::nullopt };
    const auto lookup = run.track (ref);
    if (! lookup.track)
        return run.failed (lookup.refusal, lookup.details);
    return PluginTarget { ref.text, std::to_string (lookup.track->engineTrackId), lookup.track->name, false, lookup.track };
}

// Finds one instance in the chain by name, or words the refusal. The entry in the result points
// into the chain passed in, so that chain must outlive the result and stay unmodified while the
// entry is used.
InstanceLookup instanceNamed (const json::Json& chain, const std::string& asked, const std::string& where)
{
    std::vector<actions::Candidate> candidates;
    // One candidate is pushed per chain entry, nameless ones included, so an index from the
    // resolver is also an index into the chain. Skipping an entry here would make later indices
    // address the wrong instance.
    for (const auto& e : chain)
        candidates.push_back ({ nameOf (e), instanceIdOf (e) });
    const auto r = actions::resolveName (asked, candidates, actions::ResolveRules { true, std::nullopt });
    InstanceLookup out;
    if (r.found())
    {
        out.entry = &chain[r.index];
        return out;
    }
    // A person tells instances of one name apart by their place in the chain.
    std::vector<std::string> names, all;
    for (const auto i : r.candidates)
    {
        // Slots are counted from one: two instances called Echo at indices 0 and 2 are offered as
        // "Echo in slot 1" and "Echo in slot 3".
        names.push_back (candidates[i].name + " in slot " + std::to_string (i + 1));
        // An entry without an id is still named in the question but adds nothing here, so this
        // list can be shorter than the names and must not be matched to them by position.
        if (candidates[i].id)
            out.candidateIds.push_back (*candidates[i].id);
    }
    for (const auto& c : candidates)
        all.push_back (c.name);
    // An ambiguous name becomes a bare question. Otherwise the refusal lists the whole chain and
    // adds the close matches if the resolver returned some.
    out.ambiguous = r.outcome == actions::Resolution::Outcome::ambiguous;
    if (out.ambiguous)
        out.refusal = "Which plug-in on " + where + ": " + actions::alternatives (names) + "?";
    else
        out.refusal = "Plugin '" + asked + "' not found on " + where + " (" + (all.empty() ? std::string ("it has no plug-ins") : "it has " + quoted (all)) + ")"
                      + (names.empty() ? std::string() : ". Which plug-in: " + actions::alternatives (names) + "?");
    return out;
}

// Reads the chain afresh from the engine on each call. No answer, unreadable text and a non-array
// all give an empty array, so an empty result does not prove that the track has no plug-ins.
json::Json chainOf (ZorviEngineBindings& engine, const PluginTarget& target)
{
    const auto text = target.master ? engine.pluginsForMaster() : engine.pluginsForTrack (target.engineId);
    auto out = json::Json::array();
    if (! text)
        return out;
    const auto parsed = json::parse (*text);
    if (! parsed || ! parsed->is_array())
        return out;
    // Entries that are not objects are dropped, so slot numbers built from this array count the
    // kept entries.
    for (const auto& e : *parsed)
        if (e.is_object())
            out.push_back (e);
    return out;
}

// Ids are handled as text throughout, whichever form the engine lists them in: {"id": 7} gives
// "7", and {"id": "", "pluginId": "x"} gives "x". None means the instance cannot be addressed in
// later engine calls.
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
    // Reached when "id" is missing, empty or of another type; here a string is required.
    if (const auto id = entry.find ("pluginId"); id != entry.end() && id->is_string() && ! id->get<std::string>().empty())
        return id->get<std::string>();
    return std::nullopt;
}

// An absent or non-string name gives an empty string, which callers test for: the listing skips
// such an entry, and setting a preset keeps the name that was asked for.
std::string nameOf (const json::Json& entry)
{
    const auto it = entry.find ("name");
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A snapshot for comparing a chain before and after a change. Instances without an id are left
// out, so they cannot be recognised as new or as removed.
std::set<std::string> instanceIds (const json::Json& chain)
{
    std::set<std::string> out;
    for (const auto& e : chain)
        if (const auto id = instanceIdOf (e))
            out.insert (*id);
    return out;
}

// With several instances of one name the first in chain order wins, without a question. The
// pointer refers into the given chain and becomes invalid when that chain is reassigned.
const json::Json* entryNamed (const json::Json& chain, const std::string& name)
{
    for (const auto& e : chain)
        if (sameName (nameOf (e), name))
            return &e;
    return nullptr;
}

// A failed read and an instance without parameters both come back as an empty object, so callers
// can look up ids without a separate error path.
json::Json currentValues (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId)
{
    const auto text = engine.getPluginParametersForTrack (engineId, instanceId);
    if (! text)
        return json::Json::object();
    const auto parsed = json::parse (*text);
    return parsed && parsed->is_object() ? *parsed : json::Json::object();
}

// Writes the values in one call, then reads the instance back. The engine's yes or no goes into
// accepted, while held and mismatched come from the read-back, so the two can disagree and both
// need to be looked at.
Applied applyValues (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId, const json::OrderedJson& values)
{
    Applied out;
    // With nothing to send, the engine is not called at all; the result counts as accepted and its
    // other fields keep their defaults.
    if (values.empty())
    {
        out.accepted = true;
        return out;
    }
    out.accepted = engine.updatePluginParameters (engineId, instanceId, values.dump());
    // The read-back happens even when the engine refused the update, so values that took effect
    // anyway are still reported.
    const auto current = currentValues (engine, engineId, instanceId);
    out.currentValuesJson = current.dump();
    // Only requested ids that the engine lists afterwards get into held; an id it does not know is
    // absent there rather than null.
    for (const auto& [id, value] : values.items())
        if (const auto it = current.find (id); it != current.end())
            out.held[id] = *it;
    out.mismatched = diffRequestedVsCurrentPluginParameters (values, current);
    return out;
}

// Works out the loaded preset from the instance's saved state, first from its preset parameter and
// then from the id of the last loaded preset. None means it could not be determined, not that no
// preset is loaded.
std::optional<HeldPreset> heldPreset (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId)
{
    const auto answer = engine.getPluginStateInformation (engineId, instanceId);
    if (! answer)
        return std::nullopt;
    // Both parts of the answer are needed: the catalogue gives the range of valid numbers and
    // their names, and the state data says which one is held.
    const auto catalogue = MusicContextRules::presetCatalogFromStateAnswer (*answer);
    const auto doc = json::parse (*answer);
    if (! catalogue || ! doc || ! doc->is_object() || ! doc->contains ("stateData") || ! (*doc)["stateData"].is_string())
        return std::nullopt;
    const auto data = (*doc)["stateData"].get<std::string>();
    // State data containing '<' is taken as XML text already; anything else is unpacked first.
    const auto xml = data.find ('<') != std::string::npos ? std::optional<std::string> (data) : MusicContextRules::unpackPluginStateXml (data);
    if (! xml)
        return std::nullopt;
    const auto root = juce::XmlDocument::parse (utf8 (*xml));
    if (root == nullptr)
        return std::nullopt;
    // A preset's position in the catalogue serves as its number; an entry without a usable name
    // gives an empty string.
    const auto nameAt = [&catalogue] (std::size_t i) {
        const auto& e = (*catalogue)[i];
        return e.is_object() && e.contains ("name") && e["name"].is_string() ? e["name"].get<std::string>() : std::string();
    };
    // The program is the instrument's preset parameter (its saved value is
    // the preset's number); the preset it last loaded is beside it.
    for (const auto* param : root->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "preset_index")
        {
            const auto value = param->getDoubleAttribute ("value", -1.0);
            const auto index = (int) std::lround (value);
            // The number is saved as a decimal, so a tiny deviation is tolerated: 4.0004 counts as
            // preset 4, while 4.3 does not. A missing value reads as -1 and fails the first test.
            // A rejected value does not end the search, which goes on to currentPresetId.
            if (index >= 0 && (std::size_t) index < catalogue->size() && std::abs (value - index) < 1.0e-3)
                return HeldPreset { index, nameAt ((std::size_t) index) };
        }
    if (! root->hasAttribute ("currentPresetId"))
        return std::nullopt;
    const auto current = root->getStringAttribute ("currentPresetId").toStdString();
    // The stored id is compared as text, and the position of the first matching entry becomes the
    // preset number.
    for (std::size_t i = 0; i < catalogue->size(); ++i)
    {
        const auto& e = (*catalogue)[i];
        if (e.is_object() && e.contains ("id") && e["id"].is_string() && e["id"].get<std::string>() == current)
            return HeldPreset { (int) i, e.contains ("name") && e["name"].is_string() ? e["name"].get<std::string>() : std::string() };
    }
    return std::nullopt;
}

// Translates a preset name into the number the engine takes. The result holds either an index with
// the preset's own name or a refusal worded to sit inside a longer message, so callers test the
// index first.
PresetLookup presetNamed (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId, const std::string& pluginName,
                          const std::string& asked)
{
    // The instrument's own catalogue (its state's list, numbered as its
    // program), else the plug-in type's list of presets.
    std::vector<PresetEntry> presets;
    if (const auto answer = engine.getPluginStateInformation (engineId, instanceId))
        if (const auto catalogue = MusicContextRules::presetCatalogFromStateAnswer (*answer))
            presets = presetEntriesFromCatalogue (*catalogue);
    // The type's list is asked for only when the instance's state gave no entries; the two lists
    // are not merged.
    if (presets.empty())
        if (const auto list = engine.getPluginPresets (pluginName))
            presets = presetEntriesFromPresetList (*list);
    std::vector<actions::Candidate> candidates;
    for (const auto& p : presets)
        candidates.push_back ({ p.name, std::nullopt });
    // The candidates run parallel to presets, so the resolver's index selects the entry directly.
    const auto r = actions::resolveName (asked, candidates, actions::ResolveRules { false, std::nullopt });
    PresetLookup out;
    if (r.found())
    {
        // The entry's own number is returned, not its position in the list, since the two need not
        // be equal.
        out.index = presets[r.index].number;
        out.name = presets[r.index].name;
        return out;
    }
    std::vector<std::string> names;
    for (const auto i : r.candidates)
        names.push_back (presets[i].name);
    if (r.outcome == actions::Resolution::Outcome::ambiguous)
    {
        out.refusal = "Which preset of " + pluginName + ": " + actions::alternatives (names) + "?";
        return out;
    }
    if (presets.empty())
        out.refusal = pluginName + " lists no presets, so none is named '" + asked + "'";
    else
        out.refusal = pluginName + " has no preset named '" + asked + "'"
                      + (names.empty() ? std::string() : " (did you mean " + actions::alternatives (names) + "?)");
    return out;
}

// Formats names for messages: Echo and Hall become ["Echo", "Hall"], and no items give [].
std::string quoted (const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i > 0 ? ", \"" : "\"") + items[i] + "\"";
    return out + "]";
}

// Separates a preset request from the other settings. Without a preset key, or with unreadable
// settings, the result stays at its defaults; otherwise exactly one of index, name or refusal is
// filled, and otherKeys lists what else was asked for.
PresetRequest presetRequestIn (const std::optional<std::string>& settingsJson)
{
    PresetRequest out;
    if (! settingsJson)
        return out;
    const auto parsed = json::parse (*settingsJson);
    if (! parsed || ! parsed->is_object())
        return out;
    // A preset by its number ("preset_index") or by its name (that key as a
    // name, or "preset_name", "presetName", "preset").
    static const char* const keys[] = { "preset_index", "preset_name", "presetName", "preset" };
    // The order of the keys is their priority: with both "preset_index" and "preset" present, the
    // first is used. The object test also lets this be called on a "parameters" value of another
    // type.
    const auto presetKeyIn = [] (const json::Json& o) -> const char* {
        for (const auto* k : keys)
            if (o.is_object() && o.contains (k))
                return k;
        return nullptr;
    };
    // A preset key at the top level wins over one inside "parameters". The holder points into
    // parsed, so no copy is made and parsed must stay alive to the end.
    const json::Json* holder = &*parsed;
    if (presetKeyIn (*parsed) == nullptr && parsed->contains ("parameters") && presetKeyIn ((*parsed)["parameters"]) != nullptr)
        holder = &(*parsed)["parameters"];
    const auto* key = presetKeyIn (*holder);
    if (key == nullptr)
        return out;
    const auto& given = (*holder)[key];
    // Text is trimmed before it is read as a number, and text that is no number becomes a name.
    // Numbers go through integral, so 2.0 is preset 2, while 2.5, true and an empty string are
    // refused.
    const auto text = given.is_string() ? actions::trim (given.get<std::string>()) : std::string();
    const auto index = given.is_string() ? parseInteger (text) : integral (*holder, key);
    if (given.is_string() && ! index && ! text.empty())
        out.name = text;
    else if (! index)
        out.refusal = "Refused the preset " + given.dump() + ": it is no preset number or name";
    else if (*index < 0 || *index > std::numeric_limits<int>::max())
        out.refusal = "Refused preset " + std::to_string (*index) + ": it is outside the range of preset numbers";
    else
        out.index = (int) *index;
    // "plugin" only names the instrument the settings are for: no parameter
    // the preset overrides, flat or beside "parameters".
    for (const auto& [k, v] : holder->items())
        if (k != key && k != "plugin")
            out.otherKeys.push_back (k);
    // When the preset sat inside "parameters", its outer neighbours are collected too:
    // {"parameters": {"preset_index": 3, "mix": 0.5}, "bypass": true} gives index 3 with "mix" and
    // "bypass" as other keys. A second preset key also lands there.
    if (holder != &*parsed)
        for (const auto& [k, v] : parsed->items())
            if (k != "parameters" && k != "plugin")
                out.otherKeys.push_back (k);
    return out;
}
} // namespace plugins

namespace actions
{
using namespace plugins;

//==============================================================================
Task<ActionResult> PluginActions::perform (GetPluginParameters params, ActionRun& run)
{
    auto engine = run.session.bridge();
    // The remapped name is what gets searched for and reported, so the answer may show a different
    // name from the one in the request.
    const auto requested = remapToBuiltInPlugin (params.plugin.text);
    const auto targeted = targetOf (params.track, run);
    if (const auto* refusal = std::get_if<ActionResult> (&targeted))
        co_return *refusal;
    const auto target = std::get<PluginTarget> (targeted);

    auto lookup = requested;
    auto chain = chainOf (*engine, target);
    const json::Json* entry = entryNamed (chain, lookup);
    if (entry == nullptr)
    {
        // The catalogue is consulted only when the chain has no instance of the requested name. If
        // it offers no choice, the request itself stays the name to add.
        const auto choice = choosePluginFor (requested, catalogue (*engine, run.session));
        if (choice.chosen)
            lookup = *choice.chosen;
        // The chosen name may belong to an instance already in the chain; finding it here avoids
        // adding a second one.
        entry = entryNamed (chain, lookup);
    }
    std::optional<std::string> added;
    const json::Json refusal { { "trackIdentifier", target.identifier }, { "trackId", target.engineId }, { "pluginName", requested } };
    if (entry == nullptr)
    {
        // A read of a plug-in that is not there adds it to read it, and takes
        // it off again when it cannot be read.
        log (juce::String::fromUTF8 ("🔌 get_plugin_parameters: '") + utf8 (lookup) + "' not on " + utf8 (target.label) + ", auto-adding it first");
        // The snapshot must be taken before the addition, otherwise the new instance would count
        // as an old one and could be neither located nor removed.
        const auto before = instanceIds (chain);
        if (! engine->addPluginToTrack (target.engineId, lookup))
            co_return run.failed ("Could not add '" + lookup + "' to " + target.label + " to inspect its parameters. Nothing was changed.", refusal);
        auto locating = locateNewInstance (run, target, before, lookup);
        added = co_await locating;
        // Waiting gives control back to the scheduler, and the engine may be gone on return, so
        // the pointer is fetched and tested again before use.
        engine = run.session.bridge();
        if (engine == nullptr)
            co_return run.failed ("The engine went away while " + lookup + " was being read");
        if (auto* m = run.session.manager())
            m->triggerPluginRefresh();
        // Reassigning the chain invalidates pointers into the old one, so the entry is looked up
        // again by the located id and not by name, which an older instance might share.
        chain = chainOf (*engine, target);
        entry = nullptr;
        for (const auto& e : chain)
            if (added && instanceIdOf (e) == added)
                entry = &e;
        if (entry == nullptr)
        {
            // The engine took something that does not show as asked: every
            // instance that was not there before comes off.
            bool removedAll = true;
            // The removal call stands left of && so that it runs for every new id; the other way
            // round, one failed removal would keep the remaining ones from being tried.
            for (const auto& id : instanceIds (chain))
                if (before.count (id) == 0)
                    removedAll = engine->removePluginFromTrack (target.engineId, id) && removedAll;
            co_return run.failed ("Could not add '" + lookup + "' to " + target.label + " to inspect its parameters."
                                      + (removedAll ? " Nothing was left on the track." : " What the engine added could not all be taken off again."),
                                  refusal);
        }
    }
    const auto instance = instanceIdOf (*entry);
    if (! instance)
        co_return run.failed ("Could not read " + lookup + " on " + target.label + ": the engine lists it without a way to address it");
    const auto current = currentValues (*engine, target.engineId, *instance);
    // Definitions are looked up under the name the engine lists for the instance, which may differ
    // from the requested one. If there are none, they are derived from the current values.
    auto defs = definitions (*engine, run.session, nameOf (*entry));
    if (! defs && ! current.empty())
        defs = definitionsFromValues (current);
    const bool any = defs && ! defs->empty();
    json::Json details { { "trackIdentifier", target.identifier },
                         { "trackId", target.engineId },
                         { "trackName", target.label },
                         { "pluginName", nameOf (*entry) },
                         { "pluginId", *instance },
                         { "currentParameters", current.dump() },
                         { "pluginParameters", any ? json::Json (*defs) : json::Json::array() },
                         { "nextStepHint", any ? "Now call " + toolCallOf (words::addPluginWithSettings)
                                                     + " using pluginSettings keyed by paramId from pluginParameters or currentParameters. Do not invent keys."
                                               : std::string ("No parameter definitions found. The plugin may not expose adjustable parameters.") } };
    // After a successful read the added instance stays on the track, and this flag tells the
    // caller that the chain has changed.
    if (added)
        details["addedToRead"] = true;
    const auto words = defs ? spokenWordSettings (current, *defs) : std::string();
    co_return run.succeeded ("Fetched parameters for " + nameOf (*entry) + " on " + target.label + (words.empty() ? std::string() : " (" + words + ")")
                                 + (added ? " (it was not on the track, so it was added there)" : std::string()),
                             details);
}

//==============================================================================
Task<ActionResult> PluginActions::perform (PluginOnTrack params, ActionRun& run)
{
    // Selecting and removing share the same lookup, so both refuse an ambiguous name instead of
    // taking the first match.
    const bool removing = params.query == ChainQuery::remove;
    auto engine = run.session.bridge();
    const auto& name = params.plugin.text;
    const auto targeted = targetOf (params.track, run);
    if (const auto* refusal = std::get_if<ActionResult> (&targeted))
        co_return *refusal;
    const auto target = std::get<PluginTarget> (targeted);
    const auto chain = chainOf (*engine, target);
    const auto found = instanceNamed (chain, name, target.label);
    if (found.entry == nullptr)
    {
        // A failed removal carries the candidate ids in its details, and so does an ambiguous
        // selection; a plug-in that was simply not found gets a hint on how to add it instead.
        if (removing)
            co_return run.failed ("Failed to remove " + name + " from " + target.label + ": " + found.refusal,
                                  { { "trackIdentifier", params.track.text }, { "pluginName", name }, { "pluginIds", found.candidateIds } });
        if (found.ambiguous)
            co_return run.failed (found.refusal, { { "trackIdentifier", params.track.text }, { "pluginName", name }, { "pluginIds", found.candidateIds } });
        co_return run.failed (found.refusal,
                              { { "trackIdentifier", params.track.text },
                                { "pluginName", name },
                                { "nextStepHint", "If you need this plugin, call " + toolCallOf (words::addPlugin) + " with {trackIdentifier, pluginName}. Do NOT use "
                                                      + std::string (words::selectPlugin) + " to add plugins." } });
    }
    const auto instance = instanceIdOf (*found.entry);
    const auto shown = nameOf (*found.entry);
    // Selecting sends nothing to the engine: it answers with the listed name and the id, and the
    // id list is empty if the entry has none.
    if (! removing)
    {
        std::vector<std::string> ids;
        if (instance)
            ids.push_back (*instance);
        co_return run.succeeded ("Selected " + shown + " on " + target.label, { { "trackIdentifier", params.track.text }, { "pluginName", shown }, { "pluginIds", ids } });
    }
    // The engine closes the removed instance's own editor as it removes it;
    // no other window is touched.
    if (! instance || ! engine->removePluginFromTrack (target.engineId, *instance))
        co_return run.failed ("Failed to remove " + shown + " from " + target.label);
    // The chain is read again, and the check goes by id because another instance of the same name
    // may rightly remain. The refresh comes before the verdict, so it is triggered in both cases.
    const auto after = instanceIds (chainOf (*engine, target));
    if (auto* m = run.session.manager())
        m->triggerPluginRefresh();
    if (after.count (*instance) != 0)
        co_return run.failed ("The engine answered that it removed " + shown + " from " + target.label + ", but it is still in the chain");
    co_return run.succeeded ("Removed " + shown + " from " + target.label, { { "pluginName", shown }, { "trackIdentifier", params.track.text }, { "pluginId", *instance } });
}

Task<ActionResult> PluginActions::perform (ListPlugins params, ActionRun& run)
{
    auto engine = run.session.bridge();
    const auto targeted = targetOf (params.track, run);
    if (const auto* refusal = std::get_if<ActionResult> (&targeted))
        co_return *refusal;
    const auto target = std::get<PluginTarget> (targeted);
    std::vector<std::string> names, ids;
    for (const auto& e : chainOf (*engine, target))
        if (const auto n = nameOf (e); ! n.empty())
        {
            // Names and ids stay parallel: a listed plug-in without an id gets an empty string in
            // its place, so position i means the same instance in both lists.
            names.push_back (n);
            ids.push_back (instanceIdOf (e).value_or (""));
        }
    std::string listText;
    for (const auto& n : names)
        listText += (listText.empty() ? "" : ", ") + n;
    if (listText.empty())
        listText = "No plugins";
    co_return run.succeeded (target.label + " has: " + listText, { { "pluginNames", names }, { "pluginIds", ids }, { "trackIdentifier", params.track.text } });
}

//==============================================================================
Task<ActionResult> PluginActions::perform (SetPluginPreset params, ActionRun& run)
{
    auto engine = run.session.bridge();
    const auto targeted = targetOf (params.track, run);
    if (const auto* refusal = std::get_if<ActionResult> (&targeted))
        co_return *refusal;
    const auto target = std::get<PluginTarget> (targeted);

    // An instance added a moment ago may show up in the chain a little later.
    std::optional<std::string> resolved;
    std::string refusal;
    // Up to three attempts, with a pause before the second and the third. An ambiguous name or a
    // match without an id is retried like a missing one, and the refusal kept is that of the last
    // attempt.
    for (int attempt = 0; attempt < 3 && ! resolved; ++attempt)
    {
        if (attempt > 0)
        {
            co_await assistant::pause (run.session.steps(), 0.1);
            // The engine can disappear during the pause, so the pointer from before it must not be
            // reused.
            engine = run.session.bridge();
            if (engine == nullptr)
                co_return run.failed ("Not run: the engine went away");
        }
        const auto chain = chainOf (*engine, target);
        const auto found = instanceNamed (chain, params.plugin.text, target.label);
        // Just the id is carried out of the loop, because the entry points into a chain that ends
        // with this attempt.
        if (found.entry != nullptr)
            resolved = instanceIdOf (*found.entry);
        refusal = found.refusal;
    }
    if (! resolved)
        co_return run.failed ("Failed to set preset for " + params.plugin.text + " on " + target.label + ": " + refusal);
    const auto id = *resolved;
    // The answer names the plug-in and the track as a person sees them; the
    // instance id is in the details.
    std::string pluginName = params.plugin.text;
    for (const auto& e : chainOf (*engine, target))
        if (instanceIdOf (e) == resolved && ! nameOf (e).empty())
            pluginName = nameOf (e);
    // A given number takes precedence over a name. The -1 never reaches the engine as a
    // placeholder: without a number, the name lookup either replaces it or ends the action before
    // a change is made.
    int n = params.preset ? (int) *params.preset : -1;
    if (! params.preset)
    {
        const auto named = presetNamed (*engine, target.engineId, id, pluginName, params.presetName.value_or (""));
        if (! named.index)
            co_return run.failed ("Failed to set preset '" + params.presetName.value_or ("") + "' for " + pluginName + " on " + target.label + ": "
                                  + named.refusal + ". Nothing was changed");
        n = *named.index;
    }
    if (! engine->setPluginPreset (target.engineId, id, n))
        co_return run.failed ("Failed to set preset " + std::to_string (n) + " for " + pluginName + " on " + target.label);
    if (auto* m = run.session.manager())
        m->triggerPluginRefresh();
    json::Json details { { "pluginId", id }, { "presetIndex", n }, { "trackIdentifier", params.track.text } };
    std::string named;
    // The engine's yes is checked against the instrument's state. If 5 was sent and the state
    // shows 2, the action fails with both numbers in the details; if the state cannot be read, it
    // succeeds without a preset name.
    if (const auto held = heldPreset (*engine, target.engineId, id))
    {
        details["presetName"] = held->name;
        details["heldPresetIndex"] = held->index;
        if (held->index != n)
            co_return run.failed ("The engine took preset " + std::to_string (n) + " for " + pluginName + " on " + target.label + ", but the instrument holds preset "
                                      + std::to_string (held->index) + " (" + held->name + ")",
                                  details);
        named = " (" + held->name + ")";
    }
    co_return run.succeeded ("Set preset " + std::to_string (n) + named + " for " + pluginName + " on " + target.label, details);
}

std::optional<int> PluginActions::inferBestDravoPresetIndex (const std::string& description, ActionRun& run)
{
    auto engine = run.session.bridge();
    if (engine == nullptr)
        return std::nullopt;
    // Every chain of the session, the master first, until an instrument's
    // state gives its catalogue.
    std::vector<PluginTarget> targets { PluginTarget { "master", "master", "master track", true, std::nullopt } };
    for (const auto& t : run.tracks())
        targets.push_back (PluginTarget { t.name, std::to_string (t.engineTrackId), t.name, false, t });
    std::vector<PresetEntry> presets;
    for (const auto& target : targets)
    {
        for (const auto& e : chainOf (*engine, target))
        {
            const auto id = instanceIdOf (e);
            // The match is a case-insensitive part of the name, so "DRAVO 2" qualifies as well; an
            // instance without an id is skipped because its state cannot be requested.
            if (! id || lower (nameOf (e)).find ("dravo") == std::string::npos)
                continue;
            // An unreadable state or an empty catalogue leaves presets empty, and the search moves
            // on to the next matching instance.
            if (const auto answer = engine->getPluginStateInformation (target.engineId, *id))
                if (const auto list = MusicContextRules::presetCatalogFromStateAnswer (*answer))
                    presets = presetEntriesFromCatalogue (*list);
            if (! presets.empty())
                break;
        }
        // The inner break leaves just one chain; this one stops the walk over the targets, so the
        // first usable catalogue is kept.
        if (! presets.empty())
            break;
    }
    // With no usable instance in the session, the type's own preset list is used, so a number can
    // be inferred before the instrument is on a track.
    if (presets.empty())
        if (const auto list = engine->getPluginPresets ("Dravo"))
            presets = presetEntriesFromPresetList (*list);
    return inferBestPresetIndex (description, presets);
}

} // namespace actions
} // namespace korimbale
