/*
 * Checks the selection state of the edit view model: whole clips, ranges inside a clip, rectangles
 * over time and lanes, and the piano roll focus that depends on them. Each test binds the same
 * two-lane session, drives the model and compares the clip flags and stored ranges with the values
 * derived from them, such as the primary clip and the lane set. The last two tests look at the
 * clip list itself: how often listeners are told of a change, and whether per-lane lookups keep up
 * with it.
 */
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
/** Lane 0 audio with clips a (1-9 s) and b (10-12 s); lane 1 MIDI with m1 (0-4 s) and m2 (5-8 s). */
const std::string session = R"({"tracks":[{"track_name":"A","track_id":4,"clips":[{"clip_id":"a","start_time":1,"end_time":9},)"
                            R"({"clip_id":"b","start_time":10,"end_time":12}]},{"track_name":"M","track_id":5,"tags":["midi"],"clips":[)"
                            R"({"clip_id":"m1","start_time":0,"end_time":4},{"clip_id":"m2","start_time":5,"end_time":8}]}]})";

struct EditViewModelSelection : ::testing::Test, test::EditViewModelFixture
{
    // The reference points into the model's clip list, so the tests look a clip up again after
    // each call that may change the list. An unknown id throws, which fails the test at once.
    const AudioClip& clip (const std::string& id) const
    {
        for (const auto& c : vm->clips.get())
            if (c.id == id)
                return c;
        throw std::runtime_error ("no clip " + id);
    }

    std::vector<std::string> selectedIds() const
    {
        std::vector<std::string> ids;
        for (const auto& c : vm->clips.get())
            if (c.isSelected)
                ids.push_back (c.id);
        return ids;
    }
};
} // namespace

TEST_F (EditViewModelSelection, SelectingReplacesOrTogglesAndDerivesThePrimaryClip)
{
    auto& m = bound (session);
    analytics.events.clear();
    const auto triggerBefore = m.clipSelectionUpdateTrigger.get();
    m.selectClip ("nope");
    EXPECT_EQ (m.clipSelectionUpdateTrigger.get(), triggerBefore);

    m.selectClip ("a");
    EXPECT_EQ (selectedIds(), (std::vector<std::string> { "a" }));
    EXPECT_EQ (m.selectedClip.get()->id, "a");
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 0 }));
    EXPECT_TRUE (m.hasActiveSelection.get());
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (analytics.events[0].name, "track_selected");
    EXPECT_EQ (json::write (analytics.events[0].properties), R"({"track_type":"audio","track_index":0,"selection_count":1,"is_multi_select":false})");

    m.selectClip ("b", true);
    EXPECT_EQ (selectedIds(), (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE (m.selectedClip.get()) << "two selected: no primary clip";
    // A range of 1 to 2 covers only part of m1 (0-4), so it is stored without flagging the clip.
    // The next call therefore flags m1 rather than toggling it off, and the one after that unflags
    // it.
    m.setClipSelection ("m1", 1.0f, 2.0f);
    m.selectClip ("m1", true);
    EXPECT_TRUE (clip ("m1").selectionStart) << "flagging by adding leaves the range";
    m.selectClip ("m1", true);
    EXPECT_FALSE (clip ("m1").selectionStart) << "unflagging by adding clears it";
    // The total matches the four selectClip calls that found their clip; the unknown id and the
    // stored range add nothing.
    EXPECT_EQ (m.clipSelectionUpdateTrigger.get(), triggerBefore + 4);
    EXPECT_EQ (analytics.events.size(), 1u);
}

TEST_F (EditViewModelSelection, ThePianoRollFocusFollowsTheSelectionButKeepsItsList)
{
    auto& m = bound (session);
    m.selectClip ("m1");
    EXPECT_FALSE (m.focusedMidiClipId.get()) << "the piano roll is closed";
    m.selectClip ("m2", true);
    // An id outside the selected MIDI clips still opens the piano roll, listing m1 and m2, but
    // leaves the focus empty rather than falling back to one of them.
    m.openMidiClipDetail ("zzz");
    EXPECT_TRUE (m.showMidiClipDetail.get());
    EXPECT_EQ (m.midiDetailClipIds.get(), (std::vector<std::string> { "m1", "m2" }));
    EXPECT_FALSE (m.focusedMidiClipId.get());
    m.openMidiClipDetail ("m2");
    EXPECT_EQ (m.focusedMidiClipId.get(), "m2");
    m.openMidiClipDetail();
    EXPECT_EQ (m.focusedMidiClipId.get(), "m2") << "a focus among the clips stays";

    // Selecting m1 alone moves the focus, yet the list still holds both clips: it is filled on
    // opening, not on each selection change.
    m.selectClip ("m1");
    EXPECT_EQ (m.focusedMidiClipId.get(), "m1");
    EXPECT_EQ (m.midiDetailClipIds.get(), (std::vector<std::string> { "m1", "m2" }));

    m.clearSelection();
    EXPECT_TRUE (m.showMidiClipDetail.get());
    EXPECT_FALSE (m.focusedMidiClipId.get());
    EXPECT_FALSE (m.hasActiveSelection.get());
    EXPECT_TRUE (m.selectedTrackIndices->empty());
    EXPECT_TRUE (selectedIds().empty());

    m.selectClip ("a");
    m.openMidiClipDetail();
    EXPECT_FALSE (m.showMidiClipDetail.get()) << "no MIDI clip selected closes it";
    EXPECT_TRUE (m.midiDetailClipIds->empty());
    EXPECT_EQ (m.selectedMidiClips().size(), 0u);
    EXPECT_EQ (m.clipsForTrack (1).size(), 2u);
    EXPECT_TRUE (m.clipsForTrack (7).empty());
}

TEST_F (EditViewModelSelection, ARangeInsideOneClipIsStoredRelativeToItsStart)
{
    auto& m = bound (session);
    m.cursorTime = 3.5f;
    struct Row
    {
        std::optional<float> start, end;
        std::optional<float> storedStart, storedEnd;
        bool whole;
    };
    // Clip a runs from 1 to 9, so a stored time is the given time minus 1, held within 0 to 8: 2
    // to 6 becomes 1 to 5, and 0 to 20 becomes 0 to 8. Reaching both edges, give or take 0.0001 s,
    // makes the clip wholly selected, though the stored values are not snapped. Reversed ends keep
    // their order and do not count as whole. A missing end stores no range at all.
    const Row rows[] = {
        { 2.0f, 6.0f, 1.0f, 5.0f, false },
        { 0.0f, 20.0f, 0.0f, 8.0f, true },
        { 1.00005f, 8.99995f, 0.00005f, 7.99995f, true },
        { 6.0f, 2.0f, 5.0f, 1.0f, false },
        { 2.0f, std::nullopt, std::nullopt, std::nullopt, false },
    };
    for (const auto& row : rows)
    {
        // This call must come before the lane set is written, because selecting b sets the lanes
        // to {0}. With {1} in place afterwards, a partial range can be seen to leave the lanes
        // alone while a whole one moves them to lane 0.
        m.selectClip ("b");
        m.selectedTrackIndices = std::set<std::int64_t> { 1 };
        m.setClipSelection ("a", row.start, row.end);
        EXPECT_FALSE (clip ("b").isSelected) << "every other clip is cleared first";
        EXPECT_EQ (clip ("a").isSelected, row.whole);
        // This has to stop the test on a mismatch, since the optionals are dereferenced just
        // below.
        ASSERT_EQ (clip ("a").selectionStart.has_value(), row.storedStart.has_value());
        if (row.storedStart)
        {
            EXPECT_NEAR (*clip ("a").selectionStart, *row.storedStart, 1e-5);
            EXPECT_NEAR (*clip ("a").selectionEnd, *row.storedEnd, 1e-5);
        }
        EXPECT_EQ (m.selectedClip.get().has_value(), row.whole);
        EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { row.whole ? 0 : 1 }));
        if (row.whole)
        {
            EXPECT_FLOAT_EQ (m.selectionStartTime, 3.5f);
        }
    }
    test::LogCapture log;
    m.setClipSelection ("zz", 1.0f, 2.0f);
    EXPECT_TRUE (log.contains ("Clip not found: zz"));
}

TEST_F (EditViewModelSelection, ARectangleTakesClipPartsInTimeAndTheLanesItCrosses)
{
    auto& m = bound (session);
    // Without y bounds both lanes take part. Unlike setClipSelection, a rectangle flags clips it
    // covers only in part: a gets 2 - 1 = 1 to 5 - 1 = 4. m2 starts exactly at 5 and stays out.
    m.setMultiTrackSelection (2.0f, 5.0f);
    EXPECT_EQ (selectedIds(), (std::vector<std::string> { "a", "m1" }));
    EXPECT_FLOAT_EQ (*clip ("a").selectionStart, 1.0f);
    EXPECT_FLOAT_EQ (*clip ("a").selectionEnd, 4.0f);
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 0, 1 }));
    EXPECT_FLOAT_EQ (m.selectionEndTime, 5.0f);

    // Edges within 0.0001 s do not count.
    m.setMultiTrackSelection (12.00005f, 13.0f);
    EXPECT_TRUE (selectedIds().empty());
    // m1 starts at 0, so this range overlaps it by only 0.00005 s, which is below the tolerance.
    m.setMultiTrackSelection (-1.0f, 0.00005f);
    EXPECT_TRUE (selectedIds().empty());

    // Lane 1 only (y 102 to 150): lane 0's clip is unflagged; the lane set is {1} even without clips in time.
    m.selectClip ("a");
    m.setMultiTrackSelection (9.5f, 9.7f, 120.0, 150.0);
    EXPECT_TRUE (selectedIds().empty());
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 1 }));
    // The y bounds may come in either order; 150 to 120 picks lane 1 just as 120 to 150 does.
    m.setMultiTrackSelection (2.0f, 6.0f, 150.0, 120.0);
    EXPECT_EQ (selectedIds(), (std::vector<std::string> { "m1", "m2" }));

    // A reversed range is stored as computed.
    m.setMultiTrackSelection (5.0f, 2.0f, 0.0, 50.0);
    EXPECT_EQ (selectedIds(), (std::vector<std::string> { "a" }));
    // 5 - 1 = 4 and 2 - 1 = 1: the ends are not swapped, so code that reads a stored range cannot
    // count on start being before end.
    EXPECT_FLOAT_EQ (*clip ("a").selectionStart, 4.0f);
    EXPECT_FLOAT_EQ (*clip ("a").selectionEnd, 1.0f);
    EXPECT_EQ (m.selectedClip.get()->id, "a");
    EXPECT_FLOAT_EQ (m.selectionStartTime, 5.0f);

    // A partial range outside a later rectangle stays.
    m.setClipSelection ("b", 10.5f, 11.0f);
    // Unlike a replacing selectClip, which drops old ranges, the rectangle leaves the range on b,
    // a clip it does not reach.
    m.setMultiTrackSelection (0.0f, 0.5f);
    EXPECT_TRUE (clip ("b").selectionStart);
}

TEST_F (EditViewModelSelection, SelectingAnotherClipIsOneChangeOfTheClips)
{
    auto& m = bound (session);
    int changes = 0;
    std::vector<std::string> seenSelected;
    const auto counting = m.clips.onChange ([&] (const std::vector<AudioClip>& list) {
        ++changes;
        seenSelected.clear();
        for (const auto& c : list)
            if (c.isSelected || c.selectionStart)
                seenSelected.push_back (c.id);
    });
    m.setClipSelection ("m1", 1.0f, 2.0f);
    m.selectClip ("b", true);
    // The two calls above change the clips as well, so the count restarts here. They leave both
    // kinds of old state to remove, a range on m1 and a flag on b, and the replacement must drop
    // these and flag a in a single notification.
    changes = 0;
    m.selectClip ("a");
    EXPECT_EQ (changes, 1) << "the old selection going and the new one coming";
    EXPECT_EQ (seenSelected, (std::vector<std::string> { "a" })) << "listeners see the range and the old flags gone";
    EXPECT_EQ (m.selectedClip.get()->id, "a");
}

TEST_F (EditViewModelSelection, TheLanesClipPositionsFollowEveryChangeOfTheClips)
{
    auto& m = bound (session);
    // The positions are indices into the flat clip list, not ranks within a lane. Reading both
    // lanes before any change matters: an answer kept from here would show up as stale below.
    const auto positions = [&m] (std::int64_t lane) { return m.clipPositionsOfTrack (lane); };
    EXPECT_EQ (positions (0), (std::vector<std::size_t> { 0, 1 }));
    EXPECT_EQ (positions (1), (std::vector<std::size_t> { 2, 3 }));
    EXPECT_TRUE (positions (7).empty());
    const auto widthBefore = m.timelineContentWidth();

    // Changed in place, then replaced: each change is read, none is missed.
    m.clips.modify ([] (auto& list) {
        list[1].trackId = 1;
        list[1].endTime = 40.0f;
    });
    EXPECT_EQ (positions (0), (std::vector<std::size_t> { 0 }));
    EXPECT_EQ (positions (1), (std::vector<std::size_t> { 1, 2, 3 }));
    // Lane clips come in list order: b starts at 10 but precedes m1, which starts at 0.
    EXPECT_EQ (m.clipsForTrack (1).front().id, "b");
    // The width follows the latest clip end: 40 s enters as 41 s times the zoom, plus 200, and is
    // never under 1000.
    EXPECT_NEAR (m.timelineContentWidth(), std::max (41.0 * m.pixelsPerSecond.get() + 200.0, 1000.0), 1e-3);
    m.clips = std::vector<AudioClip> {};
    EXPECT_TRUE (positions (1).empty());
    EXPECT_TRUE (m.clipsForTrack (0).empty());
    EXPECT_DOUBLE_EQ (m.timelineContentWidth(), widthBefore) << "the loop's end is the last thing left";
}
