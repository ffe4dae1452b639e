#pragma once
// The plug-in actions: adding a plug-in (with or without settings, to an
// instance on the track or to a new one), reading, removing, listing and
// selecting instances, presets by number and the instrument's preset for
// generated notes. Every value is sent by parameter id and read back; each
// answer says what the engine holds, and a failure says what was applied.
#include "PluginChains.h"

#include <map>

namespace korimbale::actions
{

class PluginActions
{
public:
    Task<ActionResult> perform (AddPlugin params, ActionRun& run);
    Task<ActionResult> perform (AddEffect params, ActionRun& run);
    Task<ActionResult> perform (GetPluginParameters params, ActionRun& run);
    Task<ActionResult> perform (PluginOnTrack params, ActionRun& run);
    Task<ActionResult> perform (ListPlugins params, ActionRun& run);
    Task<ActionResult> perform (SetPluginPreset params, ActionRun& run);

    /** The instrument's preset that fits a description of generated notes, or none. */
    std::optional<int> inferBestDravoPresetIndex (const std::string& description, ActionRun& run);

private:
    /** The names of the engine's catalogue as it is now; the parameter
        definitions of a type whose entry changed are dropped. */
    std::vector<std::string> catalogue (ZorviEngineBindings& engine, ActionSession& session);
    /** Selects the preset of that name (ignoring case) from the plug-in's own
        list for the instance an addition answered (its "pluginName",
        "trackId" and "pluginId"); whether the engine holds it. */
    bool applyPresetNamed (const json::Json& added, const std::string& presetName, ActionRun& run);
    std::optional<plugins::Definitions> definitions (ZorviEngineBindings& engine, ActionSession& session, const std::string& pluginName);
    /** Waits through the scheduler for an instance that was not in the chain
        before; its id, or none. */
    Task<std::optional<std::string>> locateNewInstance (ActionRun& run, plugins::PluginTarget target, std::set<std::string> before, std::string name);
    Task<ActionResult> addPlain (AddPlugin params, plugins::PluginTarget target, ActionRun& run);
    Task<ActionResult> addWithSettings (AddPlugin params, plugins::PluginTarget target, ActionRun& run);
    Task<ActionResult> addNewInstanceWithSettings (plugins::PluginTarget target, std::string chosen, std::optional<std::string> settingsJson,
                                                   json::Json settingsGiven, ActionRun& run);
    /** The catalogue plug-in a request names, or the answer that asks or refuses. */
    std::variant<std::string, ActionResult> chosenPlugin (const std::string& requested, const std::vector<std::string>& catalogue,
                                                          const std::string& identifier, const json::Json& settingsGiven, ActionRun& run);

    std::map<std::string, plugins::Definitions> definitionsCache;
    std::optional<std::string> lastCatalogueText;
};

} // namespace korimbale::actions
