// The plug-in documents: the chains of tracks and the master, the plug-ins
// that can be added, the parameters of a plug-in type, and the parameter
// values and saved state of a plug-in in a chain.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/Guarded.h"
#include "editing/MessageThread.h"
#include "hosting/ChoiceSettings.h"
#include "hosting/PluginTargets.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"

namespace
{
using zorvi::floatValue;
using zorvi::ordered_json;

std::string str (const juce::String& s) { return s.toStdString(); }

// The chain documents leave out the track's own volume and pan, VCA and
// level meter, by what they are: a plug-in that merely has "pan" in its
// name (an "Expander") is listed.
bool isListedInChain (daw::Plugin& p)
{
    // A dynamic_cast tests the object's class, derived classes included, so a subclass of any of
    // these three is left out too. The plug-in is listed when all three casts give null.
    return dynamic_cast<daw::VolumeAndPanPlugin*> (&p) == nullptr && dynamic_cast<daw::VCAPlugin*> (&p) == nullptr
           && dynamic_cast<daw::LevelMeterPlugin*> (&p) == nullptr;
}

// Builds the JSON object for one chain plug-in from its live state. Unlike describeParameter, it
// takes ranges and defaults straight from the automatable parameter and never asks the hosted
// processor, so the two documents can give different limits for the same parameter.
ordered_json chainEntry (daw::Plugin& p)
{
    ordered_json entry;
    entry["id"] = str (p.itemID.toString());
    entry["name"] = str (p.getName());
    entry["type"] = str (p.getPluginType());
    entry["enabled"] = p.isEnabled();
    entry["shortName"] = str (p.getShortName (999));
    const auto params = p.getAutomatableParameters();
    // A plug-in without automatable parameters gets no "parameters" key at all. One that has some,
    // but none that isDocumentedParameter accepts, gets the key with an empty array, so readers
    // must handle both forms.
    if (! params.isEmpty())
    {
        ordered_json list = ordered_json::array();
        for (auto* param : params)
        {
            // The null test has to come first, because the second test dereferences the pointer.
            if (param == nullptr || ! zorvi::isDocumentedParameter (p, *param))
                continue;
            const auto range = param->getValueRange();
            ordered_json o;
            o["name"] = str (param->getParameterName());
            o["value"] = floatValue (param->getCurrentValue());
            // A parameter without a default is reported as 0 here, whereas describeParameter
            // writes null for it. A 0 in a chain document can therefore mean either "defaults to
            // zero" or "has no default".
            o["defaultValue"] = floatValue (param->getDefaultValue().value_or (0.0f));
            o["minValue"] = floatValue (range.start);
            // Keeps maxValue from falling below minValue. A range of 0 to 1 gives 1; a range whose
            // start is 1 and end is 0 gives 1 as well, equal to the minValue written above.
            o["maxValue"] = floatValue (std::max (range.start, range.end));
            list.push_back (std::move (o));
        }
        entry["parameters"] = std::move (list);
    }
    return entry;
}

// Shared by the track and master documents, so both chains have the same entry format and the same
// filter. Entries keep the order of the plug-in list, and null slots are skipped.
std::string chainDocument (daw::PluginList& list)
{
    // Starts as an explicit array so that an empty chain is written as [] and not as null, which
    // is what a default-constructed JSON value would give.
    ordered_json doc = ordered_json::array();
    for (auto* p : list.getPlugins())
        if (p != nullptr && isListedInChain (*p))
            doc.push_back (chainEntry (*p));
    return zorvi::writeJson (doc, zorvi::documentDigits);
}

/** The hosted parameter's own default, in its own units, where the hosted
    processor says what its units are. */
ordered_json describeParameter (daw::Plugin& plugin, daw::AutomatableParameter& param)
{
    // The automatable parameter's own range and default are the starting values. They stand when
    // the plug-in wraps no processor, or when no hosted parameter matches below.
    const auto range = param.getValueRange();
    float low = range.start, high = range.end;
    std::optional<float> def = param.getDefaultValue();
    if (auto* processor = plugin.getWrappedAudioProcessor())
    {
        const auto& hosted = processor->getParameters();
        // Looks for the hosted parameter with the same ID. Parameters that aren't a
        // RangedAudioParameter are passed over, since they offer no range in real units, and the
        // first match ends the search.
        for (auto* h : hosted)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (h))
                if (ranged->paramID == param.paramID)
                {
                    // Low, high and default are replaced together. Taking just one of them from
                    // the hosted parameter would mix two scales in a single description.
                    low = ranged->getNormalisableRange().start;
                    high = ranged->getNormalisableRange().end;
                    // JUCE gives a parameter's default as a 0 to 1 proportion, so it is mapped
                    // through the parameter's range. With a linear range of -60 to 0, a default of
                    // 0.75 becomes -15.
                    def = ranged->convertFrom0to1 (ranged->getDefaultValue());
                    break;
                }
    }
    ordered_json o;
    o["name"] = str (param.getParameterName());
    o["paramId"] = str (param.paramID);
    o["minValue"] = floatValue (low);
    o["maxValue"] = floatValue (high);
    // Null tells readers that no default is known, which keeps that case apart from a real default
    // of 0.
    o["defaultValue"] = def ? floatValue (*def) : ordered_json (nullptr);
    return o;
}

/** A type's description: its automatable parameters, then the settings that
    take a word rather than a number. */
ordered_json describeParameters (daw::Plugin& plugin)
{
    ordered_json params = ordered_json::array();
    for (auto* p : plugin.getAutomatableParameters())
        if (p != nullptr && zorvi::isDocumentedParameter (plugin, *p))
            params.push_back (describeParameter (plugin, *p));
    // Choice settings follow the numeric parameters in the same array. With four documented
    // parameters and one choice, the choice is at index 4.
    for (const auto& choice : zorvi::choiceSettingsOf (plugin))
        params.push_back (zorvi::describeChoiceSetting (choice));
    return params;
}
} // namespace

//==============================================================================
std::string ZorviEngine::pluginsForTrack (const char* trackId)
{
    ZORVI_TRACE();
    // The return type is spelled out because the lambda returns both string literals and a
    // std::string, which the compiler could not deduce as one type. The fallback passed to
    // guardedCall is the same empty array that the failed lookup returns.
    return zorvi::guardedCall ("in ", "pluginsForTrack", std::string ("[]"), [&]() -> std::string {
        const auto prefix = zorvi::methodPrefix ("pluginsForTrack");
        // Failures answer an empty chain, the shape readers of the chain expect.
        auto target = zorvi::lookupPluginList (*this, trackId, prefix);
        if (! target)
            return "[]";
        auto doc = chainDocument (*target->list);
        // The document is already text at this point, so the count for the log comes from parsing
        // it back. It counts listed plug-ins, without those isListedInChain leaves out.
        ZORVI_LOG (prefix << "Found " << (int) ordered_json::parse (doc).size() << " plugins on track " << zorvi::textOf (trackId));
        return doc;
    });
}

std::string ZorviEngine::pluginsForMaster()
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("in ", "pluginsForMaster", std::string ("[]"), [&]() -> std::string {
        const auto prefix = zorvi::methodPrefix ("pluginsForMaster");
        // No lookup helper stands in front of this call, so both pointers are tested here before
        // the edit is dereferenced for its master list.
        if (getEngine() == nullptr || getEdit() == nullptr)
        {
            ZORVI_LOG (prefix << "Engine not initialized");
            return "[]";
        }
        auto doc = chainDocument (daw::getMasterPluginList (*getEdit()));
        ZORVI_LOG (prefix << "Found " << (int) ordered_json::parse (doc).size() << " plugins on master track");
        return doc;
    });
}

std::string ZorviEngine::getAvailablePlugins()
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("in ", "getAvailablePlugins", std::string ("[]"), [&]() -> std::string {
        const auto prefix = zorvi::methodPrefix ("getAvailablePlugins");
        // The edit isn't tested, because the list is built from the plug-in manager and the
        // built-in tables alone. It can be read with no edit open.
        if (getEngine() == nullptr)
        {
            ZORVI_LOG (prefix << "Engine not initialized");
            return "[]";
        }
        auto& pm = getEngine()->getPluginManager();
        ordered_json doc = ordered_json::array();
        // The nine first and in their order (stored lists and callers count
        // on it), then the engine's other effects in a category of their own.
        std::vector<const zorvi::BuiltInPluginRow*> rows;
        // Collects pointers into the two tables without copying rows, so both functions must
        // return references to tables that outlive this call. The order of the tables here sets
        // the order of the document.
        for (auto* table : { &zorvi::builtInPluginRows(), &zorvi::moreBuiltInPluginRows() })
            for (auto& row : *table)
                rows.push_back (&row);
        for (auto* r : rows)
        {
            const auto& row = *r;
            // Only what adding by that name can make.
            if (! pm.isBuiltInType (row.type))
                continue;
            // Built-in rows carry the same keys, in the same order, as the catalogue entries
            // below, so readers can treat both kinds alike. The instrument flag and channel counts
            // are fixed values here, not read from a plug-in.
            ordered_json e;
            e["name"] = row.displayName;
            e["type"] = zorvi::builtInFormatName;
            e["manufacturer"] = zorvi::builtInManufacturer;
            e["description"] = row.description;
            e["category"] = row.category;
            e["isInstrument"] = false;
            e["numInputChannels"] = 2;
            e["numOutputChannels"] = 2;
            doc.push_back (std::move (e));
        }
        // Catalogue entries come after the built-in ones, unfiltered and with no merging of equal
        // names. If two built-in rows pass the test above and the catalogue holds three types, the
        // document has five entries and the catalogue starts at index 2.
        for (auto& d : pm.knownPluginList.getTypes())
        {
            ordered_json e;
            e["name"] = str (d.name);
            e["type"] = str (d.pluginFormatName);
            e["manufacturer"] = str (d.manufacturerName);
            e["description"] = str (d.descriptiveName);
            e["category"] = str (d.category);
            e["isInstrument"] = d.isInstrument;
            e["numInputChannels"] = d.numInputChannels;
            e["numOutputChannels"] = d.numOutputChannels;
            doc.push_back (std::move (e));
        }
        ZORVI_LOG (prefix << "Found " << (int) doc.size() << " available plugins");
        return zorvi::writeJson (doc, zorvi::documentDigits);
    });
}

// Resolves the name in three steps, and the first hit wins: the catalogue, then a plug-in already
// in the edit, then the engine's built-in table. The keys are the same in each case, but
// "pluginType" holds the format name for a catalogue hit and the plug-in's own type for the other
// two.
std::string ZorviEngine::getPluginParameters (const char* pluginName)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("in ", "getPluginParameters", std::string ("{}"), [&]() -> std::string {
        const auto prefix = zorvi::methodPrefix ("getPluginParameters");
        if (getEngine() == nullptr || getEdit() == nullptr)
        {
            ZORVI_LOG (prefix << "Engine not initialized");
            return "{}";
        }
        if (zorvi::isEmptyText (pluginName))
        {
            ZORVI_LOG (prefix << "Plugin name is required");
            return "{}";
        }
        const auto name = zorvi::textOf (pluginName);
        auto& pm = getEngine()->getPluginManager();
        auto description = zorvi::findKnownDescription (pm, name);
        if (! description)
        {
            // A plug-in of the session that the catalogue does not list under
            // that name (a built-in one, or one named by its instance): its
            // parameters are read from the plug-in itself.
            return zorvi::callOnMessageThread<std::string> ("getPluginParameters", options.messageThreadWaitMs, "{}", [&]() -> std::string {
                // Compares the full name exactly and answers with the first plug-in that matches.
                // If several instances share the name, the others are never looked at. The
                // instance is only read, so nothing is created or purged on this path.
                for (auto* plugin : daw::getAllPlugins (*getEdit(), false))
                    if (plugin != nullptr && plugin->getName() == name)
                    {
                        ordered_json doc;
                        doc["pluginName"] = str (plugin->getName());
                        doc["pluginType"] = str (plugin->getPluginType());
                        doc["manufacturer"] = "";
                        doc["parameters"] = describeParameters (*plugin);
                        ZORVI_LOG (prefix << "Found " << (int) doc["parameters"].size() << " parameters of the session's plugin: " << name);
                        return zorvi::writeJson (doc, zorvi::documentDigits);
                    }
                // An effect of the engine's own, by its name: a passing
                // instance of it, as for a catalogue entry, so what it takes
                // is known before it is added anywhere.
                if (const auto* row = zorvi::findBuiltInRowNamed (name); row != nullptr && pm.isBuiltInType (row->type))
                    if (auto plugin = pm.createNewPlugin (*getEdit(), row->type, {}))
                    {
                        plugin->initialiseFully();
                        ordered_json doc;
                        doc["pluginName"] = row->displayName;
                        doc["pluginType"] = str (plugin->getPluginType());
                        doc["manufacturer"] = zorvi::builtInManufacturer;
                        doc["parameters"] = describeParameters (*plugin);
                        ZORVI_LOG (prefix << "Found " << (int) doc["parameters"].size() << " parameters of the built-in plugin: " << name);
                        // The document holds copies by now, so the instance can go. This reference
                        // must be released before the purge, which drops cached plug-ins that
                        // nobody else holds; while it is still held, the instance counts as used
                        // and stays in the cache.
                        plugin = nullptr;
                        getPluginCache (*getEdit()).purgeUnusedPlugins();
                        return zorvi::writeJson (doc, zorvi::documentDigits);
                    }
                ZORVI_LOG (prefix << "Plugin description not found: " << name);
                return "{}";
            });
        }
        // The temporary instance is made, read and dropped on the message
        // thread; a caller elsewhere waits a bounded time for it.
        return zorvi::callOnMessageThread<std::string> ("getPluginParameters", options.messageThreadWaitMs, "{}", [&]() -> std::string {
            ZORVI_LOG (prefix << "Creating temporary plugin instance for: " << name);
            // Creation needs both the engine's type for the format and the full catalogue
            // description. A null result is an expected outcome, for example when the plug-in
            // can't be loaded, and answers {}.
            auto plugin = pm.createNewPlugin (*getEdit(), zorvi::pluginTypeForFormat (description->pluginFormatName), *description);
            if (plugin == nullptr)
            {
                ZORVI_LOG (prefix << "Failed to create plugin instance: " << name);
                return "{}";
            }
            // Has to run before describeParameters, which reads the parameter list and the wrapped
            // processor of this instance.
            plugin->initialiseFully();
            ordered_json doc;
            doc["pluginName"] = str (description->name);
            doc["pluginType"] = str (description->pluginFormatName);
            doc["manufacturer"] = str (description->manufacturerName);
            doc["parameters"] = describeParameters (*plugin);
            ZORVI_LOG (prefix << "Found " << (int) doc["parameters"].size() << " parameters for plugin: " << name);
            // Same order as for a built-in effect: the document is complete, the reference is
            // released, and then the cache is purged.
            plugin = nullptr;
            getPluginCache (*getEdit()).purgeUnusedPlugins();
            return zorvi::writeJson (doc, zorvi::documentDigits);
        });
    });
}

// Reads current values from one plug-in in a chain, as a flat object from parameter ID to value.
// The overload that takes a name describes a type instead, with ranges and defaults. This one
// creates no instance.
std::string ZorviEngine::getPluginParameters (const char* trackId, const std::string& pluginId)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("in ", "getPluginParameters", std::string ("{}"), [&]() -> std::string {
        const auto prefix = juce::String ("ZorviEngine: getPluginParameters(trackId, pluginId) - ");
        auto target = zorvi::lookupPluginTarget (*this, trackId, zorvi::textOf (pluginId.c_str()), prefix);
        if (! target)
            return "{}";
        ZORVI_LOG (prefix << "Found plugin: " << target->plugin->getName() << " (ID: " << target->plugin->itemID.toString() << ") on "
                          << target->location << " " << zorvi::textOf (trackId));
        // Made an object explicitly so that a plug-in with nothing to report gives {} and not
        // null.
        ordered_json doc = ordered_json::object();
        // The key is the parameter ID, or the name when the ID is empty. Assigning to an existing
        // key overwrites it, so of two parameters with the same key the later one remains.
        for (auto* p : target->plugin->getAutomatableParameters())
            if (p != nullptr && zorvi::isDocumentedParameter (*target->plugin, *p))
                doc[str (p->paramID.isNotEmpty() ? p->paramID : p->getParameterName())] = floatValue (p->getCurrentValue());
        // Choice settings are written as words next to the numeric values, so readers must accept
        // both strings and numbers. They are stored last, so a choice whose ID equals a
        // parameter's key replaces that value.
        for (const auto& choice : zorvi::choiceSettingsOf (*target->plugin))
            doc[str (choice.id)] = str (choice.current());
        return zorvi::writeJson (doc, zorvi::documentDigits);
    });
}

// The format of "stateData" depends on the kind of plug-in: encoded binary for an external one,
// XML text for the others. The document has no field that says which, so a reader must know the
// kind from elsewhere.
std::string ZorviEngine::getPluginStateInformation (const char* trackId, const std::string& pluginId)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("in ", "getPluginStateInformation", std::string ("{}"), [&]() -> std::string {
        const auto prefix = zorvi::methodPrefix ("getPluginStateInformation");
        auto target = zorvi::lookupPluginTarget (*this, trackId, zorvi::textOf (pluginId.c_str()), prefix);
        if (! target)
            return "{}";
        auto& plugin = *target->plugin;
        ZORVI_LOG (prefix << "Found plugin: " << plugin.getName() << " (ID: " << plugin.itemID.toString() << ") on " << target->location
                          << " " << zorvi::textOf (trackId));
        ordered_json doc;
        doc["pluginName"] = str (plugin.getName());
        doc["pluginId"] = str (plugin.itemID.toString());
        if (auto* external = dynamic_cast<daw::ExternalPlugin*> (&plugin))
        {
            if (auto* instance = external->getAudioPluginInstance())
            {
                juce::MemoryBlock block;
                instance->getStateInformation (block);
                // This is JUCE's own text encoding, not standard Base64: the byte count and a dot
                // come first, so a 3-byte block starts with "3.". It is read back with
                // MemoryBlock::fromBase64Encoding.
                doc["stateData"] = str (block.toBase64Encoding());
            }
            else
            {
                // The name and ID are still returned when the external plug-in has no running
                // instance. The empty "stateData" marks that case, unlike a failed lookup, which
                // answers {}.
                ZORVI_LOG (prefix << "Could not get audio plugin instance");
                doc["stateData"] = "";
            }
        }
        else
        {
            // The flush writes the plug-in's current values into its state tree. It must come
            // before the tree is turned into XML, or the text could hold older values.
            plugin.flushPluginStateToValueTree();
            doc["stateData"] = str (plugin.state.toXmlString());
        }
        return zorvi::writeJson (doc, zorvi::documentDigits);
    });
}
