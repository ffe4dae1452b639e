/*
 * Turns timeline JSON text into flat lists of tracks and clips. The text is decoded once, and the
 * shape of the top level picks the route: an object goes through the dictionary readers, an array
 * of objects through parseTrack and parseClip. Values pass through small readers that answer
 * nothing for a missing key or a wrong kind, which is what makes the fallback keys and defaults
 * work. Tracks and clips are read in separate passes that share no state, so both count positions
 * and apply positionRule alike; that agreement links a clip to its track.
 */
#include "TimelineParser.h"

#include "../Utils/FaderLaw.h"
#include "../Utils/NumberText.h"

#include <juce_core/juce_core.h>
#include "../Utils/Uuid.h"

#include <cmath>
#include <cstdio>

namespace korimbale
{

namespace
{
// The result is a view into the argument, so the text behind it must outlive it; callers copy it
// into a std::string before returning it. Text of blanks alone gives an empty view.
std::string_view trimmed (std::string_view s)
{
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = s.find_first_not_of (blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of (blanks);
    return s.substr (first, last - first + 1);
}

/** The document when it is an object or an array. */
std::shared_ptr<const DecodedTimeline> decodeTopLevel (std::string_view text)
{
    auto decoded = DecodedTimeline::of (text);
    // A bare number, string or null is valid JSON but no timeline, so it is turned away like text
    // that did not decode.
    if (decoded == nullptr || ! (decoded->document().is_object() || decoded->document().is_array()))
        return nullptr;
    return decoded;
}

// One element of another kind disqualifies the whole array instead of being skipped. An empty
// array passes and leads to empty results.
bool isArrayOfObjects (const json::Json& value)
{
    if (! value.is_array())
        return false;
    for (const auto& element : value)
        if (! element.is_object())
            return false;
    return true;
}

const json::Json* arrayOfObjects (const json::Json& object, const char* key)
{
    const auto* value = TimelineParser::find (object, key);
    return value != nullptr && isArrayOfObjects (*value) ? value : nullptr;
}

/** A number as the platform renders it in plain text: "42", "1" for true. */
std::string numberText (const json::Json& value)
{
    // Reached only for numbers and booleans; the read as a double further down would not accept
    // text.
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    // Signed and unsigned values are read by their own type, so an id above the signed 64-bit
    // range keeps its digits.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? std::to_string (value.get<std::uint64_t>()) : std::to_string (value.get<std::int64_t>());
    const auto d = value.get<double>();
    // A whole double prints without a fraction, so 42.0 gives "42" like the integer 42, while 2.5
    // goes to the JSON writer. The bound stays below 2^63 (about 9.223e18), where the cast would
    // no longer be defined.
    if (std::isfinite (d) && std::trunc (d) == d && std::abs (d) < 9.2e18)
        return std::to_string ((std::int64_t) d);
    return json::write (value);
}

// An empty string or a value of another kind does not end the search: an empty "clip_id" beside an
// "id" of 7 gives "7". When no key is usable, the callers take newUuidText instead.
std::optional<std::string> clipIdentifier (const json::Json& clip)
{
    for (const char* key : { "clip_id", "clipId", "id" })
    {
        const auto* value = TimelineParser::find (clip, key);
        if (value == nullptr)
            continue;
        if (value->is_string() && ! value->get_ref<const std::string&>().empty())
            return value->get<std::string>();
        if (value->is_number() || value->is_boolean())
            return numberText (*value);
    }
    return std::nullopt;
}

std::optional<float> floatFrom (const json::Json* value)
{
    if (auto n = TimelineParser::number (value))
        return (float) *n;
    return std::nullopt;
}

// Any number but zero counts as true, so flags written as 1 and as true read alike.
std::optional<bool> flagFrom (const json::Json* value)
{
    if (auto n = TimelineParser::number (value))
        return *n != 0.0;
    return std::nullopt;
}

// Tries the keys in the order given and takes the first for which read gives a value. read gets
// null for a missing key and has to accept it. A found 0 or false ends the search, since the
// optional is tested and not its content.
template <typename T, typename Read>
T firstOf (const json::Json& object, std::initializer_list<const char*> keys, Read read, T fallback)
{
    for (const char* key : keys)
        if (auto v = read (TimelineParser::find (object, key)))
            return (T) *v;
    return fallback;
}

// Under "track_id" text is tried before a number, while "id" counts only as a number. Text that
// parseInteger does not accept falls through to "id", and the position is the last resort.
std::int64_t engineTrackIdOf (const json::Json& track, std::int64_t position)
{
    if (auto t = TimelineParser::text (TimelineParser::find (track, "track_id")))
        if (auto parsed = parseInteger (*t))
            return *parsed;
    if (auto n = TimelineParser::integerFromNumber (TimelineParser::find (track, "track_id")))
        return *n;
    if (auto n = TimelineParser::integerFromNumber (TimelineParser::find (track, "id")))
        return *n;
    return position;
}

/** The fields every clip of either form shares: disabled flag, fades and fade curves. */
struct ClipCommon
{
    bool isDisabled;
    double fadeIn, fadeOut;
    std::int64_t fadeInType, fadeOutType;

    static ClipCommon of (const json::Json& clip)
    {
        // The camel-case key wins when both spellings hold a usable value. The braces fill the
        // fields in declaration order, so this list and the fields above must stay in step.
        return { firstOf<bool> (clip, { "isDisabled", "is_disabled" }, flagFrom, false),
                 firstOf<double> (clip, { "fadeIn", "fade_in" }, TimelineParser::number, 0.0),
                 firstOf<double> (clip, { "fadeOut", "fade_out" }, TimelineParser::number, 0.0),
                 firstOf<std::int64_t> (clip, { "fadeInType", "fade_in_type" }, TimelineParser::integerFromNumber, 1),
                 firstOf<std::int64_t> (clip, { "fadeOutType", "fade_out_type" }, TimelineParser::integerFromNumber, 1) };
    }
};

// The order of the checks ranks the tags, not their order in the document: aux followed by midi
// gives midi. masterTagCounts is true for the object form and false for the bare list, where a
// master tag leaves the choice to the type text.
std::optional<TrackType> typeFromTags (const json::Json& track, bool masterTagCounts)
{
    const auto* tags = TimelineParser::find (track, "tags");
    if (tags == nullptr || ! tags->is_array())
        return std::nullopt;
    // One tag that is not text voids the whole list. The check has to come before the lambda is
    // used, because get_ref would throw on another kind.
    for (const auto& tag : *tags)
        if (! tag.is_string())
            return std::nullopt;
    const auto has = [tags] (const char* name) {
        for (const auto& tag : *tags)
            if (tag.get_ref<const std::string&>() == name)
                return true;
        return false;
    };
    if (has ("midi"))
        return TrackType::midi;
    if (has ("aux"))
        return TrackType::aux;
    if (masterTagCounts && has ("master"))
        return TrackType::master;
    return std::nullopt;
}

// The list form skips "clip_name" and tries the file name before its own title keys, whose text is
// taken untrimmed and even when empty. The last resort counts from one, so position 0 gives "Clip
// 1".
std::string clipName (const json::Json& clip, std::int64_t position, bool listForm)
{
    // The name the session stores for the clip comes first; a clip without
    // one is named after its file.
    if (! listForm)
        if (auto stored = TimelineParser::text (TimelineParser::find (clip, "clip_name")))
            if (const auto name = trimmed (*stored); ! name.empty())
                return std::string (name);
    if (auto fileName = TimelineParser::text (TimelineParser::find (clip, "file_name")))
    {
        const auto name = trimmed (*fileName);
        if (! name.empty())
            return std::string (name);
    }
    if (listForm)
        for (const char* key : { "name", "title", "clipName" })
            if (auto t = TimelineParser::text (TimelineParser::find (clip, key)))
                return *t;
    return "Clip " + std::to_string (position + 1);
}
} // namespace

//==============================================================================
const json::Json* TimelineParser::find (const json::Json& object, const char* key)
{
    // The pointer refers into the document and is good only while that lives unchanged. A key
    // holding JSON null gives a pointer that is not null; the typed readers then treat that value
    // as absent.
    if (! object.is_object())
        return nullptr;
    const auto it = object.find (key);
    return it != object.end() ? &*it : nullptr;
}

// Text is not converted: "3" counts as absent here. Readers that accept decimal text, such as
// positionRule, parse it themselves.
std::optional<double> TimelineParser::number (const json::Json* value)
{
    if (value == nullptr)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_number())
        return value->get<double>();
    return std::nullopt;
}

std::optional<std::int64_t> TimelineParser::integerFromNumber (const json::Json* value)
{
    // Signed integers come back without passing through a double. The other kinds are truncated
    // towards zero: 3.9 gives 3, -3.9 gives -3 and true gives 1.
    if (value != nullptr && value->is_number_integer() && ! value->is_number_unsigned())
        return value->get<std::int64_t>();
    const auto n = number (value);
    // Values with no 64-bit integer (NaN, beyond the range) count as absent.
    if (! n || ! std::isfinite (*n) || std::abs (*n) >= 9.223372036854775e18)
        return std::nullopt;
    return (std::int64_t) std::trunc (*n);
}

std::optional<std::string> TimelineParser::text (const json::Json* value)
{
    if (value != nullptr && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

// For a track the result becomes Track::id, for a clip the id of the track it belongs to. Changing
// the rule for one of them alone would break the link between the two.
std::int64_t TimelineParser::positionRule (const json::Json& object, std::int64_t defaultValue)
{
    const auto* value = find (object, "track_index");
    if (auto n = integerFromNumber (value))
        return *n;
    if (auto t = text (value); t && ! t->empty())
        return parseInteger (*t).value_or (defaultValue);
    return defaultValue;
}

std::optional<std::string> TimelineParser::parseColorValue (const json::Json* value, TrackType type)
{
    static const std::string masterRed = "E74C3C";
    if (value == nullptr)
        return std::nullopt;
    if (value->is_string())
    {
        auto s = trimmed (value->get_ref<const std::string&>());
        if (s.empty())
            return std::nullopt;
        // Blanks and "#" are gone before the tests below, so "#0" counts as the zero colour and "
        // #1A2B3C " gives "1A2B3C".
        if (s.front() == '#')
            s.remove_prefix (1);
        // For the other kinds zero means no colour, which sends the caller on to its second colour
        // key.
        if (s == "0")
            return type == TrackType::master ? std::optional<std::string> (masterRed) : std::nullopt;
        if (s.size() == 6 || s.size() == 8)
            return std::string (s);
        return std::nullopt;
    }
    if (value->is_number() || value->is_boolean())
    {
        const auto n = integerFromNumber (value);
        if (! n)
            return std::nullopt;
        // Only the low 32 bits count, so a colour stored as a negative signed number reads like
        // its unsigned form: -1 becomes 0xFFFFFFFF and gives "FFFFFF".
        const auto argb = (std::uint32_t) (std::uint64_t) *n;
        // The test includes the top byte: 0 is no colour, while 0xFF000000 passes and gives
        // "000000", black.
        if (argb == 0)
            return type == TrackType::master ? std::optional<std::string> (masterRed) : std::nullopt;
        // Six digits and the terminator take seven bytes; the mask that drops the top byte keeps
        // the text to six.
        char hex[8];
        std::snprintf (hex, sizeof (hex), "%06X", (unsigned) (argb & 0xFFFFFFu));
        return std::string (hex);
    }
    return std::nullopt;
}

PeakList TimelineParser::parseWaveformFromClipData (const json::Json& clip, const char* key, const DecodedTimeline* decoded)
{
    const auto* value = find (clip, key);
    if (value == nullptr)
        return std::nullopt;
    // The decoded document is asked first for the peaks of this value. If it has none, or no
    // document was given, the JSON array is read element by element.
    if (decoded != nullptr)
        if (auto lifted = decoded->peaks (*value))
            return lifted;
    if (! value->is_array())
        return std::nullopt;
    std::vector<float> peaks;
    peaks.reserve (value->size());
    for (const auto& element : *value)
    {
        // One entry that is not a number makes the whole list absent, since leaving it out would
        // shift the peaks after it. An empty array gives an empty list, which is not the same as
        // an absent one.
        const auto n = number (&element);
        if (! n)
            return std::nullopt;
        peaks.push_back ((float) *n);
    }
    return peaks;
}

//==============================================================================
std::optional<Track> TimelineParser::parseTrackFromTimelineData (const json::Json& track, std::int64_t position)
{
    // The name is the one field a track must have in this form; without it the track is dropped,
    // whereas parseTrack makes up a name.
    const auto name = text (find (track, "track_name"));
    if (! name)
        return std::nullopt;
    auto channelCount = integerFromNumber (find (track, "channel_count")).value_or (1);
    // With a "track_index" of 2 and a "track_id" of "17" the track gets id 2 and engine id 17.
    const auto id = positionRule (track, position);
    const auto engineTrackId = engineTrackIdOf (track, position);
    // The kind has to be known before the channel count and the colour, as both depend on it. It
    // comes from the tags alone here, so a track without a known tag is audio.
    const auto type = typeFromTags (track, true).value_or (TrackType::audio);
    if (type == TrackType::master)
        channelCount = 2;
    auto color = parseColorValue (find (track, "track_color"), type);
    if (! color)
        color = parseColorValue (find (track, "color"), type);
    return Track (id, *name, type, defaultFaderPosition, 0.0f, 0.5f, 0.5f, false, false, false, std::move (color), channelCount, engineTrackId);
}

Track TimelineParser::parseTrack (const json::Json& track, std::int64_t position)
{
    // No element is dropped in the list form: each field has a default, and the result holds one
    // track per element.
    auto name = firstOf<std::optional<std::string>> (track, { "name", "title", "trackName" }, text, std::nullopt)
                    .value_or ("Track " + std::to_string (position + 1));
    const auto typeText = firstOf<std::optional<std::string>> (track, { "type", "trackType" }, text, std::nullopt).value_or ("audio");
    const auto volume = floatFrom (find (track, "volume")).value_or (defaultFaderPosition);
    const auto muted = flagFrom (find (track, "muted")).value_or (false);
    const auto soloed = flagFrom (find (track, "soloed")).value_or (false);
    auto type = typeFromTags (track, false);
    // Tags win over the type text. The text is lower-cased because trackTypeFromText is
    // case-sensitive: "MIDI" gives midi, and an unknown word gives audio.
    if (! type)
        type = trackTypeFromText (juce::String (typeText).toLowerCase().toStdString()).value_or (TrackType::audio);
    // The two colour keys are tried in the opposite order to parseTrackFromTimelineData.
    auto color = parseColorValue (find (track, "color"), *type);
    if (! color)
        color = parseColorValue (find (track, "track_color"), *type);
    return Track (position, std::move (name), *type, volume, 0.0f, 0.5f, 0.5f, muted, soloed, false, std::move (color), 1,
                  engineTrackIdOf (track, position));
}

std::vector<Track> TimelineParser::parseTracksFromDictionary (const json::Json& document)
{
    std::vector<Track> tracks;
    const auto* list = arrayOfObjects (document, "tracks");
    if (list == nullptr)
        return tracks;
    std::int64_t position = 0;
    for (const auto& element : *list)
    {
        if (auto track = parseTrackFromTimelineData (element, position))
            tracks.push_back (std::move (*track));
        // Counted for dropped tracks too, so the others keep their place: of three tracks without
        // "track_index", a nameless second one leaves ids 0 and 2. parseClipsFromDictionary counts
        // the same way.
        ++position;
    }
    return tracks;
}

std::vector<Track> TimelineParser::parseTracks (std::string_view timelineText)
{
    const auto decoded = decodeTopLevel (timelineText);
    return decoded != nullptr ? tracksOf (*decoded) : std::vector<Track>();
}

std::vector<Track> TimelineParser::tracksOf (const DecodedTimeline& decoded)
{
    const auto& document = decoded.document();
    if (document.is_object())
        return parseTracksFromDictionary (document);
    // A document passed in directly may also be a scalar, which ends here with no tracks.
    if (! isArrayOfObjects (document))
        return {};
    std::vector<Track> tracks;
    std::int64_t position = 0;
    for (const auto& element : document)
        tracks.push_back (parseTrack (element, position++));
    return tracks;
}

//==============================================================================
std::optional<AudioClip> TimelineParser::parseClipFromTimelineData (const json::Json& clip, std::int64_t defaultTrackId, std::int64_t position,
                                                                    const DecodedTimeline* decoded)
{
    // A clip lacking either time is dropped. A time of 0 is valid, since presence is tested and
    // not the number.
    const auto start = number (find (clip, "start_time"));
    const auto end = number (find (clip, "end_time"));
    if (! start || ! end)
        return std::nullopt;
    const auto timing = AudioClip::timingFromStartAndEnd ((float) *start, (float) *end);
    const auto common = ClipCommon::of (clip);
    // The three waveform lists are read independently, so a missing or malformed one leaves the
    // others usable.
    AudioClip parsed (clipIdentifier (clip).value_or (newUuidText()), positionRule (clip, defaultTrackId), clipName (clip, position, false),
                      timing.startTime, timing.duration, timing.endTime, text (find (clip, "file_path")), std::nullopt,
                      parseWaveformFromClipData (clip, "waveform", decoded), parseWaveformFromClipData (clip, "waveform_left", decoded),
                      parseWaveformFromClipData (clip, "waveform_right", decoded), std::nullopt, floatFrom (find (clip, "full_source_duration")),
                      common.isDisabled, common.fadeIn, common.fadeOut, common.fadeInType, common.fadeOutType, std::nullopt, std::nullopt, false);
    // Set whenever "file_name" is text, even if the clip took its name from "clip_name"; a file
    // name of blanks alone gives an empty string.
    if (auto fileName = text (find (clip, "file_name")))
        parsed.sourceFileName = std::string (trimmed (*fileName));
    return parsed;
}

AudioClip TimelineParser::parseClip (const json::Json& clip, std::int64_t position)
{
    // Defaults stand in for missing times, so no clip is dropped: a start of 2 without a duration
    // gives a clip from 2 to 6.
    const auto start = firstOf<float> (clip, { "startTime", "start_time" }, floatFrom, 0.0f);
    const auto duration = firstOf<float> (clip, { "duration", "sourceDuration", "source_duration" }, floatFrom, 4.0f);
    // The fallback is the clip's own place in the list, which matches the way parseTrack numbers
    // tracks by their place.
    const auto trackId = integerFromNumber (find (clip, "trackId")).value_or (position);
    const auto common = ClipCommon::of (clip);
    return AudioClip (clipIdentifier (clip).value_or (newUuidText()), trackId, clipName (clip, position, true), start, duration,
                      start + duration, text (find (clip, "filePath")), text (find (clip, "color")), std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, common.isDisabled, common.fadeIn, common.fadeOut, common.fadeInType,
                      common.fadeOutType, std::nullopt, std::nullopt, false);
}

std::vector<AudioClip> TimelineParser::parseClipsFromTrackData (const json::Json& track, std::int64_t trackId, const DecodedTimeline* decoded)
{
    std::vector<AudioClip> clips;
    const auto* list = arrayOfObjects (track, "clips");
    if (list == nullptr)
        return clips;
    std::int64_t position = 0;
    // The position moves on for dropped clips as well, so a nameless third clip is still "Clip 3"
    // when the second one has no times.
    for (const auto& element : *list)
        if (auto clip = parseClipFromTimelineData (element, trackId, position++, decoded))
            clips.push_back (std::move (*clip));
    return clips;
}

std::vector<AudioClip> TimelineParser::parseClipsFromDictionary (const json::Json& document, const DecodedTimeline* decoded)
{
    std::vector<AudioClip> clips;
    const auto* list = arrayOfObjects (document, "tracks");
    if (list == nullptr)
        return clips;
    std::int64_t position = 0;
    for (const auto& track : *list)
    {
        // The same rule and counter as in parseTracksFromDictionary, so the id given to the clips
        // is the one their track carries.
        auto trackClips = parseClipsFromTrackData (track, positionRule (track, position++), decoded);
        std::move (trackClips.begin(), trackClips.end(), std::back_inserter (clips));
    }
    return clips;
}

std::vector<AudioClip> TimelineParser::parseClips (std::string_view timelineText)
{
    const auto decoded = decodeTopLevel (timelineText);
    return decoded != nullptr ? clipsOf (*decoded) : std::vector<AudioClip>();
}

std::vector<AudioClip> TimelineParser::clipsOf (const DecodedTimeline& decoded)
{
    const auto& document = decoded.document();
    // The decoded document goes along so that its peaks can be looked up; the list form reads no
    // waveforms and does not need it.
    if (document.is_object())
        return parseClipsFromDictionary (document, &decoded);
    if (! isArrayOfObjects (document))
        return {};
    std::vector<AudioClip> clips;
    std::int64_t position = 0;
    for (const auto& element : document)
        clips.push_back (parseClip (element, position++));
    return clips;
}

} // namespace korimbale
