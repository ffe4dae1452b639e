#pragma once

#include "../Utils/Json.h"
#include "MidiNote.h"
#include "MidiTrackNotes.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** The lenient readers of the engine's MIDI track document: each tries its
    key spellings in order; a key gives no value when it is missing, null, or
    of a type none of the reader's attempts accepts. */
namespace flexible
{
using Keys = std::initializer_list<const char*>;

/** A non-empty text, an integer's decimal text or a number's shortest text;
    fails with key-not-found "Missing id field (tried: ...)" when no key gives
    one. */
std::string decodeString (const json::Json& object, Keys keys);
std::int64_t decodeInt (const json::Json& object, Keys keys, std::int64_t fallback);
double decodeDouble (const json::Json& object, Keys keys, double fallback);
bool decodeBool (const json::Json& object, Keys keys, bool fallback);
std::optional<double> decodeOptionalDouble (const json::Json& object, Keys keys);
/** A flag, or an integer (true when not 0); texts and fractions do not count. */
std::optional<bool> decodeGridFlag (const json::Json& object, Keys keys);
/** Exactly an integer (resp. a text) under the first spelling, then the second. */
std::optional<std::int64_t> decodeExactInt (const json::Json& object, Keys keys);
std::optional<std::string> decodeExactString (const json::Json& object, Keys keys);
} // namespace flexible

struct EngineMidiNote
{
    std::int64_t index = 0;
    std::string noteId;
    /** The note's own id within its clip, when the engine gave it. */
    std::optional<std::int64_t> uid;
    std::int64_t pitch = 60;
    std::optional<double> startTime;
    std::optional<double> endTime;
    /** Seconds. */
    std::optional<double> length;
    std::int64_t velocity = 80;
    double startBeat = 0.0;
    double endBeat = 0.0;
    double lengthBeats = 0.0;
    std::optional<bool> isOnGrid;
    std::optional<std::int64_t> startBars, startBeats, startTicks, endBars, endBeats, endTicks;
    std::optional<std::string> startBarsBeats, endBarsBeats;

    bool operator== (const EngineMidiNote&) const = default;

    /** Every field has a fallback (a missing id gets a new UUID); fails only
        when the element is no object. */
    static json::Decoded<EngineMidiNote> fromJson (const json::Json& value);
};

struct EngineMidiClip
{
    std::string clipId;
    double startTime = 0.0;
    double endTime = 0.0;
    double sourceDuration = 0.0;
    bool isLooping = false;
    std::int64_t numNotes = 0;
    std::vector<EngineMidiNote> notes;
    /** Note elements passed over because they were no objects. */
    int skippedNotes = 0;

    bool operator== (const EngineMidiClip&) const = default;

    /** Fails only without a usable clip id (or when the element is no object). */
    static json::Decoded<EngineMidiClip> fromJson (const json::Json& value);

    /** The notes with start and length in seconds from the clip's start:
        from the note's seconds when it has a start time and a length, else
        from its beats at the tempo of the first note that has a start time and
        a start beat above 0 (120 when that note starts at 0 or there is none). */
    std::vector<MidiNote> toMidiNotes() const&;
    /** The same, taking the notes' texts instead of copying them. */
    std::vector<MidiNote> toMidiNotes() &&;
};

/** The engine's MIDI document of one track. */
struct EngineMidiTrackData
{
    std::string trackId;
    std::string trackName;
    std::vector<std::string> tags;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    double loopStartAbs = 0.0;
    double loopEndAbs = 0.0;
    std::vector<EngineMidiClip> clips;
    std::int64_t numClips = 0;
    /** Clip elements passed over (no usable id, or no object): each is left
        out on its own, the others still load. */
    int skippedClips = 0;

    bool operator== (const EngineMidiTrackData&) const = default;

    /** Fails without a usable track id (so the engine's "{}" for an unknown
        track fails), or when the text is no JSON object. The document in the
        engine's own shape is read by `decodeEngineShape`, anything else by
        `decodeAnyShape`; both give the same value. */
    static json::Decoded<EngineMidiTrackData> decode (std::string_view text);
    /** One pass over the text, no tree: none for anything but the shape the
        engine writes (its key spellings, each once; its value types; every
        clip and note with its id; nothing after the document). */
    static std::optional<EngineMidiTrackData> decodeEngineShape (std::string_view text);
    /** Every spelling and value form the lenient readers take. */
    static json::Decoded<EngineMidiTrackData> decodeAnyShape (std::string_view text);
    static json::Decoded<EngineMidiTrackData> fromJson (const json::Json& value);
};

/** The notes of one clip of the engine's plain answer, as toMidiNotes gives
    them for the same clip of its document. */
std::vector<MidiNote> midiNotesOf (const zorvi::MidiTrackNotes& track, const zorvi::MidiTrackNotes::Clip& clip);

/** One note-on or note-off event of a MIDI recording, read strictly. */
struct LiveMidiNote
{
    std::int64_t pitch;
    std::int64_t velocity;
    /** Seconds on the session timeline. */
    double startTime;
    double startBeat;
    bool isNoteOn;
    std::int64_t channel;
    std::optional<bool> isOnGrid;

    json::OrderedJson toJson() const;
    static json::Decoded<LiveMidiNote> fromJson (const json::Json& value);
    /** One malformed event fails the whole list. */
    static json::Decoded<std::vector<LiveMidiNote>> decodeList (std::string_view text);
};

} // namespace korimbale
