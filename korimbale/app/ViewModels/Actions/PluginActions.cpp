// Adding a plug-in, and adding one with settings (to an instance on the track
// or to a new one).
#include "PluginActions.h"

#include "../../Assistant/Actions/NameResolver.h"
#include "../../Models/ConversationTypes.h"
#include "../../Utils/NumberText.h"

#include <algorithm>
#include <cctype>

namespace korimbale::actions
{

using namespace plugins;

namespace
{
// Text for nextStepHint in the details of a plain addition, both when the plug-in was added and
// when it was there already. It goes with the definitions list, so the ids it speaks of are in the
// same answer.
std::string addPluginHint()
{
    return "To change settings, call " + toolCallOf (words::addPluginWithSettings)
           + " with pluginSettings keyed by a valid paramId (preferred) or exact parameter name from pluginParameters. For evaluation, A/B: "
           + std::string (words::soloTrack) + " this track briefly, then " + std::string (words::unsoloTrack)
           + " to confirm the change works in the full mix. Do not leave tracks soloed.";
}

// Counterpart of addPluginHint for the settings route, used where no settings were applied: an
// instance found without settings to give it, a new one added plain, or one not added because its
// settings could not be read.
std::string withSettingsHint()
{
    return "Now call " + std::string (words::addPluginWithSettings)
           + " again with pluginSettings keyed by paramId from pluginParameters or currentParameters. Do not invent keys.";
}

// Matches by part of the name and without regard to case, so a catalogue name such as "DRAVO XL"
// counts too. It gates the preset-by-number handling in presetOnExisting and
// addNewInstanceWithSettings; other plug-ins have a preset key treated as an ordinary setting
// there.
bool isDravo (const std::string& name) { return lower (name).find ("dravo") != std::string::npos; }

// Copies at most count definitions in their given order; a shorter list is copied whole. addPlain
// asks for 24 to keep its answer small, while the settings route puts the full list in its
// details.
json::Json firstDefinitions (const Definitions& defs, std::size_t count)
{
    auto out = json::Json::array();
    for (std::size_t i = 0; i < defs.size() && i < count; ++i)
        out.push_back (defs[i]);
    return out;
}

// Details of an answer that asks the person to pick among several matches. The flag
// pendingSelection and selectionType mark it as a question, and the track and the requested name
// are carried along so that the addition can be taken up again from the pick.
json::Json pendingSelection (const std::vector<std::string>& matches, const std::string& identifier, const std::string& requested)
{
    auto options = json::Json::array();
    // A default-constructed juce::Uuid is a fresh random id, so two options differ even if their
    // names are equal. The option's JSON goes through text and back to become a json::Json.
    for (const auto& m : matches)
        options.push_back (json::Json::parse (PluginOption { juce::Uuid(), m, m, identifier, requested }.toJson().dump()));
    return { { "matchingPlugins", matches }, { "trackIdentifier", identifier }, { "originalPluginName", requested }, { "pendingSelection", true }, { "selectionType", "plugin" }, { "pluginOptions", options } };
}

/** The settings as JSON text: a map, or a text as it is. */
std::optional<std::string> settingsTextOf (const std::optional<json::Json>& settings)
{
    // Absent settings and settings of a wrong kind both give nullopt here. addWithSettings tells
    // them apart by checking params.settings as well, since the first is a plain addition and the
    // second a refusal.
    if (! settings)
        return std::nullopt;
    if (settings->is_object())
        return settings->dump();
    // A text is passed on unparsed; whether it can be read as settings is found out later, by
    // preparePluginParametersForEngine or presetRequestIn.
    if (settings->is_string())
        return settings->get<std::string>();
    return std::nullopt;
}

/** The settings field of the action's line when it could not be read as
    settings (the plug-in then gets none): what an answer says of it. */
std::optional<std::string> unreadSettingsOf (const AIAction& action)
{
    // The text is looked up under the key unreadKeyOf gives, not under pluginSettings itself. A
    // missing field, or one that is not a string, means there is nothing unread to report, and the
    // caller goes on as if no settings were asked for.
    const auto& p = action.parameters;
    const auto key = unreadKeyOf ("pluginSettings");
    if (! p.is_object() || ! p.contains (key) || ! p[key].is_string())
        return std::nullopt;
    constexpr int longestQuote = 120;
    // Trimming and measuring happen on a juce::String, which counts characters and not bytes, so
    // the cut cannot split a multi-byte character. A text of 130 characters is quoted as its first
    // 120 and the cut mark; one of exactly 120 is quoted whole.
    const auto text = juce::String::fromUTF8 (p[key].get_ref<const std::string&>().c_str()).trim();
    const auto quote = text.length() > longestQuote ? text.substring (0, longestQuote) + juce::String::fromUTF8 ("\xE2\x80\xA6") : text;
    return "its settings could not be read (" + quote.toStdString() + ")";
}

/** The settings of words (a filter's mode) the instance plays that the
    answer has not named: " (mode lowpass, its default)". */
std::string wordSettingsNote (ZorviEngineBindings& engine, const PluginTarget& target, const std::string& instance, const std::optional<Definitions>& defs,
                              const json::Json& named, const char* how)
{
    // Without definitions there is no telling which settings are words, so the note is left out
    // and the caller's sentence stands unchanged.
    if (! defs)
        return {};
    // Reads the values from the engine at this moment, so call it after settings, defaults and
    // presets were applied. Settings in named are the ones the answer has told already; an empty
    // object means none was told.
    const auto words = spokenWordSettings (currentValues (engine, target.engineId, instance), *defs, named);
    // With how given as "unchanged" the note reads " (mode lowpass, unchanged)", with nullptr "
    // (mode lowpass)". It begins with a space and can be empty, so callers append it directly.
    return words.empty() ? std::string() : " (" + words + (how != nullptr ? std::string (", ") + how : std::string()) + ")";
}

/** Parameter ids as a person names them: "high gain", "frequency". */
std::vector<std::string> spokenNames (const std::vector<std::string>& ids, const std::optional<Definitions>& defs)
{
    std::vector<std::string> out;
    // An id without a definition, or a call without definitions at all, still gets a name:
    // spokenParameterName is then handed nullptr and has the id alone to work from. The order of
    // ids is kept.
    for (const auto& id : ids)
        out.push_back (spokenParameterName (id, defs ? definitionOf (*defs, id) : nullptr));
    return out;
}

/** "a", "a and b", "a, b and c". */
std::string listedWithAnd (const std::vector<std::string>& items)
{
    std::string out;
    // The test for the first item comes before the test for the last, so a single item gets no "
    // and " in front. With three items the separators are "", ", " and " and "; an empty list
    // gives an empty string.
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and "
                                                    : ", ")
               + items[i];
    return out;
}

// Puts quotes round the words before joining them, because they are keys as the request wrote them
// and should stand out from the sentence. Used for keys the plug-in has no setting for.
std::string quotedWords (const std::vector<std::string>& words)
{
    std::vector<std::string> quotedEach;
    for (const auto& w : words)
        quotedEach.push_back ("\"" + w + "\"");
    return actions::alternatives (quotedEach);
}

/** What the engine holds, as a person reads it: each parameter by its
    name, a number as numberText writes it (0.8, not the double its float
    widens to) with its unit where it has one, a word as the word. */
std::string heldText (const json::Json& held, const std::optional<Definitions>& defs)
{
    // Missing definitions become an empty list, so values are still written out, without the names
    // and units a definition would add.
    return spokenSettings (held, defs.value_or (Definitions()));
}

/** The answer when no key of the settings could be applied. */
ActionResult noValidParameters (ActionRun& run, const std::string& name, const PluginTarget& target, const PreparedPluginParametersForEngine& prepared,
                                const std::optional<Definitions>& defs, const std::vector<std::string>& catalogue, const std::optional<std::string>& pluginId,
                                const std::string& closing, const std::string& afterword)
{
    // The person reads what was wrong and what happened; what the model is
    // to do next is in the details.
    std::string message = "No valid parameters were provided for " + name + " on " + target.label + ".";
    // An unreadable text gets its reason as a sentence of its own. unreadableText gives it in
    // lower case to fit inside other sentences, so its first letter is raised here; the cast to
    // unsigned char is needed because std::toupper is undefined for negative char values.
    if (! prepared.readable)
    {
        auto why = prepared.unreadableText();
        why[0] = (char) std::toupper ((unsigned char) why[0]);
        message += " " + why + ".";
    }
    // The second sentence is the fallback for settings that were readable but gave neither unknown
    // keys nor refused values, such as an empty map. Without it the message would say that nothing
    // applied and give no reason.
    if (! prepared.unmappedKeys.empty())
        message += " " + name + " has no setting named " + quotedWords (prepared.unmappedKeys) + ".";
    else if (prepared.readable && prepared.refused.empty())
        message += " The settings name none of its settings.";
    if (! prepared.refused.empty())
        message += " Not applied: " + prepared.notAppliedText() + ".";
    // The caller's word on what became of the plug-in: nothing changed, not added, taken off
    // again, or still there without settings. This function changes nothing itself, so the caller
    // must have finished any removal before calling.
    if (! afterword.empty())
        message += " " + afterword;
    // Built from the unknown keys and the catalogue, so it can point to another plug-in when the
    // settings look like those of an equaliser. It is added to the message and, further down, to
    // the next step.
    const auto hint = hintForInvalidEQSettings (name, prepared.unmappedKeys, catalogue);
    if (hint)
        message += "\n\n" + *hint;
    json::Json details { { "pluginName", name }, { "trackIdentifier", target.identifier }, { "unmappedKeys", prepared.unmappedKeys }, { "notApplied", prepared.notAppliedDetails() } };
    if (prepared.tooLong)
        details["settingsBytes"] = (std::int64_t) *prepared.tooLong;
    // Present when an instance remains on the track that can be addressed. Callers pass nullopt
    // when nothing was added or when the new instance was removed again.
    if (pluginId)
        details["pluginId"] = *pluginId;
    // The closing text speaks of the validParameters list, so the two are set together and left
    // out together when no definitions are known.
    if (defs && ! defs->empty())
    {
        details["validParameters"] = validParameters (*defs);
        details["nextStepHint"] = closing;
    }
    // Appends to the next step set above and does not replace it: with definitions the text reads
    // "Retry using ... Or call ...", and the separating space is added when there is something
    // before it.
    if (hint)
        details["nextStepHint"] = details.value ("nextStepHint", std::string()) + (details.contains ("nextStepHint") ? " " : "") + "Or call "
                                  + std::string (words::getPluginParameters) + " on the plug-in you choose and use its paramIds.";
    return run.failed (message, details);
}

/** What the result says of values applied: held values, limits, keys not applied. */
void describeApplied (json::Json& details, const Applied& applied, const PreparedPluginParametersForEngine& prepared)
{
    // Reports what was read back after the write, not what was asked for, so the answer stays true
    // when the engine rounded or limited a value.
    details["appliedParameters"] = applied.held;
    details["currentParameters"] = applied.currentValuesJson;
    // Limited values were applied, but not as asked: asked holds the request and used the value
    // sent in its place. They are listed apart from notApplied, where nothing was set.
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

// Empty when every key applies, so a success message can append it without a test. Otherwise it
// names what was left out, which keeps a partly applied request from reading as a complete one.
std::string notAppliedSuffix (const PreparedPluginParametersForEngine& prepared)
{
    return prepared.everythingApplies() ? std::string() : " (not applied: " + prepared.notAppliedText() + ")";
}

/** The audible defaults of a new effect, for what the request left alone: only values the engine took. */
void applyAudibleDefaults (ZorviEngineBindings& engine, const PluginTarget& target, const std::string& instance, const std::string& chosen,
                           const Definitions& defs, const std::set<std::string>& requestedKeys, json::Json& details)
{
    // requestedKeys keeps a default from overwriting something the request set.
    // addNewInstanceWithSettings therefore calls this after applying the settings and passes their
    // keys in lower case; addPlain passes an empty set.
    const auto defaults = audibilityDefaults (chosen, defs, requestedKeys);
    if (defaults.empty())
        return;
    const auto applied = applyValues (engine, target.engineId, instance, defaults);
    auto held = json::Json::object();
    // Ids in mismatched were sent, but the engine holds another value for them, so they are
    // dropped. If three defaults are sent and one reads back differently,
    // audibilityDefaultsApplied is 2 and the third goes unmentioned.
    for (const auto& [id, value] : applied.held.items())
        if (std::find (applied.mismatched.begin(), applied.mismatched.end(), id) == applied.mismatched.end())
            held[id] = value;
    if (applied.accepted && ! held.empty())
    {
        details["audibilityDefaultsApplied"] = (std::int64_t) held.size();
        details["audibilityDefaults"] = held;
    }
}

// Makes the session's manager load the plug-in lists again after a change to a chain. It does
// nothing when the session has no manager, and it is called on several failure paths too, because
// a plug-in may have been added before the failure.
void refreshPlugins (ActionSession& session)
{
    if (auto* m = session.manager())
        m->triggerPluginRefresh();
}
} // namespace

//==============================================================================
std::vector<std::string> PluginActions::catalogue (ZorviEngineBindings& engine, ActionSession& session)
{
    // The catalogue as the engine knows it now (a scan may have added to it
    // since start-up); the facade's copy only when the engine answers nothing.
    auto text = engine.getAvailablePlugins();
    // An answer that does not parse into names counts as no answer. If there is no manager to ask
    // for its copy, text keeps what the engine gave, and the last line then turns an unreadable
    // catalogue into an empty list.
    if (! text || ! catalogueNames (*text))
        if (auto* m = session.manager())
            text = m->cachedAvailablePluginsJSON();
    if (! text)
    {
        log (juce::String::fromUTF8 ("❌ Could not get available plugins"));
        // Leaves lastCatalogueText and the cached definitions as they were, so a moment without a
        // catalogue does not throw away what is known.
        return {};
    }
    // Comparing the two texts comes first because this runs for each lookup of definitions; both
    // catalogues are parsed only when the text changed and there is something cached that could be
    // stale.
    if (lastCatalogueText && *lastCatalogueText != *text && ! definitionsCache.empty())
    {
        // Maps a plug-in name to the text of its catalogue entry. Entries that share a name are
        // joined with +=, so a change in any of them changes the text for that name.
        const auto entries = [] (const std::string& t) {
            std::map<std::string, std::string> out;
            if (const auto parsed = json::parse (t); parsed && parsed->is_array())
                for (const auto& e : *parsed)
                    if (e.is_object() && e.contains ("name") && e["name"].is_string())
                        out[e["name"].get<std::string>()] += e.dump();
            return out;
        };
        const auto before = entries (*lastCatalogueText), now = entries (*text);
        for (auto it = definitionsCache.begin(); it != definitionsCache.end();)
        {
            const auto b = before.find (it->first), n = now.find (it->first);
            // A cached type is kept when its entry is the same in both catalogues, or when neither
            // lists it. One that appeared, vanished or changed is dropped: if the entry of "A"
            // went from version 1 to version 2, "A" is asked for again on the next call while "B"
            // stays cached.
            const bool same = (b == before.end() && n == now.end()) || (b != before.end() && n != now.end() && b->second == n->second);
            // erase returns the iterator after the removed element, which is why the loop header
            // advances nothing; stepping an erased iterator would be undefined.
            it = same ? std::next (it) : definitionsCache.erase (it);
        }
    }
    // Stored after the comparison, since the next call compares against this text. Setting it
    // earlier would make the two texts equal and no stale definition would be dropped.
    lastCatalogueText = text;
    return catalogueNames (*text).value_or (std::vector<std::string>());
}

// The parameter definitions of a plug-in type, from the cache or else from the engine. Nullopt
// means the type could not be described by name; callers on the settings route then derive
// definitions from the values of a live instance.
std::optional<Definitions> PluginActions::definitions (ZorviEngineBindings& engine, ActionSession& session, const std::string& pluginName)
{
    catalogue (engine, session); // drops what a changed catalogue entry made stale
    if (const auto it = definitionsCache.find (pluginName); it != definitionsCache.end())
        return it->second;
    const auto answer = engine.getPluginParameters (pluginName);
    auto defs = answer ? definitionsFromDescription (*answer) : std::nullopt;
    // A failed lookup is not cached, so a later call asks the engine again.
    // addNewInstanceWithSettings relies on this when it repeats the question once an instance
    // exists.
    if (defs)
        definitionsCache[pluginName] = *defs;
    return defs;
}

// Waits until the chain shows an instance that was not in before, and returns its id, or nullopt
// when none showed in time. The set must be taken before the plug-in is added, or the new instance
// would count as an old one. The arguments are taken by value, because the coroutine outlives the
// call expression and the check refers to them while it waits.
Task<std::optional<std::string>> PluginActions::locateNewInstance (ActionRun& run, PluginTarget target, std::set<std::string> before, std::string name)
{
    std::optional<std::string> found;
    const std::function<bool()> appeared = [&run, &target, &before, &name, &found] {
        // The bridge is fetched afresh on each check, because the engine can go away during the
        // wait. Returning true then ends the wait early with found still empty; callers must fetch
        // the engine again themselves to tell this from a timeout.
        auto engine = run.session.bridge();
        if (engine == nullptr)
            return true;
        // Only an instance of the name asked for: one the engine lists under
        // another name is not taken for it.
        for (const auto& e : chainOf (*engine, target))
            if (const auto id = instanceIdOf (e); id && before.count (*id) == 0 && sameName (nameOf (e), name))
                found = id;
        return found.has_value();
    };
    // A short pause before the first check gives the engine time to list the plug-in; after it the
    // wait lasts at most one second.
    co_await assistant::pause (run.session.steps(), 0.05);
    auto waiting = run.session.waitUntil (appeared, 1.0);
    co_await waiting;
    co_return found;
}

// Turns the requested name into one from the catalogue, or into the answer to give in its place.
// There are three outcomes: one clear choice, several candidates to pick from, or nothing found.
// Callers must return the ActionResult at once, as nothing has been added by then.
std::variant<std::string, ActionResult> PluginActions::chosenPlugin (const std::string& requested, const std::vector<std::string>& catalogue,
                                                                     const std::string& identifier, const json::Json& settingsGiven, ActionRun& run)
{
    const auto choice = choosePluginFor (requested, catalogue);
    if (choice.chosen)
    {
        log (juce::String::fromUTF8 ("🔌 Using exact plugin name: ") + utf8 (*choice.chosen));
        return *choice.chosen;
    }
    // The question goes out as a failed result, since the action is not done. settingsGiven
    // travels in the details so that the settings are not lost when the person picks; addPlain
    // passes a null JSON, which leaves the field out.
    if (! choice.options.empty())
    {
        auto details = pendingSelection (choice.options, identifier, requested);
        if (! settingsGiven.is_null())
            details["pluginSettings"] = settingsGiven;
        return run.failed ("Which " + requested + "?", details);
    }
    std::string message = "No plugins found matching '" + requested + "'. Try a different name or check available plugins.";
    // Similar names are told but not acted on, so a near miss does not put another plug-in on the
    // track than the one asked for.
    if (! choice.near.empty())
        message += " Installed plug-ins with a similar name: " + quoted (choice.near) + "; none was added";
    return run.failed (message, choice.near.empty() ? json::Json::object() : json::Json { { "similarPlugins", choice.near } });
}

//==============================================================================
Task<ActionResult> PluginActions::perform (AddEffect params, ActionRun& run)
{
    // Answered as the plug-in addition it is, then the preset of that name
    // from the plug-in's own list.
    const AddPlugin add { false, params.track, params.plugin, std::nullopt };
    // The action is rewritten as a plug-in operation for the inner call and the incoming one is
    // kept aside. The answer gets the incoming action back afterwards, so it belongs to the
    // request that was made.
    const auto incoming = run.action;
    run.action = AIAction { AIAction::ActionType::pluginOperation,
                            json::Json { { "operation", std::string (words::addPlugin) }, { "trackIdentifier", params.track.text }, { "pluginName", params.plugin.text } },
                            incoming.confidence };
    auto answer = co_await perform (add, run);
    answer.action = incoming;
    // This also runs when the plug-in was on the track already, because addPlain answers that as a
    // success; the preset then goes to the existing instance. A preset that cannot be applied is
    // told in presetApplied and in the message, but the answer stays a success, since the plug-in
    // is there.
    if (params.preset && ! params.preset->empty() && answer.success)
    {
        const bool applied = applyPresetNamed (answer.details, *params.preset, run);
        answer.details["presetApplied"] = applied;
        answer.message += applied ? " with preset '" + *params.preset + "'" : " (preset '" + *params.preset + "' not applied)";
    }
    co_return answer;
}

// Applies a preset by its name to the plug-in an earlier answer describes, and returns whether it
// took. It reads pluginName, trackId and pluginId from that answer's details, so these keys must
// keep their names and stay strings in addPlain.
bool PluginActions::applyPresetNamed (const json::Json& added, const std::string& presetName, ActionRun& run)
{
    auto engine = run.session.bridge();
    const auto text = [&added] (const char* key) {
        return added.contains (key) && added[key].is_string() ? std::optional<std::string> (added[key].get<std::string>()) : std::nullopt;
    };
    const auto plugin = text ("pluginName");
    const auto trackId = text ("trackId");
    if (engine == nullptr || ! plugin || ! trackId)
        return false;
    // addPlain leaves pluginId out when an existing entry has no id; the plug-in's name then
    // stands in as the address.
    const auto instance = text ("pluginId").value_or (*plugin);
    const auto list = engine->getPluginPresets (*plugin);
    if (! list)
        return false;
    // The first entry with a matching name decides. Its own number is sent and not its place in
    // the list, as the two need not be equal.
    for (const auto& entry : presetEntriesFromPresetList (*list))
        if (sameName (entry.name, presetName))
        {
            if (! engine->setPluginPreset (*trackId, instance, entry.number))
                return false;
            refreshPlugins (run.session);
            // Where the plug-in's state tells its program, it must be this one.
            const auto held = heldPreset (*engine, *trackId, instance);
            // An instance whose state does not tell its program is taken at the engine's word. If
            // it does tell, a different number counts as not applied: asked for 5 and holding 0
            // gives false.
            return ! held || held->index == entry.number;
        }
    log ("No preset named '" + utf8 (presetName) + "' for " + utf8 (*plugin));
    return false;
}

// Entry for both kinds of addition. The track is resolved first, so a refusal for the track comes
// before any look at the plug-in's name or settings.
Task<ActionResult> PluginActions::perform (AddPlugin params, ActionRun& run)
{
    auto target = targetOf (params.track, run);
    if (auto* refusal = std::get_if<ActionResult> (&target))
        co_return *refusal;
    // Settings present without the flag take the settings route as well, so they are not dropped
    // silently. The recorded operation is then changed to match, but only on a plug-in operation,
    // as other kinds of action carry no such word here.
    if (params.withSettings || params.settings)
    {
        // Settings make it an addition with settings, whichever word carried them.
        if (! params.withSettings && run.action.type == AIAction::ActionType::pluginOperation)
            run.action.parameters["operation"] = std::string (words::addPluginWithSettings);
        co_return co_await addWithSettings (params, std::get<PluginTarget> (target), run);
    }
    co_return co_await addPlain (params, std::get<PluginTarget> (target), run);
}

// Adds a plug-in without settings: choose the name, stop if the track has it already, add it, wait
// for its instance, then apply audible defaults. Success is told once the instance shows in the
// chain, not when the engine accepts the command.
Task<ActionResult> PluginActions::addPlain (AddPlugin params, PluginTarget target, ActionRun& run)
{
    auto engine = run.session.bridge();
    const auto requested = remapToBuiltInPlugin (params.plugin.text);
    log (juce::String::fromUTF8 ("🔌 Adding plugin '") + utf8 (requested) + "' to track: " + utf8 (target.identifier));
    const auto names = catalogue (*engine, run.session);
    const auto picked = chosenPlugin (requested, names, target.identifier, json::Json(), run);
    if (const auto* refusal = std::get_if<ActionResult> (&picked))
        co_return *refusal;
    const auto chosen = std::get<std::string> (picked);

    const auto chain = chainOf (*engine, target);
    // A second request for the same plug-in adds nothing and is still a success, marked with
    // skipped. Repeating the action thus leaves one instance, and its values are not touched:
    // audible defaults are for new instances.
    if (const auto* existing = entryNamed (chain, chosen))
    {
        log (juce::String::fromUTF8 ("✅ Plugin '") + utf8 (chosen) + "' already exists on " + utf8 (target.label) + ". Skipping duplicate add.");
        json::Json details { { "pluginName", chosen }, { "trackIdentifier", target.identifier }, { "trackId", target.engineId }, { "skipped", true }, { "reason", "Plugin already exists on track" }, { "nextStepHint", addPluginHint() } };
        if (const auto id = instanceIdOf (*existing))
            details["pluginId"] = *id;
        const auto defs = definitions (*engine, run.session, chosen);
        if (defs)
            details["pluginParameters"] = firstDefinitions (*defs, 24);
        const auto id = instanceIdOf (*existing);
        co_return run.succeeded ("Plugin " + chosen + " already exists on " + target.label
                                     + (id ? wordSettingsNote (*engine, target, *id, defs, json::Json::object(), nullptr) : std::string()),
                                 details);
    }

    // The ids come from the chain read above, before the add. locateNewInstance tells the new
    // instance from the old ones by this set.
    const auto before = instanceIds (chain);
    if (! engine->addPluginToTrack (target.engineId, chosen))
    {
        log (juce::String::fromUTF8 ("❌ Failed to add plugin '") + utf8 (chosen) + "' to track " + utf8 (target.identifier));
        co_return run.failed ("Failed to add " + chosen + " to " + target.label);
    }
    auto locating = locateNewInstance (run, target, before, chosen);
    const auto instance = co_await locating;
    // Fetched again after the wait, because the engine may have gone in the meantime; the earlier
    // value must not be used past this point.
    engine = run.session.bridge();
    if (engine == nullptr)
        co_return run.failed ("Added " + chosen + " to " + target.label + ", but the engine went away before it could be read back");
    // Runs before the check for the instance, so the display is brought up to date even when the
    // new plug-in could not be found.
    refreshPlugins (run.session);
    if (! instance)
        co_return run.failed ("The engine answered that it added " + chosen + " to " + target.label + ", but no new plug-in shows in its chain");
    log (juce::String::fromUTF8 ("✅ Successfully added plugin '") + utf8 (chosen) + "' to " + utf8 (target.label));

    json::Json details { { "pluginName", chosen }, { "trackIdentifier", target.identifier }, { "trackId", target.engineId }, { "pluginId", *instance }, { "nextStepHint", addPluginHint() } };
    const auto defs = definitions (*engine, run.session, chosen);
    if (defs)
    {
        details["pluginParameters"] = firstDefinitions (*defs, 24);
        // The new effect is made audible at once.
        applyAudibleDefaults (*engine, target, *instance, chosen, *defs, {}, details);
    }
    // What it plays where a setting of words decides it (a filter's mode).
    co_return run.succeeded ("Added " + chosen + " to " + target.label + wordSettingsNote (*engine, target, *instance, defs, json::Json::object(), nullptr), details);
}

//==============================================================================
namespace
{
/** The instrument takes a preset by number on an instance already there; a
    preset replaces its other settings. */
std::optional<ActionResult> presetOnExisting (ZorviEngineBindings& engine, ActionRun& run, const PluginTarget& target, const std::string& chosen,
                                              const std::string& instance, const std::optional<std::string>& settingsJson)
{
    // A refusal here ends the action before anything is sent. Settings that ask for no preset give
    // nullopt further down, which tells addWithSettings to go on with them as ordinary parameters.
    const auto preset = presetRequestIn (settingsJson);
    if (preset.refusal)
        return run.failed (*preset.refusal + ": nothing was changed on " + target.label);
    if (! preset.index && ! preset.name)
        return std::nullopt;
    // The -1 is a placeholder that does not reach the engine: without a number there must be a
    // name at this point, and a name that cannot be resolved returns below.
    int index = preset.index.value_or (-1);
    if (! preset.index)
    {
        const auto found = presetNamed (engine, target.engineId, instance, chosen, *preset.name);
        if (! found.index)
            return run.failed ("Failed to set preset '" + *preset.name + "' on " + target.label + ": " + found.refusal + ". Nothing was changed",
                               { { "pluginName", chosen }, { "trackIdentifier", target.identifier }, { "pluginId", instance } });
        index = *found.index;
    }
    log (juce::String::fromUTF8 ("⚡️ Fast-path (Dravo): Setting preset ") + juce::String (index) + " on existing Dravo instance.");
    const bool set = engine.setPluginPreset (target.engineId, instance, index);
    if (set)
        refreshPlugins (run.session);
    json::Json details { { "pluginName", chosen }, { "trackIdentifier", target.identifier }, { "pluginId", instance }, { "presetIndex", index } };
    // Other keys sent along with a preset are not applied, and both the details and the message
    // say so. A request with a preset and "cutoff" sets the preset and names cutoff as not
    // applied.
    if (! preset.otherKeys.empty())
        details["ignoredKeys"] = preset.otherKeys;
    const auto ignored = preset.otherKeys.empty() ? std::string() : " (not applied, the preset sets them: " + listedWithAnd (spokenNames (preset.otherKeys, std::nullopt)) + ")";
    if (! set)
        return run.failed ("Failed to set Dravo preset " + std::to_string (index) + " on " + target.label, details);
    std::string named;
    // Reads the preset back. A different number turns the answer into a failure although the
    // engine accepted the command; if the state tells no preset, the answer stays a success
    // without a preset name.
    if (const auto held = heldPreset (engine, target.engineId, instance))
    {
        details["presetName"] = held->name;
        if (held->index != index)
            return run.failed ("The engine took Dravo preset " + std::to_string (index) + " on " + target.label + ", but the instrument holds preset "
                                   + std::to_string (held->index),
                               details);
        named = " (" + held->name + ")";
    }
    return run.succeeded ("Set Dravo preset " + std::to_string (index) + named + " on " + target.label + ignored, details);
}
} // namespace

// Adds a plug-in with settings, or changes the instance the track already has. An existing
// instance is updated in place, so no second one is added; with none there, the work passes to
// addNewInstanceWithSettings.
Task<ActionResult> PluginActions::addWithSettings (AddPlugin params, PluginTarget target, ActionRun& run)
{
    auto engine = run.session.bridge();
    const auto requested = remapToBuiltInPlugin (params.plugin.text);
    const auto settingsJson = settingsTextOf (params.settings);
    const auto settingsGiven = params.settings.value_or (json::Json::object());
    log (juce::String::fromUTF8 ("🔌 Adding plugin '") + utf8 (requested) + "' with settings to track: " + utf8 (target.identifier));
    // Settings that are neither a map nor a text, such as a number or a list, are refused here.
    // Going on would treat them as absent and report a success for settings that were ignored.
    if (params.settings && ! settingsJson)
        co_return run.failed ("Nothing was changed: the settings for " + requested + " could not be read");

    // An instance of exactly the requested name skips the catalogue search.
    auto chain = chainOf (*engine, target);
    std::optional<std::string> chosen;
    // existing points into chain, so chain must not be read again or changed while it is in use.
    // Without settings the lookup waits until the catalogue has settled the name.
    const json::Json* existing = settingsJson ? entryNamed (chain, requested) : nullptr;
    // Needed even when the instance is found directly: noValidParameters takes the names for its
    // hint about other plug-ins.
    const auto names = catalogue (*engine, run.session);
    if (existing != nullptr && instanceIdOf (*existing))
    {
        // From here on the name is the one the chain uses and not the one requested, so messages
        // and the lookup of definitions go by the engine's spelling.
        chosen = nameOf (*existing);
        log (juce::String::fromUTF8 ("⚡️ Fast-path: Plugin '") + utf8 (*chosen) + "' already exists on track " + utf8 (target.identifier)
             + ". Updating parameters (skip plugin discovery).");
    }
    else
    {
        const auto picked = chosenPlugin (requested, names, target.identifier, settingsGiven, run);
        if (const auto* refusal = std::get_if<ActionResult> (&picked))
            co_return *refusal;
        chosen = std::get<std::string> (picked);
        existing = entryNamed (chain, *chosen);
        if (existing != nullptr)
            chosen = nameOf (*existing);
    }
    if (existing == nullptr)
        co_return co_await addNewInstanceWithSettings (target, *chosen, settingsJson, settingsGiven, run);

    // An instance is on the track already.
    const auto instance = instanceIdOf (*existing);
    if (! instance)
    {
        log (juce::String::fromUTF8 ("⚠️ Could not find plugin ID for '") + utf8 (*chosen) + "' on track " + utf8 (target.identifier));
        co_return run.failed ("Nothing was changed: the engine lists " + *chosen + " on " + target.label + " without a way to address it",
                              { { "pluginName", *chosen }, { "trackIdentifier", target.identifier } });
    }
    // Read before anything is written. The values serve the report when there are no settings, and
    // stand in for definitions when the type cannot be described by name.
    const auto current = currentValues (*engine, target.engineId, *instance);
    auto defs = definitions (*engine, run.session, *chosen);
    if (! defs && ! current.empty())
        defs = definitionsFromValues (current);
    // Without settings this is a look at the instance: current values and definitions are returned
    // for a next call. If the request did carry settings that could not be read, the same details
    // go out as a failure, so that it does not pass for done.
    if (! settingsJson)
    {
        json::Json details { { "pluginName", *chosen }, { "trackIdentifier", target.identifier }, { "pluginId", *instance }, { "trackId", target.engineId }, { "currentParameters", current.dump() }, { "pluginParameters", defs ? json::Json (*defs) : json::Json::array() }, { "nextStepHint", withSettingsHint() } };
        if (const auto unread = unreadSettingsOf (run.action))
            co_return run.failed ("Nothing was changed on " + *chosen + " on " + target.label + ": " + *unread, details);
        co_return run.succeeded ("Plugin " + *chosen + " already exists on " + target.label + wordSettingsNote (*engine, target, *instance, defs, json::Json::object(), nullptr),
                                 details);
    }
    // Presets come before ordinary parameters, because a preset request would otherwise be mapped
    // as a parameter key. Nullopt means no preset was asked for, and the settings are handled like
    // those of any plug-in.
    if (isDravo (*chosen))
        if (auto answer = presetOnExisting (*engine, run, target, *chosen, *instance, settingsJson))
            co_return *answer;

    const auto prepared = preparePluginParametersForEngine (defs.value_or (Definitions()), *settingsJson);
    // Checked before the write, so nothing is sent when no key maps to a parameter. When some map
    // and others do not, the mapped ones are applied and the rest are told in the answer.
    if (prepared.mappedCount() == 0)
        co_return noValidParameters (run, *chosen, target, prepared, defs, names, *instance, "Use ONLY paramIds from the validParameters list in the details below.",
                                     "Nothing was changed.");
    log (juce::String::fromUTF8 ("✅ Plugin '") + utf8 (*chosen) + "' already exists on track " + utf8 (target.identifier) + ". Updating parameters.");
    const auto applied = applyValues (*engine, target.engineId, *instance, prepared.values);
    json::Json details { { "pluginName", *chosen }, { "trackIdentifier", target.identifier }, { "trackId", target.engineId }, { "pluginId", *instance }, { "pluginSettings", settingsGiven } };
    if (defs)
        details["pluginParameters"] = *defs;
    describeApplied (details, applied, prepared);
    // Two different failures follow. Not accepted means the engine refused the write and the
    // function returns before refreshing; mismatched means the write went through but some values
    // read back differently, which is told after the refresh with what is held.
    if (! applied.accepted)
    {
        details["mismatchedParamIds"] = applied.mismatched;
        co_return run.failed ("Failed to update parameters for " + *chosen + " on " + target.label + ": the engine refused them, nothing was changed", details);
    }
    refreshPlugins (run.session);
    if (target.track)
    {
        json::OrderedJson properties;
        properties["plugin_name"] = *chosen;
        properties["parameter_name"] = "multiple";
        properties["track_index"] = -1;
        properties["track_id"] = std::to_string (target.track->engineTrackId);
        run.session.analytics().track ("plugin_parameter_changed", properties);
    }
    if (! applied.mismatched.empty())
    {
        details["partialMismatch"] = true;
        details["mismatchedParamIds"] = applied.mismatched;
        co_return run.failed ("Updated parameters for " + *chosen + " on " + target.label + ", but the engine holds other values for "
                                  + listedWithAnd (spokenNames (applied.mismatched, defs)) + ": " + heldText (applied.held, defs),
                              details);
    }
    // The held values are passed to wordSettingsNote as already named, so a mode set by this
    // request is not told twice; a mode left alone is added with "unchanged".
    co_return run.succeeded ("Updated parameters for " + *chosen + " on " + target.label + ": " + heldText (applied.held, defs) + notAppliedSuffix (prepared)
                                 + wordSettingsNote (*engine, target, *instance, defs, applied.held, "unchanged"),
                             details);
}

//==============================================================================
Task<ActionResult> PluginActions::addNewInstanceWithSettings (PluginTarget target, std::string chosen, std::optional<std::string> settingsJson,
                                                              json::Json settingsGiven, ActionRun& run)
{
    // Adds a fresh instance and sets it up. Whatever can be refused beforehand is refused before
    // the add; after it come, in this order, settings, audible defaults and preset, and failures
    // from then on are told together with the fact that the plug-in was added.
    auto engine = run.session.bridge();
    if (engine == nullptr)
        co_return run.failed (refusals::noEngine);
    const auto names = catalogue (*engine, run.session);
    // Taken from the full settings text, also when a preset sets the rest aside below, so the
    // audible defaults stay off everything the request named.
    const auto requestedKeys = pluginSettingsKeysLowercased (settingsJson);

    // Settings that could not be read set nothing: the plug-in is not added
    // at its defaults (a filter's 4 kHz low-pass would dull the track), as
    // it is not when no setting applies.
    if (! settingsJson)
        if (const auto unread = unreadSettingsOf (run.action))
        {
            json::Json details { { "pluginName", chosen }, { "trackIdentifier", target.identifier }, { "nextStepHint", withSettingsHint() } };
            if (const auto defs = definitions (*engine, run.session, chosen))
                details["pluginParameters"] = *defs;
            co_return run.failed (chosen + " was not added to " + target.label + ": " + *unread, details);
        }

    // The instrument is added plain and takes a preset by number.
    PresetRequest preset;
    if (isDravo (chosen))
    {
        preset = presetRequestIn (settingsJson);
        if (preset.refusal)
            co_return run.failed (*preset.refusal + ": " + chosen + " was not added");
    }
    // A preset makes the other settings moot: settings becomes empty, so neither preparation step
    // runs and the remaining keys are reported as ignored.
    const bool presetOnly = preset.index.has_value() || preset.name.has_value();
    const auto settings = presetOnly ? std::optional<std::string>() : settingsJson;
    // Covers the instrument with settings that hold no key, such as an empty map. It is then added
    // as if no settings were given, while another plug-in with an empty map is refused by the
    // mappedCount check.
    const bool plainDravo = isDravo (chosen) && settings && pluginSettingsKeysLowercased (settings).empty();

    // Settings prepared before anything is added, when the type's parameters are known.
    auto defs = definitions (*engine, run.session, chosen);
    // Stays empty when the type has no definitions yet. That is the sign for the later step to
    // prepare the settings against the new instance.
    std::optional<PreparedPluginParametersForEngine> prepared;
    if (settings && ! plainDravo && defs)
    {
        prepared = preparePluginParametersForEngine (*defs, *settings);
        if (prepared->mappedCount() == 0)
            co_return noValidParameters (run, chosen, target, *prepared, defs, names, std::nullopt, "Retry using ONLY paramIds from the validParameters list below.",
                                         chosen + " was not added.");
    }

    const auto before = instanceIds (chainOf (*engine, target));
    if (! engine->addPluginToTrack (target.engineId, chosen))
        co_return run.failed ("Failed to add " + chosen + " to " + target.label);
    auto locating = locateNewInstance (run, target, before, chosen);
    const auto instance = co_await locating;
    engine = run.session.bridge();
    if (engine == nullptr)
        co_return run.failed ("Added " + chosen + " to " + target.label + ", but the engine went away before its settings were applied");
    refreshPlugins (run.session);
    json::Json details { { "pluginName", chosen }, { "trackIdentifier", target.identifier }, { "pluginSettings", settingsGiven } };
    // The plug-in was added but cannot be addressed, so nothing more can be set on it. The answer
    // mentions the settings only when the request had settings or a preset.
    if (! instance)
        co_return run.failed ("Added " + chosen + " to " + target.label + ", but the engine's chain does not show it"
                                  + (settings || presetOnly ? std::string (": its settings were not applied") : std::string()),
                              details);
    details["trackId"] = target.engineId;
    details["pluginId"] = *instance;

    // A type whose parameters only an instance shows is prepared against the
    // new instance; keys that apply to nothing take it off again.
    if (settings && ! plainDravo && ! prepared)
    {
        const auto current = currentValues (*engine, target.engineId, *instance);
        // Asked a second time on purpose: an engine that could not describe the type by name may
        // do so once an instance exists. If it still cannot, definitions are derived from the
        // values the instance shows.
        defs = definitions (*engine, run.session, chosen);
        if (! defs && ! current.empty())
            defs = definitionsFromValues (current);
        prepared = preparePluginParametersForEngine (defs.value_or (Definitions()), *settings);
        if (prepared->mappedCount() == 0)
        {
            // The removal can fail too, so the answer depends on its result. When it worked, no
            // pluginId is given, as the id no longer leads anywhere; otherwise the id is told
            // along with the fact that the plug-in stays.
            const bool removed = engine->removePluginFromTrack (target.engineId, *instance);
            refreshPlugins (run.session);
            co_return noValidParameters (run, chosen, target, *prepared, defs, names, removed ? std::nullopt : instance,
                                         "Retry using ONLY paramIds from the validParameters list below.",
                                         removed ? chosen + " was taken off again." : chosen + " stays on the track without settings.");
        }
    }

    std::string message = "Added " + chosen + " to " + target.label;
    // Collects failures that do not stop the work. A mismatched value or a preset that did not
    // take sets it to false, the remaining steps still run, and the message grows with what
    // happened at each.
    bool ok = true;
    if (prepared)
    {
        if (defs)
            details["pluginParameters"] = *defs;
        const auto applied = applyValues (*engine, target.engineId, *instance, prepared->values);
        describeApplied (details, applied, *prepared);
        // Returns at once, with the plug-in left on the track and neither audible defaults nor the
        // reports below applied. All prepared ids are named, since the write was refused as a
        // whole.
        if (! applied.accepted)
        {
            std::vector<std::string> ids;
            for (const auto& [id, value] : prepared->values.items())
                ids.push_back (id);
            co_return run.failed (message + ", but its settings were not applied: the engine refused " + listedWithAnd (spokenNames (ids, defs)), details);
        }
        if (! applied.mismatched.empty())
        {
            details["mismatchedParamIds"] = applied.mismatched;
            ok = false;
            message += ", but the engine holds other values for " + listedWithAnd (spokenNames (applied.mismatched, defs)) + ": " + heldText (applied.held, defs);
        }
        else
            message += " with settings: " + heldText (applied.held, defs) + notAppliedSuffix (*prepared);
    }
    // Comes after the settings, so requested values are in place, and before the preset, so that a
    // default cannot overwrite what the preset sets.
    if (defs)
        applyAudibleDefaults (*engine, target, *instance, chosen, *defs, requestedKeys, details);

    // A preset name is resolved here and not before the add, because presetNamed asks about a
    // particular instance. If the name is not found, the plug-in stays, preset.index remains empty
    // and the next step is skipped.
    if (preset.name && ! preset.index)
    {
        const auto found = presetNamed (*engine, target.engineId, *instance, chosen, *preset.name);
        if (found.index)
            preset.index = *found.index;
        else
        {
            ok = false;
            message += ", but its preset was not set: " + found.refusal;
        }
    }
    if (preset.index)
    {
        details["presetIndex"] = *preset.index;
        if (! preset.otherKeys.empty())
            details["ignoredKeys"] = preset.otherKeys;
        const bool set = engine->setPluginPreset (target.engineId, *instance, *preset.index);
        // Read back only if the engine accepted the command. An instance that tells no preset
        // counts as set; one that tells another number makes the answer a failure and names the
        // number it holds.
        const auto held = set ? heldPreset (*engine, target.engineId, *instance) : std::nullopt;
        if (held)
            details["presetName"] = held->name;
        if (! set || (held && held->index != *preset.index))
        {
            ok = false;
            message += ", but preset " + std::to_string (*preset.index) + " was not set" + (held ? " (it holds preset " + std::to_string (held->index) + ")" : std::string());
        }
        else
        {
            message += juce::String::fromUTF8 ("\n🎹 Preset ").toStdString() + std::to_string (*preset.index) + (held ? " (" + held->name + ")" : std::string()) + " applied";
            if (! preset.otherKeys.empty())
                message += " (not applied, the preset sets them: " + listedWithAnd (spokenNames (preset.otherKeys, std::nullopt)) + ")";
        }
        refreshPlugins (run.session);
    }

    // Nothing was prepared in this case, so the answer carries the current values and definitions
    // for a next call. This also holds for a preset, whose values are read after it was set.
    if (! settings || plainDravo)
    {
        const auto current = currentValues (*engine, target.engineId, *instance);
        if (! defs && ! current.empty())
            defs = definitionsFromValues (current);
        details["currentParameters"] = current.dump();
        details["pluginParameters"] = defs ? json::Json (*defs) : json::Json::array();
        details["nextStepHint"] = withSettingsHint();
    }
    // What it plays where a setting of words decides it and the request did
    // not set it (a filter's mode).
    if (! presetOnly)
        message += wordSettingsNote (*engine, target, *instance, defs, prepared ? json::Json::parse (prepared->values.dump()) : json::Json::object(),
                                     prepared ? "its default" : nullptr);
    co_return ok ? run.succeeded (message, details) : run.failed (message, details);
}

} // namespace korimbale::actions
