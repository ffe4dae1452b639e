#pragma once
// The edits a piano-roll gesture made, turned into note operations of the
// clips they touch, and the other rules that turn roll values into note
// operations: note-id translation, quantise requests and bar snapping, the
// note clipboard.

#include "PianoRollGestures.h"
#include "PianoRollModel.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

/** A note as the engine is told which one: its own id within the clip
    when it has one, else its "pitch_time_velocity" id. */
struct NoteRef
{
    std::string noteId;
    std::optional<std::int64_t> uid;
    bool operator== (const NoteRef&) const = default;
};

/** The note operations of one clip, applied by the engine all together or not
    at all. Times are seconds from the clip's start. A change gives only what
    it changes when its note has an engine id (the rest of the note stays as
    it is, exactly); one without gives all four values. */
struct NoteEditBatch
{
    struct Addition
    {
        double startTime, length;
        std::int64_t pitch, velocity;
        bool operator== (const Addition&) const = default;
    };
    struct Change
    {
        NoteRef note;
        std::optional<double> startTime, length;
        std::optional<std::int64_t> pitch, velocity;
        bool operator== (const Change&) const = default;
    };

    std::vector<NoteRef> deletions;
    std::vector<Change> changes;
    std::vector<Addition> additions;

    bool empty() const noexcept { return deletions.empty() && changes.empty() && additions.empty(); }
    std::size_t size() const noexcept { return deletions.size() + changes.size() + additions.size(); }
};

/** The shortest a note may be: a sixty-fourth of a beat. */
inline constexpr double minimumNoteUnits = 0.25;

/** A gesture's edits (roll ids, grid units of `time`) as one batch per clip
    they touch, by clip id. In a roll of one clip (`clips` holds it alone)
    ids are its notes' roll ids; in a roll of several they are composite
    ("clip::note"). New notes go to the focused clip when it is shown, else
    to the clip whose span holds the note's start (the latest that starts at
    or before it), else to the panel's clip. A note is kept inside its clip
    (its start at least 0 and before the clip's end), pitches within
    0...127, velocities within 1...127. Ids the clips lack are passed over.
    None, applying nothing, when a value is not finite. */
std::optional<std::map<std::string, NoteEditBatch>> clipEditsFor (const RollEditBatch& edits, const std::vector<PianoRollClip>& clips,
                                                                  const PianoRollTime& time, const std::optional<std::string>& focusedClipId,
                                                                  const std::string& panelClipId);

/** A note id "pitch_time_velocity" as the engine addresses it: the time
    counted from the clip's start with six decimals. The time of an id is
    taken for session time only when the clip's notes show it is: no note of
    the clip has that id or that pitch, velocity and clip time, but one has
    them at the id's time less the clip's start. Any other id keeps its time;
    ids that are not of the form go unchanged. */
std::string engineNoteIdFor (const std::string& noteId, const std::vector<MidiNote>& clipNotes, double clipStartSeconds);

struct QuantizeRequest
{
    std::string beatDivision;
    /** 0 when no bar snapping follows, else bars (1) or half bars (0.5). */
    double barFraction = 0.0;
};
QuantizeRequest quantizeRequestFor (GridSubdivision) noexcept;

/** The start, in seconds from the clip's start, that bar snapping gives a
    note starting at `startSeconds`: the nearest bar line (or half-bar line)
    of the session's time signatures, a tie going later. None when the note
    lies within 0.01 beat of one already. */
std::optional<double> barSnappedStart (const MusicalTimeMap& map, double clipStartSeconds, double startSeconds, double barFraction) noexcept;

/** The notes of a clip after quantising, paired with the quantised ones
    recorded before: each recorded note takes the nearest unclaimed note of
    its pitch and velocity within one beat, so stacked notes each find their
    own. Answers the clip's note for each recorded note, or none. */
std::vector<std::optional<MidiNote>> findQuantizedNotes (const std::vector<MidiNote>& recorded, const std::vector<MidiNote>& now,
                                                         const MusicalTimeMap& map, double clipStartSeconds);

/** The note clipboard: notes kept in grid units from the earliest of them. */
struct CopiedNote
{
    double offsetUnits, lengthUnits;
    std::int64_t pitch, velocity;
    bool operator== (const CopiedNote&) const = default;
};
std::vector<CopiedNote> copyNotes (const std::vector<CustomPianoRollNote>& notes, const std::set<std::string>& selected);

/** The additions a paste at the cursor (grid units of `time`) makes in a clip:
    the copied spacing kept in beats, each note's velocity kept, notes that
    would start before the clip or at or after its end left out. */
std::vector<NoteEditBatch::Addition> pasteAdditions (const std::vector<CopiedNote>& copied, double cursorUnits, const PianoRollTime& time,
                                                     double clipStartSeconds, double clipLengthSeconds);

/** The ids of the notes a paste made: for each addition, a note of the clip
    now that was not there before with its pitch and velocity and its start
    and length within 0.001 s. */
std::set<std::string> pastedNoteIds (const std::vector<NoteEditBatch::Addition>& pasted, const std::vector<MidiNote>& before,
                                     const std::vector<MidiNote>& now);

} // namespace korimbale
