#pragma once
// What the plug-in operations share: the built-in name table, the rule that
// turns a scanned format into the plug-in type to create, and the lookup
// that turns a track id and a plug-in id or name into a plug-in list and a
// plug-in.
#include "ZorviEngine.h"

#include "core/EngineJson.h"

#include "daw/plugins/PluginList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace zorvi
{
/** One row of the built-in name table: what a person asks for, the engine
    type created, and what the available-plug-in list says of it. */
struct BuiltInPluginRow
{
    const char* displayName;
    const char* type;
    const char* description;
    const char* category;
};

/** Reverb, Delay, Chorus, Phaser, Compressor, Pitch Shifter, Low/High-Pass
    Filter, Equaliser, Sampler, in the order they are tested. */
const std::vector<BuiltInPluginRow>& builtInPluginRows();

/** The engine's other effects, after the nine and in a category of their
    own ("More Effects"): the effect set (Gate, Limiter, DJ EQ, DJ Filter,
    3-Band and 8-Band Equaliser, Chorus, Phaser, Delay) and the engine's own
    processors (Zorvi Stutter, Ring Modulation, SimpleMBComp,
    Zorvi_Distortion, CHOW Distortion). Some share a name with one of the
    nine: a name alone means the nine's; the catalogue identifier (which
    holds the category) names these. */
const std::vector<BuiltInPluginRow>& moreBuiltInPluginRows();
inline constexpr const char* moreEffectsCategory = "More Effects";

/** The row of either table whose display name is the requested name,
    ignoring case, the nine first. */
const BuiltInPluginRow* findBuiltInRowNamed (const juce::String& requestedName);

/** The row of either table the catalogue identifier names. */
const BuiltInPluginRow* findBuiltInRowByIdentifier (const juce::String& identifier);

/** The first row whose display name contains the requested name or is
    contained in it, ignoring case (an empty name matches the first row). */
const BuiltInPluginRow* findBuiltInRow (const juce::String& requestedName);

/** The identifier the available-plug-in list gives an entry: its format,
    category, manufacturer and name joined by "|" (the built-ins' format is
    "Built-In", their manufacturer "Zorvi Labs"). Two entries of one name
    keep apart by it. */
juce::String catalogueIdentifier (const juce::String& format, const juce::String& category, const juce::String& manufacturer,
                                  const juce::String& name);
inline constexpr const char* builtInFormatName = "Built-In";
inline constexpr const char* builtInManufacturer = "Zorvi Labs";

/** "vst" for every external format (VST, VST3, AudioUnit, LV2, LADSPA), the
    format name itself otherwise. */
juce::String pluginTypeForFormat (const juce::String& formatName);

/** A plug-in list and where it is: "master" or "track". */
struct PluginListTarget
{
    daw::PluginList* list = nullptr;
    juce::String location;
};

/** Steps 1 to 5 of the target lookup ("Engine not initialized", "Invalid
    track ID provided", then "master" in any case or a track id), each
    refusal logged after prefix. */
std::optional<PluginListTarget> lookupPluginList (ZorviEngine&, const char* trackId, const juce::String& prefix);

/** The first plug-in whose id text or exact name is the given text; null
    with "Plugin not found with ID/name: " logged. */
daw::Plugin::Ptr findPluginByIdOrName (daw::PluginList&, const juce::String& idOrName, const juce::String& prefix,
                                       bool logWhenMissing = true);

struct PluginTarget
{
    daw::PluginList* list = nullptr;
    juce::String location;
    daw::Plugin::Ptr plugin;
};

/** The whole lookup: the list, then the plug-in. */
std::optional<PluginTarget> lookupPluginTarget (ZorviEngine&, const char* trackId, const juce::String& idOrName,
                                                const juce::String& prefix);

/** The plug-in documents write every number in its shortest round-trip
    form: no value a float widens to needs more fractional digits than this. */
constexpr int documentDigits = 24;

/** A double as JSON writes it from a float: widened, so 0.3 reads
    0.30000001192092896. */
inline ordered_json floatValue (float v) { return (double) v; }

/** Whether a parameter belongs in the documents: every parameter of the
    engine's own plug-ins, and those of a hosted plug-in that its processor
    lets a host automate (a VST3 instrument's hidden MIDI-controller
    parameters are not). */
bool isDocumentedParameter (daw::Plugin&, const daw::AutomatableParameter&);

/** The description the known-plug-in list holds under this exact name, or
    else under this exact descriptive name. */
std::optional<juce::PluginDescription> findKnownDescription (daw::PluginManager&, const juce::String& name);
} // namespace zorvi
