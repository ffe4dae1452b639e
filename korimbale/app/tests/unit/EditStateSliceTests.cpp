#include "ViewModels/EditStateSlices.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
struct EditStateSlices : ::testing::Test, test::EditViewModelFixture
{
};
} // namespace

TEST_F (EditStateSlices, SlicesMirrorEveryAssignmentOfTheirPropertiesAndNothingElse)
{
    auto& m = makeViewModel();
    m.cursorTime = 3.0f;
    m.regeneratingClipIds = std::set<std::string> { "r" };
    m.trackViewModes = std::map<std::int64_t, TrackViewMode> { { 0, TrackViewMode::pan } };
    ClipsViewModel clipsSlice;
    CursorStateViewModel cursor;
    AutomationStateViewModel automation;
    EXPECT_FLOAT_EQ (cursor.cursorTime, 0.0f) << "initial values until observed";

    clipsSlice.observe (m);
    cursor.observe (m);
    automation.observe (m);
    EXPECT_FLOAT_EQ (cursor.cursorTime, 3.0f);
    EXPECT_EQ (clipsSlice.regeneratingClipIds.get(), (std::set<std::string> { "r" }));
    EXPECT_EQ (automation.trackViewModes->at (0), TrackViewMode::pan);

    int cursorChanges = 0, others = 0;
    auto c1 = cursor.changed.connect ([&] { ++cursorChanges; });
    auto c2 = clipsSlice.changed.connect ([&] { ++others; });
    auto c3 = automation.changed.connect ([&] { ++others; });
    m.cursorTime = 3.0f;
    m.cursorTime = 3.0f;
    EXPECT_EQ (cursorChanges, 2) << "equal values are forwarded too";
    m.zoomLevel = 4.0f;
    m.tracks = std::vector<Track>();
    m.isPlaying = true;
    EXPECT_EQ (others, 0);
    EXPECT_EQ (cursorChanges, 2);

    m.setCursor (1.0f, std::nullopt, 2);
    EXPECT_EQ (cursor.cursorTrackIndex.get(), 2);
    EXPECT_EQ (cursor.cursorTrackId.get(), "2");
    m.automationChangeTrigger = 5;
    EXPECT_EQ (automation.automationChangeTrigger.get(), 5);

    vm.reset();
    EXPECT_FLOAT_EQ (cursor.cursorTime, 1.0f) << "the last values stay";
}
