/*
 * Turns mouse and key input on a piano roll into note edits. mouseDown decides by hit test which
 * gesture begins and clears the previous one's state; mouseDrag updates previews, the selection
 * band or, for a resize, the notes themselves; mouseUp finishes and reports. Notes are not written
 * here: a changed copy goes to host.setNotes, and host.edited receives a batch naming what
 * changed, after setNotes. VelocityLaneDrag is a separate helper with its own order of calls:
 * begin, drag with previewVelocity for drawing, then end, which returns its batch to the caller.
 */
#include "PianoRollGestures.h"

#include "PianoRollEdits.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace korimbale
{

// Row 0 is pitch 127 and pitches fall downwards: with rows 10 high, y = 25 is row 2, pitch 125.
// The row is clamped before the cast because converting a huge double to an integer is undefined;
// the outer clamp then brings it into 0 to 127.
std::int64_t RollGeometry::pitchAt (double y) const noexcept
{
    if (! (rowHeight > 0.0) || ! std::isfinite (y))
        return 0;
    const auto row = std::trunc (y / rowHeight);
    return std::clamp<std::int64_t> (127 - (std::int64_t) std::clamp (row, -1.0, 200.0), 0, 127);
}

// Very short notes are widened to a minimum that grows with the zoom, so they can still be seen
// and hit. Hit testing and the selection band use this same rectangle.
RollRect RollGeometry::noteRect (const CustomPianoRollNote& n) const noexcept
{
    const auto z = zoom();
    return { xOf (n.start), yOf (n.pitch), std::max (z * minimumNoteWidth, noteWidthScale * xOf (n.length)), rowHeight };
}

PianoRollGestures::PianoRollGestures (const CustomPianoRollModel& m, std::set<std::string>& s, Host h) : model (m),
                                                                                                         selection (s),
                                                                                                         host (std::move (h)) {}

std::optional<PianoRollGestures::Hit> PianoRollGestures::hitTest (RollPoint p) const
{
    // The last note drawn lies on top.
    for (std::size_t i = model.notes.size(); i-- > 0;)
    {
        const auto r = geometry.noteRect (model.notes[i]);
        // The search stops at the topmost note under the point, so the resize handle of a note
        // covered by another cannot be reached there.
        if (r.contains (p))
            return Hit { i, resizeMode && p.x >= r.x + r.width - handleWidth };
    }
    return std::nullopt;
}

std::optional<RollRect> PianoRollGestures::selectionBox() const
{
    if (! selecting)
        return std::nullopt;
    // The band may be dragged in any direction, so the corner is the smaller of each coordinate
    // and the sizes are absolute.
    return RollRect { std::min (downAt.x, boxEnd.x), std::min (downAt.y, boxEnd.y), std::abs (boxEnd.x - downAt.x), std::abs (boxEnd.y - downAt.y) };
}

// The selection changes in this class through here, so the preview stops whenever a non-empty
// selection becomes empty. Replacing one selection by another, or emptying an empty one, does not
// stop it.
void PianoRollGestures::setSelection (std::set<std::string> ids)
{
    const bool emptied = ! selection.empty() && ids.empty();
    selection = std::move (ids);
    if (emptied && host.stopPreview)
        host.stopPreview();
}

void PianoRollGestures::mouseDown (RollPoint p, Modifiers)
{
    downAt = p;
    boxEnd = p;
    moved = false;
    dragging = copying = selecting = false;
    offset = {};
    ghosts.clear();
    downNote.reset();
    if (const auto hit = hitTest (p))
    {
        downNote = hit->index;
        if (hit->onHandle)
        {
            gesture = Gesture::resize;
            const auto& note = model.notes[hit->index];
            resizing = note.id;
            // Grabbing the handle of an unselected note makes it the sole selection, and this must
            // come before the starts are recorded: the resize applies to whatever is selected at
            // that point.
            if (selection.count (note.id) == 0)
                setSelection ({ note.id });
            resizeStarts.clear();
            for (const auto& n : model.notes)
                if (selection.count (n.id) > 0)
                    resizeStarts.push_back ({ n.id, { n.start, n.length } });
            resizeStartLength = note.length;
            return;
        }
        // The selection is left alone for now, since a press may turn out to be a tap or a drag,
        // and the two treat it differently.
        gesture = Gesture::note;
        return;
    }
    gesture = Gesture::background;
}

// The distance is rounded, not the position, so a note off the grid keeps its remainder: a drag of
// 3.3 units counts as 3.3125 and takes 1.1 to 4.4125. Upward drags have negative y and raise the
// pitch; with rows 10 high, t.y = -24 means two rows up.
PianoRollGestures::Moved PianoRollGestures::movedPosition (double start, std::int64_t pitch, RollPoint t) const
{
    const auto rows = std::round (t.y / -geometry.rowHeight);
    const auto units = std::round (geometry.unitsAt (t.x) * 16.0) * 0.0625;
    return { std::max (start + units, 0.0), std::clamp<std::int64_t> (pitch + (std::int64_t) rows, 0, 127) };
}

// Needs downNote to hold a valid index. Every position during the drag is worked out from the
// starts recorded here, so rounding does not add up from one mouse move to the next.
void PianoRollGestures::beginNoteDrag()
{
    dragging = true;
    const auto& note = model.notes[*downNote];
    if (selection.count (note.id) == 0)
        setSelection ({ note.id });
    dragStarts.clear();
    for (const auto& n : model.notes)
        if (selection.count (n.id) > 0)
            dragStarts.push_back ({ n.id, { n.start, n.pitch } });
}

void PianoRollGestures::mouseDrag (RollPoint p, Modifiers mods)
{
    const RollPoint t { p.x - downAt.x, p.y - downAt.y };
    const auto distance = std::hypot (t.x, t.y);
    switch (gesture)
    {
        case Gesture::none:
            return;
        case Gesture::resize:
        {
            if (! resizing)
                return;
            // noteRect stretches widths by noteWidthScale, so the pointer distance is divided by
            // it too and the note's right edge follows the pointer. The small floor prevents a
            // division by zero.
            const auto perUnit = std::max (geometry.pointsPerUnit * geometry.noteWidthScale, 1e-9);
            const auto delta = t.x / perUnit;
            const auto L = (double) model.length;
            std::unordered_map<std::string, std::pair<double, double>> starts (resizeStarts.begin(), resizeStarts.end());
            auto notes = model.notes;
            bool changed = false;
            for (auto& n : notes)
            {
                const auto s = starts.find (n.id);
                if (s == starts.end())
                    continue;
                const auto [s0, l0] = s->second;
                // All selected notes grow by the same amount, but each stops at the roll's end.
                // With L = 64, a note at 60 of length 2 dragged by 5 would reach 7 and is held at
                // 4. The minimum wins for a note that starts at or past the end.
                const auto length = std::min (std::max (l0 + delta, minimumNoteUnits), std::max (L - s0, minimumNoteUnits));
                if (std::abs (length - n.length) > 0.00001)
                {
                    n.length = length;
                    changed = true;
                }
            }
            moved = moved || distance > 0.0;
            // A resize shows live through setNotes and skips it when no length differs;
            // host.edited waits for the release, so one drag makes one edit.
            if (changed && host.setNotes)
                host.setNotes (std::move (notes));
            return;
        }
        case Gesture::note:
        {
            // A press that wanders less than 2 points stays a tap. Once dragging has begun the
            // limit no longer applies, so the note can be brought back to where it was.
            if (! dragging && distance < 2.0)
                return;
            if (! dragging)
                beginNoteDrag();
            moved = true;
            // Read anew on every move, so pressing or releasing the copy key midway switches
            // between ghosts and an offset of the originals. The model stays as it is in both
            // cases until the release.
            copying = mods.copy;
            if (copying)
            {
                offset = {};
                ghosts.clear();
                for (const auto& [id, start] : dragStarts)
                    for (const auto& n : model.notes)
                        if (n.id == id)
                        {
                            auto ghost = n;
                            const auto m = movedPosition (start.first, start.second, t);
                            ghost.id = "ghost";
                            ghost.start = m.start;
                            ghost.pitch = m.pitch;
                            ghost.color = newNoteColour;
                            ghosts.push_back (std::move (ghost));
                            break;
                        }
            }
            else
            {
                ghosts.clear();
                // Drawn where the commit will put them: whole rows, sixteenths of a unit.
                offset = { geometry.xOf (std::round (geometry.unitsAt (t.x) * 16.0) * 0.0625), -std::round (t.y / -geometry.rowHeight) * geometry.rowHeight };
            }
            return;
        }
        case Gesture::background:
        {
            // With the pencil, a drag does nothing; the note is placed at the point pressed when
            // the button is released.
            if (pencilMode)
                return;
            if (! selecting && distance < 5.0)
                return;
            moved = true;
            if (! selecting)
            {
                selecting = true;
                setSelection ({});
            }
            boxEnd = p;
            selectWithBox();
            return;
        }
    }
}

void PianoRollGestures::selectWithBox()
{
    const auto box = selectionBox();
    if (! box)
        return;
    std::set<std::string> hit;
    for (const auto& n : model.notes)
        if (box->intersects (geometry.noteRect (n)))
            hit.insert (n.id);
    // Replaces the selection rather than adding to it, so notes the band no longer touches drop
    // out as it shrinks.
    setSelection (std::move (hit));
}

void PianoRollGestures::commitDrag (RollPoint t, bool copy)
{
    std::unordered_map<std::string, std::pair<double, std::int64_t>> starts (dragStarts.begin(), dragStarts.end());
    // New notes are appended to this copy while the loop below walks model.notes, so a copy is not
    // itself copied again.
    auto notes = model.notes;
    RollEditBatch batch;
    if (copy)
    {
        for (const auto& n : model.notes)
        {
            const auto s = starts.find (n.id);
            if (s == starts.end())
                continue;
            const auto m = movedPosition (s->second.first, s->second.second, t);
            CustomPianoRollNote c;
            // Without a host id the number comes from the growing note count, so several copies
            // made in one drag get different ids.
            c.id = host.newNoteId ? host.newNoteId() : std::string (MidiNote::temporaryIdPrefix) + std::to_string (notes.size());
            c.start = m.start;
            c.length = n.length;
            c.pitch = m.pitch;
            c.velocity = MidiNote::clampToMidi (n.velocity);
            c.color = n.color;
            batch.additions.push_back ({ c.start, c.length, c.pitch, c.velocity });
            notes.push_back (std::move (c));
        }
    }
    else
    {
        for (auto& n : notes)
        {
            const auto s = starts.find (n.id);
            if (s == starts.end())
                continue;
            const auto m = movedPosition (s->second.first, s->second.second, t);
            // A note that lands where it began is no edit.
            if (m.start == n.start && m.pitch == n.pitch)
                continue;
            n.start = m.start;
            n.pitch = m.pitch;
            batch.moves.push_back ({ n.id, n.start, n.pitch });
        }
    }
    // A drag that ends with nothing moved reaches neither callback, so it leaves no empty edit
    // behind.
    if (batch.empty())
        return;
    if (host.setNotes)
        host.setNotes (notes);
    if (host.edited)
        host.edited (batch);
}

void PianoRollGestures::tapNote (std::size_t index, Modifiers mods)
{
    const auto& note = model.notes[index];
    auto ids = selection;
    if (mods.toggle)
    {
        if (ids.erase (note.id) == 0)
            ids.insert (note.id);
    }
    else
        ids = { note.id };
    // The host callbacks may replace the model's notes, which would leave the reference dangling,
    // so a copy is used from here on.
    const auto copy = note;
    if (host.previewNote)
        host.previewNote (copy);
    // Comes after the preview starts: when a toggle removes the last selected note, setSelection
    // then stops that preview. The other way round, the note would go on sounding after the
    // selection was emptied.
    setSelection (std::move (ids));
    if (host.cursorMoved)
        host.cursorMoved (copy.start);
}

void PianoRollGestures::placeNote (RollPoint at, bool snapped)
{
    auto start = geometry.unitsAt (at.x);
    if (snapped)
    {
        const auto step = gridStepUnits (subdivision);
        // Rounds down to the step that holds the pointer: with a step of 4, 10.5 becomes 8. The
        // 1e-9 keeps a position on a grid line from falling to the step before through rounding.
        start = step * std::floor (start / step + 1e-9);
        // A member, so the step also remains as the length for a later placement that is not
        // snapped.
        newNoteLength = step;
    }
    CustomPianoRollNote note;
    note.id = host.newNoteId ? host.newNoteId() : std::string (MidiNote::temporaryIdPrefix) + "new";
    note.start = std::max (start, 0.0);
    note.length = newNoteLength;
    note.pitch = geometry.pitchAt (at.y);
    note.velocity = 80;
    note.color = newNoteColour;
    RollEditBatch batch;
    // Must be filled before the note is moved into the list below.
    batch.additions.push_back ({ note.start, note.length, note.pitch, note.velocity });
    auto notes = model.notes;
    notes.push_back (std::move (note));
    if (host.setNotes)
        host.setNotes (notes);
    if (host.edited)
        host.edited (batch);
}

void PianoRollGestures::mouseUp (RollPoint p, Modifiers mods)
{
    const auto finished = gesture;
    // Cleared before any callback runs, so a further release without a press does nothing.
    gesture = Gesture::none;
    const RollPoint t { p.x - downAt.x, p.y - downAt.y };
    switch (finished)
    {
        case Gesture::none:
            return;
        case Gesture::resize:
        {
            resizing.reset();
            // The final lengths are read from model.notes, so the batch depends on the host having
            // put the notes from setNotes into the model during the drag.
            RollEditBatch batch;
            // The notes whose length the drag changed, and nothing else of them.
            for (const auto& [id, before] : resizeStarts)
                for (const auto& n : model.notes)
                    if (n.id == id && std::abs (n.length - before.second) > 0.00001)
                        batch.resizes.push_back ({ n.id, n.length });
            resizeStarts.clear();
            if (moved && ! batch.empty() && host.edited)
                host.edited (batch);
            return;
        }
        case Gesture::note:
            if (dragging)
            {
                // The copy key as held at the release decides between copying and moving, whatever
                // the last preview showed. dragStarts is cleared only after this, because the
                // commit works from it.
                commitDrag (t, mods.copy);
                dragging = copying = false;
                offset = {};
                ghosts.clear();
                dragStarts.clear();
            }
            else if (downNote && *downNote < model.notes.size())
                tapNote (*downNote, mods);
            return;
        case Gesture::background:
            if (pencilMode)
            {
                placeNote (downAt, true);
                return;
            }
            if (selecting)
            {
                boxEnd = p;
                // Has to run while `selecting` is still set, since selectionBox gives nothing
                // without it.
                selectWithBox();
                // A band that caught nothing leaves the selection empty; it
                // never makes a note.
                selecting = false;
                return;
            }
            setSelection ({});
            if (host.cursorMoved)
                host.cursorMoved (std::max (geometry.unitsAt (downAt.x), 0.0));
            return;
    }
}

// False means that nothing was selected and nothing was done. The kept notes are gathered before
// the selection is cleared, and it is cleared before setNotes, so it does not name notes that are
// gone.
bool PianoRollGestures::deletePressed()
{
    if (selection.empty())
        return false;
    std::vector<CustomPianoRollNote> kept;
    kept.reserve (model.notes.size());
    RollEditBatch batch;
    for (const auto& n : model.notes)
        if (selection.count (n.id) == 0)
            kept.push_back (n);
        else
            batch.removals.push_back (n.id);
    setSelection ({});
    if (host.setNotes)
        host.setNotes (kept);
    if (host.edited && ! batch.empty())
        host.edited (batch);
    return true;
}

//==============================================================================
double VelocityLaneDrag::barHeight (double v, double laneHeight) noexcept
{
    // Velocity 1 stands 12 high and 127 reaches 8 below the lane's top: in a lane of 100 that is
    // 12 and 92, with 64 at 52.
    return 12.0 + (laneHeight - 20.0) * (std::clamp (v, 1.0, 127.0) - 1.0) / 126.0;
}

void VelocityLaneDrag::begin (const CustomPianoRollModel& model, const std::set<std::string>& selection, const std::string& id, double y,
                              double laneHeight)
{
    const auto note = std::find_if (model.notes.begin(), model.notes.end(), [&] (const CustomPianoRollNote& n) { return n.id == id; });
    if (note == model.notes.end())
        return;
    noteId = id;
    startVelocity = note->velocity;
    preview = (double) startVelocity;
    startY = y;
    // Keeps the divisor in drag, height - 20, at 1 or more.
    height = std::max (laneHeight, 21.0);
    // A bar outside the selection is dragged alone, even when other notes are selected.
    group = selection.size() > 1 && selection.count (id) > 0;
    startVelocities.clear();
    if (group)
        for (const auto& n : model.notes)
            if (selection.count (n.id) > 0)
                startVelocities.push_back ({ n.id, n.velocity });
}

std::optional<std::int64_t> VelocityLaneDrag::drag (double y)
{
    if (! noteId)
        return std::nullopt;
    // The inverse of barHeight's slope, so the bar keeps up with the pointer: in a lane of 100, 40
    // points up adds 40 / 80 * 126 = 63, taking 50 to 113.
    preview = std::clamp ((startY - y) / (height - 20.0) * 126.0 + (double) startVelocity, 1.0, 127.0);
    return (std::int64_t) preview;
}

std::optional<std::int64_t> VelocityLaneDrag::previewVelocity (const std::string& id) const
{
    if (! noteId)
        return std::nullopt;
    // The fraction is cut off before the difference is taken, so the group moves by whole steps
    // along with the grabbed note. From 100 to 127 adds 27: a note at 40 shows 67, and one at 110
    // stops at 127.
    const auto delta = (std::int64_t) preview - startVelocity;
    if (! group)
        return id == *noteId ? std::optional<std::int64_t> ((std::int64_t) preview) : std::nullopt;
    for (const auto& [i, v] : startVelocities)
        if (i == id)
            return std::clamp<std::int64_t> (v + delta, 1, 127);
    return std::nullopt;
}

RollEditBatch VelocityLaneDrag::end (const CustomPianoRollModel& model)
{
    RollEditBatch batch;
    if (! noteId)
        return batch;
    // Only a note whose velocity changes is named.
    for (const auto& n : model.notes)
        if (const auto v = previewVelocity (n.id); v && *v != n.velocity)
            batch.velocities.push_back ({ n.id, *v });
    // Only now may the drag be forgotten, because previewVelocity answers none without a noteId.
    noteId.reset();
    startVelocities.clear();
    return batch;
}

} // namespace korimbale
