#pragma once
// What the plug-in handlers read of a chain and how they set values: the
// engine's chain documents, instance ids, values sent by parameter id and
// read back from the engine.
#include "ActionExecutorCore.h"

namespace korimbale::plugins
{

/** The target's chain: the engine's array of plug-in objects, else empty. */
json::Json chainOf (ZorviEngineBindings& engine, const ActionExecutor::Core::PluginTarget& target);

/** An entry's instance id: "id" as text or number, else "pluginId" as text. */
std::optional<std::string> instanceIdOf (const json::Json& entry);
std::string nameOf (const json::Json& entry);
std::set<std::string> instanceIds (const json::Json& chain);
/** The first entry named like `name` (ignoring case), or null. */
const json::Json* entryNamed (const json::Json& chain, const std::string& name);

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

/** "preset_index" of a settings text, at its top or under "parameters"; a
    refusal text when it is given but no 32-bit preset number. */
struct PresetRequest
{
    std::optional<int> index;
    std::optional<std::string> refusal;
    /** The other keys of the settings, which a preset replaces. */
    std::vector<std::string> otherKeys;
};
PresetRequest presetRequestIn (const std::optional<std::string>& settingsJson);

} // namespace korimbale::plugins
