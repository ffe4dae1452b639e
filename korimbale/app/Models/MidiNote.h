#pragma once

#include "../Utils/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** One MIDI note as the application layer sees it. Times are seconds from
    the start of the clip that holds it. The bar, beat and tick fields and the
    bars-beats texts ("1|1|000") are present only when the engine supplied
    them, and are carried unchanged. */
struct MidiNote
{
    /** The prefix of notes made on the application side that have no engine
        id yet; the piano roll tests for it. */
    static constexpr std::string_view temporaryIdPrefix = "temp_";

    /** A note made on the application side: id "temp_" + a new UUID, pitch
        and velocity clamped to 0...127, not on the grid, no bar fields. */
    MidiNote (std::int64_t pitch, double startTime, double duration, std::int64_t velocity);

    /** Every field, in declaration order; pitch and velocity are clamped. */
    MidiNote (std::string id, std::int64_t pitch, double startTime, double duration, std::int64_t velocity, bool isOnGrid,
              std::optional<std::int64_t> startBars, std::optional<std::int64_t> startBeats, std::optional<std::int64_t> startTicks,
              std::optional<std::int64_t> endBars, std::optional<std::int64_t> endBeats, std::optional<std::int64_t> endTicks,
              std::optional<std::string> startBarsBeats, std::optional<std::string> endBarsBeats);

    std::string id;
    std::int64_t pitch;
    double startTime;
    double duration;
    std::int64_t velocity;
    bool isOnGrid;
    std::optional<std::int64_t> startBars;
    std::optional<std::int64_t> startBeats;
    std::optional<std::int64_t> startTicks;
    std::optional<std::int64_t> endBars;
    std::optional<std::int64_t> endBeats;
    std::optional<std::int64_t> endTicks;
    std::optional<std::string> startBarsBeats;
    std::optional<std::string> endBarsBeats;
    /** The engine's own id of the note within its clip: it stays through
        every edit, undo and redo, and tells apart notes that are alike in
        pitch, start and velocity. None for a note the engine has not given
        one (made here, or read from a document without it). */
    std::optional<std::int64_t> uid;

    bool operator== (const MidiNote&) const = default;

    /** How the piano roll names the note: by its engine id ("u" and the
        number) when it has one, else by `id`. */
    std::string rollId() const;

    static std::int64_t clampToMidi (std::int64_t value) noexcept { return value < 0 ? 0 : (value > 127 ? 127 : value); }

    /** The prefix of a roll id made from the engine's id. */
    static constexpr std::string_view uidPrefix = "u";

    /** The keys in declaration order; absent optional fields left out. */
    json::OrderedJson toJson() const;
    /** Strict: the six first keys required with their exact types, the
        optional ones missing or null; no other spellings, no numbers as text. */
    static json::Decoded<MidiNote> fromJson (const json::Json& value);
};

/** Ids unique within one clip: the second and later notes with an id already
    given get "#2", "#3"... after it. The three "_" fields stay, so readers
    of pitch and time still find them; the engine takes the suffix as the
    occurrence of the note among those that match. */
void makeNoteIdsUnique (std::vector<MidiNote>& notes);

} // namespace korimbale
