// Selecting clips by lane, time range, cursor and position: the vocabulary of the assistant's clip actions.
#include "EditViewModel.h"

#include "../Utils/Log.h"

#include <algorithm>

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");

// The span is half open: a clip starting at 2 with duration 3 holds 2 and 4.9 but not 5. Where two
// clips meet, only the later one is under the cursor, and a clip of no length never is.
bool underCursor (const AudioClip& c, float t)
{
    return c.startTime <= t && t < c.startTime + c.duration;
}
} // namespace

// Position n of a lane, counted from 1, is element n - 1 of this list. The sort is stable, so
// clips with equal start times keep the order clipsForTrack gave them and their positions don't
// swap between calls.
std::vector<AudioClip> EditViewModel::trackClipOrder (std::int64_t trackId) const
{
    auto order = clipsForTrack (trackId);
    std::stable_sort (order.begin(), order.end(), [] (const AudioClip& a, const AudioClip& b) { return a.startTime < b.startTime; });
    return order;
}

// Only adds to the selection, so the callers run deselectAllClips first. It sets the isSelected
// flags and leaves selectedClip, the selected lanes and the selection times to the caller.
void EditViewModel::selectClipsWhere (const std::function<bool (const AudioClip&)>& test)
{
    int count = 0;
    // Walks by index and reads clips again on each pass, because the modify inside the loop
    // changes the list being walked; no reference to a clip is kept across it.
    for (std::size_t i = 0; i < clips->size(); ++i)
        if (test (clips.get()[i]))
        {
            clips.modify ([i] (auto& list) { list[i].isSelected = true; });
            ++count;
        }
    log ("Selected " + juce::String (count) + " clips");
}

void EditViewModel::selectClipsOnTrack (std::int64_t trackId)
{
    log ("Select the clips of track " + juce::String (trackId));
    deselectAllClips();
    selectClipsWhere ([trackId] (const AudioClip& c) { return c.trackId == trackId; });
    // An empty lane ends here with nothing selected, and the lane itself is not made the selected
    // one.
    if (clipsForTrack (trackId).empty())
        return;
    selectedTrackIndices = std::set<std::int64_t> { trackId };
    hasActiveSelection = true;
    updateSelectionTimesForSelectedTracks();
}

// Takes every clip that overlaps the range, even in part. Touching is not overlapping: a clip from
// 0 to 4 is picked by the range 3 to 6 but not by 4 to 6.
void EditViewModel::selectClipsInTimeRange (float startTime, float endTime)
{
    log ("Select the clips from " + juce::String (startTime) + " to " + juce::String (endTime));
    deselectAllClips();
    selectClipsWhere ([=] (const AudioClip& c) { return startTime < c.startTime + c.duration && c.startTime < endTime; });
}

void EditViewModel::selectClipsInTimeRangeOnTrack (float startTime, float endTime, std::int64_t trackId)
{
    log ("Select the clips from " + juce::String (startTime) + " to " + juce::String (endTime) + " on track " + juce::String (trackId));
    deselectAllClips();
    selectClipsWhere ([=] (const AudioClip& c) { return c.trackId == trackId && startTime < c.startTime + c.duration && c.startTime < endTime; });
}

void EditViewModel::selectAllClips()
{
    log ("Select all clips");
    deselectAllClips();
    selectClipsWhere ([] (const AudioClip&) { return true; });
}

void EditViewModel::selectClipsAtCursor()
{
    // The cursor and the selected lanes are copied before deselectAllClips, so nothing that call
    // changes can alter what the test below looks for.
    const auto t = cursorTime.get();
    log ("Select the clips at the cursor (" + juce::String (t) + ")");
    const auto lanes = selectedTrackIndices.get();
    if (lanes.empty())
        log ("No tracks selected, selecting clips on all tracks at cursor");
    else
    {
        juce::StringArray ids;
        for (const auto lane : lanes)
            ids.add (juce::String (lane));
        log ("Selected tracks: " + ids.joinIntoString (", "));
    }
    deselectAllClips();
    // With no lanes selected the lane test passes for every clip. Capturing lanes by reference
    // works because selectClipsWhere has finished with the test by the time it returns.
    selectClipsWhere ([&lanes, t] (const AudioClip& c) { return (lanes.empty() || lanes.count (c.trackId) > 0) && underCursor (c, t); });
}

// Looks at the given lane alone, whatever selectedTrackIndices holds.
void EditViewModel::selectClipsAtCursorOnTrack (std::int64_t trackId)
{
    const auto t = cursorTime.get();
    log ("Select the clips at the cursor (" + juce::String (t) + ") on track " + juce::String (trackId));
    deselectAllClips();
    selectClipsWhere ([trackId, t] (const AudioClip& c) { return c.trackId == trackId && underCursor (c, t); });
}

// Positions count from 1 in order of start time. The old selection is cleared before the position
// is checked, so a refused position leaves no clip selected.
void EditViewModel::selectClipByPosition (std::int64_t position, std::int64_t onTrack)
{
    log ("Select clip " + juce::String (position) + " of track " + juce::String (onTrack));
    deselectAllClips();
    const auto order = trackClipOrder (onTrack);
    // Signed, so that it compares properly with a negative position. On an empty lane n is 0 and
    // every position is refused.
    const auto n = (std::int64_t) order.size();
    if (position < 1 || position > n)
    {
        log ("Invalid position " + juce::String (position) + " for track " + juce::String (onTrack) + " (has " + juce::String (n) + " clips)");
        return;
    }
    // The sorted list is a copy with its own indices, so the way back into clips goes through the
    // id. If clips holds B on lane 2 and then A on lane 1, position 1 of lane 1 is order[0], which
    // is A, at index 1 in clips.
    const auto at = clipPosition (order[(std::size_t) (position - 1)].id);
    if (! at)
        return;
    clips.modify ([&at] (auto& list) { list[*at].isSelected = true; });
    // Copied after the flag is set, so selectedClip carries isSelected as well.
    selectedClip = clips.get()[*at];
    selectedTrackIndices = std::set<std::int64_t> { onTrack };
    hasActiveSelection = true;
    updateSelectionTimesForSelectedTracks();
    log ("Selected clip " + utf8 (clips.get()[*at].id) + " at position " + juce::String (position));
}

// Accepts the ends in either order: 4 to 2 selects positions 2, 3 and 4. It is all or nothing, so
// 2 to 6 on a lane of five clips selects none.
void EditViewModel::selectClipsByPositionRange (std::int64_t first, std::int64_t last, std::int64_t onTrack)
{
    log ("Select clips " + juce::String (first) + " to " + juce::String (last) + " of track " + juce::String (onTrack));
    deselectAllClips();
    const auto order = trackClipOrder (onTrack);
    const auto n = (std::int64_t) order.size();
    // Both ends are checked against both limits because they are not sorted yet; either one may be
    // the larger.
    if (first < 1 || last < 1 || first > n || last > n)
    {
        log ("Invalid position range " + juce::String (first) + "-" + juce::String (last) + " for track " + juce::String (onTrack) + " (has "
             + juce::String (n) + " clips)");
        return;
    }
    const auto lo = std::min (first, last);
    const auto hi = std::max (first, last);
    std::vector<std::size_t> selected;
    for (auto p = lo; p <= hi; ++p)
        if (const auto at = clipPosition (order[(std::size_t) (p - 1)].id))
        {
            clips.modify ([&at] (auto& list) { list[*at].isSelected = true; });
            selected.push_back (*at);
        }
    // selectedClip stands for a single selected clip. A range such as 3 to 3 sets it, and a wider
    // one empties it.
    selectedClip = selected.size() == 1 ? std::optional<AudioClip> (clips.get()[selected[0]]) : std::nullopt;
    if (! selected.empty())
    {
        selectedTrackIndices = std::set<std::int64_t> { onTrack };
        hasActiveSelection = true;
        updateSelectionTimesForSelectedTracks();
    }
    log ("Selected " + juce::String ((int) selected.size()) + " clips at positions " + juce::String (lo) + " to " + juce::String (hi));
}

// The number of clips is also the position of the last one, meaning the one that starts latest,
// not the one that ends latest. An empty lane gives position 0, which selectClipByPosition refuses
// after clearing the selection.
void EditViewModel::selectLastClipOnTrack (std::int64_t trackId)
{
    selectClipByPosition ((std::int64_t) clipsForTrack (trackId).size(), trackId);
}

} // namespace korimbale
