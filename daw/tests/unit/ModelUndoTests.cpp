// Every kind of edit is one undo step that restores the state exactly, and
// redo brings the change back; the model objects follow the state both ways.

#include "ModelTestSupport.h"
#include "daw/model/AutomationCurve.h"
#include "daw/model/PackedEvents.h"

#include <set>

namespace daw::test
{
namespace
{

// The id counter is not part of undo (ids are never handed out twice).
juce::ValueTree withoutIDCounter (const juce::ValueTree& v)
{
    // Works on a deep copy, so the Edit keeps its counter and the result stays as it was while the
    // Edit changes. Callers rely on that to hold it as a snapshot.
    auto c = v.createCopy();
    c.removeProperty (IDs::nextID, nullptr);
    return c;
}

// Every track and clip element has exactly one live object, found by its id.
void expectObjectsMatchState (const Edit& edit, const juce::String& what)
{
    // Lookups by id show that each element has an object; comparing these counts with the model's
    // own lists at the end shows that no object is left over without an element.
    int trackElements = 0, clipElements = 0;
    // A std::function, because the visitor calls itself for nested tracks and a plain lambda has
    // no name to call inside its own body.
    std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& v) {
        for (const auto& child : v)
        {
            if (TrackList::isTrackTag (child.getType()))
            {
                ++trackElements;
                auto* t = findTrackForID (edit, EditItemID::fromID (child));
                // ValueTree's == asks whether both refer to the same node, not whether the
                // contents match. An object still bound to an equal copy of the element, left from
                // before an undo, fails here.
                EXPECT_TRUE (t != nullptr && t->state == child) << what;
                // Goes into the track for its clips and, in a folder, for the tracks inside. Clips
                // are counted but not entered.
                visit (child);
            }
            else if (TrackItem::xmlTagToType (child.getType()) != TrackItem::Type::unknown)
            {
                ++clipElements;
                auto* c = findClipForID (edit, EditItemID::fromID (child));
                EXPECT_TRUE (c != nullptr && c->state == child && ! c->isRemoved()) << what;
            }
        }
    };
    visit (edit.state);
    EXPECT_EQ (getAllTracks (edit).size(), trackElements) << what;
    EXPECT_EQ (getAllClips (edit).size(), clipElements) << what;
}

// Sets up one Edit with a sample of each thing the cases change. The pointers are held for the
// whole test, so after a delete is undone they must refer to the objects in use again; the cases
// that follow work through them.
class ModelUndoTest : public ModelTest
{
protected:
    AudioTrack::Ptr a, b;
    FolderTrack::Ptr folder;
    WaveAudioClip::Ptr wave;
    MidiClip::Ptr midi;

    // Builds A with a wave clip from 1 s to 5 s, B with a MIDI clip from 0 s to 2 s holding one
    // note, an empty folder and marker 1. Times in the cases depend on these: a split at 2 s falls
    // inside the wave clip.
    void SetUp() override
    {
        a = addTrack ("A");
        b = addTrack ("B");
        folder = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
        wave = a->insertWaveClip ("w", juce::File ("/w.wav"),
                                  { TimeRange (TimePosition::fromSeconds (1.0), TimeDuration::fromSeconds (4.0)), {} });
        midi = b->insertMIDIClip ({ TimePosition(), TimeDuration::fromSeconds (2.0) });
        midi->getSequence().addNote (60, BeatPosition(), BeatDuration::fromBeats (1.0), 100, 0, &edit->getUndoManager());
        // Made here so that the marker cases change markers alone and don't create the track as
        // well.
        edit->ensureMarkerTrack();
        edit->getMarkerManager().createMarker (1, TimePosition::fromSeconds (1.0), {});
        // Closes the set-up step; otherwise the first case would join it and its undo would take
        // the tracks away.
        newStep (*edit);
    }
};

TEST_F (ModelUndoTest, EveryKindOfEditUndoesAndRedoesExactly)
{
    auto* um = &edit->getUndoManager();

    // One row is a label for failure messages and the edit to run. Inside the lambdas, edit means
    // the fixture's Edit, while c.edit() in the loop runs the row.
    struct Case
    {
        const char* what;
        std::function<void()> edit;
    };
    // A row may count on the set-up but not on the rows before it, since each is undone before the
    // next. It has to change the state, and its calls have to fit one undo step: "mute and solo"
    // touches two tracks and must still go back with a single undo.
    const Case cases[] = {
        { "insert audio track", [&] { edit->insertNewAudioTrack (TrackInsertPoint (*a, false), nullptr, true); } },
        { "insert folder", [&] { edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr); } },
        { "delete track", [&] { edit->deleteTrack (a.get()); } },
        { "delete folder", [&] { edit->deleteTrack (folder.get()); } },
        { "move track", [&] { edit->moveTrack (*a, TrackInsertPoint::getEndOfTracks (*edit)); } },
        { "move into folder", [&] { edit->moveTrack (*b, TrackInsertPoint (folder.get(), nullptr)); } },
        { "duplicate track", [&] { edit->copyTrack (*a, TrackInsertPoint (*a, false)); } },
        { "track name", [&] { a->setName ("renamed"); } },
        { "track tags", [&] { a->setTags ({ "midi" }); } },
        { "track colour", [&] { a->setColour (juce::Colours::red); } },
        { "track height", [&] { a->state.setProperty (IDs::height, 140, um); } },
        { "mute and solo", [&] { a->setMute (true); b->setSolo (true); } },
        { "output to track", [&] { a->getOutput().setOutputToTrack (b.get()); } },
        { "insert wave clip", [&] { b->insertWaveClip ("x", juce::File ("/x.wav"), { TimeRange (TimePosition::fromSeconds (9.0), TimeDuration::fromSeconds (1.0)), {} }); } },
        { "insert midi clip", [&] { a->insertMIDIClip ({ TimePosition::fromSeconds (6.0), TimeDuration::fromSeconds (1.0) }); } },
        { "delete clip", [&] { wave->removeFromParent(); } },
        { "move clip", [&] { wave->setStart (TimePosition::fromSeconds (2.0), false, true); } },
        { "resize clip", [&] { wave->setStart (TimePosition::fromSeconds (1.5), true, false); wave->setEnd (TimePosition::fromSeconds (4.0), true); } },
        { "clip to other track", [&] { wave->moveTo (*b); } },
        { "split clip", [&] { a->splitClip (*wave, TimePosition::fromSeconds (2.0)); } },
        { "split midi clip", [&] { b->splitClip (*midi, TimePosition::fromSeconds (0.25)); } },
        { "paste clip", [&] { b->insertClipWithState (wave->state, "w", TrackItem::Type::wave, { TimeRange (TimePosition::fromSeconds (7.0), TimeDuration::fromSeconds (4.0)), {} }); } },
        { "delete region", [&] { a->deleteRegion (TimeRange (TimePosition::fromSeconds (2.0), TimePosition::fromSeconds (3.0))); } },
        { "clip disabled", [&] { wave->disabled = true; } },
        { "fades", [&] { wave->setFadeIn (TimeDuration::fromSeconds (0.3)); wave->setFadeOutType (AudioFadeCurve::convex); } },
        { "add note", [&] { midi->getSequence().addNote (64, BeatPosition::fromBeats (2.0), BeatDuration::fromBeats (1.0), 80, 0, um); } },
        { "edit note", [&] { midi->getSequence().getNotes().getFirst()->setStartAndLength (BeatPosition::fromBeats (0.5), BeatDuration::fromBeats (2.0), um); } },
        { "remove note", [&] { midi->getSequence().removeNote (*midi->getSequence().getNotes().getFirst(), um); } },
        { "controller", [&] { midi->getSequence().addControllerEvent (BeatPosition::fromBeats (1.0), 1, 10, um); } },
        { "insert tempo", [&] { edit->getTempoSequence().insertTempo (BeatPosition::fromBeats (4.0), 90.0, 0.0f); } },
        { "set bpm (clips follow)", [&] { edit->getTempoSequence().getTempo (0)->setBpm (100.0); } },
        { "insert time signature", [&] { edit->getTempoSequence().insertTimeSig (TimePosition::fromSeconds (2.0))->setNumerator (3); } },
        { "add marker", [&] { edit->getMarkerManager().createMarker (2, TimePosition::fromSeconds (3.0), TimeDuration::fromSeconds (1.0)); } },
        { "remove marker", [&] { edit->getMarkerManager().getMarkerByID (1)->removeFromParent(); } },
        { "automation", [&] { auto p = a->getPluginStates()[0]; AutomationCurve c (AutomationCurve::getOrCreateCurveState (p, "volume", um), um); c.addPoint (TimePosition::fromSeconds (1.0), 0.5f, 0.0f); } },
        { "click and count-in", [&] { edit->clickTrackEnabled = true; edit->setCountInMode (Edit::CountIn::twoBar); } },
        { "chord track", [&] { edit->ensureChordTrack(); } },
    };

    for (const auto& c : cases)
    {
        const auto before = withoutIDCounter (edit->state);
        c.edit();
        const auto after = withoutIDCounter (edit->state);
        // Stops at a row that has no effect: its undo would have nothing of its own to take back,
        // and the rows after it would start from the wrong state.
        ASSERT_FALSE (after.isEquivalentTo (before)) << c.what << ": nothing changed";
        // Ends the step before the undo, so that what the row did stands as one complete step.
        newStep (*edit);

        ASSERT_TRUE (um->undo()) << c.what;
        EXPECT_TRUE (withoutIDCounter (edit->state).isEquivalentTo (before)) << c.what << ": undo";
        expectObjectsMatchState (*edit, juce::String (c.what) + " (undo)");

        ASSERT_TRUE (um->redo()) << c.what;
        EXPECT_TRUE (withoutIDCounter (edit->state).isEquivalentTo (after)) << c.what << ": redo";
        expectObjectsMatchState (*edit, juce::String (c.what) + " (redo)");

        // Back to the common starting point for the next case.
        ASSERT_TRUE (um->undo()) << c.what;
        // The undo just made leaves the row's change waiting as a redo. Clearing the history drops
        // it, so the next row's undo and redo can reach nothing but its own change.
        um->clearUndoHistory();
        newStep (*edit);
    }
}

} // namespace
} // namespace daw::test

namespace daw::test
{
TEST_F (ModelUndoTest, ANoteKeepsItsOwnIdThroughEditsUndoAndRedoAndTheIdIsNotSaved)
{
    auto* um = &edit->getUndoManager();
    auto& sequence = midi->getSequence();
    // Two notes alike in pitch, start and velocity are two notes.
    auto* first = sequence.addNote (62, BeatPosition::fromBeats (1.0), BeatDuration::fromBeats (0.8), 90, 0, um);
    // Equal to the first in each value given, so the id is the one thing that can tell the two
    // apart in the checks below.
    auto* second = sequence.addNote (62, BeatPosition::fromBeats (1.0), BeatDuration::fromBeats (0.8), 90, 0, um);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    // These ints hide the fixture's track pointers of the same names for the rest of the test.
    const int a = first->getUid(), b = second->getUid();
    EXPECT_GT (a, 0);
    EXPECT_NE (a, b);
    EXPECT_NE (sequence.getNotes().getFirst()->getUid(), a) << "the note of the set-up has its own";
    EXPECT_EQ (sequence.findNoteByUid (b), second);
    newStep (*edit);

    // Looks the note up again by id at each stage instead of using an old pointer, as undo and
    // redo may put another object in its place. The ASSERT leaves just this lambda, so the test
    // goes on after a failure.
    const auto same = [&] (int uid, double start, const char* what) {
        auto* n = sequence.findNoteByUid (uid);
        ASSERT_NE (n, nullptr) << what;
        EXPECT_DOUBLE_EQ (n->getStartBeat().inBeats(), start) << what;
    };
    // Moves the second note from beat 1 to beat 3 and keeps its length. The first must stay at
    // beat 1, which shows that the edit went by note and not by matching values.
    second->setStartAndLength (BeatPosition::fromBeats (3.0), second->getLengthBeats(), um);
    newStep (*edit);
    same (b, 3.0, "edited");
    same (a, 1.0, "the one alike stays");
    ASSERT_TRUE (um->undo());
    same (b, 1.0, "undone");
    ASSERT_TRUE (um->redo());
    same (b, 3.0, "redone");

    // A counted reference keeps the note alive while it is being removed from the list that holds
    // it.
    daw::MidiNote::Ptr held (sequence.findNoteByUid (a));
    sequence.removeNote (*held, um);
    newStep (*edit);
    EXPECT_EQ (sequence.findNoteByUid (a), nullptr);
    ASSERT_TRUE (um->undo());
    same (a, 1.0, "its removal undone: the same note, the same id");
    // Added after the undo, with both earlier notes back in the list, so its number must differ
    // from each of theirs.
    const auto c = sequence.addNote (70, BeatPosition(), BeatDuration::fromBeats (1.0), 80, 0, um)->getUid();
    EXPECT_TRUE (c != a && c != b) << "a new note never takes an id a note of the list has";

    // The ids live only while the session is open.
    const auto xml = edit->state.toXmlString();
    // The raw tree and the XML made for saving are compared: finding the id in the first shows
    // that its absence from the second comes from the saving step and not from ids that were never
    // stored.
    const auto saved = createXmlOf (edit->state)->toString();
    EXPECT_TRUE (xml.contains ("uid="));
    EXPECT_FALSE (saved.contains ("uid=")) << "not in the saved session";
}

TEST_F (ModelUndoTest, NotesWithoutIdsGetThemWhenFirstAskedForWithoutAnEdit)
{
    // A sequence as a file without ids brings it, two notes of it alike.
    auto seq = juce::ValueTree (IDs::SEQUENCE);
    for (int i = 0; i < 2; ++i)
        seq.appendChild (juce::ValueTree (IDs::NOTE, { { IDs::p, 60 }, { IDs::b, 0.0 }, { IDs::l, 1.0 }, { IDs::v, 100 } }), nullptr);
    // Attached to the Edit's state so that a change inside the sequence could show up in the
    // Edit's change count; a detached tree would make that check mean nothing.
    edit->state.appendChild (seq, nullptr);
    newStep (*edit);
    // Read before the list is built, so that neither building it nor asking for the first ids may
    // raise the count.
    const auto changes = edit->getChangeCount();
    MidiList list (seq);
    const auto& notes = list.getNotes();
    ASSERT_EQ (notes.size(), 2);
    EXPECT_GT (notes[0]->getUid(), 0);
    EXPECT_NE (notes[0]->getUid(), notes[1]->getUid());
    EXPECT_EQ (edit->getChangeCount(), changes) << "numbering the notes is no edit";

    // A note brought in with an id the list has already gets another.
    auto copy = seq.getChild (0).createCopy();
    // The copy is taken after numbering and so brings along the id of the first note. The list is
    // already live and has to notice both the new child and the clash.
    seq.appendChild (copy, nullptr);
    ASSERT_EQ (list.getNotes().size(), 3);
    // A set drops duplicates, so three entries for three notes means that no id is shared.
    std::set<int> ids;
    for (auto* n : list.getNotes())
        ids.insert (n->getUid());
    EXPECT_EQ (ids.size(), 3u);
}
} // namespace daw::test
