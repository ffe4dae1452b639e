/*
 * Checks the layout rules of the main window's view model: pane visibility, clamped sizes, the key
 * command context and the division of the window into columns. Googletest builds a new fixture for
 * each TEST_F, so those tests start from a fresh model and an empty event list. Size requests are
 * clamped and stored, and for the assistant pane and the split a large enough move also reaches
 * the recording analytics, where the tests read it back. The column arithmetic is static and is
 * checked from tables.
 */
#include "ViewModels/MainWindowViewModel.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
struct Layout : ::testing::Test
{
    // Declared before the model, which is constructed from it: members are initialised in
    // declaration order and destroyed in reverse.
    test::RecordingAnalytics analytics;
    MainWindowViewModel model { analytics };

    std::vector<std::string> eventNames() const
    {
        std::vector<std::string> names;
        for (const auto& e : analytics.events)
            names.push_back (e.name);
        return names;
    }
};
} // namespace

TEST_F (Layout, AFreshModelHidesThePanesAndKeepsTheUnclampedStartWidth)
{
    EXPECT_FALSE (model.isRightSidebarVisible);
    EXPECT_FALSE (model.isLeftSidebarVisible);
    EXPECT_FALSE (model.isMixerVisible);
    // 280 is under the 450 that a later request gives this pane at the least; the start value
    // stays until a window width or a request arrives.
    EXPECT_DOUBLE_EQ (model.sidebarWidth, 280.0);
    EXPECT_DOUBLE_EQ (model.leftSidebarWidth, 280.0);
    EXPECT_DOUBLE_EQ (model.editViewHeight, 400.0);
    EXPECT_EQ (model.keyCommandContext.get(), MainWindowViewModel::KeyCommandContext::editor);
    EXPECT_FALSE (model.isPromptKeyCommandContext());
}

TEST_F (Layout, TheAssistantPaneMaximumFollowsTheWindowWidth)
{
    // A window width of zero or less gives the full 1000. Otherwise the maximum grows with the
    // window, 580 at 1000 and 720 at 1200, held between 450 and 1000.
    const std::pair<double, double> cases[] = { { 0, 1000 }, { -5, 1000 }, { 800, 450 }, { 1000, 580 }, { 1200, 720 }, { 2000, 1000 } };
    for (const auto& [window, maximum] : cases)
        EXPECT_DOUBLE_EQ (MainWindowViewModel::dynamicMaxSidebarWidth (window), maximum) << "window " << window;
}

TEST_F (Layout, PaneWidthRequestsAreClamped)
{
    struct Case
    {
        double window, requested, width;
    };
    // At 1200 the range is 450 to 720, so 100 rises to 450 and 5000 falls to 720. At 800 the
    // maximum meets the minimum, which leaves 450 as the one possible width.
    const Case cases[] = { { 1200, 100, 450 }, { 1200, 5000, 720 }, { 1200, 600, 600 }, { 800, 700, 450 }, { 0, 5000, 1000 } };
    for (const auto& c : cases)
    {
        MainWindowViewModel m { analytics };
        m.updateWindowContentWidth (c.window);
        m.updateSidebarWidth (c.requested);
        EXPECT_DOUBLE_EQ (m.sidebarWidth, c.width) << c.window << " / " << c.requested;
    }
    // Counted after the loop above, because its models report to this same analytics object.
    const auto eventsBefore = analytics.events.size();
    const std::pair<double, double> left[] = { { 100, 280 }, { 280, 280 }, { 333, 333 }, { 500, 500 }, { 900, 500 }, { -50, 280 } };
    for (const auto& [requested, width] : left)
    {
        model.updateLeftSidebarWidth (requested);
        EXPECT_DOUBLE_EQ (model.leftSidebarWidth, width) << requested;
    }
    EXPECT_EQ (analytics.events.size(), eventsBefore) << "the library pane sends nothing";
}

TEST_F (Layout, ResizesAreReportedOnlyWhenTheyMoveMoreThanAPoint)
{
    model.updateWindowContentWidth (2000);
    ASSERT_EQ (eventNames(), (std::vector<std::string> { "sidebar_resized" })) << "the first width brings the pane to its minimum";
    EXPECT_DOUBLE_EQ (analytics.events[0].properties["new_width"].get<double>(), 450.0);
    model.updateWindowContentWidth (2000);
    model.updateSidebarWidth (451);
    EXPECT_EQ (analytics.events.size(), 1u) << "an equal width and a one-point move say nothing";
    // Going from 451 to 1000 is the second event. The narrower window then lowers the maximum to
    // 580, and that forced move is the third.
    model.updateSidebarWidth (1000);
    model.updateWindowContentWidth (1000);
    ASSERT_EQ (analytics.events.size(), 3u);
    EXPECT_DOUBLE_EQ (model.sidebarWidth, 580.0) << "a narrower window shrinks the pane";
    EXPECT_DOUBLE_EQ (analytics.events[2].properties["new_width"].get<double>(), 580.0);
    model.updateWindowContentWidth (-3);
    EXPECT_DOUBLE_EQ (model.windowContentWidth, 0.0);
}

TEST_F (Layout, TheSplitUnderTheArrangementKeepsRoomForBothParts)
{
    // The cap is the total less 121, so 600 gives 479. The event carries the height of the other
    // part: 479 is reported as 121 and 200 as 400. The step from 200 to 201 is one point and adds
    // no event.
    model.updateEditViewHeight (1000, 600);
    EXPECT_DOUBLE_EQ (model.editViewHeight, 479.0);
    model.updateEditViewHeight (50, 600);
    EXPECT_DOUBLE_EQ (model.editViewHeight, 200.0);
    model.updateEditViewHeight (201, 600);
    ASSERT_EQ (analytics.events.size(), 2u);
    EXPECT_DOUBLE_EQ (analytics.events[0].properties["new_height"].get<double>(), 121.0);
    EXPECT_DOUBLE_EQ (analytics.events[1].properties["new_height"].get<double>(), 400.0);
    model.updateEditViewHeight (500, 300);
    EXPECT_DOUBLE_EQ (model.editViewHeight, 200.0) << "the minimum wins when the cap falls under it";
}

TEST_F (Layout, TogglesAndTheKeyCommandContext)
{
    model.toggleSidebar();
    model.toggleSidebar();
    EXPECT_EQ (eventNames(), (std::vector<std::string> { "ai_pane_opened", "ai_pane_closed" }));
    EXPECT_EQ (analytics.events[0].properties["initial_mode"], "unknown");
    model.toggleLeftSidebar();
    EXPECT_TRUE (model.isLeftSidebarVisible);
    EXPECT_EQ (analytics.events.size(), 2u);

    int changes = 0;
    auto c = model.keyCommandContext.onChange ([&] (auto) { ++changes; });
    model.setKeyCommandContext (MainWindowViewModel::KeyCommandContext::prompt);
    model.setKeyCommandContext (MainWindowViewModel::KeyCommandContext::prompt);
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (model.isPromptKeyCommandContext());
}

TEST_F (Layout, TheMainColumnTakesWhatThePanesLeaveAndNeverLess)
{
    EXPECT_DOUBLE_EQ (MainWindowViewModel::mainContentWidth (1400, false, 280, false, 450), 1400);
    // 1400 - 280 - 450 = 670. A hidden pane's width is not subtracted, and the 600 case, which
    // would come to -350, ends at 0.
    EXPECT_DOUBLE_EQ (MainWindowViewModel::mainContentWidth (1400, true, 280, true, 450), 670);
    EXPECT_DOUBLE_EQ (MainWindowViewModel::mainContentWidth (1400, false, 280, true, 450), 950);
    EXPECT_DOUBLE_EQ (MainWindowViewModel::mainContentWidth (600, true, 500, true, 450), 0);
}

TEST (MainWindowPanes, ThePanesGiveWayToTheArrangementsMinimumWidth)
{
    using L = MainWindowViewModel::PaneLayout;
    // The right pane shrinks first: at 1100 there are 454 points beside the minimum of 646, the
    // left pane keeps its 280 and the right gets 174. At 760 only 114 would remain for the left
    // pane, so it drops to 0 and the main column takes the space.
    const struct
    {
        double measured;
        bool leftShown;
        double left;
        bool rightShown;
        double right, mainMinimum;
        L want;
    } cases[] = {
        // Room for everything: the panes keep their widths.
        { 1600, true, 280, true, 450, 646, { 280, 870, 450 } },
        { 1600, false, 280, true, 450, 646, { 0, 1150, 450 } },
        // 800 wide with both panes: neither fits beside the arrangement
        // at a width that can be used, so both give way.
        { 800, true, 280, true, 450, 646, { 0, 800, 0 } },
        { 1100, true, 280, true, 450, 646, { 280, 646, 174 } },
        // The library gives way once the assistant is gone.
        { 900, true, 280, false, 450, 646, { 254, 646, 0 } },
        { 760, true, 280, false, 450, 646, { 0, 760, 0 } },
        // Even the minimum does not fit: the main column takes everything.
        { 500, true, 280, true, 450, 646, { 0, 500, 0 } },
        { 0, true, 280, true, 450, 646, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto got = MainWindowViewModel::layOutPanes (c.measured, c.leftShown, c.left, c.rightShown, c.right, c.mainMinimum);
        EXPECT_EQ (got, c.want) << c.measured << " wide: " << got.left << " | " << got.main << " | " << got.right;
        EXPECT_DOUBLE_EQ (got.left + got.main + got.right, c.measured);
        // At 500 the main column has the whole window and is still under its minimum, so this
        // holds only from the minimum up.
        if (c.measured >= c.mainMinimum)
            EXPECT_GE (got.main, c.mainMinimum);
    }
}
