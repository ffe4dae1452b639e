// The plug-in actions: the operation dispatcher, adding a plug-in, and adding
// one with settings (to an instance on the track or to a new one). Every
// value is sent by parameter id and read back; each answer says what the
// engine holds, and a failure says what was applied.
#include "ActionExecutorPluginChains.h"

#include "../Utils/NumberText.h"
#include "../Models/ConversationTypes.h"

#include <algorithm>

namespace korimbale
{

using namespace executor;
using namespace plugins;

namespace
{
// Goes out as nextStepHint in both successful answers of addPlugin: the plug-in was added, or it
// was there already.
const char* const addPluginHint = "To change settings, call plugin_operation add_plugin_with_settings with pluginSettings keyed by a valid paramId (preferred) "
                                  "or exact parameter name from pluginParameters. For evaluation, A/B: solo_track this track briefly, then unsolo_track to "
                                  "confirm the change works in the full mix. Do not leave tracks soloed.";
// Goes out as nextStepHint when an answer lists parameters because no settings were applied, on an
// existing instance or a new one.
const char* const withSettingsHint = "Now call add_plugin_with_settings again with pluginSettings keyed by paramId from pluginParameters or currentParameters. "
                                     "Do not invent keys.";
const char* const engineNotAvailable = "Engine not available";

// Looks for the word anywhere in the name, ignoring case, so a longer name that contains it counts
// too. A match opens the preset path in both functions that handle settings.
bool isDravo (const std::string& name) { return lower (name).find ("dravo") != std::string::npos; }

// Copies at most count definitions, in their order, and all of them when there are fewer.
// addPlugin passes 24, so a type with 60 parameters is answered with its first 24; the answers of
// addPluginWithSettings carry the full list instead.
json::Json firstDefinitions (const Definitions& defs, std::size_t count)
{
    auto out = json::Json::array();
    for (std::size_t i = 0; i < defs.size() && i < count; ++i)
        out.push_back (defs[i]);
    return out;
}

// Details of a failed answer that asks which plug-in was meant. Each match becomes an option with
// a new id, and the caller has to ask again with one of the names. Nothing is kept here between
// the two requests.
json::Json pendingSelection (const std::vector<std::string>& matches, const std::string& identifier, const std::string& requested)
{
    auto options = json::Json::array();
    // Going through text turns whatever JSON type toJson gives into the json::Json that the
    // options array holds.
    for (const auto& m : matches)
        options.push_back (json::Json::parse (PluginOption { juce::Uuid(), m, m, identifier, requested }.toJson().dump()));
    return { { "matchingPlugins", matches }, { "trackIdentifier", identifier }, { "originalPluginName", requested }, { "pendingSelection", true }, { "selectionType", "plugin" }, { "pluginOptions", options } };
}

/** The settings of an action as JSON text: a map, or a text as it is. */
std::optional<std::string> settingsTextOf (const json::Json& parameters)
{
    // A text is handed on without being parsed. One that is not JSON shows up later, when the
    // settings are prepared and come back as not readable.
    const auto it = parameters.find ("pluginSettings");
    if (it == parameters.end())
        return std::nullopt;
    if (it->is_object())
        return it->dump();
    if (it->is_string())
        return it->get<std::string>();
    // Null, a number, a boolean or an array counts as no settings, the same as a missing key.
    return std::nullopt;
}

// Writes id and value pairs separated by commas, so two held values read like "4 0.5, 7 1". A
// value that is no number is written as its JSON text, null for instance.
std::string heldText (const json::Json& held)
{
    std::string out;
    for (const auto& [id, value] : held.items())
        out += (out.empty() ? "" : ", ") + id + " " + (value.is_number() ? numberText (value.get<double>()) : value.dump());
    return out;
}

/** The answer when no key of the settings could be applied. */
ActionResult noValidParameters (const AIAction& action, const std::string& name, const ActionExecutor::Core::PluginTarget& target,
                                const PreparedPluginParametersForEngine& prepared, const std::optional<Definitions>& defs,
                                const std::vector<std::string>& catalogue, const std::optional<std::string>& pluginId, const std::string& closing,
                                const std::string& afterword)
{
    // Used when mappedCount() is 0. The text gives every reason that applies, then the afterword,
    // by which the caller says what state the track was left in.
    std::string message = "No valid parameters were provided for " + name + " on " + target.label + ".";
    if (! prepared.readable)
        message += " The settings are not JSON.";
    // The second half of the condition covers settings that parsed but held no key at all, such as
    // {}. Nothing is unmapped or refused then, and without this sentence the message would give no
    // reason.
    if (! prepared.unmappedKeys.empty() || (prepared.readable && prepared.refused.empty()))
        message += " Your keys " + quoted (prepared.unmappedKeys) + " did not match any known paramIds.";
    if (! prepared.refused.empty())
        message += " Not applied: " + prepared.notAppliedText() + ".";
    if (! afterword.empty())
        message += " " + afterword;
    // The catalogue is a parameter for the sake of this hint alone.
    if (const auto hint = hintForInvalidEQSettings (name, prepared.unmappedKeys, catalogue))
        message += "\n\n" + *hint;
    json::Json details { { "pluginName", name }, { "trackIdentifier", target.identifier }, { "unmappedKeys", prepared.unmappedKeys }, { "notApplied", prepared.notAppliedDetails() } };
    // The caller passes an id only when the instance is on the track as the answer goes out. It
    // passes none when nothing was added or when the new instance was taken off again.
    if (pluginId)
        details["pluginId"] = *pluginId;
    // The closing sentence refers to the validParameters list, so the two are added together or
    // not at all.
    if (defs && ! defs->empty())
    {
        details["validParameters"] = validParameters (*defs);
        message += "\n" + closing;
    }
    return failed (action, message, details);
}

/** What the result says of values applied: held values, limits, keys not applied. */
void describeApplied (json::Json& details, const Applied& applied, const PreparedPluginParametersForEngine& prepared)
{
    // Two forms side by side: appliedParameters is an object with the ids that were sent, while
    // currentParameters is a JSON text with the values of the whole instance.
    details["appliedParameters"] = applied.held;
    details["currentParameters"] = applied.currentValuesJson;
    // A limited value was applied, but not as asked: the entry gives both numbers. It does not
    // count among the keys that were not applied, which are listed further down.
    if (! prepared.limited.empty())
    {
        auto limited = json::Json::array();
        for (const auto& l : prepared.limited)
            limited.push_back ({ { "key", l.key }, { "paramId", l.paramId }, { "asked", l.asked }, { "used", l.used } });
        details["limitedParameters"] = limited;
    }
    if (! prepared.everythingApplies())
    {
        details["notApplied"] = prepared.notAppliedDetails();
        details["unmappedKeys"] = prepared.unmappedKeys;
    }
}

// Empty when every key applied, so it can be appended to a success message without a check.
std::string notAppliedSuffix (const PreparedPluginParametersForEngine& prepared)
{
    return prepared.everythingApplies() ? std::string() : " (not applied: " + prepared.notAppliedText() + ")";
}
} // namespace

//==============================================================================
assistant::AssistantTask<ActionResult> ActionExecutor::Core::runPluginAction (AIAction action, const Context& context)
{
    // A handler registered for plug-in operations takes the action over completely. An entry whose
    // function is empty falls through to the built-in dispatcher.
    if (const auto it = families.find (AIAction::ActionType::pluginOperation); it != families.end() && it->second)
        co_return co_await it->second (action, context);
    co_return co_await executePluginOperation (action, context);
}

// A coroutine that owns its copy of the action but holds the context by reference. The caller has
// to keep the context alive until the task has finished, and the same goes for the handlers it is
// passed on to.
assistant::AssistantTask<ActionResult> ActionExecutor::Core::executePluginOperation (AIAction action, const Context& context)
{
    log ("Executing plugin operation: " + parametersForLog (action.parameters));
    const auto op = text (action.parameters, "operation");
    if (! op)
    {
        log ("Plugin operation missing 'operation' parameter");
        co_return failed (action, "Missing operation parameter");
    }
    if (*op == "add_plugin")
        co_return co_await addPlugin (action, context);
    if (*op == "add_plugin_with_settings")
        co_return co_await addPluginWithSettings (action, context);
    if (*op == "get_plugin_parameters")
        co_return co_await getPluginParameters (action, context);
    if (*op == "set_plugin_preset")
        co_return co_await setPluginPreset (action, context);
    // Removing, listing and selecting are called without co_await: their result is there when the
    // call returns.
    if (*op == "remove_plugin")
        co_return removePlugin (action, context);
    if (*op == "list_plugins")
        co_return listPlugins (action, context);
    if (*op == "select_plugin")
        co_return selectPlugin (action, context);
    // One handler serves both operations; its last argument is true for solo_track and false for
    // unsolo_track.
    if (*op == "solo_track" || *op == "unsolo_track")
        co_return co_await setTrackFlag (action, context, true, *op == "solo_track");
    log ("Unknown plugin operation: " + utf8 (*op));
    co_return failed (action, "Unknown plugin operation: " + *op);
}

//==============================================================================
std::optional<ActionExecutor::Core::PluginTarget> ActionExecutor::Core::resolvePluginTarget (const std::string& identifier, const Context& context) const
{
    // Checked before any track lookup, so this word, in any case, means the master even if a track
    // has that name. The target has no Track, and code that needs one must test target->track
    // first.
    if (lower (identifier) == "master")
        return PluginTarget { identifier, "master", "master track", true, std::nullopt };
    // The live edit is asked first. The context's tracks are a fallback for when there is no edit
    // or the edit does not know the identifier, so a track found in both comes from the edit.
    std::optional<Track> found;
    if (auto* e = edit.get())
        found = ActionExecutor::findTrack (identifier, e->tracks.get(), e->clips.get());
    if (! found && context)
        found = ActionExecutor::findTrack (identifier, context->tracks, context->allClips);
    if (! found)
    {
        log (juce::String::fromUTF8 ("❌ Track not found: ") + utf8 (identifier));
        return std::nullopt;
    }
    // The identifier is kept as the caller wrote it and repeated in the answers. The engine is
    // addressed by the second field, the engine's track number as text.
    return PluginTarget { identifier, std::to_string (found->engineTrackId), found->name, false, found };
}

std::vector<std::string> ActionExecutor::Core::pluginCatalogue (ZorviEngineBindings& engine)
{
    // The catalogue as the engine knows it now (a scan may have added to it
    // since start-up); the facade's copy only when the engine answers nothing.
    auto text = engine.getAvailablePlugins();
    // Both a missing answer and one that no names can be read from lead to the fallback. Without a
    // manager the text stays as it was, and an unreadable one ends as an empty list at the return.
    if (! text || ! catalogueNames (*text))
        if (auto* m = manager.get())
            text = m->cachedAvailablePluginsJSON();
    // Returns before the last text is replaced and before the cache is touched. The next catalogue
    // that arrives is therefore compared with the last one that was really received.
    if (! text)
    {
        log (juce::String::fromUTF8 ("❌ Could not get available plugins"));
        return {};
    }
    // Cached definitions are checked only when the catalogue text differs from the one before. The
    // first call has nothing to compare with and just stores its text.
    if (lastPluginCatalogueText && *lastPluginCatalogueText != *text && ! pluginParameterDefinitionsCache.empty())
    {
        // Maps each name to the JSON of its entries. Entries that share a name are joined into one
        // string, so a change in either of two of them changes the value for that name. A text
        // that is no array gives an empty map.
        const auto entries = [] (const std::string& t) {
            std::map<std::string, std::string> out;
            if (const auto parsed = json::parse (t); parsed && parsed->is_array())
                for (const auto& e : *parsed)
                    if (e.is_object() && e.contains ("name") && e["name"].is_string())
                        out[e["name"].get<std::string>()] += e.dump();
            return out;
        };
        const auto before = entries (*lastPluginCatalogueText), now = entries (*text);
        // Only names whose own entry changed lose their definitions. If a scan adds one plug-in
        // and alters the entry of another, the altered one is erased and the rest stay cached. A
        // name that neither catalogue lists is kept as well, since nothing about it changed. The
        // iterator moves on through the result of erase, because the erased one can no longer be
        // advanced.
        for (auto it = pluginParameterDefinitionsCache.begin(); it != pluginParameterDefinitionsCache.end();)
        {
            const auto b = before.find (it->first), n = now.find (it->first);
            const bool same = (b == before.end() && n == now.end()) || (b != before.end() && n != now.end() && b->second == n->second);
            it = same ? std::next (it) : pluginParameterDefinitionsCache.erase (it);
        }
    }
    lastPluginCatalogueText = text;
    return catalogueNames (*text).value_or (std::vector<std::string>());
}

std::optional<Definitions> ActionExecutor::Core::pluginParameterDefinitions (ZorviEngineBindings& engine, const std::string& pluginName)
{
    // Has to come before the cache lookup. In the other order, definitions of a plug-in whose
    // entry has just changed would be returned once more.
    pluginCatalogue (engine); // drops what a changed catalogue entry made stale
    if (const auto it = pluginParameterDefinitionsCache.find (pluginName); it != pluginParameterDefinitionsCache.end())
        return it->second;
    const auto answer = engine.getPluginParameters (pluginName);
    auto defs = answer ? definitionsFromDescription (*answer) : std::nullopt;
    // Only a readable description is cached. When there is none the next call asks the engine
    // again, which addNewPluginInstanceWithSettings relies on when it repeats the question after
    // an instance exists.
    if (defs)
        pluginParameterDefinitionsCache[pluginName] = *defs;
    return defs;
}

// Finds the id of an instance just added, by looking for a chain entry whose id is not in
// `before`. The parameters are taken by value because they must outlive the caller's expressions
// while this coroutine is suspended; the predicate refers to these copies.
assistant::AssistantTask<std::optional<std::string>> ActionExecutor::Core::locateNewInstance (PluginTarget target, std::set<std::string> before,
                                                                                              std::string name)
{
    std::optional<std::string> found;
    // Runs repeatedly, and fetches the engine anew each time because it may go away between two
    // runs.
    const std::function<bool()> appeared = [this, &target, &before, &name, &found] {
        auto engine = bridge();
        // True here only ends the wait. `found` stays empty, and the caller tells this case from a
        // timeout by asking bridge() itself afterwards.
        if (engine == nullptr)
            return true;
        const auto chain = chainOf (*engine, target);
        // Entries without an id are left out: they could neither be compared with `before` nor
        // addressed later.
        std::vector<std::pair<std::string, std::string>> fresh;
        for (const auto& e : chain)
            if (const auto id = instanceIdOf (e); id && before.count (*id) == 0)
                fresh.emplace_back (*id, nameOf (e));
        // Only an instance of the name asked for: one the engine lists under
        // another name is not taken for it.
        for (const auto& [id, n] : fresh)
            if (sameName (n, name))
                found = id;
        // The loop does not stop at a match, so the last one in the chain wins. With 3 known
        // before and 7 and 8 new under the name asked for, the result is 8.
        return found.has_value();
    };
    // A short pause comes before the first look at the chain; after it the wait is bounded by 1.0.
    // If nothing shows by then, the result is empty and the callers report a failure.
    co_await assistant::pause (steps, 0.05);
    auto waiting = waitUntil (appeared, 1.0);
    co_await waiting;
    co_return found;
}

//==============================================================================
assistant::AssistantTask<ActionResult> ActionExecutor::Core::addPlugin (AIAction action, const Context& context)
{
    // Any value other than null sends the request to the variant with settings, even an empty
    // object. An explicit null is treated like a missing key and gives a plain add.
    if (const auto s = action.parameters.find ("pluginSettings"); s != action.parameters.end() && ! s->is_null())
    {
        // The answers are built from this copy, so they belong to the operation that was really
        // carried out.
        auto rewritten = action;
        rewritten.type = AIAction::ActionType::pluginOperation;
        rewritten.parameters["operation"] = "add_plugin_with_settings";
        co_return co_await addPluginWithSettings (rewritten, context);
    }
    auto engine = bridge();
    if (engine == nullptr)
    {
        log ("Engine not available for adding plugin");
        co_return failed (action, engineNotAvailable);
    }
    const auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
    {
        log ("Add plugin missing track identifier");
        co_return failed (action, "Missing track identifier");
    }
    const auto name = text (action.parameters, "pluginName");
    if (! name)
    {
        log ("Add plugin missing plugin name");
        co_return failed (action, "Missing plugin name");
    }
    // From here on the remapped name is used, in the search as well as in the messages, so an
    // answer can name a different plug-in from the one in the request.
    const auto requested = remapToBuiltInPlugin (*name);
    log (juce::String::fromUTF8 ("🔌 Adding plugin '") + utf8 (requested) + "' to track: " + utf8 (*identifier));
    const auto target = resolvePluginTarget (*identifier, context);
    if (! target)
        co_return failed (action, "Track '" + *identifier + "' not found");

    const auto catalogue = pluginCatalogue (*engine);
    const auto matches = findMatchingPlugins (requested, catalogue);
    if (matches.empty())
        co_return failed (action, "No plugins found matching '" + requested + "'. Try a different name or check available plugins.");
    // No choice means that the matches are ambiguous. The request ends as a failure with the
    // options attached, before the track has been touched.
    const auto chosen = choosePlugin (requested, matches);
    if (! chosen)
        co_return failed (action, "Which " + requested + "?", pendingSelection (matches, *identifier, requested));
    log (juce::String::fromUTF8 ("🔌 Using exact plugin name: ") + utf8 (*chosen));

    // One reading of the chain serves two purposes: the check for a duplicate and the ids known
    // before the add. `existing` points into it, so it must stay alive and unchanged while that
    // pointer is used.
    const auto chain = chainOf (*engine, *target);
    if (const auto* existing = entryNamed (chain, *chosen))
    {
        log (juce::String::fromUTF8 ("✅ Plugin '") + utf8 (*chosen) + "' already exists on " + utf8 (target->label) + ". Skipping duplicate add.");
        // A plug-in that is already there counts as success, marked as skipped, so repeating the
        // same request does not stack a second instance. The id of the existing one is returned
        // for later calls.
        json::Json details { { "pluginName", *chosen }, { "trackIdentifier", *identifier }, { "trackId", target->engineId }, { "skipped", true }, { "reason", "Plugin already exists on track" }, { "nextStepHint", addPluginHint } };
        if (const auto id = instanceIdOf (*existing))
            details["pluginId"] = *id;
        if (const auto defs = pluginParameterDefinitions (*engine, *chosen))
            details["pluginParameters"] = firstDefinitions (*defs, 24);
        co_return succeeded (action, "Plugin " + *chosen + " already exists on " + target->label, details);
    }

    // Must be taken before the engine adds anything. Taken later, the new instance would count as
    // known and locateNewInstance would never report it.
    const auto before = instanceIds (chain);
    if (! engine->addPluginToTrack (target->engineId, *chosen))
    {
        log (juce::String::fromUTF8 ("❌ Failed to add plugin '") + utf8 (*chosen) + "' to track " + utf8 (*identifier));
        co_return failed (action, "Failed to add " + *chosen + " to " + *identifier);
    }
    auto locating = locateNewInstance (*target, before, *chosen);
    const auto instance = co_await locating;
    // The task was suspended in between, so the pointer from before may no longer hold. It is
    // fetched again and checked before its next use.
    engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Added " + *chosen + " to " + target->label + ", but the engine went away before it could be read back");
    // Comes before the check for the instance, because the chain may have changed even when the
    // new entry could not be identified.
    if (auto* m = manager.get())
        m->triggerPluginRefresh();
    // The engine's yes is not enough for success: without an instance id there is nothing that
    // later calls could address.
    if (! instance)
        co_return failed (action, "The engine answered that it added " + *chosen + " to " + target->label
                                      + ", but no new plug-in shows in its chain");
    log (juce::String::fromUTF8 ("✅ Successfully added plugin '") + utf8 (*chosen) + "' to " + utf8 (target->label));

    json::Json details { { "pluginName", *chosen }, { "trackIdentifier", *identifier }, { "trackId", target->engineId }, { "pluginId", *instance }, { "nextStepHint", addPluginHint } };
    auto defs = pluginParameterDefinitions (*engine, *chosen);
    if (defs)
        details["pluginParameters"] = firstDefinitions (*defs, 24);

    // The new effect is made audible at once: only values the engine took are reported.
    if (defs)
    {
        // The empty set says that the request named no parameters, so no default has to give way
        // to one.
        const auto defaults = audibilityDefaults (*chosen, *defs, {});
        if (! defaults.empty())
        {
            const auto applied = applyValues (*engine, target->engineId, *instance, defaults);
            // Ids that read back with another value are left out. If three defaults are sent and
            // one does not match, the answer reports two.
            auto held = json::Json::object();
            for (const auto& [id, value] : applied.held.items())
                if (std::find (applied.mismatched.begin(), applied.mismatched.end(), id) == applied.mismatched.end())
                    held[id] = value;
            // Defaults that were refused are just not mentioned. The add itself has succeeded, so
            // the result stays a success.
            if (applied.accepted && ! held.empty())
            {
                details["audibilityDefaultsApplied"] = (std::int64_t) held.size();
                details["audibilityDefaults"] = held;
            }
        }
    }
    co_return succeeded (action, "Added " + *chosen + " to " + target->label, details);
}

//==============================================================================
assistant::AssistantTask<ActionResult> ActionExecutor::Core::addPluginWithSettings (AIAction action, const Context& context)
{
    auto engine = bridge();
    if (engine == nullptr)
    {
        log ("Engine not available for adding plugin with settings");
        co_return failed (action, engineNotAvailable);
    }
    const auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
    {
        log ("Add plugin with settings missing track identifier");
        co_return failed (action, "Missing track identifier");
    }
    const auto name = text (action.parameters, "pluginName");
    if (! name)
    {
        log ("Add plugin with settings missing plugin name");
        co_return failed (action, "Missing plugin name");
    }
    const auto requested = remapToBuiltInPlugin (*name);
    const auto settingsJson = settingsTextOf (action.parameters);
    // Used only when a new instance is made: it tells the audible defaults which parameters the
    // request has already spoken for.
    const auto requestedKeys = pluginSettingsKeysLowercased (settingsJson);
    log (juce::String::fromUTF8 ("🔌 Adding plugin '") + utf8 (requested) + "' with settings to track: " + utf8 (*identifier));
    const auto target = resolvePluginTarget (*identifier, context);
    if (! target)
        co_return failed (action, "Track '" + *identifier + "' not found");
    // This is the value as it came in, for repeating in the answers. settingsJson is the text that
    // is actually parsed, and it is empty for a value that is neither object nor text.
    const auto settingsGiven = action.parameters.contains ("pluginSettings") && ! action.parameters["pluginSettings"].is_null()
                                   ? action.parameters["pluginSettings"]
                                   : json::Json::object();

    // An instance of exactly the requested name skips the catalogue search.
    auto chain = chainOf (*engine, *target);
    std::optional<std::string> chosen;
    // Without settings the shortcut is not taken and the name goes through the catalogue search.
    // The pointer refers into `chain`, which must not be changed while it is in use.
    const json::Json* existing = settingsJson ? entryNamed (chain, requested) : nullptr;
    // Needed on both paths: for the search below, and for the hint in noValidParameters when an
    // existing instance gets keys that do not fit.
    const auto catalogue = pluginCatalogue (*engine);
    // An entry without an id does not take the shortcut. If the search leads back to it, the
    // missing id is reported further down.
    if (existing != nullptr && instanceIdOf (*existing))
    {
        chosen = nameOf (*existing);
        log (juce::String::fromUTF8 ("⚡️ Fast-path: Plugin '") + utf8 (*chosen) + "' already exists on track " + utf8 (*identifier)
             + ". Updating parameters (skip plugin discovery).");
    }
    else
    {
        const auto matches = findMatchingPlugins (requested, catalogue);
        if (matches.empty())
            co_return failed (action, "No plugins found matching '" + requested + "'. Try a different name or check available plugins.");
        chosen = choosePlugin (requested, matches);
        if (! chosen)
        {
            auto details = pendingSelection (matches, *identifier, requested);
            // The settings go back with the options, because nothing here remembers them for the
            // follow-up request.
            details["pluginSettings"] = settingsGiven;
            co_return failed (action, "Which " + requested + "?", details);
        }
        log (juce::String::fromUTF8 ("🔌 Using exact plugin name: ") + utf8 (*chosen));
        // Looks again under the chosen name, which may differ from the requested one. Since the
        // chain lookup ignores case, the chain's own spelling is then taken over for the
        // definitions lookup and the messages.
        existing = entryNamed (chain, *chosen);
        if (existing != nullptr)
            chosen = nameOf (*existing);
    }
    if (existing == nullptr)
        co_return co_await addNewPluginInstanceWithSettings (action, *target, *chosen, settingsJson, requestedKeys);

    // An instance is on the track already.
    const auto instance = instanceIdOf (*existing);
    if (! instance)
    {
        log (juce::String::fromUTF8 ("⚠️ Could not find plugin ID for '") + utf8 (*chosen) + "' on track " + utf8 (*identifier));
        co_return failed (action, "Could not find plugin ID for " + *chosen + " on " + target->label,
                          { { "pluginName", *chosen }, { "trackIdentifier", *identifier } });
    }
    // Read before any change, so on the path without settings these are the values the instance
    // holds as it stands.
    const auto current = currentValues (*engine, target->engineId, *instance);
    auto defs = pluginParameterDefinitions (*engine, *chosen);
    // When the engine describes no parameters for the type, the ids of the current values stand in
    // for a description, so settings keyed by those ids can still be matched.
    if (! defs && ! current.empty())
        defs = definitionsFromValues (current);
    // Without settings this path only reads: it returns the full parameter list and the current
    // values and leaves the instance alone.
    if (! settingsJson)
    {
        json::Json details { { "pluginName", *chosen }, { "trackIdentifier", *identifier }, { "pluginId", *instance }, { "trackId", target->engineId }, { "currentParameters", current.dump() }, { "pluginParameters", defs ? json::Json (*defs) : json::Json::array() }, { "nextStepHint", withSettingsHint } };
        co_return succeeded (action, "Plugin " + *chosen + " already exists on " + target->label + ". Parameter IDs returned — set them with add_plugin_with_settings.",
                             details);
    }

    // The instrument takes a preset by number; a preset replaces its other settings.
    if (isDravo (*chosen))
    {
        // Three outcomes: a refusal ends the action, a number sets the preset and returns, and
        // with neither the settings go on as ordinary parameters. {"preset_index": 5, "cutoff":
        // 0.3} sets preset 5 and reports cutoff as ignored.
        const auto preset = presetRequestIn (settingsJson);
        if (preset.refusal)
            co_return failed (action, *preset.refusal + ": nothing was changed on " + target->label);
        if (preset.index)
        {
            log (juce::String::fromUTF8 ("⚡️ Fast-path (Dravo): Setting preset ") + juce::String (*preset.index) + " on existing Dravo instance.");
            const bool set = engine->setPluginPreset (target->engineId, *instance, *preset.index);
            if (set)
                if (auto* m = manager.get())
                    m->triggerPluginRefresh();
            json::Json details { { "pluginName", *chosen }, { "trackIdentifier", *identifier }, { "pluginId", *instance }, { "presetIndex", *preset.index } };
            if (! preset.otherKeys.empty())
                details["ignoredKeys"] = preset.otherKeys;
            const auto ignored = preset.otherKeys.empty() ? std::string() : " (not applied, the preset sets them: " + quoted (preset.otherKeys) + ")";
            if (! set)
                co_return failed (action, "Failed to set Dravo preset " + std::to_string (*preset.index) + " on " + target->label, details);
            // The preset is compared with what the instrument's saved state says. Asked for 12
            // with 3 held, the action fails and the details name the preset that is held. When no
            // state can be read, the engine's answer stands.
            if (const auto held = heldPreset (*engine, target->engineId, *instance))
            {
                details["presetName"] = held->name;
                if (held->index != *preset.index)
                    co_return failed (action, "The engine took Dravo preset " + std::to_string (*preset.index) + " on " + target->label + ", but the instrument holds preset " + std::to_string (held->index),
                                      details);
            }
            co_return succeeded (action, "Set Dravo preset " + std::to_string (*preset.index) + " on " + target->label + ignored, details);
        }
    }

    // With neither a description nor current values the list is empty, and the settings are
    // prepared against nothing.
    const auto prepared = preparePluginParametersForEngine (defs.value_or (Definitions()), *settingsJson);
    // Returns before anything is sent to the engine, which is what makes the afterword true. If at
    // least one key maps, the action goes on and the others are reported as not applied.
    if (prepared.mappedCount() == 0)
        co_return noValidParameters (action, *chosen, *target, prepared, defs, catalogue, *instance, "Use ONLY paramIds from the validParameters list in the details below.",
                                     "Nothing was changed.");
    log (juce::String::fromUTF8 ("✅ Plugin '") + utf8 (*chosen) + "' already exists on track " + utf8 (*identifier) + ". Updating parameters.");
    const auto applied = applyValues (*engine, target->engineId, *instance, prepared.values);
    json::Json details { { "pluginName", *chosen }, { "trackIdentifier", *identifier }, { "trackId", target->engineId }, { "pluginId", *instance }, { "pluginSettings", settingsGiven } };
    if (defs)
        details["pluginParameters"] = *defs;
    describeApplied (details, applied, prepared);
    // Failure has two levels. Not accepted means that the engine refused the update; accepted with
    // mismatches means that it took the update but reads back other values for some ids. Only the
    // second has changed the instance and goes on to the refresh.
    if (! applied.accepted)
    {
        log (juce::String::fromUTF8 ("❌ Failed to update parameters for plugin '") + utf8 (*chosen) + "' on " + utf8 (target->label));
        details["mismatchedParamIds"] = applied.mismatched;
        co_return failed (action, "Failed to update parameters for " + *chosen + " on " + target->label + ": the engine refused them, nothing was changed",
                          details);
    }
    if (auto* m = manager.get())
        m->triggerPluginRefresh();
    // The master has no Track, so a change there sends no event. A change with mismatches does
    // send one, since this comes before that check.
    if (target->track)
    {
        json::OrderedJson properties;
        properties["plugin_name"] = *chosen;
        properties["parameter_name"] = "multiple";
        properties["track_index"] = -1;
        properties["track_id"] = std::to_string (target->track->engineTrackId);
        analytics.track ("plugin_parameter_changed", properties);
    }
    // A mismatch makes the whole action a failure although other values may have been set. The
    // message therefore lists everything that is held, not just the ids that differ.
    if (! applied.mismatched.empty())
    {
        log (juce::String::fromUTF8 ("⚠️ Partial parameter mismatch for ") + utf8 (*chosen) + " on " + utf8 (target->label) + ": "
             + utf8 (quoted (applied.mismatched)));
        details["partialMismatch"] = true;
        details["mismatchedParamIds"] = applied.mismatched;
        co_return failed (action, "Updated parameters for " + *chosen + " on " + target->label + ", but the engine holds other values for " + quoted (applied.mismatched) + ": " + heldText (applied.held),
                          details);
    }
    log (juce::String::fromUTF8 ("✅ Successfully updated parameters for plugin '") + utf8 (*chosen) + "' on " + utf8 (target->label));
    co_return succeeded (action, "Updated parameters for " + *chosen + " on " + target->label + ": " + heldText (applied.held) + notAppliedSuffix (prepared),
                         details);
}

//==============================================================================
assistant::AssistantTask<ActionResult> ActionExecutor::Core::addNewPluginInstanceWithSettings (AIAction action, PluginTarget target, std::string chosen,
                                                                                               std::optional<std::string> settingsJson,
                                                                                               std::set<std::string> requestedKeys)
{
    // Everything up to addPluginToTrack only reads. A refusal in that stretch leaves the track as
    // it was, and the messages there say so.
    auto engine = bridge();
    if (engine == nullptr)
        co_return failed (action, engineNotAvailable);
    const auto settingsGiven = action.parameters.contains ("pluginSettings") && ! action.parameters["pluginSettings"].is_null()
                                   ? action.parameters["pluginSettings"]
                                   : json::Json::object();
    const auto catalogue = pluginCatalogue (*engine);

    // The instrument is added plain and takes a preset by number.
    PresetRequest preset;
    if (isDravo (chosen))
    {
        preset = presetRequestIn (settingsJson);
        // A preset number that was given but cannot be used stops the action here, before an
        // instance exists that would have to be removed.
        if (preset.refusal)
            co_return failed (action, *preset.refusal + ": " + chosen + " was not added");
        log (juce::String::fromUTF8 ("🎹 Dravo will be added plain, preset_index: ") + (preset.index ? juce::String (*preset.index) : juce::String ("nil")));
    }
    // With a preset the other settings are dropped from here on: `settings` is empty, nothing is
    // prepared, and the keys come back as ignoredKeys.
    const bool presetOnly = preset.index.has_value();
    const auto settings = presetOnly ? std::optional<std::string>() : settingsJson;
    // The instrument with settings in which no key is found, such as {}, is added as if none had
    // been given. Without this case the empty settings would map to nothing and be answered as
    // invalid.
    const bool plainDravo = isDravo (chosen) && settings && pluginSettingsKeysLowercased (settings).empty();

    // Settings prepared before anything is added, when the type's parameters are known.
    auto defs = pluginParameterDefinitions (*engine, chosen);
    std::optional<PreparedPluginParametersForEngine> prepared;
    // `prepared` stays empty in two different cases: there is nothing to apply, or the type has no
    // known parameters yet. The second is made up for once the instance exists.
    if (settings && ! plainDravo && defs)
    {
        prepared = preparePluginParametersForEngine (*defs, *settings);
        if (prepared->mappedCount() == 0)
            co_return noValidParameters (action, chosen, target, *prepared, defs, catalogue, std::nullopt,
                                         "Retry using ONLY paramIds from the validParameters list below.", chosen + " was not added.");
    }

    // The chain is read once more right before the add, so that the ids to compare with are as
    // recent as possible.
    const auto before = instanceIds (chainOf (*engine, target));
    if (! engine->addPluginToTrack (target.engineId, chosen))
    {
        log (juce::String::fromUTF8 ("❌ Failed to add plugin '") + utf8 (chosen) + "' to track " + utf8 (target.identifier));
        co_return failed (action, "Failed to add " + chosen + " to " + target.identifier);
    }
    log (juce::String::fromUTF8 ("✅ Successfully added plugin '") + utf8 (chosen) + "' to " + utf8 (target.label));
    auto locating = locateNewInstance (target, before, chosen);
    const auto instance = co_await locating;
    engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Added " + chosen + " to " + target.label + ", but the engine went away before its settings were applied");
    if (auto* m = manager.get())
        m->triggerPluginRefresh();
    json::Json details { { "pluginName", chosen }, { "trackIdentifier", target.identifier }, { "pluginSettings", settingsGiven } };
    // The plug-in may be on the track, but without an id nothing can be applied to it or taken
    // off. The text mentions settings only if there were some, or a preset.
    if (! instance)
        co_return failed (action, "Added " + chosen + " to " + target.label + ", but could not find its plugin ID" + (settings || presetOnly ? std::string (": its settings were not applied") : std::string()),
                          details);
    details["trackId"] = target.engineId;
    details["pluginId"] = *instance;

    // A type whose parameters only an instance shows is prepared against the
    // new instance; keys that apply to nothing take it off again.
    if (settings && ! plainDravo && ! prepared)
    {
        const auto current = currentValues (*engine, target.engineId, *instance);
        // Asked a second time, because a type may be described only once an instance exists. The
        // values of that instance are the fallback.
        defs = pluginParameterDefinitions (*engine, chosen);
        if (! defs && ! current.empty())
            defs = definitionsFromValues (current);
        prepared = preparePluginParametersForEngine (defs.value_or (Definitions()), *settings);
        if (prepared->mappedCount() == 0)
        {
            // Undoes the add, so a request whose keys all miss leaves no stray instance. If the
            // removal fails, the answer keeps the id and says that the plug-in stays on the track.
            const bool removed = engine->removePluginFromTrack (target.engineId, *instance);
            if (auto* m = manager.get())
                m->triggerPluginRefresh();
            co_return noValidParameters (action, chosen, target, *prepared, defs, catalogue, removed ? std::nullopt : instance,
                                         "Retry using ONLY paramIds from the validParameters list below.",
                                         removed ? chosen + " was taken off again." : chosen + " stays on the track without settings.");
        }
    }

    // The instance stays on the track from here on, whatever follows. Later steps add to this
    // message and may clear `ok`, so that one answer covers both what worked and what did not.
    std::string message = "Added " + chosen + " to " + target.label;
    bool ok = true;
    if (prepared)
    {
        if (defs)
            details["pluginParameters"] = *defs;
        const auto applied = applyValues (*engine, target.engineId, *instance, prepared->values);
        describeApplied (details, applied, *prepared);
        // A refused update ends the action at once: the audible defaults are not tried, and the
        // instance stays with the values it was created with.
        if (! applied.accepted)
        {
            log (juce::String::fromUTF8 ("❌ Failed to apply settings for plugin '") + utf8 (chosen) + "' on " + utf8 (target.label) + " via updatePluginParameters");
            std::vector<std::string> ids;
            for (const auto& [id, value] : prepared->values.items())
                ids.push_back (id);
            co_return failed (action, message + ", but its settings were not applied: the engine refused " + quoted (ids), details);
        }
        log (juce::String::fromUTF8 ("✅ Successfully applied settings for plugin '") + utf8 (chosen) + "' on " + utf8 (target.label) + " via updatePluginParameters");
        if (! applied.mismatched.empty())
        {
            details["mismatchedParamIds"] = applied.mismatched;
            // Mismatches do not end the action. The defaults below are still applied, and the
            // failure is returned at the very end.
            ok = false;
            message += ", but the engine holds other values for " + quoted (applied.mismatched) + ": " + heldText (applied.held);
        }
        else
            message += " with settings: " + heldText (applied.held) + notAppliedSuffix (*prepared);
    }

    // Audible defaults for what the request left alone.
    if (defs)
    {
        // Comes after the settings and is given the lowercased keys of the request, so that a
        // default does not override a value the caller chose.
        const auto defaults = audibilityDefaults (chosen, *defs, requestedKeys);
        if (! defaults.empty())
        {
            const auto applied = applyValues (*engine, target.engineId, *instance, defaults);
            auto held = json::Json::object();
            for (const auto& [id, value] : applied.held.items())
                if (std::find (applied.mismatched.begin(), applied.mismatched.end(), id) == applied.mismatched.end())
                    held[id] = value;
            // Refused or mismatched defaults leave `ok` and the message as they are: they were not
            // part of the request.
            if (applied.accepted && ! held.empty())
            {
                details["audibilityDefaultsApplied"] = (std::int64_t) held.size();
                details["audibilityDefaults"] = held;
            }
        }
    }

    if (preset.index)
    {
        details["presetIndex"] = *preset.index;
        if (! preset.otherKeys.empty())
            details["ignoredKeys"] = preset.otherKeys;
        // The preset is set after the defaults, so that the instrument ends up with the preset's
        // values. The other way round, the defaults would alter the preset.
        const bool set = engine->setPluginPreset (target.engineId, *instance, *preset.index);
        const auto held = set ? heldPreset (*engine, target.engineId, *instance) : std::nullopt;
        if (held)
            details["presetName"] = held->name;
        // `held` is empty when the preset was refused or when the saved state gives none. Taken
        // but not readable counts as success, without a name in the message; taken but held as
        // another number counts as a failure.
        if (! set || (held && held->index != *preset.index))
        {
            log (juce::String::fromUTF8 ("⚠️ Failed to set Dravo preset ") + juce::String (*preset.index) + " on " + utf8 (target.label));
            ok = false;
            message += ", but preset " + std::to_string (*preset.index) + " was not set" + (held ? " (it holds preset " + std::to_string (held->index) + ")" : std::string());
        }
        else
        {
            log (juce::String::fromUTF8 ("🎹 Set Dravo preset ") + juce::String (*preset.index) + " on " + utf8 (target.label));
            message += juce::String::fromUTF8 ("\n🎹 Preset ").toStdString() + std::to_string (*preset.index) + (held ? " (" + held->name + ")" : std::string()) + " applied";
            if (! preset.otherKeys.empty())
                message += " (not applied, the preset sets them: " + quoted (preset.otherKeys) + ")";
        }
        // A second refresh, since the preset has changed the instance after the first one.
        if (auto* m = manager.get())
            m->triggerPluginRefresh();
    }

    // Also reached after a preset, because `settings` is empty then. The values are read here at
    // the end, so they include the defaults and the preset.
    if (! settings || plainDravo)
    {
        const auto current = currentValues (*engine, target.engineId, *instance);
        if (! defs && ! current.empty())
            defs = definitionsFromValues (current);
        details["currentParameters"] = current.dump();
        details["pluginParameters"] = defs ? json::Json (*defs) : json::Json::array();
        details["nextStepHint"] = withSettingsHint;
        message += juce::String::fromUTF8 (". Parameter IDs returned — set them with add_plugin_with_settings.").toStdString();
    }
    // A failure here does not mean that nothing was added: the plug-in is on the track, and the
    // message and pluginId tell the caller so.
    co_return ok ? succeeded (action, message, details) : failed (action, message, details);
}

} // namespace korimbale
