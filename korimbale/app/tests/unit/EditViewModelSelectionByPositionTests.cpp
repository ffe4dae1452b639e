/*
 * Checks how the edit view model picks clips by position within a lane, by time range, by lane and
 * at the cursor. Each test loads one fixed session through the fixture's bound, calls the
 * selecting methods on the model it gets back, then reads the clip flags, the primary clip and the
 * lane set. The model keeps its state between calls, so a check can depend on the calls above it.
 */
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
/** Lane 0: p (0-4), q (4-6), r (4-5), in that list order; lane 1: s (3-5), t (7.9-9), u (8-10). */
const std::string session = R"({"tracks":[{"track_name":"A","track_id":4,"clips":[{"clip_id":"q","start_time":4,"end_time":6},)"
                            R"({"clip_id":"p","start_time":0,"end_time":4},{"clip_id":"r","start_time":4,"end_time":5}]},)"
                            R"({"track_name":"B","track_id":5,"clips":[{"clip_id":"s","start_time":3,"end_time":5},)"
                            R"({"clip_id":"t","start_time":7.9,"end_time":9},{"clip_id":"u","start_time":8,"end_time":10}]}]})";

struct EditViewModelSelectionByPosition : ::testing::Test, test::EditViewModelFixture
{
    // Joins the flagged ids in list order, not by time. The session lists q before p, so a fully
    // selected lane 0 reads "qpr".
    std::string selected() const
    {
        std::string ids;
        for (const auto& c : vm->clips.get())
            if (c.isSelected)
                ids += c.id;
        return ids;
    }
};
} // namespace

TEST_F (EditViewModelSelectionByPosition, PositionsCountFromOneOverALanesClipsByStartTime)
{
    auto& m = bound (session);
    struct Row
    {
        std::int64_t first, last;
        std::string selected;
        bool primary;
    };
    // q and r both start at 4, so their list order breaks the tie and they take positions 2 and 3.
    // A bound outside 1 to 3 selects nothing instead of being clamped, while the reversed pair 3,
    // 1 still covers all three clips.
    const Row rows[] = {
        { 1, 1, "p", true },
        { 2, 2, "q", true },
        { 3, 3, "r", true },
        { 4, 4, "", false },
        { 0, 0, "", false },
        { 3, 1, "qpr", false },
        { 1, 2, "qp", false },
        { 0, 2, "", false },
        { 2, 4, "", false },
    };
    for (const auto& row : rows)
    {
        // Starting with everything flagged shows that an invalid position also clears the old
        // selection.
        m.selectAllClips();
        if (row.first == row.last)
            m.selectClipByPosition (row.first, 0);
        else
            m.selectClipsByPositionRange (row.first, row.last, 0);
        EXPECT_EQ (selected(), row.selected) << row.first << "-" << row.last;
        EXPECT_EQ (m.selectedClip.get().has_value(), row.primary) << row.first << "-" << row.last;
    }
    test::LogCapture log;
    m.selectClipByPosition (4, 0);
    EXPECT_TRUE (log.contains ("EditViewModel: Invalid position 4 for track 0 (has 3 clips)"));
    m.selectClipsByPositionRange (2, 4, 0);
    EXPECT_TRUE (log.contains ("EditViewModel: Invalid position range 2-4 for track 0 (has 3 clips)"));

    m.cursorTime = 2.5f;
    m.selectedTrackIndices = std::set<std::int64_t> { 1 };
    m.selectLastClipOnTrack (0);
    EXPECT_EQ (selected(), "r");
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 0 }));
    EXPECT_FLOAT_EQ (m.selectionStartTime, 2.5f);
    // The last position equals the clip count, so a lane without clips asks for position 0 and is
    // refused like any other bad position.
    m.selectLastClipOnTrack (7);
    EXPECT_TRUE (log.contains ("EditViewModel: Invalid position 0 for track 7 (has 0 clips)"));
}

TEST_F (EditViewModelSelectionByPosition, TimeRangesLanesAndTheCursor)
{
    auto& m = bound (session);
    // A clip counts when it starts before the range's end and ends after its start. For 4 to 8, p
    // (ends at 4) and u (starts at 8) stay out; for 4 to 4 only s, which spans that point, is in.
    // Comparisons with NaN are false, so the last row selects nothing. Even the single clip s does
    // not become the primary clip here.
    const std::tuple<float, float, std::optional<std::int64_t>, std::string> ranges[] = {
        { 4.0f, 8.0f, 1, "st" },
        { 4.0f, 8.0f, std::nullopt, "qrst" },
        { 4.0f, 4.0f, std::nullopt, "s" },
        { NAN, 8.0f, std::nullopt, "" },
    };
    for (const auto& [from, to, lane, ids] : ranges)
    {
        if (lane)
            m.selectClipsInTimeRangeOnTrack (from, to, *lane);
        else
            m.selectClipsInTimeRange (from, to);
        EXPECT_EQ (selected(), ids) << from << "-" << to;
        EXPECT_FALSE (m.selectedClip.get());
    }

    m.hasActiveSelection = false;
    m.selectedTrackIndices = std::set<std::int64_t> { 7 };
    m.selectClipsOnTrack (3);
    EXPECT_EQ (selected(), "");
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 7 })) << "a lane without clips changes no lanes";
    EXPECT_FALSE (m.hasActiveSelection.get());
    m.selectClipsOnTrack (1);
    EXPECT_EQ (selected(), "stu");
    EXPECT_TRUE (m.hasActiveSelection.get());

    // One edge rule at the cursor, whichever form: a clip starting there is under it, one ending there is not.
    m.cursorTime = 4.0f;
    m.selectedTrackIndices = std::set<std::int64_t> { 0 };
    m.selectClipsAtCursor();
    EXPECT_EQ (selected(), "qr");
    // With no lanes chosen the cursor looks through all of them, which adds s from lane 1.
    m.selectedTrackIndices = std::set<std::int64_t>();
    m.selectClipsAtCursor();
    EXPECT_EQ (selected(), "qrs");
    m.selectClipsAtCursorOnTrack (0);
    EXPECT_EQ (selected(), "qr");
    m.cursorTime = 10.0f;
    m.selectClipsAtCursor();
    EXPECT_EQ (selected(), "");
}
