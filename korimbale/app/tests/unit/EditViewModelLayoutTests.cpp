/*
 * Checks how the edit view model lays out lanes: their heights, their places in the vertical
 * stack, their order in the engine and the horizontal zoom. The tests build a view model without
 * an engine, or bind one to a fake engine with a small timeline document, and compare its answers
 * with the calls the fake recorded. Deferred work waits in the fixture's queue until runPending,
 * so the place of that call decides which state a test sees.
 */
#include "support/EditViewModelFixture.h"

#include "Models/TimelineParser.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
struct EditViewModelLayout : ::testing::Test, test::EditViewModelFixture
{
    /** Three lanes with engine ids 4, 5 and 6, and the master (-1) when asked. */
    static std::string lanes (bool withMaster = false)
    {
        std::string doc = R"({"tracks":[{"track_name":"A","track_id":4},{"track_name":"B","track_id":5},{"track_name":"C","track_id":6})";
        if (withMaster)
            doc += R"(,{"track_name":"Master","track_id":-1,"tags":["master"]})";
        return doc + "]}";
    }
};

// Writes layout updates down as text in the order they arrive. Heights are cut to whole numbers,
// so 61.7 reads as 61.
struct RecordingLayout final : TrackLayoutUpdates
{
    std::vector<std::string> calls;
    void updateTrackHeight (std::int64_t key, double height) override { calls.push_back ("height " + std::to_string (key) + " " + std::to_string ((int) height)); }
    void updateLiveOverride (std::int64_t key, std::optional<double> height) override
    {
        calls.push_back ("live " + std::to_string (key) + " " + (height ? std::to_string ((int) *height) : std::string ("none")));
    }
};
} // namespace

TEST_F (EditViewModelLayout, HeightsComeFromTheOverrideTheStoreTheEngineOrTheDefault)
{
    auto& m = makeViewModel();
    EXPECT_DOUBLE_EQ (m.getTrackHeight (-1), 28.0);
    EXPECT_DOUBLE_EQ (m.getTrackHeight (4), 100.0);
    EXPECT_TRUE (m.trackHeights->empty()) << "stored on the next turn";
    queue.runPending();
    EXPECT_EQ (m.trackHeights.get(), (std::map<std::int64_t, double> { { -1, 28.0 }, { 4, 100.0 } }));

    // The engine's answer, 1 or more, wins over the default; the master is asked for as "-1".
    fake->on.getTrackHeight = [] (ZorviEngineBindings::Text id) { return *id == "-1" ? 44 : (*id == "7" ? 160 : 0); };
    // this-> is needed because the local reference hides the fixture's method of the same name.
    // From here m is left alone, since binding makes a new view model.
    auto& bound = this->bound (lanes (true));
    fake->clearCalls();
    // Ids 7 and 8 are not in the document, so nothing was preloaded for them: the engine's 160 is
    // taken for 7, and its 0 for 8 falls back to 100.
    EXPECT_DOUBLE_EQ (bound.getTrackHeight (7), 160.0);
    EXPECT_DOUBLE_EQ (bound.getTrackHeight (8), 100.0);
    EXPECT_DOUBLE_EQ (bound.trackHeights->at (-1), 44.0) << "preloaded with the engine's master height";
    // The read of 7 above has queued a store of 160; this write comes before the queue runs and
    // must survive it.
    bound.setTrackHeight (7, 120.0);
    queue.runPending();
    EXPECT_DOUBLE_EQ (bound.getTrackHeight (7), 120.0) << "an explicit height made in between wins over the deferred store";

    auto layout = std::make_shared<RecordingLayout>();
    bound.layout().attachTrackLayout (layout);
    // A live override hides the stored height without replacing it, so clearing it brings back
    // 100.
    bound.setLiveTrackHeightOverride (4, 250.0);
    EXPECT_DOUBLE_EQ (bound.getTrackHeight (4), 250.0);
    bound.clearLiveTrackHeightOverride (4);
    EXPECT_DOUBLE_EQ (bound.getTrackHeight (4), 100.0);
    bound.setTrackHeight (-1, 61.7);
    EXPECT_EQ (layout->calls, (std::vector<std::string> { "live 4 250", "live 4 none", "height -1 61" }));
    EXPECT_EQ (fake->lastCall ("setTrackHeight")->args, (std::vector<std::string> { "-1", "61" })) << "the key the engine accepts for the master";
}

TEST_F (EditViewModelLayout, PreloadKeepsStoredHeightsAndGivesTheMaster100WhenTheEngineHasNone)
{
    auto& m = makeViewModel();
    m.setTrackHeight (5, 70.0);
    // An answer of 0 counts as no height. The bound master then gets 100, not the 28 it has
    // without an engine.
    fake->on.getTrackHeight = returns (0);
    bound (lanes (true));
    EXPECT_EQ (vm->trackHeights.get(), (std::map<std::int64_t, double> { { -1, 100.0 }, { 4, 100.0 }, { 5, 100.0 }, { 6, 100.0 } }))
        << "a new view model";
    vm->setTrackHeight (5, 70.0);
    fake->clearCalls();
    // The master and the three lanes have stored heights by now, so a second publish has nothing
    // to ask the engine.
    publish (lanes (true));
    EXPECT_DOUBLE_EQ (vm->trackHeights->at (5), 70.0);
    EXPECT_FALSE (fake->called ("getTrackHeight"));
}

TEST_F (EditViewModelLayout, TheLaneStackAnswersTopsLanesAndCrossedLanes)
{
    auto& m = bound (lanes());
    m.setTrackHeight (5, 60.0);
    // Heights 100, 60 and 100 with a gap of 2 give tops 0, 102 and 164. An index past the end gets
    // the end of the stack, 164 + 100 + 2 = 266, and a negative one gets 0.
    const std::pair<std::int64_t, double> tops[] = { { -1, 0 }, { 0, 0 }, { 1, 102 }, { 2, 164 }, { 5, 266 } };
    for (const auto& [index, top] : tops)
        EXPECT_DOUBLE_EQ (m.trackTopY (index), top) << index;

    // A lane owns its top edge but not its bottom edge: 102 hits lane 1, while 264 is already
    // below lane 2. Points in a gap, such as 101, hit nothing.
    const std::pair<double, std::optional<std::int64_t>> hits[] = { { -1, std::nullopt }, { 0, 0 }, { 101, std::nullopt }, { 102, 1 }, { 263.9, 2 }, { 264, std::nullopt }, { NAN, std::nullopt } };
    for (const auto& [y, lane] : hits)
        EXPECT_EQ (m.trackIndexAtTrackStackY (y), lane) << y;

    struct Span
    {
        double a, b;
        std::set<std::int64_t> lanes;
    };
    // The ends may come in either order, and touching an edge is not crossing: 161 to 164 meets
    // lane 1, which ends at 162, but not lane 2, which begins at 164. A span of no length crosses
    // nothing.
    const Span spans[] = { { 50, 110, { 0, 1 } }, { 110, 50, { 0, 1 } }, { 102, 103, { 1 } }, { 102, 102, {} }, { 161, 164, { 1 } }, { -10, -1, {} }, { 0, 1000, { 0, 1, 2 } } };
    for (const auto& s : spans)
        EXPECT_EQ (m.trackIndicesOverlapping (s.a, s.b), s.lanes) << s.a << " to " << s.b;
    EXPECT_DOUBLE_EQ (m.getTrackHeightByIndex (7), 100.0);
    EXPECT_DOUBLE_EQ (m.getTrackHeightByIndex (1), 60.0);
}

TEST_F (EditViewModelLayout, ReorderRefusesWhatItCannotMoveAndOffsetsTheEnginesOwnTracks)
{
    auto& unbound = makeViewModel();
    test::LogCapture log;
    EXPECT_FALSE (unbound.reorderTrack (0, 0));
    EXPECT_TRUE (log.contains ("EditViewModel: Cannot reorder track - engine manager not available"));

    auto& m = bound (lanes (true));
    fake->on.reorderTrack = returns (true);
    EXPECT_FALSE (m.reorderTrack (9, 0));
    EXPECT_TRUE (log.contains ("EditViewModel: Track not found with ID: 9"));
    EXPECT_FALSE (m.reorderTrack (3, 3));
    EXPECT_TRUE (log.contains ("EditViewModel: Cannot reorder master track"));
    EXPECT_FALSE (m.reorderTrack (0, 4));
    EXPECT_TRUE (log.contains ("EditViewModel: Invalid new index 4 for track reordering (max: 3)"));
    EXPECT_FALSE (fake->called ("reorderTrack"));

    // The new index is sent as an engine position: lane 2 plus the usual five tracks before the
    // lanes makes 7. The lane itself travels as its engine id, 4.
    EXPECT_TRUE (m.reorderTrack (0, 2));
    EXPECT_EQ (fake->lastCall ("reorderTrack")->args, (std::vector<std::string> { "4", "7" }));

    // A session saved with only two of the engine's own tracks: the lane at
    // position 2 (engine id 6) stands at engine position 4, not 7.
    fake->on.logAllTracksWithIndexes = [] {
        return std::optional<std::string> (R"([{"trackId":"1","index":0},{"trackId":"2","index":1},{"trackId":"4","index":2},)"
                                           R"({"trackId":"5","index":3},{"trackId":"6","index":4}])");
    };
    EXPECT_TRUE (m.reorderTrack (0, 2));
    EXPECT_EQ (fake->lastCall ("reorderTrack")->args, (std::vector<std::string> { "4", "4" }));
    fake->on.logAllTracksWithIndexes = [] { return std::optional<std::string> ("not a list"); };
    EXPECT_TRUE (m.reorderTrack (0, 2));
    EXPECT_EQ (fake->lastCall ("reorderTrack")->args, (std::vector<std::string> { "4", "7" })) << "an unreadable list: the usual five";
    fake->on.reorderTrack = returns (false);
    EXPECT_FALSE (m.reorderTrack (1, 0));
    EXPECT_TRUE (log.contains ("EditViewModel: Failed to reorder track"));
}

TEST_F (EditViewModelLayout, ZoomStaysInRangeAndCentresTheCursor)
{
    auto& m = makeViewModel();
    // Zoom starts at 2 and one unit is 50 pixels a second: 2 x 1.2 = 2.4, which is 120 pixels.
    m.applyTimelineZoom (1.2f);
    EXPECT_FLOAT_EQ (m.zoomLevel, 2.4f);
    EXPECT_FLOAT_EQ (m.pixelsPerSecond, 120.0f);

    for (const float bad : { 0.0f, -1.0f, INFINITY, NAN })
    {
        m.applyTimelineZoom (bad);
        EXPECT_FLOAT_EQ (m.zoomLevel, 2.4f);
    }
    // Both limits hold the value: 9 x 1.2 = 10.8 stops at 10, and 0.02 / 1.2 stays at 0.02.
    m.zoomLevel = 9.0f;
    m.applyTimelineZoom (1.2f);
    EXPECT_FLOAT_EQ (m.zoomLevel, 10.0f);
    m.zoomLevel = 0.02f;
    m.layout().followTimelineScroll (17.0);
    m.applyTimelineZoom (1.0f / 1.2f);
    EXPECT_FLOAT_EQ (m.zoomLevel, 0.02f);
    EXPECT_DOUBLE_EQ (m.layout().timelineHorizontalOffset(), 17.0) << "no change, no scroll";

    // A clip ending at 40 s, the cursor at 30 s: content 41 x 120 + 200, the cursor in the middle.
    m.clips = TimelineParser::parseClips (R"({"tracks":[{"clips":[{"clip_id":"a","start_time":38,"end_time":40}]}]})");
    m.loopEndTime = 0.0f;
    m.zoomLevel = 2.0f;
    m.cursorTime = 30.0f;
    auto scroll = std::make_shared<HorizontalScrollState>();
    std::optional<double> scrolledTo;
    auto scrolled = scroll->positionHolder->position.onChange ([&] (const std::optional<double>& x) { scrolledTo = x; });
    m.layout().attachScrollStates ({}, {}, scroll);
    m.applyTimelineZoom (1.2f);
    EXPECT_NEAR (m.timelineContentWidth(), 5120.0, 1e-3) << "float zoom: 2.4 x 50 is not exactly 120";
    // The cursor stands at 30 x 120 = 3600, and going back half of a 1000 pixel viewport gives
    // 3100.
    EXPECT_NEAR (m.layout().timelineHorizontalOffset(), 3100.0, 1e-3);
    EXPECT_NEAR (m.timelineHorizontalOffsetSubject, 3100.0, 1e-3);
    EXPECT_NEAR (m.layout().scrollPosition(), 3100.0f, 1e-2);
    EXPECT_NEAR (*scrolledTo, 3100.0, 1e-3);
    EXPECT_TRUE (m.layout().isApplyingZoom());
    queue.runPending();
    EXPECT_FALSE (m.layout().isApplyingZoom());

    // Back at zoom 2 the cursor is at 200 pixels; centring it would need -300, so the offset stops
    // at 0.
    m.cursorTime = 2.0f;
    m.applyTimelineZoom (1.0f / 1.2f);
    EXPECT_DOUBLE_EQ (m.layout().timelineHorizontalOffset(), 0.0);

    auto& empty = makeViewModel();
    empty.loopEndTime = 0.0f;
    empty.timelineViewportWidth = 800.0;
    EXPECT_DOUBLE_EQ (empty.timelineContentWidth(), 1000.0);
}
