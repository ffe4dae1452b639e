#pragma once
// The value every part of the piano roll edits or draws: notes on a time axis
// of grid units (16 to the beat) and 128 pitch rows.
//
// Grid units are beat fractions counted from an origin on the session's time
// line (the clip's start, or the earliest start of the clips shown together).
// Seconds come from the session's musical-time map, so a tempo change or a
// time signature inside the roll keeps notes, grid lines and the ruler where
// they sound; a single tempo is the plain case of that map.

#include "../../Models/MidiNote.h"
#include "../../Models/MusicalTimeMap.h"
#include "../EditTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

inline constexpr double gridUnitsPerBeat = 16.0;
inline constexpr int pianoRollRowCount = 128;

/** The grid step of a subdivision, in grid units: 64 for a whole note down to 2. */
double gridStepUnits (GridSubdivision) noexcept;

/** The piano roll's tools. */
enum class MidiToolMode
{
    pointer,
    pencil,
    resize
};

struct CustomPianoRollNote
{
    std::string id;
    double start = 0.0;
    double length = 0.0;
    std::int64_t pitch = 60;
    std::int64_t velocity = 80;
    /** 0xAARRGGBB. */
    std::uint32_t color = 0xff00ffff;
    bool isOnGrid = false;
    std::optional<std::int64_t> startBars, startBeats, startTicks;
    std::optional<std::int64_t> endBars, endBeats, endTicks;

    bool operator== (const CustomPianoRollNote&) const = default;
};

struct CustomPianoRollModel
{
    std::vector<CustomPianoRollNote> notes;
    std::int64_t length = 128;
    std::int64_t height = pianoRollRowCount;
    double minimumNoteWidth = 1.0;
    double noteWidthScale = 1.0;

    bool operator== (const CustomPianoRollModel&) const = default;
};

/** Grid units against seconds for one roll: units count beats from the
    origin's beat on the session's time map. */
class PianoRollTime
{
public:
    PianoRollTime() = default;
    PianoRollTime (MusicalTimeMap map, double originSeconds);

    const MusicalTimeMap& map() const noexcept { return timeMap; }
    double originSeconds() const noexcept { return origin; }
    double originBeat() const noexcept { return beatAtOrigin; }

    /** Grid units of a time in seconds counted from the origin. */
    double unitsAt (double secondsFromOrigin) const noexcept;
    /** Seconds from the origin of a grid position. */
    double secondsAt (double units) const noexcept;
    /** The session time of a grid position. */
    double sessionSecondsAt (double units) const noexcept { return origin + secondsAt (units); }
    /** The seconds a note of `lengthUnits` lasts when it starts at `startUnits`. */
    double durationSeconds (double startUnits, double lengthUnits) const noexcept;
    /** The grid units a note lasts that starts `startSeconds` after the origin. */
    double lengthUnits (double startSeconds, double durationSeconds) const noexcept;

private:
    MusicalTimeMap timeMap = MusicalTimeMap::uniform (120.0);
    double origin = 0.0;
    double beatAtOrigin = 0.0;
};

/** A roll length in grid units that always fits the model: non-finite or
    negative lengths give 0, huge ones the largest length a roll may have. */
std::int64_t rollLengthFor (double units) noexcept;
inline constexpr std::int64_t maximumRollLength = 1 << 24;

/** One clip's notes (times from the clip's start) as a model on a roll whose
    origin is the clip's start: on-grid notes get whole positions, others
    snap to the subdivision within 0.1 unit, the velocity is clamped, a
    repeated id keeps its first note, and the length is the clip's, truncated. */
CustomPianoRollModel toCustomPianoRollModel (const std::vector<MidiNote>& notes, double clipLengthSeconds, double minimumNoteWidth,
                                             double noteWidthScale, std::optional<GridSubdivision> subdivision, const PianoRollTime& time,
                                             std::uint32_t color);

/** A clip shown in a roll of several clips. */
struct PianoRollClip
{
    std::string id;
    double startTime = 0.0;
    double duration = 0.0;
    std::uint32_t color = 0xff00ffff;
    const std::vector<MidiNote>* notes = nullptr;
};

inline constexpr std::string_view multiClipNoteIdSeparator = "::";

std::string compositeNoteId (const std::string& clipId, const std::string& noteId);
struct CompositeNoteId
{
    std::string clipId, noteId;
};
/** The clip and note of a composite id; none for a temporary or plain id. */
std::optional<CompositeNoteId> parseCompositeNoteId (const std::string& id);
bool isTemporaryNoteId (const std::string& id) noexcept;

/** Several clips on one roll from `time`'s origin to `endSeconds`: composite
    ids, each clip's colour, nothing snapped; at least one unit long. */
CustomPianoRollModel buildMultiClipModel (const std::vector<PianoRollClip>& clips, double endSeconds, const PianoRollTime& time);

} // namespace korimbale
