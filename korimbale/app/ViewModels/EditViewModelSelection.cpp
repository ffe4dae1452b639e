// The clip selection: clips flagged and ranged, lanes, the time range, and the piano roll's clips.
#include "EditViewModel.h"

#include "../Utils/Log.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");
// Times closer together than this count as equal, so float rounding neither stops a range from
// covering a whole clip nor makes clips that merely touch a range count as overlapping it.
constexpr float timeTolerance = 0.0001f;

// Works on the bare list so that callers can run it inside one modify, together with other edits
// if needed.
void clearClipSelection (std::vector<AudioClip>& list)
{
    for (auto& clip : list)
    {
        clip.isSelected = false;
        clip.selectionStart.reset();
        clip.selectionEnd.reset();
    }
}
} // namespace

// A plain click replaces the selection, while an added one toggles the clip and leaves the others
// alone. An unknown id changes nothing. Both ways end in the sync below, which derives
// selectedClip from the flags.
void EditViewModel::selectClip (const std::string& clipId, bool addToSelection)
{
    const auto position = clipPosition (clipId);
    if (! position)
        return;
    const auto at = *position;
    if (addToSelection)
    {
        const bool wasSelected = clips.get()[at].isSelected;
        clips.modify ([&] (auto& list) { list[at].isSelected = ! wasSelected; });
        // A clip toggled off must lose its range too, or part of it would still be marked as
        // selected.
        if (wasSelected)
        {
            clips.modify ([&] (auto& list) { list[at].selectionStart.reset(); });
            clips.modify ([&] (auto& list) { list[at].selectionEnd.reset(); });
        }
    }
    else
    {
        // The old selection going and the new one coming are one change of
        // the clips: each change has every lane look at its clips again.
        selectedClip = std::nullopt;
        focusedMidiClipId = std::nullopt;
        clips.modify ([at] (auto& list) {
            clearClipSelection (list);
            list[at].isSelected = true;
        });
        // Only a plain selection moves the lane selection to the clip's lane. Adding or removing a
        // clip leaves selectedTrackIndices as it was.
        const auto trackId = clips.get()[at].trackId;
        selectedTrackIndices = std::set<std::int64_t> { trackId };
        if (const auto* track = trackAt (trackId))
            services.analytics.track ("track_selected", { { "track_type", std::string (toText (track->type)) },
                                                          { "track_index", trackId },
                                                          { "selection_count", 1 },
                                                          { "is_multi_select", false } });
    }
    syncDerivedStateFromClipSelection();
    log ("Selected clip " + utf8 (clipId) + " (add to selection: " + (addToSelection ? "true" : "false") + ")");
}

// The isSelected flags are the source and the rest follows from them, so call this after changing
// them. selectedClip is filled only when exactly one clip is flagged; with none or with two it is
// empty.
void EditViewModel::syncDerivedStateFromClipSelection()
{
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < clips->size(); ++i)
        if (clips.get()[i].isSelected)
            selected.push_back (i);
    selectedClip = selected.size() == 1 ? std::optional<AudioClip> (clips.get()[selected[0]]) : std::nullopt;

    std::vector<std::string> midi;
    for (const auto& clip : selectedMidiClips())
        midi.push_back (clip.id);
    selectionPart.refocusPianoRoll (midi);

    // The flag is only raised here. When the last clip is toggled off it keeps its value.
    if (! selected.empty())
        hasActiveSelection = true;
    selectionPart.noteClipSelectionChanged();
}

// The range is tested as well as the flag, because setClipSelection can leave a clip with a
// partial range and isSelected false. When nothing is marked, the list is not touched and no lane
// is woken. Selected lanes and the time range stay as they are.
void EditViewModel::deselectAllClips()
{
    // One change for all of them: each change has every lane look at its clips.
    const bool anySelected = std::any_of (clips->begin(), clips->end(),
                                          [] (const AudioClip& c) { return c.isSelected || c.selectionStart || c.selectionEnd; });
    if (anySelected)
        clips.modify ([] (auto& list) { clearClipSelection (list); });
    selectedClip = std::nullopt;
    focusedMidiClipId = std::nullopt;
}

void EditViewModel::clearMultiTrackSelection()
{
    for (std::size_t i = 0; i < clips->size(); ++i)
    {
        clips.modify ([i] (auto& list) { list[i].selectionStart.reset(); });
        clips.modify ([i] (auto& list) { list[i].selectionEnd.reset(); });
        clips.modify ([i] (auto& list) { list[i].isSelected = false; });
    }
    logLine ("Multi-track selection cleared");
}

// The widest of the clearing calls: besides the clips, the selected clip and the piano roll's
// focus, it drops the selected lanes and the time range, which the two calls before it leave
// alone.
void EditViewModel::clearSelection()
{
    deselectAllClips();
    clearMultiTrackSelection();
    selectionPart.clearLanesAndRange();
    log ("Cleared selection (tracks + range + clips)");
}

// Takes timeline times but stores them relative to the clip's start. All other clips are
// deselected before the id is looked up, so even an unknown id drops the old selection. If either
// time is missing, the clip ends with no selection.
void EditViewModel::setClipSelection (const std::string& clipId, std::optional<float> startTime, std::optional<float> endTime)
{
    const auto timeText = [] (std::optional<float> t) { return t ? juce::String (*t) : juce::String ("nil"); };
    log ("Set clip selection " + utf8 (clipId) + " from " + timeText (startTime) + " to " + timeText (endTime));
    deselectAllClips();
    const auto position = clipPosition (clipId);
    if (! position)
    {
        logLine ("Clip not found: " + utf8 (clipId));
        return;
    }
    const auto at = *position;
    if (! startTime || ! endTime)
    {
        clips.modify ([at] (auto& list) {
            list[at].selectionStart.reset();
            list[at].selectionEnd.reset();
            list[at].isSelected = false;
        });
        logLine ("Cleared selection for clip " + utf8 (clipId));
        return;
    }
    const auto s = clips.get()[at].startTime;
    const auto e = s + clips.get()[at].duration;
    // The request is cut to the clip. For a clip from 4.0 to 6.0, asking for 3.0 to 5.0 stores 0.0
    // to 1.0 and leaves isSelected false. Asking for 3.0 to 9.0 stores 0.0 to 2.0, which covers
    // the clip, so isSelected becomes true.
    const auto lo = std::max (*startTime, s);
    const auto hi = std::min (*endTime, e);
    const bool whole = std::abs (hi - e) < timeTolerance && std::abs (lo - s) < timeTolerance;
    clips.modify ([&] (auto& list) {
        list[at].selectionStart = lo - s;
        list[at].selectionEnd = hi - s;
        list[at].isSelected = whole;
    });
    if (whole)
    {
        // Copied after the change above, so that it carries the new flag and range.
        selectedClip = clips.get()[at];
        selectedTrackIndices = std::set<std::int64_t> { clips.get()[at].trackId };
        hasActiveSelection = true;
        updateSelectionTimesForSelectedTracks();
    }
    else
        selectedClip = std::nullopt;
    log ("Clip " + utf8 (clipId) + " range " + juce::String (lo - s) + " to " + juce::String (hi - s));
}

// Selects by time alone unless both minY and maxY are given, in which case a clip's lane must also
// overlap that vertical span. The last parameter is ignored, as each lane's own height is looked
// up.
void EditViewModel::setMultiTrackSelection (float startTime, float endTime, std::optional<double> minY, std::optional<double> maxY,
                                            std::optional<double> /*trackHeight*/)
{
    const bool vertical = minY && maxY;
    std::map<std::int64_t, std::pair<double, double>> laneBounds;
    if (vertical)
    {
        // The bounds are worked out once per lane and only for lanes that hold clips. A lane whose
        // track is not found is taken to be 100 high.
        for (const auto& clip : clips.get())
        {
            if (laneBounds.count (clip.trackId) > 0)
                continue;
            const auto top = trackTopY (clip.trackId, editorTrackSpacing);
            const auto* track = trackAt (clip.trackId);
            const auto height = track != nullptr ? getTrackHeight (track->engineTrackId) : 100.0;
            laneBounds[clip.trackId] = { top, top + height };
        }
    }
    // The two edges may come in either order, as when a drag goes upwards.
    const auto low = vertical ? std::min (*minY, *maxY) : 0.0;
    const auto high = vertical ? std::max (*minY, *maxY) : 0.0;

    struct Taken
    {
        std::size_t position;
        float start, end;
    };
    // Clips are sorted into these lists first and changed afterwards, so the loop never holds a
    // reference into the list while it is being modified.
    std::vector<Taken> taken;
    std::vector<std::size_t> toClear;
    for (std::size_t i = 0; i < clips->size(); ++i)
    {
        const auto& clip = clips.get()[i];
        const auto cs = clip.startTime;
        const auto ce = cs + clip.duration;
        // The overlap must exceed the tolerance at both ends. A clip from 2.0 to 4.0 is not taken
        // by a range from 4.0 to 6.0, since they share only an edge.
        bool take = ce - startTime > timeTolerance && endTime - cs > timeTolerance;
        if (take)
            if (const auto bounds = laneBounds.find (clip.trackId); bounds != laneBounds.end())
                take = low < bounds->second.second && bounds->second.first < high;
        // Kept relative to the clip's start: a clip from 2.0 to 6.0 under a range of 3.0 to 10.0
        // stores 1.0 to 4.0.
        if (take)
            taken.push_back ({ i, std::max (startTime, cs) - cs, std::min (endTime, ce) - cs });
        else if (clip.isSelected)
            toClear.push_back (i);
    }
    for (const auto i : toClear)
        clips.modify ([i] (auto& list) {
            list[i].selectionStart.reset();
            list[i].selectionEnd.reset();
            list[i].isSelected = false;
        });
    // Unlike in setClipSelection, a clip only partly covered is flagged as selected too.
    for (const auto& t : taken)
        clips.modify ([&t] (auto& list) {
            list[t.position].selectionStart = t.start;
            list[t.position].selectionEnd = t.end;
            list[t.position].isSelected = true;
        });

    std::set<std::int64_t> lanes;
    if (vertical)
        lanes = trackIndicesOverlapping (*minY, *maxY, editorTrackSpacing);
    // The vertical span can name lanes without any clips in them. Only when it gives none, or was
    // not supplied, do the lanes come from the clips taken.
    if (lanes.empty())
        for (const auto& t : taken)
            lanes.insert (clips.get()[t.position].trackId);

    selectedClip = taken.size() == 1 ? std::optional<AudioClip> (clips.get()[taken[0].position]) : std::nullopt;
    selectionStartTime = startTime;
    selectionEndTime = endTime;
    hasActiveSelection = true;
    selectedTrackIndices = std::move (lanes);
}

// Returns copies in list order. A clip whose track cannot be found is left out, as its type is
// unknown.
std::vector<AudioClip> EditViewModel::selectedMidiClips() const
{
    std::vector<AudioClip> midi;
    for (const auto& clip : clips.get())
        if (const auto* track = trackAt (clip.trackId); clip.isSelected && track != nullptr && track->type == TrackType::midi)
            midi.push_back (clip);
    return midi;
}

// With no MIDI clip selected the piano roll is closed rather than opened empty. Otherwise it gets
// all the selected ones, and the wanted focus is passed on as given.
void EditViewModel::openMidiClipDetail (std::optional<std::string> focusClipId)
{
    const auto midi = selectedMidiClips();
    if (midi.empty())
    {
        closeMidiDetailView();
        return;
    }
    std::vector<std::string> ids;
    for (const auto& clip : midi)
        ids.push_back (clip.id);
    selectionPart.openPianoRoll (std::move (ids), focusClipId);
}

void EditViewModel::closeMidiDetailView()
{
    selectionPart.closePianoRoll();
}

// The time range collapses to the cursor's position. It is not stretched over the selected lanes
// or their clips.
void EditViewModel::updateSelectionTimesForSelectedTracks()
{
    selectionPart.collapseRangeTo (cursorTime.get());
}

} // namespace korimbale
