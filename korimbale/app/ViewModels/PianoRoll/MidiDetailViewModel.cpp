/*
 * Builds the note model the MIDI editor panel draws and turns gestures, paste and quantise into
 * engine edits. A gesture changes the model directly while it runs. Its finished batch then goes
 * to the edit view model, the clips touched are read back into the MIDI store, and `refresh`
 * rebuilds the model from that store. `updatingFromEngine` mutes the store's signals during such a
 * round trip and also turns `refresh` into a no-op, so a rebuild has to come after the guard's
 * scope has ended. The selection exists twice, as the published `selectedNoteIds` and as
 * `gestureSelection` for the gestures, and the two are kept equal by compare-then-copy in both
 * directions.
 */
#include "MidiDetailViewModel.h"

#include "../../Managers/MidiDataManager.h"
#include "../../Utils/ColorUtils.h"
#include "../../Utils/Log.h"
#include "../../Utils/Uuid.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace korimbale
{
namespace
{
constexpr std::uint32_t cyan = 0xff00ffff;
constexpr TypeLog log ("MidiDetailView: ");
} // namespace

MidiDetailViewModel::MidiDetailViewModel (EditViewModel& e, MidiDataManager& m, Scheduler& s) : edit (e),
                                                                                                midi (m),
                                                                                                scheduler (s)
{
    PianoRollGestures::Host host;
    // Writes the model alone, so a drag shows at once. The engine hears of it through `edited`;
    // until then a `refresh` would replace these notes with the store's.
    host.setNotes = [this] (std::vector<CustomPianoRollNote> notes) { model.modify ([&] (CustomPianoRollModel& value) { value.notes = std::move (notes); }); };
    host.edited = [this] (const RollEditBatch& edits) { applyEdits (edits); };
    host.cursorMoved = [this] (double units) { cursorPosition = units; };
    host.previewNote = [this] (const CustomPianoRollNote& n) { previewNote (n.pitch, n.velocity, n.id); };
    host.stopPreview = [this] { stopPreview(); };
    host.newNoteId = [] { return std::string (MidiNote::temporaryIdPrefix) + newUuidText(); };
    grid = std::make_unique<PianoRollGestures> (model.get(), gestureSelection, std::move (host));

    // The model is rebuilt by a posted refresh, because `loadForSelection` mutes the store's
    // signals and rebuilds nothing itself.
    connections.push_back (edit.undoRedoTrigger.onChange ([this] (double) {
        // Undo and redo change the engine's notes behind the store: read every
        // shown clip's track again.
        for (const auto& clip : effectiveClips())
            if (const auto track = engineTrackIdFor (clip))
                midi.clearDataForTrack (*track);
        loadForSelection();
        scheduler.postAfter (0.1, weakSelf.bind ([] (MidiDetailViewModel& vm) { vm.refresh(); }));
    }));
    connections.push_back (midi.changed.connect ([this] {
        // A load tells once per clip and once more on a later turn: the model
        // is rebuilt once, on the next turn, unless a refresh came first.
        if (updatingFromEngine)
            return;
        // `refresh` clears this flag, which is how the posted call below learns that a rebuild
        // already happened in between and that nothing is left to do.
        storeChanged = true;
        // `exchange` returns the old value: the first signal gets false and posts, and later ones
        // get true and leave until the posted call has run.
        if (std::exchange (refreshPosted, true))
            return;
        scheduler.post (weakSelf.bind ([] (MidiDetailViewModel& vm) {
            vm.refreshPosted = false;
            if (vm.storeChanged)
                vm.refresh();
        }));
    }));
    // The row height is a factor of the width of a grid unit, so a new height also moves the
    // smallest zoom that fills the view.
    connections.push_back (noteHeight.onChange ([this] (double) { ensurePixelsPerGridUnitWithinBounds(); }));
    // The comparison ends the round with `gestureSelectionChanged`, which copies the other way.
    connections.push_back (selectedNoteIds.onChange ([this] (const std::set<std::string>& ids) {
        if (ids != gestureSelection)
            gestureSelection = ids;
    }));
}

MidiDetailViewModel::~MidiDetailViewModel()
{
    // A preview sounds until it is stopped, and this object alone remembers which track it started
    // on.
    stopPreview();
}

std::optional<AudioClip> MidiDetailViewModel::clipById (const std::string& id) const
{
    // Returns a copy, so callers can go on using the clip while an edit changes the list it came
    // from.
    for (const auto& c : edit.clips.get())
        if (c.id == id)
            return c;
    return std::nullopt;
}

std::optional<AudioClip> MidiDetailViewModel::panelClip() const
{
    // The clips the panel was opened for, in the order of their ids.
    std::vector<AudioClip> shown;
    // Ids with no clip behind them are skipped. With clips a and b shown and the focus on c, the
    // loop below finds no match and a is returned.
    for (const auto& id : edit.midiDetailClipIds.get())
        if (auto c = clipById (id))
            shown.push_back (*c);
    if (shown.empty())
        return std::nullopt;
    if (const auto& focus = edit.focusedMidiClipId.get())
        for (const auto& c : shown)
            if (c.id == *focus)
                return c;
    return shown.front();
}

std::vector<AudioClip> MidiDetailViewModel::effectiveClips() const
{
    // A single selected clip need not be the panel's clip. Code handling fewer than two clips
    // therefore takes `panelClip()` for what it edits and measures, and uses this list mainly for
    // its size.
    auto selected = edit.selectedMidiClips();
    if (! selected.empty())
        return selected;
    if (auto clip = panelClip())
        return { *clip };
    return {};
}

double MidiDetailViewModel::selectionOriginTime() const
{
    const auto clips = effectiveClips();
    if (clips.size() < 2)
        return clips.empty() ? 0.0 : (double) clips.front().startTime;
    float earliest = clips.front().startTime;
    // Clips starting at 4 s and 2 s give 2 s, the zero point of the combined roll.
    for (const auto& c : clips)
        earliest = std::min (earliest, c.startTime);
    return earliest;
}

double MidiDetailViewModel::selectionEndTime() const
{
    const auto clips = effectiveClips();
    if (clips.empty())
        return 0.0;
    // Measures the panel's clip, not the selected one, to match the origin that `time()` uses in
    // the single-clip case.
    if (clips.size() < 2)
    {
        const auto clip = panelClip().value_or (clips.front());
        return (double) clip.startTime + (double) clip.duration;
    }
    float latest = clips.front().startTime + clips.front().duration;
    // The clip that ends last counts, not the one that starts last: 2 s + 8 s beats 5 s + 3 s, so
    // the roll ends at 10 s.
    for (const auto& c : clips)
        latest = std::max (latest, c.startTime + c.duration);
    return latest;
}

std::string MidiDetailViewModel::selectionKey() const
{
    std::vector<std::string> ids;
    for (const auto& c : effectiveClips())
        ids.push_back (c.id);
    // Sorted so that the order of selection makes no difference: b then a gives "a,b", the same
    // key as a then b, and causes no reload.
    std::sort (ids.begin(), ids.end());
    std::string key;
    for (const auto& id : ids)
        key += (key.empty() ? "" : ",") + id;
    return key;
}

std::set<std::string> MidiDetailViewModel::dimmedNoteIds() const
{
    std::set<std::string> dimmed;
    const auto clips = effectiveClips();
    const auto& focus = edit.focusedMidiClipId.get();
    // Without a focus no clip stands out, so nothing is dimmed. Past this point the ids are
    // composite ones, because a roll of several clips names its notes that way.
    if (clips.size() < 2 || ! focus)
        return dimmed;
    for (const auto& c : clips)
        if (c.id != *focus)
            for (const auto& n : midi.getMidiDataForClip (c.id, (double) c.duration)->notes.get())
                dimmed.insert (compositeNoteId (c.id, n.rollId()));
    return dimmed;
}

std::uint32_t MidiDetailViewModel::trackColour (const AudioClip& clip) const
{
    // Cyan stands in for three cases: no such track, a track without a colour, and a colour text
    // that cannot be parsed.
    for (const auto& t : edit.tracks.get())
        if (t.id == clip.trackId)
            return t.color ? ColorUtils::argbFromColor (*t.color).value_or (cyan) : cyan;
    return cyan;
}

std::uint32_t MidiDetailViewModel::newNoteColour() const
{
    const auto clips = effectiveClips();
    if (clips.empty())
        return cyan;
    if (clips.size() < 2)
        return panelClip() ? trackColour (*panelClip()) : cyan;
    // With several clips a new note takes the focused clip's colour; without a focus among them,
    // the first clip's.
    if (const auto& focus = edit.focusedMidiClipId.get())
        for (const auto& c : clips)
            if (c.id == *focus)
                return trackColour (c);
    return trackColour (clips.front());
}

std::optional<std::string> MidiDetailViewModel::engineTrackIdFor (const AudioClip& clip) const
{
    for (const auto& t : edit.tracks.get())
        if (t.id == clip.trackId)
            return std::to_string (t.engineTrackId);
    return std::nullopt;
}

std::optional<std::string> MidiDetailViewModel::engineTrackId() const
{
    const auto clip = panelClip();
    return clip ? engineTrackIdFor (*clip) : std::nullopt;
}

PianoRollTime MidiDetailViewModel::time() const
{
    const auto clips = effectiveClips();
    // The origin is the second that grid unit 0 stands for. Model, edits, paste and marks all
    // convert through this function, so they agree on where a note lies.
    const double origin = clips.size() >= 2 ? selectionOriginTime() : (panelClip() ? (double) panelClip()->startTime : 0.0);
    return PianoRollTime (edit.timeMap(), origin);
}

//==============================================================================
void MidiDetailViewModel::reloadClip (const AudioClip& clip, bool force)
{
    // A clip whose track is not in the list is skipped silently, and the store keeps whatever it
    // had for it.
    if (const auto track = engineTrackIdFor (clip))
        midi.loadMidiDataForClipFromEngine (clip.id, *track, force, (double) clip.startTime, (double) clip.duration);
}

void MidiDetailViewModel::loadForSelection()
{
    // Signals raised during the load are dropped, not queued, so a caller has to arrange the
    // `refresh` itself. The setter puts the earlier value back at the end of the scope.
    const juce::ScopedValueSetter<bool> quiet (updatingFromEngine, true);
    const auto clips = effectiveClips();
    for (const auto& clip : clips)
        reloadClip (clip, false);
    // The panel's clip once, when it is not among those shown.
    if (const auto clip = panelClip())
        if (std::none_of (clips.begin(), clips.end(), [&] (const AudioClip& c) { return c.id == clip->id; }))
            reloadClip (*clip, false);
}

std::vector<PianoRollClip> MidiDetailViewModel::rollClips (const std::vector<AudioClip>& clips) const
{
    // Each entry points to the store's own notes instead of copying them. Use the result at once,
    // as `refresh` and `applyEdits` do, and do not keep it across a reload.
    std::vector<PianoRollClip> result;
    for (const auto& c : clips)
        result.push_back ({ c.id, (double) c.startTime, (double) c.duration, trackColour (c),
                            &midi.getMidiDataForClip (c.id, (double) c.duration)->notes.get() });
    return result;
}

void MidiDetailViewModel::refresh()
{
    // Reached in the middle of a round trip, a rebuild would show a store that is only partly read
    // back; the function that set the flag refreshes when it is done.
    if (updatingFromEngine)
        return;
    storeChanged = false;
    const juce::ScopedValueSetter<bool> quiet (updatingFromEngine, true);
    const auto clips = effectiveClips();
    const auto clip = panelClip();
    if (! clip)
    {
        // No clip leaves an empty model with no notes, and the selection and the gestures'
        // settings are left as they were.
        model = CustomPianoRollModel {};
        return;
    }
    CustomPianoRollModel built;
    if (clips.size() < 2)
    {
        const auto data = midi.getMidiDataForClip (clip->id, (double) clip->duration);
        built = toCustomPianoRollModel (data->notes.get(), (double) clip->duration, 8.0, 1.0, gridSubdivision.get(), time(), trackColour (*clip));
    }
    else
        built = buildMultiClipModel (rollClips (clips), selectionEndTime(), time());
    // The selection keeps the notes that are still there; an empty one has
    // nothing to look up.
    std::set<std::string> kept;
    // With a, b and c selected and only a and c in the rebuilt notes, a and c stay selected. An id
    // missing here is dropped, which is why paste selects its notes after the refresh.
    if (const auto& selected = selectedNoteIds.get(); ! selected.empty())
        for (const auto& n : built.notes)
            if (selected.count (n.id) > 0)
                kept.insert (n.id);
    model = std::move (built);
    if (kept != selectedNoteIds.get())
        selectedNoteIds = kept;
    // Needed even when the selection did not change: the listener in the constructor runs on a
    // change only, and a gesture may have left its own set different.
    gestureSelection = selectedNoteIds.get();
    syncGestures();
    ensurePixelsPerGridUnitWithinBounds();
}

void MidiDetailViewModel::syncGestures()
{
    // The gestures work with copies of these settings, not with the published values, so a change
    // reaches them when this runs: from `refresh`, `selectTool` and `deleteSelectedNotes`.
    grid->geometry = geometry();
    grid->pencilMode = toolMode.get() == MidiToolMode::pencil;
    grid->resizeMode = toolMode.get() == MidiToolMode::resize;
    grid->subdivision = gridSubdivision.get();
    grid->newNoteColour = newNoteColour();
}

void MidiDetailViewModel::gestureSelectionChanged()
{
    if (gestureSelection != selectedNoteIds.get())
        selectedNoteIds = gestureSelection;
}

RollGeometry MidiDetailViewModel::geometry() const
{
    RollGeometry g;
    g.pointsPerUnit = pointsPerUnit();
    g.rowHeight = noteHeight.get();
    g.minimumNoteWidth = 8.0;
    g.noteWidthScale = 1.0;
    return g;
}

void MidiDetailViewModel::shown()
{
    const auto clip = panelClip();
    if (! clip)
        return;
    // Every opening starts with the pointer and a grid of quarters.
    toolMode = MidiToolMode::pointer;
    gridSubdivision = GridSubdivision::quarter;
    edit.reportMidiClipDetailOpened (clip->id, (std::int64_t) midi.getMidiDataForClip (clip->id, (double) clip->duration)->notes->size());
    // Forgetting what was loaded makes `clipsMayHaveChanged` treat this as another clip, so
    // opening the panel on the same clip again still reloads it and clears selection, clipboard
    // and cursor.
    loadedClipId.reset();
    loadedKey.reset();
    clipsMayHaveChanged();
}

void MidiDetailViewModel::clipsMayHaveChanged()
{
    const auto clip = panelClip();
    if (! clip)
        return;
    const auto key = selectionKey();
    // An empty `loadedClipId` differs from every id, so the first call after `shown` counts as
    // another clip.
    const bool otherClip = loadedClipId != clip->id;
    if (! otherClip && loadedKey == key)
        return;
    if (otherClip)
    {
        // Note ids belong to the clip left behind. When only the set of clips shown changes, this
        // block is skipped and the clipboard and cursor survive.
        selectedNoteIds = std::set<std::string> {};
        gestureSelection.clear();
        draggedVelocity = std::nullopt;
        copied.clear();
        cursorPosition = 0.0;
    }
    loadedClipId = clip->id;
    loadedKey = key;
    // The order matters: the model is built from what was loaded, and the fit divides by the
    // length of that new model.
    loadForSelection();
    refresh();
    fitToSelection();
    // Centre only when a clip is opened or another takes the panel.
    const auto& notes = model->notes;
    if (! notes.empty())
    {
        auto [low, high] = std::minmax_element (notes.begin(), notes.end(),
                                                [] (const CustomPianoRollNote& a, const CustomPianoRollNote& b) { return a.pitch < b.pitch; });
        // The middle of the lowest and highest pitch, rounded down: 48 and 71 give 59. It is set
        // before the request is raised, since whoever hears the request reads it.
        centerPitch = (low->pitch + high->pitch) / 2;
        centerRequest = centerRequest.get() + 1;
    }
}

//==============================================================================
void MidiDetailViewModel::applyEdits (const RollEditBatch& edits)
{
    if (updatingFromEngine || edits.empty())
        return;
    const auto clips = effectiveClips();
    std::vector<AudioClip> shown = clips;
    const auto panel = panelClip();
    // With fewer than two clips the edits are split against the panel's clip, the one whose notes
    // `refresh` put in the model.
    if (clips.size() < 2)
        shown = panel ? std::vector<AudioClip> { *panel } : std::vector<AudioClip> {};
    const auto byClip = clipEditsFor (edits, rollClips (shown), time(), edit.focusedMidiClipId.get(), panel ? panel->id : std::string());
    if (! byClip)
    {
        log ("Refused an edit with a value that is not a number");
        // The gesture has already changed the model's notes, so refusing the batch also means
        // putting the store's notes back on screen.
        refresh();
        return;
    }
    {
        const juce::ScopedValueSetter<bool> quiet (updatingFromEngine, true);
        // Only what the gesture touched goes to the engine, one batch per
        // clip (one undo step), and only those clips are read again.
        for (const auto& [clipId, batch] : *byClip)
            if (const auto clip = clipById (clipId); clip && ! batch.empty())
                if (edit.applyMidiNoteEdits (clipId, batch))
                    if (const auto track = engineTrackIdFor (*clip))
                        midi.reloadClipFromEngine (clip->id, *track, (double) clip->startTime, (double) clip->duration);
    }
    // Runs outside the guard's block, as it would otherwise return at once. It also runs when a
    // clip's batch failed, so the roll drops what the drag showed and returns to the store's
    // notes.
    refresh();
}

bool MidiDetailViewModel::deleteSelectedNotes()
{
    // The key or menu command goes through the gestures' own deletion, so tool settings and
    // selection are brought up to date first.
    syncGestures();
    gestureSelection = selectedNoteIds.get();
    return grid->deletePressed();
}

void MidiDetailViewModel::quantizeSelectedNotes()
{
    if (selectedNoteIds->empty())
        return;
    const auto request = quantizeRequestFor (gridSubdivision.get());
    const auto clips = effectiveClips();
    const bool multi = clips.size() >= 2;
    // The selection by clip: composite ids name their clip, plain ids the panel's.
    std::map<std::string, std::set<std::string>> rollIdsByClip;
    // Temporary ids are left out because they name notes that exist only on screen, and among
    // several clips an id that does not parse as composite is dropped.
    for (const auto& id : selectedNoteIds.get())
    {
        if (multi)
        {
            if (const auto parts = parseCompositeNoteId (id))
                rollIdsByClip[parts->clipId].insert (parts->noteId);
        }
        else if (const auto clip = panelClip(); clip && ! isTemporaryNoteId (id))
            rollIdsByClip[clip->id].insert (id);
    }
    // The engine quantises notes named by their values' ids.
    std::map<std::string, std::vector<std::string>> byClip;
    for (const auto& [clipId, rollIds] : rollIdsByClip)
        if (const auto clip = clipById (clipId))
            for (const auto& n : midi.getMidiDataForClip (clipId, (double) clip->duration)->notes.get())
                if (rollIds.count (n.rollId()) > 0)
                    byClip[clipId].push_back (n.id);
    const auto map = edit.timeMap();
    {
        const juce::ScopedValueSetter<bool> quiet (updatingFromEngine, true);
        for (const auto& [clipId, ids] : byClip)
        {
            const auto clip = clipById (clipId);
            if (! clip)
                continue;
            // Copies taken before the engine moves anything; afterwards they are the only record
            // of where each note was, which the matching for bar snapping needs.
            std::vector<MidiNote> recorded;
            for (const auto& n : midi.getMidiDataForClip (clipId, (double) clip->duration)->notes.get())
                if (std::find (ids.begin(), ids.end(), n.id) != ids.end())
                    recorded.push_back (n);
            // A clip the engine refuses is passed over, and the remaining clips are still
            // quantised.
            if (! edit.quantizeNotes (clipId, ids, request.beatDivision, 1.0f, false))
                continue;
            // The engine has just moved the notes, so the load is forced; bar snapping below has
            // to see the new positions.
            reloadClip (*clip, true);
            if (request.barFraction <= 0.0)
                continue;
            // Bar snapping follows at once, in the same step: the quantised
            // notes are found again by pitch, velocity and nearness.
            const auto now = midi.getMidiDataForClip (clipId, (double) clip->duration)->notes.get();
            NoteEditBatch snaps;
            for (const auto& found : findQuantizedNotes (recorded, now, map, (double) clip->startTime))
                if (found)
                    if (const auto start = barSnappedStart (map, (double) clip->startTime, found->startTime, request.barFraction))
                    {
                        // Only the start moves; a note the engine knows by its values is named with them all.
                        NoteEditBatch::Change change { { found->id, found->uid }, *start, std::nullopt, std::nullopt, std::nullopt };
                        if (! found->uid)
                        {
                            change.length = found->duration;
                            change.pitch = found->pitch;
                            // In MIDI a note-on with velocity 0 ends a note, so 0 becomes 1; 130
                            // becomes 127.
                            change.velocity = std::clamp<std::int64_t> (found->velocity, 1, 127);
                        }
                        snaps.changes.push_back (std::move (change));
                    }
            // When no note needs a bar snap nothing is sent. Otherwise the clip is read once more
            // so that the final refresh shows the snapped starts.
            if (! snaps.empty() && edit.applyMidiNoteEdits (clipId, snaps))
                reloadClip (*clip, true);
        }
    }
    refresh();
}

void MidiDetailViewModel::copySelectedNotes()
{
    auto notes = copyNotes (model->notes, selectedNoteIds.get());
    // Copying with nothing selected keeps the earlier clipboard instead of emptying it.
    if (! notes.empty())
        copied = std::move (notes);
}

bool MidiDetailViewModel::pasteNotesAtCursor()
{
    if (copied.empty())
        return false;
    const auto clips = effectiveClips();
    auto target = panelClip();
    // Among several clips the focused one receives the paste, and without a focus the panel's clip
    // does.
    if (clips.size() >= 2)
        if (const auto& focus = edit.focusedMidiClipId.get())
            target = clipById (*focus);
    if (! target)
        return true;
    const auto t = time();
    const auto additions = pasteAdditions (copied, cursorPosition.get(), t, (double) target->startTime, (double) target->duration);
    // From here on true means only that the clipboard held notes, not that any were added: no
    // target, nothing to add and a refused edit return it too.
    if (additions.empty())
        return true;
    // A copy of the notes, not a reference, because the reload replaces them. Comparing before
    // with after is how the ids of the pasted notes are found.
    const auto before = midi.getMidiDataForClip (target->id, (double) target->duration)->notes.get();
    NoteEditBatch batch;
    batch.additions = additions;
    {
        const juce::ScopedValueSetter<bool> quiet (updatingFromEngine, true);
        if (! edit.applyMidiNoteEdits (target->id, batch))
            return true;
        if (const auto track = engineTrackIdFor (*target))
            midi.reloadClipFromEngine (target->id, *track, (double) target->startTime, (double) target->duration);
    }
    const auto now = midi.getMidiDataForClip (target->id, (double) target->duration)->notes.get();
    auto ids = pastedNoteIds (additions, before, now);
    refresh();
    if (clips.size() >= 2)
    {
        // The store's ids are plain, while the model of several clips uses composite ones;
        // unconverted, the selection would match no note.
        std::set<std::string> composite;
        for (const auto& id : ids)
            composite.insert (compositeNoteId (target->id, id));
        ids = std::move (composite);
    }
    // If no pasted note can be identified, the selection that `refresh` kept stays.
    if (! ids.empty())
    {
        selectedNoteIds = ids;
        gestureSelection = ids;
    }
    return true;
}

const std::vector<char>& MidiDetailViewModel::selectedFlags() const
{
    const std::pair versions { model.version(), selectedNoteIds.version() };
    // The stored versions start at a value no fresh counter has, so the first call fills the
    // flags. Notes a, b, c with b selected give 0, 1, 0.
    if (versions != flagsVersion)
    {
        flagsVersion = versions;
        const auto& selection = selectedNoteIds.get();
        flags.assign (model->notes.size(), 0);
        if (! selection.empty())
            for (std::size_t i = 0; i < model->notes.size(); ++i)
                flags[i] = selection.count (model->notes[i].id) > 0 ? 1 : 0;
    }
    return flags;
}

//==============================================================================
void MidiDetailViewModel::selectTool (MidiToolMode tool)
{
    if (toolMode.get() != tool)
        toolMode = tool;
    // Runs even when the tool is unchanged, so the gestures also pick up the current zoom and
    // grid.
    syncGestures();
}

void MidiDetailViewModel::selectGrid (GridSubdivision g)
{
    gridSubdivision = g;
    refresh();
}

void MidiDetailViewModel::focusClip (std::optional<std::string> clipId)
{
    if (edit.focusedMidiClipId.get() != clipId)
        edit.focusedMidiClipId = std::move (clipId);
}

void MidiDetailViewModel::setPanelHeight (double height)
{
    // `std::clamp` passes NaN through because its comparisons are all false, hence the test first.
    // 150 becomes 200 and 900 becomes 800.
    if (std::isfinite (height))
        edit.midiDetailViewHeight = std::clamp (height, 200.0, 800.0);
}

void MidiDetailViewModel::setVelocityLaneHeight (double height)
{
    if (std::isfinite (height))
        edit.velocityViewHeight = std::clamp (height, 60.0, 200.0);
}

void MidiDetailViewModel::showDraggedVelocity (std::optional<std::int64_t> velocity)
{
    if (draggedVelocity.get() != velocity)
        draggedVelocity = velocity;
}

void MidiDetailViewModel::setViewportWidth (double width)
{
    if (std::isfinite (width) && std::abs (viewportWidth.get() - width) > 1e-9)
        viewportWidth = std::max (width, 0.0);
}

void MidiDetailViewModel::scrollTo (double offset, double visibleWidth)
{
    if (! std::isfinite (offset))
        return;
    // Content 1000 wide in a view of 400 scrolls to 600 at most. The inner `max` matters when the
    // content is narrower than the view: `std::clamp` must not get an upper bound below its lower
    // one.
    const auto clamped = std::clamp (offset, 0.0, std::max (contentWidth() - visibleWidth, 0.0));
    if (clamped != horizontalScrollOffset.get())
        horizontalScrollOffset = clamped;
}

//==============================================================================
void MidiDetailViewModel::previewNote (std::int64_t pitch, std::int64_t velocity, const std::optional<std::string>& noteId)
{
    auto track = engineTrackId();
    // A composite id names its clip, so the note sounds on that clip's track; a plain id or none
    // keeps the panel's track.
    if (noteId)
        if (const auto parts = parseCompositeNoteId (*noteId))
            for (const auto& c : effectiveClips())
                if (c.id == parts->clipId)
                    if (const auto t = engineTrackIdFor (c))
                        track = t;
    if (! track)
    {
        log ("🎵 Note preview: No engine track ID available");
        return;
    }
    // Only one track is remembered, so the earlier preview has to end before its track is
    // overwritten.
    stopPreview();
    lastPreviewTrack = track;
    const auto v = (float) std::clamp<std::int64_t> (velocity, 0, 127) / 127.0f;
    const bool ok = edit.triggerNotePreview (*track, std::clamp<std::int64_t> (pitch, 0, 127), v);
    log (juce::String ("🎵 ") + (ok ? "Successfully triggered" : "Failed to trigger") + " note preview - track: " + utf8 (*track) + ", pitch: "
         + juce::String (pitch) + ", velocity: " + juce::String (velocity));
}

void MidiDetailViewModel::stopPreview()
{
    const auto track = lastPreviewTrack ? lastPreviewTrack : std::nullopt;
    // Cleared before the engine is called, so stopping twice sends one stop.
    lastPreviewTrack.reset();
    if (track)
        edit.stopNotePreview (*track);
}

//==============================================================================
double MidiDetailViewModel::minPixelsPerGridUnitToFit() const
{
    const auto w = std::max (viewportWidth.get(), 1.0);
    const auto L = (double) std::max<std::int64_t> (model->length, 1);
    const auto z = std::max (noteHeight.get() / 12.0, 0.1);
    // Solves the content width, zoom × row height / 12 × length, for the zoom at which it equals
    // the view's width. A view of 960, a length of 64 and rows of 24 give 960 / (64 × 2) = 7.5.
    // The lower limits above keep the divisor from reaching zero.
    return std::clamp (w / (L * z), 0.1, 50.0);
}

void MidiDetailViewModel::ensurePixelsPerGridUnitWithinBounds()
{
    const auto v = std::min (std::max (pixelsPerGridUnit.get(), minPixelsPerGridUnitToFit()), 50.0);
    // The tolerance keeps rounding differences from raising a change signal.
    if (std::abs (v - pixelsPerGridUnit.get()) > 0.0001)
        pixelsPerGridUnit = v;
}

void MidiDetailViewModel::fitToSelection()
{
    // Before the view has been laid out there is no width to fit to, and zoom and scroll stay as
    // they are.
    if (viewportWidth.get() <= 1.0)
        return;
    pixelsPerGridUnit = minPixelsPerGridUnitToFit();
    horizontalScrollOffset = 0.0;
}

void MidiDetailViewModel::zoomTime (double xInGrid, double dy)
{
    const auto x = std::max (xInGrid, 0.0);
    const auto length = (double) std::max<std::int64_t> (model->length, 1);
    const auto W = contentWidth();
    if (! (W > 0.0))
        return;
    // The grid unit under the pointer, taken before the zoom changes. With x 100, offset 200 and 6
    // points per unit it is unit 50; at 6.6 points per unit it lies at 330, so the new offset is
    // 230.
    const auto anchorUnits = (x + horizontalScrollOffset.get()) / pointsPerUnit();
    const auto next = dy > 0 ? std::min (pixelsPerGridUnit.get() * 1.1, 50.0) : std::max (pixelsPerGridUnit.get() / 1.1, minPixelsPerGridUnitToFit());
    pixelsPerGridUnit = std::min (std::max (next, minPixelsPerGridUnitToFit()), 50.0);
    const auto W2 = contentWidth();
    const auto target = anchorUnits * pointsPerUnit() - x;
    // Measured with the width after the zoom. Near either end this limit wins, and the unit under
    // the pointer then shifts.
    const auto largest = std::max (W2 - std::max (viewportWidth.get(), 1.0), 0.0);
    horizontalScrollOffset = std::max (std::min (target, largest), 0.0);
    (void) length;
}

void MidiDetailViewModel::zoomRows (double dy)
{
    noteHeight = dy > 0 ? std::min (noteHeight.get() + 1.0, 50.0) : std::max (noteHeight.get() - 1.0, 8.0);
}

//==============================================================================
std::vector<MidiDetailViewModel::RulerMark> MidiDetailViewModel::rulerMarks (double fromUnits, double toUnits) const
{
    std::vector<RulerMark> marks;
    const auto t = time();
    const auto& map = t.map();
    const auto beatWidth = pointsPerUnit() * gridUnitsPerBeat;
    const bool showBeats = beatWidth >= 70.0;
    const auto end = std::min (toUnits, (double) model->length);
    // Starts on the whole beat at or before the left edge. With the origin at beat 2.5 the loop
    // begins at beat 2, which lies before the edge and is skipped, and the first candidate is beat
    // 3.
    auto beat = std::floor (t.originBeat() + std::max (fromUnits, 0.0) / gridUnitsPerBeat);
    for (int guard = 0; guard < 100000; ++guard, beat += 1.0)
    {
        const auto units = (beat - t.originBeat()) * gridUnitsPerBeat;
        if (units > end + 1e-9)
            break;
        if (units < fromUnits - 1e-9)
            continue;
        const auto position = map.barBeatAt (beat);
        const bool onBar = position.beat < 1e-6;
        if (onBar)
            marks.push_back ({ units, std::to_string (position.bar + 1), true });
        else if (showBeats && std::abs (position.beat - std::round (position.beat)) < 1e-6)
            marks.push_back ({ units, std::to_string (position.bar + 1) + "." + std::to_string ((std::int64_t) std::round (position.beat) + 1), false });
    }
    return marks;
}

std::vector<MidiDetailViewModel::GridLine> MidiDetailViewModel::gridLines (double fromUnits, double toUnits) const
{
    std::vector<GridLine> lines;
    const auto t = time();
    const auto& map = t.map();
    const auto step = (double) beatsPerGridStep (gridSubdivision.get());
    const auto end = std::min (toUnits, (double) model->length);
    const auto firstBeat = t.originBeat() + std::max (fromUnits, 0.0) / gridUnitsPerBeat;
    auto bar = map.barBeatAt (firstBeat).bar;
    for (int guard = 0; guard < 100000; ++bar, ++guard)
    {
        const auto barStart = map.beatOfBar (bar), barEnd = map.beatOfBar (bar + 1);
        if ((barStart - t.originBeat()) * gridUnitsPerBeat > end)
            break;
        // Steps start afresh at each bar line. A bar from beat 8 to 12 with a step of 0.5 gives 8,
        // 8.5 and so on to 11.5; the small margin keeps rounding from adding a line at 12, which
        // the next bar draws.
        for (auto b = barStart; b < barEnd - 1e-9; b += step)
        {
            const auto units = (b - t.originBeat()) * gridUnitsPerBeat;
            // The first bar may begin before the visible range or before the roll's origin, and
            // its lines there are left out.
            if (units < fromUnits - 1e-9 || units < -1e-9)
                continue;
            if (units > end)
                break;
            const bool isBar = std::abs (b - barStart) < 1e-9;
            const bool isBeat = std::abs (b - std::round (b)) < 1e-9;
            // In that same bar, beat 8 gets strength 2, 8.5 gets 0 and 9 gets 1.
            lines.push_back ({ units, isBar ? 2 : (isBeat ? 1 : 0) });
        }
    }
    return lines;
}

std::optional<double> MidiDetailViewModel::playheadUnits() const
{
    const auto now = (double) edit.currentTimeSubject.get();
    const auto start = time().originSeconds();
    const auto end = selectionEndTime();
    // Both ends count as inside. For clips from 2 s to 8 s a playhead at 5 s is converted as 3 s
    // after the origin, and one at 9 s gives none.
    if (now < start || now > end)
        return std::nullopt;
    return time().unitsAt (now - start);
}

} // namespace korimbale
