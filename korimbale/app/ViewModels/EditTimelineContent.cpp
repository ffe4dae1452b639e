/*
 * Answers lookups on the clip and track lists and replaces one track's content after the engine
 * reports it anew. Per-track lookups and the latest end share an index of positions in the clip
 * list, built on first use and rebuilt when the list's version moves on. spliceTrack updates the
 * timeline's JSON text first and then the clip list, so that both describe the same track content.
 */
#include "EditTimelineContent.h"

#include "../Models/TimelineParser.h"
#include "../Utils/Log.h"

#include <algorithm>
#include <iterator>

namespace korimbale
{

std::optional<std::size_t> EditTimelineContent::clipPosition (const std::string& clipId) const
{
    const auto& list = clips.get();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == clipId)
            return i;
    return std::nullopt;
}

const Track* EditTimelineContent::trackAt (std::int64_t index) const
{
    // The sign is checked before the cast, which would turn -1 into a huge position. The pointer
    // refers into the track list, so it must not be kept across a change of that list.
    return index >= 0 && index < (std::int64_t) tracks->size() ? &tracks.get()[(std::size_t) index] : nullptr;
}

const EditTimelineContent::ClipIndex& EditTimelineContent::clipIndex() const
{
    if (index && index->version == clips.version())
        return *index;
    ClipIndex built;
    built.version = clips.version();
    const auto& list = clips.get();
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        // Positions are added in ascending order, so a track's clips come back in list order.
        built.byTrack[list[i].trackId].push_back (i);
        built.latestEnd = std::max (built.latestEnd, (double) list[i].endTime);
    }
    // Replaces the vectors that clipPositionsOfTrack returns by reference; a caller must not hold
    // one across a change of the clips.
    index = std::move (built);
    return *index;
}

const std::vector<std::size_t>& EditTimelineContent::clipPositionsOfTrack (std::int64_t trackId) const
{
    // Gives tracks without clips something lasting to refer to, as the function returns a
    // reference.
    static const std::vector<std::size_t> none;
    const auto& byTrack = clipIndex().byTrack;
    const auto found = byTrack.find (trackId);
    return found != byTrack.end() ? found->second : none;
}

double EditTimelineContent::latestClipEnd() const { return clipIndex().latestEnd; }

std::vector<AudioClip> EditTimelineContent::clipsForTrack (std::int64_t trackId) const
{
    std::vector<AudioClip> onTrack;
    const auto& list = clips.get();
    for (const auto at : clipPositionsOfTrack (trackId))
        onTrack.push_back (list[at]);
    return onTrack;
}

// The two identifiers serve different sides: engineTrackId finds the entry in the JSON document,
// trackIndex matches trackId in the clip list. Edits go to a parsed copy, so every early return
// leaves both the timeline and the clips unchanged.
void EditTimelineContent::spliceTrack (const json::Json& trackData, std::int64_t trackIndex, const std::string& engineTrackId)
{
    static const TypeLog stepLog ("updateTimelineWithTrackData: ");
    auto document = json::parse (timeline.get());
    if (! document || ! document->is_object())
        return;
    if (! document->contains ("tracks"))
        (*document)["tracks"] = json::Json::array();
    auto& list = (*document)["tracks"];
    const bool listOfObjects = list.is_array() && std::all_of (list.begin(), list.end(), [] (const json::Json& t) { return t.is_object(); });
    // The key lookups and edits below need objects, so a single entry of another type rejects the
    // whole list.
    if (! listOfObjects)
    {
        stepLog ("Failed to get tracks array");
        return;
    }

    const auto matches = [&engineTrackId] (const json::Json& track) {
        const auto* id = TimelineParser::find (track, "track_id");
        if (id == nullptr)
            return false;
        if (id->is_string())
            return id->get_ref<const std::string&>() == engineTrackId;
        // The document may hold the id as a number or as text: 7 and "7" both match "7", but 7.0
        // does not.
        return id->is_number_integer() && std::to_string (id->get<std::int64_t>()) == engineTrackId;
    };
    const auto found = std::find_if (list.begin(), list.end(), matches);
    if (found == list.end())
    {
        stepLog ("Track " + juce::String (trackIndex) + " (engine ID: " + utf8 (engineTrackId) + ") not found in timeline");
        juce::StringArray available;
        for (const auto& t : list)
            available.add (t.contains ("track_id") ? "track_id: " + utf8 (json::write (t["track_id"])) : juce::String ("no track_id"));
        stepLog ("Available tracks: " + available.joinIntoString (", "));
        stepLog ("Looking for engine track ID: " + utf8 (engineTrackId));
        return;
    }

    auto& entry = *found;
    // These two keys follow trackData even in their absence, so stale clips do not survive in the
    // entry. The channel count differs: when trackData lacks it, the entry's old value stays, and
    // 1 is used only if there was none.
    for (const char* key : { "clips", "clip_count" })
    {
        if (trackData.contains (key))
            entry[key] = trackData[key];
        else
            entry.erase (key);
    }
    if (trackData.contains ("channel_count"))
        entry["channel_count"] = trackData["channel_count"];
    else if (! entry.contains ("channel_count"))
        entry["channel_count"] = 1;

    timeline = json::write (*document);
    auto refreshed = TimelineParser::parseClipsFromTrackData (trackData, trackIndex);
    std::vector<AudioClip> merged;
    for (const auto& clip : clips.get())
        if (clip.trackId != trackIndex)
            merged.push_back (clip);
    std::move (refreshed.begin(), refreshed.end(), std::back_inserter (merged));
    // Orders by track, then start time: (1, 4.0), (0, 8.0), (1, 2.0) becomes (0, 8.0), (1, 2.0),
    // (1, 4.0). Being stable, it keeps the order of clips that start together on one track.
    std::stable_sort (merged.begin(), merged.end(), [] (const AudioClip& a, const AudioClip& b) {
        return a.trackId != b.trackId ? a.trackId < b.trackId : a.startTime < b.startTime;
    });
    clips = std::move (merged);
}

} // namespace korimbale
