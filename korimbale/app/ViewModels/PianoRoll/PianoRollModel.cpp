/*
 * Turns MIDI notes timed in seconds into roll models measured in grid units. PianoRollTime does
 * the conversion on the session's beats, and both model builders send starts, lengths and the
 * roll's end through it, so notes and roll share one scale. The single-clip builder snaps notes
 * and drops repeated ids; the multi-clip one shifts each clip to the shared origin and joins clip
 * and note ids, which parseCompositeNoteId splits again.
 */
#include "PianoRollModel.h"

#include "../../Utils/TextOccurrences.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace korimbale
{

double gridStepUnits (GridSubdivision g) noexcept
{
    return (double) beatsPerGridStep (g) * gridUnitsPerBeat;
}

// The initialisers rely on the members' declaration order: the beat is looked up in the map just
// moved in, at the origin already made finite.
PianoRollTime::PianoRollTime (MusicalTimeMap map, double originSeconds)
    : timeMap (std::move (map)),
      origin (std::isfinite (originSeconds) ? originSeconds : 0.0),
      beatAtOrigin (timeMap.beatsAt (origin))
{
    if (! std::isfinite (beatAtOrigin))
        beatAtOrigin = 0.0;
}

// Subtracts beats, not seconds, so tempo changes between the origin and the time are counted. At
// 120 BPM with the origin at 10 s (beat 20), 1.5 s gives beat 23, so 3 * 16 = 48 units.
double PianoRollTime::unitsAt (double secondsFromOrigin) const noexcept
{
    return (timeMap.beatsAt (origin + secondsFromOrigin) - beatAtOrigin) * gridUnitsPerBeat;
}

double PianoRollTime::secondsAt (double units) const noexcept
{
    return timeMap.secondsAt (beatAtOrigin + units / gridUnitsPerBeat) - origin;
}

double PianoRollTime::durationSeconds (double startUnits, double lengthUnits) const noexcept
{
    return secondsAt (startUnits + lengthUnits) - secondsAt (startUnits);
}

double PianoRollTime::lengthUnits (double startSeconds, double durationSeconds) const noexcept
{
    return unitsAt (startSeconds + durationSeconds) - unitsAt (startSeconds);
}

std::int64_t rollLengthFor (double units) noexcept
{
    // This test and the next come before the cast, since casting NaN or a value beyond the
    // integer's range is undefined.
    if (! std::isfinite (units) || units <= 0.0)
        return 0;
    if (units >= (double) maximumRollLength)
        return maximumRollLength;
    return (std::int64_t) units;
}

namespace
{
double roundHalfAway (double v) noexcept { return std::round (v); }
} // namespace

CustomPianoRollModel toCustomPianoRollModel (const std::vector<MidiNote>& notes, double clipLengthSeconds, double minimumNoteWidth,
                                             double noteWidthScale, std::optional<GridSubdivision> subdivision, const PianoRollTime& time,
                                             std::uint32_t color)
{
    CustomPianoRollModel model;
    model.notes.reserve (notes.size());
    // The first note of each id is kept.
    std::vector<std::string> ids;
    ids.reserve (notes.size());
    for (const auto& n : notes)
        ids.push_back (n.rollId());
    // Counted before the loop, which moves the ids out. A note later skipped for a non-finite time
    // still counts as the first of its id, so its repeats stay out too.
    const auto occurrences = textOccurrences (ids, [] (const std::string& id) -> std::string_view { return id; });
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (occurrences[i] > 1)
            continue;
        double start = time.unitsAt (n.startTime);
        double length = time.lengthUnits (n.startTime, n.duration);
        if (! std::isfinite (start) || ! std::isfinite (length))
            continue;
        if (n.isOnGrid)
        {
            start = roundHalfAway (start);
            length = roundHalfAway (length);
        }
        else if (subdivision)
        {
            // Only the start moves, and only when nearly on a step: with a step of 16, 32.06
            // becomes 32 while 32.3 stays.
            const auto step = gridStepUnits (*subdivision);
            const auto c = step * roundHalfAway (start / step);
            if (std::abs (start - c) < 0.1)
                start = c;
        }
        CustomPianoRollNote note;
        note.id = std::move (ids[i]);
        note.start = start;
        note.length = length;
        note.pitch = n.pitch;
        note.velocity = MidiNote::clampToMidi (n.velocity);
        note.color = color;
        note.isOnGrid = n.isOnGrid;
        note.startBars = n.startBars;
        note.startBeats = n.startBeats;
        note.startTicks = n.startTicks;
        note.endBars = n.endBars;
        note.endBeats = n.endBeats;
        note.endTicks = n.endTicks;
        model.notes.push_back (std::move (note));
    }
    model.length = rollLengthFor (time.unitsAt (clipLengthSeconds));
    model.height = pianoRollRowCount;
    model.minimumNoteWidth = minimumNoteWidth;
    model.noteWidthScale = noteWidthScale;
    return model;
}

std::string compositeNoteId (const std::string& clipId, const std::string& noteId)
{
    return clipId + std::string (multiClipNoteIdSeparator) + noteId;
}

bool isTemporaryNoteId (const std::string& id) noexcept
{
    return id.rfind (MidiNote::temporaryIdPrefix, 0) == 0;
}

std::optional<CompositeNoteId> parseCompositeNoteId (const std::string& id)
{
    if (isTemporaryNoteId (id))
        return std::nullopt;
    const auto at = id.find (multiClipNoteIdSeparator);
    if (at == std::string::npos)
        return std::nullopt;
    // The first separator divides the id, so "a::b::c" gives clip "a" and note "b::c"; a clip id
    // must not contain the separator itself.
    return CompositeNoteId { id.substr (0, at), id.substr (at + multiClipNoteIdSeparator.size()) };
}

CustomPianoRollModel buildMultiClipModel (const std::vector<PianoRollClip>& clips, double endSeconds, const PianoRollTime& time)
{
    CustomPianoRollModel model;
    std::size_t total = 0;
    for (const auto& c : clips)
        total += c.notes != nullptr ? c.notes->size() : 0;
    model.notes.reserve (std::max<std::size_t> (total, 512));
    for (const auto& clip : clips)
    {
        if (clip.notes == nullptr)
            continue;
        const auto clipOffset = clip.startTime - time.originSeconds();
        for (const auto& n : *clip.notes)
        {
            // A note before the origin is moved to it with its duration kept. NaN passes through
            // std::max in this argument order and is caught by the finite test below.
            const auto fromOrigin = std::max (n.startTime + clipOffset, 0.0);
            CustomPianoRollNote note;
            note.id = compositeNoteId (clip.id, n.rollId());
            note.start = time.unitsAt (fromOrigin);
            note.length = time.lengthUnits (fromOrigin, n.duration);
            if (! std::isfinite (note.start) || ! std::isfinite (note.length))
                continue;
            note.pitch = n.pitch;
            note.velocity = MidiNote::clampToMidi (n.velocity);
            note.color = clip.color;
            note.isOnGrid = n.isOnGrid;
            note.startBars = n.startBars;
            note.startBeats = n.startBeats;
            note.startTicks = n.startTicks;
            note.endBars = n.endBars;
            note.endBeats = n.endBeats;
            note.endTicks = n.endTicks;
            model.notes.push_back (std::move (note));
        }
    }
    const auto units = time.unitsAt (std::max (endSeconds - time.originSeconds(), 0.0));
    // Rounded up so that a last partial unit stays on the roll: 63.2 gives 64, where the
    // single-clip builder gives 63.
    model.length = std::max<std::int64_t> (rollLengthFor (std::isfinite (units) ? std::ceil (units) : units), 1);
    model.height = pianoRollRowCount;
    model.minimumNoteWidth = 8.0;
    model.noteWidthScale = 1.0;
    return model;
}

} // namespace korimbale
