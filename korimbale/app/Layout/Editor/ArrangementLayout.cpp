/*
 * Computes where lanes, rows, the cursor and drag ghosts sit, and how keys and wheel movements are
 * answered, from nothing but the arguments passed in. No state is kept between calls, so results
 * line up only when callers pass the same heights and scale. cursorLine counts the ruler above the
 * first lane, while rowTop and indexForY measure from the first row's top.
 */
#include "ArrangementLayout.h"

#include <algorithm>
#include <cmath>

namespace korimbale::arrangement
{

double roundHalfAwayFromZero (double x)
{
    return std::round (x); // std::round rounds halves away from zero
}

double clampTrackHeight (double height)
{
    // std::clamp would hand a NaN back unchanged, because its comparisons with it are false.
    if (std::isnan (height))
        return minimumTrackHeight;
    return std::clamp (height, minimumTrackHeight, maximumTrackHeight);
}

double totalLaneContentHeight (const std::vector<double>& laneHeights)
{
    double total = rulerHeight;
    for (const auto h : laneHeights)
        total += h;
    // Gaps lie only between lanes: three of 100 give 68 + 300 + 4 = 372. The check keeps size() -
    // 1 from wrapping around on an empty list.
    if (! laneHeights.empty())
        total += trackSpacing * (double) (laneHeights.size() - 1);
    return total;
}

bool shouldDisableVerticalScroll (double totalHeight, double viewportHeight)
{
    return totalHeight <= viewportHeight + 0.5;
}

float rulerClickTime (double x, double horizontalOffset, float pixelsPerSecond)
{
    // Written as a negated comparison so that a NaN scale returns 0 too, along with zero and
    // negative ones.
    if (! (pixelsPerSecond > 0.0f))
        return 0.0f;
    return (float) ((horizontalOffset + x) / (double) pixelsPerSecond);
}

std::optional<LaneSpan> cursorLanes (bool hasActiveSelection, const std::set<std::int64_t>& selectedTrackIndices,
                                     std::optional<std::int64_t> cursorTrackIndex)
{
    // The set is ordered, so its two ends are the smallest and largest lane; a range with no
    // selected tracks falls through to the cursor's lane.
    if (hasActiveSelection && ! selectedTrackIndices.empty())
        return LaneSpan { *selectedTrackIndices.begin(), *selectedTrackIndices.rbegin() };
    if (cursorTrackIndex)
        return LaneSpan { *cursorTrackIndex, *cursorTrackIndex };
    return std::nullopt;
}

float cursorDisplayTime (bool hasActiveSelection, float selectionStartTime, float cursorTime)
{
    return hasActiveSelection ? selectionStartTime : cursorTime;
}

namespace
{
double laneHeightAt (const std::vector<double>& laneHeights, std::int64_t lane)
{
    return lane >= 0 && lane < (std::int64_t) laneHeights.size() ? laneHeights[(std::size_t) lane] : defaultLaneHeight;
}
} // namespace

// Expects lanes.first <= lanes.last. With heights 100 and 50 and lanes 1 to 2, y is 68 + 102 =
// 170; the height is 50 for lane 1, 100 for the unknown lane 2 and one gap of 2, so 152.
CursorLine cursorLine (float time, float pixelsPerSecond, LaneSpan lanes, const std::vector<double>& laneHeights)
{
    CursorLine line {};
    line.x = roundHalfAwayFromZero ((double) time * (double) pixelsPerSecond);
    // The top of the first lane: every lane before it (as far as there are lanes) and its gap.
    double top = 0.0;
    const auto count = (std::int64_t) laneHeights.size();
    for (std::int64_t j = 0; j < std::min (lanes.first, count); ++j)
        top += laneHeights[(std::size_t) j] + trackSpacing;
    line.y = rulerHeight + top;
    double height = 0.0;
    for (auto j = lanes.first; j <= lanes.last; ++j)
        height += laneHeightAt (laneHeights, j);
    line.height = height + trackSpacing * (double) (lanes.last - lanes.first);
    return line;
}

double cursorMarkerX (float time, float pixelsPerSecond, double horizontalOffset)
{
    return roundHalfAwayFromZero ((double) time * (double) pixelsPerSecond - horizontalOffset);
}

bool isCursorMarkerVisible (double x, double viewportWidth)
{
    return x > -12.0 && x < viewportWidth + 12.0;
}

double rowTop (const std::vector<double>& rowHeights, std::int64_t row)
{
    double top = 0.0;
    for (std::int64_t k = 0; k < std::min (row, (std::int64_t) rowHeights.size()); ++k)
        top += rowHeights[(std::size_t) k] + trackSpacing;
    return top;
}

// The gap below a row belongs to that row: with heights 100 and 50, y = 101 gives 0, while y = 102
// and y = 500 both give 1. A negative y gives 0.
std::int64_t indexForY (const std::vector<double>& rowHeights, double y)
{
    double end = 0.0;
    for (std::size_t j = 0; j < rowHeights.size(); ++j)
    {
        end += rowHeights[j] + trackSpacing;
        if (y < end)
            return (std::int64_t) j;
    }
    return rowHeights.size() < 2 ? 0 : (std::int64_t) rowHeights.size() - 1;
}

std::int64_t reorderDestination (std::int64_t dragged, std::int64_t landing, std::int64_t count)
{
    if (landing > dragged)
        return std::min (landing, count - 1);
    if (landing < dragged)
        return std::max (landing, (std::int64_t) 0);
    return dragged;
}

DropEdge dropIndicatorEdge (std::int64_t row, std::optional<std::int64_t> dragged, std::optional<std::int64_t> dropIndex)
{
    // An empty dropIndex compares unequal to every row, so no indicator shows without a target.
    if (! dragged || dropIndex != row || *dragged == row)
        return DropEdge::none;
    return *dragged < row ? DropEdge::bottom : DropEdge::top;
}

std::vector<DragPreviewData> dragGhosts (const DragPreviewData& d, const std::vector<AudioClip>& clips, float pixelsPerSecond,
                                         const std::vector<Track>& tracks, bool altHeld)
{
    std::vector<const AudioClip*> selected;
    bool draggedIsSelected = false;
    for (const auto& clip : clips)
        if (clip.isSelected)
        {
            selected.push_back (&clip);
            draggedIsSelected = draggedIsSelected || clip.id == d.clipId;
        }

    if (selected.size() < 2 || ! (draggedIsSelected || altHeld))
        return { d };

    // Alt over a selection the dragged clip is not part of moves it with the
    // selection: it gets its ghost too, in the list's order.
    if (! draggedIsSelected)
    {
        selected.clear();
        for (const auto& clip : clips)
            if (clip.isSelected || clip.id == d.clipId)
                selected.push_back (&clip);
    }

    const auto pps = (double) pixelsPerSecond;
    // Both offsets come from the dragged clip and are added to each ghost's own place: from 200 to
    // 250 points is +50, so at 100 points per second a clip at 3 s previews at 350. Without a
    // target track the lane offset is 0.
    const auto pixelOffset = d.previewX - d.dragStartPosition;
    const auto laneOffset = d.targetTrackId.value_or (d.clipTrackId) - d.clipTrackId;
    std::vector<DragPreviewData> ghosts;
    for (const auto* c : selected)
    {
        DragPreviewData g;
        g.clipId = c->id;
        g.previewX = (double) c->startTime * pps + pixelOffset;
        g.targetTrackId = c->trackId + laneOffset;
        g.dragOffset = d.dragOffset;
        g.dragStartPosition = (double) c->startTime * pps;
        g.width = (double) c->duration * pps;
        g.headerHeight = d.headerHeight;
        const auto track = std::find_if (tracks.begin(), tracks.end(), [c] (const Track& t) { return t.id == c->trackId; });
        g.trackColorString = track != tracks.end() ? track->color : std::nullopt;
        g.clipTrackId = c->trackId;
        g.clipStartTime = c->startTime;
        g.clipDuration = c->duration;
        g.clipIsSelected = c->isSelected;
        g.clipColor = c->color;
        g.waveformData = c->waveformData;
        g.waveformLeft = c->waveformLeft;
        g.waveformRight = c->waveformRight;
        g.clipName = c->name;
        ghosts.push_back (std::move (g));
    }
    return ghosts;
}

bool acceptsKeyCommand (ArrangementCommand command, const KeyCommandContext& c)
{
    if (command == ArrangementCommand::duplicate && ! c.commandHeld)
        return false;
    if (c.isRenamingTrackName || c.isPromptTextEditorFocused || c.contextIsPrompt)
        return false;
    if ((command == ArrangementCommand::nudgeLeft || command == ArrangementCommand::nudgeRight) && ! c.hasSelectedClip)
        return false;
    return true;
}

WheelAction wheelAction (double dx, double dy, bool ctrl, bool alt, bool shift, double offset, double contentWidth, double viewportWidth)
{
    if (ctrl && ! alt)
        return { WheelAction::Kind::zoom, dy > 0.0 ? 1.1f : 1.0f / 1.1f, 0.0 };
    // Equal horizontal and vertical movement counts as vertical and passes on.
    if (! (std::abs (dx) > 0.01 && std::abs (dy) < std::abs (dx)))
        return {};
    if (shift)
        dx = -dx;
    // Content narrower than the view gives a range of 0. With content 2000, view 800 and offset
    // 1190, a dx of 30 stops at 1200.
    const auto maxX = std::max (0.0, contentWidth - std::max (viewportWidth, 1.0));
    return { WheelAction::Kind::scroll, 1.0f, std::min (maxX, std::max (0.0, offset + dx)) };
}

double dropAreaHeight (std::optional<double> masterStoredHeight)
{
    return masterStoredHeight ? *masterStoredHeight + 2.0 : 30.0;
}

double headerColumnContentHeight (const std::vector<double>& rowHeights, std::optional<double> dropArea)
{
    double y = 0.0;
    // Rounded row by row, not as a sum: two rows of 50.4 give 52 + 52 = 104, where rounding the
    // total of 104.8 would give 105.
    for (const auto h : rowHeights)
        y += std::round (h + trackSpacing);
    y += addTrackRowHeight;
    if (dropArea)
        y += std::round (*dropArea);
    return y;
}

double lanesContentHeight (double lanesHeight, double lanesViewHeight, double columnScrollRange)
{
    // With a view of 400 and a column range of 150, lanes of 500 are stretched to 550, which
    // leaves the lanes 150 to scroll as well.
    return std::max (lanesHeight, lanesViewHeight + std::max (0.0, columnScrollRange));
}

} // namespace korimbale::arrangement
