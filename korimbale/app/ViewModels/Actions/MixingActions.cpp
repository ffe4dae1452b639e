/*
 * Carries out level, pan, mute and solo actions on mixer strips and answers with what the engine
 * holds afterwards. A single-track action resolves its track to a strip through targetOf, changes
 * the strip through StripCommands and lets the value read back decide between success and failure.
 * When a track kind is named instead of a track, pan and the turning on of mute or solo loop over
 * the tracks of that kind. These loops, like the one that moves many faders, go on past a failing
 * track and report counts. Levels are clamped before they reach the mixer, and messages tell when
 * a limit changed the value.
 */
#include "MixingActions.h"

#include "../../Assistant/Actions/ActionRules.h"
#include "../../Utils/FaderLaw.h"

#include <algorithm>
#include <cmath>

namespace korimbale::actions
{

// Finds the strip by the engine's track id; the result is empty when the mixer has none for it.
std::optional<std::int64_t> StripCommands::stripOf (const Track& track) const { return mixer.stripIndexForEngineTrackId (track.engineTrackId); }
// Converts decibels to a fader position, then returns the strip's level after the change, which
// may differ slightly from the one asked. Empty means there is no strip at that index.
std::optional<float> StripCommands::setLevel (std::int64_t strip, float levelDb)
{
    mixer.updateTrackVolume (strip, faderPositionForLevelDb (levelDb));
    if (const auto s = mixer.stripAt (strip))
        return s->get().volumeDb();
    return std::nullopt;
}

// Passes the pan on as given: the pan actions clamp it to -1..1 first and read the engine
// themselves afterwards, as nothing is returned here.
void StripCommands::setPan (std::int64_t strip, float pan)
{
    mixer.updateTrackPan (strip, pan);
}

void StripCommands::setMute (std::int64_t strip, bool on, const char* method)
{
    mixer.setTrackMute (strip, on, method);
}

void StripCommands::setSolo (std::int64_t strip, bool on, const char* method)
{
    mixer.setTrackSolo (strip, on, method);
}

std::vector<Track> StripCommands::tracks() const { return mixer.tracksWithStripState(); }
// The master is addressed by -1 in place of a strip's id.
void StripCommands::setMasterColour (std::uint32_t argb) { mixer.setTrackColorValue (-1, argb); }

// The strip index is a position in mixer.tracks, while the colour call takes the id stored there;
// the two must not be mixed up. A track without a strip is left alone without a report.
void StripCommands::setColour (const Track& track, std::uint32_t argb)
{
    if (const auto strip = stripOf (track))
        mixer.setTrackColorValue (mixer.tracks.get()[(std::size_t) *strip].id, argb);
}

namespace mixing
{
namespace
{
// With the upper bound below, limits the result of a move, not the move itself: 5 dB raised by 3
// asks for 8 and gets 6.
constexpr float lowestLevelDb = -60.0f;
constexpr float highestLevelDb = 6.0f;
// A read-back within this of the level asked counts as the level asked (the
// fader position is a 32-bit number).
constexpr float levelToleranceDb = 0.05f;

std::string dB (float db) { return levelText (db) + " dB"; }

// Holds a copy of the track, so it does not depend on the list the track came from.
struct Strip
{
    Track track;
    // The mixer's index of the strip, used for changes; reading back goes through engineId.
    std::int64_t index;
    // The engine track id as text, the form the engine's volume, pan, mute and solo queries take.
    std::string engineId;
};

/** The strip of a resolved track, or the refusal. */
std::variant<Strip, std::string> stripOf (const StripCommands& strips, const Track& track)
{
    const auto index = strips.stripOf (track);
    if (! index)
        return "The mixer has no strip for " + track.name + ": nothing was changed";
    return Strip { track, *index, std::to_string (track.engineTrackId) };
}

// The message is filled only when applied is false. Without a strip heldDb keeps its 0, which then
// is no measured level.
struct LevelChange
{
    bool applied = false;
    float heldDb = 0.0f;
    std::string message;
};

/** Moves the strip's fader to the level (already within bounds): the strip
    reads the engine back, and its level is the one held. */
LevelChange applyLevel (StripCommands& strips, const Strip& strip, float levelDb)
{
    LevelChange change;
    const auto held = strips.setLevel (strip.index, levelDb);
    if (! held)
    {
        change.message = "The mixer has no strip for " + strip.track.name + ": nothing was changed";
        return change;
    }
    change.heldDb = *held;
    // Asked for -6 dB, a held -5.97 counts as applied and a held -5.9 does not.
    change.applied = std::abs (change.heldDb - levelDb) <= levelToleranceDb;
    if (! change.applied)
        change.message = "The engine holds " + strip.track.name + " at " + dB (change.heldDb) + ", not the " + dB (levelDb) + " asked";
    return change;
}

// Returns an empty string when no limit acted, so callers append it without a test.
std::string limitedNote (double asked, float applied)
{
    // A bound acted when the level asked reads otherwise than the one
    // applied: a read-back's rounding (3 dB up from a fader at 3.0 dB asks
    // for 6.00002) is no limit.
    const auto askedText = dB ((float) asked);
    return askedText != dB (applied) ? " (limited from " + askedText + ")" : std::string();
}

// Empty for any other word. AdjustVolume treats "relative" and the absolute words itself;
// AdjustAllVolumes does not, so it refuses them.
std::optional<float> directionSign (const std::string& word)
{
    const auto w = lower (word);
    if (w == "increase" || w == "up" || w == "boost")
        return 1.0f;
    if (w == "decrease" || w == "down" || w == "lower")
        return -1.0f;
    return std::nullopt;
}

/** What every strip action works on: the mixer and the engine (the dispatch
    made sure they are there), the track and its strip. */
struct Target
{
    MixerViewModel* mixer = nullptr;
    // Shared ownership keeps the engine alive for as long as the target is in use; the mixer
    // pointer above owns nothing.
    std::shared_ptr<ZorviEngineBindings> engine;
    Strip strip;
};

// Gives either a complete target or a finished failure that the caller returns as it is. Nothing
// is changed here, so a refusal leaves the mixer as it was.
std::variant<Target, ActionResult> targetOf (const TrackRef& ref, ActionRun& run)
{
    auto* mixer = run.session.mixer();
    auto engine = run.session.bridge();
    const auto lookup = run.track (ref);
    if (! lookup.track)
        return run.failed (lookup.refusal, lookup.details);
    const auto strip = stripOf (StripCommands (*mixer), *lookup.track);
    if (const auto* refusal = std::get_if<std::string> (&strip))
        return run.failed (*refusal);
    return Target { mixer, std::move (engine), std::get<Strip> (strip) };
}

// Expects the level in decibels and clamps it. The answer carries both the held level and the
// unclamped request.
ActionResult setLevel (const Target& t, double asked, ActionRun& run)
{
    StripCommands strips (*t.mixer);
    const auto level = std::clamp ((float) asked, lowestLevelDb, highestLevelDb);
    const auto change = applyLevel (strips, t.strip, level);
    if (! change.applied)
        return run.failed (change.message);
    // Reached only after the level was read back as applied, so failed attempts are not counted.
    json::OrderedJson properties;
    properties["track_index"] = t.strip.index;
    properties["volume_db"] = (double) change.heldDb;
    properties["method"] = "ai";
    run.session.analytics().track ("volume_set", properties);
    const auto& name = t.strip.track.name;
    return run.succeeded ("Set " + name + " volume to " + dB (change.heldDb) + limitedNote (asked, level),
                          { { "trackName", name }, { "volume", (double) change.heldDb }, { "requestedVolume", asked } });
}
} // namespace

Task<ActionResult> perform (SetVolume params, ActionRun& run)
{
    auto target = targetOf (params.track, run);
    if (auto* refusal = std::get_if<ActionResult> (&target))
        co_return *refusal;
    // The value is decibels, whatever its size: 0 is unity gain.
    co_return setLevel (std::get<Target> (target), params.level, run);
}

// Takes three forms: a word that sets a level outright, "relative" with a signed amount, and a
// direction word that supplies the sign.
Task<ActionResult> perform (AdjustVolume params, ActionRun& run)
{
    const auto word = lower (params.direction);
    if (word == "absolute" || word == "set" || word == "target")
    {
        // Answered as the level it sets, under the action that sets it.
        auto rewritten = run.action;
        rewritten.parameters["operation"] = std::string (words::setVolume);
        rewritten.parameters["volumeValue"] = params.amount;
        // These keys belong to the adjustment and would contradict the rewritten action, which now
        // carries volumeValue.
        rewritten.parameters.erase ("adjustmentType");
        rewritten.parameters.erase ("adjustmentValue");
        run.action = rewritten;
        const SetVolume level { params.track, params.amount };
        auto setting = mixing::perform (level, run);
        co_return co_await setting;
    }
    double amount = params.amount;
    std::optional<float> sign = directionSign (word);
    if (word == "relative")
    {
        // The sign moves out of the amount: -3 becomes sign -1 and amount 3, so the sum below
        // works for both forms.
        sign = params.amount < 0.0 ? -1.0f : 1.0f;
        amount = std::abs (params.amount);
    }
    auto target = targetOf (params.track, run);
    if (auto* refusal = std::get_if<ActionResult> (&target))
        co_return *refusal;
    // An unknown word is refused before the fader moves, but after the track lookup, so a wrong
    // track is reported first.
    if (! sign)
        co_return run.failed ("Unknown adjustment type: " + params.direction);
    const auto& t = std::get<Target> (target);
    StripCommands strips (*t.mixer);
    // From the level the engine holds now, so two moves in one reply add up.
    const auto current = levelDbForFaderPosition (t.engine->getVolume (t.strip.engineId));
    // At -6 dB, down by 3 gives -9. At 5 dB, up by 3 gives 8, which is clamped to 6; the unclamped
    // value is kept for the note in the message.
    const auto wanted = (double) current + *sign * amount;
    const auto level = std::clamp ((float) wanted, lowestLevelDb, highestLevelDb);
    const auto change = applyLevel (strips, t.strip, level);
    if (! change.applied)
        co_return run.failed (change.message);
    const auto& name = t.strip.track.name;
    co_return run.succeeded ("Adjusted " + name + " volume from " + dB (current) + " to " + dB (change.heldDb) + limitedNote (wanted, level),
                             { { "trackName", name }, { "oldVolume", (double) current }, { "newVolume", (double) change.heldDb } });
}

Task<ActionResult> perform (AdjustAllVolumes params, ActionRun& run)
{
    auto* mix = run.session.mixer();
    // Without an amount the move is 3 dB; without a kind it covers "all".
    const auto value = params.amount.value_or (3.0);
    const auto trackType = params.kind.value_or ("all");
    const auto sign = directionSign (params.direction);
    if (! sign)
        co_return run.failed ("Unknown adjustment type: " + params.direction + "; nothing was changed");
    auto engine = run.session.bridge();

    const auto kind = lower (trackType);
    std::vector<Track> selected;
    // Only "audio", "midi" and "aux" narrow the list. With "all" the first test holds for each
    // track and its type is not compared.
    for (const auto& t : run.tracks())
        if ((kind != "audio" && kind != "midi" && kind != "aux") || toText (t.type) == kind)
            selected.push_back (t);
    if (selected.empty())
        co_return run.failed ("No " + trackType + " tracks found to adjust");

    StripCommands strips (*mix);
    std::vector<std::string> applied, refused;
    json::Json messages = json::Json::array();
    for (const auto& t : selected)
    {
        // A track without a strip is noted as refused and the loop goes on, so one gap does not
        // stop the rest.
        const auto strip = stripOf (strips, t);
        if (const auto* refusal = std::get_if<std::string> (&strip))
        {
            refused.push_back (t.name);
            messages.push_back (*refusal);
            continue;
        }
        const auto& s = std::get<Strip> (strip);
        // Read for each track, so the moves are relative: -10 and -4 dB raised by 3 become -7 and
        // -1. Near a bound the distance between tracks shrinks, as each is clamped alone.
        const auto current = levelDbForFaderPosition (engine->getVolume (s.engineId));
        const auto wanted = (double) current + *sign * value;
        const auto level = std::clamp ((float) wanted, lowestLevelDb, highestLevelDb);
        const auto change = applyLevel (strips, s, level);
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
    // Used for both outcomes. The two counts add up to the number of selected tracks, and messages
    // has one entry for each in the same order.
    json::Json details { { "successCount", (std::int64_t) applied.size() }, { "failureCount", (std::int64_t) refused.size() }, { "trackType", trackType }, { "adjustmentValue", value }, { "messages", messages } };
    // One refused track makes the whole result a failure, though levels already applied stay; the
    // failure text therefore names both groups.
    if (refused.empty())
        co_return run.succeeded ("Successfully adjusted " + std::to_string (applied.size()) + " " + trackType + " track volumes by " + numberText (value) + " dB",
                                 details);
    co_return run.failed ("Adjusted " + std::to_string (applied.size()) + " tracks, " + std::to_string (refused.size()) + " failed"
                              + (applied.empty() ? std::string() : ": changed " + joined (applied)) + "; unchanged " + joined (refused),
                          details);
}

//==============================================================================
namespace
{
// Asks the engine rather than the strip, so callers see the state that really holds.
bool switchOf (ZorviEngineBindings& engine, const std::string& id, TrackSwitch which)
{
    return which == TrackSwitch::solo ? engine.isSoloed (id) : engine.isMuted (id);
}

// Only turns the switch on. Soloing a kind does not pass through unsoloOthers, so other solos
// stay.
Task<ActionResult> switchTracksOfKind (TrackType type, TrackSwitch which, ActionRun& run)
{
    auto* mix = run.session.mixer();
    auto engine = run.session.bridge();
    const bool solo = which == TrackSwitch::solo;
    const std::string kind (toText (type));
    const std::string verb = solo ? "Soloed" : "Muted";
    std::vector<Track> selected;
    // Tracks already in the wanted state are left out and do not enter the counts.
    for (const auto& t : run.tracks())
        if (t.type == type && ! switchOf (*engine, std::to_string (t.engineTrackId), which))
            selected.push_back (t);
    if (selected.empty())
        co_return run.succeeded ("No " + kind + " tracks need to be " + (solo ? "soloed (all are already soloed)" : "muted (all are already muted)"),
                                 { { "successCount", 0 }, { "failureCount", 0 }, { "trackType", kind } });
    StripCommands strips (*mix);
    std::int64_t done = 0;
    for (const auto& t : selected)
    {
        // A missing strip is skipped without its own message but still counts as failed, since
        // failures are the selected tracks minus those done: 3 selected with 1 missing gives 2 of
        // 3.
        const auto k = strips.stripOf (t);
        if (! k)
            continue;
        solo ? strips.setSolo (*k, true, "ui") : strips.setMute (*k, true, "ui");
        // Counted by the engine's state after the change, not by the call having been made.
        if (switchOf (*engine, std::to_string (t.engineTrackId), which))
            ++done;
    }
    const auto n = (std::int64_t) selected.size();
    json::Json details { { "successCount", done }, { "failureCount", n - done }, { "trackType", kind } };
    if (done == n)
        co_return run.succeeded (verb + " all " + kind + " tracks", details);
    co_return run.failed (verb + " " + std::to_string (done) + " of " + std::to_string (n) + " " + kind + " tracks", details);
}

/** An exclusive solo takes the solo off the tracks that were soloed when
    the request began; a track the same request soloed stays soloed. */
std::optional<ActionResult> unsoloOthers (const Track& track, StripCommands& strips, ZorviEngineBindings& engine, ActionRun& run,
                                          std::vector<std::string>& unsoloed)
{
    // Walks a list returned by value, so changing solos in the loop does not disturb it.
    for (const auto& other : strips.tracks())
    {
        const auto id = std::to_string (other.engineTrackId);
        // Passes over the track itself, the master, tracks not soloed when the request began and
        // tracks no longer soloed. With A soloed beforehand, soloing B and then C in one request
        // clears A and keeps B.
        if (other.engineTrackId == track.engineTrackId || other.type == TrackType::master || run.soloedBefore.count (other.engineTrackId) == 0
            || ! engine.isSoloed (id))
            continue;
        if (const auto k = strips.stripOf (other))
            strips.setSolo (*k, false, "ai");
        // Also catches a track without a strip: no change was sent, so it is still soloed. Solos
        // already taken off before this point are not put back.
        if (engine.isSoloed (id))
            return run.failed ("The engine kept " + other.name + " soloed: " + track.name + " was not soloed");
        unsoloed.push_back (other.name);
    }
    return std::nullopt;
}
} // namespace

Task<ActionResult> perform (SetTrackSwitch params, ActionRun& run)
{
    const bool solo = params.which == TrackSwitch::solo;
    // Only turning on accepts a kind. When turning off, the text goes to the normal track lookup.
    if (params.on)
        if (const auto kind = trackKindOf (params.track.text))
            co_return co_await switchTracksOfKind (*kind, params.which, run);
    auto target = targetOf (params.track, run);
    if (auto* refusal = std::get_if<ActionResult> (&target))
        co_return *refusal;
    const auto& t = std::get<Target> (target);
    StripCommands strips (*t.mixer);
    const auto& track = t.strip.track;

    std::vector<std::string> unsoloed;
    // Runs before this track is soloed, so a refusal returns without having touched its own solo.
    if (solo && params.on)
        if (auto refusal = unsoloOthers (track, strips, *t.engine, run, unsoloed))
            co_return *refusal;

    // If the engine already holds the wanted state, no change is sent; the answer is still a
    // success, with "changed" false.
    const bool already = switchOf (*t.engine, t.strip.engineId, params.which) == params.on;
    if (! already)
        solo ? strips.setSolo (t.strip.index, params.on, "ai") : strips.setMute (t.strip.index, params.on, "ai");
    const bool held = switchOf (*t.engine, t.strip.engineId, params.which);
    const std::string verb = solo ? (params.on ? "Soloed" : "Unsoloed") : (params.on ? "Muted" : "Unmuted");
    const auto stateText = [solo] (bool on) { return std::string (solo ? (on ? "soloed" : "not soloed") : (on ? "muted" : "not muted")); };
    // The state is read again after the change, so a switch the engine ignored is reported with
    // the state it really has.
    if (held != params.on)
        co_return run.failed ("The engine did not take it: " + track.name + " is " + stateText (held));
    std::string message = already ? track.name + " was already " + stateText (params.on) : verb + " " + track.name;
    // Other solos may have been cleared even when this track was already soloed, so the list is
    // added to either message.
    if (! unsoloed.empty())
    {
        message += " (un-soloed ";
        for (std::size_t i = 0; i < unsoloed.size(); ++i)
            message += (i > 0 ? ", " : "") + unsoloed[i];
        message += ")";
    }
    co_return run.succeeded (message, { { "trackName", track.name }, { "trackIndex", t.strip.index }, { "changed", ! already } });
}

//==============================================================================
namespace
{
// Pans each track of the kind to the same clamped value and counts those whose engine pan ends
// within 0.0001 of it.
Task<ActionResult> panTracksOfKind (TrackType type, float value, ActionRun& run)
{
    auto* mix = run.session.mixer();
    auto engine = run.session.bridge();
    const std::string kind (toText (type));
    const auto limited = std::clamp (value, -1.0f, 1.0f);
    StripCommands strips (*mix);
    std::int64_t done = 0, n = 0;
    for (const auto& t : run.tracks())
    {
        if (t.type != type)
            continue;
        // Counted before the strip lookup, so a track without a strip counts as a failure.
        ++n;
        if (const auto k = strips.stripOf (t))
        {
            strips.setPan (*k, limited);
            if (std::abs (engine->getPan (std::to_string (t.engineTrackId)) - limited) <= 1.0e-4f)
                ++done;
        }
    }
    if (n == 0)
        co_return run.failed ("No " + kind + " tracks found to pan");
    json::Json details { { "successCount", done }, { "failureCount", n - done }, { "trackType", kind }, { "panValue", (double) limited } };
    if (done == n)
        co_return run.succeeded ("Panned all " + kind + " tracks to " + panText (limited), details);
    co_return run.failed ("Panned " + std::to_string (done) + " of " + std::to_string (n) + " " + kind + " tracks", details);
}
} // namespace

Task<ActionResult> perform (Pan params, ActionRun& run)
{
    // The amount and the side may come in either order.
    const auto value = *panValue (params.direction(), params.amount());
    // Unlike mute and solo, a kind is accepted whatever the value is.
    if (const auto kind = trackKindOf (params.track.text))
        co_return co_await panTracksOfKind (*kind, value, run);
    auto target = targetOf (params.track, run);
    if (auto* refusal = std::get_if<ActionResult> (&target))
        co_return *refusal;
    const auto& t = std::get<Target> (target);
    StripCommands strips (*t.mixer);
    const auto limited = std::clamp (value, -1.0f, 1.0f);
    strips.setPan (t.strip.index, limited);
    const auto held = t.engine->getPan (t.strip.engineId);
    const auto& name = t.strip.track.name;
    // Compared with the clamped value: a request of 1.5 is held at 1.0, which is right and must
    // not read as a failure.
    if (std::abs (held - limited) > 1.0e-4f)
        co_return run.failed ("The engine holds " + name + " at " + panText (held) + ", not " + panText (limited));
    // An exact comparison is enough, as clamp returns a value within the range unchanged. A
    // request of 1.5 gets the note, and requestedPan keeps the 1.5.
    const auto note = limited != value ? " (limited from " + panText (value) + ")" : std::string();
    co_return run.succeeded ("Panned " + name + " to " + panText (held) + note,
                             { { "trackName", name }, { "trackIndex", t.strip.index }, { "panValue", (double) held }, { "requestedPan", (double) value } });
}

} // namespace mixing
} // namespace korimbale::actions
