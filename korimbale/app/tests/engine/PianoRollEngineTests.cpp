// The piano roll's panel model over the real bridge and engine on its null
// device: every gesture's edit is in the engine, read back from its MIDI
// document, and one undo takes back one gesture.
#include "Managers/MidiDataManager.h"
#include "ViewModels/PianoRoll/MidiDetailViewModel.h"
#include "support/MessageLoop.h"
#include "support/RealBridgeViewModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace korimbale;

namespace
{
// One note as the engine holds it. The pitch and velocity are the document's integers, while the
// times are seconds, so a note can be compared with the JSON that made it without going through
// the roll's grid.
struct EngineNote
{
    int pitch, velocity;
    // The start counts from the clip's start, not the session's: in a clip at 2 s, a note the
    // document puts at 5 s has a start of 3.
    double start, length;
};

// Each test calls makeClip first, which fills the ids and makes the panel that the other helpers
// use. Edits go in through the panel and are read back twice, from the engine's document and from
// the panel's model, and caughtUp brings the two together before anything is checked.
struct PianoRollEngine : test::RealBridgeViewModelFixture
{
    // The track's id is the engine's own, as text. The clip's id is the view model's, and has to
    // be resolved before it is handed to the bridge.
    std::string trackId, clipId;
    std::unique_ptr<MidiDetailViewModel> panel;

    /** Whether the roll shows the notes the engine holds: each one's pitch,
        velocity and start (its clip time on the roll's grid, to the unit;
        the roll shows lengths as the lane draws them). */
    bool rollShowsTheEngine()
    {
        const auto time = panel->time();
        // Multisets, so that two notes alike in all three values count twice. With plain sets a
        // roll that had lost one of a stacked pair would still match.
        std::multiset<std::tuple<std::int64_t, std::int64_t, long>> held, shown;
        // Engine seconds become grid units before the comparison: at 120 bpm a second is 32 units,
        // so 3 s gives 96, and 2.1 s gives 67.2, which rounds to 67.
        for (const auto& n : engineNotes())
            held.insert ({ n.pitch, n.velocity, std::lround (time.unitsAt (n.start)) });
        for (const auto& n : panel->model->notes)
            shown.insert ({ n.pitch, n.velocity, std::lround (n.start) });
        return held == shown;
    }

    /** Waits until what a gesture, an undo or a redo posted has run and the
        roll shows what the engine holds: the roll reloads on later turns
        (after an undo, a tenth of a second later). */
    bool caughtUp()
    {
        // The posted work has to run first. Before it does, the engine and the roll can still
        // agree on the old notes, and the comparison would pass at once without the edit having
        // happened.
        return postedWorkHasRun() && test::pumpMessagesUntil ([this] { return rollShowsTheEngine(); });
    }

    // Makes a new session with one MIDI track and one clip holding the given notes, then opens the
    // clip in a new panel. It can be called again within a test, and each call replaces the ids
    // and the panel. It returns nothing because an ASSERT can only leave a void function; one that
    // fails here ends this helper, not the test that called it.
    void makeClip (const std::string& notesJson)
    {
        ASSERT_TRUE (manager->isInitialized.get());
        ASSERT_TRUE (manager->newSession());
        vm->setEngineManager (*manager);
        ASSERT_TRUE (manager->newMidiTrack());
        // The view model's track list is read next, so the work posted for the new track has to
        // run before the search for the MIDI lane.
        ASSERT_TRUE (postedWorkHasRun());
        std::optional<std::int64_t> lane;
        for (const auto& t : vm->tracks.get())
            if (t.type == TrackType::midi)
                lane = t.id;
        ASSERT_TRUE (lane);
        // A lane's id is also its index in the view model's track list, and the engine's id for
        // that track is a separate number found there.
        trackId = std::to_string (vm->tracks.get()[(std::size_t) *lane].engineTrackId);
        // The clip at 2 s, so clip time and session time differ.
        ASSERT_TRUE (manager->addMidiClipToTrack (trackId, 2.0, notesJson, 8.0));
        ASSERT_TRUE (postedWorkHasRun());
        ASSERT_EQ (vm->clipsForTrack (*lane).size(), 1u);
        clipId = vm->clipsForTrack (*lane)[0].id;
        // The clip is selected and its detail opened before the panel is made, and the panel gets
        // its width before it is shown.
        vm->selectClip (clipId);
        vm->openMidiClipDetail (clipId);
        panel = std::make_unique<MidiDetailViewModel> (*vm, *midi, Scheduler::shared());
        panel->setViewportWidth (800.0);
        panel->shown();
        ASSERT_TRUE (caughtUp()) << "the roll shows " << panel->model->notes.size() << " notes";
    }

    // All the track's notes, in order of start and then pitch, which lets tests pick them by
    // index. Notes equal in both have no fixed order between them, so stacked notes are told apart
    // with engineNotesByUid instead.
    std::vector<EngineNote> engineNotes()
    {
        const auto doc = json::parse (manager->getEngineInstance()->getMidiDataForTrack (trackId).value_or ("{}")).value_or (json::Json());
        std::vector<EngineNote> notes;
        // Note times in the document are session times, so each note has its own clip's start
        // taken off. The notes of several clips would end up in one list.
        for (const auto& c : doc["clips"])
            for (const auto& n : c["notes"])
                notes.push_back ({ n["pitch"].get<int>(), n["velocity"].get<int>(), n["startTime"].get<double>() - c["startTime"].get<double>(),
                                   n["length"].get<double>() });
        std::sort (notes.begin(), notes.end(), [] (const EngineNote& a, const EngineNote& b) { return std::tie (a.start, a.pitch) < std::tie (b.start, b.pitch); });
        return notes;
    }

    /** The clip's notes in the engine by their own ids: pitch, velocity, start and length. */
    std::map<std::int64_t, EngineNote> engineNotesByUid()
    {
        // Keyed by the engine's note id, the map can tell a changed note from one deleted and
        // another added, and it keeps two identical notes apart. A repeated id would overwrite an
        // entry, which a check of the map's size shows.
        const auto doc = json::parse (manager->getEngineInstance()->getMidiDataForTrack (trackId).value_or ("{}")).value_or (json::Json());
        std::map<std::int64_t, EngineNote> notes;
        for (const auto& c : doc["clips"])
            for (const auto& n : c["notes"])
                notes[n["uid"].get<std::int64_t>()] = { n["pitch"].get<int>(), n["velocity"].get<int>(),
                                                        n["startTime"].get<double>() - c["startTime"].get<double>(), n["length"].get<double>() };
        return notes;
    }

    /** The NOTE elements of the session as saved, each as its attributes' text. */
    std::multiset<std::string> savedNotes()
    {
        // Each call saves to the same path, so the file read back is the state at this call.
        const auto file = folder.child ("Saved.dravoedit");
        EXPECT_TRUE (manager->saveSessionToUserLocation (file.getFullPathName().toStdString()));
        // A multiset again, since two identical notes give identical text. If the file can't be
        // parsed the result is empty.
        std::multiset<std::string> notes;
        const auto xml = juce::parseXML (file);
        if (xml == nullptr)
            return notes;
        // Walks the whole tree with a stack of its own, so NOTE elements are found at any depth.
        // The order of the walk doesn't matter to a multiset. The pointers belong to the parsed
        // document, which outlives the loop.
        std::vector<const juce::XmlElement*> pending { xml.get() };
        while (! pending.empty())
        {
            const auto* e = pending.back();
            pending.pop_back();
            if (e->hasTagName ("NOTE"))
            {
                std::string text;
                for (int i = 0; i < e->getNumAttributes(); ++i)
                    text += e->getAttributeName (i).toStdString() + "=" + e->getAttributeValue (i).toStdString() + " ";
                notes.insert (text);
            }
            for (const auto* child : e->getChildIterator())
                pending.push_back (child);
        }
        return notes;
    }

    // The first note of that pitch in the roll, so for stacked notes it gives just one of them.
    // The reference is into the model's own notes and is meant to be used at once, before an edit
    // or a reload replaces them. A missing pitch throws, which fails the test.
    const CustomPianoRollNote& shown (std::int64_t pitch)
    {
        for (const auto& n : panel->model->notes)
            if (n.pitch == pitch)
                return n;
        throw std::runtime_error ("no note of pitch " + std::to_string (pitch));
    }

    // A point to grab the note by: halfway down its row but only three points in from its left
    // edge, which keeps it away from the right end that the resize drags take hold of.
    RollPoint centreOf (const CustomPianoRollNote& n)
    {
        const auto r = panel->geometry().noteRect (n);
        return { r.x + 3, r.y + r.height / 2 };
    }

    // Plays a whole drag through the gesture code, with distances in points, and waits for the
    // result. A negative dy goes up the roll, towards higher pitches.
    void dragBy (RollPoint from, double dx, double dy, PianoRollGestures::Modifiers m = {})
    {
        auto& g = panel->gestures();
        // The gestures work on their own copies of the geometry and the selection, so both are
        // brought up to date before the press. With a stale selection the drag could move other
        // notes than the panel shows as selected.
        g.geometry = panel->geometry();
        panel->selectionForGestures() = panel->selectedNoteIds.get();
        g.mouseDown (from, m);
        // Two moves, halfway and then the full distance, so the result must come from the end
        // point and not from adding up the steps.
        g.mouseDrag ({ from.x + dx / 2, from.y + dy / 2 }, m);
        g.mouseDrag ({ from.x + dx, from.y + dy }, m);
        g.mouseUp ({ from.x + dx, from.y + dy }, m);
        panel->gestureSelectionChanged();
        EXPECT_TRUE (caughtUp()) << "the roll does not show what the engine holds after the drag";
    }
};
} // namespace

TEST_F (PianoRollEngine, EveryGestureIsInTheEngineAndTheRollShowsWhatItHolds)
{
    // The steps below build on one another: three notes to begin with, four after the pencil,
    // three after the delete and five after the paste.
    makeClip (R"({"notes":[{"pitch":60,"startTime":1.0,"velocity":100,"length":0.5},{"pitch":64,"startTime":3.0,"velocity":90,"length":0.5},)"
              R"({"pitch":67,"startTime":2.1,"velocity":70,"length":0.25}]})");
    ASSERT_EQ (panel->model->notes.size(), 3u);
    EXPECT_NEAR (shown (64).start, 96.0, 1e-6) << "3 s into the clip at 120 bpm";

    // Move the note 3 s into the clip two beats later: the engine's id is clip time, not shifted by the clip's start.
    const auto unitsPerPoint = 1.0 / panel->geometry().pointsPerUnit;
    // 32 units are two beats, or 1 s at 120 bpm. Dividing by units per point turns them into the
    // points the mouse travels. The note goes from 96 units to 128, which is 4 s.
    dragBy (centreOf (shown (64)), 32.0 / unitsPerPoint, 0.0);
    auto notes = engineNotes();
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_NEAR (notes[2].start, 4.0, 1e-6);
    EXPECT_EQ (notes[2].pitch, 64);
    EXPECT_NEAR (shown (64).start, 128.0, 1e-6) << "the roll reloaded from the engine";

    // Pencil: a note at beat 2 (the grid's quarter), velocity 80.
    panel->toolMode = MidiToolMode::pencil;
    panel->gestures().pencilMode = true;
    // One point inside the grid cell and the row. The note is expected at exactly 16 units, 0.5 s,
    // so the extra point must be snapped away.
    const RollPoint at { panel->geometry().xOf (16.0) + 1, panel->geometry().yOf (72) + 1 };
    panel->gestures().geometry = panel->geometry();
    panel->gestures().mouseDown (at, {});
    panel->gestures().mouseUp (at, {});
    ASSERT_TRUE (caughtUp());
    panel->gestures().pencilMode = false;
    panel->toolMode = MidiToolMode::pointer;
    notes = engineNotes();
    ASSERT_EQ (notes.size(), 4u);
    EXPECT_NEAR (notes[0].start, 0.5, 1e-6);
    EXPECT_EQ (notes[0].pitch, 72);
    EXPECT_EQ (notes[0].velocity, 80);

    // Resize the first note to twice its length.
    panel->toolMode = MidiToolMode::resize;
    panel->gestures().resizeMode = true;
    const auto r = panel->geometry().noteRect (shown (60));
    // Grabs the note two points inside its right end and pulls it 16 units, 0.5 s, so the length
    // goes from 0.5 s to 1.0 s while the start stays.
    dragBy ({ r.x + r.width - 2, r.y + r.height / 2 }, 16.0 / unitsPerPoint, 0.0);
    panel->gestures().resizeMode = false;
    panel->toolMode = MidiToolMode::pointer;
    notes = engineNotes();
    const auto sixty = std::find_if (notes.begin(), notes.end(), [] (const EngineNote& n) { return n.pitch == 60; });
    ASSERT_NE (sixty, notes.end());
    EXPECT_NEAR (sixty->length, 1.0, 1e-6);
    EXPECT_NEAR (sixty->start, 1.0, 1e-6);

    // Velocity from the lane.
    VelocityLaneDrag lane;
    lane.begin (panel->model.get(), {}, shown (67).id, 40, 60);
    lane.drag (30);
    const auto velocities = lane.end (panel->model.get());
    ASSERT_EQ (velocities.velocities.size(), 1u);
    panel->applyEdits (velocities);
    ASSERT_TRUE (caughtUp());
    EXPECT_EQ (shown (67).velocity, 101);
    notes = engineNotes();
    EXPECT_EQ (std::count_if (notes.begin(), notes.end(), [] (const EngineNote& n) { return n.pitch == 67 && n.velocity == 101; }), 1);

    // Quantise the off-grid note (2.1 s) to quarters: onto 2.0 s.
    panel->selectedNoteIds = std::set<std::string> { shown (67).id };
    // 2.1 s is 4.2 beats, and the nearest quarter is beat 4, which is 2.0 s.
    panel->quantizeSelectedNotes();
    ASSERT_TRUE (caughtUp());
    notes = engineNotes();
    const auto q = std::find_if (notes.begin(), notes.end(), [] (const EngineNote& n) { return n.pitch == 67; });
    ASSERT_NE (q, notes.end());
    EXPECT_NEAR (q->start, 2.0, 1e-6);
    EXPECT_EQ (q->velocity, 101) << "quantising keeps the velocity";

    // Delete.
    panel->selectedNoteIds = std::set<std::string> { shown (72).id };
    EXPECT_TRUE (panel->deleteSelectedNotes());
    ASSERT_TRUE (caughtUp());
    notes = engineNotes();
    EXPECT_EQ (notes.size(), 3u);
    EXPECT_TRUE (std::none_of (notes.begin(), notes.end(), [] (const EngineNote& n) { return n.pitch == 72; }));

    // Copy two notes and paste them at the cursor (beat 8, 4 s into the clip), velocities kept.
    panel->selectedNoteIds = std::set<std::string> { shown (60).id, shown (67).id };
    panel->copySelectedNotes();
    panel->cursorPosition = 128.0;
    ASSERT_TRUE (panel->pasteNotesAtCursor());
    ASSERT_TRUE (caughtUp());
    notes = engineNotes();
    ASSERT_EQ (notes.size(), 5u);
    EXPECT_EQ (panel->selectedNoteIds->size(), 2u) << "the pasted notes, selected";
    int pastedAt4 = 0;
    // The note moved earlier also starts at 4 s, so the pasted ones are recognised by pitch and
    // velocity as well. The first of them must land exactly on the cursor, 128 units or 4 s.
    for (const auto& n : notes)
        if (n.start > 3.99)
            pastedAt4 += (n.pitch == 60 && n.velocity == 100 && std::abs (n.start - 4.0) < 1e-6) || (n.pitch == 67 && n.velocity == 101);
    EXPECT_EQ (pastedAt4, 2);
}

TEST_F (PianoRollEngine, AGestureChangesOnlyTheNotesItTouchesInTheEngineAndTheSavedFileInOneUndoStep)
{
    // Notes of 0.8 beats (0.4 s at 120 bpm), which the roll shows on whole
    // grid units, and two alike in pitch, start and velocity.
    makeClip (R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.4},{"pitch":60,"startTime":0.0,"velocity":100,"length":0.4},)"
              R"({"pitch":62,"startTime":0.5,"velocity":100,"length":0.4},{"pitch":64,"startTime":1.0,"velocity":100,"length":0.4},)"
              R"({"pitch":65,"startTime":1.5,"velocity":90,"length":0.4}]})");
    ASSERT_EQ (panel->model->notes.size(), 5u);
    // Finds the nth note of a pitch, counting from 0, which is how the two notes of pitch 60 are
    // addressed separately. It returns a copy, so the result stays valid when the roll reloads.
    const auto noteAt = [this] (std::int64_t pitch, int which = 0) {
        int seen = 0;
        for (const auto& n : panel->model->notes)
            if (n.pitch == pitch && seen++ == which)
                return n;
        ADD_FAILURE() << "no note of pitch " << pitch;
        return CustomPianoRollNote {};
    };
    const auto pointsPerUnit = panel->geometry().pointsPerUnit;
    const auto tool = [this] (MidiToolMode m) {
        panel->selectTool (m);
        panel->gestures().pencilMode = m == MidiToolMode::pencil;
        panel->gestures().resizeMode = m == MidiToolMode::resize;
    };

    // One user action and what it should do to the engine's notes. The counts are against the five
    // starting notes, not against the gesture before it.
    struct Gesture
    {
        const char* name;
        std::function<void()> run;
        int changed, added, removed;
    };
    // The notes are looked up when a gesture runs, not when the table is built, so each one sees
    // the ids and positions the roll has after the previous undo.
    const Gesture gestures[] = {
        { "pencil",
          [&] {
              tool (MidiToolMode::pencil);
              const RollPoint at { panel->geometry().xOf (48.0) + 1, panel->geometry().yOf (72) + 1 };
              panel->gestures().geometry = panel->geometry();
              panel->gestures().mouseDown (at, {});
              panel->gestures().mouseUp (at, {});
              ASSERT_TRUE (caughtUp());
              tool (MidiToolMode::pointer);
          },
          0, 1, 0 },
        { "move", [&] { dragBy (centreOf (noteAt (62)), 16.0 * pointsPerUnit, 0.0); }, 1, 0, 0 },
        { "resize",
          [&] {
              tool (MidiToolMode::resize);
              const auto r = panel->geometry().noteRect (noteAt (64));
              dragBy ({ r.x + r.width - 2, r.y + r.height / 2 }, 8.0 * pointsPerUnit, 0.0);
              tool (MidiToolMode::pointer);
          },
          1, 0, 0 },
        { "Alt copy", [&] { dragBy (centreOf (noteAt (65)), 16.0 * pointsPerUnit, -panel->geometry().rowHeight, { false, true }); }, 0, 1, 0 },
        { "velocity drag",
          [&] {
              VelocityLaneDrag lane;
              lane.begin (panel->model.get(), {}, noteAt (60, 1).id, 40, 60);
              lane.drag (20);
              panel->applyEdits (lane.end (panel->model.get()));
              ASSERT_TRUE (caughtUp());
          },
          1, 0, 0 },
        { "delete",
          [&] {
              panel->selectedNoteIds = std::set<std::string> { noteAt (60, 0).id };
              ASSERT_TRUE (panel->deleteSelectedNotes());
              ASSERT_TRUE (caughtUp());
          },
          0, 0, 1 },
    };

    // One baseline serves all the gestures, because each is undone, and checked to be undone,
    // before the next one runs.
    const auto before = engineNotesByUid();
    ASSERT_EQ (before.size(), 5u) << "each note its own id, the two alike too";
    const auto savedBefore = savedNotes();
    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.name);
        // A selection left by the previous gesture would be carried into the next drag and could
        // move notes that gesture isn't meant to touch.
        panel->selectedNoteIds = std::set<std::string> {};
        g.run();
        const auto after = engineNotesByUid();
        int changed = 0, added = 0, removed = 0;
        // The tight tolerance catches a displayed length written back to an untouched note: 0.4 s
        // is 12.8 units, and 13 units would be 0.40625 s, counted as a change.
        for (const auto& [uid, n] : before)
        {
            const auto it = after.find (uid);
            if (it == after.end())
                ++removed;
            else if (it->second.pitch != n.pitch || it->second.velocity != n.velocity || std::abs (it->second.start - n.start) > 1e-9
                     || std::abs (it->second.length - n.length) > 1e-9)
                ++changed;
        }
        for (const auto& [uid, n] : after)
            added += before.count (uid) == 0;
        EXPECT_EQ (changed, g.changed) << "notes changed in the engine";
        EXPECT_EQ (added, g.added);
        EXPECT_EQ (removed, g.removed);

        // The saved file differs by exactly those notes.
        const auto saved = savedNotes();
        std::vector<std::string> gone, come;
        // A changed note appears once in each difference, a deleted one only in the first and an
        // added one only in the second. Duplicates are counted: when one of the two identical
        // notes gets a new velocity, one copy of the old text goes and one new text comes.
        std::set_difference (savedBefore.begin(), savedBefore.end(), saved.begin(), saved.end(), std::back_inserter (gone));
        std::set_difference (saved.begin(), saved.end(), savedBefore.begin(), savedBefore.end(), std::back_inserter (come));
        EXPECT_EQ ((int) gone.size(), g.changed + g.removed) << "NOTE elements of the saved file that changed or went";
        EXPECT_EQ ((int) come.size(), g.changed + g.added) << "NOTE elements that changed or came";
        for (const auto& n : come)
            EXPECT_EQ (n.find ("uid"), std::string::npos) << "the note ids are not saved: " << n;

        // One undo takes the gesture back, and every note keeps its id.
        vm->undo();
        ASSERT_TRUE (caughtUp());
        const auto undone = engineNotesByUid();
        ASSERT_EQ (undone.size(), before.size());
        for (const auto& [uid, n] : before)
        {
            ASSERT_EQ (undone.count (uid), 1u) << uid;
            EXPECT_EQ (undone.at (uid).pitch, n.pitch);
            EXPECT_EQ (undone.at (uid).velocity, n.velocity);
            EXPECT_NEAR (undone.at (uid).start, n.start, 1e-9);
            EXPECT_NEAR (undone.at (uid).length, n.length, 1e-9);
        }
        EXPECT_EQ (savedNotes(), savedBefore);
        ASSERT_EQ (panel->model->notes.size(), 5u) << "the roll shows what the engine holds again";
    }
    // A redo brings the last gesture back on the note it deleted, by the same id.
    vm->redo();
    ASSERT_TRUE (caughtUp());
    EXPECT_EQ (engineNotesByUid().size(), 4u);
}

TEST_F (PianoRollEngine, StackedIdenticalNotesAreEachShownAndEditable)
{
    makeClip (R"({"notes":[{"pitch":60,"startTime":1.0,"velocity":100,"length":0.5},{"pitch":60,"startTime":1.0,"velocity":100,"length":0.5}]})");
    ASSERT_EQ (panel->model->notes.size(), 2u) << "neither of the stacked notes vanishes";
    // The selection is a set of ids, so two notes with the same id could not be selected or
    // deleted one at a time.
    EXPECT_NE (panel->model->notes[0].id, panel->model->notes[1].id);
    panel->selectedNoteIds = std::set<std::string> { panel->model->notes[1].id };
    ASSERT_TRUE (panel->deleteSelectedNotes());
    ASSERT_TRUE (caughtUp());
    EXPECT_EQ (engineNotes().size(), 1u);
    EXPECT_EQ (panel->model->notes.size(), 1u);
}

TEST_F (PianoRollEngine, OneUndoTakesBackADragOfAHundredNotes)
{
    std::string notes = R"({"notes":[)";
    // The starts are 0.05 s apart, so sorting by start gives a fixed order. The velocities run
    // from 20 to 119 without repeating, so a note that took another's place would show.
    for (int i = 0; i < 100; ++i)
        notes += (i > 0 ? "," : "") + std::string (R"({"pitch":)") + std::to_string (40 + i % 40) + R"(,"startTime":)" + std::to_string (i * 0.05)
                 + R"(,"velocity":)" + std::to_string (20 + i) + R"(,"length":0.04})";
    notes += "]}";
    makeClip (notes);
    ASSERT_EQ (panel->model->notes.size(), 100u);
    const auto before = engineNotes();

    std::set<std::string> all;
    for (const auto& n : panel->model->notes)
        all.insert (n.id);
    panel->selectedNoteIds = all;
    // A copy, since it is compared with the roll again after the drag and the undo have reloaded
    // the notes.
    const auto first = panel->model->notes[0];
    // The press lands on one of the selected notes, and the whole selection follows: 16 units
    // later, which is 0.5 s, and one row up, which is one semitone.
    dragBy (centreOf (first), 16.0 * panel->geometry().pointsPerUnit, -panel->geometry().rowHeight);
    auto after = engineNotes();
    ASSERT_EQ (after.size(), 100u);
    // Every note moves by the same amount, so the order by start stays and the notes can be
    // compared index by index.
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_NEAR (after[i].start, before[i].start + 0.5, 1e-6) << i;
        EXPECT_EQ (after[i].pitch, before[i].pitch + 1) << i;
        EXPECT_EQ (after[i].velocity, before[i].velocity) << i;
    }

    vm->undo();
    ASSERT_TRUE (caughtUp());
    after = engineNotes();
    ASSERT_EQ (after.size(), 100u);
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_NEAR (after[i].start, before[i].start, 1e-6) << i;
        EXPECT_EQ (after[i].pitch, before[i].pitch) << i;
    }
    EXPECT_NEAR (panel->model->notes[0].start, first.start, 1e-6) << "the roll reloads after the undo";
}

// The engine's own document goes the one-pass way, and gives what the general
// reader gives: notes on and off the grid, a tempo change, an odd track name.
TEST_F (PianoRollEngine, TheEnginesDocumentIsReadInOnePass)
{
    makeClip (R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.5},{"pitch":64,"startTime":1.1,"velocity":7,"length":0.0714},)"
              R"({"pitch":67,"startTime":5.5,"velocity":127,"length":1.25}]})");
    auto bridge = manager->getEngineInstance();
    bridge->insertBpm (90.0f, 6.0f);
    // The quotes and the backslash have to be escaped in JSON, and the last two characters take
    // two and four bytes in UTF-8.
    bridge->setTrackName (trackId, "Keys \"left\" \\ \xc3\xa9 \xf0\x9f\x8e\xb9");
    const auto text = bridge->getMidiDataForTrack (trackId);
    ASSERT_TRUE (text.has_value());
    const auto onePass = EngineMidiTrackData::decodeEngineShape (*text);
    const auto general = EngineMidiTrackData::decodeAnyShape (*text);
    // An empty result means the one-pass reader did not take the text. That is a failure here even
    // if the general reader can read it.
    ASSERT_TRUE (onePass.has_value()) << *text;
    ASSERT_TRUE (general.ok());
    EXPECT_TRUE (*onePass == general.value());
    ASSERT_EQ (onePass->clips.size(), 1u);
    EXPECT_EQ (onePass->clips[0].notes.size(), 3u);
    EXPECT_EQ (onePass->trackName, "Keys \"left\" \\ \xc3\xa9 \xf0\x9f\x8e\xb9");
}

// The plain answer read by the application gives each clip exactly the notes
// its document gives: ids, order, pitches, velocities, times, grid fields.
TEST_F (PianoRollEngine, ThePlainAnswerGivesTheDocumentsNotes)
{
    std::string large = R"({"notes":[)";
    // Pitches cover 0 to 127, velocities 1 to 127 and lengths 0.01 to 0.61 s, with the last start
    // at about 39.29 s.
    for (int i = 0; i < 3000; ++i)
        large += (i > 0 ? "," : "") + std::string (R"({"pitch":)") + std::to_string (i % 128) + R"(,"startTime":)" + std::to_string (i * 0.0131)
                 + R"(,"velocity":)" + std::to_string (1 + i % 127) + R"(,"length":)" + std::to_string (0.01 + (i % 7) * 0.1) + "}";
    large += "]}";
    struct Case
    {
        std::string name, notes;
        // Further edits made straight on the bridge once the clip exists. Left empty, it tests
        // false and is skipped.
        std::function<void (ZorviEngineBindings&, const std::string& clipId)> then;
    };
    const std::vector<Case> cases {
        { "one note", R"({"notes":[{"pitch":60,"startTime":0.5,"velocity":100,"length":0.25}]})", {} },
        { "every field at its edge",
          R"({"notes":[{"pitch":0,"startTime":0,"velocity":1,"length":0.0001},{"pitch":127,"startTime":0.30000000000000004,"velocity":127,"length":1e-9},)"
          R"({"pitch":64,"startTime":7.123456789012345,"velocity":127,"length":0.3333333333333333},{"pitch":64,"startTime":7.123456789012345,"velocity":127,"length":0.3333333333333333}]})",
          {} },
        { "a split clip (an offset) under a loop and a tempo change",
          R"({"notes":[{"pitch":60,"startTime":0,"velocity":90,"length":0.5},{"pitch":62,"startTime":1.25,"velocity":90,"length":0.5},{"pitch":64,"startTime":3,"velocity":90,"length":1}]})",
          [] (ZorviEngineBindings& bridge, const std::string& clipId) {
              EXPECT_TRUE (bridge.splitClip (clipId, 3.1));
              EXPECT_TRUE (bridge.setLoopMarkerStartPosition (2, 1));
              EXPECT_TRUE (bridge.setLoopMarkerEndPosition (4, 3));
              bridge.insertBpm (97.0f, 9.0f);
          } },
        { "a large clip", large, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeClip (c.notes);
        auto bridge = manager->getEngineInstance();
        if (c.then)
            c.then (*bridge, midi->resolvedEngineClipId (clipId));
        // Both answers are taken one after the other with no edit between them, so they describe
        // the same state of the engine.
        const auto text = bridge->getMidiDataForTrack (trackId);
        const auto plain = bridge->getMidiNotesForTrack (trackId);
        ASSERT_TRUE (text.has_value());
        ASSERT_TRUE (plain.has_value());
        const auto document = EngineMidiTrackData::decode (*text);
        ASSERT_TRUE (document.ok());
        EXPECT_EQ (plain->loopEndAbs, document->loopEndAbs);
        ASSERT_EQ (plain->clips.size(), document->clips.size());
        for (std::size_t i = 0; i < plain->clips.size(); ++i)
        {
            const auto& clip = plain->clips[i];
            const auto& read = document->clips[i];
            // The plain answer stores its texts apart from the clips, so the clip's id is looked
            // up through the answer that owns it. The times below are compared exactly, without a
            // tolerance, as both forms must give the same doubles.
            EXPECT_EQ (plain->text (clip.clipId), read.clipId);
            EXPECT_EQ (clip.startTime, read.startTime);
            EXPECT_EQ (clip.sourceDuration, read.sourceDuration);
            EXPECT_EQ (clip.isLooping, read.isLooping);
            auto fromPlain = midiNotesOf (*plain, clip);
            auto fromDocument = read.toMidiNotes();
            // Both lists go through the same step before they are compared; done on one side only,
            // it could make the ids differ for stacked notes.
            makeNoteIdsUnique (fromPlain);
            makeNoteIdsUnique (fromDocument);
            ASSERT_EQ (fromPlain.size(), fromDocument.size());
            for (std::size_t n = 0; n < fromPlain.size(); ++n)
                EXPECT_TRUE (fromPlain[n] == fromDocument[n]) << n << ": " << fromPlain[n].toJson().dump() << " / " << fromDocument[n].toJson().dump();
        }
    }
}
