// The mix state of a stem session as JSON: a full picture of every plug-in
// of the master and the stems, a simple one of their faders, pitch and
// filter racks, and the reader that applies such a document (a style
// transfer), keeping a snapshot to take the transfer's filters off again.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/EngineHelpers.h"
#include "hosting/MixValues.h"

#include "daw/model/XmlNames.h"
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/Rack.h"
#include "daw/model/XmlReader.h"
#include "daw/playback/TransportControl.h"

#include <cmath>

using zorvi::ordered_json;

namespace
{
// The stem rows of the path alias table, after row 0 ("mix", the master).
const char* const stemRowNames[] = { "vocals", "music", "drums", "bass" };

// Used for the simple mix state and the style transfer snapshot, which is also read back through
// updateFromJson. The full picture from saveJson is written without it.
constexpr int mixStateDigits = 3;

// Properties that describe the plug-in's identity and window, not its sound.
bool isIdentityOrWindowProperty (const juce::Identifier& name)
{
    // The writer stores the type and the item ID as "type" and "pid" beside the property list, so
    // they are not repeated in it. "enabled" is skipped as well, so a full document does not list
    // whether a plug-in is switched on.
    static const juce::Identifier skipped[] = { "id", "type", "windowLocked", "enabled", "windowX", "windowY" };
    return std::find (std::begin (skipped), std::end (skipped), name) != std::end (skipped);
}

// Narrows the 64-bit item ID to an int: a raw ID of 4294967301 (2^32 + 5) gives 5. The writer and
// sameIdentity both go through here, so a saved pid compares equal to the plug-in it came from.
// Change the two together or old documents stop matching.
int pidOf (const daw::Plugin& plugin) { return (int) (juce::int64) plugin.itemID.getRawID(); }

namespace saver
{
// Writes one plug-in as type, pid, properties and parameters, the form parser::plug reads back. A
// null plug-in gives an empty object, which fails the reader's identity check and so changes
// nothing.
ordered_json plug (daw::Plugin* plugin)
{
    ordered_json j = ordered_json::object();
    if (plugin == nullptr)
        return j;
    // Has the plug-in write its live state into its ValueTree first. The property loop below reads
    // only that tree and would otherwise list values from the last flush.
    plugin->flushPluginStateToValueTree();
    j["type"] = plugin->getPluginType().toStdString();
    j["pid"] = pidOf (*plugin);
    j["properties"] = ordered_json::array();
    j["parameters"] = ordered_json::array();

    const auto& state = plugin->state;
    for (int i = 0; i < state.getNumProperties(); ++i)
    {
        const auto name = state.getPropertyName (i);
        if (isIdentityOrWindowProperty (name))
            continue;
        const auto& value = state.getProperty (name);
        ordered_json entry;
        entry["id"] = name.toString().toStdString();
        // The "type" tag tells applyProperties how to read "default" back. The checks follow the
        // stored var type exactly, so a bool or a 64-bit integer is neither "int" nor "float" and
        // ends as "unexpected", with its text for reading only: applyProperties has no branch for
        // that tag. Values loaded from XML are strings and are tagged "string".
        if (value.isInt())
        {
            entry["default"] = (int) value;
            entry["type"] = "int";
        }
        else if (value.isDouble())
        {
            entry["default"] = (double) value;
            entry["type"] = "float";
        }
        else if (value.isString())
        {
            entry["default"] = value.toString().toStdString();
            entry["type"] = "string";
        }
        else
        {
            entry["default"] = value.toString().toStdString();
            entry["type"] = "unexpected";
        }
        j["properties"].push_back (std::move (entry));
    }

    for (auto* param : plugin->getAutomatableParameters())
    {
        // A null parameter still takes its place in the array, so positions match the plug-in's
        // own parameter list. The reader goes by name and passes over the empty object.
        if (param == nullptr)
        {
            j["parameters"].push_back (ordered_json::object());
            continue;
        }
        ordered_json entry;
        entry["name"] = param->getParameterName().toStdString();
        entry["value"] = (double) param->getCurrentValue();
        entry["curve"] = ordered_json::array();
        for (const auto& p : param->getCurve().getPoints())
            entry["curve"].push_back ({ p.time.inSeconds(), (double) p.value, (double) p.curve });
        j["parameters"].push_back (std::move (entry));
    }
    return j;
}

// Declared ahead because rack and addTo call each other: a rack may hold further racks, and each
// level is written the same way.
void addTo (ordered_json& filters, ordered_json& plugins, daw::Plugin* plugin);

// Extends the plug-in form with the rack's names, contents and wiring. A null instance stops at
// the empty object; an instance without a rack type keeps the three arrays, empty.
ordered_json rack (daw::RackInstance* instance)
{
    auto j = plug (instance);
    if (instance == nullptr)
        return j;
    j["id"] = instance->getName().toStdString();
    // The large length keeps the short name from being shortened. parser::rack asks for it with
    // the same number, and the two must agree for a saved rack to be recognised.
    j["name"] = instance->getShortName (9999).toStdString();
    j["filters"] = ordered_json::array();
    j["plugins"] = ordered_json::array();
    j["connections"] = ordered_json::array();
    if (instance->type == nullptr)
        return j;
    // Both keys were created above, so taking the two references adds no member. That matters
    // because ordered_json keeps its members in a vector, and inserting one may move the others
    // and leave a reference dangling.
    for (auto* p : instance->type->getPlugins())
        addTo (j["filters"], j["plugins"], p);
    for (const auto& c : instance->type->getConnections())
    {
        // The end points are narrowed like pidOf, so "src" and "dst" can be looked up among the
        // pids of the plug-ins listed in the same rack.
        ordered_json entry;
        entry["src"] = (int) (juce::int64) c.sourceID.getRawID();
        entry["dst"] = (int) (juce::int64) c.destID.getRawID();
        entry["srcPin"] = c.sourcePin;
        entry["dstPin"] = c.destPin;
        j["connections"].push_back (std::move (entry));
    }
    return j;
}

void addTo (ordered_json& filters, ordered_json& plugins, daw::Plugin* plugin)
{
    if (auto* r = dynamic_cast<daw::RackInstance*> (plugin))
        filters.push_back (rack (r));
    else
        plugins.push_back (plug (plugin));
}
} // namespace saver

namespace parser
{
bool equalsText (const ordered_json& entry, const char* key, const juce::String& text)
{
    return entry.contains (key) && entry[key].is_string() && entry[key].get<std::string>() == text.toStdString();
}

// An entry belongs to a plug-in only when both type and pid agree. The pid is compared as a JSON
// number, so 1012 and 1012.0 both match the plug-in 1012, while the text "1012" does not.
bool sameIdentity (daw::Plugin& plugin, const ordered_json& entry)
{
    return entry.is_object() && equalsText (entry, "type", plugin.getPluginType()) && entry.contains ("pid")
           && entry["pid"].is_number() && entry["pid"] == ordered_json (pidOf (plugin));
}

// Parameters are found by name, not position, and the search does not stop at the first hit: if
// two parameters share a name, both get the entry. Names the plug-in does not know are ignored.
void applyParameters (daw::Plugin& plugin, const ordered_json& parameters)
{
    for (const auto& entry : parameters)
    {
        if (! entry.is_object() || ! entry.contains ("name") || ! entry["name"].is_string())
            continue;
        const juce::String name (entry["name"].get<std::string>());
        for (auto* param : plugin.getAutomatableParameters())
        {
            if (param == nullptr || param->getParameterName() != name)
                continue;
            if (entry.contains ("value") && entry["value"].is_number())
            {
                const double value = entry["value"].get<double>();
                if (std::isfinite (value))
                    param->setParameter ((float) value, juce::dontSendNotification);
            }
            // A curve in the document replaces the old one whole. An empty array therefore clears
            // the automation, while an entry without "curve" leaves it as it is.
            if (entry.contains ("curve") && entry["curve"].is_array())
            {
                ZORVI_LOG ("deleting curve data");
                auto& curve = param->getCurve();
                curve.clear();
                for (const auto& point : entry["curve"])
                {
                    // Points are [seconds, value, curve], in the order the writer uses. A
                    // malformed point is dropped on its own and the remaining ones are still
                    // added; the old points are already gone by now.
                    if (! point.is_array() || point.size() < 3 || ! point[0].is_number() || ! point[1].is_number()
                        || ! point[2].is_number())
                        continue;
                    const double t = point[0].get<double>(), v = point[1].get<double>(), c = point[2].get<double>();
                    if (std::isfinite (t) && std::isfinite (v) && std::isfinite (c))
                        curve.addPoint (daw::TimePosition::fromSeconds (t), (float) v, (float) c);
                }
            }
        }
    }
}

void applyProperties (daw::Plugin& plugin, const ordered_json& properties)
{
    for (const auto& entry : properties)
    {
        if (! entry.is_object() || ! entry.contains ("id") || ! entry["id"].is_string() || ! entry.contains ("type")
            || ! entry["type"].is_string() || ! entry.contains ("default"))
            continue;
        const auto id = entry["id"].get<std::string>();
        // The id and type say which plug-in this is: a document may change
        // its settings, never turn it into another one.
        if (id.empty() || id == "id" || id == "type")
            continue;
        // The name becomes an attribute of the saved session: one that is no
        // XML name would make the session unreadable.
        const auto nameText = daw::textOrEmpty (id);
        if (! daw::isXmlName (nameText))
        {
            ZORVI_LOG ("updateFromJson: Refused property name, it can't be saved in a session: " << nameText);
            continue;
        }
        const juce::Identifier name (nameText);
        const auto type = entry["type"].get<std::string>();
        const auto& value = entry["default"];
        // The tag and the JSON value must agree, or the property keeps its present value. With tag
        // "int", 3 is taken and 3.0 is not; with "float" both are. The null argument means no undo
        // manager, so these changes cannot be undone through one.
        if (type == "int" && value.is_number_integer())
            plugin.state.setProperty (name, (int) value.get<juce::int64>(), nullptr);
        else if (type == "float" && value.is_number() && std::isfinite (value.get<double>()))
            plugin.state.setProperty (name, value.get<double>(), nullptr);
        else if (type == "string" && value.is_string())
            plugin.state.setProperty (name, juce::String (value.get<std::string>()), nullptr);
    }
}

// True means that the entry belongs to this plug-in, even if it held nothing to apply.
// updateFromJson relies on this to stop looking for further entries.
bool plug (daw::Plugin* plugin, const ordered_json& entry)
{
    if (plugin == nullptr || ! sameIdentity (*plugin, entry))
        return false;
    if (entry.contains ("parameters") && entry["parameters"].is_array())
        applyParameters (*plugin, entry["parameters"]);
    if (entry.contains ("properties") && entry["properties"].is_array())
        applyProperties (*plugin, entry["properties"]);
    return true;
}

// Applies an entry to a rack that already exists. Only settings change: no plug-in is added or
// removed, and "connections" is not read.
bool rack (daw::RackInstance* instance, const ordered_json& entry)
{
    // The order counts: plug() comes last because it already applies parameters and properties. A
    // rack whose type, id or name differs is turned down before anything in it is touched.
    if (instance == nullptr || ! entry.is_object() || ! equalsText (entry, "type", instance->getPluginType())
        || ! equalsText (entry, "id", instance->getName()) || ! equalsText (entry, "name", instance->getShortName (9999))
        || ! plug (instance, entry))
        return false;
    if (instance->type == nullptr)
        return true;
    // Every entry is offered to every inner plug-in, without stopping at a match, so if two
    // entries fit the same plug-in the later one has the last word. Racks take theirs from
    // "filters" and recurse; the others take theirs from "plugins".
    const auto inner = instance->type->getPlugins();
    if (entry.contains ("filters") && entry["filters"].is_array())
        for (auto* p : inner)
            if (auto* nested = dynamic_cast<daw::RackInstance*> (p))
                for (const auto& e : entry["filters"])
                    rack (nested, e);
    if (entry.contains ("plugins") && entry["plugins"].is_array())
        for (auto* p : inner)
            if (dynamic_cast<daw::RackInstance*> (p) == nullptr)
                for (const auto& e : entry["plugins"])
                    plug (p, e);
    return true;
}
} // namespace parser

// Exceptions are off: bad text gives a discarded value, which is not an object either. Callers
// must test is_discarded() or is_object() before they read from it.
ordered_json parseLeniently (const std::string& text)
{
    return ordered_json::parse (text, nullptr, false);
}

/** The names of the filters a document lists under key, in order. */
std::vector<std::string> filterNamesUnder (const ordered_json& doc, const char* key)
{
    std::vector<std::string> names;
    if (! doc.is_object() || ! doc.contains (key) || ! doc[key].is_object() || ! doc[key].contains ("filters"))
        return names;
    const auto& filters = doc[key]["filters"];
    // "filters" may be an array or an object; iterating over an object visits its values, so their
    // names are collected the same way.
    if (! filters.is_array() && ! filters.is_object())
        return names;
    for (const auto& entry : filters)
        if (entry.is_object() && entry.contains ("name") && entry["name"].is_string())
            names.push_back (entry["name"].get<std::string>());
    return names;
}
} // namespace

//==============================================================================
namespace
{
ordered_json mixStateHeader (ZorviEngine& engine)
{
    ordered_json j;
    j["zorvi_version"] = ZorviEngine::buildVersion;
    j["original_bpm"] = engine.stemSession().originalBpm;
    j["current_bpm"] = (double) engine.getBpm();
    j["playback_rate"] = (double) engine.stemSession().playbackRate;
    j["total_playback_rate"] = (double) engine.getTotalPlaybackRate();
    j["start_seconds_offset"] = (double) engine.stemSession().startSecondsOffset;
    const float duration = engine.duration();
    j["duration"] = (double) duration;
    j["nudge_position"] = engine.getNudgePosition();
    // The snippet is start and end in whole milliseconds. With an offset of 1.5 s and a duration
    // of 30.25 s, the start is 1500 and the end 30.25 * 1000 + 1500 = 31750. Fractions are cut
    // toward zero, and a value that is not finite becomes 0 because converting it to an integer is
    // undefined.
    const float startMs = engine.stemSession().startSecondsOffset * 1000.0f;
    const float endMs = std::fma (duration, 1000.0f, startMs);
    auto truncated = [] (float ms) { return std::isfinite (ms) ? (juce::int64) std::trunc ((double) ms) : (juce::int64) 0; };
    j["snippet"] = { truncated (startMs), truncated (endMs) };
    return j;
}
} // namespace

// The keys keep the order in which they are set: header, "mix", then the stems. Without an Edit
// the document still has a "mix", with empty lists, but no stems.
std::string ZorviEngine::saveJson (bool simple)
{
    ZORVI_TRACE();
    if (simple)
        return getSimpleMixState();
    auto j = mixStateHeader (*this);
    ordered_json mix;
    mix["mute"] = false;
    mix["filters"] = ordered_json::array();
    mix["plugins"] = ordered_json::array();
    if (auto* edit = getEdit())
    {
        for (auto* p : daw::getMasterPluginList (*edit).getPlugins())
            saver::addTo (mix["filters"], mix["plugins"], p);
        j["mix"] = std::move (mix);
        for (auto* name : stemRowNames)
        {
            auto* track = GetAudioTrackFrom (name);
            // A stem without a track is left out here, whereas getSimpleMixState writes an entry
            // for each of the four stems whether or not it has a track.
            if (track == nullptr)
                continue;
            ordered_json stem;
            stem["mute"] = track->isMuted (false);
            stem["filters"] = ordered_json::array();
            stem["plugins"] = ordered_json::array();
            for (auto* p : daw::getPluginList (*track).getPlugins())
                saver::addTo (stem["filters"], stem["plugins"], p);
            stem["audio"] = "";
            j[name] = std::move (stem);
        }
    }
    else
        j["mix"] = std::move (mix);
    return zorvi::writeJson (j);
}

namespace
{
/** "mute", "volume" and "pitch" of a stem as the engine has them. */
ordered_json stemValues (ZorviEngine& engine, daw::AudioTrack* track)
{
    // Without a track the ID is empty and "mute" is false without asking the engine. The string is
    // held in a local so that the pointers passed below stay valid.
    const auto id = track != nullptr ? zorvi::idText (*track) : std::string();
    ordered_json stem;
    stem["mute"] = track != nullptr && engine.isMuted (id.c_str());
    stem["volume"] = zorvi::getAppliedVolume (engine.getEdit(), track);
    stem["pitch"] = (double) engine.getPitchValue (id.c_str());
    return stem;
}
} // namespace

std::string ZorviEngine::getSimpleMixState()
{
    ZORVI_TRACE();
    auto j = mixStateHeader (*this);
    j["mix"] = nullptr;
    // Indexing into the null value turns it into an object. The master goes by index -1 and the
    // stems by 0 to 3, their place in stemRowNames.
    j["mix"]["filters"] = zorvi::getAppliedFilters (getEdit(), -1, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        auto* track = getEdit() != nullptr ? GetAudioTrackFrom (stemRowNames[i]) : nullptr;
        auto stem = stemValues (*this, track);
        stem["filters"] = zorvi::getAppliedFilters (getEdit(), i, track);
        j[stemRowNames[i]] = std::move (stem);
    }
    return zorvi::writeJson (j, mixStateDigits, zorvi::JsonLayout::indented);
}

// Builds the snapshot for taking a transfer back: mute, volume and pitch are the present ones, but
// the filter names come from the incoming document, since those are the filters about to be put
// on. It must therefore run before that document is applied. "mix" stays null, so
// removeStyleTransferEffects passes over the master.
std::string ZorviEngine::getPreStyleTransferMixState (std::string json)
{
    ZORVI_TRACE();
    const auto incoming = parseLeniently (json);
    ordered_json j;
    j["mix"] = nullptr;
    for (auto* name : stemRowNames)
    {
        auto* track = getEdit() != nullptr ? GetAudioTrackFrom (name) : nullptr;
        auto stem = stemValues (*this, track);
        stem["filters"] = ordered_json::array();
        // The double braces make an object, {"name": ...}; a single pair would make a two-element
        // array.
        for (const auto& filterName : filterNamesUnder (incoming, name))
            stem["filters"].push_back ({ { "name", filterName } });
        j[name] = std::move (stem);
    }
    return zorvi::writeJson (j, mixStateDigits, zorvi::JsonLayout::indented);
}

// Returns false only when the text is not UTF-8, is empty or exactly "{}", or does not parse.
// Otherwise it returns true, even if there is no Edit or no entry matched.
bool ZorviEngine::updateFromJson (std::string json, bool saveState)
{
    ZORVI_TRACE();
    clearPathCaches();
    ZORVI_LOG ("json_data:" << daw::loggableText (json));
    if (! daw::isWellFormedUtf8 (json))
    {
        ZORVI_LOG ("updateFromJson: The mix state is not UTF-8 text, nothing applied");
        return false;
    }
    if (json.empty() || json == "{}")
        return false;
    const auto doc = parseLeniently (json);
    if (doc.is_discarded())
    {
        ZORVI_LOG ("updateFromJson: The mix state is no JSON, nothing applied");
        return false;
    }
    // Must stay ahead of every change below, or the snapshot would hold the new values instead of
    // those to return to.
    if (saveState)
    {
        stemState.lastMixStateText = getPreStyleTransferMixState (json);
        ZORVI_LOG ("currentState: " << daw::loggableText (stemState.lastMixStateText));
    }
    if (! doc.is_object())
        return true;
    // Read before the Edit is looked up, so the offset is taken over even when no Edit is loaded.
    if (doc.contains ("start_seconds_offset") && doc["start_seconds_offset"].is_number())
    {
        const double offset = doc["start_seconds_offset"].get<double>();
        if (std::isfinite (offset))
            stemState.startSecondsOffset = (float) offset;
    }

    auto* edit = getEdit();
    if (edit == nullptr)
        return true;

    if (doc.contains ("mix") && doc["mix"].is_object())
    {
        const auto& mix = doc["mix"];
        const bool haveFilters = mix.contains ("filters") && mix["filters"].is_array();
        const bool havePlugins = mix.contains ("plugins") && mix["plugins"].is_array();
        // Goes through the plug-ins that exist and looks for an entry for each. The first match
        // ends the search, and entries that fit no plug-in have no effect.
        for (auto* p : daw::getMasterPluginList (*edit).getPlugins())
        {
            if (auto* r = dynamic_cast<daw::RackInstance*> (p))
            {
                if (haveFilters)
                    for (const auto& entry : mix["filters"])
                        if (parser::rack (r, entry))
                            break;
            }
            else if (havePlugins)
                for (const auto& entry : mix["plugins"])
                    if (parser::plug (p, entry))
                        break;
        }
    }

    // Stems are read in the simple form: mute, pitch, volume, and filters that carry their XML. A
    // key that is missing or has the wrong type leaves that setting alone.
    for (int index = 0; index < 4; ++index)
    {
        const char* name = stemRowNames[index];
        if (! doc.contains (name))
            continue;
        auto* track = GetAudioTrackFrom (name);
        const auto stem = doc[name];
        if (track == nullptr || ! stem.is_object())
            continue;
        if (stem.contains ("mute") && stem["mute"].is_boolean())
            track->setMute (stem["mute"].get<bool>());
        if (stem.contains ("pitch") && stem["pitch"].is_number() && std::isfinite (stem["pitch"].get<double>()))
        {
            auto* shifter = daw::getPluginList (*track).findFirstPluginOfType<daw::PitchShiftPlugin>();
            // The parameter is looked up by its translated name, so the search follows the current
            // language. The shifter is switched on once the value is set, also for a pitch of 0.
            if (auto* semitones = EngineHelpers::getAutomatableParameterFromName (shifter, juce::translate ("Semitones").toRawUTF8()))
            {
                semitones->setParameter ((float) stem["pitch"].get<double>(), juce::sendNotificationSync);
                shifter->setEnabled (true);
            }
        }
        if (stem.contains ("volume") && stem["volume"].is_number() && std::isfinite (stem["volume"].get<double>()))
            if (auto* volume = daw::getPluginList (*track).findFirstPluginOfType<daw::VolumeAndPanPlugin>(); volume != nullptr && volume->volParam != nullptr)
                volume->volParam->setParameter ((float) stem["volume"].get<double>(), juce::sendNotification);
        if (stem.contains ("filters") && stem["filters"].is_array())
            for (const auto& entry : stem["filters"])
            {
                // A filter needs both "xml" and "name". The snapshot's entries have names only, so
                // reading a snapshot back puts no filter on.
                if (! entry.is_object() || ! entry.contains ("xml") || ! entry["xml"].is_string())
                    continue;
                if (! entry.contains ("name") || ! entry["name"].is_string())
                    continue;
                const auto xml = entry["xml"].get<std::string>();
                const auto filterName = entry["name"].get<std::string>();
                juce::String readError;
                // The parsed tree serves only as a check; enableFilter gets the original text. A
                // filter that fails is logged and the next one is still tried.
                if (daw::readXmlAsValueTree (daw::textOrEmpty (xml), readError).isValid())
                {
                    ZORVI_LOG ("have valid XML");
                    enableFilter (index, filterName.c_str(), xml.c_str());
                }
                else
                    juce::Logger::writeToLog ("Invalid XML: " + daw::loggableText (xml));
            }
    }
    return true;
}

// Takes the filters named in the snapshot off, then applies the snapshot to bring back mute,
// volume and pitch. Returns false if there is no usable snapshot.
bool ZorviEngine::removeStyleTransferEffects()
{
    ZORVI_TRACE();
    if (stemState.lastMixStateText.empty())
        return false;
    auto snapshot = parseLeniently (stemState.lastMixStateText);
    if (! snapshot.is_object())
        return false;
    // A filter comes off the stem the transfer put it on; the other stems
    // keep their own filters of the same name.
    for (int index = -1; index < 4; ++index)
    {
        const char* key = index < 0 ? "mix" : stemRowNames[index];
        if (! snapshot.contains (key) || ! snapshot[key].is_object() || ! snapshot[key].contains ("filters"))
            continue;
        auto& filters = snapshot[key]["filters"];
        if (! filters.is_array())
            continue;
        // Collects the entries without a usable name. The named ones leave the list, so a second
        // call removes no filter again.
        ordered_json kept = ordered_json::array();
        for (const auto& entry : filters)
        {
            if (entry.is_object() && entry.contains ("name") && entry["name"].is_string())
                removeFilter (index, entry["name"].get<std::string>().c_str());
            else
                kept.push_back (entry);
        }
        filters = std::move (kept);
    }
    // The snapshot is kept, not cleared, so a later call sets the same mute, volume and pitch once
    // more.
    stemState.lastMixStateText = zorvi::writeJson (snapshot, mixStateDigits);
    // Must pass false: with true, updateFromJson would replace the snapshot with the present state
    // before applying it.
    updateFromJson (stemState.lastMixStateText, false);
    return true;
}

// Turns stem index and name into a filter path and hands over to the overload that takes a path;
// without an Edit nothing is removed. An index of -1 means the master.
void ZorviEngine::removeFilter (int stemIndex, const char* name)
{
    ZORVI_TRACE();
    const auto path = zorvi::filterPathFor (stemIndex, name);
    if (getEdit() != nullptr)
        removeFilter (path.toRawUTF8());
}

// Builds the path with the same helper as removeFilter, so a filter put on by index and name can
// be taken off by the same pair.
void ZorviEngine::enableFilter (int stemIndex, const char* name, const char* data)
{
    ZORVI_TRACE();
    const auto path = zorvi::filterPathFor (stemIndex, name);
    ZORVI_LOG ("enableFilter path: " << path);
    enableFilter (path.toRawUTF8(), data);
}
