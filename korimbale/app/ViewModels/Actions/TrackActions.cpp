/*
 * Carries out the assistant's requests to create, delete and colour tracks, and answers each with
 * a text and, on most paths, details. Creation, deletion and track colours follow one path: take a
 * snapshot of the track list, send the command, then wait for the arrangement to show the change
 * before wording the answer. Tracks are followed through these waits by engine track id, since
 * positions shift as tracks come and go. Analytics events are sent for single creations and single
 * deletions, not for deletions by kind.
 */
#include "TrackActions.h"

#include "../../Assistant/Actions/ActionRules.h"
#include "MixingActions.h"

#include <cstdio>
#include <set>

namespace korimbale::actions::tracks
{
namespace
{
// Upper limit for the waits after creating or deleting; the colour change sets its own shorter
// one.
constexpr double trackWaitSeconds = 2.0;

// The ids to compare against later: a track whose id is missing from this set is new.
std::set<std::int64_t> engineIds (const std::vector<Track>& tracks)
{
    std::set<std::int64_t> ids;
    for (const auto& t : tracks)
        ids.insert (t.engineTrackId);
    return ids;
}

// Joins with ", " and puts no separator before the first item, so two names give "Bass, Drums" and
// an empty list gives an empty text.
std::string listOf (const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& i : items)
        out += (out.empty() ? "" : ", ") + i;
    return out;
}

// Any type other than MIDI and aux reads as "audio", the same fallback makeTrack uses, so the text
// names the kind that was requested from the engine.
const char* kindWord (TrackType type)
{
    return type == TrackType::midi ? "MIDI" : type == TrackType::aux ? "aux"
                                                                     : "audio";
}

bool makeTrack (ZorviEngineManager& m, TrackType type)
{
    return type == TrackType::midi ? m.newMidiTrack() : type == TrackType::aux ? m.newAuxBus()
                                                                               : m.newAudioTrack();
}

/** Waits until a track the engine did not have before shows in the
    arrangement and the mixer, so the actions after this one can name it. */
Task<std::optional<Track>> newTrackShown (ActionRun& run, std::set<std::int64_t> before)
{
    // The set is taken by value, so it lives in the coroutine's frame; the closure may therefore
    // hold references to it and to this result across the suspension.
    std::optional<Track> created;
    const std::function<bool()> shown = [&run, &before, &created] {
        for (const auto& t : run.tracks())
            if (before.count (t.engineTrackId) == 0)
            {
                // A track without its mixer strip does not count as shown yet, and the wait goes
                // on. Without a mixer the arrangement alone decides.
                auto* x = run.session.mixer();
                if (x != nullptr && ! x->stripIndexForEngineTrackId (t.engineTrackId))
                    return false;
                created = t;
                return true;
            }
        return false;
    };
    auto waiting = run.session.waitUntil (shown, trackWaitSeconds);
    co_await waiting;
    // Empty when the time ran out before a new track showed.
    co_return created;
}
} // namespace

// Creates the tracks one after another, each awaited before the next, so that each pass has
// exactly its own new track to find. A failed pass is counted and the loop carries on.
Task<ActionResult> perform (CreateTracks params, ActionRun& run)
{
    const auto type = params.type;
    const auto quantity = params.quantity.value_or (1);
    auto* m = run.session.manager();
    if (m == nullptr || run.session.bridge() == nullptr)
        co_return run.failed (std::string ("Failed to create ") + kindWord (type) + " track: the engine is not available");
    std::vector<std::string> made;
    json::Json messages = json::Json::array();
    std::int64_t refused = 0;
    for (std::int64_t pass = 0; pass < quantity; ++pass)
    {
        // Fetched again on each pass, because the waits below let other work run and the session
        // may have lost its manager meanwhile.
        m = run.session.manager();
        if (m == nullptr)
            break;
        // Must be taken before makeTrack: a snapshot taken afterwards could already hold the new
        // id, and the wait would then find nothing new.
        const auto before = engineIds (run.tracks());
        if (! makeTrack (*m, type))
        {
            ++refused;
            messages.push_back (std::string ("Failed to create ") + kindWord (type) + " track");
            continue;
        }
        json::OrderedJson properties;
        properties["track_type"] = std::string (toText (type));
        properties["method"] = "ai";
        run.session.analytics().track ("track_created", properties);
        auto showing = newTrackShown (run, before);
        const auto created = co_await showing;
        if (! created)
        {
            // Counts with the engine's refusals although the engine did accept this track; the
            // message keeps the two cases apart.
            ++refused;
            messages.push_back (std::string ("Created a ") + kindWord (type) + " track, but it does not show in the arrangement");
            continue;
        }
        co_await assistant::nextTurn (run.session.steps());
        const auto name = numbered (*created, run.tracks());
        made.push_back (name);
        messages.push_back (std::string ("Created ") + kindWord (type) + " track " + name);
    }
    json::Json details { { "successCount", (std::int64_t) made.size() }, { "failureCount", refused }, { "messages", messages } };
    if (refused == 0)
        co_return run.succeeded (
            "Created " + std::to_string (made.size()) + " " + kindWord (type) + (made.size() == 1 ? " track: " : " tracks: ") + listOf (made), details);
    // With three requested, two made and one refused this reads "Created 2 of 3 audio tracks
    // (...); 1 failed".
    co_return run.failed ("Created " + std::to_string (made.size()) + " of " + std::to_string (quantity) + " " + kindWord (type) + " tracks"
                              + (made.empty() ? std::string() : " (" + listOf (made) + ")") + "; " + std::to_string (refused) + " failed",
                          details);
}

Task<ActionResult> perform (DeleteTrack params, ActionRun& run)
{
    auto* m = run.session.manager();
    if (m == nullptr)
        co_return run.failed ("Failed to delete track: the engine is not available");
    // Lookup, name and position all use this one list, so they agree with each other, and they are
    // worked out before the deletion takes the track away.
    const auto tracks = run.tracks();
    const auto lookup = ActionSession::trackAmong (params.track, tracks);
    if (! lookup.track)
        co_return run.failed (lookup.refusalWith ("; nothing was deleted"), lookup.details);
    const auto track = *lookup.track;
    const auto name = numbered (track, tracks);
    const auto position = positionOfEngineId (tracks, track.engineTrackId).value_or (0);
    // Clips refer to the track's own id, not its engine id, and have to be checked while the track
    // still exists.
    bool hadClips = false;
    for (const auto& c : run.clips())
        hadClips = hadClips || c.trackId == track.id;
    if (! m->deleteTrack (std::to_string (track.engineTrackId)))
        co_return run.failed ("The engine refused to delete track " + name + "; nothing was deleted");
    const std::function<bool()> gone = [&run, id = track.engineTrackId] { return ! positionOfEngineId (run.tracks(), id).has_value(); };
    auto waiting = run.session.waitUntil (gone, trackWaitSeconds);
    // Here the engine has already accepted the command, so unlike the refusals above this answer
    // does not say that nothing was deleted.
    if (! co_await waiting)
        co_return run.failed ("The engine took the deletion of " + name + ", but the arrangement still shows it");
    json::OrderedJson properties;
    properties["track_id"] = std::to_string (track.engineTrackId);
    properties["track_type"] = std::string (toText (track.type));
    // Counted from 0 here and from 1 in the answer: the third track gives track_index 2 and
    // trackNumber 3.
    properties["track_index"] = (std::int64_t) position;
    properties["had_clips"] = hadClips;
    properties["method"] = "ai";
    run.session.analytics().track ("track_deleted", properties);
    co_return run.succeeded ("Deleted track " + name, { { "trackName", track.name }, { "trackNumber", (std::int64_t) position + 1 } });
}

// Deletes the tracks of one kind, or with the word "tracks" all but the master. An unknown word or
// an empty selection ends it before anything is sent to the engine.
Task<ActionResult> perform (DeleteTracksOfKind params, ActionRun& run)
{
    auto* m = run.session.manager();
    if (m == nullptr)
        co_return run.failed ("Failed to delete all tracks: the engine is not available");
    const auto word = lower (params.kind);
    // Stays empty when everyKind is set; the selection below reads it only in the other case.
    std::optional<TrackType> kind;
    bool everyKind = false;
    if (word == "audio" || word == "audio track")
        kind = TrackType::audio;
    else if (word == "midi" || word == "midi track")
        kind = TrackType::midi;
    else if (word == "aux" || word == "aux track" || word == "aux bus")
        kind = TrackType::aux;
    else if (word == "tracks")
        everyKind = true;
    else
        co_return run.failed ("Unknown track type: " + params.kind + "; nothing was deleted");
    // Names are numbered against this list throughout, so deleting tracks 1 and 2 reports them as
    // 1 and 2 even though the second moves up in between.
    const auto tracks = run.tracks();
    std::vector<Track> selected;
    for (const auto& t : tracks)
        if (everyKind ? t.type != TrackType::master : t.type == *kind)
            selected.push_back (t);
    if (selected.empty())
        co_return run.failed ("No tracks found of type: " + params.kind);

    std::vector<std::string> deleted, kept;
    for (const auto& t : selected)
    {
        m = run.session.manager();
        if (m != nullptr && m->deleteTrack (std::to_string (t.engineTrackId)))
            deleted.push_back (numbered (t, tracks));
        else
            kept.push_back (numbered (t, tracks));
    }
    // Refused tracks are expected to stay: with five selected and one refused, the wait ends once
    // exactly one of the five still shows.
    const std::function<bool()> settled = [&run, &selected, &kept] {
        const auto now = run.tracks();
        std::size_t shown = 0;
        for (const auto& t : selected)
            shown += positionOfEngineId (now, t.engineTrackId) ? 1 : 0;
        return shown == kept.size();
    };
    auto waiting = run.session.waitUntil (settled, trackWaitSeconds);
    co_await waiting;
    json::Json details { { "deletedCount", (std::int64_t) deleted.size() }, { "failedCount", (std::int64_t) kept.size() } };
    if (kept.empty())
        co_return run.succeeded ("Deleted all " + params.kind + " tracks: " + listOf (deleted), details);
    co_return run.failed ("Deleted " + std::to_string (deleted.size()) + " of " + std::to_string (selected.size()) + " " + params.kind + " tracks"
                              + (deleted.empty() ? std::string() : " (" + listOf (deleted) + ")") + "; the engine refused " + listOf (kept),
                          details);
}

// Answers with a failure whatever is asked; the parameters are not read.
Task<ActionResult> perform (RenameTrack, ActionRun& run)
{
    co_return run.failed ("Failed to rename track: renaming is not available; nothing was changed");
}

namespace
{
// Drops the alpha byte: 0xFF3366CC becomes "#3366CC". The buffer holds exactly "#", six digits and
// the closing zero.
std::string colourText (std::uint32_t argb)
{
    char text[8];
    std::snprintf (text, sizeof (text), "#%02X%02X%02X", (unsigned) ((argb >> 16) & 0xff), (unsigned) ((argb >> 8) & 0xff), (unsigned) (argb & 0xff));
    return text;
}

/** Whether a track's colour text ("RRGGBB", "AARRGGBB", with or without
    "#") shows the red, green and blue of the word. */
bool showsColour (const std::optional<std::string>& shown, std::uint32_t argb)
{
    if (! shown)
        return false;
    auto s = lower (*shown);
    if (! s.empty() && s.front() == '#')
        s.erase (0, 1);
    if (s.size() < 6)
        return false;
    // The last six digits are red, green and blue in both forms, so "#FF3366CC" and "3366cc" both
    // match 0xFF3366CC.
    return s.substr (s.size() - 6) == lower (colourText (argb).substr (1));
}
} // namespace

// Sets the colour through the mixer's strips, then reads it back before claiming success; the
// master and ordinary tracks are confirmed in different places.
Task<ActionResult> perform (SetTrackColour params, ActionRun& run)
{
    auto* mix = run.session.mixer();
    if (mix == nullptr)
        co_return run.failed ("Failed to set track color: the mixer is not available");
    const auto argb = *argbOf (params.colour);
    const auto shown = colourText (argb);
    StripCommands strips (*mix);
    // Tested before the track lookup, so this word always means the master strip, even if a track
    // carries the same name.
    if (lower (trim (params.track.text)) == "master")
    {
        strips.setMasterColour (argb);
        // Read straight after the command, without a wait, from the mixer's own master track.
        const auto& master = mix->masterTrack.get();
        if (! master || ! showsColour (master->color, argb))
            co_return run.failed ("Failed to set track color: the master strip did not take " + shown);
        co_return run.succeeded ("Set Master color to " + shown, { { "trackName", "Master" }, { "color", shown } });
    }
    const auto lookup = run.track (params.track);
    if (! lookup.track)
        co_return run.failed ("Failed to set track color: " + lookup.refusal, lookup.details);
    const auto track = *lookup.track;
    // Checked first, so that a missing strip gets its own answer instead of ending as a timed-out
    // wait.
    if (! strips.stripOf (track))
        co_return run.failed ("Failed to set track color: the mixer has no strip for " + track.name);
    strips.setColour (track, argb);
    // The colour comes back with the engine's timeline.
    const std::function<bool()> taken = [&run, id = track.engineTrackId, argb] {
        // The list is read afresh on each check and the track found by id; one that has vanished
        // meanwhile counts as not coloured.
        const auto now = run.tracks();
        const auto at = positionOfEngineId (now, id);
        return at && showsColour (now[*at].color, argb);
    };
    auto waiting = run.session.waitUntil (taken, 1.0);
    if (! co_await waiting)
        co_return run.failed ("Failed to set track color: the engine did not take " + shown + " for " + track.name);
    co_return run.succeeded ("Set " + track.name + " color to " + shown, { { "trackName", track.name }, { "color", shown } });
}

} // namespace korimbale::actions::tracks
