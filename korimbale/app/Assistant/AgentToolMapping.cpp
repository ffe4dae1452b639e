#include "AgentToolMapping.h"

#include "Actions/ActionTable.h"
#include "AgentProtocol.h"
#include "UnicodeText.h"

#include <cmath>

namespace korimbale
{
namespace
{
using json::Json;

const char* const markerTools[] = { "add_marker", "remove_marker", "remove_marker_by_name", "edit_marker", "list_markers", "create_arrangement" };
const char* const arrangementTools[] = { "duplicate_section", "repeat_section", "delete_section", "move_section",
                                         "insert_empty_section", "insert_section", "extend_section", "copy_section_to",
                                         "disable_clips_in_section", "enable_clips_in_section", "fill_arrangement", "build_arrangement_from_loop" };

template <std::size_t N>
bool oneOf (const std::string& name, const char* const (&names)[N])
{
    for (const auto* n : names)
        if (name == n)
            return true;
    return false;
}

const std::pair<const char*, const char*> aliases[] = {
    { "track_identifier", "trackIdentifier" },
    { "track_id", "trackIdentifier" },
    { "plugin_name", "pluginName" },
    { "plugin_settings", "pluginSettings" },
    { "tempo_value", "tempoValue" },
    { "time_value", "timeValue" },
    { "bar_value", "barValue" },
    { "beat_value", "beatValue" },
    { "adjustment_type", "adjustmentType" },
    { "adjustment_value", "adjustmentValue" },
    { "volume_value", "volumeValue" },
    { "start_bar", "startBarValue" },
    { "start_bar_value", "startBarValue" },
    { "start_beat", "startBeatValue" },
    { "start_beat_value", "startBeatValue" },
    { "end_bar", "endBarValue" },
    { "end_bar_value", "endBarValue" },
    { "end_beat", "endBeatValue" },
    { "end_beat_value", "endBeatValue" },
    { "start_time", "startTimeValue" },
    { "start_time_value", "startTimeValue" },
    { "end_time", "endTimeValue" },
    { "end_time_value", "endTimeValue" },
    { "paste_bar", "pasteBarValue" },
    { "paste_bar_value", "pasteBarValue" },
    { "paste_beat", "pasteBeatValue" },
    { "paste_beat_value", "pasteBeatValue" },
    { "paste_time", "pasteTimeValue" },
    { "paste_time_value", "pasteTimeValue" },
    { "section_name", "sectionName" },
    { "marker_name", "markerName" },
    { "length_bars", "lengthBars" },
    { "repeat_count", "repeatCount" },
    { "bars_delta", "barsDelta" },
    { "clip_id", "clipId" },
    { "position_value", "positionValue" },
    { "length_value", "lengthValue" },
};

/** The keys the table reads as whole numbers: a tool's real number there is
    cut toward zero (models write 9.0 for bar 9). */
const std::vector<std::string>& wholeNumberKeys()
{
    static const auto keys = [] {
        std::vector<std::string> out;
        for (const auto& [key, kind] : actions::keyKinds())
            if (kind == actions::ValueKind::integer)
                out.push_back (key);
        return out;
    }();
    return keys;
}

bool has (const Json& o, const char* key)
{
    return o.contains (key);
}

bool isText (const Json& o, const char* key)
{
    return has (o, key) && o[key].is_string();
}

bool isNumber (const Json& o, const char* key)
{
    return has (o, key) && o[key].is_number();
}

Json real32 (const Json& value)
{
    return json::floatForJson ((float) value.get<double>());
}

/** A JSON number truncated toward zero, as an integer; other values as they are. */
Json truncated (const Json& value)
{
    if (! value.is_number_float())
        return value;
    const double v = value.get<double>();
    if (! std::isfinite (v) || std::fabs (v) > 9.0e15)
        return value;
    return (std::int64_t) std::trunc (v);
}

Json argumentsOf (const std::string& text)
{
    return agent::argumentsObject (text).value_or (Json::object());
}

void fillFrom (Json& args, const char* key, std::initializer_list<const char*> sources, bool textOnly)
{
    if (has (args, key))
        return;
    for (const auto* source : sources)
        if (has (args, source) && (! textOnly || args[source].is_string()))
        {
            args[key] = args[source];
            return;
        }
}

template <typename Test>
void firstOf (Json& parameters, const Json& args, const char* key, std::initializer_list<const char*> sources, Test test, bool asReal = false)
{
    for (const auto* source : sources)
        if (has (args, source) && test (args[source]))
        {
            parameters[key] = asReal ? real32 (args[source]) : args[source];
            return;
        }
}

const auto text = [] (const Json& v) { return v.is_string(); };
const auto number = [] (const Json& v) { return v.is_number(); };
} // namespace

std::optional<AIAction> mapAgentToolCallToAIAction (const std::string& toolName, const std::string& argumentsJSON)
{
    const auto name = assistant::lowercased (toolName);
    std::string family = name;
    std::optional<Json> args;
    const bool markerTool = oneOf (name, markerTools), arrangementTool = oneOf (name, arrangementTools);
    if (name == "get_plugin_parameters")
    {
        family = "plugin_operation";
        if (auto parsed = agent::argumentsObject (argumentsJSON))
        {
            (*parsed)["operation"] = "get_plugin_parameters";
            args = std::move (parsed);
        }
        else
            args = Json::object();
    }
    else if (markerTool || arrangementTool || name == "separate_stems")
    {
        args = argumentsOf (argumentsJSON);
        (*args)["operation"] = name;
        family = markerTool ? "marker_operation" : arrangementTool ? "arrangement_operation"
                                                                   : "clip_operation";
        if (markerTool || arrangementTool)
        {
            auto& a = *args;
            fillFrom (a, "sectionName", { "section_name", "name" }, true);
            fillFrom (a, "markerName", { "marker_name", "name" }, true);
            fillFrom (a, "barValue", { "bar" }, false);
            fillFrom (a, "beatValue", { "beat" }, false);
            fillFrom (a, "lengthBars", { "length_bars", "bars" }, false);
            fillFrom (a, "repeatCount", { "repeat_count", "count" }, false);
            fillFrom (a, "barsDelta", { "bars_delta", "delta" }, false);
            fillFrom (a, "beforeSection", { "before_section", "before" }, true);
            fillFrom (a, "toSection", { "to_section", "to" }, true);
        }
    }
    const auto type = AIAction::typeFromRawValue (family);
    if (! type)
        return std::nullopt;
    if (! args)
        args = argumentsOf (argumentsJSON);

    auto& a = *args;
    for (const auto& [alias, canonical] : aliases)
        if (has (a, alias) && ! has (a, canonical))
            a[canonical] = a[alias];
    for (const auto& key : wholeNumberKeys())
        if (has (a, key.c_str()))
            a[key] = truncated (a[key]);

    Json p = Json::object();
    if (isText (a, "operation") && ! a["operation"].get<std::string>().empty())
        p["operation"] = a["operation"];
    else if (isText (a, "action") && ! a["action"].get<std::string>().empty())
    {
        auto action = a["action"].get<std::string>();
        if (*type == AIAction::ActionType::tempoOperation)
        {
            const auto lower = assistant::lowercased (action);
            if (lower == "set" || lower == "get" || lower == "reset")
                action = lower + "_tempo";
        }
        p["operation"] = action;
    }
    firstOf (p, a, "trackIdentifier", { "trackIdentifier", "track_identifier", "track", "trackId" }, text);
    firstOf (p, a, "pluginName", { "pluginName", "plugin_name", "plugin" }, text);
    firstOf (p, a, "timeValue", { "timeValue", "time" }, number, true);
    for (const auto& [key, loose] : { std::pair { "barValue", "bar" }, std::pair { "beatValue", "beat" } })
    {
        if (has (a, key) && a[key].is_number_integer())
            p[key] = a[key];
        else if (isNumber (a, loose))
            p[key] = truncated (a[loose]);
    }
    if (*type == AIAction::ActionType::tempoOperation)
        firstOf (p, a, "tempoValue", { "tempoValue", "bpm", "tempo" }, number, true);
    if (*type == AIAction::ActionType::mixingOperation)
    {
        firstOf (p, a, "adjustmentType", { "adjustmentType", "direction" }, text);
        firstOf (p, a, "adjustmentValue", { "adjustmentValue", "db", "amount_db" }, number, true);
        firstOf (p, a, "volumeValue", { "volumeValue", "volume_db" }, number, true);
        if (isText (p, "operation") && assistant::lowercased (p["operation"].get<std::string>()) == "adjust_volume" && isText (p, "adjustmentType"))
        {
            const auto t = assistant::lowercased (p["adjustmentType"].get<std::string>());
            if ((t == "absolute" || t == "set") && has (p, "volumeValue"))
            {
                p["operation"] = "set_volume";
                p.erase ("adjustmentType");
                p.erase ("adjustmentValue");
            }
            else if ((t == "relative" || t == "delta" || t == "change") && has (p, "adjustmentValue"))
            {
                const double v = p["adjustmentValue"].get<double>();
                if (v < 0)
                {
                    p["adjustmentType"] = "decrease";
                    p["adjustmentValue"] = json::floatForJson ((float) -v);
                }
                else if (v > 0)
                    p["adjustmentType"] = "increase";
                else
                {
                    p["adjustmentType"] = "decrease";
                    p["adjustmentValue"] = 0.0;
                }
            }
        }
    }
    if (*type == AIAction::ActionType::pluginOperation)
    {
        firstOf (p, a, "pluginSettings", { "pluginSettings", "settings" }, [] (const Json& v) { return v.is_object(); });
        if (! has (p, "pluginSettings") && isText (a, "settings_json"))
            if (auto settings = agent::argumentsObject (a["settings_json"].get<std::string>()))
                p["pluginSettings"] = *settings;
    }
    for (const auto& [key, value] : a.items())
        if (! has (p, key.c_str()))
            p[key] = value;
    if (! has (p, "operation"))
        return std::nullopt;

    AIAction action;
    action.type = *type;
    action.parameters = std::move (p);
    action.confidence = 1.0;
    return action;
}

std::optional<std::string> agentArgumentsProblem (const AIAction& action)
{
    return actions::argumentsProblem (action);
}

} // namespace korimbale
