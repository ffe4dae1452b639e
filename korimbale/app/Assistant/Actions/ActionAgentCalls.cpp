// The table's side of the agent's tool calls: how a call spells the keys
// the table reads, the agent's own way of adjusting a volume, the label of a
// call's step in the conversation and the time a call of a word's own tool
// may run.
#include "../UnicodeText.h"
#include "ActionTableParts.h"

#include <algorithm>

namespace korimbale::actions
{
namespace
{
using T = AIAction::ActionType;
using S = KeySpelling::Step;
using V = KeySpelling::Take;

// The families the ownToolFill rows below are limited to. Loose names such as "name", "to" or
// "count" are taken as marker or section keys for these two alone.
const std::vector<T> markersAndSections { T::markerOperation, T::arrangementOperation };
} // namespace

// Each row gives the key the table reads, then a spelling a call may use, the step at which the
// row applies, the kind of value taken and the families it is limited to. Several rows may lead to
// one key: "bpm" and "tempo" both lead to tempoValue. The table is built on the first call, and
// callers share the one copy by reference.
const std::vector<KeySpelling>& agentKeySpellings()
{
    static const std::vector<KeySpelling> spellings {
        // A marker's or a section's own tool: the loose names of its keys.
        { "sectionName", "section_name", S::ownToolFill, V::text, markersAndSections },
        { "sectionName", "name", S::ownToolFill, V::text, markersAndSections },
        { "markerName", "marker_name", S::ownToolFill, V::text, markersAndSections },
        { "markerName", "name", S::ownToolFill, V::text, markersAndSections },
        { "barValue", "bar", S::ownToolFill, V::anything, markersAndSections },
        { "beatValue", "beat", S::ownToolFill, V::anything, markersAndSections },
        { "lengthBars", "length_bars", S::ownToolFill, V::anything, markersAndSections },
        { "lengthBars", "bars", S::ownToolFill, V::anything, markersAndSections },
        { "repeatCount", "repeat_count", S::ownToolFill, V::anything, markersAndSections },
        { "repeatCount", "count", S::ownToolFill, V::anything, markersAndSections },
        { "barsDelta", "bars_delta", S::ownToolFill, V::anything, markersAndSections },
        { "barsDelta", "delta", S::ownToolFill, V::anything, markersAndSections },
        { "beforeSection", "before_section", S::ownToolFill, V::text, markersAndSections },
        { "beforeSection", "before", S::ownToolFill, V::text, markersAndSections },
        { "toSection", "to_section", S::ownToolFill, V::text, markersAndSections },
        { "toSection", "to", S::ownToolFill, V::text, markersAndSections },

        // Every call: the keys with words between underscores.
        { "trackIdentifier", "track_identifier", S::alias },
        { "trackIdentifier", "track_id", S::alias },
        { "pluginName", "plugin_name", S::alias },
        { "pluginSettings", "plugin_settings", S::alias },
        { "tempoValue", "tempo_value", S::alias },
        { "timeValue", "time_value", S::alias },
        { "barValue", "bar_value", S::alias },
        { "beatValue", "beat_value", S::alias },
        { "adjustmentType", "adjustment_type", S::alias },
        { "adjustmentValue", "adjustment_value", S::alias },
        { "volumeValue", "volume_value", S::alias },
        { "startBarValue", "start_bar", S::alias },
        { "startBarValue", "start_bar_value", S::alias },
        { "startBeatValue", "start_beat", S::alias },
        { "startBeatValue", "start_beat_value", S::alias },
        { "endBarValue", "end_bar", S::alias },
        { "endBarValue", "end_bar_value", S::alias },
        { "endBeatValue", "end_beat", S::alias },
        { "endBeatValue", "end_beat_value", S::alias },
        { "startTimeValue", "start_time", S::alias },
        { "startTimeValue", "start_time_value", S::alias },
        { "endTimeValue", "end_time", S::alias },
        { "endTimeValue", "end_time_value", S::alias },
        // A paste's own place: no action reads these keys, and a call that
        // sends them keeps them under the names it was always answered with.
        { "pasteBarValue", "paste_bar", S::alias },
        { "pasteBarValue", "paste_bar_value", S::alias },
        { "pasteBeatValue", "paste_beat", S::alias },
        { "pasteBeatValue", "paste_beat_value", S::alias },
        { "pasteTimeValue", "paste_time", S::alias },
        { "pasteTimeValue", "paste_time_value", S::alias },
        { "sectionName", "section_name", S::alias },
        { "markerName", "marker_name", S::alias },
        { "lengthBars", "length_bars", S::alias },
        { "repeatCount", "repeat_count", S::alias },
        { "barsDelta", "bars_delta", S::alias },
        { "clipId", "clip_id", S::alias },
        { "positionValue", "position_value", S::alias },
        { "lengthValue", "length_value", S::alias },

        // The value each key takes, of the kind it reads.
        { "trackIdentifier", "trackIdentifier", S::pick, V::text },
        { "trackIdentifier", "track_identifier", S::pick, V::text },
        { "trackIdentifier", "track", S::pick, V::text },
        { "trackIdentifier", "trackId", S::pick, V::text },
        { "pluginName", "pluginName", S::pick, V::text },
        { "pluginName", "plugin_name", S::pick, V::text },
        { "pluginName", "plugin", S::pick, V::text },
        { "timeValue", "timeValue", S::pick, V::real32 },
        { "timeValue", "time", S::pick, V::real32 },
        { "barValue", "barValue", S::pick, V::integer },
        { "barValue", "bar", S::pick, V::wholeNumber },
        { "beatValue", "beatValue", S::pick, V::integer },
        { "beatValue", "beat", S::pick, V::wholeNumber },
        { "tempoValue", "tempoValue", S::pick, V::real32, { T::tempoOperation } },
        { "tempoValue", "bpm", S::pick, V::real32, { T::tempoOperation } },
        { "tempoValue", "tempo", S::pick, V::real32, { T::tempoOperation } },
        { "adjustmentType", "adjustmentType", S::pick, V::text, { T::mixingOperation } },
        { "adjustmentType", "direction", S::pick, V::text, { T::mixingOperation } },
        { "adjustmentValue", "adjustmentValue", S::pick, V::real32, { T::mixingOperation } },
        { "adjustmentValue", "db", S::pick, V::real32, { T::mixingOperation } },
        { "adjustmentValue", "amount_db", S::pick, V::real32, { T::mixingOperation } },
        { "volumeValue", "volumeValue", S::pick, V::real32, { T::mixingOperation } },
        { "volumeValue", "volume_db", S::pick, V::real32, { T::mixingOperation } },
        { "pluginSettings", "pluginSettings", S::pick, V::object, { T::pluginOperation } },
        { "pluginSettings", "settings", S::pick, V::object, { T::pluginOperation } },
        { "pluginSettings", "settings_json", S::pick, V::objectInText, { T::pluginOperation } },
    };
    return spellings;
}

// Rewrites the call in place, so that the words an agent uses become the ones the volume actions
// read. "absolute" with a volumeValue turns into the set-volume operation; "relative" with -3
// turns into "decrease" by 3, and with 2 into "increase" by 2. A call with other words, such as
// "increase" itself, or one without the value its word needs, is left as it came.
void agentVolumeAdjustment (json::Json& p)
{
    if (! p.contains ("adjustmentType") || ! p["adjustmentType"].is_string())
        return;
    const auto t = assistant::lowercased (p["adjustmentType"].get<std::string>());
    if ((t == "absolute" || t == "set") && p.contains ("volumeValue"))
    {
        // The operation changes along with the keys: the level is already in volumeValue, and the
        // two adjustment keys would mean nothing to a plain set.
        p["operation"] = std::string (words::setVolume);
        p.erase ("adjustmentType");
        p.erase ("adjustmentValue");
    }
    else if ((t == "relative" || t == "delta" || t == "change") && p.contains ("adjustmentValue"))
    {
        const double v = p["adjustmentValue"].get<double>();
        if (v < 0)
        {
            p["adjustmentType"] = "decrease";
            // The sign has moved into the word "decrease", so the amount must be positive: kept as
            // -3, it would state the direction twice.
            p["adjustmentValue"] = json::floatForJson ((float) -v);
        }
        else if (v > 0)
            p["adjustmentType"] = "increase";
        else
        {
            // Zero still needs one of the two direction words, since "relative" would otherwise
            // stay in the call; a decrease by 0.0 changes no level.
            p["adjustmentType"] = "decrease";
            p["adjustmentValue"] = 0.0;
        }
    }
}

//==============================================================================
namespace
{
// Joins a label to the plug-in or track that follows it; the spaces on both sides are part of the
// text.
const char* const emDash = " \xE2\x80\x94 ";

/** Underscores as spaces, capitalised. */
std::string titleOf (std::string text)
{
    std::replace (text.begin(), text.end(), '_', ' ');
    return assistant::capitalized (text);
}

std::optional<std::string> textAt (const json::Json& o, const char* key)
{
    // The tests run from left to right: the key is looked up only once it is known to be there. A
    // number under the key gives nullopt, not its digits, while an empty text is returned as it
    // is.
    if (o.is_object() && o.contains (key) && o[key].is_string())
        return o[key].get<std::string>();
    return std::nullopt;
}

/** The value of the argument that names a step, as the label reads it. */
std::optional<std::string> namingValue (const json::Json& arguments, const StepLabel& label)
{
    using N = StepLabel::Named;
    // A label without a naming argument has a null namedBy, which must be ruled out before it is
    // used as a key.
    if (label.namedBy == nullptr || ! arguments.is_object() || ! arguments.contains (label.namedBy))
        return std::nullopt;
    const auto& v = arguments[label.namedBy];
    // Text is used bare, without JSON quotes; other values appear as JSON writes them, so the
    // number 4 reads as 4.
    if (label.namedAs == N::anyValue)
        return v.is_string() ? v.get<std::string>() : json::write (v);
    // An empty text is refused for nonEmptyText alone. The caller then falls back to the fixed
    // name, so the label has no gap where the value belongs.
    if (! v.is_string() || (label.namedAs == N::nonEmptyText && v.get<std::string>().empty()))
        return std::nullopt;
    return v.get<std::string>();
}

// Tries three sources in turn: the naming argument between the label's before and after texts,
// then the label's fixed name, then the action word itself made into a title. An action with no
// label texts therefore still gets a readable step.
std::string labelOf (const ActionEntry& e, const json::Json& arguments)
{
    if (const auto value = namingValue (arguments, e.label))
        return std::string (e.label.before) + *value + std::string (e.label.after);
    return e.label.name.empty() ? titleOf (std::string (e.word)) : std::string (e.label.name);
}

/** The families' tools whose steps name their operation and their track;
    the plug-in tool's name its plug-in too. */
struct FamilyTool
{
    T family;
    bool namesPlugin;
};
const FamilyTool familyTools[] = { { T::mixingOperation, false }, { T::pluginOperation, true } };

// Points into the static array above, so the result stays valid; null means that the family's
// steps carry no track.
const FamilyTool* familyToolOf (T family)
{
    for (const auto& f : familyTools)
        if (f.family == family)
            return &f;
    return nullptr;
}

// Gives an empty text when the call names no track, so callers can append the result without a
// test. A track of "2" adds the dash and "Track 2".
std::string trackSuffix (const json::Json& arguments)
{
    const auto track = textAt (arguments, "trackIdentifier");
    return track ? std::string (emDash) + "Track " + *track : std::string();
}
} // namespace

// Looks for the tool name first as an action word with a tool of its own, then as a whole family
// whose operation is in the arguments. Only the mixing and plug-in families are labelled the
// second way; other names give nullopt.
std::optional<std::string> stepLabel (const std::string& toolName, const json::Json& arguments)
{
    // A word marked operationOnly has no tool of its own, so it falls through to the family
    // lookup. The track is added only for families listed in familyTools.
    if (const auto* own = entryForWord (toolName); own != nullptr && own->agentTool != AgentTool::operationOnly)
        return labelOf (*own, arguments) + (familyToolOf (own->family) != nullptr ? trackSuffix (arguments) : std::string());
    const auto family = AIAction::typeFromRawValue (toolName);
    const auto* tool = family ? familyToolOf (*family) : nullptr;
    if (tool == nullptr)
        return std::nullopt;
    // A call without an operation goes on with an empty text, so a family tool's step still gets a
    // label with its plug-in and track.
    const auto operation = textAt (arguments, "operation").value_or (std::string());
    // A word of another family that this tool also carries is named as written.
    const auto* e = entryInFamily (*family, operation);
    std::string label;
    if (e != nullptr && e->family == *family)
        label = labelOf (*e, arguments);
    else
        label = titleOf (operation);
    // True when labelOf has already built the label around the plug-in's name; without this test
    // the name would be added a second time. The null test must come before the string_view, which
    // may not be made from a null pointer, and string_view compares the characters, not the
    // addresses.
    const bool namedByPlugin = e != nullptr && e->family == *family && e->label.namedBy != nullptr && std::string_view (e->label.namedBy) == "pluginName";
    if (tool->namesPlugin && ! namedByPlugin)
        if (const auto plugin = textAt (arguments, "pluginName"))
            label += emDash + *plugin;
    return label + trackSuffix (arguments);
}

// Gives the family's raw value, a space and the word as the table spells it, which is how a family
// tool and its operation are named together. A word the table does not have comes back unchanged.
std::string toolCallOf (std::string_view word)
{
    const auto* e = entryForWord (word);
    return e != nullptr ? std::string (AIAction::rawValue (e->family)) + " " + std::string (e->word) : std::string (word);
}

std::optional<double> toolTimeLimit (const std::string& toolName)
{
    // As sent: a name in other capitals is no word's own tool here.
    const auto* e = entryForWord (toolName);
    if (e == nullptr || e->word != toolName || e->agentTool == AgentTool::operationOnly)
        return std::nullopt;
    return e->toolSeconds;
}

} // namespace korimbale::actions
