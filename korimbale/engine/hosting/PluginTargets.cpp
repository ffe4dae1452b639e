// The built-in name table, the type of a scanned format, and the lookup of a
// plug-in list and a plug-in that every plug-in operation shares.
#include "hosting/PluginTargets.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"

#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"

namespace zorvi
{
// The table is built on the first call and never changes afterwards, so the row pointers the find
// functions return stay valid. Row order matters to findBuiltInRow, which takes the first row that
// matches.
const std::vector<BuiltInPluginRow>& builtInPluginRows()
{
    static const std::vector<BuiltInPluginRow> rows {
        { "Reverb", "reverb", "Built-in Reverb", "Effect" },
        { "Delay", "delay", "Built-in Delay", "Effect" },
        { "Chorus", "chorus", "Built-in Chorus", "Effect" },
        { "Phaser", "phaser", "Built-in Phaser", "Effect" },
        { "Compressor", "compressor", "Built-in Compressor/Limiter", "Effect" },
        { "Pitch Shifter", "pitchShifter", "Built-in Pitch Shifter", "Effect" },
        { "Low/High-Pass Filter", "lowpass", "Built-in Low/High-Pass Filter", "Effect" },
        { "Equaliser", "4bandEq", "Built-in 4-Band Equaliser", "Effect" },
        { "Sampler", "sampler", "Built-in Sampler", "Instrument" },
    };
    return rows;
}

// Chorus, Phaser and Delay stand in both tables. The built-in format and manufacturer are the same
// for each row, so only the category can tell such a pair apart in a catalogue identifier.
const std::vector<BuiltInPluginRow>& moreBuiltInPluginRows()
{
    static const std::vector<BuiltInPluginRow> rows {
        { "Gate", "gate", "Built-in Gate", moreEffectsCategory },
        { "Limiter", "limiter", "Built-in Limiter", moreEffectsCategory },
        { "DJ EQ", "djeq", "Built-in DJ EQ", moreEffectsCategory },
        { "DJ Filter", "djfilter", "Built-in DJ Filter", moreEffectsCategory },
        { "3-Band Equaliser", "3bandEq", "Built-in 3-Band Equaliser", moreEffectsCategory },
        { "8-Band Equaliser", "8bandEq", "Built-in 8-Band Equaliser", moreEffectsCategory },
        { "Chorus", "chorusEffect", "Built-in Stereo Chorus", moreEffectsCategory },
        { "Phaser", "phaser2", "Built-in Multi-Stage Phaser", moreEffectsCategory },
        { "Delay", "stereoDelay", "Built-in Stereo Delay", moreEffectsCategory },
        { "Zorvi Stutter", "ZorviStutterWrapperPlugin", "Built-in Stutter", moreEffectsCategory },
        { "Ring Modulation", "RingModulationWrapperPlugin", "Built-in Ring Modulator", moreEffectsCategory },
        { "SimpleMBComp", "SimpleMBCompWrapperPlugin", "Built-in Three-Band Compressor", moreEffectsCategory },
        { "Zorvi_Distortion", "ZorviDistortionWrapperPlugin", "Built-in Distortion", moreEffectsCategory },
        { "CHOW Distortion", "ChowDistortionWrapperPlugin", "Built-in Chow Distortion", moreEffectsCategory },
    };
    return rows;
}

// Compares whole names, ignoring case, and searches the first table before the second. For a name
// that stands in both, such as "delay", the row of the first table is returned; the other one has
// to be asked for by its identifier.
const BuiltInPluginRow* findBuiltInRowNamed (const juce::String& requestedName)
{
    for (auto* rows : { &builtInPluginRows(), &moreBuiltInPluginRows() })
        for (auto& row : *rows)
            if (requestedName.equalsIgnoreCase (row.displayName))
                return &row;
    return nullptr;
}

// Builds each row's identifier with catalogueIdentifier and compares the whole text, case
// included. Because nothing is parsed, a change to the identifier's layout needs no change here,
// but identifiers kept from before it would no longer match.
const BuiltInPluginRow* findBuiltInRowByIdentifier (const juce::String& identifier)
{
    for (auto* rows : { &builtInPluginRows(), &moreBuiltInPluginRows() })
        for (auto& row : *rows)
            if (catalogueIdentifier (builtInFormatName, row.category, builtInManufacturer, row.displayName) == identifier)
                return &row;
    return nullptr;
}

// A loose match over the first table only, where either name may contain the other: "filter" finds
// "Low/High-Pass Filter", and "Stereo Delay" finds "Delay". Names from the second table are not
// looked up here, so such a request can end on a similar row of the first.
const BuiltInPluginRow* findBuiltInRow (const juce::String& requestedName)
{
    const auto wanted = requestedName.toLowerCase();
    for (auto& row : builtInPluginRows())
    {
        const auto display = juce::String (row.displayName).toLowerCase();
        if (display.contains (wanted) || wanted.contains (display))
            return &row;
    }
    return nullptr;
}

// The parts are joined as they are, without escaping a "|" inside them, so an identifier is meant
// to be compared whole rather than split. An empty part still leaves its bars in place.
juce::String catalogueIdentifier (const juce::String& format, const juce::String& category, const juce::String& manufacturer,
                                  const juce::String& name)
{
    return format + "|" + category + "|" + manufacturer + "|" + name;
}

// The real format is not lost by this: getPluginPresets passes the description along with the type
// when it creates the plug-in. The comparison is exact, so a name outside the list, or one in
// other letter case, comes back unchanged as its own type.
juce::String pluginTypeForFormat (const juce::String& formatName)
{
    // Every format the plug-in manager hosts is made as a hosted plug-in;
    // LV2 takes the place AudioUnits have elsewhere.
    for (auto* f : { "VST", "VST3", "AudioUnit", "LV2", "LADSPA" })
        if (formatName == f)
            return "vst";
    return formatName;
}

std::optional<PluginListTarget> lookupPluginList (ZorviEngine& engine, const char* trackId, const juce::String& prefix)
{
    auto* edit = engine.getEdit();
    if (engine.getEngine() == nullptr || edit == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not initialized");
        return std::nullopt;
    }
    if (isEmptyText (trackId))
    {
        ZORVI_LOG (prefix << "Invalid track ID provided");
        return std::nullopt;
    }
    const auto text = textOf (trackId);
    // "master" in any letter case is tested before the track lookup, so that text never reaches
    // lookupTrack. The location word is kept beside the list for log lines such as "on track"
    // followed by the id.
    if (text.equalsIgnoreCase ("master"))
        return PluginListTarget { &daw::getMasterPluginList (*edit), "master" };

    auto* track = engine.lookupTrack (trackId, prefix.toStdString(), true);
    if (track == nullptr)
        return std::nullopt;
    return PluginListTarget { &daw::getPluginList (*track), "track" };
}

// Both passes compare exactly, case included, and skip null entries. If plug-in A is named "1012"
// and a later plug-in B has the id 1012, the text "1012" finds B. Among plug-ins that share a
// name, the first in the list is returned. A caller for whom a missing plug-in is no error can
// turn the log line off.
daw::Plugin::Ptr findPluginByIdOrName (daw::PluginList& list, const juce::String& idOrName, const juce::String& prefix,
                                       bool logWhenMissing)
{
    // Ids first: a plug-in whose name happens to be another one's id text
    // must not capture requests for that id.
    const auto plugins = list.getPlugins();
    for (auto* p : plugins)
        if (p != nullptr && p->itemID.toString() == idOrName)
            return p;
    for (auto* p : plugins)
        if (p != nullptr && p->getName() == idOrName)
            return p;
    if (logWhenMissing)
        ZORVI_LOG (prefix << "Plugin not found with ID/name: " << idOrName);
    return {};
}

// A target that is returned always holds a plug-in, so setPluginPreset uses it without a null
// test. Either step failing gives an empty result, and the caller then returns its own failure
// value.
std::optional<PluginTarget> lookupPluginTarget (ZorviEngine& engine, const char* trackId, const juce::String& idOrName,
                                                const juce::String& prefix)
{
    auto target = lookupPluginList (engine, trackId, prefix);
    if (! target)
        return std::nullopt;
    auto plugin = findPluginByIdOrName (*target->list, idOrName, prefix);
    if (plugin == nullptr)
        return std::nullopt;
    return PluginTarget { target->list, target->location, plugin };
}

bool isDocumentedParameter (daw::Plugin& plugin, const daw::AutomatableParameter& param)
{
    auto* external = dynamic_cast<daw::ExternalPlugin*> (&plugin);
    auto* instance = external != nullptr ? external->getAudioPluginInstance() : nullptr;
    // Without a hosted instance there is no processor to ask, so each parameter of a built-in
    // plug-in counts as documented.
    if (instance == nullptr)
        return true;
    // The hosted plug-in's parameters mirror the processor's, one for one.
    const int index = plugin.getAutomatableParameters().indexOf (const_cast<daw::AutomatableParameter*> (&param));
    const auto& hosted = instance->getParameters();
    // Only a parameter with a counterpart in the processor can be ruled out. With 40 hosted
    // parameters, index 39 is decided by isAutomatable, while 40, or the -1 of a parameter not
    // found, gives true. This relies on both lists keeping the same order.
    return ! juce::isPositiveAndBelow (index, hosted.size()) || hosted[index]->isAutomatable();
}

// One pass tests both names of each type, so an earlier type that matches by descriptive name wins
// over a later one that matches by name. The same goes for a plug-in known in two formats: the
// first in the list is taken. The caller gets a copy, which does not depend on the known list
// staying as it is.
std::optional<juce::PluginDescription> findKnownDescription (daw::PluginManager& pm, const juce::String& name)
{
    for (const auto& d : pm.knownPluginList.getTypes())
        if (d.name == name || d.descriptiveName == name)
            return d;
    return std::nullopt;
}
} // namespace zorvi
