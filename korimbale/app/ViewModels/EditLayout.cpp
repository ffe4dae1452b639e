/*
 * Keeps zoom, scroll offsets and lane heights, and passes changes on to the views. A timeline
 * scroll from code goes to the stored offset, its stream and the view's scroll object, while one
 * by the user is only recorded and streamed. Vertical moves pass between lanes and headers through
 * one shared filter. The view objects are held weakly and locked at each use, so one that is gone
 * is skipped.
 */
#include "EditLayout.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

namespace
{
/** Copies one vertical scroller's offset to the other: negative offsets
    (elastic overscroll) as 0, and never a move under half a point, so the two
    sides cannot bounce sub-point jitter back and forth. */
void pushVerticalOffset (double y, double& lastPushed, const std::weak_ptr<VerticalScrollState>& follower)
{
    // A NaN comes through max unchanged and is stopped by isfinite. The distance is taken from the
    // last pushed offset, not the last reported one, so slow moves add up: after a push at 100,
    // 100.3 is held back and 100.6 goes through.
    const auto clamped = std::max (y, 0.0);
    if (! std::isfinite (clamped) || std::abs (clamped - lastPushed) < 0.5)
        return;
    lastPushed = clamped;
    if (auto state = follower.lock())
        state->positionHolder->scrollTo (clamped);
}
} // namespace

void EditLayout::attachScrollStates (std::weak_ptr<VerticalScrollState> lanes, std::weak_ptr<VerticalScrollState> headers,
                                     std::weak_ptr<HorizontalScrollState> timeline)
{
    lanesScroll = std::move (lanes);
    headersScroll = std::move (headers);
    timelineScroll = std::move (timeline);
}

void EditLayout::setZoom (float zoom)
{
    zoomLevel = zoom;
    pixelsPerSecond = zoomLevel.get() * pointsPerSecondPerZoomUnit;
}

void EditLayout::scrollTimelineTo (double offset)
{
    horizontalOffset = offset;
    timelineHorizontalOffsetSubject = offset;
    if (auto state = timelineScroll.lock())
        state->positionHolder->scrollTo (offset);
}

void EditLayout::scrollTimelineForZoom (double offset)
{
    // The view's own scroll report of this move must not be taken for the user's.
    applyingZoom = true;
    if (auto state = timelineScroll.lock())
        state->positionHolder->scrollTo (offset);
    horizontalOffset = offset;
    timelineHorizontalOffsetSubject = offset;
    scroll = (float) offset;
}

void EditLayout::followTimelineScroll (double x)
{
    // The timeline's scroll object is not called, because the view is already at x.
    horizontalOffset = x;
    scroll = (float) x;
    timelineHorizontalOffsetSubject = x;
}

void EditLayout::setTimelineScrolledByUser (bool scrolling)
{
    // The plain field is set before the stream, so a subscriber that reads the getter finds the
    // new state.
    timelineInfo = ScrollInfo { scrolling };
    timelineHorizontalScrollInfoSubject = ScrollInfo { scrolling };
}

void EditLayout::setEditScrolledByUser (bool scrolling)
{
    lanesInfo = ScrollInfo { scrolling };
    editScrollInfoSubject = ScrollInfo { scrolling };
}

void EditLayout::setSidebarScrolledByUser (bool scrolling)
{
    headersInfo = ScrollInfo { scrolling };
    sidebarScrollInfoSubject = ScrollInfo { scrolling };
}

void EditLayout::syncScrollFromEdit (double y)
{
    // While the user scrolls the headers, a push from the lanes would pull against that gesture.
    if (headersInfo.isScrolledByUser)
        return;
    pushVerticalOffset (y, lastSidebarOffset, headersScroll);
}

void EditLayout::syncScrollFromSidebar (double y)
{
    if (lanesInfo.isScrolledByUser)
        return;
    pushVerticalOffset (y, lastEditOffset, lanesScroll);
}

std::optional<double> EditLayout::knownTrackHeight (std::int64_t laneKey) const
{
    // A lane stored at 100 and dragged to 140 answers 140 until its override is cleared, then 100
    // again.
    if (const auto live = liveTrackHeightOverrides->find (laneKey); live != liveTrackHeightOverrides->end())
        return live->second;
    if (const auto stored = trackHeights->find (laneKey); stored != trackHeights->end())
        return stored->second;
    return std::nullopt;
}

void EditLayout::storeTrackHeight (std::int64_t laneKey, double height)
{
    // The map is copied, changed and assigned whole, so subscribers get one finished map. A live
    // override for the lane stays in force until it is cleared separately.
    auto heights = trackHeights.get();
    heights[laneKey] = height;
    trackHeights = std::move (heights);
    if (auto layout = laneHeights.lock())
        layout->updateTrackHeight (laneKey, height);
}

void EditLayout::setLiveTrackHeightOverride (std::int64_t laneKey, double height)
{
    changeLiveOverride (laneKey, height);
}

void EditLayout::clearLiveTrackHeightOverride (std::int64_t laneKey)
{
    changeLiveOverride (laneKey, std::nullopt);
}

void EditLayout::changeLiveOverride (std::int64_t laneKey, std::optional<double> height)
{
    auto overrides = liveTrackHeightOverrides.get();
    if (height)
        overrides[laneKey] = *height;
    else
        overrides.erase (laneKey);
    liveTrackHeightOverrides = std::move (overrides);
    if (auto layout = laneHeights.lock())
        layout->updateLiveOverride (laneKey, height);
}

} // namespace korimbale
