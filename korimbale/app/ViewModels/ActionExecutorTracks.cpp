// Creating, deleting and colouring tracks through the engine facade and the
// mixer, each answer naming the tracks as the engine's timeline shows them.
#include "ActionExecutorCore.h"

#include <set>

namespace korimbale
{

using namespace executor;

namespace
{
// The refusal text in executeTrackOperation spells this limit out as 64, so the two have to change
// together.
constexpr std::int64_t mostTracksAtOnce = 64;
// Upper limit, in seconds, on each wait for the timeline to show a creation or deletion. A batch
// of creations waits anew for every track, so 3 tracks may take up to three times this long.
// Colour changes use their own 1.0.
constexpr double trackWaitSeconds = 2.0;

// Snapshot of the engine ids on the timeline. createTracks takes one before asking for a track and
// later recognises the new one as the id that is not in it.
std::set<std::int64_t> engineIds (const std::vector<Track>& tracks)
{
    std::set<std::int64_t> ids;
    for (const auto& t : tracks)
        ids.insert (t.engineTrackId);
    return ids;
}

// Joins with ", ", which is put in only once out holds text: "Bass" and "Keys" give "Bass, Keys",
// and no items give an empty string.
std::string listOf (const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& i : items)
        out += (out.empty() ? "" : ", ") + i;
    return out;
}

// Any type other than midi and aux reads as "audio"; createTracks is only ever started with audio,
// midi or aux.
const char* kindWord (TrackType type)
{
    return type == TrackType::midi ? "MIDI" : type == TrackType::aux ? "aux"
                                                                     : "audio";
}
} // namespace

// Checks the parameters shared by the operations, then hands over to the coroutine for the one
// named. The quantity is checked before the operation is looked at, so a quantity of 0 refuses a
// deletion too, although only the create operations use the value.
assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeTrackOperation (AIAction action, const Context& context)
{
    log ("Executing track operation: " + parametersForLog (action.parameters));
    const auto op = text (action.parameters, "operation");
    if (! op)
        co_return failed (action, "Missing operation parameter");
    // Stays at 1 when quantity is absent or is not a JSON number.
    std::int64_t quantity = 1;
    if (present (action.parameters, "quantity") && action.parameters["quantity"].is_number())
    {
        // A JSON number may still be a fraction or out of range, so it has to pass both the
        // conversion and the limits: 64 is accepted, 0 and 65 are refused before any track is
        // made.
        const auto q = integral (action.parameters, "quantity");
        if (! q || *q < 1 || *q > mostTracksAtOnce)
            co_return failed (action, "Refused: quantity must be a whole number from 1 to 64; nothing was changed");
        quantity = *q;
    }
    if (*op == "create_audio_track")
        co_return co_await createTracks (action, context, TrackType::audio, quantity);
    if (*op == "create_midi_track")
        co_return co_await createTracks (action, context, TrackType::midi, quantity);
    if (*op == "create_aux_track")
        co_return co_await createTracks (action, context, TrackType::aux, quantity);
    if (*op == "delete_track")
        co_return co_await deleteTrack (action, context);
    if (*op == "delete_all_tracks")
        co_return co_await deleteAllTracks (action, context);
    // Recognised by name so that the answer says renaming is unavailable, rather than calling the
    // operation unknown.
    if (*op == "rename_track")
        co_return failed (action, "Failed to rename track: renaming is not available; nothing was changed");
    if (*op == "set_track_color")
        co_return co_await setTrackColor (action, context);
    co_return failed (action, "Unknown track operation: " + *op);
}

// Makes the tracks one at a time: ask the engine, wait until the new track shows, then record its
// name. A failed pass does not stop the later ones; it is counted in refused and explained in
// messages, and one such failure makes the whole action answer as failed while still naming the
// tracks that were made.
assistant::AssistantTask<ActionResult> ActionExecutor::Core::createTracks (AIAction action, const Context& context, TrackType type, std::int64_t quantity)
{
    auto* m = manager.get();
    if (m == nullptr || bridge() == nullptr)
        co_return failed (action, std::string ("Failed to create ") + kindWord (type) + " track: the engine is not available");
    std::vector<std::string> made;
    json::Json messages = json::Json::array();
    std::int64_t refused = 0;
    for (std::int64_t pass = 0; pass < quantity; ++pass)
    {
        // Fetched again on every pass, because the coroutine suspends at the awaits below and the
        // manager may be gone when it resumes.
        m = manager.get();
        if (m == nullptr)
            break;
        // Taken afresh on each pass, so that the track made by the previous pass counts as old and
        // cannot be mistaken for the new one.
        const auto before = engineIds (liveTracks (context));
        const bool ok = type == TrackType::midi ? m->newMidiTrack() : type == TrackType::aux ? m->newAuxBus()
                                                                                             : m->newAudioTrack();
        if (! ok)
        {
            ++refused;
            messages.push_back (std::string ("Failed to create ") + kindWord (type) + " track");
            continue;
        }
        json::OrderedJson properties;
        properties["track_type"] = std::string (toText (type));
        properties["method"] = "ai";
        analytics.track ("track_created", properties);
        // The new track is reported once the arrangement and the mixer show it,
        // so the actions after this one can name it.
        std::optional<Track> created;
        // Fills created as a side effect; the code after the wait reads that instead of the wait's
        // own result. The captured locals live in the coroutine's frame and so stay valid while it
        // is suspended.
        const std::function<bool()> condition1 = [this, &before, &created, &context] {
            for (const auto& t : liveTracks (context))
                if (before.count (t.engineTrackId) == 0)
                {
                    // With a mixer present, the track must also have a strip, otherwise the wait
                    // goes on. Without a mixer, showing in the arrangement is enough.
                    auto* x = mixer.get();
                    if (x != nullptr && ! x->stripIndexForEngineTrackId (t.engineTrackId))
                        return false;
                    created = t;
                    return true;
                }
            return false;
        };
        auto waiting1 = waitUntil (condition1, trackWaitSeconds);
        co_await waiting1;
        // The engine accepted this track and track_created has already been sent, yet it counts as
        // a failure, since no later action could name it. The message keeps this case apart from a
        // plain refusal.
        if (! created)
        {
            ++refused;
            messages.push_back (std::string ("Created a ") + kindWord (type) + " track, but it does not show in the arrangement");
            continue;
        }
        co_await assistant::nextTurn (steps);
        // Read again after the awaits, so that the name is worked out against the timeline as it
        // stands now.
        const auto tracks = liveTracks (context);
        const auto name = numbered (*created, tracks);
        made.push_back (name);
        messages.push_back (std::string ("Created ") + kindWord (type) + " track " + name);
    }
    json::Json details { { "successCount", (std::int64_t) made.size() }, { "failureCount", refused }, { "messages", messages } };
    if (refused == 0)
        co_return succeeded (action, "Created " + std::to_string (made.size()) + " " + kindWord (type) + (made.size() == 1 ? " track: " : " tracks: ") + listOf (made),
                             details);
    // With a quantity of 3, one refusal and the names A and B, this reads "Created 2 of 3 MIDI
    // tracks (A, B); 1 failed".
    co_return failed (action,
                      "Created " + std::to_string (made.size()) + " of " + std::to_string (quantity) + " " + kindWord (type) + " tracks"
                          + (made.empty() ? std::string() : " (" + listOf (made) + ")") + "; " + std::to_string (refused) + " failed",
                      details);
}

namespace
{
// Each candidate is named against the full track list, not just among the candidates.
std::string candidatesText (const std::vector<Track>& candidates, const std::vector<Track>& tracks)
{
    std::vector<std::string> names;
    for (const auto& c : candidates)
        names.push_back (numbered (c, tracks));
    return listOf (names);
}
} // namespace

// Deletes one track, and only when the identifier settles on a single one. Several possible
// matches are listed back as a question and nothing is deleted. Success is reported only after the
// track has left the timeline.
assistant::AssistantTask<ActionResult> ActionExecutor::Core::deleteTrack (AIAction action, const Context& context)
{
    auto* m = manager.get();
    if (m == nullptr)
        co_return failed (action, "Failed to delete track: the engine is not available");
    const auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
        co_return failed (action, "Failed to delete track: no track was named");
    const auto tracks = liveTracks (context);
    const auto match = ActionExecutor::findTrackStrictly (*identifier, tracks);
    if (! match.track)
    {
        if (! match.candidates.empty())
            co_return failed (action, "Which track? '" + *identifier + "' could be " + candidatesText (match.candidates, tracks) + "; nothing was deleted",
                              { { "candidates", candidatesText (match.candidates, tracks) } });
        co_return failed (action, "Track '" + *identifier + "' not found (the session has " + std::to_string (tracks.size()) + " tracks); nothing was deleted");
    }
    // The track, its name, its position and whether it had clips are all gathered before the
    // deletion, because the timeline can no longer supply them afterwards.
    const auto track = *match.track;
    const auto name = numbered (track, tracks);
    // Counted from 0, as the analytics event sends it; the result adds 1, so the first track is
    // index 0 there and trackNumber 1 in the answer.
    const auto position = positionOfEngineId (tracks, track.engineTrackId).value_or (0);
    bool hadClips = false;
    for (const auto& c : liveClips (context))
        hadClips = hadClips || c.trackId == track.id;
    if (! m->deleteTrack (std::to_string (track.engineTrackId)))
        co_return failed (action, "The engine refused to delete track " + name + "; nothing was deleted");
    // Looks for the engine id rather than the position, since later tracks move up once this one
    // is gone.
    const std::function<bool()> condition2 = [this, &context, id = track.engineTrackId] {
        const auto now = liveTracks (context);
        return ! positionOfEngineId (now, id).has_value();
    };
    auto waiting2 = waitUntil (condition2, trackWaitSeconds);
    const bool gone = co_await waiting2;
    // Returning here also skips the track_deleted event, which is sent only for a deletion the
    // timeline has confirmed.
    if (! gone)
        co_return failed (action, "The engine took the deletion of " + name + ", but the arrangement still shows it");
    json::OrderedJson properties;
    properties["track_id"] = std::to_string (track.engineTrackId);
    properties["track_type"] = std::string (toText (track.type));
    properties["track_index"] = (std::int64_t) position;
    properties["had_clips"] = hadClips;
    properties["method"] = "ai";
    analytics.track ("track_deleted", properties);
    co_return succeeded (action, "Deleted track " + name, { { "trackName", track.name }, { "trackNumber", (std::int64_t) position + 1 } });
}

// Deletes every track of one kind, or of all kinds but the master when the word is "tracks". A
// refused track does not stop the rest; it goes into kept, and the answer is then a failure
// listing both groups.
assistant::AssistantTask<ActionResult> ActionExecutor::Core::deleteAllTracks (AIAction action, const Context& context)
{
    auto* m = manager.get();
    if (m == nullptr)
        co_return failed (action, "Failed to delete all tracks: the engine is not available");
    const auto type = text (action.parameters, "trackType");
    if (! type)
        co_return failed (action, "Failed to delete all tracks: no kind of track was named");
    // Only the comparison uses lower case; the messages repeat the type as the caller wrote it.
    const auto word = lower (*type);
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
        co_return failed (action, "Unknown track type: " + *type + "; nothing was deleted");
    // This one snapshot serves both the selection and the names, so the names do not shift while
    // tracks disappear during the loop.
    const auto tracks = liveTracks (context);
    std::vector<Track> selected;
    // kind is empty when everyKind is set, and it is read only in the other case, where one of the
    // branches above has filled it.
    for (const auto& t : tracks)
        if (everyKind ? t.type != TrackType::master : t.type == *kind)
            selected.push_back (t);
    if (selected.empty())
        co_return failed (action, "No tracks found of type: " + *type);

    std::vector<std::string> deleted, kept;
    for (const auto& t : selected)
    {
        m = manager.get();
        if (m != nullptr && m->deleteTrack (std::to_string (t.engineTrackId)))
            deleted.push_back (numbered (t, tracks));
        else
            kept.push_back (numbered (t, tracks));
    }
    // Refused tracks are expected to stay, so the wait ends when exactly that many of the selected
    // ones still show: with 5 selected and 1 refused, when 1 is left.
    const std::function<bool()> condition3 = [this, &context, &selected, &kept] {
        const auto now = liveTracks (context);
        std::size_t shown = 0;
        for (const auto& t : selected)
            shown += positionOfEngineId (now, t.engineTrackId) ? 1 : 0;
        return shown == kept.size();
    };
    auto waiting3 = waitUntil (condition3, trackWaitSeconds);
    co_await waiting3;
    json::Json details { { "deletedCount", (std::int64_t) deleted.size() }, { "failedCount", (std::int64_t) kept.size() } };
    if (kept.empty())
        co_return succeeded (action, "Deleted all " + *type + " tracks: " + listOf (deleted), details);
    co_return failed (action,
                      "Deleted " + std::to_string (deleted.size()) + " of " + std::to_string (selected.size()) + " " + *type + " tracks"
                          + (deleted.empty() ? std::string() : " (" + listOf (deleted) + ")") + "; the engine refused " + listOf (kept),
                      details);
}

namespace
{
// Drops the alpha byte: 0xFF3366CC becomes "#3366CC". The buffer holds exactly the "#", six digits
// and the terminator, so a longer format needs a larger one.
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
    // Comparing the last six characters skips any alpha in front: "#FF3366CC" is cut to "3366cc",
    // which matches 0x003366CC as well. Both sides are in lower case, as colourText writes
    // capitals.
    return s.substr (s.size() - 6) == lower (colourText (argb).substr (1));
}
} // namespace

// Sets the colour through the mixer, then reads it back before reporting success. The master is
// checked at once on its own strip, while other tracks are checked on the engine's timeline after
// a wait.
assistant::AssistantTask<ActionResult> ActionExecutor::Core::setTrackColor (AIAction action, const Context& context)
{
    auto* mix = mixer.get();
    if (mix == nullptr)
        co_return failed (action, "Failed to set track color: the mixer is not available");
    auto identifier = text (action.parameters, "trackIdentifier");
    if (! identifier)
        identifier = text (action.parameters, "target");
    if (! identifier || trim (*identifier).empty())
        co_return failed (action, "Failed to set track color: no track was named");
    const json::Json* raw = nullptr;
    // The first key present wins, in this order, even if its value turns out not to be a colour;
    // later keys are not tried then. With none present, raw stays null.
    for (const char* key : { "argb", "argbHex", "colorHex", "hex", "color" })
        if (present (action.parameters, key))
        {
            raw = &action.parameters[key];
            break;
        }
    const auto argb = ActionExecutor::parseARGBColorValue (raw);
    if (! argb)
        co_return failed (action, "Failed to set track color: the colour is not one of the names, #RRGGBB or #AARRGGBB; nothing was changed");
    const auto shown = colourText (*argb);
    // The master is picked out by this word before the track search, so an ordinary track called
    // "Master" cannot be reached by that name here.
    if (lower (trim (*identifier)) == "master")
    {
        mix->setTrackColorValue (-1, *argb);
        const auto& master = mix->masterTrack.get();
        if (! master || ! showsColour (master->color, *argb))
            co_return failed (action, "Failed to set track color: the master strip did not take " + shown);
        co_return succeeded (action, "Set Master color to " + shown, { { "trackName", "Master" }, { "color", shown } });
    }
    auto track = ActionExecutor::findTrack (*identifier, liveTracks (context), liveClips (context));
    if (! track)
        co_return failed (action, "Failed to set track color: track '" + *identifier + "' not found");
    // This is a place in the mixer's list, not an id; the strip found there supplies the id that
    // setTrackColorValue is given.
    const auto index = mix->stripIndexForEngineTrackId (track->engineTrackId);
    if (! index)
        co_return failed (action, "Failed to set track color: the mixer has no strip for " + track->name);
    mix->setTrackColorValue (mix->tracks.get()[(std::size_t) *index].id, *argb);
    // The colour comes back with the engine's timeline.
    const auto engineId = track->engineTrackId;
    // Finds the track anew by engine id at each check, so a change in track order during the wait
    // does not matter. A track that has vanished counts as not coloured.
    const std::function<bool()> condition4 = [this, &context, engineId, &argb] {
        const auto now = liveTracks (context);
        const auto at = positionOfEngineId (now, engineId);
        return at && showsColour (now[*at].color, *argb);
    };
    auto waiting4 = waitUntil (condition4, 1.0);
    const bool taken = co_await waiting4;
    if (! taken)
        co_return failed (action, "Failed to set track color: the engine did not take " + shown + " for " + track->name);
    co_return succeeded (action, "Set " + track->name + " color to " + shown, { { "trackName", track->name }, { "color", shown } });
}

} // namespace korimbale
