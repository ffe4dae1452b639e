#pragma once

#include "EditTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace korimbale
{

/** The edit view model's layout and scroll: zoom and the horizontal scale,
    the lane heights (stored, and live while a lane is resized), the piano
    roll's panel heights, the timeline's offset and the scrollers' states
    with the views' scroll objects, held weakly. Lanes are keyed by the
    track's engineTrackId, the master's by -1. The rules that keep the
    lanes and the header column in step and a zoom's scroll are its own;
    the commands stay the edit view model's. */
class EditLayout
{
public:
    explicit EditLayout (Signal<>& changed)
        : zoomLevel { 2.0f, changed },
          pixelsPerSecond { 100.0f, changed },
          timelineViewportWidth { 1000.0, changed },
          isAutoscrollEnabled { false, changed },
          trackHeight { 100.0, changed },
          trackHeights { {}, changed },
          liveTrackHeightOverrides { {}, changed },
          midiDetailViewHeight { 400.0, changed },
          velocityViewHeight { 60.0, changed }
    {
    }

    EditLayout (const EditLayout&) = delete;
    EditLayout& operator= (const EditLayout&) = delete;

    static constexpr float pointsPerSecondPerZoomUnit = 50.0f;

    Published<float> zoomLevel;
    /** `zoomLevel` x 50. */
    Published<float> pixelsPerSecond;
    Published<double> timelineViewportWidth;
    /** The view follows the playhead. */
    Published<bool> isAutoscrollEnabled;
    /** The default lane height. */
    Published<double> trackHeight;
    Published<std::map<std::int64_t, double>> trackHeights;
    /** Heights while a lane is resized. */
    Published<std::map<std::int64_t, double>> liveTrackHeightOverrides;
    Published<double> midiDetailViewHeight;
    Published<double> velocityViewHeight;

    // The scroll streams (they tell only their own subscribers).
    Published<ScrollInfo> timelineHorizontalScrollInfoSubject { ScrollInfo {} };
    Published<double> timelineHorizontalOffsetSubject { 0.0 };
    Published<ScrollInfo> editScrollInfoSubject { ScrollInfo {} };
    Published<ScrollInfo> sidebarScrollInfoSubject { ScrollInfo {} };

    /** The horizontal scroll position stored with the session. */
    float scrollPosition() const noexcept { return scroll; }
    /** The timeline content's offset in points. */
    double timelineHorizontalOffset() const noexcept { return horizontalOffset; }
    /** True while a zoom step moves the timeline (until the next turn). */
    bool isApplyingZoom() const noexcept { return applyingZoom; }
    /** The last pointer x inside the timeline viewport. */
    std::optional<double> lastMouseViewportX() const noexcept { return mouseViewportX; }
    const ScrollInfo& timelineHorizontalScrollInfo() const noexcept { return timelineInfo; }
    const ScrollInfo& editScrollInfo() const noexcept { return lanesInfo; }
    const ScrollInfo& sidebarScrollInfo() const noexcept { return headersInfo; }
    const std::weak_ptr<VerticalScrollState>& editVerticalScrollState() const noexcept { return lanesScroll; }
    const std::weak_ptr<VerticalScrollState>& sidebarVerticalScrollState() const noexcept { return headersScroll; }
    const std::weak_ptr<HorizontalScrollState>& timelineHorizontalScrollState() const noexcept { return timelineScroll; }
    const std::weak_ptr<TrackLayoutUpdates>& trackLayoutViewModel() const noexcept { return laneHeights; }

    /** The views' scroll objects: the lanes', the header column's, the timeline's. */
    void attachScrollStates (std::weak_ptr<VerticalScrollState> lanes, std::weak_ptr<VerticalScrollState> headers,
                             std::weak_ptr<HorizontalScrollState> timeline);
    /** The lane-height slice, told of every height set here. */
    void attachTrackLayout (std::weak_ptr<TrackLayoutUpdates> layout) { laneHeights = std::move (layout); }

    /** The zoom and the scale that follows it. */
    void setZoom (float zoom);
    void setScrollPosition (float position) noexcept { scroll = position; }
    void setLastMouseViewportX (std::optional<double> x) noexcept { mouseViewportX = x; }
    /** The timeline scrolled from code to the offset: the offset, its stream
        and the timeline's scroll object. */
    void scrollTimelineTo (double offset);
    /** A zoom step's scroll: the same, with the scroll position, while
        `isApplyingZoom` holds until `finishZoom`. */
    void scrollTimelineForZoom (double offset);
    void finishZoom() noexcept { applyingZoom = false; }
    /** The user scrolled the timeline to x: the offset, the scroll position and the stream. */
    void followTimelineScroll (double x);

    /** Whether the user scrolls each scroller, and their streams. */
    void setTimelineScrolledByUser (bool scrolling);
    void setEditScrolledByUser (bool scrolling);
    void setSidebarScrolledByUser (bool scrolling);
    /** The lanes scrolled to `y`: the header column follows, unless it leads
        itself or moved less than half a point since the last push. */
    void syncScrollFromEdit (double y);
    /** The mirror: the header column scrolled, the lanes follow. */
    void syncScrollFromSidebar (double y);

    /** The live override, else the stored height; none for a lane without either. */
    std::optional<double> knownTrackHeight (std::int64_t laneKey) const;
    /** A stored lane height, told to the lane-height slice. */
    void storeTrackHeight (std::int64_t laneKey, double height);
    void setLiveTrackHeightOverride (std::int64_t laneKey, double height);
    void clearLiveTrackHeightOverride (std::int64_t laneKey);

private:
    /** A live height set (or removed, for none) and told to the lane-height slice. */
    void changeLiveOverride (std::int64_t laneKey, std::optional<double> height);

    float scroll = 0.0f;
    double horizontalOffset = 0.0;
    bool applyingZoom = false;
    std::optional<double> mouseViewportX;
    ScrollInfo timelineInfo, lanesInfo, headersInfo;
    double lastEditOffset = 0.0;
    double lastSidebarOffset = 0.0;
    std::weak_ptr<VerticalScrollState> lanesScroll, headersScroll;
    std::weak_ptr<HorizontalScrollState> timelineScroll;
    std::weak_ptr<TrackLayoutUpdates> laneHeights;
};

} // namespace korimbale
