/*
 * Holds a window's pane sizes within their limits and reports the larger changes to analytics.
 * Requested widths and heights are clamped before they are published, and the assistant pane's
 * upper limit follows the window width stored last. The static functions work from their arguments
 * alone; layOutPanes decides what is really shown when the stored widths do not fit.
 */
#include "MainWindowViewModel.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

MainWindowViewModel::MainWindowViewModel (Analytics& analyticsSink) : analytics (analyticsSink) {}

void MainWindowViewModel::toggleSidebar()
{
    const bool wasVisible = isRightSidebarVisible;
    isRightSidebarVisible = ! wasVisible;
    if (wasVisible)
        analytics.track ("ai_pane_closed", json::OrderedJson::object());
    else
        analytics.track ("ai_pane_opened", { { "initial_mode", "unknown" } });
}

void MainWindowViewModel::toggleLeftSidebar()
{
    isLeftSidebarVisible = ! isLeftSidebarVisible.get();
}

void MainWindowViewModel::updateWindowContentWidth (double width)
{
    // An unusable measurement becomes 0, for which dynamicMaxSidebarWidth gives the fixed maximum.
    if (! std::isfinite (width) || width < 0.0)
        width = 0.0;
    if (width == windowContentWidth.get())
        return;
    // Stored before the clamp, which reads it. The request is the pane's current width, so the
    // initial 280 rises to 450, and a pane narrowed by a small window does not widen again by
    // itself.
    windowContentWidth = width;
    updateSidebarWidth (sidebarWidth);
}

double MainWindowViewModel::dynamicMaxSidebarWidth (double windowWidth)
{
    // Written as a negation so that NaN takes this road too.
    if (! (windowWidth > 0.0))
        return maxSidebarWidth;
    // A window of 1500 gives 900 by fraction and 1000 by rest, so 900; one of 1000 gives 600 and
    // 580, so 580; one of 700 falls to 450 on both.
    const auto byFraction = std::max (minSidebarWidth, maxSidebarFractionOfWindow * windowWidth);
    const auto byRest = std::min (std::max (minSidebarWidth, windowWidth - minMainContentWidth), maxSidebarWidth);
    return std::min (byFraction, byRest);
}

void MainWindowViewModel::updateSidebarWidth (double requested)
{
    const auto maximum = dynamicMaxSidebarWidth (windowContentWidth);
    const auto old = sidebarWidth.get();
    const auto width = std::max (minSidebarWidth, std::min (requested, maximum));
    sidebarWidth = width;
    // Steps of one point or less are applied but not reported.
    if (std::abs (old - width) > 1.0)
        analytics.track ("sidebar_resized", { { "new_width", width } });
}

void MainWindowViewModel::updateLeftSidebarWidth (double requested)
{
    leftSidebarWidth = std::clamp (requested, minLeftSidebarWidth, maxLeftSidebarWidth);
}

void MainWindowViewModel::updateEditViewHeight (double requested, double totalHeight)
{
    const auto cap = totalHeight - minMixerViewHeight - 1.0;
    const auto old = editViewHeight.get();
    // The minimum is applied last and wins in a low window: a total of 600 caps the upper part at
    // 479, but 300 would cap it at 179 and it still gets 200. std::clamp would not allow a cap
    // below the minimum.
    const auto height = std::max (minEditViewHeight, std::min (requested, cap));
    editViewHeight = height;
    if (std::abs (old - height) > 1.0)
        analytics.track ("mixer_resized", { { "new_height", totalHeight - height } });
}

// The hover fades are the views' to animate; the flags change at once.
void MainWindowViewModel::setHoveringLeftSeparator (bool hovering)
{
    isHoveringLeftSeparator = hovering;
}

void MainWindowViewModel::setHoveringSeparator (bool hovering)
{
    isHoveringSeparator = hovering;
}

void MainWindowViewModel::setHoveringMixerSeparator (bool hovering)
{
    isHoveringMixerSeparator = hovering;
}

void MainWindowViewModel::setKeyCommandContext (KeyCommandContext context)
{
    if (keyCommandContext.get() != context)
        keyCommandContext = context;
}

double MainWindowViewModel::mainContentWidth (double measuredWidth, bool leftShown, double leftWidth, bool rightShown, double rightWidth)
{
    auto width = measuredWidth;
    if (rightShown)
        width -= rightWidth;
    if (leftShown)
        width -= leftWidth;
    return std::max (0.0, width);
}

// With 1200 measured, a main minimum of 420, left 280 and right 600, the room is 780: right
// shrinks to 500 and main gets 420. With 800 measured the room is 380, right would get 100 and is
// dropped, and main gets 520.
MainWindowViewModel::PaneLayout MainWindowViewModel::layOutPanes (double measured, bool leftShown, double leftWidth, bool rightShown, double rightWidth,
                                                                  double mainMinimum)
{
    const auto finite = [] (double v) { return std::isfinite (v) ? std::max (0.0, v) : 0.0; };
    measured = finite (measured);
    PaneLayout layout;
    layout.left = leftShown ? finite (leftWidth) : 0.0;
    layout.right = rightShown ? finite (rightWidth) : 0.0;
    const auto room = std::max (0.0, measured - finite (mainMinimum));
    // The assistant pane gives way first, then the library pane.
    if (layout.left + layout.right > room)
        layout.right = std::max (0.0, room - layout.left);
    if (layout.right < minimumPaneWidth)
        layout.right = 0.0;
    // Holds only when the library pane alone exceeds the room; the assistant pane is already 0 by
    // then.
    if (layout.left + layout.right > room)
        layout.left = std::max (0.0, room - layout.right);
    if (layout.left < minimumPaneWidth)
        layout.left = 0.0;
    // Computed last, so the main column takes the width of a dropped pane.
    layout.main = std::max (0.0, measured - layout.left - layout.right);
    return layout;
}

} // namespace korimbale
