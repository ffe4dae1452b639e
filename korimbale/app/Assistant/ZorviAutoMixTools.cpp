// The tools the auto-mix service answers itself from the engine: a plug-in's
// parameters, the transport, and a compact picture of the mix. Every answer
// is written by the JSON writer, so a name from the session or the agent
// can never break the text the agent reads.
#include "ZorviAutoMixService.h"

#include "../Models/TimelineParser.h"
#include "../Utils/FaderLaw.h"
#include "Actions/ActionTable.h"
#include "UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace korimbale
{
namespace
{
/** What an agent's arguments may be: one object of modest size. */
constexpr std::size_t maximumArgumentBytes = 1 << 20;
constexpr int maximumArgumentDepth = 32;
constexpr std::size_t maximumSnapshotTracks = 24;

// The leading false marks the call as failed; `error` is a fixed code and `message` holds the
// words. The plugin_not_found answer is built by hand instead, because it carries an extra list.
AgentToolResult failure (const char* error, const std::string& message)
{
    return { false, json::write (json::OrderedJson { { "error", error }, { "message", message } }) };
}

// None for text that is too long, unreadable or no JSON object, so a handler may look up keys
// without testing the type again.
std::optional<json::Json> argumentsObject (const std::string& text)
{
    if (text.size() > maximumArgumentBytes)
        return std::nullopt;
    auto parsed = json::parse (text, maximumArgumentDepth);
    if (! parsed || ! parsed->is_object())
        return std::nullopt;
    return parsed;
}

// A missing key, a value of another type and an empty string all give none, so callers report the
// three alike. A string of blanks still counts as text.
std::optional<std::string> nonEmptyText (const json::Json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_string() || found->get<std::string>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

std::string textOr (const json::Json& object, const char* key, std::string fallback = {})
{
    const auto found = object.find (key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

bool isMaster (const std::string& trackIdentifier) { return assistant::lowercased (trackIdentifier) == "master"; }

/** The track's plug-in entries, or none when the engine gives no list of objects. */
std::optional<std::vector<json::Json>> pluginList (ZorviEngineBindings& bridge, const std::string& trackIdentifier)
{
    const auto text = isMaster (trackIdentifier) ? bridge.pluginsForMaster() : bridge.pluginsForTrack (trackIdentifier);
    if (! text)
        return std::nullopt;
    const auto parsed = json::parse (*text, maximumArgumentDepth);
    if (! parsed || ! parsed->is_array())
        return std::nullopt;
    std::vector<json::Json> entries;
    for (const auto& e : *parsed)
    {
        // One entry that is no object refuses the whole list, because findPlugin and pluginIdOf
        // look up keys in each entry. An empty array is still a valid answer: an empty list, not
        // none.
        if (! e.is_object())
            return std::nullopt;
        entries.push_back (e);
    }
    return entries;
}

/** The exact name in any letter case first, else a name that holds the
    request or is held by it. */
const json::Json* findPlugin (const std::vector<json::Json>& entries, const std::string& pluginName)
{
    // Two passes keep an exact match ahead of a partial one that stands earlier: with "Reverb
    // Plus" before "Reverb", a request for "reverb" gives the second. The pointer returned leads
    // into `entries`, so it lasts only until that vector changes.
    const auto wanted = assistant::lowercased (pluginName);
    for (const auto& e : entries)
        if (assistant::lowercased (textOr (e, "name")) == wanted)
            return &e;
    for (const auto& e : entries)
    {
        // Holding is tested both ways: "comp" finds "Compressor", and "Compressor Stereo" finds it
        // too.
        const auto name = assistant::lowercased (textOr (e, "name"));
        if (name.find (wanted) != std::string::npos || wanted.find (name) != std::string::npos)
            return &e;
    }
    return nullptr;
}

// Gives the id as text whatever its JSON type, since ids are compared and passed on as strings: 7
// becomes "7". An entry without a usable "id" is read by "pluginId", and an empty result means
// that no id was found.
std::string pluginIdOf (const json::Json& entry)
{
    const auto id = entry.find ("id");
    if (id != entry.end() && id->is_string())
        return id->get<std::string>();
    if (id != entry.end() && id->is_number_integer())
        return std::to_string (id->get<std::int64_t>());
    if (id != entry.end() && id->is_number())
        return json::write (*id);
    return textOr (entry, "pluginId");
}

std::set<std::string> idsOf (const std::vector<json::Json>& entries)
{
    std::set<std::string> ids;
    for (const auto& e : entries)
        ids.insert (pluginIdOf (e));
    return ids;
}

/** The parameter descriptions the engine gives for a plug-in type: a
    non-empty list of objects, bare or under "parameters". */
std::optional<json::Json> descriptionsFor (ZorviEngineBindings& bridge, const std::string& typeName)
{
    const auto text = bridge.getPluginParameters (typeName);
    if (! text)
        return std::nullopt;
    const auto parsed = json::parse (*text, maximumArgumentDepth);
    if (! parsed)
        return std::nullopt;
    // The empty() test is needed because all_of is true for an empty array; an empty list must
    // count as no description, so that the handler tries its next source.
    const auto listOfObjects = [] (const json::Json& v) {
        return v.is_array() && ! v.empty() && std::all_of (v.begin(), v.end(), [] (const json::Json& e) { return e.is_object(); });
    };
    if (listOfObjects (*parsed))
        return *parsed;
    if (parsed->is_object() && parsed->contains ("parameters") && listOfObjects ((*parsed)["parameters"]))
        return (*parsed)["parameters"];
    return std::nullopt;
}

// The agent keys its settings by paramId, so this is always written as text: a string as it is, 3
// as "3", else the parameter's name, else "?". Fields the engine left out are left out here too,
// rather than written as null.
json::OrderedJson definitionOf (const json::Json& d)
{
    json::OrderedJson out;
    const auto paramId = d.find ("paramId");
    if (paramId != d.end() && paramId->is_string())
        out["paramId"] = paramId->get<std::string>();
    else if (paramId != d.end() && paramId->is_number())
        out["paramId"] = paramId->is_number_integer() ? std::to_string (paramId->get<std::int64_t>()) : json::write (*paramId);
    else
        out["paramId"] = textOr (d, "name", "?");
    if (d.contains ("name") && d["name"].is_string())
        out["name"] = d["name"];
    // A setting of words (a filter's mode) is taught by its words.
    for (const auto& [from, to] : { std::pair { "minValue", "min" }, std::pair { "maxValue", "max" }, std::pair { "values", "values" }, std::pair { "currentValue", "currentValue" } })
        if (d.contains (from))
            out[to] = d[from];
    return out;
}

/** The value rounded as "%.Nf" writes it, read back as a double. */
double rounded (double value, int decimals)
{
    // Going through text gives the double nearest to the short decimal: 0.123456 with 3 decimals
    // is written "0.123" and read back as that.
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
    return std::strtod (buffer, nullptr);
}

/** Where the session's last clip ends, as the engine holds it. */
double sessionLengthOf (ZorviEngineBindings& bridge)
{
    // Starting at zero gives a session without clips the length 0 and keeps the result from going
    // negative, which the clamp in the seek operation relies on. A clip whose end is infinite or
    // not a number is passed over.
    double end = 0.0;
    for (const auto& clip : TimelineParser::parseClips (bridge.getTimeline().value_or (std::string())))
        if (std::isfinite (clip.endTime))
            end = std::max (end, (double) clip.endTime);
    return end;
}

/** The transport as the engine holds it. */
json::OrderedJson transportStateOf (ZorviEngineBindings& bridge)
{
    json::OrderedJson state;
    state["isPlaying"] = bridge.isPlaying();
    state["position"] = json::floatForJson (bridge.currentTime());
    state["duration"] = sessionLengthOf (bridge);
    state["tempo"] = json::floatForJson (bridge.getBpm());
    // `enabled` is written in any case; a start or end edge joins it only when the engine's marker
    // text holds that edge as an object.
    json::OrderedJson loop { { "enabled", bridge.isLoopingEnabled() } };
    if (const auto markers = json::parse (bridge.getLoopMarkerPositions().value_or (std::string())); markers && markers->is_object())
        for (const auto& [key, name] : { std::pair { "loop_start", "start" }, std::pair { "loop_end", "end" } })
            if (const auto edge = markers->find (key); edge != markers->end() && edge->is_object())
                loop[name] = { { "bars", edge->value ("bars", 0) }, { "beats", edge->value ("beats", 0.0) } };
    state["loop"] = std::move (loop);
    return state;
}

// A number sent as text is refused, and so is one that is not finite: a NaN would pass through
// std::clamp unchanged and reach the engine as a position.
std::optional<double> numberIn (const json::Json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_number())
        return std::nullopt;
    const double v = found->get<double>();
    return std::isfinite (v) ? std::optional<double> (v) : std::nullopt;
}

const char* const invalidArgumentsMessage = "Could not parse arguments JSON.";
const char* const engineUnavailableMessage = "Audio engine is not available.";
} // namespace

// Checks the arguments before it touches the engine, so a malformed call cannot alter the track.
// It then finds the plug-in, adding it if it is absent, reads the current values by id and looks
// for descriptions in three places. A plug-in added here stays on the track when the answer
// succeeds, and the answer names its id.
AgentToolResult ZorviAutoMixService::handleGetPluginParametersToolCall (const std::string& argumentsJSON)
{
    const auto args = argumentsObject (argumentsJSON);
    if (! args)
        return failure ("invalid_arguments", invalidArgumentsMessage);
    const auto trackIdentifier = nonEmptyText (*args, "trackIdentifier");
    if (! trackIdentifier)
        return failure ("missing_trackIdentifier", "trackIdentifier is required.");
    const auto pluginName = nonEmptyText (*args, "pluginName");
    if (! pluginName)
        return failure ("missing_pluginName", "pluginName is required.");
    const auto bridge = engine();
    if (bridge == nullptr)
        return failure ("engine_unavailable", engineUnavailableMessage);

    // Kept unchanged to the end: it tells which ids are new after an add, and it supplies the
    // names in the not-found answer, which so leaves out anything added meanwhile.
    const auto before = pluginList (*bridge, *trackIdentifier);
    if (! before)
        return failure ("no_plugins", "No plugins found on track " + *trackIdentifier + ".");
    // `entry` points into this copy, so each time `entries` is replaced the search must run again.
    auto entries = *before;
    const json::Json* entry = findPlugin (entries, *pluginName);

    // A plug-in this read put on the track leaves again when the read
    // cannot describe it: asking must not change the mix.
    std::vector<std::string> added;
    const auto takeBackAdded = [&] {
        for (const auto& id : added)
            bridge->removePluginFromTrack (*trackIdentifier, id);
        added.clear();
    };
    if (entry == nullptr)
    {
        if (bridge->addPluginToTrack (*trackIdentifier, *pluginName))
        {
            // With ids 1 and 2 before and 1, 2 and 5 after, only 5 is recorded as added.
            const auto ids = idsOf (*before);
            if (const auto after = pluginList (*bridge, *trackIdentifier))
            {
                entries = *after;
                for (const auto& e : entries)
                    if (ids.count (pluginIdOf (e)) == 0)
                        added.push_back (pluginIdOf (e));
                entry = findPlugin (entries, *pluginName);
            }
        }
        if (entry == nullptr)
        {
            takeBackAdded();
            json::OrderedJson notFound;
            notFound["error"] = "plugin_not_found";
            notFound["message"] = "Plugin '" + *pluginName + "' not found on track " + *trackIdentifier + ". Use " + std::string (actions::words::addPluginWithSettings) + " instead.";
            json::OrderedJson available = json::OrderedJson::array();
            for (const auto& e : *before)
                if (e.contains ("name") && e["name"].is_string())
                    available.push_back (e["name"].get<std::string>());
            notFound["availablePlugins"] = std::move (available);
            return { false, json::write (notFound) };
        }
    }

    const auto pluginId = pluginIdOf (*entry);
    // The values are read by id, so an entry without one ends the call, and an addition is undone
    // first.
    if (pluginId.empty())
    {
        takeBackAdded();
        return failure ("no_plugin_id", "Could not determine pluginId for '" + *pluginName + "' on track " + *trackIdentifier + ".");
    }
    // Stays text: the answer carries it as a JSON string, not as a nested object, with "{}" when
    // the engine gives nothing.
    const auto currentValues = bridge->getPluginParametersForTrack (*trackIdentifier, pluginId).value_or ("{}");
    const auto entryName = textOr (*entry, "name", *pluginName);

    // The entry's own name is tried before the requested one; after a partial match they differ,
    // as with "Compressor" on the track and "Compressor Stereo" in the request.
    std::optional<json::Json> descriptions = descriptionsFor (*bridge, entryName);
    if (! descriptions)
        descriptions = descriptionsFor (*bridge, *pluginName);
    if (! descriptions)
    {
        // Keys of the current values, in ascending order (the reader's own order).
        const auto values = json::parse (currentValues, maximumArgumentDepth);
        if (values && values->is_object() && ! values->empty())
        {
            // Last source: the values themselves. {"gain": 0.5} yields one definition with paramId
            // and name "gain", currentValue 0.5 and no range.
            descriptions = json::Json::array();
            for (const auto& [key, value] : values->items())
                descriptions->push_back (json::Json { { "paramId", key }, { "name", key }, { "currentValue", value } });
        }
    }

    json::OrderedJson result;
    result["pluginName"] = entryName;
    result["pluginId"] = pluginId;
    result["trackIdentifier"] = *trackIdentifier;
    result["currentValues"] = currentValues;
    result["nextStepHint"] = "Now call " + std::string (actions::words::addPluginWithSettings) + " with pluginSettings keyed by paramId. Do not invent keys.";
    // When all three sources fail, the key is left out and the call still succeeds with the
    // current values.
    if (descriptions)
    {
        json::OrderedJson definitions = json::OrderedJson::array();
        for (const auto& d : *descriptions)
            definitions.push_back (definitionOf (d));
        result["parameterDefinitions"] = std::move (definitions);
    }
    return { true, json::write (result) };
}

// Acts first and then reads the state back, so the four operations share one answer shape.
// get_state changes nothing, and every refusal returns before the engine is told to do anything.
AgentToolResult ZorviAutoMixService::handleTransportControlToolCall (const std::string& argumentsJSON)
{
    const auto args = argumentsObject (argumentsJSON);
    if (! args)
        return failure ("invalid_arguments", invalidArgumentsMessage);
    const auto operation = nonEmptyText (*args, "operation");
    if (! operation)
        return failure ("missing_operation", "operation is required. Use: play, stop, seek, get_state.");
    const auto bridge = engine();
    if (bridge == nullptr)
        return failure ("engine_unavailable", engineUnavailableMessage);

    // "duration" is how long the session is: how far a seek may go.
    if (*operation == "play")
        bridge->play();
    else if (*operation == "stop")
        // Pause, not stop: the playhead stays where the mix was heard.
        bridge->pause();
    else if (*operation == "seek")
    {
        const auto position = numberIn (*args, "position");
        if (! position)
            return failure ("missing_position", "position (in seconds) is required for seek operation.");
        // In a session whose last clip ends at 90 seconds, 120 goes to 90 and -5 to 0; without
        // clips each seek goes to 0. The narrowing to float comes after the clamp.
        bridge->seek ((float) std::clamp (*position, 0.0, sessionLengthOf (*bridge)));
    }
    else if (*operation != "get_state")
        return failure ("unknown_operation", "Unknown operation '" + *operation + "'. Use: play, stop, seek, get_state.");
    // The answer is what the engine holds now, not what was asked of it: a
    // play the engine did not start reads as not playing.
    json::OrderedJson result = transportStateOf (*bridge);
    result["operation"] = *operation;
    return { true, json::write (result) };
}

std::optional<ZorviAutoMixService::Transport> ZorviAutoMixService::transport() const
{
    const auto e = engine();
    if (e == nullptr)
        return std::nullopt;
    return Transport { e->isPlaying(), e->currentTime(), e->duration() };
}

// Joins two sources: the transport is read from the engine now, while tempo, master and tracks
// come from the snapshot handed in and are as old as it is. Without a snapshot the answer still
// succeeds, with an empty track list and no master entry.
AgentToolResult ZorviAutoMixService::musicContextResult (const std::optional<AutoMixSnapshot>& snapshot)
{
    const auto bridge = engine();
    if (bridge == nullptr)
        return failure ("engine_unavailable", engineUnavailableMessage);
    json::OrderedJson result;
    result["transport"] = { { "isPlaying", bridge->isPlaying() }, { "position", json::floatForJson (bridge->currentTime()) }, { "duration", sessionLengthOf (*bridge) } };
    json::OrderedJson tracks = json::OrderedJson::array();
    if (snapshot)
    {
        if (snapshot->bpm)
            result["bpm"] = *snapshot->bpm;
        result["master"] = { { "meterLeft", rounded (snapshot->masterLeft, 3) },
                             { "meterRight", rounded (snapshot->masterRight, 3) },
                             { "peakHoldLeft", rounded (snapshot->masterPeakHoldLeft, 3) },
                             { "peakHoldRight", rounded (snapshot->masterPeakHoldRight, 3) } };
        for (std::size_t i = 0; i < snapshot->tracks.size() && i < maximumSnapshotTracks; ++i)
        {
            const auto& t = snapshot->tracks[i];
            json::OrderedJson track;
            track["engineTrackId"] = t.engineTrackId;
            track["name"] = t.name;
            track["type"] = t.type;
            // The agent reads and sets levels in dB, as a person sees them.
            track["volume"] = rounded (levelDbForFaderPosition (t.volume), 1);
            track["pan"] = rounded (t.pan, 2);
            track["isMuted"] = t.isMuted;
            track["isSoloed"] = t.isSoloed;
            // The list is one line of text, such as "EQ, Reverb"; the word NONE tells the agent
            // that the track has no plug-ins, not that they are unknown.
            track["plugins"] = t.plugins.empty() ? std::string ("NONE") : assistant::joinLines (t.plugins, ", ");
            track["meterLeft"] = rounded (t.meterLeft, 3);
            track["meterRight"] = rounded (t.meterRight, 3);
            track["peakHoldLeft"] = rounded (t.peakHoldLeft, 3);
            track["peakHoldRight"] = rounded (t.peakHoldRight, 3);
            tracks.push_back (std::move (track));
        }
    }
    result["tracks"] = std::move (tracks);
    return { true, json::write (result) };
}

} // namespace korimbale
