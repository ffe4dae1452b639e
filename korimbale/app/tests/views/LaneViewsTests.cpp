// The lane views built without a display: the ids and values the UI tests
// read, and the rules the views apply themselves.
#include "Views/Editor/AutomationCurveView.h"
#include "Views/Editor/TimelineViews.h"
#include "Views/Editor/TrackHeaderViews.h"
#include "Views/Transport/TransportViews.h"
#include "Views/UITesting/ComponentTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace korimbale;

TEST (LaneViews, ArmMuteAndSoloCarryTheEngineIdAndShowTheFlagsTheyAreGiven)
{
    TrackControlButtons buttons (12);
    int muted = 0;
    buttons.onMuteToggle = [&muted] { ++muted; };
    EXPECT_EQ (buttons.arm().getComponentID(), "track.armButton.12");
    EXPECT_EQ (buttons.mute().getComponentID(), "track.muteButton.12");
    EXPECT_EQ (buttons.solo().getComponentID(), "track.soloButton.12");
    // Reads the value from the component tree, the same way the UI tests see it.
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
    // The arguments are whether it plays, the last reported position, when that report came and
    // the time now. After 0.05 s the position is 10.05; after 0.25 s the lead stops at 0.1, giving
    // 10.1. When stopped, the report is shown as it is.
    EXPECT_FLOAT_EQ (PlayheadView::displayTime (true, 10.0f, 100.0, 100.05), 10.05f);
    EXPECT_FLOAT_EQ (PlayheadView::displayTime (true, 10.0f, 100.0, 100.25), 10.1f);
    EXPECT_FLOAT_EQ (PlayheadView::displayTime (false, 10.0f, 100.0, 100.25), 10.0f);
}

TEST (LaneViews, MarkerLocationsAreSortedStablyAndTimesRead)
{
    // Markers b and c both start at 10 s and must keep the order they were given in; a, at 30 s,
    // moves from first to last.
    const std::vector<SectionMarker> markers { { "a", 1, "C", 30.0, 40.0, 10.0, 0, 0.0 },
                                               { "b", 2, "A", 10.0, 20.0, 10.0, 0, 0.0 },
                                               { "c", 3, "B", 10.0, 12.0, 2.0, 0, 0.0 } };
    const auto sorted = MarkerLocationsView::sorted (markers);
    EXPECT_EQ (sorted[0].id, "b");
    EXPECT_EQ (sorted[1].id, "c");
    EXPECT_EQ (sorted[2].id, "a");
    // Fractions are cut off, not rounded, so 75.9 reads 1:15. Minutes run on past an hour: 3725 is
    // 62 times 60 plus 5. A time that is not a number reads as zero.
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
    // Outside grid mode the title ignores the subdivision, which is still an eighth here.
    vm.isGridMode = false;
    EXPECT_EQ (menu.titleText(), "Slip");
}

TEST (LaneViews, ADoubleClickOnTheCurvesLineAddsAPointOnItAndAltClickWhereItLands)
{
    EditViewModel vm;
    AutomationCurveView curve (vm);
    curve.setSize (1000, 100);
    // No points, a range from 0 to 1 and a resting value of 0.5, so the line is flat at y 50 of
    // 100. Across, 100 pixels are one second.
    curve.setCurve ({ {}, 0.0, 1.0, juce::Colours::yellow, 0.5 });
    std::vector<AutomationPoint> added;
    curve.onPointAdded = [&added] (double time, double value) { added.push_back ({ time, value }); };
    // One press and release of a click of that count (1 for a single click,
    // 2 for the second click of a double-click), with or without Alt.
    const auto click = [&curve] (float x, float y, int count, juce::ModifierKeys mods = {}) {
        const auto t = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &curve, &curve, t,
                                  { x, y }, t, count, false);
        curve.mouseDown (e);
        curve.mouseUp (e);
    };
    // The cases share one model and run in order, so the start marker carries over: the Alt-click
    // expects the 6.0 left by the case before it. The click at y 45 still adds 0.5, the line's
    // value, whereas the Alt-click takes its value from the pointer.
    const struct
    {
        const char* what;
        std::function<void()> gesture;
        std::vector<AutomationPoint> added;
        float startMarker;
    } cases[] = {
        { "a single click on the line", [&] { click (300.0f, 50.0f, 1); }, {}, 3.0f },
        { "a double-click on the line", [&] { click (400.0f, 50.0f, 1), click (400.0f, 50.0f, 2); }, { { 4.0, 0.5 } }, 4.0f },
        { "a double-click just beside the line", [&] { click (500.0f, 45.0f, 1), click (500.0f, 45.0f, 2); }, { { 5.0, 0.5 } }, 5.0f },
        { "a double-click away from the line", [&] { click (600.0f, 20.0f, 1), click (600.0f, 20.0f, 2); }, {}, 6.0f },
        { "an Alt-click away from the line", [&] { click (700.0f, 27.0f, 1, juce::ModifierKeys::altModifier); }, { { 7.0, 0.75 } }, 6.0f },
    };
    for (const auto& c : cases)
    {
        added.clear();
        c.gesture();
        EXPECT_EQ (added, c.added) << c.what;
        EXPECT_FLOAT_EQ (vm.startMarker.get(), c.startMarker) << c.what << ": a plain click moves the start marker, an added point does not";
    }

    // A double-click on a point adds none beside it.
    curve.setCurve ({ { { 4.0, 0.5 } }, 0.0, 1.0, juce::Colours::yellow, std::nullopt });
    // The point at 4 s stands at x 400, and the clicks land 2 pixels beside it, near enough to
    // count as on the point.
    added.clear();
    click (402.0f, 50.0f, 1), click (402.0f, 50.0f, 2);
    EXPECT_TRUE (added.empty());
}
