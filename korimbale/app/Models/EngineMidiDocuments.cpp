/*
 * Turns the engine's MIDI JSON into track, clip and note structs, and these into the MidiNote
 * lists the app works with. Track text goes first to the strict one-pass reader; when that gives
 * up, it is parsed to a JSON tree, and track, clip and note are decoded from it level by level.
 * The helpers in `flexible` read these fields: they try the key spellings in the order given and
 * pass over values they cannot use. A track or clip without an id fails, while a note without one
 * gets a new id. Live notes take a separate path with a single spelling for each key.
 */
#include "EngineMidiDocuments.h"

#include "../Utils/Log.h"
#include "../Utils/NumberText.h"
#include "../Utils/Uuid.h"

#include <cmath>
#include <type_traits>

namespace korimbale
{
namespace flexible
{
namespace
{
// A JSON null counts as an absent key, so the callers move on to the next spelling. The pointer
// leads into `object` and holds only while that is alive and unchanged.
const json::Json* valueOf (const json::Json& object, const char* key)
{
    if (! object.is_object())
        return nullptr;
    const auto found = object.find (key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::optional<std::int64_t> integerOf (const json::Json& v)
{
    // Unsigned is tested first because is_number_integer() is true for unsigned values too, and
    // reading one above INT64_MAX as signed would wrap to a negative number. 9223372036854775808
    // therefore gives no value.
    if (v.is_number_unsigned())
    {
        const auto u = v.get<std::uint64_t>();
        if (u > (std::uint64_t) INT64_MAX)
            return std::nullopt;
        return (std::int64_t) u;
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    return std::nullopt;
}

// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
std::optional<std::int64_t> truncated (double d)
{
    // Values that are not finite or leave the 64-bit range give no value.
    if (! std::isfinite (d))
        return std::nullopt;
    const auto t = std::trunc (d);
    // The bounds are -2^63 and 2^63, both exact as doubles. The upper one is excluded because
    // INT64_MAX itself has no exact double, and a cast from outside the range is undefined.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return std::nullopt;
    return (std::int64_t) t;
}

// Booleans, arrays and objects give no value, which sends decodeOptionalDouble on to its next key.
std::optional<double> lenientDouble (const json::Json& v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string())
        return parseDouble (v.get_ref<const std::string&>());
    return std::nullopt;
}

std::string joined (Keys keys)
{
    std::string text;
    for (const auto* k : keys)
        text += (text.empty() ? "" : ", ") + std::string (k);
    return text;
}
} // namespace

// Gives the first usable id as text. Empty text is passed over like a missing key, and a number is
// accepted: 42 becomes "42". When no key serves, it throws through json::fail instead of
// returning, so a caller that can do without the id has to catch the failure, as the note decoder
// does.
std::string decodeString (const json::Json& object, Keys keys)
{
    for (const auto* key : keys)
    {
        const auto* v = valueOf (object, key);
        if (v == nullptr)
            continue;
        if (v->is_string() && ! v->get_ref<const std::string&>().empty())
            return v->get<std::string>();
        // Covers signed and unsigned alike, and writes the digits without a detour through double,
        // which would round large ids.
        if (v->is_number_integer())
            return v->dump();
        if (v->is_number_float())
            return shortestText (v->get<double>());
    }
    json::fail (json::DecodeError::Kind::keyNotFound, keys.size() == 0 ? "<unknown>" : *keys.begin(), "Missing id field (tried: " + joined (keys) + ")");
}

// A value that cannot be used does not end the search; the fallback is given only after the last
// key. A pitch of 60.7 reads as 60, while a pitch of true is passed over.
std::int64_t decodeInt (const json::Json& object, Keys keys, std::int64_t fallback)
{
    for (const auto* key : keys)
    {
        const auto* v = valueOf (object, key);
        if (v == nullptr)
            continue;
        if (v->is_number_integer())
        {
            if (const auto i = integerOf (*v))
                return *i;
            continue;
        }
        if (v->is_number_float())
        {
            if (const auto i = truncated (v->get<double>()))
                return *i;
            continue;
        }
        if (v->is_string())
            if (const auto i = parseInteger (v->get_ref<const std::string&>()))
                return *i;
    }
    return fallback;
}

// The order of the keys is their priority: the first one that yields a number wins, and a later
// spelling counts only when the earlier ones are absent or unreadable.
std::optional<double> decodeOptionalDouble (const json::Json& object, Keys keys)
{
    for (const auto* key : keys)
        if (const auto* v = valueOf (object, key))
            if (const auto d = lenientDouble (*v))
                return d;
    return std::nullopt;
}

double decodeDouble (const json::Json& object, Keys keys, double fallback)
{
    return decodeOptionalDouble (object, keys).value_or (fallback);
}

// Numbers count as true unless they are 0, and text must be "true" or "false" in any letter case.
// Other text, such as "yes", leaves the choice to the next key and at last to the fallback.
bool decodeBool (const json::Json& object, Keys keys, bool fallback)
{
    for (const auto* key : keys)
    {
        const auto* v = valueOf (object, key);
        if (v == nullptr)
            continue;
        if (v->is_boolean())
            return v->get<bool>();
        if (v->is_number())
            return v->get<double>() != 0.0;
        if (v->is_string())
        {
            const auto lower = juce::String (v->get<std::string>()).toLowerCase();
            if (lower == "true")
                return true;
            if (lower == "false")
                return false;
        }
    }
    return fallback;
}

// Stricter than decodeBool: only booleans and integers count, so 1.0 or "true" gives no value.
// None stays distinct from false here; midiNotesOf later treats both as off the grid.
std::optional<bool> decodeGridFlag (const json::Json& object, Keys keys)
{
    for (const auto* key : keys)
    {
        const auto* v = valueOf (object, key);
        if (v == nullptr)
            continue;
        if (v->is_boolean())
            return v->get<bool>();
        if (v->is_number_unsigned())
            return v->get<std::uint64_t>() != 0;
        if (v->is_number_integer())
            return v->get<std::int64_t>() != 0;
    }
    return std::nullopt;
}

// Nothing is converted: 3.0 or "3" gives no value, so a bar position stays unset rather than being
// approximated.
std::optional<std::int64_t> decodeExactInt (const json::Json& object, Keys keys)
{
    for (const auto* key : keys)
        if (const auto* v = valueOf (object, key))
            if (const auto i = integerOf (*v))
                return i;
    return std::nullopt;
}

std::optional<std::string> decodeExactString (const json::Json& object, Keys keys)
{
    for (const auto* key : keys)
        if (const auto* v = valueOf (object, key); v != nullptr && v->is_string())
            return v->get<std::string>();
    return std::nullopt;
}
} // namespace flexible

json::Decoded<EngineMidiNote> EngineMidiNote::fromJson (const json::Json& v)
{
    return json::decodeWith<EngineMidiNote> ([&] {
        // Built for its constructor alone. The lookups below find nothing in a value that is no
        // object, so without a refusal here such a value would come out as a note of defaults with
        // a new id.
        json::ObjectReader mustBeAnObject (v);
        EngineMidiNote n;
        n.index = flexible::decodeInt (v, { "index" }, 0);
        try
        {
            n.noteId = flexible::decodeString (v, { "noteId", "note_id", "id" });
        }
        catch (const json::DecodeFailure&)
        {
            // The note is kept under a new id, so decoding the same document again gives it a
            // different one.
            n.noteId = newUuidText();
        }
        // Zero and negative numbers leave `uid` unset, as the one-pass reader does too.
        if (const auto uid = v.find ("uid"); uid != v.end() && uid->is_number_integer() && uid->get<std::int64_t>() > 0)
            n.uid = uid->get<std::int64_t>();
        n.pitch = flexible::decodeInt (v, { "pitch" }, 60);
        n.startTime = flexible::decodeOptionalDouble (v, { "startTime", "start_time" });
        n.endTime = flexible::decodeOptionalDouble (v, { "endTime", "end_time" });
        n.length = flexible::decodeOptionalDouble (v, { "length" });
        n.velocity = flexible::decodeInt (v, { "velocity" }, 80);
        n.startBeat = flexible::decodeDouble (v, { "startBeat", "start_beat" }, 0.0);
        n.endBeat = flexible::decodeDouble (v, { "endBeat", "end_beat" }, 0.0);
        n.lengthBeats = flexible::decodeDouble (v, { "lengthBeats", "length_beats" }, 0.0);
        n.isOnGrid = flexible::decodeGridFlag (v, { "isOnGrid", "is_on_grid" });
        n.startBars = flexible::decodeExactInt (v, { "startBars", "start_bars" });
        n.startBeats = flexible::decodeExactInt (v, { "startBeats", "start_beats" });
        n.startTicks = flexible::decodeExactInt (v, { "startTicks", "start_ticks" });
        n.endBars = flexible::decodeExactInt (v, { "endBars", "end_bars" });
        n.endBeats = flexible::decodeExactInt (v, { "endBeats", "end_beats" });
        n.endTicks = flexible::decodeExactInt (v, { "endTicks", "end_ticks" });
        n.startBarsBeats = flexible::decodeExactString (v, { "startBarsBeats", "start_bars_beats" });
        n.endBarsBeats = flexible::decodeExactString (v, { "endBarsBeats", "end_bars_beats" });
        return n;
    });
}

json::Decoded<EngineMidiClip> EngineMidiClip::fromJson (const json::Json& v)
{
    return json::decodeWith<EngineMidiClip> ([&] {
        json::ObjectReader mustBeAnObject (v);
        EngineMidiClip c;
        // Not caught here, unlike a note's id: a clip without a usable id fails as a whole.
        c.clipId = flexible::decodeString (v, { "clipId", "clip_id", "id" });
        c.startTime = flexible::decodeDouble (v, { "startTime", "start_time" }, 0.0);
        c.endTime = flexible::decodeDouble (v, { "endTime", "end_time" }, 0.0);
        // The fallback is worked out from the two times, so they must be read before it. A clip
        // from 2 to 6 gets 4, and one that ends before it starts gets 0.
        c.sourceDuration = flexible::decodeDouble (v, { "sourceDuration", "source_duration", "duration" }, std::max (0.0, c.endTime - c.startTime));
        c.isLooping = flexible::decodeBool (v, { "isLooping", "is_looping" }, false);
        // Kept as the document states it, even when it differs from the number of notes decoded
        // below.
        c.numNotes = flexible::decodeInt (v, { "numNotes", "num_notes" }, 0);
        c.skippedNotes = json::decodeEachElement (v, "notes", c.notes);
        return c;
    });
}

namespace
{
/** The tempo the notes' beats are read at: that of the first note with a
    start time and a start beat above 0 (120 when it starts at 0 or there is
    none). */
double inferredTempo (const std::vector<EngineMidiNote>& notes)
{
    double tempo = 120.0;
    for (const auto& n : notes)
    {
        // A beat of 0 would make the tempo 0 and the seconds per beat infinite. Written as a
        // negated comparison, the test passes over NaN as well.
        if (! n.startTime.has_value() || ! (n.startBeat > 0.0))
            continue;
        if (*n.startTime > 0.0)
        {
            // Beat 4 at 2 seconds gives 4 * 60 / 2 = 120.
            tempo = n.startBeat * 60.0 / *n.startTime;
            logLine ("EngineMidiClip: Inferred tempo: " + juce::String (shortestText (tempo)) + " BPM from off-grid note");
        }
        break;
    }
    return tempo;
}

/** The value moved out when it is handed over, else a copy. */
template <typename T>
std::remove_const_t<T> handOver (T& value, bool take)
{
    // A const value cannot be moved from, so the const overload of toMidiNotes copies whatever
    // `take` says.
    if constexpr (std::is_const_v<T>)
        return value;
    else
        return take ? std::move (value) : value;
}

// `Notes` is a const or a plain vector, depending on which toMidiNotes calls. With `take` set, the
// ids and bar texts are moved out of `notes`, whose elements must not be read for them afterwards.
template <typename Notes>
std::vector<MidiNote> midiNotesOf (Notes& notes, double clipStart, bool take)
{
    const auto secondsPerBeat = 60.0 / inferredTempo (notes);
    std::vector<MidiNote> result;
    result.reserve (notes.size());
    for (auto& n : notes)
    {
        double start = 0.0, duration = 0.0;
        // Seconds are used only when start and length are both there; with either missing, both
        // come from beats, so the two sources are never mixed. At 120 BPM a beat lasts 0.5 s, so
        // beat 6 with a length of 2 in a clip starting at 1 s gives start 2 and duration 1.
        if (n.startTime.has_value() && n.length.has_value())
        {
            start = *n.startTime - clipStart;
            duration = *n.length;
        }
        else
        {
            start = n.startBeat * secondsPerBeat - clipStart;
            duration = n.lengthBeats * secondsPerBeat;
        }
        // A note that begins before its clip is placed at 0 and keeps its full duration.
        result.emplace_back (handOver (n.noteId, take), n.pitch, std::max (0.0, start), duration, n.velocity, n.isOnGrid.value_or (false),
                             n.startBars, n.startBeats, n.startTicks, n.endBars, n.endBeats, n.endTicks, handOver (n.startBarsBeats, take),
                             handOver (n.endBarsBeats, take));
        result.back().uid = n.uid;
    }
    return result;
}
} // namespace

std::vector<MidiNote> EngineMidiClip::toMidiNotes() const&
{
    return midiNotesOf (notes, startTime, false);
}

// Chosen for a clip that is about to go away: its note texts are moved instead of copied, while
// the numbers stay as they were.
std::vector<MidiNote> EngineMidiClip::toMidiNotes() &&
{
    return midiNotesOf (notes, startTime, true);
}

// The track holds the notes of its clips in one list, and a clip names its share by first index
// and count. Times here are in seconds already, so no tempo is needed.
std::vector<MidiNote> midiNotesOf (const zorvi::MidiTrackNotes& track, const zorvi::MidiTrackNotes::Clip& clip)
{
    // Bar positions and their texts are passed on only for notes on the grid; for others they stay
    // unset, whatever the track holds.
    const auto shown = [] (bool onGrid, std::int32_t value) { return onGrid ? std::optional<std::int64_t> (value) : std::nullopt; };
    const auto shownText = [&track] (bool onGrid, zorvi::MidiTrackNotes::Span s) {
        return onGrid ? std::optional<std::string> (track.text (s)) : std::nullopt;
    };
    std::vector<MidiNote> result;
    // Both ends are held within the list. With 10 notes, a clip of 5 from index 8 reads notes 8
    // and 9, and one from index 12 reads none.
    const auto first = std::min<std::size_t> (clip.firstNote, track.notes.size());
    const auto last = std::min<std::size_t> (first + clip.noteCount, track.notes.size());
    result.reserve (last - first);
    for (auto i = first; i < last; ++i)
    {
        const auto& n = track.notes[i];
        const bool g = n.isOnGrid;
        result.emplace_back (std::string (track.text (n.noteId)), n.pitch, std::max (0.0, n.startTime - clip.startTime), n.length, n.velocity, g,
                             shown (g, n.startBars), shown (g, n.startBeats), shown (g, n.startTicks), shown (g, n.endBars), shown (g, n.endBeats),
                             shown (g, n.endTicks), shownText (g, n.startBarsBeats), shownText (g, n.endBarsBeats));
        if (n.uid > 0)
            result.back().uid = n.uid;
    }
    return result;
}

json::Decoded<EngineMidiTrackData> EngineMidiTrackData::fromJson (const json::Json& v)
{
    return json::decodeWith<EngineMidiTrackData> ([&] {
        json::ObjectReader mustBeAnObject (v);
        EngineMidiTrackData t;
        t.trackId = flexible::decodeString (v, { "trackId", "track_id", "id" });
        t.trackName = flexible::decodeExactString (v, { "trackName", "track_name" }).value_or (std::string());
        if (const auto found = v.find ("tags"); found != v.end() && found->is_array())
        {
            // Gathered apart from the track, so that one element that is not text discards the
            // whole list instead of leaving half of it.
            std::vector<std::string> tags;
            bool allTexts = true;
            for (const auto& tag : *found)
            {
                if (! tag.is_string())
                {
                    allTexts = false;
                    break;
                }
                tags.push_back (tag.get<std::string>());
            }
            if (allTexts)
                t.tags = std::move (tags);
        }
        t.loopStart = flexible::decodeDouble (v, { "loopStart", "loop_start" }, 0.0);
        t.loopEnd = flexible::decodeDouble (v, { "loopEnd", "loop_end" }, 0.0);
        t.loopStartAbs = flexible::decodeDouble (v, { "loopStartAbs", "loop_start_abs" }, 0.0);
        t.loopEndAbs = flexible::decodeDouble (v, { "loopEndAbs", "loop_end_abs" }, 0.0);
        t.skippedClips = json::decodeEachElement (v, "clips", t.clips);
        // The fallback counts the clips decoded, so this must come after them.
        t.numClips = flexible::decodeInt (v, { "numClips", "num_clips" }, (std::int64_t) t.clips.size());
        return t;
    });
}

json::Decoded<EngineMidiTrackData> EngineMidiTrackData::decode (std::string_view text)
{
    // The quick reader's refusal is not an error: its partial result is dropped and the text is
    // read again from the start.
    if (auto read = decodeEngineShape (text))
        return std::move (*read);
    return decodeAnyShape (text);
}

json::Decoded<EngineMidiTrackData> EngineMidiTrackData::decodeAnyShape (std::string_view text)
{
    auto parsed = json::parseDocument (text);
    if (! parsed)
        return parsed.error();
    return fromJson (parsed.value());
}

// Uses the key names fromJson reads, so a key renamed in one must be renamed in the other.
json::OrderedJson LiveMidiNote::toJson() const
{
    json::OrderedJson out;
    out["pitch"] = pitch;
    out["velocity"] = velocity;
    out["startTime"] = startTime;
    out["startBeat"] = startBeat;
    out["isNoteOn"] = isNoteOn;
    out["channel"] = channel;
    json::putIfPresent (out, "isOnGrid", isOnGrid);
    return out;
}

json::Decoded<LiveMidiNote> LiveMidiNote::fromJson (const json::Json& v)
{
    return json::decodeWith<LiveMidiNote> ([&] {
        const json::ObjectReader r (v);
        LiveMidiNote n {};
        n.pitch = r.integer ("pitch");
        n.velocity = r.integer ("velocity");
        n.startTime = r.number ("startTime");
        n.startBeat = r.number ("startBeat");
        n.isNoteOn = r.flag ("isNoteOn");
        n.channel = r.integer ("channel");
        n.isOnGrid = r.optionalFlag ("isOnGrid");
        return n;
    });
}

// All or nothing: the first note that fails ends the decoding, and the notes read before it are
// dropped.
json::Decoded<std::vector<LiveMidiNote>> LiveMidiNote::decodeList (std::string_view text)
{
    auto parsed = json::parseDocument (text);
    if (! parsed)
        return parsed.error();
    const auto& list = parsed.value();
    if (! list.is_array())
        return json::DecodeError { json::DecodeError::Kind::typeMismatch, {}, "Expected to decode an array but found " + std::string (list.type_name()) + " instead." };
    std::vector<LiveMidiNote> notes;
    notes.reserve (list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        auto note = fromJson (list[i]);
        if (! note)
        {
            auto e = note.error();
            // Puts the place in the list before the key: an error at "pitch" in the third note is
            // reported at "[2].pitch".
            e.key = "[" + std::to_string (i) + "]." + e.key;
            return e;
        }
        notes.push_back (note.value());
    }
    return notes;
}

} // namespace korimbale
