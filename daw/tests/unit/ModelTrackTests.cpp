// Tracks: creating, placing, deleting, moving and copying them, their
// properties, and what happens to objects that leave the Edit.

#include "ModelTestSupport.h"
#include "daw/model/DisconnectedOutput.h"

#include <functional>
#include <utility>
#include <vector>

namespace daw::test
{
namespace
{

// Checks the track side of the Edit model by driving a real Edit through its calls and reading
// back the track lists, clips, undo history and saved XML. Each test starts from a fresh fixture
// with its own engine and empty Edit, so track names and list orders can be compared with
// literals. Listener callbacks are turned into short strings, "+" or "-" for added or removed and
// "T" or "C" for track or clip, so one comparison covers which events came and in what order.
// Where a test undoes a change made after its set-up, it begins a new undo step first, or the undo
// would take the set-up back too.
struct RecordingListener : Edit::Listener
{
    // Callbacks append in arrival order, so comparing with a literal list catches missing, extra
    // and reordered events. Names are read inside the callback, which means a track or clip being
    // removed must still answer getName() at that moment.
    juce::StringArray events;
    void trackAdded (Track& t) override { events.add ("+T " + t.getName()); }
    void trackRemoved (Track& t) override { events.add ("-T " + t.getName()); }
    void clipAdded (Clip& c) override { events.add ("+C " + c.getName()); }
    void clipRemoved (Clip& c) override { events.add ("-C " + c.getName()); }
};

class ModelTrackTest : public ModelTest
{
protected:
    // Places a wave clip by start and length in seconds: start 2 and length 1 cover 2 s to 3 s.
    // The path is built from the name and the tests create no file there, so the model has to
    // accept a clip whose source may not exist.
    Clip::Ptr addClip (ClipTrack& t, const juce::String& name, double start, double length)
    {
        return t.insertWaveClip (name, juce::File ("/tmp/" + name + ".wav"),
                                 { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length)), {} });
    }
};

TEST_F (ModelTrackTest, NewAudioTrackHasNameDefaultPluginsAndIds)
{
    // With no name given, addTrack skips setName, so the name read below is the one the model
    // chose.
    auto t = addTrack();
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->getName(), "Track 1");
    EXPECT_TRUE (t->itemID.isValid());
    EXPECT_TRUE (t->isAudioTrack());
    EXPECT_FALSE (t->isSystemTrack());

    auto plugins = t->getPluginStates();
    // ASSERT stops the test here on a wrong count, because the next lines index both plugins.
    // Their order counts too: volume comes before level.
    ASSERT_EQ (plugins.size(), 2);
    EXPECT_EQ (plugins[0]["type"].toString(), "volume");
    EXPECT_EQ (plugins[1]["type"].toString(), "level");
    EXPECT_NE (EditItemID::fromID (plugins[0]), EditItemID::fromID (plugins[1]));

    EXPECT_EQ (addTrack()->getName(), "Track 2");

    // The last argument decides whether the default plugins are added; addTrack passes true, this
    // call passes false.
    auto bare = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
    EXPECT_TRUE (bare->getPluginStates().isEmpty());
}

TEST_F (ModelTrackTest, InsertPointsPlaceTracksWhereAsked)
{
    auto a = addTrack ("A");
    auto c = addTrack ("C");

    // The two-pointer form names a parent and the track to follow. Both null means top level with
    // nothing in front, which puts the track first among the user tracks. The form with a track
    // and a bool places it before that track for true and after it for false.
    edit->insertNewAudioTrack (TrackInsertPoint (nullptr, nullptr), nullptr, true)->setName ("first");
    edit->insertNewAudioTrack (TrackInsertPoint (*a, false), nullptr, true)->setName ("after A");
    edit->insertNewAudioTrack (TrackInsertPoint (*c, true), nullptr, true)->setName ("before C");
    EXPECT_EQ (userTrackNames(), juce::StringArray ({ "first", "A", "after A", "before C", "C" }));

    // System tracks stay at the top.
    auto top = getTopLevelTracks (*edit);
    // names() leaves system tracks out, so the comparison above can't show where they sit; the
    // top-level list is looked at directly for that.
    EXPECT_TRUE (top[0]->isSystemTrack());
    EXPECT_TRUE (top[1]->isSystemTrack());

    auto folder = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
    // A folder with no preceding track means first inside that folder.
    auto inside = edit->insertNewAudioTrack (TrackInsertPoint (folder.get(), nullptr), nullptr, true);
    inside->setName ("inside");
    EXPECT_EQ (inside->getParentTrack(), folder.get());
    // False asks for direct children and leaves out what lies deeper.
    EXPECT_EQ (folder->getAllSubTracks (false).size(), 1);
    EXPECT_EQ (getAllTracks (*edit).getLast(), inside.get()); // depth first
}

TEST_F (ModelTrackTest, DeletedTrackIsSafeToHoldAndUndoBringsTheSameObjectBack)
{
    // Both pointers are held across the delete, the undo and the redo. That keeps the objects
    // alive, so the checks after the undo can compare addresses and not just ids or names.
    auto t = addTrack ("gone");
    auto clip = addClip (*t, "c1", 0, 1);
    // Separates the set-up from the delete; in one shared step the undo below would remove the
    // track instead of bringing it back.
    newStep (*edit);

    // Attached after the set-up, so the inserts aren't recorded. It is a local while the Edit
    // belongs to the fixture and outlives it, so it has to be removed before the test returns.
    RecordingListener listener;
    edit->addListener (&listener);

    edit->deleteTrack (t.get());
    EXPECT_TRUE (t->isRemoved());
    EXPECT_TRUE (clip->isRemoved());
    EXPECT_EQ (findTrackForID (*edit, t->itemID), nullptr);
    EXPECT_EQ (findClipForID (*edit, clip->itemID), nullptr);
    // Removal is reported from the inside out, clip before track. The undo further down reports
    // the other way round, track before clip, so a listener hears of a clip while its track is
    // known.
    EXPECT_EQ (listener.events, juce::StringArray ({ "-C c1", "-T gone" }));
    EXPECT_EQ (t->getName(), "gone"); // still readable

    listener.events.clear();
    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (findTrackForID (*edit, t->itemID), t.get());
    EXPECT_FALSE (t->isRemoved());
    // Compares addresses: the clip in the restored track has to be the very object held since
    // before the delete.
    EXPECT_EQ (t->getClips().getObjectPointer (0), clip.get());
    EXPECT_EQ (clip->getClipTrack(), t.get());
    EXPECT_EQ (listener.events, juce::StringArray ({ "+T gone", "+C c1" }));

    ASSERT_TRUE (edit->getUndoManager().redo());
    EXPECT_TRUE (t->isRemoved());
    edit->removeListener (&listener);
}

TEST_F (ModelTrackTest, UndoingTheInsertOfATrackWhoseObjectNobodyHoldsLeavesNothingBehind)
{
    // The returned pointer is a temporary that ends with this statement; the id is what the test
    // keeps. The track is therefore looked up again after the redo and compared by name, not by
    // address.
    const auto id = addTrack ("temp")->itemID;
    newStep (*edit);
    // addTrack inserts and renames within one step, so a single undo takes both back and a single
    // redo has to restore the track with its name.
    ASSERT_TRUE (edit->getUndoManager().undo()); // the insert
    EXPECT_EQ (findTrackForID (*edit, id), nullptr);

    ASSERT_TRUE (edit->getUndoManager().redo());
    auto* t = findTrackForID (*edit, id);
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->getName(), "temp");
}

TEST_F (ModelTrackTest, DeletingAFolderReportsEverythingInsideAndDetachesIt)
{
    auto folder = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
    folder->setName ("F");
    auto child = edit->insertNewAudioTrack (TrackInsertPoint (folder.get(), nullptr), nullptr, true);
    child->setName ("child");
    addClip (*child, "cc", 0, 1);

    RecordingListener listener;
    edit->addListener (&listener);
    edit->deleteTrack (folder.get());
    // Events run from the innermost object outwards: the clip, the track that holds it, then the
    // folder.
    EXPECT_EQ (listener.events, juce::StringArray ({ "-C cc", "-T child", "-T F" }));
    EXPECT_TRUE (child->isRemoved());
    edit->removeListener (&listener);

    // Once the folder object goes, its children no longer point at it.
    Track::Ptr keepChild = child;
    // An undo step could still bring the folder back, so the history is cleared as well as the
    // local pointer. The child stays held so that its parent can be read afterwards.
    folder = nullptr;
    edit->getUndoManager().clearUndoHistory();
    EXPECT_EQ (keepChild->getParentTrack(), nullptr);
}

TEST_F (ModelTrackTest, SystemTracksCanNotBeDeletedCopiedOrMoved)
{
    auto* master = edit->getMasterTrack();
    auto* tempo = edit->getTempoTrack();
    // Called before the snapshot because it may create the track, which would count as a change in
    // the final comparison.
    auto* markers = edit->ensureMarkerTrack();
    // A deep copy is needed: assigning a ValueTree shares its data, and the state would then be
    // compared with itself.
    const auto before = edit->state.createCopy();

    // The casts give the list one element type; three different pointer types would not deduce.
    for (Track* t : { (Track*) master, (Track*) tempo, (Track*) markers })
    {
        edit->deleteTrack (t);
        EXPECT_EQ (edit->copyTrack (*t, TrackInsertPoint::getEndOfTracks (*edit)), nullptr);
        edit->moveTrack (*t, TrackInsertPoint::getEndOfTracks (*edit));
        EXPECT_FALSE (t->isRemoved());
    }
    // The whole state is compared, id counter included, so a refused copy must not use up an id
    // either.
    EXPECT_TRUE (edit->state.isEquivalentTo (before));
}

TEST_F (ModelTrackTest, MoveTrackAmongSiblingsTable)
{
    // Both indices refer to the order before the move, A being 0 and E being 4. The row { 1, 3 }
    // takes B and puts it after D, giving A C D B E. The row { 2, 1 } puts C after B, where it
    // already is, and { 2, 2 } names C as its own predecessor; both leave the order alone.
    struct Case
    {
        int from;
        int after;
        const char* expected;
    };
    // "after" is the index of the preceding track, -1 for first.
    const Case cases[] = {
        { 1, 3, "A C D B E" },
        { 3, 0, "A D B C E" },
        { 3, -1, "D A B C E" },
        { 0, 4, "B C D E A" },
        { 2, 1, "A B C D E" },
        { 2, 2, "A B C D E" },
    };

    for (const auto& c : cases)
    {
        // Each row needs the untouched order A to E for its indices to hold, so the Edit is
        // replaced. The track pointers of the previous row have gone out of scope by then.
        edit = makeEmptyEdit (engine);
        for (auto n : { "A", "B", "C", "D", "E" })
            addTrack (n);
        newStep (*edit);

        auto tracks = getAudioTracks (*edit);
        Track::Ptr moving (tracks[c.from]);
        // A null parent keeps the move at top level. The index -1 becomes a null predecessor,
        // meaning first: { 3, -1 } gives D A B C E.
        edit->moveTrack (*moving, TrackInsertPoint (nullptr, c.after >= 0 ? tracks[c.after] : nullptr));
        EXPECT_EQ (userTrackNames().joinIntoString (" "), c.expected) << c.from << "->" << c.after;
        EXPECT_FALSE (moving->isRemoved());

        // Rows that expect no change skip the undo: with no move recorded, it would reach back to
        // the step that built the five tracks.
        if (juce::String (c.expected) != "A B C D E")
        {
            edit->getUndoManager().undo();
            EXPECT_EQ (userTrackNames().joinIntoString (" "), "A B C D E");
        }
    }
}

TEST_F (ModelTrackTest, MovingIntoAndOutOfAFolderKeepsTheObject)
{
    auto a = addTrack ("A");
    auto folder = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
    auto clip = addClip (*a, "x", 0, 1);
    newStep (*edit);

    // A move has to keep the object: the same address must be found by id and by its clip
    // afterwards, and the track must not count as removed.
    edit->moveTrack (*a, TrackInsertPoint (folder.get(), nullptr));
    EXPECT_EQ (a->getParentTrack(), folder.get());
    EXPECT_FALSE (a->isRemoved());
    EXPECT_EQ (findTrackForID (*edit, a->itemID), a.get());
    EXPECT_EQ (clip->getClipTrack(), a.get());

    // A folder can't be moved into itself.
    edit->moveTrack (*folder, TrackInsertPoint (folder.get(), nullptr));
    EXPECT_EQ (folder->getParentTrack(), nullptr);

    // Makes the second move a step of its own, so the undo below returns the track to the folder
    // and not to its first place at top level.
    newStep (*edit);
    edit->moveTrack (*a, TrackInsertPoint::getEndOfTracks (*edit));
    EXPECT_EQ (a->getParentTrack(), nullptr);
    EXPECT_EQ (getTopLevelTracks (*edit).getLast(), a.get());

    edit->getUndoManager().undo();
    EXPECT_EQ (a->getParentTrack(), folder.get());
}

// Tracks are found by id from an index made again after any change of a
// track list anywhere in the Edit: after each change every track a walk
// finds is found by its id, and every track that left is not.
TEST_F (ModelTrackTest, EachTrackIsFoundByItsIdAfterEveryChangeOfTheTrackLists)
{
    // Strong pointers keep deleted tracks alive, so their ids can still be read and looked up
    // after they have left the Edit.
    std::vector<Track::Ptr> everHeld;
    // Captures by reference, so each call sees the current Edit and the tracks added to everHeld
    // since. The trace text names the failing stage, since the same checks run after each change.
    const auto check = [&] (const char* after) {
        SCOPED_TRACE (after);
        const auto walked = getAllTracks (*edit);
        for (auto* t : walked)
            EXPECT_EQ (edit->findTrackForID (t->itemID), t) << t->getName();
        for (auto& t : everHeld)
            if (! walked.contains (t.get()))
                EXPECT_EQ (edit->findTrackForID (t->itemID), nullptr) << t->getName();
        // A default-made id has to find nothing, so it must not match an entry in the index.
        EXPECT_EQ (edit->findTrackForID (EditItemID()), nullptr);
    };
    auto a = addTrack ("A");
    auto b = addTrack ("B");
    everHeld = { a, b };
    check ("two tracks");
    auto folder = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
    auto inner = edit->insertNewFolderTrack (TrackInsertPoint (folder.get(), nullptr), nullptr);
    everHeld.push_back (folder);
    everHeld.push_back (inner);
    check ("a folder in a folder");
    newStep (*edit);
    edit->moveTrack (*a, TrackInsertPoint (inner.get(), nullptr));
    check ("a track moved into the inner folder");
    // Parent and predecessor together: inside the inner folder, right after A.
    auto c = edit->insertNewAudioTrack (TrackInsertPoint (inner.get(), a.get()), nullptr, false);
    everHeld.push_back (c);
    check ("a track added inside the inner folder");
    newStep (*edit);
    edit->moveTrack (*b, TrackInsertPoint::getEndOfTracks (*edit));
    check ("the order changed");
    newStep (*edit);
    // Takes the outer folder, the inner one, A and C away together. Of the five tracks held, B
    // alone should still be found; the undo brings the other four back under their old ids.
    edit->deleteTrack (folder.get());
    check ("the outer folder deleted with all inside it");
    ASSERT_TRUE (edit->getUndoManager().undo());
    check ("the delete undone");
    ASSERT_TRUE (edit->getUndoManager().redo());
    check ("the delete done again");
    newStep (*edit);
    edit->deleteTrack (b.get());
    check ("the last top-level track deleted");
}

TEST_F (ModelTrackTest, CopyTrackCopiesContentWithNewIdsAfterTheSource)
{
    auto a = addTrack ("A");
    a->setTags ({ "midi" });
    addClip (*a, "c1", 0, 1);
    addClip (*a, "c2", 2, 1);
    addTrack ("B");
    newStep (*edit);

    // Copying to the point after the source gives A, A, B: the copy keeps the name, so the ids are
    // what tell the two apart.
    auto copy = edit->copyTrack (*a, TrackInsertPoint (*a, false));
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (userTrackNames(), juce::StringArray ({ "A", "A", "B" }));
    EXPECT_NE (copy->itemID, a->itemID);
    EXPECT_EQ (copy->getTags(), juce::StringArray ({ "midi" }));

    // The clip list is reached through AudioTrack, so the returned track is cast down first.
    auto* copied = dynamic_cast<AudioTrack*> (copy.get());
    ASSERT_EQ (copied->getClips().size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE (copied->getClips().getObjectPointer (i)->itemID, a->getClips().getObjectPointer (i)->itemID);
        EXPECT_EQ (copied->getClips().getObjectPointer (i)->getName(), a->getClips().getObjectPointer (i)->getName());
    }
    // The two default plugins that addTrack asked for are copied too, and each needs an id of its
    // own; a shared id would make a lookup ambiguous.
    for (int i = 0; i < 2; ++i)
        EXPECT_NE (EditItemID::fromID (copied->getPluginStates()[i]), EditItemID::fromID (a->getPluginStates()[i]));

    // Track, clips and plugins have to go in a single undo, as the copy was made in one step. The
    // held pointer then shows that the object knows it was removed.
    edit->getUndoManager().undo();
    EXPECT_EQ (userTrackNames(), juce::StringArray ({ "A", "B" }));
    EXPECT_TRUE (copy->isRemoved());
}

TEST_F (ModelTrackTest, PropertyChangesUndoAndRedo)
{
    auto t = addTrack ("start");
    newStep (*edit);

    // Reading each property as a string lets one loop compare names, colours, numbers and flags
    // alike.
    struct Case
    {
        const char* what;
        std::function<void (Track&)> change;
        std::function<juce::String (Track&)> read;
    };
    const Case cases[] = {
        { "name", [] (Track& x) { x.setName ("renamed"); }, [] (Track& x) { return x.getName(); } },
        { "tags", [] (Track& x) { x.setTags ({ "aux", "a|b" }); }, [] (Track& x) { return x.getTags().joinIntoString (","); } },
        { "colour", [] (Track& x) { x.setColour (juce::Colour (0x80ff0000)); }, [] (Track& x) { return x.getColour().toString(); } },
        { "height", [] (Track& x) { x.setHeight (123); }, [] (Track& x) { return juce::String (x.getHeight()); } },
        { "mute", [] (Track& x) { x.setMute (true); }, [] (Track& x) { return juce::String ((int) x.isMuted()); } },
        { "solo", [] (Track& x) { x.setSolo (true); }, [] (Track& x) { return juce::String ((int) x.isSolo()); } },
    };

    for (const auto& c : cases)
    {
        const auto before = c.read (*t);
        c.change (*t);
        const auto after = c.read (*t);
        // Guards the rest of the row: a change that did nothing would pass the undo and redo
        // checks unnoticed.
        EXPECT_NE (before, after) << c.what;
        newStep (*edit);

        ASSERT_TRUE (edit->getUndoManager().undo()) << c.what;
        EXPECT_EQ (c.read (*t), before) << c.what;
        ASSERT_TRUE (edit->getUndoManager().redo()) << c.what;
        EXPECT_EQ (c.read (*t), after) << c.what;
        // Each row ends redone and with its step closed, so changes pile up from row to row and
        // the next undo reaches just the next change.
        newStep (*edit);
    }

    // Still set from the "tags" row, which passed "a|b": the bar is dropped from the tag and the
    // letters stay.
    EXPECT_EQ (t->getTags(), juce::StringArray ({ "aux", "ab" }));
    t->setName (juce::String::repeatedString ("x", 100));
    // A name of 100 characters is cut to 64, not refused.
    EXPECT_EQ (t->getName().length(), 64);
}

TEST_F (ModelTrackTest, NestedFoldersAreWalkedDepthFirst)
{
    auto outer = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
    outer->setName ("outer");
    auto inner = edit->insertNewFolderTrack (TrackInsertPoint (outer.get(), nullptr), nullptr);
    inner->setName ("inner");
    auto deep = edit->insertNewAudioTrack (TrackInsertPoint (inner.get(), nullptr), nullptr, true);
    deep->setName ("deep");
    // Parent outer, predecessor inner: the track lands beside the inner folder, not in it. The
    // walk therefore gives inner, then its child deep, then sibling.
    auto sibling = edit->insertNewAudioTrack (TrackInsertPoint (outer.get(), inner.get()), nullptr, true);
    sibling->setName ("sibling");
    addTrack ("after");

    EXPECT_EQ (userTrackNames(), juce::StringArray ({ "outer", "inner", "deep", "sibling", "after" }));
    EXPECT_EQ (names (outer->getAllSubTracks (false)), juce::StringArray ({ "inner", "sibling" }));
    EXPECT_EQ (names (outer->getAllSubTracks (true)), juce::StringArray ({ "inner", "deep", "sibling" }));
    EXPECT_EQ (deep->getParentFolderTrack(), inner.get());
    // This index counts system tracks too, so it is compared with the position in the full walk
    // and not with a literal.
    EXPECT_EQ (deep->getIndexInEditTrackList(), getAllTracks (*edit).indexOf (deep.get()));
    EXPECT_EQ (getFolderTracks (*edit).size(), 2);
    // Counts at every depth: deep, sibling and after.
    EXPECT_EQ (getAudioTracks (*edit).size(), 3);

    juce::String error;
    auto loaded = createEditFromXml (engine, edit->toXmlString(), error);
    // Ids survive saving and loading, which is why the next line can find the same track in
    // another Edit by the old id and compare its parent's id.
    EXPECT_EQ (names (getAllTracks (*loaded)), userTrackNames());
    EXPECT_EQ (findTrackForID (*loaded, deep->itemID)->getParentTrack()->itemID, inner->itemID);
}

TEST_F (ModelTrackTest, FolderMuteAndSoloReachItsTracksIndirectly)
{
    auto folder = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
    auto child = edit->insertNewAudioTrack (TrackInsertPoint (folder.get(), nullptr), nullptr, true);
    folder->setMute (true);
    folder->setSolo (true);
    // False reads the track's own flag, true takes the folders above it into account. Muting the
    // folder must leave the child's own flag alone, or unmuting the folder would not give the
    // child its earlier state back.
    EXPECT_FALSE (child->isMuted (false));
    EXPECT_TRUE (child->isMuted (true));
    EXPECT_FALSE (child->isSolo (false));
    EXPECT_TRUE (child->isSolo (true));
}

TEST_F (ModelTrackTest, OutputRoutingRefusesLoopsAndForgetsDeletedTargets)
{
    auto a = addTrack ("A");
    auto b = addTrack ("B");
    auto c = addTrack ("C");

    EXPECT_TRUE (a->getOutput().outputsToDefaultDevice());
    // The return value tells whether the routing was accepted. These two calls build the chain A
    // to B to C that the refusals below depend on.
    EXPECT_TRUE (a->getOutput().setOutputToTrack (b.get()));
    EXPECT_TRUE (b->getOutput().setOutputToTrack (c.get()));
    EXPECT_EQ (a->getOutput().getDestinationTrack(), b.get());

    EXPECT_FALSE (c->getOutput().setOutputToTrack (a.get())); // A -> B -> C -> A
    EXPECT_FALSE (a->getOutput().setOutputToTrack (a.get()));
    EXPECT_FALSE (a->getOutput().setOutputToTrack (nullptr));
    // A refused routing must leave the earlier one in place, here the default device.
    EXPECT_TRUE (c->getOutput().outputsToDefaultDevice());

    c->getOutput().setOutputToDeviceID ("out_1_2");
    EXPECT_EQ (c->getOutput().getOutputDeviceID(), "out_1_2");

    // Removes the middle of the chain; A must then report no destination rather than a track that
    // has left the Edit.
    edit->deleteTrack (b.get());
    EXPECT_EQ (a->getOutput().getDestinationTrack(), nullptr);

    // Saved with the session.
    juce::String error;
    auto loaded = createEditFromXml (engine, edit->toXmlString(), error);
    EXPECT_EQ (findTrackForID (*loaded, c->itemID)->getOutput().getOutputDeviceID(), "out_1_2");
}

TEST_F (ModelTrackTest, ADisconnectedOutputIsKeptInTheFileAndAnyRoutingConnectsAgain)
{
    auto a = addTrack ("A");
    auto b = addTrack ("B");
    auto& out = a->getOutput();
    out.setOutputToTrack (b.get());
    disconnectOutput (*a);
    // Disconnected is a state of its own: not the default device, no destination track and an
    // empty device id, so all of these are checked.
    EXPECT_TRUE (isOutputDisconnected (*a));
    EXPECT_FALSE (out.outputsToDefaultDevice());
    EXPECT_EQ (out.getDestinationTrack(), nullptr);
    EXPECT_EQ (out.getOutputDeviceID(), "");

    juce::String error;
    auto loaded = createEditFromXml (engine, edit->toXmlString(), error);
    ASSERT_NE (loaded, nullptr) << error;
    EXPECT_TRUE (isOutputDisconnected (*findTrackForID (*loaded, a->itemID)));
    // The flag belongs to one track; B, which was the destination, stays connected.
    EXPECT_FALSE (isOutputDisconnected (*findTrackForID (*loaded, b->itemID)));

    // Every other routing connects the track again.
    const std::vector<std::pair<const char*, std::function<void()>>> reconnects {
        { "default", [&] { out.setOutputToDefaultDevice(); } },
        { "device", [&] { out.setOutputToDeviceID ("out_1_2"); } },
        { "track", [&] { out.setOutputToTrack (b.get()); } },
    };
    for (const auto& [name, reconnect] : reconnects)
    {
        // Disconnects again for each row, since the row before has just connected the track.
        disconnectOutput (*a);
        reconnect();
        EXPECT_FALSE (isOutputDisconnected (*a)) << name;
    }

    // Undo takes the disconnect back.
    edit->getUndoManager().beginNewTransaction();
    // The last row above routed A to B, so that is the routing the undo has to bring back, not the
    // default device.
    disconnectOutput (*a);
    edit->getUndoManager().undo();
    EXPECT_FALSE (isOutputDisconnected (*a));
    EXPECT_EQ (out.getDestinationTrack(), b.get());

    // A file written before outputs could be disconnected reads as connected.
    auto older = edit->state.createCopy();
    // The loop variable is a copy of the ValueTree handle, which shares its data, so removing the
    // property changes older itself. Children with no OUTPUT are passed over. No undo manager is
    // given because this tree is apart from the Edit.
    for (auto track : older)
        if (auto o = track.getChildWithName ("OUTPUT"); o.isValid())
            o.removeProperty ("disconnected", nullptr);
    auto old = createEditFromXml (engine, older.toXmlString(), error);
    ASSERT_NE (old, nullptr) << error;
    EXPECT_FALSE (isOutputDisconnected (*findTrackForID (*old, a->itemID)));
}

TEST_F (ModelTrackTest, EditLimitsAreEnforced)
{
    // Sets just the two limits the test needs; the other fields of EditLimits keep their defaults.
    struct SmallLimits : EngineBehaviour
    {
        EditLimits getEditLimits() override
        {
            EditLimits l;
            l.maxNumTracks = 2;
            l.maxClipsInTrack = 2;
            return l;
        }
    };

    // The engine takes ownership of the behaviour object. It is declared before the Edit that uses
    // it, so the Edit is destroyed first.
    Engine small ("small", nullptr, std::make_unique<SmallLimits>());
    auto e = makeEmptyEdit (small);
    auto t1 = e->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*e), nullptr, true);
    auto t2 = e->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*e), nullptr, true);
    EXPECT_NE (t2, nullptr);
    // Two user tracks fit a limit of 2, so system tracks don't count towards it. The third insert
    // gives null, and so does a copy, which must not be a way round the limit.
    EXPECT_EQ (e->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*e), nullptr, true), nullptr);
    EXPECT_EQ (e->copyTrack (*t1, TrackInsertPoint::getEndOfTracks (*e)), nullptr);

    // One position serves all three clips: overlap is no reason to refuse, so the third fails on
    // the count alone.
    const ClipPosition pos { TimeRange (TimePosition(), TimeDuration::fromSeconds (1.0)), {} };
    EXPECT_NE (t1->insertWaveClip ("a", juce::File ("/a.wav"), pos), nullptr);
    EXPECT_NE (t1->insertWaveClip ("b", juce::File ("/b.wav"), pos), nullptr);
    EXPECT_EQ (t1->insertWaveClip ("c", juce::File ("/c.wav"), pos), nullptr);
    EXPECT_EQ (t1->getClips().size(), 2);
}

TEST_F (ModelTrackTest, EnsureNumberOfAudioTracksAppends)
{
    addTrack ("A");
    // One track exists, so two are added behind it. The number is a minimum: asking for 2 later
    // removes nothing.
    edit->ensureNumberOfAudioTracks (3);
    EXPECT_EQ (getAudioTracks (*edit).size(), 3);
    edit->ensureNumberOfAudioTracks (2);
    EXPECT_EQ (getAudioTracks (*edit).size(), 3);
    EXPECT_EQ (getAudioTracks (*edit)[0]->getName(), "A");
}

} // namespace
} // namespace daw::test
