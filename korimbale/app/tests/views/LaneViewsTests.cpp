// The lane views built without a display: the ids and values the UI tests
// read, and the rules the views apply themselves.
#include "Views/Editor/TimelineViews.h"
#include "Views/Editor/TrackHeaderViews.h"
#include "Views/Transport/TransportViews.h"
#include "Views/UITesting/ComponentTree.h"

#include <gtest/gtest.h>

using namespace korimbale;

TEST (LaneViews, ArmMuteAndSoloCarryTheEngineIdAndShowTheFlagsTheyAreGiven)
{
    TrackControlButtons buttons (12);
    int muted = 0;
    buttons.onMuteToggle = [&muted] { ++muted; };
    EXPECT_EQ (buttons.arm().getComponentID(), "track.armButton.12");
    EXPECT_EQ (buttons.mute().getComponentID(), "track.muteButton.12");
    EXPECT_EQ (buttons.solo().getComponentID(), "track.soloButton.12");
    const auto value = [] (juce::Component& c) { return uitesting::componentTree (c)["value"].get<std::string>(); };
    EXPECT_EQ (value (buttons.mute()), "unmuted");
    // A click calls the host and changes nothing itself.
    buttons.mute().onClick();
    EXPECT_EQ (muted, 1);
    EXPECT_EQ (value (buttons.mute()), "unmuted");
    buttons.setFlags (true, true, false);
    EXPECT_EQ (value (buttons.arm()), "armed");
    EXPECT_EQ (value (buttons.mute()), "muted");
    EXPECT_EQ (value (buttons.solo()), "unsoloed");
}

TEST (LaneViews, ThePlayheadRunsAheadOfTheLastReportByAtMostATenthOfASecond)
{
    EXPECT_FLOAT_EQ (PlayheadView::displayTime (true, 10.0f, 100.0, 100.05), 10.05f);
    EXPECT_FLOAT_EQ (PlayheadView::displayTime (true, 10.0f, 100.0, 100.25), 10.1f);
    EXPECT_FLOAT_EQ (PlayheadView::displayTime (false, 10.0f, 100.0, 100.25), 10.0f);
}

TEST (LaneViews, MarkerLocationsAreSortedStablyAndTimesRead)
{
    const std::vector<SectionMarker> markers { { "a", 1, "C", 30.0, 40.0, 10.0, 0, 0.0 },
                                               { "b", 2, "A", 10.0, 20.0, 10.0, 0, 0.0 },
                                               { "c", 3, "B", 10.0, 12.0, 2.0, 0, 0.0 } };
    const auto sorted = MarkerLocationsView::sorted (markers);
    EXPECT_EQ (sorted[0].id, "b");
    EXPECT_EQ (sorted[1].id, "c");
    EXPECT_EQ (sorted[2].id, "a");
    EXPECT_EQ (MarkerLocationsView::formatTime (75.9), "1:15");
    EXPECT_EQ (MarkerLocationsView::formatTime (3725.0), "62:05");
    EXPECT_EQ (MarkerLocationsView::formatTime (std::nan ("")), "0:00");
}

TEST (LaneViews, TheGridMenuTitleFollowsTheEditViewModel)
{
    EditViewModel vm;
    GridModeMenuControl menu (vm);
    EXPECT_EQ (menu.titleText(), "Grid 1/4");
    vm.gridSubdivision = GridSubdivision::eighth;
    EXPECT_EQ (menu.titleText(), "Grid 1/8");
    vm.isGridMode = false;
    EXPECT_EQ (menu.titleText(), "Slip");
}
