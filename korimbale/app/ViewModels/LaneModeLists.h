#pragma once

#include "EditViewModel.h"

#include <map>
#include <string>
#include <vector>

namespace korimbale
{

/** One plug-in on a track, as the lane-mode menu lists it. */
struct PluginInfo
{
    std::string id, name;
    bool operator== (const PluginInfo&) const = default;
};

/** One automatable parameter of a plug-in (the application's view of it). */
struct PluginParameter
{
    std::string id, name, paramId;
    double minValue = 0.0, maxValue = 1.0, defaultValue = 0.5;
    bool operator== (const PluginParameter&) const = default;
};

/** A plug-in parameter that already carries a curve on the track. */
struct AutomatedParameter
{
    std::string pluginName, pluginId, parameterName, paramId;
    bool operator== (const AutomatedParameter&) const = default;
};

/** The lists behind a track header's lane-mode menu, read from the engine
    on demand: the track's insert plug-ins, their parameters (by plug-in
    name) and the parameters that have automation. Each load replaces its
    list as a whole. */
class LaneModeLists
{
public:
    LaneModeLists (EditViewModel& editViewModel, std::int64_t engineTrackId);

    std::vector<PluginInfo> plugins;
    std::map<std::string, std::vector<PluginParameter>> pluginParameters;
    std::vector<AutomatedParameter> parametersWithAutomation;

    /** The plug-ins and then their parameters; both empty without a ready engine. */
    void loadPlugins();
    void loadPluginParameters (const std::vector<PluginInfo>& list, ZorviEngineBindings& engine);
    /** Which listed parameters have a curve (an answer other than "" and "[]"). */
    void scanForParametersWithAutomation();

    /** Chooses a plug-in parameter for the lane: the lane shows its curve
        in curve mode, with the curve read from the engine ("[]" when the
        engine gives none). False when no engine was reached (the choice is
        kept, nothing read). */
    bool selectPluginParameter (const PluginInfo& plugin, const PluginParameter& parameter);
    /** A track-level choice: the mode, with the track's plug-in target and
        plug-in curves dropped. */
    void selectTrackMode (TrackViewMode mode);

private:
    EditViewModel& vm;
    std::int64_t engineTrackId;
};

} // namespace korimbale
