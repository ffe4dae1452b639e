/*
 * Drops saved song structures onto the arrangement and checks which section markers the view model
 * shows afterwards. A drop is judged when it is made, but the markers change only when the queue
 * runs, so the tests call runPending between dropping and looking. The fake engine's handlers
 * share one marker list, which lets removals and additions show up in the next refresh.
 */
#include "ViewModels/ArrangementDrops.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
/** A fake engine that keeps its section markers. */
struct StructureDrops : ::testing::Test, test::EditViewModelFixture
{
    // Markers hold a length where saved sections hold an end, so a section from 8 to 24 has to
    // arrive here as position 8, length 16.
    struct Marker
    {
        std::string id, name;
        double position, length;
    };
    std::vector<Marker> markers { { "m1", "Old A", 0, 4 }, { "m2", "Old B", 4, 4 } };
    // New ids start at m10, clear of the m1 and m2 already in the list.
    int nextId = 10;
    std::unique_ptr<SavedStructureStore> store;

    void SetUp() override
    {
        fake->on.getMarkers = [this] {
            auto list = json::OrderedJson::array();
            for (const auto& m : markers)
                list.push_back ({ { "clipId", m.id }, { "name", m.name }, { "position", m.position }, { "length", m.length } });
            return std::optional<std::string> (list.dump());
        };
        // True only if a marker with that id was there to erase.
        fake->on.removeMarker = [this] (ZorviEngineBindings::Text id) {
            return std::erase_if (markers, [&] (const Marker& m) { return m.id == *id; }) > 0;
        };
        fake->on.addMarker = [this] (ZorviEngineBindings::Text name, double position, double length) {
            markers.push_back ({ "m" + std::to_string (nextId++), std::string (*name), position, length });
            return std::optional<std::string> (markers.back().id);
        };
        // The handlers must be set before this refresh, which is what brings the two old markers
        // into the view model.
        bound (R"({"tracks":[]})");
        vm->refreshSectionMarkers();
        store = std::make_unique<SavedStructureStore> (folder.path().getChildFile ("saved_structures.json"));
    }

    // Every structure gets the same name, so only the id tells them apart; it is read from the
    // last entry, where the store puts a new one.
    std::string addStructure (std::vector<SavedStructureSection> sections)
    {
        store->add ("Song", sections);
        return store->structures->back().id;
    }

    // Reads what the view model publishes, not the fake's own list, so a drop that failed to
    // refresh would show.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        for (const auto& m : vm->sectionMarkers.get())
            out.push_back (m.name + "@" + std::to_string ((int) m.position) + "+" + std::to_string ((int) m.length));
        return out;
    }
};
} // namespace

TEST_F (StructureDrops, TheStructuresSectionsReplaceEveryMarker)
{
    ASSERT_EQ (vm->sectionMarkers->size(), 2u);
    const auto id = addStructure ({ { "Intro", 0, 8 }, { "Verse", 8, 24 }, { "Chorus", 24, 40 } });
    const auto payload = StructureDragItem (id).encode();
    EXPECT_TRUE (ArrangementDrops::dropStructure (payload, *vm, *store, queue));
    EXPECT_EQ (vm->sectionMarkers->size(), 2u) << "the markers change on the next turn";
    queue.runPending();
    EXPECT_EQ (shown(), (std::vector<std::string> { "Intro@0+8", "Verse@8+16", "Chorus@24+16" }));

    ArrangementDrops::dropStructure (payload, *vm, *store, queue);
    queue.runPending();
    EXPECT_EQ (shown(), (std::vector<std::string> { "Intro@0+8", "Verse@8+16", "Chorus@24+16" })) << "dropping twice is dropping once";

    ArrangementDrops::dropStructure (StructureDragItem (addStructure ({})).encode(), *vm, *store, queue);
    queue.runPending();
    EXPECT_TRUE (shown().empty()) << "a structure without sections clears the markers";
}

TEST_F (StructureDrops, WhatIsNoStructureOrNoLongerOneChangesNothing)
{
    EXPECT_FALSE (ArrangementDrops::dropStructure ("not json", *vm, *store, queue));
    EXPECT_FALSE (ArrangementDrops::dropStructure (R"({"pluginName":"Echo"})", *vm, *store, queue));
    // The structure exists at the drop, which is therefore accepted, but is gone when the queue
    // runs. The old markers must survive, so nothing may be removed before the structure is found
    // again.
    const auto id = addStructure ({ { "Intro", 0, 8 } });
    EXPECT_TRUE (ArrangementDrops::dropStructure (StructureDragItem (id).encode(), *vm, *store, queue));
    store->remove (id);
    queue.runPending();
    EXPECT_EQ (shown(), (std::vector<std::string> { "Old A@0+4", "Old B@4+4" }));

    fake->on.removeMarker = zorvi::bridge::testing::returns (false);
    ArrangementDrops::dropStructure (StructureDragItem (addStructure ({ { "Bridge", 8, 12 } })).encode(), *vm, *store, queue);
    queue.runPending();
    EXPECT_EQ (shown(), (std::vector<std::string> { "Old A@0+4", "Old B@4+4", "Bridge@8+4" })) << "a refused removal keeps its marker; the sections come anyway";
}
