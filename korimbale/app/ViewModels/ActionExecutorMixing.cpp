// Volume, mute, solo and pan: through the mixer's strip of the engine track,
// read back from the engine. Levels are decibels through the engine's fader law.
#include "ActionExecutorCore.h"

#include "../Utils/FaderLaw.h"

#include <cmath>

namespace korimbale
{

using namespace executor;

namespace
{
// The volume handlers clamp to these two bounds before they call applyLevel, which does no
// clamping of its own.
constexpr float lowestLevelDb = -60.0f;
constexpr float highestLevelDb = 6.0f;
// A read-back within this of the level asked counts as the level asked
// (the fader position is a 32-bit number).
constexpr float levelToleranceDb = 0.05f;

std::string dB (float db) { return ActionExecutor::levelText (db) + " dB"; }

// Ties a track to its two addresses: the mixer view model is written to by strip index, the engine
// is read by its track id as text. Both come from the same engineTrackId in stripOf, so a write
// and its read-back concern the same track.
struct Strip
{
    Track track;
    std::int64_t index;
    std::string engineId;
};
} // namespace

//==============================================================================
assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeMixingOperation (AIAction action, const Context& context)
{
    log ("Executing mixing operation: " + parametersForLog (action.parameters));
    const auto op = text (action.parameters, "operation");
    if (! op)
        co_return failed (action, "Missing operation parameter");
    if (*op == "set_volume")
        co_return co_await setTrackVolume (action, context);
    if (*op == "adjust_volume")
        co_return co_await adjustTrackVolume (action, context);
    if (*op == "adjust_all_volumes")
        co_return co_await adjustAllTrackVolumes (action, context);
    // The two flags are read from the operation's name: "solo" anywhere in it selects solo over
    // mute, and a leading "un" means switching off. So "unsolo_track" gives solo true and wanted
    // false, and "mute_track" gives solo false and wanted true. A new name in this condition has
    // to fit that pattern.
    if (*op == "mute_track" || *op == "unmute_track" || *op == "solo_track" || *op == "unsolo_track")
        co_return co_await setTrackFlag (action, context, op->find ("solo") != std::string::npos, op->rfind ("un", 0) != 0);
    if (*op == "pan_track")
        co_return co_await panTrack (action, context);
    if (*op == "add_plugin" || *op == "add_plugin_with_settings" || *op == "add_effect")
    {
        // The rewriting is done on a copy, because the original action is still needed for the
        // refusals, for the preset and for the answer.
        auto rewritten = action;
        rewritten.type = AIAction::ActionType::pluginOperation;
        if (*op == "add_effect")
        {
            auto& p = rewritten.parameters;
            // add_effect accepts two spellings of its parameters: trackIdentifier or else target,
            // and pluginName or else param1. An empty text is refused below just like an absent
            // one.
            const auto track = text (p, "trackIdentifier") ? text (p, "trackIdentifier") : text (p, "target");
            const auto plugin = text (p, "pluginName") ? text (p, "pluginName") : text (p, "param1");
            if (! track || track->empty())
                co_return failed (action, "Missing track identifier for add_effect");
            if (! plugin || plugin->empty())
                co_return failed (action, "Missing effect/plugin name for add_effect");
            // The whole parameter object is replaced, so only these three keys reach the plug-in
            // handler. Anything else the request carried, such as the preset's name, has to be
            // read from the original action.
            rewritten.parameters = json::Json { { "operation", "add_plugin" }, { "trackIdentifier", *track }, { "pluginName", *plugin } };
        }
        const auto& given = action.parameters;
        // Only add_effect has its preset handled here; for the two add_plugin operations this
        // stays empty and their parameters go on unchanged. The name comes from presetName or else
        // param2.
        const auto preset = *op != "add_effect" ? std::nullopt : text (given, "presetName") ? text (given, "presetName")
                                                                                            : text (given, "param2");
        auto answer = co_await runPluginAction (rewritten, context);
        // The plug-in handler answered for the rewritten action; the caller gets back the one it
        // sent.
        answer.action = action;
        if (preset && ! preset->empty() && answer.success)
        {
            // The preset of that name from the plug-in's own list, read back as applied or said not to be.
            const bool applied = applyPresetNamed (answer.details, *preset);
            // A preset that could not be applied does not turn the answer into a failure, since
            // the plug-in was added: success stays true, and presetApplied and the message tell
            // the difference.
            answer.details["presetApplied"] = applied;
            answer.message += applied ? " with preset '" + *preset + "'" : " (preset '" + *preset + "' not applied)";
        }
        co_return answer;
    }
    co_return failed (action, "Unknown mixing operation: " + *op);
}

// Works from the details of a successful addition: pluginName finds the preset list, while trackId
// and pluginId address the instance. Without a pluginName or trackId, or without an engine,
// nothing is tried and the result is false.
bool ActionExecutor::Core::applyPresetNamed (const json::Json& added, const std::string& presetName)
{
    auto engine = bridge();
    const auto plugin = text (added, "pluginName");
    const auto trackId = text (added, "trackId");
    if (engine == nullptr || ! plugin || ! trackId)
        return false;
    // When the addition gave no pluginId, the plug-in's name stands in as the instance's
    // identifier.
    const auto instance = text (added, "pluginId").value_or (*plugin);
    const auto list = engine->getPluginPresets (*plugin);
    if (! list)
        return false;
    // The first entry with a matching name decides. If the engine refuses that one the search ends
    // with false, and later entries of the same name are not tried. The refresh is triggered only
    // after the engine has taken the preset.
    for (const auto& entry : plugins::presetEntriesFromPresetList (*list))
        if (plugins::sameName (entry.name, presetName))
        {
            if (! engine->setPluginPreset (*trackId, instance, entry.number))
                return false;
            if (auto* m = manager.get())
                m->triggerPluginRefresh();
            return true;
        }
    log ("No preset named '" + utf8 (presetName) + "' for " + utf8 (*plugin));
    return false;
}

//==============================================================================
namespace
{
/** The strip and engine id of a resolved track, or the refusal. */
std::variant<Strip, std::string> stripOf (MixerViewModel& mixer, const Track& track)
{
    // The strip is found by the engine's track id, not by the track's name or its place in the
    // list. Callers must test for the text alternative before they take the Strip out of the
    // variant.
    const auto index = mixer.stripIndexForEngineTrackId (track.engineTrackId);
    if (! index)
        return "The mixer has no strip for " + track.name + ": nothing was changed";
    return Strip { track, *index, std::to_string (track.engineTrackId) };
}

// heldDb is filled in on success and on failure alike; message is set only when applied is false.
struct LevelChange
{
    bool applied = false;
    float heldDb = 0.0f;
    std::string message;
};

/** Moves the strip's fader to the level (already within bounds) and reads
        the engine back. */
LevelChange applyLevel (MixerViewModel& mixer, ZorviEngineBindings& engine, const Strip& strip, float levelDb)
{
    // The write goes through the mixer view model and the read straight to the engine, so the
    // result tells what the engine holds and not what the mixer was told. Both directions pass
    // through the fader law, as the engine's volume is a fader position and not decibels.
    mixer.updateTrackVolume (strip.index, faderPositionForLevelDb (levelDb));
    LevelChange change;
    change.heldDb = levelDbForFaderPosition (engine.getVolume (strip.engineId));
    // With -12 dB asked, a read-back of -11.97 dB is 0.03 away and counts as applied, while -11.9
    // dB is 0.1 away and is reported as not taken.
    change.applied = std::abs (change.heldDb - levelDb) <= levelToleranceDb;
    if (! change.applied)
        change.message = "The engine holds " + strip.track.name + " at " + dB (change.heldDb) + ", not the " + dB (levelDb) + " asked";
    return change;
}

std::string limitedNote (double asked, float applied)
{
    // A bound acted when the level asked reads otherwise than the one
    // applied: a read-back's rounding (3 dB up from a fader at 3.0 dB asks
    // for 6.00002) is no limit.
    const auto askedText = dB ((float) asked);
    // Compares the texts a user would see, not the numbers. A request for 9 dB applied as 6 dB
    // reads differently and gets the note; 6.00002 dB applied as 6 dB reads the same and gets
    // none.
    return askedText != dB (applied) ? " (limited from " + askedText + ")" : std::string();
}
} // namespace

assistant::AssistantTask<ActionResult> ActionExecutor::Core::setTrackVolume (AIAction action, const Context& context)
{
    auto* mix = mixer.get();
    if (mix == nullptr)
        co_return failed (action, "Mixer view model not available");
    const auto identifier = text (action.parameters, "trackIdentifier");
    const auto value = real (action.parameters, "volumeValue");
    if (! identifier || ! value)
        co_return failed (action, "Missing volume parameters");
    // Must come before the clamp, which would turn an infinite value into one of the bounds and so
    // apply a level nobody asked for.
    if (! std::isfinite (*value))
        co_return failed (action, "Refused: the volume is not a finite number of dB; nothing was changed");
    auto engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Engine not available");
    const auto track = ActionExecutor::findTrack (*identifier, liveTracks (context), liveClips (context));
    if (! track)
        co_return failed (action, "Track '" + *identifier + "' not found");
    const auto strip = stripOf (*mix, *track);
    if (const auto* refusal = std::get_if<std::string> (&strip))
        co_return failed (action, *refusal);
    const auto& s = std::get<Strip> (strip);

    // The value is decibels, whatever its size: 0 is unity gain.
    const auto level = std::clamp ((float) *value, lowestLevelDb, highestLevelDb);
    const auto change = applyLevel (*mix, *engine, s, level);
    if (! change.applied)
        co_return failed (action, change.message);
    // Reached only once the engine has confirmed the level, so a refused change is not recorded,
    // and the figure recorded is the one read back.
    json::OrderedJson properties;
    properties["track_index"] = s.index;
    properties["volume_db"] = (double) change.heldDb;
    properties["method"] = "ai";
    analytics.track ("volume_set", properties);
    // "volume" is the level the engine holds and "requestedVolume" the number as it came in; they
    // differ after clamping and may differ slightly through the fader's rounding.
    co_return succeeded (action, "Set " + track->name + " volume to " + dB (change.heldDb) + limitedNote (*value, level),
                         { { "trackName", track->name }, { "volume", (double) change.heldDb }, { "requestedVolume", *value } });
}

namespace
{
// Turns a direction word, in any letter case, into a factor for the decibel amount: "Boost" gives
// 1 and "down" gives -1. Any other word gives none, which the callers must handle before they use
// the sign.
std::optional<float> directionSign (const std::string& word)
{
    const auto w = lower (word);
    if (w == "increase" || w == "up" || w == "boost")
        return 1.0f;
    if (w == "decrease" || w == "down" || w == "lower")
        return -1.0f;
    return std::nullopt;
}
} // namespace

assistant::AssistantTask<ActionResult> ActionExecutor::Core::adjustTrackVolume (AIAction action, const Context& context)
{
    auto* mix = mixer.get();
    if (mix == nullptr)
        co_return failed (action, "Mixer view model not available");
    const auto identifier = text (action.parameters, "trackIdentifier");
    const auto value = real (action.parameters, "adjustmentValue");
    const auto type = text (action.parameters, "adjustmentType");
    if (! identifier || ! value || ! type)
        co_return failed (action, "Missing volume adjustment parameters");
    if (! std::isfinite (*value))
        co_return failed (action, "Refused: the adjustment is not a finite number of dB; nothing was changed");
    const auto word = lower (*type);
    // These words make the value a level and not a step, so the request is handed on as a
    // set_volume: type "set" with value -6 becomes volumeValue -6. The clamping, read-back and
    // analytics of setTrackVolume then apply to it as well.
    if (word == "absolute" || word == "set" || word == "target")
    {
        AIAction rewritten = action;
        rewritten.parameters["operation"] = "set_volume";
        rewritten.parameters["volumeValue"] = *value;
        rewritten.parameters.erase ("adjustmentType");
        rewritten.parameters.erase ("adjustmentValue");
        co_return co_await setTrackVolume (rewritten, context);
    }
    double amount = *value;
    std::optional<float> sign = directionSign (word);
    // The sign is taken out of the value here: -3 becomes sign -1 and amount 3, so the sum below
    // moves the level down by 3 dB. Zero counts as positive and leaves the level where it is.
    if (word == "relative")
    {
        sign = *value < 0.0 ? -1.0f : 1.0f;
        amount = std::abs (*value);
    }
    auto engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Engine not available");
    const auto track = ActionExecutor::findTrack (*identifier, liveTracks (context), liveClips (context));
    if (! track)
        co_return failed (action, "Track '" + *identifier + "' not found");
    // sign is empty here for a word that is neither a direction nor "relative". The track is
    // looked up first, so an unknown track is reported before an unknown type.
    if (! sign)
        co_return failed (action, "Unknown adjustment type: " + *type);
    const auto strip = stripOf (*mix, *track);
    if (const auto* refusal = std::get_if<std::string> (&strip))
        co_return failed (action, *refusal);
    const auto& s = std::get<Strip> (strip);

    // From the level the engine holds now, so two moves in one reply add up.
    const auto current = levelDbForFaderPosition (engine->getVolume (s.engineId));
    const auto wanted = (double) current + *sign * amount;
    // From 4 dB, a step of 3 asks for 7 and is held to 6. wanted keeps the 7, so that limitedNote
    // can tell that the bound acted.
    const auto level = std::clamp ((float) wanted, lowestLevelDb, highestLevelDb);
    const auto change = applyLevel (*mix, *engine, s, level);
    if (! change.applied)
        co_return failed (action, change.message);
    co_return succeeded (action,
                         "Adjusted " + track->name + " volume from " + dB (current) + " to " + dB (change.heldDb) + limitedNote (wanted, level),
                         { { "trackName", track->name }, { "oldVolume", (double) current }, { "newVolume", (double) change.heldDb } });
}

assistant::AssistantTask<ActionResult> ActionExecutor::Core::adjustAllTrackVolumes (AIAction action, const Context& context)
{
    auto* mix = mixer.get();
    if (mix == nullptr)
        co_return failed (action, "Mixer view model not available");
    const auto type = text (action.parameters, "adjustmentType");
    if (! type)
        co_return failed (action, "Missing adjustmentType parameter");
    // An absent value means a step of 3 dB. A value that is present but is not a number does not
    // fall back to that: real gives none, and the request is refused before any track is touched.
    const auto value = present (action.parameters, "adjustmentValue") ? real (action.parameters, "adjustmentValue") : std::optional<double> (3.0);
    if (! value || ! std::isfinite (*value))
        co_return failed (action, "Refused: the adjustment is not a finite number of dB; nothing was changed");
    const auto trackType = text (action.parameters, "trackType").value_or ("all");
    // Only direction words are accepted here; "relative" and "set", which adjustTrackVolume
    // understands, are refused.
    const auto sign = directionSign (*type);
    if (! sign)
        co_return failed (action, "Unknown adjustment type: " + *type + "; nothing was changed");
    auto engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Engine not available");

    const auto kind = lower (trackType);
    std::vector<Track> selected;
    // The filter acts only for "audio", "midi" and "aux". With any other kind, the default "all"
    // included, the first half of the condition is true and each track is selected.
    for (const auto& t : liveTracks (context))
        if ((kind != "audio" && kind != "midi" && kind != "aux") || toText (t.type) == kind)
            selected.push_back (t);
    if (selected.empty())
        co_return failed (action, "No " + trackType + " tracks found to adjust");

    std::vector<std::string> applied, refused;
    json::Json messages = json::Json::array();
    // A refused track does not stop the loop. Each selected track ends in exactly one of applied
    // and refused and leaves one message, so the two counts add up to the number selected.
    for (const auto& t : selected)
    {
        const auto strip = stripOf (*mix, t);
        if (const auto* refusal = std::get_if<std::string> (&strip))
        {
            refused.push_back (t.name);
            messages.push_back (*refusal);
            continue;
        }
        const auto& s = std::get<Strip> (strip);
        // Each track moves from its own level, so the differences between tracks are kept unless a
        // bound acts: tracks at -10 and 5 dB raised by 3 go to -7 and 6.
        const auto current = levelDbForFaderPosition (engine->getVolume (s.engineId));
        const auto wanted = (double) current + *sign * *value;
        const auto level = std::clamp ((float) wanted, lowestLevelDb, highestLevelDb);
        const auto change = applyLevel (*mix, *engine, s, level);
        if (! change.applied)
        {
            refused.push_back (t.name);
            messages.push_back (change.message);
            continue;
        }
        applied.push_back (t.name);
        messages.push_back ("Adjusted " + t.name + " volume from " + dB (current) + " to " + dB (change.heldDb) + limitedNote (wanted, level));
    }
    const auto joined = [] (const std::vector<std::string>& names) {
        std::string out;
        for (const auto& n : names)
            out += (out.empty() ? "" : ", ") + n;
        return out;
    };
    json::Json details { { "successCount", (std::int64_t) applied.size() }, { "failureCount", (std::int64_t) refused.size() }, { "trackType", trackType }, { "adjustmentValue", *value }, { "messages", messages } };
    if (refused.empty())
        co_return succeeded (action, "Successfully adjusted " + std::to_string (applied.size()) + " " + trackType + " track volumes by " + numberText (*value) + " dB",
                             details);
    // One refusal makes the whole answer a failure, although the other tracks keep their new
    // levels. The message therefore names both groups, so that a repeated request need not move
    // the changed ones twice.
    co_return failed (action,
                      "Adjusted " + std::to_string (applied.size()) + " tracks, " + std::to_string (refused.size()) + " failed"
                          + (applied.empty() ? std::string() : ": changed " + joined (applied)) + "; unchanged " + joined (refused),
                      details);
}

//==============================================================================
assistant::AssistantTask<ActionResult> ActionExecutor::Core::setTrackFlag (AIAction action, const Context& context, bool solo, bool wanted)
{
    auto* mix = mixer.get();
    if (mix == nullptr)
        co_return failed (action, "Mixer view model not available");
    const auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
        co_return failed (action, "Missing track identifier");
    // An identifier that names a type of track is turned over to the group handler only when the
    // flag is to be set. For switching off, it goes on to findTrack like any other name.
    if (wanted)
        if (const auto kind = ActionExecutor::getTrackType (*identifier))
            co_return co_await setFlagForTracksOfType (action, context, *kind, solo);
    auto engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Engine not available");
    const auto track = ActionExecutor::findTrack (*identifier, liveTracks (context), liveClips (context));
    if (! track)
        co_return failed (action, "Track '" + *identifier + "' not found");
    const auto strip = stripOf (*mix, *track);
    if (const auto* refusal = std::get_if<std::string> (&strip))
        co_return failed (action, *refusal);
    const auto& s = std::get<Strip> (strip);
    const auto flagOf = [&engine] (const std::string& id, bool soloFlag) { return soloFlag ? engine->isSoloed (id) : engine->isMuted (id); };

    // Solo is exclusive: whatever the engine has soloed now gives way.
    std::vector<std::string> unsoloed;
    if (solo && wanted)
        for (const auto& other : std::vector<Track> (mix->tracks.get()))
        {
            const auto id = std::to_string (other.engineTrackId);
            // The track asked for, the master and the tracks that are not soloed are left alone;
            // only the rest get a call and appear in the message.
            if (other.engineTrackId == track->engineTrackId || other.type == TrackType::master || ! engine->isSoloed (id))
                continue;
            if (const auto k = mix->stripIndexForEngineTrackId (other.engineTrackId))
                mix->setTrackSolo (*k, false, "ai");
            // Asked of the engine again after the write, and also reached when the track has no
            // strip. If the other track is still soloed, the handler stops before it solos the one
            // asked for.
            if (engine->isSoloed (id))
                co_return failed (action, "The engine kept " + other.name + " soloed: " + track->name + " was not soloed");
            unsoloed.push_back (other.name);
        }

    // Taken before the write and used later for the wording and for "changed". A flag already in
    // the wanted state brings no mixer call for this track, yet a solo request has still cleared
    // the other solos above.
    const bool already = flagOf (s.engineId, solo) == wanted;
    if (! already)
        solo ? mix->setTrackSolo (s.index, wanted, "ai") : mix->setTrackMute (s.index, wanted, "ai");
    const bool held = flagOf (s.engineId, solo);
    const std::string verb = solo ? (wanted ? "Soloed" : "Unsoloed") : (wanted ? "Muted" : "Unmuted");
    const std::string state = solo ? (wanted ? "soloed" : "not soloed") : (wanted ? "muted" : "not muted");
    // The engine's state after the write decides, so a call that had no effect is answered with
    // the state the track is really in.
    if (held != wanted)
        co_return failed (action, "The engine did not take it: " + track->name + " is " + (solo ? (held ? "soloed" : "not soloed") : (held ? "muted" : "not muted")));
    std::string message = already ? track->name + " was already " + state : verb + " " + track->name;
    if (! unsoloed.empty())
    {
        message += " (un-soloed ";
        for (std::size_t i = 0; i < unsoloed.size(); ++i)
            message += (i > 0 ? ", " : "") + unsoloed[i];
        message += ")";
    }
    co_return succeeded (action, message, { { "trackName", track->name }, { "trackIndex", s.index }, { "changed", ! already } });
}

// Can only switch a flag on, which is why setTrackFlag calls it only with wanted true. Its solo
// does not clear others first: the tracks of the type are to be soloed together, and one-at-a-time
// solo would undo each with the next.
assistant::AssistantTask<ActionResult> ActionExecutor::Core::setFlagForTracksOfType (AIAction action, const Context& context, TrackType type, bool solo)
{
    auto* mix = mixer.get();
    auto engine = bridge();
    if (mix == nullptr)
        co_return failed (action, "Mixer view model not available");
    if (engine == nullptr)
        co_return failed (action, "Engine not available");
    const std::string kind (toText (type));
    const std::string verb = solo ? "Soloed" : "Muted";
    std::vector<Track> selected;
    for (const auto& t : liveTracks (context))
    {
        const auto id = std::to_string (t.engineTrackId);
        // Tracks that have the flag already are left out, so the counts below cover only those
        // that needed a change.
        if (t.type == type && ! (solo ? engine->isSoloed (id) : engine->isMuted (id)))
            selected.push_back (t);
    }
    if (selected.empty())
        co_return succeeded (action, "No " + kind + " tracks need to be " + (solo ? "soloed (all are already soloed)" : "muted (all are already muted)"),
                             { { "successCount", 0 }, { "failureCount", 0 }, { "trackType", kind } });
    std::int64_t done = 0;
    for (const auto& t : selected)
    {
        const auto k = mix->stripIndexForEngineTrackId (t.engineTrackId);
        // A track without a strip is skipped but remains in selected, so it shows up in
        // failureCount: of five selected with one skipped and four confirmed, done is 4 and
        // failureCount is 1.
        if (! k)
            continue;
        solo ? mix->setTrackSolo (*k, true, "ui") : mix->setTrackMute (*k, true, "ui");
        const auto id = std::to_string (t.engineTrackId);
        if (solo ? engine->isSoloed (id) : engine->isMuted (id))
            ++done;
    }
    const auto n = (std::int64_t) selected.size();
    json::Json details { { "successCount", done }, { "failureCount", n - done }, { "trackType", kind } };
    if (done == n)
        co_return succeeded (action, verb + " all " + kind + " tracks", details);
    ActionResult r = failed (action, verb + " " + std::to_string (done) + " of " + std::to_string (n) + " " + kind + " tracks", details);
    co_return r;
}

//==============================================================================
assistant::AssistantTask<ActionResult> ActionExecutor::Core::panTrack (AIAction action, const Context& context)
{
    auto* mix = mixer.get();
    if (mix == nullptr)
        co_return failed (action, "Mixer view model not available");
    const auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
        co_return failed (action, "Missing track identifier");
    const auto direction = text (action.parameters, "panDirection");
    if (! direction)
        co_return failed (action, "Missing pan direction");
    const auto amount = text (action.parameters, "panAmount");
    // Worked out before the identifier is looked at, so an unusable amount is refused in the same
    // way for one track and for a whole type, with nothing moved.
    const auto value = ActionExecutor::calculatePanValue (*direction, amount);
    if (! value)
        co_return failed (action, "Refused: the pan '" + (amount ? *amount : *direction) + "' is not a usable amount; nothing was changed");
    if (const auto kind = ActionExecutor::getTrackType (*identifier))
        co_return co_await panTracksOfType (action, context, *kind, *value);
    auto engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Engine not available");
    const auto track = ActionExecutor::findTrack (*identifier, liveTracks (context), liveClips (context));
    if (! track)
        co_return failed (action, "Track '" + *identifier + "' not found");
    const auto strip = stripOf (*mix, *track);
    if (const auto* refusal = std::get_if<std::string> (&strip))
        co_return failed (action, *refusal);
    const auto& s = std::get<Strip> (strip);
    const auto limited = std::clamp (*value, -1.0f, 1.0f);
    mix->updateTrackPan (s.index, limited);
    const auto held = engine->getPan (s.engineId);
    // Compared with the clamped value, not the one asked, so a limited pan still counts as taken.
    // The small tolerance keeps a rounding difference from being reported as a refusal.
    if (std::abs (held - limited) > 1.0e-4f)
        co_return failed (action, "The engine holds " + track->name + " at " + ActionExecutor::formatPanValue (held) + ", not "
                                      + ActionExecutor::formatPanValue (limited));
    // A value of 1.5 is applied as 1.0 and gets the note; any value from -1 to 1 is unchanged by
    // the clamp and gets none.
    const auto note = limited != *value ? " (limited from " + ActionExecutor::formatPanValue (*value) + ")" : std::string();
    co_return succeeded (action, "Panned " + track->name + " to " + ActionExecutor::formatPanValue (held) + note,
                         { { "trackName", track->name }, { "trackIndex", s.index }, { "panValue", (double) held }, { "requestedPan", (double) *value } });
}

assistant::AssistantTask<ActionResult> ActionExecutor::Core::panTracksOfType (AIAction action, const Context& context, TrackType type, float value)
{
    auto* mix = mixer.get();
    auto engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Engine not available");
    const std::string kind (toText (type));
    const auto limited = std::clamp (value, -1.0f, 1.0f);
    std::int64_t done = 0, n = 0;
    for (const auto& t : liveTracks (context))
    {
        if (t.type != type)
            continue;
        // Counted before the strip is looked up, so a track without a strip counts as a failure.
        // Unlike the mute and solo group, tracks already at the wanted pan are included and
        // written again.
        ++n;
        if (const auto k = mix->stripIndexForEngineTrackId (t.engineTrackId))
        {
            mix->updateTrackPan (*k, limited);
            if (std::abs (engine->getPan (std::to_string (t.engineTrackId)) - limited) <= 1.0e-4f)
                ++done;
        }
    }
    // No track of the type is a failure here. The test also has to come before the comparison of
    // done with n, which would read 0 of 0 as a success.
    if (n == 0)
        co_return failed (action, "No " + kind + " tracks found to pan");
    json::Json details { { "successCount", done }, { "failureCount", n - done }, { "trackType", kind }, { "panValue", (double) limited } };
    if (done == n)
        co_return succeeded (action, "Panned all " + kind + " tracks to " + ActionExecutor::formatPanValue (limited), details);
    co_return failed (action, "Panned " + std::to_string (done) + " of " + std::to_string (n) + " " + kind + " tracks", details);
}

} // namespace korimbale
