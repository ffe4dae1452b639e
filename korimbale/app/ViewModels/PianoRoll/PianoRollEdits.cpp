#include "PianoRollEdits.h"

#include "../../Utils/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace korimbale
{
namespace
{
constexpr double unitTolerance = 0.1;

std::int64_t clampVelocity (std::int64_t v) noexcept { return std::clamp<std::int64_t> (v, 1, 127); }

bool finite (const CustomPianoRollNote& n) noexcept { return std::isfinite (n.start) && std::isfinite (n.length); }

// A note's start and length in seconds from its clip's start, kept inside the clip.
struct ClipPlace
{
    double start, length;
};

ClipPlace placeInClip (const CustomPianoRollNote& n, const PianoRollTime& time, double clipStart, double clipLength)
{
    const auto startUnits = std::max (n.start, 0.0);
    const auto lengthUnits = std::max (n.length, minimumNoteUnits);
    auto start = time.sessionSecondsAt (startUnits) - clipStart;
    auto length = time.durationSeconds (startUnits, lengthUnits);
    // A note dragged past the clip's end stays in the clip: its start is held
    // at the last sixty-fourth of a beat before the end.
    const auto endSession = clipStart + clipLength;
    const auto latest = time.map().secondsAfter (endSession, -minimumNoteUnits / gridUnitsPerBeat) - clipStart;
    start = std::clamp (start, 0.0, std::max (0.0, latest));
    if (! (length > 0.0))
        length = time.durationSeconds (time.unitsAt (start + clipStart - time.originSeconds()), minimumNoteUnits);
    return { start, length };
}

std::vector<std::string> splitAtUnderscores (const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (auto at = text.find ('_'); at != std::string::npos; at = text.find ('_', from))
    {
        parts.push_back (text.substr (from, at - from));
        from = at + 1;
    }
    parts.push_back (text.substr (from));
    return parts;
}

std::string sixDecimals (double v)
{
    char text[64];
    const auto [end, error] = std::to_chars (text, text + sizeof (text), v, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string (text, end) : std::string ("0.000000");
}

std::optional<std::int64_t> leadingInteger (const std::string& text)
{
    std::int64_t v = 0;
    const auto* begin = text.data();
    const auto [end, error] = std::from_chars (begin, begin + text.size(), v);
    if (error != std::errc() || end == begin)
        return std::nullopt;
    return v;
}
} // namespace

std::optional<NoteEditBatch> diffClipNotes (const std::vector<MidiNote>& clipNotes, const std::vector<CustomPianoRollNote>& reported,
                                            const PianoRollTime& time, double clipStart, double clipLength)
{
    if (! std::all_of (reported.begin(), reported.end(), finite) || ! std::isfinite (clipStart) || ! std::isfinite (clipLength))
        return std::nullopt;

    std::unordered_map<std::string, std::size_t> oldById;
    oldById.reserve (clipNotes.size() * 2);
    for (std::size_t i = 0; i < clipNotes.size(); ++i)
        oldById.emplace (clipNotes[i].id, i);

    NoteEditBatch batch;
    std::vector<bool> kept (clipNotes.size(), false);
    const auto clipOffset = clipStart - time.originSeconds();
    for (const auto& n : reported)
    {
        const auto pitch = MidiNote::clampToMidi (n.pitch);
        const auto velocity = clampVelocity (n.velocity);
        const auto found = oldById.find (n.id);
        if (found == oldById.end() || kept[found->second])
        {
            const auto place = placeInClip (n, time, clipStart, clipLength);
            batch.additions.push_back ({ place.start, place.length, pitch, velocity });
            continue;
        }
        kept[found->second] = true;
        const auto& old = clipNotes[found->second];
        const auto oldStart = time.unitsAt (old.startTime + clipOffset);
        const auto oldLength = time.lengthUnits (old.startTime + clipOffset, old.duration);
        const bool startChanged = ! (std::abs (n.start - oldStart) <= unitTolerance);
        const bool lengthChanged = ! (std::abs (n.length - oldLength) <= unitTolerance);
        if (! startChanged && ! lengthChanged && pitch == old.pitch && velocity == clampVelocity (old.velocity))
            continue;
        const auto place = placeInClip (n, time, clipStart, clipLength);
        const double start = startChanged ? place.start : old.startTime;
        const double length = lengthChanged ? place.length : old.duration;
        batch.changes.push_back ({ old.id, start, length, pitch, velocity });
    }
    for (std::size_t i = 0; i < clipNotes.size(); ++i)
        if (! kept[i])
            batch.deletions.push_back (clipNotes[i].id);
    return batch;
}

std::map<std::string, std::vector<CustomPianoRollNote>> splitMultiClipReport (const std::vector<CustomPianoRollNote>& reported,
                                                                              const std::vector<PianoRollClip>& clips,
                                                                              const PianoRollTime& time,
                                                                              const std::optional<std::string>& focusedClipId,
                                                                              const std::string& panelClipId)
{
    std::map<std::string, std::vector<CustomPianoRollNote>> groups;
    std::map<std::string, const PianoRollClip*> byId;
    for (const auto& c : clips)
    {
        groups[c.id];
        byId[c.id] = &c;
    }
    const auto focused = focusedClipId && byId.count (*focusedClipId) > 0 ? focusedClipId : std::nullopt;

    for (const auto& n : reported)
    {
        if (isTemporaryNoteId (n.id))
        {
            std::string target;
            if (focused)
                target = *focused;
            else
            {
                // The clip under the note: the latest that starts at or before it.
                const auto at = time.sessionSecondsAt (n.start);
                const PianoRollClip* under = nullptr;
                for (const auto& c : clips)
                    if (c.startTime <= at + 1e-9 && (under == nullptr || c.startTime >= under->startTime))
                        under = &c;
                target = under != nullptr ? under->id : (byId.count (panelClipId) > 0 ? panelClipId : std::string());
            }
            if (! target.empty())
                groups[target].push_back (n);
            continue;
        }
        const auto parts = parseCompositeNoteId (n.id);
        if (! parts || byId.count (parts->clipId) == 0)
            continue;
        auto plain = n;
        plain.id = parts->noteId;
        groups[parts->clipId].push_back (std::move (plain));
    }
    return groups;
}

std::string engineNoteIdFor (const std::string& noteId, const std::vector<MidiNote>& clipNotes, double clipStart)
{
    const auto parts = splitAtUnderscores (noteId);
    if (parts.size() < 3)
        return noteId;
    const auto time = parseDouble (parts[1]);
    if (! time || ! std::isfinite (*time))
        return noteId;
    const auto formatted = [&] (double t) { return parts[0] + "_" + sixDecimals (std::max (0.0, t)) + "_" + parts[2]; };

    // The clip's own note of that id tells where it starts.
    for (const auto& n : clipNotes)
        if (n.id == noteId)
            return formatted (n.startTime);

    const auto pitch = leadingInteger (parts[0]);
    const auto velocity = leadingInteger (parts[2]);
    const auto holds = [&] (double t) {
        return std::any_of (clipNotes.begin(), clipNotes.end(), [&] (const MidiNote& n) {
            return pitch && velocity && n.pitch == *pitch && n.velocity == *velocity && std::abs (n.startTime - t) < 0.0001;
        });
    };
    if (! holds (*time) && holds (*time - clipStart))
        return formatted (*time - clipStart);
    return formatted (*time);
}

QuantizeRequest quantizeRequestFor (GridSubdivision g) noexcept
{
    switch (g)
    {
        case GridSubdivision::whole:
            return { "1 beat", 1.0 };
        case GridSubdivision::half:
            return { "1 beat", 0.5 };
        case GridSubdivision::quarter:
            return { "1 beat", 0.0 };
        case GridSubdivision::eighth:
            return { "1/2 beat", 0.0 };
        case GridSubdivision::sixteenth:
            return { "1/4 beat", 0.0 };
        case GridSubdivision::thirtySecond:
            return { "1/8 beat", 0.0 };
    }
    return { "1 beat", 0.0 };
}

std::optional<double> barSnappedStart (const MusicalTimeMap& map, double clipStart, double startSeconds, double barFraction) noexcept
{
    if (! (barFraction > 0.0) || ! std::isfinite (startSeconds))
        return std::nullopt;
    const auto beat = map.beatsAt (clipStart + startSeconds);
    const auto bar = map.barBeatAt (beat).bar;
    // The lines of this bar and the next: the bar lines and, for half bars, the middle of each bar.
    double best = beat, bestDistance = INFINITY;
    for (auto b = bar - 1; b <= bar + 1; ++b)
    {
        const auto from = map.beatOfBar (b), to = map.beatOfBar (b + 1);
        const auto parts = (int) std::lround (1.0 / barFraction);
        for (int i = 0; i <= parts; ++i)
        {
            const auto line = from + (to - from) * i / parts;
            const auto distance = std::abs (line - beat);
            if (distance < bestDistance - 1e-9 || (std::abs (distance - bestDistance) <= 1e-9 && line > best))
            {
                best = line;
                bestDistance = distance;
            }
        }
    }
    if (bestDistance <= 0.01)
        return std::nullopt;
    return std::max (0.0, map.secondsAt (best) - clipStart);
}

std::vector<std::optional<MidiNote>> findQuantizedNotes (const std::vector<MidiNote>& recorded, const std::vector<MidiNote>& now,
                                                         const MusicalTimeMap& map, double clipStart)
{
    std::vector<std::optional<MidiNote>> found (recorded.size());
    std::vector<bool> claimed (now.size(), false);
    for (std::size_t r = 0; r < recorded.size(); ++r)
    {
        const auto& was = recorded[r];
        const auto wasBeat = map.beatsAt (clipStart + was.startTime);
        std::optional<std::size_t> best;
        double bestDistance = 1.0;
        for (std::size_t i = 0; i < now.size(); ++i)
        {
            if (claimed[i] || now[i].pitch != was.pitch || now[i].velocity != was.velocity)
                continue;
            const auto distance = std::abs (map.beatsAt (clipStart + now[i].startTime) - wasBeat);
            if (distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }
        if (best)
        {
            claimed[*best] = true;
            found[r] = now[*best];
        }
    }
    return found;
}

std::vector<CopiedNote> copyNotes (const std::vector<CustomPianoRollNote>& notes, const std::set<std::string>& selected)
{
    std::vector<CopiedNote> copied;
    double earliest = INFINITY;
    for (const auto& n : notes)
        if (selected.count (n.id) > 0 && finite (n))
            earliest = std::min (earliest, n.start);
    for (const auto& n : notes)
        if (selected.count (n.id) > 0 && finite (n))
            copied.push_back ({ n.start - earliest, n.length, MidiNote::clampToMidi (n.pitch), clampVelocity (n.velocity) });
    return copied;
}

std::vector<NoteEditBatch::Addition> pasteAdditions (const std::vector<CopiedNote>& copied, double cursorUnits, const PianoRollTime& time,
                                                     double clipStart, double clipLength)
{
    std::vector<NoteEditBatch::Addition> additions;
    if (! std::isfinite (cursorUnits))
        return additions;
    for (const auto& c : copied)
    {
        const auto units = cursorUnits + c.offsetUnits;
        const auto start = time.sessionSecondsAt (units) - clipStart;
        if (! std::isfinite (start) || start < -1e-9 || start >= clipLength)
            continue;
        const auto length = time.durationSeconds (units, std::max (c.lengthUnits, minimumNoteUnits));
        additions.push_back ({ std::max (0.0, start), length, c.pitch, c.velocity });
    }
    return additions;
}

std::set<std::string> pastedNoteIds (const std::vector<NoteEditBatch::Addition>& pasted, const std::vector<MidiNote>& before,
                                     const std::vector<MidiNote>& now)
{
    std::set<std::string> old;
    for (const auto& n : before)
        old.insert (n.id);
    std::set<std::string> ids;
    for (const auto& a : pasted)
        for (const auto& n : now)
            if (old.count (n.id) == 0 && ids.count (n.id) == 0 && n.pitch == a.pitch && n.velocity == a.velocity
                && std::abs (n.startTime - a.startTime) < 0.001 && std::abs (n.duration - a.length) < 0.001)
            {
                ids.insert (n.id);
                break;
            }
    return ids;
}

} // namespace korimbale
