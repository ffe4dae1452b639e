// The clipboard of selected clips: copy, cut and delete of the selection, and the select-then-act vocabulary.
#include "EditViewModel.h"

#include "../Utils/Log.h"

#include <algorithm>

namespace korimbale
{

namespace
{
// Copies, cuts and deletes the clips flagged as selected, and offers the same by position, time
// range, track or cursor. Those variants first change the selection and then act on it, so the
// selection is both their input and a lasting side effect. A copy goes to two places, the engine's
// clipboard and the group held in clipboardPart, which the paste methods read later together with
// lastCopiedClipId. A cut is a copy followed by a delete.
const TypeLog log ("EditViewModel: ");

juce::String trackText (std::optional<std::int64_t> track)
{
    return track ? "track " + juce::String (*track) : juce::String ("all tracks");
}
} // namespace

// Returns copies, so a caller can keep using them while the list changes. They come in the order
// of the list, which need not be the order in time.
std::vector<AudioClip> EditViewModel::selectedClips() const
{
    std::vector<AudioClip> selected;
    for (const auto& clip : clips.get())
        if (clip.isSelected)
            selected.push_back (clip);
    return selected;
}

// Hands each selected clip to the engine and records where it lay, so that a later paste can
// rebuild the group's layout. Without a selection or an engine the previous clipboard is kept.
void EditViewModel::copySelectedClips()
{
    const auto selected = selectedClips();
    if (selected.empty())
    {
        log ("No clips selected to copy");
        return;
    }
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("Engine not available for copy operation");
        return;
    }
    int copied = 0;
    std::optional<std::string> lastSuccess;
    std::vector<ClipClipboardEntry> entries;
    for (const auto& clip : selected)
    {
        if (bridge->copyClip (clip.id))
        {
            ++copied;
            lastSuccess = clip.id;
        }
        else
            log ("Failed to copy clip " + utf8 (clip.id));
        // Recorded whether or not the engine took the copy. The group paste asks the engine to
        // copy again for a clip that is still in the edit.
        entries.push_back ({ clip.id, clip.trackId, clip.startTime, clip.duration });
    }
    // The selection is not empty here, so there is an element to read. Starts of 6, 2 and 4 give
    // 2; pasted at 10, the clips then land at 14, 10 and 12.
    const auto earliest = std::min_element (selected.begin(), selected.end(), [] (const AudioClip& a, const AudioClip& b) {
                              return a.startTime < b.startTime;
                          })->startTime;
    // The origin track is that of the first selected clip in list order, not the topmost. With
    // clips on tracks 3 and 1 the origin is 3, and a paste anchored at track 5 puts them on 5 and
    // 3.
    clipboardPart.hold (std::move (entries), earliest, selected.front().trackId);
    // The last clip the engine accepted, or the first selected one if it accepted none.
    lastCopiedClipId = lastSuccess.value_or (selected.front().id);
    log ("Copied " + juce::String (copied) + " out of " + juce::String ((int) selected.size()) + " clips to clipboard");
}

void EditViewModel::copyCurrentlySelectedClips()
{
    const auto count = selectedClips().size();
    if (count == 0)
    {
        log ("No clips selected to copy");
        return;
    }
    copySelectedClips();
    log ("Copied " + juce::String ((int) count) + " selected clips");
}

// Deletes in the engine only; the clips leave the local list through the lane updates 0.05 s
// later. Code that runs straight after this call can still find them there, flagged as selected.
void EditViewModel::deleteSelectedClips()
{
    const auto selected = selectedClips();
    if (selected.empty())
    {
        log ("No clips selected to delete");
        return;
    }
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("Engine not available for deleteSelectedClips");
        return;
    }
    // Settled before anything is deleted: the piano roll has to close if it is open and its clip
    // is among those to be deleted.
    const bool closePianoRoll = showMidiClipDetail.get() && selectedClip.get()
                                && std::any_of (selected.begin(), selected.end(), [this] (const AudioClip& c) { return c.id == selectedClip.get()->id; });
    std::set<std::int64_t> touched;
    for (const auto& clip : selected)
    {
        const bool deleted = bridge->deleteClip (clip.id);
        logLine (juce::String ("DeleteClip result: ") + (deleted ? "success" : "failed"));
        // Lanes where no deletion succeeded are not refreshed.
        if (deleted)
            touched.insert (clip.trackId);
    }
    if (closePianoRoll)
    {
        log ("Closing piano roll view after deleting selected MIDI clip");
        closeMidiDetailView();
        selectedClip = std::nullopt;
    }
    services.scheduler.postAfter (0.05, weakSelf.bind ([touched] (EditViewModel& vm) {
        for (const auto lane : touched)
            vm.updateTimelineForTrack (lane);
    }));
}

// The order matters: clips are copied by id while they are still in the edit, and the delete takes
// them out of it. Both steps read the same selection, which copying leaves as it is.
void EditViewModel::cutSelectedClips()
{
    copySelectedClips();
    deleteSelectedClips();
}

// Sets the next group paste to follow on from the end of the last group. The paste time is an
// optional, read only once arming has succeeded.
void EditViewModel::armSequentialMultiClipPasteAfterClipboardEnd()
{
    if (! clipboardPart.armAfterGroupEnd (services.clock.absoluteSeconds()))
        return;
    log ("Armed sequential multi-clip paste (start=" + juce::String (*clipboardPart.sequentialMultiClipPasteTime())
         + ", span=" + juce::String (clipboardPart.sequentialMultiClipPasteSpan()) + ")");
}

// Acts on whatever is selected at the moment, so the caller must have made its selection first.
// The text in what serves the log only.
void EditViewModel::thenCutOrCopy (bool cut, const juce::String& what)
{
    if (cut)
        cutSelectedClips();
    else
        copySelectedClips();
    log (juce::String (cut ? "Cut " : "Copied ") + what + " done");
}

// Selects and then cuts in the same call, with no delay between, since the cut reads the selection
// flags at once.
void EditViewModel::cutClipByPosition (std::int64_t position, std::int64_t onTrack)
{
    log ("Cut clip " + juce::String (position) + " on track " + juce::String (onTrack));
    selectClipByPosition (position, onTrack);
    thenCutOrCopy (true, "clip " + juce::String (position) + " on track " + juce::String (onTrack));
}

void EditViewModel::copyClipByPosition (std::int64_t position, std::int64_t onTrack)
{
    log ("Copy clip " + juce::String (position) + " on track " + juce::String (onTrack));
    selectClipByPosition (position, onTrack);
    thenCutOrCopy (false, "clip " + juce::String (position) + " on track " + juce::String (onTrack));
}

// Like the single position, but the cut takes the whole selected range as one group, so a paste
// keeps the gaps between the clips.
void EditViewModel::cutClipsByPositionRange (std::int64_t first, std::int64_t last, std::int64_t onTrack)
{
    log ("Cut clips " + juce::String (first) + "-" + juce::String (last) + " on track " + juce::String (onTrack));
    selectClipsByPositionRange (first, last, onTrack);
    thenCutOrCopy (true, "clips " + juce::String (first) + "-" + juce::String (last));
}

void EditViewModel::copyClipsByPositionRange (std::int64_t first, std::int64_t last, std::int64_t onTrack)
{
    log ("Copy clips " + juce::String (first) + "-" + juce::String (last) + " on track " + juce::String (onTrack));
    selectClipsByPositionRange (first, last, onTrack);
    thenCutOrCopy (false, "clips " + juce::String (first) + "-" + juce::String (last));
}

// Positions count from 1, so the number of clips is also the position of the last one: on a track
// with 4 clips, 4 is passed. An empty track passes 0.
void EditViewModel::cutLastClipOnTrack (std::int64_t trackIndex)
{
    cutClipByPosition ((std::int64_t) clipsForTrack (trackIndex).size(), trackIndex);
}

void EditViewModel::copyLastClipOnTrack (std::int64_t trackIndex)
{
    copyClipByPosition ((std::int64_t) clipsForTrack (trackIndex).size(), trackIndex);
}

void EditViewModel::cutClipsAtCursor()
{
    log ("Cut clips at the cursor");
    selectClipsAtCursor();
    thenCutOrCopy (true, "clips at the cursor");
}

void EditViewModel::copyClipsAtCursor()
{
    log ("Copy clips at the cursor");
    selectClipsAtCursor();
    thenCutOrCopy (false, "clips at the cursor");
}

// A moment is treated as a range with equal ends; which clips count as touching it is up to the
// range selection.
void EditViewModel::cutClipsAtTime (float time, std::optional<std::int64_t> onTrack)
{
    cutClipsInTimeRange (time, time, onTrack);
}

void EditViewModel::copyClipsAtTime (float time, std::optional<std::int64_t> onTrack)
{
    copyClipsInTimeRange (time, time, onTrack);
}

// Without a track the range is applied across all tracks, and the log text says so through
// trackText.
void EditViewModel::cutClipsInTimeRange (float startTime, float endTime, std::optional<std::int64_t> onTrack)
{
    log ("Cut clips from " + juce::String (startTime) + " to " + juce::String (endTime) + " on " + trackText (onTrack));
    if (onTrack)
        selectClipsInTimeRangeOnTrack (startTime, endTime, *onTrack);
    else
        selectClipsInTimeRange (startTime, endTime);
    thenCutOrCopy (true, "clips from " + juce::String (startTime) + " to " + juce::String (endTime) + " on " + trackText (onTrack));
}

void EditViewModel::copyClipsInTimeRange (float startTime, float endTime, std::optional<std::int64_t> onTrack)
{
    log ("Copy clips from " + juce::String (startTime) + " to " + juce::String (endTime) + " on " + trackText (onTrack));
    if (onTrack)
        selectClipsInTimeRangeOnTrack (startTime, endTime, *onTrack);
    else
        selectClipsInTimeRange (startTime, endTime);
    thenCutOrCopy (false, "clips from " + juce::String (startTime) + " to " + juce::String (endTime) + " on " + trackText (onTrack));
}

// The clips are cut as one group, so a later paste keeps their distances from the earliest of
// them.
void EditViewModel::cutAllClipsOnTrack (std::int64_t trackIndex)
{
    log ("Cut all clips on track " + juce::String (trackIndex));
    selectClipsOnTrack (trackIndex);
    thenCutOrCopy (true, "all clips on track " + juce::String (trackIndex));
}

void EditViewModel::copyAllClipsOnTrack (std::int64_t trackIndex)
{
    log ("Copy all clips on track " + juce::String (trackIndex));
    selectClipsOnTrack (trackIndex);
    thenCutOrCopy (false, "all clips on track " + juce::String (trackIndex));
}

} // namespace korimbale
