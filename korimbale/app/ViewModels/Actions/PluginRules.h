#pragma once
// The rules of the assistant's plug-in actions as plain functions: choosing
// the installed plug-in a request names, reading parameter definitions,
// turning the model's settings into the engine's parameter values, audible
// defaults for an added effect, the instrument's preset choice and the
// merging of repeated additions. The handlers that use them are in
// PluginActions.cpp and PluginChainActions.cpp.
#include "../../Assistant/AIModels.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::plugins
{

//==============================================================================
// Names

/** A few names the model takes from other systems ("AUNBandEQ", "eq",
    "comp") map onto the engine's own effects; any other name comes back as
    it was given. */
std::string remapToBuiltInPlugin (const std::string& name);

/** Lower-cased, reduced to its letters and digits: "Low/High-Pass Filter"
    is "lowhighpassfilter". */
std::string canonical (std::string_view text);

/** The "name" of every entry of the engine's list of available plug-ins, in
    its order; none for a text that is not a JSON array. */
std::optional<std::vector<std::string>> catalogueNames (std::string_view availablePluginsJson);

/** The installed plug-in a request names, never guessed. In turn: its
    exact name (any letter case, or but for spaces and punctuation); the
    catalogue names that stand in the request as whole words ("plate reverb"
    is Reverb); the request's words in a name, at its word edges ("valhalla"
    is Valhalla Room); the category the request names or implies. The first
    stage that fits decides: one plug-in is taken, several are the person's
    choice. A part of a word is no name ("Spectr" is not Spectraverb Pro):
    nothing is chosen, and the names it could have meant are given. */
struct PluginChoice
{
    std::optional<std::string> chosen;
    /** Several fit equally: the person chooses. */
    std::vector<std::string> options;
    /** Nothing fits: what the request may have meant. */
    std::vector<std::string> near;
};
PluginChoice choosePluginFor (const std::string& requested, const std::vector<std::string>& catalogue);

/** The name of a lower-cased plug-in holds a keyword of the category. */
bool isPluginInCategory (const std::string& pluginNameLowercased, const std::string& categoryLowercased);

/** Among several matches, the first whose name does not begin with "AU"
    (another system's own effects); none when every one does or there are
    fewer than two. */
std::optional<std::string> autoSelectPluginName (const std::vector<std::string>& matches);

/** Two catalogue or instance names are the same plug-in: equal, ignoring
    letter case. ("Compressor" is not "Multiband Compressor".) */
bool sameName (std::string_view a, std::string_view b);

//==============================================================================
// Parameter definitions: {"paramId", "name", "minValue", "maxValue", "defaultValue"};
// a setting that takes one of a few words has "values" (its words) instead
// of a range, and its default is one of them.

using Definitions = std::vector<json::Json>;

/** The definitions of the engine's description of a plug-in type: a
    non-empty top-level array of objects, or one under "parameters". */
std::optional<Definitions> definitionsFromDescription (std::string_view descriptionJson);

/** Definitions made from an instance's current values, by id in ascending
    order, each with "currentValue". */
Definitions definitionsFromValues (const json::Json& currentValues);

/** A definition's id: "paramId" as text, or a number's decimal text. */
std::optional<std::string> paramIdOf (const json::Json& definition);

/** The words a choice setting takes, from its "values"; none for a parameter of numbers. */
std::optional<std::vector<std::string>> choiceValuesOf (const json::Json& definition);

/** What the model may address: {"paramId", "name", "min", "max"} per
    definition, or {"paramId", "name", "values"} for a choice. */
json::Json validParameters (const Definitions& definitions);

/** The definition of a parameter id among the definitions, or null. */
const json::Json* definitionOf (const Definitions& definitions, const std::string& paramId);

/** A parameter as a person names it in a sentence: its display name (its
    id when it has none), run-together words apart and the short words of
    an id spelt out ("hiGain" is "high gain", "midFreq1" "mid frequency 1"),
    a capitalised word in lower case ("Room Size" is "room size"), a word in
    capitals as it is ("LFO"). */
std::string spokenParameterName (const std::string& paramId, const json::Json* definition);

/** A value as a person reads it: a frequency in Hz (kHz from 1 kHz on a
    whole 10 Hz: "150 Hz", "6 kHz"), a gain in dB with its sign ("+3 dB"),
    another number as numberText writes it, a word as the word. Units come
    from the parameter's name and range. */
std::string spokenValue (const json::Json& value, const json::Json* definition);

/** Held values (id to value) as a person reads them, in id order:
    "frequency 120 Hz, mode highpass". */
std::string spokenSettings (const json::Json& held, const Definitions& definitions);

/** The settings of words (a filter's mode) an instance holds that `except`
    does not name, as a person reads them ("mode lowpass"); empty when the
    plug-in has none. */
std::string spokenWordSettings (const json::Json& current, const Definitions& definitions, const json::Json& except = json::Json::object());

//==============================================================================
// Settings

/** The settings the model gave, in its order: an object of keys to values,
    {"paramId", "value"}, {"plugin", "parameters": {...}}, or a list of
    {"paramId", "value"}. None for a text that is not JSON. */
std::optional<std::vector<std::pair<std::string, json::Json>>> baseSettings (std::string_view settingsJson);

/** The top-level keys of a settings text, trimmed and lower-cased. */
std::set<std::string> pluginSettingsKeysLowercased (const std::optional<std::string>& settingsJson);

/** The model's settings as the engine takes them. */
struct PreparedPluginParametersForEngine
{
    struct Refusal
    {
        /** `name`: the parameter as a person names it. */
        std::string key, paramId, reason, name;
    };
    struct Limit
    {
        std::string key, paramId;
        double asked = 0.0, used = 0.0;
    };
    struct Shadow
    {
        std::string key, paramId, keptKey;
    };

    /** Parameter id to value, in the order of the model's keys. */
    json::OrderedJson values = json::OrderedJson::object();
    /** Keys that name no parameter, as the model wrote them. */
    std::vector<std::string> unmappedKeys;
    /** Keys whose value is no finite number (units, "nan", words). */
    std::vector<Refusal> refused;
    /** Values brought into their parameter's range. */
    std::vector<Limit> limited;
    /** A later key naming a parameter an earlier key already set. */
    std::vector<Shadow> shadowed;
    /** The settings text read as settings. */
    bool readable = true;
    /** The settings text is longer than any the program reads (its length,
        in bytes); it is then not readable. */
    std::optional<std::size_t> tooLong;

    int mappedCount() const { return (int) values.size(); }
    std::string json() const;
    /** The keys that were not applied, each with why, for a result. */
    json::Json notAppliedDetails() const;
    /** "\"a\" (names no parameter), wet level (-3dB is not a number)":
        the keys that name no parameter as the model wrote them, the others
        by their parameter's name. */
    std::string notAppliedText() const;
    /** Why the settings could not be read at all, for a person: their length
        when they are too long; empty when they were read. */
    std::string unreadableText() const;
    bool everythingApplies() const { return unmappedKeys.empty() && refused.empty() && shadowed.empty(); }
};

/** Each key resolved by name or id (lower-cased, then in canonical form, a
    later definition winning), each value made a finite number (a number,
    numeric text, true or false) and brought into its range, or for a choice
    one of its words (any letter case, spaces and punctuation aside); the
    first key of the model's order that names a parameter wins. */
PreparedPluginParametersForEngine preparePluginParametersForEngine (const Definitions& definitions, std::string_view settingsJson);

/** Advice when equaliser-like keys (shelves, pass filters, bands) matched
    nothing, naming the plug-ins of this catalogue that do those jobs. */
std::optional<std::string> hintForInvalidEQSettings (const std::string& pluginName, const std::vector<std::string>& unmappedKeys,
                                                     const std::vector<std::string>& catalogue);

/** The requested ids whose held value differs from the one sent (a word from the word held). */
std::vector<std::string> diffRequestedVsCurrentPluginParameters (const json::OrderedJson& requested, const json::Json& current);

/** A number of a JSON value: a finite number, numeric text, or a flag. */
std::optional<double> numeric (const json::Json& value);

/** The longest settings text the plug-in actions read, in bytes. */
std::size_t largestSettingsTextBytes();

//==============================================================================
// Audible defaults of an added effect: its mix, dry and wet levels and, for
// a reverb, its delay times, for what the request did not set itself.

json::OrderedJson audibilityDefaults (const std::string& pluginName, const Definitions& definitions,
                                      const std::set<std::string>& userProvidedKeysLowercased);

//==============================================================================
// The instrument's presets

struct PresetEntry
{
    int number = 0;
    std::string name;
    std::vector<std::string> tags;
};

/** The instrument's catalogue as its state holds it (its position is the
    program number; the tag lists of every kind together), or the engine's
    preset list ("index", "name"). */
std::vector<PresetEntry> presetEntriesFromCatalogue (const std::vector<json::Json>& catalogue);
std::vector<PresetEntry> presetEntriesFromPresetList (std::string_view presetsJson);

/** The preset whose name and tags fit the description best (2 for a word
    in the name, 3 for a tag and a word that contain one another, words of
    3 characters or more); the earlier one on a tie. None when nothing fits:
    the instrument keeps its sound. */
std::optional<int> inferBestPresetIndex (const std::string& description, const std::vector<PresetEntry>& presets);

//==============================================================================
/** Repeated "add_plugin_with_settings" actions for one track and plug-in
    become one, where the first of them stood, with every setting (later
    ones winning; settings given as JSON text count) and the highest
    confidence. */
std::vector<AIAction> mergeDuplicatePluginActions (const std::vector<AIAction>& actions);

} // namespace korimbale::plugins
