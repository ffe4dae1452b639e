#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
/** Four lanes (engine 20-23); lane 1: A (4-6), D (3-5); lane 2: B (6-8). */
const std::string session = R"({"tracks":[{"track_name":"0","track_id":20},{"track_name":"1","track_id":21,"clips":[)"
                            R"({"clip_id":"A","start_time":4,"end_time":6},{"clip_id":"D","start_time":3,"end_time":5}]},)"
                            R"({"track_name":"2","track_id":22,"clips":[{"clip_id":"B","start_time":6,"end_time":8}]},{"track_name":"3","track_id":23}]})";

struct EditViewModelClipboardAtCursor : ::testing::Test, test::EditViewModelFixture
{
    std::vector<std::string> pastes() const
    {
        std::vector<std::string> texts;
        for (const auto& c : fake->calls())
            if (c.method == "pasteClip")
                texts.push_back (c.text());
        return texts;
    }

    EditViewModel& withClipboardEngine()
    {
        fake->on.copyClip = returns (true);
        fake->on.cutClip = returns (true);
        fake->on.deleteClip = returns (true);
        fake->on.pasteClip = returns (true);
        auto& m = bound (session);
        fake->clearCalls();
        return m;
    }
};
} // namespace

TEST_F (EditViewModelClipboardAtCursor, CutThenPastePastesTheCutClip)
{
    auto& m = withClipboardEngine();
    m.lastCopiedClipId = "B";
    m.clipboard().hold ({ { "B", 2, 6.0f, 2.0f } }, 0.0f, 0);
    m.cursorTime = 5.5f;
    m.cursorTrackIndex = 1;
    m.cutCurrentClip();
    EXPECT_EQ (fake->lastCall ("cutClip")->args, (std::vector<std::string> { "A" }));
    EXPECT_EQ (m.lastCopiedClipId.get(), "A");
    EXPECT_TRUE (m.clipboard().multiClipClipboard().empty());
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (R"({"track_id":21,"clips":[{"clip_id":"D","start_time":3,"end_time":5}]})"));
    queue.advance (0.05);
    m.cursorTime = 10.0f;
    m.pasteAtCursor();
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(A, 21, 10)" }));
    EXPECT_EQ (analytics.events.back().name, "clip_pasted");

    // A cut of the selection pastes back without asking the engine to copy a clip it no longer holds.
    fake->clearCalls();
    m.selectClip ("B");
    m.cutCurrentClip();
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (R"({"track_id":22,"clips":[]})"));
    queue.advance (0.05);
    fake->clearCalls();
    m.cursorTrackIndex = 3;
    m.cursorTime = 1.0f;
    m.pasteAtCursor();
    EXPECT_FALSE (fake->called ("copyClip"));
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(B, 23, 1)" }));
}

TEST_F (EditViewModelClipboardAtCursor, TheGroupLandsAtTheCursorRelativeToItsOrigin)
{
    auto& m = withClipboardEngine();
    m.clipboard().hold ({ { "A", 1, 4.0f, 2.0f }, { "B", 2, 6.0f, 2.0f } }, 4.0f, 1);
    m.cursorTime = 10.0f;
    m.cursorTrackIndex = 3;
    test::LogCapture log;
    m.pasteAtCursor();
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(A, 23, 10)" }));
    EXPECT_TRUE (log.contains ("EditViewModel: Skipping paste of clip B - target track 4 out of range"));
    queue.advance (0.05);
    EXPECT_EQ (fake->count ("getTimelineForTrack"), 1);

    // Armed: three quick pastes end to end, whatever the cursor; a late one at the cursor.
    fake->clearCalls();
    m.cursorTrackIndex = 1;
    m.clipboard().armSequentialPaste (8.0f, 4.0f, queue.absoluteSeconds() + 2.0);
    for (int i = 0; i < 3; ++i)
    {
        m.pasteAtCursor();
        queue.advance (1.5);
    }
    queue.advance (1.0);
    m.pasteAtCursor();
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(A, 21, 8)", "pasteClip(B, 22, 10)", "pasteClip(A, 21, 12)", "pasteClip(B, 22, 14)",
                                                     "pasteClip(A, 21, 16)", "pasteClip(B, 22, 18)", "pasteClip(A, 21, 10)", "pasteClip(B, 22, 12)" }));

    // Without a cursor lane the anchor is the clipboard's origin lane; a copy under the cursor empties the group.
    m.cursorTrackIndex = std::nullopt;
    m.cursorTime = 4.5f;
    m.copyCurrentClip();
    EXPECT_EQ (m.lastCopiedClipId.get(), "A");
    EXPECT_TRUE (m.clipboard().multiClipClipboard().empty());
    fake->clearCalls();
    m.pasteAtCursor();
    EXPECT_TRUE (log.contains ("EditViewModel: No cursor track set for paste; defaulting anchorTrackIndex=0"));
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(A, 20, 4.5)" }));
}

TEST_F (EditViewModelClipboardAtCursor, DuplicateAndPositionedPastes)
{
    auto& m = withClipboardEngine();
    m.selectClip ("D");
    EXPECT_TRUE (m.duplicateSelectedClip());
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(D, 21, 5)" }));
    EXPECT_EQ (m.clips->back().id.rfind ("__optimistic__:", 0), 0u) << "shown at once";
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (R"({"track_id":21,"clips":[{"clip_id":"A","start_time":4,"end_time":6},)"
                                                                        R"({"clip_id":"D","start_time":3,"end_time":5},{"clip_id":"D2","start_time":5,"end_time":7}]})"));
    queue.advance (0.1);
    EXPECT_EQ (m.selectedClip.get()->id, "D2");

    // Track indices count from 0 here too; the time is snapped to the grid by the cursor.
    fake->clearCalls();
    m.lastCopiedClipId = "B";
    m.clipboard().clearGroup();
    m.pasteClipsAtTime (10.1f, 2);
    EXPECT_EQ (m.cursorTrackIndex.get(), 2);
    EXPECT_EQ (m.cursorTrackId.get(), "2");
    queue.advance (0.05);
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(B, 22, 10)" }));
    queue.advance (0.1);
    EXPECT_FLOAT_EQ (m.layout().scrollPosition(), 10.1f);

    fake->clearCalls();
    m.pasteClipsAtBarsBeats (2, 1, std::nullopt);
    queue.advance (0.05);
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(B, 20, 4.5)" }));

    bool done = false;
    m.pasteClipsAtTimeAsync (1.0f, 3, [&done] { done = true; });
    EXPECT_FALSE (done);
    queue.advance (0.05);
    EXPECT_TRUE (done);

    // The completion that asks is told what the engine pasted: a refused paste counts as not pasted.
    std::optional<EditViewModel::PasteOutcome> outcome;
    m.pasteClipsAtTimeAsync (1.0f, 3, [&outcome] (EditViewModel::PasteOutcome o) { outcome = o; });
    queue.advance (0.05);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->entries, 1u);
    EXPECT_EQ (outcome->pasted, 1u);
    fake->on.pasteClip = returns (false);
    outcome.reset();
    m.pasteClipsAtTimeAsync (1.0f, 3, [&outcome] (EditViewModel::PasteOutcome o) { outcome = o; });
    queue.advance (0.05);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->entries, 1u);
    EXPECT_EQ (outcome->pasted, 0u);

    m.cursorTime = 20.0f;
    m.deselectAllClips();
    m.cursorTrackIndex = 1;
    test::LogCapture log;
    m.splitClipAtCursor();
    m.deleteCurrentClip();
    EXPECT_TRUE (log.contains ("EditViewModel: No clip under cursor to split"));
    EXPECT_TRUE (log.contains ("EditViewModel: No clip selected or under cursor to delete"));
}

TEST_F (EditViewModelClipboardAtCursor, PastingAtTheCursorOnANumberedTrackMovesTheCursorThereThenPastes)
{
    auto& m = withClipboardEngine();
    m.lastCopiedClipId = "B";
    m.cursorTime = 12.5f;
    m.cursorTrackIndex = 0;
    m.layout().setScrollPosition (0.0f);
    m.pasteClipsAtCursorOnTrack (2);
    // At once: the cursor on the second track (index 1), at its time.
    EXPECT_EQ (m.cursorTrackIndex.get(), 1);
    EXPECT_EQ (m.cursorTrackId.get(), "1");
    EXPECT_FLOAT_EQ (m.cursorTime.get(), 12.5f);
    EXPECT_EQ (m.selectedTrackIndices.get(), (std::set<std::int64_t> { 1 }));
    EXPECT_TRUE (pastes().empty()) << "the paste waits 0.05 s";
    queue.advance (0.05);
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(B, 21, 12.5)" }));
    EXPECT_FLOAT_EQ (m.layout().scrollPosition(), 0.0f);
    queue.advance (0.1);
    EXPECT_FLOAT_EQ (m.layout().scrollPosition(), 12.5f);

    // A multi-clip clipboard keeps its layout, anchored on that track.
    fake->clearCalls();
    m.clipboard().hold ({ { "A", 1, 4.0f, 2.0f }, { "B", 2, 6.0f, 2.0f } }, 4.0f, 1);
    m.cursorTime = 1.0f;
    m.pasteClipsAtCursorOnTrack (3);
    queue.advance (0.05);
    EXPECT_EQ (pastes(), (std::vector<std::string> { "pasteClip(A, 22, 1)", "pasteClip(B, 23, 3)" }));

    // No such track: nothing moves, nothing is pasted.
    for (std::int64_t bad : { 0, -1, 5 })
    {
        fake->clearCalls();
        m.pasteClipsAtCursorOnTrack (bad);
        queue.advance (0.2);
        EXPECT_TRUE (pastes().empty()) << bad;
        EXPECT_EQ (m.cursorTrackIndex.get(), 2) << bad;
    }
}

TEST_F (EditViewModelClipboardAtCursor, ASplitAtTheCursorCutsTheSelectedClipWhateverLaneTheCursorLastHad)
{
    // Three lanes whose clips all cover 5 s: "one" 0-8, "two" 2-6, "three" 4-10.
    const std::string stacked = R"({"tracks":[{"track_name":"0","track_id":30,"clips":[{"clip_id":"one","start_time":0,"end_time":8}]},)"
                                R"({"track_name":"1","track_id":31,"clips":[{"clip_id":"two","start_time":2,"end_time":6}]},)"
                                R"({"track_name":"2","track_id":32,"clips":[{"clip_id":"three","start_time":4,"end_time":10}]}]})";
    auto& m = bound (stacked);
    const struct
    {
        std::vector<std::string> selected; // in the order they are clicked, the later ones with Shift
        float cursor;
        std::optional<std::int64_t> lane;
        std::optional<std::string> split;
    } cases[] = {
        { {}, 5.0f, std::nullopt, "one" }, // nothing selected, no lane: the first lane's clip
        { {}, 5.0f, 1, "two" },
        { { "two" }, 5.0f, std::nullopt, "two" },        // after a click on the ruler
        { { "three" }, 5.0f, 0, "three" },               // the lane of an earlier click
        { { "two" }, 7.0f, std::nullopt, std::nullopt }, // the selected clip is not under the cursor: nothing is cut
        { { "one", "three" }, 5.0f, 2, "three" },        // of two selected, the one on the cursor's lane
        { { "one", "three" }, 5.0f, 1, "one" },          // else the upper one under the cursor
        { { "one", "three" }, 9.0f, 1, "three" },
    };
    for (const auto& c : cases)
    {
        m.deselectAllClips();
        for (std::size_t i = 0; i < c.selected.size(); ++i)
            m.selectClip (c.selected[i], i > 0);
        m.cursorTime = c.cursor;
        m.cursorTrackIndex = c.lane;
        const auto target = m.clipToSplitAtCursor();
        EXPECT_EQ (target ? std::optional<std::string> (target->id) : std::nullopt, c.split)
            << c.selected.size() << " selected, cursor at " << c.cursor << " on lane " << c.lane.value_or (-1);
    }

    // The key's command cuts that clip, at the cursor.
    fake->on.splitClip = returns (true);
    m.deselectAllClips();
    m.selectClip ("three");
    m.cursorTime = 5.0f;
    m.cursorTrackIndex = std::nullopt;
    fake->clearCalls();
    m.splitClipAtCursor();
    queue.advance (0.1);
    ASSERT_TRUE (fake->called ("splitClip"));
    EXPECT_EQ (fake->lastCall ("splitClip")->args[0], "three");

    // With the selection elsewhere nothing is cut (not "one", under the
    // cursor on the first lane), and the log says why.
    m.deselectAllClips();
    m.selectClip ("two");
    m.cursorTime = 7.0f;
    m.cursorTrackIndex = std::nullopt;
    fake->clearCalls();
    test::LogCapture log;
    m.splitClipAtCursor();
    queue.advance (0.1);
    EXPECT_FALSE (fake->called ("splitClip"));
    EXPECT_TRUE (log.contains ("EditViewModel: The selected clip does not lie under the cursor; nothing to split"));
}
