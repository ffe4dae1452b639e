#pragma once

#include "AudioClip.h"
#include "DecodedTimeline.h"
#include "Track.h"
#include "../Utils/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** Reads the engine's timeline document into the tracks and clips the
    arrangement draws. Pure and tolerant: bad input gives fewer values or
    none, never an error. A key holding the wrong kind of value counts as
    absent, so the next key in the order of preference is tried.

    Two shapes are read: the document the engine writes (an object whose
    "tracks" hold their "clips") and a bare list of track or clip objects
    with their own key names. */
struct TimelineParser
{
    static std::vector<Track> parseTracks (std::string_view timelineText);
    static std::vector<AudioClip> parseClips (std::string_view timelineText);
    /** The same of a document decoded once (`DecodedTimeline::of`), for
        readers that want both or have it at hand. */
    static std::vector<Track> tracksOf (const DecodedTimeline& document);
    static std::vector<AudioClip> clipsOf (const DecodedTimeline& document);
    /** One decoded track object's clips, in document order; `trackId` is the
        track id of clips that name no "track_index" of their own. */
    static std::vector<AudioClip> parseClipsFromTrackData (const json::Json& trackObject, std::int64_t trackId,
                                                           const DecodedTimeline* decoded = nullptr);

    static std::vector<Track> parseTracksFromDictionary (const json::Json& document);
    static std::optional<Track> parseTrackFromTimelineData (const json::Json& trackObject, std::int64_t position);
    static Track parseTrack (const json::Json& trackObject, std::int64_t position);
    // `decoded`: the document these values belong to, when it was decoded
    // by `DecodedTimeline` (its peak lists are read through it).
    static std::vector<AudioClip> parseClipsFromDictionary (const json::Json& document, const DecodedTimeline* decoded = nullptr);
    static std::optional<AudioClip> parseClipFromTimelineData (const json::Json& clipObject, std::int64_t defaultTrackId, std::int64_t position,
                                                               const DecodedTimeline* decoded = nullptr);
    static AudioClip parseClip (const json::Json& clipObject, std::int64_t position);
    static PeakList parseWaveformFromClipData (const json::Json& clipObject, const char* key,
                                               const DecodedTimeline* decoded = nullptr);
    /** A track colour as six or eight characters without "#"; the master's
        "0" (text or number) is its red. */
    static std::optional<std::string> parseColorValue (const json::Json* value, TrackType type);

    // The value rules, shared with the other readers of engine documents.
    /** A JSON number or a boolean (true 1, false 0). */
    static std::optional<double> number (const json::Json* value);
    /** A number with its fraction dropped; none when it has no 64-bit value. */
    static std::optional<std::int64_t> integerFromNumber (const json::Json* value);
    static std::optional<std::string> text (const json::Json* value);
    /** The value under the key, or null. */
    static const json::Json* find (const json::Json& object, const char* key);
    /** "track_index": a number, or decimal text; otherwise the default. */
    static std::int64_t positionRule (const json::Json& object, std::int64_t defaultValue);
};

} // namespace korimbale
