/*
 * Turns what a piano roll holds, in grid units and roll ids, into note operations in seconds from
 * a clip's start. The functions are free and keep no state between calls, so the caller carries
 * results from one to the next. clipEditsFor takes a finished gesture's batch and sorts it by
 * clip. For the clipboard, copyNotes feeds pasteAdditions, and pastedNoteIds later finds the notes
 * those additions became by comparing the clip before and after. For quantising,
 * quantizeRequestFor gives the bar fraction that barSnappedStart takes, and findQuantizedNotes
 * pairs notes recorded earlier with those there now.
 */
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
std::int64_t clampVelocity (std::int64_t v) noexcept { return std::clamp<std::int64_t> (v, 1, 127); }

// A note failing this is left out of copyNotes; a start of minus infinity would otherwise become
// the earliest one, from which the offsets are counted.
bool finite (const CustomPianoRollNote& n) noexcept { return std::isfinite (n.start) && std::isfinite (n.length); }

// Gives at least one part, and keeps empty ones: "60_1.5_100" yields three parts, "a__b" yields
// "a", "" and "b", and a text without an underscore comes back whole.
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

// std::to_chars ignores the locale, so the decimal sign is a point everywhere and ids compare
// equal as text. A number that needs more than 64 characters comes back as "0.000000".
std::string sixDecimals (double v)
{
    char text[64];
    const auto [end, error] = std::to_chars (text, text + sizeof (text), v, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string (text, end) : std::string ("0.000000");
}

// Reads digits from the very start and ignores what follows them, so "100x" gives 100. Empty text,
// a leading space or plus sign, or a number beyond 64 bits gives none.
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

std::optional<std::map<std::string, NoteEditBatch>> clipEditsFor (const RollEditBatch& edits, const std::vector<PianoRollClip>& clips,
                                                                  const PianoRollTime& time, const std::optional<std::string>& focusedClipId,
                                                                  const std::string& panelClipId)
{
    // All values are checked before any batch is built, so one bad number refuses the whole
    // gesture instead of applying half of it. None is therefore different from an empty map, which
    // means that no clip was touched.
    for (const auto& a : edits.additions)
        if (! std::isfinite (a.start) || ! std::isfinite (a.length))
            return std::nullopt;
    for (const auto& m : edits.moves)
        if (! std::isfinite (m.start))
            return std::nullopt;
    for (const auto& r : edits.resizes)
        if (! std::isfinite (r.length))
            return std::nullopt;

    // The pointers lead into `clips`, which must stay unchanged during the call. A clip with a
    // start or duration that is not finite is left out, and edits that name it are then passed
    // over like those of an unknown clip.
    std::map<std::string, const PianoRollClip*> byId;
    for (const auto& c : clips)
        if (std::isfinite (c.startTime) && std::isfinite (c.duration))
            byId[c.id] = &c;
    // Counts the clips left out above as well, because the form of the roll ids depends on how
    // many clips the roll was given, not on how many are usable.
    const bool multi = clips.size() >= 2;

    // The clip and note a roll id names, found through one table per clip.
    std::map<std::string, std::unordered_map<std::string, const MidiNote*>> notesByRollId;
    const auto noteOf = [&] (const std::string& rollId) -> std::pair<const PianoRollClip*, const MidiNote*> {
        std::string clipId, noteId = rollId;
        if (multi)
        {
            const auto parts = parseCompositeNoteId (rollId);
            if (! parts)
                return { nullptr, nullptr };
            clipId = parts->clipId;
            noteId = parts->noteId;
        }
        else if (! clips.empty())
            clipId = clips.front().id;
        const auto clip = byId.find (clipId);
        if (clip == byId.end() || clip->second->notes == nullptr)
            return { nullptr, nullptr };
        // Filled on the first id that names the clip, so a large selection costs one pass over the
        // clip's notes instead of one per edit. If two notes share a roll id, emplace keeps the
        // first.
        auto& table = notesByRollId[clipId];
        if (table.empty())
            for (const auto& n : *clip->second->notes)
                table.emplace (n.rollId(), &n);
        const auto found = table.find (noteId);
        return { clip->second, found != table.end() ? found->second : nullptr };
    };
    const auto refOf = [] (const MidiNote& n) { return NoteRef { n.id, n.uid }; };
    const auto latestStart = [&time] (const PianoRollClip& c) {
        // A note dragged past the clip's end stays in the clip: its start is held
        // at the last sixty-fourth of a beat before the end.
        const auto end = c.startTime + c.duration;
        // The lower bound of 0 matters for a clip shorter than the minimum note: std::clamp in
        // startInClip needs an upper limit that is not below its lower one.
        return std::max (0.0, time.map().secondsAfter (end, -minimumNoteUnits / gridUnitsPerBeat) - c.startTime);
    };
    // For a clip that starts at 10 s and lasts 4 s, a position at session second 8 gives 0, one at
    // 12 gives 2, and one at 20 gives the latest start, just under 4.
    const auto startInClip = [&] (double units, const PianoRollClip& c) {
        return std::clamp (time.sessionSecondsAt (std::max (units, 0.0)) - c.startTime, 0.0, latestStart (c));
    };
    // The start is passed along with the length because the seconds a number of grid units takes
    // can depend on where in the session they lie.
    const auto lengthFrom = [&] (double startUnits, double lengthUnits) {
        return time.durationSeconds (std::max (startUnits, 0.0), std::max (lengthUnits, minimumNoteUnits));
    };
    // A change of a note the engine knows by its id carries only what changed;
    // one it knows by its values carries them all.
    const auto changeOf = [] (const MidiNote& n, NoteEditBatch::Change c) {
        if (! n.uid)
        {
            c.startTime = c.startTime.value_or (n.startTime);
            c.length = c.length.value_or (n.duration);
            c.pitch = c.pitch.value_or (n.pitch);
            c.velocity = c.velocity.value_or (std::clamp<std::int64_t> (n.velocity, 1, 127));
        }
        return c;
    };

    std::map<std::string, NoteEditBatch> batches;
    // One entry for each note, whatever of it changed.
    std::unordered_map<const MidiNote*, std::size_t> changeAt;
    // Runs in step with each batch's `changes`: entry i here is the note that change i belongs to.
    // The last loop relies on this, so the two must be appended together.
    std::map<std::string, std::vector<const MidiNote*>> changedNotes;
    // The reference points into a vector and holds only until the next entry is added to that
    // clip's changes, so callers assign through it at once. A note both moved and resized gets one
    // entry with both values.
    const auto change = [&] (const PianoRollClip& clip, const MidiNote& n) -> NoteEditBatch::Change& {
        auto& batch = batches[clip.id];
        if (const auto it = changeAt.find (&n); it != changeAt.end())
            return batch.changes[it->second];
        changeAt[&n] = batch.changes.size();
        changedNotes[clip.id].push_back (&n);
        batch.changes.push_back ({ refOf (n), std::nullopt, std::nullopt, std::nullopt, std::nullopt });
        return batch.changes.back();
    };

    for (const auto& id : edits.removals)
        if (const auto [clip, note] = noteOf (id); note != nullptr)
            batches[clip->id].deletions.push_back (refOf (*note));
    for (const auto& m : edits.moves)
        if (const auto [clip, note] = noteOf (m.id); note != nullptr)
        {
            auto& c = change (*clip, *note);
            c.startTime = startInClip (m.start, *clip);
            c.pitch = MidiNote::clampToMidi (m.pitch);
        }
    for (const auto& r : edits.resizes)
        if (const auto [clip, note] = noteOf (r.id); note != nullptr)
        {
            // A stored start counts from the clip while the roll counts from the session origin,
            // so the clip's start is added and the origin taken off before converting to units.
            const auto startUnits = time.unitsAt (note->startTime + clip->startTime - time.originSeconds());
            change (*clip, *note).length = lengthFrom (startUnits, r.length);
        }
    for (const auto& v : edits.velocities)
        if (const auto [clip, note] = noteOf (v.id); note != nullptr)
            change (*clip, *note).velocity = std::clamp<std::int64_t> (v.velocity, 1, 127);

    // A focused clip that is not in the table counts as no focus, which lets the choice by start
    // time below decide.
    const auto focused = focusedClipId && byId.count (*focusedClipId) > 0 ? focusedClipId : std::nullopt;
    for (const auto& a : edits.additions)
    {
        const PianoRollClip* target = nullptr;
        if (! multi)
            target = clips.empty() || byId.count (clips.front().id) == 0 ? nullptr : byId[clips.front().id];
        else if (focused)
            target = byId[*focused];
        else
        {
            // With clips starting at 0, 4 and 8 s, a note at 5 s goes to the one at 4. The clip's
            // end is not looked at here; startInClip pulls the start back inside afterwards. Of
            // clips with equal starts the later in the list wins, and 1e-9 absorbs rounding at a
            // clip's edge.
            const auto at = time.sessionSecondsAt (a.start);
            for (const auto& c : clips)
                if (byId.count (c.id) > 0 && c.startTime <= at + 1e-9 && (target == nullptr || c.startTime >= target->startTime))
                    target = &c;
            if (target == nullptr && byId.count (panelClipId) > 0)
                target = byId[panelClipId];
        }
        // An addition with no clip to take it is dropped, while the rest of the gesture still goes
        // through.
        if (target == nullptr)
            continue;
        batches[target->id].additions.push_back ({ startInClip (a.start, *target), lengthFrom (a.start, a.length),
                                                   MidiNote::clampToMidi (a.pitch), std::clamp<std::int64_t> (a.velocity, 1, 127) });
    }

    // Done last, when moves, resizes and velocities have all been merged, so that only values no
    // edit has set are filled from the note.
    for (auto& [clipId, batch] : batches)
        for (std::size_t i = 0; i < batch.changes.size(); ++i)
            batch.changes[i] = changeOf (*changedNotes[clipId][i], batch.changes[i]);
    return batches;
}

std::string engineNoteIdFor (const std::string& noteId, const std::vector<MidiNote>& clipNotes, double clipStart)
{
    // With a clip at 4 s holding pitch 60, velocity 100 at 1.5 s, the id "60_5.5_100" matches
    // nothing at 5.5 but does at 5.5 - 4, and becomes "60_1.500000_100". Parts after the third are
    // not carried over.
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
    // Clip time is tried first, so an id that fits both readings keeps its time.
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
    // Written as a negated comparison so that a NaN fraction is refused along with zero and
    // negative ones.
    if (! (barFraction > 0.0) || ! std::isfinite (startSeconds))
        return std::nullopt;
    const auto beat = map.beatsAt (clipStart + startSeconds);
    const auto bar = map.barBeatAt (beat).bar;
    // The lines of this bar and the next: the bar lines and, for half bars, the middle of each bar.
    double best = beat, bestDistance = INFINITY;
    // In 4/4 with half bars, a note 1.2 beats into its bar has lines at 0, 2 and 4; the nearest is
    // 2, at 0.8 beats. A note at 1 ties between 0 and 2 and goes to 2. Neighbouring bars share a
    // line, and meeting it twice changes nothing.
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
    // The nearest line can lie before the clip, in which case the note goes to the clip's start.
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
        // Also the search limit: the comparison is strict, so a note exactly one beat away is not
        // matched.
        double bestDistance = 1.0;
        for (std::size_t i = 0; i < now.size(); ++i)
        {
            // Claiming makes the order of `recorded` matter. Of two equal notes recorded at beats
            // 1.0 and 1.3 and now at 1.0 and 1.25, the first takes 1.0 and the second is left with
            // 1.25.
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
    // Needs a pass of its own, because the notes need not be sorted by start. Selected starts of
    // 20, 16 and 28 become offsets 4, 0 and 12.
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
        // A start a hair below zero from rounding counts as the clip's start and is raised to 0
        // further down.
        const auto start = time.sessionSecondsAt (units) - clipStart;
        if (! std::isfinite (start) || start < -1e-9 || start >= clipLength)
            continue;
        // Measured from the pasted position, not the copied one, so the length in seconds follows
        // the time at the cursor.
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
        old.insert (n.rollId());
    std::set<std::string> ids;
    // A note already in `ids` is not taken again, so two identical additions find two different
    // notes. An addition without a match adds nothing.
    for (const auto& a : pasted)
        for (const auto& n : now)
            if (old.count (n.rollId()) == 0 && ids.count (n.rollId()) == 0 && n.pitch == a.pitch && n.velocity == a.velocity
                && std::abs (n.startTime - a.startTime) < 0.001 && std::abs (n.duration - a.length) < 0.001)
            {
                ids.insert (n.rollId());
                break;
            }
    return ids;
}

} // namespace korimbale
