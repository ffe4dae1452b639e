// Track order, lane heights and the stacked lane layout, and the timeline's zoom.
#include "EditViewModel.h"

#include "../Utils/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace korimbale
{

namespace
{
// Keeps the lane heights, answers questions about the vertical stack they form, and zooms the
// timeline around the cursor. Heights live in trackHeights, keyed by engine track id; a lane
// without one is asked of the engine and its answer stored afterwards. The stack methods add those
// heights up in track list order, so they agree as long as callers pass the same spacing.
// Reordering is only requested from the engine: the track list is not changed here.
const TypeLog log ("EditViewModel: ");

constexpr double defaultLaneHeight = 100.0;
constexpr double defaultMasterLaneHeight = 28.0;
constexpr std::int64_t masterLaneKey = -1;
// Used when the engine's list gives no answer: index 2 then becomes engine position 7.
constexpr std::int64_t engineTracksAheadOfUserTracks = 5;

float clampZoom (float z)
{
    return std::clamp (z, EditViewModel::minimumZoom, EditViewModel::maximumZoom);
}
} // namespace

std::string EditViewModel::laneKeyText (std::int64_t laneKey)
{
    // The engine addresses the master lane by "-1": the decimal form of its key.
    return std::to_string (laneKey);
}

namespace
{
/** The engine's position of the lane at `newIndex` of `list`. */
std::int64_t enginePositionFor (ZorviEngineBindings* bridge, const std::vector<Track>& list, std::int64_t newIndex)
{
    // The engine counts its own tracks (tempo, master, ...) ahead of the
    // session's: the place to move to is where the track now standing at
    // that position stands in the engine. A session saved without some of
    // them has fewer than the usual five, so the engine's list decides.
    if (bridge != nullptr && newIndex >= 0 && newIndex < (std::int64_t) list.size())
    {
        const auto target = std::to_string (list[(std::size_t) newIndex].engineTrackId);
        // A missing answer becomes an empty array and malformed text a discarded value instead of
        // an exception; both end in the fixed offset below.
        const auto order = json::Json::parse (bridge->logAllTracksWithIndexes().value_or ("[]"), nullptr, false);
        if (order.is_array())
            for (const auto& entry : order)
            {
                // An entry that is not an object gets end() for both fields, so the test below
                // passes over it just as it does an entry lacking them.
                const auto id = entry.is_object() ? entry.find ("trackId") : entry.end();
                const auto index = entry.is_object() ? entry.find ("index") : entry.end();
                if (id != entry.end() && id->is_string() && id->get_ref<const std::string&>() == target && index != entry.end()
                    && index->is_number_integer())
                    return index->get<std::int64_t>();
            }
    }
    return newIndex + engineTracksAheadOfUserTracks;
}
} // namespace

// Takes the view model's own track id and a position in the session's list; the engine is given
// the track's engineTrackId and its own position instead. True means that the engine accepted the
// move.
bool EditViewModel::reorderTrack (std::int64_t trackId, std::int64_t newIndex)
{
    if (engineManager == nullptr)
    {
        log ("Cannot reorder track - engine manager not available");
        return false;
    }
    const auto& list = tracks.get();
    const auto found = std::find_if (list.begin(), list.end(), [trackId] (const Track& t) { return t.id == trackId; });
    if (found == list.end())
    {
        log ("Track not found with ID: " + juce::String (trackId));
        return false;
    }
    if (found->type == TrackType::master)
    {
        log ("Cannot reorder master track");
        return false;
    }
    const auto count = (std::int64_t) list.size();
    if (newIndex < 0 || newIndex >= count)
    {
        log ("Invalid new index " + juce::String (newIndex) + " for track reordering (max: " + juce::String (count - 1) + ")");
        return false;
    }
    if (! engineManager->reorderTrack (std::to_string (found->engineTrackId), enginePositionFor (engine().get(), list, newIndex)))
    {
        log ("Failed to reorder track");
        return false;
    }
    return true;
}

// Looks first at the known heights, then asks the engine, then falls back to a default. An engine
// answer below 1 counts as none: with 0, an ordinary lane gets 100 and the master lane 28.
double EditViewModel::getTrackHeight (std::int64_t laneKey)
{
    if (const auto known = layoutPart.knownTrackHeight (laneKey))
        return *known;

    auto height = laneKey == masterLaneKey ? defaultMasterLaneHeight : defaultLaneHeight;
    if (auto bridge = engine())
        if (const auto answer = bridge->getTrackHeight (laneKeyText (laneKey)); answer >= 1)
            height = answer;

    // Asked while the lanes are drawn: the height is stored on the next turn.
    services.scheduler.post (weakSelf.bind ([laneKey, height] (EditViewModel& vm) {
        // Other code, such as preloadTrackHeights, may have stored a height before this turn runs;
        // that one stays and the older answer is dropped.
        if (vm.trackHeights->count (laneKey) == 0)
            vm.trackHeights.modify ([&] (auto& heights) { heights[laneKey] = height; });
    }));
    return height;
}

// The exact height is stored first, with or without an engine, and the engine gets it cut to a
// whole number: 64.7 stays 64.7 here and is sent as 64. The range test must precede the cast,
// since converting a double that int cannot hold is undefined.
void EditViewModel::setTrackHeight (std::int64_t laneKey, double height)
{
    layoutPart.storeTrackHeight (laneKey, height);
    if (auto bridge = engine())
    {
        // Heights the engine cannot hold are kept here only.
        if (std::isfinite (height) && height >= (double) std::numeric_limits<int>::min() && height <= (double) std::numeric_limits<int>::max())
            bridge->setTrackHeight (laneKeyText (laneKey), (int) height);
    }
}

void EditViewModel::preloadTrackHeights()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    // One change for all of them: each change redraws every header.
    std::map<std::int64_t, double> found;
    for (const auto& track : tracks.get())
    {
        const auto key = track.engineTrackId;
        // Heights already known win over the engine's, and tracks sharing an engine id are asked
        // about once.
        if (trackHeights->count (key) > 0 || found.count (key) > 0)
            continue;
        const auto answer = bridge->getTrackHeight (laneKeyText (key));
        found[key] = answer >= 1 ? (double) answer : defaultLaneHeight;
    }
    if (! found.empty())
        trackHeights.modify ([&] (auto& heights) { heights.insert (found.begin(), found.end()); });
}

double EditViewModel::getTrackHeightByIndex (std::int64_t index)
{
    if (index < 0 || index >= (std::int64_t) tracks->size())
        return defaultLaneHeight;
    return getTrackHeight (tracks.get()[(std::size_t) index].engineTrackId);
}

// Sums height plus spacing for each lane ahead of the index. With heights 100 and 60 and spacing
// 4, index 1 gives 104 and index 2 gives 168. An index past the end is cut to the track count,
// giving the place where a further lane would start.
double EditViewModel::trackTopY (std::int64_t trackIndex, double trackSpacing)
{
    const auto count = (std::int64_t) tracks->size();
    if (trackIndex <= 0 || count == 0)
        return 0.0;
    double y = 0.0;
    for (std::int64_t j = 0; j < std::min (trackIndex, count); ++j)
        y += getTrackHeight (tracks.get()[(std::size_t) j].engineTrackId) + trackSpacing;
    return y;
}

std::optional<std::int64_t> EditViewModel::trackIndexAtTrackStackY (double stackY, double trackSpacing)
{
    if (! std::isfinite (stackY) || stackY < 0.0 || tracks->empty())
        return std::nullopt;
    double top = 0.0;
    for (std::size_t j = 0; j < tracks->size(); ++j)
    {
        const auto h = getTrackHeight (tracks.get()[j].engineTrackId);
        // The top edge belongs to the lane, the bottom edge does not. With heights 100 and 60 and
        // spacing 4, y 100 lies in the gap and finds nothing, while 104 finds lane 1.
        if (stackY >= top && stackY < top + h)
            return (std::int64_t) j;
        top += h + trackSpacing;
    }
    return std::nullopt;
}

std::set<std::int64_t> EditViewModel::trackIndicesOverlapping (double minY, double maxY, double trackSpacing)
{
    std::set<std::int64_t> crossed;
    const auto lo = std::min (minY, maxY);
    const auto hi = std::max (minY, maxY);
    if (tracks->empty() || std::isnan (lo) || std::isnan (hi) || hi < 0.0)
        return crossed;
    double top = 0.0;
    for (std::size_t j = 0; j < tracks->size(); ++j)
    {
        const auto h = getTrackHeight (tracks.get()[j].engineTrackId);
        // Touching an edge is not crossing it: with lanes at 0 to 100 and 104 to 164, a range of
        // 100 to 104 selects neither. A range of no height inside a lane, such as 50 to 50, still
        // selects it.
        if (top < hi && lo < top + h)
            crossed.insert ((std::int64_t) j);
        top += h + trackSpacing;
    }
    return crossed;
}

void EditViewModel::applyTimelineZoom (float factor)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (! (factor > 0.0f) || ! std::isfinite (factor))
        return;
    const auto newZoom = clampZoom (clampZoom (zoomLevel.get()) * factor);
    if (newZoom == zoomLevel.get())
        return;

    const auto viewportWidth = timelineViewportWidth.get();
    const auto cursor = cursorTime.get();
    layoutPart.setZoom (newZoom);

    // Measured after setZoom, so the width uses the pixelsPerSecond in force by then.
    const auto contentWidth = timelineContentWidth();
    const auto viewport = std::max (viewportWidth, 1.0);
    const auto maximumOffset = std::max (contentWidth - viewport, 0.0);
    // Puts the cursor in the middle of the viewport: at 30 s, 50 pixels per second and 800 pixels
    // wide, 1500 - 400 gives 1100. A cursor at 5 s would give -150, which becomes 0; the next line
    // caps the other end.
    const auto target = std::max ((double) cursor * std::max ((double) pixelsPerSecond.get(), 1.0) - viewport / 2.0, 0.0);
    const auto offset = std::min (maximumOffset, target);

    layoutPart.scrollTimelineForZoom (offset);
    services.scheduler.post (weakSelf.bind ([] (EditViewModel& vm) { vm.layoutPart.finishZoom(); }));
}

// One second and 200 pixels are added after the latest thing on the timeline: with 60 s at 50
// pixels per second, 61 * 50 + 200 is 3250. The result is never narrower than the viewport or 1000
// pixels.
double EditViewModel::timelineContentWidth() const
{
    double last = 0.0;
    for (const auto& marker : sectionMarkers.get())
        last = std::max (last, marker.end);
    last = std::max ({ last, (double) transportPart.currentTime(), (double) startMarker.get(), (double) loopEndTime.get() });
    last = std::max (last, contentPart.latestClipEnd());
    const auto width = (last + 1.0) * pixelsPerSecond.get() + 200.0;
    return std::max (width, std::max (timelineViewportWidth.get(), 1000.0));
}

} // namespace korimbale
