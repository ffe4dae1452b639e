#pragma once
// What the plug-in handlers read of a chain and how they set values: where an
// action works (the master or a track), the engine's chain documents,
// instance ids, values sent by parameter id and read back from the engine.
#include "ActionRun.h"
#include "PluginRules.h"

#include <set>

namespace korimbale::plugins
{

/** Where a plug-in action works: the master, or one track. */
struct PluginTarget
{
    std::string identifier, engineId, label;
    bool master = false;
    std::optional<Track> track;
};

/** "master" (any letter case), else the track the one resolver finds; the
    refusal otherwise. */
std::variant<PluginTarget, ActionResult> targetOf (const actions::TrackRef& ref, actions::ActionRun& run);

/** The target's chain: the engine's array of plug-in objects, else empty. */
json::Json chainOf (ZorviEngineBindings& engine, const PluginTarget& target);

/** An entry's instance id: "id" as text or number, else "pluginId" as text. */
std::optional<std::string> instanceIdOf (const json::Json& entry);
std::string nameOf (const json::Json& entry);
std::set<std::string> instanceIds (const json::Json& chain);
/** The first entry named like `name` (ignoring case), or null. */
const json::Json* entryNamed (const json::Json& chain, const std::string& name);

/** The instance a request names on a chain: its id, its name (any letter
    case), its 1-based place, or the whole words of one name; none, with the
    refusal, otherwise. */
struct InstanceLookup
{
    const json::Json* entry = nullptr;
    std::string refusal;
    /** More than one instance fits: the refusal asks which, by its place
        in the chain; their instance ids are these. */
    bool ambiguous = false;
    std::vector<std::string> candidateIds;
};
InstanceLookup instanceNamed (const json::Json& chain, const std::string& asked, const std::string& where);

/** The instance's current values, parameter id to number; empty when the engine has none. */
json::Json currentValues (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId);

/** Values sent to one instance by parameter id, then read back. */
struct Applied
{
    bool accepted = false;
    /** Parameter id to the value the engine holds now, for every id sent. */
    json::Json held = json::Json::object();
    std::vector<std::string> mismatched;
    std::string currentValuesJson = "{}";
};
Applied applyValues (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId, const json::OrderedJson& values);

/** The instance's preset as its saved state holds it (the instrument keeps
    its current preset's id beside the catalogue): position and name. */
struct HeldPreset
{
    int index = -1;
    std::string name;
};
std::optional<HeldPreset> heldPreset (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId);

std::string quoted (const std::vector<std::string>& items);

/** A preset of an instance by its name: its own catalogue's (the
    instrument's state), else its type's list; the exact name, else the
    whole words of one name. A refusal that asks which, or names what it
    may have meant, otherwise. */
struct PresetLookup
{
    std::optional<int> index;
    std::string name;
    std::string refusal;
};
PresetLookup presetNamed (ZorviEngineBindings& engine, const std::string& engineId, const std::string& instanceId, const std::string& pluginName,
                          const std::string& asked);

/** The preset of a settings text, at its top or under "parameters": a
    number ("preset_index"), or a name (that key as a name, "preset_name",
    "presetName" or "preset"); a refusal text when it is neither. */
struct PresetRequest
{
    std::optional<int> index;
    std::optional<std::string> name;
    std::optional<std::string> refusal;
    /** The parameters of the settings a preset replaces (never the key that
        names the plug-in itself). */
    std::vector<std::string> otherKeys;
};
PresetRequest presetRequestIn (const std::optional<std::string>& settingsJson);

} // namespace korimbale::plugins
