// Plug-in chains of tracks and the master: adding by name, removing, moving,
// bypassing and enabling, and setting parameters from a JSON object.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "core/PathCaches.h"
#include "editing/EngineHelpers.h"
#include "editing/Guarded.h"
#include "editing/MessageThread.h"
#include "hosting/ChoiceSettings.h"
#include "hosting/PluginTargets.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"

#include <cmath>
#include <limits>

namespace
{
using zorvi::ordered_json;

// Tells the plug-ins that close a track's chain from the others. movePlugin refuses to move these
// and stops others from passing them. The casts are made on the pointer because a failed cast of a
// reference throws, where a pointer just gives null.
bool isDefaultPlugin (daw::Plugin& p)
{
    return dynamic_cast<daw::VolumeAndPanPlugin*> (&p) != nullptr || dynamic_cast<daw::VCAPlugin*> (&p) != nullptr
           || dynamic_cast<daw::LevelMeterPlugin*> (&p) != nullptr;
}

/** Where a new plug-in goes: before the first default plug-in, else at the end. */
int insertionIndex (daw::PluginList& list)
{
    // With five plug-ins and the first default one at 3, the new plug-in goes in at 3. A boundary
    // equal to the size means there is nothing to stay in front of, and -1 asks for the end.
    const int boundary = list.getInsertionBoundary();
    return boundary < list.size() ? boundary : -1;
}

/** The document's members in their own order; null with the reason logged
    when it is no JSON object. */
std::optional<ordered_json> parseParameterObject (const std::string& text, const juce::String& prefix,
                                                  const char* notObjectText)
{
    // The last argument turns exceptions off, so a bad text comes back as a discarded value. That
    // has to be tested before anything else is asked of the document.
    auto doc = ordered_json::parse (text, nullptr, false);
    if (doc.is_discarded())
    {
        ZORVI_LOG (prefix << "Failed to parse parameters JSON: the text is no valid JSON");
        return std::nullopt;
    }
    // An array or a bare number is valid JSON too, but has no member names to match with
    // parameters.
    if (! doc.is_object())
    {
        ZORVI_LOG (prefix << notObjectText);
        return std::nullopt;
    }
    // Parameters hold floats: a number beyond a float's range (or one the
    // reader could only make infinite) has no value to set, and setting part
    // of a document is no answer to it.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.value().is_number_float())
            if (const auto v = it.value().get<double>(); ! std::isfinite (v) || std::abs (v) > (double) std::numeric_limits<float>::max())
            {
                // For example, 1e39 fits a double but lies beyond a float's largest value of about
                // 3.4e38. The whole document is refused here, before applyParameterObject has seen
                // any of it, so no member is set.
                ZORVI_LOG (prefix << "Parameter value for '" << zorvi::textOf (it.key().c_str()) << "' is no finite number; nothing is set");
                return std::nullopt;
            }
    // Integers went through the loop untested: even the largest 64-bit one, about 1.8e19, lies
    // well within a float's range.
    return doc;
}

/** The parameter a member names: its display name first, then its id;
    exact, or ignoring case when asked. */
daw::AutomatableParameter* findParameter (daw::Plugin& plugin, const juce::String& name, bool ignoringCase)
{
    // The order of the passes matters: an exact name or id wins over one that differs in case, so
    // a plug-in with parameters "gain" and "Gain" still gets the one that was asked for.
    if (auto* byName = EngineHelpers::getAutomatableParameterFromName (&plugin, name.toRawUTF8()))
        return byName;
    for (auto* p : plugin.getAutomatableParameters())
        if (p != nullptr && p->paramID == name)
            return p;
    if (ignoringCase)
        for (auto* p : plugin.getAutomatableParameters())
            if (p != nullptr && (p->paramID.equalsIgnoreCase (name) || p->getParameterName().equalsIgnoreCase (name)))
                return p;
    return nullptr;
}

/** Sets each numeric member on its parameter (limited to the parameter's own
    range), and each word of a setting that takes one of a few words;
    answers how many were set. */
int applyParameterObject (daw::Plugin& plugin, const ordered_json& doc, const juce::String& prefix, bool ignoringCase)
{
    int applied = 0;
    // Gathered once for the plug-in, ahead of the loop, since each member is first compared with
    // this list.
    const auto choices = zorvi::choiceSettingsOf (plugin);
    for (auto it = doc.begin(); it != doc.end(); ++it)
    {
        const auto name = zorvi::textOf (it.key().c_str());
        // Has to come before the test for strings below: a choice is given as a word, and that
        // test would skip it as a string nobody handles.
        if (const auto* choice = zorvi::findChoiceSetting (choices, name, ignoringCase))
        {
            // A value that is no string becomes an empty word, so a number given for such a
            // setting takes the same way out as an unknown word: the log lists the accepted ones
            // and the member is skipped.
            const auto word = it.value().is_string() ? zorvi::textOf (it.value().get<std::string>().c_str()) : juce::String();
            const auto value = zorvi::choiceValueNamed (*choice, word);
            if (value.isEmpty())
            {
                ZORVI_LOG (prefix << "Setting '" << name << "' takes " << choice->values.joinIntoString (" or ") << ", skipping "
                                  << zorvi::loggable (it.value().dump()));
                continue;
            }
            choice->store (value);
            ZORVI_LOG (prefix << "Set '" << name << "' to " << value);
            ++applied;
            continue;
        }
        if (it.value().is_string())
        {
            ZORVI_LOG (prefix << "String parameter '" << name << "' not handled (value: "
                              << zorvi::loggable (it.value().get<std::string>()) << ")");
            continue;
        }
        // Catches true, false, null, arrays and nested objects. Like the other skips it goes on
        // with the next member, so one bad member does not stop the rest.
        if (! it.value().is_number())
        {
            ZORVI_LOG (prefix << "Parameter value for '" << name << "' is not a number, skipping");
            continue;
        }
        const float value = it.value().get<float>();
        auto* param = findParameter (plugin, name, ignoringCase);
        if (param == nullptr)
        {
            ZORVI_LOG (prefix << "Parameter not found: " << name);
            continue;
        }
        // Listeners hear of the change before the next member is set. The line logged after it
        // shows the value that was asked for, which can differ from the one the parameter keeps
        // after limiting it to its range.
        param->setParameter (value, juce::sendNotificationSync);
        ZORVI_LOG (prefix << "Set parameter '" << name << "' to " << value);
        ++applied;
    }
    return applied;
}

/** Moves a plug-in's element so that it is the newIndex-th plug-in of its
    list: the object (and a hosted instance with its editor) stays alive and
    keeps every setting. */
void movePluginElement (daw::PluginList& list, daw::Plugin& plugin, int newIndex)
{
    // An index in the plug-in list need not be an index in the parent's state, which may have
    // other children as well. So the target is found through the state of a neighbouring plug-in
    // and not taken from newIndex directly.
    auto parent = list.getParentState();
    auto others = list.getPlugins();
    // others is a copy, so the chain itself is untouched. Without the moved plug-in in it,
    // newIndex names the plug-in that has to end up directly behind the moved one.
    others.removeObject (&plugin);
    const int current = parent.indexOf (plugin.state);
    int target = 0;
    // For children A B C D, moving A to 2: the others are B C D, and D stands at child 3. A stood
    // before it, so the target drops to 2, which gives B C A D. Moving A to 3 finds no such
    // neighbour and goes behind the last one: 3 + 1 - 1 = 3, which gives B C D A.
    if (newIndex < others.size())
        target = parent.indexOf (others[newIndex]->state);
    else if (! others.isEmpty())
        target = parent.indexOf (others.getLast()->state) + 1;
    // Index among the children without the moved one, which is where it lands.
    if (current < target)
        --target;
    // The undo manager is handed over with the move, so that the move can be recorded with the
    // other edits.
    parent.moveChild (current, target, list.edit.getUndoManagerIfEditing());
}
} // namespace

//==============================================================================
bool ZorviEngine::addPluginToTrack (const char* trackId, const std::string& pluginName)
{
    // A null document means that no parameters were given at all. The overload below passes a
    // pointer, perhaps to an empty text; both cases add the plug-in unconfigured and differ only
    // in the log prefix.
    return addPluginToTrackWithDocument (trackId, pluginName, nullptr);
}

bool ZorviEngine::addPluginToTrack (const char* trackId, const std::string& pluginName, const std::string& parametersJson)
{
    return addPluginToTrackWithDocument (trackId, pluginName, &parametersJson);
}

// Does everything that can refuse the call without touching the chain (engine, track id, name,
// document) on the caller's thread, then hands the rest to addPluginOnMessageThread.
bool ZorviEngine::addPluginToTrackWithDocument (const char* trackId, const std::string& pluginName, const std::string* parametersJson)
{
    ZORVI_TRACE();
    const auto prefix = parametersJson != nullptr ? juce::String ("ZorviEngine: addPluginToTrack() with parameters - ")
                                                  : zorvi::methodPrefix ("addPluginToTrack");
    if (getEngine() == nullptr || getEdit() == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not initialized");
        return false;
    }
    if (zorvi::isEmptyText (trackId))
    {
        ZORVI_LOG (prefix << "Invalid track ID provided");
        return false;
    }
    const auto requested = zorvi::textOf (pluginName.c_str());
    // Trimmed for the test only, so a name of nothing but spaces is refused, while any other name
    // goes on with the spaces it came with.
    if (requested.trim().isEmpty())
    {
        // An empty name used to add whatever came first in the table.
        ZORVI_LOG (prefix << "Plugin name is required");
        return false;
    }

    // A document that cannot be applied refuses the add before anything is
    // inserted, so a refused add never leaves a plug-in behind.
    std::optional<ordered_json> document;
    // An empty text counts as no document and is not parsed, where the parser would reject it.
    // updatePluginParameters, in contrast, refuses an empty text.
    if (parametersJson != nullptr && ! parametersJson->empty())
    {
        document = parseParameterObject (*parametersJson, prefix, "Parameters JSON must be an object");
        if (! document)
            return false;
    }

    const std::string track = trackId;
    return zorvi::callOnMessageThread<bool> ("addPluginToTrack", options.messageThreadWaitMs, false, [&, track]() -> bool {
        return zorvi::guardedCall ("in ", "addPluginToTrack", false, [&]() -> bool {
            // Stays empty without a document. Calling an empty std::function throws, so
            // addPluginOnMessageThread tests it before each use.
            std::function<void (daw::Plugin&, bool)> configure;
            if (document)
                configure = [&] (daw::Plugin& p, bool builtIn) {
                    // The builtIn flag is passed on as ignoringCase: a built-in plug-in's
                    // parameters are found whatever their case, while those of a hosted plug-in
                    // must be spelled exactly.
                    const int count = applyParameterObject (p, *document, prefix, builtIn);
                    if (! builtIn)
                        ZORVI_LOG (prefix << "Successfully configured " << count << " parameters for plugin: " << requested);
                };
            return addPluginOnMessageThread (track.c_str(), requested, configure, prefix);
        });
    });
}

// Works in two steps: it first settles which plug-in is meant, as a row of the built-in table or a
// description from the catalogue, then inserts that one. Each return of false comes before
// anything has entered the chain; configure runs only on a plug-in that is already in it.
bool ZorviEngine::addPluginOnMessageThread (const char* trackId, const juce::String& requested,
                                            const std::function<void (daw::Plugin&, bool)>& configure, const juce::String& prefix)
{
    auto target = zorvi::lookupPluginList (*this, trackId, prefix);
    if (! target)
        return false;
    auto& list = *target->list;
    auto& pm = getEngine()->getPluginManager();
    const auto trackText = zorvi::textOf (trackId);

    // The catalogue's identifier names one entry exactly, so same-named
    // plug-ins of other makers or formats stay apart. Else a known plug-in
    // named exactly as asked wins over a built-in whose name merely appears
    // in the request ("LSP Compressor" is no request for the built-in
    // compressor); then the built-in table, then any known plug-in whose
    // name contains the request or is contained in it.
    const auto known = pm.knownPluginList.getTypes();
    // At most one of description and row gets filled: each search below runs only while both are
    // empty. Whichever is set selects the path taken further down.
    std::optional<juce::PluginDescription> description;
    const zorvi::BuiltInPluginRow* row = nullptr;
    // An identifier that names no entry is no request for whatever its
    // words happen to contain: only a plug-in of exactly that name is taken.
    const bool asIdentifier = requested.retainCharacters ("|").length() == 3;
    if (asIdentifier)
    {
        row = zorvi::findBuiltInRowByIdentifier (requested);
        // The loop has no break; the test for an empty description is what keeps the first match.
        // A built-in row found above makes it pass over all entries.
        for (auto& d : known)
            if (row == nullptr && ! description && zorvi::catalogueIdentifier (d.pluginFormatName, d.category, d.manufacturerName, d.name) == requested)
                description = d;
    }
    // Also runs for an identifier that matched nothing, since a plug-in may really carry a name
    // with three bars in it. Case is ignored, and the first entry in the catalogue's order wins.
    if (row == nullptr && ! description)
        for (auto& d : known)
            if (d.name.equalsIgnoreCase (requested))
            {
                description = d;
                break;
            }

    // Identifiers stay out of this step, as the search by part of a name could take a word inside
    // the identifier for a request.
    if (row == nullptr && ! description && ! asIdentifier)
    {
        // A name of either table exactly (the nine first), else one of the nine by part of its name.
        row = zorvi::findBuiltInRowNamed (requested);
        if (row == nullptr)
            row = zorvi::findBuiltInRow (requested);
    }

    // Holds a reference of its own, so the plug-in stays alive while it is being configured.
    daw::Plugin::Ptr inserted;
    if (row != nullptr)
    {
        ZORVI_LOG (prefix << "Creating built-in plugin: " << row->displayName);
        // Asked before the insertion, so a type that this plug-in manager does not offer is
        // refused with a reason in the log and not with a failed insertion.
        if (! pm.isBuiltInType (row->type))
        {
            ZORVI_LOG (prefix << "Built-in plugin type not available: " << row->type);
            return false;
        }
        if (! list.canInsertPlugin())
        {
            ZORVI_LOG (prefix << "No room for another plugin on " << target->location << " " << trackText);
            return false;
        }
        // A built-in plug-in is described by a state holding only its type; the list makes the
        // plug-in from it. Hosted ones take the longer way below, because they have to be created
        // and loaded before they may enter the chain.
        inserted = list.insertPlugin (juce::ValueTree ("PLUGIN", { { "type", row->type } }), insertionIndex (list));
        if (inserted == nullptr)
        {
            ZORVI_LOG (prefix << "Failed to insert built-in plugin: " << row->displayName);
            return false;
        }
        // Comes after the insertion, since the parameters belong to the plug-in object that the
        // list has just answered. A member that cannot be applied is logged and skipped, and the
        // plug-in stays.
        if (configure)
            configure (*inserted, true);
        ZORVI_LOG (prefix << "Successfully added built-in plugin: " << row->displayName << " to " << target->location << " "
                          << trackText);
        return true;
    }

    // Checked only now because built-in plug-ins do not need the catalogue: they can be added
    // while it is still empty.
    if (known.isEmpty())
    {
        ZORVI_LOG (prefix << "No plugins available in PluginManager");
        return false;
    }
    // The loosest search, so it comes last. It works both ways: "delay" finds "Tape Delay", and
    // "Tape Delay Stereo" finds it as well. The first fitting entry in the catalogue's order is
    // taken, not the closest one.
    if (! description && ! asIdentifier)
    {
        ZORVI_LOG (prefix << "Searching for plugin: " << requested);
        ZORVI_LOG (prefix << "Available plugins count: " << known.size());
        const auto wanted = requested.toLowerCase();
        for (auto& d : known)
        {
            ZORVI_LOG (prefix << "Checking plugin: " << d.name << " (type: " << d.pluginFormatName << ")");
            const auto name = d.name.toLowerCase();
            if (name.contains (wanted) || wanted.contains (name))
            {
                description = d;
                break;
            }
        }
    }
    // Reached by a name that fits nothing and by an identifier that names no entry. The log then
    // lists the whole catalogue, so the right name can be read from it.
    if (! description)
    {
        ZORVI_LOG (prefix << "Plugin not found: " << requested);
        ZORVI_LOG (prefix << "Available plugin names:");
        for (auto& d : known)
            ZORVI_LOG (prefix << "  - " << d.name << " (" << d.pluginFormatName << ")");
        return false;
    }
    ZORVI_LOG (prefix << "Found matching plugin: " << description->name);
    ZORVI_LOG (prefix << "Creating plugin with description: " << description->name << " (type: " << description->pluginFormatName << ")");
    const auto type = zorvi::pluginTypeForFormat (description->pluginFormatName);
    ZORVI_LOG (prefix << "Using plugin type: " << type);
    if (! list.canInsertPlugin())
    {
        ZORVI_LOG (prefix << "No room for another plugin on " << target->location << " " << trackText);
        return false;
    }
    // The plug-in exists on its own at first, outside the chain. If a later step refuses it,
    // dropping the pointer is enough and there is nothing to take out again.
    auto plugin = pm.createNewPlugin (*getEdit(), type, *description);
    if (plugin == nullptr)
    {
        ZORVI_LOG (prefix << "Failed to create plugin: " << requested);
        ZORVI_LOG (prefix << "Plugin description details:");
        ZORVI_LOG (prefix << "  - Name: " << description->name);
        ZORVI_LOG (prefix << "  - Type: " << description->pluginFormatName);
        ZORVI_LOG (prefix << "  - Manufacturer: " << description->manufacturerName);
        ZORVI_LOG (prefix << "  - File: " << description->fileOrIdentifier);
        ZORVI_LOG (prefix << "  - Unique ID: " << juce::String::toHexString (description->uniqueId));
        return false;
    }
    // A plug-in that does not load would sit in the chain processing
    // nothing: it is refused rather than reported as added.
    if (auto* external = dynamic_cast<daw::ExternalPlugin*> (plugin.get()))
    {
        ZORVI_LOG (prefix << "Initializing external plugin...");
        // Loading has to be asked for here, before the insertion: the test after it decides
        // whether the plug-in may enter the chain at all.
        external->initialiseFully();
        if (! external->isLoaded())
        {
            ZORVI_LOG (prefix << "Plugin load error: " << external->getLoadError());
            return false;
        }
    }
    // In the log line below, an index of -1 stands for the end of the chain.
    const int index = insertionIndex (list);
    ZORVI_LOG (prefix << "Adding plugin to " << target->location << " at index " << index << "...");
    inserted = list.insertPlugin (plugin, index, nullptr);
    if (inserted == nullptr)
    {
        ZORVI_LOG (prefix << "Failed to insert plugin: " << requested);
        return false;
    }
    // false marks a hosted plug-in, so its parameters are matched exactly and the number of those
    // set is logged.
    if (configure)
        configure (*inserted, false);
    ZORVI_LOG (prefix << "Successfully added plugin: " << requested << " to " << target->location << " " << trackText);
    return true;
}

//==============================================================================
bool ZorviEngine::removePluginFromTrack (const char* trackId, const std::string& pluginId)
{
    ZORVI_TRACE();
    // Works in a fixed order: find the plug-in, close its windows, take it out of the Edit, then
    // drop the cached paths.
    return zorvi::guardedCall ("in ", "removePluginFromTrack", false, [&]() -> bool {
        const auto prefix = zorvi::methodPrefix ("removePluginFromTrack");
        auto target = zorvi::lookupPluginList (*this, trackId, prefix);
        if (! target)
            return false;
        const auto wanted = zorvi::textOf (pluginId.c_str());
        ZORVI_LOG (prefix << "Looking for plugin ID: " << wanted);
        ZORVI_LOG (prefix << target->location << " has " << target->list->size() << " plugins");
        // An id or a name will do. With a name that occurs twice in the chain the caller has no
        // say in which one goes, which is why the log on failure asks for the id.
        auto plugin = zorvi::findPluginByIdOrName (*target->list, wanted, prefix, false);
        if (plugin == nullptr)
        {
            ZORVI_LOG (prefix << "Plugin not found with ID/name: " << wanted);
            ZORVI_LOG (prefix << "Available plugins (use the ID, not the name):");
            for (auto* p : target->list->getPlugins())
                ZORVI_LOG (prefix << "  - " << p->getName() << " (ID: " << p->itemID.toString() << ")");
            return false;
        }
        // Only the log differs: it records whether the text given was the id or just a name, and
        // in the second case which id it led to.
        if (plugin->itemID.toString() == wanted)
            ZORVI_LOG (prefix << "Found matching plugin by ID: " << plugin->getName());
        else
            ZORVI_LOG (prefix << "Found matching plugin by name: " << plugin->getName() << " (ID: " << plugin->itemID.toString() << ")");

        // Its editor window goes first: nothing may show an editor of a
        // plug-in that has left the Edit.
        closePluginWindows (*plugin);
        plugin->deleteFromParent();
        // Done after the removal: a path cached earlier may still lead to the plug-in that has
        // just gone. movePlugin clears the caches for a like reason, as the order of the chain has
        // changed.
        clearPluginPathCaches();
        ZORVI_LOG (prefix << "Successfully removed plugin with ID: " << wanted << " from " << target->location << " "
                          << zorvi::textOf (trackId));
        return true;
    });
}

// newIndex is the place the plug-in shall have in the finished list, counted with the default
// plug-ins. On a track it may end up further forward than asked, because the default plug-ins stay
// behind it.
bool ZorviEngine::movePlugin (const char* trackId, const std::string& pluginId, int newIndex)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("in ", "movePlugin", false, [&]() -> bool {
        const auto prefix = zorvi::methodPrefix ("movePlugin");
        auto target = zorvi::lookupPluginList (*this, trackId, prefix);
        if (! target)
            return false;
        auto& list = *target->list;
        const auto wanted = zorvi::textOf (pluginId.c_str());
        ZORVI_LOG (prefix << "Looking for plugin ID: " << wanted);
        ZORVI_LOG (prefix << target->location << " has " << list.size() << " plugins");
        auto plugin = zorvi::findPluginByIdOrName (list, wanted, prefix);
        if (plugin == nullptr)
            return false;
        const int current = list.indexOf (plugin.get());
        if (current < 0)
        {
            ZORVI_LOG (prefix << "Could not determine current index of plugin");
            return false;
        }
        // Moving one of these would shift the boundary that insertionIndex and the limit below
        // depend on.
        if (isDefaultPlugin (*plugin))
        {
            ZORVI_LOG (prefix << "Cannot move default plugins (VolumeAndPan, VCA, LevelMeter)");
            return false;
        }
        // The moved plug-in is already counted in the size, so the last valid place is size - 1;
        // with four plug-ins that is 3.
        if (newIndex < 0 || newIndex >= list.size())
        {
            ZORVI_LOG (prefix << "Invalid new index: " << newIndex << " (valid range: 0-" << (list.size() - 1) << ")");
            return false;
        }
        // Counts as success, and leaves before the state or the caches are touched.
        if (newIndex == current)
        {
            ZORVI_LOG (prefix << "Plugin already at index: " << newIndex);
            return true;
        }
        int to = newIndex;
        if (target->location == "track")
        {
            // Never past the volume and pan, VCA or level meter.
            int boundary = 0;
            // Counts the plug-ins ahead of the first default one, leaving out the plug-in being
            // moved. For EQ, Comp, Volume, Meter and a move of EQ to 3, only Comp is counted, so
            // the boundary is 1 and the result is Comp, EQ, Volume, Meter. The index is lowered
            // and the call goes on; it is not refused.
            for (auto* p : list.getPlugins())
            {
                if (p == plugin.get())
                    continue;
                if (isDefaultPlugin (*p))
                    break;
                ++boundary;
            }
            to = std::min (to, boundary);
        }
        ZORVI_LOG (prefix << "Moving plugin from index " << current << " to index " << to);
        // Takes the limited index. The success message reports that one too, so the log shows
        // where the plug-in really went.
        movePluginElement (list, *plugin, to);
        clearPluginPathCaches();
        ZORVI_LOG (prefix << "Successfully moved plugin with ID: " << wanted << " from index " << current << " to index " << to
                          << " on " << target->location << " " << zorvi::textOf (trackId));
        return true;
    });
}

// The shared body of bypassPlugin and enablePlugin, which differ only in the flag and in the
// method name used for the log. The plug-in keeps its place in the chain, and asking for the state
// it already has also answers true.
bool ZorviEngine::setPluginEnabledState (const char* trackId, const std::string& pluginId, bool enable, const char* method)
{
    return zorvi::guardedCall ("in ", method, false, [&]() -> bool {
        const auto prefix = zorvi::methodPrefix (method);
        auto target = zorvi::lookupPluginTarget (*this, trackId, zorvi::textOf (pluginId.c_str()), prefix);
        if (! target)
            return false;
        target->plugin->setEnabled (enable);
        ZORVI_LOG (prefix << (enable ? "Successfully enabled plugin: " : "Successfully bypassed plugin: ") << target->plugin->getName()
                          << " (ID: " << target->plugin->itemID.toString() << ") on " << target->location << " "
                          << zorvi::textOf (trackId));
        return true;
    });
}

bool ZorviEngine::bypassPlugin (const char* trackId, const std::string& pluginId)
{
    ZORVI_TRACE();
    return setPluginEnabledState (trackId, pluginId, false, "bypassPlugin");
}

bool ZorviEngine::enablePlugin (const char* trackId, const std::string& pluginId)
{
    ZORVI_TRACE();
    return setPluginEnabledState (trackId, pluginId, true, "enablePlugin");
}

// false is the answer for an enabled plug-in and also for one that is not found, so a caller that
// has to tell these apart needs another lookup.
bool ZorviEngine::isBypassed (const char* trackId, const std::string& pluginId)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("in ", "isBypassed", false, [&]() -> bool {
        const auto prefix = zorvi::methodPrefix ("isBypassed");
        auto target = zorvi::lookupPluginTarget (*this, trackId, zorvi::textOf (pluginId.c_str()), prefix);
        if (! target)
            return false;
        const bool enabled = target->plugin->isEnabled();
        ZORVI_LOG (prefix << "Plugin: " << target->plugin->getName() << " (ID: " << target->plugin->itemID.toString() << ") is "
                          << (enabled ? "enabled" : "bypassed"));
        return ! enabled;
    });
}

//==============================================================================
bool ZorviEngine::updatePluginParameters (const char* trackId, const std::string& pluginId, const std::string& parametersJson)
{
    ZORVI_TRACE();
    // Nothing is set until the engine, the track id, the text, the plug-in and the document have
    // all passed, in that order.
    return zorvi::guardedCall ("in ", "updatePluginParameters", false, [&]() -> bool {
        const auto prefix = zorvi::methodPrefix ("updatePluginParameters");
        if (getEngine() == nullptr || getEdit() == nullptr)
        {
            ZORVI_LOG (prefix << "Engine not initialized");
            return false;
        }
        if (zorvi::isEmptyText (trackId))
        {
            ZORVI_LOG (prefix << "Invalid track ID provided");
            return false;
        }
        // An empty text is refused, but "{}" is accepted further down as a document that asks for
        // nothing.
        if (parametersJson.empty())
        {
            ZORVI_LOG (prefix << "Parameters JSON is empty");
            return false;
        }
        auto target = zorvi::lookupPluginTarget (*this, trackId, zorvi::textOf (pluginId.c_str()), prefix);
        if (! target)
            return false;
        ZORVI_LOG (prefix << "Found plugin: " << target->plugin->getName() << " (ID: " << target->plugin->itemID.toString() << ") on "
                          << target->location << " " << zorvi::textOf (trackId));
        auto doc = parseParameterObject (parametersJson, prefix, "Parameters JSON is not an object");
        if (! doc)
            return false;
        // Parameters must be spelled exactly here, for built-in plug-ins as well, whereas adding a
        // built-in plug-in with parameters ignores case. If two of three members can be set, the
        // count is 2 and the call succeeds; the log names the one that was skipped.
        const int count = applyParameterObject (*target->plugin, *doc, prefix, false);
        ZORVI_LOG (prefix << "Successfully updated " << count << " parameters for plugin: " << target->plugin->getName());
        // A document whose every member was skipped changed nothing: that is
        // no success.
        return count > 0 || doc->empty();
    });
}
