// The object lists that follow the children of a ValueTree node: the objects
// stay in the children's order through adds, removes, moves, sorts, undo and
// redo, and adding children at the end costs the same however many there are.

#include "ModelTestSupport.h"

#include "daw/model/ValueTreeObjectList.h"

#include <random>

namespace daw::test
{
namespace
{

// Changes the children of a ValueTree node and checks that the object list following them stays in
// step. ItemList makes an Item for each ITEM child and counts the base class's callbacks, while
// expectInStep compares its objects with expected(), which reads the children directly. The first
// three tests alter only the tree or its undo history, and the list has to follow by itself. The
// last one makes the same demand of a MIDI clip's notes and controller events.
struct Item : juce::ReferenceCountedObject
{
    explicit Item (const juce::ValueTree& v) : state (v) {}
    juce::ValueTree state;
};

/** Objects for ITEM children; OTHER children (another list's kind) are not its. */
class ItemList : public ValueTreeObjectList<Item>
{
public:
    // The objects are built here because virtual calls made from a base class constructor don't
    // reach the overrides below. For the same reason they are freed in this class's destructor,
    // while the overrides still exist.
    explicit ItemList (const juce::ValueTree& v) : ValueTreeObjectList<Item> (v) { rebuildObjects(); }
    ~ItemList() override { freeObjects(); }

    // Mutable because isSuitableType is const but has to count its calls.
    mutable long typeChecks = 0;
    int created = 0, added = 0, removed = 0, reordered = 0;

    juce::Array<juce::ValueTree> expected() const
    {
        juce::Array<juce::ValueTree> children;
        // Tests the type directly and not through isSuitableType, so working out the expected
        // children doesn't add to typeChecks.
        for (const auto& c : getParentState())
            if (c.hasType ("ITEM"))
                children.add (c);
        return children;
    }

protected:
    bool isSuitableType (const juce::ValueTree& v) const override
    {
        ++typeChecks;
        return v.hasType ("ITEM");
    }
    Ptr createNewObject (const juce::ValueTree& v) override { return new Item (v); }
    void objectCreated (Item&) override { ++created; }
    void newObjectAdded (Item&) override { ++added; }
    void objectRemoved (Item&) override { ++removed; }
    void objectOrderChanged() override { ++reordered; }
};

void expectInStep (const ItemList& list, const char* after)
{
    const auto children = list.expected();
    // An ASSERT, so that the loop never indexes past the end of a list that is too short. It
    // leaves only this function, and a caller that must stop has to check for the failure itself.
    ASSERT_EQ (list.size(), children.size()) << after;
    for (int i = 0; i < children.size(); ++i)
    {
        // Comparing ValueTrees with == asks whether they are the same node, so an object holding
        // an equal copy of the child would fail.
        EXPECT_TRUE (list.getObjects()[i]->state == children[i]) << after << ", object " << i;
        EXPECT_EQ (list.getObjectForState (children[i]), list.getObjects()[i].get()) << after << ", lookup " << i;
    }
}

TEST (ValueTreeObjectList, StaysInTheChildrensOrderThroughEveryKindOfChange)
{
    juce::ValueTree parent ("PARENT");
    for (int i = 0; i < 6; ++i)
        parent.appendChild (juce::ValueTree (i % 3 == 0 ? "OTHER" : "ITEM", { { "n", i } }), nullptr);

    juce::UndoManager undo;
    ItemList list (parent);
    expectInStep (list, "built");

    // The fixed seed makes a failing step come up again when the same build is rerun. pick gives 0
    // to n - 1, and gives 0 for an empty range, where the modulo would otherwise divide by zero.
    std::mt19937 random (1234);
    auto pick = [&] (int n) { return (int) (random() % (unsigned) std::max (1, n)); };
    int serial = 100;

    for (int step = 0; step < 3000; ++step)
    {
        const int n = parent.getNumChildren();
        const char* what = "";
        switch (pick (9))
        {
            case 0:
                what = "append";
                parent.appendChild (juce::ValueTree ("ITEM", { { "n", serial++ } }), &undo);
                break;
            case 1:
                what = "insert";
                // pick (n + 1) can return n, so inserting after the last child is covered too.
                parent.addChild (juce::ValueTree (pick (3) == 0 ? "OTHER" : "ITEM", { { "n", serial++ } }), pick (n + 1), &undo);
                break;
            case 2:
                what = "insert without undo";
                parent.addChild (juce::ValueTree ("ITEM", { { "n", serial++ } }), pick (n + 1), nullptr);
                break;
            case 3:
                what = "remove";
                if (n > 0)
                    parent.removeChild (pick (n), &undo);
                break;
            case 4:
                what = "move";
                if (n > 1)
                    parent.moveChild (pick (n), pick (n), &undo);
                break;
            case 5:
                what = "undo";
                undo.undo();
                break;
            case 6:
                what = "redo";
                undo.redo();
                break;
            case 7:
                what = "new transaction";
                undo.beginNewTransaction();
                break;
            case 8:
                what = pick (8) == 0 ? "sort" : "remove all others";
                // Compared as a std::string because == on two char pointers would compare
                // addresses, not text.
                if (std::string (what) == "sort")
                {
                    struct ByNumber
                    {
                        int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
                        {
                            return (int) a["n"] - (int) b["n"];
                        }
                    } byNumber;
                    parent.sort (byNumber, nullptr, true);
                }
                else
                {
                    // Goes backwards, so that removing a child doesn't shift the ones still to be
                    // visited.
                    for (int i = parent.getNumChildren(); --i >= 0;)
                        if (parent.getChild (i).hasType ("OTHER"))
                            parent.removeChild (i, &undo);
                }
                break;
        }
        expectInStep (list, what);
        // Stops at the first bad step and names it. Otherwise the remaining steps would repeat the
        // failure and bury its cause.
        if (::testing::Test::HasFailure())
            FAIL() << "at step " << step << " (" << what << ")";
    }

    // Makes sure the random mix really exercised adding, removing and reordering; a run that did
    // little would pass the checks above without proving much.
    EXPECT_GT (list.added, 500);
    EXPECT_GT (list.removed, 500);
    EXPECT_GT (list.reordered, 100);
    // Of the six children at the start, numbers 0 and 3 are OTHER, which leaves four ITEMs.
    // Objects built by the constructor are reported as created but not as added, hence the
    // difference of 4.
    EXPECT_EQ (list.created, list.added + 4) << "four built at the start";
}

TEST (ValueTreeObjectList, AddingAtTheEndLooksAtNoOtherChild)
{
    // Each add once walked every sibling: adding N children took N * N / 2 steps.
    juce::ValueTree parent ("PARENT");
    ItemList list (parent);
    juce::UndoManager undo;

    constexpr int n = 5000;
    for (int i = 0; i < n; ++i)
    {
        parent.appendChild (juce::ValueTree ("ITEM"), &undo);
        if (i % 7 == 0)
            parent.appendChild (juce::ValueTree ("OTHER"), &undo);
    }

    ASSERT_EQ (list.size(), n);
    // 5000 ITEMs and 715 OTHERs make 5715 children, so at most 11430 type checks are allowed.
    // Walking the siblings on each add would take millions. The check comes before the undo and
    // redo below, which may cost more.
    EXPECT_LE (list.typeChecks, 2L * parent.getNumChildren());
    expectInStep (list, "added");

    // Taking them all away again and back by undo and redo keeps the order.
    undo.undo();
    EXPECT_EQ (list.size(), 0);
    undo.redo();
    expectInStep (list, "redone");
}

TEST (ValueTreeObjectList, ObjectsOfTheStateTheyWereMadeForAreFoundAfterChanges)
{
    juce::ValueTree parent ("PARENT");
    ItemList list (parent);
    juce::ValueTree a ("ITEM"), b ("ITEM"), c ("OTHER"), d ("ITEM");
    parent.appendChild (a, nullptr);
    parent.appendChild (b, nullptr);
    parent.addChild (c, 0, nullptr);
    // The children are now c, d, a, b. Moving b to the front gives b, c, d, a, and as c has no
    // object, b's must be at index 0 of the list.
    parent.addChild (d, 1, nullptr);
    expectInStep (list, "built");

    EXPECT_EQ (list.getObjectForState (c), nullptr) << "not its kind";
    EXPECT_EQ (list.getObjectForState (juce::ValueTree ("ITEM")), nullptr) << "not a child";

    auto* objectOfB = list.getObjectForState (b);
    parent.moveChild (parent.indexOf (b), 0, nullptr);
    // The pointer must be the one found before the move: moving a child keeps its object and
    // doesn't make a new one, so pointers held elsewhere stay good.
    EXPECT_EQ (list.getObjects()[0].get(), objectOfB);
    parent.removeChild (c, nullptr);
    expectInStep (list, "moved and removed");
}

TEST (ModelMidiList, NotesStayInOrderAndAreFoundThroughUndo)
{
    Engine engine { "ModelTests" };
    auto edit = makeEmptyEdit (engine);
    auto track = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
    auto clip = track->insertMIDIClip ({ TimePosition(), TimeDuration::fromSeconds (8.0) });
    ASSERT_NE (clip, nullptr);
    auto& list = clip->getSequence();
    auto& um = edit->getUndoManager();

    newStep (*edit);
    for (int i = 0; i < 200; ++i)
    {
        auto* note = list.addNote (i % 128, BeatPosition::fromBeats (i * 0.25), BeatDuration::fromBeats (0.25), 100, 0, &um);
        ASSERT_NE (note, nullptr);
        EXPECT_EQ (note->getNoteNumber(), i % 128);
        if (i % 10 == 0)
            list.addControllerEvent (BeatPosition::fromBeats (i * 0.25), 7, i % 128, &um);
    }
    newStep (*edit);
    // Removes every third of the original notes. After k removals, original note 3k stands at
    // index 2k: for i = 6, two are gone and note 6 is at index 4. In all 67 go and 133 stay.
    for (int i = 0; i < 200; i += 3)
        list.removeNote (*list.getNotes()[i / 3 * 2], &um);

    // Walks the children and moves k on only at a NOTE, so controller events in between don't
    // upset the count. The final comparison catches objects left over without a child.
    auto inOrder = [&] {
        int k = 0;
        for (const auto& child : list.state)
            if (child.hasType (IDs::NOTE) && list.getNotes()[k++]->state != child)
                return false;
        return k == list.getNumNotes();
    };
    EXPECT_TRUE (inOrder());
    const int afterRemoving = list.getNumNotes();

    // The removals are a step of their own, thanks to the newStep before them, so this brings back
    // all 200 notes and leaves the adding in place.
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (list.getNumNotes(), 200);
    EXPECT_TRUE (inOrder());
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (list.getNumNotes(), afterRemoving);
    EXPECT_TRUE (inOrder());
    // One event was added for every tenth of the 200 notes. Removing notes, undoing and redoing
    // must leave all 20 alone.
    EXPECT_EQ (list.getControllerEvents().size(), 20);
}

} // namespace
} // namespace daw::test
