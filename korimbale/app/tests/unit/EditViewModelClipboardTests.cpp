/*
 * Checks which clips the view model puts on its own clipboard, what it records about them, and how
 * deleting and sequential pasting follow from that. Copies by time, lane or position first turn
 * the description into a selection and then copy it, so the tests read the recorded entries after
 * each one. Deletion leaves the clip list alone until the touched lanes are re-read on the queue.
 */
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
/** Lane 0: a (1-3 s); lane 1: b (3-5), c (4-6), d (8-10); lane 2: e (4-6). */
const std::string session = R"({"tracks":[{"track_name":"A","track_id":4,"clips":[{"clip_id":"a","start_time":1,"end_time":3}]},)"
                            R"({"track_name":"B","track_id":5,"clips":[{"clip_id":"b","start_time":3,"end_time":5},{"clip_id":"c","start_time":4,"end_time":6},)"
                            R"({"clip_id":"d","start_time":8,"end_time":10}]},{"track_name":"C","track_id":6,"clips":[{"clip_id":"e","start_time":4,"end_time":6}]}]})";

struct EditViewModelClipboard : ::testing::Test, test::EditViewModelFixture
{
    std::vector<std::string> entryIds() const
    {
        std::vector<std::string> ids;
        for (const auto& e : vm->clipboard().multiClipClipboard())
            ids.push_back (e.clipId);
        return ids;
    }
};
} // namespace

TEST_F (EditViewModelClipboard, CopyingRecordsEverySelectedClipAndItsOrigin)
{
    auto& m = bound (session);
    // The engine refuses "c", yet "c" is still recorded as an entry; the refusal shows only in the
    // logged count.
    fake->on.copyClip = [] (ZorviEngineBindings::Text id) { return *id != "c"; };
    m.selectClip ("e");
    m.selectClip ("c", true);
    m.selectClip ("d", true);
    // Armed beforehand so that the test can see a new copy end the sequential pasting.
    m.clipboard().armSequentialPaste (3.0f, 0.0f, 0.0);
    test::LogCapture log;
    m.copySelectedClips();
    EXPECT_EQ (entryIds(), (std::vector<std::string> { "c", "d", "e" })) << "in the order of the clip list, refused copies too";
    // The origin is the earliest start, 4 s for "c" and "e" against 8 s for "d", and the topmost
    // lane, 1.
    EXPECT_FLOAT_EQ (m.clipboard().multiClipClipboardOriginTime(), 4.0f);
    EXPECT_EQ (m.clipboard().multiClipClipboardOriginTrack(), 1);
    EXPECT_EQ (m.lastCopiedClipId.get(), "e");
    EXPECT_FALSE (m.clipboard().sequentialMultiClipPasteTime());
    EXPECT_TRUE (log.contains ("EditViewModel: Copied 2 out of 3 clips to clipboard"));

    // Copies by description select first; finding nothing leaves the clipboard alone.
    m.copyClipsAtTime (20.0f, std::nullopt);
    EXPECT_TRUE (log.contains ("EditViewModel: No clips selected to copy"));
    EXPECT_EQ (entryIds().size(), 3u);
    // "d" starts last on lane 1, at 8 s.
    m.copyLastClipOnTrack (1);
    EXPECT_EQ (entryIds(), (std::vector<std::string> { "d" }));
    // Without a lane, every lane is searched: 4.5 s lies in "b" (3-5), "c" and "e" (4-6).
    m.copyClipsAtTime (4.5f, std::nullopt);
    EXPECT_EQ (entryIds(), (std::vector<std::string> { "b", "c", "e" }));
    // Overlap is enough: "b" runs past 3.5 s but starts at 3, while "c" starts at 4.
    m.copyClipsInTimeRange (0.0f, 3.5f, 1);
    EXPECT_EQ (entryIds(), (std::vector<std::string> { "b" }));
    m.copyAllClipsOnTrack (1);
    EXPECT_EQ (entryIds(), (std::vector<std::string> { "b", "c", "d" }));
    // Positions count from 1, so 2 to 3 means the second and third clips, while the lane index 1
    // counts from 0.
    m.copyClipsByPositionRange (2, 3, 1);
    EXPECT_EQ (entryIds(), (std::vector<std::string> { "c", "d" }));
    // A clip's start belongs to it: "a" begins exactly at 1 s.
    m.cursorTime = 1.0f;
    m.selectedTrackIndices = std::set<std::int64_t> { 0 };
    m.copyClipsAtCursor();
    EXPECT_EQ (entryIds(), (std::vector<std::string> { "a" }));
}

TEST_F (EditViewModelClipboard, DeletingTheSelectionAsksTheEngineAndReReadsTheTouchedLanes)
{
    auto& m = bound (session);
    fake->on.deleteClip = [] (ZorviEngineBindings::Text id) { return *id != "d"; };
    m.selectClip ("a");
    m.selectClip ("d", true);
    m.selectClip ("e", true);
    fake->clearCalls();
    m.deleteSelectedClips();
    EXPECT_EQ (m.clips->size(), 5u) << "the lanes' re-read removes them";
    queue.advance (0.05);
    std::vector<std::string> lanes;
    for (const auto& c : fake->calls())
        if (c.method == "getTimelineForTrack")
            lanes.push_back (c.args[0]);
    // Lane 5 is missing because the engine refused to delete "d", its one selected clip.
    EXPECT_EQ (lanes, (std::vector<std::string> { "4", "6" }));

    test::LogCapture log;
    m.deselectAllClips();
    // Cutting runs a copy and then a delete, and each logs the empty selection.
    m.cutSelectedClips();
    EXPECT_TRUE (log.contains ("EditViewModel: No clips selected to copy"));
    EXPECT_TRUE (log.contains ("EditViewModel: No clips selected to delete"));
}

TEST_F (EditViewModelClipboard, ArmingLaysPastesEndToEnd)
{
    auto& m = makeViewModel();
    m.armSequentialMultiClipPasteAfterClipboardEnd();
    EXPECT_FALSE (m.clipboard().sequentialMultiClipPasteTime());
    m.clipboard().hold ({ { "x", 0, 4.0f, 2.0f }, { "y", 0, 8.0f, 2.0f } }, 4.0f, 0);
    queue.advance (5.0);
    m.armSequentialMultiClipPasteAfterClipboardEnd();
    // The next paste starts where the clipboard ends, at 8 + 2 = 10 s. The span is 10 - 4 = 6 s
    // from the origin, and the arming lasts 2 s from the clock's 5 s.
    EXPECT_EQ (m.clipboard().sequentialMultiClipPasteTime(), 10.0f);
    EXPECT_FLOAT_EQ (m.clipboard().sequentialMultiClipPasteSpan(), 6.0f);
    EXPECT_EQ (m.clipboard().sequentialMultiClipPasteArmedUntil(), 7.0);

    // A single clip of zero length gives a span of 0, and the 10 s armed before must not remain
    // either.
    m.clipboard().hold ({ { "z", 0, 4.0f, 0.0f } }, 4.0f, 0);
    m.armSequentialMultiClipPasteAfterClipboardEnd();
    EXPECT_FALSE (m.clipboard().sequentialMultiClipPasteTime()) << "nothing to lay end to end";
}
